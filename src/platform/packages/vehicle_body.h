// What every vehicle stand-in reads from its body and its raycast vehicle, and how each builder
// starts its root object.
#pragma once

#include <string>

#include "platform/physics.h"

namespace cd {

class GameObject;
class Rigidbody;
class Transform;
class World;

float bodySpeedKmh(const Rigidbody* rb);
// Along the body's facing; negative backwards.
float bodyForwardSpeedKmh(const Rigidbody* rb, const Transform& t);
bool raycastVehicleGrounded(World& w, VehicleId v);
void destroyRaycastVehicle(World& w, VehicleId& v);

struct VehicleRootDesc {
  const std::string& name;
  GameObject* parent;
  int layer;
  const std::string& tag;
  Vector3 position;
  Quaternion rotation;
};
// The root of a vehicle tree, named, layered, tagged and placed.
GameObject& vehicleRoot(World& w, const VehicleRootDesc& d);

}  // namespace cd
