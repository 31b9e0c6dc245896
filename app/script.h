// Play scripts: the text a person or a test writes to drive `citydrive play`, parsed whole before
// anything runs, so a bad line stops the run with `SCRIPT:LINE: problem` and nothing half-done.
// The runner executes the commands one by one; each carries its line for failure messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/math.h"
#include "platform/wall_clock.h"

namespace cd::script {

// A `call` argument keeps the type it was written with: 3 is an int, 3.0 a float, "3" a text.
using Arg = std::variant<int, float, bool, std::string>;
// A preference value as the store holds it.
using PrefValue = std::variant<int, float, std::string>;

enum class WaitKind { Scene, Event, Log, Shown, Active, Inactive };
enum class DriveInput { Throttle, Brake, Steer, Nitro, Handbrake };
enum class Reachability { Offline, Wifi, Carrier };
enum class AppEvent { Pause, Resume, Quit };
// Ad formats of `ads fill FORMAT`; `expect ads KIND` takes all but Banner.
enum class AdFormat { Banner, Interstitial, Rewarded, RewardedInterstitial, AppOpen };

// The words the script uses for them, for messages.
std::string_view toString(WaitKind);
std::string_view toString(DriveInput);
std::string_view toString(Reachability);
std::string_view toString(AppEvent);
std::string_view toString(AdFormat);

struct Wait {
  double seconds;
};
struct WaitUntil {
  WaitKind kind;
  std::string what;  // scene or event name, text, or path
  double timeout = 60;
};
struct Load {
  std::string scene;              // as written
  std::optional<int> buildIndex;  // set when the word is all digits
};
struct Call {
  std::string className;
  int nth = 1;  // CLASS#N.OP, from 1
  std::string op;
  std::vector<Arg> args;
};
struct Press {
  std::string path;
};
struct Hold {
  std::string path;
};
struct Release {
  std::string path;
};
// What `enter` moves the player into: the first active component of a class, the N-th component
// of a class (counted as `call` counts), the first active object with a tag, or the object at a path.
enum class EnterBy { Class, Tag, Path };
struct Enter {
  EnterBy by = EnterBy::Class;
  std::string name;  // class name, the tag after `tag:`, or the path after `path:`
  int nth = 0;       // CLASS#N, from 1; 0 for the first active one
};
struct Leave {};
struct DriveSetting {
  DriveInput input;
  float value;  // throttle and steer -1..1, brake 0..1, nitro and handbrake 0 or 1
};
struct Drive {
  std::vector<DriveSetting> settings;  // in the order written, each input at most once
};
struct Teleport {
  Vector3 position;
  std::optional<float> yaw;  // degrees; none keeps the facing
};
struct Speed {
  float kmh;
};
// The device's tilt, -1 (left) to 1 (right).
struct Tilt {
  float value;
};
struct SetPref {
  std::string key;
  PrefValue value;
};
struct DeletePref {
  std::string key;
};
struct ClockAdvance {
  double seconds;
};
struct ClockSet {
  std::string text;  // as written
  IsoDateTime time;
};
struct Network {
  Reachability reach;
};
struct App {
  AppEvent event;
};
struct AdsFill {
  std::optional<AdFormat> format;  // none: every format
  bool on;
};
struct AdsViewer {
  bool complete;  // false: the viewer closes the ad early
};
struct ExpectScene {
  std::string name;
};
struct ExpectPref {
  std::string key;
  std::optional<PrefValue> value;  // none: the key must be absent
};
struct ExpectTimescale {
  float value;
};
struct ExpectEvent {
  std::string name;
  std::optional<int> count;  // exactly this many, when given
};
struct ExpectNoEvent {
  std::string name;
};
struct ExpectLog {
  std::string text;
};
struct ExpectNoLog {
  std::string text;
};
struct ExpectShown {
  std::string text;
  bool shown;  // false: `expect not-shown`
};
struct ExpectActive {
  std::string path;
  bool active;  // false: `expect inactive`
};
// Where an object is: within `radius` of `point` (`near`), or farther (`far`).
struct ExpectNear {
  std::string path;  // `player`: the player as `teleport` means it
  Vector3 point;
  float radius;
  bool near;
};
struct ExpectAds {
  AdFormat kind;  // never Banner
  int count;
};
struct Mark {};
struct Dump {
  std::string path;  // empty: the whole tree
};
// Narration line of the built-in tour.
struct Say {
  std::string text;
};

using Action = std::variant<Wait, WaitUntil, Load, Call, Press, Hold, Release, Enter, Leave, Drive, Teleport, Speed,
                            Tilt, SetPref, DeletePref, ClockAdvance, ClockSet, Network, App, AdsFill, AdsViewer, ExpectScene,
                            ExpectPref, ExpectTimescale, ExpectEvent, ExpectNoEvent, ExpectLog, ExpectNoLog,
                            ExpectShown, ExpectActive, ExpectNear, ExpectAds, Mark, Dump, Say>;

struct Command {
  int line = 0;        // from 1
  std::string source;  // the command as written, without comment and surrounding blanks
  Action action;
};

struct ParsedScript {
  std::string name;  // the script path as given, for `NAME:LINE:` messages
  std::vector<Command> commands;
  std::string error;  // the one-line rejection, `NAME:LINE: problem`; empty when the script is good

  bool ok() const { return error.empty(); }
};

// `name` is what messages call the script (its path as given).
ParsedScript parseScript(std::string_view text, std::string_view name);
// A file that cannot be read gives `PATH: cannot read: reason`.
ParsedScript parseScriptFile(const std::string& path);

// An argument as a script would write it: 3, 2.5, true, "text" (quoted, with escapes).
std::string formatArg(const Arg& arg);
std::string formatPrefValue(const PrefValue& value);

}  // namespace cd::script
