// The helicopter package stand-in: a rigid body held up by rotor lift, its follow camera and its
// on-screen controls (a stick and hold buttons).
#pragma once

#include <functional>
#include <string>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/physics_components.h"

namespace cd {

class World;

class HelicopterController : public Component {
  CD_COMPONENT(HelicopterController)
 public:
  struct Inputs {
    float lift = 0;     // -1 descend .. 1 climb; 0 holds the height
    float forward = 0;  // -1..1
    float turn = 0;     // -1..1, positive right
  };
  Inputs inputs;
  float climbAcceleration = 6.f;   // m/s² at full lift
  float forwardAcceleration = 9.f;
  float turnRate = 70.f;           // degrees per second
  float airDrag = 0.8f;            // per second, on horizontal speed
  float groundClearance = 0.3f;    // how close below the body counts as on the ground

  // The player has left: the controls are dead and the helicopter settles to the ground.
  bool IsPlayerJump = false;
  // Set by the game when the player leaves; on the ground the game's HeliObjectsfalse then runs,
  // on every update until it parks the helicopter.
  bool wasOnGround = false;
  std::function<void()> HeliObjectsfalse;

  bool isGrounded() const { return grounded_; }
  float speed() const;  // km/h

 protected:
  void created() override;
  void enabled() override;
  void physicsStep() override;
  void frame() override;

 private:
  bool probeGround() const;
  Ref<Body> rb_;
  bool grounded_ = false;
  bool hadWasOnGround_ = false;
};

class HelicopterCamera : public Component {
  CD_COMPONENT(HelicopterCamera)
 public:
  Ref<SceneObject> target;
  float distance = 12.f;
  float height = 5.f;

 protected:
  void afterFrame() override;
};

// Reads the game's stick (its direction: x turns, y flies forward) and up/down hold buttons.
class HelicopterControls : public Component {
  CD_COMPONENT(HelicopterControls)
 public:
  std::function<Vector2()> joystick;
  std::function<bool()> up, down;
  Ref<HelicopterController> helicopter;  // the first enabled one when unset

 protected:
  void frame() override;
};

struct HelicopterBlueprint {
  std::string name = "Helicopter";
  Vector3 position{0, 1.3f, 0};
  Quaternion rotation;
  int layer = 0;
  std::string tag = "Helicopter";
  float mass = 1500.f;
  SceneObject* parent = nullptr;
};

// Builds a flyable helicopter (root: Body kept upright, BoxCollider, HelicopterController).
SceneObject& buildHelicopter(World& world, const HelicopterBlueprint& bp);

}  // namespace cd
