/*
 * Turns requests to the phone platform into log lines and list entries, and hands back objects
 * that are only a class name and a text. That text is built on from call to call, so a chain of
 * bridge calls reads as one expression. Deferred work goes through the world's post queue, where a
 * timed callback keeps re-posting itself until its due time.
 */
#include "platform/sdk/device.h"

#include <memory>

#include "platform/world.h"

namespace cd::sdk {

namespace {

// Re-posts itself each frame until it is due.
void postWhenDue(World& world, double due, std::shared_ptr<std::function<void()>> fn) {
  // The world is held by reference, so it must outlive the wait. Each re-post copies only the
  // shared pointer, not the callable.
  world.post([&world, due, fn] {
    // The small tolerance keeps rounding in the summed time from costing an extra frame.
    if (world.time().realTime + 1e-9 >= due) {
      (*fn)();
    } else {
      postWhenDue(world, due, fn);
    }
  });
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  // {"a", "b"} gives "a", "b" with the quotes; quotes inside an argument are not escaped.
  for (const std::string& a : args) s += (s.empty() ? "\"" : ", \"") + a + "\"";
  return s;
}

}  // namespace

void postAfterRealSeconds(World& world, double seconds, std::function<void()> fn) {
  postWhenDue(world, world.time().realTime + seconds, std::make_shared<std::function<void()>>(std::move(fn)));
}

const char* toString(NetworkReachability r) {
  switch (r) {
    case NetworkReachability::NotReachable: return "offline";
    case NetworkReachability::ReachableViaCarrierDataNetwork: return "carrier";
    case NetworkReachability::ReachableViaLocalAreaNetwork: return "wifi";
  }
  return "";
}

void PlatformBridge::record(std::string call) {
  world_->log().info("[platform] " + call);
  calls_.push_back(std::move(call));
}

JavaObject PlatformBridge::currentActivity() {
  record("engine.currentActivity");
  return {"android.app.Activity", "currentActivity"};
}

JavaObject PlatformBridge::call(const JavaObject& target, const std::string& method,
                                const std::vector<std::string>& args) {
  record(target.description + "." + method + "(" + joined(args) + ")");
  return {"java.lang.Object", target.description + "." + method + "(" + joined(args) + ")"};
}

JavaObject PlatformBridge::newObject(const std::string& className, const std::vector<std::string>& args) {
  std::string d = "new " + className + "(" + joined(args) + ")";
  record(d);
  JavaObject o{className, d};
  // An intent is described by its first argument, its action, because startActivity compares that
  // text to count Wi-Fi settings requests.
  if (className == "android.content.Intent" && !args.empty()) o.description = args.front();
  return o;
}

void PlatformBridge::runOnUiThread(const JavaObject& activity, std::function<void()> fn) {
  record(activity.description + ".runOnUiThread");
  world_->post(std::move(fn));
}

void PlatformBridge::startActivity(const JavaObject& activity, const JavaObject& intent) {
  record(activity.description + ".startActivity(" + intent.description + ")");
  if (intent.className == "android.content.Intent" && intent.description == "android.settings.WIFI_SETTINGS")
    ++wifiSettingsRequests_;
}

void UrlOpener::open(const std::string& url) {
  world_->log().info("[platform] Application.OpenURL " + url);
  opened_.push_back(url);
}

}  // namespace cd::sdk
