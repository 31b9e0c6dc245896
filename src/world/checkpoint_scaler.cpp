/*
 * Ties a marker's size, height and heading to one shared target. Each frame turns the distance to
 * that target into a factor from 0 to 1 that drives both scale and height, while a slower
 * repeating call handles the turning. A frame without a target only searches for one, so scaling
 * begins on a later frame, and UpdateRotation does nothing until then.
 */
#include "world/checkpoint_scaler.h"

#include <algorithm>

#include "gameplay/game_manager.h"
#include "platform/packages/helicopter.h"

namespace cd {

namespace {

// std::clamp requires its low bound not to exceed its high one, so the bounds are sorted first. A
// marker set to shrink with distance, say minScale 2 and maxScale 0.5, therefore works too.
float clampBetween(float v, float a, float b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

}  // namespace

void CheckpointScaler::registerOperations(OperationRegistry& ops) {
  ops.add<CheckpointScaler>("FindTarget", &CheckpointScaler::FindTarget);
  // The name must match the string that enabled() passes to the repeating call.
  ops.add<CheckpointScaler>("UpdateRotation", &CheckpointScaler::UpdateRotation);
}

void CheckpointScaler::created() { world().instance<CheckpointScaler>() = this; }

void CheckpointScaler::enabled() {
  // Delayed calls outlive deactivation: one repeating turn per marker, however often it is enabled.
  cancelCall("UpdateRotation");
  callRepeating("UpdateRotation", 0.f, kRotationInterval);
}

void CheckpointScaler::frame() {
  SceneObject* t = target.get();
  if (!t) {
    FindTarget();
    return;
  }
  Vector3 here = transform().position();
  float distance = Vector3::distance(here, t->transform().position());
  // An empty band is a step at its distance (the ratio would be 0/0 there).
  float band = maxDistance - minDistance;
  // With the default band of 1 to 10, a distance of 5.5 gives f = 0.5, hence a scale of 1.25 and a
  // height of 2.5.
  float f = band > 0 ? clamp01((distance - minDistance) / band) : (distance > minDistance ? 1.f : 0.f);
  float scale = clampBetween(minScale + (maxScale - minScale) * f, minScale, maxScale);
  float height = clampBetween(minYPosition + (maxYPosition - minYPosition) * f, minYPosition, maxYPosition);
  transform().setLocalScale({scale, scale, scale});
  transform().setPosition({here.x, height, here.z});
}

void CheckpointScaler::FindTarget() {
  gameManager* gm = gameManager::instance(world());
  if (!gm) return;
  // The car is taken only when no target is held. The two checks after it overwrite whatever is
  // there, so an active helicopter camera wins over an active bike camera, and either wins over
  // the car.
  if (!target && gm->inControllCar) target = gm->inControllCar;
  if (gm->bikeCameraObject && gm->bikeCameraObject->activeInScene()) target = gm->bikeCameraObject;
  if (HelicopterCamera* heli = gm->helicopterCameraFollowTarget.get(); heli && heli->sceneObject().activeInScene())
    target = &heli->sceneObject();
}

void CheckpointScaler::UpdateRotation() {
  SceneObject* t = target.get();
  if (!t) return;
  Vector3 d = t->transform().position() - transform().position();
  Vector3 flat{d.x, 0, d.z};
  if (flat.sqrMagnitude() < 1e-10f) return;  // right above or below: no heading to take
  transform().setRotation(Quaternion::lookRotation(flat));
}

}  // namespace cd
