// Figures of a simulated population: per player and day, then their mean and percentiles over the
// players, and the comparison of two runs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sim_model.h"
#include "sim_player.h"

namespace cd::sim {

// For each day (index 0 is day 1), each figure's value for every player, in player order.
using DailyFigures = std::vector<std::map<std::string, std::vector<double>>>;
DailyFigures perPlayerDaily(const Json& options, const std::vector<SessionRecord>& records);

// sessions.csv: a header and one row per session, every figure of sessions.jsonl a column (see
// docs/simulate.md); columns for sources, sinks, networks and activities are those seen in the run.
std::string sessionsCsv(const std::vector<SessionRecord>& records);

// Nearest-rank percentile of `values` (sorted or not); 0 for none.
double percentile(std::vector<double> values, double p);

// Each player's figures over the whole run (sums; coins held at the end), in player order.
struct PlayerTotals {
  std::vector<int> players;
  std::map<std::string, std::vector<double>> figures;
};
PlayerTotals perPlayerTotals(const Json& options, const std::vector<SessionRecord>& records);

// summary.json: the run's options, counts, the failed sessions, the whole run's figures per player
// (mean, 95% interval, p10, p50, p90), and per day every figure's mean, p10, p50 and p90.
Json summarise(const Json& options, const std::vector<SessionRecord>& records);

// The 97.5% point of Student's t with `df` degrees of freedom: the half-width factor of a 95% interval.
double studentT975(double df);

// Benjamini-Hochberg over rows that each hold a "p": sets each row's "q" (its adjusted p) and
// "differs" (q at most `rate`).
void controlFalseDiscoveries(std::vector<Json*>& rows, double rate);

// Two runs compared: the options that differ; every figure of the whole run per player and of
// each day, B minus A with its 95% interval (paired per player when A and B played the same
// players, else unpaired) and its p; false discoveries held to 5% (Benjamini-Hochberg); figures
// zero on both sides left out.
Json diff(const Json& a, const std::vector<SessionRecord>& ra, const Json& b, const std::vector<SessionRecord>& rb);

}  // namespace cd::sim
