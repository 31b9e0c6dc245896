/*
 * Plays the game's world headlessly from commands, prints what it reports as text or JSON lines,
 * and turns the outcome into an exit code. `setUp` builds the world, opens the store and installs
 * an output listener; output records pass through that listener into `seen_` and then to `print`.
 * Each command is dispatched by `execute` to an overload in `Commands`, which plays frames through
 * `step` or checks `seen_` and the world, reporting mismatches through `fail`. A world must exist
 * before commands execute, and `ended_` stops further ones once the application has quit. `ending`
 * prints the summary and picks the exit code.
 */
#include "runner.h"

#include "player_control.h"
#include "touch.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "gameplay/cash_manager.h"
#include "gameplay/keys.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/presentation.h"
#include "platform/random.h"
#include "platform/sdk/ads.h"
#include "platform/sdk/device.h"
#include "platform/text_file.h"
#include "platform/ui.h"
#include "platform/wall_clock.h"
#include "platform/world.h"
#include "scenes/game.h"

namespace cd {

using namespace script;

// What the run has seen since the last `mark`.
struct PlayRunner::Seen {
  std::vector<std::string> events;
  std::vector<std::string> logs;
  std::vector<std::string> adsOpened;  // ad kinds that opened full screen
  // Totals for the summary, never forgotten.
  int eventsTotal = 0;
  int interstitialsTotal = 0;
  int rewardedTotal = 0;

  // Leaves the totals alone, so a `mark` narrows what later expectations see without changing the
  // counts in the summary.
  void clear() {
    events.clear();
    logs.clear();
    adsOpened.clear();
  }
};

namespace {

// Keys in the order written: "t" and "kind" lead every line.
using Json = nlohmann::ordered_json;

// Merges several lambdas into one callable so that `std::visit` picks the one matching the
// variant's current type. The deduction guide below lets callers write `Overloaded{...}` without
// naming the lambda types.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Rounds seconds to whole milliseconds, so 12.34567 becomes 12.346 and JSON times stay short.
double roundMs(double t) { return std::round(t * 1000.0) / 1000.0; }

// Pads to eight characters so that times line up: 1.5 gives "[   1.500]". From 10000 s on the
// field simply grows wider.
std::string stamp(double t) {
  char b[32];
  std::snprintf(b, sizeof b, "[%8.3f]", t);
  return b;
}

// Six significant digits without trailing zeros: 0.5 stays "0.5", while 1234567 becomes
// "1.23457e+06".
std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

std::string fieldText(const FieldValue& v) {
  return std::visit(Overloaded{[](int64_t i) { return std::to_string(i); }, [](double d) { return number(d); },
                               [](bool b) { return std::string(b ? "true" : "false"); },
                               [](const std::string& s) { return s; }},
                    v);
}

// Keeps the value's own type, so a number or a boolean is written as such in JSON and not as a
// quoted string.
Json fieldJson(const FieldValue& v) {
  return std::visit([](const auto& x) { return Json(x); }, v);
}

// Uses the same "value (type)" form that `ExpectPref` builds for the wanted value, so both halves
// of a failure line can be compared directly.
std::string prefText(const cd::PrefValue& v) {
  switch (v.type) {
    case PrefType::Int: return std::to_string(v.i) + " (int)";
    case PrefType::Float: return number(v.f) + " (float)";
    case PrefType::String: return "\"" + v.s + "\" (string)";
  }
  return {};
}

// One JSON line. Text that is not UTF-8 (a store's value, a label) is written with replacement
// characters instead of stopping the run.
std::string jsonLine(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

// One text line, its control characters escaped so that it stays one line.
std::string textLine(std::string_view text) { return escapeControls(text) + "\n"; }

// How many frames `seconds` of real time take at `fps`.
uint64_t framesFor(double seconds, int fps) { return static_cast<uint64_t>(std::llround(seconds * fps)); }

}  // namespace

// Only stores the options and streams; there is no world until `setUp` succeeds. The streams are
// held by reference and must outlive the runner, whose teardown may still print.
PlayRunner::PlayRunner(PlayOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err), seen_(std::make_unique<Seen>()) {}

// The world goes first: tearing it down still runs components (a loading panel that closes asks for
// its interstitial), and what they report reaches the listeners, which read `seen_`.
PlayRunner::~PlayRunner() {
  // The player control was built on a reference to the world, so it is released before the world
  // is.
  control_.reset();
  world_.reset();
}

// Checks the ad and remote configuration settings and builds the game's settings from them; empty
// (with `error` set to one line naming the file and the field) when a file is refused.
static std::optional<GameSettings> gameSettingsFrom(const PlayOptions& o, std::string& error) {
  // When no file was given, "(none)" takes the place of the path as the name handed to the parser.
  std::optional<sdk::AdsSettings> ads = sdk::parseAdsSettings(o.ads, o.adsPath.empty() ? "(none)" : o.adsPath, error);
  if (!ads) return std::nullopt;
  sdk::FetchOutcome fetch = sdk::FetchOutcome::Success;
  switch (o.remoteFetch) {
    case RemoteFetch::Success: fetch = sdk::FetchOutcome::Success; break;
    case RemoteFetch::Error: fetch = sdk::FetchOutcome::Error; break;
    case RemoteFetch::Throttled: fetch = sdk::FetchOutcome::Throttled; break;
    case RemoteFetch::Invalid: fetch = sdk::FetchOutcome::Invalid; break;
    case RemoteFetch::Pending: fetch = sdk::FetchOutcome::Pending; break;
    case RemoteFetch::Cancelled: fetch = sdk::FetchOutcome::Cancelled; break;
    case RemoteFetch::NoActivation: fetch = sdk::FetchOutcome::NoActivation; break;
  }
  std::optional<sdk::RemoteConfigSettings> remote = sdk::parseRemoteConfig(
      o.remoteConfig, o.remoteConfigPath.empty() ? "(none)" : o.remoteConfigPath, fetch, error);
  if (!remote) return std::nullopt;
  GameSettings g;
  g.memoryMb = o.memoryMb;
  g.offline = o.offline;
  g.appVersion = o.appVersion;
  g.ads = std::move(*ads);
  g.remote = std::move(*remote);
  return g;
}

// Builds the world, the store and the links between them; on false, one line on `err_` says why. A
// non-null `seed` becomes the content of an in-memory store and overrides the `--prefs` option.
// With `startNow` false the world is ready but no scene runs until `startGame` is called.
bool PlayRunner::setUp(const std::map<std::string, cd::PrefValue>* seed, bool startNow) {
  // Everything the command line names is checked before the store is opened: a bad settings
  // file or scene stops the run without creating or touching a store.
  std::string settingsError;
  std::optional<GameSettings> settings = gameSettingsFrom(options_, settingsError);
  if (!settings) {
    err_ << textLine(settingsError);
    return false;
  }
  // Without `--clock` the game's wall clock begins at the host's current time, so a repeatable run
  // that depends on dates needs the option.
  std::optional<WallClock> clock =
      options_.clock ? WallClock::fromIso(options_.clockText) : std::optional<WallClock>(WallClock::hostNow());
  if (!clock) {
    err_ << textLine("--clock: not an ISO-8601 date-time: '" + options_.clockText + "'");
    return false;
  }
  world_ = std::make_unique<World>(WorldConfig{options_.fps, options_.seed, &gameOperations()});
  World& w = *world_;
  w.setClock(std::make_unique<WallClock>(*clock));
  installGame(w, *settings);

  int start = 0;
  if (!options_.scene.empty()) {
    const std::string& name = options_.scene;
    // A name made only of digits is taken as a build index, so "2" means the third scene in the
    // list even if some scene were called "2".
    const bool digits = name.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
      // On overflow `from_chars` leaves `start` at 0, which would quietly choose the first scene.
      // Setting -1 makes a number such as 99999999999 fail the range check below instead.
      auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), start);
      if (ec != std::errc() || end != name.data() + name.size()) start = -1;
    } else {
      start = w.scenes().indexOf(name);
    }
    if (start < 0 || start >= static_cast<int>(w.scenes().count())) {
      err_ << textLine("--scene: no scene '" + name + "' in the build list");
      return false;
    }
  }

  std::unique_ptr<Preferences> prefs;
  if (seed) {
    prefs = Preferences::openInMemory();
    for (const auto& [key, value] : *seed) prefs->put(key, value);
  } else if (options_.prefs == ":memory:") {
    prefs = Preferences::openInMemory();
  } else {
    // An empty option means the default location; the path is still empty when no data directory
    // can be found, and then the run stops here.
    std::string path = options_.prefs.empty() ? Preferences::defaultPath() : options_.prefs;
    if (path.empty()) {
      err_ << "--prefs: no data directory (neither XDG_DATA_HOME nor HOME is set); give a path or :memory:\n";
      return false;
    }
    std::string error;
    prefs = Preferences::open(path, error);
    if (!prefs) {
      err_ << textLine(error);
      return false;
    }
  }

  // Added before the store gets its observer and before any scene starts, so records from both are
  // caught. It captures `this` and uses `seen_`, which therefore has to outlive the world.
  w.output().addListener([this](const OutputRecord& r) {
    switch (r.kind) {
      case OutputKind::Event:
        seen_->events.push_back(r.name);
        ++seen_->eventsTotal;
        break;
      case OutputKind::Log:
        seen_->logs.push_back(r.text);
        break;
      case OutputKind::Ad:
        // Only the "opened" record counts an ad, so the other records about the same ad do not
        // count it again. For the totals a "rewarded-interstitial" is a rewarded ad, while
        // `adsOpened` keeps its exact kind.
        if (r.name == "opened") {
          const Field* f = r.field("format");
          std::string kind = f ? fieldText(f->value) : std::string();
          seen_->adsOpened.push_back(kind);
          if (kind == "interstitial") ++seen_->interstitialsTotal;
          if (kind == "rewarded" || kind == "rewarded-interstitial") ++seen_->rewardedTotal;
        }
        break;
      default:
        break;
    }
    // Recording comes before printing and does not depend on `--quiet`, so expectations work the
    // same when nothing is shown.
    print(r);
  });

  // This reference stays valid after the `std::move` below, because only the owning pointer
  // changes hands and the store itself stays where it is.
  Preferences& store = *prefs;
  store.setErrorHandler([&w](const std::string& message) { w.log().error(message); });
  // Turns store writes into output records, so they reach the same listener as events and logs. A
  // null `value` means the key was deleted. Keys that are not the game's own are left out of the
  // output.
  store.setWriteObserver([&w](const std::string& key, const cd::PrefValue* value) {
    if (!keys::isGameKey(key)) return;
    OutputRecord r(OutputKind::Pref);
    r.name = key;
    r.fields.reserve(2);
    if (value) {
      switch (value->type) {
        case PrefType::Int:
          r.fields.push_back({"type", std::string("int")});
          r.fields.push_back({"value", int64_t{value->i}});
          break;
        case PrefType::Float:
          r.fields.push_back({"type", std::string("float")});
          r.fields.push_back({"value", double{value->f}});
          break;
        case PrefType::String:
          r.fields.push_back({"type", std::string("string")});
          r.fields.push_back({"value", value->s});
          break;
      }
    } else {
      r.fields.push_back({"deleted", true});
    }
    w.output().emit(std::move(r));
  });
  // Wiping comes after the observer and error handler are set, so whatever it reports has
  // somewhere to go, and before the first scene starts, so the game begins with the emptied store.
  if (options_.fresh) store.deleteAll();
  w.setPreferences(std::move(prefs));

  startScene_ = start;
  if (startNow) startGame();
  return true;
}

// Starts the scene chosen in `setUp`, which must have succeeded first. When play begins past scene
// 0, the earlier scenes never ran, so the hand-over function, if there is one, is called first
// with the world's hooks held.
void PlayRunner::startGame() {
  World& w = *world_;
  if (startScene_ > 0 && w.scenes().handOver()) w.withHooksHeld([&] { w.scenes().handOver()(w); });
  w.startScene(startScene_);
}

// Stops at the first bad call and reports it as "script:line: problem". It needs no world, which
// lets `run` refuse a script before any store is opened.
bool PlayRunner::validate(const ParsedScript& s) {
  // Operations are known before the run: a call that names no operation is a bad script.
  const OperationRegistry& ops = gameOperations();
  for (const Command& c : s.commands) {
    const auto* call = std::get_if<Call>(&c.action);
    if (!call) continue;
    const Operation* op = ops.find(call->className, call->op);
    std::string problem;
    // The class is tested before the operation, so a misspelt class is named as the problem and
    // not the operation looked up in it.
    if (!ops.hasClass(call->className)) {
      problem = "call: no class '" + call->className + "' has operations";
    } else if (!op) {
      problem = "call: " + call->className + " has no operation '" + call->op + "'";
    } else {
      // `check` answers with an empty string when the arguments fit, and otherwise with text that
      // follows the class name and a dot.
      std::vector<OpArg> args(call->args.begin(), call->args.end());
      std::string why = OperationRegistry::check(*op, args);
      if (!why.empty()) problem = "call: " + call->className + "." + why;
    }
    if (!problem.empty()) {
      err_ << textLine(s.name + ":" + std::to_string(c.line) + ": " + problem);
      return false;
    }
  }
  return true;
}

// Plays a whole script and returns the exit code: 2 for a bad script or settings, 4 for an
// exception, otherwise what `ending` decides (0, 1 or 3). A failed expectation does not stop the
// script; it only sets `failed_`, so later commands still run.
int PlayRunner::run(const ParsedScript& script) {
  hostStart_ = std::chrono::steady_clock::now();
  scriptName_ = script.name;
  if (!script.ok()) {
    err_ << textLine(script.error);
    return 2;
  }
  if (!validate(script)) return 2;
  try {
    if (!setUp()) return 2;
    for (const Command& c : script.commands) {
      if (ended_) break;
      execute(c);
      // `ended_` is tested again because the command may itself have quit, through `app quit` or a
      // frame it played; without the test the quit hooks would run twice.
      if (!ended_ && world_->quitRequested()) quit();  // the menu's quit, pressed by the command
    }
    // A script that runs out without quitting still gets the quit hooks, so the store has its last
    // chance to save, but no "app quit" line is printed.
    if (!ended_) world_->applicationQuit();
  } catch (const std::exception& e) {
    return stopped(e.what());
  }
  return ending();
}

// Sets everything up without starting a scene; the caller starts play with `startGame`, issues
// commands and closes with `finish`. "serve" stands where a script name would in failure lines.
bool PlayRunner::prepare() {
  hostStart_ = std::chrono::steady_clock::now();
  scriptName_ = "serve";
  return setUp(nullptr, false);
}

// Ends a run that was not started by `run`. If the game has already quit, the hooks are not run
// again and only the summary and exit code remain.
int PlayRunner::finish() {
  try {
    if (!ended_) quit();
  } catch (const std::exception& e) {
    return stopped(e.what());
  }
  return ending();
}

// Must follow the quit, because it judges pending writes after the last save. Lost writes (3)
// outrank failed expectations (1), so a run with both returns 3; `failed` in the summary still
// shows the expectations.
int PlayRunner::ending() {
  realPlayed_ = world_->time().realTime;
  // The quit's commit is the last chance to save: a write it could not store is lost.
  printSummary();
  const Preferences& store = world_->prefs();
  if (store.hasPendingWrites()) {
    err_ << textLine(store.path() + ": could not save preferences at the end of the run (" + store.lastError() +
                     "); the last changes are lost");
    return 3;
  }
  return failed_ ? 1 : 0;
}

// Starts play at once from the given key-value pairs, held in memory, so nothing is read from or
// written to a store file.
bool PlayRunner::begin(const std::map<std::string, cd::PrefValue>& store) {
  hostStart_ = std::chrono::steady_clock::now();
  scriptName_ = "session";
  return setUp(&store);
}

void PlayRunner::perform(const Command& c) {
  if (!ended_) execute(c);
}

// Called from a catch block, possibly before `world_` exists, hence the null test. Setting
// `summarised_` first makes `print` drop any record that the save or the later teardown produces.
int PlayRunner::stopped(const std::string& what) {
  // Nothing more is printed but the one line; what the run wrote to the store is kept.
  summarised_ = true;
  std::string unsaved;
  if (world_) {
    try {
      // Saving can throw as well. Catching it here keeps the original error in the message and
      // adds the second one after it.
      Preferences& store = world_->prefs();
      store.save();
      if (store.hasPendingWrites()) unsaved = "; " + store.path() + ": the last changes could not be saved";
    } catch (const std::exception& e) {
      unsaved = std::string("; the store could not be saved: ") + e.what();
    }
  }
  err_ << textLine("citydrive: the run stopped on an internal error: " + what + unsaved);
  return 4;
}

// Time is counted in frames, not in host time: 2.5 s at 60 fps is 150 frames, however fast the
// host plays them. A quit in any frame ends the wait early.
void PlayRunner::playFrames(double seconds) {
  uint64_t n = framesFor(seconds, options_.fps);
  for (uint64_t i = 0; i < n && !ended_; ++i) step();
}

// The quit request is looked at after each frame, so the frame that asked for it completes before
// the quit hooks run.
void PlayRunner::step() {
  world_->frame();
  if (world_->quitRequested()) quit();
}

// Sets `ended_` last, after the hooks and the note. Callers check `ended_` first, which is what
// keeps the hooks from running twice.
void PlayRunner::quit() {
  // As the application quits: its quit hooks run (the store checkpoints), and the run ends.
  world_->applicationQuit();
  printNote("app", "quit");
  ended_ = true;
}

// Written even under `--quiet`, and the run goes on. `failed_` is never reset here, so a single
// failure is enough for exit code 1 or a worse one.
void PlayRunner::fail(const Command& c, const std::string& expected, const std::string& found) {
  failed_ = true;
  std::string message = scriptName_ + ":" + std::to_string(c.line) + ": expected " + expected + ", found " + found;
  if (options_.json) {
    Json j{{"t", roundMs(world_->time().realTime)},
                     {"kind", "expect"},
                     {"line", c.line},
                     {"message", message}};
    out_ << jsonLine(j);
  } else {
    out_ << textLine(message);
  }
}

void PlayRunner::print(const OutputRecord& r) {
  // Once the summary is out, records from the world's teardown are dropped, so the summary stays
  // the last line the records could follow.
  if (options_.quiet || summarised_) return;
  if (options_.json) {
    Json j{{"t", roundMs(r.t)}, {"kind", toString(r.kind)}};
    switch (r.kind) {
      case OutputKind::Log:
        j["level"] = toString(r.level);
        j["text"] = r.text;
        break;
      case OutputKind::Pref:
        j["key"] = r.name;
        break;
      case OutputKind::TimeScale:
        break;
      default:
        j["name"] = r.name;
    }
    if (!r.fields.empty()) {
      // Event parameters go into an object of their own, so one called "name" or "t" cannot
      // overwrite the line's own keys. Fields of the other kinds are written at the top level.
      Json& target = r.kind == OutputKind::Event ? (j["params"] = Json::object()) : j;
      for (const Field& f : r.fields) target[f.key] = fieldJson(f.value);
    }
    out_ << jsonLine(j);
    return;
  }
  std::string line = stamp(r.t) + " " + toString(r.kind) + " ";
  switch (r.kind) {
    case OutputKind::Log:
      line += std::string(toString(r.level)) + " " + r.text;
      break;
    case OutputKind::TimeScale:
      line += r.fields.empty() ? "" : fieldText(r.fields[0].value);
      break;
    // The two fields come from the write observer in `setUp`. A write prints as `key = 5 (int)`,
    // with strings in quotes; a record without both fields is a deletion.
    case OutputKind::Pref: {
      line += r.name;
      const Field* type = r.field("type");
      const Field* value = r.field("value");
      if (type && value) {
        std::string v = fieldText(value->value);
        if (fieldText(type->value) == "string") v = "\"" + v + "\"";
        line += " = " + v + " (" + fieldText(type->value) + ")";
      } else {
        line += " deleted";
      }
      break;
    }
    default:
      line += r.name;
      for (const Field& f : r.fields) line += " " + f.key + "=" + fieldText(f.value);
  }
  out_ << textLine(line);
}

void PlayRunner::printNote(const std::string& kind, const std::string& text) {
  if (options_.quiet) return;
  double t = roundMs(world_->time().realTime);
  if (options_.json) {
    out_ << jsonLine(Json{{"t", t}, {"kind", kind}, {"text", text}});
  } else {
    out_ << textLine(stamp(t) + " " + kind + " " + text);
  }
}

void PlayRunner::printSummary() {
  // Set before anything else, so a record emitted from here on is no longer printed.
  summarised_ = true;
  const World& w = *world_;
  double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart_).count();
  double real = w.time().realTime;
  // Game real time per host second: 60 s played in 0.5 s gives 120. The guard avoids dividing by
  // zero when the clock has not advanced.
  double ratio = host > 0 ? real / host : 0;
  int coins = CashManager::Instance(*world_).Coins();
  if (options_.json) {
    Json j{{"t", roundMs(real)},
                     {"kind", "summary"},
                     {"real", roundMs(real)},
                     {"game", roundMs(w.time().gameTime)},
                     {"scene", world_->scenes().activeName()},
                     {"coins", coins},
                     {"events", seen_->eventsTotal},
                     {"interstitials", seen_->interstitialsTotal},
                     {"rewarded", seen_->rewardedTotal},
                     {"failed", failed_},
                     {"host_seconds", host},
                     {"ratio", ratio}};
    out_ << jsonLine(j);
    return;
  }
  char b[512];
  // `snprintf` cuts the line at the buffer's size, so a very long scene name shortens the summary
  // but cannot overrun it.
  std::snprintf(b, sizeof b,
                "%s summary real %.3f s, game %.3f s, scene %s, coins %d, events %d, interstitials %d, "
                "rewarded %d, expectations %s; host %.3f s, %.0fx real time",
                stamp(real).c_str(), real, w.time().gameTime, world_->scenes().activeName().c_str(), coins,
                seen_->eventsTotal, seen_->interstitialsTotal, seen_->rewardedTotal, failed_ ? "failed" : "held",
                host, ratio);
  out_ << textLine(b);
}

// The whole text has to match exactly, and a label that exists but is not visible to the player
// does not count.
bool PlayRunner::shown(const std::string& text) const {
  for (Text* t : world_->findAll<Text>())
    if (t->text() == text && visibleToPlayer(*world_, *t)) return true;
  return false;
}

// Lists the first eight visible labels for failure lines. The counter reaches 8 on the ninth
// visible one, which becomes ", ..." so that a crowded screen still gives a readable message.
std::string PlayRunner::describeShown() const {
  std::string s;
  int n = 0;
  for (Text* t : world_->findAll<Text>()) {
    if (!visibleToPlayer(*world_, *t)) continue;
    if (n++ == 8) {
      s += ", ...";
      break;
    }
    s += (s.empty() ? "" : ", ") + std::string("\"") + t->text() + "\"";
  }
  return s.empty() ? "no label" : s;
}

void PlayRunner::dump(const std::string& path) {
  if (options_.quiet) return;  // only failures and the summary
  std::ostringstream o;
  // A lambda cannot refer to itself by name, so it receives itself as `self` to recurse. Each
  // level indents by two spaces, and inactive objects are listed too, marked as such.
  auto walk = [&](auto& self, const SceneObject& g, int depth) -> void {
    o << std::string(static_cast<std::size_t>(depth) * 2, ' ') << g.name() << (g.active() ? "" : " (inactive)");
    if (g.tag() != "Untagged") o << " tag=" << g.tag();
    if (g.layer() != 0) o << " layer=" << g.layer();
    if (const Body* rb = g.component<Body>()) {
      Vector3 p = g.transform().position(), v = rb->velocity();
      char b[160];
      // The factor 3.6 turns metres per second into km/h: a speed of 10 prints as 36.0 km/h.
      std::snprintf(b, sizeof b, " at (%.1f, %.1f, %.1f) moving %.1f km/h", p.x, p.y, p.z, v.magnitude() * 3.6f);
      o << b;
    }
    for (const auto& c : g.components()) {
      o << " [" << c->className();
      if (!c->isEnabled()) o << " disabled";
      if (auto* t = dynamic_cast<const Text*>(c.get())) o << " \"" << t->text() << "\"";
      if (auto* i = dynamic_cast<const Image*>(c.get())) o << " fill=" << number(i->fillAmount());
      if (auto* a = dynamic_cast<const AudioSource*>(c.get())) o << (a->isPlaying() ? " playing" : " silent");
      o << "]";
    }
    o << "\n";
    for (const auto& ch : g.children()) self(self, *ch, depth + 1);
  };
  if (path.empty()) {
    for (SceneObject* r : world_->roots()) walk(walk, *r, 0);
  } else if (SceneObject* g = world_->findPath(path)) {
    walk(walk, *g, 0);
  } else {
    o << path << ": no such object\n";
  }
  if (options_.json) {
    // JSON carries the whole tree as one string. The text form is written directly and not through
    // `textLine`, which would escape the line breaks between objects.
    out_ << jsonLine(Json{{"t", roundMs(world_->time().realTime)}, {"kind", "dump"}, {"tree", o.str()}});
  } else {
    out_ << o.str();
  }
}

// The script's commands, one function each. `c` is the command being run, for the failure lines.
struct PlayRunner::Commands {
  // Built anew for each command by `execute`, so nothing can be kept in it between commands.
  // Lasting state lives in the runner `r`.
  PlayRunner& r;
  const Command& c;
  World& w;

  void fail(const std::string& expected, const std::string& found) { r.fail(c, expected, found); }
  // Plays frames until `done`; false when `timeout` passes first or the run ends.
  template <class Done>
  bool waitUntil(double timeout, Done&& done) {
    // `done` is tested before the first frame and again after the last. With 2 s at 60 fps that is
    // up to 120 frames and 121 tests; a timeout of 0 tests once without playing. Since `done`
    // comes before `ended_`, a condition met in the very frame that quits still passes.
    uint64_t limit = framesFor(timeout, r.options_.fps);
    for (uint64_t i = 0; !done(); ++i) {
      if (i >= limit || r.ended_) return false;
      r.step();
    }
    return true;
  }
  static int count(const std::vector<std::string>& v, const std::string& x) {
    return static_cast<int>(std::count(v.begin(), v.end(), x));
  }
  static bool containing(const std::vector<std::string>& v, const std::string& x) {
    return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.find(x) != std::string::npos; });
  }
  // Only what a player could touch: on screen, interactable, not under a full-screen ad.
  bool button(const std::string& path, Button*& b) {
    // An empty reason means the button can be pressed and `b` has been set; otherwise the failure
    // is already reported and the caller must not use `b`.
    std::string why = pressableReason(w, path, b);
    if (why.empty()) return true;
    fail("a button a player can press at " + path, why);
    return false;
  }
  // Moving and driving the player: an empty answer means it worked.
  void player(const std::string& target, const std::string& found) {
    if (found.empty()) return;
    fail(target.empty() ? std::string("a player to move") : "a player to move into " + target, found);
  }
  PlayerControl& control() {
    // Created at the first command that needs it and then kept by the runner, so entering, driving
    // and leaving in separate commands share one control.
    if (!r.control_) r.control_ = std::make_unique<PlayerControl>(w);
    return *r.control_;
  }

  void operator()(const Wait& a) { r.playFrames(a.seconds); }

  void operator()(const WaitUntil& a) {
    bool ok = false;
    std::string expected, found;
    switch (a.kind) {
      case WaitKind::Scene:
        ok = waitUntil(a.timeout, [&] { return w.scenes().activeName() == a.what; });
        expected = "scene " + a.what;
        found = "scene " + w.scenes().activeName();
        break;
      case WaitKind::Event:
        // Looks at everything since the last `mark`, so an event that has already fired passes at
        // once. To wait for a new one, a script has to `mark` first.
        ok = waitUntil(a.timeout, [&] { return count(r.seen_->events, a.what) > 0; });
        expected = "event " + a.what;
        found = "none";
        break;
      case WaitKind::Log:
        ok = waitUntil(a.timeout, [&] { return containing(r.seen_->logs, a.what); });
        expected = "a log line containing \"" + a.what + "\"";
        found = "none";
        break;
      case WaitKind::Shown:
        ok = waitUntil(a.timeout, [&] { return r.shown(a.what); });
        expected = "a label showing \"" + a.what + "\"";
        // Described after the wait is over, so the message shows the labels at the moment of
        // failure.
        found = r.describeShown();
        break;
      case WaitKind::Active:
      case WaitKind::Inactive: {
        // A missing object is neither: a misspelt path never passes.
        const bool want = a.kind == WaitKind::Active;
        ok = waitUntil(a.timeout, [&] {
          SceneObject* g = w.findPath(a.what);
          return g && g->activeInScene() == want;
        });
        expected = a.what + (want ? " active" : " inactive");
        // Looked up again because the object may have appeared, gone or changed while frames were
        // played.
        SceneObject* g = w.findPath(a.what);
        found = !g ? "no such object" : g->activeInScene() ? "active" : "inactive";
        break;
      }
    }
    if (!ok) fail(expected + " within " + number(a.timeout) + " s", found);
  }

  void operator()(const Load& a) {
    if (a.buildIndex) {
      w.scenes().load(*a.buildIndex);
    } else {
      w.scenes().load(a.scene);
    }
    // A load that is still pending is carried out here and now, so the next command already meets
    // the new scene without a frame having to be played.
    if (w.scenes().loadPending()) w.startScene(a.buildIndex ? *a.buildIndex : w.scenes().indexOf(a.scene));
  }

  void operator()(const Call& a) {
    std::vector<Component*> found = w.componentsOfClass(a.className);
    // `nth` counts from 1. With two components found, asking for the third fails as "expected 3 of
    // ..., found 2", and the index below is `nth - 1`.
    if (static_cast<int>(found.size()) < a.nth) {
      fail(a.nth == 1 ? "a " + a.className : std::to_string(a.nth) + " of " + a.className, std::to_string(found.size()));
      return;
    }
    std::vector<OpArg> args(a.args.begin(), a.args.end());
    w.callOperation(*found[static_cast<std::size_t>(a.nth - 1)], a.op, args);
  }

  void operator()(const Press& a) {
    Button* b = nullptr;
    if (button(a.path, b)) b->click();
  }

  void operator()(const Hold& a) {
    Button* b = nullptr;
    if (button(a.path, b)) b->pointerDown();
  }

  void operator()(const Release& a) {
    Button* b = nullptr;
    if (button(a.path, b)) b->pointerUp();
  }

  void operator()(const Enter& a) {
    // Only names the goal in a failure line, such as "Name#2"; `enter` itself works from the
    // command.
    std::string target;
    switch (a.by) {
      case EnterBy::Class: target = a.nth ? a.name + "#" + std::to_string(a.nth) : a.name; break;
      case EnterBy::Tag: target = "tag:" + a.name; break;
      case EnterBy::Path: target = "path:" + a.name; break;
    }
    player(target, control().enter(a));
  }

  void operator()(const Leave&) { player("", control().leave()); }

  void operator()(const Drive& a) {
    Refusal refusal = control().drive(a);
    if (!refusal.found.empty()) fail(refusal.expected, refusal.found);
  }

  void operator()(const Teleport& a) { player("", control().teleport(a.position, a.yaw)); }

  void operator()(const Speed& a) { player("", control().speed(a.kmh)); }

  void operator()(const Tilt& a) { w.service<sdk::DeviceTilt>().value = a.value; }

  void operator()(const SetPref& a) {
    std::visit(Overloaded{[&](int v) { w.prefs().setInt(a.key, v); }, [&](float v) { w.prefs().setFloat(a.key, v); },
                          [&](const std::string& v) { w.prefs().setString(a.key, v); }},
               a.value);
  }

  void operator()(const DeletePref& a) { w.prefs().deleteKey(a.key); }

  void operator()(const ClockAdvance& a) { w.clock().advance(a.seconds); }

  void operator()(const ClockSet& a) { w.clock().set(a.time); }

  void operator()(const Network& a) {
    // Anything other than offline or carrier is treated as a local area network.
    sdk::NetworkReachability reach = a.reach == Reachability::Offline ? sdk::NetworkReachability::NotReachable
                                     : a.reach == Reachability::Carrier
                                         ? sdk::NetworkReachability::ReachableViaCarrierDataNetwork
                                         : sdk::NetworkReachability::ReachableViaLocalAreaNetwork;
    w.service<sdk::Reachability>().set(reach);
  }

  void operator()(const App& a) {
    // Under an open full-screen ad the application is paused already, as on the phone: going to
    // the home screen and coming back to the ad change nothing the game sees, and the ad's closing
    // brings its one return to the foreground.
    bool covered = w.service<sdk::AdSimulation>().fullScreenOpen() > 0;
    switch (a.event) {
      case AppEvent::Pause:
        if (!covered) w.applicationPause(true);
        break;
      case AppEvent::Resume:
        if (!covered) w.applicationPause(false);
        break;
      case AppEvent::Quit:
        r.quit();  // the application is gone; the rest of the script does not run
        break;
    }
  }

  void operator()(const AdsFill& a) {
    std::optional<sdk::AdFormat> f;
    // The cast goes by number, so both enums must list the ad formats in the same order. Without a
    // format `f` stays empty, and the setting is passed on with no format named.
    if (a.format) f = static_cast<sdk::AdFormat>(static_cast<int>(*a.format));
    w.service<sdk::AdSimulation>().setFill(f, a.on);
  }

  void operator()(const AdsViewer& a) {
    w.service<sdk::AdSimulation>().setViewer(a.complete ? sdk::Viewer::Complete : sdk::Viewer::Close);
  }

  void operator()(const ExpectScene& a) {
    if (w.scenes().activeName() != a.name) fail("scene " + a.name, "scene " + w.scenes().activeName());
  }

  void operator()(const ExpectPref& a) {
    std::optional<cd::PrefValue> have = w.prefs().peek(a.key);
    // `peek` can come back empty for a key that exists, so `hasKey` tells an unreadable value from
    // an absent one.
    std::string found = have ? prefText(*have) : (w.prefs().hasKey(a.key) ? "an unreadable value" : "absent");
    if (!a.value) {
      // No expected value means the key must be absent, and an unreadable value still counts as
      // present.
      if (w.prefs().hasKey(a.key)) fail(a.key + " absent", found);
      return;
    }
    // The type has to match as well as the value: an int 1 does not satisfy a float 1. Floats may
    // differ by up to 0.0001, ints and strings not at all.
    bool ok = have && std::visit(Overloaded{[&](int v) { return have->type == PrefType::Int && have->i == v; },
                                            [&](float v) {
                                              return have->type == PrefType::Float && std::fabs(have->f - v) <= 1e-4f;
                                            },
                                            [&](const std::string& v) {
                                              return have->type == PrefType::String && have->s == v;
                                            }},
                                 *a.value);
    if (!ok) {
      std::string want = std::visit(Overloaded{[](int v) { return std::to_string(v) + " (int)"; },
                                               [](float v) { return number(v) + " (float)"; },
                                               [](const std::string& v) { return "\"" + v + "\" (string)"; }},
                                    *a.value);
      fail(a.key + " = " + want, found);
    }
  }

  void operator()(const ExpectTimescale& a) {
    if (std::fabs(w.time().timeScale - a.value) > 1e-6f)
      fail("time scale " + number(a.value), "time scale " + number(w.time().timeScale));
  }

  void operator()(const ExpectEvent& a) {
    int n = count(r.seen_->events, a.name);
    // With a count the number must match exactly, so 3 events fail an expected 2; without one a
    // single event is enough.
    if (a.count ? n != *a.count : n == 0)
      fail("event " + a.name + (a.count ? " " + std::to_string(*a.count) + " time(s)" : ""),
           std::to_string(n) + " time(s)");
  }

  void operator()(const ExpectNoEvent& a) {
    int n = count(r.seen_->events, a.name);
    if (n > 0) fail("no event " + a.name, std::to_string(n) + " time(s)");
  }

  void operator()(const ExpectLog& a) {
    if (!containing(r.seen_->logs, a.text)) fail("a log line containing \"" + a.text + "\"", "none");
  }

  void operator()(const ExpectNoLog& a) {
    const std::vector<std::string>& logs = r.seen_->logs;
    int n = static_cast<int>(
        std::count_if(logs.begin(), logs.end(), [&](const std::string& s) { return s.find(a.text) != std::string::npos; }));
    if (n > 0) fail("no log line containing \"" + a.text + "\"", std::to_string(n) + " line(s)");
  }

  void operator()(const ExpectShown& a) {
    bool is = r.shown(a.text);
    if (is != a.shown)
      fail(std::string(a.shown ? "" : "no ") + "label showing \"" + a.text + "\"", a.shown ? r.describeShown() : "one");
  }

  void operator()(const ExpectActive& a) {
    // A missing object fails both `active` and `inactive`, as in `WaitUntil`, so a misspelt path
    // cannot pass.
    SceneObject* g = w.findPath(a.path);
    if (!g) {
      fail(a.path + (a.active ? " active" : " inactive"), "no such object");
    } else if (g->activeInScene() != a.active) {
      fail(a.path + (a.active ? " active" : " inactive"), g->activeInScene() ? "active" : "inactive");
    }
  }

  void operator()(const ExpectNear& a) {
    std::optional<Vector3> at;
    // Default reason for a path that leads nowhere; for "player" it is handed to `position`, which
    // can replace it with its own.
    std::string why = "no such object";
    if (a.path == "player") {
      at = control().position(why);
    } else if (SceneObject* g = w.findPath(a.path)) {
      at = g->transform().position();
    }
    char want[160];
    std::snprintf(want, sizeof want, "%s %s %s m of (%s, %s, %s)", a.path.c_str(), a.near ? "within" : "farther than",
                  number(a.radius).c_str(), number(a.point.x).c_str(), number(a.point.y).c_str(),
                  number(a.point.z).c_str());
    if (!at) {
      fail(want, why);
      return;
    }
    float d = (*at - a.point).magnitude();
    // A distance equal to the radius counts as near: with radius 5 and distance 5, `within` passes
    // and `farther than` fails.
    if (a.near ? d > a.radius : d <= a.radius) {
      char found[160];
      std::snprintf(found, sizeof found, "it at (%.2f, %.2f, %.2f), %.2f m away", at->x, at->y, at->z, d);
      fail(want, found);
    }
  }

  void operator()(const ExpectAds& a) {
    std::string kind(toString(a.kind));
    // Compares the exact kind since the last `mark`, so a "rewarded-interstitial" does not count
    // as "rewarded" here, although the summary adds the two together.
    int n = count(r.seen_->adsOpened, kind);
    if (n != a.count) fail(std::to_string(a.count) + " " + kind + " ad(s)", std::to_string(n));
  }

  void operator()(const Mark&) { r.seen_->clear(); }

  void operator()(const Dump& a) { r.dump(a.path); }

  void operator()(const Say& a) { r.printNote("say", a.text); }
};

// Dereferences `world_`, so `setUp` must have succeeded. Every action type in the command variant
// needs its own overload in `Commands`, or this line does not compile.
void PlayRunner::execute(const Command& c) { std::visit(Commands{*this, c, *world_}, c.action); }

}  // namespace cd
