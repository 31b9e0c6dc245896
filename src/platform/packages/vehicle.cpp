/*
 * Simulates drivable cars on top of the physics engine's raycast vehicle. A controller collects
 * the parts on its object, builds the vehicle from its wheels, and on each physics step turns its
 * inputs into engine force, brake and steering for every wheel. Wheels read their contact state
 * back each frame to report ground contact and lay skid marks. The per-world settings tie the rest
 * together: they hold the player's car, its camera and the handling preset, and the touch controls
 * write their inputs to the car found there. The builders at the end assemble a whole car and its
 * on-screen controls.
 */
#include "platform/packages/vehicle.h"

#include <cmath>
#include <stdexcept>

#include "platform/packages/vehicle_body.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/sdk/device.h"
#include "platform/world.h"

namespace cd {

// --- settings

Torq_Settings& Torq_Settings::of(World& world) { return world.service<Torq_Settings>(); }

// A bad index is logged and leaves the current preset in force. Cars notice a change on their next
// drive step, by comparing the index with the one they were built with.
bool Torq_Settings::selectBehaviorPreset(int index) {
  if (index < 0 || std::size_t(index) >= behaviorTypes.size()) {
    world_->log().error("Torq_Settings: no behaviour preset " + std::to_string(index) + " (there are " +
                        std::to_string(behaviorTypes.size()) + ")");
    return false;
  }
  behaviorIndex_ = index;
  return true;
}

// The registered car counts only while its object is active in the scene; otherwise callers get
// null although the registration is still held.
Torq_CarController* Torq_Settings::activePlayerVehicle() const {
  Torq_CarController* c = activePlayer_.get();
  return c && c->sceneObject().activeInScene() ? c : nullptr;
}

Torq_Camera* Torq_Settings::activePlayerCamera() const {
  Torq_Camera* c = activeCamera_.get();
  return c && c->activeAndEnabled() ? c : nullptr;
}

void Torq_Settings::raiseUIEnabled() const {
  for (const auto& f : onUIEnabled)
    if (f) f();
}

void Torq_Settings::raiseUIDisabled() const {
  for (const auto& f : onUIDisabled)
    if (f) f();
}

// --- parts

Torq_CarController* Torq_VehicleComponent::findCarController() const {
  car_ = sceneObject().componentInParent<Torq_CarController>();
  return car_.get();
}

// An engine with no controller above it counts as running, while starting or killing it then does
// nothing.
bool Torq_Engine::engineRunning() const {
  Torq_CarController* c = carController();
  return c ? c->engineRunning : true;
}

void Torq_Engine::startEngine() {
  if (Torq_CarController* c = carController()) c->engineRunning = true;
}

void Torq_Engine::killEngine() {
  if (Torq_CarController* c = carController()) c->engineRunning = false;
}

// Torque rises linearly from 55% at minimum RPM to full at the peak, then falls to 60% at maximum
// RPM. With 1000, 4000 and 7000 RPM, 2500 gives 77.5% and 5500 gives 80%. The spans are at least
// 1, so equal limits cannot divide by zero.
float Torq_Engine::torqueAt(float rpm) const {
  float curve;
  if (rpm <= maximumTorqueAtRPM) {
    float span = std::max(maximumTorqueAtRPM - minEngineRPM, 1.f);
    curve = lerp(0.55f, 1.f, clamp01((rpm - minEngineRPM) / span));
  } else {
    float span = std::max(maxEngineRPM - maximumTorqueAtRPM, 1.f);
    curve = lerp(1.f, 0.6f, clamp01((rpm - maximumTorqueAtRPM) / span));
  }
  return maximumTorqueAsNM * curve;
}

// Moves the engine speed towards the target, then returns the torque for the new speed.
float Torq_Engine::produce(float throttle, float targetRPM, float dt) {
  float multiplier = torqueMultiplier;
  // The multiplier lasts for one call, so a boost has to be set again before every step. It is
  // used up even when the engine is off.
  torqueMultiplier = 1.f;
  // The share of the gap closed in this step: inertia 0.2 at 0.02 s gives 10%. The clamp stops a
  // long step from overshooting.
  float follow = clamp01(dt / std::max(engineInertia, 0.01f));
  if (!engineRunning()) {
    engineRPM += (0.f - engineRPM) * follow;
    return 0.f;
  }
  // The 2% headroom lets the smoothed speed actually reach the maximum and trip the limiter below;
  // aimed exactly at the maximum, it would only creep towards it.
  float target = std::clamp(targetRPM, minEngineRPM, maxEngineRPM * 1.02f);
  engineRPM += (target - engineRPM) * follow;
  if (engineRPM >= maxEngineRPM) return 0.f;  // limiter
  return torqueAt(engineRPM) * clamp01(throttle) * multiplier;
}

// Opens four times as fast as it closes, so a shift cuts drive quickly and brings it back gently.
// The lock ratio also falls while the wheels turn the engine below idle: 400 RPM against an idle
// of 800 gives 0.5 with the clutch closed. drive() uses it to blend free revving with wheel speed.
void Torq_Clutch::step(float drivenRPM, float idleRPM, bool shifting, float dt) {
  float target = shifting ? 0.f : 1.f;
  float rate = dt / std::max(clutchInertia, 0.01f);
  clutchInput = clutchInput < target ? std::min(target, clutchInput + rate) : std::max(target, clutchInput - rate * 4);
  lockRatio = clutchInput * clamp01(drivenRPM / std::max(idleRPM, 1.f));
}

// Without any gears the ratio is 1, and a gear number outside the list is clamped to its nearest
// end.
float Torq_Gearbox::ratio(int direction) const {
  if (direction < 0) return reverseRatio;
  if (gearRatios.empty()) return 1.f;
  return gearRatios[std::size_t(std::clamp(currentGear, 0, int(gearRatios.size()) - 1))];
}

// Only starts the shift. The current gear stays until step() has run the timer down, and requests
// made meanwhile are ignored.
void Torq_Gearbox::shiftUp() {
  if (shiftingNow || currentGear + 1 >= int(gearRatios.size())) return;
  targetGear_ = currentGear + 1;
  shiftingNow = true;
  shiftTimer_ = shiftingTime;
}

void Torq_Gearbox::shiftDown() {
  if (shiftingNow || currentGear <= 0) return;
  targetGear_ = currentGear - 1;
  shiftingNow = true;
  shiftTimer_ = shiftingTime;
}

void Torq_Gearbox::step(float engineRPM, float throttle, float dt) {
  if (shiftingNow) {
    shiftTimer_ -= dt;
    if (shiftTimer_ <= 0) {
      currentGear = targetGear_;
      shiftingNow = false;
    }
    // The step that finishes a shift never starts another, so the next choice waits for an engine
    // speed worked out in the new gear.
    return;
  }
  if (!automatic) return;
  // Shifting up needs some throttle, so a car coasting at high revs holds its gear.
  if (engineRPM > shiftUpRPM && throttle > 0.1f) shiftUp();
  else if (engineRPM < shiftDownRPM) shiftDown();
}

void Torq_Gearbox::Reload() {
  currentGear = 0;
  targetGear_ = 0;
  shiftingNow = false;
  shiftTimer_ = 0;
}

void Torq_Lights::ToggleLeftIndicator() {
  // One value holds all indicator states, so choosing a side replaces the other side or the
  // hazards, and choosing it again switches off.
  indicatorsOn = indicatorsOn == Indicators::Left ? Indicators::Off : Indicators::Left;
}

void Torq_Lights::ToggleRightIndicator() {
  indicatorsOn = indicatorsOn == Indicators::Right ? Indicators::Off : Indicators::Right;
}

void Torq_Lights::ToggleHazardLights() {
  indicatorsOn = indicatorsOn == Indicators::All ? Indicators::Off : Indicators::All;
}

// --- recorder

void Torq_Recorder::Record() {
  if (mode == RecorderMode::Record) {
    mode = RecorderMode::Neutral;
    return;
  }
  // A new recording discards the previous one; calling Record while recording only stops and keeps
  // the frames.
  frames_.clear();
  playhead_ = 0;
  mode = RecorderMode::Record;
}

// Also a toggle: calling it during playback stops. With nothing recorded the mode falls back to
// neutral.
void Torq_Recorder::Play() {
  if (mode == RecorderMode::Play || frames_.empty()) {
    mode = RecorderMode::Neutral;
    return;
  }
  playhead_ = 0;
  mode = RecorderMode::Play;
}

void Torq_Recorder::Stop() { mode = RecorderMode::Neutral; }

// Stores or replays one frame per physics step, so playback keeps the original pace only at the
// same step length. The recorder's own pose is stored but the car's is written, so both belong on
// one object, as buildCar arranges.
void Torq_Recorder::physicsStep() {
  Torq_CarController* car = carController();
  Body* rb = car ? car->rigid() : nullptr;
  if (!rb) return;
  if (mode == RecorderMode::Record) {
    // A full recording stops itself and keeps what it has.
    if (frames_.size() >= maxFrames) {
      mode = RecorderMode::Neutral;
      return;
    }
    frames_.push_back({transform().position(), transform().rotation(), rb->velocity(), rb->angularVelocity()});
  } else if (mode == RecorderMode::Play) {
    if (playhead_ >= frames_.size()) {
      mode = RecorderMode::Neutral;
      return;
    }
    const Frame& f = frames_[playhead_++];
    car->transform().setPositionAndRotation(f.position, f.rotation);
    // The velocities are restored along with the pose, so speed readings during playback match the
    // recorded run.
    rb->setVelocity(f.velocity);
    rb->setAngularVelocity(f.angularVelocity);
  }
}

// --- wheels and skid marks

float Torq_Wheel::slip() const {
  // A wheel in the air has no slip. On the ground, sideways speed adds to lost grip, where skid 1
  // is full grip: 2.5 m/s sideways at skid 0.8 gives 0.5 + 0.2 = 0.7.
  if (!state_.grounded) return 0.f;
  return std::min(std::fabs(state_.sidewaysSpeed) / 5.f + (1.f - state_.skid), 2.f);
}

void Torq_Wheel::frame() {
  Torq_CarController* car = carController();
  if (!car || index_ < 0) return;
  PhysicsWorld& e = Physics::of(world()).engine();
  // The vehicle may be gone from the engine until the next drive step rebuilds it.
  if (!car->vehicleId() || !e.contains(car->vehicleId())) return;
  state_ = e.wheel(car->vehicleId(), index_);
  bool grounded = state_.grounded;
  // Called every frame with the current state, not only when contact changes. The settings'
  // callback below hears only the player's car.
  if (car->onWheelGroundContact) car->onWheelGroundContact(grounded);
  Torq_Settings& settings = Torq_Settings::of(world());
  if (settings.onWheelGroundContact && settings.activePlayerVehicle() == car) settings.onWheelGroundContact(grounded);

  Torq_SkidmarksManager* marks = world().instance<Torq_SkidmarksManager>().get();
  if (!marks || !drawSkid || !marks->activeAndEnabled()) return;
  float s = slip();
  // The lowest threshold of all materials filters out wheels that could mark no ground, which
  // saves their ray. With no materials it stays huge, so the lookup by index below is never
  // reached on an empty list.
  float lowest = 1e9f;
  for (const Torq_GroundMaterial& m : marks->groundMaterials) lowest = std::min(lowest, m.slip);
  bool laid = false;
  if (grounded && s > lowest) {
    // Which ground is under the wheel decides how much slide it takes to mark it.
    Vector3 n = state_.contactNormal;
    if (marks->groundMaterials.size() > 1) {
      // Starts 0.1 above the contact and reaches 0.2 below it along the normal. The car's own
      // layer is masked out so the ray cannot stop on the car.
      auto hit = Physics::of(world()).raycast(state_.contactPoint + n * 0.1f, -n, 0.3f,
                                              ~layers::mask(car->sceneObject().layer()));
      groundIndex_ = hit ? marks->groundIndexOf(hit->sceneObject().layer()) : 0;
    } else {
      // One material: every ground, and no ground, is material 0, so the ray could not change it.
      // The world is still left as the ray leaves it (its bounds settled; a zero normal casts none).
      if ((-n).normalized() != Vector3::zero()) e.settleBoundsForQuery();
      groundIndex_ = 0;
    }
    const Torq_GroundMaterial& mat = marks->groundMaterials.at(std::size_t(groundIndex_));
    float intensity = s - mat.slip;
    if (mat.skidmarks && intensity > 0) {
      // Passing the previous index joins this mark to the last one.
      lastSkid_ = marks->AddSkidMark(state_.contactPoint + n * 0.02f, n, intensity, width, lastSkid_, groundIndex_);
      laid = true;
    }
  }
  if (!laid) {
    // Forgetting the last mark ends the strip, so the next skid does not join up with this one
    // across the gap.
    lastSkid_ = -1;
    marks->driftOff();
  }
}

// The latest manager created takes the world's slot, which is where wheels look for it.
void Torq_SkidmarksManager::created() { world().instance<Torq_SkidmarksManager>() = this; }

void Torq_SkidmarksManager::destroyed() {
  auto& slot = world().instance<Torq_SkidmarksManager>();
  // Clears the slot only if it still points here, so a newer manager is not dropped when an older
  // one goes.
  if (slot.get() == this) slot.reset();
}

// The first material whose mask contains the layer wins, so order matters where masks overlap. A
// layer that no material claims gets material 0.
int Torq_SkidmarksManager::groundIndexOf(int layer) const {
  for (std::size_t i = 0; i < groundMaterials.size(); ++i)
    if (groundMaterials[i].layers & layers::mask(layer)) return int(i);
  return 0;
}

int Torq_SkidmarksManager::AddSkidMark(Vector3 position, Vector3 normal, float intensity, float width, int lastIndex,
                                       int groundIndex) {
  // On a change of ground nothing is laid and -1 breaks the strip; the next call on the same
  // ground starts a new one.
  if (groundIndex != lastGround_) {
    lastGround_ = groundIndex;
    return -1;
  }
  // Runs even when no marks are kept.
  beforeMark(position, normal, intensity, width, lastIndex, groundIndex);
  if (maxMarks == 0) return -1;
  Mark m{position, normal, std::min(intensity, 1.f), width, lastIndex};
  int index;
  if (marks_.size() < maxMarks) {
    index = int(marks_.size());
    marks_.push_back(m);
  } else {
    // Once full, the oldest mark is overwritten. With room for 3, the fourth mark goes to 3 % 3 =
    // 0 and the fifth to 1.
    index = int(next_ % marks_.size());
    marks_[std::size_t(index)] = m;
  }
  next_ = std::size_t(index) + 1;
  ++laid_;
  return index;
}

// --- controller

void Torq_CarController::created() {
  rb_ = component<Body>();
  findParts();
}

// Starts the axle and wheel lists afresh, so it can run again after parts change. Only the first
// front axle and the first rear axle found are used.
void Torq_CarController::findParts() {
  SceneObject& g = sceneObject();
  engine_ = g.componentInChildren<Torq_Engine>(true);
  clutch_ = g.componentInChildren<Torq_Clutch>(true);
  gearbox_ = g.componentInChildren<Torq_Gearbox>(true);
  differential_ = g.componentInChildren<Torq_Differential>(true);
  stability_ = g.componentInChildren<Torq_Stability>(true);
  lights_ = g.componentInChildren<Torq_Lights>(true);
  addOns_ = g.componentInChildren<Torq_AddOns>(true);
  recorder_ = g.componentInChildren<Torq_Recorder>(true);
  front_.reset();
  rear_.reset();
  for (Torq_Axle* a : g.componentsInChildren<Torq_Axle>(true)) {
    if (a->isFront && !front_) front_ = a;
    if (!a->isFront && !rear_) rear_ = a;
  }
  wheels_.clear();
  for (Torq_Wheel* w : g.componentsInChildren<Torq_Wheel>(true)) wheels_.emplace_back(w);
}

void Torq_CarController::enabled() {
  // If building fails here, drive() tries again on each step.
  if (!vehicle_) buildVehicle();
}

void Torq_CarController::disabled() {
  // A disabled controller leaves the car rolling to a stop on its wheels.
  PhysicsWorld& e = Physics::of(world()).engine();
  if (vehicle_ && e.contains(vehicle_)) e.setVehicleInput(vehicle_, 0, 5.f, 0);
  Torq_Settings& s = Torq_Settings::of(world());
  if (s.activePlayerVehicle() == this) s.deregisterPlayerVehicle();
  // Makes the first controlled step after enabling count as a fresh takeover, which registers the
  // car as the player's again.
  couldControl_ = false;
}

void Torq_CarController::destroyed() { releaseVehicle(); }

// Drifting cuts rear grip to 65%, so a preset value of 1.2 becomes 0.78. The result is fixed when
// the wheels are built, which is why drive() rebuilds them when `drifting` changes.
float Torq_CarController::wheelGripMultiplier(bool front) const {
  const Torq_BehaviorType& b = const_cast<Torq_CarController*>(this)->world().service<Torq_Settings>().selectedBehavior();
  float m = front ? b.frontGrip : b.rearGrip;
  if (drifting && !front) m *= 0.65f;
  return m;
}

// Needs a dynamic body and at least one wheel; otherwise the car is left without a vehicle.
void Torq_CarController::buildVehicle() {
  Body* rb = rb_.get();
  if (!rb || wheels_.empty() || rb->isKinematic) return;
  BodyId body = rb->ensureBody();
  if (!body) return;
  PhysicsWorld& e = Physics::of(world()).engine();
  VehicleDesc desc;
  std::vector<Torq_Wheel*> live;
  for (const Ref<Torq_Wheel>& r : wheels_)
    if (Torq_Wheel* w = r.get()) live.push_back(w);
  for (Torq_Wheel* w : live) {
    Vector3 local = transform().inverseTransformPoint(w->transform().position());
    // The wheel's position decides front or rear, not the axle that refers to it: ahead of the
    // car's origin is front, level with it or behind is rear.
    w->front_ = local.z > 0;
    Torq_Axle* axle = w->front_ ? front_.get() : rear_.get();
    WheelDesc d;
    d.connectionPoint = local;
    d.radius = w->radius;
    d.suspensionRestLength = w->suspensionDistance;
    d.maxSuspensionTravel = w->suspensionDistance;
    d.stiffness = w->suspensionStiffness;
    d.friction = w->friction * wheelGripMultiplier(w->front_);
    d.steerable = axle && axle->isSteer;
    d.powered = axle && axle->isPower;
    desc.wheels.push_back(d);
  }
  try {
    vehicle_ = e.createVehicle(body, desc);
  } catch (const std::invalid_argument& ex) {
    // A description the engine refuses is logged and leaves the car undriven instead of ending the
    // program.
    world().log().error(sceneObject().path() + ": " + ex.what());
    vehicle_ = {};
    return;
  }
  // Engine wheel numbers follow the order of the description, so the same list in the same order
  // gives each wheel its index.
  for (std::size_t i = 0; i < live.size(); ++i) live[i]->index_ = int(i);
  Torq_Settings& s = Torq_Settings::of(world());
  // Remembered so that drive() can tell when the wheels no longer match the preset or drift state.
  builtBehavior_ = s.behaviorSelectedIndex();
  builtDrifting_ = drifting;
  // Every build overwrites the aid switches with the preset's, so values set by hand last only
  // until the next rebuild.
  if (Torq_Stability* st = stability_.get()) {
    const Torq_BehaviorType& b = s.selectedBehavior();
    st->ESP = b.ESP;
    st->ABS = b.ABS;
    st->TCS = b.TCS;
  }
}

void Torq_CarController::releaseVehicle() {
  // drive() builds a new vehicle only if this leaves the handle empty.
  destroyRaycastVehicle(world(), vehicle_);
}

float Torq_CarController::speed() const { return bodySpeedKmh(rb_.get()); }

float Torq_CarController::forwardSpeed() const { return bodyForwardSpeedKmh(rb_.get(), transform()); }

bool Torq_CarController::isGrounded() const { return raycastVehicleGrounded(world(), vehicle_); }

bool Torq_CarController::isOnGroundAll() const {
  PhysicsWorld& e = const_cast<Torq_CarController*>(this)->world().service<Physics>().engine();
  return vehicle_ && e.contains(vehicle_) && e.allWheelsGrounded(vehicle_);
}

void Torq_CarController::StartEngine() { engineRunning = true; }
void Torq_CarController::KillEngine() { engineRunning = false; }

void Torq_CarController::ReloadComponents() {
  for (Torq_VehicleComponent* c : sceneObject().componentsInChildren<Torq_VehicleComponent>(true)) c->Reload();
}

void Torq_CarController::physicsStep() { drive(world().time().frameTime); }

// Readies the vehicle, reads the wheels, settles the direction, then works out drivetrain, aids
// and steering before writing each wheel. The wheels are read once at the top, so all later stages
// judge the same contact state.
void Torq_CarController::drive(float dt) {
  Body* rb = rb_.get();
  if (!rb || !rb->id() || dt <= 0) return;
  PhysicsWorld& e = Physics::of(world()).engine();
  Torq_Settings& settings = Torq_Settings::of(world());
  // The handle can outlive the engine's vehicle; clearing it lets the build below replace it.
  if (vehicle_ && !e.contains(vehicle_)) vehicle_ = {};
  if (vehicle_ && (settings.behaviorSelectedIndex() != builtBehavior_ || drifting != builtDrifting_)) {
    releaseVehicle();  // grip is fixed per Bullet wheel: a new preset rebuilds the wheels
  }
  if (!vehicle_) buildVehicle();
  if (!vehicle_) return;

  // Registers only on the step where control is gained, so a car that simply stays controllable
  // does not take the player's slot back from another.
  if (canControl && !couldControl_) settings.registerPlayerVehicle(this);
  couldControl_ = canControl;

  std::vector<Torq_Wheel*>& wheels = liveWheels_;  // kept between steps: no allocation per step
  wheels.clear();
  for (const Ref<Torq_Wheel>& r : wheels_)
    if (Torq_Wheel* w = r.get(); w && w->index_ >= 0) {
      w->state_ = e.wheel(vehicle_, w->index_);
      wheels.push_back(w);
    }

  Torq_Stability* st = stability_.get();
  if (st) st->ESPEngaged = st->ABSEngaged = st->TCSEngaged = false;

  // During playback the recorder sets pose and speed, so the wheels get neither force nor brake,
  // and steering keeps its last angle.
  if (Torq_Recorder* rec = recorder_.get(); rec && rec->mode == Torq_Recorder::RecorderMode::Play) {
    e.setVehicleInput(vehicle_, 0, 0, steerAngle_);
    return;
  }

  Torq_Inputs in = inputs;
  in.throttleInput = clamp01(in.throttleInput);
  in.brakeInput = clamp01(in.brakeInput);
  in.handbrakeInput = clamp01(in.handbrakeInput);
  in.steerInput = std::clamp(in.steerInput, -1.f, 1.f);
  if (!canControl) in = Torq_Inputs{0.f, 1.f, 0.f, 1.f, 0.f};

  float fwd = forwardSpeed();
  // After a placement, a brake pedal that is still held must be let go once before it can select
  // reverse.
  if (in.brakeInput <= 0.1f) brakeHeldSincePlacement_ = false;
  // One pedal serves as brake and reverse. At 1 km/h with the brake at 0.5 and no throttle, the
  // direction flips to -1 and the two pedals swap roles below; throttle flips it back once the car
  // is slower than 1.5 km/h in reverse.
  if (direction == 1 && in.brakeInput > 0.1f && in.throttleInput < 0.1f && fwd < 1.5f && canControl &&
      !brakeHeldSincePlacement_)
    direction = -1;
  else if (direction == -1 && (in.throttleInput > 0.1f || !canControl) && fwd > -1.5f) direction = 1;
  float throttle = direction == 1 ? in.throttleInput : in.brakeInput;
  float brake = direction == 1 ? in.brakeInput : in.throttleInput;
  // Needed because a car still rolling backwards keeps direction -1, and the swap above would then
  // turn its full brake into throttle.
  if (!canControl) {
    throttle = 0;
    brake = 1;
  }

  // Drivetrain. The axles, looked up once for the step's four passes over the wheels.
  Torq_Axle* const frontAxle = front_.get();
  Torq_Axle* const rearAxle = rear_.get();
  // Fallback radius for a car without powered wheels; otherwise the last powered wheel's radius
  // stands for all of them.
  float radius = 0.35f;
  int powered = 0;
  for (Torq_Wheel* w : wheels) {
    Torq_Axle* axle = w->front_ ? frontAxle : rearAxle;
    if (axle && axle->isPower) {
      radius = w->radius;
      ++powered;
    }
  }
  Torq_Engine* engine = engine_.get();
  Torq_Gearbox* gearbox = gearbox_.get();
  Torq_Clutch* clutch = clutch_.get();
  float gear = gearbox ? gearbox->ratio(direction) : 1.f;
  float finalDrive = differential_ ? differential_->finalDriveRatio : 3.6f;
  // Speed is in km/h, hence the 3.6. At 36 km/h a 0.35 m wheel turns at about 273 RPM; with a gear
  // of 3 and a final drive of 3.6 that asks about 2950 RPM of the engine.
  float wheelRPM = std::fabs(fwd / 3.6f) / (2 * kPi * radius) * 60.f;
  float drivenRPM = wheelRPM * gear * finalDrive;
  bool shifting = gearbox && gearbox->shiftingNow;
  float engaged = 1.f, lock = 1.f;
  float idle = engine ? engine->minEngineRPM : 800.f;
  if (clutch) {
    clutch->step(drivenRPM, idle, shifting, dt);
    engaged = clutch->clutchInput;
    lock = clutch->lockRatio;
  } else if (shifting) {
    // Without a clutch part, a shift cuts the drive completely and at once.
    engaged = lock = 0;
  }
  float torque = 0;
  float engineBrake = 0;
  if (engine) {
    // The speed the engine would reach unloaded: idle 1000, maximum 7000 and full throttle give
    // 4900. The lock ratio then blends it with wheel speed, so the engine can rev up while the car
    // pulls away.
    float freeRev = idle + throttle * (engine->maxEngineRPM - idle) * 0.65f;
    float target = lerp(freeRev, std::max(drivenRPM, idle), lock);
    torque = engine->produce(engineRunning ? throttle : 0.f, target, dt);
    // Engine braking acts only off the throttle. It grows with engine speed and gearing and fades
    // as the clutch opens; it is a force at the tyre, turned into an impulse further down.
    if (throttle < 0.05f && engine->engineRunning())
      engineBrake = engine->engineFriction * engine->maximumTorqueAsNM * (engine->engineRPM / engine->maxEngineRPM) *
                    gear * finalDrive * lock / radius;
  } else if (engineRunning) {
    torque = 300.f * throttle;
  }
  // Runs after the torque is worked out, so a shift started here opens the clutch on the next
  // step. Reverse has a single ratio and needs no shifting.
  if (gearbox && direction == 1) gearbox->step(engine ? engine->engineRPM : drivenRPM, throttle, dt);
  if (std::fabs(fwd) >= maxspeed) torque = 0;
  // Torque becomes force at the tyre: 300 Nm with a gear of 3, final drive 3.6 and a 0.36 m wheel
  // gives 9000 N. The direction supplies the sign for reverse.
  float driveForce = torque * gear * finalDrive * engaged / radius * float(direction);

  // Stability aids.
  if (st) {
    // One slipping powered wheel is enough to halve the force for all of them. When ESP steps in
    // as well, 0.5 and 0.6 combine to 30% of the drive.
    if (st->TCS && throttle > 0.1f)
      for (Torq_Wheel* w : wheels) {
        Torq_Axle* axle = w->front_ ? frontAxle : rearAxle;
        if (axle && axle->isPower && w->state_.grounded && w->state_.skid < st->tcsThreshold) st->TCSEngaged = true;
      }
    if (st->TCSEngaged) driveForce *= 0.5f;
    if (st->ESP && std::fabs(fwd) > 20.f) {
      for (Torq_Wheel* w : wheels)
        if (!w->front_ && w->state_.grounded && std::fabs(w->state_.sidewaysSpeed) > st->espThreshold)
          st->ESPEngaged = true;
      if (st->ESPEngaged) driveForce *= 0.6f;
    }
  }

  // Steering: slower at speed, and into a slide when the preset counter-steers.
  const Torq_BehaviorType& behavior = settings.selectedBehavior();
  Torq_Axle* fa = frontAxle;
  float maxSteer = fa ? fa->maximumSteerAngle : 40.f;
  // Falls evenly up to 200 km/h: a preset factor of 0.4 leaves 70% of the steering angle at 100
  // km/h.
  float speedFactor = lerp(1.f, behavior.highSpeedSteerFactor, clamp01(std::fabs(fwd) / 200.f));
  float target = in.steerInput * maxSteer * speedFactor;
  if (behavior.counterSteering > 0 || drifting) {
    float rearSlide = 0;
    int rears = 0;
    for (Torq_Wheel* w : wheels)
      if (!w->front_ && w->state_.grounded) {
        rearSlide += w->state_.sidewaysSpeed;
        ++rears;
      }
    // Steers by the average sideways speed of the grounded rear wheels. A strength of 0.5, the
    // least used while drifting, turns a slide of 3 m/s into 3 degrees. The clamp that follows
    // keeps the sum within the axle's limit.
    if (rears) target += std::max(behavior.counterSteering, drifting ? 0.5f : 0.f) * rearSlide / float(rears) * 2.f;
  }
  target = std::clamp(target, -maxSteer, maxSteer);
  float steerRate = behavior.steeringSensitivity * maxSteer * dt;
  // Limits how far the wheels turn in a step: sensitivity 2, a 40 degree limit and 0.02 s allow
  // 1.6 degrees.
  steerAngle_ += std::clamp(target - steerAngle_, -steerRate, steerRate);

  // Holding still: a light brake when nothing is asked of a car at rest.
  if (throttle < 0.05f && std::fabs(fwd) < 2.f) brake = std::max(brake, 0.3f);

  for (Torq_Wheel* w : wheels) {
    Torq_Axle* axle = w->front_ ? frontAxle : rearAxle;
    int i = w->index_;
    // The drive is shared equally, so 9000 N over two powered wheels is 4500 N each before the
    // axle's multiplier.
    float force = (axle && axle->isPower && powered) ? driveForce * axle->powerMultiplier / float(powered) : 0.f;
    float brakeTorque = (axle && axle->isBrake ? brake * maxBrakeTorque * axle->brakeMultiplier : 0.f);
    // Judged per wheel, so only the sliding wheel has its brake eased. Below 10 km/h it stays out
    // of the way and lets the car stop fully.
    if (st && st->ABS && brakeTorque > 0 && w->state_.grounded && w->state_.skid < st->absThreshold &&
        std::fabs(fwd) > 10.f) {
      st->ABSEngaged = true;
      brakeTorque *= 0.3f;
    }
    // The engine takes braking as an impulse per step: 1400 Nm on a 0.35 m wheel over 0.02 s is
    // 80. The handbrake then replaces a weaker foot brake instead of adding to it, while engine
    // braking adds on top.
    float impulse = brakeTorque / w->radius * dt;
    if (axle && axle->isHandbrake && in.handbrakeInput > 0.05f)
      impulse = std::max(impulse, in.handbrakeInput * handbrakeTorque / w->radius * dt);
    if (axle && axle->isPower && powered) impulse += engineBrake / float(powered) * dt;
    // Bullet brakes only a wheel without engine force.
    if (impulse > 0.5f || (axle && axle->isHandbrake && in.handbrakeInput > 0.05f)) force = 0;
    e.setEngineForce(vehicle_, i, force);
    // An impulse of 0.5 or less did not cancel the force above, so it is dropped on a driven wheel
    // and kept on a free one.
    e.setBrake(vehicle_, i, force != 0 ? 0.f : impulse);
    e.setSteering(vehicle_, i, axle && axle->isSteer ? steerAngle_ : 0.f);
  }
}

// Drops the car out of reverse and arms the pedal check in drive(), so a brake held through the
// move does not start it backwards.
void Torq_CarController::placeInForwardGear() {
  direction = 1;
  brakeHeldSincePlacement_ = true;
}

void Torq_Transport(Torq_CarController& car, Vector3 position, Quaternion rotation) {
  car.transform().setPositionAndRotation(position, rotation);
  // Without this the car would leave its new place with the speed it had at the old one.
  if (Body* rb = car.rigid()) {
    rb->setVelocity({});
    rb->setAngularVelocity({});
  }
  car.placeInForwardGear();
  // Idle speed goes with the first gear that the gearbox's Reload selects below.
  if (Torq_Engine* e = car.engine()) e->engineRPM = e->minEngineRPM;
  car.ReloadComponents();
}

// --- UI

void Torq_UIController::created() {
  UIBehaviour* ui = sceneObject().component<UIBehaviour>();
  if (!ui) return;
  // The listeners hold a handle instead of `this`, so an event that arrives after the controller
  // is gone does nothing.
  Ref<Torq_UIController> self(this);
  ui->onPointerDown().addListener([self] {
    if (self) self->isPressing = true;
  });
  ui->onPointerUp().addListener([self] {
    if (self) self->isPressing = false;
  });
}

// A control switched off in mid-press may never see the release, so the press and its value are
// cleared here.
void Torq_UIController::disabled() {
  isPressing = false;
  input = 0;
}

// Ramps the on/off touch into an analogue value: a sensitivity of 5 reaches full input in 0.2 s,
// and gravity sets the rate of return.
void Torq_UIController::frame() {
  float dt = world().time().frameTime;
  if (isPressing) input = std::min(1.f, input + sensitivity * dt);
  else input = std::max(0.f, input - gravity * dt);
}

void Torq_SteeringWheel::handleDrag(const PointerEventData& d) {
  angle_ = std::clamp(angle_ + d.delta.x * degreesPerPixel, -maximumSteeringAngle, maximumSteeringAngle);
}

void Torq_SteeringWheel::frame() {
  // The wheel stays where the finger holds it; once released it turns back at a steady rate and
  // stops at zero without swinging past.
  if (isDragging()) return;
  float step = resetBackSpeed * world().time().frameTime;
  angle_ = angle_ > 0 ? std::max(0.f, angle_ - step) : std::min(0.f, angle_ + step);
}

// Controls that are not assigned read as 0. Only the selected steering type is consulted, and
// pressing left and right equally cancels out.
Torq_Inputs Torq_MobileInputs::current() const {
  auto value = [](const Ref<Torq_UIController>& r) { return r ? r->input : 0.f; };
  Torq_Inputs in;
  in.throttleInput = value(gas);
  in.brakeInput = value(brake);
  in.handbrakeInput = value(handbrake);
  in.nosInput = value(nos);
  const Torq_Settings& s = const_cast<Torq_MobileInputs*>(this)->world().service<Torq_Settings>();
  switch (s.mobileControllerType) {
    case Torq_MobileControllerType::TouchScreen: in.steerInput = value(right) - value(left); break;
    case Torq_MobileControllerType::SteeringWheel: in.steerInput = steeringWheel ? steeringWheel->input() : 0.f; break;
    case Torq_MobileControllerType::Gyro: in.steerInput = std::clamp(gyroTilt * gyroSensitivity, -1.f, 1.f); break;
  }
  return in;
}

void Torq_MobileInputs::showSteeringControls() {
  Torq_MobileControllerType type = Torq_Settings::of(world()).mobileControllerType;
  auto show = [](Component* c, bool on) {
    // Called every frame, so it touches an object only when its state has to change.
    if (c && c->sceneObject().active() != on) c->sceneObject().setActive(on);
  };
  show(left.get(), type == Torq_MobileControllerType::TouchScreen);
  show(right.get(), type == Torq_MobileControllerType::TouchScreen);
  show(steeringWheel.get(), type == Torq_MobileControllerType::SteeringWheel);
}

void Torq_MobileInputs::enabled() { showSteeringControls(); }

void Torq_MobileInputs::frame() {
  showSteeringControls();
  gyroTilt = world().service<sdk::DeviceTilt>().value;
  Torq_Settings& s = Torq_Settings::of(world());
  if (!s.mobileControllerEnabled) return;
  // Replaces all the inputs each frame, so values written to the player's car from elsewhere do
  // not last while mobile control is enabled.
  if (Torq_CarController* car = s.activePlayerVehicle()) car->inputs = current();
}

// --- camera and sound

Camera* Torq_Camera::cam() const { return sceneObject().componentInChildren<Camera>(true); }

float Torq_Camera::fieldOfView() const {
  Camera* c = cam();
  return c ? c->fieldOfView() : fov_;
}

void Torq_Camera::setFieldOfView(float f) {
  // Remembered so that the value can still be read back when there is no camera below this object.
  fov_ = f;
  if (Camera* c = cam()) c->setFieldOfView(f);
}

void Torq_Camera::enabled() { Torq_Settings::of(world()).registerPlayerCamera(this); }

// Runs after the frame's updates, so it follows where the car ended up and not where it was.
void Torq_Camera::afterFrame() {
  Torq_CarController* car = cameraTarget.get();
  if (!car) return;
  const Transform& t = car->transform();
  // Only the level part of the heading is used, so pitch and roll do not swing the camera. A car
  // pointing straight up or down has none and falls back to the world's forward.
  Vector3 flatForward = Vector3{t.forward().x, 0, t.forward().z}.normalized();
  if (flatForward.sqrMagnitude() == 0) flatForward = Vector3::forward();
  Vector3 eye = t.position() - flatForward * TPSDistance + Vector3::up() * TPSHeight;
  transform().setPosition(eye);
  transform().lookAt(t.position() + Vector3::up() * (TPSHeight * 0.5f));
  updateFieldOfView(car->speed());
}

void Torq_Camera::updateFieldOfView(float speedKmh) {
  // The view widens up to 150 km/h: with limits of 50 and 60 degrees, 75 km/h aims for 55. The
  // actual angle follows gradually, closing a share of the gap equal to the frame time.
  targetFieldOfView = lerp(TPSMinimumFOV, TPSMaximumFOV, clamp01(speedKmh / 150.f));
  float f = fieldOfView();
  setFieldOfView(f + (targetFieldOfView - f) * clamp01(world().time().frameTime));
}

void Torq_Audio::frame() {
  SceneObject* o = engineSoundObject.get();
  AudioSource* src = o ? o->component<AudioSource>() : nullptr;
  Torq_CarController* car = carController();
  if (!src || !car || !src->activeAndEnabled()) return;
  Torq_Engine* e = car->engine();
  float rpm = e ? e->engineRPM / std::max(e->maxEngineRPM, 1.f) : 0.f;
  src->setPitch(lerp(minPitch, maxPitch, clamp01(rpm)));
  src->setVolume(car->engineRunning ? lerp(0.4f, 1.f, car->inputs.throttleInput) : 0.f);
  // Starts the loop only when it is silent; calling play every frame would keep restarting the
  // sound.
  if (car->engineRunning && !src->isPlaying()) {
    src->setLoop(true);
    src->play();
  } else if (!car->engineRunning && src->isPlaying()) {
    src->stop();
  }
}

// --- building

SceneObject& buildCar(World& world, const CarBlueprint& bp) {
  return world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& root = vehicleRoot(w, {bp.name, bp.parent, bp.layer, bp.tag, bp.position, bp.rotation});
    auto& rb = root.attach<Body>();
    rb.mass = bp.mass;
    rb.drag = 0.01f;
    rb.angularDrag = 0.05f;
    root.attach<BoxCollider>().size = bp.bodySize;

    auto& engine = root.attach<Torq_Engine>();
    engine.maximumTorqueAsNM = bp.maxTorque;
    root.attach<Torq_Clutch>();
    root.attach<Torq_Gearbox>();
    root.attach<Torq_Differential>();
    auto& front = root.attach<Torq_Axle>();
    front.isFront = true;
    front.isSteer = true;
    // Exactly one axle is powered. The handbrake goes on the rear axle whichever that is.
    front.isPower = bp.frontWheelDrive;
    auto& rear = root.attach<Torq_Axle>();
    rear.isFront = false;
    rear.isSteer = false;
    rear.isPower = !bp.frontWheelDrive;
    rear.isHandbrake = true;
    rear.maximumSteerAngle = 0;
    root.attach<Torq_Stability>();
    root.attach<Torq_Lights>();
    root.attach<Torq_AddOns>();
    if (bp.recorder) root.attach<Torq_Recorder>();
    if (bp.audio) {
      SceneObject& sound = w.createObject("EngineSound", &root);
      sound.attach<AudioSource>().setClip("engine", 1.f);
      root.attach<Torq_Audio>().engineSoundObject = &sound;
    }

    const char* names[4] = {"Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR"};
    for (int i = 0; i < 4; ++i) {
      bool isFront = i < 2, isLeft = i % 2 == 0;
      SceneObject& wheel = w.createObject(names[i], &root);
      wheel.setLayer(bp.layer);
      // Places wheels half the track to each side and half the wheelbase fore and aft: track 1.6
      // and wheelbase 2.6 put the front left wheel at x -0.8, z 1.3. The positive z is what makes
      // buildVehicle treat it as a front wheel.
      wheel.transform().setLocalPosition(
          {(isLeft ? -0.5f : 0.5f) * bp.track, bp.wheelHeight, (isFront ? 0.5f : -0.5f) * bp.wheelbase});
      auto& tw = wheel.attach<Torq_Wheel>();
      tw.radius = bp.wheelRadius;
      tw.suspensionDistance = bp.suspension;
      tw.friction = bp.friction;
      Torq_Axle& axle = isFront ? front : rear;
      (isLeft ? axle.leftWheel : axle.rightWheel) = &tw;
    }
    // The parts and wheels above have to exist when the controller's created() runs, because that
    // is when it collects them.
    auto& car = root.attach<Torq_CarController>();
    car.maxspeed = bp.maxspeed;
    return root;
  });
}

SceneObject& buildCarControls(World& world, SceneObject* parent) {
  return world.buildCopy([&](World& w) -> SceneObject& {
    SceneObject& canvas = w.createObject("Torq_MobileControls", parent);
    canvas.setLayer(layers::UI);
    canvas.attach<Canvas>();
    auto& mobile = canvas.attach<Torq_MobileInputs>();
    // The touch controller looks for a UI behaviour on its own object to hear presses, so both are
    // attached to the same one.
    auto button = [&](const char* name) {
      SceneObject& o = w.createObject(name, &canvas);
      o.setLayer(layers::UI);
      o.attach<UiRect>();
      o.attach<Button>();
      return Ref<Torq_UIController>(&o.attach<Torq_UIController>());
    };
    mobile.gas = button("Gas");
    mobile.brake = button("Brake");
    mobile.left = button("Left");
    mobile.right = button("Right");
    mobile.handbrake = button("Handbrake");
    mobile.nos = button("NOS");
    // Built apart from the buttons because it steers by drag distance, not by press. All steering
    // controls are created here, and the mobile inputs show only those of the selected type.
    SceneObject& wheel = w.createObject("SteeringWheel", &canvas);
    wheel.setLayer(layers::UI);
    wheel.attach<UiRect>();
    mobile.steeringWheel = &wheel.attach<Torq_SteeringWheel>();
    return canvas;
  });
}

}  // namespace cd
