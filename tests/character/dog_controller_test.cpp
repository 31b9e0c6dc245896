// The dog on the gameplay scene: following, fetching and the ad before every third throw.
#include "character/dog_controller.h"

#include <gtest/gtest.h>

#include "character/gameplay_run.h"
#include "platform/packages/character.h"

namespace cd {
namespace {

// Checks the dog's throws, poses and following on a running gameplay scene. A throw starts from
// the button or a direct call; untilThrown then steps frames until the ball exists, and untilBack
// steps until adShow clears. Tests that throw again go through both waits first, because a request
// made while the dog is out is ignored.
constexpr const char* kThrow = "HUD/CharacterCanvas/BallThrowBtn";

class DogTest : public testing::GameplayRun {
 protected:
  void SetUp() override {
    start();
    stepAwayFromTheCar();
    dog = gm->_dogController.get();
    ASSERT_NE(dog, nullptr);
  }
  // Seconds until the ball is out (the throw routine's end), at most `limit`.
  double untilThrown(double limit) {
    // The ball is checked before each step, so one that is already out gives 0. Frames are turned
    // into seconds at 60 per second, and -1 reports that the limit ran out.
    for (int f = 0; f < limit * 60; ++f) {
      if (dog->ball) return f / 60.0;
      world->frames(1);
    }
    return -1;
  }
  void untilBack() {
    // Gives up silently after 1200 frames, or 20 seconds, so a caller that depends on the return
    // must check adShow itself.
    for (int f = 0; f < 60 * 20 && dog->adShow; ++f) world->frames(1);
  }

  dogController* dog = nullptr;
};

TEST_F(DogTest, TheFirstTwoThrowsComeAtOnceAndTheThirdAfterAnInterstitialAndASecond) {
  struct Throw {
    double after;
    int ads;
  } throws[] = {{0.65, 0}, {0.65, 0}, {4.65, 1}};  // the ad's three seconds hold the game
  int collected = 0;
  for (const Throw& t : throws) {
    ASSERT_TRUE(press(kThrow));
    EXPECT_EQ(interstitialRequests(), t.ads);
    double out = untilThrown(6);
    EXPECT_NEAR(out, t.after, 0.05);
    EXPECT_TRUE(dog->isFetchingBall);
    untilBack();
    EXPECT_FALSE(dog->adShow);
    EXPECT_TRUE(dog->isFollowingPlayer);
    EXPECT_FALSE(dog->ball);
    EXPECT_EQ(events("Dog_Collect_Ball"), ++collected);
  }
  EXPECT_EQ(dog->count, 0);
}

TEST_F(DogTest, AThrowRequestWhileTheDogIsOutDoesNothingAndDoesNotCount) {
  press(kThrow);
  untilThrown(2);
  ASSERT_TRUE(dog->isFetchingBall);
  // Called directly so that the refusal is tested in the operation itself, whatever state the
  // button is in.
  dog->ballThrowing();
  EXPECT_EQ(dog->count, 1);
  untilBack();
  dog->ballThrowing();
  EXPECT_EQ(dog->count, 2);
  EXPECT_EQ(interstitialRequests(), 0);
}

TEST_F(DogTest, ThePlayersSpeedPicksTheDogsPose) {
  struct Case {
    float speed;
    // A speed of 0.05 still counts as standing and 0.5 as walking, while exactly 1 gives neither
    // pose.
    bool running, walking;
  } cases[] = {{0.f, false, false}, {0.05f, false, false}, {0.5f, false, true}, {1.f, false, false}, {3.f, true, false}};
  auto* animator = dog->dogAnimator.get();
  auto* body = character().component<Body>();
  for (const Case& c : cases) {
    // The character's own movement would damp the speed: give it no grip on the ground for a step.
    character().component<ThirdPersonController>()->setEnabled(false);
    body->setUseGravity(false);
    body->setVelocity({c.speed, 0, 0});
    world->frames(1);
    // Set again so that anything the first frame did to the speed can't affect the pose that is
    // read.
    body->setVelocity({c.speed, 0, 0});
    world->frames(1);
    EXPECT_EQ(animator->getBool("IsRunning"), c.running) << c.speed;
    EXPECT_EQ(animator->getBool("IsWalking"), c.walking) << c.speed;
  }
}

TEST_F(DogTest, ReEnablingTheDogWhileABallIsOutDestroysItAndFollowsAgain) {
  press(kThrow);
  untilThrown(2);
  // A separate reference, so the ball's destruction can be seen whatever happens to the dog's own
  // field.
  Ref<SceneObject> ball = dog->ball;
  ASSERT_TRUE(ball);
  dog->sceneObject().setActive(false);
  dog->sceneObject().setActive(true);
  seconds(0.1);
  EXPECT_FALSE(ball);
  EXPECT_TRUE(dog->isFollowingPlayer);
  EXPECT_FALSE(dog->isFetchingBall);
  EXPECT_TRUE(dog->adShow);  // kept: only the controller's switches clear it
  gm->characterControllerActiveStart();
  EXPECT_FALSE(dog->adShow);
}

TEST_F(DogTest, FollowingEasesTheDogToThePlayersRightAndAhead) {
  seconds(3);
  Transform& p = character().transform();
  Vector3 expected = p.position() + p.forward() * 2.f + p.right() * 2.f + Vector3{0, 1, 0};
  EXPECT_LT(Vector3::distance(dog->transform().position(), expected), 0.05f);
}

}  // namespace
}  // namespace cd
