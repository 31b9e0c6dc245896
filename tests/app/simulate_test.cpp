// The designer's simulation: the same answer for any number of threads and shards, one-line
// refusals, the comparison of two runs, and a report that draws in a real browser offline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sim_stats.h"
#include "simulate_fixture.h"

namespace cd {
namespace {

namespace fs = std::filesystem;

// Players leave as their return decisions say, and the answer is the same for any number of
// threads and shards.
TEST_F(SimulateTest, AnyNumberOfThreadsAndShardsGivesTheSameFiles) {
  const std::vector<std::string> size{"--players", "8", "--days", "4"};
  auto sized = [&](const std::string& out, std::vector<std::string> more) {
    more.insert(more.end(), size.begin(), size.end());
    return run(out, more);
  };
  SimResult one = simulate(sized("one", {"--jobs", "1"}));
  ASSERT_EQ(one.status, 0) << one.err;
  SimResult four = simulate(sized("four", {"--jobs", "4"}));
  ASSERT_EQ(four.status, 0) << four.err;
  for (const char* f : {"sessions.jsonl", "sessions.csv", "summary.json"})
    EXPECT_EQ(slurp(dir_ / "one" / f), slurp(dir_ / "four" / f)) << f;

  std::vector<std::string> merge{"merge"};
  for (const char* k : {"0/3", "1/3", "2/3"}) {
    const std::string out = std::string("s") + k[0];
    ASSERT_EQ(simulate(sized(out, {"--shard", k, "--jobs", "2"})).status, 0);
    merge.push_back((dir_ / out).string());
  }
  merge.insert(merge.end(), {"--out", (dir_ / "m").string()});
  SimResult merged = simulate(merge);
  ASSERT_EQ(merged.status, 0) << merged.err;
  for (const char* f : {"sessions.jsonl", "sessions.csv", "summary.json"})
    EXPECT_EQ(slurp(dir_ / "one" / f), slurp(dir_ / "m" / f)) << f;
  EXPECT_FALSE(nlohmann::json::parse(slurp(dir_ / "m" / "run.json")).contains("shard"));
  EXPECT_EQ(nlohmann::json::parse(slurp(dir_ / "s1" / "run.json"))["shard"], "1/3");

  // Each player played a session a day, reached the city, and came back the next day exactly
  // while its decisions said so: a decision at the end of every day but the last, and no day after
  // one that says it does not come back.
  std::istringstream lines(slurp(dir_ / "one" / "sessions.jsonl"));
  std::map<int, std::vector<nlohmann::json>> byPlayer;
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["outcome"], "ok") << line;
    EXPECT_EQ(j["segment"], "all") << line;
    EXPECT_GT(j["minutesPlayed"].get<double>(), 1.1) << line;
    EXPECT_TRUE(j["ads"].contains("interstitial")) << "the loading scene's interstitial: " << line;
    byPlayer[j["player"].get<int>()].push_back(j);
  }
  ASSERT_EQ(byPlayer.size(), 8u);
  int left = 0, cameBack = 0;
  for (const auto& [p, sessions] : byPlayer) {
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      const auto& j = sessions[i];
      EXPECT_EQ(j["day"], static_cast<int>(i) + 1) << "player " << p;
      if (j["day"] == 4) {
        EXPECT_FALSE(j.contains("returns")) << "the run's last day decides nothing";
        continue;
      }
      ASSERT_TRUE(j.contains("returns")) << "player " << p << " day " << j["day"];
      const auto& d = j["returns"];
      for (const char* signal : {"adsPerMinute", "coinsHeld", "missionCompleted", "fixesByAd"})
        EXPECT_TRUE(d["signals"].contains(signal)) << signal;
      EXPECT_EQ(d["comesBack"].get<bool>(), i + 1 < sessions.size()) << "player " << p << " day " << j["day"];
    }
    left += sessions.size() < 4 ? 1 : 0;
    cameBack += sessions.size() > 1 ? 1 : 0;
  }
  EXPECT_GT(left, 0) << "the default return model lets players go";
  EXPECT_GT(cameBack, 0) << "and brings some back";
  const auto summary = nlohmann::json::parse(slurp(dir_ / "one" / "summary.json"));
  EXPECT_EQ(summary["retention"]["D1"]["players"], 8);
  EXPECT_LT(summary["retention"]["D1"]["mean"].get<double>(), 1.0);

  // An incomplete set of shards is refused.
  SimResult part = simulate({"merge", (dir_ / "s0").string(), "--out", (dir_ / "h").string()});
  EXPECT_EQ(part.status, 2);
  EXPECT_NE(part.err.find("1 of 3 shards"), std::string::npos) << part.err;
}

// A player who only plays the story answers the first call and wins the mission: its stages after
// the first take only the walking character, so this needs the walk to each marker on foot.
TEST_F(SimulateTest, AStoryPlayerWalksToTheMarkersAndWinsTheMission) {
  std::string player = write("story.json", R"({"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
      "minutesPerSession": {"mean": 5, "sd": 0, "min": 5, "max": 5}, "dailyReward": 0, "wheel": 0,
      "carSelection": 0, "answerCall": 1, "city": {"storyMissions": 1}})");
  SimResult r = simulate({"--players", "3", "--days", "1", "--seed", "11", "--player", player, "--jobs", "3",
                          "--out", (dir_ / "story").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(slurp(dir_ / "story" / "sessions.jsonl"));
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    auto j = nlohmann::json::parse(line);
    int won = j["activities"]["storyMissions"]["won"].get<int>();
    EXPECT_GE(won, 1) << line;
    EXPECT_LE(won, j["activities"]["storyMissions"]["tried"].get<int>()) << line;
    EXPECT_EQ(j["earned"].value("storyMissions", 0), 500 * won) << line;
  }
  EXPECT_EQ(n, 3);
}

// Seed 2's player 54 has the world replace the parked car it walks to on its first day (the
// sanitizer build reads any address kept of it); with a few more players, a day of the default model.
TEST_F(SimulateTest, PlayersWhoseParkedCarIsReplacedPlayOn) {
  for (const char* shard : {"54/55", "17/55"}) {
    fs::path out = dir_ / ("replaced" + std::string(shard).substr(0, 2));
    SimResult r = simulate({"--players", "55", "--days", "1", "--seed", "2", "--shard", shard, "--jobs", "2", "--out",
                            out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(0 failed)"), std::string::npos) << r.out;
  }
}

TEST_F(SimulateTest, BadInputIsOneLineAndExitTwo) {
  std::string notTuning = write("t1.json", R"({"noSuchValue": 3})");
  std::string wrongType = write("t2.json", R"({"wheel.spinCooldownHours": "long"})");
  std::string notWhole = write("t3.json", R"({"dailyReward.day1": 150.5})");
  std::string badModel = write("p.json", R"({"answerCall": 1.5})");
  std::string controls = write("t4.json", R"({"bad\nkey\u0000\u001b[2J": 1})");
  std::string noMinutes = write("p2.json", R"({"minutesPerSession": {"mean": 0, "sd": 0, "min": 0, "max": 0}})");
  fs::create_directories(dir_ / "other");
  std::ofstream(dir_ / "other" / "notes.txt") << "mine";
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--out", (dir_ / "a").string(), "--tuning", notTuning}, "noSuchValue: not a tuning value"},
      {{"--out", (dir_ / "a").string(), "--tuning", wrongType}, "wheel.spinCooldownHours: expected a number"},
      {{"--out", (dir_ / "a").string(), "--tuning", notWhole}, "dailyReward.day1: expected a whole number"},
      {{"--out", (dir_ / "a").string(), "--player", badModel}, "answerCall: out of range"},
      {{"--out", (dir_ / "a").string(), "--tuning", controls}, "bad\\nkey\\x00\\x1b[2J: not a tuning value"},
      {{"--out", (dir_ / "a").string(), "--player", noMinutes}, "minutesPerSession.min: below 1 minute"},
      {{"--players", "0", "--out", (dir_ / "a").string()}, "--players: expected a whole number"},
      {{"--shard", "2/2", "--out", (dir_ / "a").string()}, "--shard: expected K/N"},
      {{"--players", "2"}, "--out: required"},
      {{"--out", (dir_ / "other").string()}, "holds notes.txt, which no run of ours writes"},
      {{"--bogus"}, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    SimResult r = simulate(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(slurp(dir_ / "other" / "notes.txt"), "mine");
}

// Sessions of a run, by player, for the first session of day 1.
std::map<int, nlohmann::json> firstSessions(const fs::path& dir) {
  std::map<int, nlohmann::json> out;
  std::istringstream lines(slurp(dir / "sessions.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line);
    // Days count from 1 and sessions from 0, so this picks the first session of the first day.
    // Keying by player lets two runs be compared person by person, whatever the line order.
    if (j["day"] == 1 && j["session"] == 0) out[j["player"].get<int>()] = j;
  }
  return out;
}

TEST_F(SimulateTest, DoublingTheFirstDailyRewardDoublesWhatDayOnePaysEveryPlayerWhoClaimedIt) {
  std::string claims = write("claims.json", R"({"sessionsPerDay": {"mean": 1, "sd": 0, "min": 1, "max": 1},
      "minutesPerSession": {"mean": 1.2, "sd": 0, "min": 1.2, "max": 1.2}, "dailyReward": 1})");
  std::string doubled = write("tuning.json", R"({"dailyReward.day1": 200})");
  auto args = [&](const std::string& out) {
    return std::vector<std::string>{"--players", "4", "--days", "1", "--player", claims, "--out", (dir_ / out).string()};
  };
  ASSERT_EQ(simulate(args("a")).status, 0);
  auto withTuning = args("b");
  withTuning.insert(withTuning.end(), {"--tuning", doubled});
  ASSERT_EQ(simulate(withTuning).status, 0);
  auto a = firstSessions(dir_ / "a"), b = firstSessions(dir_ / "b");
  ASSERT_EQ(a.size(), 4u);
  for (const auto& [player, s] : a) {
    int before = s["earned"].value("dailyReward", 0);
    EXPECT_EQ(before, 100) << "a fresh calendar pays day 1: " << s;
    EXPECT_EQ(b.at(player)["earned"].value("dailyReward", 0), 2 * before) << b.at(player);
  }
  nlohmann::json summary = nlohmann::json::parse(slurp(dir_ / "b" / "summary.json"));
  EXPECT_EQ(summary["options"]["tuning"]["dailyReward.day1"], 200);

  SimResult cmp = simulate({"diff", (dir_ / "a").string(), (dir_ / "b").string(), "--out", (dir_ / "d").string()});
  ASSERT_EQ(cmp.status, 0) << cmp.err;
  nlohmann::json d = nlohmann::json::parse(slurp(dir_ / "d" / "diff.json"));
  bool marked = false;
  for (const auto& f : d["days"])
    if (f["figure"] == "earned.dailyReward") marked = f["differs"].get<bool>() && f["change"].get<double>() == 100;
  EXPECT_TRUE(marked) << d.dump(1).substr(0, 3000);
  EXPECT_EQ(d["comparison"], "paired");
  ASSERT_EQ(d["differingOptions"].size(), 1u) << d["differingOptions"];
  EXPECT_EQ(d["differingOptions"][0]["option"], "tuning.dailyReward.day1");
  EXPECT_EQ(d["differingOptions"][0]["a"], 100) << "the game's own value";
  EXPECT_TRUE(fs::exists(dir_ / "d" / "diff.html"));
}

TEST(SimulateStats, PercentilesAndTheMarkedChangesOfADiff) {
  EXPECT_EQ(sim::percentile({5, 1, 3, 2, 4}, 50), 3);
  EXPECT_EQ(sim::percentile({5, 1, 3, 2, 4}, 10), 1);
  EXPECT_EQ(sim::percentile({5, 1, 3, 2, 4}, 90), 5);
  EXPECT_EQ(sim::percentile({}, 50), 0);

  auto records = [](int bonus, double spread) {
    std::vector<sim::SessionRecord> v;
    for (int p = 0; p < 20; ++p) {
      sim::SessionRecord r;
      r.plan.player = p;
      r.plan.day = 1;
      r.minutesPlayed = 10;
      r.earned["dailyReward"] = bonus;
      r.earned["stunts"] = 100 + static_cast<int>(spread * ((p % 5) - 2));
      r.coinsEnd = bonus + r.earned["stunts"];
      v.push_back(r);
    }
    return v;
  };
  sim::Json options{{"days", 1}, {"ecpm", sim::defaultEcpm().toJson()}};
  auto a = records(50, 40), b = records(100, 40);
  sim::Json d = sim::diff(sim::summarise(options, a), a, sim::summarise(options, b), b);
  std::map<std::string, bool> marked;
  for (const auto& f : d["days"]) marked[f["figure"]] = f["differs"];
  EXPECT_TRUE(marked.at("earned.dailyReward"));
  EXPECT_FALSE(marked.at("earned.stunts"));
  EXPECT_TRUE(marked.at("coinsHeld"));
}

// The report in a real browser: every chart drew, and nothing on the page asked for the network.
TEST_F(SimulateTest, ReportDrawsEveryChartOfflineInHeadlessChromium) {
  const char* browser = nullptr;
  for (const char* b : {"/usr/bin/chromium-headless-shell", "/usr/bin/chromium"})
    if (fs::exists(b)) {
      browser = b;
      break;
    }
  ASSERT_NE(browser, nullptr) << "no headless Chromium: ./dev installs chromium-headless-shell";
  ASSERT_EQ(simulate(run("r", {"--jobs", "3"})).status, 0);

  // Loads a page, returns its DOM after its scripts ran and the URLs it asked the network for.
  auto render = [&](const fs::path& page, std::vector<std::string>& urls) {
    fs::path dom = dir_ / "dom.html", log = dir_ / "net.json";
    std::string cmd = std::string(browser) + " --headless --no-sandbox --disable-gpu --no-first-run --log-net-log=" +
                      log.string() + " --dump-dom file://" + page.string() + " >" + dom.string() + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    urls.clear();
    auto j = nlohmann::json::parse(slurp(log), nullptr, false);
    if (j.is_object())
      for (const auto& e : j["events"])
        if (e.contains("params") && e["params"].contains("url")) {
          std::string u = e["params"]["url"];
          if (u.rfind("file:", 0) != 0 && u.rfind("data:", 0) != 0 && u.rfind("about:", 0) != 0) urls.push_back(u);
        }
    return slurp(dom);
  };

  // The check itself sees a page that asks the network.
  std::vector<std::string> urls;
  render(write("asks.html", "<img src=\"http://127.0.0.1:9/x.png\">"), urls);
  EXPECT_FALSE(urls.empty()) << "the network log did not record a request it should have";

  std::string dom = render(dir_ / "r" / "report.html", urls);
  EXPECT_TRUE(urls.empty()) << urls.front();
  // The charts are in the page as written: no script draws them, so they read with scripts off.
  const std::string page = slurp(dir_ / "r" / "report.html");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  std::size_t at = 0;
  int charts = 0;
  while ((at = page.find("<div class=\"chart\"", at)) != std::string::npos) {
    std::size_t end = page.find("</div>", at);
    std::string chart = page.substr(at, end - at);
    ++charts;
    EXPECT_NE(chart.find("<svg"), std::string::npos) << chart.substr(0, 200);
    EXPECT_NE(chart.find("<title>"), std::string::npos) << chart.substr(0, 200);
    at = end;
  }
  EXPECT_EQ(charts, 19);
  EXPECT_NE(dom.find("<svg"), std::string::npos) << "the browser kept the drawn charts";
  // Axis titles with units, money in the eCPM file's currency, cars by name, the mix and the funnel.
  for (const char* says : {"coins per player over the whole run", "USD per player over the whole run",
                           "share of the time in the city (%)", "weight in the player model", "day of play",
                           "Story missions and challenges: where players stall", "Revenue by network",
                           "Retention by day since install", "day since install", "ARPDAU (USD)"})
    EXPECT_NE(page.find(says), std::string::npos) << says;
  EXPECT_NE(dom.find("coins held"), std::string::npos);
}

}  // namespace
}  // namespace cd
