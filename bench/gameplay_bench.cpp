// The gameplay scene: its physics step, and playing it while driving (each frame writes and
// flushes the tank's fuel), on the in-memory store and on a file-backed one.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gameplay/game_manager.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/world.h"
#include "platform/preferences.h"
#include "scenes/game.h"
#include "vehicles/fuel.h"

namespace cd {
namespace {

// The gameplay scene as a run with `--scene GamePlay --prefs :memory:` has it, or with the store
// in a file when `storePath` is given.
std::unique_ptr<World> gameplayWorld(int fps, const std::string& storePath = "") {
  auto w = std::make_unique<World>(WorldConfig{fps, 1, &gameOperations()});
  if (!storePath.empty()) {
    std::string error;
    auto prefs = Preferences::open(storePath, error);
    if (!prefs) return nullptr;
    w->setPreferences(std::move(prefs));
  }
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
  // Burning, so written and flushed every frame, but never dry however long the run.
  if (auto* tank = gm.playerCar->component<FuelTank>()) tank->fuelConsumptionRate = 1e-6f;
}

// A fresh temporary directory, removed afterwards.
class TempStore {
 public:
  TempStore() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/gameplay_bench_XXXXXX";
    if (::mkdtemp(tmpl.data())) dir_ = tmpl;
  }
  ~TempStore() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::string path() const { return dir_.empty() ? "" : (dir_ / "prefs.db").string(); }

 private:
  std::filesystem::path dir_;
};

void drivingFrames(benchmark::State& state, World* w) {
  if (!w) {
    state.SkipWithError("no store");
    return;
  }
  getInAndDrive(*w);
  w->frames(120);
  for (auto _ : state) w->frame();
  state.counters["game_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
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
  drivingFrames(state, w.get());
}
BENCHMARK(BM_GameplayDrivingFrames)->Unit(benchmark::kMicrosecond);

// The same with the store in a file: each frame's fuel flush is a commit of its own.
void BM_GameplayDrivingFramesFileStore(benchmark::State& state) {
  TempStore store;
  auto w = gameplayWorld(60, store.path());
  drivingFrames(state, w.get());
  w.reset();  // closes the store before its directory goes
}
BENCHMARK(BM_GameplayDrivingFramesFileStore)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cd
