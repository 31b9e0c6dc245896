/*
 * Turns throttle, brake and steer inputs into wheel forces on a raycast vehicle, then corrects the
 * body's spin so that two wheels stay upright. The controls write the inputs once a frame, and the
 * physics step reads them, builds the vehicle if it has none, drives the wheels and rights the
 * bike. The vehicle handle is the shared state: it stays empty until a non-kinematic body exists,
 * and is cleared once the physics engine no longer holds it.
 */
#include "platform/packages/motorbike.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/packages/vehicle_body.h"
#include "platform/physics_components.h"
#include "platform/world.h"

namespace cd {

namespace {
constexpr float kWheelRadius = 0.33f;
constexpr float kHalfWheelbase = 0.72f;
}  // namespace

void MotorbikeController::created() {
  rb_ = component<Body>();
  if (!bikeRenderer) bikeRenderer = sceneObject().componentInChildren<MotorbikeRenderer>(true);
}

void MotorbikeController::build() {
  Body* rb = rb_.get();
  if (!rb || rb->isKinematic) return;
  BodyId body = rb->ensureBody();
  if (!body) return;
  VehicleDesc d;
  // Order matters: the front wheel becomes index 0 and the rear index 1, and physicsStep() steers
  // and drives by those numbers.
  for (float z : {kHalfWheelbase, -kHalfWheelbase}) {
    WheelDesc w;
    w.connectionPoint = {0, -0.2f, z};
    w.radius = kWheelRadius;
    w.suspensionRestLength = 0.25f;
    w.maxSuspensionTravel = 0.25f;
    w.stiffness = 35.f;
    w.friction = 2.2f;
    w.rollInfluence = 0.f;
    w.steerable = z > 0;
    w.powered = z < 0;
    d.wheels.push_back(w);
  }
  try {
    vehicle_ = Physics::of(world()).engine().createVehicle(body, d);
  } catch (const std::invalid_argument& e) {
    world().log().error(sceneObject().path() + ": " + e.what());
  }
}

void MotorbikeController::enabled() {
  if (!vehicle_) build();
}

void MotorbikeController::disabled() {
  PhysicsWorld& e = Physics::of(world()).engine();
  if (vehicle_ && e.contains(vehicle_)) e.setVehicleInput(vehicle_, 0, 2.f, 0);
}

void MotorbikeController::destroyed() { destroyRaycastVehicle(world(), vehicle_); }

float MotorbikeController::speed() const { return bodySpeedKmh(rb_.get()); }

float MotorbikeController::forwardSpeed() const { return bodyForwardSpeedKmh(rb_.get(), transform()); }

bool MotorbikeController::isGrounded() const { return raycastVehicleGrounded(world(), vehicle_); }

void MotorbikeController::physicsStep() {
  Body* rb = rb_.get();
  float dt = world().time().frameTime;
  if (!rb || !rb->id() || dt <= 0) return;
  PhysicsWorld& e = Physics::of(world()).engine();
  if (vehicle_ && !e.contains(vehicle_)) vehicle_ = {};
  if (!vehicle_) build();
  if (!vehicle_ || rb->isKinematic) return;

  float throttle = clamp01(inputs.throttle), brake = clamp01(inputs.brake);
  float fwd = forwardSpeed();
  // The brake doubles as reverse near standstill. Below -8 km/h this turns false and the brake
  // brakes again, which limits the backward speed.
  bool reversing = brake > 0 && throttle <= 0 && fwd < 2.f && fwd > -8.f;  // walks backwards
  float drive = 0;
  if (throttle > 0 && fwd < maxSpeed) drive = throttle * engineForce;
  else if (reversing) drive = -brake * engineForce * 0.3f;
  float brakeImpulse = (brake > 0 && !reversing) ? brake * brakeForce * 0.5f * dt : 0.f;
  // With no input the bike is held still below 2 km/h, so it does not creep.
  if (throttle < 0.05f && brake < 0.05f && std::fabs(fwd) < 2.f) brakeImpulse = 20.f * dt;
  float engineBrake = 0;
  // Speed is in km/h, hence the 3.6: 220 kg at 36 km/h with 0.1 braking and a 0.02 s step gives
  // 220 * 0.1 * 10 * 0.02 = 4.4.
  if (throttle < 0.05f && !reversing && std::fabs(fwd) >= 2.f)
    engineBrake = rb->mass * engineBraking * std::fabs(fwd) / 3.6f * dt;
  // Steering narrows with speed: 25 degrees at rest, 16.25 at 60 km/h, 7.5 from 120 km/h up.
  float target = std::clamp(inputs.steer, -1.f, 1.f) * maxSteerAngle * lerp(1.f, 0.3f, clamp01(std::fabs(fwd) / 120.f));
  steer_ += std::clamp(target - steer_, -90.f * dt, 90.f * dt);
  lean_ = -steer_ * clamp01(std::fabs(fwd) / 40.f);
  e.setEngineForce(vehicle_, 0, 0);
  // Braking cuts the drive, so holding both buttons brakes.
  e.setEngineForce(vehicle_, 1, brakeImpulse > 0 ? 0.f : drive);
  e.setBrake(vehicle_, 0, brakeImpulse);
  // The larger of the two applies, not their sum, and engine braking acts on the rear wheel only.
  e.setBrake(vehicle_, 1, std::max(brakeImpulse, engineBrake));
  e.setSteering(vehicle_, 0, steer_);

  // Two wheels do not stand by themselves: right the bike about its own forward axis, and on the
  // ground keep its nose to the road (a rear-wheel push would otherwise wheelie it over).
  Quaternion r = transform().rotation();
  Vector3 fwdAxis = r.forward(), rightAxis = r.right(), up = r.up();
  Vector3 ground;
  for (int i = 0; i < 2; ++i)
    if (WheelState ws = e.wheel(vehicle_, i); ws.grounded) ground += ws.contactNormal;
  bool onGround = ground.sqrMagnitude() > 0;
  // In the air there is no contact normal, so world up stands in and only roll is corrected; pitch
  // is left free.
  Vector3 upright = onGround ? ground.normalized() : Vector3::up();
  Vector3 axis = Vector3::cross(up, upright);  // its length is the sine of the error
  Vector3 w = rb->angularVelocity();
  float blend = std::min(1.f, dt * 10.f);
  float roll = Vector3::dot(axis, fwdAxis), rollRate = Vector3::dot(w, fwdAxis);
  // A 30 degree roll at rest has sine 0.5; with strength 10 and a 0.02 s step this adds 0.5 * 10 *
  // 0.2 = 1 rad/s. The rate term damps the swing.
  w += fwdAxis * ((roll * uprightStrength - rollRate * 0.5f) * blend);
  if (onGround) {
    float pitch = Vector3::dot(axis, rightAxis), pitchRate = Vector3::dot(w, rightAxis);
    w += rightAxis * ((pitch * uprightStrength - pitchRate * 0.8f) * blend);
  }
  rb->setAngularVelocity(w);
}

void MotorbikeController::frame() {
  SceneObject* button = getOffButton.get();
  if (!button) return;
  bool grounded = isGrounded();
  if (button->active() != grounded) button->setActive(grounded);
}

void MotorbikeCamera::afterFrame() {
  if (SceneObject* t = target.get()) followFromBehind(transform(), t->transform(), distance, height, 0.8f);
}

void MotorbikeControls::frame() {
  MotorbikeController* b = bike.get();
  if (!b) b = firstEnabled<MotorbikeController>(world());
  if (!b || !b->activeAndEnabled()) return;
  b->inputs.throttle = held(accelerate) ? 1.f : 0.f;
  b->inputs.brake = held(brake) ? 1.f : 0.f;
  // Left and right held together cancel to 0.
  b->inputs.steer = (held(right) ? 1.f : 0.f) - (held(left) ? 1.f : 0.f);
}

SceneObject& buildMotorbike(World& world, const MotorbikeBlueprint& bp) {
  return world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& root = vehicleRoot(w, {bp.name, bp.parent, bp.layer, bp.tag, bp.position, bp.rotation});
    auto& rb = root.attach<Body>();
    rb.mass = bp.mass;
    rb.drag = 0.01f;
    rb.angularDrag = 0.5f;
    root.attach<BoxCollider>().size = {0.5f, 0.8f, 1.9f};
    SceneObject& body = w.createObject("Body", &root);
    body.attach<MotorbikeRenderer>().material = bp.material;
    // Attached last, so the body and the renderer child that created() looks up already exist.
    root.attach<MotorbikeController>();
    return root;
  });
}

}  // namespace cd
