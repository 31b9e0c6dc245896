// The stages of the four story missions. Each sits on a scene object inside its mission's object:
// it reveals the mission's objective lines through the mission manager, waits for the player at
// its trigger volume, plays a cut-scene, a fight or a scripted call, and hands over to the next
// stage or completes the mission. Timed steps are delayed calls of the stage's own operations by
// name, or routines where a step waits in the middle.
#pragma once

#include "platform/handle.h"
#include "platform/object.h"

namespace cd {

class Body;
class Collider;
class MissionManager;
class OperationRegistry;
class gameManager;

// What every stage shares: who may fire its trigger, and the steps the stages repeat.
class StoryStage : public Component {
 public:
  bool once = false;  // the trigger has fired

 protected:
  // A collider counts if it is on a drivable car's door zone or the walking character, or on the
  // player's motorbike layer; with `cars`, also on the player's car layer.
  static bool accepts(const Collider& c, bool cars);
  // The trigger fires once: `once` is set and the stage's own box collider is switched off.
  void spend();
  // Brakes the vehicle the collider belongs to: drag 15 on the body of its root.
  static void brake(SceneObject& touched);
  // The root of a collider's object, when it is a vehicle (not the walking character).
  static SceneObject* vehicleRoot(SceneObject& touched);

  MissionManager* missions() const;
  gameManager* controller() const;
  // The running mission's opening caption.
  SceneObject* startingCallText() const;
  void updateObjective();
  // The player's controls off for a cut-scene or call, or back on after it: back on, of the rigs'
  // HUDs only that of what the player is in.
  void playerThings(bool on);
  // Whether `hud` is the HUD of a rig (car, motorbike, helicopter, on foot) the player is not in.
  bool rigHudOutOfUse(const SceneObject& hud) const;
  void hideObjective();
  void setMusic(float volume);
  // The opening's delayed step: the music back up, the call's caption away, the first line.
  void openingLine();
  // The walking character stands at `where`, then the sprint pair puts its camera in the sprint
  // state (a press and a release a moment later).
  void placeCharacter(SceneObject* where, bool sprintPair);
  void stopSprint();
  void putAwayGun();
  void phoneAtEar(bool on);
};

// First stage of the ATM mission: the approach and the first cut-scene.
class Level1 : public StoryStage {
  CD_COMPONENT(Level1)
 public:
  Ref<SceneObject> FirstPart, SecondPart;
  Ref<SceneObject> torqCanvas, torqCamera;
  Ref<SceneObject> Cutscene;
  Ref<SceneObject> my;
  bool alreadySkipped = false;
  Ref<SceneObject> Playerpos;
  float StartDelay = 2;
  float CutsceneDelay = 8;

  void Delay();
  void StartCutscene();
  // The timer's end, or a skip button before it.
  void OffCutscene();
  void RunFalse();

  void triggerEntered(Collider& other) override;

 protected:
  void created() override;
};

// Second stage of the ATM mission: the ATM cut-scene and the fight.
class Level1_Part2 : public StoryStage {
  CD_COMPONENT(Level1_Part2)
 public:
  static constexpr float kATMSceneSeconds = 21.3f;

  Ref<SceneObject> Particle, ATMScene, FightPart, Playerpos, GunGuidance;
  Ref<SceneObject> torqCanvas, torqCamera;
  int deadCount = 0;
  int TotalDead = 1;

  void ATMCutscene();
  void OffCutscene();
  void RunFalse();
  void OnEnemyDead();
  void LevelComplete();

  void triggerEntered(Collider& other) override;
};

// The fight that ends with the closing phone call.
class Level2 : public StoryStage {
  CD_COMPONENT(Level2)
 public:
  Ref<SceneObject> Particle, FightPart, Playerpos, GunGuidance;
  int deadCount = 0;
  int TotalDead = 1;
  Ref<SceneObject> FinalCallText1, FinalCallText2;
  Ref<SceneObject> PhoneCallBtn;

  void OffCutscene();
  void OnEnemyDead();
  // The phone button.
  void Call();
  void RunFalse();

  void triggerEntered(Collider& other) override;

 private:
  Routine closingCall();
};

// One fight of the third mission; the second one (`SecondPart`) ends with a phone call.
class Level3 : public StoryStage {
  CD_COMPONENT(Level3)
 public:
  int TotalDead = 1;
  Ref<SceneObject> NextPart;
  Ref<SceneObject> Particle;
  bool SecondPart = false;
  Ref<SceneObject> CallBtn;
  Ref<SceneObject> RoccoCallText;
  int deadCount = 0;

  void Delay();
  void StartFight();
  void OnEnemyDead();
  // The call button.
  void Call();

  void triggerEntered(Collider& other) override;

 protected:
  void created() override;

 private:
  Routine closingCall();
};

// The closing cut-scene of the third mission.
class Level3_LastPart : public StoryStage {
  CD_COMPONENT(Level3_LastPart)
 public:
  Ref<SceneObject> Cutscene;
  Ref<SceneObject> pos;
  Ref<SceneObject> Particle;

  void StartScene();

  void triggerEntered(Collider& other) override;

 private:
  Routine closingScene();
};

// The target car of the fourth mission.
class Level4 : public StoryStage {
  CD_COMPONENT(Level4)
 public:
  Ref<SceneObject> Particle, CarHud, Gunguidance, Fire;
  Ref<Body> DestroyedCar;  // the wreck, inactive until used
  int deadCount = 0;
  bool onceCompleted = false;

  void delay();
  void DestroyCar();
  // The target car is destroyed.
  void LevelComplete();
  void OnEnemyDead();
  void complete2();

  void triggerEntered(Collider& other) override;

 protected:
  void created() override;

 private:
  Routine wreck();
};

// Every stage operation that buttons, enemies' deaths and delayed calls reach by name.
void registerStoryOperations(OperationRegistry& ops);

}  // namespace cd
