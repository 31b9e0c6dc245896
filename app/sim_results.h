// The session records of a run as `sessions.jsonl` holds them, written and read back: a line is
// taken only when every value is of its kind and range, the line is exactly what a run writes of
// it, and it is the session the run's plan puts there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result_folder.h"
#include "sim_player.h"
#include "sim_run.h"

namespace cd::sim {

// The longest line of sessions.jsonl, and the longest outcome a record keeps.
inline constexpr std::size_t kMaxSessionLine = 16u << 10;
inline constexpr std::size_t kMaxOutcome = 1000;

// `outcome` as a record keeps it: valid UTF-8 without control characters, at most kMaxOutcome bytes.
std::string boundedOutcome(std::string_view outcome);

// One line of sessions.jsonl (without its newline), or nothing with `problem` set to what is wrong.
std::optional<SessionRecord> parseSessionLine(std::string_view line, std::string& problem);

// "" when `r` is the session `plan` says, else what differs.
std::string planProblem(const SessionRecord& r, const SessionPlan& plan);

struct SessionsRead {
  std::vector<SessionRecord> records;  // of the players read whole, in order
  std::size_t playersRead = 0;         // the first players of the list whose every session was read
  std::uint64_t bytesRead = 0;         // the end of their last line
};

// Reads `folder`'s sessions.jsonl as the sessions of `players` (in order) of the run of `options`.
// With `cutShortToo` (a run being resumed) it may end anywhere after a whole player: what follows
// it, a player's first sessions and a line cut short, is left out. Otherwise it holds every session
// planned, and nothing else. Refuses with the file and line otherwise.
SessionsRead readSessions(const ResultFolder& folder, const RunOptions& options, const std::vector<int>& players,
                          bool cutShortToo);

}  // namespace cd::sim
