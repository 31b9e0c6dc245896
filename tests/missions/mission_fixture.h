// The real gameplay scene, stepped by hand, with what it logs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/game_manager.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "scenes/game.h"
#include "scenes/gameplay_scene.h"

namespace cd {

// Tests call start() themselves, after writing any preference the scene should find when it loads.
// Until then gm is null, so car(), carController() and driveFrom() can't be used.
class GameplaySceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The listener is added before start(), so what the scene logs while loading is kept too.
    world.output().addListener([this](const OutputRecord& r) {
      if (r.kind == OutputKind::Event) events.push_back(r.name);
      if (r.kind == OutputKind::Scene) scenes.push_back(r.name);
    });
  }
  void start() {
    installGame(world, GameSettings{});
    // The ad facade and the music player, as the start-up scenes leave them.
    world.withHooksHeld([&] { world.scenes().handOver()(world); });
    world.startScene(world.scenes().indexOf("GamePlay"));
    world.frames(2);
    gm = gameManager::instance(world);
    ASSERT_NE(gm, nullptr);
  }
  // Adding half a frame rounds to the nearest whole frame: 64.8 s at 60 frames a second is 3888
  // frames, even if the product lands just below it.
  void seconds(double s) { world.frames(static_cast<uint64_t>(s * world.fps() + 0.5)); }
  SceneObject& at(const std::string& path) {
    SceneObject* o = world.findPath(path);
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
  void press(const std::string& path) {
    SceneObject& o = at(path);
    ASSERT_TRUE(o.activeInScene()) << path;
    ASSERT_TRUE(o.component<Button>()->click()) << path;
  }
  std::string text(const std::string& path) { return at(path).component<Text>()->text(); }
  SceneObject& car() { return *gm->playerCar; }
  Torq_CarController& carController() { return *car().component<Torq_CarController>(); }
  // Into the player's car, placed at a pose; the test drives it by its inputs.
  void driveFrom(Vector3 p, float yaw, float settle = 0.5f) {
    gm->inControllCar = gm->playerCar;
    gm->characterControllerDeactivated();
    Torq_Settings::of(world).mobileControllerEnabled = false;
    Torq_Transport(carController(), p, Quaternion::yaw(yaw));
    seconds(settle);
  }
  // A key that was never written counts as no coins.
  int coins() { return world.prefs().getInt("Coins", 0); }
  bool shown(const std::string& path) { return at(path).activeInScene(); }
  // Names are compared whole, so the number at the end of an event name must match as well.
  int count(const std::string& event) const {
    int n = 0;
    for (const std::string& e : events) n += e == event;
    return n;
  }

  std::vector<std::string> events, scenes;
  // Declared after the two vectors, so it is destroyed before them and the listener can't outlive
  // what it writes to.
  World world{WorldConfig{60, 1, &gameOperations()}};
  gameManager* gm = nullptr;
};

}  // namespace cd
