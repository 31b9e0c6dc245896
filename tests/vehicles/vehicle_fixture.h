// The gameplay scene as a run starts it with `--scene GamePlay` (the ad facade included), with
// the player at the wheel of the car it starts beside when asked.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ads/ads_fixture.h"
#include "gameplay/cash_manager.h"
#include "gameplay/game_manager.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd::testing {

class VehicleRun : public GameRun {
 protected:
  void start() {
    startIn("GamePlay");
    play(0.1);
    gm = gameManager::instance(*world);
    ASSERT_NE(gm, nullptr);
  }
  // Starts and gets into the player's car, standing still on the plaza.
  void startDriving() {
    start();
    press("HUD/CharacterCanvas/carDoorBtn");
    play(0.1);
    ASSERT_NE(car(), nullptr);
  }
  Torq_CarController* car() const { return Torq_Settings::of(*world).activePlayerVehicle(); }
  template <class T>
  T& the() {
    T* t = world->findFirst<T>(true);
    EXPECT_NE(t, nullptr);
    return *t;
  }
  template <class T>
  T& onCar() {
    T* t = car() ? car()->sceneObject().component<T>() : nullptr;
    EXPECT_NE(t, nullptr);
    return *t;
  }
  SceneObject& object(const std::string& path) {
    SceneObject* o = world->findPath(path);
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
  // A tap as a player's: the button must be active and interactable.
  bool press(const std::string& path) {
    SceneObject* o = world->findPath(path);
    Button* b = o ? o->component<Button>() : nullptr;
    return b && o->activeInScene() && b->click();
  }
  std::string text(const std::string& path) {
    Text* t = object(path).component<Text>();
    return t ? t->text() : "<no text>";
  }
  bool shown(const std::string& path) { return object(path).activeInScene(); }
  // Puts the driven car at a pose, at rest.
  void place(Vector3 p, float yaw = 0) {
    Torq_Transport(*car(), p, Quaternion::yaw(yaw));
    play(0.05);
  }
  // Drives with inputs set directly, in place of the on-screen controls.
  void drive(float throttle, float nitro = 0, float brake = 0) {
    Torq_Settings::of(*world).mobileControllerEnabled = false;
    car()->inputs.throttleInput = throttle;
    car()->inputs.nosInput = nitro;
    car()->inputs.brakeInput = brake;
  }
  void setCoins(int c) { CashManager::Instance(*world).setCoins(c); }
  int coins() { return CashManager::Instance(*world).Coins(); }
  int events(const std::string& name) const {
    int n = 0;
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Event && r.name == name) ++n;
    return n;
  }
  float timeScale() const { return world->time().timeScale; }

  gameManager* gm = nullptr;
};

}  // namespace cd::testing
