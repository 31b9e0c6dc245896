// The self-contained HTML pages of a simulation: report.html of a run and of a sweep, and diff.html
// of two runs.
// The charts are SVG drawn when the page is written: a page needs no script, opens offline in any
// browser, prints, and asks nothing of the network.
#pragma once

#include <string>
#include <vector>

#include "sim_player.h"

namespace cd::sim {

std::string reportHtml(const Json& summary, const std::vector<SessionRecord>& records,
                       const std::vector<std::string>& replayCommands);
std::string diffHtml(const Json& diff);
// report.html of a sweep, from its summary.json (sim_sweep.h): a chart of each charted figure
// against the varied values with its intervals, and a table of every point.
std::string sweepHtml(const Json& sweepSummary);

}  // namespace cd::sim
