// The simulated player keeps no scene object's address across the frames its actions run: the
// world may replace what it walks to, and the session goes on.
#include <gtest/gtest.h>

#include "gameplay/game_manager.h"
#include "platform/world.h"
#include "platform/physics_components.h"
#include "sim_player.h"

namespace cd {
namespace {

TEST(SimPlayer, TheCarItWalksToIsDestroyedAndTheSessionGoesOn) {
  sim::SimConfig config;
  config.model.dailyReward = config.model.wheel = config.model.carSelection = 0;
  config.model.city = {{"freeDriving", 1}};
  int destroyed = 0, commandsAfter = 0;
  bool movedAway = false;
  // The character is first put 25 m from the parked car, so the player walks to it; its first push
  // of the walking stick then takes the car away.
  config.afterCommand = [&](World& w, const std::string& line) {
    if (destroyed) {
      ++commandsAfter;
      return;
    }
    gameManager* gm = gameManager::instance(w);
    SceneObject* walker = gm ? gm->striderObject.get() : nullptr;
    if (!walker || !walker->activeInScene()) return;
    SceneObject* car = nullptr;
    for (Component* c : w.componentsOfClass("Torq_CarController"))
      if (c->sceneObject().layer() == layers::PlayerCar) car = &c->sceneObject();
    if (!car) return;
    if (!movedAway) {
      walker->transform().setPosition(car->transform().position() + Vector3{25, 0.5f, 0});
      movedAway = true;
    } else if (line.rfind("drive throttle", 0) == 0) {
      w.destroy(*car);
      ++destroyed;
    }
  };
  sim::SessionPlan plan{.player = 0, .day = 1, .session = 0, .seed = 3, .minutes = 1.5,
                        .clock = "2027-01-04T18:00:00+00:00"};
  sim::PlayerState state;
  sim::SessionRecord r = sim::playSession(config, plan, state, nullptr);
  ASSERT_EQ(destroyed, 1) << "the player never walked to a car";
  EXPECT_GT(commandsAfter, 20) << "the session stopped when the car went";
  EXPECT_EQ(r.outcome, "ok");
  EXPECT_GT(r.minutesPlayed, 1.4);
}

// A model that only hunts spends most of its city time in hunting mode, as the game's state counts
// it, and starts a run every few minutes; it answers no story call and takes no challenge.
TEST(SimPlayer, AHuntingOnlyModelHuntsForMostOfItsTime) {
  sim::SimConfig config;
  config.model.dailyReward = config.model.wheel = config.model.carSelection = 0;
  config.model.city = {{"freeDriving", 0}, {"challenges", 0}, {"storyMissions", 0}, {"hunting", 1}};
  double minutes = 0, city = 0, hunting = 0;
  int runs = 0;
  for (int player = 0; player < 2; ++player) {
    sim::SessionPlan plan{.player = player, .day = 1, .session = 0, .seed = 40u + static_cast<uint64_t>(player),
                          .minutes = 8, .clock = "2027-01-04T18:00:00+00:00"};
    sim::PlayerState state;
    sim::SessionRecord r = sim::playSession(config, plan, state, nullptr);
    ASSERT_EQ(r.outcome, "ok");
    minutes += r.minutesPlayed;
    runs += r.activities["hunting"].first;
    double inCity = 0;
    for (const char* a : {"freeDriving", "challenges", "storyMissions", "hunting"}) inCity += r.seconds[a];
    city += inCity;
    hunting += r.seconds["hunting"];
    EXPECT_EQ(r.activities.count("storyMissions"), 0u) << r.toJson().dump();
    EXPECT_EQ(r.activities.count("challenges"), 0u) << r.toJson().dump();
    EXPECT_GT(r.earned["hunting"], 0) << r.toJson().dump();
    EXPECT_NEAR(r.seconds["menus"] + inCity, r.minutesPlayed * 60, 1.0) << "every second is in one activity";
  }
  EXPECT_GE(runs / (minutes / 60), 20) << runs << " hunting runs in " << minutes << " minutes";
  EXPECT_GT(hunting / city, 0.5) << hunting << " s of " << city << " s in the city";
}

// Kilometres are the car's own driving: the game placing the car (here, a jump of a kilometre
// every few seconds) adds nothing.
TEST(SimPlayer, PlacingTheCarIsNotDriving) {
  sim::SimConfig config;
  config.model.dailyReward = config.model.wheel = config.model.carSelection = 0;
  config.model.city = {{"freeDriving", 1}, {"challenges", 0}, {"storyMissions", 0}, {"hunting", 0}};
  int placed = 0, commands = 0;
  config.afterCommand = [&](World& w, const std::string&) {
    gameManager* gm = gameManager::instance(w);
    SceneObject* car = gm ? gm->inControllCar.get() : nullptr;
    if (!car || !car->activeInScene() || ++commands % 40) return;
    Vector3 at = car->transform().position();
    car->transform().setPosition(at + Vector3{placed % 2 ? -1000.f : 1000.f, 0, 0});
    ++placed;
  };
  sim::SessionPlan plan{.player = 0, .day = 1, .session = 0, .seed = 5, .minutes = 3,
                        .clock = "2027-01-04T18:00:00+00:00"};
  sim::PlayerState state;
  sim::SessionRecord r = sim::playSession(config, plan, state, nullptr);
  ASSERT_GE(placed, 5);
  EXPECT_GT(r.kmDriven, 0.2) << "the car drove";
  EXPECT_LT(r.kmDriven / (r.minutesPlayed / 60), 150) << r.kmDriven << " km in " << r.minutesPlayed << " min";
}

}  // namespace
}  // namespace cd
