// Bullet-side state behind PhysicsWorld; shared by physics.cpp and physics_vehicle.cpp only.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/physics.h"
#include "platform/solid_body.h"

namespace cd {

inline btVector3 toBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion toBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline btTransform toBt(const Pose& p) { return btTransform(toBt(p.rotation), toBt(p.position)); }
inline Vector3 fromBt(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
inline Quaternion fromBt(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }
inline Pose fromBt(const btTransform& t) { return {fromBt(t.getOrigin()), fromBt(t.getRotation())}; }

[[noreturn]] void physicsError(const std::string& what);

// Tags in btCollisionObject::userIndex telling what its user pointer is.
inline constexpr int kTagCollider = 1;
inline constexpr int kTagBody = 2;

struct PhysBody;
struct PhysVehicle;

struct PhysCollider {
  uint32_t id = 0;
  uint64_t userData = 0;
  ColliderShape kind = ColliderShape::Box;
  bool mesh = false;
  int layer = 0;
  bool trigger = false;
  bool enabled = true;
  Vector3 center;
  Pose pose;  // world when static, body-relative when attached
  PhysBody* body = nullptr;
  std::unique_ptr<btCollisionShape> shape;
  // Own object for static colliders and for every trigger; solid attached colliders live in the body's
  // compound instead.
  std::unique_ptr<btCollisionObject> object;
  bool inWorld = false;
  bool moved = false;  // a static one placed anew since it was made
  // The bounds a static one was last found to have, with the pose and centre they were found at.
  struct KnownBounds {
    Pose pose;
    Vector3 center;
    Bounds bounds;
  };
  mutable std::optional<KnownBounds> knownBounds;
  // Mesh storage referenced by Bullet.
  std::vector<btScalar> meshVertices;
  std::vector<int> meshIndices;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;

  // Shape placement relative to the pose origin (the centre offset).
  btTransform shapeOffset() const { return btTransform(btQuaternion::getIdentity(), toBt(center)); }
  bool solidChild() const { return body && !trigger; }
};

struct PhysBody {
  uint32_t id = 0;
  uint64_t userData = 0;
  float mass = 1, drag = 0, angularDrag = 0.05f;
  bool kinematic = false, useGravity = true, enabled = true, inWorld = false;
  Freeze freeze;
  std::unique_ptr<btCompoundShape> shape;
  std::unique_ptr<SolidBody> rb;
  std::vector<PhysCollider*> colliders;  // attached, by ascending id
  std::vector<PhysCollider*> children;   // compound child index -> collider
  uint32_t group = 0, mask = 0;          // union over the solid children
  btVector3 preLinear{0, 0, 0}, preAngular{0, 0, 0};  // velocities at the start of the current step
  PhysVehicle* vehicle = nullptr;
  bool boundsStale = false;  // moved since its broadphase bounds were last set
  // Continuous forces (and their torque about the centre of mass) applied for the coming step, and
  // those of the step before. A body that came to rest under forces stays asleep while they stay the
  // same: only a change in them wakes it (see PhysicsWorld::step).
  btVector3 pushForce{0, 0, 0}, pushTorque{0, 0, 0};
  btVector3 lastPushForce{0, 0, 0}, lastPushTorque{0, 0, 0};
  bool awakeAtStepStart = false;
  void push(const btVector3& force, const btVector3& torque) {
    pushForce += force;
    pushTorque += torque;
  }
};

struct PhysVehicle;

// Objects by id, for the lookups of every call. Ids are handed out in order and never reused, so a
// slot per id made stays small (a world makes a few hundred) and a lookup is one index.
template <class T>
class IdIndex {
 public:
  void emplace(uint32_t id, T* p) {
    if (id >= slots_.size()) slots_.resize(std::size_t(id) + 1, nullptr);
    slots_[id] = p;
  }
  void erase(uint32_t id) {
    if (id < slots_.size()) slots_[id] = nullptr;
  }
  T* find(uint32_t id) const { return id < slots_.size() ? slots_[id] : nullptr; }
  std::size_t count(uint32_t id) const { return find(id) != nullptr; }

 private:
  std::vector<T*> slots_;
};

// Bullet refreshes the bounds of every object before each step; ours only those of active bodies.
// Static colliders and triggers get new bounds where they are moved (setColliderPose, syncTriggers),
// so a still city costs the step nothing, and its objects settle in the broadphase's fixed tree.
struct DynamicsWorld : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void updateAabbs() override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
      if (m_nonStaticRigidBodies[i]->isActive()) updateSingleAabb(m_nonStaticRigidBodies[i]);
  }
  // Bullet damps and moves ahead every dynamic body, asleep or not; a sleeping one stands still
  // (its velocities are zero), so only the awake ones are worth it.
  void predictUnconstraintMotion(btScalar dt) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      SolidBody& b = *m_nonStaticRigidBodies[i];
      if (b.isStaticOrKinematicObject() || b.getActivationState() == ISLAND_SLEEPING) continue;
      b.applyDamping(dt);
      b.predictIntegratedTransform(dt, b.getInterpolationWorldTransform());
    }
  }
  // A kinematic body's velocities come from its last two poses, as Bullet has them; the rotation
  // part is only worked out (an axis and angle from the two bases) when the body turned, so traffic
  // driving straight along its lane skips it.
  void saveKinematicState(btScalar dt) override {
    if (dt == 0) return;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      SolidBody& b = *m_nonStaticRigidBodies[i];
      if (!b.isKinematicObject() || b.getActivationState() == ISLAND_SLEEPING) continue;
      const btTransform& before = b.getInterpolationWorldTransform();
      const btTransform& now = b.getWorldTransform();
      btVector3 linear = (now.getOrigin() - before.getOrigin()) / dt, angular(0, 0, 0);
      if (!(now.getBasis() == before.getBasis())) {
        btVector3 axis;
        btScalar angle;
        btTransformUtil::calculateDiffAxisAngle(before, now, axis, angle);
        angular = axis * angle / dt;
      }
      b.setLinearVelocity(linear);
      b.setAngularVelocity(angular);
      b.setInterpolationLinearVelocity(linear);
      b.setInterpolationAngularVelocity(angular);
      b.setInterpolationWorldTransform(now);
    }
  }
};

// A trigger only needs to know whether it overlaps what meets it. For a trigger box and a box, or a
// body made of boxes, the overlap comes from a separating-axis test, one contact point (a millimetre
// deep) for each overlapping part, in place of Bullet's search for a full contact manifold; every
// other pair goes to the algorithm Bullet would have chosen.
struct TriggerOverlapCreateFunc : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithmCreateFunc* usual = nullptr;
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                 const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1) override;
};

// The dispatcher, keeping count of the contact manifolds each object is in, so that moving a static
// collider that touches nothing does not walk every manifold of the world to find its bodies.
struct CountingDispatcher : btCollisionDispatcher {
  using btCollisionDispatcher::btCollisionDispatcher;
  btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override;
  void releaseManifold(btPersistentManifold* manifold) override;
  bool inAnyManifold(const btCollisionObject* o) const { return manifoldCount.contains(o); }

 private:
  // Objects by the number of manifolds they are in (none: not listed), and the pair of each
  // manifold as it was made.
  std::unordered_map<const btCollisionObject*, int> manifoldCount;
  std::unordered_map<const btPersistentManifold*, std::pair<const btCollisionObject*, const btCollisionObject*>> pairOf;
  void count(const btCollisionObject* o, int by);
};

struct PhysicsWorld::Impl {
  Impl();
  ~Impl();

  // Declared in destruction order's reverse: the world goes first, then what it borrowed.
  btDefaultCollisionConfiguration config;
  std::array<TriggerOverlapCreateFunc, 3> triggerOverlaps;  // box-box, box-compound, compound-box
  CountingDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  struct Filter : btOverlapFilterCallback {
    Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
  } filter;
  std::unique_ptr<btDiscreteDynamicsWorld> world;

  std::array<uint32_t, kLayerCount> layerMask{};  // row per layer of the collision matrix
  std::map<uint32_t, std::unique_ptr<PhysCollider>> colliders;
  std::vector<std::unique_ptr<PhysBody>> bodies;  // by ascending id: ids only grow
  std::map<uint32_t, std::unique_ptr<PhysVehicle>> vehicles;
  // The same by id for lookups; the lists above keep the order walks depend on.
  IdIndex<PhysCollider> colliderIndex;
  IdIndex<PhysBody> bodyIndex;
  IdIndex<PhysVehicle> vehicleIndex;
  // The colliders of each layer, for queries whose layers hold only a few.
  std::array<std::vector<PhysCollider*>, kLayerCount> byLayer;
  uint32_t occupiedLayers = 0;  // a bit for each layer with colliders
  void joinLayer(PhysCollider& c) {
    byLayer[size_t(c.layer)].push_back(&c);
    occupiedLayers |= 1u << unsigned(c.layer);
  }
  void leaveLayer(PhysCollider& c) {
    std::vector<PhysCollider*>& list = byLayer[size_t(c.layer)];
    std::erase(list, &c);
    if (list.empty()) occupiedLayers &= ~(1u << unsigned(c.layer));
  }
  // Scratch of the ray queries.
  std::vector<const btBroadphaseProxy*> rayCandidates;
  btAlignedObjectArray<const btDbvtNode*> rayStack;
  std::vector<const btBroadphaseProxy*> overlapCandidates;  // scratch of the sphere queries
  uint32_t nextId = 1;
  bool skipSettledVehicles = true;
  float lastDt = 0.02f;
  uint64_t steps = 0;
  // Bodies moved by hand since the last step or query. Their broadphase bounds are set once, by the
  // step (which sets those of every active body anyway) or by the next query, not on every move.
  std::vector<PhysBody*> staleBounds;
  void boundsMoved(PhysBody& b);
  void settleBounds(bool activeOnesToo);
  // The continuous forces on b differ from those of the step before.
  bool pushChanged(const PhysBody& b) const;

  struct PairKey {
    uint32_t a, b;
    auto operator<=>(const PairKey&) const = default;
  };
  std::vector<PairKey> triggerPairs;    // (trigger, other), sorted
  std::vector<PairKey> collisionPairs;  // (lower, higher), sorted
  std::vector<ContactEvent> events;
  struct Touch {
    PairKey key;
    btScalar distance;
    btVector3 point, normal;  // normal from b towards a
    PhysBody *bodyA, *bodyB;
  };
  std::vector<PairKey> scratchTriggers, scratchCollisions, scratchDiff;
  std::vector<Touch> scratchTouches;
  std::vector<BodyId> movedByStep;
  int treeChanges = 0, stepsSinceTreeChange = 0;  // broadphase objects added or removed
  void treeChanged() {
    ++treeChanges;
    stepsSinceTreeChange = 0;
  }
  void settleTree();

  // The object of an id; an unknown id is an error. The lookups are inlined, the errors are not.
  PhysCollider& collider(ColliderId id) const {
    if (PhysCollider* c = colliderIndex.find(id.value)) [[likely]]
      return *c;
    unknown("collider", id.value);
  }
  PhysBody& body(BodyId id) const {
    if (PhysBody* b = bodyIndex.find(id.value)) [[likely]]
      return *b;
    unknown("body", id.value);
  }
  PhysVehicle& vehicle(VehicleId id) const {
    if (PhysVehicle* v = vehicleIndex.find(id.value)) [[likely]]
      return *v;
    unknown("vehicle", id.value);
  }
  [[noreturn]] static void unknown(const char* what, uint32_t id);

  void addColliderObject(PhysCollider& c);
  void removeColliderObject(PhysCollider& c);
  void wakeBodiesTouching(const btCollisionObject* object);
  void refreshCollider(PhysCollider& c);  // puts the collider's object in or out of the world as it should be
  void rebuildBody(PhysBody& b);          // compound, mass, filter, world membership
  void syncTriggers(PhysBody& b);
  btTransform colliderWorld(const PhysCollider& c) const;  // pose origin, without the centre offset
  void applyBodyProps(PhysBody& b);
  void forgetPairs(uint32_t colliderId);
  void refilterAll();
  void collectEvents();
  void destroyVehicle(PhysVehicle& v);
};

// Wheel rays skip the chassis, every trigger and layers the chassis does not collide with.
struct VehicleRaycaster : btVehicleRaycaster {
  PhysicsWorld::Impl* impl = nullptr;
  PhysBody* chassis = nullptr;
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;

  // What the wheels can reach: the objects whose bounds meet a cube round the chassis that holds every
  // wheel ray, gathered from the broadphase at the first ray of a step. Nothing moves while the step
  // casts its rays, so the other rays of the step test these alone.
  uint64_t gatheredStep = ~uint64_t(0);
  std::vector<const btBroadphaseProxy*> nearby;
  btAlignedObjectArray<const btDbvtNode*> stack;
  void gather();
};

// Bullet's raycast vehicle, passing over the updates that could change nothing. A parked car (its
// chassis kinematic) still has its wheels cast and its suspension worked out every step, to the same
// figures step after step once it has settled. Its update is skipped while everything it reads is
// as it was at an update that left its own state unchanged: the wheels, the chassis (pose,
// velocities, mass, filter), the step, and what its wheel rays can reach (each object's bounds,
// pose, shape and filter). The update is a function of these alone, so it would leave them as they
// are (it pushes nothing else: Bullet stands every wheel on its fixed body). A chassis that moves
// under Bullet's own integration is never watched.
struct RaycastVehicle : btRaycastVehicle {
  RaycastVehicle(const btVehicleTuning& tuning, PhysBody& chassis, VehicleRaycaster& raycaster)
      : btRaycastVehicle(tuning, chassis.rb.get(), &raycaster), body(&chassis), rays(&raycaster) {}
  void updateAction(btCollisionWorld* world, btScalar step) override;

  PhysBody* body;
  VehicleRaycaster* rays;
  bool skipSettled = true;
  // The last update left the wheels and chassis as it found them, with the chassis and surroundings
  // in settledAround; an input setter that changed a wheel figure since marks wheelsTouched.
  bool settled = false, wheelsTouched = false;
  std::vector<uint64_t> settledAround;
  std::vector<uint64_t> around, wheelsBefore, wheelsAfter, chassisAfter;  // scratch
  uint64_t skipped = 0;  // updates passed over
  // The figures compared, as bits: the wheels (all Bullet keeps of them); the chassis and the step;
  // what the wheel rays can reach.
  void recordWheels(std::vector<uint64_t>& out) const;
  void recordChassis(std::vector<uint64_t>& out, btScalar step) const;
  void recordReach(std::vector<uint64_t>& out) const;
  // Sets an input figure of a wheel (engine force, brake, steering).
  void setWheelFigure(btScalar& figure, btScalar value);
};

struct PhysVehicle {
  uint32_t id = 0;
  PhysBody* body = nullptr;
  VehicleDesc desc;
  VehicleRaycaster raycaster;
  std::unique_ptr<RaycastVehicle> vehicle;
  bool inWorld = false;
};

// Walks the broadphase along a ray for a ray callback, as Bullet's own ray test does, except that boxes
// (a static box, a body made of boxes) get an exact test of their own instead of a general convex cast,
// which costs a fraction of it. Every other shape goes through Bullet's test.
struct BoxRayWalk : btBroadphaseRayCallback {
  btCollisionWorld::RayResultCallback& ray;
  btVector3 from, to;

  BoxRayWalk(btCollisionWorld::RayResultCallback& r, const btVector3& from, const btVector3& to);
  // Sets the direction figures the broadphase's walk along the ray reads.
  void aimAlongRay();
  bool process(const btBroadphaseProxy* proxy) override;
  void report(const btCollisionObject* obj, int child, btScalar fraction, const btVector3& normal);
};

// The boxes a shape placed at `world` is made of: itself, or each part of a compound (then with its
// part's index, else -1), each placed in the world. False, calling nothing, when it is not made of
// boxes alone.
template <class Fn>
bool forEachBox(const btCollisionShape* shape, const btTransform& world, Fn&& fn) {
  if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
    fn(*static_cast<const btBoxShape*>(shape), world, -1);
    return true;
  }
  if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
  auto* compound = static_cast<const btCompoundShape*>(shape);
  for (int i = 0; i < compound->getNumChildShapes(); ++i)
    if (compound->getChildShape(i)->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
  for (int i = 0; i < compound->getNumChildShapes(); ++i)
    fn(*static_cast<const btBoxShape*>(compound->getChildShape(i)), world * compound->getChildTransform(i), i);
  return true;
}

// Builds a broadphase tree again from its leaves, node for node as btDbvt::optimizeTopDown() does,
// in a fraction of its time for the trees a city has (up to 128 leaves, which Bullet pairs by
// searching every pair again after each merge). Larger trees go to Bullet's own.
void rebuildTree(btDbvt& tree);

// The broadphase proxies of both trees whose bounds meet a box, appended to `out` (`stack` is scratch).
void proxiesMeeting(const btDbvtBroadphase& broadphase, const btDbvtVolume& box,
                    btAlignedObjectArray<const btDbvtNode*>& stack, std::vector<const btBroadphaseProxy*>& out);

// Does a collision object (and, for a body, its compound child) belong to a layer in mask and pass the
// trigger choice? Shared by the queries and the wheel rays.
PhysCollider* resolveCollider(const btCollisionObject* obj, int childIndex);

}  // namespace cd
