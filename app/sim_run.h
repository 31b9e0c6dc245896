// What one run of `citydrive simulate` is: its options, checked alike when the command line gives
// them and when a run's record gives them back, and the plan of each player's sessions they make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim_player.h"

namespace cd::sim {

// The ranges of the options a run takes.
inline constexpr long long kMaxPlayers = 1000000;
inline constexpr long long kMaxDays = 3650;
inline constexpr long long kMaxSeed = 999999999999999999LL;
inline constexpr long long kMaxShards = 1000000;
// The first day of every run, local time of the players' phones.
inline constexpr const char* kFirstDay = "2027-01-04";

struct RunOptions {
  int players = 100;
  int days = 7;
  std::uint64_t seed = 1;
  Population population;  // the player models by segment; config.model is set to a player's own
  SimConfig config;
};

// The options as summary.json and the run record keep them.
Json optionsJson(const RunOptions& o);
// The options from that JSON, every value checked as the command line checks it, and the whole
// as a run writes it. Empty with `error` set to one line starting with `where` otherwise.
std::optional<RunOptions> optionsFromJson(const Json& j, const std::string& where, std::string& error);

// Digits only, within lo..hi.
std::optional<long long> wholeNumber(const std::string& s, long long lo, long long hi);
// "K/N" with 0 <= K < N.
std::optional<std::pair<int, int>> parseShard(const std::string& text);
// Players K, K+N, K+2N, ... of shard K/N.
std::vector<int> shardPlayers(int players, int k, int n);

// The segment of player `player`: a draw of its own from the run's seed, by the shares, so it is
// the same whatever the shards and threads.
const Segment& segmentOf(const RunOptions& o, int player);

// Player `player`'s sessions, day by day, drawn from the run's seed as if it came back every day.
std::vector<SessionPlan> planPlayer(const RunOptions& o, int player);

// The return decision at the end of day `day` of `player`, from that day's sessions as they are
// recorded: the signals, the chance the segment's return model gives, and a draw of its own.
ReturnDecision decideReturn(const RunOptions& o, int player, int day, const std::vector<SessionRecord>& daySessions);

// A player's way through its plan: its sessions in order, each day's last (but on the run's last
// day) carrying the return decision, until a decision says it does not come back.
class PlayerCourse {
 public:
  PlayerCourse(const RunOptions& o, int player);
  // The next session to play; none once the plan is over or the player left.
  const SessionPlan* next() const;
  // Takes the record of next() as played: sets its segment and, at the end of a day, its decision.
  void took(SessionRecord& r);
  // The day after which the player left, 0 while it has not.
  int leftAfter() const { return leftAfter_; }
  const Segment& segment() const { return segment_; }
  // The run's settings with this player's model.
  const SimConfig& config() const { return config_; }

 private:
  const RunOptions& options_;
  int player_;
  const Segment& segment_;
  SimConfig config_;
  std::vector<SessionPlan> plan_;
  std::size_t next_ = 0;
  int leftAfter_ = 0;
  std::vector<SessionRecord> today_;
};

}  // namespace cd::sim
