// Small world-life components: a one-use boost zone on the road, an object going back and forth
// between two points, and one that turns to face the player's car when the car is far from it.
#pragma once

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class Collider;
class Torq_UIController;

class NoseTriggerZone : public Component {
  CD_COMPONENT(NoseTriggerZone)
 public:
  static constexpr float kBoostFieldOfView = 90.f;
  static constexpr float kNormalFieldOfView = 50.f;

  Ref<Torq_UIController> torq_UIController;  // the vehicle control button held down inside
  Template effect;                           // the full-screen effect
  Ref<SceneObject> particleParent;           // its UI parent

  void triggerEntered(Collider& other) override;
  void triggerExited(Collider& other) override;
};

class MovePlayer : public Component {
  CD_COMPONENT(MovePlayer)
 public:
  Ref<SceneObject> pointA, pointB;
  float speed = 2;
  float rotationSpeed = 5;
  Ref<SceneObject> targetPoint;

 protected:
  void firstFrame() override;
  void frame() override;
};

class playerLook : public Component {
  CD_COMPONENT(playerLook)
 public:
  Ref<SceneObject> playerObject;
  float stoppingDistance = 20;
  bool distance = false;  // within stoppingDistance

 protected:
  void frame() override;
};

}  // namespace cd
