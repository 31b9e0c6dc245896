// citydrive: the game logic of an open-world driving game, played headless.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "runner.h"
#include "script.h"
#include "simulate.h"
#include "tour.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "simulate")
    return cd::simulateCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  cd::ParseResult parsed = cd::parseCommandLine(argc, argv);
  if (parsed.help) {
    std::cout << parsed.helpText;
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "citydrive: " << parsed.error << "\n";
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
}
