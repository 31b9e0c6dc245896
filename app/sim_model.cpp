/*
 * Reads the simulation's inputs from JSON, writes them back, and applies tuning values to a live
 * world. The parsers share one pattern: start from defaults, overwrite what the file names, refuse
 * unknown fields, and on the first problem fill error and return nullopt. The toJson methods use
 * the same field names, so what they write has the shape the parsers take. Tuning rests on one
 * table that ties a public name to a component class and a getter and setter; parsing, applying,
 * writing and listing defaults all go through it.
 */
#include "sim_model.h"

#include <cmath>
#include <cstdio>

#include "platform/text_file.h"

#include "missions/mission_manager.h"
#include "rewards/fortune_wheel.h"
#include "rewards/reward_timer.h"
#include "rewards/reward_widgets.h"
#include "rewards/timer_for_spin.h"
#include "vehicles/damage.h"
#include "vehicles/fuel.h"
#include "vehicles/launch_abilities.h"
#include "vehicles/vehicle_hud.h"
#include "platform/preferences.h"
#include "platform/wall_clock.h"
#include "platform/world.h"
#include "scenes/game.h"

namespace cd::sim {

namespace {

// One-line errors name the file and the field.
std::string at(const std::string& file, const std::string& field, const std::string& problem) {
  // Field names come from the file: control characters are shown escaped, so the line stays one.
  return file + ": " + escapeControls(field) + ": " + problem;
}

// Writes out only after every check has passed, so a failed read leaves the target as it was. Both
// bounds are allowed values.
bool readNumber(const nlohmann::json& j, const std::string& file, const std::string& field, double& out,
                std::string& error, double lo, double hi) {
  if (!j.is_number()) {
    error = at(file, field, "expected a number");
    return false;
  }
  double v = j.get<double>();
  // NaN would slip through the two comparisons, since both are false for it, so finiteness is
  // tested first.
  if (!std::isfinite(v) || v < lo || v > hi) {
    error = at(file, field, "out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    return false;
  }
  out = v;
  return true;
}

// Fields left out keep the values s came in with, so a file may change just the mean.
bool readSpread(const nlohmann::json& j, const std::string& file, const std::string& field, Spread& s,
                std::string& error, double hi) {
  if (!j.is_object()) {
    error = at(file, field, "expected an object with mean, sd, min and max");
    return false;
  }
  for (const auto& [k, v] : j.items()) {
    // Maps the key to the member to fill; a null target marks an unknown key.
    double* target = k == "mean" ? &s.mean : k == "sd" ? &s.sd : k == "min" ? &s.min : k == "max" ? &s.max : nullptr;
    if (!target) {
      error = at(file, field + "." + k, "unknown field (mean, sd, min, max)");
      return false;
    }
    if (!readNumber(v, file, field + "." + k, *target, error, 0, hi)) return false;
  }
  // Checked after all fields are read, because the order of keys is free and one end may be a
  // default: a min given alone can still exceed the default max.
  if (s.min > s.max) {
    error = at(file, field, "min is above max");
    return false;
  }
  return true;
}

Json spreadJson(const Spread& s) { return Json{{"mean", s.mean}, {"sd", s.sd}, {"min", s.min}, {"max", s.max}}; }

}  // namespace

// From day 2 on this is ((n - 1) / n) to the power of decay. With decay 1, day 2 gives 0.5 and day
// 10 gives 0.9, so a positive decay rises towards 1. Multiplied over days 2 to n, the results come
// to n to the power of -decay.
double ReturnModel::base(int n) const {
  if (n <= 1) return day1;
  return std::pow(static_cast<double>(n - 1) / n, decay);
}

// Shifts the base chance on the log-odds scale, so no sum of weights can push the result outside 0
// to 1. A base of 0.5 with weight -0.5 and signal 1 gives 1 / (1 + e^0.5), about 0.38. A weight
// without a matching signal adds nothing.
double ReturnModel::probability(int n, const std::map<std::string, double>& signals) const {
  const double b = base(n);
  // At exactly 0 or 1 the log-odds are infinite, so these chances are returned unchanged and the
  // signals have no effect on them.
  if (b <= 0 || b >= 1) return b;
  double logit = std::log(b / (1 - b));
  for (const auto& [name, w] : weights)
    if (auto it = signals.find(name); it != signals.end()) logit += w * it->second;
  return 1 / (1 + std::exp(-logit));
}

Json ReturnModel::toJson() const {
  Json w = Json::object();
  for (const auto& [k, v] : weights) w[k] = v;
  return Json{{"day1", day1}, {"decay", decay}, {"weights", w}};
}

Json PlayerModel::toJson() const {
  Json cityJson = Json::object();
  for (const auto& [k, v] : city) cityJson[k] = v;
  return Json{{"sessionsPerDay", spreadJson(sessionsPerDay)},
              {"minutesPerSession", spreadJson(minutesPerSession)},
              {"dailyReward", dailyReward},
              {"wheel", wheel},
              {"carSelection", carSelection},
              {"city", cityJson},
              {"repairOrRefuel", repairOrRefuel},
              {"takeRewardedOffer", takeRewardedOffer},
              {"answerCall", answerCall},
              {"closeAdEarly", closeAdEarly},
              {"returns", returns.toJson()}};
}

Json Population::toJson() const {
  // A population read from a bare player model is written as one again, without a segments
  // wrapper, so it reads back in the form it was given.
  if (!listed) return segments.front().model.toJson();
  Json list = Json::array();
  for (const Segment& s : segments)
    list.push_back(Json{{"name", s.name}, {"share", s.share}, {"model", s.model.toJson()}});
  return Json{{"segments", list}};
}

// Starts from the defaults of PlayerModel and overwrites only the fields present, except for the
// city weights, which are replaced as a set.
std::optional<PlayerModel> parsePlayerModel(const nlohmann::json& j, const std::string& file, std::string& error) {
  PlayerModel m;
  if (!j.is_object()) {
    error = file + ": expected a JSON object";
    return std::nullopt;
  }
  // The pointers lead into the local m, so a chance is written straight into the model being
  // built. The map must not outlive m.
  std::map<std::string, double*> chances{{"dailyReward", &m.dailyReward},
                                         {"wheel", &m.wheel},
                                         {"carSelection", &m.carSelection},
                                         {"repairOrRefuel", &m.repairOrRefuel},
                                         {"takeRewardedOffer", &m.takeRewardedOffer},
                                         {"answerCall", &m.answerCall},
                                         {"closeAdEarly", &m.closeAdEarly}};
  for (const auto& [k, v] : j.items()) {
    if (k == "sessionsPerDay") {
      if (!readSpread(v, file, k, m.sessionsPerDay, error, 24)) return std::nullopt;
    } else if (k == "minutesPerSession") {
      if (!readSpread(v, file, k, m.minutesPerSession, error, 240)) return std::nullopt;
      // Reaching the city through the menus takes most of a minute: a shorter session cannot be played.
      if (m.minutesPerSession.min < kShortestSession) {
        error = at(file, k + ".min", "below " + std::to_string(static_cast<int>(kShortestSession)) +
                                         " minute, the shortest session that reaches the city");
        return std::nullopt;
      }
    } else if (k == "city") {
      if (!v.is_object()) {
        error = at(file, k, "expected an object of weights");
        return std::nullopt;
      }
      // The weights given are the whole mix: an activity left out gets no time.
      const std::map<std::string, double> known = m.city;
      for (auto& [a, w] : m.city) w = 0;
      for (const auto& [a, w] : v.items()) {
        if (!known.count(a)) {
          error = at(file, k + "." + a, "unknown activity (freeDriving, challenges, storyMissions, hunting)");
          return std::nullopt;
        }
        if (!readNumber(w, file, k + "." + a, m.city[a], error, 0, 1e6)) return std::nullopt;
      }
    } else if (k == "returns") {
      if (!v.is_object()) {
        error = at(file, k, "expected an object with day1, decay and weights");
        return std::nullopt;
      }
      // Unlike the city mix, these merge with the defaults: a signal that the file leaves out
      // keeps its default weight.
      for (const auto& [f, x] : v.items()) {
        if (f == "day1") {
          if (!readNumber(x, file, k + "." + f, m.returns.day1, error, 0, 1)) return std::nullopt;
        } else if (f == "decay") {
          if (!readNumber(x, file, k + "." + f, m.returns.decay, error, 0, 10)) return std::nullopt;
        } else if (f == "weights") {
          if (!x.is_object()) {
            error = at(file, k + "." + f, "expected an object of weights by signal");
            return std::nullopt;
          }
          for (const auto& [signal, w] : x.items()) {
            // Tested before the index below for the same reason as the activities: operator[]
            // would create the unknown signal.
            if (!m.returns.weights.count(signal)) {
              error = at(file, k + ".weights." + signal,
                         "unknown signal (adsPerMinute, coinsHeld, missionCompleted, fixesByAd)");
              return std::nullopt;
            }
            if (!readNumber(w, file, k + ".weights." + signal, m.returns.weights[signal], error, -100, 100))
              return std::nullopt;
          }
        } else {
          error = at(file, k + "." + f, "unknown field (day1, decay, weights)");
          return std::nullopt;
        }
      }
    } else if (auto it = chances.find(k); it != chances.end()) {
      if (!readNumber(v, file, k, *it->second, error, 0, 1)) return std::nullopt;
    } else {
      error = at(file, k, "unknown field");
      return std::nullopt;
    }
  }
  // An empty city object also ends here, because its weights were all set to 0 above. A caller can
  // therefore count on a positive total.
  double total = 0;
  for (const auto& [a, w] : m.city) total += w;
  if (total <= 0) {
    error = at(file, "city", "every weight is 0");
    return std::nullopt;
  }
  return m;
}

// Accepts two forms: a single player model, or an object with a list of segments. Anything without
// a segments key, including a value that is not an object, goes to parsePlayerModel, which then
// words the error.
std::optional<Population> parsePopulation(const nlohmann::json& j, const std::string& file, std::string& error) {
  Population pop;
  if (!j.is_object() || !j.contains("segments")) {
    auto m = parsePlayerModel(j, file, error);
    if (!m) return std::nullopt;
    // Relies on a new Population already holding one segment, whose name and share are kept.
    pop.segments.front().model = *m;
    return pop;
  }
  // Model fields placed beside the list are refused, as they would otherwise be ignored without a
  // word.
  for (const auto& [k, v] : j.items())
    if (k != "segments") {
      error = at(file, k, "unknown field beside segments");
      return std::nullopt;
    }
  const nlohmann::json& list = j["segments"];
  if (!list.is_array() || list.empty() || list.size() > 64) {
    error = at(file, "segments", "expected a list of 1 to 64 segments");
    return std::nullopt;
  }
  pop.listed = true;
  // Drops the segment a new Population starts with, which would otherwise count as an extra one.
  pop.segments.clear();
  double total = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string where = "segments[" + std::to_string(i) + "]";
    const nlohmann::json& s = list[i];
    if (!s.is_object()) {
      error = at(file, where, "expected an object with name, share and model");
      return std::nullopt;
    }
    Segment seg;
    // Name and share are required and tracked here. A model may be left out, and the segment then
    // keeps the default player model.
    bool named = false, shared = false;
    for (const auto& [k, v] : s.items()) {
      if (k == "name") {
        // The type test has to come first: reading a string from any other JSON type throws, and
        // the && stops before that.
        const bool word = v.is_string() && !v.get<std::string>().empty() && v.get<std::string>().size() <= 32 &&
                          v.get<std::string>().find_first_not_of(
                              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") == std::string::npos;
        if (!word) {
          error = at(file, where + ".name", "expected a name of 1 to 32 letters, digits, - or _");
          return std::nullopt;
        }
        seg.name = v.get<std::string>();
        named = true;
      } else if (k == "share") {
        if (!readNumber(v, file, where + ".share", seg.share, error, 0, 1)) return std::nullopt;
        // readNumber accepts its lower bound, so a share of exactly 0 has to be refused
        // separately.
        if (seg.share <= 0) {
          error = at(file, where + ".share", "must be above 0");
          return std::nullopt;
        }
        shared = true;
      } else if (k == "model") {
        // The segment's place is passed as part of the file name, so an error inside the model
        // reads like p.json: segments[1].model: wheel: expected a number.
        auto m = parsePlayerModel(v, file + ": " + where + ".model", error);
        if (!m) return std::nullopt;
        seg.model = *m;
      } else {
        error = at(file, where + "." + k, "unknown field (name, share, model)");
        return std::nullopt;
      }
    }
    if (!named || !shared) {
      error = at(file, where, named ? "share: missing" : "name: missing");
      return std::nullopt;
    }
    // Compares with each earlier segment, which stays cheap because the list is limited to 64.
    for (const Segment& before : pop.segments)
      if (before.name == seg.name) {
        error = at(file, where + ".name", "'" + seg.name + "' names an earlier segment too");
        return std::nullopt;
      }
    total += seg.share;
    pop.segments.push_back(std::move(seg));
  }
  // Decimal shares rarely add up exactly in binary: ten shares of 0.1 sum to slightly under 1 and
  // must pass. Three of 0.333 give 0.999 and are refused.
  if (std::fabs(total - 1) > 1e-9) {
    char b[64];
    std::snprintf(b, sizeof b, "the shares sum to %.6g, not 1", total);
    error = at(file, "segments", b);
    return std::nullopt;
  }
  return pop;
}

// Besides giving the starting figures, the formats listed here are the ones parseEcpm accepts, so
// a format added here becomes valid in a file too.
Ecpm defaultEcpm() {
  Ecpm e;
  e.byFormat = {{"banner", {{"primary", 0.4}, {"second", 0.3}}},
                {"interstitial", {{"primary", 6.0}, {"second", 4.5}}},
                {"rewarded", {{"primary", 12.0}, {"second", 9.0}}},
                {"rewarded-interstitial", {{"primary", 10.0}, {"second", 7.5}}},
                {"app-open", {{"primary", 5.0}, {"second", 3.5}}}};
  return e;
}

// An unknown format or network earns 0 and raises no error, and the lookup adds no entry to the
// map.
double Ecpm::of(const std::string& format, const std::string& network) const {
  auto f = byFormat.find(format);
  if (f == byFormat.end()) return 0;
  auto n = f->second.find(network);
  return n == f->second.end() ? 0 : n->second;
}

Json Ecpm::toJson() const {
  Json j = Json::object();
  // The currency sits beside the formats in the same object, so parseEcpm has to pick that key out
  // before it treats the rest as formats.
  j["currency"] = currency;
  for (const auto& [f, nets] : byFormat)
    for (const auto& [n, v] : nets) j[f][n] = v;
  return j;
}

// A file may name a single network of a single format; every other figure keeps its default.
std::optional<Ecpm> parseEcpm(const nlohmann::json& j, const std::string& file, std::string& error) {
  Ecpm e = defaultEcpm();
  if (!j.is_object()) {
    error = file + ": expected a JSON object of formats";
    return std::nullopt;
  }
  for (const auto& [f, nets] : j.items()) {
    if (f == "currency") {
      // The code of what the figures are in, as the report labels its revenue: "USD", "EUR".
      const bool code = nets.is_string() && nets.get<std::string>().size() >= 1 && nets.get<std::string>().size() <= 8 &&
                        nets.get<std::string>().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
      if (!code) {
        error = at(file, f, "expected a currency code of capital letters, such as \"USD\"");
        return std::nullopt;
      }
      e.currency = nets.get<std::string>();
      continue;
    }
    // Must come before byFormat[f][n] below, which would silently create a format that does not
    // exist.
    if (!e.byFormat.count(f)) {
      error = at(file, f, "unknown ad format (banner, interstitial, rewarded, rewarded-interstitial, app-open)");
      return std::nullopt;
    }
    if (!nets.is_object()) {
      error = at(file, f, "expected an object of networks (primary, second)");
      return std::nullopt;
    }
    for (const auto& [n, v] : nets.items()) {
      if (n != "primary" && n != "second") {
        error = at(file, f + "." + n, "unknown network (primary, second)");
        return std::nullopt;
      }
      if (!readNumber(v, file, f + "." + n, e.byFormat[f][n], error, 0, 1e6)) return std::nullopt;
    }
  }
  return e;
}

// --- tuning

namespace {

// Wraps one data member of T as a named number. The getter and setter cast the component to T
// without checking, so they may only be given components found through className. Values travel as
// double, and the setter cuts off a fraction when F is an integer type.
template <class T, class F>
TuningValue field(std::string name, bool integer, std::string about, F T::*member) {
  TuningValue v;
  v.name = std::move(name);
  v.className = std::string(T::kClassName);
  v.integer = integer;
  v.about = std::move(about);
  v.get = [member](const Component& c) { return static_cast<double>(static_cast<const T&>(c).*member); };
  v.set = [member](Component& c, double x) { static_cast<T&>(c).*member = static_cast<F>(x); };
  return v;
}

// One element of an array or vector field.
template <class T, class A>
TuningValue element(std::string name, bool integer, std::string about, A T::*member, std::size_t i) {
  TuningValue v;
  v.name = std::move(name);
  v.className = std::string(T::kClassName);
  v.integer = integer;
  v.about = std::move(about);
  v.get = [member, i](const Component& c) {
    const A& a = static_cast<const T&>(c).*member;
    // An index past the end reads as 0, and the setter below ignores it, so a tuning value cannot
    // lengthen the list.
    return i < a.size() ? static_cast<double>(a[i]) : 0.0;
  };
  v.set = [member, i](Component& c, double x) {
    A& a = static_cast<T&>(c).*member;
    if (i < a.size()) a[i] = static_cast<typename A::value_type>(x);
  };
  return v;
}

// An allowance: its full count and the count it starts with, set together.
template <class T>
TuningValue allowance(std::string name, std::string about, int T::*full, int T::*left) {
  // The getter made by field stays and reports the full count; only the setter is replaced.
  // Setting one member alone would let the first round run with the old count.
  TuningValue v = field<T>(std::move(name), true, std::move(about), full);
  v.set = [full, left](Component& c, double x) {
    static_cast<T&>(c).*full = static_cast<int>(x);
    static_cast<T&>(c).*left = static_cast<int>(x);
  };
  return v;
}

}  // namespace

// Built once, on first use, and not changed afterwards, so pointers to its entries stay valid. The
// names are the keys of tuning files: renaming one makes files that use it fail to parse.
const std::vector<TuningValue>& tuningTable() {
  static const std::vector<TuningValue> table = [] {
    std::vector<TuningValue> t;
    // Names count from 1 while the array index counts from 0, so dailyReward.day1 is slotCoins[0].
    for (std::size_t i = 0; i < RewardTimer::kSlots; ++i)
      t.push_back(element<RewardTimer>("dailyReward.day" + std::to_string(i + 1), true,
                                       "coins the daily calendar pays on day " + std::to_string(i + 1),
                                       &RewardTimer::slotCoins, i));
    for (std::size_t i = 0; i < 8; ++i)
      t.push_back(element<Brindle::FortuneWheelConfig>("wheel.prize" + std::to_string(i + 1), true,
                                                       "coins of the fortune wheel's segment " + std::to_string(i + 1),
                                                       &Brindle::FortuneWheelConfig::prizes, i));
    t.push_back(field<Brindle::TimerForSpin>("wheel.spinCooldownHours", false, "hours between free spins",
                                             &Brindle::TimerForSpin::claimCooldown));
    t.push_back(field<DamageSystem>("repair.price", true, "coins a repair costs", &DamageSystem::repaireAmount));
    t.push_back(field<DamageSystem>("repair.share", false, "share of full health a repair restores",
                                    &DamageSystem::repairAmount));
    t.push_back(field<FuelSystem>("refuel.price", true, "coins a refuel costs", &FuelSystem::reCash));
    t.push_back(field<FuelSystem>("refuel.share", false, "share of a full tank a refuel adds", &FuelSystem::refillAmount));
    t.push_back(field<MissionManager>("mission.reward", true, "coins a completed story mission pays",
                                      &MissionManager::missionReward));
    t.push_back(allowance<JumpPlatformManager>("allowance.ramps", "ramps before an interstitial restores them",
                                               &JumpPlatformManager::initialJumpCount, &JumpPlatformManager::jumpCounter));
    t.push_back(allowance<SpringJumper>("allowance.springJumps", "spring jumps before an interstitial restores them",
                                        &SpringJumper::maxJumpsBeforeAd, &SpringJumper::jumpCount));
    TuningValue resets = allowance<VehicleReset>("allowance.resets", "car resets before an interstitial restores them",
                                                 &VehicleReset::maxResetsBeforeAd, &VehicleReset::resetCount);
    // The lookup now goes by Torq_UIManager while the getter and setter still cast to
    // VehicleReset, so the one has to derive from the other.
    resets.className = std::string(Torq_UIManager::kClassName);  // the car HUD's reset
    t.push_back(resets);
    t.push_back(field<FuelTank>("fuel.burnPerSecond", false, "fuel a driven vehicle burns a game second",
                                &FuelTank::fuelConsumptionRate));
    t.push_back(field<GetReward>("rewardedCoins.reward", true, "coins a \"watch an ad\" coin offer pays",
                                 &GetReward::Reward));
    return t;
  }();
  return table;
}

// Sets the value on every component of the class that the world holds at the time of the call.
// Values without an override are left alone, so they stay as the scene set them.
void Tuning::apply(World& world) const {
  for (const TuningValue& v : tuningTable()) {
    auto it = overrides.find(v.name);
    if (it == overrides.end()) continue;
    for (Component* c : world.componentsOfClass(v.className)) v.set(*c, it->second);
  }
}

Json Tuning::toJson() const {
  Json j = Json::object();
  for (const TuningValue& t : tuningTable()) {
    auto it = overrides.find(t.name);
    if (it == overrides.end()) continue;
    // Whole values stay whole, so the options read back as they were given.
    if (t.integer) {
      // parseTuning refuses a floating-point number for a whole value, so writing 50 as 50.0 would
      // make the output unreadable to it.
      j[t.name] = static_cast<std::int64_t>(it->second);
    } else {
      j[t.name] = it->second;
    }
  }
  return j;
}

std::optional<Tuning> parseTuning(const nlohmann::json& j, const std::string& file, std::string& error) {
  Tuning t;
  if (!j.is_object()) {
    error = file + ": expected a JSON object of tuning values";
    return std::nullopt;
  }
  for (const auto& [k, v] : j.items()) {
    const TuningValue* found = nullptr;
    for (const TuningValue& tv : tuningTable())
      if (tv.name == k) found = &tv;
    if (!found) {
      error = at(file, k, "not a tuning value (citydrive simulate --print-tuning lists them)");
      return std::nullopt;
    }
    // The JSON type decides, not the value: 50.0 is refused for a whole number even though nothing
    // would be lost.
    if (!v.is_number() || (found->integer && !v.is_number_integer())) {
      error = at(file, k, found->integer ? "expected a whole number" : "expected a number");
      return std::nullopt;
    }
    double x = v.get<double>();
    // The upper limit also keeps the casts in the setters within range, as 1e9 fits a 32-bit int.
    if (!std::isfinite(x) || x < 0 || x > 1e9) {
      error = at(file, k, "out of range (0 to 1e9)");
      return std::nullopt;
    }
    t.overrides[k] = x;
  }
  return t;
}

// Starts each scene in a world of its own and reads the table's values from the components found
// there, so the listing follows the scenes and needs no second list of numbers.
Json gameTuningDefaults() {
  // The game's own values are what its scenes set: build each scene once and read them.
  std::map<std::string, double> found;
  GameSettings settings;
  settings.appVersion = "1.0";
  for (int index = 0;; ++index) {
    World w(WorldConfig{60, 1, &gameOperations()});
    // Preferences in memory and a fixed clock keep the result independent of saved progress and of
    // the day it runs.
    w.setPreferences(Preferences::openInMemory());
    w.setClock(std::make_unique<WallClock>(*WallClock::fromIso("2027-01-04T09:00:00+00:00")));
    installGame(w, settings);
    // The number of scenes is known only once the game is installed in a world, so the loop ends
    // from inside, after building one world more than there are scenes.
    if (index >= static_cast<int>(w.scenes().count())) break;
    // Scenes after the first get the hand-over step before they start, run with the world's hooks
    // held.
    if (index > 0 && w.scenes().handOver()) w.withHooksHeld([&] { w.scenes().handOver()(w); });
    w.startScene(index);
    // What a scene spawns as it starts (the player's car and its HUD) carries values too.
    w.frames(30);
    for (const TuningValue& v : tuningTable()) {
      // The first scene that holds a class decides its value, and within that scene the first
      // component does. Later scenes only fill in what is still absent.
      if (found.count(v.name)) continue;
      std::vector<Component*> cs = w.componentsOfClass(v.className);
      if (!cs.empty()) found[v.name] = v.get(*cs.front());
    }
  }
  Json j = Json::object();
  for (const TuningValue& v : tuningTable()) {
    Json entry{{"class", v.className}, {"about", v.about}};
    auto it = found.find(v.name);
    if (it == found.end()) {
      // A value whose class appeared in no scene is listed as null, which keeps its name and
      // description visible.
      entry["value"] = nullptr;
    } else if (v.integer) {
      entry["value"] = static_cast<int64_t>(std::llround(it->second));
    } else {
      entry["value"] = it->second;
    }
    j[v.name] = entry;
  }
  return j;
}

}  // namespace cd::sim
