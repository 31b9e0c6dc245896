// The self-contained HTML pages of a simulation: report.html of a run and diff.html of two runs.
// The data rides in the page and small inline scripts draw the charts as SVG, so a page opens
// offline in any browser and asks nothing of the network.
#pragma once

#include <string>
#include <vector>

#include "sim_player.h"

namespace cd::sim {

std::string reportHtml(const Json& summary, const std::vector<SessionRecord>& records,
                       const std::vector<std::string>& replayCommands);
std::string diffHtml(const Json& diff);

}  // namespace cd::sim
