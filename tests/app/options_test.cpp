/*
 * Checks how a command line becomes the options of a play run. Parsing ends in options, in help
 * text or in a one-line error; two helpers insist on the first and the last of these and hand back
 * the contents, so a test states little more than the arguments and the result. Many error texts
 * are compared in full, so rewording a message means changing it here too. The tests of JSON
 * options write their files into a temporary directory first.
 */
#include "options.h"

#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace cd {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

ParseResult parse(std::vector<std::string> args) { return parseCommandLine(args); }

// A refused command line is recorded as a failure and default options are returned, so the
// caller's other checks can run without reading an empty optional.
PlayOptions ok(std::vector<std::string> args) {
  ParseResult r = parse(args);
  EXPECT_TRUE(r.options.has_value()) << r.error;
  EXPECT_FALSE(r.help);
  return r.options.value_or(PlayOptions{});
}

// Help is ruled out separately, since it also leaves the options empty and would otherwise look
// like a refusal.
std::string errorOf(std::vector<std::string> args) {
  ParseResult r = parse(args);
  EXPECT_FALSE(r.options.has_value());
  EXPECT_FALSE(r.help);
  // One line, so the caller can print it as is.
  EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  return r.error;
}

class JsonFiles : public TempDirTest {};

// The default of 6144 MB lies above the 3000 and 3800 limits in the hunting tests, so a run
// without --memory keeps its trees and props.
TEST(Options, DefaultsMatchTheTable) {
  PlayOptions o = ok({"play"});
  EXPECT_EQ(o.script, "");
  EXPECT_EQ(o.scene, "");
  EXPECT_EQ(o.prefs, "");
  EXPECT_FALSE(o.fresh);
  EXPECT_EQ(o.seed, 1u);
  EXPECT_EQ(o.fps, 60);
  EXPECT_FALSE(o.clock);
  EXPECT_FALSE(o.json);
  EXPECT_EQ(o.memoryMb, 6144);
  EXPECT_FALSE(o.offline);
  EXPECT_EQ(o.appVersion, CITYDRIVE_VERSION);
  EXPECT_EQ(o.remoteConfig, nlohmann::json::object());
  EXPECT_EQ(o.remoteFetch, RemoteFetch::Success);
  EXPECT_EQ(o.ads, nlohmann::json::object());
  EXPECT_FALSE(o.quiet);
}

// Values come both as the next word and after an equals sign, and the script stands among the
// options. The seed is the largest 64-bit value and 1000 the highest frame rate allowed.
// --remote-config and --ads need files, so the JsonFiles tests cover them.
TEST(Options, EveryOptionInBothForms) {
  PlayOptions o = ok({"play", "--scene", "Gameplay", "--prefs=:memory:", "--fresh", "tour.play", "--seed",
                      "18446744073709551615", "--fps=1000", "--clock", "2026-12-23T18:28:24+01:00", "--json",
                      "--memory", "2048", "--offline", "--app-version=1.2 beta", "--remote-fetch", "no-activation",
                      "--quiet"});
  EXPECT_EQ(o.script, "tour.play");
  EXPECT_EQ(o.scene, "Gameplay");
  EXPECT_EQ(o.prefs, ":memory:");
  EXPECT_TRUE(o.fresh);
  EXPECT_EQ(o.seed, UINT64_MAX);
  EXPECT_EQ(o.fps, 1000);
  ASSERT_TRUE(o.clock);
  EXPECT_EQ(o.clockText, "2026-12-23T18:28:24+01:00");
  // +01:00 is one hour ahead of UTC, kept as 60 minutes beside the text as it was typed.
  EXPECT_EQ(o.clock->offsetMinutes, 60);
  EXPECT_TRUE(o.json);
  EXPECT_EQ(o.memoryMb, 2048);
  EXPECT_TRUE(o.offline);
  EXPECT_EQ(o.appVersion, "1.2 beta");
  EXPECT_EQ(o.remoteFetch, RemoteFetch::NoActivation);
  EXPECT_TRUE(o.quiet);
}

TEST(Options, FetchOutcomes) {
  const std::pair<const char*, RemoteFetch> cases[] = {
      {"success", RemoteFetch::Success},     {"error", RemoteFetch::Error},         {"throttled", RemoteFetch::Throttled},
      {"invalid", RemoteFetch::Invalid},     {"pending", RemoteFetch::Pending},     {"cancelled", RemoteFetch::Cancelled},
      {"no-activation", RemoteFetch::NoActivation}};
  for (const auto& [word, outcome] : cases) {
    EXPECT_EQ(ok({"play", "--remote-fetch", word}).remoteFetch, outcome) << word;
    // The word must survive the way back too, so the parser and toString have to agree on each
    // spelling.
    EXPECT_EQ(toString(outcome), word);
  }
}

// Without the double dash, --odd.play would be refused as an unknown option. A lone dash needs no
// such help and is taken as the script.
TEST(Options, ScriptAfterDoubleDashMayLookLikeAnOption) {
  EXPECT_EQ(ok({"play", "--json", "--", "--odd.play"}).script, "--odd.play");
  EXPECT_EQ(ok({"play", "-"}).script, "-");
}

TEST(Options, Help) {
  for (auto args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}}) {
    ParseResult r = parse(args);
    EXPECT_TRUE(r.help);
    EXPECT_FALSE(r.options);
    EXPECT_THAT(r.helpText, HasSubstr("citydrive play [SCRIPT] [options]"));
  }
  for (auto args : std::vector<std::vector<std::string>>{{"play", "--help"}, {"play", "x.play", "-h"}}) {
    ParseResult r = parse(args);
    EXPECT_TRUE(r.help);
    EXPECT_THAT(r.helpText, HasSubstr("--remote-fetch OUTCOME"));
  }
}

TEST(Options, BadCommandLinesNameTheProblem) {
  // Many rows sit on the edge of a rule: 0 and 1001 lie just outside 1 to 1000, and
  // 18446744073709551616 is one past the largest seed and must not wrap to 0. +30 is refused
  // although 30 is in range. After --scene, --json counts as the next option, so the value is
  // missing, while -1 after --seed is read as a value and then rejected.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "missing command: citydrive play [SCRIPT] [options] (see citydrive --help)"},
      {{"run"}, "unknown command 'run' (see citydrive --help)"},
      {{"--json"}, "unknown option '--json' (see citydrive --help)"},
      {{"play", "--speed", "2"}, "unknown option '--speed' (see citydrive play --help)"},
      {{"play", "-q"}, "unknown option '-q' (see citydrive play --help)"},
      {{"play", "a.play", "b.play"}, "unexpected second script 'b.play' (already have 'a.play')"},
      {{"play", "--fps", "abc"}, "--fps: expected a whole number from 1 to 1000, got 'abc'"},
      {{"play", "--fps=0"}, "--fps: expected a whole number from 1 to 1000, got '0'"},
      {{"play", "--fps", "1001"}, "--fps: expected a whole number from 1 to 1000, got '1001'"},
      {{"play", "--fps", "+30"}, "--fps: expected a whole number from 1 to 1000, got '+30'"},
      {{"play", "--fps"}, "--fps: missing value"},
      {{"play", "--scene", "--json"}, "--scene: missing value"},
      {{"play", "--scene="}, "--scene: empty value"},
      {{"play", "--fps", "30", "--fps", "60"}, "--fps given twice"},
      {{"play", "--json=yes"}, "--json takes no value"},
      {{"play", "--seed", "-1"}, "--seed: expected a whole number from 0 to 18446744073709551615, got '-1'"},
      {{"play", "--seed", "18446744073709551616"},
       "--seed: expected a whole number from 0 to 18446744073709551615, got '18446744073709551616'"},
      {{"play", "--memory", "0"}, "--memory: expected a positive whole number of megabytes, got '0'"},
      {{"play", "--memory", "1.5"}, "--memory: expected a positive whole number of megabytes, got '1.5'"},
      {{"play", "--clock", "2026-02-30"},
       "--clock: expected an ISO-8601 date-time such as 2026-12-23T18:28:24, got '2026-02-30'"},
      {{"play", "--remote-fetch", "timeout"},
       "--remote-fetch: expected success, error, throttled, invalid, pending, cancelled or no-activation, got "
       "'timeout'"},
  };
  for (const auto& [args, message] : cases) {
    // Each row would fail at the same line, so the trace adds the arguments that tell which one it
    // was.
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(errorOf(args), message);
  }
}

TEST_F(JsonFiles, ObjectsAreKept) {
  std::string config = write("config.json", R"({"interstitial_every": 3, "welcome": "hi"})");
  std::string ads = write("ads.json", R"({"fill": {"rewarded": false}})");
  PlayOptions o = ok({"play", "--remote-config", config, "--ads=" + ads});
  EXPECT_EQ(o.remoteConfigPath, config);
  EXPECT_EQ(o.remoteConfig["interstitial_every"], 3);
  EXPECT_EQ(o.remoteConfig["welcome"], "hi");
  EXPECT_EQ(o.adsPath, ads);
  EXPECT_EQ(o.ads["fill"]["rewarded"], false);
}

TEST_F(JsonFiles, BadFilesAreOneLineErrors) {
  const std::string missing = (dir_ / "none.json").string();
  EXPECT_EQ(errorOf({"play", "--remote-config", missing}),
            "--remote-config " + missing + ": cannot read: No such file or directory");
  EXPECT_EQ(errorOf({"play", "--ads", dir_.string()}), "--ads " + dir_.string() + ": cannot read: Is a directory");

  std::string broken = write("broken.json", "{\n  \"a\": 1,\n  oops\n}\n");
  std::string err = errorOf({"play", "--remote-config", broken});
  EXPECT_EQ(err, "--remote-config " + broken +
                     ": not valid JSON: parse error at line 3, column 3: syntax error while parsing object key - "
                     "invalid literal; expected string literal");

  EXPECT_THAT(errorOf({"play", "--ads", write("empty.json", "")}), HasSubstr(": not valid JSON: "));
  // A raw line break inside a string must not split the message.
  EXPECT_THAT(errorOf({"play", "--ads", write("newline.json", "{\"a\": \"x\ny\"}")}), HasSubstr(": not valid JSON: "));
  // These are all valid JSON, so they get past the parser and are refused only for their top-level
  // type.
  const std::pair<const char*, const char*> notObjects[] = {
      {"[1, 2]", "an array"}, {"\"text\"", "a string"}, {"3.5", "a number"}, {"true", "a boolean"}, {"null", "null"}};
  for (const auto& [content, got] : notObjects) {
    std::string path = write("value.json", content);
    EXPECT_EQ(errorOf({"play", "--ads", path}), "--ads " + path + ": expected a JSON object, got " + got);
  }
}

TEST_F(JsonFiles, FilesThatCouldStopTheRunAreRefusedInOneLine) {
  // The object itself is the first level: nested(65) is one object around 64 arrays, one level too
  // many.
  auto nested = [](int depth) { return "{\"a\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}"; };
  std::string fifo = (dir_ / "fifo.json").string();
  // Opening a pipe that nobody writes to normally blocks, so the reader has to learn the file's
  // type without waiting on it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string large = write("large.json", "{}");
  // 1 << 20 bytes is 1 MiB, and one more byte is the smallest size over the limit. Growing the
  // file pads it with zero bytes, which are not JSON, so the expected message also shows that the
  // size is checked before the content.
  std::filesystem::resize_file(large, (1u << 20) + 1);
  // 1e400 is beyond a double, whose largest value is about 1.8e308. The 200000 brackets are never
  // closed, yet the depth is what gets reported, so the limit must act before the end of the text
  // is reached.
  const std::pair<std::string, std::string> cases[] = {
      {write("big.json", R"({"latency": 1e400})"), "not valid JSON: number overflow parsing '1e400'"},
      {write("deep.json", std::string(200000, '[')), "not valid JSON: nested deeper than 64 levels"},
      {write("deeper.json", nested(65)), "not valid JSON: nested deeper than 64 levels"},
      {"/dev/zero", "cannot read: not a regular file"},
      {fifo, "cannot read: not a regular file"},
      {large, "cannot read: larger than 1 MiB"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(errorOf({"play", "--ads", path}), "--ads " + path + ": " + message);
  }
  // Brackets inside strings are text, and the deepest nesting allowed still reads.
  EXPECT_EQ(ok({"play", "--ads", write("text.json", "{\"a\": \"" + std::string(100, '[') + "\"}")}).ads["a"].get<std::string>().size(), 100u);
  // The other side of the limit: exactly 64 levels are still accepted.
  EXPECT_TRUE(ok({"play", "--remote-config", write("limit.json", nested(64))}).remoteConfig.contains("a"));
}

}  // namespace
}  // namespace cd
