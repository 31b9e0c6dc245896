/*
 * Small helpers that vehicle code shares: speeds in km/h, the ground test and teardown of a
 * raycast vehicle, a chase camera, and the set-up of a root object. They keep no state, and the
 * raycast vehicle calls fetch the engine from the world each time.
 */
#include "platform/packages/vehicle_body.h"

#include "platform/physics_components.h"
#include "platform/world.h"

namespace cd {

float bodySpeedKmh(const Body* rb) { return rb ? rb->velocity().magnitude() * 3.6f : 0.f; }

float bodyForwardSpeedKmh(const Body* rb, const Transform& t) {
  return rb ? Vector3::dot(rb->velocity(), t.forward()) * 3.6f : 0.f;
}

bool raycastVehicleGrounded(World& w, VehicleId v) {
  PhysicsWorld& e = Physics::of(w).engine();
  return v && e.contains(v) && e.anyWheelGrounded(v);
}

void destroyRaycastVehicle(World& w, VehicleId& v) {
  if (!v) return;
  PhysicsWorld& e = Physics::of(w).engine();
  if (e.contains(v)) e.destroyVehicle(v);
  v = {};
}

void followFromBehind(Transform& camera, const Transform& target, float distance, float height, float lookUp) {
  Vector3 f = target.forward();
  Vector3 flat = Vector3{f.x, 0, f.z}.normalized();
  // A target pointing straight up or down has no heading once y is dropped, so world forward
  // stands in for it.
  if (flat.sqrMagnitude() == 0) flat = Vector3::forward();
  Vector3 p = target.position();
  camera.setPosition(p - flat * distance + Vector3::up() * height);
  camera.lookAt(p + Vector3::up() * lookUp);
}

SceneObject& vehicleRoot(World& w, const VehicleRootDesc& d) {
  SceneObject& root = w.createObject(d.name, d.parent);
  root.setLayer(d.layer);
  root.setTag(d.tag);
  root.transform().setPositionAndRotation(d.position, d.rotation);
  return root;
}

}  // namespace cd
