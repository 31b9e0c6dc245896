// Flat colliders in the plane of their objects (x, y; rotation about z), for UI-like mechanisms
// such as a prize wheel: segments with trigger areas and pegs that tick against a pointer.
//
// The 2D world detects and reports; it does not push anything apart. Bodies follow their
// transforms (moved by game code or tweens), and a collider only meets another when at least one
// of the two has a body. After each fixed step it reports trigger enter and exit, and collision
// enter with the relative velocity of the two at that moment, like the 3D world.
#pragma once

#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"

namespace cd {

class Body2D;
class World;

class Collider2D : public Component {
 public:
  bool isTrigger = false;
  Vector2 offset;

  Body2D* attachedBody() const;
  // Velocity of the collider's centre over the last step, in world units per second.
  Vector2 velocity() const { return velocity_; }

 protected:
  void enabled() override;
  void disabled() override;

 private:
  friend class Physics2D;
  friend class CircleCollider2D;
  friend class BoxCollider2D;
  struct Shape {
    Vector2 centre;
    Vector2 axisX, axisY;  // unit axes of a box
    Vector2 half;          // box half extents along its axes
    float radius = 0;      // circle when > 0
  };
  virtual Shape shape() const = 0;
  Vector2 centreNow() const;
  Vector2 lastCentre_;
  Vector2 velocity_;
  bool placed_ = false;
};

class CircleCollider2D : public Collider2D {
  CD_COMPONENT(CircleCollider2D)
 public:
  float radius = 0.5f;

 private:
  Shape shape() const override;
};

class BoxCollider2D : public Collider2D {
  CD_COMPONENT(BoxCollider2D)
 public:
  Vector2 size{1, 1};

 private:
  Shape shape() const override;
};

// Marks an object (and the colliders below it) as a body the 2D world watches.
class Body2D : public Component {
  CD_COMPONENT(Body2D)
 public:
  bool isKinematic = true;
};

struct Collision2D {
  Collider2D* collider = nullptr;  // the other collider
  SceneObject* sceneObject = nullptr;
  Body2D* body = nullptr;
  Vector2 relativeVelocity;  // this side's velocity minus the other's
};

class Physics2D {
 public:
  explicit Physics2D(World& world);
  static Physics2D& of(World& world);

  // Whether two colliders overlap now.
  static bool overlaps(const Collider2D& a, const Collider2D& b);

 private:
  friend class Collider2D;
  struct Pair {
    Ref<Collider2D> a, b;
    bool trigger;
  };
  void step(float dt);

  World& world_;
  std::vector<Ref<Collider2D>> colliders_;
  std::vector<Pair> touching_;
};

}  // namespace cd
