/*
 * Turns session records into the figures a run reports: per player and day, per player over the
 * run, retention and revenue, a CSV of the sessions, and the comparison of two runs.
 * perPlayerDaily and perPlayerTotals build lists in ascending player order; summarise condenses
 * them to means and intervals, and diff matches them index by index when both runs have the same
 * players. Zeros stand in for what a player did not do, which keeps those indexes aligned. The
 * records must be in player, day, session order, since coin balances are taken from the last one
 * read.
 */
#include "sim_stats.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace cd::sim {

namespace {

double rounded(double v) { return std::round(v * 10000) / 10000; }

// Menus are left out here, so the city shares are of time in the city alone and the four add up to
// 1.
constexpr const char* kCityActivities[] = {"freeDriving", "challenges", "storyMissions", "hunting"};
constexpr const char* kActivities[] = {"freeDriving", "challenges", "storyMissions", "hunting", "menus"};

}  // namespace

// Element d of the result is day d + 1, a map from figure name to the values of the players who
// played that day. takeRate and cityShare can have shorter lists than the rest, as they exist only
// for some of those players. Records of a day beyond the options' days are not looked up.
DailyFigures perPlayerDaily(const Json& options, const std::vector<SessionRecord>& records) {
  int days = options.at("days").get<int>();
  Ecpm ecpm;
  std::string error;
  // If the settings do not parse, the default Ecpm stays in use and the error text is dropped.
  if (auto e = parseEcpm(options.at("ecpm"), "options", error)) ecpm = *e;
  // Players that have records, in order; names of sources, sinks, formats and cars seen anywhere.
  std::set<int> players;
  // Names are gathered before any figure is made, because a player's zeros must cover what only
  // others earned, spent or saw. The five formats are named outright, so they are reported even
  // when no ad was shown.
  std::set<std::string> sources, sinks, formats{"banner", "interstitial", "rewarded", "rewarded-interstitial",
                                                "app-open"};
  std::set<int> cars;
  std::set<std::string> networks, fixes;
  for (const SessionRecord& r : records) {
    players.insert(r.plan.player);
    for (const auto& [k, n] : r.fixes) fixes.insert(k);
    for (const auto& [format, nets] : r.ads)
      for (const auto& [n, count] : nets) networks.insert(n);
    for (const auto& [k, v] : r.earned) sources.insert(k);
    for (const auto& [k, v] : r.spent) sinks.insert(k);
    for (int c : r.carsUnlocked) cars.insert(c);
  }
  DailyFigures out(static_cast<std::size_t>(days));
  // Each player's sessions by day, so every record is read once.
  std::map<std::pair<int, int>, std::vector<const SessionRecord*>> byPlayerDay;
  // The pointers stay good because records is not changed here. Within a key they keep the order
  // of records, which the coin balance below needs.
  for (const SessionRecord& r : records) byPlayerDay[{r.plan.player, r.plan.day}].push_back(&r);
  for (int p : players) {
    // Both live across the days of a player: a car unlocked on day 2 still counts on day 5, while
    // held is set anew by every session and ends as the last one's balance.
    int held = 0;
    std::set<int> unlocked;
    for (int day = 1; day <= days; ++day) {
      std::map<std::string, double> f;
      double minutes = 0, shown = 0, taken = 0;
      std::map<std::string, double> adsOf, secondsIn;
      auto sessions = byPlayerDay.find({p, day});
      // A day's figures are over the players who played that day.
      if (sessions == byPlayerDay.end()) continue;
      for (const SessionRecord* session : sessions->second) {
        const SessionRecord& r = *session;
        held = r.coinsEnd;
        minutes += r.minutesPlayed;
        f["kmDriven"] += r.kmDriven;
        for (const auto& [k, v] : r.earned) f["earned." + k] += v;
        for (const auto& [k, v] : r.spent) f["spent." + k] += v;
        for (const auto& [format, nets] : r.ads)
          for (const auto& [net, n] : nets) {
            adsOf[format] += n;
            // An eCPM is the pay for a thousand impressions, so 20 ads at 5.0 add 0.10. The same
            // pay goes to the format and to the network: two splits of one amount, not to be added
            // together.
            f["revenue." + format] += n * ecpm.of(format, net) / 1000.0;
            f["revenueByNetwork." + net] += n * ecpm.of(format, net) / 1000.0;
            f["adsByNetwork." + net] += n;
          }
        shown += r.offersShown;
        taken += r.offersTaken;
        for (int c : r.carsUnlocked) unlocked.insert(c);
        for (const auto& [a, t] : r.seconds) secondsIn[a] += t;
        for (const auto& [k, n] : r.fixes) f["fixes." + k] += n;
        if (r.failed()) f["failedSessions"] += 1;
      }
      f["coinsHeld"] = held;
      f["minutesPlayed"] = minutes;
      f["kmDriven"] += 0;
      double revenue = 0;
      // Adding 0 creates the entries this player lacks. If one of two active players earned 100
      // from a source and the other nothing, the list is 100 and 0 with a mean of 50; without the
      // 0 it would hold one value and the mean would be 100.
      for (const std::string& s : sources) f["earned." + s] += 0;
      for (const std::string& s : sinks) f["spent." + s] += 0;
      for (const std::string& fm : formats) {
        // A day whose sessions have no minutes gives 0 instead of a division by zero.
        f["adsPerMinute." + fm] = minutes > 0 ? adsOf[fm] / minutes : 0;
        revenue += f["revenue." + fm];
      }
      f["revenue.total"] = revenue;
      f["failedSessions"] += 0;
      for (const std::string& k : fixes) f["fixes." + k] += 0;
      // Minutes in each activity, and each city activity's share of the time in the city.
      double city = 0;
      for (const char* a : kCityActivities) city += secondsIn[a];
      for (const char* a : kActivities) f["minutesIn." + std::string(a)] = secondsIn[a] / 60;
      for (const std::string& n : networks) {
        f["revenueByNetwork." + n] += 0;
        f["adsByNetwork." + n] += 0;
      }
      // Stays 1 from the day of the unlock on, so the mean is the share of that day's players who
      // have unlocked the car by then.
      for (int c : cars) f["carUnlocked." + std::to_string(c)] = unlocked.count(c) ? 1 : 0;
      auto& day_ = out[static_cast<std::size_t>(day - 1)];
      // Each name in f gets one value per player and day, and players come in ascending order, so
      // index i means the same player in every list that all of the day's players are in.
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
  // The field a"b comes out as "a""b"; commas and line breaks are kept as they are inside the
  // quotes.
  for (char c : v) o += c == '"' ? std::string("\"\"") : std::string(1, c);
  return o + "\"";
}

}  // namespace

// A first pass over the records collects the columns, a second writes one row for each record.
// Only the order of the pushes ties a cell to its header, so a column added in one place needs its
// cell at the same point in the other.
std::string sessionsCsv(const std::vector<SessionRecord>& records) {
  // The columns every run has, then those named by what the run saw, each group in name order.
  std::set<std::string> earned, spent, ads, activities, funnel, fixes;
  for (const SessionRecord& r : records) {
    for (const auto& [k, v] : r.earned) earned.insert(k);
    for (const auto& [k, v] : r.spent) spent.insert(k);
    for (const auto& [format, nets] : r.ads)
      for (const auto& [net, n] : nets) ads.insert(format + "." + net);
    for (const auto& [a, tw] : r.activities) activities.insert(a);
    for (const auto& [k, n] : r.fixes) fixes.insert(k);
    for (const auto& [thing, steps] : r.funnel)
      for (const auto& [step, n] : steps) funnel.insert(thing + "." + step);
  }
  std::vector<std::string> header{"player",     "segment",    "day",        "session",     "seed",        "clock",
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
  for (const std::string& k : fixes) header.push_back("fixes." + k);
  for (const std::string& k : funnel) header.push_back("funnel." + k);
  header.push_back("carsUnlocked");
  for (const char* k : kReturnSignals) header.push_back("returns.signals." + std::string(k));
  header.push_back("returns.probability");
  header.push_back("returns.comesBack");
  header.push_back("outcome");

  std::string out;
  for (std::size_t i = 0; i < header.size(); ++i) out += (i ? "," : "") + csvField(header[i]);
  out += "\n";
  for (const SessionRecord& r : records) {
    // Every value as sessions.jsonl writes it, so the two read the same.
    const Json j = r.toJson();
    std::vector<std::string> row;
    // Text is taken without JSON quotes, as dump() would add a pair that csvField would then quote
    // again; numbers go in as dump() prints them.
    for (const char* k : {"player", "segment", "day", "session", "seed", "clock", "minutesPlanned", "minutesPlayed", "kmDriven",
                          "coinsStart", "coinsEnd", "offersShown", "offersTaken"})
      row.push_back(j.at(k).is_string() ? j.at(k).get<std::string>() : j.at(k).dump());
    // The columns come from all the records together, so a record may lack a key that another one
    // had; it then shows 0.
    auto count = [](const Json& o, const std::string& key) { return o.contains(key) ? o.at(key).dump() : "0"; };
    for (const std::string& k : earned) row.push_back(count(j.at("earned"), k));
    for (const std::string& k : spent) row.push_back(count(j.at("spent"), k));
    for (const std::string& k : ads) {
      // Cut at the first dot, so a network name may contain dots but a format may not.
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
    for (const std::string& k : fixes) row.push_back(count(j.at("fixes"), k));
    for (const std::string& k : funnel) {
      // Cut at the last dot, the other way round from the ads: a thing may contain dots, a step
      // may not, so "a.b.completed" is the step "completed" of "a.b".
      const auto dot = k.rfind('.');
      const Json& steps = j.at("funnel");
      const std::string thing = k.substr(0, dot);
      row.push_back(steps.contains(thing) ? count(steps.at(thing), k.substr(dot + 1)) : "0");
    }
    std::string cars;
    // Separated by blanks rather than commas, so the list stays one field without quotes.
    for (int c : r.carsUnlocked) cars += (cars.empty() ? "" : " ") + std::to_string(c);
    row.push_back(cars);
    // The return decision on a day's last session; empty elsewhere.
    for (const char* k : kReturnSignals)
      row.push_back(r.returns && j.at("returns").at("signals").contains(k) ? j.at("returns").at("signals").at(k).dump()
                                                                            : "");
    // An empty cell says that no decision was made here, which a 0 or false would hide.
    row.push_back(r.returns ? j.at("returns").at("probability").dump() : "");
    row.push_back(r.returns ? j.at("returns").at("comesBack").dump() : "");
    row.push_back(r.outcome);
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + csvField(row[i]);
    out += "\n";
  }
  return out;
}

// The nearest-rank percentile: the result is one of the values and nothing is interpolated, so of
// 5 values p = 50 gives rank ceil(2.5) = 3. The list is taken by value because sorting the
// caller's own would break its order by player.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
  // The clamp lifts rank 0, which p = 0 gives, to the first value and holds a p above 100 at the
  // last.
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

namespace {

double mean(const std::vector<double>& v) {
  if (v.empty()) return 0;
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

// The sample variance, divided by n - 1: for 1 and 3 the mean is 2, the squares add up to 2 and
// the result is 2. Fewer than two values give 0, which also avoids a division by zero.
double variance(const std::vector<double>& v) {
  if (v.size() < 2) return 0;
  double m = mean(v), s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return s / static_cast<double>(v.size() - 1);
}

// The continued fraction of the regularised incomplete beta function (Lentz's method).
double betaFraction(double a, double b, double x) {
  // Both c and d are divided by, so a value too near zero is replaced by this one to keep the
  // quotients finite.
  const double tiny = 1e-300;
  double c = 1, d = 1 - (a + b) * x / (a + 1);
  if (std::fabs(d) < tiny) d = tiny;
  d = 1 / d;
  double h = d;
  // Each turn applies two terms of the fraction, the even one and then the odd one, and multiplies
  // h by both corrections. It stops once the second correction is within 1e-14 of 1, or after 300
  // turns.
  for (int m = 1; m <= 300; ++m) {
    double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
    d = 1 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < 1e-14) break;
  }
  return h;
}

// Logarithms of the gamma function keep the front factor finite where the gamma values themselves
// would overflow a double. The ends 0 and 1 return first, as they would lead to a logarithm of 0.
double incompleteBeta(double a, double b, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
  // The fraction converges quickly for x below this point. Above it the symmetry I_x(a, b) = 1 -
  // I_(1-x)(b, a) swaps the arguments and brings x back into the quick range.
  if (x < (a + 1) / (a + b + 2)) return front * betaFraction(a, b, x) / a;
  return 1 - front * betaFraction(b, a, 1 - x) / b;
}

// Two-sided p of Student's t with `df` degrees of freedom.
double twoSidedP(double t, double df) { return incompleteBeta(df / 2, 0.5, df / (df + t * t)); }

// The 97.5% point of Student's t: the half-width factor of a 95% interval.
double t975(double df) {
  // Bisection: the p-value falls as t grows, so a p above 0.05 means mid is still too small and
  // becomes the lower end. For 1 degree of freedom the result is about 12.706 and for 10 about
  // 2.228, both well inside the bracket.
  double lo = 0, hi = 1000;
  for (int i = 0; i < 200; ++i) {
    double mid = (lo + hi) / 2;
    (twoSidedP(mid, df) > 0.05 ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// A mean and its 95% t interval.
Json meanWithInterval(const std::vector<double>& v) {
  // A single value gives no spread to judge by, so low and high equal the mean. An empty list
  // gives zeros with n 0.
  double m = mean(v), half = 0;
  if (v.size() > 1) half = t975(static_cast<double>(v.size() - 1)) * std::sqrt(variance(v) / static_cast<double>(v.size()));
  return Json{{"mean", rounded(m)}, {"low", rounded(m - half)}, {"high", rounded(m + half)},
              {"p10", rounded(percentile(v, 10))}, {"p50", rounded(percentile(v, 50))},
              {"p90", rounded(percentile(v, 90))}, {"n", v.size()}};
}

// A share of `n` with its 95% Wilson score interval.
Json wilson(int k, int n) {
  if (n <= 0) return Json{{"mean", 0}, {"low", 0}, {"high", 0}, {"returned", 0}, {"players", 0}};
  const double z = 1.959963984540054, p = static_cast<double>(k) / n, z2n = z * z / n;
  // For 8 of 10 the centre is 0.7167 and half is 0.2266, an interval of 0.4902 to 0.9433 around
  // the share 0.8. The interval is not symmetrical about p, and it keeps a width at shares of 0
  // and 1, where p * (1 - p) vanishes.
  const double centre = (p + z2n / 2) / (1 + z2n);
  const double half = z * std::sqrt(p * (1 - p) / n + z2n / (4.0 * n)) / (1 + z2n);
  return Json{{"mean", rounded(p)},
              {"low", rounded(std::max(0.0, centre - half))},
              {"high", rounded(std::min(1.0, centre + half))},
              {"returned", k},
              {"players", n}};
}

// Six decimals where rounded() keeps four: an ad at an eCPM of 0.5 pays 0.0005, and its average
// over 100 players, 0.000005, would be 0 there.
double fine(double v) { return std::round(v * 1e6) / 1e6; }

// The ratio of sums sum(y) / sum(x) over players, with the 95% interval of its linearised
// (delta-method) standard error: se = sqrt(var(y - R x) / n) / mean(x), a Student t factor.
Json ratioWithInterval(const std::vector<double>& y, const std::vector<double>& x) {
  // y and x must hold the same players at the same index. Revenue of 2 and 1 over 4 and 2 days
  // gives r = 0.5 and residuals of 0, so the interval has no width; it widens as players' revenue
  // per day departs from the common ratio.
  double sy = 0, sx = 0;
  for (double v : y) sy += v;
  for (double v : x) sx += v;
  const double r = sx > 0 ? sy / sx : 0;
  double half = 0;
  const std::size_t n = y.size();
  if (n > 1 && sx > 0) {
    std::vector<double> e(n);
    for (std::size_t i = 0; i < n; ++i) e[i] = y[i] - r * x[i];
    const double meanX = sx / static_cast<double>(n);
    half = t975(static_cast<double>(n - 1)) * std::sqrt(variance(e) / static_cast<double>(n)) / meanX;
  }
  return Json{{"mean", fine(r)}, {"low", fine(r - half)}, {"high", fine(r + half)}, {"revenue", fine(sy)},
              {"activePlayerDays", static_cast<long long>(std::llround(sx))}};
}

// What a player's sessions say of its staying: its segment, the days it played, its revenue.
struct PlayerLife {
  std::string segment;
  // A set, so several sessions on one day count once and the size is the number of days active.
  std::set<int> days;
  double revenue = 0;
};

// A player without records has no entry. summarise keeps pointers to the values, so the returned
// map has to outlive the lists made from it.
std::map<int, PlayerLife> playerLives(const Json& options, const std::vector<SessionRecord>& records) {
  Ecpm ecpm;
  std::string error;
  if (auto e = parseEcpm(options.at("ecpm"), "options", error)) ecpm = *e;
  std::map<int, PlayerLife> out;
  for (const SessionRecord& r : records) {
    PlayerLife& l = out[r.plan.player];
    l.segment = r.segment;
    l.days.insert(r.plan.day);
    for (const auto& [format, nets] : r.ads)
      for (const auto& [net, n] : nets) l.revenue += n * ecpm.of(format, net) / 1000.0;
  }
  return out;
}

// The days since install the report names, as far as the run goes (install is the run's day 1).
std::vector<int> namedDays(int days) {
  // Day n since install is day n + 1 of the run, so a 7-day run names only D1, and D7 needs at
  // least 8 days.
  std::vector<int> out;
  for (int n : {1, 7, 30})
    if (n < days) out.push_back(n);
  return out;
}

// Retention by day since install, ARPDAU and revenue per install of the players `who`.
Json stayFigures(const std::vector<const PlayerLife*>& who, int days) {
  // Takes pointers so that summarise can run it for everyone and for each segment on the same
  // lives. An empty list gives shares and amounts of 0.
  const int n = static_cast<int>(who.size());
  // A player counts as returned for having played on that very day; playing only on a later one
  // does not count.
  auto returnedOn = [&](int since) {
    int k = 0;
    for (const PlayerLife* l : who) k += l->days.count(since + 1) ? 1 : 0;
    return k;
  };
  Json named = Json::object(), curve = Json::array();
  for (int since : namedDays(days)) named["D" + std::to_string(since)] = wilson(returnedOn(since), n);
  for (int since = 1; since < days; ++since) {
    Json point = wilson(returnedOn(since), n);
    point["daySinceInstall"] = since;
    curve.push_back(point);
  }
  // One loop fills both lists, so revenue[i] and active[i] are the same player, as
  // ratioWithInterval needs.
  std::vector<double> revenue, active;
  for (const PlayerLife* l : who) {
    revenue.push_back(l->revenue);
    active.push_back(static_cast<double>(l->days.size()));
  }
  const double perPlayer = mean(revenue);
  const double half = revenue.size() > 1 ? t975(static_cast<double>(revenue.size() - 1)) *
                                               std::sqrt(variance(revenue) / static_cast<double>(revenue.size()))
                                         : 0;
  Json perInstall{{"mean", fine(perPlayer)}, {"low", fine(perPlayer - half)}, {"high", fine(perPlayer + half)},
                  {"n", revenue.size()}};
  return Json{{"players", n},
              {"retention", named},
              {"retentionByDay", curve},
              {"arpdau", ratioWithInterval(revenue, active)},
              {"revenuePerInstall", perInstall}};
}

// The segments' names in the options' order: "all" for a population of one model.
std::vector<std::string> segmentNames(const Json& options, const std::vector<SessionRecord>& records) {
  if (!options.contains("player")) {
    // Options without the model (records made by hand): the segments the records name.
    std::set<std::string> seen;
    for (const SessionRecord& r : records) seen.insert(r.segment);
    return {seen.begin(), seen.end()};
  }
  const Json& player = options.at("player");
  // The name has to match the segment the records carry, since summarise compares the two to pick
  // the players.
  if (!player.contains("segments")) return {"all"};
  std::vector<std::string> out;
  // The names come from the options, so a segment that no player fell into still gets its entry,
  // with zeros.
  for (const Json& s : player.at("segments")) out.push_back(s.at("name").get<std::string>());
  return out;
}

}  // namespace

// Gives callers outside this unit the same factor the intervals here are built with.
double studentT975(double df) { return t975(df); }

// figures[k][i] belongs to players[i] for every name k. The first loop adds up what each player's
// records hold; the last writes the lists and gives 0 where a player has no such figure, so each
// list is as long as players.
PlayerTotals perPlayerTotals(const Json& options, const std::vector<SessionRecord>& records) {
  Ecpm ecpm;
  std::string error;
  if (auto e = parseEcpm(options.at("ecpm"), "options", error)) ecpm = *e;
  std::map<int, std::map<std::string, double>> by;
  std::map<int, std::set<int>> daysOf;
  for (const SessionRecord& r : records) {
    auto& f = by[r.plan.player];
    // insert(...).second is true only for a day not yet seen, so three sessions on one day add 1.
    if (daysOf[r.plan.player].insert(r.plan.day).second) f["daysPlayed"] += 1;
    f["coinsHeld"] = r.coinsEnd;  // records come in player, day, session order: the last is the run's end
    f["minutesPlayed"] += r.minutesPlayed;
    f["kmDriven"] += r.kmDriven;
    f["sessions"] += 1;
    f["failedSessions"] += r.failed() ? 1 : 0;
    for (const auto& [k, v] : r.earned) {
      f["earned." + k] += v;
      f["earned.total"] += v;
    }
    for (const auto& [k, v] : r.spent) {
      f["spent." + k] += v;
      f["spent.total"] += v;
    }
    for (const auto& [format, nets] : r.ads)
      for (const auto& [net, n] : nets) {
        // The same pay enters three sums, by format, by network and in total; either split adds up
        // to the total by itself.
        const double paid = n * ecpm.of(format, net) / 1000.0;
        f["ads." + format] += n;
        f["ads.total"] += n;
        f["adsByNetwork." + net] += n;
        f["revenue." + format] += paid;
        f["revenueByNetwork." + net] += paid;
        f["revenue.total"] += paid;
      }
    f["offersShown"] += r.offersShown;
    f["offersTaken"] += r.offersTaken;
    for (const auto& [a, t] : r.seconds) f["minutesIn." + a] += t / 60;
    for (const auto& [k, n] : r.fixes) f["fixes." + k] += n;
    for (const auto& [a, tw] : r.activities) {
      f["tried." + a] += tw.first;
      f["won." + a] += tw.second;
    }
    for (const auto& [thing, steps] : r.funnel)
      for (const auto& [step, n] : steps) f["funnel." + thing + "." + step] += n;
  }
  PlayerTotals out;
  // These names are reported even when no record brings them, with 0 for each player. The loops
  // below add whatever else at least one player has.
  std::set<std::string> names{"coinsHeld", "daysPlayed", "minutesPlayed", "kmDriven", "earned.total", "spent.total", "ads.total",
                              "revenue.total", "offersShown", "offersTaken"};
  for (const char* a : kActivities) names.insert("minutesIn." + std::string(a));
  for (const auto& [p, f] : by)
    for (const auto& [k, v] : f) names.insert(k);
  for (const auto& [p, f] : by) {
    out.players.push_back(p);
    for (const std::string& k : names) {
      auto it = f.find(k);
      out.figures[k].push_back(it == f.end() ? 0 : it->second);
    }
  }
  return out;
}

// Brings the figures of one run together, beside a text for the method behind them. Daily figures
// are taken over the players of that day and totals over all players with records, so their n can
// differ.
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
    std::size_t active = 0;
    // Every active player has a minutesPlayed value, so the length of that list is the number of
    // active players. A day nobody played has no list and counts 0.
    if (auto it = daily[d].find("minutesPlayed"); it != daily[d].end()) active = it->second.size();
    days.push_back(Json{{"day", d + 1}, {"activePlayers", active}, {"figures", figures}});
  }
  // The whole run per player: each figure's mean with its 95% interval and its spread.
  Json totals = Json::object();
  for (const auto& [name, values] : perPlayerTotals(options, records).figures) totals[name] = meanWithInterval(values);
  Json failed = Json::array();
  std::set<int> players;
  for (const SessionRecord& r : records) {
    players.insert(r.plan.player);
    if (r.failed())
      failed.push_back(Json{{"player", r.plan.player}, {"day", r.plan.day}, {"session", r.plan.session},
                            {"seed", r.plan.seed}, {"outcome", r.outcome}});
  }
  // Staying and leaving: overall and by segment.
  const int runDays = options.at("days").get<int>();
  // Has to live as long as everyone and the segment lists, which point into it.
  const std::map<int, PlayerLife> lives = playerLives(options, records);
  std::vector<const PlayerLife*> everyone;
  for (const auto& [p, l] : lives) everyone.push_back(&l);
  Json stay = stayFigures(everyone, runDays);
  Json segments = Json::object();
  for (const std::string& name : segmentNames(options, records)) {
    std::vector<const PlayerLife*> in;
    for (const PlayerLife* l : everyone)
      if (l->segment == name) in.push_back(l);
    segments[name] = stayFigures(in, runDays);
  }
  return Json{{"options", options},
              {"players", players.size()},
              {"sessions", records.size()},
              {"failed", failed},
              {"retentionMethod",
               "share of the players who played on day n since install (install is the run's day 1, a player who "
               "does not come back is gone), with a 95% Wilson score interval"},
              {"retention", stay.at("retention")},
              {"retentionByDay", stay.at("retentionByDay")},
              {"arpdauMethod",
               "revenue over the days players were active (sum over players of revenue / sum of days played), "
               "with a 95% interval of the ratio estimator's delta-method standard error over players"},
              {"arpdau", stay.at("arpdau")},
              {"revenuePerInstallMethod",
               "revenue per player up to the run's last day, not extrapolated: mean with a 95% Student t interval"},
              {"revenuePerInstall", stay.at("revenuePerInstall")},
              {"segments", segments},
              {"daysMethod", "each day's figures are over the players who played that day (activePlayers)"},
              {"totalsMethod", "mean per player over the whole run, with a 95% Student t interval"},
              {"totals", totals},
              {"days", days}};
}

namespace {

// The options that differ between two runs, by path: "seed", "tuning.refuel.price", ...
void differingOptions(const Json& a, const Json& b, const std::string& path, Json& out) {
  // Walks two objects by the union of their keys and treats a missing key as null. Anything else,
  // arrays included, is compared as a whole: a seed of 1 against 2 gives one entry with the path
  // "seed".
  if (a.is_object() && b.is_object()) {
    std::set<std::string> keys;
    for (const auto& [k, v] : a.items()) keys.insert(k);
    for (const auto& [k, v] : b.items()) keys.insert(k);
    for (const std::string& k : keys) {
      static const Json absent;
      differingOptions(a.contains(k) ? a.at(k) : absent, b.contains(k) ? b.at(k) : absent,
                       path.empty() ? k : path + "." + k, out);
    }
    return;
  }
  if (a == b) return;
  // A tuning value set on one side only is the game's own value on the other.
  const bool tuning = path.rfind("tuning.", 0) == 0;
  // Only a null side under "tuning." is filled in; for another option a null in the output shows
  // that this side did not have it.
  auto side = [&](const Json& v) {
    if (!v.is_null() || !tuning) return v;
    static const Json defaults = gameTuningDefaults();
    // 7 is the length of "tuning.", which leaves the name as the defaults list it.
    const std::string name = path.substr(7);
    return defaults.contains(name) ? Json(defaults.at(name).at("value")) : Json("the game's own");
  };
  out.push_back(Json{{"option", path}, {"a", side(a)}, {"b", side(b)}});
}

// p starts at 1, which stands for no evidence of a difference.
struct Comparison {
  double a = 0, b = 0, change = 0, low = 0, high = 0, p = 1;
};

// B minus A: paired over players (the same players in both), else Welch's unpaired interval.
Comparison compare(const std::vector<double>& va, const std::vector<double>& vb, bool paired) {
  Comparison c;
  c.a = mean(va);
  c.b = mean(vb);
  c.change = c.b - c.a;
  double se = 0, df = 1;
  // A of 10, 20 and B of 12, 21 differ by 2 and 1: change 1.5, variance 0.5, se 0.5 with 1 degree
  // of freedom. Unpaired, se would be about 6.73, because the spread between players, which
  // pairing cancels, would count too. Index i must be the same player in both lists; equal sizes
  // alone do not ensure that.
  if (paired && va.size() == vb.size()) {
    std::vector<double> d(va.size());
    for (std::size_t i = 0; i < va.size(); ++i) d[i] = vb[i] - va[i];
    se = std::sqrt(variance(d) / static_cast<double>(std::max<std::size_t>(1, d.size())));
    df = static_cast<double>(d.size()) - 1;
  } else {
    // Each side brings its own variance divided by its own size, so the runs may differ in both. A
    // side with fewer than two values adds nothing to se.
    const double qa = va.size() > 1 ? variance(va) / static_cast<double>(va.size()) : 0;
    const double qb = vb.size() > 1 ? variance(vb) / static_cast<double>(vb.size()) : 0;
    se = std::sqrt(qa + qb);
    const double denom = (va.size() > 1 ? qa * qa / static_cast<double>(va.size() - 1) : 0) +
                         (vb.size() > 1 ? qb * qb / static_cast<double>(vb.size() - 1) : 0);
    // Welch's degrees of freedom, often not a whole number. When neither side varies denom is 0;
    // se is then 0 as well, and the branch below is taken whatever df holds.
    df = denom > 0 ? (qa + qb) * (qa + qb) / denom : 1;
  }
  // Further down c.change is divided by se, and t975 is given df, so a vanishing se or a df below
  // 1 ends here. The bound of 1e-12 rather than 0 also catches spread that is only rounding noise.
  if (se <= 1e-12 || df < 1) {
    // No spread: a change is certain, no change is none.
    c.low = c.high = c.change;
    c.p = std::fabs(c.change) > 1e-9 ? 0 : 1;
    return c;
  }
  const double half = t975(df) * se;
  c.low = c.change - half;
  c.high = c.change + half;
  c.p = twoSidedP(c.change / se, df);
  return c;
}

// p stays unrounded, since controlFalseDiscoveries sorts and scales it; diff rounds it afterwards.
Json row(const std::string& figure, const Comparison& c) {
  return Json{{"figure", figure},       {"a", rounded(c.a)},       {"b", rounded(c.b)},
              {"change", rounded(c.change)}, {"low", rounded(c.low)}, {"high", rounded(c.high)},
              {"p", c.p}};
}

// Empty lists count as zero too, so a figure with no values on either side is left out.
bool zeroOnBothSides(const std::vector<double>& va, const std::vector<double>& vb) {
  for (double x : va)
    if (x != 0) return false;
  for (double x : vb)
    if (x != 0) return false;
  return true;
}

}  // namespace

// Needs "p" in each row and adds "q" and "differs" to it. Only a copy of the pointers is sorted,
// so the rows keep their places. The rows of a comparison have to come in one call, because q
// depends on their number m.
void controlFalseDiscoveries(std::vector<Json*>& rows, double rate) {
  // Benjamini-Hochberg: the k-th smallest p stands when p <= k/m * rate for some k' >= k.
  std::vector<Json*> sorted = rows;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Json* x, const Json* y) { return x->at("p").get<double>() < y->at("p").get<double>(); });
  const double m = static_cast<double>(sorted.size());
  double q = 1;
  // Goes from the largest p down and carries the smallest q so far, so q never falls as p rises.
  // For p of 0.01, 0.03 and 0.04: 0.04 * 3 / 3 = 0.04, then 0.03 * 3 / 2 = 0.045 held to 0.04,
  // then 0.01 * 3 / 1 = 0.03, so all three differ at a rate of 0.05.
  for (std::size_t i = sorted.size(); i-- > 0;) {
    q = std::min(q, sorted[i]->at("p").get<double>() * m / static_cast<double>(i + 1));
    (*sorted[i])["q"] = q;
    (*sorted[i])["differs"] = q <= rate;
  }
}

// Compares run B with run A from their records; of a and b only "options" is read. Totals with
// retention and the daily figures become rows, and the rows are judged together at the end, when
// their number is known.
Json diff(const Json& a, const std::vector<SessionRecord>& ra, const Json& b, const std::vector<SessionRecord>& rb) {
  const Json& oa = a.at("options");
  const Json& ob = b.at("options");
  Json options = Json::array();
  differingOptions(oa, ob, "", options);
  PlayerTotals ta = perPlayerTotals(oa, ra), tb = perPlayerTotals(ob, rb);
  // Whether each player came back on the named days since install both runs reach: retention,
  // compared per player as the other whole-run figures are.
  const int bothDays = std::min(oa.at("days").get<int>(), ob.at("days").get<int>());
  // Appends in the order of t.players, as the other figures are, so pairing by index holds.
  // lives.at(p) finds every player because both come from the same records.
  auto addRetention = [&](PlayerTotals& t, const Json& o, const std::vector<SessionRecord>& rs) {
    const std::map<int, PlayerLife> lives = playerLives(o, rs);
    for (int since : namedDays(bothDays))
      for (int p : t.players)
        t.figures["retention.D" + std::to_string(since)].push_back(lives.at(p).days.count(since + 1) ? 1 : 0);
  };
  addRetention(ta, oa, ra);
  addRetention(tb, ob, rb);
  // Paired when both runs played the same players: the same seed and count, so player i has the
  // same plan and session seeds in both, and only what the options change tells them apart.
  const bool paired = oa.value("seed", Json()) == ob.value("seed", Json()) &&
                      oa.value("players", Json()) == ob.value("players", Json()) && ta.players == tb.players;
  // Static, so that valuesOf can return a reference to it without a capture and without the
  // reference outliving its list.
  static const std::vector<double> none;
  auto valuesOf = [](const std::map<std::string, std::vector<double>>& m, const std::string& k) -> const auto& {
    auto it = m.find(k);
    return it == m.end() ? none : it->second;
  };
  // A figure that one run lacks entirely was 0 for all its players, so it becomes n zeros. That
  // gives the right number of values and keeps it pairable.
  auto padded = [](const std::vector<double>& v, std::size_t n) {
    std::vector<double> o = v;
    if (o.empty()) o.assign(n, 0);
    return o;
  };
  int leftOut = 0;
  Json totals = Json::array(), days = Json::array();
  std::set<std::string> names;
  for (const auto& [k, v] : ta.figures) names.insert(k);
  for (const auto& [k, v] : tb.figures) names.insert(k);
  for (const std::string& name : names) {
    const auto va = padded(valuesOf(ta.figures, name), ta.players.size());
    const auto vb = padded(valuesOf(tb.figures, name), tb.players.size());
    // Such a row could not differ, yet it would raise m in controlFalseDiscoveries and with it the
    // q of other rows.
    if (zeroOnBothSides(va, vb)) {
      ++leftOut;
      continue;
    }
    totals.push_back(row(name, compare(va, vb, paired)));
  }
  DailyFigures da = perPlayerDaily(oa, ra), db = perPlayerDaily(ob, rb);
  // The runs may differ in length; for a day only one of them has, the other side is the empty
  // list.
  for (std::size_t d = 0; d < std::max(da.size(), db.size()); ++d) {
    std::set<std::string> dayNames;
    if (d < da.size())
      for (const auto& [k, v] : da[d]) dayNames.insert(k);
    if (d < db.size())
      for (const auto& [k, v] : db[d]) dayNames.insert(k);
    for (const std::string& name : dayNames) {
      const auto& va = d < da.size() ? valuesOf(da[d], name) : none;
      const auto& vb = d < db.size() ? valuesOf(db[d], name) : none;
      if (zeroOnBothSides(va, vb)) {
        ++leftOut;
        continue;
      }
      // Rates over the players who had any (take rate, mix) are not one value per player: unpaired.
      const bool perPlayer = va.size() == ta.players.size() && vb.size() == tb.players.size();
      // Pairing by index holds for a day only when all players have a value on both sides. If 80
      // of 100 were active in A, index 5 may be another player there than in B.
      Json r = row(name, compare(va, vb, paired && perPlayer));
      r["day"] = d + 1;
      days.push_back(std::move(r));
    }
  }
  // The pointers are taken only now that both arrays are full, because a push_back could move the
  // elements and leave them dangling.
  std::vector<Json*> all;
  for (auto& r : totals) all.push_back(&r);
  for (auto& r : days) all.push_back(&r);
  controlFalseDiscoveries(all, 0.05);
  int differing = 0;
  for (const Json* r : all) differing += r->at("differs").get<bool>() ? 1 : 0;
  // Rounding waits until q and differs are set from the full values: at four decimals a p of
  // 0.00001 becomes 0.
  for (Json* r : all) (*r)["p"] = rounded((*r)["p"].get<double>());
  for (Json* r : all) (*r)["q"] = rounded((*r)["q"].get<double>());
  const std::string method =
      paired ? "paired: the same players in A and B; B minus A per player, mean with a 95% Student t interval"
             : "unpaired: A and B played different players; difference of the means with a 95% Welch t interval";
  return Json{{"optionsA", oa},
              {"optionsB", ob},
              {"differingOptions", options},
              {"comparison", paired ? "paired" : "unpaired"},
              {"method", method},
              {"level", 0.95},
              {"falseDiscoveryControl", "Benjamini-Hochberg over every figure of the comparison, rate 0.05"},
              {"figuresCompared", all.size()},
              {"figuresDiffering", differing},
              {"leftOutZeroOnBothSides", leftOut},
              {"verdict", differing ? std::to_string(differing) + " figures differ" : "no difference found"},
              {"totals", totals},
              {"days", days}};
}

}  // namespace cd::sim
