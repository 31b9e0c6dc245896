/*
 * An entrance volume notes the car on the shared manager and puts up the call panel; accepting the
 * call leads to `readyToGo`, which opens the course and moves the car to its start. From then on
 * the manager's `ID` and `player` tell the fall-off volume and `returnToOpenWorld` which course
 * and which car they act on. `megaRampStart` switches the per-frame drag rule, so code that sets
 * its own drag must clear that flag first.
 */
#include "missions/mega_ramp.h"

#include "frontend/scene_flow.h"
#include "gameplay/game_manager.h"
#include "gameplay/game_manager_pause.h"
#include "missions/challenges.h"
#include "missions/mission_manager.h"
#include "platform/operations.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/ui.h"
#include "world/vehicle_utilities.h"

namespace cd {

namespace {

Body* bodyOf(const Ref<SceneObject>& o) { return o ? o->component<Body>() : nullptr; }

}  // namespace

void registerMegaRampOperations(OperationRegistry& ops) {
  ops.add<megaRampDetector>("readyToGo", &megaRampDetector::readyToGo);
}

// --- manager

void megaStuntManager::created() { world().instance<megaStuntManager>() = this; }

// The slot is cleared just when it still points here; a manager created later has overwritten it
// and must not be unregistered by the older one's end.
void megaStuntManager::destroyed() {
  auto& slot = world().instance<megaStuntManager>();
  if (slot.get() == this) slot.reset();
}

megaRampLevels* megaStuntManager::course() {
  // With three courses, 0 to 2 are valid and 3 gives null; a negative ID has to be caught before
  // the cast turns it into a huge index. The result points into `allLevels`, so it must not be
  // kept across a resize.
  if (ID < 0 || ID >= static_cast<int>(allLevels.size())) return nullptr;
  return &allLevels[static_cast<std::size_t>(ID)];
}

// Air drag: the car falls rather than floats off the ramps.
void megaStuntManager::frame() {
  if (!megaRampStart) return;
  SceneObject* car = player.get();
  if (!car) return;
  Body* rb = car->component<Body>();
  auto* cc = car->component<Torq_CarController>();
  if (!rb || !cc) return;
  rb->setDrag(cc->isGrounded() ? kGroundDrag : kAirDrag);
}

void megaStuntManager::returnToOpenWorld() {
  // A fall leaves the car kinematic until the intro frees it, so it is released here in case the
  // run ends before that.
  if (Body* rb = bodyOf(player)) rb->setKinematic(false);
  megaRampStart = false;
  megaRampLevels* c = course();
  if (c && player && c->completeSpawnPoint) placeAt(*player, *c->completeSpawnPoint);
  for (const Ref<SceneObject>& o : disableObjects) setActive(o, true);
  // Hidden after the car has been moved away, so the ground does not vanish under it.
  if (c) setActive(c->level, false);
}

// --- entrance

void megaRampDetector::triggerEntered(Collider& other) {
  World& w = world();
  SceneObject& o = other.sceneObject();
  if (waterEffect* car = playerCarMarker(o)) {
    megaStuntManager* mega = megaStuntManager::instance(w);
    if (!mega) return;
    // 1. The drag rule applies from now on, whether or not the offer is taken.
    mega->player = &car->sceneObject();
    // Shown before `offer` fills it in: `offer` sets just the name, trigger and icon, while the
    // panel's own `enabled` restarts the countdown.
    setActive(mega->callPanel, true);
    if (phoneCallManager* call = phoneCallManager::instance(w)) call->offer(sceneObject(), mega->challengeName, false);
    mega->megaRampStart = true;
  } else if (playerBikeMarker(o)) {
    // 2.
    if (gameManager* gm = gameManager::instance(w)) setActive(gm->notCar, true);
  }
}

void megaRampDetector::readyToGo() {
  World& w = world();
  gameManager* gm = gameManager::instance(w);
  megaStuntManager* mega = megaStuntManager::instance(w);
  // 1.
  if (gm) gm->challengeStarted(sceneObject());
  if (!mega || ID < 0 || ID >= static_cast<int>(mega->allLevels.size())) {
    w.log().error("megaRampDetector: course " + std::to_string(ID) + " is not one of the mega-ramp courses");
    return;
  }
  // 2.
  megaRampLevels& course = mega->allLevels[static_cast<std::size_t>(ID)];
  setActive(course.level, true);
  mega->ID = ID;
  if (SceneObject* car = mega->player.get(); car && course.levelSpawnPoint) placeAt(*car, *course.levelSpawnPoint);
  // 3.
  if (gm) setActive(gm->trafficContainer, false);
  if (changeSkyBox* sky = changeSkyBox::instance(w)) sky->megaRampSkyBox();
  // 4.
  if (gm) {
    gm->ifAnyLevelStart();
    gm->megaRamp = true;
  }
  // 5.
  for (const Ref<SceneObject>& o : mega->disableObjects) setActive(o, false);
  // Every run ends back in the open world: the end's once-only return is once per run.
  if (levelEndTrigger* end = endTrigger.get()) end->oneTime = false;
}

// --- alternative end

void megaRampENd::triggerEntered(Collider& other) {
  if (!playerCarMarker(other.sceneObject())) return;
  World& w = world();
  gameManager* gm = gameManager::instance(w);
  if (!gm) return;
  // It stops: the air-drag rule no longer overwrites the drag.
  if (megaStuntManager* mega = megaStuntManager::instance(w)) mega->megaRampStart = false;
  // Drag 5 is 500 times the 0.01 used on the ground during a run, which brakes the car hard.
  if (Body* rb = bodyOf(gm->inControllCar)) rb->setDrag(5);
  if (Text* t = totalPoints.get()) t->setText(std::to_string(points));
  if (Text* t = totalCoins.get()) t->setText(std::to_string(coins));
  setActive(levelComplete, true);
  gm->challengeEnded();
}

// --- fall-off

void megaRampFailed::triggerEntered(Collider& other) {
  World& w = world();
  if (!playerCarMarker(other.sceneObject())) return;
  if (mega) {
    // The whole gameplay scene restarts.
    loadThroughLoadingScene(w, "GamePlay");
    return;
  }
  megaStuntManager* manager = megaStuntManager::instance(w);
  if (!manager) return;
  // While kinematic, the car is not moved by gravity or its old momentum, so it does not go on
  // falling after it is placed at the start.
  if (Body* rb = bodyOf(manager->player)) rb->setKinematic(true);
  megaRampLevels* c = manager->course();
  if (c && manager->player && c->levelSpawnPoint) placeAt(*manager->player, *c->levelSpawnPoint);
  // The intro releases the car again at its end.
  if (auto* intro = w.findFirst<StartView>()) intro->call();
}

}  // namespace cd
