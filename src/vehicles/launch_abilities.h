// Moves beyond plain driving: the ramp set down ahead of the driven vehicle, the spring jump, the
// on-foot backflip and the magnet that pulls a body toward surfaces below it.
#pragma once

#include <optional>
#include <string>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class Animation;
class AudioSource;
class Body;
class Button;
class Text;
class ThirdPersonCamera;
class Torq_CarController;

class JumpPlatformManager : public Component {
  CD_COMPONENT(JumpPlatformManager)
 public:
  static constexpr float kButtonPause = 3;   // game seconds the button stays off after a press
  static constexpr float kWarningSeconds = 2;

  Ref<SceneObject> jumpPlatformPrefab;  // the one ramp: moved and shown, never copied
  Ref<SceneObject> triggerParticalls;
  Ref<Button> jumpButton;
  Ref<Text> jumpCounterText;
  Ref<Text> warningText;
  Ref<SceneObject> playerTransform;  // the driven vehicle, set every frame by the vehicle HUD
  float spawnDistance = 5;
  float checkDistance = 6;
  int initialJumpCount = 3;
  int jumpCounter = 3;

  void ActivateJumpPlatform();
  void DisplayAd();
  bool IsObstacleInFront() const;
  void UpdateJumpCounterText();
  void UpdateResetCounterUI();
  void ShowWarning(std::string message);
  void HideWarning();
  void EnableJumpButton();

 protected:
  void firstFrame() override;

 private:
  void setButton(bool interactable);
};

class SpringJumper : public Component {
  CD_COMPONENT(SpringJumper)
 public:
  Ref<Button> springJumpButton;
  Ref<Text> jumpCounterText;
  int maxJumpsBeforeAd = 5;
  float jumpForce = 500;
  Template jumpEffect;    // optional
  std::string jumpSound;  // optional clip
  float cooldownDuration = 3;
  Ref<Torq_CarController> carController;  // the driven vehicle, set every frame by the vehicle HUD
  Ref<AudioSource> audioSource;
  int jumpCount = 5;

  void SpringJumpOnCar();
  void PerformJump();
  void HandleAdDisplay();
  void DisplayAd();
  void ResetJumpCount();
  void UpdateJumpCounterUI();

 protected:
  void created() override;
  void enabled() override;
  void firstFrame() override;

 private:
  Routine cooldown();
  void setButton(bool interactable);
  RoutineHandle cooldown_;
};

class BackFlip : public Component {
  CD_COMPONENT(BackFlip)
 public:
  Ref<Animation> playerAnim;
  Ref<ThirdPersonCamera> striderCamera;

  static constexpr const char* kFlipCameraState = "FastRun";

  void StartBackflip();
  // Also gives the camera back the state it had before the flip, unless something else has
  // switched it since.
  void EndBackflip();

 protected:
  void firstFrame() override;

 private:
  std::optional<std::string> stateBeforeFlip_;
};

class MagneticPlayer : public Component {
  CD_COMPONENT(MagneticPlayer)
 public:
  float magneticForce = 50;
  float distanceThreshold = 10;
  uint32_t magneticLayer = 0;
  Ref<Body> rb;

  // The centre of the bounding box of the attracting collider below, if the ray meets one.
  bool IsGroundMagnetic(Vector3& magneticSurfaceCenter) const;
  void ApplyMagneticForce(Vector3 magneticSurfaceCenter);

 protected:
  void firstFrame() override;
  void physicsStep() override;
};

}  // namespace cd
