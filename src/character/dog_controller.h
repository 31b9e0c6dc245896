// The dog that follows the walking character and fetches the ball the player throws; every third
// throw comes after an interstitial. The dog moves kinematically: its pose is set each physics step.
#pragma once

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/world.h"

namespace cd {

class Animation;
class AudioSource;
class OperationRegistry;

class dogController : public Component {
  CD_COMPONENT(dogController)
 public:
  Ref<SceneObject> player;      // the walking character (it carries a body)
  Ref<Animation> playerAnim;    // the character's animator
  float distanceFromPlayer = 2;  // to the player's right while following
  float forwardDistance = 2;
  float upwardDistance = 1;
  float walkSpeedThreshold = 1;
  float followSpeed = 5;
  float fetchSpeed = 10;
  float returnSpeed = 5;
  Ref<Animation> dogAnimator;
  Ref<SceneObject> ball;
  Template ballTemplate;
  bool isFollowingPlayer = true;
  bool isFetchingBall = false;
  bool nextBall = false;
  Ref<AudioSource> dogSound;
  bool adShow = false;  // a throw was asked for and the dog is not back yet
  int count = 0;        // throws since the last ad throw

  // The ball-throw button.
  void ballThrowing();

  static void registerOperations(OperationRegistry& ops);

 protected:
  void enabled() override;
  void physicsStep() override;

 private:
  void followStep(float dt);
  void fetchStep(float dt);
  void returnStep(float dt);
  void setPose(bool running, bool walking);
  Routine throwBall(float lead);
};

}  // namespace cd
