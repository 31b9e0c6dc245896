// `citydrive simulate`: a population of players over many days, each player its own world and
// store, played on worker threads that share nothing; the sessions, their per-day summary and a
// report a designer reads. `simulate merge` joins shard folders, `simulate diff` compares two runs.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cd {

// `args` are the words after `simulate`. Returns the exit status: 0, or 2 for bad input with one
// line on `err`.
int simulateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string simulateUsage();
std::string simulateSweepUsage();

}  // namespace cd
