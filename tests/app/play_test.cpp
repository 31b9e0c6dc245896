// End-to-end runs of `citydrive play`: in-process for output checks, and through the built program
// for exit codes and the store on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "options.h"
#include "runner.h"
#include "script.h"
#include "temp_dir.h"
#include "tour.h"

namespace cd {
namespace {

namespace fs = std::filesystem;

struct RunOutput {
  int status;
  std::string out, err;
};

RunOutput playInProcess(std::string_view scriptText, std::vector<std::string> args) {
  args.insert(args.begin(), "play");
  ParseResult parsed = parseCommandLine(args);
  EXPECT_TRUE(parsed.options) << parsed.error;
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  int status = runner.run(script::parseScript(scriptText, "test.play"));
  return {status, out.str(), err.str()};
}

// Runs the built program; its path comes from the build.
RunOutput playProgram(const std::string& args) {
  const char* bin = std::getenv("CITYDRIVE_BIN");
  if (!bin) return {-1, "", "CITYDRIVE_BIN not set"};
  fs::path dir = fs::temp_directory_path() / ("cd_play_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string outPath = (dir / "out").string(), errPath = (dir / "err").string();
  int rc = std::system((std::string(bin) + " " + args + " >" + outPath + " 2>" + errPath).c_str());
  auto slurp = [](const std::string& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(outPath), slurp(errPath)};
}

class TempDir : public TempDirTest {};

std::string withoutHostFigures(const std::string& out) {
  return std::regex_replace(out, std::regex("; host [0-9.]+ s, [0-9]+x real time"), "");
}

TEST(PlayTest, TwoToursWithTheSameSeedAndClockPrintTheSame) {
  std::vector<std::string> args{"--seed", "7", "--clock", "2026-12-23T18:00:00Z", "--prefs", ":memory:"};
  RunOutput a = playInProcess(tourScript(), args), b = playInProcess(tourScript(), args);
  EXPECT_EQ(a.status, 0) << a.out << a.err;
  EXPECT_NE(a.out.find("summary"), std::string::npos);
  EXPECT_EQ(withoutHostFigures(a.out), withoutHostFigures(b.out));
  EXPECT_NE(a.out, withoutHostFigures(a.out));  // the host figures were there to strip
}

TEST(PlayTest, SimulationsRunSideBySideOnThreadsWithoutSharingState) {
  std::vector<std::string> args{"--seed", "3", "--clock", "2026-12-23T18:00:00Z", "--prefs", ":memory:"};
  std::string alone = withoutHostFigures(playInProcess(tourScript(), args).out);
  std::vector<std::string> outputs(4);
  std::vector<std::thread> threads;
  for (std::string& o : outputs)
    threads.emplace_back([&o, &args] { o = withoutHostFigures(playInProcess(tourScript(), args).out); });
  for (std::thread& t : threads) t.join();
  for (const std::string& o : outputs) EXPECT_EQ(o, alone);
}

// The tour waits for what it needs, not for a time one seed happens to meet: it holds on any seed
// (seed 16 once crashed the ramp run into crossing traffic).
TEST(PlayTest, TourHoldsOnManySeeds) {
  constexpr int kSeeds = 20, kThreads = 4;
  std::vector<RunOutput> runs(kSeeds);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&runs, t] {
      for (int seed = t + 1; seed <= kSeeds; seed += kThreads)
        runs[seed - 1] = playInProcess(tourScript(), {"--seed", std::to_string(seed), "--prefs", ":memory:", "--quiet"});
    });
  for (std::thread& t : threads) t.join();
  for (int seed = 1; seed <= kSeeds; ++seed)
    EXPECT_EQ(runs[seed - 1].status, 0) << "seed " << seed << "\n" << runs[seed - 1].out;
}

TEST(PlayTest, StartUpChainReachesTheMainMenuThroughScenesOneAndTwo) {
  RunOutput r = playInProcess(R"(
wait-until scene MainMenu 30s
expect scene MainMenu
expect timescale 1
)",
                              {"--prefs", ":memory:"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::size_t s0 = r.out.find("scene StartUp"), s1 = r.out.find("scene Splash"), s2 = r.out.find("scene SplashLogo"),
              s3 = r.out.find("scene MainMenu");
  ASSERT_NE(s3, std::string::npos) << r.out;
  EXPECT_LT(s0, s1);
  EXPECT_LT(s1, s2);
  EXPECT_LT(s2, s3);
}

TEST(PlayTest, FailedExpectationsAreReportedWithTheirLineAndTheRunGoesOn) {
  RunOutput r = playInProcess(R"(
wait-until scene MainMenu 30s
expect scene GamePlay
wait-until event Never 1s
press Canvas/Menu/DoubleReward
wait 5s
expect pref Coins int 100
expect shown "100"
expect active Canvas/Nowhere
load GamePlay
wait 100ms
expect event Gameplay_Start 1
)",
                              {"--prefs", ":memory:"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("test.play:3: expected scene GamePlay, found scene MainMenu"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("test.play:4: expected event Never within 1 s, found none"), std::string::npos);
  EXPECT_NE(r.out.find("test.play:9: expected Canvas/Nowhere active, found no such object"), std::string::npos);
  EXPECT_EQ(r.out.find("test.play:7"), std::string::npos);  // the press paid through the wallet
  EXPECT_EQ(r.out.find("test.play:8"), std::string::npos);  // and the label followed
  EXPECT_EQ(r.out.find("test.play:12"), std::string::npos);  // the event was seen
  EXPECT_NE(r.out.find("pref Coins = 100 (int)"), std::string::npos);
}

TEST(PlayTest, JsonLinesCarryKindAndTime) {
  RunOutput r = playInProcess("wait-until scene MainMenu 30s\nload GamePlay\nwait 100ms\n", {"--prefs", ":memory:", "--json"});
  EXPECT_EQ(r.status, 0);
  // Every line leads with the time and the kind, as the contract's example does.
  EXPECT_NE(r.out.find(R"(,"kind":"scene","name":"MainMenu","index":3})"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"(,"kind":"event","name":"Gameplay_Start"})"), std::string::npos);
  EXPECT_NE(r.out.find(R"(,"kind":"summary",)"), std::string::npos);
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind(R"({"t":)", 0), 0u) << line;
}

TEST(PlayTest, MarkForgetsWhatCameBefore) {
  RunOutput r = playInProcess(R"(
wait 100ms
press HUD/CharacterCanvas/Pause
mark
expect no-event GamePaused
press HUD/PauseCanvas/FootPause/Resume
press HUD/CharacterCanvas/Pause
expect event GamePaused 1
)",
                              {"--prefs", ":memory:", "--scene", "GamePlay"});
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(PlayTest, CallsAreCheckedAgainstTheOperationsBeforeTheRun) {
  RunOutput r = playInProcess("wait 1s\ncall mainMenu.noSuchThing\n", {"--prefs", ":memory:"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "test.play:2: call: mainMenu has no operation 'noSuchThing'\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(TempDir, ProgramRejectsABadScriptWithFileAndLine) {
  std::string script = write("bad.play", "wait 1s\nfrobnicate now\n");
  RunOutput r = playProgram("play " + script + " --prefs :memory:");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, script + ":2: unknown command 'frobnicate'\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(TempDir, ProgramKeepsAFlushedPreferenceForTheNextRun) {
  std::string store = (dir_ / "prefs.db").string();
  std::string first = write("first.play", "set-pref Coins int 450\nwait 100ms\n");
  std::string second = write("second.play", "expect pref Coins int 450\n");
  EXPECT_EQ(playProgram("play " + first + " --prefs " + store).status, 0);
  RunOutput r = playProgram("play " + second + " --prefs " + store);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(TempDir, ProgramRefusesAGarbageStoreAndLeavesItIntact) {
  std::string garbage(4096, '\x5a');
  std::string store = write("prefs.db", garbage);
  RunOutput r = playProgram("play --prefs " + store);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(store), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  std::ifstream f(store, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), garbage);
  EXPECT_FALSE(fs::exists(store + "-wal"));
}

TEST_F(TempDir, KilledRunLeavesAReadableStoreWithWhatWasCommitted) {
  const char* bin = std::getenv("CITYDRIVE_BIN");
  ASSERT_NE(bin, nullptr);
  std::string store = (dir_ / "prefs.db").string();
  std::string script = write("long.play", "set-pref mission int 3\nwait 200ms\nwait 1000d\n");
  pid_t child = fork();
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(bin, bin, "play", script.c_str(), "--prefs", store.c_str(), "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Let it commit the write (its journal appears) and play on, then kill it mid-frame.
  for (int i = 0; i < 100 && !(fs::exists(store + "-wal") && fs::file_size(store + "-wal") > 0); ++i)
    ::usleep(50 * 1000);
  ::usleep(300 * 1000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string check = write("check.play", "expect pref mission int 3\n");
  RunOutput r = playProgram("play " + check + " --prefs " + store);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(TempDir, ProgramRejectsBadOptions) {
  struct Case {
    std::string args, message;
  } cases[] = {
      {"play --fps abc", "--fps"},
      {"play --wat", "--wat"},
      {"play --scene Nowhere --prefs :memory:", "--scene"},
      {"play " + (dir_ / "missing.play").string() + " --prefs :memory:", "missing.play"},
  };
  for (const Case& c : cases) {
    RunOutput r = playProgram(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace cd
