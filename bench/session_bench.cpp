// Whole sessions as the play command runs them: the built-in tour, alone and on several threads.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sstream>
#include <thread>
#include <vector>

#include "citydrive_command.h"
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

// The same sessions as processes: one `citydrive play` each, as a designer would start them, output
// discarded. The yardstick for the threads.
void BM_TourSessionsAsProcesses(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));
  const std::string cmd = citydriveCommand();
  if (cmd.empty()) {
    state.SkipWithError("the play command is not built beside the benchmarks");
    return;
  }
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
      std::vector<std::string> args{cmd, "play", "--prefs", ":memory:", "--quiet", "--seed", std::to_string(i + 1),
                                    "--clock", "2026-12-23T18:00:00Z"};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawn(&pid, cmd.c_str(), &quiet, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("could not start the play command");
        break;
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("a session process failed");
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
  state.counters["sessions_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * processes, benchmark::Counter::kIsRate);
}

// One session alone, and as many side by side as the machine has cores.
void sessionCounts(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(4);
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores > 4) b->Arg(cores);
}
BENCHMARK(BM_TourSessionsOnThreads)->Apply(sessionCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TourSessionsAsProcesses)->Apply(sessionCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace cd
