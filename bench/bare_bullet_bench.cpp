// Bullet alone, without the engine layer: the yardstick the gameplay benchmarks are compared with
// (the scene is described in platform/bare_bullet_scene.h).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/bare_bullet_scene.h"

namespace cd {
namespace {

// One fixed step.
void BM_BareBulletVehicleStep(benchmark::State& state) {
  BareBulletScene scene;
  for (int i = 0; i < 300; ++i) scene.advance();  // land and get up to speed
  uint64_t offRoad = 0;
  for (auto _ : state) {
    scene.advance();
    offRoad += !scene.onRoad();
  }
  if (offRoad)
    state.SkipWithError(("the car left the road on " + std::to_string(offRoad) + " measured steps").c_str());
}
BENCHMARK(BM_BareBulletVehicleStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cd
