#include "platform/packages/helicopter.h"

#include <cmath>

#include "platform/packages/vehicle_body.h"
#include "platform/physics_components.h"
#include "platform/world.h"

namespace cd {

void HelicopterController::created() { rb_ = component<Body>(); }

void HelicopterController::enabled() {
  // Brought out again for a new flight.
  IsPlayerJump = false;
  hadWasOnGround_ = wasOnGround;
}

float HelicopterController::speed() const { return bodySpeedKmh(rb_.get()); }

bool HelicopterController::probeGround() const {
  Body* rb = rb_.get();
  if (!rb) return false;
  Bounds b = rb->bounds();
  Vector3 p = transform().position();
  float below = p.y - b.min.y;
  auto hit = const_cast<HelicopterController*>(this)->world().service<Physics>().raycast(p, Vector3::down(),
                                                                                          below + groundClearance);
  return hit.has_value();
}

void HelicopterController::physicsStep() {
  Body* rb = rb_.get();
  float dt = world().time().frameTime;
  if (!rb || !rb->id() || rb->isKinematic || dt <= 0) return;
  grounded_ = probeGround();
  Vector3 v = rb->velocity();
  float g = 9.81f;
  Vector3 accel;
  if (IsPlayerJump) {
    // Nobody at the controls: the rotor slows and the helicopter sinks to the ground.
    accel.y = g * 0.75f - v.y * 0.5f;
    rb->setAngularVelocity({0, 0, 0});
  } else {
    float lift = std::clamp(inputs.lift, -1.f, 1.f);
    // Holds its height with no input: the lift cancels gravity and damps any climb or fall.
    accel.y = g + lift * climbAcceleration - v.y * 1.5f;
    if (grounded_ && lift <= 0) accel.y = std::min(accel.y, g);  // sits on the ground
    Vector3 f = transform().forward();
    Vector3 flat = Vector3{f.x, 0, f.z}.normalized();
    if (!grounded_ || lift > 0) accel += flat * (std::clamp(inputs.forward, -1.f, 1.f) * forwardAcceleration);
    rb->setAngularVelocity({0, std::clamp(inputs.turn, -1.f, 1.f) * turnRate * kDeg2Rad, 0});
  }
  accel.x -= v.x * airDrag;
  accel.z -= v.z * airDrag;
  rb->addForce(accel, ForceMode::Acceleration);
}

void HelicopterController::frame() {
  // The player getting back in clears wasOnGround; the new flight has a pilot.
  if (hadWasOnGround_ && !wasOnGround) IsPlayerJump = false;
  hadWasOnGround_ = wasOnGround;
  if (grounded_ && wasOnGround && HeliObjectsfalse) HeliObjectsfalse();
}

void HelicopterCamera::afterFrame() {
  if (SceneObject* t = target.get()) followFromBehind(transform(), t->transform(), distance, height, 0);
}

void HelicopterControls::frame() {
  HelicopterController* h = helicopter.get();
  if (!h) h = firstEnabled<HelicopterController>(world());
  if (!h || !h->activeAndEnabled()) return;
  Vector2 stick = joystick ? joystick() : Vector2{};
  h->inputs.forward = std::clamp(stick.y, -1.f, 1.f);
  h->inputs.turn = std::clamp(stick.x, -1.f, 1.f);
  h->inputs.lift = (held(up) ? 1.f : 0.f) - (held(down) ? 1.f : 0.f);
}

SceneObject& buildHelicopter(World& world, const HelicopterBlueprint& bp) {
  return world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& root = vehicleRoot(w, {bp.name, bp.parent, bp.layer, bp.tag, bp.position, bp.rotation});
    auto& rb = root.attach<Body>();
    rb.mass = bp.mass;
    rb.angularDrag = 2.f;
    rb.constraints = Freeze{.rotationX = true, .rotationZ = true};  // the stand-in flies level; only the heading turns
    root.attach<BoxCollider>().size = {2.2f, 2.4f, 8.f};
    root.attach<HelicopterController>();
    return root;
  });
}

}  // namespace cd
