// A run of the game in-process for the front-end tests: scene loads, buttons by path and waits.
#pragma once

#include <functional>
#include <string>

#include "ads/ads_fixture.h"
#include "platform/preferences.h"
#include "platform/ui.h"

namespace cd::testing {

class FrontEnd : public GameRun {
 protected:
  int loads(const std::string& scene) const {
    int n = 0;
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Scene && r.name == scene) ++n;
    return n;
  }
  double loadTime(const std::string& scene) const {
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Scene && r.name == scene) return r.t;
    return -1;
  }
  int events(const std::string& name) const {
    int n = 0;
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Event && r.name == name) ++n;
    return n;
  }
  // Plays frame by frame until `done`; the real time it held at, or -1 after `limit` seconds.
  double playUntil(const std::function<bool()>& done, double limit = 30) {
    auto frames = static_cast<uint64_t>(limit * world->fps());
    for (uint64_t i = 0; i <= frames; ++i) {
      if (done()) return world->time().realTime;
      world->frame();
    }
    return -1;
  }
  bool reach(const std::string& scene, double limit = 30) {
    return playUntil([&] { return world->scenes().activeName() == scene; }, limit) >= 0;
  }
  // Clicks the button at `path`, as a tap would; fails the test when it cannot be clicked.
  void press(const std::string& path) {
    SceneObject* o = world->findPath(path);
    ASSERT_NE(o, nullptr) << path;
    Button* b = o->component<Button>();
    ASSERT_NE(b, nullptr) << path;
    ASSERT_TRUE(b->click()) << path << " is not clickable";
  }
  bool active(const std::string& path) const {
    SceneObject* o = world->findPath(path);
    return o && o->activeInScene();
  }
  int pref(std::string_view key, int def = -1) const { return world->prefs().getInt(std::string(key), def); }
  void setPref(std::string_view key, int v) { world->prefs().setInt(std::string(key), v); }
  // Starts a fresh run in `scene` past the start-up scenes and lets its components start.
  void openScene(const std::string& scene) {
    startIn(scene);
    play(0.1);
  }
  // Moves the running game on to `scene` directly, keeping its store and survivors.
  void goTo(const std::string& scene) {
    world->scenes().load(scene);
    play(0.1);
  }
};

}  // namespace cd::testing
