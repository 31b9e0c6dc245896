// Players who stay or leave: the return model's chance from its signals, the population's
// segments, and retention, ARPDAU and revenue per install with their intervals.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sim_run.h"
#include "sim_stats.h"
#include "simulate_fixture.h"

namespace cd {
namespace {

TEST(ReturnModel, TheChanceOfComingBackFromTheBaseCurveAndTheSignals) {
  sim::ReturnModel m;  // the default: day1 0.4, decay 0.5
  // Signals shift the chance on the logit scale, where 0.4 sits at about -0.405, and the sigmoid
  // turns the sum back into a chance. The rows below pin the default weights: -0.5 for an ad a
  // minute, 0.3 for a completed mission, -0.1 for a fix by ad, and 0.05 per unit of coinsHeld, so
  // that 2 gives 0.1.
  const double logit = std::log(0.4 / 0.6);
  auto sigmoid = [](double x) { return 1 / (1 + std::exp(-x)); };
  // With no signals the chance is the base of that day: day1 on day 1, and ((n - 1) / n)^decay
  // after it, so day 7 gives sqrt(6/7). A base of exactly 0 or 1 has no finite logit, and the rows
  // with those bases expect it to stand however strong the signals are.
  struct Case {
    const char* what;
    sim::ReturnModel model;
    int day;
    std::map<std::string, double> signals;
    double chance;
  } cases[] = {
      {"met nothing, the day after install", m, 1, {}, 0.4},
      {"met nothing, day 2", m, 2, {}, std::sqrt(0.5)},
      {"met nothing, day 7", m, 7, {}, std::sqrt(6.0 / 7)},
      {"an ad a minute", m, 1, {{"adsPerMinute", 1}}, sigmoid(logit - 0.5)},
      {"a mission won, 2000 coins held", m, 1, {{"missionCompleted", 1}, {"coinsHeld", 2}}, sigmoid(logit + 0.3 + 0.1)},
      {"a wreck paid by an ad", m, 1, {{"fixesByAd", 1}}, sigmoid(logit - 0.1)},
      {"no churn: base 1 whatever was met", {1, 0, m.weights}, 5, {{"adsPerMinute", 50}, {"fixesByAd", 9}}, 1},
      {"nobody comes back: base 0", {0, 0, m.weights}, 1, {{"missionCompleted", 1}, {"coinsHeld", 99}}, 0},
      {"a weight of 0 reads nothing", {0.4, 0.5, {{"adsPerMinute", 0}}}, 1, {{"adsPerMinute", 7}}, 0.4},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.model.probability(c.day, c.signals), c.chance, 1e-9) << c.what;
  // Without signals, the share still playing on day n is day1 * n^-decay.
  double staying = 1;
  // The product telescopes: 0.4 * sqrt(1/2) * sqrt(2/3) * ... * sqrt(29/30) leaves 0.4 / sqrt(30),
  // about 0.073.
  for (int n = 1; n <= 30; ++n) staying *= m.base(n);
  EXPECT_NEAR(staying, 0.4 / std::sqrt(30.0), 1e-9);
}

TEST(ReturnModel, ThePlayerFileGivesTheModelOrSegmentsAndRefusesBadOnesInOneLine) {
  // Each refused input has one mistake, and its message must lead with the file name and the path
  // of the field at fault, such as segments[1].name.
  struct Case {
    const char* json;
    const char* says;  // "" when read
  } cases[] = {
      {R"({"returns": {"day1": 1, "decay": 0}})", ""},
      {R"({"returns": {"weights": {"coinsHeld": -2}}})", ""},
      {R"({"segments": [{"name": "casual", "share": 0.7}, {"name": "keen", "share": 0.3, "model": {"wheel": 1}}]})", ""},
      {R"({"returns": 3})", "p.json: returns: expected an object with day1, decay and weights"},
      {R"({"returns": {"day1": 1.5}})", "p.json: returns.day1: out of range"},
      {R"({"returns": {"decay": -1}})", "p.json: returns.decay: out of range"},
      {R"({"returns": {"speed": 1}})", "p.json: returns.speed: unknown field (day1, decay, weights)"},
      {R"({"returns": {"weights": {"boredom": 1}}})", "p.json: returns.weights.boredom: unknown signal"},
      {R"({"returns": {"weights": {"coinsHeld": "a lot"}}})", "p.json: returns.weights.coinsHeld: expected a number"},
      {R"({"segments": []})", "p.json: segments: expected a list of 1 to 64 segments"},
      {R"({"segments": [{"name": "a", "share": 0.5}]})", "p.json: segments: the shares sum to 0.5, not 1"},
      {R"({"segments": [{"name": "a", "share": 0}, {"name": "b", "share": 1}]})", "p.json: segments[0].share: must be above 0"},
      {R"({"segments": [{"name": "a", "share": 0.5}, {"name": "a", "share": 0.5}]})",
       "p.json: segments[1].name: 'a' names an earlier segment too"},
      {R"({"segments": [{"share": 1}]})", "p.json: segments[0]: name: missing"},
      {R"({"segments": [{"name": "a b", "share": 1}]})", "p.json: segments[0].name: expected a name of 1 to 32"},
      {R"({"segments": [{"name": "a", "share": 1, "model": {"wheel": 2}}]})", "p.json: segments[0].model: wheel: out of range"},
      {R"({"segments": [{"name": "a", "share": 1}], "wheel": 1})", "p.json: wheel: unknown field beside segments"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto pop = sim::parsePopulation(nlohmann::json::parse(c.json), "p.json", error);
    if (*c.says == '\0') {
      ASSERT_TRUE(pop) << c.json << ": " << error;
      // As a run's record keeps it, and back.
      auto again = sim::parsePopulation(nlohmann::json(pop->toJson()), "again", error);
      ASSERT_TRUE(again) << error;
      // The two populations are compared through their JSON, so a field that toJson left out would
      // pass unnoticed here.
      EXPECT_EQ(again->toJson(), pop->toJson()) << c.json;
    } else {
      EXPECT_FALSE(pop) << c.json;
      // rfind with position 0 matches only at the start, so `says` is a prefix and the message may
      // go on after it.
      EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.json << ": " << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

TEST(Segments, PlayersGetTheirSegmentByShareFromTheSeedAlone) {
  std::string error;
  sim::RunOptions o;
  o.population = *sim::parsePopulation(
      nlohmann::json::parse(R"({"segments": [{"name": "casual", "share": 0.7}, {"name": "keen", "share": 0.3}]})"),
      "p.json", error);
  o.seed = 5;
  o.players = 20000;
  int keen = 0;
  // A segment can be asked for directly from the options and a player number, without playing a
  // session.
  for (int p = 0; p < o.players; ++p) keen += sim::segmentOf(o, p).name == "keen" ? 1 : 0;
  // The standard deviation of the share is sqrt(0.3 * 0.7 / 20000), about 0.0032, so the tolerance
  // of 0.015 is more than four of them wide.
  EXPECT_NEAR(keen / 20000.0, 0.3, 0.015);
  // The run's size (and so its shards) does not move a player's segment; another seed does.
  sim::RunOptions small = o, other = o;
  small.players = 7;
  other.seed = 6;
  int moved = 0;
  for (int p = 0; p < 7; ++p) {
    EXPECT_EQ(sim::segmentOf(small, p).name, sim::segmentOf(o, p).name);
    moved += sim::segmentOf(other, p).name != sim::segmentOf(o, p).name ? 1 : 0;
  }
  // Two independent draws agree with a chance of 0.7² + 0.3² = 0.58, so the first seven players
  // alone could all keep their segment under another seed. Going on to player 199 makes that
  // practically impossible.
  for (int p = 7; p < 200; ++p) moved += sim::segmentOf(other, p).name != sim::segmentOf(o, p).name ? 1 : 0;
  EXPECT_GT(moved, 0);
}

// Five players of a three-day run whose answer is known by hand. Revenue: an interstitial earns
// 1 (eCPM 1000).
TEST(Retention, TheSummarysRetentionArpdauAndRevenuePerInstallWithTheirIntervals) {
  // The length of adsByDay is the number of days played, without gaps. A 0 in it is a day played
  // without ads, which still counts as active: player 2 has one such day.
  struct Played {
    int player;
    std::string segment;
    std::vector<int> adsByDay;  // one session a day, days 1, 2, ...
  } players[] = {{0, "casual", {1, 1, 1}}, {1, "casual", {2, 2}}, {2, "casual", {0}}, {3, "keen", {1, 1}}, {4, "keen", {1}}};
  std::vector<sim::SessionRecord> records;
  for (const Played& p : players)
    for (std::size_t d = 0; d < p.adsByDay.size(); ++d) {
      sim::SessionRecord r;
      r.plan = {.player = p.player, .day = static_cast<int>(d) + 1, .session = 0, .seed = 1, .minutes = 10,
                .clock = "2027-01-04T10:00:00+00:00"};
      r.segment = p.segment;
      // The minutes differ by player, so a day's mean shows whose sessions went into it.
      r.minutesPlayed = 10 + p.player;
      if (p.adsByDay[d]) r.ads["interstitial"]["primary"] = p.adsByDay[d];
      records.push_back(r);
    }
  sim::Ecpm ecpm;
  // An eCPM is the revenue of a thousand ads, so 1000 makes one interstitial worth exactly 1 and
  // revenue equals the ad count.
  ecpm.byFormat = {{"interstitial", {{"primary", 1000}}}};
  const sim::Json s = sim::summarise(sim::Json{{"days", 3}, {"ecpm", ecpm.toJson()}}, records);

  auto expectFigure = [](const sim::Json& f, double mean, double low, double high, const std::string& what) {
    EXPECT_NEAR(f.at("mean").get<double>(), mean, 1e-4) << what;
    EXPECT_NEAR(f.at("low").get<double>(), low, 1e-4) << what;
    EXPECT_NEAR(f.at("high").get<double>(), high, 1e-4) << what;
  };
  // D1: players 0, 1 and 3 of 5 played on day 2; D2: player 0 on day 3 (Wilson intervals).
  ASSERT_EQ(s["retention"].size(), 1u) << "D7 and D30 are past a three-day run";
  // Wilson for 3 of 5 with z = 1.96: the centre is (0.6 + 0.384) / 1.768 = 0.5566 and the half
  // width 0.3258, which gives 0.2307 to 0.8824.
  expectFigure(s["retention"]["D1"], 0.6, 0.2307, 0.8824, "D1");
  EXPECT_EQ(s["retention"]["D1"]["returned"], 3);
  // A three-day run has two days to return on: entry 0 is D1, played on day 2, and entry 1 is D2,
  // played on day 3.
  ASSERT_EQ(s["retentionByDay"].size(), 2u);
  expectFigure(s["retentionByDay"][1], 0.2, 0.0362, 0.6245, "D2");
  // ARPDAU: 10 of revenue over 9 active player-days, its interval the ratio's delta method (t, 4 df).
  expectFigure(s["arpdau"], 10.0 / 9, 0.373954, 1.848268, "ARPDAU");
  // The days played are 3 + 2 + 1 + 2 + 1 = 9. For the interval above, each player's residual is
  // revenue minus 10/9 per day played; their squares sum to 4.568, so the standard error is
  // sqrt(4.568 / 4 / 5) / 1.8 = 0.2655, and t = 2.776 times that is 0.737 either side of 1.111.
  EXPECT_EQ(s["arpdau"]["activePlayerDays"], 9);
  // Revenue per install: 3, 4, 0, 2 and 1, a mean of 2 with a Student t interval.
  expectFigure(s["revenuePerInstall"], 2, 0.036757, 3.963243, "revenue per install");
  // By segment.
  expectFigure(s["segments"]["casual"]["retention"]["D1"], 2.0 / 3, 0.2077, 0.9385, "casual D1");
  // Of the two keen players only player 3 has a second day, so the rate is 1 of 2.
  expectFigure(s["segments"]["keen"]["retention"]["D1"], 0.5, 0.0945, 0.9055, "keen D1");
  EXPECT_EQ(s["segments"]["keen"]["players"], 2);
  // The keen players earned 1 + 1 + 1 over three active player-days.
  EXPECT_NEAR(s["segments"]["keen"]["arpdau"]["mean"].get<double>(), 1, 1e-9);
  // A day's figures are over the players who played it.
  EXPECT_EQ(s["days"][1]["activePlayers"], 3);
  // Players 0, 1 and 3 played day 2, with 10, 11 and 13 minutes. Those who had left are not
  // averaged in as zeros.
  EXPECT_NEAR(s["days"][1]["figures"]["minutesPlayed"]["mean"].get<double>(), (10 + 11 + 13) / 3.0, 1e-4);
  // Only player 0 is left on day 3, with a single ad, so the mean is 1 and n is 1.
  EXPECT_NEAR(s["days"][2]["figures"]["revenue.total"]["mean"].get<double>(), 1, 1e-9);
  EXPECT_EQ(s["days"][2]["figures"]["revenue.total"]["n"], 1);
}

// The same players in A and B: retention is compared per player, paired, like revenue per install.
TEST(Retention, ADiffComparesEachPlayersRetention) {
  // The index is the player and the value is how many days they played, counted from day 1 without
  // gaps.
  auto records = [](const std::vector<int>& daysPlayed) {
    std::vector<sim::SessionRecord> out;
    for (std::size_t p = 0; p < daysPlayed.size(); ++p)
      for (int d = 1; d <= daysPlayed[p]; ++d) {
        sim::SessionRecord r;
        r.plan = {.player = static_cast<int>(p), .day = d, .session = 0, .seed = 1, .minutes = 10,
                  .clock = "2027-01-04T10:00:00+00:00"};
        r.segment = "all";
        out.push_back(r);
      }
    return out;
  };
  // Both summaries get the same players, seed and days, so player p in A is compared with player p
  // in B.
  const sim::Json options{{"players", 6}, {"seed", 1}, {"days", 2}, {"ecpm", sim::defaultEcpm().toJson()}};
  // Only player 4 of A reaches day 2, which is 1/6. In B everyone but player 3 does, which is 5/6.
  const auto ra = records({1, 1, 1, 1, 2, 1}), rb = records({2, 2, 2, 1, 2, 2});
  const sim::Json d = sim::diff(sim::summarise(options, ra), ra, sim::summarise(options, rb), rb);
  EXPECT_EQ(d["comparison"], "paired");
  const sim::Json* row = nullptr;
  // The row is looked up by its figure's name, so its place among the totals may change. The
  // pointer refers into d and is valid as long as d is.
  for (const auto& r : d["totals"])
    if (r["figure"] == "retention.D1") row = &r;
  ASSERT_NE(row, nullptr) << d["totals"].dump();
  EXPECT_NEAR((*row)["a"].get<double>(), 1.0 / 6, 1e-4);
  EXPECT_NEAR((*row)["b"].get<double>(), 5.0 / 6, 1e-4);
  // Per-player differences 1, 1, 1, 0, 0, 1: mean 2/3, sd sqrt(4/15), t(5) 2.5706.
  const double half = 2.570581835636 * std::sqrt(4.0 / 15 / 6);
  EXPECT_NEAR((*row)["low"].get<double>(), 2.0 / 3 - half, 1e-4);
  EXPECT_NEAR((*row)["high"].get<double>(), 2.0 / 3 + half, 1e-4);
}

// GoogleTest names a suite after its fixture class, so this empty class gives the run its own
// suite while keeping the folder and helpers of SimulateTest.
class SegmentsRunTest : public SimulateTest {};

// Two segments in one run: the keen never leave, the casual do; a replay of a day a player did
// not play is refused in one line.
TEST_F(SegmentsRunTest, TwoSegmentsInOneRunAndAReplayOfADayNotPlayed) {
  // Exactly one session a day, with no spread, makes a player's number of lines in sessions.jsonl
  // equal to the days they played. The keen model has a base of 1 on each day, while the casual
  // one starts at 0.2.
  const std::string player = write("two.json", R"({"segments": [
      {"name": "casual", "share": 0.5, "model": {"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
        "minutesPerSession": {"mean": 1.5, "sd": 0, "min": 1.5, "max": 1.5}, "returns": {"day1": 0.2}}},
      {"name": "keen", "share": 0.5, "model": {"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
        "minutesPerSession": {"mean": 1.5, "sd": 0, "min": 1.5, "max": 1.5}, "returns": {"day1": 1, "decay": 0}}}]})");
  const std::string out = (dir_ / "two").string();
  SimResult r = simulate({"--players", "8", "--days", "3", "--seed", "4", "--player", player, "--out", out});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<int, std::pair<std::string, int>> days;  // player -> segment, days played
  std::istringstream lines(slurp(dir_ / "two" / "sessions.jsonl"));
  // Each line is one session, so counting lines per player gives the days played; the segment is
  // repeated on each line.
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line);
    auto& d = days[j["player"].get<int>()];
    d.first = j["segment"];
    d.second += 1;
  }
  ASSERT_EQ(days.size(), 8u);
  // The count of keen players is taken from the session lines and then held against the summary.
  // casualLeft becomes the lowest-numbered player who is not keen and played a single day, or
  // stays -1 if there is none.
  int casualLeft = -1, keen = 0;
  for (const auto& [p, d] : days) {
    if (d.first == "keen") {
      EXPECT_EQ(d.second, 3) << "a keen player never leaves: player " << p;
      ++keen;
    } else if (d.second == 1 && casualLeft < 0) {
      casualLeft = p;
    }
  }
  const auto s = nlohmann::json::parse(slurp(dir_ / "two" / "summary.json"));
  EXPECT_EQ(s["segments"]["keen"]["players"], keen);
  EXPECT_EQ(s["segments"]["casual"]["players"].get<int>() + keen, 8);
  EXPECT_EQ(s["segments"]["keen"]["retention"]["D1"]["mean"], 1);
  // The options recorded in the summary keep the segments in the order of the player file, so keen
  // is entry 1.
  EXPECT_EQ(s["options"]["player"]["segments"][1]["name"], "keen");
  EXPECT_NE(slurp(dir_ / "two" / "sessions.csv").find("player,segment,day"), std::string::npos);
  EXPECT_NE(slurp(dir_ / "two" / "report.html").find("segment casual"), std::string::npos);

  // This has to hold before the replay, since -1 would give a malformed session name. The seed is
  // fixed, so the same players leave in each run of the test.
  ASSERT_GE(casualLeft, 0) << "a casual player of day1 0.2 left after day 1";
  // The session is named as player/day/session, so this asks for session 0 of day 2, the first day
  // the player was gone.
  SimResult replay = simulate({"--replay", std::to_string(casualLeft) + "/2/0", "--from", out});
  EXPECT_EQ(replay.status, 2);
  EXPECT_EQ(replay.err, "citydrive simulate: --replay: player " + std::to_string(casualLeft) +
                            " left after day 1 (its return decision) and plays no session on day 2\n");
}

}  // namespace
}  // namespace cd
