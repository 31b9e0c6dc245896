// A world with the scene utilities' operations, run by the second, and its log lines.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/world.h"
#include "world/scene_utilities.h"

namespace cd {

class SceneFixture : public ::testing::Test {
 protected:
  explicit SceneFixture(int fps = 60) : world(WorldConfig{fps, 1, &ops}) {
    world.output().addListener([this](const OutputRecord& r) {
      if (r.kind == OutputKind::Log) logs.push_back(r.text);
    });
  }
  static OperationRegistry makeOps() {
    OperationRegistry o;
    registerSceneUtilityOperations(o);
    return o;
  }
  // Runs frames for `s` seconds of real time.
  void seconds(double s) { world.frames(static_cast<uint64_t>(std::llround(s * world.fps()))); }

  OperationRegistry ops = makeOps();
  World world;
  std::vector<std::string> logs;
};

}  // namespace cd
