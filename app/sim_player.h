// One simulated player's session: the application started from build index 0 on the player's own
// store, played through the front end into the city by the controls a person uses, then sent to
// the background. What happened is counted into a `SessionRecord`.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "options.h"
#include "platform/preferences.h"
#include "sim_model.h"

namespace cd {
class World;
}

namespace cd::sim {

// What every session of a run shares.
struct SimConfig {
  PlayerModel model;
  Tuning tuning;
  Ecpm ecpm = defaultEcpm();
  PlayOptions play;  // the ad and remote-configuration settings, as `play` reads them
  // Called after each command the simulated player performs, with the world and the command's
  // line: a way for tests to watch the session or change its world under the player.
  std::function<void(World&, const std::string&)> afterCommand;
};

struct SessionPlan {
  int player = 0, day = 0, session = 0;  // player and session from 0, day from 1
  uint64_t seed = 0;
  double minutes = 0;
  std::string clock;  // the wall clock at the start, ISO-8601 with offset
};

// A player's return decision, taken at the end of each day it played but the run's last: the
// signals the return model read of that day, the chance they gave and whether the player comes back.
struct ReturnDecision {
  std::map<std::string, double> signals;
  double probability = 0;
  bool comesBack = false;
  Json toJson() const;
};

struct SessionRecord {
  SessionPlan plan;
  std::string segment;  // the population's segment the player is in
  double minutesPlayed = 0;
  double kmDriven = 0;  // by the player's car
  int coinsStart = 0, coinsEnd = 0;
  std::map<std::string, int> earned;                        // by source
  std::map<std::string, int> spent;                         // by sink
  std::map<std::string, std::map<std::string, int>> ads;    // format -> network -> opened
  int offersShown = 0, offersTaken = 0;                     // rewarded-ad offers
  std::map<std::string, std::pair<int, int>> activities;   // tried, won
  // Seconds of real time in each activity as the game's state shows it: "hunting" (hunting mode
  // on), "challenges" (a course's clock running), "storyMissions" (a story level running),
  // "freeDriving" (the city otherwise) and "menus" (outside the city).
  std::map<std::string, double> seconds;
  // Story missions ("story N: first objective") and challenges ("challenge: name") by step:
  // "offered", "started", "completed", "failed", "skipped".
  std::map<std::string, std::map<std::string, int>> funnel;
  // Wrecks repaired and tanks refuelled, by how: "repairs.coins", "repairs.ad", "refuels.coins",
  // "refuels.ad".
  std::map<std::string, int> fixes;
  std::vector<int> carsUnlocked;                            // every unlocked car at the end
  std::optional<ReturnDecision> returns;                    // on the last session of a day
  std::string outcome = "ok";                               // else "failed: why"

  bool failed() const { return outcome != "ok"; }
  // The line of sessions.jsonl (sim_results.h reads it back).
  Json toJson() const;
};

// The player's lasting state between sessions: the preference store.
struct PlayerState {
  std::map<std::string, PrefValue> store;
};

// Plays one session; `playOutput`, when given, receives the session's full play output (a replay).
SessionRecord playSession(const SimConfig& config, const SessionPlan& plan, PlayerState& state,
                          std::ostream* playOutput);

}  // namespace cd::sim
