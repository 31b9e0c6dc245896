// Small helpers the scene builders share for the world's own objects: solid boxes and placed points.
#pragma once

#include <string>

#include "platform/math.h"
#include "platform/physics_components.h"
#include "platform/world.h"

namespace cd::world_builder {

// A solid box at a world pose, on `layer`.
inline SceneObject& block(World& w, SceneObject& parent, const std::string& name, Vector3 centre, Vector3 size,
                          int layer = layers::Default, Quaternion rotation = {}) {
  SceneObject& o = w.createObject(name, &parent);
  o.setLayer(layer);
  o.transform().setPositionAndRotation(centre, rotation);
  o.attach<BoxCollider>().size = size;
  return o;
}

// An empty object placed at `at`, facing `yaw` degrees about the vertical.
inline SceneObject& point(World& w, SceneObject& parent, const std::string& name, Vector3 at, float yaw) {
  SceneObject& o = w.createObject(name, &parent);
  o.transform().setPositionAndRotation(at, Quaternion::yaw(yaw));
  return o;
}

}  // namespace cd::world_builder
