/*
 * Carries out the citydrive simulate command: it plays a population, resumes a run cut short,
 * replays one session, sweeps a grid, merges shards and compares two runs. simulateCommand picks
 * the action and turns exceptions into one line of text and an exit status. A run writes its
 * record first, then sessions.jsonl in player order from several threads, then the files derived
 * from the sessions, and the manifest last, so a folder without a manifest is an unfinished run.
 * Resume, merge and replay take their options from the record. A sweep is a folder of such runs,
 * played one after another by the same code.
 */
#include "simulate.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cpu_count.h"
#include "options.h"
#include "platform/sdk/settings.h"
#include "platform/text_file.h"
#include "result_folder.h"
#include "sim_player.h"
#include "sim_report.h"
#include "sim_results.h"
#include "sim_run.h"
#include "sim_stats.h"
#include "sim_sweep.h"

namespace cd {

using sim::Json;
using sim::Refused;
namespace fs = std::filesystem;

// Declared ahead because runSweep calls it and its body stands at the end. The declaration has to
// stay outside the unnamed namespace: inside, it would name a different function that has no body.
std::string simulateSweepUsage();

namespace {

// What one command line asks for. parseOptions fills it from arguments; playSweepRun fills it by
// hand for one run of a sweep, so code that takes it must not count on given or playerFile being
// set.
struct SimulateOptions {
  sim::RunOptions run;
  int jobs = 0;  // 0: the CPUs this process may use
  std::string out;
  // Empty means the whole run. Otherwise first is K and second is N, with 0 <= K < N.
  std::optional<std::pair<int, int>> shard;   // K/N
  std::optional<std::array<int, 3>> replay;   // player, day, session
  std::string from;                           // --from: the run folder a replay reads its options from
  std::string resume;                         // --resume: the run folder to finish
  // Holds whatever argument in option position starts with two dashes, so the checks on --resume
  // can tell an option that was given from one left at its default.
  std::set<std::string> given;                // the options given, by name
  // Kept unparsed so that runSweep can see which model fields the file itself sets. It stays an
  // empty object when there is no --player, and then no field is found in it.
  nlohmann::json playerFile = nlohmann::json::object();  // --player's file as given
};

// The read fails by returning an empty optional with error filled; this turns that into an
// exception, which lets parseOptions use the result directly.
nlohmann::json readJson(const std::string& option, const std::string& path) {
  std::string error;
  std::optional<nlohmann::json> j = readJsonObjectFile(option, path, error);
  if (!j) throw Refused{error};
  return *j;
}

// A settings object read by `parse` (the player model, tuning, eCPM), or a one-line refusal.
template <class Parse>
auto parsedOrRefused(Parse parse, const nlohmann::json& j, const std::string& where) {
  // parse has to return something that tests false on failure, and fill error with one line in
  // that case. The value is returned by copy, so nothing refers to the local optional afterwards.
  std::string error;
  auto value = parse(j, where, error);
  if (!value) throw Refused{error};
  return *value;
}

// Goes through the arguments once and throws Refused at the first one it cannot take. --help only
// sets the flag and the loop goes on, so a bad option after it is still refused. Files named by
// options are read and checked here, before any result folder is touched.
SimulateOptions parseOptions(const std::vector<std::string>& args, bool& help) {
  SimulateOptions o;
  sim::SimConfig& config = o.run.config;
  // The store is kept in memory rather than in a file, one for each player, as the usage text
  // says.
  config.play.prefs = ":memory:";
  config.play.appVersion = "1.0";
  // Moves the caller's index on to the value, so the loop does not read that value as an option
  // next. Whatever follows is taken as the value, even if it starts with dashes.
  auto value = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw Refused{args[i] + ": expects a value"};
    return args[++i];
  };
  // Both bounds are allowed values, and they are checked before the callers narrow the result to
  // int or uint64_t. For --jobs the range starts at 1 because 0 in the jobs field means that no
  // number was given.
  auto whole = [&](const std::string& name, const std::string& v, long long lo, long long hi) {
    auto n = sim::wholeNumber(v, lo, hi);
    if (!n) throw Refused{name + ": expected a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ", got '" + v + "'"};
    return *n;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) == 0) o.given.insert(a);
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--players") {
      o.run.players = static_cast<int>(whole(a, value(i), 1, sim::kMaxPlayers));
    } else if (a == "--days") {
      o.run.days = static_cast<int>(whole(a, value(i), 1, sim::kMaxDays));
    } else if (a == "--seed") {
      o.run.seed = static_cast<uint64_t>(whole(a, value(i), 0, sim::kMaxSeed));
    } else if (a == "--jobs") {
      o.jobs = static_cast<int>(whole(a, value(i), 1, 1024));
    } else if (a == "--out") {
      o.out = value(i);
    } else if (a == "--from") {
      o.from = value(i);
    } else if (a == "--resume") {
      o.resume = value(i);
    } else if (a == "--player") {
      const std::string& file = value(i);
      o.playerFile = readJson(a, file);
      o.run.population = parsedOrRefused(sim::parsePopulation, o.playerFile, "--player " + file);
      // With several segments, the single model in the config is that of the first one; the
      // population keeps them all.
      config.model = o.run.population.segments.front().model;
    } else if (a == "--tuning") {
      const std::string& file = value(i);
      config.tuning = parsedOrRefused(sim::parseTuning, readJson(a, file), "--tuning " + file);
    } else if (a == "--ecpm") {
      const std::string& file = value(i);
      config.ecpm = parsedOrRefused(sim::parseEcpm, readJson(a, file), "--ecpm " + file);
    } else if (a == "--ads") {
      config.play.adsPath = value(i);
      config.play.ads = readJson(a, config.play.adsPath);
      std::string error;
      // The parsed settings are thrown away: the run keeps the JSON itself, and parsing here
      // serves to refuse a bad file at once, before a folder is made or a session is played.
      if (!sdk::parseAdsSettings(config.play.ads, config.play.adsPath, error)) throw Refused{error};
    } else if (a == "--remote-config") {
      config.play.remoteConfigPath = value(i);
      config.play.remoteConfig = readJson(a, config.play.remoteConfigPath);
      std::string error;
      // Checked in the same way as the ads file, for the case of a fetch that succeeds; the parsed
      // result is not kept.
      if (!sdk::parseRemoteConfig(config.play.remoteConfig, config.play.remoteConfigPath,
                                  sdk::FetchOutcome::Success, error))
        throw Refused{error};
    } else if (a == "--shard") {
      const std::string& v = value(i);
      o.shard = sim::parseShard(v);
      if (!o.shard) throw Refused{"--shard: expected K/N with 0 <= K < N, got '" + v + "'"};
    } else if (a == "--replay") {
      const std::string& v = value(i);
      std::array<int, 3> r{};
      std::istringstream s(v);
      char c1 = 0, c2 = 0;
      // For 12/3/0 the reads give 12, '/', 3, '/', 0, and reading the last number runs into the
      // end of the text, which sets eof. In 12/3/0x the x is left over, eof is not set, and the
      // text is refused. A number too large for int makes the read itself fail.
      if (!(s >> r[0] >> c1 >> r[1] >> c2 >> r[2]) || c1 != '/' || c2 != '/' || !s.eof() || r[0] < 0 || r[1] < 1 ||
          r[2] < 0)
        throw Refused{"--replay: expected PLAYER/DAY/SESSION (player and session from 0, day from 1), got '" + v + "'"};
      o.replay = r;
    } else {
      throw Refused{"unknown option '" + a + "' (see citydrive simulate --help)"};
    }
  }
  // The record in the folder already fixes the options, so a second source could contradict it.
  // --jobs is let through because the thread count does not change the output. The set is sorted,
  // so the message names the first extra option in alphabetical order.
  if (!o.resume.empty())
    for (const std::string& g : o.given)
      if (g != "--resume" && g != "--jobs")
        throw Refused{"--resume: the run's options are read from " + o.resume + "/run.json; give only --jobs with it, not " + g};
  if (!o.from.empty() && !o.replay) throw Refused{"--from: goes with --replay"};
  return o;
}

// Builds the command line that plays one recorded session again. runReplay replaces all run
// options with those in the record of the --from folder, so the folder has to stay in place for
// the command to give the same session.
std::string replayCommand(const sim::RunOptions& o, const sim::SessionRecord& r, const std::string& outDir) {
  std::ostringstream c;
  c << "citydrive simulate --replay " << r.plan.player << "/" << r.plan.day << "/" << r.plan.session
    << " --players " << o.players << " --days " << o.days << " --seed " << o.seed << " --from " << outDir;
  return c.str();
}

// Writes the form that sim::parseShard reads back: the pair 1 and 4 becomes 1/4. Records and
// messages both use it.
std::string shardText(const std::pair<int, int>& s) { return std::to_string(s.first) + "/" + std::to_string(s.second); }

// The options of a run folder's record, checked as the command line checks them.
sim::RunOptions recordedOptions(const sim::ResultFolder& f) {
  // The folder must have a record, since it is dereferenced unchecked. runResume tests for that
  // before it calls here.
  const Json& record = *f.record();
  const std::string where = f.pathOf(sim::kRunRecord) + ": options";
  if (!record.contains("options")) throw Refused{where + ": missing"};
  std::string error;
  auto o = sim::optionsFromJson(record["options"], where, error);
  if (!o) throw Refused{error};
  return *o;
}

// The shard a run folder's record names, if any.
std::optional<std::pair<int, int>> recordedShard(const sim::ResultFolder& f) {
  // Besides finding the shard, this refuses any field that a plain run's record does not have, so
  // a new field written by runBody must be added to this list or such runs can no longer be read.
  const Json& record = *f.record();
  for (const auto& [k, v] : record.items())
    if (k != "citydrive" && k != "format" && k != "kind" && k != "options" && k != "shard")
      throw Refused{f.pathOf(sim::kRunRecord) + ": " + escapeControls(k) + ": unknown field"};
  // No shard field means a whole run. A shard field of another type, or one that does not parse,
  // is an error and is not taken for a whole run.
  if (!record.contains("shard")) return std::nullopt;
  auto shard = record["shard"].is_string() ? sim::parseShard(record["shard"].get<std::string>()) : std::nullopt;
  if (!shard) throw Refused{f.pathOf(sim::kRunRecord) + ": shard: expected K/N with 0 <= K < N"};
  return shard;
}

// A whole run is treated as shard 0 of 1, so there is one rule for who plays. By the usage text's
// K, K+N, K+2N, shard 1/4 of 10 players is players 1, 5 and 9. The resulting order is the order in
// which sessions.jsonl is written.
std::vector<int> playersOf(const sim::RunOptions& o, const std::optional<std::pair<int, int>>& shard) {
  return shard ? sim::shardPlayers(o.players, shard->first, shard->second) : sim::shardPlayers(o.players, 0, 1);
}

// The table, summary and report of a folder whose sessions were read: the table and the summary
// must be exactly those the sessions give, and the report no larger than a summary's pages with
// every failed session.
Json checkSummaryAndReport(const sim::ResultFolder& f, const sim::RunOptions& o,
                           const std::vector<sim::SessionRecord>& records) {
  // The summary is worked out again from the sessions and compared as text, byte for byte. The
  // indent of 2 and the final newline must therefore match what finishRun writes; change one
  // without the other and existing runs are refused.
  Json summary = sim::summarise(sim::optionsJson(o), records);
  const std::string expected = summary.dump(2) + "\n";
  // One byte more than expected is enough to tell a longer file, which is refused before it is read.
  if (f.read("summary.json", expected.size()) != expected)
    throw Refused{f.pathOf("summary.json") + ": not the summary of its sessions.jsonl"};
  const std::string csv = sim::sessionsCsv(records);
  if (f.read("sessions.csv", csv.size()) != csv)
    throw Refused{f.pathOf("sessions.csv") + ": not the table of its sessions.jsonl"};
  std::uint64_t failed = 0;
  for (const sim::SessionRecord& r : records) failed += r.failed() ? 1 : 0;
  // The report is held to a size and not compared. The limit is 1 MiB, plus three times the
  // summary, plus 8 KiB for each failed session: with a summary of 100,000 bytes and 2 failed
  // sessions it is 1,048,576 + 300,000 + 16,384 = 1,364,960 bytes.
  f.check("report.html", (1u << 20) + 3 * expected.size() + failed * (8u << 10));
  return summary;
}

// A whole run folder of ours: checked file by file against its manifest and its own plan.
struct ReadRun {
  sim::RunOptions options;
  std::optional<std::pair<int, int>> shard;
  std::vector<sim::SessionRecord> records;
  // Recomputed from the records, and known to equal the text of the file.
  Json summary;
};

// The order matters: options and shard together decide which players' sessions the folder should
// hold, the sessions then decide what the table and the summary must say. Any mismatch throws
// Refused, so a returned value describes a folder that passed every step.
ReadRun readRun(const sim::ResultFolder& f) {
  ReadRun r;
  r.options = recordedOptions(f);
  r.shard = recordedShard(f);
  r.records = sim::readSessions(f, r.options, playersOf(r.options, r.shard), false).records;
  r.summary = checkSummaryAndReport(f, r.options, r.records);
  return r;
}

// --- a run

std::vector<sim::SessionRecord> playPlayer(const sim::RunOptions& o, int player) {
  // State and course are local and the options are only read, so several threads can play
  // different players at once. One player's sessions have to be played in order, because state
  // carries over from each session to the next.
  std::vector<sim::SessionRecord> out;
  sim::PlayerState state;
  sim::PlayerCourse course(o, player);
  while (const sim::SessionPlan* p = course.next()) {
    out.push_back(sim::playSession(course.config(), *p, state, nullptr));
    // Bounded before the course sees the record, so the record given to took is the same one that
    // is kept and written.
    out.back().outcome = sim::boundedOutcome(out.back().outcome);
    // The course needs the result of this session before it can plan the next. It can end early
    // that way, when the player leaves, so a player may have fewer days than the run.
    course.took(out.back());
  }
  return out;
}

// One JSON object on each line. dump() without an indent puts no line break in its output and
// escapes those inside strings, so a record cannot spread over two lines.
std::string sessionLines(const std::vector<sim::SessionRecord>& records) {
  std::string lines;
  for (const sim::SessionRecord& r : records) lines += r.toJson().dump() + "\n";
  return lines;
}

// After sessions.jsonl: the table, the summary, the report, and last the manifest that makes the
// run whole.
void finishRun(sim::ResultFolder& folder, const sim::RunOptions& run, const std::vector<sim::SessionRecord>& records) {
  // sessions.jsonl must be complete before this is called. The manifest comes last: if any write
  // before it fails, the folder has no manifest and counts as cut short, and runResume removes and
  // rebuilds these files.
  folder.write("sessions.csv", sim::sessionsCsv(records));
  Json summary = sim::summarise(sim::optionsJson(run), records);
  folder.write("summary.json", summary.dump(2) + "\n");
  // One command for each failed session, in the order of the records, and not one for each record.
  // They name this folder, so after a merge they read their options from the merged run's record.
  std::vector<std::string> replays;
  for (const sim::SessionRecord& r : records)
    if (r.failed()) replays.push_back(replayCommand(run, r, folder.path()));
  folder.write("report.html", sim::reportHtml(summary, records, replays));
  folder.finish();
}

// Plays `players` from index `first` on, appending each player's sessions to `sessions` in player
// order as soon as the players before it are written, then writes the summary, the report and the
// manifest. `records` holds the sessions of the players before `first`.
int playAndFinish(sim::ResultFolder& folder, const SimulateOptions& o, const std::vector<int>& players,
                  std::size_t first, std::vector<sim::SessionRecord> records, sim::ResultFolder::Appender sessions,
                  std::ostream& out, std::ostream& err) {
  const sim::RunOptions& run = o.run;
  // Played, waiting for those before them: each player's sessions and their lines of sessions.jsonl,
  // which its own thread writes out before it takes the lock.
  struct Played {
    // Moved into the run's full list once the lines have been appended.
    std::vector<sim::SessionRecord> records;
    // Built by the worker outside the lock, so that turning records into text does not hold up the
    // other threads.
    std::string lines;
  };
  // Keyed by position in players, not by player number. It holds results that came too early: if
  // positions 3 and 5 are done while 2 is still being played, both wait; when 2 arrives, 2 and 3
  // are written and 5 goes on waiting for 4.
  std::map<std::size_t, Played> finished;
  std::size_t nextToWrite = first;
  // The first write that failed. It is carried to the calling thread by hand, because an exception
  // that leaves a thread's function ends the process. Workers touch it only while they hold the
  // lock.
  std::optional<sim::WriteFailed> failure;
  std::mutex writing;
  // next hands out positions. done, played and daysPlayed count what this call has played, leaving
  // out the sessions a resumed run already had.
  std::atomic<std::size_t> next{first}, done{0}, played{0}, daysPlayed{0};
  // Zero when a resumed run had already played everyone and was cut while finishing. One thread is
  // still started then; it finds nothing to do, and the files after sessions.jsonl are written as
  // usual.
  const std::size_t toPlay = players.size() - first;
  // No more threads than players to play: the summary names the threads that played.
  int jobs = std::min(o.jobs > 0 ? o.jobs : usableCpus(), std::max(1, static_cast<int>(toPlay)));
  // The bar redraws its line with a carriage return, so it is shown only when standard error is a
  // terminal and not when it goes to a file.
  bool progress = isatty(2) != 0;
  auto start = std::chrono::steady_clock::now();
  auto worker = [&] {
    // fetch_add gives each position to exactly one thread. A thread that draws a position past the
    // end stops.
    for (std::size_t i; (i = next.fetch_add(1)) < players.size();) {
      // The long part of the work, done without the lock, so the players are played in parallel
      // and only the bookkeeping below takes turns.
      Played mine{playPlayer(run, players[i]), {}};
      mine.lines = sessionLines(mine.records);
      // The days the player played: fewer than the run's once it left.
      std::set<int> days;
      // A set, since a player can have several sessions on one day: sessions on days 1, 1 and 2
      // count as two player-days.
      for (const sim::SessionRecord& r : mine.records) days.insert(r.plan.day);
      std::lock_guard lock(writing);
      // Another thread's write has failed: this player's sessions are dropped, since appending
      // them after a gap would break the order. Resuming plays them again.
      if (failure) return;
      played += mine.records.size();
      daysPlayed += days.size();
      finished[i] = std::move(mine);
      try {
        // Writes out as many players as now follow without a gap, which may be none or several.
        // This is what makes the file the same for any number of threads, and what lets a resumed
        // run carry on after the last player in it.
        for (auto it = finished.find(nextToWrite); it != finished.end(); it = finished.find(nextToWrite)) {
          // Appended before the records are moved and the entry erased, so nextToWrite moves on
          // only for players whose lines were accepted.
          sessions.append(it->second.lines);
          for (sim::SessionRecord& r : it->second.records) records.push_back(std::move(r));
          finished.erase(it);
          ++nextToWrite;
        }
      } catch (const sim::WriteFailed& w) {
        failure = w;
        next = players.size();  // the other threads finish the players they play, and stop
        return;
      }
      // Counts players played, including those still waiting in finished, so the bar can be ahead
      // of the file.
      std::size_t d = ++done;
      if (progress) {
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Assumes that the rest go at the average pace so far: 10 of 40 players in 20 s leaves 20
        // / 10 * 30 = 60 s.
        double left = secs / static_cast<double>(d) * static_cast<double>(toPlay - d);
        // Whole-number division, so the bar rounds down: at 10 of 40 players it shows 30 * 10 / 40
        // = 7 marks and 23 dots. The max keeps the divisor above zero.
        int width = 30, filled = static_cast<int>(width * d / std::max<std::size_t>(1, toPlay));
        char line[160];
        std::snprintf(line, sizeof line, "\r[%s%s] %zu/%zu players, %.1f sessions/s, %.0f s left ",
                      std::string(static_cast<std::size_t>(filled), '#').c_str(),
                      std::string(static_cast<std::size_t>(width - filled), '.').c_str(), d, toPlay,
                      static_cast<double>(played.load()) / std::max(1e-9, secs), left);
        err << line << std::flush;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  if (progress && toPlay > 0) err << "\n";
  // The threads are joined, so failure can be read without the lock. Throwing here skips
  // finishRun, which leaves the folder without a manifest and so open to --resume.
  if (failure) throw *failure;
  // Closed before finishRun, because the manifest that declares the run whole must not be written
  // while lines are still on their way to the file.
  sessions.close();

  finishRun(folder, run, records);

  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int failed = static_cast<int>(std::count_if(records.begin(), records.end(), [](auto& r) { return r.failed(); }));
  // Used for the pace in the closing line: 700 player-days in 30 s are reported as 1400 a wall
  // minute. Days after a player has left are not counted.
  const double playerDays = static_cast<double>(daysPlayed.load());
  char line[256];
  std::snprintf(line, sizeof line,
                "simulated %zu players x %d days: %zu sessions (%d failed) in %.1f s on %d thread%s, %.0f player-days "
                "a wall minute; wrote %s\n",
                toPlay, run.days, static_cast<std::size_t>(played.load()), failed, secs, jobs,
                jobs == 1 ? "" : "s", playerDays / std::max(1e-9, secs) * 60, folder.path().c_str());
  out << line;
  return 0;
}

// A write that fails while a run plays or finishes leaves a run cut short, which --resume finishes.
template <class Play>
int cutShortSays(const sim::ResultFolder& folder, Play&& play) {
  // The exception is caught by reference and thrown on with a bare throw, so the text set here
  // travels with the same object up to simulateCommand, which prints it after the reason. Within a
  // sweep, playSweep replaces it.
  try {
    return play();
  } catch (sim::WriteFailed& w) {
    w.after = "; the run is cut short: citydrive simulate --resume " + folder.path() + " finishes it";
    throw;
  }
}

// The part of run.json that recordedOptions and recordedShard read back. A whole run has no shard
// field at all, which is also how a merged run is recorded.
Json runBody(const sim::RunOptions& run, const std::optional<std::pair<int, int>>& shard) {
  Json body{{"options", sim::optionsJson(run)}};
  if (shard) body["shard"] = shardText(*shard);
  return body;
}

// Plays a new run from its first player. A sweep uses it too, once for each run that it does not
// resume.
int runPopulation(SimulateOptions& o, std::ostream& out, std::ostream& err) {
  if (o.out.empty()) throw Refused{"--out: required (the folder to write the results to)"};
  sim::ResultFolder folder = sim::ResultFolder::forWriting(o.out, sim::FolderKind::Simulation, "--out");
  // The record and an empty sessions.jsonl are written before any session is played, so a folder
  // that cannot be written is found at once.
  folder.start(runBody(o.run, o.shard));
  sim::ResultFolder::Appender sessions;
  try {
    sessions = folder.create("sessions.jsonl");
  } catch (const sim::WriteFailed& w) {
    // No session has been played yet, so there is nothing to resume: this becomes a refusal with
    // exit status 2 instead of a run cut short with status 3.
    throw Refused{w.file + ": cannot write (" + w.why + ")"};
  }
  return cutShortSays(folder, [&] {
    return playAndFinish(folder, o, playersOf(o.run, o.shard), 0, {}, std::move(sessions), out, err);
  });
}

// Finds out how far the run in the folder got and does the rest. There are three cases: cut while
// it was starting, so everything is played; complete, so it is only checked; or cut in between, so
// the players already in sessions.jsonl are kept and the others are played.
int runResume(SimulateOptions& o, std::ostream& out, std::ostream& err) {
  sim::ResultFolder folder = sim::ResultFolder::forWriting(o.resume, sim::FolderKind::Simulation, "--resume", false);
  if (!folder.record()) throw Refused{"--resume " + o.resume + ": holds no run to resume (no run.json)"};
  std::string error;
  // The text of the record is read once more and checked by parseRunRecord, whose result serves
  // only as a yes or no. The options below come from the folder's own record.
  const std::string recordText = folder.read(sim::kRunRecord, sim::kMaxRunRecordBytes);
  if (!sim::parseRunRecord(recordText, sim::FolderKind::Simulation, folder.pathOf(sim::kRunRecord), error))
    throw Refused{error};
  o.run = recordedOptions(folder);
  o.shard = recordedShard(folder);
  // Taken from the record, so the positions are those of the first attempt. playersRead below is a
  // position in this very list.
  const std::vector<int> players = playersOf(o.run, o.shard);
  if (folder.starting()) {
    // Cut short before it had cleared an earlier run's files: it starts afresh.
    folder.start(runBody(o.run, o.shard));
    out << o.resume << ": cut short as it started; playing every player\n";
    return cutShortSays(folder, [&] {
      return playAndFinish(folder, o, players, 0, {}, folder.create("sessions.jsonl"), out, err);
    });
  }
  // A manifest means that the run claims to be whole. The claim is checked in full before it is
  // repeated, so a folder whose files no longer agree is refused and not reported as complete.
  if (folder.has(sim::kManifest)) {
    folder.readManifest();
    readRun(folder);
    out << o.resume << ": the run is complete; nothing to resume\n";
    return 0;
  }
  // Passes true where readRun passes false, since this file may stop anywhere. What counts is
  // playersRead, how many players from the start of the list need no replay, and bytesRead, how
  // far into the file their lines go.
  sim::SessionsRead read = sim::readSessions(folder, o.run, players, true);
  sim::ResultFolder::Appender sessions;
  try {
    // These may be left from an attempt cut while it was finishing. They are derived from all
    // sessions, so they are removed before more are added, and finishRun writes them again.
    for (const char* f : {"sessions.csv", "summary.json", "report.html"}) folder.remove(f);
    // Goes on from the byte where the accepted players end, so a last player written only in part
    // does not stay in front of the same player's new lines. If the file is not there at all, it
    // is started empty.
    sessions = folder.has("sessions.jsonl") ? folder.reopen("sessions.jsonl", read.bytesRead)
                                            : folder.create("sessions.jsonl");
  } catch (const sim::WriteFailed& w) {
    throw Refused{w.file + ": cannot write (" + w.why + ")"};
  }
  out << o.resume << ": " << read.playersRead << " of " << players.size() << " players were played; playing the rest\n";
  return cutShortSays(folder, [&] {
    return playAndFinish(folder, o, players, read.playersRead, std::move(read.records), std::move(sessions), out, err);
  });
}

// Plays the one player from the first day up to the wanted session, since that session depends on
// the state and the course left by those before it. The result goes to out and no folder is
// written.
int runReplay(SimulateOptions& o, std::ostream& out) {
  if (!o.from.empty()) {
    // The run's own options: a complete run, or one cut short.
    sim::ResultFolder f = sim::ResultFolder::forReading(o.from, sim::FolderKind::Simulation, true);
    o.run = recordedOptions(f);
  }
  const auto [player, day, session] = *o.replay;
  // Players count from 0 and days from 1: with 100 players and 7 days, the last valid ones are
  // player 99 and day 7. The session number cannot be checked yet, as the course plans sessions
  // one at a time.
  if (player >= o.run.players || day > o.run.days) throw Refused{"--replay: no such session in this run"};
  sim::PlayerState state;
  sim::PlayerCourse course(o.run, player);
  while (const sim::SessionPlan* next = course.next()) {
    const sim::SessionPlan p = *next;
    bool target = p.day == day && p.session == session;
    if (target)
      out << "replaying player " << player << ", day " << day << ", session " << session << " (seed " << p.seed
          << ", clock " << p.clock << ", " << p.minutes << " min)\n";
    // Only the wanted session gets the output stream; the ones before it are played silently.
    sim::SessionRecord r = sim::playSession(course.config(), p, state, target ? &out : nullptr);
    course.took(r);
    if (target) {
      // The outcome has not been through boundedOutcome here, so bytes that are not valid UTF-8
      // are replaced, where a plain dump() would throw.
      out << r.toJson().dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
      return r.failed() ? 1 : 0;
    }
  }
  // Reached when the course ended without the session. If the player left after day 3, asking for
  // day 5 gets this message, while asking for a session too many on day 2 gets the general one
  // below.
  if (course.leftAfter() > 0 && day > course.leftAfter())
    throw Refused{"--replay: player " + std::to_string(player) + " left after day " +
                  std::to_string(course.leftAfter()) + " (its return decision) and plays no session on day " +
                  std::to_string(day)};
  throw Refused{"--replay: no such session in this run"};
}

// The folders named after `merge` or `diff`, and its `--out`.
void folderArguments(const std::vector<std::string>& args, std::vector<std::string>& dirs, std::string& outDir) {
  // Starts at 1 because args[0] is the word merge or diff. The folders keep the order they were
  // given in, which for diff decides which is A and which is B.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--out") {
      if (i + 1 >= args.size()) throw Refused{"--out: expects a value"};
      outDir = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      throw Refused{args[0] + ": unknown option '" + args[i] + "'"};
    } else {
      dirs.push_back(args[i]);
    }
  }
}

// Refuses an --out that is one of the folders read, or lies inside one.
void outsideInputs(const std::string& outDir, const std::vector<sim::ResultFolder>& inputs, const std::string& what) {
  // Has to be called before the output folder is started: starting clears the files of an earlier
  // run, which here would be the very input about to be read.
  for (const sim::ResultFolder& f : inputs)
    if (sim::withinFolder(outDir, f.identity()))
      throw Refused{"--out " + outDir + ": is (or lies inside) " + f.path() + ", one of the folders " + what +
                    "; give another folder"};
}

// Writes a whole run from sessions that already exist, with the same steps as a played one. The
// record names no shard, so the result reads as a run that was never split.
void writeRun(sim::ResultFolder& folder, const sim::RunOptions& o, const std::vector<sim::SessionRecord>& records) {
  folder.start(runBody(o, std::nullopt));
  folder.write("sessions.jsonl", sessionLines(records));
  finishRun(folder, o, records);
}

// Merges the shard folders `dirs` of one run into `outDir`; the sessions merged.
std::size_t mergeRuns(const std::vector<std::string>& dirs, const std::string& outDir) {
  // Works in two passes: the records are compared first, which is cheap, and the sessions are read
  // and checked only once the set of shards is known to be complete.
  std::vector<sim::ResultFolder> shards;
  for (const std::string& d : dirs) shards.push_back(sim::ResultFolder::forReading(d, sim::FolderKind::Simulation, false));
  outsideInputs(outDir, shards, "merged");
  // Points into the first shard's record, so the shards vector must not change while it is in use.
  const Json* options = nullptr;
  int count = 0;
  std::set<int> seen;
  for (const sim::ResultFolder& f : shards) {
    auto shard = recordedShard(f);
    if (!shard) throw Refused{f.path() + ": not a shard (its run.json names no shard)"};
    const Json& mine = f.record()->at("options");
    if (!options) {
      // The first folder sets the options and N that the others must match.
      options = &mine;
      count = shard->second;
    } else if (mine != *options || shard->second != count) {
      throw Refused{f.path() + ": a shard of another run (its options differ)"};
    }
    if (!seen.insert(shard->first).second) throw Refused{f.path() + ": shard " + shardText(*shard) + " given twice"};
  }
  // The numbers are distinct, all lie below N, and all shards share the same N, so having N of
  // them means that none is missing. With 0/3 and 2/3 given, this says 2 of 3.
  if (static_cast<int>(seen.size()) != count)
    throw Refused{"merge: " + std::to_string(seen.size()) + " of " + std::to_string(count) + " shards given"};
  // Each shard holds exactly its own players' sessions, every one the run planned, and its summary.
  std::vector<sim::SessionRecord> records;
  // Ends up with the last shard's options, which were found equal to all the others' above.
  sim::RunOptions run;
  for (const sim::ResultFolder& f : shards) {
    ReadRun r = readRun(f);
    run = r.options;
    for (sim::SessionRecord& s : r.records) records.push_back(std::move(s));
  }
  // Shards interleave the players: 0/2 brings 0, 2 and 1/2 brings 1, 3, so joined they read 0, 2,
  // 1, 3. Sorting by player, day and session restores the order in which an unsplit run writes
  // them.
  std::stable_sort(records.begin(), records.end(), [](const sim::SessionRecord& a, const sim::SessionRecord& b) {
    return std::tie(a.plan.player, a.plan.day, a.plan.session) < std::tie(b.plan.player, b.plan.day, b.plan.session);
  });
  // Opened only after every input has been read and checked, so a bad shard does not cost an
  // earlier result in the output folder.
  sim::ResultFolder folder = sim::ResultFolder::forWriting(outDir, sim::FolderKind::Simulation, "--out");
  writeRun(folder, run, records);
  return records.size();
}

// --- a sweep

// The kind its run.json names, read without checking more ("" when there is none): which command
// a folder given to --resume or merge is for. The command then reads it as a folder of that kind.
std::string recordKind(const std::string& dir) {
  // Does not report errors: a missing file, a link, a file that is too large or text that is not
  // JSON all give the empty string. A failed file_size returns the largest possible number, so it
  // fails the size test as well.
  std::error_code ec;
  const fs::path record = fs::path(dir) / sim::kRunRecord;
  if (!fs::is_regular_file(fs::symlink_status(record, ec)) || fs::file_size(record, ec) > sim::kMaxRunRecordBytes)
    return "";
  std::ifstream in(record, std::ios::binary);
  const nlohmann::json j = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  return j.is_object() && j.contains("kind") && j["kind"].is_string() ? j["kind"].get<std::string>() : "";
}

// The part of run.json that recordedSweep reads back. The ranges are stored as they were typed and
// are expanded again on reading, so the points themselves are not recorded.
Json sweepBody(const sim::SweepPlan& plan, const std::optional<std::pair<int, int>>& shard) {
  Json vary = Json::array();
  for (const sim::Vary& v : plan.vary) vary.push_back(v.text);
  Json body{{"options", sim::optionsJson(plan.base)}, {"vary", vary}, {"seeds", plan.seeds}, {"figures", plan.figures}};
  if (shard) body["shard"] = shardText(*shard);
  return body;
}

struct RecordedSweep {
  sim::SweepPlan plan;
  std::optional<std::pair<int, int>> shard;
};

// A sweep's record read back, checked as its command line was.
RecordedSweep recordedSweep(const sim::ResultFolder& f) {
  // Refuses in stages: unknown fields, missing fields, the type of each value, and then the plan
  // as a whole through planSweep, the same function that a new sweep goes through.
  const Json& record = *f.record();
  const std::string where = f.pathOf(sim::kRunRecord);
  for (const auto& [k, v] : record.items())
    if (k != "citydrive" && k != "format" && k != "kind" && k != "options" && k != "vary" && k != "seeds" &&
        k != "figures" && k != "shard")
      throw Refused{where + ": " + escapeControls(k) + ": unknown field"};
  for (const char* k : {"options", "vary", "seeds", "figures"})
    if (!record.contains(k)) throw Refused{where + ": " + k + ": missing"};
  std::string error;
  auto base = sim::optionsFromJson(record["options"], where + ": options", error);
  if (!base) throw Refused{error};
  std::vector<sim::Vary> vary;
  if (!record["vary"].is_array()) throw Refused{where + ": vary: expected an array of NAME=FROM:TO:STEP"};
  for (const Json& v : record["vary"]) {
    if (!v.is_string()) throw Refused{where + ": vary: expected an array of NAME=FROM:TO:STEP"};
    auto parsed = sim::parseVary(v.get<std::string>(), error);
    if (!parsed) throw Refused{where + ": " + error};
    vary.push_back(*parsed);
  }
  const Json& seeds = record["seeds"];
  // The range is checked as long long before the value is narrowed to int for planSweep.
  if (!seeds.is_number_integer() || seeds.get<long long>() < 1 || seeds.get<long long>() > static_cast<long long>(sim::kMaxSweepRuns))
    throw Refused{where + ": seeds: expected a whole number from 1 to " + std::to_string(sim::kMaxSweepRuns)};
  std::vector<std::string> figures;
  if (!record["figures"].is_array() || record["figures"].empty()) throw Refused{where + ": figures: expected an array of names"};
  for (const Json& v : record["figures"]) {
    if (!v.is_string()) throw Refused{where + ": figures: expected an array of names"};
    figures.push_back(v.get<std::string>());
  }
  RecordedSweep r;
  try {
    r.plan = sim::planSweep(*base, vary, static_cast<int>(seeds.get<long long>()), figures);
  } catch (const Refused& e) {
    // planSweep knows nothing of the file, so its message is given the path of the record in
    // front.
    throw Refused{where + ": " + e.message};
  }
  if (record.contains("shard")) {
    r.shard = record["shard"].is_string() ? sim::parseShard(record["shard"].get<std::string>()) : std::nullopt;
    if (!r.shard) throw Refused{where + ": shard: expected K/N with 0 <= K < N"};
  }
  // The record is built again from the plan just read and must equal the one in the file, less the
  // three fields that sweepBody does not write. That refuses a record whose values can be read but
  // would be written differently. The lambda runs on the spot and erases fields from a copy.
  if (sweepBody(r.plan, r.shard) != [&] {
        Json b = record;
        for (const char* k : {"citydrive", "format", "kind"}) b.erase(k);
        return b;
      }())
    throw Refused{where + ": not the record a sweep writes"};
  return r;
}

// The run folders under a sweep's points/, each refused unless it is a folder of a run of ours
// (opened for writing to check it, and let go: a sweep may hold a thousand).
std::vector<std::string> pointFolders(const sim::ResultFolder& sweep, const std::string& option) {
  std::vector<std::string> out;
  if (!sweep.has("points")) return out;
  std::error_code ec;
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(sweep.pathOf("points"), ec)) entries.push_back(e.path());
  // On an error the iterator is already at its end, so the loop ends quietly; without this test an
  // unreadable folder would look like an empty one.
  if (ec) throw Refused{option + " " + sweep.pathOf("points") + ": cannot list (" + ec.message() + ")"};
  // Directory order is not defined, so sorting makes the messages and the order of removal the
  // same each time.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& p : entries) {
    // symlink_status does not follow links, so a link to a folder is refused as well. This matters
    // because startSweep empties and removes what is listed here.
    if (!fs::is_directory(fs::symlink_status(p, ec)))
      throw Refused{option + " " + sweep.path() + ": holds points/" + escapeControls(p.filename().string()) +
                    ", which is not a folder of a run of ours"};
    sim::ResultFolder::forWriting(p.string(), sim::FolderKind::Simulation, option, false);
    out.push_back(p.string());
  }
  return out;
}

// Begins a sweep in `folder`: its record in place, then the run folders of an earlier sweep gone.
void startSweep(sim::ResultFolder& folder, const Json& body, const std::string& option) {
  // Listed and checked before start changes anything: one foreign entry under points refuses the
  // sweep with the earlier results still in place.
  const std::vector<std::string> earlier = pointFolders(folder, option);
  folder.start(body, [&] {
    for (const std::string& p : earlier) {
      sim::ResultFolder::forWriting(p, sim::FolderKind::Simulation, option, false).removeAll();
      // rmdir removes only an empty folder. If anything is left after removeAll, this fails and
      // the sweep stops, and nothing unexpected is deleted with it.
      if (::rmdir(p.c_str()) != 0) throw sim::WriteFailed{p, std::strerror(errno)};
    }
    if (folder.has("points") && ::rmdir(folder.pathOf("points").c_str()) != 0)
      throw sim::WriteFailed{folder.pathOf("points"), std::strerror(errno)};
  });
}

// Plays one run of a sweep into `path`; when resuming, a folder of that very run is finished (or
// kept, when whole) and anything else there is played afresh.
void playSweepRun(const std::string& path, const sim::SweepRun& r, const std::optional<std::pair<int, int>>& shard,
                  int jobs, bool resuming, std::ostream& out, std::ostream& err) {
  // Sets up the same options that a command line for this single run would give, so the ordinary
  // run code can play it. A sharded sweep plays the same shard of every point.
  SimulateOptions o;
  o.run = r.options;
  o.jobs = jobs;
  o.shard = shard;
  o.out = path;
  std::error_code ec;
  if (resuming && fs::exists(fs::symlink_status(path, ec))) {
    bool same = false;
    try {
      sim::ResultFolder f = sim::ResultFolder::forReading(path, sim::FolderKind::Simulation, true);
      // Both the options and the shard must match. Matching by folder name would not do, since the
      // name shows the point and the seed but not, for instance, the number of players.
      same = f.record()->contains("options") && f.record()->at("options") == sim::optionsJson(r.options) &&
             recordedShard(f) == shard;
    } catch (const Refused&) {
      // Not a run of this sweep's (cut before its record, or of other options): played afresh below.
    }
    if (same) {
      o.resume = path;
      // Covers both cases: a complete run is checked and kept, one cut short is finished.
      runResume(o, out, err);
      return;
    }
  }
  runPopulation(o, out, err);
}

// The sweep's summary and report from its runs' summaries, then its manifest.
void finishSweep(sim::ResultFolder& folder, const sim::SweepPlan& plan) {
  // Each run is read back from disk and checked in full, even if it was played a moment ago. Only
  // its summary is kept, so the sessions of one run at a time are in memory. The summaries follow
  // the order of plan.runs, which sweepSummary relies on to match them to points.
  std::vector<Json> summaries;
  for (const sim::SweepRun& r : plan.runs)
    summaries.push_back(readRun(sim::ResultFolder::forReading(folder.pathOf(r.folder), sim::FolderKind::Simulation, false)).summary);
  const Json summary = sim::sweepSummary(plan, summaries);
  folder.write("summary.json", summary.dump(2) + "\n");
  folder.write("report.html", sim::sweepHtml(summary));
  folder.finish();
}

int playSweep(sim::ResultFolder& folder, const sim::SweepPlan& plan, const std::optional<std::pair<int, int>>& shard,
              int jobs, bool resuming, std::ostream& out, std::ostream& err) {
  const auto start = std::chrono::steady_clock::now();
  try {
    // The runs go one after another; the jobs setting works inside each run, across its players.
    for (const sim::SweepRun& r : plan.runs) playSweepRun(folder.pathOf(r.folder), r, shard, jobs, resuming, out, err);
    finishSweep(folder, plan);
  } catch (sim::WriteFailed& w) {
    // Replaces the advice that cutShortSays attached for the single run. Finishing that run alone
    // would leave the later points unplayed, while resuming the sweep finishes it and then goes
    // on.
    w.after = "; the sweep is cut short: citydrive simulate sweep --resume " + folder.path() + " finishes it";
    throw;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char line[256];
  std::snprintf(line, sizeof line, "swept %zu point%s x %d seed%s: %zu run%s in %.1f s; wrote %s\n", plan.points.size(),
                plan.points.size() == 1 ? "" : "s", plan.seeds, plan.seeds == 1 ? "" : "s", plan.runs.size(),
                plan.runs.size() == 1 ? "" : "s", secs, folder.path().c_str());
  out << line;
  return 0;
}

// The counterpart of runResume for a sweep, with the same three cases. It does not keep track of
// how many points were done: each run folder is looked at in turn, and playSweepRun decides what
// it still needs.
int resumeSweep(const std::string& dir, int jobs, std::ostream& out, std::ostream& err) {
  sim::ResultFolder folder = sim::ResultFolder::forWriting(dir, sim::FolderKind::Sweep, "--resume", false);
  if (!folder.record()) throw Refused{"--resume " + dir + ": holds no sweep to resume (no run.json)"};
  std::string error;
  if (!sim::parseRunRecord(folder.read(sim::kRunRecord, sim::kMaxRunRecordBytes), sim::FolderKind::Sweep,
                           folder.pathOf(sim::kRunRecord), error))
    throw Refused{error};
  const RecordedSweep r = recordedSweep(folder);
  if (folder.starting()) {
    // Cut before the old run folders were gone. Starting again clears them, and the runs are then
    // played with resuming off, so nothing left from an earlier sweep is taken for part of this
    // one.
    startSweep(folder, sweepBody(r.plan, r.shard), "--resume");
    out << dir << ": cut short as it started; playing every point\n";
    return playSweep(folder, r.plan, r.shard, jobs, false, out, err);
  }
  std::set<std::string> planned;
  // Only the last part of the path is compared: points/3-refuel.price=20-seed2 gives
  // 3-refuel.price=20-seed2. A planned run with no folder yet is fine; a folder that is not
  // planned is refused.
  for (const sim::SweepRun& run : r.plan.runs) planned.insert(fs::path(run.folder).filename().string());
  for (const std::string& p : pointFolders(folder, "--resume"))
    if (!planned.count(fs::path(p).filename().string()))
      throw Refused{"--resume " + dir + ": holds " + escapeControls(p) + ", which is no run of this sweep"};
  if (folder.has(sim::kManifest)) {
    folder.readManifest();
    // The manifest alone is not enough: each run under the sweep is read and checked before the
    // sweep is called complete.
    for (const sim::SweepRun& run : r.plan.runs)
      readRun(sim::ResultFolder::forReading(folder.pathOf(run.folder), sim::FolderKind::Simulation, false));
    out << dir << ": the sweep is complete; nothing to resume\n";
    return 0;
  }
  try {
    // They sum up all the runs, so they go before any run is played again; finishSweep writes them
    // anew.
    for (const char* f : {"summary.json", "report.html"}) folder.remove(f);
  } catch (const sim::WriteFailed& w) {
    throw Refused{w.file + ": cannot write (" + w.why + ")"};
  }
  return playSweep(folder, r.plan, r.shard, jobs, true, out, err);
}

// Picks out the options that only a sweep has and hands the rest to parseOptions, so both commands
// read run options in the same way. The plan is checked completely before the output folder is
// opened.
int runSweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The run options that take a value. The value is passed along with its option, since otherwise
  // one spelled like a sweep option would be read as one. A new run option with a value has to be
  // added here.
  static const std::set<std::string> runValues{"--players", "--days", "--seed",  "--jobs",          "--out", "--player",
                                               "--tuning",  "--ecpm", "--ads",   "--remote-config", "--shard"};
  std::vector<std::string> rest;
  std::vector<sim::Vary> vary;
  std::vector<std::string> figures;
  std::string resume;
  int seeds = 1;
  bool help = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw Refused{a + ": expects a value"};
      return args[++i];
    };
    if (a == "--vary") {
      std::string error;
      auto v = sim::parseVary(value(), error);
      if (!v) throw Refused{error};
      vary.push_back(*v);
    } else if (a == "--seeds") {
      const std::string& v = value();
      auto n = sim::wholeNumber(v, 1, static_cast<long long>(sim::kMaxSweepRuns));
      if (!n) throw Refused{"--seeds: expected a whole number from 1 to " + std::to_string(sim::kMaxSweepRuns) + ", got '" + v + "'"};
      seeds = static_cast<int>(*n);
    } else if (a == "--figure") {
      figures.push_back(value());
    } else if (a == "--resume") {
      resume = value();
    } else if (a == "--replay" || a == "--from" || a == "--print-tuning") {
      // Refused here because parseOptions would accept --replay and --from, and the sweep would
      // then ignore them.
      throw Refused{"sweep: " + a + " goes with a run, not a sweep (see citydrive simulate sweep --help)"};
    } else {
      rest.push_back(a);
      // If the value is missing, the option goes through alone and parseOptions gives the usual
      // message.
      if (runValues.count(a) && i + 1 < args.size()) rest.push_back(args[++i]);
    }
  }
  SimulateOptions o = parseOptions(rest, help);
  if (help) {
    out << simulateSweepUsage();
    return 0;
  }
  if (!resume.empty()) {
    // The count of --jobs in a set is 0 or 1, so the sizes agree only when nothing was given or
    // --jobs alone. With --jobs and --days the comparison is 2 against 1, and the command is
    // refused.
    if (!vary.empty() || !figures.empty() || seeds != 1 || o.given.size() != o.given.count("--jobs"))
      throw Refused{"--resume: the sweep's options are read from " + resume + "/run.json; give only --jobs with it"};
    return resumeSweep(resume, o.jobs, out, err);
  }
  for (const sim::Vary& v : vary) {
    // A player field the --player file gives (in any of its segments) is the file's; the sweep
    // does not silently replace it.
    std::vector<const nlohmann::json*> models{&o.playerFile};
    // With segments, each segment's own model is searched and the file's top level is not. Without
    // them, the file itself is the model.
    if (o.playerFile.is_object() && o.playerFile.contains("segments") && o.playerFile["segments"].is_array()) {
      models.clear();
      for (const nlohmann::json& segment : o.playerFile["segments"])
        if (segment.is_object() && segment.contains("model")) models.push_back(&segment["model"]);
    }
    for (const nlohmann::json* model : models)
      if (sim::playerField(*model, v.name))
        throw Refused{"--vary " + v.name + ": also set by the --player file; leave it out of one of them"};
  }
  if (o.out.empty()) throw Refused{"--out: required (the folder to write the sweep to)"};
  // Planned before the folder is opened, so a grid that is too large or a name given twice leaves
  // the disk untouched.
  const sim::SweepPlan plan = sim::planSweep(o.run, vary, seeds, figures);
  sim::ResultFolder folder = sim::ResultFolder::forWriting(o.out, sim::FolderKind::Sweep, "--out");
  startSweep(folder, sweepBody(plan, o.shard), "--out");
  return playSweep(folder, plan, o.shard, o.jobs, false, out, err);
}

// Checks that the folders are all the shards of one sweep, then merges run by run: with 3 shards
// and 4 points of 2 seeds there are 8 merges of 3 folders each. The summary is then made from the
// merged runs, not from the shards' summaries.
int mergeSweeps(const std::vector<std::string>& dirs, const std::string& outDir, std::ostream& out) {
  std::vector<sim::ResultFolder> shards;
  for (const std::string& d : dirs) shards.push_back(sim::ResultFolder::forReading(d, sim::FolderKind::Sweep, false));
  outsideInputs(outDir, shards, "merged");
  std::optional<RecordedSweep> first;
  std::set<int> seen;
  for (const sim::ResultFolder& f : shards) {
    RecordedSweep r = recordedSweep(f);
    if (!r.shard) throw Refused{f.path() + ": not a shard (its run.json names no shard)"};
    if (!first) {
      // The shards are compared with their shard field left out, because K has to differ between
      // them. N is compared separately.
      first = r;
    } else if (sweepBody(r.plan, std::nullopt) != sweepBody(first->plan, std::nullopt) ||
               r.shard->second != first->shard->second) {
      throw Refused{f.path() + ": a shard of another sweep (its options differ)"};
    }
    if (!seen.insert(r.shard->first).second) throw Refused{f.path() + ": shard " + shardText(*r.shard) + " given twice"};
    // Its runs are the very runs its record plans.
    for (const sim::SweepRun& run : r.plan.runs) {
      sim::ResultFolder p = sim::ResultFolder::forReading(f.pathOf(run.folder), sim::FolderKind::Simulation, false);
      // A folder in the right place is not enough; its record must name the options planned for
      // that place and the same shard as the sweep around it.
      if (p.record()->at("options") != sim::optionsJson(run.options) || recordedShard(p) != r.shard)
        throw Refused{p.path() + ": not the run its sweep plans there"};
    }
  }
  // first is set by now, because runMerge refuses an empty list of folders before it calls this.
  if (static_cast<int>(seen.size()) != first->shard->second)
    throw Refused{"merge: " + std::to_string(seen.size()) + " of " + std::to_string(first->shard->second) + " shards given"};
  sim::ResultFolder folder = sim::ResultFolder::forWriting(outDir, sim::FolderKind::Sweep, "--out");
  startSweep(folder, sweepBody(first->plan, std::nullopt), "--out");
  std::size_t sessions = 0;
  for (const sim::SweepRun& run : first->plan.runs) {
    std::vector<std::string> points;
    for (const sim::ResultFolder& f : shards) points.push_back(f.pathOf(run.folder));
    // mergeRuns checks and writes each run as it would for a plain merge, so the result is a
    // complete run folder with its own manifest, as finishSweep requires.
    sessions += mergeRuns(points, folder.pathOf(run.folder));
  }
  finishSweep(folder, first->plan);
  out << "merged " << dirs.size() << " sweep shards: " << first->plan.runs.size() << " runs, " << sessions
      << " sessions; wrote " << outDir << "\n";
  return 0;
}

int runMerge(const std::vector<std::string>& args, std::ostream& out) {
  std::vector<std::string> dirs;
  std::string outDir;
  folderArguments(args, dirs, outDir);
  if (dirs.empty()) throw Refused{"merge: name the shard folders to merge"};
  if (outDir.empty()) throw Refused{"--out: required (the folder to write the merged results to)"};
  // The first folder decides for all; the others are then opened as that kind.
  if (recordKind(dirs.front()) == "sweep") return mergeSweeps(dirs, outDir, out);
  const std::size_t sessions = mergeRuns(dirs, outDir);
  out << "merged " << dirs.size() << " shards: " << sessions << " sessions; wrote " << outDir << "\n";
  return 0;
}

// Compares two complete runs. Both are read and checked in full before the output folder is
// opened, and the exit status is 0 whatever the verdict.
int runDiff(const std::vector<std::string>& args, std::ostream& out) {
  std::vector<std::string> dirs;
  std::string outDir;
  folderArguments(args, dirs, outDir);
  if (dirs.size() != 2) throw Refused{"diff: name two result folders, A and B"};
  if (outDir.empty()) throw Refused{"--out: required (the folder to write the comparison to)"};
  std::vector<sim::ResultFolder> inputs;
  for (const std::string& d : dirs) inputs.push_back(sim::ResultFolder::forReading(d, sim::FolderKind::Simulation, false));
  outsideInputs(outDir, inputs, "compared");
  ReadRun a = readRun(inputs[0]), b = readRun(inputs[1]);
  Json d = sim::diff(a.summary, a.records, b.summary, b.records);
  // The names are added after the comparison, as they were typed, so both diff.json and the page
  // show which folder was which.
  d["a"] = dirs[0];
  d["b"] = dirs[1];
  sim::ResultFolder folder = sim::ResultFolder::forWriting(outDir, sim::FolderKind::Comparison, "--out");
  folder.start(Json{{"a", dirs[0]}, {"b", dirs[1]}});
  folder.write("diff.json", d.dump(2) + "\n");
  folder.write("diff.html", sim::diffHtml(d));
  folder.finish();
  out << "compared " << dirs[0] << " with " << dirs[1] << " (" << d["comparison"].get<std::string>()
      << "): " << d["figuresCompared"].get<int>() << " figures, " << d["verdict"].get<std::string>() << "; wrote "
      << outDir << "\n";
  return 0;
}

}  // namespace

// The defaults in parentheses are plain text, apart from the first day, which comes from a
// constant. Change them together with the defaults of the run options.
std::string simulateUsage() {
  return "usage: citydrive simulate --out DIR [options]\n"
         "       citydrive simulate --resume DIR [--jobs J]\n"
         "       citydrive simulate sweep --vary NAME=FROM:TO:STEP [--vary ...] [--seeds K] --out DIR [options]\n"
         "       citydrive simulate sweep --resume DIR [--jobs J]\n"
         "       citydrive simulate merge SHARD_DIR... --out DIR\n"
         "       citydrive simulate diff A B --out DIR\n"
         "       citydrive simulate --print-tuning\n"
         "\n"
         "Plays a population of players over many days, each player on a store of its own in memory, and\n"
         "writes DIR/sessions.jsonl (as players finish), DIR/sessions.csv, DIR/summary.json, DIR/report.html\n"
         "and last DIR/manifest.json, which says the run is whole.\n"
         "\n"
         "options:\n"
         "  --players N        players (100)\n"
         "  --days D           days of play (7), from " + std::string(sim::kFirstDay) + "\n"
         "  --seed S           the run's seed (1)\n"
         "  --jobs J           worker threads (the CPUs this process may use: its affinity and its\n"
         "                     cgroup's CPU quota); the output is the same for any J\n"
         "  --out DIR          where to write (required; refused if it holds files no run of ours wrote,\n"
         "                     or another run is writing it)\n"
         "  --resume DIR       finish the run in DIR that was cut short; the files are those of a run\n"
         "                     that was never cut\n"
         "  --player FILE      the player model, or {\"segments\": [{\"name\", \"share\", \"model\"}, ...]}\n"
         "                     (JSON; see docs/simulate.md for the default and its return model)\n"
         "  --tuning FILE      game values to change (JSON; --print-tuning lists them)\n"
         "  --ecpm FILE        revenue per thousand impressions by ad format and network (JSON)\n"
         "  --ads FILE         how the ad networks behave, as for play\n"
         "  --remote-config FILE  what the remote configuration returns, as for play\n"
         "  --shard K/N        play players K, K+N, K+2N, ...; join shards with simulate merge\n"
         "  --replay P/D/S     play that player's days up to session S of day D, and print that session\n"
         "                     with its full play output (the report gives the command for failed ones);\n"
         "                     refused for a day the player did not play, having left\n"
         "  --from DIR         with --replay: the run's options, read from DIR/run.json\n"
         "  --print-tuning     print every tuning value with the game's own value\n"
         "\n"
         "A sweep plays a run for each point of a grid of values (citydrive simulate sweep --help).\n"
         "\n"
         "Exit status: 0 done, 1 a replayed session failed, 2 bad input (an option, a file, a folder),\n"
         "3 a write failed once the run was under way (the run is cut short: --resume finishes it).\n";
}

// The limit on runs comes from kMaxSweepRuns, but the default figures are typed out here and have
// to be kept in step with defaultSweepFigures.
std::string simulateSweepUsage() {
  return "usage: citydrive simulate sweep --vary NAME=FROM:TO:STEP [--vary ...] [--seeds K] [--figure F ...]\n"
         "                                --out DIR [the run's options]\n"
         "       citydrive simulate sweep --resume DIR [--jobs J]   (or citydrive simulate --resume DIR)\n"
         "       citydrive simulate merge SWEEP_SHARD_DIR... --out DIR\n"
         "\n"
         "Plays one run for each point of the grid the --vary ranges make, each with K seeds, one run\n"
         "after another, each a run folder of its own: DIR/points/<point>-<NAME>=<value>[,...]-seed<S>/.\n"
         "Then DIR/summary.json (every figure of every point: mean and 95% interval), DIR/report.html\n"
         "(each --figure against the values) and last DIR/manifest.json. DIR/run.json, the sweep's\n"
         "record, is written first.\n"
         "\n"
         "options:\n"
         "  --vary NAME=FROM:TO:STEP  a tuning value (--print-tuning lists them) or a player model field\n"
         "                     (player.takeRewardedOffer, player.sessionsPerDay.mean, player.city.hunting,\n"
         "                     ...) from FROM to TO inclusive by STEP; several make the full grid, the\n"
         "                     first varying slowest; a NAME the --tuning or --player file sets is refused\n"
         "  --seeds K          seeds per point (1): --seed, --seed+1, ..., --seed+K-1; the intervals pool\n"
         "                     the players of every seed\n"
         "  --figure F         a figure the report charts (repeatable; revenue.total, minutesPlayed,\n"
         "                     ads.total and earned.total when none is given): a name of \"totals\" in a\n"
         "                     run's summary.json, or of another figure there with a mean and an interval\n"
         "  --resume DIR       finish the sweep in DIR that was cut short; the files are those of a sweep\n"
         "                     that was never cut\n"
         "  --shard K/N        play shard K/N of every point; join sweep shards with simulate merge\n"
         "  --players, --days, --seed, --jobs, --player, --tuning, --ecpm, --ads, --remote-config: as\n"
         "                     for a run (citydrive simulate --help), the same for every point\n"
         "\n"
         "At most " + std::to_string(sim::kMaxSweepRuns) + " runs (points times seeds). Exit status as for a run.\n";
}

// The one place where exceptions become exit statuses. merge, diff and sweep count only as the
// first argument; anything else is read as options of a plain run.
int simulateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Input may hold anything: every refusal stays one line.
  auto refuse = [&](const std::string& message, int status) {
    // A path or an argument can contain a line break, so the whole message is escaped and the real
    // newline is added after it.
    err << escapeControls("citydrive simulate: " + message) << "\n";
    return status;
  };
  try {
    if (!args.empty() && args[0] == "merge") return runMerge(args, out);
    if (!args.empty() && args[0] == "diff") return runDiff(args, out);
    if (!args.empty() && args[0] == "sweep") return runSweep(args, out, err);
    // Looked for anywhere in the arguments but accepted only alone, so it cannot be given by
    // mistake along with a run that would then not be played.
    if (std::find(args.begin(), args.end(), "--print-tuning") != args.end()) {
      if (args.size() != 1) throw Refused{"--print-tuning: takes no other options"};
      out << sim::gameTuningDefaults().dump(2) << "\n";
      return 0;
    }
    bool help = false;
    SimulateOptions o = parseOptions(args, help);
    if (help) {
      out << simulateUsage();
      return 0;
    }
    if (o.replay) return runReplay(o, out);
    // Looks at the record's kind first, so the same --resume works on a run folder and on a sweep
    // folder. With no readable kind it falls through to runResume, which gives the proper message.
    if (!o.resume.empty() && recordKind(o.resume) == "sweep") return resumeSweep(o.resume, o.jobs, out, err);
    if (!o.resume.empty()) return runResume(o, out, err);
    return runPopulation(o, out, err);
  } catch (const Refused& e) {
    return refuse(e.message, 2);
  } catch (const sim::WriteFailed& w) {
    // Status 3 tells a caller that the run had begun. The text in after, where it was set, gives
    // the command that finishes it.
    return refuse(w.file + ": cannot write (" + w.why + ")" + w.after, 3);
  } catch (const std::exception& e) {
    return refuse(e.what(), 3);
  }
}

}  // namespace cd
