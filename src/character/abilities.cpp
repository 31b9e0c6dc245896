/*
 * Runs two abilities from button calls and the physics step. A punch press goes through a counter
 * into a routine that times the button lock, the animation and the hand object, while the blast
 * comes separately, when SpawnEffect is called by name. For the sprint, Run switches isRunning and
 * the visuals, and physicsStep then does the moving and draining until stamina reaches zero or
 * StopRunning is called. isCooldown and isRunning guard against a second start, so they must
 * change together with the visuals that go with them.
 */
#include "character/abilities.h"

#include "ads/ad_requests.h"
#include "gameplay/game_manager.h"
#include "platform/packages/camera_effects.h"
#include "platform/packages/character.h"
#include "platform/packages/traffic.h"
#include "platform/physics_components.h"
#include "platform/ui.h"

namespace cd {

// --- SuperPunch

void SuperPunch::registerOperations(OperationRegistry& ops) {
  ops.add<SuperPunch>("PerformSuperPunch", &SuperPunch::PerformSuperPunch);
  ops.add<SuperPunch>("SpawnEffect", &SuperPunch::SpawnEffect);
}

Animation* animationWithClip(const SceneObject& o, const std::string& clip) {
  Animation* first = nullptr;
  for (const auto& c : o.components()) {
    auto* a = dynamic_cast<Animation*>(c.get());
    if (!a) continue;
    if (a->hasClip(clip)) return a;
    if (!first) first = a;
  }
  // Null when the object has no Animation at all, so callers must test the result.
  return first;
}

void SuperPunch::firstFrame() {
  if (!playerAnimator) playerAnimator = animationWithClip(sceneObject(), "SuperPunch");
}

void SuperPunch::enabled() {
  // A punch cut short by the character being put away (into a vehicle) would leave the button
  // red and locked for good: the punch is over, so the button is ready again.
  if (!isCooldown) return;
  isCooldown = false;
  setActive(handObject, false);
  setButtonReady(true);
}

void SuperPunch::PerformSuperPunch() {
  if (isCooldown) return;
  CheckAD();
}

void SuperPunch::CheckAD() {
  // The value before the increment decides. From 0, the first press reads 0 and punches plainly,
  // leaving 1; the second reads 1, asks for the ad and puts the counter back to 0.
  int old = PowerCounter++;
  if (old != 1) {
    startRoutine(punch(false));
    return;
  }
  requestInterstitial(world());
  startRoutine(punch(true));
  PowerCounter = 0;
  setActive(AdText, false);
}

void SuperPunch::setButtonReady(bool ready) {
  Button* b = punchButton.get();
  if (!b) return;
  if (Image* tint = b->component<Image>()) tint->setColor(ready ? Color(1, 1, 1, 1) : Color(1, 0, 0, 1));
  b->setInteractable(ready);
}

Routine SuperPunch::punch(bool adWait) {
  // 1. The button is blocked from the ad's request on: a tap in the wait would punch at once and
  // count as the next plain punch.
  if (adWait) {
    isCooldown = true;
    setButtonReady(false);
    co_await WaitSeconds{1.f};
  }
  // 2.
  if (Animation* a = playerAnimator.get()) a->setTrigger("SuperPunch");
  // Gives physicsStep one second of camera time to use up. The cooldown outlasts it: 1.5 + 1 = 2.5
  // seconds from here.
  cameraTime = 1;
  isCooldown = true;
  setButtonReady(false);
  setActive(handObject, true);
  co_await WaitSeconds{1.5f};
  // 3.
  setActive(handObject, false);
  co_await WaitSeconds{1.f};
  // 4.
  setButtonReady(true);
  isCooldown = false;
  // Shown after a plain punch because the next one brings the ad; CheckAD hides it again.
  if (!adWait) setActive(AdText, true);
}

ThirdPersonCamera* SuperPunch::characterCamera() const {
  auto* controller = component<ThirdPersonController>();
  return controller ? controller->camera.get() : nullptr;
}

void SuperPunch::physicsStep() {
  if (!isCooldown || cameraTime <= 0) return;
  if (ThirdPersonCamera* cam = characterCamera()) cam->changeState("SuperPunch");
  cameraTime -= Time::physicsStepSeconds;
}

void SuperPunch::SpawnEffect() {
  if (impactEffect) {
    // At the fist: 0.1 up and 0.5 ahead in the animator's own axes; the effect keeps its own rotation.
    Transform& from = playerAnimator ? playerAnimator->transform() : transform();
    Vector3 at = from.position() + from.rotation() * Vector3{0, 0.1f, 0.5f};
    world().buildCopy([&](World& w) -> SceneObject& {
      SceneObject& effect = impactEffect(w);
      effect.transform().setPosition(at);
      return effect;
    });
  }
  // Outside the template check, so a punch without an effect still pushes the traffic.
  ApplyPunchForce();
}

void SuperPunch::ApplyPunchForce() {
  Vector3 centre = transform().position();
  for (Collider* c : Physics::of(world()).overlapSphere(centre, punchRadius, trafficLayer)) {
    // The body is looked for on the collider's parent: a collider without a parent, or whose
    // parent has no body, is passed over.
    SceneObject* parent = c->sceneObject().parent();
    Body* rb = parent ? parent->component<Body>() : nullptr;
    if (!rb) continue;
    // Traffic drives its lane as a kinematic body: the blast throws it out of the lane first, or
    // the impulse would move nothing.
    if (auto* traffic = parent->component<TrafficCar>(); traffic && !traffic->knockedOut()) traffic->knockOut();
    Vector3 away = c->transform().position() - centre;
    // With a force of 1000, a collider 3 along x at the same height gives direction (1, 0, 0) and
    // an impulse of (1000, 1000, 0). One at the very centre has no direction and goes straight up.
    Vector3 direction = away.magnitude() < 0.00001f ? Vector3::zero() : away.normalized();
    rb->addForce((direction + Vector3::up()) * punchForce, ForceMode::Impulse);
  }
}

// --- FastRun

void FastRun::registerOperations(OperationRegistry& ops) {
  ops.add<FastRun>("Run", &FastRun::Run);
  ops.add<FastRun>("StartRunning", &FastRun::StartRunning);
  ops.add<FastRun>("StopRunning", &FastRun::StopRunning);
}

void FastRun::firstFrame() {
  if (!playerAnim) playerAnim = component<Animation>();
  player = component<ThirdPersonController>();
  rb = component<Body>();
  if (gameManager* gm = gameManager::instance(world()))
    if (SceneObject* rig = gm->striderCamera.get()) striderCamera = rig->component<ThirdPersonCamera>();
  currentStamina = maxStamina;
}

void FastRun::Run(bool active) {
  if (!active) {
    StopRunning();
    return;
  }
  if (currentStamina > 0) {
    if (!IsObstacleInFront()) StartRunning();
    else StopRunning();
    return;
  }
  // With no stamina left, the press pays for a refill instead of a sprint. The bar is full at
  // once, without waiting for the ad's outcome, and running starts only on a later press.
  RefillStaminaWithAD();
  StopRunning();
}

// The ray starts 1.5 above the character's position and reaches 3 ahead. Run asks once per press;
// the sprint's own steps do not ask again.
bool FastRun::IsObstacleInFront() const {
  Vector3 origin = transform().position() + Vector3::up() * 1.5f;
  return Physics::of(world()).raycast(origin, transform().forward(), 3.f, kAllLayers).has_value();
}

void FastRun::StartRunning() {
  if (isRunning) return;
  if (Animation* a = playerAnim.get()) {
    a->setBool("FastRun", true);
    a->setBool("IsSprinting", true);
  }
  if (BlurFilter* blur = blurEffect.get()) blur->setEnabled(true);
  isRunning = true;
  setActive(windEffect, true);
  setActive(Trail1, true);
  setActive(Trail2, true);
  if (ThirdPersonCamera* cam = striderCamera.get()) cam->changeState("FastRun");
}

void FastRun::StopRunning() {
  if (!isRunning) return;
  if (Animation* a = playerAnim.get()) {
    a->setBool("FastRun", false);
    a->setBool("IsSprinting", false);
  }
  if (BlurFilter* blur = blurEffect.get()) blur->setEnabled(false);
  isRunning = false;
  setActive(windEffect, false);
  setActive(Trail1, false);
  setActive(Trail2, false);
}

void FastRun::physicsStep() {
  if (isRunning) {
    SprintForward();
    UseStamina();
  }
  UpdateStaminaBar();
}

void FastRun::SprintForward() {
  ThirdPersonController* c = player.get();
  // In the air the move is skipped, but physicsStep still goes on to UseStamina.
  if (!c || !c->isGrounded()) return;
  float heading = 0;
  if (ThirdPersonCamera* cam = striderCamera.get()) heading = cam->transform().eulerAngles().y;
  // Only the camera's yaw is used, so looking up or down does not tilt the character. At speed 12
  // and a step of 0.02 seconds the move below is 0.24.
  transform().setRotation(Quaternion::yaw(heading));
  Vector3 next = transform().position() + transform().forward() * (RunningSpeed * Time::physicsStepSeconds);
  if (Body* body = rb.get()) body->movePosition(next);
  else transform().setPosition(next);
}

void FastRun::UseStamina() {
  currentStamina -= staminaUsageRate * Time::physicsStepSeconds;
  if (currentStamina > 0) return;
  // From 100 at 10 a second, a full bar lasts 10 seconds. Clamping to 0 keeps the bar's fill from
  // going negative.
  currentStamina = 0;
  setActive(ADText, true);
  StopRunning();
}

void FastRun::UpdateStaminaBar() {
  // Called on every physics step, running or not, so a refill shows without a call of its own.
  // maxStamina must not be zero.
  if (Image* bar = staminaBar.get()) bar->setFillAmount(currentStamina / maxStamina);
}

void FastRun::RefillStaminaWithAD() {
  requestInterstitial(world());
  currentStamina = maxStamina;
  setActive(ADText, false);
}

}  // namespace cd
