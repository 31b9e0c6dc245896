// The gameplay scene while the player drives round the plaza: its physics step, its frames, and ten
// minutes of driving; and a drive through the city's streets and traffic. Every measurement keeps the car on the road and checks that it stays there:
// all four wheels on the ground and faster than 20 km/h on every measured frame, or the benchmark
// reports an error instead of a figure; so does a world slowed below full speed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "gameplay/game_manager.h"
#include "gameplay/keys.h"
#include "missions/mission_manager.h"
#include "platform/packages/traffic.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/ui.h"
#include "platform/preferences.h"
#include "platform/world.h"
#include "scenes/game.h"
#include "vehicles/fuel.h"

namespace cd {
namespace {

// Times the physics layer's own part of each fixed step: the poses pushed to the physics world, its
// step, the poses pulled back and the contacts delivered (not the components' physics-step work).
struct StepClock {
  std::chrono::steady_clock::time_point start;
  double seconds = 0;
  int steps = 0;
};

// The gameplay scene as a run with `--scene GamePlay --prefs :memory:` has it, or with the store
// in a file when `storePath` is given; `setUp` runs on the world just before the scene starts.
std::unique_ptr<World> gameplayWorld(int fps, StepClock* clock = nullptr, const std::string& storePath = "",
                                     const std::function<void(World&)>& setUp = {}) {
  auto w = std::make_unique<World>(WorldConfig{fps, 1, &gameOperations()});
  if (!storePath.empty()) {
    std::string error;
    auto prefs = Preferences::open(storePath, error);
    if (!prefs) return nullptr;
    w->setPreferences(std::move(prefs));
  }
  // Physics steps run in the order they were added: this one before the physics world's.
  if (clock) w->addPhysicsStep([clock](float) { clock->start = std::chrono::steady_clock::now(); });
  installGame(*w, GameSettings{});
  w->withHooksHeld([&] { w->scenes().handOver()(*w); });
  if (setUp) setUp(*w);
  w->startScene(w->scenes().indexOf("GamePlay"));
  if (clock)
    w->addPhysicsStep([clock](float) {
      clock->seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - clock->start).count();
      ++clock->steps;
    });
  w->frames(2);
  return w;
}

// The player in their own car, driving laps of a 32 m circle round the plaza at about 40 km/h. The
// circle keeps clear of the parked vehicles, the ramp, the ring road's traffic and every content
// region beyond the plaza.
class Driver {
 public:
  static constexpr float kRadius = 32.f;
  static constexpr float kMinimumKmh = 20.f;

  explicit Driver(World& w) : world_(w) {
    gameManager& gm = *gameManager::instance(w);
    gm.inControllCar = gm.playerCar;
    gm.characterControllerDeactivated();
    Torq_Settings::of(w).mobileControllerEnabled = false;
    car_ = gm.playerCar->component<Torq_CarController>();
    // Burning, so the tank is written and flushed every frame, but never dry however long the run.
    if (auto* tank = gm.playerCar->component<FuelTank>()) tank->fuelConsumptionRate = 1e-6f;
    Torq_Transport(*car_, {kRadius, 1.2f, 0}, {});  // facing +z: anticlockwise seen from above
    for (int i = 0; i < 360; ++i) frame();           // up to speed
  }

  // Steers for the circle, then plays one frame. Mission calls ring now and then, slowing the world
  // while they do; the driver declines them at once, as a player who just drives would.
  void frame() {
    Transform& t = car_->transform();
    Vector3 p = t.position(), f = t.forward();
    float angle = std::atan2(p.z, p.x) + 12.f / kRadius;  // a point 12 m ahead on the circle
    Vector3 to{kRadius * std::cos(angle) - p.x, 0, kRadius * std::sin(angle) - p.z};
    Vector3 right{f.z, 0, -f.x};
    float off = std::atan2(Vector3::dot(to, right), Vector3::dot(to, Vector3{f.x, 0, f.z}));
    car_->inputs.steerInput = std::clamp(off * 2.5f, -1.f, 1.f);
    car_->inputs.throttleInput = std::clamp((40.f - car_->speed()) / 10.f, 0.f, 1.f);
    car_->inputs.brakeInput = 0;
    world_.frame();
    if (MissionManager* mm = MissionManager::instance(world_))
      if (SceneObject* call = mm->MissionCall.get(); call && call->activeInScene())
        if (Transform* decline = call->transform().find("Decline"))
          if (auto* button = decline->sceneObject().component<Button>()) button->click();
  }

  // Notes a frame on which the car was not driving on the road, or the world not at full speed.
  void check() {
    if (!car_->isOnGroundAll() || car_->speed() < kMinimumKmh || world_.time().timeScale != 1) ++offRoad_;
  }

  // Turns a measurement with the car off the road into an error.
  bool report(benchmark::State& state) const {
    if (offRoad_ == 0) return true;
    state.SkipWithError(
        ("the car was off the road or the world slowed on " + std::to_string(offRoad_) + " measured frames").c_str());
    return false;
  }

 private:
  World& world_;
  Torq_CarController* car_ = nullptr;
  uint64_t offRoad_ = 0;
};

// One fixed physics step of the scene (Bullet, the player's raycast car, traffic and parked bodies,
// the city), as the engine layer runs it, while the car drives round the plaza.
void BM_GameplayPhysicsStep(benchmark::State& state) {
  StepClock clock;
  auto w = gameplayWorld(60, &clock);
  Driver driver(*w);
  for (auto _ : state) {
    clock.seconds = 0;
    clock.steps = 0;
    while (clock.steps == 0) {
      driver.frame();
      driver.check();
    }
    state.SetIterationTime(clock.seconds / clock.steps);
  }
  driver.report(state);
}
BENCHMARK(BM_GameplayPhysicsStep)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Whole frames of the scene while driving, at 60 frames per second of game time.
void BM_GameplayDrivingFrames(benchmark::State& state) {
  auto w = gameplayWorld(60);
  Driver driver(*w);
  for (auto _ : state) {
    driver.frame();
    driver.check();
  }
  if (!driver.report(state)) return;
  state.counters["game_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameplayDrivingFrames)->Unit(benchmark::kMicrosecond);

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

// The same frames with the store in a file: each frame's fuel write is committed and flushed.
void BM_GameplayDrivingFramesFileStore(benchmark::State& state) {
  TempStore store;
  auto w = gameplayWorld(60, nullptr, store.path());
  if (!w) {
    state.SkipWithError("no store");
    return;
  }
  Driver driver(*w);
  for (auto _ : state) {
    driver.frame();
    driver.check();
  }
  if (!driver.report(state)) return;
  state.counters["game_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameplayDrivingFramesFileStore)->Unit(benchmark::kMicrosecond);

// Resident memory of the process, in kB.
double residentKb() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

// Ten minutes of driving in the scene, from a fresh scene each time; the time is the whole drive.
void BM_GameplayTenMinuteDrive(benchmark::State& state) {
  constexpr int kFrames = 60 * 600;
  double grownKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = gameplayWorld(60);
    Driver driver(*w);
    state.ResumeTiming();
    double afterMinute = 0;
    for (int i = 0; i < kFrames; ++i) {
      driver.frame();
      driver.check();
      if (i == 60 * 60) afterMinute = residentKb();
    }
    grownKb = residentKb() - afterMinute;
    state.PauseTiming();
    if (!driver.report(state)) return;
    w.reset();
    state.ResumeTiming();
  }
  state.counters["game_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 600, benchmark::Counter::kIsRate);
  state.counters["rss_growth_kB_min1_to_10"] = grownKb;
}
BENCHMARK(BM_GameplayTenMinuteDrive)->Unit(benchmark::kMillisecond);

// --- the city drive

// The CPU time of the calling thread, in seconds: the drive times its measured frames one stretch at a
// time, between the put-backs.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts the trigger volumes the car drives into (not its own, nor the colliders that come into its
// own door zone).
class TriggerCrossings : public Component {
  CD_COMPONENT(TriggerCrossings)
 public:
  int count = 0;

 protected:
  void triggerEntered(Collider& other) override {
    if (!other.isTrigger.get()) return;
    for (Transform* t = &other.transform(); t; t = t->parent())
      if (t == &transform()) return;
    ++count;
  }
};

// The parked pickup from the plaza, driven at throttle 0.7 in a wide circle round the plaza (62 m,
// clockwise seen from above): inside the ring road, 13 m from its lanes at the sides and 31 m at the
// corners, against the traffic, past the parked helicopter, the ramp and the magnetic pad. A lap is
// 15 s from where it is put back, at rest on the west road just short of the boost zone, which it
// then crosses (the zone is spent once crossed, so each lap has a scene of its own); the tank is
// full and the story done, so no call rings. The traffic is that of busy streets: the spawner's cars
// are kept within 50 m of the camera (about nine of them) instead of spread over both loops, so a few
// are always near.
class CityDriver {
 public:
  static constexpr float kRadius = 62.f;
  static constexpr float kThrottle = 0.7f;
  static constexpr int kLapFrames = 60 * 15;
  static constexpr float kNear = 30.f;  // m: a traffic car this close counts as near
  static constexpr int kNearPerSecond = 3;
  static constexpr Vector3 kStart{-71.5f, 1.0f, 22.f};
  static constexpr float kBoostZoneEnd = 34.f;  // z: the car drives straight up the west road until past it

  explicit CityDriver(World& w) : world_(w) {
    gameManager& gm = *gameManager::instance(w);
    Torq_Settings::of(w).mobileControllerEnabled = false;
    std::vector<SceneObject*> parked = w.findAllWithTag("StatitcCars");
    if (parked.empty()) return;
    gm.staticCarObject = parked.front();
    gm.staticCarControllerActivated();
    SceneObject* car = gm.inControllCar.get();
    car_ = car ? car->component<Torq_CarController>() : nullptr;
    if (!car_) return;
    tank_ = car->component<FuelTank>();
    crossings_ = &car->attach<TriggerCrossings>();
    traffic_ = gm.trafficSpawner.get();
    if (traffic_) {
      traffic_->maxActiveVehicles = 16;
      traffic_->spawnRadius = 50;
      traffic_->minSpawnDistance = 6;
      traffic_->checkInterval = 0.05f;
    }
    putBack();
  }

  // Whether the drive could start: the pickup, its tank and the traffic were found.
  bool ready() const { return car_ && tank_ && traffic_; }

  // Drives `laps` laps; only the frames after each put-back's pick-up (the car at 20 km/h again with
  // every wheel down) are measured. Returns the CPU seconds of the measured frames.
  double drive(int laps) {
    double measured = 0;
    for (int lap = 0; lap < laps; ++lap) {
      putBack();
      int frame = 0;
      for (; frame < kLapFrames && !driving(); ++frame) step();
      double start = threadCpuSeconds();
      for (; frame < kLapFrames; ++frame) {
        step();
        check();
      }
      measured += threadCpuSeconds() - start;
      if (crossings_->count == 0) ++lapsWithoutTrigger_;
    }
    return measured;
  }

  double measuredGameSeconds() const { return static_cast<double>(measuredFrames_) / 60.0; }

  // Turns a drive off the road, too far from traffic or past no trigger volume into an error.
  bool report(benchmark::State& state) const {
    std::string fault;
    if (!ready()) fault = "the parked pickup, its tank or the traffic is missing";
    else if (offRoad_) fault = "the car was off the road or the world slowed on " + std::to_string(offRoad_) + " measured frames";
    else if (quietSeconds_) fault = std::to_string(quietSeconds_) + " measured game seconds had fewer than " +
                                    std::to_string(kNearPerSecond) + " traffic cars within 30 m";
    else if (lapsWithoutTrigger_) fault = std::to_string(lapsWithoutTrigger_) + " laps of 15 s crossed no trigger volume";
    if (fault.empty()) return true;
    state.SkipWithError(fault.c_str());
    return false;
  }

 private:
  void putBack() {
    Torq_Transport(*car_, kStart, Quaternion::lookRotation(Vector3{0, 0, 1}));
    tank_->RefillFuel(FuelTank::kCapacity);
    crossings_->count = 0;
    near_.clear();
    secondFrames_ = 0;
  }

  bool driving() const { return car_->isOnGroundAll() && car_->speed() >= Driver::kMinimumKmh; }

  // Steers for a point 12 m ahead on the circle (straight on up the west road until past the boost
  // zone), then plays one frame.
  void step() {
    Transform& t = car_->transform();
    Vector3 p = t.position(), f = t.forward();
    float angle = std::atan2(p.z, p.x) - 12.f / kRadius;
    Vector3 to{kRadius * std::cos(angle) - p.x, 0, kRadius * std::sin(angle) - p.z};
    Vector3 right{f.z, 0, -f.x};
    float off = std::atan2(Vector3::dot(to, right), Vector3::dot(to, Vector3{f.x, 0, f.z}));
    bool leaving = p.x < -kRadius && p.z > 0 && p.z < kBoostZoneEnd;
    car_->inputs.steerInput = leaving ? 0.f : std::clamp(off * 2.5f, -1.f, 1.f);
    car_->inputs.throttleInput = kThrottle;
    car_->inputs.brakeInput = 0;
    world_.frame();
  }

  // A measured frame: on the road at full speed, and the traffic near it over each game second.
  void check() {
    if (!driving() || world_.time().timeScale != 1) ++offRoad_;
    ++measuredFrames_;
    Vector3 p = car_->transform().position();
    for (TrafficCar* c : traffic_->cars())
      if (c->sceneObject().activeInScene() && Vector3::distance(c->transform().position(), p) <= kNear) near_.insert(c);
    if (++secondFrames_ < 60) return;
    if (static_cast<int>(near_.size()) < kNearPerSecond) ++quietSeconds_;
    near_.clear();
    secondFrames_ = 0;
  }

  World& world_;
  Torq_CarController* car_ = nullptr;
  FuelTank* tank_ = nullptr;
  TriggerCrossings* crossings_ = nullptr;
  TrafficSpawner* traffic_ = nullptr;
  std::set<TrafficCar*> near_;
  int secondFrames_ = 0;
  uint64_t measuredFrames_ = 0, offRoad_ = 0, quietSeconds_ = 0, lapsWithoutTrigger_ = 0;
};

// A lap of the city drive from a fresh scene each time; the figure is the thread's CPU time for a
// measured game second.
void BM_GameplayCityDrive(benchmark::State& state) {
  auto storyDone = [](World& w) { w.prefs().setInt(std::string(keys::mission), 1000); };
  for (auto _ : state) {
    auto w = gameplayWorld(60, nullptr, "", storyDone);
    CityDriver driver(*w);
    if (!driver.ready()) {
      driver.report(state);
      return;
    }
    double seconds = driver.drive(1);
    if (!driver.report(state)) return;
    state.SetIterationTime(seconds / driver.measuredGameSeconds());
  }
}
BENCHMARK(BM_GameplayCityDrive)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace cd
