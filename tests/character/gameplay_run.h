// The gameplay scene in-process, as `--scene GamePlay` starts it (with the ad facade and the music
// player that survive the start-up scenes), with what it reports kept for the checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/game_manager.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "scenes/game.h"

namespace cd::testing {

class GameplayRun : public ::testing::Test {
 protected:
  GameSettings settings;
  std::vector<OutputRecord> records;  // outlives the world, whose teardown still reports
  std::vector<std::string> writes;    // preference keys, one per write
  std::unique_ptr<World> world;
  gameManager* gm = nullptr;

  void start() {
    world = std::make_unique<World>(WorldConfig{60, 1, &gameOperations()});
    world->output().addListener([this](const OutputRecord& r) { records.push_back(r); });
    world->prefs().setWriteObserver([this](const std::string& key, const PrefValue*) { writes.push_back(key); });
    installGame(*world, settings);
    world->withHooksHeld([&] { world->scenes().handOver()(*world); });
    world->startScene(world->scenes().indexOf("GamePlay"));
    world->frames(2);
    gm = gameManager::instance(*world);
    ASSERT_NE(gm, nullptr);
  }
  // The player starts at the car's door, where the get-in button stands in for the abilities.
  void stepAwayFromTheCar() {
    place(character(), {-20, 0, -10});
    seconds(0.3);
  }
  void seconds(double s) { world->frames(static_cast<uint64_t>(std::llround(s * world->fps()))); }
  void place(SceneObject& o, Vector3 at) {
    o.transform().setPosition(at);
    if (auto* rb = o.component<Body>()) rb->setVelocity({});
  }

  SceneObject& character() { return *gm->striderObject; }
  SceneObject& at(const std::string& path) {
    SceneObject* o = world->findPath(path);
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
  bool shown(const std::string& path) {
    SceneObject* o = world->findPath(path);
    return o && o->activeInScene();
  }
  // A tap on the button at `path`; false when no player could tap it.
  bool press(const std::string& path) {
    SceneObject* o = world->findPath(path);
    Button* b = o ? o->component<Button>() : nullptr;
    return b && o->activeInScene() && b->click();
  }

  int interstitialRequests() const { return prefWrites("loadInterstitialAD"); }
  int prefWrites(const std::string& key) const {
    return static_cast<int>(std::count(writes.begin(), writes.end(), key));
  }
  // Rewarded ads (either format) opened full screen.
  int openedRewarded() const {
    int n = 0;
    for (const OutputRecord& r : records) {
      if (r.kind != OutputKind::Ad || r.name != "opened") continue;
      const Field* f = r.field("format");
      std::string format = f ? std::get<std::string>(f->value) : "";
      if (format == "rewarded" || format == "rewarded-interstitial") ++n;
    }
    return n;
  }
  int events(const std::string& name) const {
    int n = 0;
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Event && r.name == name) ++n;
    return n;
  }
};

}  // namespace cd::testing
