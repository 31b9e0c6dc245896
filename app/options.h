// The command line of `citydrive play [SCRIPT] [options]`. Everything is checked before a run starts,
// including that the JSON files read and parse, so a bad option costs nothing; the caller exits 2 on
// an error and 0 after printing help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/wall_clock.h"

#ifndef CITYDRIVE_VERSION
#define CITYDRIVE_VERSION "0.0"
#endif

namespace cd {

// How the simulated remote configuration fetch ends.
enum class RemoteFetch { Success, Error, Throttled, Invalid, Pending, Cancelled, NoActivation };
std::string_view toString(RemoteFetch);  // the option's word: "no-activation", ...

struct PlayOptions {
  std::string script;  // empty: the built-in tour
  std::string scene;   // empty: build index 0
  std::string prefs;   // empty: the default file in the user's data directory; ":memory:" for none
  bool fresh = false;
  uint64_t seed = 1;
  int fps = 60;
  std::string clockText;             // as given
  std::optional<IsoDateTime> clock;  // none: the machine's current time
  bool json = false;
  int memoryMb = 6144;
  bool offline = false;
  std::string appVersion = CITYDRIVE_VERSION;
  std::string remoteConfigPath;                         // empty: not given
  nlohmann::json remoteConfig = nlohmann::json::object();  // always an object
  RemoteFetch remoteFetch = RemoteFetch::Success;
  std::string adsPath;                           // empty: not given
  nlohmann::json ads = nlohmann::json::object();  // always an object; empty means every ad loads and is watched
  bool quiet = false;
};

struct ParseResult {
  std::optional<PlayOptions> options;  // set when the run can start
  std::string error;                   // one line, when it cannot
  bool help = false;                   // --help or -h: print helpText, exit 0
  std::string helpText;
};

// `args` are the words after the program name: `play [SCRIPT] [options]`, or `--help`.
ParseResult parseCommandLine(const std::vector<std::string>& args);
ParseResult parseCommandLine(int argc, const char* const* argv);

// A settings file's text as a JSON object (nested 64 levels deep at most), or nothing with `error`
// set to one line starting with `where` (the option and the file).
std::optional<nlohmann::json> parseJsonObject(std::string_view text, const std::string& where, std::string& error);
// The same, keeping the order of the keys (for a record read back and compared as it was written).
std::optional<nlohmann::ordered_json> parseOrderedJsonObject(std::string_view text, const std::string& where,
                                                             std::string& error);

std::string programUsage();

// A JSON settings file for `option`, read and checked as `play` reads its own; empty with `error`
// set to one line when it cannot be.
std::optional<nlohmann::json> readJsonObjectFile(const std::string& option, const std::string& path,
                                                 std::string& error);
std::string playUsage();

}  // namespace cd
