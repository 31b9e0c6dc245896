// The edge of the world: the player (the character on foot, or the vehicle it drives, the
// helicopter too) and the player's own car never leave it. Past the ground's edge or below the
// world's floor, the one that left is put back on the nearest road by the reset's rules.
#pragma once

#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class WorldEdge : public Component {
  CD_COMPONENT(WorldEdge)
 public:
  static constexpr float kLift = 3;  // as the reset: set down from 3 m above the road

  Vector3 centre;              // of the ground
  float halfSize = 300;        // half the ground's side, metres
  float outsideMargin = 25;    // how far past the edge (flying, or falling) counts as out
  float floorHeight = -20;     // below this the world has been left, wherever
  std::vector<std::vector<Vector3>> roads;  // closed loops of road points

  bool isOutside(Vector3 p) const;
  // The road point nearest to `p` (the centre when there are no roads).
  Vector3 nearestRoadPoint(Vector3 p) const;
  // Puts `o` back on the nearest road: 3 m above it, on its heading alone, at rest.
  void bringBack(SceneObject& o);

 protected:
  void afterFrame() override;
};

}  // namespace cd
