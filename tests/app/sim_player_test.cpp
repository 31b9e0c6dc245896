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

}  // namespace
}  // namespace cd
