/*
 * Turns a run's options into JSON and back, and derives from them what each simulated player does.
 * Draws start from the run's seed and the player's number, so a player's segment, plan and return
 * decisions are the same in whichever order players are worked out. PlayerCourse ties this
 * together: planPlayer gives it the sessions, next() hands them out, and took() takes each played
 * record back and calls decideReturn at the end of a day. The RunOptions must outlive the course,
 * which keeps references into them.
 */
#include "sim_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/random.h"
#include "platform/sdk/settings.h"
#include "platform/text_file.h"

namespace cd::sim {

// Eighteen digits always fit a long long, so the length check keeps std::stoll from throwing.
// Signs, blanks and an empty string are refused before it, while leading zeros pass: "007" gives
// 7.
std::optional<long long> wholeNumber(const std::string& s, long long lo, long long hi) {
  if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  long long v = std::stoll(s);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<std::pair<int, int>> parseShard(const std::string& text) {
  auto slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  auto k = wholeNumber(text.substr(0, slash), 0, kMaxShards);
  auto n = wholeNumber(text.substr(slash + 1), 1, kMaxShards);
  if (!k || !n || *k >= *n) return std::nullopt;
  return std::pair{static_cast<int>(*k), static_cast<int>(*n)};
}

// With 10 players, shard 1/4 gets 1, 5 and 9; a shard whose K is not below the player count comes
// out empty.
std::vector<int> shardPlayers(int players, int k, int n) {
  std::vector<int> out;
  for (int p = k; p < players; p += n) out.push_back(p);
  return out;
}

// These keys and kFields in optionsFromJson must stay the same set, since that function compares
// its result with this output and refuses a difference.
Json optionsJson(const RunOptions& o) {
  return Json{{"players", o.players},
              {"days", o.days},
              {"seed", o.seed},
              {"firstDay", kFirstDay},
              {"player", o.population.toJson()},
              {"tuning", o.config.tuning.toJson()},
              {"ecpm", o.config.ecpm.toJson()},
              {"ads", o.config.play.ads},
              {"remoteConfig", o.config.play.remoteConfig}};
}

namespace {

// A whole number of JSON within lo..hi (a float, however whole, is not one).
std::optional<long long> wholeIn(const Json& v, long long lo, long long hi) {
  // The comparison with hi happens unsigned, before the cast, so a value beyond the long long
  // range is refused instead of turning negative.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi) || static_cast<long long>(u) < lo) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < lo || i > hi) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<RunOptions> optionsFromJson(const Json& j, const std::string& where, std::string& error) {
  auto fail = [&](const std::string& field, const std::string& problem) {
    error = where + ": " + field + ": " + problem;
    return std::nullopt;
  };
  if (!j.is_object()) {
    error = where + ": expected an object of options";
    return std::nullopt;
  }
  static const char* const kFields[] = {"players", "days", "seed", "firstDay", "player",
                                        "tuning",  "ecpm", "ads",  "remoteConfig"};
  // Unknown keys and then missing ones are ruled out before the lookups below, as j[...] on a
  // const object needs the key to exist.
  for (const auto& item : j.items()) {
    const std::string& k = item.key();
    if (std::find_if(std::begin(kFields), std::end(kFields), [&](const char* f) { return k == f; }) == std::end(kFields))
      return fail(escapeControls(k), "unknown option");
  }
  for (const char* f : kFields)
    if (!j.contains(f)) return fail(f, "missing");
  RunOptions o;
  o.config.play.prefs = ":memory:";
  o.config.play.appVersion = "1.0";
  struct Whole {
    const char* name;
    long long lo, hi;
  } const wholes[] = {{"players", 1, kMaxPlayers}, {"days", 1, kMaxDays}, {"seed", 0, kMaxSeed}};
  long long values[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    auto v = wholeIn(j[wholes[i].name], wholes[i].lo, wholes[i].hi);
    if (!v)
      return fail(wholes[i].name, "expected a whole number from " + std::to_string(wholes[i].lo) + " to " +
                                      std::to_string(wholes[i].hi) + ", got " + escapeControls(j[wholes[i].name].dump()));
    values[i] = *v;
  }
  o.players = static_cast<int>(values[0]);
  o.days = static_cast<int>(values[1]);
  o.seed = static_cast<std::uint64_t>(values[2]);
  if (j["firstDay"] != kFirstDay) return fail("firstDay", std::string("expected \"") + kFirstDay + "\"");
  // The settings as the option of each file reads them, with the same one-line refusals.
  const nlohmann::json player = j["player"], tuning = j["tuning"], ecpm = j["ecpm"];
  auto population = parsePopulation(player, where + ": player", error);
  if (!population) return std::nullopt;
  o.population = *population;
  // Only a starting value: PlayerCourse replaces it with the model of the player's own segment.
  o.config.model = o.population.segments.front().model;
  auto t = parseTuning(tuning, where + ": tuning", error);
  if (!t) return std::nullopt;
  o.config.tuning = *t;
  auto e = parseEcpm(ecpm, where + ": ecpm", error);
  if (!e) return std::nullopt;
  o.config.ecpm = *e;
  o.config.play.ads = j["ads"];
  o.config.play.remoteConfig = j["remoteConfig"];
  if (!o.config.play.ads.is_object()) return fail("ads", "expected a JSON object");
  if (!o.config.play.remoteConfig.is_object()) return fail("remoteConfig", "expected a JSON object");
  if (!sdk::parseAdsSettings(o.config.play.ads, where + ": ads", error)) return std::nullopt;
  if (!sdk::parseRemoteConfig(o.config.play.remoteConfig, where + ": remoteConfig", sdk::FetchOutcome::Success, error))
    return std::nullopt;
  // What a run writes of these options is exactly what was read: nothing left out or added.
  if (optionsJson(o) != j) {
    error = where + ": not the options as a run writes them";
    return std::nullopt;
  }
  return o;
}

namespace {

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  Random r(a * 0x9E3779B97F4A7C15ULL + b + 0x632BE59BD9B4E019ULL);
  return r.next();
}

// Every call takes two values from r, so its place among the other draws decides the result. The
// floor on u1 keeps the logarithm finite and z within about 5.7 deviations.
double draw(Random& r, const Spread& s) {
  // A normal draw from two uniforms (Box-Muller on the source's own floats), clamped.
  double u1 = std::max(1e-7, static_cast<double>(r.value()));
  double u2 = static_cast<double>(r.value());
  double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  return std::clamp(s.mean + s.sd * z, s.min, s.max);
}

std::string clockAt(int day, double minutesIntoDay) {
  // kFirstDay 00:00 plus whole days and minutes; January 2027 keeps the arithmetic simple enough to
  // do with the calendar functions of the standard library.
  using namespace std::chrono;
  // Has to be the same date as kFirstDay, which the options carry as text.
  sys_days first = sys_days(year{2027} / January / 4);
  auto t = first + days(day - 1) + minutes(static_cast<long long>(minutesIntoDay));
  auto dp = floor<days>(t);
  year_month_day ymd(dp);
  hh_mm_ss hms(t - dp);
  char b[64];
  std::snprintf(b, sizeof b, "%04d-%02u-%02uT%02lld:%02lld:00+00:00", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long long>(hms.hours().count()), static_cast<long long>(hms.minutes().count()));
  return b;
}

// A uniform draw in [0, 1) of its own for `what` of `player`.
double drawFor(const RunOptions& o, int player, std::uint64_t what) {
  // Dropping 11 of the 64 bits leaves 53, which a double holds exactly, so the product stays below
  // 1.
  return static_cast<double>(mix(mix(o.seed, static_cast<std::uint64_t>(player)), what) >> 11) * 0x1.0p-53;
}

// What each of a player's own draws is for (the session seeds use day * 1000 + session).
constexpr std::uint64_t kSegmentDraw = 1ULL << 40;
constexpr std::uint64_t kReturnDraw = 1ULL << 41;  // plus the day

double rounded(double v, double by) { return std::round(v * by) / by; }

}  // namespace

// With shares 0.6 and 0.4 a draw of 0.7 passes the first sum and lands in the second segment. The
// last one also catches a draw above a sum that rounding left short of 1. The list must not be
// empty.
const Segment& segmentOf(const RunOptions& o, int player) {
  const auto& segments = o.population.segments;
  if (segments.size() == 1) return segments.front();
  const double u = drawFor(o, player, kSegmentDraw);
  double below = 0;
  for (const Segment& s : segments) {
    below += s.share;
    if (u < below) return s;
  }
  return segments.back();
}

// held is overwritten by each session, so daySessions must be in play order for the day's final
// coins to count.
ReturnDecision decideReturn(const RunOptions& o, int player, int day, const std::vector<SessionRecord>& daySessions) {
  ReturnDecision d;
  double minutes = 0, forced = 0, fixesByAd = 0, completed = 0, held = 0;
  for (const SessionRecord& r : daySessions) {
    minutes += rounded(r.minutesPlayed, 1000);  // as the record keeps it, so a reader decides alike
    for (const auto& [format, nets] : r.ads)
      if (format == "interstitial" || format == "rewarded-interstitial" || format == "app-open")
        for (const auto& [net, n] : nets) forced += n;
    for (const auto& [thing, steps] : r.funnel)
      if (auto it = steps.find("completed"); it != steps.end() && it->second > 0) completed = 1;
    for (const char* k : {"repairs.ad", "refuels.ad"})
      if (auto it = r.fixes.find(k); it != r.fixes.end()) fixesByAd += it->second;
    held = r.coinsEnd;
  }
  // 3 forced ads in 12 minutes give 0.25; a day without minutes gives 0 rather than a division by
  // zero.
  d.signals["adsPerMinute"] = rounded(minutes > 0 ? forced / minutes : 0, 10000);
  d.signals["coinsHeld"] = rounded(held / 1000, 10000);
  d.signals["missionCompleted"] = completed;
  d.signals["fixesByAd"] = fixesByAd;
  // The chance is rounded before the comparison, so the recorded probability is the one that
  // decided.
  d.probability = rounded(segmentOf(o, player).model.returns.probability(day, d.signals), 1e6);
  d.comesBack = drawFor(o, player, kReturnDraw + static_cast<std::uint64_t>(day)) < d.probability;
  return d;
}

PlayerCourse::PlayerCourse(const RunOptions& o, int player)
    : options_(o), player_(player), segment_(segmentOf(o, player)), config_(o.config), plan_(planPlayer(o, player)) {
  config_.model = segment_.model;
}

// Does not advance: repeated calls give the same session until took() is called.
const SessionPlan* PlayerCourse::next() const {
  if (leftAfter_ > 0 || next_ >= plan_.size()) return nullptr;
  return &plan_[next_];
}

// Needs a preceding next() that was not null, since the index is used as it is. The segment is set
// before today_ takes its copy, and a decision goes only on the day's last record.
void PlayerCourse::took(SessionRecord& r) {
  const SessionPlan& p = plan_[next_++];
  r.segment = segment_.name;
  r.returns.reset();
  today_.push_back(r);
  const bool dayEnds = next_ >= plan_.size() || plan_[next_].day != p.day;
  if (!dayEnds) return;
  if (p.day < options_.days) {
    r.returns = decideReturn(options_, player_, p.day, today_);
    if (!r.returns->comesBack) leftAfter_ = p.day;
  }
  today_.clear();
}

// One source serves the whole plan in a fixed order of draws, so adding or moving a draw changes
// everything after it. With the same seed and models, a shorter run's plan is the beginning of a
// longer one's.
std::vector<SessionPlan> planPlayer(const RunOptions& o, int player) {
  std::vector<SessionPlan> plans;
  const PlayerModel& model = segmentOf(o, player).model;
  Random r(mix(o.seed, static_cast<std::uint64_t>(player)));
  for (int day = 1; day <= o.days; ++day) {
    int sessions = static_cast<int>(std::lround(draw(r, model.sessionsPerDay)));
    double slot = sessions > 0 ? 14.0 * 60 / sessions : 0;  // sessions spread over 08:00-22:00
    for (int s = 0; s < sessions; ++s) {
      SessionPlan p;
      p.player = player;
      p.day = day;
      p.session = s;
      p.minutes = std::round(draw(r, model.minutesPerSession) * 10) / 10;
      // With 3 sessions a slot is 280 minutes, so session 1, if 15 minutes long, starts between
      // 12:40 and 17:00 and leaves 5 minutes spare. When the slot is too short for that, the
      // session starts with its slot.
      double start = 8 * 60 + s * slot + r.value() * std::max(0.0, slot - p.minutes - 5);
      p.clock = clockAt(day, start);
      p.seed = mix(mix(o.seed, static_cast<std::uint64_t>(player)), static_cast<std::uint64_t>(day * 1000 + s)) %
               1000000000ULL;
      plans.push_back(p);
    }
  }
  return plans;
}

}  // namespace cd::sim
