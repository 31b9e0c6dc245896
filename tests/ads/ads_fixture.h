// A run of the game in-process with its simulated SDKs, for the ad and online-service tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sdk/ads.h"
#include "platform/sdk/device.h"
#include "platform/world.h"
#include "scenes/game.h"

namespace cd::testing {

class GameRun : public ::testing::Test {
 protected:
  GameSettings settings;
  // Outlives the world, whose teardown still reports (a loading panel that closes asks for its ad).
  std::vector<OutputRecord> records;
  std::unique_ptr<World> world;

  void adsJson(const nlohmann::json& j) {
    std::string error;
    auto s = sdk::parseAdsSettings(j, "test.json", error);
    ASSERT_TRUE(s) << error;
    settings.ads = *s;
  }
  void remoteJson(const nlohmann::json& j, sdk::FetchOutcome outcome = sdk::FetchOutcome::Success) {
    std::string error;
    auto s = sdk::parseRemoteConfig(j, "remote.json", outcome, error);
    ASSERT_TRUE(s) << error;
    settings.remote = *s;
  }

  void makeWorld() {
    world = std::make_unique<World>(WorldConfig{60, 1, &gameOperations()});
    world->output().addListener([this](const OutputRecord& r) { records.push_back(r); });
    installGame(*world, settings);
  }
  // As `--scene NAME`: what survives the start-up scenes, then that scene.
  void startIn(const std::string& scene = "MainMenu") {
    makeWorld();
    world->withHooksHeld([&] { world->scenes().handOver()(*world); });
    world->startScene(world->scenes().indexOf(scene));
  }
  // From build index 0, as a normal run.
  void startFromFirstScene() {
    makeWorld();
    world->startScene(0);
  }

  void play(double realSeconds) {
    auto n = static_cast<uint64_t>(std::llround(realSeconds * world->fps()));
    world->frames(n);
  }

  int ads(const std::string& action, const std::string& format, const std::string& network = "") const {
    int n = 0;
    for (const OutputRecord& r : records) {
      if (r.kind != OutputKind::Ad || r.name != action) continue;
      const Field* f = r.field("format");
      const Field* nw = r.field("network");
      if (f && std::get<std::string>(f->value) == format &&
          (network.empty() || (nw && std::get<std::string>(nw->value) == network)))
        ++n;
    }
    return n;
  }
  // Formats of the `opened` full-screen records, in order.
  std::vector<std::string> openedFormats() const {
    std::vector<std::string> out;
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Ad && r.name == "opened") {
        std::string f = std::get<std::string>(r.field("format")->value);
        if (f != "banner") out.push_back(f);
      }
    return out;
  }
  int logs(const std::string& text, std::optional<LogLevel> level = std::nullopt) const {
    int n = 0;
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Log && r.text == text && (!level || r.level == *level)) ++n;
    return n;
  }
  int logsContaining(const std::string& text) const {
    int n = 0;
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Log && r.text.find(text) != std::string::npos) ++n;
    return n;
  }
  // Real time of the first log line with exactly `text`, or -1.
  double timeOfLog(const std::string& text) const {
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Log && r.text == text) return r.t;
    return -1;
  }
  std::vector<double> timesOfLog(const std::string& text) const {
    std::vector<double> out;
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Log && r.text == text) out.push_back(r.t);
    return out;
  }
};

}  // namespace cd::testing
