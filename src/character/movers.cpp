/*
 * Three independent components driven by their callbacks. The trigger zone holds a vehicle button
 * pressed and widens the camera's view while the player's car is inside, and undoes both on exit.
 * The shuttle heads for its current target every frame and swaps targets on arrival. The watcher
 * picks up its car from the gameplay controller and turns to it only beyond stoppingDistance.
 */
#include "character/movers.h"

#include "gameplay/game_manager.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/ui.h"
#include "world/vehicle_utilities.h"

namespace cd {

namespace {

bool isPlayerCar(const Collider& c) {
  const SceneObject& o = c.sceneObject();
  // The layer and the waterEffect component must both be on the collider's own object; a match on
  // a parent does not count.
  return o.layer() == layers::PlayerCar && o.component<waterEffect>();
}

void setCameraMaximumFieldOfView(World& w, float degrees) {
  if (Torq_Camera* cam = Torq_Settings::of(w).activePlayerCamera()) cam->TPSMaximumFOV = degrees;
}

// A linear blend of two rotations, taking the short way round.
Quaternion blend(Quaternion a, Quaternion b, float t) {
  t = clamp01(t);
  // A quaternion and its negation are the same rotation, so b can be flipped to the nearer of the
  // two. Blending component by component shortens the result, hence the normalizing.
  if (Quaternion::dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Quaternion{lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t), lerp(a.w, b.w, t)}.normalized();
}

}  // namespace

// --- NoseTriggerZone

void NoseTriggerZone::triggerEntered(Collider& other) {
  if (!isPlayerCar(other)) return;
  if (Torq_UIController* button = torq_UIController.get()) button->isPressing = true;
  setCameraMaximumFieldOfView(world(), kBoostFieldOfView);
  SceneObject* parent = particleParent.get();
  if (!effect || !parent) return;
  world().buildCopy([&](World& w) -> SceneObject& {
    SceneObject& e = effect(w);
    Transform& t = e.transform();
    t.setParent(&parent->transform(), false);
    t.setLocalPosition({});
    t.setLocalRotation({});
    t.setLocalScale(Vector3::one());
    UiRect* rect = e.component<UiRect>();
    if (!rect) rect = &e.attach<UiRect>();
    // Stretched over the parent.
    rect->setSizeDelta({0, 0});
    rect->setAnchors({0, 0}, {1, 1});
    rect->setPivot({0.5f, 0.5f});
    rect->setAnchoredPosition({0, 0});
    return e;
  });
}

void NoseTriggerZone::triggerExited(Collider& other) {
  if (!isPlayerCar(other)) return;
  if (Torq_UIController* button = torq_UIController.get()) button->isPressing = false;
  setCameraMaximumFieldOfView(world(), kNormalFieldOfView);
  sceneObject().setActive(false);  // one use
}

// --- MovePlayer

void MovePlayer::firstFrame() { targetPoint = pointB; }

void MovePlayer::frame() {
  SceneObject* target = targetPoint.get();
  if (!target) return;
  Transform& t = transform();
  Vector3 goal = target->transform().position();
  t.setPosition(Vector3::moveTowards(t.position(), goal, speed * world().time().frameTime));
  // Measured after the move and flattened, so the object turns about the vertical only. Straight
  // above, below or at the goal there is no heading and the rotation stays.
  Vector3 toward = goal - t.position();
  toward.y = 0;
  if (toward.sqrMagnitude() > 0)
    t.setRotation(blend(t.rotation(), Quaternion::lookRotation(toward), rotationSpeed * world().time().frameTime));
  if (Vector3::distance(t.position(), goal) < 0.1f) targetPoint = target == pointA.get() ? pointB : pointA;
}

// --- playerLook

void playerLook::frame() {
  SceneObject* car = playerObject.get();
  if (!car) {
    // The car found here is first used on the next frame, and is then kept even if inControllCar
    // changes.
    if (gameManager* gm = gameManager::instance(world()); gm && gm->inControllCar) playerObject = gm->inControllCar;
    return;
  }
  Vector3 toward = car->transform().position() - transform().position();
  // The distance includes height; only the turn below is flattened.
  if (toward.magnitude() > stoppingDistance) {
    toward.y = 0;
    if (toward.sqrMagnitude() > 1e-8f) transform().setRotation(Quaternion::lookRotation(toward));
    distance = false;
  } else {
    distance = true;
  }
}

}  // namespace cd
