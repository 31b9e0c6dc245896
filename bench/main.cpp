// The benchmarks, followed by the speed goals: each a ratio of two figures measured in this run
// (medians when the run repeats), so that a busy machine slows both sides alike. Single-threaded
// figures are CPU time, sessions side by side wall time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      std::string name = r.run_name.str();
      // One thread's work is its CPU time, which a busy machine disturbs least; sessions side by side
      // and manually timed steps are wall time.
      bool wall = name.find("real_time") != std::string::npos || name.find("manual_time") != std::string::npos;
      double seconds = (wall ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime()) /
                       benchmark::GetTimeUnitMultiplier(r.time_unit);
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") medians_[name] = seconds;
      } else {
        single_[name] = seconds;
        for (const auto& [counter, value] : r.counters) counters_[name][counter] = value.value;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::string cores = std::to_string(std::thread::hardware_concurrency());
    std::printf("\nGoals, as ratios within this run:\n");
    double bare = figure("BM_BareBulletVehicleStep");
    goal("a game second of driving (ten-minute drive) / 50 bare Bullet steps", figure("BM_GameplayTenMinuteDrive") / 600,
         50 * bare, 0.7, true);
    goal("a driving frame / one bare Bullet step", figure("BM_GameplayDrivingFrames"), bare, 1.0, true);
    // Already per game second: the city drive times its measured frames itself.
    goal("a game second of the city drive / 50 bare Bullet steps", figure("BM_GameplayCityDrive/manual_time"),
         50 * bare, 0.5, true);
    // A figure of its own: CPU seconds a player-day on one core, as the benchmark times it.
    goal("a player-day of the default player model, seconds of CPU on one core",
         figure("BM_SimulatePlayerDayOfTheDefaultModel/iterations:1/manual_time"), 1, 0.25, true);
    // Efficiency at n sessions: the time of one alone over the time of n side by side.
    auto efficiency = [&](const std::string& family) {
      double one = figure(family + "/1/real_time"), many = figure(family + "/" + cores + "/real_time");
      return one > 0 && many > 0 ? one / many : 0;
    };
    goal("efficiency of " + cores + " sessions on threads / as processes", efficiency("BM_TourSessionsOnThreads"),
         efficiency("BM_TourSessionsAsProcesses"), 0.95, false);
    // Throughput of simulated player-days on every usable CPU over that many times the throughput of
    // the same players' days on one thread, with the CPU count and the load beside it (as
    // bench/simulate_bench.cpp measures it).
    const auto& sim = counters_["BM_SimulatePlayerDaysOnThreads/iterations:1/real_time"];
    const double cpus = sim.count("cpus") ? sim.at("cpus") : 0;
    char on[160];
    if (cpus > 0)
      std::snprintf(on, sizeof on, "efficiency of simulated player-days on %.0f CPUs / %.0f x one thread", cpus, cpus);
    else
      std::snprintf(on, sizeof on, "efficiency of simulated player-days on every CPU / J x one thread");
    goal(on, sim.count("efficiency") ? sim.at("efficiency") : 0, 1, 0.9, false);
    if (cpus > 0)
      std::printf("    (%.0f players; load average %.2f before, %.2f after, on %s hardware threads%s)\n",
                  sim.at("players"), sim.at("load_before"), sim.at("load_after"), cores.c_str(),
                  cpus < 8 ? "; fewer than 8 CPUs: not a reading of the goal" : "");
  }

 private:
  // The median of a benchmark's repetitions, else its one run; 0 when it did not run.
  double figure(const std::string& name) const {
    if (auto it = medians_.find(name); it != medians_.end()) return it->second;
    if (auto it = single_.find(name); it != single_.end()) return it->second;
    return 0;
  }

  static void goal(const std::string& what, double value, double base, double bound, bool atMost) {
    if (!(value > 0) || !(base > 0)) {
      std::printf("  %-72s not measured in this run\n", what.c_str());
      return;
    }
    double ratio = value / base;
    bool met = atMost ? ratio <= bound : ratio >= bound;
    std::printf("  %-72s %6.3f (goal %s %.2f): %s\n", what.c_str(), ratio, atMost ? "at most" : "at least", bound,
                met ? "met" : "NOT MET");
  }

  std::map<std::string, double> medians_, single_;
  std::map<std::string, std::map<std::string, double>> counters_;  // of single runs, by benchmark
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of different benchmarks are interleaved, so the two sides of a ratio are sampled over
  // the same stretch of a busy machine's time; an explicit setting on the command line wins.
  std::vector<char*> args(argv, argv + argc);
  bool interleaving = false;
  for (char* a : args) interleaving |= std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!interleaving) args.insert(args.begin() + 1, interleave);
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
