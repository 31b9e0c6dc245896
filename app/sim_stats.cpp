#include "sim_stats.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace cd::sim {

namespace {

double rounded(double v) { return std::round(v * 10000) / 10000; }

constexpr const char* kCityActivities[] = {"freeDriving", "challenges", "storyMissions", "hunting"};
constexpr const char* kActivities[] = {"freeDriving", "challenges", "storyMissions", "hunting", "menus"};

}  // namespace

DailyFigures perPlayerDaily(const Json& options, const std::vector<SessionRecord>& records) {
  int days = options.at("days").get<int>();
  Ecpm ecpm;
  std::string error;
  if (auto e = parseEcpm(options.at("ecpm"), "options", error)) ecpm = *e;
  // Players that have records, in order; names of sources, sinks, formats and cars seen anywhere.
  std::set<int> players;
  std::set<std::string> sources, sinks, formats{"banner", "interstitial", "rewarded", "rewarded-interstitial",
                                                "app-open"};
  std::set<int> cars;
  std::set<std::string> networks;
  for (const SessionRecord& r : records) {
    players.insert(r.plan.player);
    for (const auto& [format, nets] : r.ads)
      for (const auto& [n, count] : nets) networks.insert(n);
    for (const auto& [k, v] : r.earned) sources.insert(k);
    for (const auto& [k, v] : r.spent) sinks.insert(k);
    for (int c : r.carsUnlocked) cars.insert(c);
  }
  DailyFigures out(static_cast<std::size_t>(days));
  // Each player's sessions by day, so every record is read once.
  std::map<std::pair<int, int>, std::vector<const SessionRecord*>> byPlayerDay;
  for (const SessionRecord& r : records) byPlayerDay[{r.plan.player, r.plan.day}].push_back(&r);
  static const std::vector<const SessionRecord*> none;
  for (int p : players) {
    int held = 0;
    std::set<int> unlocked;
    for (int day = 1; day <= days; ++day) {
      std::map<std::string, double> f;
      double minutes = 0, shown = 0, taken = 0;
      std::map<std::string, double> adsOf, secondsIn;
      auto sessions = byPlayerDay.find({p, day});
      for (const SessionRecord* session : sessions == byPlayerDay.end() ? none : sessions->second) {
        const SessionRecord& r = *session;
        held = r.coinsEnd;
        minutes += r.minutesPlayed;
        f["kmDriven"] += r.kmDriven;
        for (const auto& [k, v] : r.earned) f["earned." + k] += v;
        for (const auto& [k, v] : r.spent) f["spent." + k] += v;
        for (const auto& [format, nets] : r.ads)
          for (const auto& [net, n] : nets) {
            adsOf[format] += n;
            f["revenue." + format] += n * ecpm.of(format, net) / 1000.0;
            f["revenueByNetwork." + net] += n * ecpm.of(format, net) / 1000.0;
            f["adsByNetwork." + net] += n;
          }
        shown += r.offersShown;
        taken += r.offersTaken;
        for (int c : r.carsUnlocked) unlocked.insert(c);
        for (const auto& [a, t] : r.seconds) secondsIn[a] += t;
        if (r.failed()) f["failedSessions"] += 1;
      }
      f["coinsHeld"] = held;
      f["minutesPlayed"] = minutes;
      f["kmDriven"] += 0;
      double revenue = 0;
      for (const std::string& s : sources) f["earned." + s] += 0;
      for (const std::string& s : sinks) f["spent." + s] += 0;
      for (const std::string& fm : formats) {
        f["adsPerMinute." + fm] = minutes > 0 ? adsOf[fm] / minutes : 0;
        revenue += f["revenue." + fm];
      }
      f["revenue.total"] = revenue;
      f["failedSessions"] += 0;
      // Minutes in each activity, and each city activity's share of the time in the city.
      double city = 0;
      for (const char* a : kCityActivities) city += secondsIn[a];
      for (const char* a : kActivities) f["minutesIn." + std::string(a)] = secondsIn[a] / 60;
      for (const std::string& n : networks) {
        f["revenueByNetwork." + n] += 0;
        f["adsByNetwork." + n] += 0;
      }
      for (int c : cars) f["carUnlocked." + std::to_string(c)] = unlocked.count(c) ? 1 : 0;
      auto& day_ = out[static_cast<std::size_t>(day - 1)];
      for (const auto& [k, v] : f) day_[k].push_back(v);
      // The take rate exists only for players who were offered something that day.
      if (shown > 0) day_["takeRate"].push_back(taken / shown);
      // So does the mix, for players who were in the city that day.
      if (city > 0)
        for (const char* a : kCityActivities) day_["cityShare." + std::string(a)].push_back(secondsIn[a] / city);
    }
  }
  return out;
}

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line break (RFC 4180).
std::string csvField(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string o = "\"";
  for (char c : v) o += c == '"' ? std::string("\"\"") : std::string(1, c);
  return o + "\"";
}

}  // namespace

std::string sessionsCsv(const std::vector<SessionRecord>& records) {
  // The columns every run has, then those named by what the run saw, each group in name order.
  std::set<std::string> earned, spent, ads, activities, funnel;
  for (const SessionRecord& r : records) {
    for (const auto& [k, v] : r.earned) earned.insert(k);
    for (const auto& [k, v] : r.spent) spent.insert(k);
    for (const auto& [format, nets] : r.ads)
      for (const auto& [net, n] : nets) ads.insert(format + "." + net);
    for (const auto& [a, tw] : r.activities) activities.insert(a);
    for (const auto& [thing, steps] : r.funnel)
      for (const auto& [step, n] : steps) funnel.insert(thing + "." + step);
  }
  std::vector<std::string> header{"player",     "day",        "session",     "seed",        "clock",
                                  "minutesPlanned", "minutesPlayed", "kmDriven", "coinsStart", "coinsEnd",
                                  "offersShown", "offersTaken"};
  for (const std::string& k : earned) header.push_back("earned." + k);
  for (const std::string& k : spent) header.push_back("spent." + k);
  for (const std::string& k : ads) header.push_back("ads." + k);
  for (const std::string& a : activities) {
    header.push_back("tried." + a);
    header.push_back("won." + a);
  }
  for (const char* a : kActivities) header.push_back("seconds." + std::string(a));
  for (const std::string& k : funnel) header.push_back("funnel." + k);
  header.push_back("carsUnlocked");
  header.push_back("outcome");

  std::string out;
  for (std::size_t i = 0; i < header.size(); ++i) out += (i ? "," : "") + csvField(header[i]);
  out += "\n";
  for (const SessionRecord& r : records) {
    // Every value as sessions.jsonl writes it, so the two read the same.
    const Json j = r.toJson();
    std::vector<std::string> row;
    for (const char* k : {"player", "day", "session", "seed", "clock", "minutesPlanned", "minutesPlayed", "kmDriven",
                          "coinsStart", "coinsEnd", "offersShown", "offersTaken"})
      row.push_back(j.at(k).is_string() ? j.at(k).get<std::string>() : j.at(k).dump());
    auto count = [](const Json& o, const std::string& key) { return o.contains(key) ? o.at(key).dump() : "0"; };
    for (const std::string& k : earned) row.push_back(count(j.at("earned"), k));
    for (const std::string& k : spent) row.push_back(count(j.at("spent"), k));
    for (const std::string& k : ads) {
      const auto dot = k.find('.');
      const Json& byFormat = j.at("ads");
      const std::string format = k.substr(0, dot);
      row.push_back(byFormat.contains(format) ? count(byFormat.at(format), k.substr(dot + 1)) : "0");
    }
    for (const std::string& a : activities) {
      const Json& acts = j.at("activities");
      row.push_back(acts.contains(a) ? acts.at(a).at("tried").dump() : "0");
      row.push_back(acts.contains(a) ? acts.at(a).at("won").dump() : "0");
    }
    for (const char* a : kActivities) row.push_back(count(j.at("seconds"), a));
    for (const std::string& k : funnel) {
      const auto dot = k.rfind('.');
      const Json& steps = j.at("funnel");
      const std::string thing = k.substr(0, dot);
      row.push_back(steps.contains(thing) ? count(steps.at(thing), k.substr(dot + 1)) : "0");
    }
    std::string cars;
    for (int c : r.carsUnlocked) cars += (cars.empty() ? "" : " ") + std::to_string(c);
    row.push_back(cars);
    row.push_back(r.outcome);
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + csvField(row[i]);
    out += "\n";
  }
  return out;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

namespace {

double mean(const std::vector<double>& v) {
  if (v.empty()) return 0;
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

double variance(const std::vector<double>& v) {
  if (v.size() < 2) return 0;
  double m = mean(v), s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return s / static_cast<double>(v.size() - 1);
}

}  // namespace

Json summarise(const Json& options, const std::vector<SessionRecord>& records) {
  DailyFigures daily = perPlayerDaily(options, records);
  Json days = Json::array();
  for (std::size_t d = 0; d < daily.size(); ++d) {
    Json figures = Json::object();
    for (const auto& [name, values] : daily[d])
      figures[name] = Json{{"mean", rounded(mean(values))},
                           {"p10", rounded(percentile(values, 10))},
                           {"p50", rounded(percentile(values, 50))},
                           {"p90", rounded(percentile(values, 90))},
                           {"n", values.size()}};
    days.push_back(Json{{"day", d + 1}, {"figures", figures}});
  }
  Json failed = Json::array();
  std::set<int> players;
  for (const SessionRecord& r : records) {
    players.insert(r.plan.player);
    if (r.failed())
      failed.push_back(Json{{"player", r.plan.player}, {"day", r.plan.day}, {"session", r.plan.session},
                            {"seed", r.plan.seed}, {"outcome", r.outcome}});
  }
  return Json{{"options", options},
              {"players", players.size()},
              {"sessions", records.size()},
              {"failed", failed},
              {"days", days}};
}

Json diff(const Json& a, const std::vector<SessionRecord>& ra, const Json& b, const std::vector<SessionRecord>& rb) {
  DailyFigures da = perPlayerDaily(a.at("options"), ra), db = perPlayerDaily(b.at("options"), rb);
  Json figures = Json::array();
  for (std::size_t d = 0; d < std::max(da.size(), db.size()); ++d) {
    std::set<std::string> names;
    if (d < da.size())
      for (const auto& [k, v] : da[d]) names.insert(k);
    if (d < db.size())
      for (const auto& [k, v] : db[d]) names.insert(k);
    for (const std::string& name : names) {
      static const std::vector<double> none;
      const auto& va = d < da.size() && da[d].count(name) ? da[d].at(name) : none;
      const auto& vb = d < db.size() && db[d].count(name) ? db[d].at(name) : none;
      double ma = mean(va), mb = mean(vb);
      double se = std::sqrt((va.empty() ? 0 : variance(va) / static_cast<double>(va.size())) +
                            (vb.empty() ? 0 : variance(vb) / static_cast<double>(vb.size())));
      double change = mb - ma;
      bool significant = std::fabs(change) > 2 * se && std::fabs(change) > 1e-9;
      figures.push_back(Json{{"day", d + 1},
                             {"figure", name},
                             {"a", rounded(ma)},
                             {"b", rounded(mb)},
                             {"change", rounded(change)},
                             {"standardError", rounded(se)},
                             {"significant", significant}});
    }
  }
  return Json{{"optionsA", a.at("options")}, {"optionsB", b.at("options")}, {"figures", figures}};
}

}  // namespace cd::sim
