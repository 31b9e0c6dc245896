// citydrive: the game logic of an open-world driving game, played headless.
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "platform/text_file.h"
#include "runner.h"
#include "script.h"
#include "serve.h"
#include "simulate.h"
#include "tour.h"

int main(int argc, char** argv) {
  try {
    if (argc >= 2 && std::string_view(argv[1]) == "simulate")
      return cd::simulateCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    if (argc >= 2 && std::string_view(argv[1]) == "serve")
      return cd::serveCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    cd::ParseResult parsed = cd::parseCommandLine(argc, argv);
    if (parsed.help) {
      std::cout << parsed.helpText;
      return 0;
    }
    if (!parsed.options) {
      std::cerr << cd::escapeControls("citydrive: " + parsed.error) << "\n";
      return 2;
    }
    cd::PlayOptions options = *parsed.options;
    // The tour is a demonstration: unless given a store, it plays on a fresh one in memory and
    // leaves the player's saved game alone.
    if (options.script.empty() && options.prefs.empty()) options.prefs = ":memory:";
    cd::script::ParsedScript script = options.script.empty() ? cd::script::parseScript(cd::tourScript(), "tour")
                                                             : cd::script::parseScriptFile(options.script);
    cd::PlayRunner runner(options, std::cout, std::cerr);
    return runner.run(script);
  } catch (const std::exception& e) {
    // Before a run starts (the run itself commits its store and reports its own errors).
    std::cerr << cd::escapeControls(std::string("citydrive: ") + e.what()) << "\n";
    return 4;
  }
}
