// What `citydrive simulate` is told: how players behave (the player model), which game values a
// designer changes (tuning), and what an ad impression earns (eCPM). Each reads from JSON with one
// line naming the file and the field on any error, and each has a documented built-in default.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cd {

class Component;
class World;

namespace sim {

using Json = nlohmann::ordered_json;

// A seeded distribution of whole or fractional numbers: a normal draw, rounded for counts, clamped.
struct Spread {
  double mean = 0, sd = 0, min = 0, max = 0;
};

// The shortest session a player model may plan, in minutes: the front end before the city takes
// most of a minute.
inline constexpr double kShortestSession = 1;

// The signals of a day played that move the chance of coming back the next day: forced ads
// (interstitial, rewarded-interstitial, app-open) opened per minute played, coins held at the day's
// end in thousands, whether a story mission or a challenge was completed (1 or 0), and wrecks
// repaired and tanks refuelled by watching an ad.
inline constexpr const char* kReturnSignals[] = {"adsPerMinute", "coinsHeld", "missionCompleted", "fixesByAd"};

// Whether a player comes back: logit p = logit base(n) + sum of weight * signal, where n is the
// day since install the player would come back on (install is day 0, the run's day 1) and base
// the curve of a player who met nothing: base(1) = day1, base(n) = ((n - 1) / n)^decay after, so
// that without signals retention on day n is day1 * n^-decay. A base of 0 or 1 is kept whatever
// the signals (day1 1 and decay 0: no player ever leaves). A player who does not come back is gone.
struct ReturnModel {
  double day1 = 0.4;
  double decay = 0.5;
  std::map<std::string, double> weights{{"adsPerMinute", -0.5}, {"coinsHeld", 0.05}, {"missionCompleted", 0.3},
                                        {"fixesByAd", -0.1}};

  double base(int n) const;
  double probability(int n, const std::map<std::string, double>& signals) const;
  Json toJson() const;
};

struct PlayerModel {
  Spread sessionsPerDay{2, 0.8, 1, 4};
  Spread minutesPerSession{10, 3, 3, 20};
  // Chance per session of each activity of the menus.
  double dailyReward = 0.9;   // open the calendar and claim what it offers
  double wheel = 0.6;         // spin the fortune wheel when a spin is free
  double carSelection = 0.4;  // browse the cars and try to unlock the next locked one
  // Weights of the activities of the city, shares of the time played there.
  std::map<std::string, double> city{{"freeDriving", 4}, {"challenges", 2}, {"storyMissions", 1}, {"hunting", 1}};
  double repairOrRefuel = 0.8;      // chance of paying for a repair or refuel when one is needed
  double takeRewardedOffer = 0.5;   // chance of taking a rewarded-ad offer when one is shown
  double answerCall = 0.7;          // chance of answering a call or invitation
  double closeAdEarly = 0.1;        // chance that the viewer closes a full-screen ad early
  ReturnModel returns;              // whether the player comes back the next day

  Json toJson() const;
};

// A share of the population playing by a model of its own.
struct Segment {
  std::string name = "all";
  double share = 1;
  PlayerModel model;
};

// What `--player` gives: one model (the one segment "all"), or `{"segments": [{"name", "share",
// "model"}, ...]}` whose shares are positive and sum to 1.
struct Population {
  std::vector<Segment> segments{Segment{}};
  bool listed = false;  // given as a list of segments, and written back so
  Json toJson() const;
};

// The model from a JSON object; fields left out keep their default. Empty and `error` set (one
// line naming `file` and the field) when a field is unknown or of the wrong type or range.
std::optional<PlayerModel> parsePlayerModel(const nlohmann::json& j, const std::string& file, std::string& error);

// The population from `--player`'s JSON: a list of segments, or one model. Refusals as above.
std::optional<Population> parsePopulation(const nlohmann::json& j, const std::string& file, std::string& error);

// Revenue per thousand impressions, by ad format and network.
struct Ecpm {
  std::map<std::string, std::map<std::string, double>> byFormat;  // format -> network -> eCPM
  std::string currency = "USD";                                   // what eCPM and revenue are in
  double of(const std::string& format, const std::string& network) const;
  Json toJson() const;
};
Ecpm defaultEcpm();
std::optional<Ecpm> parseEcpm(const nlohmann::json& j, const std::string& file, std::string& error);

// A game value a designer may change: a field of a component class, read and written through the
// scene's own components each time a scene is built.
struct TuningValue {
  std::string name;       // "dailyReward.day1"
  std::string className;  // the component class holding it
  bool integer = true;
  std::string about;
  std::function<double(const Component&)> get;
  std::function<void(Component&, double)> set;
};
const std::vector<TuningValue>& tuningTable();

// Values by name; those not given are the game's own.
struct Tuning {
  std::map<std::string, double> overrides;
  bool empty() const { return overrides.empty(); }
  // Sets the overridden values on every component of their classes in `world` (active or not).
  void apply(World& world) const;
  Json toJson() const;
};
std::optional<Tuning> parseTuning(const nlohmann::json& j, const std::string& file, std::string& error);

// Every tuning value with the game's own value, read from freshly built scenes.
Json gameTuningDefaults();

}  // namespace sim
}  // namespace cd
