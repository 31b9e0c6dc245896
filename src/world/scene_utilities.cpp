/*
 * Small, mostly independent components that act from their lifecycle, trigger and pointer hooks.
 * Waits run as routines started by the component, as calls scheduled by name, or on the world's
 * scheduler, and that choice matters when the object goes inactive or away during the wait.
 * References to other objects are checked at each use, so an unset one skips the action instead of
 * failing.
 */
#include "world/scene_utilities.h"

#include <algorithm>

#include "platform/physics_components.h"
#include "platform/world.h"

namespace cd {

// --- timers and toggles

// Each enable starts a fresh wait; deactivation ends the one that was running.
void DisableAfterTime::enabled() { startRoutine(disableLater()); }

Routine DisableAfterTime::disableLater() {
  co_await WaitSeconds{time};
  sceneObject().setActive(false);
}

// Armed in created() rather than enabled(), so enabling the object again starts no second
// countdown.
void DestroyAfterTime::created() { startRoutine(destroyLater()); }

Routine DestroyAfterTime::destroyLater() {
  co_await WaitSeconds{time};
  world().destroy(sceneObject());
}

void enableFalse::enabled() { startRoutine(disableLater()); }

Routine enableFalse::disableLater() {
  co_await WaitSeconds{kDelay};
  sceneObject().setActive(false);
}

void ActivateMe::enabled() { startRoutine(activateLater()); }

Routine ActivateMe::activateLater() {
  co_await WaitRealSeconds{static_cast<float>(timeToActivate)};
  if (SceneObject* panel = myPanl.get()) panel->setActive(true);
}

void EnableIt::enabled() {
  if (SceneObject* o = obj.get()) o->setActive(true);
}

void EnableIt::firstFrame() {
  // The flag is read just this once: switching it on later starts no cycle, and switching it off
  // does not stop a running one.
  if (gameplayAD) startRoutine(adObjectCycle());
}

Routine EnableIt::adObjectCycle() {
  // The loop has no exit of its own; each co_await gives control back, so it does not hold up the
  // frame.
  for (;;) {
    co_await WaitSeconds{kAdHiddenSeconds};
    // `pauseObj` counts only at this moment. Setting it while the ad is shown does not hide it
    // early, and a skipped showing still waits out its 11 seconds, which keeps the 45-second
    // rhythm.
    if (SceneObject* ad = adObject.get(); ad && !pauseObj) ad->setActive(true);
    co_await WaitSeconds{kAdShownSeconds};
    if (SceneObject* ad = adObject.get()) ad->setActive(false);
  }
}

// --- aiming

void RotateItself::firstFrame() {
  // With several of these in one world, the last to get here is the instance.
  world().instance<RotateItself>() = this;
  if (updateInterval <= 0.f) {
    world().log().error("RotateItself on " + sceneObject().name() +
                        ": updateInterval must be above 0; it turns once only");
    callLater("rotateTowardsPlayer", 0.f);
    return;
  }
  callRepeating("rotateTowardsPlayer", 0.f, updateInterval);
}

void RotateItself::rotateTowardsPlayer() {
  SceneObject* p = player.get();
  // The repeating call keeps running while the player is inside; only the turn is skipped, so
  // facing resumes at the first call after the player leaves.
  if (!p || player_Triggered) return;
  Vector3 here = transform().position();
  Vector3 target = p->transform().position();
  // Leaving out the height difference keeps the object upright when the player is higher or lower.
  Vector3 flat{target.x - here.x, 0.f, target.z - here.z};
  if (flat.sqrMagnitude() < 1e-10f) return;  // standing on the spot: no heading to take
  transform().setRotation(Quaternion::lookRotation(flat));
}

void RotateItself::triggerEntered(Collider& other) {
  if (other.sceneObject().compareTag("Player")) player_Triggered = true;
}

void RotateItself::triggerExited(Collider& other) {
  if (other.sceneObject().compareTag("Player")) player_Triggered = false;
}

// --- finding

void ChildFinder::firstFrame() {
  childrenWithName.clear();
  // A lambda cannot name itself, so it receives itself as the first argument in order to recurse.
  auto walk = [&](auto& self, const SceneObject& o) -> void {
    for (const auto& child : o.children()) {
      if (child->name() == childNameToFind) {
        childrenWithName.emplace_back(child.get());
        world().log().info("Found child: " + child->name());
      }
      // Descends whether or not the child matched, so a match nested under another match is found
      // too. The starting object itself is not tested.
      self(self, *child);
    }
  };
  walk(walk, sceneObject());
}

// --- clearing

void GetObjectsFromGameManager::triggerEntered(Collider& other) {
  SceneObject& o = other.sceneObject();
  // Tags must match in full, and an empty list lets nothing be destroyed.
  if (std::find(targsToDestroy.begin(), targsToDestroy.end(), o.tag()) == targsToDestroy.end()) return;
  // A delayed destroy belongs to the world, not to this volume: it happens even if the volume
  // goes away first.
  Ref<SceneObject> target(o);
  World* w = &world();
  // The callback captures the world and a Ref by value, not `this`, so it needs nothing from the
  // volume. The Ref is resolved when the delay ends, and an object already gone by then is
  // skipped.
  w->scheduler().schedule(destroyDelayTime, 0, [w, target] {
    if (SceneObject* t = target.get()) w->destroy(*t);
  });
}

// --- UI

void ImageFillBar::enabled() {
  // Each enable starts over with an empty bar and a hidden button.
  imageComponent = component<Image>();
  buttonShown_ = false;
  if (Image* img = imageComponent.get()) img->setFillAmount(0.f);
  if (SceneObject* b = button.get()) b->setActive(false);
}

void ImageFillBar::frame() {
  Image* img = imageComponent.get();
  if (!img) return;
  // Real frame time fills the bar at the same pace under any time scale. At the default speed a
  // frame of 0.02 seconds adds 0.004, so 250 such frames fill it.
  if (img->fillAmount() < 1.f) img->setFillAmount(img->fillAmount() + fillSpeed * world().time().realFrameTime);
  // Tested after the step, so the button appears in the very frame that fills the bar. The flag
  // limits this to once per enable: a button hidden afterwards by other code is not brought back.
  if (img->fillAmount() >= 1.f && !buttonShown_) {
    buttonShown_ = true;
    if (SceneObject* b = button.get()) b->setActive(true);
  }
}

void PanelSwitch::show() {
  if (SceneObject* p = panel.get()) p->setActive(true);
}

void PanelSwitch::hide() {
  if (SceneObject* p = panel.get()) p->setActive(false);
}

void ShowWhileActive::enabled() {
  if (SceneObject* t = target.get()) t->setActive(true);
}

void ShowWhileActive::disabled() {
  if (SceneObject* t = target.get()) t->setActive(false);
}

void newButton::created() {
  button = component<Button>();
  Button* b = button.get();
  if (!b) return;
  // The listeners hold a Ref rather than `this`, because the button may still call them after this
  // component is gone.
  Ref<newButton> self(this);
  b->onPointerDown().addListener([self] {
    if (newButton* s = self.get(); s && s->activeAndEnabled()) s->isPressing = true;
  });
  b->onPointerUp().addListener([self] {
    if (newButton* s = self.get(); s && s->activeAndEnabled()) s->isPressing = false;
  });
}

// The listeners ignore pointer events while the component is inactive, so a release can be missed
// then. Clearing the flag here and in disabled() keeps the button from staying pressed.
void newButton::enabled() { isPressing = false; }

void newButton::disabled() { isPressing = false; }

namespace {

UiRect* rectOf(const Ref<Image>& image) {
  Image* img = image.get();
  return img ? img->component<UiRect>() : nullptr;
}

}  // namespace

void JoystickController::firstFrame() {
  // Measured once, so a later resize of the background is not followed. Without a background the
  // radius keeps its set value; at 0 the handle stays in the centre while the direction still
  // works.
  if (UiRect* bg = rectOf(joystickBackground)) joystickRadius = bg->rect().width / 2.f;
}

void JoystickController::handlePointerDown(const PointerEventData& data) {
  // The direction is left alone here, so a press without a drag points nowhere.
  initialTouchPosition = data.position;
  placeHandle({});
}

void JoystickController::handleDrag(const PointerEventData& data) {
  Vector2 offset = data.position - initialTouchPosition;
  float length = offset.magnitude();
  // Very short offsets count as zero, which avoids dividing by zero. An offset of (30, 40) has
  // length 50 and gives the direction (0.6, 0.8); with a radius of 40 the handle sits at (24, 32).
  joystickDirection = length > 0.00001f ? offset * (1.f / length) : Vector2{};
  placeHandle(joystickDirection * std::min(length, joystickRadius));
}

void JoystickController::handlePointerUp(const PointerEventData&) { letGo(); }

void JoystickController::disabled() {
  UIBehaviour::disabled();
  letGo();
}

void JoystickController::letGo() {
  placeHandle({});
  joystickDirection = {};
}

void JoystickController::placeHandle(Vector2 at) {
  if (UiRect* handle = rectOf(joystickHandle)) handle->setAnchoredPosition(at);
}

void carStats::physicsStep() {
  float step = world().time().frameTime;
  // Each step closes the fraction rate * step of the remaining gap, so a bar slows as it nears its
  // value. At rate 3 and a step of 0.02 that is 6%: a bar going from 0 to 1 reaches 0.06, then
  // 0.1164. The clamp keeps a long step from overshooting.
  auto glide = [step](const Ref<Image>& bar, float value, float rate) {
    if (Image* img = bar.get()) img->setFillAmount(lerp(img->fillAmount(), value, clamp01(rate * step)));
  };
  glide(speed, speedValue, kRate);
  glide(handling, handlingValue, kRate);
  glide(accelerator, acceleratorValue, kAcceleratorRate);
  glide(grip, gripValue, kRate);
  glide(nos, nosValue, kRate);
}

void registerSceneUtilityOperations(OperationRegistry& registry) {
  // RotateItself::firstFrame() schedules the turn by this exact string, so the two must change
  // together.
  registry.add<RotateItself>("rotateTowardsPlayer", &RotateItself::rotateTowardsPlayer);
  registry.add<PanelSwitch>("show", &PanelSwitch::show);
  registry.add<PanelSwitch>("hide", &PanelSwitch::hide);
}

}  // namespace cd
