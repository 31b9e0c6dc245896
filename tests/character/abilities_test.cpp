// The super punch and the sprint on the gameplay scene's character.
#include "character/abilities.h"

#include <gtest/gtest.h>

#include "character/gameplay_run.h"
#include "platform/packages/camera_effects.h"
#include "platform/packages/character.h"
#include "platform/packages/traffic.h"
#include "platform/ui.h"

namespace cd {
namespace {

// Checks the punch and the sprint on a running gameplay scene, partly through their buttons and
// partly by calling or setting the components directly. The fixture starts the scene, moves the
// character away from the car and fetches both components. Tests then advance the world by fixed
// times and compare flags, stamina, camera states and HUD objects. The timings build on one
// another, so changing one wait shifts the later checks in that test.
constexpr const char* kPunch = "HUD/CharacterCanvas/PunchBtn";
constexpr const char* kSprint = "HUD/CharacterCanvas/SprintBtn";

class AbilitiesTest : public testing::GameplayRun {
 protected:
  void SetUp() override {
    // This must come first, because it creates the world and sets the manager through which
    // character() finds its object.
    start();
    stepAwayFromTheCar();
    punch = character().component<SuperPunch>();
    sprint = character().component<FastRun>();
    // A fatal failure in SetUp keeps the test body from running, so the tests use both pointers
    // without checking them.
    ASSERT_TRUE(punch && sprint);
  }
  Button& punchButton() { return *at(kPunch).component<Button>(); }
  // Sends the two halves of a press separately, because the sprint depends on how long the button
  // is held.
  void holdSprint(bool down) {
    Button& b = *at(kSprint).component<Button>();
    down ? b.pointerDown() : b.pointerUp();
  }

  SuperPunch* punch = nullptr;
  FastRun* sprint = nullptr;
};

TEST_F(AbilitiesTest, PunchesAlternatePlainAndWithAnAdThatComesASecondFirst) {
  ASSERT_TRUE(press(kPunch));
  EXPECT_EQ(interstitialRequests(), 0);
  seconds(0.1);
  EXPECT_TRUE(punch->isCooldown);
  EXPECT_FALSE(punchButton().interactable());
  EXPECT_EQ(punchButton().component<Image>()->color(), Color(1, 0, 0, 1));
  EXPECT_EQ(character().component<ThirdPersonController>()->camera->currentStateName(), "SuperPunch");
  seconds(2.5);
  EXPECT_FALSE(punch->isCooldown);
  EXPECT_TRUE(punchButton().interactable());
  EXPECT_TRUE(shown(std::string(kPunch) + "/AdText"));  // the next one brings an ad

  ASSERT_TRUE(press(kPunch));
  EXPECT_EQ(interstitialRequests(), 1);
  EXPECT_FALSE(shown(std::string(kPunch) + "/AdText"));
  Animation& animator = *punch->playerAnimator;
  const double requested = world->time().gameTime;
  seconds(0.9);
  // The ad's second: no punch yet, and the button already blocked, for 3.5 s in all.
  EXPECT_FALSE(animator.isPlaying("SuperPunch"));
  EXPECT_TRUE(punch->isCooldown);
  EXPECT_FALSE(punchButton().interactable());
  EXPECT_FALSE(press(kPunch));
  // Blocked from the request to the punch's end: 3.5 s of game time (the ad's three seconds hold
  // the game, and the cooldown with it), the punch itself after the first of them.
  double punchedAt = -1;
  for (int frame = 0; frame < 10 * 60 && punch->isCooldown; ++frame) {
    EXPECT_FALSE(punchButton().interactable());
    if (punchedAt < 0 && animator.isPlaying("SuperPunch")) punchedAt = world->time().gameTime;
    world->frame();
  }
  EXPECT_NEAR(punchedAt - requested, 1.0, 0.05);
  EXPECT_NEAR(world->time().gameTime - requested, 3.5, 0.05);
  EXPECT_FALSE(punch->isCooldown);
  EXPECT_TRUE(punchButton().interactable());
  EXPECT_FALSE(shown(std::string(kPunch) + "/AdText"));

  ASSERT_TRUE(press(kPunch));
  EXPECT_EQ(interstitialRequests(), 1);
  EXPECT_EQ(punch->PowerCounter, 1);
}

TEST_F(AbilitiesTest, APressDuringTheCooldownDoesNothingAndDoesNotCount) {
  press(kPunch);
  seconds(0.5);
  punch->PerformSuperPunch();  // the button is not interactable; the operation itself must hold too
  EXPECT_EQ(punch->PowerCounter, 1);
  seconds(2.2);
  press(kPunch);
  EXPECT_EQ(interstitialRequests(), 1);  // this is the second punch
}

TEST_F(AbilitiesTest, TheImpactThrowsNearbyTrafficOutOfItsLaneAwayAndUp) {
  seconds(3);  // traffic has started
  auto* traffic = world->findFirst<TrafficSpawner>();
  ASSERT_NE(traffic, nullptr);
  ASSERT_FALSE(traffic->cars().empty());
  TrafficCar* car = nullptr;
  // Keeps the last active car in the list. Inactive ones are skipped, since the blast is to be
  // checked on a car that is in the scene.
  for (TrafficCar* c : traffic->cars())
    if (c->sceneObject().activeInScene()) car = c;
  ASSERT_NE(car, nullptr);
  // Beside the car, on its left: the blast pushes it to its right and up.
  Vector3 side = car->transform().right();
  Vector3 at = car->transform().position() - side * 3.f;
  // Height is set to 0 rather than taken from the car, so the character stands at ground level
  // beside it.
  character().transform().setPosition({at.x, 0, at.z});
  // Calls the impact directly, leaving out the button.
  punch->SpawnEffect();
  EXPECT_TRUE(car->knockedOut());
  seconds(0.05);
  Vector3 v = car->body()->velocity();
  // The character stands on the negative end of `side`, so a positive product means the car is
  // moving away from it.
  EXPECT_GT(Vector3::dot(v, side), 0.1f);
  EXPECT_GT(v.y, 0.1f);
  EXPECT_NE(world->find("PunchImpact"), nullptr);
}

// Played to the impact frame: the button, the punch clip, and at 0.5 s into it the effect and the
// blast, on a traffic car standing 3 m away.
TEST_F(AbilitiesTest, APressedPunchThrowsTrafficWithinFiveMetresAtItsImpactFrame) {
  seconds(3);  // traffic has started
  auto* traffic = world->findFirst<TrafficSpawner>();
  ASSERT_NE(traffic, nullptr);
  TrafficCar* car = nullptr;
  for (TrafficCar* c : traffic->cars())
    if (c->sceneObject().activeInScene()) car = c;
  ASSERT_NE(car, nullptr);
  car->cruiseSpeed = 0;
  seconds(3);
  ASSERT_LT(car->currentSpeed(), 0.01f);
  Vector3 side = car->transform().right();
  Vector3 at = car->transform().position() - side * 3.f;
  place(character(), {at.x, 0, at.z});
  seconds(0.1);
  ASSERT_TRUE(press(kPunch));
  seconds(0.4);
  EXPECT_FALSE(car->knockedOut());
  EXPECT_EQ(world->find("PunchImpact"), nullptr);
  seconds(0.15);
  EXPECT_TRUE(car->knockedOut());
  EXPECT_NE(world->find("PunchImpact"), nullptr);
  Vector3 v = car->body()->velocity();
  EXPECT_GT(Vector3::dot(v, side), 0.1f);
  EXPECT_GT(v.y, 0.1f);
}

// The backflip brings an animation of its own to the character: the punch, the sprint and the
// dog's throw each drive the character's animator, the one with their clips.
TEST_F(AbilitiesTest, EachAbilityDrivesTheCharactersOwnAnimator) {
  Animation* animator = nullptr;
  Animation* backflip = nullptr;
  for (const auto& c : character().components())
    if (auto* a = dynamic_cast<Animation*>(c.get())) (a->hasClip("BackFlip") ? backflip : animator) = a;
  ASSERT_TRUE(animator && backflip);
  EXPECT_EQ(punch->playerAnimator.get(), animator);
  EXPECT_EQ(sprint->playerAnim.get(), animator);
  holdSprint(true);
  seconds(0.1);
  EXPECT_TRUE(animator->getBool("FastRun"));
  EXPECT_TRUE(animator->getBool("IsSprinting"));
  EXPECT_FALSE(backflip->getBool("FastRun"));
  holdSprint(false);
  EXPECT_FALSE(animator->getBool("FastRun"));
  ASSERT_TRUE(press("HUD/CharacterCanvas/BallThrowBtn"));
  seconds(0.1);
  EXPECT_TRUE(animator->isPlaying("BallThrow"));
  EXPECT_FALSE(backflip->getTrigger("BallThrow"));
}

TEST_F(AbilitiesTest, AnInterruptedPunchLeavesTheButtonReadyWhenTheCharacterComesBack) {
  press(kPunch);
  seconds(0.5);
  character().setActive(false);  // into a vehicle
  seconds(3);
  character().setActive(true);
  // No frame runs between the reactivation and these checks, so the state must already be clear
  // when the character returns.
  EXPECT_FALSE(punch->isCooldown);
  EXPECT_TRUE(punchButton().interactable());
}

TEST_F(AbilitiesTest, FromFullStaminaTheSprintStopsAfterTenSeconds) {
  holdSprint(true);
  seconds(0.1);
  ASSERT_TRUE(sprint->isRunning);
  EXPECT_TRUE(shown("Character/Wind"));
  EXPECT_TRUE(sprint->blurEffect->isEnabled());
  EXPECT_EQ(sprint->striderCamera->currentStateName(), "FastRun");
  seconds(9.7);
  EXPECT_TRUE(sprint->isRunning);
  // After 9.8 s at 10 stamina per second, 2 of 100 remain, a fill of 0.02. The next 0.3 s passes
  // the ten-second mark and empties the bar.
  EXPECT_NEAR(at(std::string(kSprint) + "/Stamina").component<Image>()->fillAmount(), 0.02f, 0.02f);
  seconds(0.3);
  EXPECT_FALSE(sprint->isRunning);
  EXPECT_EQ(sprint->currentStamina, 0);
  EXPECT_TRUE(shown(std::string(kSprint) + "/ADText"));
  EXPECT_FALSE(shown("Character/Wind"));
  EXPECT_FALSE(sprint->blurEffect->isEnabled());
  holdSprint(false);
}

TEST_F(AbilitiesTest, SprintingMovesTheCharacterAlongTheCameraHeading) {
  sprint->striderCamera->setYaw(90);
  seconds(0.1);
  Vector3 before = character().transform().position();
  holdSprint(true);
  seconds(1);
  holdSprint(false);
  Vector3 moved = character().transform().position() - before;
  // The sprint lasts one second, so the distance covered should be close to the speed itself. Yaw
  // 90 points the heading along x, which leaves z near 0, and the stamina spent is 10.
  EXPECT_NEAR(moved.x, sprint->RunningSpeed, 1.5f);
  EXPECT_NEAR(moved.z, 0, 0.5f);
  EXPECT_NEAR(sprint->currentStamina, 90, 0.5f);
}

TEST_F(AbilitiesTest, AnObstacleWithinThreeUnitsAheadKeepsTheSprintOff) {
  // Raised by 1.5 with a height of 3, the wall reaches from the character's own level to 3 units
  // above it.
  Vector3 p = character().transform().position() + character().transform().forward() * 2.5f + Vector3{0, 1.5f, 0};
  SceneObject& wall = world->createObject("Wall");
  wall.transform().setPosition(p);
  wall.attach<BoxCollider>().size = {4, 3, 0.3f};
  seconds(0.1);
  holdSprint(true);
  seconds(0.1);
  EXPECT_FALSE(sprint->isRunning);
  holdSprint(false);
}

// No frame is run here, so the refill, the request and the start of the sprint must all happen
// inside the pointer calls. The press that refills the bar doesn't sprint; it takes a release and
// a second press.
TEST_F(AbilitiesTest, AnEmptyBarIsRefilledForAnInterstitialAndTheNextPressSprints) {
  sprint->currentStamina = 0;
  holdSprint(true);
  EXPECT_EQ(interstitialRequests(), 1);
  EXPECT_EQ(sprint->currentStamina, 100);
  EXPECT_FALSE(sprint->isRunning);
  holdSprint(false);
  holdSprint(true);
  EXPECT_TRUE(sprint->isRunning);
  EXPECT_EQ(interstitialRequests(), 1);
  holdSprint(false);
  EXPECT_FALSE(sprint->isRunning);
}

}  // namespace
}  // namespace cd
