// End-to-end runs of `citydrive play`: in-process for output checks, and through the built program
// for exit codes and the store on disk.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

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
#include "platform/preferences.h"
#include "runner.h"
#include "script.h"
#include "temp_dir.h"
#include "tour.h"

namespace cd {
namespace {

namespace fs = std::filesystem;

// What one run left behind, whichever way it was started. The status is the runner's return value
// or the program's exit code: 0 when the script held, 1 for failed expectations, 2 for refused
// input, 3 when the last save failed.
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
RunOutput playProgram(const std::string& args, const std::string& cwd = "") {
  const char* bin = std::getenv("CITYDRIVE_BIN");
  // No test expects -1, so a missing variable fails the test instead of passing unnoticed.
  if (!bin) return {-1, "", "CITYDRIVE_BIN not set"};
  // The process id keeps test programs running at the same time apart. Calls within one process
  // share the folder, and each removes it at the end, so this helper must not be called from
  // several threads at once.
  fs::path dir = fs::temp_directory_path() / ("cd_play_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string outPath = (dir / "out").string(), errPath = (dir / "err").string();
  // The shell splits this line, so args can hold several arguments, but a path in it must not
  // contain spaces or shell characters.
  std::string command = std::string(bin) + " " + args + " >" + outPath + " 2>" + errPath;
  // The change of folder comes before the program starts, so relative paths in args are resolved
  // from cwd. The program's own path has to resolve from there too.
  if (!cwd.empty()) command = "cd '" + cwd + "' && " + command;
  int rc = std::system(command.c_str());
  auto slurp = [](const std::string& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  // WEXITSTATUS means something only after a normal exit; everything else, a failed std::system
  // included, becomes -1.
  RunOutput result{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(outPath), slurp(errPath)};
  std::error_code ignored;
  fs::remove_all(dir, ignored);  // nothing of a run stays behind in the temporary folder
  return result;
}

// Gives the tests that need files on disk their own suite name; the folder dir_ and the write
// helper, which returns the new file's path, come from the base.
class TempDir : public TempDirTest {};

// Cuts the wall-clock part out of the summary, the one piece that differs between equal runs: ";
// host 0.8 s, 45x real time" goes and the text around it stays. The pattern wants a whole number
// before the x.
std::string withoutHostFigures(const std::string& out) {
  return std::regex_replace(out, std::regex("; host [0-9.]+ s, [0-9]+x real time"), "");
}

TEST(PlayTest, TwoToursWithTheSameSeedAndClockPrintTheSame) {
  std::vector<std::string> args{"--seed", "7", "--clock", "2026-12-23T18:00:00Z", "--prefs", ":memory:"};
  // Each call builds its own runner and in-memory store, so the second tour cannot profit from
  // what the first one saved.
  RunOutput a = playInProcess(tourScript(), args), b = playInProcess(tourScript(), args);
  EXPECT_EQ(a.status, 0) << a.out << a.err;
  EXPECT_NE(a.out.find("summary"), std::string::npos);
  // The whole output is compared, so a single event at another time or in another order fails the
  // test.
  EXPECT_EQ(withoutHostFigures(a.out), withoutHostFigures(b.out));
  EXPECT_NE(a.out, withoutHostFigures(a.out));  // the host figures were there to strip
}

TEST(PlayTest, SimulationsRunSideBySideOnThreadsWithoutSharingState) {
  std::vector<std::string> args{"--seed", "3", "--clock", "2026-12-23T18:00:00Z", "--prefs", ":memory:"};
  // The reference is made before any thread starts, so it shows what a run prints with nothing
  // beside it.
  std::string alone = withoutHostFigures(playInProcess(tourScript(), args).out);
  // Sized before the threads start: each thread keeps a reference to its own element, which a
  // growing vector would move.
  std::vector<std::string> outputs(4);
  std::vector<std::thread> threads;
  for (std::string& o : outputs)
    threads.emplace_back([&o, &args] { o = withoutHostFigures(playInProcess(tourScript(), args).out); });
  // All threads must be joined before the outputs are read, and a std::thread destroyed while
  // still joinable ends the process.
  for (std::thread& t : threads) t.join();
  for (const std::string& o : outputs) EXPECT_EQ(o, alone);
}

// The tour waits for what it needs, not for a time one seed happens to meet: it holds on any seed
// (seed 16 once crashed the ramp run into crossing traffic).
TEST(PlayTest, TourHoldsOnManySeeds) {
  // The seeds are dealt out in strides: thread 0 plays 1, 5, 9, 13 and 17, thread 3 plays 4, 8,
  // 12, 16 and 20. Together the four cover 1 to 20 with no seed played twice.
  constexpr int kSeeds = 20, kThreads = 4;
  // One slot for each seed, at index seed - 1. No two threads write the same slot, so no lock is
  // needed.
  std::vector<RunOutput> runs(kSeeds);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&runs, t] {
      for (int seed = t + 1; seed <= kSeeds; seed += kThreads)
        runs[seed - 1] = playInProcess(tourScript(), {"--seed", std::to_string(seed), "--prefs", ":memory:", "--quiet"});
    });
  for (std::thread& t : threads) t.join();
  // Checked after the joins and in seed order, so a failure names its seed and shows the output
  // needed to replay it.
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
  // Searching for "scene Splash" also finds "scene SplashLogo". Were the Splash scene skipped,
  // both searches would give the same position and the strict comparison of s1 and s2 would fail.
  std::size_t s0 = r.out.find("scene StartUp"), s1 = r.out.find("scene Splash"), s2 = r.out.find("scene SplashLogo"),
              s3 = r.out.find("scene MainMenu");
  // Only the last position needs its own check. npos is the largest value, so a missing earlier
  // scene breaks one of the comparisons below, while a missing MainMenu would let the last one
  // pass.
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
  // Three failed expectations still give 1: the status tells that something failed, not how often.
  EXPECT_EQ(r.status, 1);
  // The line number is part of the text searched for, so a report that blames the wrong command
  // fails here.
  EXPECT_NE(r.out.find("test.play:3: expected scene GamePlay, found scene MainMenu"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("test.play:4: expected event Never within 1 s, found none"), std::string::npos);
  EXPECT_NE(r.out.find("test.play:9: expected Canvas/Nowhere active, found no such object"), std::string::npos);
  EXPECT_EQ(r.out.find("test.play:7"), std::string::npos);  // the press paid through the wallet
  EXPECT_EQ(r.out.find("test.play:8"), std::string::npos);  // and the label followed
  EXPECT_EQ(r.out.find("test.play:12"), std::string::npos);  // the event was seen
  EXPECT_NE(r.out.find("pref Coins = 100 (int)"), std::string::npos);
}

TEST(PlayTest, JsonLinesCarryKindAndTime) {
  // The load after the menu gives the output a scene change and an event besides the summary, so
  // three kinds of line can be checked.
  RunOutput r = playInProcess("wait-until scene MainMenu 30s\nload GamePlay\nwait 100ms\n", {"--prefs", ":memory:", "--json"});
  EXPECT_EQ(r.status, 0);
  // Every line leads with the time and the kind, as the contract's example does.
  EXPECT_NE(r.out.find(R"(,"kind":"scene","name":"MainMenu","index":3})"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"(,"kind":"event","name":"Gameplay_Start"})"), std::string::npos);
  EXPECT_NE(r.out.find(R"(,"kind":"summary",)"), std::string::npos);
  std::istringstream lines(r.out);
  // rfind with position 0 looks only at the start of the line, so it returns 0 for a line that
  // begins with the time field and npos for any other.
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind(R"({"t":)", 0), 0u) << line;
}

TEST(PlayTest, MarkForgetsWhatCameBefore) {
  // Pause is pressed once on each side of the mark. The no-event check fails if the first press is
  // still remembered, and the last check fails if events after the mark are no longer counted.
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
  // Comparing the whole text, not a part of it, also proves that nothing else was written to the
  // error stream.
  EXPECT_EQ(r.err, script + ":2: unknown command 'frobnicate'\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(TempDir, ProgramKeepsAFlushedPreferenceForTheNextRun) {
  std::string store = (dir_ / "prefs.db").string();
  // The wait lets the game run on after the write, so the value is saved in the course of play and
  // not just set.
  std::string first = write("first.play", "set-pref Coins int 450\nwait 100ms\n");
  std::string second = write("second.play", "expect pref Coins int 450\n");
  EXPECT_EQ(playProgram("play " + first + " --prefs " + store).status, 0);
  // This is a new process, so the only place it can get 450 from is the store file.
  RunOutput r = playProgram("play " + second + " --prefs " + store);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(TempDir, ProgramRefusesAGarbageStoreAndLeavesItIntact) {
  // An SQLite database starts with a fixed text header, which a block of one repeated byte does
  // not have.
  std::string garbage(4096, '\x5a');
  std::string store = write("prefs.db", garbage);
  RunOutput r = playProgram("play --prefs " + store);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(store), std::string::npos) << r.err;
  // One line break means one line of message, with no second report behind it.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  std::ifstream f(store, std::ios::binary);
  // Read in binary and compared byte for byte: a refused file must not be repaired, emptied or
  // replaced by a new store.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), garbage);
  // A write-ahead log beside the file would show that the program had begun to work on it as a
  // database.
  EXPECT_FALSE(fs::exists(store + "-wal"));
}

TEST_F(TempDir, KilledRunLeavesAReadableStoreWithWhatWasCommitted) {
  const char* bin = std::getenv("CITYDRIVE_BIN");
  ASSERT_NE(bin, nullptr);
  std::string store = (dir_ / "prefs.db").string();
  // The short wait gives the write time to be committed; the wait of 1000 days keeps the program
  // playing until it is killed.
  std::string script = write("long.play", "set-pref mission int 3\nwait 200ms\nwait 1000d\n");
  // Started with fork and not through playProgram, because the kill needs the program's own
  // process id and must hit it while it runs.
  pid_t child = fork();
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    // execl takes a variable number of arguments, so the end marker needs its pointer type spelled
    // out: a bare null constant may not be passed as a pointer.
    execl(bin, bin, "play", script.c_str(), "--prefs", store.c_str(), "--quiet", static_cast<char*>(nullptr));
    // Reached only when execl failed. _exit skips the exit handlers and stream buffers copied from
    // the test process. The child then ends without a signal, and the WIFSIGNALED check below
    // reports it.
    _exit(127);
  }
  // Let it commit the write (its journal appears) and play on, then kill it mid-frame.
  for (int i = 0; i < 100 && !(fs::exists(store + "-wal") && fs::file_size(store + "-wal") > 0); ++i)
    ::usleep(50 * 1000);
  ::usleep(300 * 1000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Proves that the kill ended the run. A program that had stopped by itself would have closed its
  // store in the normal way, and the rest would test nothing.
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string check = write("check.play", "expect pref mission int 3\n");
  // Opening the store again has to succeed although its last user never closed it, and the write
  // from before the kill has to be there.
  RunOutput r = playProgram("play " + check + " --prefs " + store);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(TempDir, ProgramRejectsBadOptions) {
  // The message is only a fragment that the error must contain: the option or the file at fault.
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

TEST_F(TempDir, BadInputsAreRefusedInOneLineBeforeAStoreIsCreated) {
  // All cases share this path. None may create it, so its absence after each case shows that the
  // input was checked before the store was opened.
  const std::string store = (dir_ / "new.db").string();
  const std::string fifo = (dir_ / "fifo.play").string();
  // Opening a pipe that has no writer blocks, and /dev/zero never ends, so a program that read
  // either without checking the file type would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A valid script, so in the cases that use it the refusal can only come from the option that
  // follows.
  const std::string ok = write("ok.play", "set-pref Coins int 778\nwait 20ms\n");
  // The inputs sit just past a limit. In the first, the bad byte follows say, a space, a quote and
  // three letters: 3 + 1 + 1 + 3 = 8, so it is at column 9. 2147483648 is one more than a 32-bit
  // int holds, and 1e400 is beyond the range of a double.
  struct Case {
    std::string args, message;
  } cases[] = {
      {write("latin1.play", "set-pref Coins int 778\nsay \"caf\xe9\"\n"), ":2: not UTF-8 text (byte 0xe9 at column 9)"},
      {"/dev/zero", "/dev/zero: cannot read: not a regular file"},
      {fifo, "fifo.play: cannot read: not a regular file"},
      {ok + " --scene 2147483648", "--scene: no scene '2147483648' in the build list"},
      {ok + " --scene Nowhere", "--scene: no scene 'Nowhere' in the build list"},
      {ok + " --ads " + write("big.json", R"({"latency": 1e400})"), "number overflow parsing '1e400'"},
      {ok + " --remote-config " + write("deep.json", std::string(1000000, '[')), "nested deeper than 64 levels"},
      {ok + " --ads /dev/zero", "--ads /dev/zero: cannot read: not a regular file"},
      // Control characters from the input are shown escaped, so the message stays one line.
      {ok + " --ads " + write("key.json", R"({"a\nb\rc\u001b": true})"), "field 'a\\nb\\rc\\x1b': unknown field"},
      {write("cr.play", "wait 1s\nwa\rit\x1b 1s\n"), ":2: unknown command 'wa\\rit\\x1b'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    RunOutput r = playProgram("play " + c.args + " --prefs " + store);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // A raw carriage return would send a terminal back to the start of the line, so the text after
    // it would hide the file name.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\r'), 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(store));
  }
}

TEST_F(TempDir, APrefsPathIsAFileNameEvenWhenItLooksLikeAUri) {
  // Another program's database beside a store path that SQLite would read as a URI naming it.
  const std::string other = (dir_ / "other.db").string();
  {
    // The other database is made through SQLite itself and closed at once, so it is a real one and
    // no open handle or lock can influence the run.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE users(id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // Size and time are taken after the close, so any later difference comes from the run.
  const auto before = fs::file_size(other);
  const auto stamp = fs::last_write_time(other);
  write("w.play", "set-pref Coins int 5\nwait 20ms\n");
  // The run starts inside the folder because, read as a URI, file:other.db would name other.db
  // there. From elsewhere the mistake could not touch that file.
  EXPECT_EQ(playProgram("play w.play --prefs file:other.db --quiet", dir_.string()).status, 0);
  EXPECT_EQ(fs::file_size(other), before);
  EXPECT_EQ(fs::last_write_time(other), stamp);
  // The store must exist under the literal name, colon included.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "file:other.db"));
  write("c.play", "expect pref Coins int 5\n");
  // Reading the value back shows that the same odd path leads to the same store on the next run.
  EXPECT_EQ(playProgram("play c.play --prefs file:other.db --quiet", dir_.string()).status, 0);
}

TEST_F(TempDir, AStoreInUseIsRefusedAndAFailedFinalCommitExitsThree) {
  const std::string store = (dir_ / "prefs.db").string();
  const std::string script = write("w.play", "set-pref Coins int 778\nwait 50ms\n");
  {
    // The test process holds the store itself, for this block only. The run further down must get
    // past the in-use check to reach its commits.
    std::string error;
    auto held = Preferences::open(store, error);
    ASSERT_NE(held, nullptr) << error;
    RunOutput r = playProgram("play " + script + " --prefs " + store);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, store + ": in use by another run (a store belongs to one run at a time)\n");
    EXPECT_EQ(r.out, "");
  }
  // Another program holding SQLite's write lock makes every commit fail, the last one too.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock at once, without waiting for a first write. The program can
  // still open the store and play, and fails only when it commits.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  RunOutput r = playProgram("play " + script + " --prefs " + store);
  // The lock has to last until the program has ended, or its final commit could still succeed.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  // A failed save during play is a log line in the normal output; the failure at the end goes to
  // the error stream as well.
  EXPECT_NE(r.out.find("log error " + store + ": could not save preferences (database is locked"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("summary"), std::string::npos);
  EXPECT_EQ(r.err, store + ": could not save preferences at the end of the run (database is locked); the last "
                           "changes are lost\n");
}

TEST(PlayTest, JsonOutputOfTextThatIsNotUtf8NeverStopsTheRun) {
  // The parser refuses such a script; text from elsewhere (a store, a label) may still be
  // anything, and the writer puts U+FFFD in place of the bytes it cannot write.
  script::ParsedScript s{"test.play", {}, ""};
  // The commands are built by hand to get past the parser. 0xe9 opens a three-byte sequence that
  // never continues, so it becomes one U+FFFD, written as the bytes ef bf bd.
  s.commands.push_back({1, "set-pref", script::SetPref{"Coins", std::string("caf\xe9")}});
  // Neither 0xff nor 0xfe can occur in UTF-8, so two replacement characters are expected, one for
  // each byte.
  s.commands.push_back({2, "say", script::Say{"\xff\xfe"}});
  s.commands.push_back({3, "wait", script::Wait{0.05}});
  ParseResult parsed = parseCommandLine(std::vector<std::string>{"play", "--prefs", ":memory:", "--json"});
  ASSERT_TRUE(parsed.options);
  std::ostringstream out, err;
  EXPECT_EQ(PlayRunner(*parsed.options, out, err).run(s), 0) << err.str();
  EXPECT_NE(out.str().find("\"kind\":\"pref\",\"key\":\"Coins\",\"type\":\"string\",\"value\":\"caf\xef\xbf\xbd\""), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("\"kind\":\"say\",\"text\":\"\xef\xbf\xbd\xef\xbf\xbd\""), std::string::npos);
  EXPECT_NE(out.str().find(R"("kind":"summary")"), std::string::npos);
}

// Kills the program at each call of each I/O system call while it creates its store, then opens
// the store: every kill leaves no store or a whole one.
TEST_F(TempDir, AStoreKilledAtAnyIoCallOfItsCreationIsNeverRefused) {
  const char* bin = std::getenv("CITYDRIVE_BIN");
  ASSERT_NE(bin, nullptr);
  // Without strace there is no way to inject the signal, so the test is skipped and not counted as
  // passed.
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const std::string store = (dir_ / "s.db").string();
  const std::string script = write("w.play", "set-pref Coins int 5\nwait 20ms\n");
  int kills = 0;
  for (const char* call : {"openat", "pwrite64", "write", "fdatasync", "fsync", "ftruncate", "close", "unlink",
                           "rename", "renameat2", "link", "flock"}) {
    // n is the call at which the kill strikes. If a run makes three fsync calls, n = 1 to 3 kill
    // it, n = 4 lets it finish, and the loop moves on to the next system call. A call the program
    // never makes ends at n = 1.
    for (int n = 1; n <= 40; ++n) {
      SCOPED_TRACE(std::string(call) + " call " + std::to_string(n));
      // Clears the store and every file named after it, so each run creates its store from nothing
      // and not on top of what the last kill left.
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().find("s.db") != std::string::npos) fs::remove(e.path());
      // The leak checker cannot run under a tracer: it is off for these runs.
      const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=" + std::string(call) +
                                  " -e inject=" + call +
                                  ":signal=SIGKILL:when=" + std::to_string(n) + " " + bin + " play " + script +
                                  " --prefs " + store + " --quiet >/dev/null 2>&1";
      const int rc = std::system(command.c_str());
      // The death can show in two ways: as a signal if the shell replaced itself with the command,
      // or as exit code 128 + 9 = 137 if the shell stayed and reported it.
      const bool killed = WIFSIGNALED(rc) || (WIFEXITED(rc) && WEXITSTATUS(rc) == 128 + SIGKILL);
      // No file at all is a valid result of an early kill; a file that exists must open.
      if (fs::exists(store)) {
        std::string error;
        auto p = Preferences::open(store, error);
        ASSERT_NE(p, nullptr) << error;
        // The write is there whole once its frame committed, and never as anything else.
        if (!killed || p->hasKey("Coins")) {
          // After a finished run the key must be there. If it is missing, getInt returns the
          // default -1 and the comparison fails.
          EXPECT_EQ(p->getInt("Coins", -1), 5);
        }
      }
      if (!killed) {
        // A run that was not killed must have succeeded, so that a crash or a refusal is not taken
        // for the end of the calls.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc;
        break;
      }
      ++kills;
    }
  }
  EXPECT_GT(kills, 20);  // the injection did kill it, at many points
}

}  // namespace
}  // namespace cd
