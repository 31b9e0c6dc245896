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

// Player `player`'s sessions, day by day, drawn from the run's seed.
std::vector<SessionPlan> planPlayer(const RunOptions& o, int player);

}  // namespace cd::sim
