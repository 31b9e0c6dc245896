// Raycast vehicles on PhysicsWorld bodies (btRaycastVehicle with our own wheel raycaster).
#include <cmath>

#include "platform/physics.h"
#include "platform/physics_internal.h"

namespace cd {

namespace {

struct WheelRay : btCollisionWorld::RayResultCallback {
  const PhysBody* chassis;
  btCollisionObject* hitObject = nullptr;
  btVector3 normal{0, 1, 0};

  // Bullet's default ray-versus-convex test drifts by millimetres on large boxes, which a suspension feels;
  // GJK is exact on faces (it rounds box edges by the 4 cm margin instead).
  explicit WheelRay(const PhysBody* c) : chassis(c) { m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest; }

  bool meets(uint32_t group, uint32_t mask) const { return (group & chassis->mask) && (chassis->group & mask); }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (obj == chassis->rb.get()) return false;
    if (obj->getUserIndex() == kTagCollider) {
      auto* c = static_cast<PhysCollider*>(obj->getUserPointer());
      // Trigger volumes never hold a wheel up.
      return !c->trigger && meets(uint32_t(proxy->m_collisionFilterGroup), uint32_t(proxy->m_collisionFilterMask));
    }
    if (obj->getUserIndex() == kTagBody)
      return meets(uint32_t(proxy->m_collisionFilterGroup), uint32_t(proxy->m_collisionFilterMask));
    return false;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    if (r.m_collisionObject->getUserIndex() == kTagBody) {
      // A body's compound mixes layers; check the part that was hit.
      PhysCollider* c = resolveCollider(r.m_collisionObject, child);
      if (!c) return m_closestHitFraction;
      uint32_t bit = 1u << unsigned(c->layer);
      if (!(bit & chassis->mask)) return m_closestHitFraction;
    }
    m_closestHitFraction = r.m_hitFraction;
    hitObject = const_cast<btCollisionObject*>(r.m_collisionObject);
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

}  // namespace

void* VehicleRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
  WheelRay ray(chassis);
  impl->world->rayTest(from, to, ray);
  if (!ray.hitObject) return nullptr;
  result.m_hitPointInWorld = from.lerp(to, ray.m_closestHitFraction);
  result.m_hitNormalInWorld = ray.normal.normalized();
  result.m_distFraction = ray.m_closestHitFraction;
  return ray.hitObject;
}

PhysVehicle& PhysicsWorld::Impl::vehicle(VehicleId id) const {
  auto it = vehicles.find(id.value);
  if (it == vehicles.end()) physicsError("unknown vehicle id " + std::to_string(id.value));
  return *it->second;
}

void PhysicsWorld::Impl::destroyVehicle(PhysVehicle& v) {
  if (v.inWorld) world->removeAction(v.vehicle.get());
  PhysBody* b = v.body;
  b->vehicle = nullptr;
  applyBodyProps(*b);  // may sleep again
  vehicles.erase(v.id);
}

VehicleId PhysicsWorld::createVehicle(BodyId chassis, const VehicleDesc& desc) {
  Impl& w = *impl_;
  PhysBody& b = w.body(chassis);
  if (b.vehicle) physicsError("body " + std::to_string(b.id) + " already carries a vehicle");
  if (b.kinematic) physicsError("vehicle body " + std::to_string(b.id) + " must not be kinematic");
  if (desc.wheels.empty()) physicsError("vehicle needs at least one wheel");
  for (const WheelDesc& wd : desc.wheels)
    if (!(wd.radius > 0) || !(wd.suspensionRestLength >= 0) || !(wd.maxSuspensionTravel >= 0))
      physicsError("wheel radius must be positive and suspension lengths not negative");

  auto v = std::make_unique<PhysVehicle>();
  v->id = w.nextId++;
  v->body = &b;
  v->desc = desc;
  v->raycaster.impl = &w;
  v->raycaster.chassis = &b;
  btRaycastVehicle::btVehicleTuning tuning;
  v->vehicle = std::make_unique<btRaycastVehicle>(tuning, b.rb.get(), &v->raycaster);
  v->vehicle->setCoordinateSystem(0, 1, 2);
  for (const WheelDesc& wd : desc.wheels) {
    tuning.m_suspensionStiffness = wd.stiffness;
    tuning.m_suspensionCompression = wd.dampingCompression;
    tuning.m_suspensionDamping = wd.dampingRelaxation;
    tuning.m_frictionSlip = wd.friction;
    tuning.m_maxSuspensionTravelCm = wd.maxSuspensionTravel * 100;
    tuning.m_maxSuspensionForce = wd.maxSuspensionForce;
    // With the axle along -x Bullet drives the wheels towards +z, the chassis forward.
    btWheelInfo& info = v->vehicle->addWheel(toBt(wd.connectionPoint), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                             wd.suspensionRestLength, wd.radius, tuning, wd.steerable);
    info.m_rollInfluence = wd.rollInfluence;
  }
  v->vehicle->resetSuspension();
  for (int i = 0; i < v->vehicle->getNumWheels(); ++i) v->vehicle->updateWheelTransform(i, false);
  b.vehicle = v.get();
  w.applyBodyProps(b);  // a vehicle's body never sleeps: its wheels work every step
  if (b.enabled) {
    w.world->addAction(v->vehicle.get());
    v->inWorld = true;
  }
  uint32_t id = v->id;
  w.vehicles.emplace(id, std::move(v));
  return VehicleId{id};
}

void PhysicsWorld::destroyVehicle(VehicleId id) { impl_->destroyVehicle(impl_->vehicle(id)); }

bool PhysicsWorld::contains(VehicleId id) const { return impl_->vehicles.count(id.value) != 0; }

int PhysicsWorld::wheelCount(VehicleId id) const { return impl_->vehicle(id).vehicle->getNumWheels(); }

namespace {

btWheelInfo& wheelOf(PhysVehicle& v, int wheel) {
  if (wheel < 0 || wheel >= v.vehicle->getNumWheels())
    physicsError("vehicle " + std::to_string(v.id) + " has no wheel " + std::to_string(wheel));
  return v.vehicle->getWheelInfo(wheel);
}

}  // namespace

void PhysicsWorld::setVehicleInput(VehicleId id, float engineForce, float brakeForce, float steeringDegrees) {
  PhysVehicle& v = impl_->vehicle(id);
  for (size_t i = 0; i < v.desc.wheels.size(); ++i) {
    const WheelDesc& wd = v.desc.wheels[i];
    int wi = int(i);
    v.vehicle->applyEngineForce(wd.powered ? engineForce : 0, wi);
    v.vehicle->setBrake(brakeForce, wi);
    if (wd.steerable) v.vehicle->setSteeringValue(steeringDegrees * kDeg2Rad, wi);
  }
}

void PhysicsWorld::setEngineForce(VehicleId id, int wheel, float force) {
  PhysVehicle& v = impl_->vehicle(id);
  wheelOf(v, wheel).m_engineForce = force;
}

void PhysicsWorld::setBrake(VehicleId id, int wheel, float force) {
  PhysVehicle& v = impl_->vehicle(id);
  wheelOf(v, wheel).m_brake = force;
}

void PhysicsWorld::setSteering(VehicleId id, int wheel, float degrees) {
  PhysVehicle& v = impl_->vehicle(id);
  wheelOf(v, wheel).m_steering = degrees * kDeg2Rad;
}

WheelState PhysicsWorld::wheel(VehicleId id, int wheel) const {
  PhysVehicle& v = impl_->vehicle(id);
  btWheelInfo& info = wheelOf(v, wheel);
  const btRigidBody& rb = *v.body->rb;
  WheelState s;
  s.grounded = info.m_raycastInfo.m_isInContact;
  s.contactPoint = fromBt(info.m_raycastInfo.m_contactPointWS);
  s.contactNormal = fromBt(info.m_raycastInfo.m_contactNormalWS);
  s.suspensionLength = float(info.m_raycastInfo.m_suspensionLength);
  s.rotation = float(info.m_rotation) * kRad2Deg;
  s.rpm = float(info.m_deltaRotation / impl_->lastDt * 60 / (2 * kPi));
  s.skid = float(info.m_skidInfo);
  s.steering = float(info.m_steering) * kRad2Deg;
  Quaternion chassis = fromBt(rb.getWorldTransform().getRotation());
  if (s.grounded) {
    btVector3 right = toBt(chassis * Quaternion::yaw(s.steering) * Vector3::right());
    btVector3 rel = info.m_raycastInfo.m_contactPointWS - rb.getCenterOfMassPosition();
    s.sidewaysSpeed = float(rb.getVelocityInLocalPoint(rel).dot(right));
  }
  // From this step's ray, not from the wheel transform Bullet placed before casting it.
  s.pose.position = fromBt(info.m_raycastInfo.m_hardPointWS +
                           info.m_raycastInfo.m_wheelDirectionWS * info.m_raycastInfo.m_suspensionLength);
  s.pose.rotation = chassis * Quaternion::yaw(s.steering) * Quaternion::angleAxis(s.rotation, Vector3::right());
  return s;
}

bool PhysicsWorld::anyWheelGrounded(VehicleId id) const {
  PhysVehicle& v = impl_->vehicle(id);
  for (int i = 0; i < v.vehicle->getNumWheels(); ++i)
    if (v.vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact) return true;
  return false;
}

float PhysicsWorld::forwardSpeedKmh(VehicleId id) const {
  // Bullet's own figure is only refreshed inside its step; derive it from the body as it is now.
  PhysVehicle& v = impl_->vehicle(id);
  const btRigidBody& rb = *v.body->rb;
  btVector3 fwd = rb.getWorldTransform().getBasis().getColumn(2);
  return float(rb.getLinearVelocity().dot(fwd) * 3.6);
}

}  // namespace cd
