// A world with every operation of the game, its log lines with their levels, and a flat ground.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/physics_components.h"
#include "platform/world.h"
#include "scenes/game.h"

namespace cd {

class PopulationFixture : public ::testing::Test {
 protected:
  PopulationFixture() {
    world.output().addListener([this](const OutputRecord& r) {
      if (r.kind != OutputKind::Log) return;
      (r.level == LogLevel::Warning ? warnings : infos).push_back(r.text);
    });
  }
  void seconds(double s) { world.frames(static_cast<uint64_t>(std::llround(s * world.fps()))); }
  // A ground box on the ground layer whose top is at `top`, 200 metres square.
  SceneObject& ground(float top = 0.f) {
    return world.buildCopy([&](World& w) -> SceneObject& {
      SceneObject& g = w.createObject("Ground");
      g.setLayer(layers::Ground);
      g.transform().setPosition({0, top - 0.5f, 0});
      g.attach<BoxCollider>().size = {200, 1, 200};
      return g;
    });
  }

  std::vector<std::string> infos, warnings;  // before the world, which still reports while it is torn down
  World world{WorldConfig{60, 1, &gameOperations()}};
};

}  // namespace cd
