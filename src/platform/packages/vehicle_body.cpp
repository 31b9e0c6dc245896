#include "platform/packages/vehicle_body.h"

#include "platform/physics_components.h"
#include "platform/world.h"

namespace cd {

float bodySpeedKmh(const Rigidbody* rb) { return rb ? rb->velocity().magnitude() * 3.6f : 0.f; }

float bodyForwardSpeedKmh(const Rigidbody* rb, const Transform& t) {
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

GameObject& vehicleRoot(World& w, const VehicleRootDesc& d) {
  GameObject& root = w.createObject(d.name, d.parent);
  root.setLayer(d.layer);
  root.setTag(d.tag);
  root.transform().setPositionAndRotation(d.position, d.rotation);
  return root;
}

}  // namespace cd
