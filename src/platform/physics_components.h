// Colliders and rigid bodies as components: scene objects own their Bullet objects, and the
// world's physics keeps them in step with the transforms.
//
// Before each step, poses that game code changed are pushed into the physics world (a dynamic
// body that was moved teleports, a kinematic one is driven there and pushes what is in its way);
// after it, dynamic bodies write their poses back and trigger and collision notifications go to
// every component of the objects involved.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/object.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace cd {

class Body;
class World;

// The project's named layers.
namespace layers {
inline constexpr int Default = 0;
inline constexpr int IgnoreRaycast = 2;
inline constexpr int Water = 4;
inline constexpr int UI = 5;
inline constexpr int PlayerBike = 8;
inline constexpr int TorqVehicle = 9;
inline constexpr int Enemy = 10;
inline constexpr int Ground = 11;
inline constexpr int PlayerCar = 13;
// The layer of a name ("Torq_Vehicle", "Enemy", "Water", ...), or -1.
int byName(std::string_view name);
std::string_view name(int layer);
inline constexpr uint32_t mask(int layer) { return 1u << layer; }
}  // namespace layers

// A setting of a collider or body: it reads as its value, and a new value reaches the physics
// world before the next step (the owner's object is noted as changed).
template <class T>
class PhysicsSetting {
 public:
  PhysicsSetting(const Component* owner, T value) : owner_(owner), value_(value) {}
  PhysicsSetting(const PhysicsSetting&) = delete;
  PhysicsSetting& operator=(const PhysicsSetting& other) { return *this = other.value_; }
  PhysicsSetting& operator=(const T& value) {
    value_ = value;
    owner_->noteChange();
    return *this;
  }
  operator const T&() const { return value_; }  // NOLINT: implicit, reads as the value
  const T& get() const { return value_; }
  const T* operator->() const { return &value_; }

 private:
  const Component* owner_;
  T value_;
};

class Collider : public Component {
 public:
  PhysicsSetting<bool> isTrigger{this, false};
  PhysicsSetting<Vector3> center{this, {}};

  Body* attachedBody() const;
  ColliderId id() const { return id_; }
  Bounds bounds() const;

 protected:
  void enabled() override;
  void disabled() override;
  void destroyed() override;
  void objectChanged() override;
  virtual ColliderDesc describe() const = 0;
  // What the shape is made from besides the centre and the world scale: size, radius, height.
  virtual std::array<float, 3> shapeFields() const { return {}; }

 private:
  friend class Physics;
  friend class Body;
  void create();
  void release();
  // Fields set after the collider was made (size, centre, trigger, layer) rebuild it.
  bool needsRebuild();
  void refresh();
  ColliderDesc currentDesc() const;
  Pose poseRelativeTo(const Body* body) const;
  ColliderId id_;
  Ref<Body> body_;
  Pose lastPose_;  // world pose last given to a static collider
  ColliderDesc made_;  // what it was made from
  // The inputs of made_ as they were last checked: unchanged inputs need no new description.
  struct Inputs {
    std::array<float, 3> fields;
    Vector3 center;
    bool trigger;
    int layer;
    uint32_t rescales;
    bool operator==(const Inputs&) const = default;
  };
  Inputs inputs() const;
  std::optional<Inputs> checked_;
  bool isMesh_ = false;
};

class BoxCollider : public Collider {
  CD_COMPONENT(BoxCollider)
 public:
  PhysicsSetting<Vector3> size{this, Vector3::one()};

 protected:
  ColliderDesc describe() const override;
  std::array<float, 3> shapeFields() const override { return {size->x, size->y, size->z}; }
};

class SphereCollider : public Collider {
  CD_COMPONENT(SphereCollider)
 public:
  PhysicsSetting<float> radius{this, 0.5f};

 protected:
  ColliderDesc describe() const override;
  std::array<float, 3> shapeFields() const override { return {radius, 0, 0}; }
};

class CapsuleCollider : public Collider {
  CD_COMPONENT(CapsuleCollider)
 public:
  PhysicsSetting<float> radius{this, 0.5f};
  PhysicsSetting<float> height{this, 2.f};

 protected:
  ColliderDesc describe() const override;
  std::array<float, 3> shapeFields() const override { return {radius, height, 0}; }
};

// A static ground made of triangles (terrain, roads).
class MeshCollider : public Collider {
  CD_COMPONENT(MeshCollider)
 public:
  std::vector<Vector3> vertices;
  std::vector<uint32_t> indices;

 protected:
  ColliderDesc describe() const override { return {}; }
};

struct Collision {
  Collider* collider = nullptr;  // the other collider
  SceneObject* sceneObject = nullptr;
  Body* body = nullptr;  // the other's body, if any
  Vector3 relativeVelocity;        // this side's velocity minus the other's, at the contact
  Vector3 point;
  Vector3 normal;                  // pointing toward this side
};

class Body : public Component {
  CD_COMPONENT(Body)
 public:
  // Settings: written before the body exists they make it; written later they reach it before the
  // next step (the setters apply them at once).
  PhysicsSetting<float> mass{this, 1.f};
  PhysicsSetting<float> drag{this, 0.f};
  PhysicsSetting<float> angularDrag{this, 0.05f};
  PhysicsSetting<bool> isKinematic{this, false};
  PhysicsSetting<bool> useGravity{this, true};
  PhysicsSetting<Freeze> constraints{this, {}};

  void setMass(float m);
  void setDrag(float d);
  void setAngularDrag(float d);
  void setKinematic(bool k);
  void setUseGravity(bool g);
  void setConstraints(Freeze f);

  Vector3 velocity() const;
  void setVelocity(Vector3 v);
  Vector3 angularVelocity() const;
  void setAngularVelocity(Vector3 v);
  void addForce(Vector3 f, ForceMode mode = ForceMode::Force);
  void addRelativeForce(Vector3 f, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(Vector3 f, Vector3 point, ForceMode mode = ForceMode::Force);
  void addTorque(Vector3 t, ForceMode mode = ForceMode::Force);
  void addExplosionForce(float force, Vector3 centre, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);
  void movePosition(Vector3 p);
  void moveRotation(Quaternion r);
  void wakeUp();
  bool isSleeping() const;
  Bounds bounds() const;

  BodyId id() const { return id_; }
  // Creates the body now if it does not exist yet (colliders attach to it).
  BodyId ensureBody();
  // Applies settings written to the fields since the body was made.
  void refresh();

 protected:
  void enabled() override;
  void disabled() override;
  void destroyed() override;
  void objectChanged() override;

 private:
  friend class Physics;
  BodyId id_;
  Pose lastPose_;  // pose last exchanged with the physics world
  struct Settings {
    float mass, drag, angularDrag;
    bool isKinematic, useGravity;
    Freeze constraints;
    bool operator==(const Settings&) const = default;
  } applied_{};
  Settings settings() const { return {mass, drag, angularDrag, isKinematic, useGravity, constraints}; }
  bool settingsChanged() const { return settings() != applied_; }
};

struct RaycastInfo {
  Collider* collider = nullptr;
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  SceneObject& sceneObject() const { return collider->sceneObject(); }
  Transform& transform() const { return collider->transform(); }
};

// The world's physics: one per simulation, made on first use.
class Physics {
 public:
  explicit Physics(World& world);
  static Physics& of(World& world) { return world.service<Physics>(); }

  PhysicsWorld& engine() { return engine_; }

  std::optional<RaycastInfo> raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                                     uint32_t layerMask = kDefaultRaycastLayers,
                                     TriggerQuery triggers = TriggerQuery::Ignore);
  std::vector<RaycastInfo> raycastAll(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                                      uint32_t layerMask = kDefaultRaycastLayers,
                                      TriggerQuery triggers = TriggerQuery::Ignore);
  std::vector<Collider*> overlapSphere(Vector3 centre, float radius, uint32_t layerMask = kAllLayers,
                                       TriggerQuery triggers = TriggerQuery::Collide);
  void ignoreLayerCollision(int a, int b, bool ignore = true) { engine_.setLayerCollision(a, b, !ignore); }

  Collider* colliderOf(ColliderId id) const;

 private:
  friend class Collider;
  friend class Body;
  void step(float dt);
  void applyChanges();
  void pullPoses();
  void deliver(const std::vector<ContactEvent>& events);

  World& world_;
  PhysicsWorld engine_;
  std::unordered_map<uint32_t, Ref<Collider>> colliders_;
  std::unordered_map<uint32_t, Ref<Body>> bodyById_;
  std::vector<Ref<SceneObject>> changed_;  // scratch: the objects changed since the last step
};

}  // namespace cd
