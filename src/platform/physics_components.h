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

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vector3 center;

  Body* attachedRigidbody() const;
  ColliderId id() const { return id_; }
  Bounds bounds() const;

 protected:
  void enabled() override;
  void disabled() override;
  void destroyed() override;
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
  uint32_t seenMoves_ = ~0u;  // the transform's move count when the pose was last compared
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
  Vector3 size = Vector3::one();

 protected:
  ColliderDesc describe() const override;
  std::array<float, 3> shapeFields() const override { return {size.x, size.y, size.z}; }
};

class SphereCollider : public Collider {
  CD_COMPONENT(SphereCollider)
 public:
  float radius = 0.5f;

 protected:
  ColliderDesc describe() const override;
  std::array<float, 3> shapeFields() const override { return {radius, 0, 0}; }
};

class CapsuleCollider : public Collider {
  CD_COMPONENT(CapsuleCollider)
 public:
  float radius = 0.5f;
  float height = 2.f;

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
  Body* rigidbody = nullptr;  // the other's body, if any
  Vector3 relativeVelocity;        // this side's velocity minus the other's, at the contact
  Vector3 point;
  Vector3 normal;                  // pointing toward this side
};

class Body : public Component {
  CD_COMPONENT(Body)
 public:
  // Settings before the body exists; afterwards use the setters.
  float mass = 1.f;
  float drag = 0.f;
  float angularDrag = 0.05f;
  bool isKinematic = false;
  bool useGravity = true;
  Freeze constraints;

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

 private:
  friend class Physics;
  BodyId id_;
  Pose lastPose_;  // pose last exchanged with the physics world
  uint32_t seenMoves_ = ~0u;  // the transform's move count when the pose was last compared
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
  static Physics& of(World& world);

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
  void refreshColliders();
  void pushPoses();
  void pullPoses();
  void deliver(const std::vector<ContactEvent>& events);

  World& world_;
  PhysicsWorld engine_;
  std::unordered_map<uint32_t, Ref<Collider>> colliders_;
  std::vector<Ref<Collider>> allColliders_;  // creation order, for the per-step checks
  std::vector<Ref<Body>> bodies_;
  std::unordered_map<uint32_t, Ref<Body>> bodyById_;
  std::vector<Ref<Collider>> statics_;
  bool bodiesDirty_ = false;
};

}  // namespace cd
