// The designer's simulation: player-days of two ten-minute sessions, on one core and on all of them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "simulate.h"

namespace cd {
namespace {

namespace fs = std::filesystem;

// Runs `players` players for one day of two ten-minute sessions on `jobs` threads.
void simulateDay(int players, int jobs) {
  fs::path dir = fs::temp_directory_path() / ("cd_simbench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path model = dir / "player.json";
  std::ofstream(model) << R"({"sessionsPerDay": {"mean": 2, "sd": 0, "min": 2, "max": 2},
                              "minutesPerSession": {"mean": 10, "sd": 0, "min": 10, "max": 10}})";
  std::ostringstream out, err;
  int rc = simulateCommand({"--players", std::to_string(players), "--days", "1", "--jobs", std::to_string(jobs),
                            "--player", model.string(), "--out", (dir / "out").string()},
                           out, err);
  std::error_code ignored;
  fs::remove_all(dir, ignored);  // a few small files: nothing beside the day's own cost
  if (rc != 0) std::abort();
}

// One player-day on one core: must stay under one wall second.
// Player-days a wall minute, from the iterations' own timing (the benchmark runs on real time).
double perWallMinute(double playerDays, std::chrono::steady_clock::duration spent) {
  return playerDays * 60.0 / std::chrono::duration<double>(spent).count();
}

void BM_SimulatePlayerDay(benchmark::State& state) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) simulateDay(1, 1);
  state.counters["player_days_per_wall_min"] =
      perWallMinute(static_cast<double>(state.iterations()), std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_SimulatePlayerDay)->Unit(benchmark::kMillisecond)->UseRealTime();

// Efficiency: the throughput of J threads over J times the throughput of one, over the same days.
// Four players a thread, as a designer's runs of hundreds of players have many: the threads take
// players from one queue, so only the last few days leave threads idle (players' days differ in
// cost by half). Both run the same players.
const int kCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
const int kPlayersPerThread = 4;

void BM_SimulatePlayerDaysOnOneThread(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) simulateDay(players, 1);
  state.counters["player_days_per_wall_min"] =
      perWallMinute(static_cast<double>(players) * static_cast<double>(state.iterations()),
                    std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_SimulatePlayerDaysOnOneThread)
    ->Arg(kCores * kPlayersPerThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_SimulatePlayerDaysOnThreads(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0)), players = jobs * kPlayersPerThread;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) simulateDay(players, jobs);
  state.counters["player_days_per_wall_min"] =
      perWallMinute(static_cast<double>(players) * static_cast<double>(state.iterations()),
                    std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_SimulatePlayerDaysOnThreads)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace cd
