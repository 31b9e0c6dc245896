/*
 * Turns the words after the program name into checked play options, a help text or a one-line
 * error. The play command walks its words once, looks up an option's name in a table and lets that
 * entry's function validate the value and store it. Problems found on the way are thrown as a
 * private error type and become plain text at the two public functions that catch it, so code
 * between them needs no error returns. JSON text takes one shared path for both key orders: a
 * nesting scan, the parser, then a check that the result is an object.
 */
#include "options.h"

#include "platform/text_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>

namespace cd {

namespace {

// Thrown by the helpers below and caught in parseCommandLine and readJsonObjectFile. It does not
// derive from std::exception, so a handler for that type would miss it: a new public function that
// calls these helpers needs its own catch.
struct OptionError {
  std::string message;
};

// nlohmann's message on one line, without its "[json.exception...] " tag and the echo of the text
// it last read (which can hold anything from the file).
std::string oneLine(std::string_view what) {
  // The tag ends at the first "] ", so "[json.exception.parse_error.101] parse error" becomes
  // "parse error". Text without a leading bracket stays whole.
  if (!what.empty() && what.front() == '[') {
    size_t close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  std::string out(what);
  const std::string_view lastRead = "; last read: '";
  if (size_t start = out.find(lastRead); start != std::string::npos) {
    // The erase runs from the semicolon before "last read" through the closing quote and keeps the
    // semicolon after it: "syntax error; last read: 'ab'; expected x" becomes "syntax error;
    // expected x". When nothing follows the echo, the rest of the message goes.
    size_t end = out.find("'; ", start + lastRead.size());
    out.erase(start, end == std::string::npos ? std::string::npos : end + 1 - start);
  }
  for (char& c : out)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return out;
}

// A template because nlohmann::json and ordered_json are distinct types with their own value_t.
// Signed, unsigned and floating-point numbers are separate kinds there, and the default case folds
// them into "a number".
template <class J>
std::string describeType(const J& j) {
  switch (j.type()) {
    case J::value_t::array: return "an array";
    case J::value_t::string: return "a string";
    case J::value_t::boolean: return "a boolean";
    case J::value_t::null: return "null";
    default: return j.is_number() ? "a number" : j.type_name();
  }
}

// Settings files hold a few levels of objects; deeper nesting is refused before it is parsed.
constexpr int kMaxJsonDepth = 64;

// True when no array or object in `text` is nested deeper than `limit` (brackets inside strings
// do not count; the parser judges everything else).
bool nestingWithin(std::string_view text, int limit) {
  // Counts the brackets open at the current character and stops at the first one too deep. With a
  // limit of 1, {"a":[1]} fails at the square bracket, where the depth reaches 2.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" inside a string does not end it and later brackets
      // are still seen as text.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      // An unmatched closing bracket takes the depth below 0. That is not refused here, since the
      // parser rejects such text itself.
      --depth;
    }
  }
  return true;
}

// Throws OptionError both when the file cannot be read and when its text is not a JSON object, so
// a return means a usable object. The option and path lead the message in both cases.
nlohmann::json readJsonObject(const std::string& option, const std::string& path) {
  std::string reason;
  auto text = readTextFile(path, kMaxSettingsBytes, reason);
  if (!text) throw OptionError{option + " " + path + ": cannot read: " + reason};
  std::string error;
  std::optional<nlohmann::json> j = parseJsonObject(*text, option + " " + path, error);
  if (!j) throw OptionError{error};
  return std::move(*j);
}

// Empty text, signs, spaces and decimal points all fail. readWhole depends on this, because
// from_chars alone would accept "-5" for a signed type and stop quietly at the "x" of "5x".
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Plain decimal digits within [min, max].
template <class T>
std::optional<T> readWhole(std::string_view s, T min, T max) {
  if (!allDigits(s)) return std::nullopt;
  T v{};
  // A number too big for T comes back as an error code rather than wrapping, so
  // 18446744073709551616 is refused for a uint64_t. The range test then catches values that fit
  // the type but not the option, such as 0 for --fps. Leading zeros pass: "007" is 7.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return std::nullopt;
  return v;
}

// One row of the option table. For an option with takesValue false, parsePlay refuses an attached
// value and calls apply with an empty string, which those rows ignore.
struct OptionDef {
  std::string_view name;
  bool takesValue;
  std::function<void(PlayOptions&, const std::string&)> apply;
};

// Does not return, which is what lets the table's functions write "if (!n) bad(...)" and
// dereference the optional on the next line.
[[noreturn]] void bad(std::string_view option, const std::string& problem, const std::string& value) {
  throw OptionError{std::string(option) + ": " + problem + ", got '" + value + "'"};
}

// Refuses "--scene=" and an empty quoted word. An empty string in PlayOptions means the option was
// not given, so storing one would silently select the default.
std::string nonEmpty(std::string_view option, const std::string& value) {
  if (value.empty()) throw OptionError{std::string(option) + ": empty value"};
  return value;
}

// Built on the first call and kept for the life of the program. The names are views of string
// literals, so parsePlay can hold on to them across its loop.
const std::vector<OptionDef>& optionTable() {
  static const std::vector<OptionDef> table = {
      {"--scene", true, [](PlayOptions& o, const std::string& v) { o.scene = nonEmpty("--scene", v); }},
      {"--prefs", true, [](PlayOptions& o, const std::string& v) { o.prefs = nonEmpty("--prefs", v); }},
      {"--fresh", false, [](PlayOptions& o, const std::string&) { o.fresh = true; }},
      {"--seed", true,
       [](PlayOptions& o, const std::string& v) {
         auto n = readWhole<uint64_t>(v, 0, UINT64_MAX);
         if (!n) bad("--seed", "expected a whole number from 0 to 18446744073709551615", v);
         o.seed = *n;
       }},
      {"--fps", true,
       [](PlayOptions& o, const std::string& v) {
         auto n = readWhole<int>(v, 1, 1000);
         if (!n) bad("--fps", "expected a whole number from 1 to 1000", v);
         o.fps = *n;
       }},
      {"--clock", true,
       [](PlayOptions& o, const std::string& v) {
         auto t = parseIso8601(v);
         if (!t) bad("--clock", "expected an ISO-8601 date-time such as 2026-12-23T18:28:24", v);
         o.clockText = v;
         o.clock = *t;
       }},
      {"--json", false, [](PlayOptions& o, const std::string&) { o.json = true; }},
      {"--memory", true,
       [](PlayOptions& o, const std::string& v) {
         auto n = readWhole<int>(v, 1, INT32_MAX);
         if (!n) bad("--memory", "expected a positive whole number of megabytes", v);
         o.memoryMb = *n;
       }},
      {"--offline", false, [](PlayOptions& o, const std::string&) { o.offline = true; }},
      {"--app-version", true,
       [](PlayOptions& o, const std::string& v) { o.appVersion = nonEmpty("--app-version", v); }},
      {"--remote-config", true,
       [](PlayOptions& o, const std::string& v) {
         // The file is read while the command line is parsed, so a missing or malformed one stops
         // the program before a run begins.
         o.remoteConfig = readJsonObject("--remote-config", nonEmpty("--remote-config", v));
         o.remoteConfigPath = v;
       }},
      {"--remote-fetch", true,
       [](PlayOptions& o, const std::string& v) {
         // Compares with toString's words instead of repeating them. A new outcome has to be added
         // to the enum, to toString, to this list, to the message below and to the usage text.
         for (auto f : {RemoteFetch::Success, RemoteFetch::Error, RemoteFetch::Throttled, RemoteFetch::Invalid,
                        RemoteFetch::Pending, RemoteFetch::Cancelled, RemoteFetch::NoActivation})
           if (v == toString(f)) {
             o.remoteFetch = f;
             return;
           }
         bad("--remote-fetch", "expected success, error, throttled, invalid, pending, cancelled or no-activation", v);
       }},
      {"--ads", true,
       [](PlayOptions& o, const std::string& v) {
         o.ads = readJsonObject("--ads", nonEmpty("--ads", v));
         o.adsPath = v;
       }},
      {"--quiet", false, [](PlayOptions& o, const std::string&) { o.quiet = true; }},
  };
  return table;
}

// Leaves options unset, as an error does, so a caller has to test help before it treats missing
// options as a failure.
ParseResult helpResult(std::string text) {
  ParseResult r;
  r.help = true;
  r.helpText = std::move(text);
  return r;
}

// Handles the words from index `first` on, left to right, and throws OptionError at the first bad
// one. Options and the script may come in either order.
ParseResult parsePlay(const std::vector<std::string>& args, size_t first) {
  PlayOptions o;
  bool haveScript = false, optionsDone = false;
  // Holds only options that take a value, so repeating a flag such as --json is harmless while a
  // second --fps is an error. The views point into the option table, not at the loop's `name`,
  // which is gone after each pass.
  std::set<std::string_view> given;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty word and a lone "-" count as the script, as does everything after "--". The empty
    // test has to come before a[0] is compared.
    if (optionsDone || a.empty() || a[0] != '-' || a == "-") {
      if (haveScript) throw OptionError{"unexpected second script '" + a + "' (already have '" + o.script + "')"};
      o.script = a;
      haveScript = true;
      continue;
    }
    if (a == "--") {
      optionsDone = true;
      continue;
    }
    // Help ends parsing at once, so words after it go unchecked, but a mistake before it is
    // reported instead.
    if (a == "--help" || a == "-h") return helpResult(playUsage());
    const size_t eq = a.find('=');
    // Without "=" eq is npos and the whole word is the name. Only the first "=" splits:
    // "--prefs=a=b" gives the name "--prefs" and the value "a=b".
    const std::string name = a.substr(0, eq);
    const OptionDef* def = nullptr;
    for (const auto& d : optionTable())
      if (d.name == name) def = &d;
    if (!def) throw OptionError{"unknown option '" + name + "' (see citydrive play --help)"};
    std::string value;
    if (!def->takesValue) {
      if (eq != std::string::npos) throw OptionError{name + " takes no value"};
    } else {
      if (!given.insert(def->name).second) throw OptionError{name + " given twice"};
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
      } else {
        // An option word where a value belongs is a forgotten value, not the value.
        if (i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0) throw OptionError{name + ": missing value"};
        // Moves past the value so the loop does not read it as a script. A value with a single
        // dash gets this far: "--seed -5" is turned down by the option's own check, not as a
        // missing value.
        value = args[++i];
      }
    }
    def->apply(o, value);
  }
  ParseResult r;
  r.options = std::move(o);
  return r;
}

}  // namespace

std::string_view toString(RemoteFetch f) {
  switch (f) {
    case RemoteFetch::Success: return "success";
    case RemoteFetch::Error: return "error";
    case RemoteFetch::Throttled: return "throttled";
    case RemoteFetch::Invalid: return "invalid";
    case RemoteFetch::Pending: return "pending";
    case RemoteFetch::Cancelled: return "cancelled";
    case RemoteFetch::NoActivation: return "no-activation";
  }
  // Reached only by a value outside the enumerators. Without a default case in the switch,
  // compilers can warn when a new outcome has no word.
  return "?";
}

namespace {

// Writes `error` only on failure and leaves it untouched on success, so the returned optional is
// what tells the two apart.
template <class J>
std::optional<J> parseObject(std::string_view text, const std::string& where, std::string& error) {
  if (!nestingWithin(text, kMaxJsonDepth)) {
    error = where + ": not valid JSON: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return std::nullopt;
  }
  J j;
  try {
    j = J::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Syntax errors, and numbers too large for a double ("number overflow").
    error = where + ": not valid JSON: " + oneLine(e.what());
    return std::nullopt;
  }
  // Valid JSON of another kind ends here: "[1]" gives "expected a JSON object, got an array".
  // Empty text has already failed in the parser.
  if (!j.is_object()) {
    error = where + ": expected a JSON object, got " + describeType(j);
    return std::nullopt;
  }
  return j;
}

}  // namespace

std::optional<nlohmann::json> parseJsonObject(std::string_view text, const std::string& where, std::string& error) {
  return parseObject<nlohmann::json>(text, where, error);
}

// nlohmann::json sorts its keys, so {"b":1,"a":2} would be written back with "a" first; the
// ordered type keeps "b" first.
std::optional<nlohmann::ordered_json> parseOrderedJsonObject(std::string_view text, const std::string& where,
                                                             std::string& error) {
  return parseObject<nlohmann::ordered_json>(text, where, error);
}

// Sets exactly one of options, help or error. Exceptions other than OptionError, such as running
// out of memory, pass through to the caller.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
  try {
    if (args.empty()) throw OptionError{"missing command: citydrive play [SCRIPT] [options] (see citydrive --help)"};
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") return helpResult(programUsage());
    if (command == "play") return parsePlay(args, 1);
    if (!command.empty() && command[0] == '-')
      throw OptionError{"unknown option '" + command + "' (see citydrive --help)"};
    throw OptionError{"unknown command '" + command + "' (see citydrive --help)"};
  } catch (const OptionError& e) {
    ParseResult r;
    // Words of the command line may hold anything; the message stays one line.
    r.error = escapeControls(e.message);
    return r;
  }
}

// Drops argv[0], the program name. With nothing after it the list is empty and the result is the
// "missing command" error.
ParseResult parseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parseCommandLine(args);
}

std::string programUsage() {
  return "usage: citydrive play [SCRIPT] [options]\n"
         "       citydrive simulate --out DIR [options]\n"
         "\n"
         "Plays the game headless, frame by frame, far faster than real time.\n"
         "Without SCRIPT it plays a built-in tour of the game.\n"
         "\n"
         "commands:\n"
         "  play      run a play script (see citydrive play --help)\n"
         "  simulate  play a population of players over many days (see citydrive simulate --help)\n";
}

// The defaults for seed, fps and memory are typed out here and repeat the initialisers in
// PlayOptions, so change both together. The version is joined in by literal concatenation, which
// requires CITYDRIVE_VERSION to be a string literal.
std::string playUsage() {
  return "usage: citydrive play [SCRIPT] [options]\n"
         "       citydrive simulate --out DIR [options]\n"
         "\n"
         "Runs SCRIPT (or the built-in tour) from the first scene. Options also take --option=value.\n"
         "\n"
         "options:\n"
         "  --scene NAME          start in that scene instead of build index 0\n"
         "  --prefs PATH          the preference store file; :memory: for none\n"
         "  --fresh               start from an empty preference store\n"
         "  --seed N              seed of the run's random source (default 1)\n"
         "  --fps N               frames per real second, 1 to 1000 (default 60)\n"
         "  --clock ISO-8601      the device's wall clock at start, local time unless Z or an offset\n"
         "                        is given (default: the machine's current time)\n"
         "  --json                output JSON lines instead of text\n"
         "  --memory MB           the device's total memory (default 6144)\n"
         "  --offline             the device starts with no network\n"
         "  --app-version TEXT    the application's version text (default " CITYDRIVE_VERSION ")\n"
         "  --remote-config FILE  JSON object of the values the remote configuration fetch returns\n"
         "  --remote-fetch OUTCOME\n"
         "                        how the fetch ends: success, error, throttled, invalid, pending,\n"
         "                        cancelled or no-activation (default success)\n"
         "  --ads FILE            JSON settings of the simulated ad networks\n"
         "  --quiet               only failures and the summary\n"
         "  -h, --help            this text\n"
         "\n"
         "Exit status: 0 when every expectation held, 1 when one failed, 2 for a bad option, script,\n"
         "settings file or store (or a store in use by another run), 3 when the store's final commit\n"
         "failed, 4 when the run stopped on an internal error.\n";
}

}  // namespace cd

namespace cd {

// Gives other commands the same reading and checks through a return value, since OptionError is
// local to this source file and callers could not catch it by name.
std::optional<nlohmann::json> readJsonObjectFile(const std::string& option, const std::string& path,
                                                 std::string& error) {
  try {
    return readJsonObject(option, path);
  } catch (const OptionError& e) {
    error = e.message;
    return std::nullopt;
  }
}

}  // namespace cd
