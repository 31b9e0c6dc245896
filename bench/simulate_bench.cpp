// The designer's simulation: player-days of two ten-minute sessions, on one core and on all of them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "citydrive_command.h"
#include "cpu_count.h"
#include "simulate.h"

namespace cd {
namespace {

namespace fs = std::filesystem;

// The designer's player model of these benchmarks: two ten-minute sessions a day.
constexpr const char* kTwoTenMinuteSessions = R"({"sessionsPerDay": {"mean": 2, "sd": 0, "min": 2, "max": 2},
  "minutesPerSession": {"mean": 10, "sd": 0, "min": 10, "max": 10}})";

// Runs `players` players for one day on `jobs` threads: two ten-minute sessions each, or the
// days the default player model draws.
void simulateDay(int players, int jobs, bool defaultModel = false) {
  fs::path dir = fs::temp_directory_path() / ("cd_simbench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path model = dir / "player.json";
  std::ofstream(model) << kTwoTenMinuteSessions;
  std::vector<std::string> args{"--players", std::to_string(players), "--days", "1", "--jobs", std::to_string(jobs),
                                "--out", (dir / "out").string()};
  if (!defaultModel) args.insert(args.end(), {"--player", model.string()});
  std::ostringstream out, err;
  int rc = simulateCommand(args, out, err);
  std::error_code ignored;
  fs::remove_all(dir, ignored);  // a few small files: nothing beside the day's own cost
  if (rc != 0) std::abort();
}

// One player-day of two ten-minute sessions on one core.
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

double processCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A player-day of the default player model on one core: the process's CPU time over the day of
// 16 players on one thread, per player (the model draws one to four sessions of three to twenty
// minutes, so one player's day alone says little of the mean).
constexpr int kDefaultModelPlayers = 16;

void BM_SimulatePlayerDayOfTheDefaultModel(benchmark::State& state) {
  for (auto _ : state) {
    double start = processCpuSeconds();
    simulateDay(kDefaultModelPlayers, 1, true);
    state.SetIterationTime((processCpuSeconds() - start) / kDefaultModelPlayers);
  }
  state.counters["players"] = kDefaultModelPlayers;
}
BENCHMARK(BM_SimulatePlayerDayOfTheDefaultModel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Efficiency, as a designer's big runs see it: the throughput of player-days on every CPU the
// process may use (J threads, as `--jobs` defaults to) over J times the throughput of the same
// players' days on one thread, at 240 players or more (the threads take players from one queue, so
// only the last few leave threads idle; players' days differ in cost by half). Both halves run in
// one benchmark, one after the other, so they share a stretch of the machine's load, which is
// printed beside the figure (the one-minute load average at the start and at the end) with the CPU
// count. Fewer than 8 CPUs do not give a reading of the goal: `cpus` says how many there were.
const int kCpus = usableCpus();
const int kEfficiencyPlayers = std::max(240, 4 * kCpus);

double loadAverage() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

void BM_SimulatePlayerDaysOnThreads(benchmark::State& state) {
  const int players = kEfficiencyPlayers;
  const double loadBefore = loadAverage();
  double oneRate = 0, allRate = 0, oneCpu = 0, allCpu = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = processCpuSeconds();
    simulateDay(players, 1);
    auto middle = std::chrono::steady_clock::now();
    double cpuMiddle = processCpuSeconds();
    simulateDay(players, kCpus);
    auto end = std::chrono::steady_clock::now();
    oneRate = perWallMinute(players, middle - start);
    allRate = perWallMinute(players, end - middle);
    oneCpu = cpuMiddle - cpuStart;
    allCpu = processCpuSeconds() - cpuMiddle;
  }
  state.counters["cpus"] = kCpus;
  state.counters["players"] = players;
  state.counters["player_days_per_wall_min_1"] = oneRate;
  state.counters["player_days_per_wall_min_all"] = allRate;
  state.counters["efficiency"] = oneRate > 0 ? allRate / (kCpus * oneRate) : 0;
  // The CPU time a player-day takes on every CPU over what it takes on one: above 1 where threads
  // slow each other down (a shared lock or allocator, caches); the rest of a shortfall in
  // efficiency is threads waiting for a CPU the machine's other work holds.
  state.counters["cpu_cost_all_over_1"] = oneCpu > 0 ? allCpu / oneCpu : 0;
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = loadAverage();
}
BENCHMARK(BM_SimulatePlayerDaysOnThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Memory per worker: the peak resident set of a `citydrive simulate` process on every usable CPU
// (J threads) less that of the same run on one thread, over J - 1: what each added worker costs,
// its world and stack, while the players' records and the program's own pages cancel out. It
// should stay flat as players and days grow (arguments: players a thread, days): a worker holds one
// session's world at a time. A process of its own for each run, so no run inherits pages that
// the allocator kept from the one before. The peak is the process's own high-water mark, read
// from /proc while it runs: the resource usage a wait returns also counts, as the child's
// maximum, the pages of this process at the spawn, which the child shared until its exec.
double highWaterMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;  // in kB
  return 0;
}

std::optional<double> peakResidentMb(int players, int days, int jobs) {
  const std::string cmd = citydriveCommand();
  if (cmd.empty()) return std::nullopt;
  fs::path dir = fs::temp_directory_path() / ("cd_simmem_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path model = dir / "player.json";
  std::ofstream(model) << kTwoTenMinuteSessions;
  std::vector<std::string> args{cmd,      "simulate", "--players", std::to_string(players), "--days",
                                std::to_string(days), "--jobs", std::to_string(jobs), "--player", model.string(),
                                "--out",  (dir / "out").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  double peak = 0;
  bool ran = posix_spawn(&pid, cmd.c_str(), &quiet, nullptr, argv.data(), environ) == 0;
  if (ran) {
    // Until it ends; the last reading comes after the run's last session and summary.
    for (pid_t ended = 0; ended == 0;) {
      peak = std::max(peak, highWaterMb(pid));
      ::usleep(2000);
      ended = ::waitpid(pid, &status, WNOHANG);
      if (ended < 0) ran = false;
    }
    ran = ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  posix_spawn_file_actions_destroy(&quiet);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  if (!ran || peak <= 0) return std::nullopt;
  return peak;
}

void BM_SimulateMemoryPerWorker(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0)) * kCpus, days = static_cast<int>(state.range(1));
  if (kCpus < 2) {
    state.SkipWithError("one usable CPU: no added worker to measure");
    return;
  }
  std::optional<double> one, all;
  for (auto _ : state) {
    one = peakResidentMb(players, days, 1);
    all = peakResidentMb(players, days, kCpus);
  }
  if (!one || !all) {
    state.SkipWithError("the simulate command is not built beside the benchmarks, or a run of it failed");
    return;
  }
  state.counters["cpus"] = kCpus;
  state.counters["players"] = players;
  state.counters["days"] = days;
  state.counters["peak_mb_1"] = *one;
  state.counters["peak_mb_all"] = *all;
  state.counters["mb_per_worker"] = (*all - *one) / (kCpus - 1);
}
BENCHMARK(BM_SimulateMemoryPerWorker)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace cd
