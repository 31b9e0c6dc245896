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

// summary.json: the run's options, counts, the failed sessions, and per day every figure's mean,
// p10, p50 and p90 over the players.
Json summarise(const Json& options, const std::vector<SessionRecord>& records);

// Every figure of both runs side by side with its change and standard error over the players;
// `significant` where the change exceeds twice the standard error.
Json diff(const Json& a, const std::vector<SessionRecord>& ra, const Json& b, const std::vector<SessionRecord>& rb);

}  // namespace cd::sim
