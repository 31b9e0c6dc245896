// The challenges of the open world: drift courses, stunt courses with their bars, the course end
// volume, the challenge loading panel, the countdown intro, water that fails a course, speed traps,
// gold pieces, a blinking pair, and the drift tuning of the player's car.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class AudioSource;
class Body;
class Collider;
struct Collision;
class Image;
class OperationRegistry;
class Text;
class Torq_Axle;
class Torq_CarController;
class levelEndTrigger;
class waterEffect;

// The player's vehicles as the volumes recognise them: a car is on layer 13 with the marker, the
// motorbike on layer 8 with it.
waterEffect* playerCarMarker(const SceneObject& o);
waterEffect* playerBikeMarker(const SceneObject& o);
// Moves a vehicle to a point's position and rotation; a car is transported, so it arrives at rest.
void placeAt(SceneObject& vehicle, const SceneObject& point);

// Drift course start volume.
class driftLevels : public Component {
  CD_COMPONENT(driftLevels)
 public:
  Ref<SceneObject> levelObject;
  Ref<SceneObject> spawnPoint;
  Ref<SceneObject> LevelIndicator;
  Ref<SceneObject> phoneCall;
  std::string challengeName;
  Ref<SceneObject> player;

  void readyToGo();
  void triggerEntered(Collider& other) override;
  // The end volume of this course, which a skip goes through.
  levelEndTrigger* courseEnd() const;
};

// A volume on a stunt course: a coin bar, the start volume or the finish bar, by its flags.
class triggerBar : public Component {
  CD_COMPONENT(triggerBar)
 public:
  static constexpr float kCompleteDelay = 3;
  static constexpr float kCourseOffDelay = 6;

  Template particle;
  bool coinGet = false;
  Ref<SceneObject> parentObject;
  bool stunt = false;
  bool starting = false;
  Ref<SceneObject> phoneCall;
  std::string challengeName;
  Ref<SceneObject> player;
  Ref<SceneObject> spawnPoint;
  Ref<SceneObject> LevelIndicator;
  Ref<SceneObject> myObj;
  Ref<SceneObject> finishPoint;

  void readyToGo();
  void MissionComplete();
  void ActivateMyObj();
  void skipLevel();
  // A start bar's course that ran out of time: it goes, and its marker comes back.
  void courseOver();
  void triggerEntered(Collider& other) override;

  static void registerOperations(OperationRegistry& ops);
};

// The end volume of a drift course or of a mega-ramp course.
class levelEndTrigger : public Component {
  CD_COMPONENT(levelEndTrigger)
 public:
  static constexpr float kReturnDelay = 3;

  bool megaRamp = false;
  bool oneTime = false;

  void levelSkip();
  void triggerEntered(Collider& other) override;

 private:
  void end();
  Routine returnToOpenWorld();
};

// The challenge loading panel: fills in four seconds, then hands over to the countdown and timer.
class missionLoadingPanel : public Component {
  CD_COMPONENT(missionLoadingPanel)
 public:
  static constexpr float kFillPerSecond = 0.25f;
  static constexpr float kInterstitialAt = 0.85f;

  Ref<Image> fillBar;
  bool oneTime = false;
  Ref<SceneObject> map;

 protected:
  void enabled() override;
  void firstFrame() override;
  void frame() override;
};

// The countdown intro: holds the car for six seconds of real time and counts 3, 2, 1, go.
class StartView : public Component {
  CD_COMPONENT(StartView)
 public:
  std::vector<Ref<SceneObject>> countText;  // four labels, in order
  Ref<SceneObject> playerCam;
  Ref<SceneObject> canvas;
  Ref<SceneObject> player;
  Ref<Body> rb;

  void call();

  static void registerOperations(OperationRegistry& ops);

 protected:
  void frame() override;

 private:
  Routine countdown();
  void hold();
  void showCount(std::size_t i, bool shown);
};

// Water that fails a course.
class failedLevel : public Component {
  CD_COMPONENT(failedLevel)
 public:
  static constexpr float kPanelDelay = 3;
  static constexpr float kSinkDrag = 0.8f;

  Ref<SceneObject> failedPanel;
  bool oneTime = false;
  Ref<SceneObject> collisionObj;
  Ref<AudioSource> waterSound;

  void triggerEntered(Collider& other) override;
  void collided(const Collision& c) override;

 private:
  void fail();
  Routine afterFail();
  void sink(SceneObject& o, bool searchParents);
};

// A speed trap.
class cameraDetector : public Component {
  CD_COMPONENT(cameraDetector)
 public:
  int speed = 100;  // km/h to reach
  std::vector<Color> colors;
  Ref<SceneObject> captureEffect;  // not used
  Ref<Text> SpeedAchievedText;

  void triggerEntered(Collider& other) override;
};

// A gold piece.
class getGold : public Component {
  CD_COMPONENT(getGold)
 public:
  bool oneTime = false;
  Ref<AudioSource> coinSound;

  void triggerEntered(Collider& other) override;
};

// Two objects that take turns being shown.
class starsOnOff : public Component {
  CD_COMPONENT(starsOnOff)
 public:
  Ref<SceneObject> obj1, obj2;
  float time = 0.5f;

 protected:
  void firstFrame() override;

 private:
  Routine blink();
};

// Drift tuning of the player's car: drift values, the normal values saved when enabled (`_S`),
// and the package parts they tune.
class DriftModeValues : public Component {
  CD_COMPONENT(DriftModeValues)
 public:
  struct EngineRecord {
    float MinimumRPM = 0, MaximumRPM = 0, MaximumTorqueAtRPM = 0, Inertia = 0, Friction = 0, MaximumTorqueAsNM = 0;
    float MinimumRPM_S = 0, MaximumRPM_S = 0, MaximumTorqueAtRPM_S = 0, Inertia_S = 0, Friction_S = 0,
          MaximumTorqueAsNM_S = 0;
  };
  struct ClutchRecord {
    float Inertia = 0, Inertia_S = 0;
  };
  struct GearboxRecord {
    float ShiftUpRPM = 0, ShiftDownRPM = 0, ShiftUpRPM_S = 0, ShiftDownRPM_S = 0;
  };
  struct DifferentialRecord {
    float FinalDriveRatio = 0, FinalDriveRatio_S = 0;
  };
  struct FrontAxleRecord {
    float MaximumSteerAngle = 0, MaximumSteerAngle_S = 0;
  };
  struct RearAxleRecord {
    float AntiRollForce = 0, AntiRollForce_S = 0;
  };

  EngineRecord EngineValues;
  ClutchRecord ClutchValues;
  GearboxRecord gearBoxValues;
  DifferentialRecord DifferentialValues;
  FrontAxleRecord FrontAxle;
  RearAxleRecord RearAxle;

  void driftMode();
  void normalMode();

  static void registerOperations(OperationRegistry& ops);

 protected:
  void enabled() override;

 private:
  Torq_CarController* car() const;
};

void registerChallengeOperations(OperationRegistry& ops);

}  // namespace cd
