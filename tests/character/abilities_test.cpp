// The super punch and the sprint on the gameplay scene's character.
#include "character/abilities.h"

#include <gtest/gtest.h>

#include "character/gameplay_run.h"
#include "platform/packages/camera_effects.h"
#include "platform/packages/character.h"
#include "platform/packages/traffic.h"

namespace cd {
namespace {

constexpr const char* kPunch = "HUD/CharacterCanvas/PunchBtn";
constexpr const char* kSprint = "HUD/CharacterCanvas/SprintBtn";

class AbilitiesTest : public testing::GameplayRun {
 protected:
  void SetUp() override {
    start();
    stepAwayFromTheCar();
    punch = character().component<SuperPunch>();
    sprint = character().component<FastRun>();
    ASSERT_TRUE(punch && sprint);
  }
  Button& punchButton() { return *at(kPunch).component<Button>(); }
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
  seconds(0.9);
  EXPECT_FALSE(punch->isCooldown);  // still the ad's second
  seconds(0.2);
  EXPECT_TRUE(punch->isCooldown);
  seconds(5.6);  // the ad's three seconds hold the game, and the cooldown with it
  EXPECT_FALSE(punch->isCooldown);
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
  for (TrafficCar* c : traffic->cars())
    if (c->sceneObject().activeInScene()) car = c;
  ASSERT_NE(car, nullptr);
  // Beside the car, on its left: the blast pushes it to its right and up.
  Vector3 side = car->transform().right();
  Vector3 at = car->transform().position() - side * 3.f;
  character().transform().setPosition({at.x, 0, at.z});
  punch->SpawnEffect();
  EXPECT_TRUE(car->knockedOut());
  seconds(0.05);
  Vector3 v = car->body()->velocity();
  EXPECT_GT(Vector3::dot(v, side), 0.1f);
  EXPECT_GT(v.y, 0.1f);
  EXPECT_NE(world->find("PunchImpact"), nullptr);
}

TEST_F(AbilitiesTest, AnInterruptedPunchLeavesTheButtonReadyWhenTheCharacterComesBack) {
  press(kPunch);
  seconds(0.5);
  character().setActive(false);  // into a vehicle
  seconds(3);
  character().setActive(true);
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
  EXPECT_NEAR(moved.x, sprint->RunningSpeed, 1.5f);
  EXPECT_NEAR(moved.z, 0, 0.5f);
  EXPECT_NEAR(sprint->currentStamina, 90, 0.5f);
}

TEST_F(AbilitiesTest, AnObstacleWithinThreeUnitsAheadKeepsTheSprintOff) {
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
