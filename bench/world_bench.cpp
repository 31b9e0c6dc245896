// World population: handing out pooled members, and frames of the gameplay scene with its pool,
// its spawner and a hunting run all going.
#include <benchmark/benchmark.h>

#include "gameplay/game_manager.h"
#include "missions/hunting_mode_manager.h"
#include "platform/world.h"
#include "scenes/game.h"
#include "world/object_pooler.h"
#include "world/spawn_around_me.h"

namespace cd {
namespace {

// Handing out one member at a time from a pool of 100: the rotation, activation and placing, and
// the result list (the only allocation).
void BM_PoolHandOut(benchmark::State& state) {
  World w{WorldConfig{60, 1, nullptr}};
  const int amount = static_cast<int>(state.range(0));
  SceneObject& root = w.buildCopy([](World& ww) -> SceneObject& {
    SceneObject& o = ww.createObject("Pooler");
    o.attach<ObjectPooler>().pools = {
        {"crate", [](World& x) -> SceneObject& { return x.createObject("Crate"); }, 100, 1, nullptr}};
    return o;
  });
  ObjectPooler& pooler = *root.component<ObjectPooler>();
  float x = 0;
  for (auto _ : state) {
    std::vector<SceneObject*> placed = pooler.SpawnFromPool("crate", {x, 0, 0}, Quaternion::identity(), amount);
    benchmark::DoNotOptimize(placed.data());
    x += 0.5f;
  }
  state.SetItemsProcessed(state.iterations() * amount);
}
BENCHMARK(BM_PoolHandOut)->Arg(1)->Arg(10)->Unit(benchmark::kNanosecond);

// Frames of the gameplay scene on foot with a hunting run shown, the prop spawner picking every
// frame (its worst case) and every pooled prop out and falling.
void BM_GameplayFrameWithPopulation(benchmark::State& state) {
  World w{WorldConfig{60, 1, &gameOperations()}};
  installGame(w, GameSettings{});
  w.withHooksHeld([&] { w.scenes().handOver()(w); });
  w.startScene(w.scenes().indexOf("GamePlay"));
  w.frames(2);
  HuntingModeManager::Instance(w)->EnterHuntingMode();
  SpawnAroundMe* spawner = w.findFirst<SpawnAroundMe>();
  spawner->spawnInterval = 0;
  w.frames(120);
  for (auto _ : state) w.frame();
  state.counters["game_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameplayFrameWithPopulation)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cd
