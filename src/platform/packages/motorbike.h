// The motorbike package stand-in: a two-wheeled raycast vehicle kept upright by a stabiliser, its
// follow camera and its on-screen controls. The controller sits on the bike's root, which carries
// the Body and the collider.
#pragma once

#include <functional>
#include <string>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/physics_components.h"
#include "platform/physics.h"

namespace cd {

class World;

// What the bike looks like: its material, by name.
class MotorbikeRenderer : public Component {
  CD_COMPONENT(MotorbikeRenderer)
 public:
  std::string material;
};

class MotorbikeController : public Component {
  CD_COMPONENT(MotorbikeController)
 public:
  struct Inputs {
    float throttle = 0, brake = 0, steer = 0;  // 0..1, steer -1..1 (positive right)
  };
  Inputs inputs;
  float engineForce = 1800.f;  // N at the rear wheel
  float brakeForce = 2500.f;   // N over both wheels
  float maxSpeed = 160.f;      // km/h
  float maxSteerAngle = 25.f;
  float uprightStrength = 10.f;  // how hard the stabiliser rights the bike, per second
  // With the throttle released the engine holds the bike back as a car's does: per second, this
  // fraction of its speed.
  float engineBraking = 0.1f;
  Ref<MotorbikeRenderer> bikeRenderer;
  // The game's get-off button: shown exactly while the bike is on the ground.
  Ref<SceneObject> getOffButton;

  float speed() const;  // km/h
  float forwardSpeed() const;
  bool isGrounded() const;
  float lean() const { return lean_; }  // degrees, into the turn (visual)
  VehicleId vehicleId() const { return vehicle_; }

 protected:
  void created() override;
  void enabled() override;
  void disabled() override;
  void physicsStep() override;
  void frame() override;
  void destroyed() override;

 private:
  void build();
  Ref<Body> rb_;
  VehicleId vehicle_;
  float steer_ = 0, lean_ = 0;
};

// Follows its target from behind and above.
class MotorbikeCamera : public Component {
  CD_COMPONENT(MotorbikeCamera)
 public:
  Ref<SceneObject> target;
  float distance = 4.5f;
  float height = 1.8f;

 protected:
  void afterFrame() override;
};

// Reads the game's hold buttons each frame and drives the bike. Each reader returns whether its
// button is held; an unset reader counts as not held.
class MotorbikeControls : public Component {
  CD_COMPONENT(MotorbikeControls)
 public:
  std::function<bool()> accelerate, brake, left, right;
  Ref<MotorbikeController> bike;  // the first enabled bike when unset

 protected:
  void frame() override;
};

struct MotorbikeBlueprint {
  std::string name = "Motorbike";
  Vector3 position{0, 1, 0};
  Quaternion rotation;
  int layer = 8;  // the player's bike
  std::string tag = "Untagged";
  float mass = 220.f;
  std::string material = "bike_default";
  SceneObject* parent = nullptr;
};

// Builds a rideable motorbike (root: Body, BoxCollider, MotorbikeController; a renderer child).
SceneObject& buildMotorbike(World& world, const MotorbikeBlueprint& bp);

}  // namespace cd
