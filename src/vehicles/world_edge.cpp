/*
 * After each frame, tests the character, the controlled vehicle and the player's car against a
 * square area with a floor, and puts whichever got out back on the closest road. Roads are read as
 * closed loops, so the last point of each joins its first.
 */
#include "vehicles/world_edge.h"

#include <cmath>

#include "gameplay/game_manager.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"

namespace cd {

namespace {

Vector3 nearestOnSegment(Vector3 p, Vector3 a, Vector3 b) {
  Vector3 ab = b - a;
  float len2 = ab.sqrMagnitude();
  // Coinciding ends give len2 0, so t stays 0 instead of dividing by zero. Clamping keeps the
  // result between the ends: from x = 0 to x = 10, a point at x = 14 gives 1.4, cut to 1.
  float t = len2 > 0 ? std::clamp(Vector3::dot(p - a, ab) / len2, 0.f, 1.f) : 0.f;
  return a + ab * t;
}

}  // namespace

bool WorldEdge::isOutside(Vector3 p) const {
  // With the defaults the reach is 300 + 25: 325 m from the centre along x or z is still inside,
  // 326 m is out.
  float reach = halfSize + outsideMargin;
  return p.y < floorHeight || std::fabs(p.x - centre.x) > reach || std::fabs(p.z - centre.z) > reach;
}

Vector3 WorldEdge::nearestRoadPoint(Vector3 p) const {
  Vector3 flat{p.x, 0, p.z};
  Vector3 best = centre;
  float bestDistance = INFINITY;
  for (const std::vector<Vector3>& loop : roads)
    for (std::size_t i = 0; i < loop.size(); ++i) {
      Vector3 q = nearestOnSegment(flat, loop[i], loop[(i + 1) % loop.size()]);
      // Height is left out of the comparison, but `best` keeps the road's own height for the lift.
      float d = Vector3::distance(flat, {q.x, 0, q.z});
      if (d < bestDistance) {
        bestDistance = d;
        best = q;
      }
    }
  return best;
}

void WorldEdge::bringBack(SceneObject& o) {
  Vector3 to = nearestRoadPoint(o.transform().position()) + Vector3::up() * kLift;
  Quaternion heading = Quaternion::yaw(o.transform().eulerAngles().y);
  world().log().info(o.name() + " left the world: back on the road");
  if (auto* car = o.component<Torq_CarController>()) {
    // Cars are moved by this call alone; the pose and velocity writes below are for everything
    // else.
    Torq_Transport(*car, to, heading);
    return;
  }
  o.transform().setPositionAndRotation(to, heading);
  // Whatever it carried in its fall would wreck it on the road.
  if (Body* rb = o.component<Body>()) {
    rb->setVelocity({});
    rb->setAngularVelocity({});
  }
}

void WorldEdge::afterFrame() {
  gameManager* gm = gameManager::instance(world());
  if (!gm) return;
  for (const Ref<SceneObject>& r : {gm->striderObject, gm->inControllCar, gm->playerCar})
    if (SceneObject* o = r.get(); o && o->activeInScene() && isOutside(o->transform().position())) bringBack(*o);
}

}  // namespace cd
