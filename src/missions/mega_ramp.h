// Mega-ramp courses: long jump courses hidden until an entrance volume's offer starts one.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class Collider;
class OperationRegistry;
class Text;
class levelEndTrigger;

struct megaRampLevels {
  Ref<SceneObject> level;
  Ref<SceneObject> levelSpawnPoint;
  Ref<SceneObject> completeSpawnPoint;
  int ID = 0;
};

// One per scene: the courses and the state of the running one.
class megaStuntManager : public Component {
  CD_COMPONENT(megaStuntManager)
 public:
  static megaStuntManager* instance(World& w) { return w.instance<megaStuntManager>().get(); }

  static constexpr float kGroundDrag = 0.01f;
  static constexpr float kAirDrag = 1.5f;

  std::vector<megaRampLevels> allLevels;
  Ref<SceneObject> callPanel;
  std::string challengeName;
  Ref<SceneObject> player;
  std::vector<Ref<SceneObject>> disableObjects;
  int ID = 0;
  bool megaRampStart = false;

  // The running course, or null when `ID` indexes no course.
  megaRampLevels* course();
  // Back to the open world from the running course (the end volume's and the time-over's return).
  void returnToOpenWorld();

 protected:
  void created() override;
  void destroyed() override;
  void frame() override;
};

// Entrance volume of a course.
class megaRampDetector : public Component {
  CD_COMPONENT(megaRampDetector)
 public:
  int ID = 0;
  Ref<levelEndTrigger> endTrigger;

  void readyToGo();
  void triggerEntered(Collider& other) override;
};

// An end volume with its own result panel.
class megaRampENd : public Component {
  CD_COMPONENT(megaRampENd)
 public:
  int points = 0, coins = 0;
  Ref<Text> totalPoints, totalCoins;
  Ref<SceneObject> levelComplete;
  bool oneTime = false;  // not used

  void triggerEntered(Collider& other) override;
};

// Fall-off volume: reloads the scene, or puts the car back at the course start.
class megaRampFailed : public Component {
  CD_COMPONENT(megaRampFailed)
 public:
  bool mega = false;
  bool oneTime = false;

  void triggerEntered(Collider& other) override;
};

void registerMegaRampOperations(OperationRegistry& ops);

}  // namespace cd
