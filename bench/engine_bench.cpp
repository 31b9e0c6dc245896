// The engine's frame: per-frame work of many components, and routines that wait.
#include <benchmark/benchmark.h>

#include "platform/world.h"

namespace cd {
namespace {

class Spinner : public Component {
  CD_COMPONENT(Spinner)
 public:
  float angle = 0;

 protected:
  void frame() override { angle += world().time().frameTime * 90.f; }
};

class Sleeper : public Component {
  CD_COMPONENT(Sleeper)
 public:
  Routine sleep(float seconds) {
    for (;;) co_await WaitSeconds{seconds};
  }
};

// Per-frame cost of 10,000 components with per-frame work, reported per component call.
void BM_FrameWith10kUpdatingComponents(benchmark::State& state) {
  World world;
  for (int i = 0; i < 10000; ++i) world.createObject("spinner").attach<Spinner>();
  world.frames(2);
  for (auto _ : state) world.frame();
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWith10kUpdatingComponents)->Unit(benchmark::kMicrosecond);

// A frame with 100,000 routines waiting, of which 100 are due: the cost follows the due ones.
void BM_FrameWithWaitingRoutines(benchmark::State& state) {
  const int waiting = static_cast<int>(state.range(0));
  World world(WorldConfig{100, 1, nullptr});  // 0.01 s frames
  Sleeper& s = world.createObject("sleepers").attach<Sleeper>();
  // 100 routines wake every frame; the rest sleep for far longer than the benchmark runs.
  for (int i = 0; i < 100; ++i) s.startRoutine(s.sleep(0.01f));
  for (int i = 0; i < waiting; ++i) s.startRoutine(s.sleep(1e6f));
  world.frames(2);
  for (auto _ : state) world.frame();
  state.counters["due_per_frame"] = 100;
}
BENCHMARK(BM_FrameWithWaitingRoutines)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cd
