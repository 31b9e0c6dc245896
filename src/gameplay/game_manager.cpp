/*
 * Sets the gameplay scene up with the player on foot, then moves the player in and out of cars,
 * motorbikes and the helicopter. Boarding is a round trip: a gameManager method parks the player's
 * own car and calls the parked vehicle's controllerObject, which provides the drivable one, stores
 * it in inControllCar and calls back to swap cameras, canvases, minimap and route. The first
 * method then finishes on the new vehicle. Getting out restores the walking rig, for cars and
 * motorbikes through a routine that can wait a second. The shared steps read inControllCar, so it
 * has to be set before they run.
 */
#include "gameplay/game_manager.h"

#include "ads/ads_package_handler.h"
#include "character/dog_controller.h"
#include "character/pedestrians.h"
#include "gameplay/keys.h"
#include "missions/hunting_mode_manager.h"
#include "missions/mega_ramp.h"
#include "missions/mission_manager.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/minimap.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/navigation_markers.h"
#include "platform/packages/traffic.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/presentation.h"
#include "platform/ui.h"
#include "vehicles/damage.h"
#include "world/checkpoint_scaler.h"
#include "world/scene_utilities.h"
#include "world/vehicle_utilities.h"

namespace cd {

namespace {

// Accepts null, so callers can pass an unresolved handle's result directly and test only the
// returned body.
Body* bodyOf(SceneObject* o) { return o ? o->component<Body>() : nullptr; }

}  // namespace

// Each string is the key a method is registered under, independent of the C++ name: renaming a
// method leaves its key alone, and changing a key breaks whoever calls by it.
void gameManager::registerOperations(OperationRegistry& ops) {
  ops.add<gameManager>("characterControllerActiveStart", &gameManager::characterControllerActiveStart);
  ops.add<gameManager>("characterControllerDeactivated", &gameManager::characterControllerDeactivated);
  ops.add<gameManager>("staticCarControllerActivated", &gameManager::staticCarControllerActivated);
  ops.add<gameManager>("HelicopterControllerActivated", &gameManager::HelicopterControllerActivated);
  ops.add<gameManager>("HelicoptercharacterControllerDeactivated",
                       &gameManager::HelicoptercharacterControllerDeactivated);
  ops.add<gameManager>("staticBikeControllerActivated", &gameManager::staticBikeControllerActivated);
  ops.add<gameManager>("characterControllerDeactivatedForBike", &gameManager::characterControllerDeactivatedForBike);
  ops.add<gameManager>("characterControllerActive", &gameManager::characterControllerActive);
  ops.add<gameManager>("characterControllerActiveFromBike", &gameManager::characterControllerActiveFromBike);
  ops.add<gameManager>("helicopterDeactivateCharacterActive", &gameManager::helicopterDeactivateCharacterActive);
  ops.add<gameManager>("helicopterDeactivateCharacterActive2", &gameManager::helicopterDeactivateCharacterActive2);
  ops.add<gameManager>("HeliObjectsfalse", &gameManager::HeliObjectsfalse);
  ops.add<gameManager>("ForcedGetOutAllVehicles", &gameManager::ForcedGetOutAllVehicles);
  ops.add<gameManager>("stopControllerBtn", &gameManager::stopControllerBtn);
  registerScoringOperations(ops);
}

// Registered here as well as in firstFrame, so instance() can already answer before the first
// frame has run.
void gameManager::created() { world().instance<gameManager>() = this; }

// Takes back the wheel callback firstFrame put into the settings object, so that it does not stay
// installed after this component is gone.
void gameManager::destroyed() {
  Torq_Settings& settings = Torq_Settings::of(world());
  settings.onWheelGroundContact = nullptr;
}

// The order matters: the car is spawned before _CarController is looked up on it, and before
// characterControllerActiveStart switches its controls and engine off.
void gameManager::firstFrame() {
  World& w = world();
  // 1. The scene's controller.
  w.instance<gameManager>() = this;

  // 2. The chosen car, at the main spawn point.
  if (SceneObject* spawn = _ui_Elements.mainSpawnPoint.get(); spawn && !allCars.empty()) {
    int selected = w.prefs().getInt(std::string(keys::selectedCar), 0);
    // A stored index can be out of range for this scene's list. With 5 cars, 0 to 4 are accepted,
    // while -1 and 5 fall back to car 0. Only the local value changes; the stored choice is kept.
    if (selected < 0 || selected >= static_cast<int>(allCars.size())) {
      w.log().warning("selectedCar " + std::to_string(selected) + " is not a car of this scene; spawning car 0");
      selected = 0;
    }
    Transform& t = spawn->transform();
    // Without a spawn point or any cars this is skipped, playerCar keeps what it held, and
    // _CarController below is null if that is nothing.
    playerCar = &w.spawn(allCars[static_cast<std::size_t>(selected)], t.position(), t.rotation());
  }

  // 3. Always the open world first.
  if (openWorldMode && MegaRamp) {
    openWorldMode->setActive(true);
    MegaRamp->setActive(false);
  }

  // 4.
  _CarController = playerCar ? playerCar->component<Torq_CarController>() : nullptr;

  // 5.
  startGameplayMusic();

  // 6. Normal handling.
  w.prefs().setInt(std::string(keys::driftMode), 0);
  // The stored driftMode and the active preset are both reset to 0 so that they agree when the
  // scene starts.
  Torq_Settings& settings = Torq_Settings::of(w);
  settings.selectBehaviorPreset(0);

  // 7.
  setActive(_ui_Elements.driftBtn, false);

  // 8.
  checkNos();

  // 9.
  characterControllerActiveStart();

  // 10. Stored driving controls onto the package's control type.
  switch (w.prefs().getInt(std::string(keys::myController), 0)) {
    // A stored value other than 0, 1 or 2 leaves the package's current control type as it is.
    case 0: settings.mobileControllerType = Torq_MobileControllerType::TouchScreen; break;
    case 1: settings.mobileControllerType = Torq_MobileControllerType::SteeringWheel; break;
    case 2: settings.mobileControllerType = Torq_MobileControllerType::Gyro; break;
    default: break;
  }

  // 11.
  w.analytics().logEvent("Gameplay_Start");

  // 12.
  if (AdsPackageHandler* ads = AdsPackageHandler::find(w)) {
    ads->Show_SB_LeftAd();
    ads->Show_SB_RightAd();
  }

  // Each package wheel shows the get-out button only while it touches the ground.
  Ref<gameManager> self(this);
  // The callback captures a handle rather than `this`, so a call arriving after the component is
  // destroyed finds null and returns. While hunting mode is on it returns early too, which leaves
  // the button in its last state instead of hiding it.
  settings.onWheelGroundContact = [self](bool grounded) {
    gameManager* gm = self.get();
    if (!gm || HuntingModeManager::huntingModeOn(gm->world())) return;
    setActive(gm->carDoorBtn2, grounded);
  };
}

// Air-jump scoring (which also keeps the car's get-out button to the ground), then the timer.
void gameManager::frame() {
  airJumpScoring();
  timerStep();
}

// --- shared steps

void gameManager::closeChallengeOffer() {
  if (phoneCallManager* call = phoneCall.get()) call->simpleMissionCall();
}

void gameManager::endMegaRampDrag() {
  if (megaStuntManager* mega = megaStuntManager::instance(world())) mega->megaRampStart = false;
}

// Character, dog and walking camera are switched together. Passing false leaves the damage HUD
// alone; the boarding methods follow up with enteringVehicle, which moves it to the vehicle.
// Passing true with a character that has no health component hands the HUD null.
void gameManager::setOnFootRig(bool active) {
  setActive(striderObject, active);
  setActive(dogPlayer, active);
  setActive(striderCamera, active);
  // On foot, the damage HUD follows the character's own health, if it has any.
  if (active)
    if (DamageSystem* damage = DamageSystem::find(world()))
      damage->followOnFoot(striderObject ? striderObject->component<DamgerOnMyCar>() : nullptr);
}

// Keeps traffic, navigation markers and the checkpoint marker on the same viewpoint. The markers'
// "player" is the camera's own object, not the character or vehicle. A null camera clears all
// three.
void gameManager::pointFollowCameras(Camera* c) {
  if (TrafficSpawner* traffic = trafficSpawner.get()) traffic->camera = c;
  if (NavigationMarkerSystem* nav = navigateObject.get()) {
    nav->setPlayerCamera(c);
    nav->setPlayer(c ? &c->sceneObject() : nullptr);
  }
  pointCheckpointAt(c ? &c->sceneObject() : nullptr);
}

void gameManager::pointCheckpointAt(SceneObject* target) {
  if (CheckpointScaler* marker = CheckpointScaler::instance(world())) marker->target = target;
}

// Acts on the car spawned at start-up, not on inControllCar. Made kinematic, it is no longer moved
// by forces while the player uses another vehicle.
void gameManager::parkPlayerCar() {
  SceneObject* car = playerCar.get();
  if (!car) return;
  if (Body* rb = bodyOf(car)) rb->setKinematic(true);
  if (auto* cc = car->component<Torq_CarController>()) {
    cc->canControl = false;
    cc->engineRunning = false;
  }
}

// Works on whatever inControllCar holds and does nothing if that has no checkActive. The count
// goes back to 10 on disarming as well, so the next arming starts from the full value.
void gameManager::armCountdown(bool arm) {
  SceneObject* v = inControllCar.get();
  checkActive* countdown = v ? v->component<checkActive>() : nullptr;
  if (!countdown) return;
  countdown->countStart = arm;
  countdown->count = 10;
}

void gameManager::showMinimapCamera(MinimapCamera* c) {
  if (MinimapRenderer* m = minimap.get()) m->setCamera(c);
}

void gameManager::routeStartsAt(SceneObject* o) {
  if (MinimapRoute* r = setStartingPoint.get()) r->setStartingPoint(o);
}

void gameManager::followWithCarCamera(SceneObject* car) {
  SceneObject* rig = torq_Camera.get();
  Torq_Camera* follow = rig ? rig->component<Torq_Camera>() : nullptr;
  if (follow) follow->SetTarget(car ? car->component<Torq_CarController>() : nullptr);
}

// Needs inControllCar set to the new vehicle first. The map scale is absolute, so boarding
// repeatedly does not make it grow. A vehicle with no health component leaves the HUD on its
// previous target.
void gameManager::enteringVehicle() {
  if (SceneObject* map = miniMapObject.get()) map->transform().setLocalScale({1.6f, 1.6f, 1.6f});
  // The damage HUD follows the vehicle the player gets into.
  if (DamageSystem* damage = DamageSystem::find(world()))
    if (SceneObject* v = inControllCar.get())
      if (auto* health = v->component<DamgerOnMyCar>()) damage->SetCarDamageSystem(health);
}

void gameManager::clearDogThrow() {
  if (dogController* dog = _dogController.get()) dog->adShow = false;
}

void gameManager::pedestriansFollow(SceneObject* vehicle) {
  if (CreateAI* spawner = CreateAI::Instance(world())) spawner->player = vehicle;
}

// Moves character, camera and dog to the vehicle's exit point and clears the character's velocity,
// so that motion from before boarding does not carry over. If the vehicle has no exit point they
// stay where they were.
void gameManager::placeCharacterAt(SceneObject* vehicle) {
  driftdetactor* exit = vehicle ? vehicle->component<driftdetactor>() : nullptr;
  SceneObject* point = exit ? exit->characterSpawnPoint.get() : nullptr;
  if (!point) return;
  Vector3 p = point->transform().position();
  Quaternion r = point->transform().rotation();
  for (const Ref<SceneObject>& o : {striderObject, striderCamera, dogPlayer})
    if (SceneObject* g = o.get()) g->transform().setPositionAndRotation(p, r);
  if (Body* rb = bodyOf(striderObject.get())) rb->setVelocity({});
}

// --- getting in

void gameManager::characterControllerActiveStart() {
  // Only the start-up version of being on foot: nobody is leaving a vehicle, so the character is
  // not moved and no countdown is armed.
  setOnFootRig(true);
  setActive(torq_Camera, false);
  setActive(torq_Canvas, false);
  closeChallengeOffer();
  showMinimapCamera(characterCamera.get());
  routeStartsAt(striderObject.get());
  if (SceneObject* car = playerCar.get()) {
    if (auto* cc = car->component<Torq_CarController>()) {
      cc->canControl = false;
      cc->engineRunning = false;
    }
  }
  clearDogThrow();
  pointFollowCameras(_characterCamera.get());
}

// Second half of boarding a car, called by controllerObject::controllerActivate once inControllCar
// holds the drivable copy. The follow camera, HUD and route set here all read that handle.
void gameManager::characterControllerDeactivated() {
  // 1.
  setOnFootRig(false);
  setActive(torq_Camera, true);
  setActive(torq_Canvas, true);
  followWithCarCamera(inControllCar.get());
  enteringVehicle();
  showMinimapCamera(torqCamera.get());
  // 2.
  if (SceneObject* car = inControllCar.get()) {
    routeStartsAt(car);
    if (auto* cc = car->component<Torq_CarController>()) {
      cc->setEnabled(true);
      cc->canControl = true;
      cc->engineRunning = true;
    }
    if (Body* rb = bodyOf(car)) {
      // Undoes what getting out leaves on a body, a drag of 6 and the kinematic flag. Without this
      // a car entered again would be held in place.
      rb->setDrag(0.01f);
      rb->setKinematic(false);
    }
    armCountdown(false);
  }
  // 3.
  clearDogThrow();
  pointFollowCameras(_carCamera.get());
}

// First half of boarding a parked car. The player's own car is parked before the swap, because
// controllerActivate replaces inControllCar and step 3 must act on the new car. If the two were
// the same car, step 3 would release it again.
void gameManager::staticCarControllerActivated() {
  // 1.
  parkPlayerCar();
  setActive(statitcCarDoorBtn, false);
  // 2.
  if (SceneObject* parked = staticCarObject.get())
    if (auto* swap = parked->component<controllerObject>()) swap->controllerActivate();
  // 3.
  if (SceneObject* car = inControllCar.get()) {
    pedestriansFollow(car);
    routeStartsAt(car);
    if (Body* rb = bodyOf(car)) rb->setKinematic(false);
    if (auto* cc = car->component<Torq_CarController>()) {
      cc->canControl = true;
      cc->engineRunning = true;
      armCountdown(false);
    }
  }
  // 4.
  clearDogThrow();
  pointFollowCameras(_carCamera.get());
  world().analytics().logEvent("NewCar_Controller_Activated");
}

// The route first starts at the parked helicopter and moves to the flying one once the swap has
// filled inControllCar; if that handle is empty, the first setting stands.
void gameManager::HelicopterControllerActivated() {
  // 1.
  parkPlayerCar();
  setActive(helicopterDoorBtn, false);
  showMinimapCamera(helicopterCamera.get());
  routeStartsAt(helicopterTrigger.get());
  // Clears the flag that helicopterDeactivateCharacterActive2 sets on getting out.
  if (SceneObject* heli = helicopterController.get())
    if (auto* hc = heli->component<HelicopterController>()) hc->wasOnGround = false;
  // 2.
  if (SceneObject* parked = helicopterTrigger.get())
    if (auto* swap = parked->component<controllerObject>()) swap->helicopterControllerActivated();
  // 3.
  if (SceneObject* heli = inControllCar.get()) {
    if (Body* rb = bodyOf(heli)) rb->setKinematic(false);
    routeStartsAt(heli);
  }
  // 4.
  clearDogThrow();
  setActive(helicopterCanvas, true);
  pointFollowCameras(_helicopterCamera.get());
  world().analytics().logEvent("Helicopter_Controller_Activated");
}

// Runs on boarding, whatever its name and log event suggest:
// controllerObject::helicopterControllerActivated calls it after setting inControllCar. Canvas and
// follow cameras are left to HelicopterControllerActivated, which continues afterwards.
void gameManager::HelicoptercharacterControllerDeactivated() {
  setOnFootRig(false);
  enteringVehicle();
  showMinimapCamera(helicopterCamera.get());
  armCountdown(false);
  clearDogThrow();
  world().analytics().logEvent("Helicopter_Controller_Deactivated");
}

// Follows the same order as the car version, but a motorbike is switched on by enabling its
// controller component rather than by canControl and engineRunning.
void gameManager::staticBikeControllerActivated() {
  // 1.
  parkPlayerCar();
  setActive(bikeDoorBtn, false);
  // 2.
  if (SceneObject* parked = bikeTrigger.get())
    if (auto* swap = parked->component<controllerObject>()) swap->bikeControllerActivate();
  // 3.
  if (SceneObject* bike = inControllCar.get()) {
    pedestriansFollow(bike);
    if (Body* rb = bodyOf(bike)) rb->setKinematic(false);
    routeStartsAt(bike);
    if (auto* mc = bike->component<MotorbikeController>()) {
      mc->setEnabled(true);
      armCountdown(false);
    }
  }
  // 4.
  clearDogThrow();
  pointFollowCameras(_bikeCamera.get());
  world().analytics().logEvent("New_Bike_Controller_Activated");
}

void gameManager::characterControllerDeactivatedForBike() {
  setOnFootRig(false);
  // The car camera has to be off while riding, since ForcedGetOutAllVehicles tells the vehicles
  // apart by which camera is active.
  setActive(torq_Camera, false);
  // The target is assigned before the camera object is switched on below, so it does not wake up
  // following an earlier motorbike.
  if (SceneObject* bike = inControllCar.get())
    if (SceneObject* rig = bikeCameraObject.get())
      if (auto* cam = rig->component<MotorbikeCamera>()) cam->target = bike;
  setActive(bikeCameraObject, true);
  setActive(bikeCanvasObject, true);
  enteringVehicle();
  showMinimapCamera(bikeCamera.get());
  if (SceneObject* bike = inControllCar.get()) {
    if (auto* mc = bike->component<MotorbikeController>()) {
      mc->setEnabled(true);
      routeStartsAt(bike);
      if (Body* rb = bodyOf(bike)) {
        rb->setDrag(0.01f);
        rb->setKinematic(false);
      }
    }
  }
  armCountdown(false);
  clearDogThrow();
  // Provisional when boarding through staticBikeControllerActivated, which afterwards points the
  // marker at _bikeCamera's object.
  pointCheckpointAt(bikeCameraObject.get());
  world().analytics().logEvent("Bike_Controller_Activated");
}

// --- getting out

void gameManager::characterControllerActive() {
  SceneObject* car = inControllCar.get();
  // 1.
  endMegaRampDrag();
  // 2. The car brakes hard while the player gets out.
  if (Body* rb = bodyOf(car)) rb->setDrag(6);
  // 3.
  setActive(helicopterCanvas, false);
  // 4.
  auto* cc = car ? car->component<Torq_CarController>() : nullptr;
  // Above a speed of 10 the exit waits one second so the drag can slow the car; at exactly 10 or
  // below it does not wait. A speed of 25 gives a delay of 1, a speed of 8 gives 0. A car without
  // a controller counts as stopped.
  startRoutine(carExit(cc && cc->speed() > 10 ? 1.f : 0.f));
  // 5.
  pointFollowCameras(_characterCamera.get());
  world().analytics().logEvent("CharacterController_Activated");
}

// Takes only the delay and reads inControllCar again after the wait, because a vehicle pointer
// taken beforehand might no longer be valid by then.
Routine gameManager::carExit(float delay) {
  if (delay > 0) co_await WaitSeconds{delay};
  // 1.
  setOnFootRig(true);
  // 2.
  setActive(torq_Camera, false);
  setActive(torq_Canvas, false);
  showMinimapCamera(characterCamera.get());
  // 3.
  if (SceneObject* car = inControllCar.get()) {
    placeCharacterAt(car);
    routeStartsAt(striderObject.get());
  }
  // 4.
  closeChallengeOffer();
  // 5.
  if (SceneObject* car = inControllCar.get()) {
    if (auto* cc = car->component<Torq_CarController>()) {
      cc->canControl = false;
      cc->engineRunning = false;
    }
    // Frozen only now, after the wait: a kinematic body ignores drag, so doing it earlier would
    // stop the car dead instead of letting it brake.
    if (Body* rb = bodyOf(car)) rb->setKinematic(true);
    // Starts the abandoned car's countdown from 10; boarding calls armCountdown(false) to cancel
    // it.
    armCountdown(true);
  }
  // 6.
  if (Camera* c = _characterCamera.get()) pointCheckpointAt(&c->sceneObject());
  clearDogThrow();
}

// Brakes and picks the delay by the same rule as the car, but leaves the cameras to bikeExit, so
// they change after the wait.
void gameManager::characterControllerActiveFromBike() {
  SceneObject* bike = inControllCar.get();
  endMegaRampDrag();
  if (Body* rb = bodyOf(bike)) rb->setDrag(6);
  auto* mc = bike ? bike->component<MotorbikeController>() : nullptr;
  startRoutine(bikeExit(mc && mc->speed() > 10 ? 1.f : 0.f));
}

// The character must be placed before step 4, because the exit point is found through the
// motorbike that step destroys. The parked one also takes its pose from that motorbike first.
Routine gameManager::bikeExit(float delay) {
  if (delay > 0) co_await WaitSeconds{delay};
  // 1.
  setOnFootRig(true);
  routeStartsAt(striderObject.get());
  setActive(bikeCanvasObject, false);
  setActive(bikeCameraObject, false);
  showMinimapCamera(characterCamera.get());
  // 2.
  placeCharacterAt(inControllCar.get());
  // 3.
  closeChallengeOffer();
  // 4. The parked motorbike reappears where the ride ended.
  if (SceneObject* bike = inControllCar.get()) {
    if (auto* mc = bike->component<MotorbikeController>()) mc->setEnabled(false);
    if (Body* rb = bodyOf(bike)) rb->setKinematic(true);
    if (SceneObject* parked = staticBikePlayerGet.get())
      parked->transform().setPositionAndRotation(bike->transform().position(), bike->transform().rotation());
    world().destroy(*bike);
  }
  // 5.
  setActive(staticBikePlayerGet, true);
  // The parked motorbike was moved while still hidden, so it appears directly at its new place. If
  // the ridden one was already gone, it reappears where it was boarded.
  clearDogThrow();
  pointFollowCameras(_characterCamera.get());
}

void gameManager::helicopterDeactivateCharacterActive() { helicopterDeactivateCharacterActive2(); }

// Unlike the car and motorbike exits this happens at once, with no wait, and the flying helicopter
// stays active. Swapping it for the parked one is the separate job of HeliObjectsfalse.
void gameManager::helicopterDeactivateCharacterActive2() {
  // 1.
  setOnFootRig(true);
  routeStartsAt(striderObject.get());
  setActive(helicopterCanvas, false);
  // 2. Level it to its heading and let it settle.
  if (SceneObject* heli = helicopterController.get()) {
    if (auto* hc = heli->component<HelicopterController>()) {
      hc->IsPlayerJump = true;
      hc->wasOnGround = true;
    }
    // Keeps only the heading: pitch 15, heading 90, roll 8 becomes 0, 90, 0. Its body is not made
    // kinematic, so physics can still bring it down.
    heli->transform().setRotation(Quaternion::yaw(heli->transform().eulerAngles().y));
  }
  // 3.
  showMinimapCamera(characterCamera.get());
  // Done after levelling, so an exit point attached to the helicopter is read from the upright
  // pose and not from a tilted one.
  if (SceneObject* v = inControllCar.get()) placeCharacterAt(v);
  // 4.
  closeChallengeOffer();
  clearDogThrow();
  pointFollowCameras(_characterCamera.get());
}

// Puts the parked helicopter where the flying one came down. Both must exist before anything
// changes, so one is never hidden without the other to replace it.
void gameManager::HeliObjectsfalse() {
  SceneObject* parked = helicopterStatic.get();
  SceneObject* flying = helicopterController.get();
  if (!parked || !flying) return;
  parked->transform().setPositionAndRotation(flying->transform().position(), flying->transform().rotation());
  parked->setActive(true);
  flying->setActive(false);
}

// Uses the active camera to tell what the player is in, so it does nothing when none of the three
// is active. A fast car or motorbike still takes its one-second wait, so the player may not be on
// foot yet when this returns.
void gameManager::ForcedGetOutAllVehicles() {
  if (torq_Camera && torq_Camera->activeInScene()) characterControllerActive();
  if (bikeCameraObject && bikeCameraObject->activeInScene()) characterControllerActiveFromBike();
  if (HelicopterCamera* follow = helicopterCameraFollowTarget.get(); follow && follow->sceneObject().activeInScene())
    helicopterDeactivateCharacterActive2();
}

// Releases on-screen controls as if the finger had lifted, so a pedal held when the screen is
// interrupted does not stay pressed.
void gameManager::stopControllerBtn() {
  for (const Ref<Torq_UIController>& b : torq_UIs)
    if (Torq_UIController* ui = b.get()) ui->isPressing = false;
  for (const Ref<newButton>& b : otherButton)
    if (newButton* nb = b.get()) nb->isPressing = false;
  world().analytics().logEvent("AdShowing_After40_seconds");
}

// --- controllerObject

void controllerObject::registerOperations(OperationRegistry& ops) {
  ops.add<controllerObject>("controllerActivate", &controllerObject::controllerActivate);
  ops.add<controllerObject>("helicopterControllerActivated", &controllerObject::helicopterControllerActivated);
  ops.add<controllerObject>("bikeControllerActivate", &controllerObject::bikeControllerActivate);
}

// Spawns the drivable car at the parked one's pose and hides the parked one rather than destroying
// it. With no parked object or template it returns before changing anything.
void controllerObject::controllerActivate() {
  SceneObject* parked = mainObject.get();
  gameManager* gm = gameManager::instance(world());
  if (!parked || !template_) return;
  Transform& t = parked->transform();
  SceneObject& copy = world().spawn(template_, t.position(), t.rotation());
  spawnObject = &copy;
  if (gm) {
    // Has to come before the callback, which sets up camera, HUD, controls and physics for
    // whatever inControllCar holds.
    gm->inControllCar = &copy;
    gm->characterControllerDeactivated();
  }
  // The callback has already released the body when a gameManager exists; this covers the case
  // without one.
  if (Body* rb = bodyOf(&copy)) rb->setKinematic(false);
  parked->setActive(false);
}

void controllerObject::helicopterControllerActivated() {
  SceneObject* flying = templateObject.get();
  gameManager* gm = gameManager::instance(world());
  if (!flying) return;
  // One flying helicopter serves every parked one (a summoned one too): it takes off from the one
  // boarded, and that one is the one that parks where it lands.
  if (SceneObject* parked = mainObject.get(); parked && !flying->activeInScene())
    flying->transform().setPositionAndRotation(parked->transform().position(), parked->transform().rotation());
  // Activated only after it has been moved, so it never shows at its old position. A helicopter
  // that is already active keeps its place.
  flying->setActive(true);
  spawnObject = flying;
  if (gm) {
    // Remembers which parked helicopter was boarded, since HeliObjectsfalse later moves and shows
    // that one. Without a mainObject the earlier choice stands.
    if (mainObject) gm->helicopterStatic = mainObject;
    gm->inControllCar = flying;
    if (HelicopterCamera* follow = gm->helicopterCameraFollowTarget.get()) follow->target = flying;
    gm->HelicoptercharacterControllerDeactivated();
  }
  if (Body* rb = bodyOf(flying)) rb->setKinematic(false);
  setActive(mainObject, false);
}

void controllerObject::bikeControllerActivate() {
  SceneObject* parked = mainObject.get();
  gameManager* gm = gameManager::instance(world());
  if (!parked || !template_) return;
  // The same heading and pitch, with the lean (z) taken out.
  Quaternion r = parked->transform().rotation();
  SceneObject& copy = world().spawn(template_, parked->transform().position(), Quaternion(r.x, r.y, 0, r.w));
  spawnObject = &copy;
  if (gm) {
    gm->inControllCar = &copy;
    // bikeExit moves and shows this object again when the ride ends, so it must be the motorbike
    // actually boarded.
    gm->staticBikePlayerGet = parked;
    gm->characterControllerDeactivatedForBike();
  }
  if (Body* rb = bodyOf(&copy)) rb->setKinematic(false);
  parked->setActive(false);
  // Gives the copy the material name set on this parked motorbike, so motorbikes sharing one
  // template can still look different.
  if (auto* mc = copy.component<MotorbikeController>())
    if (MotorbikeRenderer* renderer = mc->bikeRenderer.get()) renderer->material = bikeMat;
}

}  // namespace cd
