/*
 * Takes a collectible from intact to burst and back. When the player's car enters the trigger, the
 * pinata count in HuntingModeManager changes, the pieces fly off as physical bodies and an
 * explosion appears, while a routine waits to tidy up. The flags rewardGiven and
 * deactivationStarted block a second burst until TidyUp clears them. If the object is switched off
 * before the wait ends, disabled() does the tidying instead. ExplosionEffect is the explosion's
 * own short timer.
 */
#include "missions/destructible_object.h"

#include <algorithm>

#include "missions/challenges.h"
#include "missions/hunting_mode_manager.h"
#include "platform/packages/camera_effects.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/random.h"

namespace cd {

// --- lifecycle

void DestructibleObjectManager::firstFrame() {
  // Must happen while the pieces still hang under their parents: AddRigidbodies detaches them, and
  // TidyUp has only this record to find the way back.
  for (DestructibleObjectData& piece : destructibleObjects)
    if (SceneObject* o = piece.object.get()) piece.originalParent = o->parent();
}

void DestructibleObjectManager::enabled() { RestPosition(); }

void DestructibleObjectManager::disabled() {
  // Deactivation ends the tidy-up routine (a run that ends within the delay hides every
  // collectible of it): tidy up at once, so that the collectible comes back whole and armed
  // rather than keeping its flags and leaving its pieces loose in the world.
  if ((rewardGiven || deactivationStarted) && !sceneObject().beingDestroyed()) TidyUp();
  // A local pose counts from the current parent, so this has to come after TidyUp has re-parented
  // the pieces; before that, zero would mean the world's origin.
  RestPosition();
}

void DestructibleObjectManager::RestPosition() {
  for (const DestructibleObjectData& piece : destructibleObjects) {
    if (SceneObject* o = piece.object.get()) {
      o->transform().setLocalPosition(Vector3::zero());
      o->transform().setLocalRotation(Quaternion::identity());
    }
  }
}

// --- the burst

void DestructibleObjectManager::triggerEntered(Collider& other) {
  // 1.
  if (!playerCarMarker(other.sceneObject())) return;
  if (rewardGiven || deactivationStarted) return;
  // A collectible with nothing left to see counts for nothing: the player could not avoid it.
  if (!anyPieceLeft()) return;
  // 2.
  HandleReward();
  // 3.
  startRoutine(DeactivateAfterDelay());
  // 4.
  AddRigidbodies();
  // 5.
  SpawnExplosion();
}

void DestructibleObjectManager::HandleReward() {
  if (rewardGiven) return;
  HuntingModeManager* hunting = HuntingModeManager::Instance(world());
  if (rewardAction == RewardAction::Subtract) {
    // Lowers the pinata count, whatever its name suggests; at zero it changes nothing.
    if (hunting) hunting->DecrementCactusCount();
    info("Reward of " + std::to_string(reward) + " coins subtracted.");
  } else {
    if (hunting) {
      hunting->IncrementPinataCount();
      // IncrementPinataCount does nothing at its maximum, yet this test still runs on the count as
      // it stands.
      if (hunting->pinata.Count >= HuntingModeManager::kPinatasToWin) hunting->HuntingModecomplete();
    }
    info("Reward of " + std::to_string(reward) + " coins added.");
  }
  rewardGiven = true;
}

void DestructibleObjectManager::AddRigidbodies() {
  Random& random = world().random();
  for (const DestructibleObjectData& piece : destructibleObjects) {
    SceneObject* o = piece.object.get();
    if (!o || !piece.isDestructible) continue;
    if (o->component<Body>()) {
      warning(o->name() + " already has a rigid body; it is left as it is.");
      continue;
    }
    o->transform().setParent(nullptr, true);
    Body& body = o->attach<Body>();
    body.setMass(kPieceMass);
    // An impulse divided by the mass gives the speed: 10 on a mass of 1 starts the piece at 10
    // units per second in a random direction.
    Vector3 force = random.onUnitSphere() * forceMagnitude;
    body.addForce(force, ForceMode::Impulse);
    info("Rigid body added to " + o->name() + " with force " + toString(force) + ".");
  }
}

void DestructibleObjectManager::SpawnExplosion() {
  // Without a template the camera shake is skipped as well.
  if (!metaExplosion) {
    warning("The explosion template of " + sceneObject().name() + " is not assigned.");
    return;
  }
  world().spawn(metaExplosion, transform().position(), Quaternion::identity());
  if (HuntingModeManager* hunting = HuntingModeManager::Instance(world()))
    if (CameraShake* shake = hunting->StressReceiver.get()) shake->induceStress(kCameraStress);
}

// --- the tidy-up

Routine DestructibleObjectManager::DeactivateAfterDelay() {
  // 1.
  if (deactivationStarted) co_return;
  deactivationStarted = true;
  co_await WaitSeconds{deactivationTime};
  TidyUp();
  // 3. The disable step then puts every piece back at its place under its parent (the flags are
  // clear already, so it has nothing more to tidy).
  if (destructionMode == DestructionMode::Deactivate) sceneObject().setActive(false);
}

// Goes over all pieces, not only those that burst. It runs from the routine or from disabled(),
// and clears the flags last, which arms the trigger again.
void DestructibleObjectManager::TidyUp() {
  // 2.
  for (DestructibleObjectData& piece : destructibleObjects) {
    SceneObject* o = piece.object.get();
    if (!o) continue;
    if (Body* body = o->component<Body>()) {
      world().destroy(*body);
      info("Rigid body removed from " + o->name() + ".");
    }
    if (destructionMode == DestructionMode::Deactivate) {
      o->transform().setLocalPosition(Vector3::zero());
      o->transform().setLocalRotation(Quaternion::identity());
      SceneObject* parent = piece.originalParent.get();
      o->transform().setParent(parent ? &parent->transform() : nullptr, true);
      info(o->name() + " re-parented to its original parent.");
    } else {
      world().destroy(*o);
      info(o->name() + " destroyed.");
      SceneObject* parent = piece.originalParent.get();
      // The new piece takes the parent's own pose, which equals the zero local pose of
      // RestPosition. The handle is replaced so that the next burst finds the new piece.
      if (piece.rebuild && parent && !parent->destroyRequested())
        piece.object = &world().spawn(piece.rebuild, parent->transform().position(), parent->transform().rotation(),
                                      parent);
    }
  }
  // 4.
  rewardGiven = false;
  deactivationStarted = false;
}

// An empty list gives false, so a collectible without pieces never bursts. A piece whose
// destruction has been requested counts as gone even while its handle still answers.
bool DestructibleObjectManager::anyPieceLeft() const {
  return std::any_of(destructibleObjects.begin(), destructibleObjects.end(), [](const DestructibleObjectData& piece) {
    const SceneObject* o = piece.object.get();
    return o && !o->destroyRequested();
  });
}

void DestructibleObjectManager::PositionAndAlignToGround(SceneObject& obj) {
  Transform& t = obj.transform();
  // Starting 10 units up also finds ground that the object is sunk into: from y = 2 the ray starts
  // at y = 12.
  auto hit = Physics::of(world()).raycast(t.position() + Vector3::up() * 10.f, Vector3::down(), kInfinity, groundLayer);
  if (!hit) {
    warning(obj.name() + " did not find ground beneath. It remains in its original position.");
    return;
  }
  t.setPosition(hit->point);
  // The shortest turn that takes the object's up axis onto the ground's normal.
  Vector3 up = t.up();
  Vector3 axis = Vector3::cross(up, hit->normal);
  float angle = Vector3::angle(up, hit->normal);
  // Parallel vectors give a zero axis, which cannot be normalised, so the rotation is then left
  // alone. With up (0, 1, 0) and normal (1, 0, 0) the axis is (0, 0, -1) and the angle 90.
  // Multiplying on the left turns the object in world space.
  if (axis.sqrMagnitude() > 1e-12f) t.setRotation(Quaternion::angleAxis(angle, axis.normalized()) * t.rotation());
  info(obj.name() + " moved to ground at position " + toString(hit->point) + " and aligned to ground normal.");
}

void DestructibleObjectManager::info(const std::string& line) {
  if (enableDebug) world().log().info(line);
}

void DestructibleObjectManager::warning(const std::string& line) {
  if (enableDebug) world().log().warning(line);
}

// --- ExplosionEffect

void ExplosionEffect::enabled() {
  if (AudioSource* sound = component<AudioSource>()) sound->play();
  startRoutine(fadeOut());
}

Routine ExplosionEffect::fadeOut() {
  co_await WaitSeconds{lifetime};
  world().destroy(sceneObject());
}

}  // namespace cd
