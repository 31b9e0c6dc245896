// The gameplay scene: its physics step, and playing it while driving.
#include <benchmark/benchmark.h>

#include "gameplay/game_manager.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/world.h"
#include "scenes/game.h"

namespace cd {
namespace {

// The gameplay scene as a run with `--scene GamePlay --prefs :memory:` has it.
std::unique_ptr<World> gameplayWorld(int fps) {
  auto w = std::make_unique<World>(WorldConfig{fps, 1, &gameOperations()});
  installGame(*w, GameSettings{});
  w->withHooksHeld([&] { w->scenes().handOver()(*w); });
  w->startScene(w->scenes().indexOf("GamePlay"));
  w->frames(2);
  return w;
}

// Driving the player's own car in a wide circle.
void getInAndDrive(World& w) {
  gameManager& gm = *gameManager::instance(w);
  gm.inControllCar = gm.playerCar;
  gm.characterControllerDeactivated();
  Torq_Settings::of(w).mobileControllerEnabled = false;
  auto& car = *gm.playerCar->component<Torq_CarController>();
  car.inputs.throttleInput = 0.7f;
  car.inputs.steerInput = 0.25f;
}

// One fixed step of the scene's physics world alone (Bullet, its vehicles and traffic bodies).
void BM_GameplayPhysicsStep(benchmark::State& state) {
  auto w = gameplayWorld(60);
  getInAndDrive(*w);
  w->frames(120);
  PhysicsWorld& engine = Physics::of(*w).engine();
  for (auto _ : state) engine.step(Time::physicsStepSeconds);
}
BENCHMARK(BM_GameplayPhysicsStep)->Unit(benchmark::kMicrosecond);

// Whole frames of the scene while driving, at 60 frames per second of game time.
void BM_GameplayDrivingFrames(benchmark::State& state) {
  auto w = gameplayWorld(60);
  getInAndDrive(*w);
  w->frames(120);
  for (auto _ : state) w->frame();
  state.counters["game_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameplayDrivingFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cd
