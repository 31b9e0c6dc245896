// A sweep of `citydrive simulate`: one run for each point of a grid of tuning values and player
// model fields, each played with a few seeds, and each point's figures read back from its run's
// summary and combined over its seeds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim_run.h"

namespace cd::sim {

// The most runs (points times seeds) one sweep plays.
inline constexpr std::size_t kMaxSweepRuns = 1000;

// One `--vary NAME=FROM:TO:STEP`: the name and its values FROM, FROM+STEP, ... up to TO, each
// with the text it is shown as (decimal, as exact as the range was written).
struct Vary {
  std::string text;  // as given
  std::string name;
  std::vector<double> values;
  std::vector<std::string> shown;
};

// The number at a player model field's name ("player.sessionsPerDay.mean") in a model's JSON, as
// the model or a --player file writes it; null when the name is not a player field or the JSON
// does not hold it.
const Json* playerField(const Json& model, const std::string& name);
const nlohmann::json* playerField(const nlohmann::json& model, const std::string& name);

// The range read and its name checked (a tuning value or a player model field); whole values for
// a whole tuning value. Empty with `error` set to one line otherwise.
std::optional<Vary> parseVary(const std::string& text, std::string& error);

// `options` with `name` set to `value`, checked as its file would be (the value's range).
std::optional<RunOptions> withValue(const RunOptions& options, const std::string& name, double value,
                                    std::string& error);

// One run of a sweep: the grid point it plays, its seed, its options and its folder under the
// sweep's ("points/3-refuel.price=20-seed2").
struct SweepRun {
  std::size_t point = 0;
  int seedIndex = 0;
  RunOptions options;
  std::string folder;
};

struct SweepPlan {
  RunOptions base;
  std::vector<Vary> vary;
  int seeds = 1;
  std::vector<std::string> figures;  // what the report charts
  std::vector<std::vector<std::size_t>> points;  // each point's index into each Vary's values
  std::vector<SweepRun> runs;                    // point by point, seed by seed
};

// The default figures a report charts.
const std::vector<std::string>& defaultSweepFigures();

// The plan of the grid, every run's options checked. Refused (one line) on a name given twice, a
// name a --tuning file also sets, a grid over kMaxSweepRuns, seeds out of range or a figure that
// no summary holds.
SweepPlan planSweep(const RunOptions& base, std::vector<Vary> vary, int seeds, std::vector<std::string> figures);

// A figure's estimate: its mean and 95% interval, and the players behind it when the summary says.
struct Estimate {
  double mean = 0, low = 0, high = 0;
  std::optional<double> n;
};

// Every figure of a run's summary.json that has a mean and an interval, by name: the whole run's
// figures per player by their names in "totals" ("revenue.total"), any other by its path
// ("retention.D1"). The days and the options are not figures.
std::map<std::string, Estimate> figureEstimates(const Json& summary);

// The estimates of one figure from runs of several seeds (independent players of one population)
// as one: the mean weighted by players, the interval from the runs' standard errors.
Estimate pooled(const std::vector<Estimate>& runs);

// The sweep's summary.json: its grid and, for each point, every figure with its interval over
// the point's seeds pooled. `summaries` are the runs' summaries in the order of `plan.runs`.
Json sweepSummary(const SweepPlan& plan, const std::vector<Json>& summaries);

}  // namespace cd::sim
