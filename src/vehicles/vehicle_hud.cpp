/*
 * Keeps the on-screen vehicle controls in step with the vehicle being driven. After each frame the
 * car HUD looks up the active vehicle, hands it to the fuel, ramp and spring jump components, and
 * then copies its state into lamps, gauges and labels. The reset button's counted allowance is
 * shared by the car HUD and the motorbike, which differ in how they find their vehicle.
 * Teleporters work with a single respawn panel: entering one opens the panel and starts a timer,
 * and either the timer or the button completes the move. A last component swaps the chase camera's
 * distance and height while it is enabled.
 */
#include "vehicles/vehicle_hud.h"
#include "gameplay/paces.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ads/ad_requests.h"
#include "ads/ad_widgets.h"
#include "ads/ads_package_handler.h"
#include "gameplay/game_manager.h"
#include "gameplay/keys.h"
#include "platform/packages/minimap.h"
#include "platform/packages/motorbike.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "vehicles/fuel.h"
#include "vehicles/launch_abilities.h"
#include "vehicles/nitro.h"
#include "vehicles/vehicle_common.h"

namespace cd {

namespace {

// An unlit lamp stays faintly visible as black at 20 percent opacity.
void lamp(const Ref<Image>& image, bool on) {
  if (Image* i = image.get()) i->setColor(on ? Color::white() : Color(0, 0, 0, 0.2f));
}

// Returning a reference lets the caller write the chosen axis as well as read it.
float& axisOf(Vector3& v, TurnAxis a) { return a == TurnAxis::X ? v.x : a == TurnAxis::Y ? v.y : v.z; }

}  // namespace

std::string hudWholeNumber(float v) {
  // Under the default rounding mode, halves go to the even neighbour: 2.5 shows as 2 and 3.5 as 4.
  double rounded = std::nearbyint(static_cast<double>(v));
  if (std::fabs(rounded) < 1e15) {
    // An integer has no negative zero, so the sign is put back by hand: -0.3 shows as "-0".
    if (rounded == 0 && std::signbit(v)) return "-0";
    return std::to_string(static_cast<long long>(rounded));
  }
  // Values this large may not fit a long long, so they are printed directly. The largest float has
  // 39 digits, well within the buffer.
  char buf[64];
  auto end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 0).ptr;
  return std::string(buf, end);
}

// --- VehicleReset

void VehicleReset::startAllowance(std::function<void()> press) {
  resetCount = maxResetsBeforeAd;
  UpdateResetCounterUI();
  if (Button* b = resetButton.get()) b->onClick().addListener(std::move(press));
}

// The routine that gives the button back ends with the HUD when the player gets out; coming back
// must not find the button still held off.
void VehicleReset::enabled() {
  if (!world().scheduler().running(pause_)) setButton(true);
}

void VehicleReset::setButton(bool interactable) {
  if (Button* b = resetButton.get()) b->setInteractable(interactable);
}

void VehicleReset::resetVehicle(SceneObject* vehicle) {
  // 1.
  if (!vehicle) return;
  // At zero the press asks for the ad and leaves the vehicle where it is; a refilled count serves
  // the next press.
  if (resetCount <= 0) {
    // 2.
    setButton(true);
    DisplayAd();
  } else {
    // 3.
    Transform& t = vehicle->transform();
    // Only the heading survives: a car on its roof facing 90 degrees comes back upright, still
    // facing 90. The lift gives it room to settle onto its wheels.
    t.setPositionAndRotation(t.position() + Vector3::up() * kLift, Quaternion::yaw(t.eulerAngles().y));
    if (gameManager* gm = gameManager::instance(world())) gm->liftedByAbility();
    // An earlier pause still running would switch the button back on before the new one is over.
    if (pause_) stopRoutine(pause_);
    pause_ = startRoutine(pauseButton());
    --resetCount;
  }
  // 4.
  UpdateResetCounterUI();
}

void VehicleReset::DisplayAd() {
  // Without an ad handler the count stays at zero, and the label goes on showing "AD".
  if (!AdsPackageHandler::find(world())) return;
  world().prefs().setInt(std::string(keys::adShowMore), keys::kFlagSet);
  requestInterstitial(world());
  resetCount = maxResetsBeforeAd;
}

void VehicleReset::UpdateResetCounterUI() { showAllowance(resetCounterText.get(), resetCount); }

Routine VehicleReset::pauseButton() {
  setButton(false);
  co_await WaitSeconds{kButtonPause};
  setButton(true);
}

// --- SpeedOMeter

void SpeedOMeter::Operate(float _input) {
  SceneObject* n = needle.get();
  Image* bar = fillBar.get();
  if (!n || !bar) return;
  // 1.
  Vector3 angles = n->transform().localEulerAngles();
  // The value -1 marks the resting angle as not read yet. It has to be read before the needle
  // first moves, because later frames would read back an angle set below.
  if (defRotation == -1) defRotation = axisOf(angles, turnAxis);
  // 2.
  input = _input;
  amount = input / 850;
  // The bar is full at 8500. An input of 4250 fills half of it and picks the middle colour, which
  // applies above 0.45 and up to 0.95.
  bar->setFillAmount(std::clamp(input / 8500, 0.f, 1.f));
  // 3.
  float fill = bar->fillAmount();
  bar->setColor(fill <= 0.45f ? _colors[0] : fill <= 0.95f ? _colors[1] : _colors[2]);
  // 4.
  currentRotation = defRotation + input * multiplierRotation;
  // The other two angles are written back as they were read, so the needle turns about one axis.
  axisOf(angles, turnAxis) = currentRotation;
  n->transform().setLocalEulerAngles(angles);
}

// --- Torq_UIManager

void Torq_UIManager::created() {
  if (oldEventReceiver && newEventReceiver) {
    bool newMode = Torq_Settings::of(world()).useNewInputSystem;
    // The two receivers get opposite states, so input does not arrive through both at once.
    newEventReceiver->setActive(newMode);
    oldEventReceiver->setActive(!newMode);
  }
  if (spawnVehicles) {
    spawnVehicles->setActive(true);
    setActive(spawnPrototypeVehicles, false);
  }
}

void Torq_UIManager::enabled() {
  // This override hides the base version, which gives the reset button back, so it has to be
  // called by hand.
  VehicleReset::enabled();
  Torq_Settings::of(world()).raiseUIEnabled();
}

void Torq_UIManager::disabled() { Torq_Settings::of(world()).raiseUIDisabled(); }

void Torq_UIManager::firstFrame() {
  Ref<Torq_UIManager> self(this);
  startAllowance([self] {
    if (self) self->ResetCarPosition();
  });
}

void Torq_UIManager::ResetCarPosition() {
  Torq_CarController* car = carController.get();
  resetVehicle(car ? &car->sceneObject() : nullptr);
}

void Torq_UIManager::afterFrame() {
  Torq_Settings& settings = Torq_Settings::of(world());
  // 1.
  Torq_CarController* car = settings.activePlayerVehicle();
  // The handle is stored even when it is null, so a press on the reset button after the player
  // gets out finds no car and does nothing.
  carController = car;
  if (!car) return;
  SceneObject& vehicle = car->sceneObject();
  // 2.
  if (FuelSystem* fuel = fuelTank.get()) fuel->fuelTank = vehicle.component<FuelTank>();
  // Binding again every frame lets the ramp and spring jump follow a change of vehicle without
  // being told of it.
  if (JumpPlatformManager* ramp = myPlayer.get()) ramp->playerTransform = &vehicle;
  if (SpringJumper* spring = springJumper.get()) spring->carController = car;
  // 3.
  if (settings.disableUIWhenNoPlayerVehicle) {
    auto show = [](const Ref<SceneObject>& o) {
      // The check avoids switching on objects that are already active, since this runs every
      // frame.
      if (SceneObject* g = o.get(); g && !g->active()) g->setActive(true);
    };
    if (settings.mobileControllerEnabled) show(mobileControllers);
    show(dashboard);
  }
  // 4.
  Torq_Engine* engine = car->engine();
  float rpm = engine ? engine->engineRPM : 0.f;
  if (speedometer.needle) speedometer.Operate(rpm);
  // 5.
  if (Torq_Stability* aids = car->stability()) {
    lamp(ESP, aids->ESPEngaged);
    lamp(ABS, aids->ABSEngaged);
    lamp(TCS, aids->TCSEngaged);
  }
  if (Torq_Lights* lights = car->lights()) {
    lamp(headlights, lights->lowBeamHeadlightsOn);
    lamp(left, lights->leftIndicatorOn());
    lamp(right, lights->rightIndicatorOn());
  }
  // 6.
  Torq_AddOns* addOns = car->addOns();
  // The add-on may be missing or of another type; the cast then gives null, the gauge reads empty
  // and the finished flag is left alone.
  auto* nos = addOns ? dynamic_cast<Torq_Nos*>(addOns->nos.get()) : nullptr;
  if (Image* gauge = NOS.get()) gauge->setFillAmount(nos ? nos->amount : 0.f);
  if (nos && nos->amount < kNosFinishedBelow)
    if (gameManager* gm = gameManager::instance(world())) gm->_carNosEffect.nosFinish = true;
  // 7.
  if (Text* t = speedText.get()) t->setText(hudWholeNumber(car->speed()));
  if (Text* t = RPMText.get()) t->setText(hudWholeNumber(rpm));
  if (Text* t = gearText.get()) {
    Torq_Gearbox* box = car->gearbox();
    // Direction is tested before shifting, so a car in reverse shows "R" even during a shift.
    // Forward gears count from 0 inside, so gear 0 shows as "1".
    if (car->direction != 1) t->setText("R");
    else if (box && box->shiftingNow) t->setText("N");
    else t->setText(std::to_string((box ? box->currentGear : 0) + 1));
  }
  // 8.
  if (Torq_Recorder* recorder = car->recorder()) {
    // A mode other than 1 or 2 hides both labels.
    int mode = recorder->modeIndex();
    setActive(replaying, mode == 1);
    setActive(recording, mode == 2);
  }
}

// --- TeleporterUIManager

void TeleporterUIManager::created() {
  Ref<TeleporterUIManager>& slot = world().instance<TeleporterUIManager>();
  // The first panel to be created keeps the slot; a later one destroys its own object, so
  // teleporters share one panel.
  if (slot && slot.get() != this) {
    world().destroy(sceneObject());
    return;
  }
  slot = this;
}

void TeleporterUIManager::firstFrame() {
  Ref<TeleporterUIManager> self(this);
  if (Button* b = respawnButton.get()) b->onClick().addListener([self] {
      if (self) self->OnRespawnButtonClicked();
    });
}

void TeleporterUIManager::ShowRespawnUI(Torq_Teleporter* teleporter) {
  activeTeleporter = teleporter;
  setActive(respawnPanel, true);
  if (Image* bar = fillerImage.get()) bar->setFillAmount(0);
}

void TeleporterUIManager::HideRespawnUI() {
  setActive(respawnPanel, false);
  activeTeleporter.reset();
}

void TeleporterUIManager::hideBigBanner() {
  if (ShowHideBigBanner* b = showHideBigBanner.get()) b->HideBigBanner();
}

void TeleporterUIManager::OnRespawnButtonClicked() {
  Torq_Teleporter* teleporter = activeTeleporter.get();
  // Hiding the panel clears the teleporter, so a late press after the move ends here.
  if (!teleporter) return;
  hideBigBanner();
  requestInterstitial(world());
  teleporter->OnRespawn();
}

// --- Torq_Teleporter

void Torq_Teleporter::triggerEntered(Collider& other) {
  // Trigger colliders are skipped so that a car's sensor volumes do not set off the teleporter.
  if (other.isTrigger) return;
  // 1.
  carController = other.sceneObject().componentInParent<Torq_CarController>();
  if (!carController) return;
  // 2.
  TeleporterUIManager* ui = TeleporterUIManager::Instance(world());
  if (ui && ui->respawnPanel) ui->ShowRespawnUI(this);
  // 3.
  world().pace().open(paces::respawnPanel);
  isFilling = true;
  // Starting from zero means that entering again makes the player wait the full time.
  fillTimer = 0;
}

void Torq_Teleporter::frame() {
  TeleporterUIManager* ui = TeleporterUIManager::Instance(world());
  if (!isFilling || !ui || !ui->respawnPanel) return;
  // 1.-2.
  fillTimer += world().time().realFrameTime * 0.5f;
  // The timer runs at half of real time, so a respawn time of 3 takes about 6 real seconds to fill
  // the bar.
  float fill = std::clamp(fillTimer / respawnTime, 0.f, 1.f);
  if (Image* bar = ui->fillerImage.get()) bar->setFillAmount(fill);
  // 3.
  if (fill >= kBannerHiddenFrom) ui->hideBigBanner();
  // 4.
  if (fillTimer >= respawnTime) OnRespawn();
}

void Torq_Teleporter::OnRespawn() {
  // 1.
  requestInterstitial(world());
  // 2.
  Torq_CarController* car = carController.get();
  SceneObject* point = spawnPoint.get();
  // A missing car or spawn point skips just the move. The steps after it must still run, or the
  // panel and the pace opened on entry would stay open.
  if (car && point) Torq_Transport(*car, point->transform().position(), point->transform().rotation());
  // 3.
  if (TeleporterUIManager* ui = TeleporterUIManager::Instance(world())) ui->HideRespawnUI();
  // 4.
  world().pace().close(paces::respawnPanel);
  // Clearing this stops the frame update, so the timer does not trigger a second respawn after the
  // button has done the first.
  isFilling = false;
}

// --- TorqCaemraFar

namespace {

Torq_Camera* packageCamera(World& w) {
  gameManager* gm = gameManager::instance(w);
  MinimapCamera* marker = gm ? gm->torqCamera.get() : nullptr;
  // The minimap camera of the vehicle view sits on the package camera's rig.
  return marker ? marker->sceneObject().componentInParent<Torq_Camera>() : nullptr;
}

}  // namespace

void TorqCaemraFar::enabled() {
  if (Torq_Camera* cam = packageCamera(world())) {
    // Values are written once on enabling, so a camera that cannot be found at that moment keeps
    // its own.
    cam->TPSDistance = distanceToVehicale;
    cam->TPSHeight = heightToVehicale;
  }
}

void TorqCaemraFar::disabled() {
  if (Torq_Camera* cam = packageCamera(world())) {
    // Fixed defaults are restored, not the values found on enabling, so other settings made before
    // that are lost.
    cam->TPSDistance = kDefaultDistance;
    cam->TPSHeight = kDefaultHeight;
  }
}

// --- MotorbikeReset

void MotorbikeReset::firstFrame() {
  Ref<MotorbikeReset> self(this);
  startAllowance([self] {
    if (self) self->ResetBikePosition();
  });
}

void MotorbikeReset::ResetBikePosition() {
  // The bike is whatever the camera on this object follows; with no camera or target the reset
  // returns without spending anything.
  MotorbikeCamera* cam = component<MotorbikeCamera>();
  resetVehicle(cam ? cam->target.get() : nullptr);
}

}  // namespace cd
