// The device as the online services see it: network reachability, the bridge to the phone
// platform's own classes, and opening URLs. Nothing is executed on a host: calls are recorded and
// logged, so tests and a reader of the output can see them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cd {
class World;
}

namespace cd::sdk {

// Runs `fn` on the main thread once `seconds` of real time have passed, in a later frame and never
// inside the call that asked, so a paused game (time scale 0) does not hold it.
void postAfterRealSeconds(World& world, double seconds, std::function<void()> fn);

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };
const char* toString(NetworkReachability r);

// The application's own version text, as the store build carries it.
struct AppInfo {
  std::string version;
};

// The device's network; set by the run (`--offline`, the `network` script command).
class Reachability {
 public:
  NetworkReachability get() const { return state_; }
  void set(NetworkReachability r) { state_ = r; }
  bool online() const { return state_ != NetworkReachability::NotReachable; }

 private:
  NetworkReachability state_ = NetworkReachability::ReachableViaLocalAreaNetwork;
};

// An object of the phone platform as the bridge hands it out: its class and how it was reached.
struct JavaObject {
  std::string className;
  std::string description;  // how it was obtained, for the log
};

// The bridge to the phone platform's classes. Every call is recorded and logged; the one with an
// effect a test can observe is starting the Wi-Fi settings activity.
class PlatformBridge {
 public:
  explicit PlatformBridge(World& world) : world_(&world) {}

  // The engine's current activity.
  JavaObject currentActivity();
  // Calls `method` on `target` with text arguments; returns the object it gives back.
  JavaObject call(const JavaObject& target, const std::string& method, const std::vector<std::string>& args = {});
  // A new object of `className` built from text arguments.
  JavaObject newObject(const std::string& className, const std::vector<std::string>& args = {});
  // Runs `fn` on the activity's user-interface thread: later, on the main thread of the simulation.
  void runOnUiThread(const JavaObject& activity, std::function<void()> fn);
  // `activity.startActivity(intent)`.
  void startActivity(const JavaObject& activity, const JavaObject& intent);

  const std::vector<std::string>& calls() const { return calls_; }
  int wifiSettingsRequests() const { return wifiSettingsRequests_; }

 private:
  void record(std::string call);
  World* world_;
  std::vector<std::string> calls_;
  int wifiSettingsRequests_ = 0;
};

// The device's tilt about its long axis as the motion sensor reports it, -1 (left) to 1 (right);
// set by the run (the `tilt` script command).
struct DeviceTilt {
  float value = 0;
};

// What the device reports about itself; set by the run (`--memory`).
struct SystemInfo {
  int systemMemorySize = 6144;  // MB
};

// Opens URLs: logged and recorded, nothing is opened.
class UrlOpener {
 public:
  explicit UrlOpener(World& world) : world_(&world) {}
  void open(const std::string& url);
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  World* world_;
  std::vector<std::string> opened_;
};

}  // namespace cd::sdk
