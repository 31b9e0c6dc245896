// Whole sessions as the play command runs them: the built-in tour, alone and on several threads.
#include <benchmark/benchmark.h>

#include <sstream>
#include <thread>
#include <vector>

#include "options.h"
#include "runner.h"
#include "script.h"
#include "tour.h"

namespace cd {
namespace {

// Plays the tour and returns the real time it played.
double playTour(uint64_t seed) {
  ParseResult parsed = parseCommandLine(std::vector<std::string>{
      "play", "--prefs", ":memory:", "--quiet", "--seed", std::to_string(seed), "--clock", "2026-12-23T18:00:00Z"});
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  if (runner.run(script::parseScript(tourScript(), "tour")) != 0) std::abort();
  return runner.realSecondsPlayed();
}

void BM_TourSession(benchmark::State& state) {
  double played = 0;
  for (auto _ : state) played += playTour(1);
  state.counters["real_s_played_per_wall_s"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TourSession)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sessions side by side: each thread plays its own world.
void BM_TourSessionsOnThreads(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back([i] { playTour(static_cast<uint64_t>(i) + 1); });
    for (std::thread& t : pool) t.join();
  }
  state.counters["sessions_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * threads, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TourSessionsOnThreads)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace cd
