// What every vehicle stand-in reads from its body and its raycast vehicle, and how each builder
// starts its root object.
#pragma once

#include <functional>
#include <string>

#include "platform/physics.h"
#include "platform/world.h"

namespace cd {

class SceneObject;
class Body;
class Transform;
class World;

float bodySpeedKmh(const Body* rb);
// Along the body's facing; negative backwards.
float bodyForwardSpeedKmh(const Body* rb, const Transform& t);
bool raycastVehicleGrounded(World& w, VehicleId v);
void destroyRaycastVehicle(World& w, VehicleId& v);

// Places `camera` behind and above `target` along the target's heading, looking at a point
// `lookUp` above the target.
void followFromBehind(Transform& camera, const Transform& target, float distance, float height, float lookUp);

// An on-screen hold control that may not be wired.
inline bool held(const std::function<bool()>& control) { return control && control(); }

// The controller an on-screen control set drives when none is given: the first one enabled.
template <class T>
T* firstEnabled(World& w) {
  for (T* c : w.findAll<T>())
    if (c->activeAndEnabled()) return c;
  return nullptr;
}

struct VehicleRootDesc {
  const std::string& name;
  SceneObject* parent;
  int layer;
  const std::string& tag;
  Vector3 position;
  Quaternion rotation;
};
// The root of a vehicle tree, named, layered, tagged and placed.
SceneObject& vehicleRoot(World& w, const VehicleRootDesc& d);

}  // namespace cd
