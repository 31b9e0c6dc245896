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

namespace cd {

using sim::Json;
using sim::Refused;

namespace {

struct SimulateOptions {
  sim::RunOptions run;
  int jobs = 0;  // 0: the CPUs this process may use
  std::string out;
  std::optional<std::pair<int, int>> shard;   // K/N
  std::optional<std::array<int, 3>> replay;   // player, day, session
  std::string from;                           // --from: the run folder a replay reads its options from
  std::string resume;                         // --resume: the run folder to finish
  std::set<std::string> given;                // the options given, by name
};

nlohmann::json readJson(const std::string& option, const std::string& path) {
  std::string error;
  std::optional<nlohmann::json> j = readJsonObjectFile(option, path, error);
  if (!j) throw Refused{error};
  return *j;
}

// A settings object read by `parse` (the player model, tuning, eCPM), or a one-line refusal.
template <class Parse>
auto parsedOrRefused(Parse parse, const nlohmann::json& j, const std::string& where) {
  std::string error;
  auto value = parse(j, where, error);
  if (!value) throw Refused{error};
  return *value;
}

SimulateOptions parseOptions(const std::vector<std::string>& args, bool& help) {
  SimulateOptions o;
  sim::SimConfig& config = o.run.config;
  config.play.prefs = ":memory:";
  config.play.appVersion = "1.0";
  auto value = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw Refused{args[i] + ": expects a value"};
    return args[++i];
  };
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
      config.model = parsedOrRefused(sim::parsePlayerModel, readJson(a, file), "--player " + file);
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
      if (!sdk::parseAdsSettings(config.play.ads, config.play.adsPath, error)) throw Refused{error};
    } else if (a == "--remote-config") {
      config.play.remoteConfigPath = value(i);
      config.play.remoteConfig = readJson(a, config.play.remoteConfigPath);
      std::string error;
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
      if (!(s >> r[0] >> c1 >> r[1] >> c2 >> r[2]) || c1 != '/' || c2 != '/' || !s.eof() || r[0] < 0 || r[1] < 1 ||
          r[2] < 0)
        throw Refused{"--replay: expected PLAYER/DAY/SESSION (player and session from 0, day from 1), got '" + v + "'"};
      o.replay = r;
    } else {
      throw Refused{"unknown option '" + a + "' (see citydrive simulate --help)"};
    }
  }
  if (!o.resume.empty())
    for (const std::string& g : o.given)
      if (g != "--resume" && g != "--jobs")
        throw Refused{"--resume: the run's options are read from " + o.resume + "/run.json; give only --jobs with it, not " + g};
  if (!o.from.empty() && !o.replay) throw Refused{"--from: goes with --replay"};
  return o;
}

std::string replayCommand(const sim::RunOptions& o, const sim::SessionRecord& r, const std::string& outDir) {
  std::ostringstream c;
  c << "citydrive simulate --replay " << r.plan.player << "/" << r.plan.day << "/" << r.plan.session
    << " --players " << o.players << " --days " << o.days << " --seed " << o.seed << " --from " << outDir;
  return c.str();
}

std::string shardText(const std::pair<int, int>& s) { return std::to_string(s.first) + "/" + std::to_string(s.second); }

// The options of a run folder's record, checked as the command line checks them.
sim::RunOptions recordedOptions(const sim::ResultFolder& f) {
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
  const Json& record = *f.record();
  for (const auto& [k, v] : record.items())
    if (k != "citydrive" && k != "format" && k != "kind" && k != "options" && k != "shard")
      throw Refused{f.pathOf(sim::kRunRecord) + ": " + escapeControls(k) + ": unknown field"};
  if (!record.contains("shard")) return std::nullopt;
  auto shard = record["shard"].is_string() ? sim::parseShard(record["shard"].get<std::string>()) : std::nullopt;
  if (!shard) throw Refused{f.pathOf(sim::kRunRecord) + ": shard: expected K/N with 0 <= K < N"};
  return shard;
}

std::vector<int> playersOf(const sim::RunOptions& o, const std::optional<std::pair<int, int>>& shard) {
  return shard ? sim::shardPlayers(o.players, shard->first, shard->second) : sim::shardPlayers(o.players, 0, 1);
}

// The table, summary and report of a folder whose sessions were read: the table and the summary
// must be exactly those the sessions give, and the report no larger than a summary's pages with
// every failed session.
Json checkSummaryAndReport(const sim::ResultFolder& f, const sim::RunOptions& o,
                           const std::vector<sim::SessionRecord>& records) {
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
  f.check("report.html", (1u << 20) + 3 * expected.size() + failed * (8u << 10));
  return summary;
}

// A whole run folder of ours: checked file by file against its manifest and its own plan.
struct ReadRun {
  sim::RunOptions options;
  std::optional<std::pair<int, int>> shard;
  std::vector<sim::SessionRecord> records;
  Json summary;
};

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
  std::vector<sim::SessionRecord> out;
  sim::PlayerState state;
  for (const sim::SessionPlan& p : sim::planPlayer(o, player)) {
    out.push_back(sim::playSession(o.config, p, state, nullptr));
    out.back().outcome = sim::boundedOutcome(out.back().outcome);
  }
  return out;
}

std::string sessionLines(const std::vector<sim::SessionRecord>& records) {
  std::string lines;
  for (const sim::SessionRecord& r : records) lines += r.toJson().dump() + "\n";
  return lines;
}

// After sessions.jsonl: the table, the summary, the report, and last the manifest that makes the
// run whole.
void finishRun(sim::ResultFolder& folder, const sim::RunOptions& run, const std::vector<sim::SessionRecord>& records) {
  folder.write("sessions.csv", sim::sessionsCsv(records));
  Json summary = sim::summarise(sim::optionsJson(run), records);
  folder.write("summary.json", summary.dump(2) + "\n");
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
    std::vector<sim::SessionRecord> records;
    std::string lines;
  };
  std::map<std::size_t, Played> finished;
  std::size_t nextToWrite = first;
  std::optional<sim::WriteFailed> failure;
  std::mutex writing;
  std::atomic<std::size_t> next{first}, done{0}, played{0};
  const std::size_t toPlay = players.size() - first;
  // No more threads than players to play: the summary names the threads that played.
  int jobs = std::min(o.jobs > 0 ? o.jobs : usableCpus(), std::max(1, static_cast<int>(toPlay)));
  bool progress = isatty(2) != 0;
  auto start = std::chrono::steady_clock::now();
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < players.size();) {
      Played mine{playPlayer(run, players[i]), {}};
      mine.lines = sessionLines(mine.records);
      std::lock_guard lock(writing);
      if (failure) return;
      played += mine.records.size();
      finished[i] = std::move(mine);
      try {
        for (auto it = finished.find(nextToWrite); it != finished.end(); it = finished.find(nextToWrite)) {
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
      std::size_t d = ++done;
      if (progress) {
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double left = secs / static_cast<double>(d) * static_cast<double>(toPlay - d);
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
  if (failure) throw *failure;
  sessions.close();

  finishRun(folder, run, records);

  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int failed = static_cast<int>(std::count_if(records.begin(), records.end(), [](auto& r) { return r.failed(); }));
  double playerDays = static_cast<double>(toPlay) * run.days;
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
  try {
    return play();
  } catch (sim::WriteFailed& w) {
    w.after = "; the run is cut short: citydrive simulate --resume " + folder.path() + " finishes it";
    throw;
  }
}

Json runBody(const sim::RunOptions& run, const std::optional<std::pair<int, int>>& shard) {
  Json body{{"options", sim::optionsJson(run)}};
  if (shard) body["shard"] = shardText(*shard);
  return body;
}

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
    throw Refused{w.file + ": cannot write (" + w.why + ")"};
  }
  return cutShortSays(folder, [&] {
    return playAndFinish(folder, o, playersOf(o.run, o.shard), 0, {}, std::move(sessions), out, err);
  });
}

int runResume(SimulateOptions& o, std::ostream& out, std::ostream& err) {
  sim::ResultFolder folder = sim::ResultFolder::forWriting(o.resume, sim::FolderKind::Simulation, "--resume", false);
  if (!folder.record()) throw Refused{"--resume " + o.resume + ": holds no run to resume (no run.json)"};
  std::string error;
  const std::string recordText = folder.read(sim::kRunRecord, sim::kMaxRunRecordBytes);
  if (!sim::parseRunRecord(recordText, sim::FolderKind::Simulation, folder.pathOf(sim::kRunRecord), error))
    throw Refused{error};
  o.run = recordedOptions(folder);
  o.shard = recordedShard(folder);
  const std::vector<int> players = playersOf(o.run, o.shard);
  if (folder.starting()) {
    // Cut short before it had cleared an earlier run's files: it starts afresh.
    folder.start(runBody(o.run, o.shard));
    out << o.resume << ": cut short as it started; playing every player\n";
    return cutShortSays(folder, [&] {
      return playAndFinish(folder, o, players, 0, {}, folder.create("sessions.jsonl"), out, err);
    });
  }
  if (folder.has(sim::kManifest)) {
    folder.readManifest();
    readRun(folder);
    out << o.resume << ": the run is complete; nothing to resume\n";
    return 0;
  }
  sim::SessionsRead read = sim::readSessions(folder, o.run, players, true);
  sim::ResultFolder::Appender sessions;
  try {
    for (const char* f : {"sessions.csv", "summary.json", "report.html"}) folder.remove(f);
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

int runReplay(SimulateOptions& o, std::ostream& out) {
  if (!o.from.empty()) {
    // The run's own options: a complete run, or one cut short.
    sim::ResultFolder f = sim::ResultFolder::forReading(o.from, sim::FolderKind::Simulation, true);
    o.run = recordedOptions(f);
  }
  const auto [player, day, session] = *o.replay;
  if (player >= o.run.players || day > o.run.days) throw Refused{"--replay: no such session in this run"};
  sim::PlayerState state;
  for (const sim::SessionPlan& p : sim::planPlayer(o.run, player)) {
    bool target = p.day == day && p.session == session;
    if (target)
      out << "replaying player " << player << ", day " << day << ", session " << session << " (seed " << p.seed
          << ", clock " << p.clock << ", " << p.minutes << " min)\n";
    sim::SessionRecord r = sim::playSession(o.run.config, p, state, target ? &out : nullptr);
    if (target) {
      out << r.toJson().dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
      return r.failed() ? 1 : 0;
    }
  }
  throw Refused{"--replay: no such session in this run"};
}

// The folders named after `merge` or `diff`, and its `--out`.
void folderArguments(const std::vector<std::string>& args, std::vector<std::string>& dirs, std::string& outDir) {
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
  for (const sim::ResultFolder& f : inputs)
    if (sim::withinFolder(outDir, f.identity()))
      throw Refused{"--out " + outDir + ": is (or lies inside) " + f.path() + ", one of the folders " + what +
                    "; give another folder"};
}

void writeRun(sim::ResultFolder& folder, const sim::RunOptions& o, const std::vector<sim::SessionRecord>& records) {
  folder.start(runBody(o, std::nullopt));
  folder.write("sessions.jsonl", sessionLines(records));
  finishRun(folder, o, records);
}

int runMerge(const std::vector<std::string>& args, std::ostream& out) {
  std::vector<std::string> dirs;
  std::string outDir;
  folderArguments(args, dirs, outDir);
  if (dirs.empty()) throw Refused{"merge: name the shard folders to merge"};
  if (outDir.empty()) throw Refused{"--out: required (the folder to write the merged results to)"};
  std::vector<sim::ResultFolder> shards;
  for (const std::string& d : dirs) shards.push_back(sim::ResultFolder::forReading(d, sim::FolderKind::Simulation, false));
  outsideInputs(outDir, shards, "merged");
  const Json* options = nullptr;
  int count = 0;
  std::set<int> seen;
  for (const sim::ResultFolder& f : shards) {
    auto shard = recordedShard(f);
    if (!shard) throw Refused{f.path() + ": not a shard (its run.json names no shard)"};
    const Json& mine = f.record()->at("options");
    if (!options) {
      options = &mine;
      count = shard->second;
    } else if (mine != *options || shard->second != count) {
      throw Refused{f.path() + ": a shard of another run (its options differ)"};
    }
    if (!seen.insert(shard->first).second) throw Refused{f.path() + ": shard " + shardText(*shard) + " given twice"};
  }
  if (static_cast<int>(seen.size()) != count)
    throw Refused{"merge: " + std::to_string(seen.size()) + " of " + std::to_string(count) + " shards given"};
  // Each shard holds exactly its own players' sessions, every one the run planned, and its summary.
  std::vector<sim::SessionRecord> records;
  sim::RunOptions run;
  for (const sim::ResultFolder& f : shards) {
    ReadRun r = readRun(f);
    run = r.options;
    for (sim::SessionRecord& s : r.records) records.push_back(std::move(s));
  }
  std::stable_sort(records.begin(), records.end(), [](const sim::SessionRecord& a, const sim::SessionRecord& b) {
    return std::tie(a.plan.player, a.plan.day, a.plan.session) < std::tie(b.plan.player, b.plan.day, b.plan.session);
  });
  sim::ResultFolder folder = sim::ResultFolder::forWriting(outDir, sim::FolderKind::Simulation, "--out");
  writeRun(folder, run, records);
  out << "merged " << dirs.size() << " shards: " << records.size() << " sessions; wrote " << outDir << "\n";
  return 0;
}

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

std::string simulateUsage() {
  return "usage: citydrive simulate --out DIR [options]\n"
         "       citydrive simulate --resume DIR [--jobs J]\n"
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
         "  --player FILE      the player model (JSON; see docs/simulate.md for the default)\n"
         "  --tuning FILE      game values to change (JSON; --print-tuning lists them)\n"
         "  --ecpm FILE        revenue per thousand impressions by ad format and network (JSON)\n"
         "  --ads FILE         how the ad networks behave, as for play\n"
         "  --remote-config FILE  what the remote configuration returns, as for play\n"
         "  --shard K/N        play players K, K+N, K+2N, ...; join shards with simulate merge\n"
         "  --replay P/D/S     play that player's days up to session S of day D, and print that session\n"
         "                     with its full play output (the report gives the command for failed ones)\n"
         "  --from DIR         with --replay: the run's options, read from DIR/run.json\n"
         "  --print-tuning     print every tuning value with the game's own value\n"
         "\n"
         "Exit status: 0 done, 1 a replayed session failed, 2 bad input (an option, a file, a folder),\n"
         "3 a write failed once the run was under way (the run is cut short: --resume finishes it).\n";
}

int simulateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Input may hold anything: every refusal stays one line.
  auto refuse = [&](const std::string& message, int status) {
    err << escapeControls("citydrive simulate: " + message) << "\n";
    return status;
  };
  try {
    if (!args.empty() && args[0] == "merge") return runMerge(args, out);
    if (!args.empty() && args[0] == "diff") return runDiff(args, out);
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
    if (!o.resume.empty()) return runResume(o, out, err);
    return runPopulation(o, out, err);
  } catch (const Refused& e) {
    return refuse(e.message, 2);
  } catch (const sim::WriteFailed& w) {
    return refuse(w.file + ": cannot write (" + w.why + ")" + w.after, 3);
  } catch (const std::exception& e) {
    return refuse(e.what(), 3);
  }
}

}  // namespace cd
