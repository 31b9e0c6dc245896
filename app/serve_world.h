// What a page of `citydrive serve` draws of the world in 3D: every object with a shape (its
// colliders, or the box its renderer draws) once, then each frame what moved, what showed or hid,
// the active camera and the sky. Runs on the game's thread; reads the world and never changes it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/handle.h"

namespace cd {

class SceneObject;
class World;

namespace serve {

class WorldView {
 public:
  explicit WorldView(World& world) : world_(world) {}

  // The next update sends everything afresh.
  void reset();
  // A `world` message into `out` at a scene load, and this frame's changes into `frame`: the
  // objects that came and went ("added", "removed"; the set is re-read twice a second), "poses",
  // "shown", the wheels' "spins", the "wrecked" vehicles, "cam" and "sky".
  void update(std::vector<std::string>& out, nlohmann::json& frame);

 private:
  struct Pose {
    double p[3] = {}, q[4] = {}, s[3] = {};
    bool operator==(const Pose&) const = default;
  };
  struct Drawn {
    Ref<SceneObject> object;
    Ref<SceneObject> anchor;  // the nearest drawn ancestor, whose pose this one's is relative to
    Pose pose;
    bool shown = false;
    double spin = 0, spinSent = 0;  // a wheel's turn about its axle, radians
    bool wrecked = false;
  };
  // The pose in the world, or relative to `anchor` when there is one.
  Pose poseOf(const SceneObject& o, const SceneObject* anchor) const;
  bool shownNow(const SceneObject& o) const;
  nlohmann::json describe(const SceneObject& o, const SceneObject* anchor) const;

  World& world_;
  std::string scene_;
  std::map<uint64_t, Drawn> drawn_;
  std::string camSent_, skySent_;
  uint64_t nextScan_ = 0;
};

}  // namespace serve
}  // namespace cd
