/*
 * Moves a third-person character, its follow camera, its equipped items and its gun, and builds
 * the set from a blueprint. ThirdPersonControls copies the joystick into ThirdPersonController
 * each frame; the controller turns it into body velocity and facing in the physics step, relative
 * to the camera's heading, and the camera places itself after the frame. ShooterManager fires only
 * while ItemManager reports the item in area 0 ready. Timed equips and unequips run as routines
 * ending in finishEquip or finishUnequip, with one handle per area in pending_.
 */
#include "platform/packages/character.h"

#include <algorithm>
#include <cmath>

#include "platform/packages/character_ai.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/world.h"

namespace cd {

namespace {

Vector3 flat(Vector3 v) { return {v.x, 0, v.z}; }

// Turns `from` toward `to` about the up axis by at most maxDegrees.
Quaternion turnToward(Quaternion from, Quaternion to, float maxDegrees) {
  float angle = Quaternion::angle(from, to);
  if (angle <= maxDegrees || angle < 1e-3f) return to;
  // The fraction of the arc that fits the limit: 90 degrees apart with a limit of 9 gives 0.1, so
  // repeated calls turn at a steady rate.
  return Quaternion::slerp(from, to, maxDegrees / angle);
}

}  // namespace

// --- ThirdPersonController

void ThirdPersonController::created() {
  body_ = component<Body>();
  // The same value checkGround() stores when its ray finds nothing, so the character starts as if
  // no ground were near.
  groundDistance_ = groundCheckDistance;
}

void ThirdPersonController::disabled() {
  // A jump asked for but not yet used is dropped, or it would go off when the component is enabled
  // again.
  jumpRequested_ = false;
  sprinting_ = false;
}

Body* ThirdPersonController::body() const { return body_.get(); }

Vector3 ThirdPersonController::velocity() const {
  Body* rb = body_.get();
  return rb ? rb->velocity() : Vector3::zero();
}

float ThirdPersonController::horizontalSpeed() const { return flat(velocity()).magnitude(); }

// Only leaves a request for the next physicsStep(), which uses it up whether or not the jump is
// possible; several calls before that step make one jump.
void ThirdPersonController::jump() { jumpRequested_ = true; }

void ThirdPersonController::setMoveDirection(Vector3 worldDirection) {
  Vector3 d = flat(worldDirection);
  // A near-zero direction hands control back to `input`. A longer one is cut to length 1, while a
  // shorter one is kept and asks for a slower pace.
  if (d.sqrMagnitude() < 1e-8f) directionOverride_.reset();
  else directionOverride_ = d.magnitude() > 1.f ? d.normalized() : d;
}

Vector3 ThirdPersonController::wantedDirection() const {
  if (directionOverride_) return *directionOverride_;
  Vector2 in = input;
  float m = in.magnitude();
  if (m < 1e-4f) return Vector3::zero();
  // Keeps diagonals from being faster: (3, 4) has length 5 and becomes (0.6, 0.8). Shorter input
  // keeps its length.
  if (m > 1.f) in = in * (1.f / m);
  Quaternion heading = Quaternion::identity();
  if (ThirdPersonCamera* cam = camera.get()) heading = cam->heading();
  return heading * Vector3{in.x, 0, in.y};
}

void ThirdPersonController::checkGround() {
  // A ray from inside the bottom of the capsule: the capsule itself contains the origin, so it is
  // not hit; anything within the check distance below the feet is ground.
  float lift = 0.3f;
  if (auto* capsule = component<CapsuleCollider>()) lift = std::max(0.05f, capsule->radius.get());
  Vector3 origin = transform().position() + Vector3::up() * lift;
  auto hit = Physics::of(world()).raycast(origin, Vector3::down(), lift + groundCheckDistance, groundLayers);
  // The ray starts `lift` above the feet, so that part is taken off: with a lift of 0.3, a hit at
  // 0.35 means ground 0.05 below the feet.
  groundDistance_ = hit ? std::max(0.f, hit->distance - lift) : groundCheckDistance;
  // Just after a jump the ray still reaches the floor; the lock keeps that from counting as a
  // landing and clearing jumping_.
  grounded_ = hit.has_value() && jumpLock_ <= 0.f;
  if (grounded_) jumping_ = false;
}

void ThirdPersonController::physicsStep() {
  Body* rb = body_.get();
  if (!rb) return;
  float dt = Time::physicsStepSeconds;
  // Counted down before checkGround() reads it, so the step in which the lock runs out can already
  // land.
  jumpLock_ = std::max(0.f, jumpLock_ - dt);
  checkGround();

  Vector3 dir = lockMovement ? Vector3::zero() : wantedDirection();
  moveDirection_ = dir;
  float amount = std::min(1.f, dir.magnitude());
  sprinting_ = sprintInput && amount > 0.f && !lockMovement;
  // Sprint outranks the rest, and below half deflection the character walks. The pace is then
  // scaled by the deflection: 0.4 gives 0.4 of walkSpeed, 0.8 gives 0.8 of runningSpeed unless
  // walkByDefault is set.
  float pace = moveSpeed.runningSpeed;
  if (sprinting_) pace = moveSpeed.sprintSpeed;
  else if (moveSpeed.walkByDefault || amount < 0.5f) pace = moveSpeed.walkSpeed;
  Vector3 wanted = dir.normalized() * (pace * amount);

  Vector3 v = rb->velocity();
  Vector3 horizontal = flat(v);
  // On the ground a zero `wanted` brakes the character at `acceleration`; in the air without input
  // the horizontal speed is left as it is, so a jump keeps its momentum.
  if (grounded_) {
    horizontal = Vector3::moveTowards(horizontal, wanted, acceleration * dt);
  } else if (amount > 0.f) {
    horizontal = Vector3::moveTowards(horizontal, wanted, airAcceleration * dt);
  }
  v = {horizontal.x, v.y, horizontal.z};

  if (jumpRequested_) {
    jumpRequested_ = false;
    if (grounded_ && !lockMovement) {
      float g = std::fabs(Physics::of(world()).engine().gravity().y);
      // The take-off speed that rises to jumpHeight under gravity: with g 9.81 and a height of 1
      // it is about 4.43. It replaces the vertical speed instead of adding to it.
      v.y = std::sqrt(2.f * g * jumpHeight);
      jumping_ = true;
      // Cleared by hand because checkGround() has already run in this step; the lock then holds it
      // off for the next 0.2 seconds.
      grounded_ = false;
      jumpLock_ = 0.2f;
    }
  }
  if (!(rb->velocity() == v)) {
    rb->wakeUp();
    rb->setVelocity(v);
  }
  // Spin picked up from contacts is discarded, since facing is set through the transform below.
  rb->setAngularVelocity(Vector3::zero());

  if (!lockMovement) {
    Quaternion now = transform().rotation();
    std::optional<Quaternion> want;
    // With freeMovement and a camera the character faces the camera's heading even when standing
    // still; otherwise it faces where it is going and keeps its rotation when there is no
    // direction.
    if (freeMovement && camera) want = camera->heading();
    else if (dir.sqrMagnitude() > 1e-6f) want = Quaternion::lookRotation(dir);
    if (want) {
      Quaternion next = turnToward(now, *want, moveSpeed.rotationSpeed * dt);
      if (!(next == now)) transform().setRotation(next);
    }
  }
}

// --- ThirdPersonControls

void ThirdPersonControls::frame() {
  // Without a joystick function the input is zeroed each frame, so input written from elsewhere
  // does not last while this component runs.
  if (ThirdPersonController* c = character.get()) c->input = joystick ? joystick() : Vector2{};
}

void ThirdPersonControls::disabled() {
  // Otherwise the controller would go on walking with the last input it was given.
  if (ThirdPersonController* c = character.get()) c->input = {};
}

// --- ThirdPersonCamera

std::vector<CameraState> defaultCameraStates() {
  // Each state sets only the fields that differ from CameraState's own defaults. The first one
  // matters most: created() and resetState() select index 0.
  CameraState normal{"Default"};
  CameraState run{"FastRun"};
  run.distance = 4.5f;
  run.height = 1.4f;
  run.fieldOfView = 75.f;
  CameraState punch{"SuperPunch"};
  punch.distance = 2.f;
  punch.height = 1.2f;
  punch.rightOffset = 0.6f;
  punch.fieldOfView = 55.f;
  CameraState aim{"Aiming"};
  aim.distance = 1.5f;
  aim.rightOffset = 0.6f;
  aim.fieldOfView = 45.f;
  return {normal, run, punch, aim};
}

void ThirdPersonCamera::created() {
  // Filled before states[0] is read below. The framing values are copied straight from that state,
  // so the camera does not ease in from other numbers.
  if (states.empty()) states = defaultCameraStates();
  current_ = 0;
  const CameraState& s = states[0];
  distance_ = s.distance;
  height_ = s.height;
  right_ = s.rightOffset;
  fov_ = s.fieldOfView;
}

void ThirdPersonCamera::resetState() {
  current_ = 0;
  // The new state may have narrower pitch limits, so the present pitch is clamped again; distance,
  // height, offset and field of view ease over in place().
  setPitch(pitch_);
}

const CameraState& ThirdPersonCamera::currentState() const {
  if (states.empty()) return fallback_;
  // `states` can be replaced by a shorter list after current_ was chosen, so the index is clamped
  // at each read.
  return states[std::clamp(current_, 0, static_cast<int>(states.size()) - 1)];
}

bool ThirdPersonCamera::hasState(const std::string& name) const {
  return std::any_of(states.begin(), states.end(), [&](const CameraState& s) { return s.name == name; });
}

// The first state with the name wins; an unknown name leaves the current state alone, logs a
// warning and returns false.
bool ThirdPersonCamera::changeState(const std::string& name) {
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i].name != name) continue;
    current_ = static_cast<int>(i);
    setPitch(pitch_);
    return true;
  }
  world().log().warning("ThirdPersonCamera " + sceneObject().name() + ": no camera state named \"" + name + "\"");
  return false;
}

void ThirdPersonCamera::setPitch(float degrees) {
  const CameraState& s = currentState();
  pitch_ = std::clamp(degrees, s.minPitch, s.maxPitch);
}

void ThirdPersonCamera::rotateCamera(float x, float y) {
  // Keeps yaw in 0 to 360. fmod keeps the sign, so a turn of -20 from 10 gives -10, which the next
  // line makes 350.
  yaw_ = std::fmod(yaw_ + x * xSpeed, 360.f);
  if (yaw_ < 0) yaw_ += 360.f;
  setPitch(pitch_ - y * ySpeed);
}

void ThirdPersonCamera::snap() { place(0.f, true); }

// Until a placement with a target has succeeded, placed_ is false and the framing jumps to the
// state's values instead of easing toward them.
void ThirdPersonCamera::afterFrame() { place(world().time().frameTime, !placed_); }

void ThirdPersonCamera::place(float dt, bool instant) {
  const CameraState& s = currentState();
  // The share of the remaining gap closed this frame: smooth 10 and dt 0.02 close a fifth of it.
  // The clamp stops a long frame from overshooting.
  float t = instant ? 1.f : clamp01(s.smooth * dt);
  distance_ = lerp(distance_, s.distance, t);
  height_ = lerp(height_, s.height, t);
  right_ = lerp(right_, s.rightOffset, t);
  fov_ = lerp(fov_, s.fieldOfView, t);
  if (Camera* cam = component<Camera>()) cam->setFieldOfView(fov_);

  SceneObject* tgt = target.get();
  // Framing and field of view are updated even without a target, but the pose and placed_ are left
  // alone.
  if (!tgt) return;
  Quaternion rot = Quaternion::euler(pitch_, yaw_, 0);
  Vector3 pivot = tgt->transform().position() + Vector3::up() * height_ + rot.right() * right_;
  Vector3 back = -rot.forward();
  float dist = distance_;
  // Keep a wall between the pivot and the camera from hiding the character.
  auto hit = Physics::of(world()).raycastAll(pivot, back, dist + clipOffset, cullingLayers);
  // Takes the first hit that is not the target's, which relies on hits coming nearest first. The
  // ray reaches clipOffset past the camera: with distance 3 and offset 0.2, a wall at 3.1 still
  // pulls the camera in to 2.9.
  for (const RaycastInfo& h : hit) {
    if (h.collider->attachedBody() && &h.collider->attachedBody()->sceneObject() == tgt) continue;
    if (&h.sceneObject() == tgt) continue;
    dist = std::max(0.f, h.distance - clipOffset);
    break;
  }
  transform().setPositionAndRotation(pivot + back * dist, rot);
  placed_ = true;
}

// --- ItemManager

void ItemManager::created() {
  if (equipAreas.empty()) equipAreas.push_back({"Weapon", {}, std::nullopt, false, false});
  // Slot lists are only ever grown, to slotsPerArea and at least one, so slots filled in
  // beforehand are kept.
  for (EquipArea& a : equipAreas)
    if (a.slots.size() < static_cast<std::size_t>(std::max(1, slotsPerArea)))
      a.slots.resize(static_cast<std::size_t>(std::max(1, slotsPerArea)));
  // Matched to equipAreas by index; the equip and unequip calls grow it again if areas were added
  // later.
  pending_.resize(equipAreas.size());
}

EquipArea* ItemManager::areaAt(int area) {
  if (area < 0 || area >= static_cast<int>(equipAreas.size())) return nullptr;
  return &equipAreas[static_cast<std::size_t>(area)];
}

const EquipArea* ItemManager::areaAt(int area) const {
  if (area < 0 || area >= static_cast<int>(equipAreas.size())) return nullptr;
  return &equipAreas[static_cast<std::size_t>(area)];
}

const InventoryItem* ItemManager::equippedItem(int area) const {
  const EquipArea* a = areaAt(area);
  // An item being put away already counts as gone, while one still being drawn is returned;
  // isReady() rules out both.
  return a && a->current && !a->unequipping ? &*a->current : nullptr;
}

bool ItemManager::isReady(int area) const {
  const EquipArea* a = areaAt(area);
  return a && a->current && !a->equipping && !a->unequipping;
}

bool ItemManager::isEquipping(int area) const {
  const EquipArea* a = areaAt(area);
  return a && a->equipping;
}

const InventoryItem* ItemManager::slotItem(int area, int slot) const {
  const EquipArea* a = areaAt(area);
  if (!a || slot < 0 || slot >= static_cast<int>(a->slots.size())) return nullptr;
  const auto& s = a->slots[static_cast<std::size_t>(slot)];
  return s ? &*s : nullptr;
}

Routine ItemManager::afterAnimation(int area, float seconds, bool equip) {
  co_await WaitSeconds{seconds};
  if (equip) finishEquip(area);
  else finishUnequip(area);
}

void ItemManager::finishEquip(int area) {
  EquipArea* a = areaAt(area);
  if (!a || !a->current) return;
  // Cleared before the callback, so a listener that asks isReady() gets true.
  a->equipping = false;
  if (SceneObject* held = a->current->heldObject.get()) held->setActive(true);
  if (onEquipItem) onEquipItem(area, *a->current);
}

void ItemManager::finishUnequip(int area) {
  EquipArea* a = areaAt(area);
  if (!a || !a->current) return;
  // Copied out because the hand is emptied before the held object is hidden and the callback told;
  // a listener then finds no current item.
  InventoryItem item = *a->current;
  a->current.reset();
  a->equipping = a->unequipping = false;
  if (SceneObject* held = item.heldObject.get()) held->setActive(false);
  if (onUnequipItem) onUnequipItem(area, item);
}

// Adds the item to the carried list unless its id is there, and overwrites the slot. With
// autoEquip an occupied hand is left alone; without it the item in hand is replaced.
void ItemManager::equipItemToEquipArea(int area, int slot, const InventoryItem& item, bool autoEquip,
                                       bool immediate) {
  EquipArea* a = areaAt(area);
  if (!a || slot < 0 || slot >= static_cast<int>(a->slots.size())) {
    world().log().warning("ItemManager " + sceneObject().name() + ": no equip area " + std::to_string(area) +
                          " slot " + std::to_string(slot));
    return;
  }
  if (std::none_of(items.begin(), items.end(), [&](const InventoryItem& i) { return i.id == item.id; }))
    items.push_back(item);
  a->slots[static_cast<std::size_t>(slot)] = item;
  if (autoEquip && a->current) return;

  if (pending_.size() < equipAreas.size()) pending_.resize(equipAreas.size());
  RoutineHandle& pending = pending_[static_cast<std::size_t>(area)];
  // A running animation routine is stopped before the state changes, or its finish would later act
  // on the new item.
  if (pending) stopRoutine(pending);
  pending = {};
  if (a->current) finishUnequip(area);  // the hand is emptied at once for the new item
  a->current = item;
  a->unequipping = false;
  // A routine cannot be started on an inactive object, so the equip is finished at once there, as
  // it is for items without an equip time.
  if (immediate || item.equipTime <= 0.f || !activeAndEnabled()) {
    finishEquip(area);
  } else {
    a->equipping = true;
    pending = startRoutine(afterAnimation(area, item.equipTime, true));
  }
}

// Empties the hand but leaves the slot and the carried list as they are. The item stays in
// `current` until finishUnequip(), which needs it, and putting away takes as long as drawing.
void ItemManager::unequipItemOfEquipArea(int area, bool immediate) {
  EquipArea* a = areaAt(area);
  if (!a || !a->current) return;
  if (pending_.size() < equipAreas.size()) pending_.resize(equipAreas.size());
  RoutineHandle& pending = pending_[static_cast<std::size_t>(area)];
  if (pending) stopRoutine(pending);
  pending = {};
  if (immediate || a->current->equipTime <= 0.f || !activeAndEnabled()) {
    finishUnequip(area);
  } else {
    a->equipping = false;
    a->unequipping = true;
    pending = startRoutine(afterAnimation(area, a->current->equipTime, false));
  }
}

void ItemManager::equipInventoryItem(int index) {
  if (index < 0 || index >= static_cast<int>(items.size())) {
    world().log().warning("ItemManager " + sceneObject().name() + ": no carried item at index " +
                          std::to_string(index));
    return;
  }
  // A copy, so that a callback changing `items` during the equip cannot invalidate it.
  InventoryItem item = items[static_cast<std::size_t>(index)];
  equipItemToEquipArea(0, 0, item, false, false);
}

// --- ShooterManager

void ShooterManager::created() {
  // A manager assigned earlier, as buildCharacter() does, is kept.
  if (!itemManager) itemManager = component<ItemManager>();
}

bool ShooterManager::canShoot() const {
  ItemManager* im = itemManager.get();
  if (!im || !im->isReady(0)) return false;
  // isReady(0) guarantees that equippedItem(0) is not null here.
  return im->equippedItem(0)->type == ItemType::Shooter;
}

// The gate in front of each shot. A refusal changes nothing; success starts the fire interval,
// counts the shot and clears lastHit_, so a miss leaves it empty.
bool ShooterManager::takeShot() {
  if (!canShoot() || !activeAndEnabled()) return false;
  const InventoryItem& gun = *itemManager->equippedItem(0);
  double now = world().time().gameTime;
  // The small tolerance keeps rounding in the summed game time from refusing a shot that is
  // exactly due.
  if (now - lastShot_ < gun.fireInterval - 1e-6) return false;
  lastShot_ = now;
  ++shots_;
  lastHit_.reset();
  return true;
}

bool ShooterManager::ownHit(const RaycastInfo& h) const {
  // The parent search covers colliders on child objects, so long as no other ShooterManager sits
  // nearer above them.
  return &h.sceneObject() == &sceneObject() || h.sceneObject().componentInParent<ShooterManager>() == this;
}

// Call only after takeShot() has returned true, since the equipped item is used without a check.
void ShooterManager::shoot(Vector3 direction) {
  const InventoryItem& gun = *itemManager->equippedItem(0);
  Vector3 origin = muzzle();
  for (const RaycastInfo& hit : Physics::of(world()).raycastAll(origin, direction, gun.range, damageLayers)) {
    if (ownHit(hit)) continue;
    // Searched up the parents, so a hit on a child collider hurts the character it belongs to.
    // Something without health just stops the shot.
    if (auto* health = hit.sceneObject().componentInParent<HealthController>()) {
      health->takeDamage(gun.damage);
      lastHit_ = &health->sceneObject();
    }
    break;  // the first thing in the way stops the shot
  }
}

Vector3 ShooterManager::muzzle() const { return transform().position() + Vector3::up() * aimHeight; }

bool ShooterManager::fire() {
  if (!takeShot()) return false;
  const InventoryItem& gun = *itemManager->equippedItem(0);
  Vector3 origin = muzzle();
  Vector3 direction = transform().forward();
  auto* controller = component<ThirdPersonController>();
  if (controller && controller->camera) {
    // Aim where the middle of the view points: the first thing along the camera's forward.
    Transform& cam = controller->camera->transform();
    // Used when the view ray meets nothing: a point at full range along the camera's forward.
    Vector3 aimPoint = cam.position() + cam.forward() * gun.range;
    for (const RaycastInfo& h : Physics::of(world()).raycastAll(cam.position(), cam.forward(), gun.range, damageLayers)) {
      if (ownHit(h)) continue;
      aimPoint = h.point;
      break;
    }
    // The shot itself still leaves from the muzzle, so an obstacle between muzzle and aim point
    // takes the hit. An aim point at the muzzle gives no direction, and the object's forward is
    // kept.
    if ((aimPoint - origin).sqrMagnitude() > 1e-6f) direction = (aimPoint - origin).normalized();
  }
  shoot(direction);
  return true;
}

bool ShooterManager::fireAt(Vector3 aimPoint) {
  if (!takeShot()) return false;
  // Only the direction to the point counts: the shot may go past it, and a point beyond the gun's
  // range is not reached.
  Vector3 toward = aimPoint - muzzle();
  shoot(toward.sqrMagnitude() > 1e-6f ? toward.normalized() : transform().forward());
  return true;
}

// --- building

SceneObject& buildCharacter(World& world, const CharacterBlueprint& bp) {
  SceneObject* character = nullptr;
  // Hooks are held so that created() sees the finished settings: the camera starts from
  // cam.states, for instance, and would otherwise fill in the defaults.
  world.withHooksHeld([&] {
    SceneObject& c = world.createObject(bp.name, bp.parent);
    c.setTag("Player");
    c.setLayer(bp.layer);
    c.transform().setPositionAndRotation(bp.position, Quaternion::yaw(bp.yaw));
    auto& rb = c.attach<Body>();
    rb.mass = bp.mass;
    // Keeps the capsule from tipping over while leaving it free to turn about the up axis.
    rb.constraints = Freeze{.rotationX = true, .rotationZ = true};
    auto& capsule = c.attach<CapsuleCollider>();
    capsule.radius = bp.capsuleRadius;
    capsule.height = bp.capsuleHeight;
    // Half the height puts the capsule's bottom at the object's origin, where checkGround() takes
    // the feet to be: a height of 1.8 gives a centre at 0.9.
    capsule.center = {0, bp.capsuleHeight * 0.5f, 0};
    auto& controller = c.attach<ThirdPersonController>();
    controller.moveSpeed = bp.moveSpeed;
    auto& health = c.attach<HealthController>();
    health.maxHealth = bp.maxHealth;
    auto& items = c.attach<ItemManager>();
    items.items = bp.items;
    c.attach<ShooterManager>().itemManager = &items;

    if (bp.withCamera) {
      SceneObject& rig = world.createObject(bp.cameraName);
      rig.setTag(bp.cameraTag);
      auto& cam = rig.attach<ThirdPersonCamera>();
      cam.target = &c;
      cam.states = bp.cameraStates;
      // Starts the view behind the character, which is built with the same yaw.
      cam.setYaw(bp.yaw);
      rig.attach<Camera>();
      controller.camera = &cam;
    }
    character = &c;
  });
  return *character;
}

void registerCharacterPackageOperations(OperationRegistry& r) {
  r.add<ThirdPersonController>("jump", &ThirdPersonController::jump);
  // The registry takes only methods returning void, while changeState() and fire() return bool, so
  // their Op forms are registered.
  r.add<ThirdPersonCamera>("changeState", &ThirdPersonCamera::changeStateOp);
  r.add<ItemManager>("equipInventoryItem", &ItemManager::equipInventoryItem);
  r.add<ItemManager>("unequipArea0", &ItemManager::unequipArea0);
  r.add<ItemManager>("unequipItemOfEquipArea", &ItemManager::unequipItemOfEquipArea);
  r.add<ShooterManager>("fire", &ShooterManager::fireOp);
  r.add<ShooterManager>("setAlwaysAiming", &ShooterManager::setAlwaysAiming);
  registerCharacterAIOperations(r);
}

}  // namespace cd
