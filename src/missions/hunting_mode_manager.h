// Hunting mode: a timed run in the open world of smashing pinatas and avoiding cacti. The zone
// (`ModeManager`) offers it; the controller (`HuntingModeManager`) runs the invitation, the counters,
// the score labels, the fill bar, the feedback animations, the countdown, completion and exit.
#pragma once

#include <string>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/operations.h"
#include "platform/routine.h"
#include "platform/world.h"

namespace cd {

class Button;
class Collider;
class CameraShake;
class Image;
class Text;
class TweenAnimation;
class phoneCallManager;

class HuntingModeManager : public Component {
  CD_COMPONENT(HuntingModeManager)
 public:
  struct CollectibleItem {
    int Count = 0;
    int ScorePerItem = 0;
    int MaxCount = 0;
    int reward() const { return Count * ScorePerItem; }
    float fill() const { return static_cast<float>(Count) / static_cast<float>(MaxCount); }
  };

  static constexpr int kPinatasToWin = 10;

  static HuntingModeManager* Instance(World& w) { return w.instance<HuntingModeManager>().get(); }
  // Whether an invitation or a run is in progress; false without a controller.
  static bool huntingModeOn(World& w) {
    HuntingModeManager* h = Instance(w);
    return h && h->inHuntingMode;
  }

  Ref<Text> cactusText, pinataText;
  Ref<Text> cactusScoreText, pinataScoreText;
  Ref<Image> pinataCactusFiller;
  Ref<SceneObject> cactusTextTransform, pinataTextTransform;
  Ref<TweenAnimation> pinataPng, cactusPng, ScaleUp;  // played by id: "Pinata", "Cactus", "ScaleUp"
  Ref<Text> avoidTheCactusandGetThePinata;
  Ref<Text> incrementAndDecrementScoreDisplay;
  Color incrementColor{0, 1, 0, 1};
  Color decrementColor{1, 0, 0, 1};
  Color defaultColor{1, 1, 1, 1};
  Color defaultFillerColor{1, 0.92156863f, 0.015686275f, 1};
  CollectibleItem cactus{0, -100, 10};
  CollectibleItem pinata{0, 100, 20};
  float currentFillAmount = 0.f;
  float targetFillAmount = 0.f;
  float fillSpeed = 1.5f;
  Vector3 originalScoreDisplayPosition;
  Ref<SceneObject> timerObject;
  Ref<Text> timerText;
  float missionTime = 60.f;
  float remainingTime = 0.f;
  RoutineHandle countdownCoroutine;
  Ref<SceneObject> huntingModeObjects;
  Ref<SceneObject> otherObjectsToDisable;
  Ref<SceneObject> objectivePanel;
  Ref<Button> yesButton, noButton;
  Ref<Button> getPinatabyAd;
  Ref<Text> userText;
  Ref<Image> fillerImage;
  Ref<SceneObject> missionCompletePanal;
  bool inHuntingMode = false;
  bool isFilling = false;
  float fillDuration = 5.f;  // real seconds
  float fillAmount = 0.f;
  Ref<CameraShake> StressReceiver;

  void EnterToHuntingMode();
  void OnYesButtonClicked();
  void OnNoButtonClicked();
  void EnterHuntingMode();
  void ExitHuntingMode();
  void IncrementPinataCount();
  void DecrementCactusCount();
  void IncrementPinataCountByWatchAd();
  void IncrementCactusCount();
  void HuntingModecomplete();
  void StartMissionTimer();
  void StopMissionTimer();
  void HandleMissionFailure();
  void StartFiller();
  void StopFiller();
  void UpdateUI();
  void ResetUI();
  void ResetUpdatedUI();
  void ScaleInAndOut(SceneObject& object);
  void ScaleText(SceneObject& label);
  void ResetTextScale(SceneObject& label);
  void ShowScoreChangeDisplay(const std::string& text);

  static void registerOperations(OperationRegistry& ops);

 protected:
  void created() override;
  void firstFrame() override;
  void frame() override;

 private:
  Routine TextTransition(std::string message);
  Routine FillImageOverTime();
  Routine MissionTimer();
  // The feedback of a gain or a loss: fill bar colour, animations, labels, the floating score and
  // the two delayed resets.
  // `animation` (played on `png`, with "ScaleUp") is null for a change that plays none.
  void showChange(Color colour, TweenAnimation* png, const char* animation, const std::string& feedback,
                  SceneObject* countLabel, const std::string& scoreChange);

  RoutineHandle transitionRoutine_;
  RoutineHandle fillerRoutine_;
  bool buttonsBound_ = false;
};

// The hunting zone: a trigger volume in the world that offers hunting mode to the player's car.
// Its trigger belongs to its body, so hiding the body during a run stops further offers.
class ModeManager : public Component {
  CD_COMPONENT(ModeManager)
 public:
  static constexpr float kMissionDelayPerOffer = 10.f;

  // The zone that made the current offer.
  static ModeManager* Instance(World& w) { return w.instance<ModeManager>().get(); }
  static void setInstance(World& w, ModeManager* zone) { w.instance<ModeManager>() = zone; }

  Ref<SceneObject> body;             // what the player sees of the zone
  Ref<cd::phoneCallManager> phoneCallManager;  // the challenge call panel
  bool m_enabled = false;             // this zone made the current offer

  void triggerEntered(Collider& other) override;

 protected:
  void enabled() override { m_enabled = false; }
};

}  // namespace cd
