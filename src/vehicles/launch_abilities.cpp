/*
 * Gives the player ways to launch, flip or pull bodies around, most of them started by a button
 * press. The ramp and the spring jump each keep a count that a use lowers, hold their button off
 * for a few seconds after it, and turn a press at zero into an interstitial request that refills
 * the count. Both read the driven vehicle from a handle that another component sets, so without a
 * vehicle a press moves nothing. The flip pairs an animation flag with a borrowed camera state,
 * while the magnet works alone in the physics step, casting a ray down and pulling toward what it
 * meets.
 */
#include "vehicles/launch_abilities.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ads/ad_requests.h"
#include "ads/ads_package_handler.h"
#include "gameplay/game_manager.h"
#include "gameplay/keys.h"
#include "platform/packages/character.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/presentation.h"
#include "platform/ui.h"
#include "vehicles/vehicle_common.h"

namespace cd {

namespace {

// The rotation that turns direction `from` onto direction `to`.
Quaternion fromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.normalized(), b = to.normalized();
  // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos returns
  // NaN, hence the clamp.
  float d = std::clamp(Vector3::dot(a, b), -1.f, 1.f);
  Vector3 axis = Vector3::cross(a, b);
  // Parallel directions give a zero cross product, which has no axis to turn about. The sign of
  // the dot then tells "already aligned" from "exactly opposite".
  if (axis.sqrMagnitude() < 1e-12f) {
    if (d > 0) return Quaternion::identity();
    // Opposite: half a turn about any axis square to `from`.
    axis = Vector3::cross(a, std::fabs(a.x) < 0.9f ? Vector3::right() : Vector3::up());
  }
  // For up onto right the dot is 0, so acos gives pi / 2 and the turn is 90 degrees about their
  // cross product.
  return Quaternion::angleAxis(std::acos(d) * 180.f / 3.14159265f, axis.normalized());
}

// Asks for the interstitial that restores an allowance, and owes another on the next hand-off.
void allowanceAd(World& w) {
  w.prefs().setInt(std::string(keys::adShowMore), keys::kFlagSet);
  requestInterstitial(w);
}

}  // namespace

// --- JumpPlatformManager

void JumpPlatformManager::firstFrame() {
  jumpCounter = initialJumpCount;
  UpdateJumpCounterText();
  // The listener holds a handle instead of a bare pointer, so a press after this component is gone
  // does nothing.
  Ref<JumpPlatformManager> self(this);
  if (Button* b = jumpButton.get()) b->onClick().addListener([self] {
      if (self) self->ActivateJumpPlatform();
    });
  HideWarning();
  // The ramp is a single scene object, kept hidden until a press places it.
  if (SceneObject* ramp = jumpPlatformPrefab.get()) ramp->setActive(false);
}

void JumpPlatformManager::setButton(bool interactable) {
  if (Button* b = jumpButton.get()) b->setInteractable(interactable);
}

void JumpPlatformManager::ActivateJumpPlatform() {
  // With a count of 3, three presses place the ramp and the fourth comes here. That press places
  // nothing; it asks for the ad and leaves the new allowance to the next one.
  if (jumpCounter <= 0) {
    // 1.
    setButton(false);
    // A refill here happens before step 4 redraws the label, so the number replaces the "AD"
    // written below. Without an ad handler the count stays at 0 and step 4 writes "AD" again.
    DisplayAd();
    if (Text* t = jumpCounterText.get()) t->setText("AD");
    ShowWarning("No more jumps available!");
    callLater("EnableJumpButton", kButtonPause);
  } else if (IsObstacleInFront()) {
    // 2.
    ShowWarning("Obstacle ahead! Can't place jump platform.");
  } else if (SceneObject* vehicle = playerTransform.get()) {
    // 3.
    setButton(false);
    const Transform& t = vehicle->transform();
    if (SceneObject* ramp = jumpPlatformPrefab.get()) {
      // Taking the vehicle's rotation lines the ramp up with its heading. By default the spot is 5
      // units ahead, inside the 6 units the obstacle ray has just tested.
      ramp->transform().setPositionAndRotation(t.position() + t.forward() * spawnDistance, t.rotation());
      ramp->setActive(true);
    }
    if (SceneObject* effect = triggerParticalls.get()) effect->setActive(true);
    --jumpCounter;
    UpdateJumpCounterText();
    callLater("EnableJumpButton", kButtonPause);
    world().analytics().logEvent("Ramp_Button_Pressed");
  }
  // 4.
  UpdateResetCounterUI();
}

void JumpPlatformManager::DisplayAd() {
  if (AdsPackageHandler::find(world())) {
    setButton(false);
    allowanceAd(world());
    // The count refills as soon as the ad is requested; nothing here waits for it to be shown or
    // closed.
    jumpCounter = initialJumpCount;
  }
  world().analytics().logEvent("Ramp_Regain_By_Ad");
}

bool JumpPlatformManager::IsObstacleInFront() const {
  SceneObject* vehicle = playerTransform.get();
  if (!vehicle) return false;
  const Transform& t = vehicle->transform();
  // Starting half a unit above the vehicle's position keeps the ray from running along the ground
  // it stands on.
  return Physics::of(world()).raycast(t.position() + Vector3::up() * 0.5f, t.forward(), checkDistance).has_value();
}

void JumpPlatformManager::UpdateJumpCounterText() {
  if (Text* t = jumpCounterText.get()) t->setText("Jumps: " + std::to_string(jumpCounter));
}

void JumpPlatformManager::UpdateResetCounterUI() { showAllowance(jumpCounterText.get(), jumpCounter); }

void JumpPlatformManager::ShowWarning(std::string message) {
  Text* t = warningText.get();
  if (!t) return;
  t->setText(std::move(message));
  t->sceneObject().setActive(true);
  callLater("HideWarning", kWarningSeconds);
}

void JumpPlatformManager::HideWarning() {
  if (Text* t = warningText.get()) t->sceneObject().setActive(false);
}

void JumpPlatformManager::EnableJumpButton() { setButton(true); }

// --- SpringJumper

void SpringJumper::created() { audioSource = &sceneObject().attach<AudioSource>(); }

void SpringJumper::firstFrame() {
  jumpCount = maxJumpsBeforeAd;
  UpdateJumpCounterUI();
  Ref<SpringJumper> self(this);
  if (Button* b = springJumpButton.get()) b->onClick().addListener([self] {
      if (self) self->SpringJumpOnCar();
    });
}

// The cooldown routine ends with the HUD when the player gets out; coming back must not find the
// button still held off.
void SpringJumper::enabled() {
  if (jumpCount > 0 && !world().scheduler().running(cooldown_)) setButton(true);
}

void SpringJumper::setButton(bool interactable) {
  if (Button* b = springJumpButton.get()) b->setInteractable(interactable);
}

void SpringJumper::SpringJumpOnCar() {
  // 1.
  if (!carController) return;
  // 2.
  if (jumpCount <= 0) {
    // The press is used up by the ad request, so the jump itself has to wait for another press.
    HandleAdDisplay();
    return;
  }
  // 3.
  PerformJump();
  --jumpCount;
  UpdateJumpCounterUI();
  // An older cooldown left running would switch the button on in the middle of the new one.
  if (cooldown_) stopRoutine(cooldown_);
  cooldown_ = startRoutine(cooldown());
  world().analytics().logEvent("SpringJump_Button_Pressed");
}

void SpringJumper::PerformJump() {
  Torq_CarController* car = carController.get();
  Body* body = car ? car->rigid() : nullptr;
  if (!body) return;
  // An impulse acts once and in full, so the height of the jump does not depend on the frame
  // length.
  body->addForce(Vector3::up() * jumpForce, ForceMode::Impulse);
  if (gameManager* gm = gameManager::instance(world())) gm->liftedByAbility();
  if (jumpEffect) world().spawn(jumpEffect, car->transform().position(), Quaternion::identity());
  if (AudioSource* src = audioSource.get(); src && !jumpSound.empty()) src->playOneShot(jumpSound);
}

void SpringJumper::HandleAdDisplay() {
  setButton(false);
  DisplayAd();
}

void SpringJumper::DisplayAd() {
  if (AdsPackageHandler::find(world())) {
    allowanceAd(world());
    ResetJumpCount();
  }
  world().analytics().logEvent("SpringJump_Regain_ByAd");
}

void SpringJumper::ResetJumpCount() {
  jumpCount = maxJumpsBeforeAd;
  UpdateJumpCounterUI();
  setButton(true);
}

void SpringJumper::UpdateJumpCounterUI() { showAllowance(jumpCounterText.get(), jumpCount); }

Routine SpringJumper::cooldown() {
  setButton(false);
  co_await WaitSeconds{cooldownDuration};
  setButton(true);
}

// --- BackFlip

void BackFlip::firstFrame() { playerAnim = component<Animation>(); }

void BackFlip::StartBackflip() {
  Animation* anim = playerAnim.get();
  if (!anim) return;
  anim->setBool("BackFlip", true);
  if (ThirdPersonCamera* cam = striderCamera.get()) {
    // A flip started during a flip keeps the state from before the first.
    if (!stateBeforeFlip_) stateBeforeFlip_ = cam->currentStateName();
    cam->changeState(kFlipCameraState);
  }
}

void BackFlip::EndBackflip() {
  Animation* anim = playerAnim.get();
  if (!anim) return;
  anim->setBool("BackFlip", false);
  // Taking the state out of the member as it is read means a second call finds nothing to restore,
  // and the next flip records a fresh one.
  std::optional<std::string> before = std::exchange(stateBeforeFlip_, std::nullopt);
  ThirdPersonCamera* cam = striderCamera.get();
  if (cam && before && cam->currentStateName() == kFlipCameraState) cam->changeState(*before);
}

// --- MagneticPlayer

void MagneticPlayer::firstFrame() {
  Body* body = component<Body>();
  if (!body) body = &sceneObject().attach<Body>();
  // Forces do not move a kinematic body, so the pull needs this off.
  body->setKinematic(false);
  rb = body;
}

void MagneticPlayer::physicsStep() {
  Vector3 centre;
  // The centre is written only when the test succeeds, so it must not be used otherwise.
  if (IsGroundMagnetic(centre)) ApplyMagneticForce(centre);
}

bool MagneticPlayer::IsGroundMagnetic(Vector3& magneticSurfaceCenter) const {
  // The ray follows the world's down, not the object's own, so tilting the object does not change
  // where it looks for a surface.
  auto hit = Physics::of(world()).raycast(transform().position(), Vector3::down(), distanceThreshold, magneticLayer);
  if (!hit) return false;
  magneticSurfaceCenter = hit->collider->bounds().center();
  return true;
}

void MagneticPlayer::ApplyMagneticForce(Vector3 magneticSurfaceCenter) {
  Body* body = rb.get();
  if (!body) return;
  Vector3 toSurface = magneticSurfaceCenter - transform().position();
  float distance = toSurface.magnitude();
  Vector3 direction = distance > 0.00001f ? toSurface / distance : Vector3{};
  // The ray measures to the surface but this measures to the centre of its bounds. A wide floor
  // hit 2 units below, with its centre 30 units off, gives no pull at the default threshold of 10.
  if (distance >= distanceThreshold) return;
  body->addForce(direction * magneticForce);
  if (direction.sqrMagnitude() == 0) return;
  // Underside toward the surface: the object's up turns away from the pull.
  Quaternion rotation = transform().rotation();
  // The correction is multiplied on the left because it is worked out in world space and applied
  // on top of the current rotation.
  Quaternion target = fromToRotation(transform().up(), -direction) * rotation;
  // Each step covers a fraction of the remaining turn: with a 0.02 s step that is 4 percent, so
  // the body eases round instead of snapping.
  body->moveRotation(Quaternion::slerp(rotation, target, 2 * Time::physicsStepSeconds));
}

}  // namespace cd
