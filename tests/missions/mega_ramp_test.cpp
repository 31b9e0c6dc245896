// Mega-ramp courses in the real gameplay scene.
#include "missions/mega_ramp.h"

#include <gtest/gtest.h>

#include "missions/challenges.h"
#include "missions/mission_fixture.h"
#include "missions/mission_manager.h"
#include "platform/presentation.h"

namespace cd {
namespace {

namespace C = challenge_layout;

class MegaRampTest : public GameplaySceneTest {
 protected:
  // Rolls the car in from 6 units before the entrance, at 8 along x, so that it enters the offer's
  // trigger by moving. The call is then left unanswered: it closes itself within the ten seconds
  // allowed, and that accepts the course. A test that needs another answer cannot use this helper.
  void startCourse(Vector3 entrance) {
    start();
    mega = megaStuntManager::instance(world);
    ASSERT_NE(mega, nullptr);
    driveFrom(entrance + Vector3{-6, -0.8f, 0}, 90);
    car().component<Body>()->setVelocity({8, 0, 0});
    for (int i = 0; i < 120 && !shown("HUD/ChallengeCanvas/ChallengeCall"); ++i) world.frame();
    ASSERT_TRUE(shown("HUD/ChallengeCanvas/ChallengeCall"));
    EXPECT_TRUE(mega->megaRampStart);  // from the entry on
    EXPECT_TRUE(shown("HUD/ChallengeCanvas/ChallengeCall/StuntIcon"));
    for (int i = 0; i < 60 * 10 && shown("HUD/ChallengeCanvas/ChallengeCall"); ++i) world.frame();
  }
  // Eleven seconds in all. The tests work the throttle or move the car only after this, because
  // the car is held in place while the countdown runs.
  void throughCountdown() { seconds(4.2 + 6.8); }
  float distanceTo(const std::string& path) {
    return Vector3::distance(car().transform().position(), at(path).transform().position());
  }
  megaStuntManager* mega = nullptr;
};

TEST_F(MegaRampTest, StartingHidesTrafficAndClutterSwitchesTheSkyAndPlacesTheCar) {
  startCourse(C::kMegaEntrance1);
  EXPECT_TRUE(shown("MegaRamps/MegaRamp1"));
  EXPECT_LT(distanceTo("MegaRamps/MegaRamp1/Start"), 1.f);
  // A missing traffic container counts as hidden traffic, so the check holds for a scene without
  // one too.
  EXPECT_FALSE(gm->trafficContainer && gm->trafficContainer->activeInScene());
  EXPECT_FALSE(shown("SpeedTraps"));
  EXPECT_FALSE(shown("Gold"));
  EXPECT_EQ(SceneLook::of(world).skybox, "sky_mega_ramp");
  EXPECT_TRUE(gm->megaRamp);
}

// Holds the throttle for up to 30 seconds and lets the course itself carry the car to the end, so
// the drag switch, the end volume and the return are tested in one run.
TEST_F(MegaRampTest, DriveTheCourseCompletesItAndReturnsTheCarThreeSecondsLater) {
  startCourse(C::kMegaEntrance1);
  throughCountdown();
  carController().inputs.throttleInput = 1;
  bool airDrag = false;
  for (int i = 0; i < 60 * 30 && !shown("HUD/ChallengeCanvas/LevelComplete"); ++i) {
    world.frame();
    // Drag is read after each frame and matched against whether the car is grounded. The value 1.5
    // belongs to the air alone, and at least one airborne frame must show it.
    float drag = car().component<Body>()->drag;
    // On the ground the drift assist of the skid marks may raise it; never to the air's.
    if (carController().isGrounded()) {
      EXPECT_NE(drag, 1.5f);
    } else if (drag == 1.5f) {
      airDrag = true;
    }
  }
  carController().inputs.throttleInput = 0;
  ASSERT_TRUE(shown("HUD/ChallengeCanvas/LevelComplete"));
  EXPECT_TRUE(airDrag);
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/LevelComplete/Stunt"));
  EXPECT_EQ(count("StuntLevel_Completed"), 1);
  // 2.9 and then 3.1 seconds after the panel appears, on either side of the three-second return.
  seconds(2.9);
  EXPECT_TRUE(shown("MegaRamps/MegaRamp1"));
  seconds(0.2);
  EXPECT_FALSE(shown("MegaRamps/MegaRamp1"));
  EXPECT_LT(distanceTo("MegaRamps/MegaRamp1Return"), 1.f);
  EXPECT_EQ(SceneLook::of(world).skybox, "sky_city_day");
  EXPECT_TRUE(shown("SpeedTraps"));
  EXPECT_FALSE(mega->megaRampStart);

  // The end volume returns the car once per run: a second completion in the same run does not.
  at("MegaRamps/MegaRamp1").setActive(true);
  // Calls the end volume directly on the course that was switched on again. The 3.5 seconds
  // outlast the return delay, so a second return would have hidden the course by then.
  at("MegaRamps/MegaRamp1/End").component<levelEndTrigger>()->levelSkip();
  seconds(3.5);
  EXPECT_TRUE(shown("MegaRamps/MegaRamp1"));
}

// The drag rule comes with the offer and goes with its refusal, as the offered challenge does.
TEST_F(MegaRampTest, RefusingTheOfferTakesTheDragRuleAway) {
  start();
  mega = megaStuntManager::instance(world);
  driveFrom(C::kMegaEntrance1 + Vector3{-6, -0.8f, 0}, 90);
  car().component<Body>()->setVelocity({8, 0, 0});
  // Stops at the first frame that shows the call, since waiting longer would accept it. The drag
  // rule is already set at that point.
  for (int i = 0; i < 120 && !shown("HUD/ChallengeCanvas/ChallengeCall"); ++i) world.frame();
  ASSERT_TRUE(mega->megaRampStart);
  EXPECT_TRUE(MissionManager::instance(world)->inChallenge);
  press("HUD/ChallengeCanvas/ChallengeCall/Decline");
  EXPECT_FALSE(mega->megaRampStart);
  EXPECT_FALSE(MissionManager::instance(world)->inChallenge);
}

TEST_F(MegaRampTest, FallingOffPutsTheCarBackAtTheStartWithANewCountdown) {
  startCourse(C::kMegaEntrance1);
  throughCountdown();
  Torq_Transport(carController(), {220, 3, -215}, Quaternion::yaw(0));  // off the side, onto the volume
  for (int i = 0; i < 120 && distanceTo("MegaRamps/MegaRamp1/Start") > 1.f; ++i) world.frame();
  EXPECT_LT(distanceTo("MegaRamps/MegaRamp1/Start"), 1.f);
  // The countdown is checked one frame after the car is back.
  world.frame();
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/Countdown/Count3"));
  // A locked x position shows that the new countdown holds the car.
  EXPECT_TRUE(car().component<Body>()->constraints->positionX);
  // Still the single first load: this course resets the car in place, without reloading the scene.
  EXPECT_EQ(scenes, (std::vector<std::string>{"GamePlay"}));
}

TEST_F(MegaRampTest, FallingOffAReloadingCourseRestartsTheSceneThroughTheLoadingScene) {
  startCourse(C::kMegaEntrance2);
  throughCountdown();
  Torq_Transport(carController(), {275, 3, -215}, Quaternion::yaw(0));
  seconds(0.5);
  // The scene to open after the loading scene is stored before the change, and the scene list
  // below ends with that same name.
  EXPECT_EQ(world.prefs().getString("fakeScene", ""), "GamePlay");
  seconds(10);
  EXPECT_EQ(scenes, (std::vector<std::string>{"GamePlay", "FakeLoading", "GamePlay"}));
}

TEST_F(MegaRampTest, TheResultPanelCourseShowsItsValuesAndItsButtonsReload) {
  startCourse(C::kMegaEntrance2);
  throughCountdown();
  carController().inputs.throttleInput = 1;
  for (int i = 0; i < 60 * 30 && !shown("HUD/PauseCanvas/MegaRampResult"); ++i) world.frame();
  ASSERT_TRUE(shown("HUD/PauseCanvas/MegaRampResult"));
  EXPECT_EQ(text("HUD/PauseCanvas/MegaRampResult/Points"), "150");
  EXPECT_EQ(text("HUD/PauseCanvas/MegaRampResult/Coins"), "100");
  // Restart takes the same route as falling off this course: through the loading scene and back
  // into gameplay.
  press("HUD/PauseCanvas/MegaRampResult/Restart");
  seconds(10);
  EXPECT_EQ(scenes, (std::vector<std::string>{"GamePlay", "FakeLoading", "GamePlay"}));
}

}  // namespace
}  // namespace cd
