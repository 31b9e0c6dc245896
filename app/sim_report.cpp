/*
 * Turns the JSON results of simulations into complete HTML pages: one run's report, the comparison
 * of two runs and a sweep over varied options. Each builder appends sections to one string, draws
 * charts through the svg helpers, adds tables and hands the result to page(), which supplies the
 * head and the style. A run's report takes its figures from the summary, and reads the session
 * records for the funnel, the activity mix and the failed sessions. Pages come back as strings,
 * and no state is kept between calls.
 */
#include "sim_report.h"

#include <algorithm>
#include <set>

#include "scenes/gameplay_scene.h"
#include "sim_charts.h"
#include "sim_stats.h"

namespace cd::sim {

namespace {

using svg::escape;
using svg::shown;

// The class names here must match those the builders write: `n` for number cells, `differs` for
// marked rows, `note` for remarks and `chart` for the divs of chartDiv(). break-inside keeps a
// chart from being split over two printed pages.
constexpr const char* kStyle = R"css(
body{font:14px/1.4 system-ui,sans-serif;margin:24px;color:#222;max-width:1100px}
h1{font-size:22px}h2{font-size:17px;margin:30px 0 6px}h3{font-size:14px;margin:18px 0 4px}
.chart{border:1px solid #ddd;border-radius:4px;padding:6px;margin:8px 0;break-inside:avoid}
.chart svg{display:block;max-width:100%;height:auto}
table{border-collapse:collapse;margin:6px 0}td,th{border:1px solid #ddd;padding:3px 8px;text-align:left;font-size:13px}
td.n{text-align:right;font-variant-numeric:tabular-nums}
code{font-size:12px}.differs{background:#fde2d4;font-weight:600}.note{color:#555}
)css";

// The title is escaped here, but the body goes in as markup. Callers therefore have to escape each
// text they take from names, options or outcomes before it gets this far.
std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escape(title) +
         "</title><style>" + std::string(kStyle) + "</style></head><body>\n" + body + "</body></html>\n";
}

// Only the name is escaped. `svg` is inserted as it is, since escaping it would show the drawing's
// source instead of the chart.
std::string chartDiv(const std::string& name, const std::string& svg) {
  return "<div class=\"chart\" data-chart=\"" + escape(name) + "\">" + svg + "</div>\n";
}

// Names of a prefix seen in `figures` (an object of figures), in order, with the prefix taken off.
std::vector<std::string> namesWith(const Json& figures, const std::string& prefix) {
  std::vector<std::string> out;
  // rfind() from position 0 can match at the start only, so this is a starts-with test: with the
  // prefix "ads.", the key "ads.total" gives "total" and "adsByNetwork.total" is passed over.
  for (const auto& [k, v] : figures.items())
    if (k.rfind(prefix, 0) == 0) out.push_back(k.substr(prefix.size()));
  return out;
}
// The names of all days together, each once, in the order they first turn up. A source first seen
// on day 3 follows those of days 1 and 2. One day's figures would not do, since a name can be
// absent on some days.
std::vector<std::string> dailyNamesWith(const Json& summary, const std::string& prefix) {
  std::set<std::string> seen;
  std::vector<std::string> out;
  for (const auto& d : summary.at("days"))
    for (const std::string& n : namesWith(d.at("figures"), prefix))
      if (seen.insert(n).second) out.push_back(n);
  return out;
}

// A car by the name its selection screen shows.
std::string carName(const std::string& index) {
  // An index outside the list of models falls back to plain "car N", so figures that name a car
  // the list lacks still get a label.
  const auto& models = playerCarModels();
  int i = std::atoi(index.c_str());
  return i >= 0 && i < static_cast<int>(models.size()) ? models[static_cast<std::size_t>(i)].name + " (car " + index + ")"
                                                       : "car " + index;
}

// Gives string literals, so the pointers stay valid for as long as the program runs. A key that is
// not listed becomes "other".
const char* activityName(const std::string& a) {
  if (a == "freeDriving") return "free driving";
  if (a == "challenges") return "challenges (a course's clock running)";
  if (a == "storyMissions") return "story missions (a level running)";
  if (a == "hunting") return "hunting (hunting mode on)";
  if (a == "menus") return "menus (outside the city)";
  return "other";
}

// A day-by-day chart of figures `prefix + name` (mean per player; `band`: median with p10-p90).
std::string daily(const Json& summary, const std::string& title, const std::string& yTitle,
                  const std::vector<std::pair<std::string, std::string>>& figures, bool band = false) {
  svg::LineChart c{title, "day of play", yTitle, {}, {}};
  for (const auto& d : summary.at("days")) c.xLabels.push_back("day " + std::to_string(d.at("day").get<int>()));
  for (const auto& [figure, name] : figures) {
    svg::Series s{name, {}, {}, {}};
    for (const auto& d : summary.at("days")) {
      const Json& f = d.at("figures");
      // A day that lacks the figure counts as zero. Each series thus has one value per day and
      // stays in step with the x labels; skipping the day would shift the later values one label
      // to the left.
      const Json none{{"mean", 0}, {"p10", 0}, {"p50", 0}, {"p90", 0}};
      const Json& v = f.contains(figure) ? f.at(figure) : none;
      s.values.push_back(v.at(band ? "p50" : "mean").get<double>());
      // With a band the line is the median and the band spans p10 to p90. Without one, low and
      // high stay empty and the value is the mean.
      if (band) {
        s.low.push_back(v.at("p10").get<double>());
        s.high.push_back(v.at("p90").get<double>());
      }
    }
    c.series.push_back(std::move(s));
  }
  return chartDiv(title, svg::lineChart(c));
}

// Puts the prefix back to make the pairs daily() wants, figure key first and label second: "total"
// with "ads." gives {"ads.total", "total"}. Unlike totalsWith(), it gives "total" no special place
// or label.
std::vector<std::pair<std::string, std::string>> prefixed(const std::vector<std::string>& names,
                                                          const std::string& prefix) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& n : names) out.emplace_back(prefix + n, n);
  return out;
}

// Whole-run figures per player with their 95% intervals, as bars and as a table.
std::string totalsBlock(const Json& totals, const std::string& title, const std::string& unit,
                        const std::vector<std::pair<std::string, std::string>>& figures, bool drawn = true) {
  svg::BarChart c{title, unit + " per player over the whole run (mean, whiskers: 95% interval)", {}, {}};
  svg::Series s{"mean per player", {}, {}, {}};
  std::string table = "<table><tr><th>" + escape(title) + "</th><th>mean</th><th>95% interval</th><th>p10</th>"
                      "<th>median</th><th>p90</th></tr>\n";
  for (const auto& [figure, name] : figures) {
    // A figure the run does not have is left out of both the chart and the table, where daily()
    // would show a zero.
    if (!totals.contains(figure)) continue;
    const Json& t = totals.at(figure);
    // The category and the three values are added together, so the same position in each list
    // belongs to the same figure.
    c.categories.push_back(name);
    s.values.push_back(t.at("mean").get<double>());
    s.low.push_back(t.at("low").get<double>());
    s.high.push_back(t.at("high").get<double>());
    table += "<tr><td>" + escape(name) + "</td><td class=\"n\">" + shown(t.at("mean").get<double>()) +
             "</td><td class=\"n\">" + shown(t.at("low").get<double>()) + " to " + shown(t.at("high").get<double>()) +
             "</td><td class=\"n\">" + shown(t.at("p10").get<double>()) + "</td><td class=\"n\">" +
             shown(t.at("p50").get<double>()) + "</td><td class=\"n\">" + shown(t.at("p90").get<double>()) +
             "</td></tr>\n";
  }
  c.series.push_back(std::move(s));
  // The chart is optional, the table is not. Rows in different units cannot share one axis, and
  // such a block is asked for with `drawn` false.
  return (drawn ? chartDiv(title, svg::barChart(c)) : "") + table + "</table>\n";
}

// Lists the figures under a prefix as pairs of key and label, with the total moved to the end and
// called "all". The loop skips "total" so that it does not appear twice; with `withTotal` false it
// is left out altogether.
std::vector<std::pair<std::string, std::string>> totalsWith(const Json& totals, const std::string& prefix,
                                                            bool withTotal = true) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& n : namesWith(totals, prefix))
    if (n != "total") out.emplace_back(prefix + n, n);
  if (withTotal && totals.contains(prefix + "total")) out.emplace_back(prefix + "total", "all");
  return out;
}

// Story missions in their order, then challenges by name; the funnel's steps of each.
std::string funnelBlock(const std::vector<SessionRecord>& records) {
  // This order is used for the chart's series, the table's headings and its cells, so the three
  // agree.
  static const char* steps[] = {"offered", "started", "completed", "failed", "skipped"};
  std::map<std::string, std::map<std::string, int>> sum;
  // A set of players, so someone who completes the same course in three sessions counts once here,
  // while `sum` adds up all the completions.
  std::map<std::string, std::set<int>> players;
  for (const SessionRecord& r : records)
    for (const auto& [thing, counts] : r.funnel) {
      for (const auto& [step, n] : counts) sum[thing][step] += n;
      if (counts.count("completed")) players[thing].insert(r.plan.player);
    }
  std::vector<std::string> things;
  // The map yields the names in byte order. The stable sort below keeps that order between equal
  // keys, which is what leaves the challenges sorted by name.
  for (const auto& [thing, c] : sum) things.push_back(thing);
  // "story 10" after "story 9": by the number, then by name.
  std::stable_sort(things.begin(), things.end(), [](const std::string& x, const std::string& y) {
    // Pairs compare by their first member, then the second. A name starting "story 9" gives {0,
    // 9}, one starting "story 10" gives {0, 10} and a challenge gives {1, 0}. Byte order alone
    // would put 10 before 9. The 6 skips "story ", and atoi() stops at the first character that is
    // not a digit.
    auto key = [](const std::string& t) {
      bool story = t.rfind("story ", 0) == 0;
      return std::pair{story ? 0 : 1, story ? std::atoi(t.c_str() + 6) : 0};
    };
    return key(x) < key(y);
  });
  svg::BarChart c{"Story missions and challenges: where players stall", "times over the whole run, all players", things,
                  {}};
  for (const char* step : steps) {
    svg::Series s{step, {}, {}, {}};
    // operator[] yields 0 for a step that was never counted, so each series has one value for each
    // entry of `things`, in the same order.
    for (const std::string& t : things) s.values.push_back(sum[t][step]);
    c.series.push_back(std::move(s));
  }
  std::string table = "<table><tr><th>mission or challenge</th>";
  for (const char* step : steps) table += "<th>" + std::string(step) + "</th>";
  table += "<th>players who completed it</th></tr>\n";
  for (const std::string& t : things) {
    table += "<tr><td>" + escape(t) + "</td>";
    for (const char* step : steps) table += "<td class=\"n\">" + std::to_string(sum[t][step]) + "</td>";
    // Where nobody completed it, operator[] makes an empty set and the cell shows 0.
    table += "<td class=\"n\">" + std::to_string(players[t].size()) + "</td></tr>\n";
  }
  return chartDiv("funnel", svg::barChart(c)) + table + "</table>\n" +
         "<p class=\"note\">Offered: a story call rang or a challenge's offer showed. Started: the player took the "
         "call, or the course's clock started. Completed: its complete panel. Failed: a course that failed or ran "
         "out of time; a story mission started and not completed by the end of its session. Skipped: a call or an "
         "offer declined, or a story mission the game skipped.</p>\n";
}

// The realised mix of the city's time against the model's weights.
std::string mixBlock(const Json& summary, const std::vector<SessionRecord>& records) {
  // "menus" is left out because it is time outside the city. As both the sum and the shares below
  // run over these four only, the realised shares add up to 100 whenever there was time in the
  // city.
  static const char* city[] = {"freeDriving", "challenges", "storyMissions", "hunting"};
  // The model's weights as shares of the city's time; for segments, each segment's by its share.
  const Json& player = summary.at("options").at("player");
  // Each entry is a part of the population and its activity weights. The pointers lead into
  // `summary`, which has to outlive them.
  std::vector<std::pair<double, const Json*>> mixes;
  if (player.contains("segments")) {
    for (const Json& seg : player.at("segments"))
      mixes.emplace_back(seg.at("share").get<double>(), &seg.at("model").at("city"));
  } else {
    // Without segments, the one model stands for the whole population, hence a share of 1.
    mixes.emplace_back(1.0, &player.at("city"));
  }
  std::map<std::string, double> weightShare;
  for (const auto& [share, mix] : mixes) {
    // Weights are relative within their own mix, so each mix is brought to a total of 1 before its
    // share is applied. With shares 0.6 and 0.4, and an activity weighing 3 of 4 in the first and
    // 1 of 4 in the second, the result is 45 + 10 = 55%.
    double total = 0;
    for (const auto& [a, w] : mix->items()) total += w.get<double>();
    // A mix whose weights add up to zero contributes nothing, which also avoids a division by
    // zero.
    for (const auto& [a, w] : mix->items())
      if (total > 0) weightShare[a] += share * w.get<double>() / total * 100;
  }
  std::map<std::string, double> seconds;
  double inCity = 0;
  // Seconds are pooled over all sessions before any share is taken, so a long session weighs more
  // than a short one. An activity absent from a record adds nothing.
  for (const SessionRecord& r : records)
    for (const char* a : city)
      if (auto it = r.seconds.find(a); it != r.seconds.end()) {
        seconds[a] += it->second;
        inCity += it->second;
      }
  svg::BarChart c{"Time in the city by activity: the model's weights against what was played",
                  "share of the time in the city (%)", {}, {}};
  svg::Series want{"weight in the player model", {}, {}, {}}, got{"realised, as the game's state shows it", {}, {}, {}};
  std::string table = "<table><tr><th>activity</th><th>weight (%)</th><th>realised (%)</th><th>hours played</th></tr>\n";
  for (const char* a : city) {
    // An activity the model does not name reads as weight 0 and still gets its bar and row.
    const double w = weightShare[a];
    // The test keeps a run that never reached the city from dividing by zero. For example, 1800 s
    // of 7200 s in the city gives 25%, and the table shows 0.5 hours.
    const double g = inCity > 0 ? seconds[a] / inCity * 100 : 0;
    c.categories.push_back(activityName(a));
    want.values.push_back(w);
    got.values.push_back(g);
    table += "<tr><td>" + escape(activityName(a)) + "</td><td class=\"n\">" + shown(w) + "</td><td class=\"n\">" +
             shown(g) + "</td><td class=\"n\">" + shown(seconds[a] / 3600) + "</td></tr>\n";
  }
  c.series = {want, got};
  return chartDiv("activity mix", svg::barChart(c)) + table + "</table>\n";
}

// A figure with its interval, as a cell shows it: "0.42 (0.35 to 0.49)".
std::string withInterval(const Json& f) {
  return shown(f.at("mean").get<double>()) + " (" + shown(f.at("low").get<double>()) + " to " +
         shown(f.at("high").get<double>()) + ")";
}

// Retention by day since install, ARPDAU and revenue per install, overall and by segment.
std::string stayBlock(const Json& summary, const std::string& money) {
  // The summary itself serves as the first row, because it holds the same keys as each segment's
  // object: players, retention, arpdau, revenuePerInstall and retentionByDay. The pointers lead
  // into `summary`.
  std::vector<std::pair<std::string, const Json*>> rows{{"all players", &summary}};
  const Json& segments = summary.at("segments");
  // A single segment would only repeat the row of all players.
  if (segments.size() > 1)
    for (const auto& [name, f] : segments.items()) rows.emplace_back("segment " + name, &f);
  std::vector<std::string> named;
  // The retention columns come from the whole population. A segment that lacks one of these days
  // gets an empty cell, so the columns still line up.
  for (const auto& [k, v] : summary.at("retention").items()) named.push_back(k);
  std::string table = "<table><tr><th></th><th>players</th>";
  for (const std::string& d : named) table += "<th>retention " + escape(d) + "</th>";
  table += "<th>ARPDAU (" + escape(money) + ")</th><th>revenue per install (" + escape(money) + ")</th></tr>\n";
  const std::size_t days = summary.at("retentionByDay").size();
  svg::LineChart c{"Retention by day since install", "day since install", "share of the players who played that day",
                   {}, {}};
  // Labels start at D1 because the day of install is day 0 and is not among the points. Three
  // points give D1 to D3, which are the run's days 2 to 4.
  for (std::size_t n = 1; n <= days; ++n) c.xLabels.push_back("D" + std::to_string(n));
  for (const auto& [name, f] : rows) {
    const int players = f->at("players").get<int>();
    table += "<tr><td>" + escape(name) + "</td><td class=\"n\">" + std::to_string(players) + "</td>";
    for (const std::string& d : named)
      table += "<td class=\"n\">" + (f->at("retention").contains(d) ? withInterval(f->at("retention").at(d)) : "") +
               "</td>";
    table += "<td class=\"n\">" + withInterval(f->at("arpdau")) + "</td><td class=\"n\">" +
             withInterval(f->at("revenuePerInstall")) + "</td></tr>\n";
    // Each table row also becomes a line of the chart, with the interval as its band.
    svg::Series s{name, {}, {}, {}};
    for (const auto& point : f->at("retentionByDay")) {
      s.values.push_back(point.at("mean").get<double>());
      s.low.push_back(point.at("low").get<double>());
      s.high.push_back(point.at("high").get<double>());
    }
    c.series.push_back(std::move(s));
  }
  std::string h = table + "</table>\n";
  // With no retention points there is no axis to draw on, so the table stands alone.
  if (days > 0) h += chartDiv("retention", svg::lineChart(c));
  return h +
         "<p class=\"note\">Retention on day n since install is the share of the players who played on the run's day "
         "n + 1 (every player installs on day 1, and one who does not come back is gone), with a 95% Wilson "
         "interval; the band is that interval. ARPDAU is the revenue over the days players were active, with the 95% "
         "interval of a ratio estimator over players. Revenue per install is each player's revenue up to the run's "
         "last day, not extrapolated, with a 95% Student t interval. Day-by-day figures below are over the players "
         "who played that day.</p>\n";
}

}  // namespace

// Puts the page together from the blocks above, in reading order. `summary` and `records` must
// come from the same run, as the mix and the funnel are counted from the records while the other
// figures are read ready-made. A key missing from the summary makes at() throw, and no page
// results.
std::string reportHtml(const Json& summary, const std::vector<SessionRecord>& records,
                       const std::vector<std::string>& replayCommands) {
  const Json& o = summary.at("options");
  const Json& totals = summary.at("totals");
  // Only the currency is used, as a label; no revenue is worked out again here. If the options'
  // value does not parse, the default object's currency stands and the error text is dropped.
  Ecpm ecpm;
  std::string error;
  if (auto e = parseEcpm(o.at("ecpm"), "options", error)) ecpm = *e;
  const std::string money = ecpm.currency;
  std::string h = "<h1>citydrive simulation: " + std::to_string(summary.at("players").get<int>()) + " players, " +
                  std::to_string(o.at("days").get<int>()) + " days, seed " +
                  std::to_string(o.at("seed").get<uint64_t>()) + "</h1>\n<p>" +
                  std::to_string(summary.at("sessions").get<int>()) + " sessions, " +
                  std::to_string(summary.at("failed").size()) +
                  " failed. Coins are the game's coins; revenue is in " + escape(money) +
                  ", estimated from the eCPM of each ad format and network (its values are under Parameters). "
                  "Intervals are 95% Student t intervals of the mean over the players.</p>\n";

  h += "<h2>Players who stay</h2>\n" + stayBlock(summary, money);
  h += "<h2>The whole run, per player</h2>\n";
  h += totalsBlock(totals, "Coins earned by source", "coins", totalsWith(totals, "earned."));
  h += totalsBlock(totals, "Coins spent by sink", "coins", totalsWith(totals, "spent."));
  h += totalsBlock(totals, "Ads opened by format", "ads", totalsWith(totals, "ads."));
  // Splits by network pass false, so a total is shown only in the splits by format.
  h += totalsBlock(totals, "Ads opened by network", "ads", totalsWith(totals, "adsByNetwork.", false));
  h += totalsBlock(totals, "Revenue by format", money, totalsWith(totals, "revenue."));
  h += totalsBlock(totals, "Revenue by network", money, totalsWith(totals, "revenueByNetwork.", false));
  h += totalsBlock(totals, "Repairs and refuels, by how they were paid", "times",
                   totalsWith(totals, "fixes.", false));
  // Minutes, kilometres, coins and counts have no common axis, so this block is a table without a
  // chart, and its unit is empty because only the chart would show it.
  h += totalsBlock(totals, "Play", "",
                   {{"minutesPlayed", "minutes played"}, {"kmDriven", "km driven"}, {"coinsHeld", "coins held at the end"},
                    {"offersShown", "rewarded offers shown"}, {"offersTaken", "rewarded offers taken"}},
                   false);

  h += "<h2>The activity mix</h2>\n" + mixBlock(summary, records);
  // Time per activity on each day, "menus" included this time, since these are minutes and not
  // shares of the time in the city. The list is built in place to pair each key, such as
  // "minutesIn.hunting", with its readable name.
  h += daily(summary, "Minutes per player in each activity, by day", "minutes (mean per player active that day)",
             [] {
               std::vector<std::pair<std::string, std::string>> v;
               for (const char* a : {"freeDriving", "challenges", "storyMissions", "hunting", "menus"})
                 v.emplace_back("minutesIn." + std::string(a), activityName(a));
               return v;
             }());

  h += "<h2>Story missions and challenges</h2>\n" + funnelBlock(records);

  h += "<h2>Day by day</h2>\n";
  // The only daily chart with a band: the line is the median player's coins, so a few rich players
  // do not pull it up as they would a mean.
  h += daily(summary, "Coins held at the end of each day", "coins (median; band: p10 to p90)",
             {{"coinsHeld", "coins held"}}, true);
  // The names are gathered over all days first, then given their prefix back as keys. A source
  // missing on a day is drawn as 0 for that day.
  h += daily(summary, "Coins earned per day by source", "coins (mean per player active that day)",
             prefixed(dailyNamesWith(summary, "earned."), "earned."));
  h += daily(summary, "Coins spent per day by sink", "coins (mean per player active that day)",
             prefixed(dailyNamesWith(summary, "spent."), "spent."));
  h += daily(summary, "Ads opened per minute of play, by format", "ads per minute (mean per player active that day)",
             prefixed(dailyNamesWith(summary, "adsPerMinute."), "adsPerMinute."));
  // A day without this figure is drawn as 0 too, as daily() does not tell a missing figure from a
  // rate of zero.
  h += daily(summary, "Rewarded-offer take rate", "offers taken / shown (mean over players offered one)",
             {{"takeRate", "taken / shown"}});
  {
    // These pairs are not made by prefixed(), because the label is the car's name and not the rest
    // of the key.
    std::vector<std::pair<std::string, std::string>> cars;
    for (const std::string& n : dailyNamesWith(summary, "carUnlocked.")) cars.emplace_back("carUnlocked." + n, carName(n));
    h += daily(summary, "Share of players who have unlocked each car", "share of players (0 to 1)", cars);
  }
  h += daily(summary, "Revenue per player per day, by format", money + " (mean per player active that day)",
             prefixed(dailyNamesWith(summary, "revenue."), "revenue."));
  h += daily(summary, "Revenue per player per day, by network", money + " (mean per player active that day)",
             prefixed(dailyNamesWith(summary, "revenueByNetwork."), "revenueByNetwork."));

  // The options can hold free text, so the dump is escaped even inside <pre>, which keeps its line
  // breaks and indentation but not its markup characters.
  h += "<h2>Parameters</h2>\n<pre>" + escape(o.dump(2)) + "</pre>\n";
  h += "<h2>Failed sessions</h2>\n";
  // The list of commands decides between "None." and the table, so it must hold one command for
  // each failed record, in the order of `records`.
  if (replayCommands.empty()) {
    h += "<p>None.</p>\n";
  } else {
    h += "<table><tr><th>player</th><th>day</th><th>session</th><th>seed</th><th>outcome</th><th>replay</th></tr>\n";
    // Counts failed records only, as that is how the commands are numbered: if the second and the
    // fourth record failed, they take commands 0 and 1. A record beyond the end of the list gets
    // an empty replay cell.
    std::size_t i = 0;
    for (const SessionRecord& r : records) {
      if (!r.failed()) continue;
      h += "<tr><td>" + std::to_string(r.plan.player) + "</td><td>" + std::to_string(r.plan.day) + "</td><td>" +
           std::to_string(r.plan.session) + "</td><td>" + std::to_string(r.plan.seed) + "</td><td>" +
           escape(r.outcome) + "</td><td><code>" + escape(i < replayCommands.size() ? replayCommands[i] : "") +
           "</code></td></tr>\n";
      // Has to stay after the skip of the sessions that did not fail, or the commands would slide
      // to the wrong rows.
      ++i;
    }
    h += "</table>\n";
  }
  return page("citydrive simulation", h);
}

// Lays out a finished comparison; the changes, intervals, p and q are read from `d` and not worked
// out here. "a" and "b" may be missing and then show as empty, while the other keys are required,
// as at() throws without them.
std::string diffHtml(const Json& d) {
  std::string h = "<h1>citydrive simulation: B against A</h1>\n<p>A: <code>" + escape(d.value("a", "")) +
                  "</code><br>B: <code>" + escape(d.value("b", "")) + "</code></p>\n";
  h += "<h2>What differs between A and B</h2>\n";
  if (d.at("differingOptions").empty()) {
    h += "<p>No option differs.</p>\n";
  } else {
    h += "<table><tr><th>option</th><th>A</th><th>B</th></tr>\n";
    // Values are shown as JSON, so a text keeps its quotes and "1" can be told from 1.
    for (const auto& o : d.at("differingOptions"))
      h += "<tr><td>" + escape(o.at("option").get<std::string>()) + "</td><td>" + escape(o.at("a").dump()) +
           "</td><td>" + escape(o.at("b").dump()) + "</td></tr>\n";
    h += "</table>\n";
  }
  // Zero selects the fixed heading; any other count shows the verdict that came with the
  // comparison.
  const int differing = d.at("figuresDiffering").get<int>();
  h += "<h2>" + escape(differing ? d.at("verdict").get<std::string>() : "No difference found") + "</h2>\n";
  h += "<p>Comparison: " + escape(d.at("method").get<std::string>()) + ". " +
       escape(d.at("falseDiscoveryControl").get<std::string>()) + ": a figure differs when its adjusted p (q) is at most "
       "0.05, so among the figures marked, about 5% or fewer are expected to be noise. " +
       std::to_string(d.at("figuresCompared").get<int>()) + " figures compared; " +
       std::to_string(d.at("leftOutZeroOnBothSides").get<int>()) + " that are zero on both sides are left out.</p>\n";

  // A chart per figure that changed: its change over the whole run and on each day, with intervals.
  std::map<std::string, std::vector<const Json*>> byFigure;
  // Keeps the figures in the order they are first met, which the map loses by sorting them by
  // name. "totals" is read before "days", so a figure's whole-run bar comes ahead of its daily
  // ones.
  std::vector<std::string> order;
  for (const char* part : {"totals", "days"})
    for (const auto& r : d.at(part)) {
      const std::string f = r.at("figure").get<std::string>();
      // This test must come before the next line, whose operator[] creates the entry; the other
      // way round, `order` would stay empty and no chart would be drawn.
      if (!byFigure.count(f)) order.push_back(f);
      byFigure[f].push_back(&r);
    }
  for (const std::string& f : order) {
    // One differing row is enough to chart the figure with all its rows. A figure that differs on
    // day 3 alone still shows its whole run and its other days, for comparison.
    bool changed = false;
    for (const Json* r : byFigure[f]) changed = changed || r->at("differs").get<bool>();
    if (!changed) continue;
    svg::BarChart c{f + ": B minus A", "change in " + f + " (B minus A; whiskers: 95% interval)", {}, {}};
    svg::Series s{"B minus A", {}, {}, {}};
    for (const Json* r : byFigure[f]) {
      // Rows from "totals" carry no day, and that is how the two kinds are told apart here.
      c.categories.push_back(r->contains("day") ? "day " + std::to_string(r->at("day").get<int>()) + " (per player)"
                                                : std::string("whole run (per player)"));
      s.values.push_back(r->at("change").get<double>());
      s.low.push_back(r->at("low").get<double>());
      s.high.push_back(r->at("high").get<double>());
    }
    c.series.push_back(std::move(s));
    h += chartDiv(f, svg::barChart(c));
  }

  // Serves both tables. `days` adds a leading column to the heading and to each row, 9 columns
  // instead of 8, so the two places must change together.
  auto table = [](const Json& rows, bool days) {
    std::string t = std::string("<table><tr>") + (days ? "<th>day</th>" : "") +
                    "<th>figure</th><th>A</th><th>B</th><th>B minus A</th><th>95% interval</th><th>p</th><th>q</th>"
                    "<th></th></tr>\n";
    for (const auto& r : rows) {
      // A differing row is marked twice, by its background and by a word in the last cell, so the
      // mark does not depend on colour.
      const bool differs = r.at("differs").get<bool>();
      t += std::string("<tr") + (differs ? " class=\"differs\"" : "") + ">" +
           (days ? "<td>" + std::to_string(r.at("day").get<int>()) + "</td>" : "") + "<td>" +
           escape(r.at("figure").get<std::string>()) + "</td><td class=\"n\">" + shown(r.at("a").get<double>()) +
           "</td><td class=\"n\">" + shown(r.at("b").get<double>()) + "</td><td class=\"n\">" +
           shown(r.at("change").get<double>()) + "</td><td class=\"n\">" + shown(r.at("low").get<double>()) + " to " +
           shown(r.at("high").get<double>()) + "</td><td class=\"n\">" + shown(r.at("p").get<double>()) +
           "</td><td class=\"n\">" + shown(r.at("q").get<double>()) + "</td><td>" + (differs ? "differs" : "") +
           "</td></tr>\n";
    }
    return t + "</table>\n";
  };
  h += "<h2>The whole run, per player</h2>\n" + table(d.at("totals"), false);
  h += "<h2>Day by day, per player</h2>\n" + table(d.at("days"), true);
  h += "<h2>Options of A</h2><pre>" + escape(d.at("optionsA").dump(2)) + "</pre>\n";
  h += "<h2>Options of B</h2><pre>" + escape(d.at("optionsB").dump(2)) + "</pre>\n";
  return page("citydrive simulation: B against A", h);
}

}  // namespace cd::sim

namespace cd::sim {

namespace {

// A figure's unit, as a sweep's chart titles its y axis.
std::string figureUnit(const std::string& figure, const Json& options) {
  // A segment's figure is in the unit of the population's.
  if (figure.rfind("segments.", 0) == 0) {
    // The 9 is the length of "segments.", so the search finds the dot after the segment's name:
    // "segments.x.revenue.total" is looked up again as "revenue.total". Without a second dot the
    // name goes through the tests below as it is.
    const std::size_t dot = figure.find('.', 9);
    if (dot != std::string::npos) return figureUnit(figure.substr(dot + 1), options);
  }
  const std::string currency = options.at("ecpm").value("currency", "USD");
  // Prefixes ending in a dot match one family only, while "revenue" without a dot also covers
  // "revenueByNetwork." and "revenuePerInstall".
  auto starts = [&](const char* p) { return figure.rfind(p, 0) == 0; };
  if (starts("retention.")) return "share of the players";
  if (figure == "arpdau") return currency + " per daily active player";
  if (starts("revenue")) return currency + " per player";
  if (starts("minutes")) return "minutes per player";
  if (figure == "kmDriven") return "km per player";
  if (starts("earned.") || starts("spent.") || figure == "coinsHeld") return "coins per player";
  if (starts("ads") || starts("fixes.") || starts("tried.") || starts("won.") || starts("funnel.") ||
      starts("offers") || figure == "sessions" || figure == "failedSessions")
    return "count per player";
  // A figure that matches nothing is labelled with its own name, so the axis is never blank for
  // want of a unit.
  return figure;
}

// A varied value as the page shows it.
std::string valueShown(const Json& v) { return v.is_number_float() ? shown(v.get<double>()) : v.dump(); }

// Gives the same text as withInterval(), so a change of format has to be made in both to keep the
// pages alike.
std::string interval(const Json& f) {
  return shown(f.at("mean").get<double>()) + " (" + shown(f.at("low").get<double>()) + " to " +
         shown(f.at("high").get<double>()) + ")";
}

}  // namespace

// Charts each listed figure when one or two options were varied, writes it as a table when there
// are more, and ends with a table of all points. The charts rely on the order of `points`: a full
// grid in which the last varied option changes fastest.
std::string sweepHtml(const Json& s) {
  const Json& vary = s.at("vary");
  const Json& points = s.at("points");
  const Json& options = s.at("options");
  std::string h = "<h1>citydrive simulation sweep</h1>\n";
  h += "<h2>Parameters</h2>\n<table><tr><th>varied</th><th>from:to:step</th><th>values</th></tr>\n";
  for (const auto& v : vary) {
    std::string values;
    for (const auto& x : v.at("values")) values += (values.empty() ? "" : ", ") + valueShown(x);
    h += "<tr><td>" + escape(v.at("name").get<std::string>()) + "</td><td>" + escape(v.at("range").get<std::string>()) +
         "</td><td>" + escape(values) + "</td></tr>\n";
  }
  std::string seeds;
  for (const auto& k : s.at("seeds")) seeds += (seeds.empty() ? "" : ", ") + k.dump();
  // Picks the singular for exactly 1: "1 day", but "3 days".
  auto counted = [](const Json& n, const char* one, const char* many) { return n.dump() + " " + (n == 1 ? one : many); };
  h += "</table>\n<p>Each point: " + counted(options.at("players"), "player", "players") + " over " +
       counted(options.at("days"), "day", "days") + ", played with " + (s.at("seeds").size() == 1 ? "seed " : "seeds ") +
       escape(seeds) + ". Intervals: " + escape(s.at("intervalMethod").get<std::string>()) +
       ". Every other option is the run's own (<code>summary.json</code> holds them all).</p>\n";

  // Null means the point's runs do not have the figure. The pointer leads into `s`.
  auto figureOf = [&](const Json& point, const std::string& f) -> const Json* {
    const Json& figures = point.at("figures");
    return figures.contains(f) ? &figures.at(f) : nullptr;
  };
  // A point stores its values by option name, so position `i` in `vary` is turned into a name
  // first. This keeps the cells in the order of the headings.
  auto valueOf = [&](const Json& point, std::size_t i) {
    return valueShown(point.at("values").at(vary[i].at("name").get<std::string>()));
  };
  for (const auto& figureJson : s.at("figuresCharted")) {
    const std::string f = figureJson.get<std::string>();
    h += "<h2>" + escape(f) + "</h2>\n";
    // Once this holds, the code below may use figureOf() without testing for null. A figure that
    // some points lack gets a remark instead of a chart with holes.
    const bool everywhere = std::all_of(points.begin(), points.end(), [&](const Json& p) { return figureOf(p, f); });
    if (!everywhere) {
      h += "<p class=\"note\">Not a figure of every point's runs.</p>\n";
      continue;
    }
    // A chart has room for one option on its axis and one as separate lines; from three options
    // on, the table further down is used.
    if (vary.size() <= 2) {
      // The first name on x; with two, a line for each value of the second.
      const std::string xName = vary[0].at("name").get<std::string>();
      svg::LineChart c{f + " against " + xName + " (mean; band: 95% interval)", xName, figureUnit(f, options), {}, {}};
      for (const auto& x : vary[0].at("values")) c.xLabels.push_back(valueShown(x));
      // With one option there is a single line, and the value 1 lets the index below work for both
      // cases.
      const std::size_t lines = vary.size() == 2 ? vary[1].at("values").size() : 1;
      for (std::size_t l = 0; l < lines; ++l) {
        svg::Series series{vary.size() == 2 ? vary[1].at("name").get<std::string>() + " = " + valueShown(vary[1].at("values")[l])
                                            : f,
                           {}, {}, {}};
        for (std::size_t x = 0; x < c.xLabels.size(); ++x) {
          // The points of one x value lie next to each other, one for each line. With 3 lines, x =
          // 2 and l = 1 gives point 2 * 3 + 1 = 7.
          const Json& e = *figureOf(points[x * lines + l], f);
          series.values.push_back(e.at("mean").get<double>());
          series.low.push_back(e.at("low").get<double>());
          series.high.push_back(e.at("high").get<double>());
        }
        c.series.push_back(std::move(series));
      }
      h += chartDiv(f, svg::lineChart(c));
      continue;
    }
    h += "<table><tr>";
    for (const auto& v : vary) h += "<th>" + escape(v.at("name").get<std::string>()) + "</th>";
    h += "<th>" + escape(f) + ": mean (95% interval)</th></tr>\n";
    for (const auto& p : points) {
      h += "<tr>";
      for (std::size_t i = 0; i < vary.size(); ++i) h += "<td class=\"n\">" + escape(valueOf(p, i)) + "</td>";
      h += "<td class=\"n\">" + escape(interval(*figureOf(p, f))) + "</td></tr>\n";
    }
    h += "</table>\n";
  }

  h += "<h2>Every point</h2>\n<table><tr><th>point</th>";
  for (const auto& v : vary) h += "<th>" + escape(v.at("name").get<std::string>()) + "</th>";
  for (const auto& f : s.at("figuresCharted")) h += "<th>" + escape(f.get<std::string>()) + "</th>";
  h += "<th>runs</th></tr>\n";
  for (const auto& p : points) {
    h += "<tr><td class=\"n\">" + p.at("point").dump() + "</td>";
    for (std::size_t i = 0; i < vary.size(); ++i) h += "<td class=\"n\">" + escape(valueOf(p, i)) + "</td>";
    for (const auto& f : s.at("figuresCharted")) {
      // Unlike the charts, this table takes in figures that only some points have, so null is
      // expected and leaves the cell empty.
      const Json* e = figureOf(p, f.get<std::string>());
      h += "<td class=\"n\">" + (e ? escape(interval(*e)) : std::string("")) + "</td>";
    }
    std::string runs;
    for (const auto& r : p.at("runs")) {
      // The link is relative to the page, so the run folders must stay beside it. Its label is
      // what follows the last '-'. In a name without one, rfind() gives npos, npos + 1 wraps to 0
      // and the whole name is shown.
      const std::string folder = r.get<std::string>();
      runs += "<a href=\"" + escape(folder) + "/report.html\">" + escape(folder.substr(folder.rfind('-') + 1)) + "</a> ";
    }
    h += "<td>" + runs + "</td></tr>\n";
  }
  h += "</table>\n<p class=\"note\">Every figure of every point is in <code>summary.json</code>; each run is a run "
       "folder of its own under <code>points/</code>, for <code>citydrive simulate diff</code> and "
       "<code>--replay --from</code>.</p>\n";
  return page("citydrive simulation sweep", h);
}

}  // namespace cd::sim
