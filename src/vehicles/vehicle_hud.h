// The driving HUD (dial, texts, lamps, nitro gauge, the reset), the respawn teleporter with its
// panel, the far vehicle camera, and the motorbike's reset.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class Button;
class FuelSystem;
class Image;
class JumpPlatformManager;
class ShowHideBigBanner;
class SpringJumper;
class Text;
class Torq_CarController;

// A HUD number as printf's "%.0f" writes it (halves to even, "-0" for a small negative), without
// printf's cost on every frame.
std::string hudWholeNumber(float v);

// A reset button with its allowance: puts a vehicle 3 m up, on its heading alone, a limited number
// of times before an interstitial restores the allowance.
class VehicleReset : public Component {
  CD_COMPONENT(VehicleReset)
 public:
  static constexpr float kLift = 3;
  static constexpr float kButtonPause = 1.5f;

  int maxResetsBeforeAd = 3;
  int resetCount = 3;
  Ref<Text> resetCounterText;
  Ref<Button> resetButton;

  void DisplayAd();
  void UpdateResetCounterUI();

 protected:
  // Starts the allowance and binds the button to `press`.
  void startAllowance(std::function<void()> press);
  void enabled() override;
  // The reset of `vehicle` (none: nothing happens).
  void resetVehicle(SceneObject* vehicle);

 private:
  Routine pauseButton();
  void setButton(bool interactable);
  RoutineHandle pause_;
};

enum class TurnAxis { X = 0, Y = 1, Z = 2 };

// The needle dial of engine speed.
struct SpeedOMeter {
  Ref<SceneObject> needle;
  TurnAxis turnAxis = TurnAxis::Z;
  float multiplierRotation = -0.0245f;  // degrees per rpm
  float defRotation = -1;               // rest angle; -1 until taken
  float currentRotation = 0;
  float input = 0;
  Ref<Image> fillBar;
  float amount = 0;
  std::array<Color, 3> _colors{Color::green(), Color(1, 0.8f, 0, 1), Color::red()};

  void Operate(float _input);
};

class Torq_UIManager : public VehicleReset {
  CD_COMPONENT(Torq_UIManager)
 public:
  static constexpr float kNosFinishedBelow = 0.08f;

  Ref<Torq_CarController> carController;
  Ref<FuelSystem> fuelTank;
  Ref<JumpPlatformManager> myPlayer;
  Ref<SpringJumper> springJumper;
  Ref<SceneObject> oldEventReceiver, newEventReceiver;
  Ref<SceneObject> dashboard, mobileControllers;
  Ref<SceneObject> spawnVehicles, spawnPrototypeVehicles;
  SpeedOMeter speedometer;
  Ref<Image> left, right, headlights, ESP, ABS, TCS;
  Ref<Image> NOS;
  Ref<Text> speedText, RPMText, gearText;
  Ref<SceneObject> recording, replaying;

  void ResetCarPosition();

 protected:
  void created() override;
  void enabled() override;
  void disabled() override;
  void firstFrame() override;
  void afterFrame() override;
};

class Torq_Teleporter;

class TeleporterUIManager : public Component {
  CD_COMPONENT(TeleporterUIManager)
 public:
  static TeleporterUIManager* Instance(World& w) { return w.instance<TeleporterUIManager>().get(); }

  Ref<SceneObject> respawnPanel;
  Ref<Button> respawnButton;
  Ref<Image> fillerImage;
  Ref<Torq_Teleporter> activeTeleporter;
  Ref<ShowHideBigBanner> showHideBigBanner;

  void ShowRespawnUI(Torq_Teleporter* teleporter);
  void HideRespawnUI();
  void OnRespawnButtonClicked();
  void hideBigBanner();

 protected:
  void created() override;
  void firstFrame() override;
};

// A volume that slows the game and, after its bar fills (in real time) or the respawn button is
// pressed, moves the vehicle that entered it to a fixed spawn point.
class Torq_Teleporter : public Component {
  CD_COMPONENT(Torq_Teleporter)
 public:
  static constexpr float kBannerHiddenFrom = 0.85f;

  Ref<SceneObject> spawnPoint;
  float respawnTime = 3;
  Ref<Torq_CarController> carController;
  bool isFilling = false;
  float fillTimer = 0;

  void OnRespawn();
  void triggerEntered(Collider& other) override;

 protected:
  void frame() override;
};

// Moves the vehicle camera further away while enabled.
class TorqCaemraFar : public Component {
  CD_COMPONENT(TorqCaemraFar)
 public:
  static constexpr float kDefaultDistance = 5.8f, kDefaultHeight = 1.4f;
  float distanceToVehicale = 8;
  float heightToVehicale = 2.5f;

 protected:
  void enabled() override;
  void disabled() override;
};

// The motorbike's reset, beside the motorbike's follow camera: the camera's target is the bike.
class MotorbikeReset : public VehicleReset {
  CD_COMPONENT(MotorbikeReset)
 public:
  void ResetBikePosition();

 protected:
  void firstFrame() override;
};

}  // namespace cd
