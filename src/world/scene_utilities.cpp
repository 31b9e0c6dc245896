#include "world/scene_utilities.h"

#include <algorithm>

#include "platform/physics_components.h"
#include "platform/world.h"

namespace cd {

// --- timers and toggles

// Each enable starts a fresh wait; deactivation ends the one that was running.
void DisableAfterTime::onEnable() { startRoutine(disableLater()); }

Routine DisableAfterTime::disableLater() {
  co_await WaitSeconds{time};
  gameObject().setActive(false);
}

void enableFalse::onEnable() { startRoutine(disableLater()); }

Routine enableFalse::disableLater() {
  co_await WaitSeconds{kDelay};
  gameObject().setActive(false);
}

void ActivateMe::onEnable() { startRoutine(activateLater()); }

Routine ActivateMe::activateLater() {
  co_await WaitRealSeconds{static_cast<float>(timeToActivate)};
  if (GameObject* panel = myPanl.get()) panel->setActive(true);
}

void EnableIt::onEnable() {
  if (GameObject* o = obj.get()) o->setActive(true);
}

void EnableIt::start() {
  if (gameplayAD) startRoutine(adObjectCycle());
}

Routine EnableIt::adObjectCycle() {
  for (;;) {
    co_await WaitSeconds{kAdHiddenSeconds};
    if (GameObject* ad = adObject.get(); ad && !pauseObj) ad->setActive(true);
    co_await WaitSeconds{kAdShownSeconds};
    if (GameObject* ad = adObject.get()) ad->setActive(false);
  }
}

// --- aiming

void RotateItself::start() {
  world().instance<RotateItself>() = this;
  if (updateInterval <= 0.f) {
    world().log().error("RotateItself on " + gameObject().name() +
                        ": updateInterval must be above 0; it turns once only");
    invoke("rotateTowardsPlayer", 0.f);
    return;
  }
  invokeRepeating("rotateTowardsPlayer", 0.f, updateInterval);
}

void RotateItself::rotateTowardsPlayer() {
  GameObject* p = player.get();
  if (!p || player_Triggered) return;
  Vector3 here = transform().position();
  Vector3 target = p->transform().position();
  Vector3 flat{target.x - here.x, 0.f, target.z - here.z};
  if (flat.sqrMagnitude() < 1e-10f) return;  // standing on the spot: no heading to take
  transform().setRotation(Quaternion::lookRotation(flat));
}

void RotateItself::onTriggerEnter(Collider& other) {
  if (other.gameObject().compareTag("Player")) player_Triggered = true;
}

void RotateItself::onTriggerExit(Collider& other) {
  if (other.gameObject().compareTag("Player")) player_Triggered = false;
}

// --- finding

void ChildFinder::start() {
  childrenWithName.clear();
  auto walk = [&](auto& self, const GameObject& o) -> void {
    for (const auto& child : o.children()) {
      if (child->name() == childNameToFind) {
        childrenWithName.emplace_back(child.get());
        world().log().info("Found child: " + child->name());
      }
      self(self, *child);
    }
  };
  walk(walk, gameObject());
}

// --- clearing

void GetObjectsFromGameManager::onTriggerEnter(Collider& other) {
  GameObject& o = other.gameObject();
  if (std::find(targsToDestroy.begin(), targsToDestroy.end(), o.tag()) == targsToDestroy.end()) return;
  // A delayed destroy belongs to the world, not to this volume: it happens even if the volume
  // goes away first.
  Ref<GameObject> target(o);
  World* w = &world();
  w->scheduler().schedule(destroyDelayTime, 0, [w, target] {
    if (GameObject* t = target.get()) w->destroy(*t);
  });
}

// --- UI

void ImageFillBar::onEnable() {
  imageComponent = getComponent<Image>();
  buttonShown_ = false;
  if (Image* img = imageComponent.get()) img->setFillAmount(0.f);
  if (GameObject* b = button.get()) b->setActive(false);
}

void ImageFillBar::update() {
  Image* img = imageComponent.get();
  if (!img) return;
  if (img->fillAmount() < 1.f) img->setFillAmount(img->fillAmount() + fillSpeed * world().time().unscaledDeltaTime);
  if (img->fillAmount() >= 1.f && !buttonShown_) {
    buttonShown_ = true;
    if (GameObject* b = button.get()) b->setActive(true);
  }
}

void newButton::awake() {
  button = getComponent<Button>();
  Button* b = button.get();
  if (!b) return;
  Ref<newButton> self(this);
  b->onPointerDown().addListener([self] {
    if (newButton* s = self.get(); s && s->isActiveAndEnabled()) s->isPressing = true;
  });
  b->onPointerUp().addListener([self] {
    if (newButton* s = self.get(); s && s->isActiveAndEnabled()) s->isPressing = false;
  });
}

void newButton::onEnable() { isPressing = false; }

void newButton::onDisable() { isPressing = false; }

namespace {

RectTransform* rectOf(const Ref<Image>& image) {
  Image* img = image.get();
  return img ? img->getComponent<RectTransform>() : nullptr;
}

}  // namespace

void JoystickController::start() {
  if (RectTransform* bg = rectOf(joystickBackground)) joystickRadius = bg->rect().width / 2.f;
}

void JoystickController::handlePointerDown(const PointerEventData& data) {
  initialTouchPosition = data.position;
  placeHandle({});
}

void JoystickController::handleDrag(const PointerEventData& data) {
  Vector2 offset = data.position - initialTouchPosition;
  float length = offset.magnitude();
  joystickDirection = length > 0.00001f ? offset * (1.f / length) : Vector2{};
  placeHandle(joystickDirection * std::min(length, joystickRadius));
}

void JoystickController::handlePointerUp(const PointerEventData&) {
  placeHandle({});
  joystickDirection = {};
}

void JoystickController::placeHandle(Vector2 at) {
  if (RectTransform* handle = rectOf(joystickHandle)) handle->setAnchoredPosition(at);
}

void carStats::fixedUpdate() {
  float step = world().time().deltaTime;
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
  registry.add<RotateItself>("rotateTowardsPlayer", &RotateItself::rotateTowardsPlayer);
}

}  // namespace cd
