// Small components scenes attach to objects to time, show, hide, aim, find or wire things up.
// Delays are game seconds unless a field says real seconds.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/operations.h"
#include "platform/ui.h"

namespace cd {

class Collider;

// Deactivates its own object `time` seconds after each enable.
class DisableAfterTime : public Component {
  CD_COMPONENT(DisableAfterTime)
 public:
  float time = 0.f;

 protected:
  void enabled() override;

 private:
  Routine disableLater();
};

// Destroys its own object `time` seconds after it is first active (a spent effect, a body left behind).
class DestroyAfterTime : public Component {
  CD_COMPONENT(DestroyAfterTime)
 public:
  float time = 0.f;

 protected:
  void created() override;

 private:
  Routine destroyLater();
};

// Deactivates its own object 2 seconds after each enable.
class enableFalse : public Component {
  CD_COMPONENT(enableFalse)
 public:
  static constexpr float kDelay = 2.f;

 protected:
  void enabled() override;

 private:
  Routine disableLater();
};

// Shows `myPanl` `timeToActivate` real seconds after each enable, so it appears while paused too.
class ActivateMe : public Component {
  CD_COMPONENT(ActivateMe)
 public:
  Ref<SceneObject> myPanl;
  int timeToActivate = 3;

 protected:
  void enabled() override;

 private:
  Routine activateLater();
};

// Shows `obj` when enabled; with `gameplayAD`, shows `adObject` for 11 seconds out of every 45,
// skipping the showing while `pauseObj` is set.
class EnableIt : public Component {
  CD_COMPONENT(EnableIt)
 public:
  static constexpr float kAdHiddenSeconds = 34.f;
  static constexpr float kAdShownSeconds = 11.f;

  Ref<SceneObject> obj;
  bool gameplayAD = false;
  Ref<SceneObject> adObject;
  bool pauseObj = false;

 protected:
  void enabled() override;
  void firstFrame() override;

 private:
  Routine adObjectCycle();
};

// Opens and closes one panel from buttons: `show` and `hide`.
class PanelSwitch : public Component {
  CD_COMPONENT(PanelSwitch)
 public:
  Ref<SceneObject> panel;

  void show();
  void hide();
};

// Keeps `target` shown exactly while its own object is active: a HUD that belongs to a rig.
class ShowWhileActive : public Component {
  CD_COMPONENT(ShowWhileActive)
 public:
  Ref<SceneObject> target;

 protected:
  void enabled() override;
  void disabled() override;
};

// Turns to face the player's horizontal position every `updateInterval` seconds, except while the
// player stands in its trigger volume. Its instance is per world: `world.instance<RotateItself>()`.
class RotateItself : public Component {
  CD_COMPONENT(RotateItself)
 public:
  Ref<SceneObject> player;
  float updateInterval = 2.f;
  bool player_Triggered = false;

  // One turn; scheduled by name as "rotateTowardsPlayer".
  void rotateTowardsPlayer();

  void triggerEntered(Collider& other) override;
  void triggerExited(Collider& other) override;

 protected:
  void firstFrame() override;
};

// Collects the descendants named `childNameToFind`, depth first, each child before its own
// descendants, and logs "Found child: <name>" for each.
class ChildFinder : public Component {
  CD_COMPONENT(ChildFinder)
 public:
  std::string childNameToFind;
  std::vector<Ref<SceneObject>> childrenWithName;

 protected:
  void firstFrame() override;
};

// Fills the image on its own object over real time and shows `button` once it is full; at the
// default speed that takes 5 real seconds.
class ImageFillBar : public Component {
  CD_COMPONENT(ImageFillBar)
 public:
  float fillSpeed = 0.2f;
  Ref<Image> imageComponent;
  Ref<SceneObject> button;

 protected:
  void enabled() override;
  void frame() override;

 private:
  bool buttonShown_ = false;
};

// Destroys objects carrying one of `targsToDestroy`'s tags `destroyDelayTime` seconds after they
// enter its trigger volume.
class GetObjectsFromGameManager : public Component {
  CD_COMPONENT(GetObjectsFromGameManager)
 public:
  std::vector<std::string> targsToDestroy;
  float destroyDelayTime = 0.f;

  void triggerEntered(Collider& other) override;
};

// A button that reports whether it is held, for the motorbike and helicopter controls. A press
// ends with the pointer going up, or when the button is enabled or disabled.
class newButton : public Component {
  CD_COMPONENT(newButton)
 public:
  Ref<Button> button;
  bool isPressing = false;

 protected:
  void created() override;
  void enabled() override;
  void disabled() override;
};

// An on-screen stick: pointer down sets the centre, drags move the handle up to `joystickRadius`
// away and point `joystickDirection` (a unit vector, or zero) from the centre to the pointer.
class JoystickController : public UIBehaviour {
  CD_COMPONENT(JoystickController)
 public:
  Ref<Image> joystickBackground;
  Ref<Image> joystickHandle;
  float joystickRadius = 0.f;
  Vector2 initialTouchPosition;
  Vector2 joystickDirection;

  Vector2 GetJoystickDirection() const { return joystickDirection; }

 protected:
  void firstFrame() override;
  void handlePointerDown(const PointerEventData& data) override;
  void handleDrag(const PointerEventData& data) override;
  void handlePointerUp(const PointerEventData& data) override;
  // Hidden under a finger, the stick lets go: it points nowhere when it shows again.
  void disabled() override;

 private:
  void placeHandle(Vector2 at);
  void letGo();  // back to the centre, pointing nowhere
};

// A car's figures as five bars that glide toward their values every physics step.
class carStats : public Component {
  CD_COMPONENT(carStats)
 public:
  static constexpr float kRate = 3.f;
  static constexpr float kAcceleratorRate = 2.f;

  Ref<Image> speed, handling, accelerator, grip, nos;
  float speedValue = 0.f, handlingValue = 0.f, acceleratorValue = 0.f, gripValue = 0.f, nosValue = 0.f;

 protected:
  void physicsStep() override;
};

// Operations these components call by name (their delayed calls).
void registerSceneUtilityOperations(OperationRegistry& registry);

}  // namespace cd
