// Raycast vehicles on PhysicsWorld bodies (btRaycastVehicle with our own wheel raycaster).
#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/physics.h"
#include "platform/physics_internal.h"

// Bullet's raycast vehicle stands every grounded wheel on one process-wide "fixed body" and resets
// that body's mass on each wheel ray, so simulations on threads would all write one object, ray after
// ray, and fight over its cache lines. Each thread has its own here: the program's definition takes
// the place of the library's, whose own calls go through the dynamic linker.
cd::SolidBody& btActionInterface::getFixedBody() {
  thread_local cd::SolidBody fixed(0, nullptr, nullptr);
  // Zero mass gives zero inverse mass, so impulses exchanged with the ground body move only the
  // chassis.
  fixed.setMassProps(0, btVector3(0, 0, 0));
  return fixed;
}

namespace cd {

namespace {

// Keeps the nearest acceptable hit. m_closestHitFraction starts at 1 and only shrinks, and
// hitObject stays null until a hit is accepted, which is how castRay() recognises a wheel in the
// air.
struct WheelRay : btCollisionWorld::RayResultCallback {
  const PhysBody* chassis;
  btCollisionObject* hitObject = nullptr;
  btVector3 normal{0, 1, 0};

  // Bullet's default ray-versus-convex test drifts by millimetres on large boxes, which a suspension feels;
  // GJK is exact on faces (it rounds box edges by the 4 cm margin instead). Boxes themselves never get
  // that far: see BoxRayWalk.
  explicit WheelRay(const PhysBody* c) : chassis(c) { m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest; }

  // Both sides must agree. With a chassis of group 0x2 and mask 0x5, an object of group 0x4 and
  // mask 0x2 meets it; the same object with mask 0x1 does not.
  bool meets(uint32_t group, uint32_t mask) const { return (group & chassis->mask) && (chassis->group & mask); }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    // Wheel rays start at the chassis, so without this a wheel could stand on its own body.
    if (obj == chassis->rb.get()) return false;
    if (obj->getUserIndex() == kTagCollider) {
      auto* c = static_cast<PhysCollider*>(obj->getUserPointer());
      // Trigger volumes never hold a wheel up.
      return !c->trigger && meets(uint32_t(proxy->m_collisionFilterGroup), uint32_t(proxy->m_collisionFilterMask));
    }
    // This is a coarse test on the whole body; consider() later checks the layer of the part that
    // was hit.
    if (obj->getUserIndex() == kTagBody)
      return meets(uint32_t(proxy->m_collisionFilterGroup), uint32_t(proxy->m_collisionFilterMask));
    return false;
  }

  // A hit at a fraction of the ray, on a part of an object (the compound child of a body, else -1).
  void consider(const btCollisionObject* obj, int child, btScalar fraction, const btVector3& worldNormal) {
    // On equal fractions the first hit stays, so the order of candidates matters. A hit at exactly
    // the end of the ray (fraction 1) does not count.
    if (fraction >= m_closestHitFraction) return;
    if (obj->getUserIndex() == kTagBody) {
      // A body's compound mixes layers; check the part that was hit.
      PhysCollider* c = resolveCollider(obj, child);
      if (!c) return;
      // The layer is a shift count and must lie in 0 to 31; layer 3 gives the bit 0x8.
      uint32_t bit = 1u << unsigned(c->layer);
      // Leaving before the fraction is stored lets an accepted part farther along the ray still
      // win.
      if (!(bit & chassis->mask)) return;
    }
    m_closestHitFraction = fraction;
    hitObject = const_cast<btCollisionObject*>(obj);
    normal = worldNormal;
  }

  // Bullet hands over the child index of a compound in m_triangleIndex. The returned fraction is
  // the new limit of the ray, so after a rejected hit it comes back unchanged.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    consider(r.m_collisionObject, child, r.m_hitFraction,
             normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal);
    return m_closestHitFraction;
  }
};

// Where a ray from `from` to `to` enters a box placed at `t`, as a fraction of the ray, with the outward
// normal of the face it enters by. A ray starting inside the box does not hit it. The box is the one
// described, margin included, so its faces are where GJK finds them; edges are sharp instead of rounded.
bool rayEntersBox(const btVector3& from, const btVector3& to, const btTransform& t, const btBoxShape& box,
                  btScalar& fraction, btVector3& normal) {
  const btVector3 half = box.getHalfExtentsWithMargin();
  // The ray is moved into the box's frame, where the faces are axis-aligned. The direction keeps
  // its full length, so the results below are fractions of the whole ray; the transpose is the
  // inverse of a pure rotation.
  const btVector3 o = t.invXform(from);
  const btVector3 d = t.getBasis().transpose() * (to - from);
  btScalar enter = 0, leave = 1;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to a pair of faces would divide by almost zero. It either misses outright or
    // is not limited by this axis.
    if (std::fabs(d[i]) < btScalar(1e-12)) {
      if (o[i] < -half[i] || o[i] > half[i]) return false;
      continue;
    }
    // The ray is inside the box where its intervals on the three axes overlap. For half extent 1
    // and a ray from y = 3 to y = -1, d is -4, a is 1 and b is 0.5; swapped, the ray enters at 0.5
    // and leaves at 1.
    btScalar a = (-half[i] - o[i]) / d[i], b = (half[i] - o[i]) / d[i];
    if (a > b) std::swap(a, b);
    // The latest entry decides the face. Since enter starts at 0 and the test is strict, a start
    // inside the box or on the face it would enter by sets no axis.
    if (a > enter) {
      enter = a;
      axis = i;
    }
    leave = std::min(leave, b);
    if (enter > leave) return false;
  }
  if (axis < 0) return false;  // starts inside
  btVector3 local(0, 0, 0);
  // The face entered looks against the ray's travel: a ray going down in y gets the normal +y.
  local[axis] = d[axis] > 0 ? -1 : 1;
  fraction = enter;
  normal = t.getBasis() * local;
  return true;
}

}  // namespace

// The direction fields stay unset here. Bullet's broadphase ray walk needs them, so aimAlongRay()
// must run first for that use; castRay() does its own bounds test and calls process() directly.
BoxRayWalk::BoxRayWalk(btCollisionWorld::RayResultCallback& r, const btVector3& f, const btVector3& t)
    : ray(r), from(f), to(t) {}

// Requires from and to to differ, because the direction is normalised. For a ray from the origin
// to (0, -2, 0) the direction is (0, -1, 0) and m_lambda_max is the ray's length, 2.
void BoxRayWalk::aimAlongRay() {
  btVector3 dir = (to - from).normalized();
  for (int i = 0; i < 3; ++i) {
    // A large finite number instead of infinity: infinity times a zero offset would be NaN and
    // spoil the comparisons of a slab test.
    m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
    m_signs[unsigned(i)] = m_rayDirectionInverse[i] < 0;
  }
  m_lambda_max = dir.dot(to - from);
}

// Appends to `out` without clearing it. The caller keeps `stack` between calls, so its storage is
// reused rather than allocated for each query.
void proxiesMeeting(const btDbvtBroadphase& broadphase, const btDbvtVolume& box,
                    btAlignedObjectArray<const btDbvtNode*>& stack, std::vector<const btBroadphaseProxy*>& out) {
  // Bullet's collideTVNoStackAlloc, node for node and leaf for leaf in its order, without a
  // virtual call per leaf or the array's bookkeeping per node.
  if (stack.size() < 64) stack.resize(64);
  // The broadphase keeps separate trees for moving and resting proxies, so both have to be
  // searched.
  for (const btDbvt& set : broadphase.m_sets) {
    if (!set.m_root) continue;
    const btDbvtNode** nodes = &stack[0];
    int top = 0;
    nodes[top++] = set.m_root;
    do {
      const btDbvtNode* n = nodes[--top];
      if (!Intersect(n->volume, box)) continue;
      if (n->isinternal()) {
        // Makes room for two pushes before either is made. With 64 slots and top at 63, 65 would
        // be needed, so the stack grows to 128. Growing moves the storage, hence the fresh `nodes`
        // pointer.
        if (top + 2 > stack.size()) {
          stack.resize(stack.size() * 2);
          nodes = &stack[0];
        }
        // The child pushed last is visited first. Changing the push order changes the order of
        // `out`, and with it which object wins when two hits have equal fractions.
        nodes[top++] = n->childs[0];
        nodes[top++] = n->childs[1];
      } else {
        out.push_back(static_cast<const btBroadphaseProxy*>(n->data));
      }
    } while (top > 0);
  }
}

// Passes a box hit on in the form Bullet's own tests use, so one callback judges both. `part`
// lives only for this call, so the callback must not keep a pointer to it.
void BoxRayWalk::report(const btCollisionObject* obj, int child, btScalar fraction, const btVector3& normal) {
  if (fraction >= ray.m_closestHitFraction) return;
  btCollisionWorld::LocalShapeInfo part{-1, child};
  btCollisionWorld::LocalRayResult r(obj, child >= 0 ? &part : nullptr, normal, fraction);
  ray.addSingleResult(r, true);
}

// Tests one candidate and returns whether the walk should go on; a rejected or missed object still
// returns true.
bool BoxRayWalk::process(const btBroadphaseProxy* proxy) {
  // Nothing can be nearer than a hit at the very start of the ray.
  if (ray.m_closestHitFraction == btScalar(0)) return false;
  auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
  if (!ray.needsCollision(obj->getBroadphaseHandle())) return true;
  const btCollisionShape* shape = obj->getCollisionShape();
  const btTransform& world = obj->getWorldTransform();
  auto boxHit = [&](const btBoxShape& box, const btTransform& placed, int part) {
    btScalar fraction;
    btVector3 normal;
    if (rayEntersBox(from, to, placed, box, fraction, normal)) report(obj, part, fraction, normal);
  };
  // When forEachBox() returns true the exact box test has done the work. Otherwise Bullet tests
  // the object and reports into the same callback, so both kinds of hit compete for the nearest
  // place.
  if (forEachBox(shape, world, boxHit)) return true;
  btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
  btCollisionWorld::rayTestSingle(fromT, toT, obj, shape, world, ray);
  return true;
}

// Collects the candidates around the chassis once per step, to be shared by its wheel rays.
// castRay() and recordReach() call it when gatheredStep is behind, so whichever comes first does
// the query.
void VehicleRaycaster::gather() {
  gatheredStep = impl->steps;
  nearby.clear();
  // The farthest any wheel ray can get from the body's origin, whatever the chassis's rotation. A
  // connection point at (0.6, 0, 0.8) is 1 away; with rest length 0.3 and radius 0.4 the reach is
  // 1.7.
  btScalar reach = 0;
  for (const WheelDesc& wd : chassis->vehicle->desc.wheels)
    reach = std::max(reach, btScalar(wd.connectionPoint.magnitude() + wd.suspensionRestLength + wd.radius));
  const btVector3 centre = chassis->rb->getWorldTransform().getOrigin(), r(reach, reach, reach);
  proxiesMeeting(impl->broadphase, btDbvtVolume::FromMM(centre - r, centre + r), stack, nearby);
}

// Bullet calls this for each wheel during an update. Null means no ground, and `result` is then
// left untouched.
void* VehicleRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
  if (gatheredStep != impl->steps) gather();
  WheelRay ray(chassis);
  BoxRayWalk walk(ray, from, to);
  // The box around the ray segment cheaply discards gathered proxies that this particular wheel
  // cannot touch.
  btVector3 lo = from, hi = from;
  lo.setMin(to);
  hi.setMax(to);
  for (const btBroadphaseProxy* p : nearby) {
    // The broadphase's own (padded) bounds, as its ray walk would test them.
    const auto* proxy = static_cast<const btDbvtProxy*>(p);
    if (!TestAabbAgainstAabb2(lo, hi, proxy->leaf->volume.Mins(), proxy->leaf->volume.Maxs())) continue;
    if (!walk.process(proxy)) break;
  }
  if (!ray.hitObject) return nullptr;
  result.m_hitPointInWorld = from.lerp(to, ray.m_closestHitFraction);
  result.m_hitNormalInWorld = ray.normal.normalized();
  // Bullet turns this into the suspension length. With rest length 0.3 and radius 0.4 the ray is
  // 0.7 long, so fraction 0.8 means 0.56 - 0.4 = 0.16 before clamping.
  result.m_distFraction = ray.m_closestHitFraction;
  return ray.hitObject;
}

namespace {

// Comparing bit patterns makes "unchanged" exact: a NaN equals itself, while 0 and -0 differ.
// btScalar has to be a 32-bit float for the cast to compile.
uint64_t bits(btScalar x) { return std::bit_cast<uint32_t>(x); }
uint64_t bits(const void* p) { return reinterpret_cast<uintptr_t>(p); }

void recordVector(std::vector<uint64_t>& out, const btVector3& v) {
  // The fourth component of a btVector3 is left out, because it is padding and could differ
  // between equal vectors.
  for (int i = 0; i < 3; ++i) out.push_back(bits(v[i]));
}

void recordTransform(std::vector<uint64_t>& out, const btTransform& t) {
  for (int r = 0; r < 3; ++r) recordVector(out, t.getBasis()[r]);
  recordVector(out, t.getOrigin());
}

}  // namespace

// Writes the wheels' state as a flat list in a fixed order, so two records compare word by word. A
// wheel field that updateVehicle() changes but this leaves out could let a vehicle pass as settled
// while it is still changing.
void RaycastVehicle::recordWheels(std::vector<uint64_t>& out) const {
  out.clear();
  out.push_back(bits(getCurrentSpeedKmHour()));
  for (int i = 0; i < getNumWheels(); ++i) {
    const btWheelInfo& w = m_wheelInfo[i];
    const btWheelInfo::RaycastInfo& r = w.m_raycastInfo;
    recordVector(out, r.m_contactNormalWS);
    recordVector(out, r.m_contactPointWS);
    out.push_back(bits(r.m_suspensionLength));
    recordVector(out, r.m_hardPointWS);
    recordVector(out, r.m_wheelDirectionWS);
    recordVector(out, r.m_wheelAxleWS);
    out.push_back(r.m_isInContact);
    out.push_back(bits(r.m_groundObject));
    recordTransform(out, w.m_worldTransform);
    recordVector(out, w.m_chassisConnectionPointCS);
    recordVector(out, w.m_wheelDirectionCS);
    recordVector(out, w.m_wheelAxleCS);
    for (btScalar x : {w.m_suspensionRestLength1, w.m_maxSuspensionTravelCm, w.m_wheelsRadius, w.m_suspensionStiffness,
                       w.m_wheelsDampingCompression, w.m_wheelsDampingRelaxation, w.m_frictionSlip, w.m_steering,
                       w.m_rotation, w.m_deltaRotation, w.m_rollInfluence, w.m_maxSuspensionForce, w.m_engineForce,
                       w.m_brake, w.m_clippedInvContactDotSuspension, w.m_suspensionRelativeVelocity,
                       w.m_wheelsSuspensionForce, w.m_skidInfo})
      out.push_back(bits(x));
    out.push_back(w.m_bIsFrontWheel);
  }
}

// Records what an update takes from the chassis. The step length belongs to it, since the same
// pose with another step can give another result.
void RaycastVehicle::recordChassis(std::vector<uint64_t>& out, btScalar step) const {
  out.clear();
  out.push_back(bits(step));
  const SolidBody& rb = *body->rb;
  recordTransform(out, rb.getWorldTransform());
  recordVector(out, rb.getLinearVelocity());
  recordVector(out, rb.getAngularVelocity());
  recordVector(out, rb.getLinearFactor());
  recordVector(out, rb.getAngularFactor());
  recordVector(out, rb.getInvInertiaDiagLocal());
  out.push_back(bits(rb.getInvMass()));
  out.push_back(uint64_t(rb.getCollisionFlags()));
  // Group in the high half, mask in the low: group 0x2 and mask 0x5 become 0x0000000200000005.
  out.push_back(uint64_t(body->group) << 32 | body->mask);
}

// Appends rather than clears, since updateAction() puts this behind the chassis record. The order
// of the proxies counts too; a mere reordering costs one more update and does no harm.
void RaycastVehicle::recordReach(std::vector<uint64_t>& out) const {
  if (rays->gatheredStep != rays->impl->steps) rays->gather();
  for (const btBroadphaseProxy* p : rays->nearby) {
    const auto* proxy = static_cast<const btDbvtProxy*>(p);
    const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const btCollisionShape* shape = obj->getCollisionShape();
    out.push_back(bits(proxy));
    out.push_back(bits(obj));
    // castRay() filters by these padded bounds, so a change in them can change what a wheel finds.
    recordVector(out, proxy->leaf->volume.Mins());
    recordVector(out, proxy->leaf->volume.Maxs());
    out.push_back(uint64_t(uint32_t(proxy->m_collisionFilterGroup)) << 32 | uint32_t(proxy->m_collisionFilterMask));
    recordTransform(out, obj->getWorldTransform());
    out.push_back(bits(shape));
    out.push_back(uint64_t(shape->getShapeType()));
    // A compound can gain or lose children while its address stays the same; the revision and the
    // child count reveal that.
    if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
      const auto* compound = static_cast<const btCompoundShape*>(shape);
      out.push_back(uint64_t(uint32_t(compound->getUpdateRevision())) << 32 | uint32_t(compound->getNumChildShapes()));
    }
    out.push_back(uint64_t(uint32_t(obj->getUserIndex())));
    out.push_back(bits(obj->getUserPointer()));
  }
}

// Input has to go through here to be noticed by updateAction(). Setting the same value again
// changes nothing, so a caller that repeats its input every frame does not disturb a settled
// vehicle.
void RaycastVehicle::setWheelFigure(btScalar& figure, btScalar value) {
  if (bits(figure) == bits(value)) return;
  figure = value;
  wheelsTouched = true;
}

// Skips an update that would change nothing. A kinematic chassis is not moved by wheel impulses,
// so once an update leaves wheels and chassis exactly as they were, repeating it with the same
// surroundings gives the same result.
void RaycastVehicle::updateAction(btCollisionWorld*, btScalar step) {
  if (!skipSettled || !body->rb->isKinematicObject()) {
    // Forgetting the settled state forces a full update the first time skipping becomes possible
    // again.
    settled = false;
    updateVehicle(step);
    return;
  }
  // The wheels change only in an update or through the input setters (which mark them touched), so
  // a settled vehicle needs only its chassis and surroundings compared.
  recordChassis(around, step);
  // Marks where the chassis record ends, 31 words in, because only that part is compared after the
  // update.
  std::size_t chassisSize = around.size();
  recordReach(around);
  if (settled && !wheelsTouched && around == settledAround) {
    ++skipped;
    return;
  }
  recordWheels(wheelsBefore);
  updateVehicle(step);
  recordWheels(wheelsAfter);
  recordChassis(chassisAfter, step);
  // The new inputs were already in place for this update and are part of wheelsBefore, so they
  // need no further one on their own account.
  wheelsTouched = false;
  // The update must have been without effect. A wheel still turning changes m_rotation and so
  // keeps the vehicle unsettled.
  settled = wheelsAfter == wheelsBefore &&
            std::equal(chassisAfter.begin(), chassisAfter.end(), around.begin(), around.begin() + std::ptrdiff_t(chassisSize));
  // Swapping keeps both buffers' storage; `around` is rebuilt on the next call anyway.
  if (settled) settledAround.swap(around);
}

// The order matters: the world must drop its action pointer before the vehicle is freed, and the
// body must lose its vehicle before its properties are applied again. `vehicles` owns `v`, so that
// erase comes last and `v` must not be used afterwards.
void PhysicsWorld::Impl::destroyVehicle(PhysVehicle& v) {
  if (v.inWorld) world->removeAction(v.vehicle.get());
  PhysBody* b = v.body;
  b->vehicle = nullptr;
  applyBodyProps(*b);  // may sleep again
  vehicleIndex.erase(v.id);
  vehicles.erase(v.id);
}

// The checks come first, before an id is taken or the body is changed.
VehicleId PhysicsWorld::createVehicle(BodyId chassis, const VehicleDesc& desc) {
  Impl& w = *impl_;
  PhysBody& b = w.body(chassis);
  if (b.vehicle) physicsError("body " + std::to_string(b.id) + " already carries a vehicle");
  if (b.kinematic) physicsError("vehicle body " + std::to_string(b.id) + " must not be kinematic");
  if (desc.wheels.empty()) physicsError("vehicle needs at least one wheel");
  // Written as negated comparisons so that NaN is refused too, because every ordered comparison
  // with NaN is false.
  for (const WheelDesc& wd : desc.wheels)
    if (!(wd.radius > 0) || !(wd.suspensionRestLength >= 0) || !(wd.maxSuspensionTravel >= 0))
      physicsError("wheel radius must be positive and suspension lengths not negative");

  auto v = std::make_unique<PhysVehicle>();
  v->id = w.nextId++;
  v->body = &b;
  // The description is kept because gather() needs the wheel sizes and setVehicleInput() the
  // powered and steerable flags.
  v->desc = desc;
  v->raycaster.impl = &w;
  v->raycaster.chassis = &b;
  btRaycastVehicle::btVehicleTuning tuning;
  v->vehicle = std::make_unique<RaycastVehicle>(tuning, b, v->raycaster);
  v->vehicle->skipSettled = w.skipSettledVehicles;
  // Right is x, up is y and forward is z, matching the basis columns read in wheel() and
  // forwardSpeedKmh().
  v->vehicle->setCoordinateSystem(0, 1, 2);
  // Wheels are added in the description's order, so a wheel index means the same in both lists.
  // Bullet copies the tuning into each wheel, so one object can be refilled.
  for (const WheelDesc& wd : desc.wheels) {
    tuning.m_suspensionStiffness = wd.stiffness;
    tuning.m_suspensionCompression = wd.dampingCompression;
    tuning.m_suspensionDamping = wd.dampingRelaxation;
    tuning.m_frictionSlip = wd.friction;
    // Bullet takes this one length in centimetres: 0.2 m becomes 20.
    tuning.m_maxSuspensionTravelCm = wd.maxSuspensionTravel * 100;
    tuning.m_maxSuspensionForce = wd.maxSuspensionForce;
    // With the axle along -x Bullet drives the wheels towards +z, the chassis forward.
    btWheelInfo& info = v->vehicle->addWheel(toBt(wd.connectionPoint), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                             wd.suspensionRestLength, wd.radius, tuning, wd.steerable);
    // The tuning has no roll influence, so it is set on the wheel itself. `info` is good only
    // within this pass, as adding another wheel may move the array.
    info.m_rollInfluence = wd.rollInfluence;
  }
  // Gives the wheels a rest length and world positions, so wheelPose() has something to work from
  // before the first step.
  v->vehicle->resetSuspension();
  for (int i = 0; i < v->vehicle->getNumWheels(); ++i) v->vehicle->updateWheelTransform(i, false);
  // Must precede applyBodyProps(), which has to see the vehicle to keep the body awake.
  b.vehicle = v.get();
  w.applyBodyProps(b);  // a vehicle's body never sleeps: its wheels work every step
  // A disabled body gets no action; inWorld records this so that destroyVehicle() removes only
  // what was added.
  if (b.enabled) {
    w.world->addAction(v->vehicle.get());
    v->inWorld = true;
  }
  // Copied out because `v` is moved into the owning map below.
  uint32_t id = v->id;
  w.vehicleIndex.emplace(id, v.get());
  w.vehicles.emplace(id, std::move(v));
  return VehicleId{id};
}

void PhysicsWorld::destroyVehicle(VehicleId id) { impl_->destroyVehicle(impl_->vehicle(id)); }

bool PhysicsWorld::contains(VehicleId id) const { return impl_->vehicleIndex.count(id.value) != 0; }

int PhysicsWorld::wheelCount(VehicleId id) const { return impl_->vehicle(id).vehicle->getNumWheels(); }

namespace {

btWheelInfo& wheelOf(PhysVehicle& v, int wheel) {
  if (wheel < 0 || wheel >= v.vehicle->getNumWheels())
    physicsError("vehicle " + std::to_string(v.id) + " has no wheel " + std::to_string(wheel));
  return v.vehicle->getWheelInfo(wheel);
}

}  // namespace

// Braking goes to every wheel, engine force only to powered ones, which get 0 otherwise. Wheels
// that are not steerable keep the steering they have.
void PhysicsWorld::setVehicleInput(VehicleId id, float engineForce, float brakeForce, float steeringDegrees) {
  PhysVehicle& v = impl_->vehicle(id);
  for (size_t i = 0; i < v.desc.wheels.size(); ++i) {
    const WheelDesc& wd = v.desc.wheels[i];
    int wi = int(i);
    btWheelInfo& info = v.vehicle->getWheelInfo(wi);
    v.vehicle->setWheelFigure(info.m_engineForce, wd.powered ? engineForce : 0);
    v.vehicle->setWheelFigure(info.m_brake, brakeForce);
    if (wd.steerable) v.vehicle->setWheelFigure(info.m_steering, steeringDegrees * kDeg2Rad);
  }
}

// Unlike setVehicleInput(), the calls for a single wheel do not look at the powered or steerable
// flags.
void PhysicsWorld::setEngineForce(VehicleId id, int wheel, float force) {
  PhysVehicle& v = impl_->vehicle(id);
  v.vehicle->setWheelFigure(wheelOf(v, wheel).m_engineForce, force);
}

void PhysicsWorld::setBrake(VehicleId id, int wheel, float force) {
  PhysVehicle& v = impl_->vehicle(id);
  v.vehicle->setWheelFigure(wheelOf(v, wheel).m_brake, force);
}

void PhysicsWorld::setSteering(VehicleId id, int wheel, float degrees) {
  PhysVehicle& v = impl_->vehicle(id);
  v.vehicle->setWheelFigure(wheelOf(v, wheel).m_steering, degrees * kDeg2Rad);
}

WheelState PhysicsWorld::wheel(VehicleId id, int wheel) const {
  PhysVehicle& v = impl_->vehicle(id);
  btWheelInfo& info = wheelOf(v, wheel);
  const SolidBody& rb = *v.body->rb;
  WheelState s;
  s.grounded = info.m_raycastInfo.m_isInContact;
  s.contactPoint = fromBt(info.m_raycastInfo.m_contactPointWS);
  s.contactNormal = fromBt(info.m_raycastInfo.m_contactNormalWS);
  s.suspensionLength = float(info.m_raycastInfo.m_suspensionLength);
  s.rotation = float(info.m_rotation) * kRad2Deg;
  // Radians turned in the step become turns per minute: 0.2 rad in 0.02 s is 10 rad/s, about 95.5
  // rpm.
  s.rpm = float(info.m_deltaRotation / impl_->lastDt * 60 / (2 * kPi));
  s.skid = float(info.m_skidInfo);
  s.steering = float(info.m_steering) * kRad2Deg;
  if (s.grounded) {
    // The axle's direction: the chassis's right turned about its up by the steering.
    const btMatrix3x3& basis = rb.getWorldTransform().getBasis();
    float sine = std::sin(float(info.m_steering)), cosine = std::cos(float(info.m_steering));
    // At a steering angle of 90 degrees the sine is 1 and the cosine 0, so the axle points along
    // minus forward.
    btVector3 right = basis.getColumn(0) * cosine - basis.getColumn(2) * sine;
    // The velocity at a point needs its offset from the centre of mass in world axes, so the
    // chassis's spin counts as well as its travel.
    btVector3 rel = info.m_raycastInfo.m_contactPointWS - rb.getCenterOfMassPosition();
    s.sidewaysSpeed = float(rb.getVelocityInLocalPoint(rel).dot(right));
  }
  return s;
}

Pose PhysicsWorld::wheelPose(VehicleId id, int wheel) const {
  PhysVehicle& v = impl_->vehicle(id);
  const btWheelInfo& info = wheelOf(v, wheel);
  Quaternion steered = fromBt(v.body->rb->getWorldTransform().getRotation()) *
                       Quaternion::yaw(float(info.m_steering) * kRad2Deg);
  // From this step's ray, not from the wheel transform Bullet placed before casting it.
  Pose pose;
  // The wheel centre lies down the suspension from its mount: a hard point at height 1.0 with
  // length 0.3 straight down gives 0.7.
  pose.position = fromBt(info.m_raycastInfo.m_hardPointWS +
                         info.m_raycastInfo.m_wheelDirectionWS * info.m_raycastInfo.m_suspensionLength);
  // The spin is the rightmost factor, so the wheel turns about its own axle before steering and
  // chassis turn it.
  pose.rotation = steered * Quaternion::angleAxis(float(info.m_rotation) * kRad2Deg, Vector3::right());
  return pose;
}

// Cannot be true for want of wheels, since createVehicle() refuses an empty list.
bool PhysicsWorld::allWheelsGrounded(VehicleId id) const {
  PhysVehicle& v = impl_->vehicle(id);
  for (int i = 0; i < v.vehicle->getNumWheels(); ++i)
    if (!v.vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact) return false;
  return true;
}

bool PhysicsWorld::anyWheelGrounded(VehicleId id) const {
  PhysVehicle& v = impl_->vehicle(id);
  for (int i = 0; i < v.vehicle->getNumWheels(); ++i)
    if (v.vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact) return true;
  return false;
}

uint64_t PhysicsWorld::settledUpdatesSkipped(VehicleId id) const { return impl_->vehicle(id).vehicle->skipped; }

// Sets both the default that createVehicle() copies and the vehicles that already exist.
void PhysicsWorld::setSkipSettledVehicles(bool skip) {
  impl_->skipSettledVehicles = skip;
  for (auto& [id, v] : impl_->vehicles) v->vehicle->skipSettled = skip;
}

float PhysicsWorld::forwardSpeedKmh(VehicleId id) const {
  // Bullet's own figure is only refreshed inside its step; derive it from the body as it is now.
  PhysVehicle& v = impl_->vehicle(id);
  const SolidBody& rb = *v.body->rb;
  btVector3 fwd = rb.getWorldTransform().getBasis().getColumn(2);
  // The projection is signed, so reversing gives a negative speed and sliding sideways adds
  // nothing. 10 m/s forward becomes 36 km/h.
  return float(rb.getLinearVelocity().dot(fwd) * 3.6);
}

}  // namespace cd
