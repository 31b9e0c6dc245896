// The walking character's two abilities with buttons of their own: the super punch, which blasts
// nearby traffic away with an interstitial before every second punch, and the sprint, which drains
// a stamina bar that only an interstitial refills.
#pragma once

#include <cstdint>
#include <string>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class Animation;
class BlurFilter;
class Body;
class Button;
class Image;
class OperationRegistry;
class ThirdPersonCamera;
class ThirdPersonController;

// The animation component of `o` that has `clip`, or the first of `o` when none has it: a
// character may carry several (the backflip brings its own), and each ability drives its own.
Animation* animationWithClip(const SceneObject& o, const std::string& clip);

class SuperPunch : public Component {
  CD_COMPONENT(SuperPunch)
 public:
  Ref<Animation> playerAnimator;  // the scene's, or the one with the punch clip on the same object
  Template impactEffect;
  Ref<Button> punchButton;
  Ref<SceneObject> handObject;
  float punchRadius = 5;
  float punchForce = 1000;
  uint32_t trafficLayer = 0;
  Ref<SceneObject> AdText;
  int PowerCounter = 0;
  bool isCooldown = false;
  float cameraTime = 1;

  // The punch button.
  void PerformSuperPunch();
  void CheckAD();
  // The punch animation's impact frame.
  void SpawnEffect();
  void ApplyPunchForce();

  static void registerOperations(OperationRegistry& ops);

 protected:
  void enabled() override;
  void firstFrame() override;
  void physicsStep() override;

 private:
  Routine punch(bool adWait);
  void setButtonReady(bool ready);
  ThirdPersonCamera* characterCamera() const;
};

class FastRun : public Component {
  CD_COMPONENT(FastRun)
 public:
  Ref<BlurFilter> blurEffect;
  Ref<SceneObject> windEffect, Trail1, Trail2;
  Ref<SceneObject> ADText;
  float RunningSpeed = 12;
  float maxStamina = 100;
  float staminaUsageRate = 10;
  Ref<Image> staminaBar;
  bool isRunning = false;
  // Found on the same object (and on the controller's camera rig) before the first frame; the
  // animator the scene set is kept.
  Ref<Animation> playerAnim;
  Ref<ThirdPersonController> player;
  Ref<Body> rb;
  Ref<ThirdPersonCamera> striderCamera;
  float currentStamina = 100;

  // The sprint button: down is true, up is false.
  void Run(bool active);
  void StartRunning();
  void StopRunning();
  void RefillStaminaWithAD();
  bool IsObstacleInFront() const;
  void SprintForward();
  void UseStamina();
  void UpdateStaminaBar();

  static void registerOperations(OperationRegistry& ops);

 protected:
  void firstFrame() override;
  void physicsStep() override;
};

}  // namespace cd
