#include "simulate.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "cpu_count.h"
#include "options.h"
#include "platform/random.h"
#include "platform/sdk/settings.h"
#include "sim_player.h"
#include "sim_report.h"
#include "sim_stats.h"

namespace cd {

using sim::Json;
namespace fs = std::filesystem;

namespace {

struct SimulateOptions {
  int players = 100;
  int days = 7;
  uint64_t seed = 1;
  int jobs = 0;  // 0: the CPUs this process may use
  std::string out;
  int shardIndex = 0, shardCount = 1;
  bool sharded = false;
  std::optional<std::array<int, 3>> replay;  // player, day, session
  sim::SimConfig config;
};

struct BadOption {
  std::string message;
};

// The first day of every run, local time of the players' phones.
constexpr const char* kFirstDay = "2027-01-04";

std::optional<long long> wholeNumber(const std::string& s, long long lo, long long hi) {
  if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  long long v = std::stoll(s);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

nlohmann::json readJson(const std::string& option, const std::string& path) {
  std::string error;
  std::optional<nlohmann::json> j = readJsonObjectFile(option, path, error);
  if (!j) throw BadOption{error};
  return *j;
}

// A settings object read by `parse` (the player model, tuning, eCPM), or a one-line refusal.
template <class Parse>
auto parsedOrRefused(Parse parse, const nlohmann::json& j, const std::string& where) {
  std::string error;
  auto value = parse(j, where, error);
  if (!value) throw BadOption{error};
  return *value;
}

// "K/N" with 0 <= K < N.
std::optional<std::pair<int, int>> parseShard(const std::string& text) {
  auto slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  auto k = wholeNumber(text.substr(0, slash), 0, 1000000);
  auto n = wholeNumber(text.substr(slash + 1), 1, 1000000);
  if (!k || !n || *k >= *n) return std::nullopt;
  return std::pair{static_cast<int>(*k), static_cast<int>(*n)};
}

SimulateOptions parseOptions(const std::vector<std::string>& args, std::size_t from, bool& help) {
  SimulateOptions o;
  o.config.play.prefs = ":memory:";
  o.config.play.appVersion = "1.0";
  auto value = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw BadOption{args[i] + ": expects a value"};
    return args[++i];
  };
  auto whole = [&](const std::string& name, const std::string& v, long long lo, long long hi) {
    auto n = wholeNumber(v, lo, hi);
    if (!n) throw BadOption{name + ": expected a whole number from " + std::to_string(lo) + " to " +
                            std::to_string(hi) + ", got '" + v + "'"};
    return *n;
  };
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--players") {
      o.players = static_cast<int>(whole(a, value(i), 1, 1000000));
    } else if (a == "--days") {
      o.days = static_cast<int>(whole(a, value(i), 1, 3650));
    } else if (a == "--seed") {
      o.seed = static_cast<uint64_t>(whole(a, value(i), 0, 999999999999999999LL));
    } else if (a == "--jobs") {
      o.jobs = static_cast<int>(whole(a, value(i), 1, 1024));
    } else if (a == "--out") {
      o.out = value(i);
    } else if (a == "--player") {
      const std::string& file = value(i);
      o.config.model = parsedOrRefused(sim::parsePlayerModel, readJson(a, file), "--player " + file);
    } else if (a == "--tuning") {
      const std::string& file = value(i);
      o.config.tuning = parsedOrRefused(sim::parseTuning, readJson(a, file), "--tuning " + file);
    } else if (a == "--ecpm") {
      const std::string& file = value(i);
      o.config.ecpm = parsedOrRefused(sim::parseEcpm, readJson(a, file), "--ecpm " + file);
    } else if (a == "--ads") {
      o.config.play.adsPath = value(i);
      o.config.play.ads = readJson(a, o.config.play.adsPath);
      std::string error;
      if (!sdk::parseAdsSettings(o.config.play.ads, o.config.play.adsPath, error)) throw BadOption{error};
    } else if (a == "--remote-config") {
      o.config.play.remoteConfigPath = value(i);
      o.config.play.remoteConfig = readJson(a, o.config.play.remoteConfigPath);
      std::string error;
      if (!sdk::parseRemoteConfig(o.config.play.remoteConfig, o.config.play.remoteConfigPath,
                                  sdk::FetchOutcome::Success, error))
        throw BadOption{error};
    } else if (a == "--shard") {
      const std::string& v = value(i);
      auto shard = parseShard(v);
      if (!shard) throw BadOption{"--shard: expected K/N with 0 <= K < N, got '" + v + "'"};
      std::tie(o.shardIndex, o.shardCount) = *shard;
      o.sharded = true;
    } else if (a == "--replay") {
      const std::string& v = value(i);
      std::array<int, 3> r{};
      std::istringstream s(v);
      char c1 = 0, c2 = 0;
      if (!(s >> r[0] >> c1 >> r[1] >> c2 >> r[2]) || c1 != '/' || c2 != '/' || !s.eof() || r[0] < 0 || r[1] < 1 ||
          r[2] < 0)
        throw BadOption{"--replay: expected PLAYER/DAY/SESSION (player and session from 0, day from 1), got '" + v +
                        "'"};
      o.replay = r;
    } else {
      throw BadOption{"unknown option '" + a + "' (see citydrive simulate --help)"};
    }
  }
  return o;
}

// --- the plan of each player's sessions

uint64_t mix(uint64_t a, uint64_t b) {
  Random r(a * 0x9E3779B97F4A7C15ULL + b + 0x632BE59BD9B4E019ULL);
  return r.next();
}

double draw(Random& r, const sim::Spread& s) {
  // A normal draw from two uniforms (Box-Muller on the source's own floats), clamped.
  double u1 = std::max(1e-7, static_cast<double>(r.value()));
  double u2 = static_cast<double>(r.value());
  double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  return std::clamp(s.mean + s.sd * z, s.min, s.max);
}

std::string clockAt(int day, double minutesIntoDay) {
  // kFirstDay 00:00 plus whole days and minutes; January 2027 keeps the arithmetic simple enough to
  // do with the calendar functions of the standard library.
  using namespace std::chrono;
  sys_days first = sys_days(year{2027} / January / 4);
  auto t = first + days(day - 1) + minutes(static_cast<long long>(minutesIntoDay));
  auto dp = floor<days>(t);
  year_month_day ymd(dp);
  hh_mm_ss hms(t - dp);
  char b[64];
  std::snprintf(b, sizeof b, "%04d-%02u-%02uT%02lld:%02lld:00+00:00", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long long>(hms.hours().count()), static_cast<long long>(hms.minutes().count()));
  return b;
}

std::vector<sim::SessionPlan> planPlayer(const SimulateOptions& o, int player) {
  std::vector<sim::SessionPlan> plans;
  Random r(mix(o.seed, static_cast<uint64_t>(player)));
  for (int day = 1; day <= o.days; ++day) {
    int sessions = static_cast<int>(std::lround(draw(r, o.config.model.sessionsPerDay)));
    double slot = sessions > 0 ? 14.0 * 60 / sessions : 0;  // sessions spread over 08:00-22:00
    for (int s = 0; s < sessions; ++s) {
      sim::SessionPlan p;
      p.player = player;
      p.day = day;
      p.session = s;
      p.minutes = std::round(draw(r, o.config.model.minutesPerSession) * 10) / 10;
      double start = 8 * 60 + s * slot + r.value() * std::max(0.0, slot - p.minutes - 5);
      p.clock = clockAt(day, start);
      p.seed = mix(mix(o.seed, static_cast<uint64_t>(player)), static_cast<uint64_t>(day * 1000 + s)) % 1000000000ULL;
      plans.push_back(p);
    }
  }
  return plans;
}

std::vector<sim::SessionRecord> playPlayer(const SimulateOptions& o, int player) {
  std::vector<sim::SessionRecord> out;
  sim::PlayerState state;
  for (const sim::SessionPlan& p : planPlayer(o, player)) out.push_back(sim::playSession(o.config, p, state, nullptr));
  return out;
}

// --- the output folder

const std::set<std::string>& ourFiles() {
  static const std::set<std::string> files{"sessions.jsonl", "summary.json", "report.html", "shard.json",
                                           "diff.html", "diff.json"};
  return files;
}

void prepareOut(const std::string& dir) {
  if (dir.empty()) throw BadOption{"--out: required (the folder to write the results to)"};
  std::error_code ec;
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) throw BadOption{"--out " + dir + ": not a folder"};
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (!ourFiles().count(e.path().filename().string()))
        throw BadOption{"--out " + dir + ": holds files of another kind (" + e.path().filename().string() +
                        "); give an empty folder or one of an earlier run"};
  } else if (!fs::create_directories(dir, ec)) {
    throw BadOption{"--out " + dir + ": cannot create: " + ec.message()};
  }
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << text;
    f.flush();
    if (!f) throw std::runtime_error("cannot write " + path.string());
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) throw std::runtime_error("cannot write " + path.string() + ": " + ec.message());
}

std::string readFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw BadOption{path.string() + ": cannot read"};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

Json optionsJson(const SimulateOptions& o) {
  return Json{{"players", o.players},
              {"days", o.days},
              {"seed", o.seed},
              {"firstDay", kFirstDay},
              {"player", o.config.model.toJson()},
              {"tuning", o.config.tuning.toJson()},
              {"ecpm", o.config.ecpm.toJson()},
              {"ads", o.config.play.ads},
              {"remoteConfig", o.config.play.remoteConfig}};
}

std::string replayCommand(const Json& options, const sim::SessionRecord& r, const std::string& outDir) {
  std::ostringstream c;
  c << "citydrive simulate --replay " << r.plan.player << "/" << r.plan.day << "/" << r.plan.session
    << " --players " << options["players"].get<int>() << " --days " << options["days"].get<int>() << " --seed "
    << options["seed"].get<uint64_t>() << " --from " << outDir;
  return c.str();
}

void writeResults(const std::string& dir, const Json& options, const std::vector<sim::SessionRecord>& records,
                  std::optional<std::string> shard) {
  std::string lines;
  for (const sim::SessionRecord& r : records) lines += r.toJson().dump() + "\n";
  Json summary = sim::summarise(options, records);
  writeFile(fs::path(dir) / "sessions.jsonl", lines);
  writeFile(fs::path(dir) / "summary.json", summary.dump(2) + "\n");
  std::vector<std::string> replays;
  for (const sim::SessionRecord& r : records)
    if (r.failed()) replays.push_back(replayCommand(options, r, dir));
  writeFile(fs::path(dir) / "report.html", sim::reportHtml(summary, records, replays));
  std::error_code ec;
  if (shard) {
    writeFile(fs::path(dir) / "shard.json", Json{{"shard", *shard}}.dump() + "\n");
  } else {
    fs::remove(fs::path(dir) / "shard.json", ec);
  }
}

std::vector<sim::SessionRecord> readSessions(const std::string& dir) {
  std::vector<sim::SessionRecord> out;
  std::istringstream s(readFile(fs::path(dir) / "sessions.jsonl"));
  std::string line;
  int n = 0;
  while (std::getline(s, line)) {
    ++n;
    if (line.empty()) continue;
    try {
      out.push_back(sim::SessionRecord::fromJson(nlohmann::json::parse(line)));
    } catch (const std::exception&) {
      throw BadOption{dir + "/sessions.jsonl:" + std::to_string(n) + ": not a session record"};
    }
  }
  return out;
}

Json readSummary(const std::string& dir) {
  try {
    return Json::parse(readFile(fs::path(dir) / "summary.json"));
  } catch (const nlohmann::json::exception&) {
    throw BadOption{dir + "/summary.json: not valid JSON"};
  }
}

void sortRecords(std::vector<sim::SessionRecord>& v) {
  std::sort(v.begin(), v.end(), [](const sim::SessionRecord& a, const sim::SessionRecord& b) {
    return std::tie(a.plan.player, a.plan.day, a.plan.session) < std::tie(b.plan.player, b.plan.day, b.plan.session);
  });
}

// --- the commands

int runPopulation(SimulateOptions& o, std::ostream& out, std::ostream& err) {
  prepareOut(o.out);
  std::vector<int> players;
  for (int p = o.shardIndex; p < o.players; p += o.shardCount) players.push_back(p);
  // No more threads than players: the summary names the threads that played.
  int jobs = std::min(o.jobs > 0 ? o.jobs : usableCpus(), std::max(1, static_cast<int>(players.size())));
  std::vector<std::vector<sim::SessionRecord>> results(players.size());
  std::atomic<std::size_t> next{0}, done{0}, sessions{0};
  bool progress = isatty(2) != 0;
  auto start = std::chrono::steady_clock::now();
  std::mutex progressMutex;
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < players.size();) {
      results[i] = playPlayer(o, players[i]);
      sessions += results[i].size();
      std::size_t d = ++done;
      if (progress) {
        std::lock_guard lock(progressMutex);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double left = d ? secs / static_cast<double>(d) * static_cast<double>(players.size() - d) : 0;
        int width = 30, filled = static_cast<int>(width * d / std::max<std::size_t>(1, players.size()));
        char line[160];
        std::snprintf(line, sizeof line, "\r[%s%s] %zu/%zu players, %.1f sessions/s, %.0f s left ",
                      std::string(static_cast<std::size_t>(filled), '#').c_str(),
                      std::string(static_cast<std::size_t>(width - filled), '.').c_str(), d, players.size(),
                      static_cast<double>(sessions.load()) / std::max(1e-9, secs), left);
        err << line << std::flush;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  if (progress) err << "\n";
  std::vector<sim::SessionRecord> records;
  for (auto& r : results)
    for (auto& s : r) records.push_back(std::move(s));
  sortRecords(records);
  Json options = optionsJson(o);
  std::optional<std::string> shard;
  if (o.sharded) shard = std::to_string(o.shardIndex) + "/" + std::to_string(o.shardCount);
  writeResults(o.out, options, records, shard);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int failed = static_cast<int>(std::count_if(records.begin(), records.end(), [](auto& r) { return r.failed(); }));
  double playerDays = static_cast<double>(players.size()) * o.days;
  char line[256];
  std::snprintf(line, sizeof line,
                "simulated %zu players x %d days: %zu sessions (%d failed) in %.1f s on %d thread%s, %.0f player-days "
                "a wall minute; wrote %s\n",
                players.size(), o.days, records.size(), failed, secs, jobs, jobs == 1 ? "" : "s",
                playerDays / std::max(1e-9, secs) * 60, o.out.c_str());
  out << line;
  return 0;
}

int runReplay(SimulateOptions& o, std::ostream& out) {
  const auto [player, day, session] = *o.replay;
  if (player >= o.players || day > o.days) throw BadOption{"--replay: no such session in this run"};
  sim::PlayerState state;
  for (const sim::SessionPlan& p : planPlayer(o, player)) {
    bool target = p.day == day && p.session == session;
    if (target) out << "replaying player " << player << ", day " << day << ", session " << session << " (seed "
                    << p.seed << ", clock " << p.clock << ", " << p.minutes << " min)\n";
    sim::SessionRecord r = sim::playSession(o.config, p, state, target ? &out : nullptr);
    if (target) {
      out << r.toJson().dump() << "\n";
      return r.failed() ? 1 : 0;
    }
  }
  throw BadOption{"--replay: no such session in this run"};
}

// The folders named after `merge` or `diff`, and its `--out`.
void folderArguments(const std::vector<std::string>& args, std::vector<std::string>& dirs, std::string& outDir) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--out") {
      if (i + 1 >= args.size()) throw BadOption{"--out: expects a value"};
      outDir = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      throw BadOption{args[0] + ": unknown option '" + args[i] + "'"};
    } else {
      dirs.push_back(args[i]);
    }
  }
}

int runMerge(const std::vector<std::string>& args, std::ostream& out) {
  std::vector<std::string> dirs;
  std::string outDir;
  folderArguments(args, dirs, outDir);
  if (dirs.empty()) throw BadOption{"merge: name the shard folders to merge"};
  Json options;
  std::set<int> seen;
  int count = 0;
  std::vector<sim::SessionRecord> records;
  for (const std::string& d : dirs) {
    Json s = readSummary(d);
    Json shard;
    try {
      shard = Json::parse(readFile(fs::path(d) / "shard.json"));
    } catch (const nlohmann::json::exception&) {
      throw BadOption{d + "/shard.json: not valid JSON"};
    }
    std::string k = shard.value("shard", "");
    auto kn = parseShard(k);
    if (!kn) throw BadOption{d + "/shard.json: no shard K/N"};
    if (options.is_null()) {
      options = s.at("options");
      count = kn->second;
    } else if (s.at("options") != options || kn->second != count) {
      throw BadOption{d + ": a shard of another run (its options differ)"};
    }
    if (!seen.insert(kn->first).second) throw BadOption{d + ": shard " + k + " given twice"};
    for (auto& r : readSessions(d)) records.push_back(std::move(r));
  }
  if (static_cast<int>(seen.size()) != count)
    throw BadOption{"merge: " + std::to_string(seen.size()) + " of " + std::to_string(count) + " shards given"};
  if (outDir.empty()) throw BadOption{"--out: required (the folder to write the merged results to)"};
  prepareOut(outDir);
  sortRecords(records);
  writeResults(outDir, options, records, std::nullopt);
  out << "merged " << dirs.size() << " shards: " << records.size() << " sessions; wrote " << outDir << "\n";
  return 0;
}

int runDiff(const std::vector<std::string>& args, std::ostream& out) {
  std::vector<std::string> dirs;
  std::string outDir;
  folderArguments(args, dirs, outDir);
  if (dirs.size() != 2) throw BadOption{"diff: name two result folders, A and B"};
  if (outDir.empty()) throw BadOption{"--out: required (the folder to write the comparison to)"};
  Json a = readSummary(dirs[0]), b = readSummary(dirs[1]);
  std::vector<sim::SessionRecord> ra = readSessions(dirs[0]), rb = readSessions(dirs[1]);
  prepareOut(outDir);
  Json d = sim::diff(a, ra, b, rb);
  d["a"] = dirs[0];
  d["b"] = dirs[1];
  writeFile(fs::path(outDir) / "diff.json", d.dump(2) + "\n");
  writeFile(fs::path(outDir) / "diff.html", sim::diffHtml(d));
  int marked = 0;
  for (const auto& row : d["figures"])
    if (row.value("significant", false)) ++marked;
  out << "compared " << dirs[0] << " with " << dirs[1] << ": " << d["figures"].size() << " figures, " << marked
      << " changed by more than twice their standard error; wrote " << outDir << "\n";
  return 0;
}

}  // namespace

std::string simulateUsage() {
  return "usage: citydrive simulate --out DIR [options]\n"
         "       citydrive simulate merge SHARD_DIR... --out DIR\n"
         "       citydrive simulate diff A B --out DIR\n"
         "       citydrive simulate --print-tuning\n"
         "\n"
         "Plays a population of players over many days, each player on a store of its own in memory, and\n"
         "writes DIR/sessions.jsonl, DIR/summary.json and DIR/report.html.\n"
         "\n"
         "options:\n"
         "  --players N        players (100)\n"
         "  --days D           days of play (7), from " + std::string(kFirstDay) + "\n"
         "  --seed S           the run's seed (1)\n"
         "  --jobs J           worker threads (the CPUs this process may use: its affinity and its\n"
         "                     cgroup's CPU quota); the output is the same for any J\n"
         "  --out DIR          where to write (required; refused if it holds files of another kind)\n"
         "  --player FILE      the player model (JSON; see docs/simulate.md for the default)\n"
         "  --tuning FILE      game values to change (JSON; --print-tuning lists them)\n"
         "  --ecpm FILE        revenue per thousand impressions by ad format and network (JSON)\n"
         "  --ads FILE         how the ad networks behave, as for play\n"
         "  --remote-config FILE  what the remote configuration returns, as for play\n"
         "  --shard K/N        play players K, K+N, K+2N, ...; join shards with simulate merge\n"
         "  --replay P/D/S     play that player's days up to session S of day D, and print that session\n"
         "                     with its full play output (the report gives the command for failed ones)\n"
         "  --from DIR         with --replay: the run's options, read from DIR/summary.json\n"
         "  --print-tuning     print every tuning value with the game's own value\n";
}

int simulateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (!args.empty() && args[0] == "merge") return runMerge(args, out);
    if (!args.empty() && args[0] == "diff") return runDiff(args, out);
    if (std::find(args.begin(), args.end(), "--print-tuning") != args.end()) {
      if (args.size() != 1) throw BadOption{"--print-tuning: takes no other options"};
      out << sim::gameTuningDefaults().dump(2) << "\n";
      return 0;
    }
    bool help = false;
    std::vector<std::string> rest;
    std::string from;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--from" && i + 1 < args.size()) {
        from = args[++i];  // a replay names the run's folder: its options are read from there
      } else {
        rest.push_back(args[i]);
      }
    }
    SimulateOptions o = parseOptions(rest, 0, help);
    if (help) {
      out << simulateUsage();
      return 0;
    }
    if (!from.empty()) {
      Json summary = readSummary(from);
      const Json& opt = summary.at("options");
      o.config.model = parsedOrRefused(sim::parsePlayerModel, opt.at("player"), from + "/summary.json player");
      o.config.tuning = parsedOrRefused(sim::parseTuning, opt.at("tuning"), from + "/summary.json tuning");
      o.config.ecpm = parsedOrRefused(sim::parseEcpm, opt.at("ecpm"), from + "/summary.json ecpm");
      o.config.play.ads = opt.at("ads");
      o.config.play.remoteConfig = opt.at("remoteConfig");
      o.players = opt.at("players").get<int>();
      o.days = opt.at("days").get<int>();
      o.seed = opt.at("seed").get<uint64_t>();
    }
    if (o.replay) return runReplay(o, out);
    return runPopulation(o, out, err);
  } catch (const BadOption& e) {
    err << "citydrive simulate: " << e.message << "\n";
    return 2;
  } catch (const std::exception& e) {
    err << "citydrive simulate: " << e.what() << "\n";
    return 3;
  }
}

}  // namespace cd
