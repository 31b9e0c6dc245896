/*
 * Runs the challenges and hazards that the player meets by driving into triggers. Drift and stunt
 * markers offer a course, readyToGo sets it up and puts the car at its start, and a finish trigger
 * or a skip shows the result and restores the open world. gameManager holds the state they share:
 * challengeStarted records the running course, and each way out finishes with challengeEnded,
 * after the steps that still need that record. Around this sit the loading panel that leads into
 * the countdown, the water failure, speed traps, gold pickups and the swap between normal and
 * drift tuning.
 */
#include "missions/challenges.h"
#include "gameplay/paces.h"

#include <cmath>

#include "ads/ad_requests.h"
#include "ads/ads_package_handler.h"
#include "gameplay/game_manager.h"
#include "gameplay/game_manager_pause.h"
#include "missions/hunting_mode_manager.h"
#include "missions/mega_ramp.h"
#include "missions/mission_manager.h"
#include "platform/operations.h"
#include "platform/packages/camera_effects.h"
#include "platform/packages/engine_sound.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/presentation.h"
#include "platform/ui.h"
#include "vehicles/damage.h"
#include "vehicles/fuel.h"
#include "world/vehicle_utilities.h"

namespace cd {

namespace {

// Tells a bike rider that the course is not open to bikes; both the drift and the stunt markers
// use it.
void showNotCar(World& w) {
  if (gameManager* gm = gameManager::instance(w)) setActive(gm->notCar, true);
}

// The vehicle's engine sound goes quiet, whatever holds it: the marker's sound component, one
// below the vehicle, or the vehicle package's audio part and its sound object.
void silenceEngine(SceneObject& vehicle) {
  EngineSound* sound = nullptr;
  if (auto* marker = vehicle.component<waterEffect>()) sound = marker->torq_Audio.get();
  if (!sound) sound = vehicle.componentInChildren<EngineSound>(true);
  if (sound) sound->sceneObject().setActive(false);
  if (auto* audio = vehicle.component<Torq_Audio>()) setActive(audio->engineSoundObject, false);
}

template <class F>
void enableFilter(const Ref<F>& f, bool on) {
  if (F* filter = f.get()) filter->setEnabled(on);
}

}  // namespace

// Serves as test and lookup in one: the result is null unless the touching object itself is on the
// car layer and carries the marker. A marker on a parent or child does not count.
waterEffect* playerCarMarker(const SceneObject& o) {
  return o.layer() == layers::PlayerCar ? o.component<waterEffect>() : nullptr;
}

waterEffect* playerBikeMarker(const SceneObject& o) {
  return o.layer() == layers::PlayerBike ? o.component<waterEffect>() : nullptr;
}

// Moves a vehicle to a point with the point's rotation. A car goes through the vehicle package's
// own transport call; anything else is moved directly and has its velocity cleared, so it does not
// arrive with its old speed.
void placeAt(SceneObject& vehicle, const SceneObject& point) {
  Vector3 p = point.transform().position();
  Quaternion r = point.transform().rotation();
  if (auto* car = vehicle.component<Torq_CarController>()) {
    Torq_Transport(*car, p, r);
    return;
  }
  vehicle.transform().setPositionAndRotation(p, r);
  if (Body* rb = vehicle.component<Body>()) rb->setVelocity({});
}

// Makes the operations of these components callable by name; triggerBar relies on this for its
// delayed calls.
void registerChallengeOperations(OperationRegistry& ops) {
  ops.add<driftLevels>("readyToGo", &driftLevels::readyToGo);
  ops.add<levelEndTrigger>("levelSkip", &levelEndTrigger::levelSkip);
  triggerBar::registerOperations(ops);
  StartView::registerOperations(ops);
  DriftModeValues::registerOperations(ops);
}

// --- drift course

void driftLevels::triggerEntered(Collider& other) {
  World& w = world();
  SceneObject& o = other.sceneObject();
  if (playerCarMarker(o)) {
    // 1. The drift counts as pending at once, whether or not the offer is taken.
    player = &rootOf(o);
    // player holds the root of the touching object, so readyToGo later moves the whole vehicle and
    // not just the part that entered the trigger.
    setActive(phoneCall, true);
    if (phoneCallManager* call = phoneCallManager::instance(w)) call->offer(sceneObject(), challengeName, true);
    if (gameManager* gm = gameManager::instance(w)) gm->driftLevel = true;
  } else if (playerBikeMarker(o)) {
    showNotCar(w);
  }
}

void driftLevels::readyToGo() {
  // 2.
  setActive(levelObject, true);
  // The car may have gone since the offer. The course is still set up then, and only the steps
  // that need a car are skipped.
  SceneObject* car = player.get();
  if (car && spawnPoint) placeAt(*car, *spawnPoint);
  setActive(LevelIndicator, false);
  if (gameManager* gm = gameManager::instance(world())) {
    // Comes before the other changes so that a skip or a timeout finds this marker through
    // skipFunction and can undo them.
    gm->challengeStarted(sceneObject());
    gm->ifAnyLevelStart();
    // Traffic stays off for the whole course; levelEndTrigger::end and TimeOver switch it back on.
    setActive(gm->trafficContainer, false);
    gm->setDriftHandling(true);
  }
  // A kinematic body ignores forces, so a car left in that state could not drive off.
  if (car)
    if (Body* rb = car->component<Body>()) rb->setKinematic(false);
}

// The end trigger is looked up beneath the course object each time. It returns null when there is
// no course object or no trigger below it, and gameManager::levelSkip checks for that.
levelEndTrigger* driftLevels::courseEnd() const {
  SceneObject* course = levelObject.get();
  return course ? course->componentInChildren<levelEndTrigger>(true) : nullptr;
}

// --- stunt course

void triggerBar::registerOperations(OperationRegistry& ops) {
  // MissionComplete and ActivateMyObj must keep exactly these strings, because triggerEntered
  // schedules them by name through callLater.
  ops.add<triggerBar>("readyToGo", &triggerBar::readyToGo);
  ops.add<triggerBar>("MissionComplete", &triggerBar::MissionComplete);
  ops.add<triggerBar>("ActivateMyObj", &triggerBar::ActivateMyObj);
  ops.add<triggerBar>("skipLevel", &triggerBar::skipLevel);
}

// One component plays three roles, chosen by flags tested in a fixed order: coin bar, start
// marker, then finish. A bar with coinGet set therefore never offers or ends a course, whatever
// its other flags say.
void triggerBar::triggerEntered(Collider& other) {
  World& w = world();
  SceneObject& o = other.sceneObject();
  if (playerBikeMarker(o)) {
    showNotCar(w);
    return;
  }
  if (!playerCarMarker(o)) return;
  gameManager* gm = gameManager::instance(w);
  if (coinGet) {
    // 1. An effect stretched over its parent; the totals are shown by the completion panel only.
    if (particle && parentObject) {
      SceneObject& fx = w.spawn(particle, {}, {}, parentObject.get());
      if (UiRect* r = fx.component<UiRect>()) {
        // Anchors in opposite corners with a zero size difference make the effect exactly as large
        // as its parent, at any screen size.
        r->setAnchors({0, 0}, {1, 1});
        r->setSizeDelta({0, 0});
        r->setAnchoredPosition({0, 0});
        r->setPivot({0.5f, 0.5f});
      }
      fx.transform().setLocalPosition({});
      fx.transform().setLocalScale(Vector3::one());
      fx.transform().setLocalRotation({});
    }
    if (gm) {
      // Three coin bars bring the panel totals to 15 coins and 6 points.
      gm->stuntLevelsCoins += 5;
      gm->stuntLevelsPoints += 2;
    }
  } else if (starting) {
    // 2. Nothing is offered during a story mission, another challenge or hunting mode.
    MissionManager* mm = MissionManager::instance(w);
    // Leaves before the pace is touched, so a refused offer does not leave the game in slow
    // motion.
    if ((mm && mm->playerTaken()) || HuntingModeManager::huntingModeOn(w)) return;
    w.pace().open(paces::stuntOffer);  // the offer counts down in slow motion
    player = &rootOf(o);
    setActive(phoneCall, true);
    if (phoneCallManager* call = phoneCallManager::instance(w)) call->offer(sceneObject(), challengeName, false);
  } else if (stunt) {
    // 3.
    callLater("MissionComplete", kCompleteDelay);
    // The result panel and the clearing of the course are scheduled separately, each with its own
    // delay, so either can be retimed alone.
    callLater("ActivateMyObj", kCourseOffDelay);
    // Hidden at once and not with the course, so the player cannot skip a run that is already
    // finished and only waiting for its delayed calls.
    if (gm) setActive(gm->skipBtn, false);
  }
}

void triggerBar::readyToGo() {
  // Sets up the stunt course after an offer. Recording the challenge comes first, since it also
  // zeroes the totals that the coin bars are about to fill.
  gameManager* gm = gameManager::instance(world());
  // 4. Traffic stays on during stunts.
  if (gm) gm->challengeStarted(sceneObject());
  setActive(myObj, true);
  if (gm) {
    // A start marker leaves the other stunt markers visible; a bar of another kind hides them too.
    if (starting) gm->ifStuntLevelStart();
    else gm->ifAnyLevelStart();
  }
  // Without a spawn point the car starts from where it stands.
  if (SceneObject* car = player.get(); car && spawnPoint) placeAt(*car, *spawnPoint);
  // A level starts with a full tank and a repaired vehicle.
  if (SceneObject* car = player.get())
    if (auto* tank = car->component<FuelTank>()) {
      tank->fuelFillAmount = 100;
      if (auto* health = car->component<DamgerOnMyCar>()) health->RepairDamage(100);
    }
  setActive(LevelIndicator, false);
}

void triggerBar::MissionComplete() {
  if (gameManager* gm = gameManager::instance(world())) gm->leveCompleted(true);
}

// Reverses what readyToGo changed: the marker and the world's indicators return, the course
// disappears and the challenge is forgotten. The result panel is left to MissionComplete.
void triggerBar::ActivateMyObj() {
  setActive(LevelIndicator, true);
  gameManager* gm = gameManager::instance(world());
  if (gm) gm->ifAnyLevelEnd();
  setActive(myObj, false);
  if (gm) gm->challengeEnded();
}

// Does at once what a finish spreads over two delayed calls, and also moves the car to the finish
// point. gameManager::levelSkip reaches it through the recorded challenge.
void triggerBar::skipLevel() {
  gameManager* gm = gameManager::instance(world());
  // 5.
  setActive(LevelIndicator, true);
  if (gm) gm->ifAnyLevelEnd();
  setActive(myObj, false);
  if (gm) {
    gm->leveCompleted(true);
    setActive(gm->skipBtn, false);
  }
  if (SceneObject* car = player.get(); car && finishPoint) placeAt(*car, *finishPoint);
  if (gm) gm->challengeEnded();
}

// Restores just the bar's own objects, because TimeOver, its caller, handles the markers, the
// traffic and the end of the challenge.
void triggerBar::courseOver() {
  setActive(LevelIndicator, true);
  setActive(myObj, false);
}

// --- course end

void levelEndTrigger::triggerEntered(Collider& other) {
  if (playerCarMarker(other.sceneObject())) end();
}

// Skipping takes the same path as driving through the finish, so both leave the world in the same
// state.
void levelEndTrigger::levelSkip() { end(); }

void levelEndTrigger::end() {
  World& w = world();
  gameManager* gm = gameManager::instance(w);
  if (!megaRamp) {
    // The drift course: totals shown, then zeroed; handling, traffic and markers back to normal.
    if (!gm) return;
    // Restores the markers first; leveCompleted then has to read coinsGet and pointsGet before
    // they are zeroed below.
    gm->ifAnyLevelEnd();
    gm->leveCompleted(false);
    gm->driftLevel = false;
    gm->coinsGet = gm->pointsGet = 0;
    gm->timerStart = false;
    gm->setDriftHandling(false);
    setActive(gm->trafficContainer, true);
    setActive(gm->skipBtn, false);
    gm->challengeEnded();
    return;
  }
  // A mega-ramp course.
  megaStuntManager* mega = megaStuntManager::instance(w);
  // Passing true to leveCompleted selects the stunt totals for the panel, not coinsGet and
  // pointsGet.
  if (gm) {
    gm->ifAnyLevelEnd();
    gm->leveCompleted(true);
    // Freezes the car at the finish, so that it does not roll on while returnToOpenWorld waits out
    // its delay.
    if (mega)
      if (SceneObject* car = mega->player.get())
        if (Body* rb = car->component<Body>()) rb->setKinematic(true);
    gm->coinsGet = gm->pointsGet = 0;
    setActive(gm->trafficContainer, true);
    gm->timerStart = false;
    setActive(gm->skipBtn, false);
    gm->challengeEnded();
  }
  // Only the run's first completion returns the car (a new run re-arms it).
  if (!oneTime) {
    oneTime = true;
    startRoutine(returnToOpenWorld());
  }
}

// Both managers are looked up after the wait, not before it, so one that disappeared in the
// meantime is simply passed over.
Routine levelEndTrigger::returnToOpenWorld() {
  co_await WaitSeconds{kReturnDelay};
  World& w = world();
  if (megaStuntManager* mega = megaStuntManager::instance(w)) mega->returnToOpenWorld();
  if (changeSkyBox* sky = changeSkyBox::instance(w)) sky->openWorldSkyBox();
}

// --- loading panel

void missionLoadingPanel::enabled() { setActive(map, false); }

// Empties the bar and holds the car kinematic. StartView::hold releases it again when the full bar
// calls the countdown.
void missionLoadingPanel::firstFrame() {
  World& w = world();
  if (Image* bar = fillBar.get()) bar->setFillAmount(0);
  oneTime = false;
  if (AdsPackageHandler* ads = AdsPackageHandler::find(w)) {
    ads->Show_MB_Ad();
    ads->SB_Hide_Left();
  }
  // The car waits while the bar fills.
  if (auto* car = w.findFirst<Torq_CarController>())
    if (Body* rb = car->rigid()) rb->setKinematic(true);
}

void missionLoadingPanel::frame() {
  World& w = world();
  Image* bar = fillBar.get();
  // A panel without a bar counts as full and goes straight to the countdown, so a missing image
  // cannot trap the player here.
  float fill = bar ? bar->fillAmount() : 1.f;
  // 1. Full: the countdown intro and the timer.
  if (fill >= 1) {
    if (auto* intro = w.findFirst<StartView>()) intro->call();
    if (gameManager* gm = gameManager::instance(w)) gm->startTimer();
    setActive(map, true);
    // Switching the panel off comes last, since it ends the fill and keeps the countdown from
    // being called again by the next frame.
    sceneObject().setActive(false);
    return;
  }
  // 2. Four seconds from empty to full.
  fill += w.time().frameTime * kFillPerSecond;
  if (bar) bar->setFillAmount(fill);
  // 3.
  if (!oneTime && fill >= kInterstitialAt) {
    if (AdsPackageHandler* ads = AdsPackageHandler::find(w)) {
      ads->Hide_MB();
      ads->Show_SB_LeftAd();
    }
    requestInterstitial(w);
    oneTime = true;
  }
}

// --- countdown intro

void StartView::registerOperations(OperationRegistry& ops) { ops.add<StartView>("call", &StartView::call); }

// Searches until a car turns up, so the intro also works when the car appears later than this
// object.
void StartView::frame() {
  if (player) return;
  if (auto* car = world().findFirst<Torq_CarController>()) player = &car->sceneObject();
}

// Only vertical movement: the car settles on its wheels but goes nowhere.
void StartView::hold() {
  SceneObject* car = player.get();
  if (!car) return;
  rb = car->component<Body>();
  if (Body* body = rb.get()) {
    // A kinematic body does not fall, so the loading panel's hold is lifted first. Freezing X, Z
    // and all rotation then leaves height as the only free movement.
    body->setKinematic(false);
    Freeze f;
    f.positionX = f.positionZ = true;
    f.rotationX = f.rotationY = f.rotationZ = true;
    body->setConstraints(f);
  }
}

// Holds the car straight away, then starts the count, which repeats the hold itself.
void StartView::call() {
  hold();
  // A second call restarts the count rather than running two at once.
  stopAllRoutines();
  startRoutine(countdown());
}

// An index past the end of countText is ignored, so a shorter list only drops labels and the
// timing stays the same.
void StartView::showCount(std::size_t i, bool shown) {
  if (i < countText.size()) setActive(countText[i], shown);
}

// Shows four labels in turn: the first for 3 seconds, the second for 2 and the third for 1.1. The
// car is released after 6.1 seconds, the fourth label stays for 0.6 more, and the skip button
// appears at 6.7.
Routine StartView::countdown() {
  // 1.
  setActive(playerCam, false);
  // The HUD is shrunk to nothing and its object stays active. Step 6 sets the scale to 1 whatever
  // it was before.
  if (SceneObject* hud = canvas.get()) hud->transform().setLocalScale({0, 0, 0});
  hold();
  showCount(0, true);
  co_await WaitRealSeconds{1};
  // 2.
  co_await WaitRealSeconds{2};
  // 3.
  showCount(0, false);
  showCount(1, true);
  co_await WaitRealSeconds{2};
  // 4.
  showCount(1, false);
  showCount(2, true);
  co_await WaitRealSeconds{1};
  // 5.
  co_await WaitRealSeconds{0.1f};
  // 6. Go: the car is released.
  showCount(2, false);
  showCount(3, true);
  setActive(playerCam, true);
  if (SceneObject* hud = canvas.get()) hud->transform().setLocalScale({1, 1, 1});
  if (SceneObject* car = player.get()) {
    if (Body* body = car->component<Body>()) {
      body->setKinematic(false);
      // An empty set of constraints lifts every freeze that hold applied; without it the car could
      // only move up and down.
      body->setConstraints({});
    }
  }
  co_await WaitRealSeconds{0.6f};
  // 7.
  showCount(3, false);
  // Left until the very end, so a course cannot be skipped during its countdown.
  if (gameManager* gm = gameManager::instance(world())) setActive(gm->skipBtn, true);
}

// --- water

void failedLevel::sink(SceneObject& o, bool searchParents) {
  // A car's touching part may sit below the object with the body, hence the search through its
  // parents. The other vehicles are expected to carry the body themselves.
  Body* rb = searchParents ? o.componentInParent<Body>() : o.component<Body>();
  if (rb) rb->setDrag(kSinkDrag);
}

// Handles vehicles entering the water. The car is recognised by layer and marker, the others by
// the Player tag plus a marker or a helicopter controller; anything else falls in without
// consequence.
void failedLevel::triggerEntered(Collider& other) {
  SceneObject& o = other.sceneObject();
  if (waterEffect* car = playerCarMarker(o)) {
    // The car can touch the water with several parts or more than once; the flag lets only the
    // first contact fail the level.
    if (oneTime) return;
    fail();
    collisionObj = &car->sceneObject();
    startRoutine(afterFail());
    oneTime = true;
    sink(o, true);
    return;
  }
  // The motorbike or the helicopter; this path has no once-only guard.
  if (o.layer() == layers::PlayerCar || !o.compareTag("Player")) return;
  // The marker is preferred, and the helicopter controller is the fallback for a vehicle without
  // one. An object with neither is ignored even if it is tagged Player.
  Component* vehicle = o.component<waterEffect>();
  if (!vehicle) vehicle = o.component<HelicopterController>();
  if (!vehicle) return;
  collisionObj = &vehicle->sceneObject();
  fail();
  if (gameManager* gm = gameManager::instance(world())) {
    inWaterEffect& water = gm->_inWaterEffect;
    enableFilter(water.helicopter_Camera_WaterEffect, true);
    enableFilter(water.helicopter_Camera_WaterColor, true);
    enableFilter(water.bike_Camera_WaterEffect, true);
    enableFilter(water.bike_Camera_WaterColor, true);
  }
  startRoutine(afterFail());
  oneTime = true;
  sink(o, false);
}

// The same failure for solid contact instead of a trigger. It needs both the Player tag and the
// marker on the object that was hit, and does not look for a helicopter.
void failedLevel::collided(const Collision& c) {
  SceneObject* o = c.sceneObject;
  if (!o || !o->compareTag("Player")) return;
  waterEffect* marker = o->component<waterEffect>();
  if (!marker) return;
  collisionObj = &marker->sceneObject();
  fail();
  startRoutine(afterFail());
  oneTime = true;
  sink(*o, false);
}

// The part of the failure that happens at once, shared by all three ways in; afterFail follows
// with the panel. The sound plays even when there is no gameManager.
void failedLevel::fail() {
  gameManager* gm = gameManager::instance(world());
  if (gm) {
    gm->levelFailed = true;  // air scoring stops
    gm->challengeEnded();    // a course that fell in is over
  }
  if (AudioSource* s = waterSound.get()) s->play();
  if (gm) {
    inWaterEffect& water = gm->_inWaterEffect;
    enableFilter(water.torq_Camera_WaterEffect, true);
    enableFilter(water.torq_Camera_WaterColor, true);
    enableFilter(water.strider_Camera_WaterEffect, true);
    enableFilter(water.strider_Camera_WaterColor, true);
  }
}

// Lets the water effect show for kPanelDelay, then clears the car and strider filters, brings up
// the car canvas and shows the panel. The vehicle is read from collisionObj after the wait, so if
// it has gone by then just the silencing is skipped.
Routine failedLevel::afterFail() {
  co_await WaitSeconds{kPanelDelay};
  if (gameManager* gm = gameManager::instance(world())) {
    inWaterEffect& water = gm->_inWaterEffect;
    enableFilter(water.torq_Camera_WaterEffect, false);
    enableFilter(water.torq_Camera_WaterColor, false);
    enableFilter(water.strider_Camera_WaterEffect, false);
    enableFilter(water.strider_Camera_WaterColor, false);
    setActive(gm->torq_Canvas, true);
    setActive(gm->striderObject, false);
  }
  // The engine sound stops.
  if (SceneObject* v = collisionObj.get()) silenceEngine(*v);
  setActive(failedPanel, true);
}

// --- speed trap

void cameraDetector::triggerEntered(Collider& other) {
  // Measures the vehicle that passes and compares it with the trap's speed. Car and bike differ in
  // where the speed is read and which label reports a failure; the success panel is common to
  // both.
  World& w = world();
  gameManager* gm = gameManager::instance(w);
  if (!gm) return;
  SceneObject& o = other.sceneObject();
  float measured = 0;
  Ref<SceneObject> checkObject;
  Ref<Text> checkText;
  if (waterEffect* car = playerCarMarker(o)) {
    Torq_CarController* cc = car->_CarController.get();
    if (!cc) return;
    measured = cc->speed();
    checkObject = gm->_ui_Elements.speedCheckObject;
    checkText = gm->_ui_Elements.speedCheckText;
  } else if (playerBikeMarker(o) && o.component<MotorbikeController>()) {
    measured = o.component<MotorbikeController>()->speed();
    checkObject = gm->_ui_Elements.speedCheckObject2;
    checkText = gm->_ui_Elements.speedCheckText2;
  } else {
    return;
  }
  // The text drops the fraction but the test below does not: with a limit of 120, a speed of 119.9
  // fails and reads 119, while 120.7 passes and reads 120.
  std::string s = std::to_string(static_cast<int>(std::trunc(measured)));
  if (measured >= static_cast<float>(speed)) {
    // Slows the game until CloseSpeedAchievedPanel closes the same hold, so the panel and the hold
    // have to be opened together.
    w.pace().open(paces::speedTrapSuccess);
    setActive(gm->SpeedAchievedPanel, true);
    if (Text* t = SpeedAchievedText.get())
      t->setText("Congratulations! You've captured an incredible speed of: <color=#00FF00>" + s + " km/h</color>");
  } else {
    setActive(checkObject, true);
    if (Text* t = checkText.get()) {
      t->setText("Too Low Speed Captured: " + s + " km/h");
      if (!colors.empty()) t->setColor(colors[0]);
    }
  }
}

// --- gold

void getGold::triggerEntered(Collider& other) {
  SceneObject& o = other.sceneObject();
  // Accepts either vehicle, once per pickup.
  if (oneTime || !(playerCarMarker(o) || playerBikeMarker(o))) return;
  if (gameManager* gm = gameManager::instance(world())) {
    // 1.
    gm->checkAllScores();
    goldCollection& gold = gm->gold;
    // checkAllScores has just switched both effects off, so this turns them on afresh even when
    // the previous pickup's effect was still showing.
    setActive(gold.goldParticles, true);
    setActive(gold.goldParticles2, true);
    // 2.
    gold.goldGet += 1;
    if (Text* t = gold.goldText.get())
      t->setText("Gold Found  " + std::to_string(gold.goldGet) + "/" + std::to_string(gold.totalGold));
    // 3. Its rewarded doubling.
    setActive(gold.doubleReward, true);
  }
  // 4.
  if (AudioSource* s = coinSound.get()) s->playOneShot(s->clip());
  sceneObject().setActive(false);
  // Keeps the pickup spent: if its object is switched on again, touching it adds nothing to
  // goldGet.
  oneTime = true;
}

// --- blinking pair

void starsOnOff::firstFrame() { startRoutine(blink()); }

// Runs without end, swapping the two objects every time seconds. With time at 0.5 a full cycle
// takes one second. Nothing changes before the first wait is over, so the scene's own setting
// shows until then.
Routine starsOnOff::blink() {
  for (;;) {
    co_await WaitSeconds{time};
    setActive(obj1, false);
    setActive(obj2, true);
    co_await WaitSeconds{time};
    setActive(obj2, false);
    setActive(obj1, true);
  }
}

// --- drift tuning

void DriftModeValues::registerOperations(OperationRegistry& ops) {
  ops.add<DriftModeValues>("driftMode", &DriftModeValues::driftMode);
  ops.add<DriftModeValues>("normalMode", &DriftModeValues::normalMode);
}

// Searches upwards, so this component has to sit on the car or somewhere below it. Without a car
// above it, the methods here do nothing.
Torq_CarController* DriftModeValues::car() const { return sceneObject().componentInParent<Torq_CarController>(); }

// Copies the car's present tuning into the fields ending in _S, which normalMode writes back.
// Whatever the car is tuned to when this component is enabled therefore counts as normal. A part
// the car lacks leaves its saved values untouched.
void DriftModeValues::enabled() {
  Torq_CarController* c = car();
  if (!c) return;
  if (Torq_Engine* e = c->engine()) {
    EngineValues.MinimumRPM_S = e->minEngineRPM;
    EngineValues.MaximumRPM_S = e->maxEngineRPM;
    EngineValues.MaximumTorqueAtRPM_S = e->maximumTorqueAtRPM;
    EngineValues.Inertia_S = e->engineInertia;
    EngineValues.Friction_S = e->engineFriction;
    EngineValues.MaximumTorqueAsNM_S = e->maximumTorqueAsNM;
  }
  if (Torq_Clutch* cl = c->clutch()) ClutchValues.Inertia_S = cl->clutchInertia;
  if (Torq_Gearbox* g = c->gearbox()) {
    gearBoxValues.ShiftUpRPM_S = g->shiftUpRPM;
    gearBoxValues.ShiftDownRPM_S = g->shiftDownRPM;
  }
  if (Torq_Differential* d = c->differential()) DifferentialValues.FinalDriveRatio_S = d->finalDriveRatio;
  if (Torq_Axle* a = c->frontAxle()) FrontAxle.MaximumSteerAngle_S = a->maximumSteerAngle;
  if (Torq_Axle* a = c->rearAxle()) RearAxle.AntiRollForce_S = a->antiRollForce;
}

namespace {

// Filled by position from two brace lists, and every member is a float, so a changed order
// compiles without complaint and puts values in the wrong place. Keep this order, driftMode and
// normalMode in step.
struct TuningValues {
  float minRPM, maxRPM, torqueAtRPM, inertia, friction, torqueNM, clutch, shiftUp, shiftDown, finalDrive, steer,
      antiRoll;
};

// Writes one complete set to the car. Parts that are missing are skipped one by one, so the rest
// still get their values.
void applyTuning(Torq_CarController* c, const TuningValues& v) {
  if (!c) return;
  if (Torq_Engine* e = c->engine()) {
    e->minEngineRPM = v.minRPM;
    e->maxEngineRPM = v.maxRPM;
    e->maximumTorqueAtRPM = v.torqueAtRPM;
    e->engineInertia = v.inertia;
    e->engineFriction = v.friction;
    e->maximumTorqueAsNM = v.torqueNM;
  }
  if (Torq_Clutch* cl = c->clutch()) cl->clutchInertia = v.clutch;
  if (Torq_Gearbox* g = c->gearbox()) {
    g->shiftUpRPM = v.shiftUp;
    g->shiftDownRPM = v.shiftDown;
  }
  if (Torq_Differential* d = c->differential()) d->finalDriveRatio = v.finalDrive;
  if (Torq_Axle* a = c->frontAxle()) a->maximumSteerAngle = v.steer;
  if (Torq_Axle* a = c->rearAxle()) a->antiRollForce = v.antiRoll;
}

}  // namespace

// Applies the configured drift set and leaves the saved one alone, so it can be called repeatedly
// without losing the way back to normal.
void DriftModeValues::driftMode() {
  const EngineRecord& e = EngineValues;
  applyTuning(car(), {e.MinimumRPM, e.MaximumRPM, e.MaximumTorqueAtRPM, e.Inertia, e.Friction, e.MaximumTorqueAsNM,
                      ClutchValues.Inertia, gearBoxValues.ShiftUpRPM, gearBoxValues.ShiftDownRPM,
                      DifferentialValues.FinalDriveRatio, FrontAxle.MaximumSteerAngle, RearAxle.AntiRollForce});
}

// Puts back what enabled saved, so it depends on enabled having run with the car's parts present.
// Before that, the _S fields hold nothing taken from the car.
void DriftModeValues::normalMode() {
  const EngineRecord& e = EngineValues;
  applyTuning(car(), {e.MinimumRPM_S, e.MaximumRPM_S, e.MaximumTorqueAtRPM_S, e.Inertia_S, e.Friction_S,
                      e.MaximumTorqueAsNM_S, ClutchValues.Inertia_S, gearBoxValues.ShiftUpRPM_S,
                      gearBoxValues.ShiftDownRPM_S, DifferentialValues.FinalDriveRatio_S,
                      FrontAxle.MaximumSteerAngle_S, RearAxle.AntiRollForce_S});
}

}  // namespace cd
