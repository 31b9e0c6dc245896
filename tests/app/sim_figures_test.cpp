// The figures of a run as a designer reads them: the flat sessions.csv against sessions.jsonl,
// the activity mix and the funnel in the summary.
#include <gtest/gtest.h>

#include <sstream>

#include "sim_stats.h"

namespace cd {
namespace {

// Rows of a CSV (RFC 4180: quoted fields may hold commas, quotes and line breaks).
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  // Starting with one empty row keeps rows.back() valid from the first character on. Each line
  // break outside quotes closes a field and opens the next row.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // A doubled quote inside a quoted field stands for one quote character. The extra ++i steps
      // over the second one, which would otherwise be taken as the end of the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      field += c;
    }
  }
  // A field is stored only at a comma or a line break, so the text has to end with a line break.
  // That last break opens a row with no fields, which is dropped here.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// Players 0 and 1 differ on purpose: only player 1 has refuels spent, rewarded ads and unlocked
// cars, and only player 0 has a fix. The CSV test needs columns that one row fills and the other
// does not.
sim::SessionRecord record(int player, int day, const std::string& outcome) {
  sim::SessionRecord r;
  r.plan = {.player = player, .day = day, .session = 0, .seed = 77, .minutes = 10,
            .clock = "2027-01-04T10:00:00+00:00"};
  r.minutesPlayed = 10.004;
  r.kmDriven = 3.25;
  r.coinsStart = 100;
  r.coinsEnd = 300 + player;
  r.earned["hunting"] = 250 + player;
  if (player == 1) r.spent["refuels"] = 50;
  r.ads["interstitial"]["primary"] = 4;
  if (player == 1) r.ads["rewarded"]["second"] = 2;
  r.activities["hunting"] = {3, 1};
  // 300.5 and 240 make 540.5 seconds in the city. The mix test divides by that sum and leaves the
  // 60 seconds of menus out.
  r.seconds = {{"hunting", 300.5}, {"freeDriving", 240}, {"menus", 60}};
  r.funnel["challenge: Canal Jumps"]["offered"] = 2;
  if (player == 0) r.fixes["refuels.ad"] = 1;
  r.funnel["story 1: Meet Rocco at the corner"]["started"] = 1;
  r.carsUnlocked = player == 1 ? std::vector<int>{1, 3} : std::vector<int>{};
  r.outcome = outcome;
  return r;
}

TEST(SimFigures, TheCsvHasEveryFigureOfEachSessionLine) {
  // The second outcome holds quotes, a comma and a line break, so the row count of 3 below comes
  // out only if that field was quoted.
  std::vector<sim::SessionRecord> records{record(0, 1, "ok"), record(1, 1, "failed: threw \"x\", then\nstopped")};
  auto rows = parseCsv(sim::sessionsCsv(records));
  ASSERT_EQ(rows.size(), 3u);
  const auto& header = rows[0];
  // Columns are found by name, so their order in the file is free to change.
  auto column = [&](const std::string& name) {
    auto it = std::find(header.begin(), header.end(), name);
    EXPECT_NE(it, header.end()) << name;
    return static_cast<std::size_t>(it - header.begin());
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& row = rows[i + 1];
    ASSERT_EQ(row.size(), header.size());
    sim::Json j = records[i].toJson();
    // The cell must match the JSON number's own text, so both outputs have to round and print a
    // figure alike.
    for (const char* k : {"player", "day", "seed", "minutesPlayed", "kmDriven", "coinsEnd"})
      EXPECT_EQ(row[column(k)], j[k].dump()) << k;
    EXPECT_EQ(row[column("clock")], "2027-01-04T10:00:00+00:00");
    // The record's index equals its player number, so the earnings are 250 for player 0 and 251
    // for player 1.
    EXPECT_EQ(row[column("earned.hunting")], std::to_string(250 + i));
    // A figure another session has is 0 in this one's column, not missing.
    EXPECT_EQ(row[column("spent.refuels")], i == 1 ? "50" : "0");
    EXPECT_EQ(row[column("ads.rewarded.second")], i == 1 ? "2" : "0");
    EXPECT_EQ(row[column("tried.hunting")], "3");
    EXPECT_EQ(row[column("won.hunting")], "1");
    EXPECT_EQ(row[column("seconds.hunting")], "300.5");
    // Neither record spent time in challenges, yet the column is there and reads 0.
    EXPECT_EQ(row[column("seconds.challenges")], "0");
    EXPECT_EQ(row[column("funnel.challenge: Canal Jumps.offered")], "2");
    EXPECT_EQ(row[column("funnel.story 1: Meet Rocco at the corner.started")], "1");
    EXPECT_EQ(row[column("fixes.refuels.ad")], i == 0 ? "1" : "0");
    // A list goes into one cell with its items parted by spaces, and an empty list gives an empty
    // cell.
    EXPECT_EQ(row[column("carsUnlocked")], i == 1 ? "1 3" : "");
    EXPECT_EQ(row[column("outcome")], records[i].outcome);
  }
}

TEST(SimFigures, TheMixIsEachCityActivitysShareOfTheTimeInTheCity) {
  std::vector<sim::SessionRecord> records{record(0, 1, "ok"), record(1, 1, "ok")};
  records[1].seconds = {{"menus", 30}};  // never reached the city: no share that day
  sim::Json options{{"days", 1}, {"ecpm", sim::defaultEcpm().toJson()}};
  sim::Json s = sim::summarise(options, records);
  const sim::Json& f = s["days"][0]["figures"];
  // The share is 300.5 / 540.5, about 0.556, from player 0 alone. Counting player 1 as a 0 would
  // halve it, which is why n is checked to be 1 below.
  EXPECT_NEAR(f["cityShare.hunting"]["mean"].get<double>(), 300.5 / 540.5, 1e-4);
  EXPECT_NEAR(f["cityShare.freeDriving"]["mean"].get<double>(), 240 / 540.5, 1e-4);
  EXPECT_EQ(f["cityShare.hunting"]["n"], 1);
  // Minutes are averaged over both players, unlike the shares: (60 + 30) / 2 = 45 seconds, or 0.75
  // minutes.
  EXPECT_NEAR(f["minutesIn.menus"]["mean"].get<double>(), 45.0 / 60, 1e-4);
  EXPECT_GT(f["revenueByNetwork.second"]["mean"].get<double>(), 0);
  EXPECT_EQ(f["adsByNetwork.primary"]["mean"], 4);
}

// The eCPM file may name its currency; what the report labels revenue with.
TEST(SimFigures, TheEcpmFilesCurrency) {
  struct Case {
    const char* json;
    const char* currency;  // nullptr: refused
  } cases[] = {{R"({"rewarded": {"primary": 10}})", "USD"},
               {R"({"currency": "EUR", "rewarded": {"primary": 10}})", "EUR"},
               {R"({"currency": "usd"})", nullptr},
               {R"({"currency": 978})", nullptr},
               {R"({"currency": ""})", nullptr}};
  for (const Case& c : cases) {
    std::string error;
    auto e = sim::parseEcpm(nlohmann::json::parse(c.json), "ecpm.json", error);
    if (c.currency) {
      ASSERT_TRUE(e) << c.json << ": " << error;
      EXPECT_EQ(e->currency, c.currency);
      // The written form has to parse to the same currency, also when the input named none and USD
      // was filled in.
      EXPECT_EQ(sim::parseEcpm(e->toJson(), "again", error)->currency, c.currency) << "reads back as written";
    } else {
      EXPECT_FALSE(e) << c.json;
      EXPECT_NE(error.find("currency: expected a currency code"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace cd
