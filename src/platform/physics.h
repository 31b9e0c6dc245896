// The 3D physics world of the engine layer, on Bullet. Id-based: it knows nothing of scene objects;
// every body and collider carries an opaque userData the caller maps back to its own components.
//
// One PhysicsWorld per simulation. step() advances exactly one fixed step; trigger and collision
// notifications are gathered after the step and drained with takeEvents(), so nothing can touch the
// world while Bullet is inside its step.
//
// Disabling or destroying a collider or body never produces an exit event for the pairs it was in;
// re-enabling it produces enter events again after the next step if it still overlaps.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/math.h"

namespace cd {

struct ColliderId {
  uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  auto operator<=>(const ColliderId&) const = default;
};
struct BodyId {
  uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  auto operator<=>(const BodyId&) const = default;
};
struct VehicleId {
  uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  auto operator<=>(const VehicleId&) const = default;
};

struct Pose {
  Vector3 position;
  Quaternion rotation;
};

struct Bounds {
  Vector3 min, max;
  Vector3 center() const { return (min + max) * 0.5f; }
  Vector3 size() const { return max - min; }
  Vector3 extents() const { return (max - min) * 0.5f; }
};

inline constexpr int kLayerCount = 32;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr uint32_t kAllLayers = 0xffffffffu;
// "All layers that rays normally hit": everything but the ignore-raycast layer.
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

enum class ColliderShape { Box, Sphere, Capsule };

struct ColliderDesc {
  ColliderShape shape = ColliderShape::Box;
  Vector3 halfExtents{0.5f, 0.5f, 0.5f};  // box
  float radius = 0.5f;                    // sphere, capsule
  float height = 2.f;                     // capsule: total height along local y, caps included
  Vector3 center;                         // offset of the shape in the collider's own frame
  // World pose for a static collider; pose relative to the body for one attached to a body.
  Pose pose;
  int layer = 0;
  bool trigger = false;
  uint64_t userData = 0;
};

// A static triangle mesh (terrain, roads). Indices are triangles: three per face.
struct MeshColliderDesc {
  std::vector<Vector3> vertices;
  std::vector<uint32_t> indices;
  Pose pose;
  int layer = 0;
  bool trigger = false;
  uint64_t userData = 0;
};

struct Freeze {
  bool positionX = false, positionY = false, positionZ = false;
  bool rotationX = false, rotationY = false, rotationZ = false;
  bool operator==(const Freeze&) const = default;
};

struct BodyDesc {
  Pose pose;
  float mass = 1.f;
  float drag = 0.f;           // per step: v <- v * max(0, 1 - drag * dt)
  float angularDrag = 0.05f;  // same law for the angular velocity
  bool kinematic = false;
  bool useGravity = true;
  Freeze freeze;
  uint64_t userData = 0;
};

enum class ForceMode {
  Force,           // newtons, applied over the next step
  Acceleration,    // m/s², applied over the next step regardless of mass
  Impulse,         // N·s, applied at once
  VelocityChange,  // m/s, applied at once regardless of mass
};

enum class TriggerQuery { Ignore, Collide };

struct RaycastHit {
  ColliderId collider;
  BodyId body;  // empty for a static collider
  uint64_t userData = 0;
  Vector3 point;
  Vector3 normal;
  float distance = 0;
};

enum class ContactEventType { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };

struct ContactEvent {
  ContactEventType type = ContactEventType::TriggerEnter;
  // Trigger events: a is the trigger, b the collider that entered or left it.
  // Collision events: a has the lower id of the two.
  ColliderId a, b;
  uint64_t userDataA = 0, userDataB = 0;
  // Collision enter only: deepest contact point, normal pointing from b towards a, and the velocity of
  // a's body minus b's at that point, taken before the step resolved the contact.
  Vector3 point;
  Vector3 normal;
  Vector3 relativeVelocity;
};

struct WheelDesc {
  Vector3 connectionPoint;  // body-local top of the suspension
  float radius = 0.35f;
  float suspensionRestLength = 0.3f;
  float maxSuspensionTravel = 0.3f;   // metres of compression
  float stiffness = 30.f;              // spring rate per unit of chassis mass (Bullet's suspension stiffness)
  float dampingCompression = 2.5f;
  float dampingRelaxation = 4.5f;
  float friction = 2.f;                // friction slip: the tyre lets go above this force ratio
  float rollInfluence = 0.1f;          // 0: side forces applied at the centre of mass, 1: at the contact
  float maxSuspensionForce = 100000.f; // newtons
  bool steerable = false;
  bool powered = false;
};

struct VehicleDesc {
  std::vector<WheelDesc> wheels;
};

struct WheelState {
  bool grounded = false;
  Vector3 contactPoint, contactNormal;
  float suspensionLength = 0;  // current, metres
  float rotation = 0;          // accumulated spin about the axle, degrees
  float rpm = 0;
  float skid = 1;              // Bullet's friction factor: 1 full grip, towards 0 sliding
  float sidewaysSpeed = 0;     // m/s of lateral slip at the contact (positive to the wheel's right)
  float steering = 0;          // degrees, positive turns right
};

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;
  PhysicsWorld(PhysicsWorld&&) noexcept;
  PhysicsWorld& operator=(PhysicsWorld&&) noexcept;

  // One fixed step of dt seconds, no substeps, then the events of that step are queued.
  void step(float dt);
  // The enabled dynamic bodies the last step could have moved (those awake in it), by ascending id.
  // The others are where they were before the step.
  const std::vector<BodyId>& bodiesMovedByLastStep() const;
  // Queued events, oldest step first; within a step: trigger enters, trigger exits, collision enters,
  // collision exits, each by ascending (a, b).
  std::vector<ContactEvent> takeEvents();

  void setGravity(Vector3 g);
  Vector3 gravity() const;
  void setLayerCollision(int a, int b, bool collide);
  bool layerCollision(int a, int b) const;

  // Colliders. A collider is static when body is empty, else it becomes part of that body.
  // Bad descriptions (layer out of range, non-positive size, unknown body) throw std::invalid_argument;
  // so does any call naming an id that does not exist (see contains()).
  ColliderId createCollider(const ColliderDesc& desc, BodyId body = {});
  ColliderId createMeshCollider(const MeshColliderDesc& desc);
  void destroyCollider(ColliderId id);
  bool contains(ColliderId id) const;
  void setColliderEnabled(ColliderId id, bool enabled);
  bool colliderEnabled(ColliderId id) const;
  void setColliderLayer(ColliderId id, int layer);
  int colliderLayer(ColliderId id) const;
  bool isTrigger(ColliderId id) const;
  uint64_t userData(ColliderId id) const;
  BodyId colliderBody(ColliderId id) const;
  // World pose for a static collider, body-relative pose for an attached one.
  void setColliderPose(ColliderId id, Pose pose);
  Pose colliderWorldPose(ColliderId id) const;
  // Moves a collider onto a body (localPose relative to it) or, with an empty body, makes it static at
  // worldPose. Its current pairs end without exit events.
  void attachCollider(ColliderId id, BodyId body, Pose pose);
  Bounds bounds(ColliderId id) const;

  // Bodies. Destroying a body leaves its colliders in the world as static ones where they were.
  BodyId createBody(const BodyDesc& desc);
  void destroyBody(BodyId id);
  bool contains(BodyId id) const;
  void setBodyEnabled(BodyId id, bool enabled);
  bool bodyEnabled(BodyId id) const;
  uint64_t userData(BodyId id) const;
  std::vector<ColliderId> colliders(BodyId id) const;
  // Union of the bounds of the body's enabled colliders; a point at its position when it has none.
  Bounds bounds(BodyId id) const;

  // Dynamic body: teleports (velocity kept). Kinematic body: moves there over the next step, pushing
  // the dynamic bodies in its way.
  void setPose(BodyId id, Pose pose);
  // Teleports either kind, a kinematic one without pushing anything.
  void teleport(BodyId id, Pose pose);
  Pose pose(BodyId id) const;

  void setMass(BodyId id, float mass);
  float mass(BodyId id) const;
  void setDrag(BodyId id, float drag);
  float drag(BodyId id) const;
  void setAngularDrag(BodyId id, float angularDrag);
  float angularDrag(BodyId id) const;
  void setKinematic(BodyId id, bool kinematic);
  bool isKinematic(BodyId id) const;
  void setUseGravity(BodyId id, bool useGravity);
  bool useGravity(BodyId id) const;
  void setFreeze(BodyId id, Freeze freeze);
  Freeze freeze(BodyId id) const;

  void setVelocity(BodyId id, Vector3 v);
  Vector3 velocity(BodyId id) const;
  void setAngularVelocity(BodyId id, Vector3 radiansPerSecond);
  Vector3 angularVelocity(BodyId id) const;
  // Velocity of the body's material at a world point.
  Vector3 pointVelocity(BodyId id, Vector3 worldPoint) const;
  void addForce(BodyId id, Vector3 force, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(BodyId id, Vector3 force, Vector3 worldPoint, ForceMode mode = ForceMode::Force);
  void addTorque(BodyId id, Vector3 torque, ForceMode mode = ForceMode::Force);
  // Pushes away from centre with force scaled by 1 - distance/radius (distance from centre to the
  // nearest point of the body's bounds; nothing beyond radius, full force for radius 0). The push is
  // aimed from a centre moved down by upwardsModifier, which lifts what it hits.
  void addExplosionForce(BodyId id, float force, Vector3 centre, float radius, float upwardsModifier = 0.f,
                         ForceMode mode = ForceMode::Force);
  bool isSleeping(BodyId id) const;
  void wakeUp(BodyId id);

  // Queries. Triggers and layers outside mask are skipped; a shape containing the origin is not hit.
  std::optional<RaycastHit> raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                                    uint32_t layerMask = kDefaultRaycastLayers,
                                    TriggerQuery triggers = TriggerQuery::Ignore) const;
  // Every hit along the ray, nearest first, at most one per collider.
  std::vector<RaycastHit> raycastAll(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                                     uint32_t layerMask = kDefaultRaycastLayers,
                                     TriggerQuery triggers = TriggerQuery::Ignore) const;
  // Brings the bounds of everything moved since the last step up to date in the broadphase, as
  // each query above does first: a caller that can answer a query without it still leaves the
  // world as the query would have.
  void settleBoundsForQuery() const;
  // Colliders overlapping the sphere, by ascending id.
  std::vector<ColliderId> overlapSphere(Vector3 centre, float radius, uint32_t layerMask = kAllLayers,
                                        TriggerQuery triggers = TriggerQuery::Ignore) const;

  // Raycast vehicles: right x, up y, forward z of the chassis body. Wheel rays skip triggers, the
  // chassis itself and layers the chassis does not collide with. Destroying the body destroys its vehicle.
  VehicleId createVehicle(BodyId chassis, const VehicleDesc& desc);
  void destroyVehicle(VehicleId id);
  bool contains(VehicleId id) const;
  int wheelCount(VehicleId id) const;
  // Engine force on powered wheels, brake force on all wheels, steering on steerable ones.
  void setVehicleInput(VehicleId id, float engineForce, float brakeForce, float steeringDegrees);
  void setEngineForce(VehicleId id, int wheel, float force);
  void setBrake(VehicleId id, int wheel, float force);
  void setSteering(VehicleId id, int wheel, float degrees);
  WheelState wheel(VehicleId id, int wheel) const;
  // World pose of the wheel's centre: where this step's ray left it, steered and spun about its axle.
  Pose wheelPose(VehicleId id, int wheel) const;
  bool anyWheelGrounded(VehicleId id) const;
  bool allWheelsGrounded(VehicleId id) const;
  // Chassis velocity along its forward axis, km/h (negative when reversing). Note that a body's velocity
  // read between steps already holds the suspension's push for the next step: a car at rest reads about
  // +0.2 m/s upwards.
  float forwardSpeedKmh(VehicleId id) const;
  // A parked vehicle (kinematic chassis) that has settled has its updates passed over while nothing
  // it reads changes: they would give the same figures again. How many were, and a switch that has
  // every update made (for the tests that check the passing over changes nothing).
  uint64_t settledUpdatesSkipped(VehicleId id) const;
  void setSkipSettledVehicles(bool skip);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace cd
