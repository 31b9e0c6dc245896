/*
 * Runs the nitro boost frame by frame: decide whether it may run, drain the tank and raise the
 * engine's torque, then handle lingering effects and refilling. Effects, charge count and the
 * finished flag live in a record on the game manager, shared with the HUD, which raises the flag
 * when the gauge runs low. The camera reads the same record and leaves the field of view alone
 * while a boost effect is on.
 */
#include "vehicles/nitro.h"

#include <algorithm>

#include "gameplay/game_manager.h"
#include "platform/packages/camera_effects.h"
#include "platform/presentation.h"

namespace cd {

namespace {

carNosEffect* nosRecord(World& w) {
  gameManager* gm = gameManager::instance(w);
  return gm ? &gm->_carNosEffect : nullptr;
}

}  // namespace

void Torq_Nos::frame() {
  const float dt = world().time().frameTime;
  // 1.
  checkNosAttributes();
  // 2.
  if (nosInUse) {
    regenerateTimer = 0;
    // From a full tank of 1 second, draining 0.7 per second reaches the 0.1 cut-off after about
    // 1.3 seconds.
    timer = std::max(timer - kDrainPerSecond * dt, 0.f);
    // What is left once the boost can no longer run is spent: the gauge reads empty, so the HUD
    // sees a finished tank and the refill comes whatever the capacity.
    if (timer <= kLeastBoost) timer = 0;
    Torq_CarController* car = carController();
    if (Torq_Engine* engine = car ? car->engine() : nullptr) engine->torqueMultiplier = torqueMultiplier;
    ActivateNosEffects();
    count = 0;
    flag = true;
  } else {
    // 3.
    DeactivateNosEffects();
  }
  // 4.
  RegenerateTheNos();
}

void Torq_Nos::checkNosAttributes() {
  Torq_CarController* car = carController();
  Torq_Engine* engine = car ? car->engine() : nullptr;
  if (!engine) return;
  nosInUse = car->inputs.nosInput >= 0.5f;
  if (!engine->engineRunning() || car->inputs.throttleInput < 0.5f || timer <= kLeastBoost) nosInUse = false;
}

void Torq_Nos::ActivateNosEffects() {
  carNosEffect* n = nosRecord(world());
  if (!n) return;
  if (SceneObject* wind = n->windEffect.get()) wind->setActive(true);
  if (BlurFilter* blur = n->blurEffect.get()) blur->setEnabled(true);
  n->nosOn = true;
  if (Camera* cam = n->mainCamera.get()) {
    float fov = cam->fieldOfView();
    // The view closes a fraction of the gap each frame: from 50 degrees, a 0.02 s frame adds 0.4.
    cam->setFieldOfView(fov + (kBoostFieldOfView - fov) * std::min(world().time().frameTime, 1.f));
  }
}

void Torq_Nos::DeactivateNosEffects() {
  if (!flag) return;
  // Boosting holds this count at 0, so the wind and blur last about a second after the boost ends
  // and a short release does not make them flicker.
  if (count < 1) {
    count += world().time().frameTime;
    return;
  }
  carNosEffect* n = nosRecord(world());
  if (n) {
    if (SceneObject* wind = n->windEffect.get()) wind->setActive(false);
    if (BlurFilter* blur = n->blurEffect.get()) blur->setEnabled(false);
    n->nosOn = false;
  }
  flag = false;
}

void Torq_Nos::RegenerateTheNos() {
  const float dt = world().time().frameTime;
  carNosEffect* n = nosRecord(world());
  auto clampTank = [this] {
    timer = std::clamp(timer, 0.f, durationTime);
    amount = timer / durationTime;
  };
  if (!n || !n->nosFinish) {
    // Normal mode.
    if (regenerateTimer >= regenerateTime) timer += dt * regenerateRate;
    oneTime = false;
    clampTank();
    return;
  }
  // Finished mode.
  if (n->count < 0) return;
  // The flag set by this call stops the wait from spending a charge on every frame; the refill
  // below clears it.
  if (!oneTime) nosUpdate();
  if (n->watchVideo) {
    // Adding 5 passes the default wait of 2 seconds at once, so a watched video refills in this
    // same frame.
    if (regenerateTimer < regenerateTime) regenerateTimer += 5;
    n->watchVideo = false;
  } else if (regenerateTimer < regenerateTime) {
    regenerateTimer += dt;
  }
  if (regenerateTimer >= regenerateTime) {
    oneTime = false;
    // The clamp below cuts this to the capacity: 0 plus 5 in a 1 second tank becomes 1, a full
    // gauge.
    timer += kRefillSeconds;
  }
  clampTank();
}

void Torq_Nos::nosUpdate() {
  carNosEffect* n = nosRecord(world());
  if (!n || n->count < 0 || n->count > 3) return;
  --n->count;
  resetNosValue();
}

void Torq_Nos::resetNosValue() {
  gameManager* gm = gameManager::instance(world());
  if (gm) {
    gm->_carNosEffect.nosFinish = false;
    gm->checkNos();
  }
  oneTime = true;
}

void Torq_NosCamera::updateFieldOfView(float speedKmh) {
  gameManager* gm = gameManager::instance(world());
  if (gm && gm->_carNosEffect.nosOn) return;
  targetFieldOfView = lerp(TPSMinimumFOV, TPSMaximumFOV, clamp01(speedKmh / 150.f));
  if (targetFieldOfView > kCalmFieldOfView) targetFieldOfView = kCalmFieldOfView;
  float f = fieldOfView();
  setFieldOfView(f + (targetFieldOfView - f) * std::clamp(world().time().frameTime, 0.f, 1.f));
}

}  // namespace cd
