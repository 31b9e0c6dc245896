// What the play command moves and drives: the character on foot, else the vehicle in use.
#pragma once

#include <optional>
#include <string>

#include "platform/math.h"
#include "script.h"

namespace cd {

class World;

class PlayerControl {
 public:
  explicit PlayerControl(World& world) : world_(world) {}

  // Each returns empty on success, else what was found instead (for `expected …, found …`).
  std::string enter(const script::Enter& what);
  std::string leave();
  std::string drive(const script::Drive& inputs);
  std::string teleport(Vector3 position, std::optional<float> yaw);
  std::string speed(float kmh);

 private:
  struct Player;
  bool find(Player& p, std::string& why) const;
  void place(Player& p, Vector3 position, std::optional<Quaternion> rotation);

  World& world_;
  std::optional<Vector3> beforeEnter_;
};

}  // namespace cd
