// Story missions offered by phone, one at a time in story order, and the challenge-offer call that
// hands control to the challenge trigger that opened it. The static instances live per world.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class OperationRegistry;
class Text;

// One story mission, in story order.
struct RovuduzeMissions {
  Ref<SceneObject> MissionObject;     // the level's content; inactive unless the mission runs
  Ref<SceneObject> StartingCallText;  // the opening call's caption
  std::vector<std::string> Objectives;
};

class phoneCallManager;

class MissionManager : public Component {
  CD_COMPONENT(MissionManager)
 public:
  static MissionManager* instance(World& w) { return w.instance<MissionManager>().get(); }

  static constexpr int kMissionReward = 500;
  int missionReward = kMissionReward;  // coins a completed story mission pays
  static constexpr float kMusicNormal = 0.7f;
  static constexpr float kMusicQuiet = 0.04f;

  std::vector<RovuduzeMissions> Missions;
  std::vector<Ref<SceneObject>> AllCarsHUD;
  std::vector<Ref<SceneObject>> ThingsToOffDuringCutscene;
  Ref<SceneObject> MissionsCanvas;
  Ref<SceneObject> MissionCall;
  Ref<SceneObject> ObjectiveUpdated;
  Ref<SceneObject> CurrentObjective;
  Ref<Text> CurrentObjectiveText;
  Ref<SceneObject> MissionCompletePanel;
  Ref<SceneObject> MobilePhone;
  float defaultMissionTime = 65;
  Ref<cd::phoneCallManager> phoneCallManager;
  bool inMission = false;
  // A challenge is offered or runs. The challenge's own flag, so that inMission stays the story's:
  // set by the challenge offer, cleared however the challenge ends.
  bool inChallenge = false;
  bool isLock = false;
  float missionPopUpTimer = 0;
  bool once = false;
  int currentObjectiveNum = -1;

  void AcceptCall();
  void DeclineCall();
  void UpdateObjective();
  void OnOffPlayerThings(bool active);
  void LevelCompleteFunction();
  void LevelCompleteNext();
  void SkipMission();
  void CarsHUDOnOff(bool active);

  // A story mission has been accepted and has neither been completed nor skipped.
  bool missionRunning() const { return missionRunning_; }
  // Whether a story mission, its call or a challenge has the player: nothing else is offered then.
  bool playerTaken() const { return inMission || inChallenge; }

  static void registerOperations(OperationRegistry& ops);

 protected:
  void created() override;
  void firstFrame() override;
  void frame() override;
  void destroyed() override;

 private:
  RovuduzeMissions* currentMission();
  void setMusicLevel(float level);

  bool missionRunning_ = false;
};

// Copies the persisted mission counter into `CurrentMission` each time it is enabled.
class MissionCallManager : public Component {
  CD_COMPONENT(MissionCallManager)
 public:
  // The index of the running (or next) story mission; static in spirit, one per world.
  static int& CurrentMission(World& w) { return w.service<Statics>().CurrentMission; }

 protected:
  void enabled() override;

 private:
  struct Statics {
    int CurrentMission = 0;
  };
};

// The challenge-offer call panel: counts down six seconds and accepts on its own.
class phoneCallManager : public Component {
  CD_COMPONENT(phoneCallManager)
 public:
  static phoneCallManager* instance(World& w) { return w.instance<phoneCallManager>().get(); }

  static constexpr float kCountdown = 6;

  Ref<Text> challengeName;
  Ref<Text> timerText;
  float count = kCountdown;
  Ref<SceneObject> triggerObject;
  bool flag = false;
  Ref<SceneObject> driftMode;
  Ref<SceneObject> stuntMode;
  int value = 0;

  void missionDone();
  void missionCancel();
  void simpleMissionCall();

  // What a challenge trigger writes once it has shown the panel: the name, itself, and the icon
  // (drift, or stunt for stunt bars and mega ramps).
  void offer(SceneObject& trigger, const std::string& name, bool drift);

  static void registerOperations(OperationRegistry& ops);

 protected:
  void created() override;
  void enabled() override;
  void frame() override;

 private:
  void closePanel();
  // The offered challenge will not run: story calls and other offers may come again.
  static void challengeOver(World& w);
};

// Every operation of the missions folder: the mission manager, the call panel, the challenges and
// the mega-ramp courses.
void registerMissionOperations(OperationRegistry& ops);

}  // namespace cd
