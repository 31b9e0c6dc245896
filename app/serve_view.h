// What a page of `citydrive serve` shows of a world, and how its input reaches the game. Runs on the
// game's thread, between frames. The view reads the world and never changes it; input reaches the
// game only as a player's touch would (through `touch.h` and `PlayerControl`, as `play` does).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/handle.h"
#include "platform/math.h"
#include "serve_input.h"
#include "serve_world.h"

namespace cd {

class PlayerControl;
class SceneObject;
class World;

namespace serve {

class ScreenView {
 public:
  explicit ScreenView(World& world);
  ~ScreenView();

  // The next update sends everything afresh (a page connected).
  void reset();
  // This frame's messages for the page, as JSON texts: the layout when the screen's elements
  // changed, the plan and the 3D world when the world's shapes changed, then what changed since
  // the last one.
  std::vector<std::string> update();

  // A player's input. Touches on what a player could not touch are ignored, as the screen ignores
  // them; keys press what the player could press at the time. The next frame's message counts
  // the inputs applied before it ("in"), so that the page can time how soon the game saw them.
  void apply(const PageInput& input);
  // Runs every frame: held keys keep driving whatever the player is in.
  void holdKeys();
  // Lets go of everything held (the page went away).
  void releaseAll();

 private:
  struct Node;
  struct NodeState;
  struct Mark;
  void collect(std::vector<Node>& nodes) const;
  // The plan's marks that moved, came or went, into `frame`.
  void markBodies(nlohmann::json& frame);
  SceneObject* object(uint64_t id) const;
  void touch(const TouchInput& t);
  void drag(const DragInput& d);
  void key(const KeyInput& k);
  void driveByKeys();
  // Taps the first button a player can press whose object's name `matches`.
  void pressFirst(bool (*matches)(const std::string& name));

  World& world_;
  std::unique_ptr<PlayerControl> control_;
  WorldView world3d_;
  std::string layoutKey_;
  std::map<uint64_t, Ref<SceneObject>> objects_;  // the layout's elements, by id
  std::map<uint64_t, NodeState> sent_;
  std::map<uint64_t, Mark> marks_;
  std::string planKey_;
  std::string adsSent_, bannersSent_;
  bool sentAds_ = false;
  float timeScaleSent_ = -1;
  bool keys_[6] = {};
  bool keysHeld_ = false;
  int applied_ = 0;  // inputs since the last frame's message
  float tilt_ = 0;  // the phone's tilt as the page last read it
  Ref<SceneObject> dragging_;
  Vector2 dragLast_;  // where the dragging finger stands from where it went down
};

}  // namespace serve
}  // namespace cd
