/*
 * Plans a parameter sweep and folds its results into one summary. parseVary turns the text of a
 * --vary option into a name and a list of values, and planSweep crosses those lists into points,
 * each repeated for a row of seeds, giving a list of runs with complete options and a folder name.
 * Once those runs have been summarised elsewhere, sweepSummary takes the summaries in the order of
 * the plan's runs, pulls the estimates out of them and pools those that share a point. Bad input
 * comes back as an error text from parseVary and withValue, while planSweep throws Refused.
 */
#include "sim_sweep.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/text_file.h"
#include "result_folder.h"
#include "sim_stats.h"

namespace cd::sim {

namespace {

// Four decimal places, halves away from zero: 1.23456 gives 1.2346.
double rounded(double v) { return std::round(v * 10000) / 10000; }

// A decimal number of at most 9 places as a whole number of 10^-places, or nothing.
struct Decimal {
  // The digits without their point: "0.25" is scaled 25 with places 2.
  long long scaled = 0;
  int places = 0;
};
// Strict on form: an optional '-', then digits, then optionally a point with digits after it.
// "+1", ".5", "5." and "1e3" all give nothing.
std::optional<Decimal> decimal(const std::string& s) {
  std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  const std::size_t dot = s.find('.');
  const std::string whole = s.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
  const std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  auto digits = [](const std::string& d) { return !d.empty() && d.find_first_not_of("0123456789") == std::string::npos; };
  // With at most 15 digits in all, the joined digits fit a long long, so stoll below cannot throw
  // for range.
  if (!digits(whole) || (dot != std::string::npos && !digits(frac)) || frac.size() > 9 || whole.size() + frac.size() > 15)
    return std::nullopt;
  Decimal d;
  d.places = static_cast<int>(frac.size());
  // The sign is applied last because the whole part of "-0.25" is just "0": "0" and "25" join to
  // 25, then become -25.
  d.scaled = std::stoll(whole + frac) * (i == 1 ? -1 : 1);
  return d;
}

// Gives 1 for n of 0 or less. A long long holds the result up to n = 18; callers here pass at most
// 9 places.
long long pow10(int n) {
  long long p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// `scaled` 10^-places as the shortest decimal text.
std::string decimalText(long long scaled, int places) {
  const bool negative = scaled < 0;
  const unsigned long long a = static_cast<unsigned long long>(negative ? -scaled : scaled);
  const unsigned long long p = static_cast<unsigned long long>(pow10(places));
  std::string text = std::to_string(a / p);
  if (places > 0) {
    std::string frac = std::to_string(a % p);
    // The remainder loses its leading zeros as a number, so they are put back before trailing ones
    // are dropped: 1050 at 3 places leaves 50, padded to "050", and the text is "1.05".
    frac.insert(0, static_cast<std::size_t>(places) - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) text += "." + frac;
  }
  return (negative && text != "0" ? "-" : "") + text;
}

// Null means the name is no tuning value; parseVary and withValue then treat it as a player model
// field.
const TuningValue* tuningNamed(const std::string& name) {
  for (const TuningValue& t : tuningTable())
    if (t.name == name) return &t;
  return nullptr;
}

// The number at "player.a.b" in a player model's JSON (`J` const or not); null when there is none.
template <class J>
J* fieldAt(J& model, const std::string& name) {
  if (name.rfind("player.", 0) != 0) return nullptr;
  J* at = &model;
  // 7 is the length of "player.", so the walk starts at the first key after the prefix.
  std::size_t from = 7;
  for (;;) {
    const std::size_t dot = name.find('.', from);
    const std::string key = name.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    // The key is tested before it is indexed: operator[] would insert a null into a model that is
    // not const, and must not be given an absent key on a const one.
    if (!at->is_object() || !at->contains(key)) return nullptr;
    at = &(*at)[key];
    // The last key has to hold a number; a name that stops at an object, such as one naming a
    // group of fields, gives null.
    if (dot == std::string::npos) return at->is_number() ? at : nullptr;
    from = dot + 1;
  }
}

// '*' in `pattern` stands for any text of one or more characters.
bool matches(const std::string& pattern, const std::string& name) {
  const std::size_t star = pattern.find('*');
  if (star == std::string::npos) return pattern == name;
  if (name.compare(0, star, pattern, 0, star) != 0) return false;
  const std::string rest = pattern.substr(star + 1);
  // Starting one past the star's position makes the star take at least one character: "a.*"
  // matches "a.b" but not "a.". Each longer split is tried in turn, and the star may also run
  // across dots.
  for (std::size_t i = star + 1; i <= name.size(); ++i)
    if (matches(rest, name.substr(i))) return true;
  return false;
}

// The names the summary of a run of `base`'s length may hold: those of one player's session
// holding '*' for every source, sink, format, network, activity and funnel step.
std::vector<std::string> figurePatterns(const RunOptions& base) {
  // A made-up session is put through the real summarise, so the accepted names follow whatever
  // that function writes and no separate list needs keeping in step.
  SessionRecord r;
  r.plan.day = 1;
  r.minutesPlayed = 1;
  r.earned["*"] = 1;
  r.spent["*"] = 1;
  r.ads["*"]["*"] = 1;
  r.activities["*"] = {1, 1};
  r.seconds["*"] = 1;
  r.funnel["*"]["*"] = 1;
  r.fixes["*"] = 1;
  RunOptions one = base;
  one.players = 1;
  std::vector<std::string> out;
  for (const auto& [name, e] : figureEstimates(summarise(optionsJson(one), {r}))) out.push_back(name);
  return out;
}

// Integer tuning values are written as JSON integers, 3 and not 3.0; everything else stays a
// double.
Json valueJson(const std::string& name, double v) {
  const TuningValue* t = tuningNamed(name);
  if (t && t->integer) return static_cast<std::int64_t>(std::llround(v));
  return v;
}

// An object with numeric mean, low and high is a leaf, recorded under its dotted path; other
// objects are descended into, and arrays and plain values are ignored. The path must not be empty,
// since a figure at the root would have no name.
void collect(const Json& j, const std::string& path, std::map<std::string, Estimate>& out) {
  if (!j.is_object()) return;
  auto number = [&](const char* k) { return j.contains(k) && j[k].is_number(); };
  if (number("mean") && number("low") && number("high") && !path.empty()) {
    Estimate e{j["mean"].get<double>(), j["low"].get<double>(), j["high"].get<double>(), std::nullopt};
    if (number("n")) e.n = j["n"].get<double>();
    out[path] = e;
    return;
  }
  for (const auto& [k, v] : j.items()) collect(v, path.empty() ? k : path + "." + k, out);
}

}  // namespace

// Json and nlohmann::json are different types, so each needs its own overload over the shared
// template.
const Json* playerField(const Json& model, const std::string& name) { return fieldAt(model, name); }
const nlohmann::json* playerField(const nlohmann::json& model, const std::string& name) { return fieldAt(model, name); }

std::optional<Vary> parseVary(const std::string& text, std::string& error) {
  // The text is the user's: control characters shown escaped, so the line stays one.
  const std::string lead = "--vary " + escapeControls(text) + ": ";
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    error = lead + "expected NAME=FROM:TO:STEP";
    return std::nullopt;
  }
  Vary v;
  v.text = text;
  v.name = text.substr(0, eq);
  const TuningValue* tuning = tuningNamed(v.name);
  // A default model serves as the list of valid player fields.
  if (!tuning && !playerField(PlayerModel{}.toJson(), v.name)) {
    error = lead + "not a tuning value (citydrive simulate --print-tuning lists them) nor a player model field "
                   "(such as player.takeRewardedOffer or player.sessionsPerDay.mean)";
    return std::nullopt;
  }
  const std::string range = text.substr(eq + 1);
  const std::size_t c1 = range.find(':'), c2 = c1 == std::string::npos ? c1 : range.find(':', c1 + 1);
  std::optional<Decimal> from, to, step;
  // Exactly two colons are required; otherwise the three numbers stay empty and the check below
  // reports the form.
  if (c2 != std::string::npos && range.find(':', c2 + 1) == std::string::npos) {
    from = decimal(range.substr(0, c1));
    to = decimal(range.substr(c1 + 1, c2 - c1 - 1));
    step = decimal(range.substr(c2 + 1));
  }
  if (!from || !to || !step) {
    error = lead + "expected FROM:TO:STEP, three decimal numbers such as 0.2:0.8:0.1";
    return std::nullopt;
  }
  // A step of 0 would divide by zero in the count below, and no step of 0 or less could carry the
  // loop up to TO.
  if (step->scaled <= 0) {
    error = lead + "STEP must be above 0";
    return std::nullopt;
  }
  // Whole is judged by value, not by spelling: "3.0" is 30 at 1 place, and 30 % 10 is 0, so it
  // passes.
  if (tuning && tuning->integer && (from->places || to->places || step->places) &&
      (from->scaled % pow10(from->places) || to->scaled % pow10(to->places) || step->scaled % pow10(step->places))) {
    error = lead + v.name + " is a whole number: FROM, TO and STEP must be whole";
    return std::nullopt;
  }
  // Every bound in the finest places given, so the count and the values are exact.
  const int places = std::max({from->places, to->places, step->places});
  const long long f = from->scaled * pow10(places - from->places), t = to->scaled * pow10(places - to->places),
                  s = step->scaled * pow10(places - step->places);
  if (f > t) {
    error = lead + "FROM is above TO";
    return std::nullopt;
  }
  // Counted before any value is stored. 0.2:0.8:0.25 becomes 20, 80 and 25, so 60 / 25 + 1 = 3
  // values: 0.2, 0.45 and 0.7. TO is included only when a step lands on it.
  if ((t - f) / s + 1 > static_cast<long long>(kMaxSweepRuns)) {
    error = lead + "more than " + std::to_string(kMaxSweepRuns) + " values";
    return std::nullopt;
  }
  for (long long x = f; x <= t; x += s) {
    v.shown.push_back(decimalText(x, places));
    // Read back from the shown text, so the value run is the double nearest to what the folder
    // name says, with no error built up by repeated addition.
    v.values.push_back(std::stod(v.shown.back()));
  }
  return v;
}

// Works on a copy, leaving `options` untouched. The changed JSON goes back through the ordinary
// parsers, so a swept value meets the same checks as one read by them; a refusal returns nothing
// with `error` set.
std::optional<RunOptions> withValue(const RunOptions& options, const std::string& name, double value,
                                    std::string& error) {
  RunOptions o = options;
  const std::string where = "--vary " + name + " = " + decimalText(std::llround(value * 1e9), 9);
  if (tuningNamed(name)) {
    nlohmann::json j = nlohmann::json::parse(o.config.tuning.toJson().dump());
    j[name] = nlohmann::json::parse(valueJson(name, value).dump());
    auto t = parseTuning(j, where, error);
    if (!t) return std::nullopt;
    o.config.tuning = *t;
    return o;
  }
  // A player field is set in every segment's model.
  for (Segment& segment : o.population.segments) {
    nlohmann::json j = nlohmann::json::parse(segment.model.toJson().dump());
    // The model writes every field, so the name parseVary took is there.
    *fieldAt(j, name) = value;
    auto m = parsePlayerModel(j, where, error);
    if (!m) return std::nullopt;
    segment.model = *m;
  }
  // Keeps the single model equal to the first segment's after the change. There must be at least
  // one segment.
  o.config.model = o.population.segments.front().model;
  return o;
}

const std::vector<std::string>& defaultSweepFigures() {
  static const std::vector<std::string> names{"revenue.total", "minutesPlayed", "ads.total", "earned.total"};
  return names;
}

SweepPlan planSweep(const RunOptions& base, std::vector<Vary> vary, int seeds, std::vector<std::string> figures) {
  SweepPlan plan;
  plan.base = base;
  if (vary.empty()) throw Refused{"sweep: give at least one --vary NAME=FROM:TO:STEP"};
  std::set<std::string> names;
  std::size_t points = 1;
  for (const Vary& v : vary) {
    if (!names.insert(v.name).second) throw Refused{"--vary " + v.name + ": given twice"};
    if (base.config.tuning.overrides.count(v.name))
      throw Refused{"--vary " + v.name + ": also set by the --tuning file; leave it out of one of them"};
    points *= v.values.size();
    // Stopping as soon as the limit is passed keeps the product from overflowing on a long list of
    // names.
    if (points > kMaxSweepRuns) break;
  }
  // If the loop above stopped early, `points` is only a partial product, so the message says "more
  // than" the limit and gives no exact count.
  if (seeds < 1 || points * static_cast<std::size_t>(seeds) > kMaxSweepRuns)
    throw Refused{"sweep: " + (points > kMaxSweepRuns ? std::string("more than ") + std::to_string(kMaxSweepRuns)
                                                      : std::to_string(points * static_cast<std::size_t>(seeds))) +
                  " runs (points times --seeds), above the " + std::to_string(kMaxSweepRuns) +
                  " one sweep plays; give fewer values or seeds"};
  // The seeds run upwards from the base seed, so the last is base.seed + seeds - 1: seed 7 with 3
  // seeds plays 7, 8 and 9.
  if (base.seed + static_cast<std::uint64_t>(seeds - 1) > static_cast<std::uint64_t>(kMaxSeed))
    throw Refused{"--seeds: --seed plus the seeds passes " + std::to_string(kMaxSeed)};
  if (figures.empty()) figures = defaultSweepFigures();
  std::set<std::string> chosen;
  const std::vector<std::string> patterns = figurePatterns(base);
  for (const std::string& f : figures) {
    if (!chosen.insert(f).second) throw Refused{"--figure " + escapeControls(f) + ": given twice"};
    if (std::none_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return matches(p, f); }))
      throw Refused{"--figure " + escapeControls(f) + ": not a figure of a run's summary (the keys of \"totals\" in a run's "
                    "summary.json, such as revenue.total; docs/simulate.md lists them)"};
  }
  // `vary` is empty after the move; the code below must read plan.vary.
  plan.vary = std::move(vary);
  plan.seeds = seeds;
  plan.figures = std::move(figures);
  // Row by row: the first name varies slowest.
  std::vector<std::size_t> at(plan.vary.size(), 0);
  for (std::size_t p = 0; p < points; ++p) {
    plan.points.push_back(at);
    // Each point starts again from the base options, and the names are then applied one on top of
    // another, so nothing carries over from the point before.
    RunOptions o = base;
    std::string folder = "points/" + std::to_string(p) + "-";
    for (std::size_t i = 0; i < plan.vary.size(); ++i) {
      const Vary& v = plan.vary[i];
      std::string error;
      auto next = withValue(o, v.name, v.values[at[i]], error);
      if (!next) throw Refused{error};
      o = *next;
      folder += (i ? "," : "") + v.name + "=" + v.shown[at[i]];
    }
    // The same seeds are used at every point, and the seed in the folder name keeps the runs of a
    // point apart.
    for (int k = 0; k < seeds; ++k) {
      SweepRun r{p, k, o, folder + "-seed" + std::to_string(base.seed + static_cast<std::uint64_t>(k))};
      r.options.seed = base.seed + static_cast<std::uint64_t>(k);
      plan.runs.push_back(std::move(r));
    }
    // Counts up like an odometer, last name fastest: with 2 and 3 values the order is (0,0),
    // (0,1), (0,2), (1,0) and so on. After the last point all positions wrap to 0, and the loop
    // over p ends it.
    for (std::size_t i = plan.vary.size(); i-- > 0;) {
      if (++at[i] < plan.vary[i].values.size()) break;
      at[i] = 0;
    }
  }
  return plan;
}

std::map<std::string, Estimate> figureEstimates(const Json& summary) {
  std::map<std::string, Estimate> out;
  for (const auto& [k, v] : summary.items()) {
    if (k == "options" || k == "days") continue;
    // Figures under "totals" keep their bare names, such as revenue.total; those from other
    // sections carry the section's key in front.
    collect(v, k == "totals" ? "" : k, out);
  }
  return out;
}

// Means are weighted by players and the squared standard errors by the squared weights. Means 10
// and 20 from 30 and 10 players weigh 0.75 and 0.25, giving 12.5; standard errors 1 and 2 give a
// variance of 0.5625 + 0.25 = 0.8125, with 29 + 9 = 38 degrees of freedom. A lone run is returned
// as it is, unrounded.
Estimate pooled(const std::vector<Estimate>& runs) {
  if (runs.size() == 1) return runs.front();
  // One run without a player count makes all of them weigh the same, since counts and ones cannot
  // be mixed in one sum.
  const bool counted = std::all_of(runs.begin(), runs.end(), [](const Estimate& e) { return e.n && *e.n >= 1; });
  double players = 0;
  for (const Estimate& e : runs) players += counted ? *e.n : 1;
  double mean = 0, variance = 0, df = 0;
  for (const Estimate& e : runs) {
    const double w = (counted ? *e.n : 1) / players;
    const double half = (e.high - e.low) / 2;
    // Undoes the interval to get back the standard error, with Student's factor for that run's n -
    // 1. Without a count, or with a single player, the normal factor 1.959964 is used, as there
    // are no degrees of freedom to look up.
    const double se = counted && *e.n >= 2 ? half / studentT975(*e.n - 1) : half / 1.959964;
    mean += w * e.mean;
    variance += w * w * se * se;
    df += counted ? *e.n - 1 : 0;
  }
  const double half = (df >= 1 ? studentT975(df) : 1.959964) * std::sqrt(variance);
  Estimate out{rounded(mean), rounded(mean - half), rounded(mean + half), std::nullopt};
  if (counted) out.n = players;
  return out;
}

// summaries[r] must belong to plan.runs[r]: the two are matched by index alone.
Json sweepSummary(const SweepPlan& plan, const std::vector<Json>& summaries) {
  Json vary = Json::array();
  for (const Vary& v : plan.vary) {
    Json values = Json::array();
    for (double x : v.values) values.push_back(valueJson(v.name, x));
    // Drops the "NAME=" part of the option text, leaving the range as typed.
    vary.push_back(Json{{"name", v.name}, {"range", v.text.substr(v.name.size() + 1)}, {"values", values}});
  }
  std::vector<std::map<std::string, Estimate>> estimates;
  std::set<std::string> names, totals;
  for (const Json& s : summaries) {
    estimates.push_back(figureEstimates(s));
    for (const auto& [n, e] : estimates.back()) names.insert(n);
    if (s.contains("totals"))
      for (const auto& [n, v] : s["totals"].items()) totals.insert(n);
  }
  Json points = Json::array();
  for (std::size_t p = 0; p < plan.points.size(); ++p) {
    Json values = Json::object(), runs = Json::array(), figures = Json::object();
    for (std::size_t i = 0; i < plan.vary.size(); ++i)
      values[plan.vary[i].name] = valueJson(plan.vary[i].name, plan.vary[i].values[plan.points[p][i]]);
    std::vector<std::size_t> mine;
    for (std::size_t r = 0; r < plan.runs.size(); ++r)
      if (plan.runs[r].point == p) {
        mine.push_back(r);
        runs.push_back(plan.runs[r].folder);
      }
    for (const std::string& name : names) {
      std::vector<Estimate> each;
      for (std::size_t r : mine) {
        auto it = estimates[r].find(name);
        if (it != estimates[r].end()) {
          each.push_back(it->second);
        } else if (totals.count(name)) {
          // A whole-run figure a run does not name never happened in it: 0 for each of its players.
          const Json& s = summaries[r];
          // Carrying the player count lets this zero weigh in the pooled mean: with two seeds of
          // equal size, means of 4 and 0 pool to 2 instead of staying at 4.
          each.push_back(Estimate{0, 0, 0, s.contains("players") ? std::optional<double>(s["players"].get<double>())
                                                                  : std::nullopt});
        }
      }
      // Outside the totals a gap is not taken as zero, so pooling only the seeds that have the
      // figure would describe fewer runs than the point lists.
      if (each.size() != mine.size()) continue;  // not a figure of every seed's run
      const Estimate e = pooled(each);
      figures[name] = Json{{"mean", e.mean}, {"low", e.low}, {"high", e.high}};
    }
    points.push_back(Json{{"point", p}, {"values", values}, {"runs", runs}, {"figures", figures}});
  }
  Json seeds = Json::array();
  for (int k = 0; k < plan.seeds; ++k) seeds.push_back(plan.base.seed + static_cast<std::uint64_t>(k));
  return Json{{"options", optionsJson(plan.base)},
              {"vary", vary},
              {"seeds", seeds},
              {"figuresCharted", plan.figures},
              {"intervalMethod",
               "each point's mean with its 95% interval over the players of its runs, its seeds pooled: "
               "their means weighted by players, their standard errors combined"},
              {"points", points}};
}

}  // namespace cd::sim
