// `citydrive simulate sweep`: the grid its ranges make, each point exactly the plain run of its
// values, a sweep cut short resumed to the bytes of one never cut, sweep shards merged to the
// unsharded sweep, and bad input refused in one line before anything is played.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "sim_stats.h"
#include "sim_sweep.h"
#include "simulate_fixture.h"

namespace cd {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Parses single ranges first, then plans a two-name grid and checks its run folders in order and
// the settings one run ends up with.
TEST(SweepGrid, RangesGiveEveryValueFromFromToToExactly) {
  struct Case {
    const char* vary;
    // The expected values as text in shortest form: `10.0:25:5` starts at "10", not "10.0". TO is
    // included when a step lands on it, while `0:1:0.3` ends at 0.9 because the next step, 1.2, is
    // past 1.
    std::vector<std::string> shown;
  } const cases[] = {
      {"player.wheel=0.1:0.5:0.1", {"0.1", "0.2", "0.3", "0.4", "0.5"}},
      {"player.wheel=0:1:0.3", {"0", "0.3", "0.6", "0.9"}},
      {"player.closeAdEarly=0.05:0.2:0.05", {"0.05", "0.1", "0.15", "0.2"}},
      {"repair.share=0.25:0.75:0.25", {"0.25", "0.5", "0.75"}},
      {"refuel.price=10:30:10", {"10", "20", "30"}},
      {"refuel.price=10.0:25:5", {"10", "15", "20", "25"}},
      {"player.sessionsPerDay.mean=2:2:1", {"2"}},
      {"player.city.hunting=0:3:1.5", {"0", "1.5", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vary);
    std::string error;
    auto v = sim::parseVary(c.vary, error);
    // Stops the test here on a refused range, since the lines below dereference the result.
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->shown, c.shown);
    // Each value is the number its text is, as a file giving it would hold (0.1 * 3 is not 0.3).
    ASSERT_EQ(v->values.size(), c.shown.size());
    // The comparison is exact on purpose. A value built by adding steps can be off in its last bit
    // (0.1 + 0.2 gives 0.30000000000000004), and would then differ from the same value read from a
    // file.
    for (std::size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(v->values[i], std::stod(c.shown[i]));
  }
  // Several names make the full grid, the first varying slowest.
  std::string error;
  // Two prices, three wheel values and two seeds make 2 x 3 x 2 = 12 runs. The seeds count up from
  // the default options' seed, which is 1 here.
  sim::SweepPlan plan = sim::planSweep(sim::RunOptions{}, {*sim::parseVary("refuel.price=10:20:10", error),
                                                           *sim::parseVary("player.wheel=0.2:0.6:0.2", error)},
                                       2, {});
  std::vector<std::string> folders;
  for (const sim::SweepRun& r : plan.runs) folders.push_back(r.folder);
  // A folder name is the point's index, its name=value pairs in the order given, and the seed. The
  // index counts points, not runs, so both seeds of a point share it, and the seed varies fastest.
  EXPECT_EQ(folders, (std::vector<std::string>{
                         "points/0-refuel.price=10,player.wheel=0.2-seed1", "points/0-refuel.price=10,player.wheel=0.2-seed2",
                         "points/1-refuel.price=10,player.wheel=0.4-seed1", "points/1-refuel.price=10,player.wheel=0.4-seed2",
                         "points/2-refuel.price=10,player.wheel=0.6-seed1", "points/2-refuel.price=10,player.wheel=0.6-seed2",
                         "points/3-refuel.price=20,player.wheel=0.2-seed1", "points/3-refuel.price=20,player.wheel=0.2-seed2",
                         "points/4-refuel.price=20,player.wheel=0.4-seed1", "points/4-refuel.price=20,player.wheel=0.4-seed2",
                         "points/5-refuel.price=20,player.wheel=0.6-seed1", "points/5-refuel.price=20,player.wheel=0.6-seed2"}));
  // With two seeds a point, run 3 is the second seed of point 1 (3 = 1 * 2 + 1): price 10, wheel
  // 0.4, seed 2. A tuning name lands in the tuning overrides, while a `player.` name sets the
  // field of the player model itself.
  EXPECT_EQ(plan.runs[3].options.config.tuning.overrides.at("refuel.price"), 10);
  EXPECT_EQ(plan.runs[3].options.config.model.wheel, 0.4);
  EXPECT_EQ(plan.runs[3].options.seed, 2u);
}

TEST(SweepGrid, SeedsPoolAsPlayersOfOnePopulation) {
  // Two runs of 10 and 30 players: the mean weighted by players, the interval narrower than either.
  const double half10 = sim::studentT975(9) * 1.0, half30 = sim::studentT975(29) * 1.0;
  // Each estimate is mean, low, high and number of players. Both half-widths are the t quantile
  // times 1.0, so each run has a standard error of 1. The pooled mean is (10 * 2 + 30 * 4) / 40 =
  // 3.5.
  sim::Estimate e = sim::pooled({{2, 2 - half10, 2 + half10, 10}, {4, 4 - half30, 4 + half30, 30}});
  EXPECT_DOUBLE_EQ(e.mean, 3.5);
  // The weights 10/40 and 30/40 are squared with the standard errors of 1, giving sqrt(0.0625 +
  // 0.5625), about 0.79. The degrees of freedom add up as 9 + 29 = 38, one lost for each run's own
  // mean.
  const double half = sim::studentT975(38) * std::sqrt(0.25 * 0.25 + 0.75 * 0.75);
  EXPECT_NEAR(e.high - e.mean, half, 1e-3);
  EXPECT_NEAR(e.mean - e.low, half, 1e-3);
  // One seed is its run's own figure.
  sim::Estimate one{1.5, 1, 2, 7};
  // The bounds must come back exactly, not rebuilt from a standard error, because a one-seed sweep
  // is later compared with its run's summary figure for figure.
  EXPECT_EQ(sim::pooled({one}).low, 1);
  EXPECT_EQ(sim::pooled({one}).high, 2);
}

// Holds what the sweep tests share: a small sweep's arguments, and the comparison of two sweep
// folders byte for byte.
class SimulateSweepTest : public SimulateTest {
 protected:
  // Builds the argument list but runs nothing; the caller hands it to simulate(). Seeds start at
  // 5, so `--seeds 2` gives runs named seed5 and seed6, names that several tests below spell out.
  std::vector<std::string> sweep(const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> a{"sweep", "--players", "3", "--days", "1", "--seed", "5", "--player", quickPlayer(),
                               "--out", (dir_ / out).string()};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  // The files whose bytes a sweep promises, its own and every run's.
  void expectSameSweep(const fs::path& a, const fs::path& b) {
    for (const char* f : {"run.json", "summary.json", "report.html", "manifest.json"})
      EXPECT_EQ(slurp(a / f), slurp(b / f)) << f;
    // Directory iteration has no set order, so the run folders are matched by name and not by
    // position.
    std::vector<std::string> points;
    for (const auto& e : fs::directory_iterator(a / "points")) points.push_back(e.path().filename().string());
    // The loop below walks the folders of `a`, so a run that exists just in `b` would go unnoticed
    // without this count.
    std::size_t inB = std::distance(fs::directory_iterator(b / "points"), fs::directory_iterator{});
    EXPECT_EQ(points.size(), inB);
    for (const std::string& p : points)
      for (const char* f : {"run.json", "sessions.jsonl", "sessions.csv", "summary.json", "manifest.json"})
        EXPECT_EQ(slurp(a / "points" / p / f), slurp(b / "points" / p / f)) << p << "/" << f;
  }
};

// Each point of a two-value sweep, with two seeds, is the very run given its value by hand, and
// the sweep's figures for it are that run's summary (one seed) or its seeds pooled.
TEST_F(SimulateSweepTest, EachPointIsThePlainRunOfItsValue) {
  const std::vector<std::string> quick{"--players", "3", "--days", "1", "--jobs", "2"};
  // The first range has the two values 0.2 and 0.8, the second the single value 5, so there are 2
  // points and, with two seeds, 4 runs.
  SimResult r = simulate(sweep("s", {"--vary", "player.takeRewardedOffer=0.2:0.8:0.6", "--vary",
                                     "refuel.price=5:5:1", "--seeds", "2", "--jobs", "2"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("swept 2 points x 2 seeds: 4 runs in "), std::string::npos) << r.out;
  const Json summary = Json::parse(slurp(dir_ / "s" / "summary.json"));
  ASSERT_EQ(summary["points"].size(), 2u);
  // A plain run has no `--vary`, so the swept price is given to it through a tuning file.
  const std::string tuning = write("tuning.json", R"({"refuel.price": 5})");
  for (const char* take : {"0.2", "0.8"}) {
    // Apart from `takeRewardedOffer`, this must state the same habits as quickPlayer(), which the
    // sweep was given. Change one without the other and the byte comparison of the runs below
    // fails.
    const std::string player = write(std::string("p") + take + ".json",
                                     std::string(R"({"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
        "minutesPerSession": {"mean": 1.5, "sd": 0.3, "min": 1.2, "max": 2}, "takeRewardedOffer": )") + take + "}");
    // Points are numbered in the order of the swept values, so 0.2 is point 0 and 0.8 is point 1.
    const int point = std::string(take) == "0.2" ? 0 : 1;
    std::vector<Json> runs;
    for (int seed : {5, 6}) {
      SCOPED_TRACE(std::string("takeRewardedOffer ") + take + ", seed " + std::to_string(seed));
      const std::string by = "plain-" + std::string(take) + "-" + std::to_string(seed);
      std::vector<std::string> a{"--players", "3", "--days", "1", "--seed", std::to_string(seed), "--player", player,
                                 "--tuning", tuning, "--out", (dir_ / by).string()};
      ASSERT_EQ(simulate(a).status, 0);
      // Spells out the sweep's run folder, for instance
      // `0-player.takeRewardedOffer=0.2,refuel.price=5-seed5`. The names keep the order of the
      // `--vary` arguments.
      const fs::path p = dir_ / "s" / "points" /
                         (std::to_string(point) + "-player.takeRewardedOffer=" + take + ",refuel.price=5-seed" +
                          std::to_string(seed));
      for (const char* f : {"run.json", "sessions.jsonl", "sessions.csv", "summary.json"})
        EXPECT_EQ(slurp(p / f), slurp(dir_ / by / f)) << f;
      runs.push_back(Json::parse(slurp(p / "summary.json")));
    }
    const Json& figures = summary["points"][point]["figures"];
    // An ordered_json object compares its keys in order too, so this also checks that the names
    // are listed as they were given on the command line.
    EXPECT_EQ(summary["points"][point]["values"], Json::parse(std::string(R"({"player.takeRewardedOffer": )") + take +
                                                              R"(, "refuel.price": 5})"));
    for (const char* f : {"revenue.total", "minutesPlayed", "earned.total", "kmDriven"}) {
      SCOPED_TRACE(f);
      const Json &a = runs[0]["totals"][f], &b = runs[1]["totals"][f];
      // Both seeds play 3 players, so the weights by players are equal and the pooled mean is the
      // plain average of the two.
      EXPECT_NEAR(figures[f]["mean"].get<double>(), (a["mean"].get<double>() + b["mean"].get<double>()) / 2, 1e-4);
      // Only the order of low, mean and high is checked here; the width of a pooled interval is
      // worked out in SeedsPoolAsPlayersOfOnePopulation.
      EXPECT_LE(figures[f]["low"].get<double>(), figures[f]["mean"].get<double>());
      EXPECT_GE(figures[f]["high"].get<double>(), figures[f]["mean"].get<double>());
    }
  }
  // A chart for each default figure: x the first name's values, a line for each value of the second.
  const std::string page = slurp(dir_ / "s" / "report.html");
  // The report must show its charts without any script.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // No `--figure` was given, so the report has to chart the default set.
  for (const std::string& f : sim::defaultSweepFigures()) {
    const std::size_t at = page.find("data-chart=\"" + f + "\"");
    ASSERT_NE(at, std::string::npos) << f;
    // Cuts out one chart, from its attribute to the next closing div, so that the counts and
    // labels below cannot be met by another chart.
    const std::string chart = page.substr(at, page.find("</div>", at) - at);
    // A chart's markup stays on one line.
    EXPECT_EQ(std::count(chart.begin(), chart.end(), '\n'), 0);
    std::size_t lines = 0;
    // Counts the lines drawn. There is one for each value of the second name, and `refuel.price`
    // has just the value 5, so one is expected.
    for (std::size_t p = chart.find("<polyline"); p != std::string::npos; p = chart.find("<polyline", p + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << f;
    // The enclosing `>` and `<` make the label match as the whole text of an element, not as part
    // of a longer number or an attribute.
    EXPECT_NE(chart.find(">refuel.price = 5<"), std::string::npos) << f;
    EXPECT_NE(chart.find(">0.2<"), std::string::npos) << f;
    EXPECT_NE(chart.find(">0.8<"), std::string::npos) << f;
  }
  // With one seed a point's figures are its run's summary, figure for figure.
  ASSERT_EQ(simulate(sweep("one", {"--vary", "refuel.price=5:10:5", "--figure", "kmDriven"})).status, 0);
  const Json one = Json::parse(slurp(dir_ / "one" / "summary.json"));
  // The range 5:10:5 has the values 5 and 10, so point 1 is price 10, and seed5 is its single run.
  const Json run = Json::parse(slurp(dir_ / "one" / "points" / "1-refuel.price=10-seed5" / "summary.json"));
  // Reduces a run's figure to the three keys a sweep keeps, in the sweep's order, since the
  // ordered comparison would fail on an extra key or another order.
  auto estimate = [](const Json& t) { return Json{{"mean", t["mean"]}, {"low", t["low"]}, {"high", t["high"]}}; };
  for (const auto& [name, t] : run["totals"].items())
    EXPECT_EQ(one["points"][1]["figures"][name], estimate(t)) << name;
  // Beside the totals, the population's own figures, overall and by segment (a run of one day
  // has no retention).
  for (const std::string f : {"arpdau", "revenuePerInstall"}) {
    EXPECT_EQ(one["points"][1]["figures"][f], estimate(run[f])) << f;
    EXPECT_EQ(one["points"][1]["figures"]["segments.all." + f], estimate(run["segments"]["all"][f])) << f;
  }
  // The 4 are `arpdau` and `revenuePerInstall`, each once overall and once for the segment `all`.
  // The exact count rules out figures the checks above did not name.
  ASSERT_EQ(one["points"][1]["figures"].size(), run["totals"].size() + 4);
  const std::string report = slurp(dir_ / "one" / "report.html");
  // `--figure` narrows the charts of the report, not the summary, which was just shown to hold all
  // of the run's totals.
  EXPECT_NE(report.find("data-chart=\"kmDriven\""), std::string::npos);
  EXPECT_EQ(report.find("data-chart=\"revenue.total\""), std::string::npos);
}

TEST_F(SimulateSweepTest, ASweepCutShortResumesToTheBytesOfOneNeverCut) {
  // Wheel 0.2 and 0.6 with seeds 5 and 6 make four runs; the cuts below name their folders.
  const std::vector<std::string> grid{"--vary", "player.wheel=0.2:0.6:0.4", "--seeds", "2"};
  ASSERT_EQ(simulate(sweep("whole", grid)).status, 0);
  struct Cut {
    const char* name;
    // Receives a fresh copy of the whole sweep and damages it into the state an interruption would
    // leave.
    std::function<void(const fs::path&)> cut;
  } const cuts[] = {
      {"before its summary", [](const fs::path& d) {
         // All four runs stay finished, so the resume has just the sweep's own closing files to
         // make again.
         for (const char* f : {"manifest.json", "summary.json", "report.html"}) fs::remove(d / f);
       }},
      {"in a run's sessions, the runs after it not begun", [](const fs::path& d) {
         for (const char* f : {"manifest.json", "summary.json", "report.html"}) fs::remove(d / f);
         // This is the second of the four runs, so the runs after it are the two of point 1,
         // removed below.
         const fs::path p = d / "points" / "0-player.wheel=0.2-seed6";
         // Guards against a changed folder name, with which the cut would no longer damage a real
         // run. ASSERT returns from this lambda, not from the test.
         ASSERT_TRUE(fs::exists(p / "sessions.jsonl"));
         const std::string s = slurp(p / "sessions.jsonl");
         for (const char* f : {"manifest.json", "summary.json", "report.html", "sessions.csv"}) fs::remove(p / f);
         // Half the bytes will usually end inside a line, so the resume has to cope with a broken
         // last record. The temporary stream closes at the end of the statement, which puts the
         // file on disk before the resume.
         std::ofstream(p / "sessions.jsonl", std::ios::binary | std::ios::trunc) << s.substr(0, s.size() / 2);
         fs::remove_all(d / "points" / "1-player.wheel=0.6-seed5");
         fs::remove_all(d / "points" / "1-player.wheel=0.6-seed6");
       }},
      {"as a run had only its lock", [](const fs::path& d) {
         // The sweep's summary and report stay behind although a run is about to vanish, so the
         // resume must reach the right bytes with those older files present.
         fs::remove(d / "manifest.json");
         const fs::path p = d / "points" / "1-player.wheel=0.6-seed6";
         ASSERT_TRUE(fs::exists(p / "sessions.jsonl"));
         fs::remove_all(p);
         fs::create_directories(p);
         // Creates an empty lock file, the one thing in the run's folder: there is no record of
         // the run to continue from.
         std::ofstream(p / ".citydrive.lock");
       }},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    // Each cut starts from a new copy of the whole sweep, so the damage and repair of one case
    // cannot carry over to the next.
    fs::remove_all(dir_ / "cut");
    fs::copy(dir_ / "whole", dir_ / "cut", fs::copy_options::recursive);
    c.cut(dir_ / "cut");
    // The folder is resumed without the word `sweep`, and further down with it; both forms must
    // work.
    SimResult r = simulate({"--resume", (dir_ / "cut").string(), "--jobs", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    expectSameSweep(dir_ / "whole", dir_ / "cut");
  }
  // The folder was made whole by the last case of the loop, so this resume finds nothing left to
  // play.
  SimResult again = simulate({"sweep", "--resume", (dir_ / "cut").string()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("the sweep is complete; nothing to resume"), std::string::npos) << again.out;
  // A folder in points/ that is no run of the sweep is refused, not played over.
  fs::create_directories(dir_ / "cut" / "points" / "9-stray");
  // Takes away the manifest, as the cuts above do, so that the folder counts as unfinished again
  // and the resume looks into points/.
  fs::remove(dir_ / "cut" / "manifest.json");
  SimResult stray = simulate({"--resume", (dir_ / "cut").string()});
  EXPECT_EQ(stray.status, 2);
  EXPECT_NE(stray.err.find("9-stray, which is no run of this sweep"), std::string::npos) << stray.err;
}

// Kills the program at calls of each output system call of a sweep, into a fresh folder and over an
// earlier sweep of another grid, then resumes the folder: the result is always the killed sweep
// whole, or, when the kill came before its record was in place, the earlier sweep whole.
TEST_F(SimulateSweepTest, AKillAtAnyOutputCallLeavesASweepThatResumesWhole) {
  const char* bin = std::getenv("CITYDRIVE_BIN");
  // A missing program path fails the test, whereas a missing strace merely skips it, because the
  // calls cannot be interrupted without that tool.
  ASSERT_NE(bin, nullptr);
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  // Every session has a fixed length and each player has one a day, which keeps a sweep small
  // enough to be repeated for each kill.
  const std::string player = write("one.json", R"({"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
      "minutesPerSession": {"mean": 1.2, "sd": 0, "min": 1.2, "max": 1.2}})");
  auto args = [&](const fs::path& out, const std::string& vary) {
    // With `--jobs 1` the runs are played one at a time, so the n-th call of a kind falls at about
    // the same place of the sweep on each attempt.
    return std::vector<std::string>{"sweep", "--players", "2", "--days", "1", "--seed", "3", "--player", player,
                                    "--jobs", "1", "--vary", vary, "--out", out.string()};
  };
  // The earlier sweep varies another name, so its run.json and folder names differ from those of
  // the sweep that is killed. That is how the two are told apart after a kill.
  ASSERT_EQ(simulate(args(dir_ / "earlier", "refuel.price=5:15:10")).status, 0);
  ASSERT_EQ(simulate(args(dir_ / "uncut", "player.wheel=0.2:0.6:0.4")).status, 0);
  const fs::path cut = dir_ / "cut";
  std::string command;
  // The arguments are joined by spaces without quoting, so neither the test folder's path nor any
  // value may contain a space.
  for (const std::string& a : args(cut, "player.wheel=0.2:0.6:0.4")) command += " " + a;
  int kills = 0;
  for (bool over : {false, true}) {
    // For each call, n runs 1, 2, 3, 5, 7, 10, 14, 19 and so on, until the sweep makes fewer than
    // n such calls and ends by itself.
    for (const char* call : {"mkdir", "renameat", "unlinkat", "rmdir", "write"}) {
      // Every call early on, then ever further apart, to the end of the sweep.
      for (int n = 1; n <= 2000; n += 1 + n / 3) {
        SCOPED_TRACE(std::string(over ? "over an earlier sweep, " : "") + call + " call " + std::to_string(n));
        fs::remove_all(cut);
        if (over) fs::copy(dir_ / "earlier", cut, fs::copy_options::recursive);
        const KilledRun k = simulateKilledAt(bin, call, n, command, dir_ / "err");
        // No kill means n is past the last such call. The sweep must then have ended normally with
        // the right bytes, even over an earlier sweep, and larger values of n would show nothing
        // new.
        if (!k.killed) {
          EXPECT_TRUE(WIFEXITED(k.status) && WEXITSTATUS(k.status) == 0) << k.status << ": " << slurp(dir_ / "err");
          expectSameSweep(dir_ / "uncut", cut);
          break;
        }
        ++kills;
        // Must be read before the resume. It tells whose record the kill left in place, and so
        // which of the two sweeps the folder has to become.
        const bool earlierRecord = slurp(cut / "run.json") == slurp(dir_ / "earlier" / "run.json");
        SimResult resumed = simulate({"--resume", cut.string()});
        if (resumed.status == 2 && !fs::exists(cut / "run.json")) {
          // Killed before it recorded its grid: nothing can be resumed, and the sweep is given again.
          resumed = simulate(args(cut, "player.wheel=0.2:0.6:0.4"));
        }
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        // Without an earlier sweep the result is always compared with the uncut one; `over` keeps
        // the record check from mattering there.
        expectSameSweep(over && earlierRecord ? dir_ / "earlier" : dir_ / "uncut", cut);
      }
    }
  }
  // If the injection never took effect, each inner loop would stop at its first call and the test
  // would pass without having tested a kill.
  EXPECT_GT(kills, 40);  // the injection did kill it, at many points
}

TEST_F(SimulateSweepTest, SweepShardsMergeToTheUnshardedSweep) {
  const std::vector<std::string> grid{"--vary", "player.takeRewardedOffer=0.2:0.8:0.6", "--seeds", "2"};
  ASSERT_EQ(simulate(sweep("all", grid)).status, 0);
  for (const char* k : {"0", "1"}) {
    std::vector<std::string> a = grid;
    // Gives the shards `0/2` and `1/2`, each with the full grid, so both know the same four runs
    // and play their own part.
    a.insert(a.end(), {"--shard", std::string(k) + "/2"});
    ASSERT_EQ(simulate(sweep(std::string("s") + k, a)).status, 0);
  }
  // A sweep shard and a run shard do not mix; nor does a lone shard.
  SimResult lone = simulate({"merge", (dir_ / "s0").string(), "--out", (dir_ / "m").string()});
  // The refused merge names the same output folder as the good one below, which must still
  // succeed.
  EXPECT_EQ(lone.status, 2);
  EXPECT_EQ(lone.err, "citydrive simulate: merge: 1 of 2 shards given\n");
  // The shards are given in reverse, since the merged bytes may not depend on their order.
  SimResult r = simulate({"merge", (dir_ / "s1").string(), (dir_ / "s0").string(), "--out", (dir_ / "m").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("merged 2 sweep shards: 4 runs, "), std::string::npos) << r.out;
  expectSameSweep(dir_ / "all", dir_ / "m");
}

TEST_F(SimulateSweepTest, APlayerFieldIsSweptInEverySegment) {
  // `casual` has an empty model and `keen` sets fields of its own, so the swept value must reach a
  // segment whether or not it overrides anything.
  const std::string segments = write("segments.json", R"({"segments": [{"name": "casual", "share": 0.6, "model": {}},
      {"name": "keen", "share": 0.4, "model": {"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
                                               "minutesPerSession": {"mean": 1.5, "sd": 0, "min": 1.5, "max": 1.5}}}]})");
  // Written out in full because sweep() would add a `--player` file of its own.
  std::vector<std::string> a{"sweep", "--players", "2", "--days", "1", "--player", segments,
                             "--vary", "player.wheel=0.2:0.6:0.4", "--figure", "arpdau", "--figure",
                             "segments.keen.arpdau", "--out", (dir_ / "seg").string()};
  ASSERT_EQ(simulate(a).status, 0);
  // A segment's figure is charted in the unit of the population's.
  const std::string page = slurp(dir_ / "seg" / "report.html");
  for (const std::string f : {"arpdau", "segments.keen.arpdau"}) {
    const std::size_t at = page.find("data-chart=\"" + f + "\"");
    ASSERT_NE(at, std::string::npos) << f;
    EXPECT_NE(page.substr(at, page.find("</div>", at) - at).find(">USD per daily active player<"), std::string::npos) << f;
  }
  const Json summary = Json::parse(slurp(dir_ / "seg" / "summary.json"));
  for (int point = 0; point < 2; ++point) {
    // The summary lists each point's runs as paths relative to the sweep's folder. The run's own
    // record shows the options it was really played with.
    const Json run = Json::parse(slurp(dir_ / "seg" / summary["points"][point]["runs"][0].get<std::string>() / "run.json"));
    const Json& listed = run["options"]["player"]["segments"];
    ASSERT_EQ(listed.size(), 2u);
    for (const Json& segment : listed) EXPECT_EQ(segment["model"]["wheel"], point ? 0.6 : 0.2) << segment["name"];
    // Setting the swept wheel must leave the segment's other overrides as the file gave them.
    EXPECT_EQ(listed[1]["model"]["sessionsPerDay"]["max"], 1);
  }
}

TEST_F(SimulateSweepTest, BadInputIsRefusedInOneLineBeforeAnythingIsPlayed) {
  // These files each set a name that a case below also varies. In the segmented one just `b` sets
  // the wheel, and that is enough to clash.
  const std::string tuning = write("t.json", R"({"refuel.price": 7})");
  const std::string player = write("p.json", R"({"wheel": 0.3})");
  const std::string segments = write("segments.json", R"({"segments": [{"name": "a", "share": 0.5, "model": {}},
      {"name": "b", "share": 0.5, "model": {"wheel": 0.3}}]})");
  // The limits are crossed narrowly: 100 prices times 11 wheel values, or times 11 seeds, is 1100
  // runs against 1000. Some ranges parse well but fail on a later value: 0.5:1.5:0.5 reaches 1.5,
  // and a `min` of 1, 5, 9 passes the model's `max`.
  struct Case {
    std::vector<std::string> args;
    // Text the error must contain, not the whole message.
    std::string says;
  } const cases[] = {
      {{"--vary", "nosuch.value=1:2:1"}, "--vary nosuch.value=1:2:1: not a tuning value (citydrive simulate --print-tuning lists them) nor a player model field"},
      {{"--vary", "player.nosuch=1:2:1"}, "player.nosuch=1:2:1: not a tuning value"},
      {{"--vary", "player.city=1:2:1"}, "player.city=1:2:1: not a tuning value"},
      {{"--vary", "player.wheel"}, "--vary player.wheel: expected NAME=FROM:TO:STEP"},
      {{"--vary", "player.wheel=0.1:0.5"}, "expected FROM:TO:STEP, three decimal numbers"},
      {{"--vary", "player.wheel=0.1:x:0.1"}, "expected FROM:TO:STEP, three decimal numbers"},
      {{"--vary", "player.wheel=0.1:0.5:0"}, "--vary player.wheel=0.1:0.5:0: STEP must be above 0"},
      {{"--vary", "player.wheel=0.5:0.1:0.1"}, "--vary player.wheel=0.5:0.1:0.1: FROM is above TO"},
      {{"--vary", "refuel.price=1:2:0.5"}, "refuel.price is a whole number: FROM, TO and STEP must be whole"},
      {{"--vary", "player.wheel=0.5:1.5:0.5"}, "--vary player.wheel = 1.5: wheel: out of range"},
      {{"--vary", "player.sessionsPerDay.min=1:9:4"}, "sessionsPerDay: min is above max"},
      {{"--vary", "refuel.price=0:2000:1"}, "more than 1000 values"},
      {{"--vary", "refuel.price=0:99:1", "--vary", "player.wheel=0:0.1:0.01"}, "runs (points times --seeds), above the 1000"},
      {{"--vary", "refuel.price=0:99:1", "--seeds", "11"}, "sweep: 1100 runs (points times --seeds), above the 1000"},
      {{"--vary", "refuel.price=1:2:1", "--seeds", "0"}, "--seeds: expected a whole number from 1 to 1000, got '0'"},
      {{"--vary", "player.wheel=0:1:0.5", "--vary", "player.wheel=0:1:0.5"}, "--vary player.wheel: given twice"},
      {{"--vary", "refuel.price=1:2:1", "--tuning", tuning}, "--vary refuel.price: also set by the --tuning file"},
      {{"--vary", "player.wheel=0:1:0.5", "--player", player}, "--vary player.wheel: also set by the --player file"},
      {{"--vary", "player.wheel=0:1:0.5", "--player", segments}, "--vary player.wheel: also set by the --player file"},
      {{"--vary", "refuel.price=1:2:1", "--figure", "nosuch"}, "--figure nosuch: not a figure of a run's summary"},
      {{"--seeds", "2"}, "sweep: give at least one --vary NAME=FROM:TO:STEP"},
      {{"--vary", "refuel.price=1:2:1", "--replay", "0/1/0"}, "sweep: --replay goes with a run, not a sweep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> a{"sweep", "--players", "2", "--days", "1", "--out", (dir_ / "bad").string()};
    a.insert(a.end(), c.args.begin(), c.args.end());
    SimResult r = simulate(a);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Exactly one newline, so the refusal is a single line with no usage text or second error
    // after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The output folder must not even be created, which shows that the refusal came before any run
    // began.
    EXPECT_FALSE(fs::exists(dir_ / "bad"));
  }
  // A figure of a family the runs name as they see it (a coin source, an ad format) is taken.
  SimResult family = simulate(sweep("fam", {"--vary", "refuel.price=5:5:1", "--figure", "earned.dailyReward",
                                            "--figure", "adsByNetwork.primary"}));
  // Such names depend on what happens in the runs, so they cannot be refused beforehand like
  // `nosuch` above.
  EXPECT_EQ(family.status, 0) << family.err;
}

}  // namespace
}  // namespace cd
