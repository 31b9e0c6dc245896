// `simulate diff` tells an effect from noise: intervals of the stated method, false discoveries
// held to their rate, seeds of one tuning that read as no difference, and a price change whose
// effects it names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sim_stats.h"
#include "simulate.h"
#include "temp_dir.h"

namespace cd {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, which then fails in the caller's search
// or JSON parse.
std::string slurpFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Runs the command inside the test process, without a child. `out` receives standard output
// followed by the errors, so a failed check can show both.
int simulateQuietly(std::vector<std::string> args, std::string* out = nullptr) {
  std::ostringstream o, e;
  int status = simulateCommand(args, o, e);
  if (out) *out = o.str() + e.str();
  return status;
}

TEST(SimDiffStats, TheWholeRunsMeanHasA95PercentStudentInterval) {
  std::vector<sim::SessionRecord> records;
  for (int p = 0; p < 5; ++p) {
    sim::SessionRecord r;
    // Each record belongs to a different player, which gives five samples and so the four degrees
    // of freedom used below.
    r.plan.player = p;
    r.plan.day = 1;
    r.minutesPlayed = p + 1;  // 1..5: mean 3, sd 1.5811, t(4) 2.7764
    records.push_back(r);
  }
  sim::Json s = sim::summarise({{"days", 1}, {"ecpm", sim::defaultEcpm().toJson()}}, records);
  const sim::Json& t = s["totals"]["minutesPlayed"];
  EXPECT_DOUBLE_EQ(t["mean"].get<double>(), 3);
  // The squared distances from the mean add up to 10, so the variance is 10 / 4 = 2.5 and the
  // standard error is 1.5811 / sqrt(5) = 0.7071. Times 2.7764 that makes 1.9632 to each side.
  EXPECT_NEAR(t["low"].get<double>(), 3 - 1.9632, 1e-3);
  EXPECT_NEAR(t["high"].get<double>(), 3 + 1.9632, 1e-3);
}

TEST(SimDiffStats, BenjaminiHochbergKeepsTheSmallPsThatStandTogether) {
  // m = 6 at rate 0.05: the thresholds are 0.0083, 0.0167, 0.025, 0.0333, 0.0417, 0.05. The third
  // smallest (0.02) is under its threshold, so it and the two below it stand; 0.04 does not.
  std::vector<sim::Json> rows;
  for (double p : {0.04, 0.001, 0.02, 0.3, 0.019, 0.9}) rows.push_back(sim::Json{{"p", p}});
  // The pointers are taken once `rows` is complete, since growing the vector could move its
  // elements. The results are written through them into the rows.
  std::vector<sim::Json*> all;
  for (auto& r : rows) all.push_back(&r);
  sim::controlFalseDiscoveries(all, 0.05);
  std::vector<bool> differs;
  for (auto& r : rows) differs.push_back(r["differs"].get<bool>());
  // In the order of `rows`, not of size. 0.019 is above its own threshold of 0.0167 but stands all
  // the same, because the larger 0.02 is within 0.025.
  EXPECT_EQ(differs, (std::vector<bool>{false, true, true, false, true, false}));
  EXPECT_NEAR(rows[2]["q"].get<double>(), 0.02 * 6 / 3, 1e-12);
  // On its own 0.019 would give 0.019 * 6 / 2 = 0.057; it is lowered to the 0.04 of the next
  // larger p.
  EXPECT_NEAR(rows[4]["q"].get<double>(), 0.02 * 6 / 3, 1e-12) << "a q is never above a larger p's q";
}

// Runs of a few short sessions, so each takes a second or two.
class SimDiffTest : public TempDirTest {
 protected:
  // The arguments of one run, with its output in a directory named `out`. The player model is
  // rewritten with the same text each time, so two runs differ only by their seed and by what
  // `more` adds.
  std::vector<std::string> run(const std::string& out, const std::string& seed, std::vector<std::string> more = {}) {
    std::string player = write("player.json", R"({"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
        "minutesPerSession": {"mean": 1.5, "sd": 0.3, "min": 1.2, "max": 2}})");
    std::vector<std::string> a{"--players", "5", "--days", "1", "--seed", seed, "--player", player, "--jobs", "5",
                               "--out", (dir_ / out).string()};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  // Compares run `a` with run `b` and returns the report. Its directory joins the two names, so
  // "a3" and "b3" give "a3b3", which tests open again for diff.html.
  nlohmann::json diff(const std::string& a, const std::string& b) {
    std::string said;
    EXPECT_EQ(simulateQuietly({"diff", (dir_ / a).string(), (dir_ / b).string(), "--out", (dir_ / (a + b)).string()},
                              &said),
              0)
        << said;
    return nlohmann::json::parse(slurpFile(dir_ / (a + b) / "diff.json"));
  }
};

TEST_F(SimDiffTest, SeedsOfOneTuningReadAsNoDifferenceForMostPairs) {
  int none = 0, pairs = 0;
  for (const char* seed : {"3", "4", "5", "6"}) {
    const std::string a = std::string("a") + seed, b = std::string("b") + seed;
    ASSERT_EQ(simulateQuietly(run(a, seed)), 0);
    // The second run's seed is 100 higher, so seed 3 is compared with 103 and no seed is used
    // twice.
    ASSERT_EQ(simulateQuietly(run(b, std::to_string(100 + std::stoi(seed)))), 0);
    nlohmann::json d = diff(a, b);
    ++pairs;
    EXPECT_EQ(d["comparison"], "unpaired") << "different seeds are different players";
    // The runs were also written to different directories, and that must not be listed as a
    // difference.
    ASSERT_EQ(d["differingOptions"].size(), 1u) << d["differingOptions"];
    EXPECT_EQ(d["differingOptions"][0]["option"], "seed");
    EXPECT_NE(d["method"].get<std::string>().find("95% Welch t interval"), std::string::npos);
    // Counted instead of required, since a method with a set error rate may now and then find a
    // difference by chance.
    if (d["verdict"] == "no difference found") ++none;
    // Figures that are zero in both runs are counted here and kept out of the tables, which the
    // row check below confirms.
    EXPECT_GT(d["leftOutZeroOnBothSides"].get<int>(), 0);
    for (const char* part : {"totals", "days"})
      for (const auto& r : d[part]) {
        EXPECT_FALSE(r["a"] == 0 && r["b"] == 0 && r["low"] == 0 && r["high"] == 0) << "a zero row: " << r;
        // The change must lie within its own interval; 1e-9 allows for rounding.
        EXPECT_LE(r["low"].get<double>(), r["change"].get<double>() + 1e-9) << r;
        EXPECT_GE(r["high"].get<double>(), r["change"].get<double>() - 1e-9) << r;
      }
  }
  // With four pairs, at least three must show no difference.
  EXPECT_GE(none, pairs - 1) << none << " of " << pairs << " seed pairs read as no difference";
  EXPECT_NE(slurpFile(dir_ / "a3b3" / "diff.html").find("No difference found"), std::string::npos);
}

// Every player refuels: the tank burns fast and the calendar's first day pays enough to pay for
// it. Half the price, on the same players, keeps coins in hand and takes fewer out for refuels.
TEST_F(SimDiffTest, HalfTheRefuelPriceOnTheSamePlayersNamesItsEffects) {
  std::string base = write("base.json", R"({"fuel.burnPerSecond": 3, "dailyReward.day1": 5000})");
  // Differs from base.json by the price alone, so any effect found comes from that.
  std::string half = write("half.json", R"({"fuel.burnPerSecond": 3, "dailyReward.day1": 5000, "refuel.price": 250})");
  std::string model = write("refuels.json", R"({"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
      "minutesPerSession": {"mean": 3, "sd": 0, "min": 3, "max": 3}, "dailyReward": 1, "repairOrRefuel": 1,
      "city": {"freeDriving": 1}})");
  for (auto [out, tuning] : {std::pair{"full", base}, std::pair{"half", half}}) {
    std::string said;
    ASSERT_EQ(simulateQuietly({"--players", "8", "--days", "1", "--seed", "9", "--player", model, "--tuning", tuning,
                               "--jobs", "8", "--out", (dir_ / out).string()},
                              &said),
              0)
        << said;
  }
  nlohmann::json d = diff("full", "half");
  // The same seed and player model give the same players in both runs, so they are compared player
  // by player.
  EXPECT_EQ(d["comparison"], "paired");
  ASSERT_EQ(d["differingOptions"].size(), 1u) << d["differingOptions"];
  EXPECT_EQ(d["differingOptions"][0]["option"], "tuning.refuel.price");
  // base.json sets no price, so this is the default, and the 250 in half.json is half of it.
  EXPECT_EQ(d["differingOptions"][0]["a"], 500);
  std::map<std::string, nlohmann::json> totals;
  for (const auto& r : d["totals"]) totals[r["figure"]] = r;
  // Checked first because operator[] on the map would add an empty entry for a missing figure, and
  // reading that would throw.
  ASSERT_TRUE(totals.count("spent.refuels")) << d["totals"].dump(1);
  EXPECT_TRUE(totals["coinsHeld"]["differs"].get<bool>()) << totals["coinsHeld"];
  // The change is the second run minus the first. A low end above zero puts the whole interval on
  // the side of more coins.
  EXPECT_GT(totals["coinsHeld"]["low"].get<double>(), 0) << totals["coinsHeld"];
  EXPECT_TRUE(totals["spent.refuels"]["differs"].get<bool>()) << totals["spent.refuels"];
  // The same the other way round: even the high end is below zero, so less was spent on refuels.
  EXPECT_LT(totals["spent.refuels"]["high"].get<double>(), 0) << totals["spent.refuels"];
  // A chart for each figure that changed.
  const std::string page = slurpFile(dir_ / "fullhalf" / "diff.html");
  EXPECT_NE(page.find("data-chart=\"coinsHeld\""), std::string::npos);
  EXPECT_NE(page.find("data-chart=\"spent.refuels\""), std::string::npos);
  // The charts have to be part of the page itself, as it may contain no script to draw them.
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

}  // namespace
}  // namespace cd
