// The result folders of `citydrive simulate`: one run at a time, a run killed anywhere resumes to
// the bytes of a run never cut, a folder of anything else is refused untouched, and readers refuse
// a folder that is not exactly what a run wrote, in one line naming the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/sha256.h"
#include "simulate_fixture.h"

namespace cd {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Every entry of a folder, hidden ones too, with its bytes ("->target" for a link, "<fifo>" for a FIFO).
std::map<std::string, std::string> entries(const fs::path& dir) {
  // The snapshot goes one level deep: a folder inside shows up by name only, and a missing folder
  // gives an empty map. Tests take one before and one after a command to show that nothing
  // changed.
  std::map<std::string, std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // The link test has to come first, because is_regular_file follows links and a link to a file
    // would be recorded as that file's bytes.
    if (e.is_symlink()) {
      out[name] = "->" + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      out[name] = slurp(e.path());
    } else {
      // FIFOs and devices end up here as "<other>" and are never opened. Reading a FIFO without a
      // writer would hang the test.
      out[name] = e.is_directory() ? "<folder>" : "<other>";
    }
  }
  return out;
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the next read
// sees all the bytes.
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

// What a forger would do after changing a file: the manifest made to name the files as they are.
void reseal(const fs::path& dir) {
  // With sizes and hashes brought up to date, a doctored folder gets past the manifest comparison,
  // and the test reaches the check of the contents that lies behind it. Call it after the last
  // edit of a listed file.
  Json m = Json::parse(slurp(dir / "manifest.json"));
  for (Json& f : m["files"]) {
    const std::string bytes = slurp(dir / f["name"].get<std::string>());
    f["bytes"] = bytes.size();
    f["sha256"] = sha256Hex(bytes);
  }
  put(dir / "manifest.json", m.dump(2) + "\n");
}

// The result is written with an indent of 2 and a closing line break. The ordered JSON type keeps
// the keys in their order, so only the edited part differs.
void editJson(const fs::path& p, const std::function<void(Json&)>& edit) {
  Json j = Json::parse(slurp(p));
  edit(j);
  put(p, j.dump(2) + "\n");
}

// An error message ends in a line break, so a count of 1 means it took exactly one line.
int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

class SimulateFolderTest : public SimulateTest {
 protected:
  // An earlier copy of the same name is removed first, so no leftovers of one case reach the next,
  // and the source folder stays intact for further copies.
  fs::path copyOf(const std::string& from, const std::string& to) {
    fs::remove_all(dir_ / to);
    fs::copy(dir_ / from, dir_ / to, fs::copy_options::recursive);
    return dir_ / to;
  }
  // The files whose bytes a run promises, whatever its --jobs and however often it was resumed.
  void expectSameRun(const fs::path& a, const fs::path& b) {
    // The manifest, the CSV and the report are not compared here. A test that also promises the
    // manifest's bytes checks them itself.
    for (const char* f : {"run.json", "sessions.jsonl", "summary.json"})
      EXPECT_EQ(slurp(a / f), slurp(b / f)) << f << " of " << a << " and " << b;
  }
  // Resuming a finished run serves as the check: the command itself has to find the folder
  // complete and exit with 0.
  void expectComplete(const fs::path& dir) {
    SimResult r = simulate({"--resume", dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("the run is complete"), std::string::npos) << r.out << r.err;
  }
};

TEST_F(SimulateFolderTest, AFolderTakesOneRunAtATimeAndNoReaderWhileItIsWritten) {
  SimResult first;
  // The thread writes `first`, so it may be read only after the join. One job keeps the run going
  // long enough for the two commands below to meet it.
  std::thread t([&] { first = simulate(run("x", {"--jobs", "1"})); });
  // The record is the run's first file: from then on it holds the folder.
  for (int i = 0; i < 5000 && !fs::exists(dir_ / "x" / "run.json"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The different player count tells the two runs apart: if this one had got in, the record
  // checked at the end would not say 3.
  SimResult second = simulate(run("x", {"--players", "2"}));
  SimResult reader = simulate({"diff", (dir_ / "x").string(), (dir_ / "x").string(), "--out", (dir_ / "d").string()});
  // The join comes before the first ASSERT, because a failed ASSERT returns from the test, and
  // destroying a thread that is still joinable ends the whole program.
  t.join();
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err, "citydrive simulate: --out " + (dir_ / "x").string() +
                            ": in use by another run (a folder takes one run at a time)\n");
  EXPECT_EQ(reader.status, 2);
  EXPECT_NE(reader.err.find(": in use by a run that is still going"), std::string::npos) << reader.err;
  EXPECT_FALSE(fs::exists(dir_ / "d"));
  // The folder holds the first run, whole.
  expectComplete(dir_ / "x");
  EXPECT_EQ(Json::parse(slurp(dir_ / "x" / "run.json"))["options"]["players"], 3);
}

// A run cut short anywhere in sessions.jsonl, as a kill leaves it (no summary, report or manifest).
TEST_F(SimulateFolderTest, ResumeFinishesARunCutAtAnyLineToTheBytesOfAnUncutOne) {
  ASSERT_EQ(simulate(run("whole", {"--players", "4"})).status, 0);
  const std::string sessions = slurp(dir_ / "whole" / "sessions.jsonl");
  // Byte 0 stands for a run killed before its first session line was written.
  std::vector<std::size_t> cuts{0};
  for (std::size_t at = sessions.find('\n'); at != std::string::npos; at = sessions.find('\n', at + 1)) {
    cuts.push_back(at + 1);  // at a line's end
    // Seven bytes before the line break is well inside a JSON record, so the last line is left
    // torn and cannot be kept as it is.
    cuts.push_back(at - 7);  // inside a line
  }
  for (std::size_t cut : cuts) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    fs::path c = copyOf("whole", "cut");
    // These files describe the finished sessions, so a copy that still had them would not look
    // like a run cut short.
    for (const char* f : {"manifest.json", "summary.json", "report.html"}) fs::remove(c / f);
    put(c / "sessions.jsonl", sessions.substr(0, cut));
    // Another number of jobs than in the uncut run shows that the bytes do not depend on how the
    // work is shared out.
    SimResult r = simulate({"--resume", c.string(), "--jobs", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    expectSameRun(dir_ / "whole", c);
    // The manifest holds the size and hash of each file it lists, so equal manifests mean equal
    // listed files too.
    EXPECT_EQ(slurp(c / "manifest.json"), slurp(dir_ / "whole" / "manifest.json"));
  }
  // Resuming takes only --jobs, and a folder with a run in it.
  SimResult more = simulate({"--resume", (dir_ / "whole").string(), "--players", "5"});
  EXPECT_EQ(more.status, 2);
  EXPECT_NE(more.err.find("give only --jobs with it, not --players"), std::string::npos) << more.err;
  SimResult none = simulate({"--resume", (dir_ / "nothing").string()});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("cannot open (No such file or directory)"), std::string::npos) << none.err;
  // A refused resume must not leave a new folder behind.
  EXPECT_FALSE(fs::exists(dir_ / "nothing"));
}

// Kills the program at each call of each output system call of a run, into a fresh folder and over
// an earlier complete run of other options, then resumes the folder: the result is always the
// killed run whole, or, when the kill came before its record was in place, the earlier run whole.
TEST_F(SimulateFolderTest, AKillAtAnyOutputCallLeavesAFolderThatResumesToAWholeRun) {
  // The kill needs a process of its own: in-process, as the other tests run the command, SIGKILL
  // would end the test program too.
  const char* bin = std::getenv("CITYDRIVE_BIN");
  ASSERT_NE(bin, nullptr);
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const std::string player = write("one.json", R"({"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
      "minutesPerSession": {"mean": 1.2, "sd": 0, "min": 1.2, "max": 1.2}})");
  // Only the seed and the folder vary. Seed 1 makes the earlier run and seed 2 the one that gets
  // killed, so their records and sessions can be told apart.
  auto args = [&](const fs::path& out, int seed) {
    return std::vector<std::string>{"--players", "3", "--days", "1", "--seed", std::to_string(seed),
                                    "--player", player, "--jobs", "2", "--out", out.string()};
  };
  ASSERT_EQ(simulate(args(dir_ / "earlier", 1)).status, 0);
  ASSERT_EQ(simulate(args(dir_ / "uncut", 2)).status, 0);
  const fs::path cut = dir_ / "cut";
  std::string command;
  // The arguments are joined for a shell without quoting, so none of them, the temporary folder's
  // path included, may hold spaces or shell characters.
  for (const std::string& a : args(cut, 2)) command += " " + a;
  int kills = 0;
  for (bool over : {false, true}) {
    for (const char* call : {"mkdir", "openat", "flock", "write", "fsync", "renameat", "unlinkat", "ftruncate"}) {
      // n moves the kill one call further each time. The first run that ends on its own had no
      // such call left to be killed at; it must equal the uncut run, and the next system call
      // takes its turn. 60 caps the kills per call.
      for (int n = 1; n <= 60; ++n) {
        SCOPED_TRACE(std::string(over ? "over an earlier run, " : "") + call + " call " + std::to_string(n));
        fs::remove_all(cut);
        if (over) copyOf("earlier", "cut");
        const KilledRun k = simulateKilledAt(bin, call, n, command, dir_ / "err");
        if (!k.killed) {
          EXPECT_TRUE(WIFEXITED(k.status) && WEXITSTATUS(k.status) == 0) << k.status << ": " << slurp(dir_ / "err");
          expectSameRun(dir_ / "uncut", cut);
          break;
        }
        ++kills;
        // This must be read before the resume, which may rewrite the folder. A missing run.json
        // reads as empty and so does not count as the earlier record.
        const bool earlierRecord = slurp(cut / "run.json") == slurp(dir_ / "earlier" / "run.json");
        SimResult resumed = simulate({"--resume", cut.string()});
        // Both parts matter: a refusal with status 2 while run.json is present is a real failure
        // and is caught by the assertion on the status below.
        if (resumed.status == 2 && !fs::exists(cut / "run.json")) {
          // Killed before it recorded its options: nothing can be resumed, and the run is given again.
          EXPECT_TRUE(resumed.err.find("holds no run to resume") != std::string::npos ||
                      resumed.err.find("cannot open (No such file or directory)") != std::string::npos)
              << resumed.err;
          // The same command is given again, into whatever the killed run left behind.
          resumed = simulate(args(cut, 2));
        }
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        // The record decides which run the folder belongs to. If run.json was still the earlier
        // one when the kill came, the resume has to give back the earlier run, otherwise the new
        // one.
        expectSameRun(over && earlierRecord ? dir_ / "earlier" : dir_ / "uncut", cut);
        expectComplete(cut);
      }
    }
  }
  // Without this count the test would pass even if the injection did nothing, since each loop
  // would end at its first run.
  EXPECT_GT(kills, 40);  // the injection did kill it, at many points
}

TEST_F(SimulateFolderTest, AFolderHoldingAnythingNoRunOfOursWroteIsRefusedUntouched) {
  ASSERT_EQ(simulate(run("ours")).status, 0);
  ASSERT_EQ(simulate({"diff", (dir_ / "ours").string(), (dir_ / "ours").string(), "--out", (dir_ / "cmp").string()})
                .status,
            0);
  // This file lies outside the folder under test. The cases point links at it, and its bytes would
  // change if a run wrote through one of them.
  put(dir_ / "target.txt", "not to be overwritten");
  // `make` builds the folder "f" afresh and returns its path, and `says` is the part of the
  // message that names the offending entry.
  struct Case {
    const char* name;
    std::function<fs::path()> make;
    std::string says;
  } cases[] = {
      {"AnotherProgramsReportAndSummary",
       [&] {
         fs::create_directories(dir_ / "f");
         put(dir_ / "f" / "report.html", "<p>quarterly figures</p>");
         put(dir_ / "f" / "summary.json", "{\"revenue\": 12}");
         return dir_ / "f";
       },
       "holds report.html but no run.json, so no run of this version wrote it"},
      {"AnotherProgramsRunRecord",
       [&] {
         fs::create_directories(dir_ / "f");
         put(dir_ / "f" / "run.json", "{\"job\": 7}");
         return dir_ / "f";
       },
       "run.json: not a record of citydrive simulate"},
      {"ALinkPlantedAsATemporaryName",
       [&] {
         fs::path f = copyOf("ours", "f");
         fs::create_symlink(dir_ / "target.txt", f / ".run.json.tmp");
         return f;
       },
       "holds .run.json.tmp (a symbolic link), which no run of ours writes"},
      {"ALinkForSessions",
       [&] {
         fs::path f = copyOf("ours", "f");
         fs::remove(f / "sessions.jsonl");
         fs::create_symlink(dir_ / "target.txt", f / "sessions.jsonl");
         return f;
       },
       "holds sessions.jsonl (a symbolic link), which no run of ours writes"},
      {"AFolderInside",
       [&] {
         fs::path f = copyOf("ours", "f");
         fs::create_directories(f / "notes");
         return f;
       },
       "holds notes, which no run of ours writes"},
      {"AComparison", [&] { return copyOf("cmp", "f"); }, "holds a comparison, not a simulation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "f");
    const fs::path f = c.make();
    // The snapshot is taken after the case has built its folder, so any later difference comes
    // from the refused run.
    const auto before = entries(f);
    SimResult r = simulate(run("f"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    // Equal snapshots also show that the refused run left no lock, temporary or result file of its
    // own.
    EXPECT_EQ(entries(f), before);
    EXPECT_EQ(slurp(dir_ / "target.txt"), "not to be overwritten");
  }

  // What a killed run of ours left under its temporary names is cleared by the next run.
  fs::path f = copyOf("ours", "f");
  // These stand for a kill in the middle of writing the record and just after the manifest's
  // temporary file was created. Unlike the planted link above, they are regular files.
  put(f / ".run.json.tmp", "{\"citydr");
  put(f / ".manifest.json.tmp", "");
  fs::remove(f / "manifest.json");
  ASSERT_EQ(simulate(run("f")).status, 0);
  EXPECT_FALSE(fs::exists(f / ".run.json.tmp"));
  EXPECT_FALSE(fs::exists(f / ".manifest.json.tmp"));
  // The options are those of "ours", so the run over the leftovers has to give the same bytes.
  expectSameRun(dir_ / "ours", f);
}

TEST_F(SimulateFolderTest, MergeAndDiffNeverWriteIntoWhatTheyRead) {
  ASSERT_EQ(simulate(run("s0", {"--shard", "0/2"})).status, 0);
  ASSERT_EQ(simulate(run("s1", {"--shard", "1/2"})).status, 0);
  const auto s0 = entries(dir_ / "s0"), s1 = entries(dir_ / "s1");
  const std::string a = (dir_ / "s0").string(), b = (dir_ / "s1").string();
  // The output is one of the inputs, a folder inside one, and a path that leads back into one
  // through "..". The last shows that paths have to be compared by where they lead and not by
  // their text.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"merge", a, b, "--out", a},
           {"merge", a, b, "--out", a + "/all"},
           {"diff", a, b, "--out", b},
           {"diff", a, b, "--out", b + "/../s1/cmp"}}) {
    SimResult r = simulate(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("one of the folders"), std::string::npos) << r.err;
  }
  EXPECT_EQ(entries(dir_ / "s0"), s0);
  EXPECT_EQ(entries(dir_ / "s1"), s1);
}

// Each case doctors a copy of a complete folder as a forger, a broken disk or another program
// would, then reads it: refused with exit 2 and one line naming the file and what is wrong.
TEST_F(SimulateFolderTest, ReadersRefuseAFolderThatIsNotExactlyWhatARunWrote) {
  // Of the three players, shard 0/2 holds 0 and 2 and shard 1/2 holds player 1, which the shard
  // cases below count on.
  ASSERT_EQ(simulate(run("whole")).status, 0);
  ASSERT_EQ(simulate(run("s0", {"--shard", "0/2"})).status, 0);
  ASSERT_EQ(simulate(run("s1", {"--shard", "1/2"})).status, 0);
  // Changes the recorded options and reseals, so the reader has to refuse the value itself and not
  // a hash that no longer matches.
  auto options = [](const fs::path& f, const std::function<void(Json&)>& edit) {
    editJson(f / "run.json", [&](Json& j) { edit(j["options"]); });
    reseal(f);
  };
  // Keeps the first n session lines, each whole, so the cut shows only when the sessions are held
  // against the plan. With n = 0 the file is empty.
  auto firstLines = [](const fs::path& f, int n) {
    std::istringstream in(slurp(f / "sessions.jsonl"));
    std::string kept, line;
    for (int i = 0; i < n && std::getline(in, line); ++i) kept += line + "\n";
    put(f / "sessions.jsonl", kept);
    reseal(f);
  };
  // Which command reads the doctored folder.
  enum class Read { Diff, Merge, Replay };
  struct Case {
    const char* name;
    Read read;
    std::function<void(const fs::path&)> doctor;  // on a copy of "whole", or of "s0" for Merge
    // `file` is the file the message must name, with a line number where there is one. When empty,
    // the message must name the folder itself.
    std::string file, says;
  } cases[] = {
      {"AFifoForTheSummary", Read::Diff,
       [](const fs::path& f) {
         // Opening a FIFO for reading blocks until someone writes to it, so a reader that did not
         // look at the file's type first would hang here.
         fs::remove(f / "summary.json");
         ASSERT_EQ(::mkfifo((f / "summary.json").c_str(), 0644), 0);
       },
       "", "holds summary.json (a FIFO)"},
      {"DevZeroForTheSessions", Read::Diff,
       [](const fs::path& f) {
         // /dev/zero never ends, so reading it whole would never finish.
         fs::remove(f / "sessions.jsonl");
         fs::create_symlink("/dev/zero", f / "sessions.jsonl");
       },
       "", "holds sessions.jsonl (a symbolic link)"},
      {"DaysPastTheRange", Read::Diff, [&](const fs::path& f) { options(f, [](Json& o) { o["days"] = 100000000; }); },
       "run.json", "options: days: expected a whole number from 1 to 3650, got 100000000"},
      {"ASummaryWithoutOptions", Read::Diff,
       [](const fs::path& f) {
         editJson(f / "summary.json", [](Json& j) { j.erase("options"); });
         reseal(f);
       },
       "summary.json", "not the summary of its sessions.jsonl"},
      {"ASummaryWithMoreBytes", Read::Diff,
       [](const fs::path& f) {
         // Trailing spaces leave the JSON's meaning unchanged, and the manifest is resealed, so
         // only the size gives the change away.
         put(f / "summary.json", slurp(f / "summary.json") + std::string(1000, ' '));
         reseal(f);
       },
       "summary.json", "larger than a run of its options writes"},
      // Seed 11's players 0 and 2 leave after day 1, player 1 comes back for day 2.
      {"SessionsCutAtALineEnd", Read::Diff, [&](const fs::path& f) { firstLines(f, 2); }, "sessions.jsonl",
       "holds the sessions of 1 of the 3 players the run planned whole (player 1's are not all there)"},
      {"NoSessions", Read::Diff, [&](const fs::path& f) { firstLines(f, 0); }, "sessions.jsonl",
       "holds the sessions of 0 of the 3 players the run planned whole"},
      {"ASessionAfterThePlayerLeft", Read::Diff,
       [&](const fs::path& f) {
         std::istringstream in(slurp(f / "sessions.jsonl"));
         std::string first, rest, line;
         std::getline(in, first);
         for (; std::getline(in, line);) rest += line + "\n";
         std::string again = first;
         again.replace(again.find("\"day\":1"), 7, "\"day\":2");
         put(f / "sessions.jsonl", first + "\n" + again + "\n" + rest);
         reseal(f);
       },
       "sessions.jsonl:2", "player 0 left after day 1 (its return decision) but has a session on day 2"},
      {"NoSessionAfterThePlayerCameBack", Read::Diff,
       [&](const fs::path& f) {
         std::istringstream in(slurp(f / "sessions.jsonl"));
         std::string kept, line;
         for (int i = 0; std::getline(in, line); ++i)
           if (i != 2) kept += line + "\n";
         put(f / "sessions.jsonl", kept);
         reseal(f);
       },
       "sessions.jsonl:3", "player 2, day 1, session 0 where the run planned player 1, day 2, session 0"},
      {"ADecisionTurnedAround", Read::Diff,
       [&](const fs::path& f) {
         std::string s = slurp(f / "sessions.jsonl");
         s.replace(s.find("\"comesBack\":false"), 17, "\"comesBack\":true");
         put(f / "sessions.jsonl", s);
         reseal(f);
       },
       "sessions.jsonl:1", "not the return decision its day gives"},
      {"ALineLongerThanAnyRecord", Read::Diff,
       [](const fs::path& f) {
         // The line of 20000 spaces is over the limit of 16384 bytes, so it is refused for its
         // length, before the real records after it matter.
         put(f / "sessions.jsonl", std::string(20000, ' ') + "\n" + slurp(f / "sessions.jsonl"));
         reseal(f);
       },
       "sessions.jsonl:1", "longer than 16384 bytes"},
      {"AChangedByte", Read::Diff,
       [](const fs::path& f) {
         // There is no reseal here, since the mismatch with the manifest is the point. The search
         // text is 11 characters long, so the offset lands on the first digit of the number.
         std::string s = slurp(f / "sessions.jsonl");
         s[s.find("\"kmDriven\":") + 11] = '9';
         put(f / "sessions.jsonl", s);
       },
       "sessions.jsonl", "not the bytes manifest.json names"},
      {"NoManifest", Read::Diff, [](const fs::path& f) { fs::remove(f / "manifest.json"); }, "",
       "a run cut short (it has no manifest.json): citydrive simulate --resume"},
      {"AnotherFormat", Read::Diff,
       [](const fs::path& f) { editJson(f / "manifest.json", [](Json& j) { j["format"] = 1; }); }, "manifest.json",
       "a folder of format 1, and this build reads format 3: run it again"},
      {"AnEarlierVersionsFolder", Read::Diff,
       [](const fs::path& f) {
         for (const char* n : {"run.json", "manifest.json", ".citydrive.lock"}) fs::remove(f / n);
       },
       "", "no run.json: not a result folder of this version; run it again"},
      {"AnotherShardsPlayers", Read::Merge,
       [&](const fs::path& f) {
         // The lines are real records of the same run, so only the shard recorded in run.json
         // shows that they belong to other players.
         put(f / "sessions.jsonl", slurp(dir_ / "s1" / "sessions.jsonl"));
         reseal(f);
       },
       "sessions.jsonl:1", "player 1, day 1, session 0 where the run planned player 0, day 1, session 0"},
      {"AShardCutAtALineEnd", Read::Merge, [&](const fs::path& f) { firstLines(f, 1); }, "sessions.jsonl",
       "holds the sessions of 1 of the 2 players the run planned whole (player 2's are not all there)"},
      {"ReplayFromBadAds", Read::Replay,
       [&](const fs::path& f) { options(f, [](Json& o) { o["ads"] = Json{{"bogus", 1}}; }); }, "run.json",
       "options: ads: field 'bogus': unknown field"},
      {"ReplayFromBadRemoteConfig", Read::Replay,
       [&](const fs::path& f) { options(f, [](Json& o) { o["remoteConfig"] = Json{{"appOpen", Json::array()}}; }); },
       "run.json", "options: remoteConfig: field 'appOpen': expected a boolean, a number or a string"},
      {"ReplayFromANegativeSeed", Read::Replay, [&](const fs::path& f) { options(f, [](Json& o) { o["seed"] = -1; }); },
       "run.json", "options: seed: expected a whole number from 0 to 999999999999999999, got -1"},
      {"ReplayFromASeedPast64Bits", Read::Replay,
       [&](const fs::path& f) {
         // The number is 2^64 + 5, which would wrap to seed 5 if cut to 64 bits. It is put in as
         // text because the JSON type has no integer wide enough to hold it.
         std::string r = slurp(f / "run.json");
         const std::size_t at = r.find("\"seed\": 11");
         r.replace(at, 10, "\"seed\": 18446744073709551621");
         put(f / "run.json", r);
         reseal(f);
       },
       "run.json", "options: seed: expected a whole number from 0 to 999999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A merge needs the two different halves of one run, so its doctored copy is of s0 and the
    // intact s1 completes it.
    const fs::path f = copyOf(c.read == Read::Merge ? "s0" : "whole", "f");
    c.doctor(f);
    const auto before = entries(f);
    // The doctored folder is the first one given and the other is intact, so the message can only
    // be about the doctored one.
    SimResult r = c.read == Read::Merge  ? simulate({"merge", f.string(), (dir_ / "s1").string(), "--out",
                                                     (dir_ / "out").string()})
                  : c.read == Read::Diff ? simulate({"diff", f.string(), (dir_ / "whole").string(), "--out",
                                                     (dir_ / "out").string()})
                                         : simulate({"--replay", "0/1/0", "--from", f.string()});
    EXPECT_EQ(r.status, 2) << r.out;
    const std::string named = c.file.empty() ? f.string() + ": " : (f / c.file).string();
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_EQ(entries(f), before);
    // A refusal has to come before the output folder is created.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
}

// A folder that cannot take a file is found before a single session is played: under a limit of
// one kilobyte per file, a run that would take years ends at once.
TEST_F(SimulateFolderTest, AFolderThatCannotBeWrittenIsFoundBeforeAnySessionIsPlayed) {
  const char* bin = std::getenv("CITYDRIVE_BIN");
  ASSERT_NE(bin, nullptr);
  const std::string out = (dir_ / "out").string();
  // Ignoring XFSZ makes a write past the limit fail with an error the program can report, instead
  // of the signal ending it; an ignored signal stays ignored across exec. The timeout turns a run
  // that does start playing into a failure after 60 seconds.
  const std::string command = "timeout 60 sh -c \"trap '' XFSZ; ulimit -f 1; exec " + std::string(bin) +
                              " simulate --players 1000000 --days 3650 --out " + out + "\" >" + (dir_ / "o").string() +
                              " 2>" + (dir_ / "e").string();
  const int rc = std::system(command.c_str());
  // A run ended by the timeout exits with 124, so the status of 2 below also shows that the
  // command stopped by itself.
  ASSERT_TRUE(WIFEXITED(rc)) << rc;
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  EXPECT_EQ(slurp(dir_ / "o"), "");
  const std::string err = slurp(dir_ / "e");
  EXPECT_NE(err.find(": cannot write (File too large)"), std::string::npos) << err;
  EXPECT_EQ(lines(err), 1) << err;
}

}  // namespace
}  // namespace cd
