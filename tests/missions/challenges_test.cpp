// Drift and stunt courses, the loading panel and countdown, water, speed traps and gold pieces,
// in the real gameplay scene.
#include "missions/challenges.h"

#include <gtest/gtest.h>

#include "missions/hunting_mode_manager.h"
#include "platform/packages/camera_effects.h"
#include "platform/presentation.h"
#include "missions/mission_fixture.h"
#include "missions/mission_manager.h"
#include "platform/packages/traffic.h"
#include "world/vehicle_utilities.h"

namespace cd {
namespace {

namespace C = challenge_layout;

// Takes the car through a challenge in the order the game does: into the start volume, past the
// offer, through the loading panel and countdown, and along the course. A fatal assertion in a
// helper returns from that helper alone, so the test goes on after it.
class ChallengeTest : public GameplaySceneTest {
 protected:
  // Drives the car slowly into a start volume from the west and lets the offer run out.
  void offerAndAccept(Vector3 startVolume) {
    // Six metres west at 8 m/s is 0.75 s of driving, well inside the 120 frames allowed. An offer
    // left alone counts as accepted: the call panel goes and the loading panel must follow.
    driveFrom(startVolume + Vector3{-6, -0.8f, 0}, 90);
    car().component<Body>()->setVelocity({8, 0, 0});
    for (int i = 0; i < 120 && !shown("HUD/ChallengeCanvas/ChallengeCall"); ++i) world.frame();
    ASSERT_TRUE(shown("HUD/ChallengeCanvas/ChallengeCall"));
    for (int i = 0; i < 60 * 30 && shown("HUD/ChallengeCanvas/ChallengeCall"); ++i) world.frame();
    ASSERT_TRUE(shown("HUD/ChallengeCanvas/MissionLoading"));
  }
  // The loading panel (4 s) and the countdown (6.7 s).
  void throughCountdown() { seconds(4.2 + 6.8); }
  void driveUntil(const std::string& shownPath, double limit) {
    carController().inputs.throttleInput = 1;
    for (int i = 0; i < 60 * limit && !shown(shownPath); ++i) world.frame();
    carController().inputs.throttleInput = 0;
    ASSERT_TRUE(shown(shownPath)) << shownPath;
  }
  float distanceTo(const std::string& path) {
    return Vector3::distance(car().transform().position(), at(path).transform().position());
  }
  // A stand-in for the player's motorbike: layer 8, the marker, and a body to report with.
  SceneObject& bikeAt(Vector3 p) {
    SceneObject& bike = world.createObject("TestBike");
    bike.setLayer(layers::PlayerBike);
    bike.attach<waterEffect>();
    bike.attach<Body>().useGravity = false;
    bike.attach<BoxCollider>().size = {0.6f, 1.1f, 2.1f};
    // The bike spends a frame 20 m above the place so that its components are running before it
    // meets the volume; the move down is then an entry. Without gravity it stays where it is put.
    // The world owns it.
    bike.transform().setPosition(p + Vector3{0, 20, 0});
    world.frame();
    bike.transform().setPosition(p);
    return bike;
  }
};

TEST_F(ChallengeTest, DriftCourseFromEntryToCompletionShowsItsTotalsThenZeroesThem) {
  start();
  offerAndAccept(C::kDriftStart1);
  // From here on the course counts: wheels spinning against the hold already score as a drift.
  int before = coins();
  EXPECT_LT(distanceTo("Challenges/DriftCourse1/Spawn"), 1.f);
  EXPECT_TRUE(shown("Challenges/DriftCourse1"));
  EXPECT_FALSE(shown("Challenges/StuntCourse1Start"));
  EXPECT_FALSE(gm->trafficContainer && gm->trafficContainer->activeInScene());
  // The default is the opposite of what is expected, here 0 and after the course 1, so a missing
  // key fails both checks.
  EXPECT_EQ(world.prefs().getInt("driftMode", 0), 1);
  EXPECT_TRUE(carController().drifting);
  EXPECT_TRUE(gm->driftLevel);
  // The car waits while the bar fills and the count runs.
  seconds(4.2);
  EXPECT_TRUE(gm->timerStart);
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/Countdown/Count3"));
  // Full throttle against the hold: 0.2 s left over from the panel and 5.5 s make 5.7 s, short of
  // the 6 s for which the countdown keeps the car at the spawn.
  carController().inputs.throttleInput = 1;
  seconds(5.5);
  EXPECT_LT(distanceTo("Challenges/DriftCourse1/Spawn"), 1.f);
  // With the held three seconds taken off, 0.2 + 5.5 + 1.3 = 7.0 s of countdown have passed,
  // beyond the 6.7 s at which the skip button comes.
  seconds(4.3);  // the loading bar's interstitial holds the game for three seconds
  EXPECT_TRUE(shown("HUD/CarCanvas/Skip"));
  driveUntil("HUD/ChallengeCanvas/LevelComplete", 30);
  // The course's drifts paid into the wallet as they ended; the panel adds them up.
  int paid = coins() - before;
  // A course without a paid drift would match the label with 0, so a payment is required first.
  EXPECT_GT(paid, 0);
  EXPECT_EQ(text("HUD/ChallengeCanvas/LevelComplete/Drift/Coins"), std::to_string(paid));
  EXPECT_NE(text("HUD/ChallengeCanvas/LevelComplete/Drift/Points"), "0");
  EXPECT_EQ(count("DriftLevel_Completed"), 1);
  EXPECT_EQ(gm->coinsGet, 0);
  EXPECT_EQ(gm->pointsGet, 0);
  EXPECT_FALSE(gm->driftLevel);
  EXPECT_FALSE(gm->timerStart);
  EXPECT_EQ(world.prefs().getInt("driftMode", 1), 0);
  EXPECT_FALSE(carController().drifting);
  EXPECT_TRUE(shown("Challenges/DriftCourse1Start"));
  EXPECT_FALSE(shown("Challenges/DriftCourse1"));
  press("HUD/ChallengeCanvas/LevelComplete/Continue");
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/LevelComplete"));
  EXPECT_FLOAT_EQ(car().component<Body>()->drag, 0.01f);
}

TEST_F(ChallengeTest, StuntCourseCountsItsCoinBarsAndTheFinishBarCompletesItThreeSecondsLater) {
  start();
  offerAndAccept(C::kStuntStart1);
  EXPECT_EQ(gm->skipFunction.get(), &at("Challenges/StuntCourse1Start"));
  EXPECT_LT(distanceTo("Challenges/StuntCourse1/Spawn"), 1.f);
  EXPECT_TRUE(shown("Challenges/DriftCourse1Start") == false);
  throughCountdown();
  driveUntil("HUD/ChallengeCanvas/LevelComplete", 40);
  EXPECT_EQ(gm->stuntLevelsCoins, 15);
  EXPECT_EQ(gm->stuntLevelsPoints, 6);
  EXPECT_EQ(text("HUD/ChallengeCanvas/LevelComplete/Stunt/Coins"), "15");
  EXPECT_EQ(count("StuntLevel_Completed"), 1);
  // The panel is up while the course still stands; the course goes and the start volumes return
  // within the next 3.1 s.
  EXPECT_TRUE(shown("Challenges/StuntCourse1"));
  seconds(3.1);
  EXPECT_FALSE(shown("Challenges/StuntCourse1"));
  EXPECT_TRUE(shown("Challenges/StuntCourse1Start"));
  EXPECT_TRUE(shown("Challenges/DriftCourse1Start"));
}

TEST_F(ChallengeTest, SkippingAStuntCourseCompletesItAndPutsTheCarAtItsFinish) {
  start();
  offerAndAccept(C::kStuntStart2);
  throughCountdown();
  // Called directly, with no frame before the checks: a skip clears the course and moves the car
  // at once, unlike a finish, after which the course stands for a while.
  gm->levelSkip();
  EXPECT_EQ(count("Level_Skipped"), 1);
  EXPECT_EQ(count("StuntLevel_Completed"), 1);
  EXPECT_FALSE(shown("Challenges/StuntCourse2"));
  EXPECT_FALSE(shown("HUD/CarCanvas/Skip"));
  EXPECT_LT(distanceTo("Challenges/StuntCourse2/FinishPoint"), 1.f);
}

TEST_F(ChallengeTest, StuntOffersWaitForStoryMissionsAndHuntingMode) {
  start();
  MissionManager::instance(world)->inMission = true;
  driveFrom(C::kStuntStart1 + Vector3{-6, -0.8f, 0}, 90);
  car().component<Body>()->setVelocity({8, 0, 0});
  // The car needs 0.75 s to reach the volume, so after 1.5 s the missing panel means a refusal and
  // not a late arrival.
  seconds(1.5);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/ChallengeCall"));
  EXPECT_FLOAT_EQ(world.time().timeScale, 1);

  MissionManager::instance(world)->inMission = false;
  world.createObject("Hunting").attach<HuntingModeManager>().inHuntingMode = true;
  world.frame();
  driveFrom(C::kStuntStart1 + Vector3{-6, -0.8f, 0}, 90);
  car().component<Body>()->setVelocity({8, 0, 0});
  seconds(1.5);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/ChallengeCall"));
}

TEST_F(ChallengeTest, TheMotorbikeOnlyGetsTheNotACarNotice) {
  start();
  for (const char* start : {"Challenges/DriftCourse1Start", "Challenges/StuntCourse1Start", "MegaRamps/MegaRamp1Entrance"}) {
    SceneObject& bike = bikeAt(at(start).transform().position());
    seconds(0.1);
    EXPECT_TRUE(shown("HUD/ChallengeCanvas/NotCar")) << start;
    EXPECT_FALSE(shown("HUD/ChallengeCanvas/ChallengeCall")) << start;
    EXPECT_FALSE(gm->driftLevel) << start;
    world.destroy(bike);
    // The notice has to be gone before the next start volume is tried, or an old one would pass
    // for new.
    seconds(2.1);
    EXPECT_FALSE(shown("HUD/ChallengeCanvas/NotCar"));
  }
}

TEST_F(ChallengeTest, SpeedTrapCongratulatesFromItsSpeedOnAndTellsTheTruncatedSpeedBelowIt) {
  start();
  driveFrom({200, 0.9f, 120}, 0);
  auto& trap = *at("SpeedTraps/Car").component<cameraDetector>();
  Collider& carCollider = *car().component<Collider>();
  // Dividing km/h by 3.6 gives m/s. The trap is triggered by hand with no frame in between, so the
  // speed it reads is the one just set; 119.9 then reads 119, where rounding would give 120.
  car().component<Body>()->setVelocity({0, 0, 119.9f / 3.6f});
  trap.triggerEntered(carCollider);
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/SpeedCheck"));
  EXPECT_EQ(text("HUD/ChallengeCanvas/SpeedCheck/Text"), "Too Low Speed Captured: 119 km/h");
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/SpeedAchieved"));
  EXPECT_FLOAT_EQ(world.time().timeScale, 1);
  car().component<Body>()->setVelocity({0, 0, 120.f / 3.6f});
  trap.triggerEntered(carCollider);
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/SpeedAchieved"));
  EXPECT_EQ(text("HUD/ChallengeCanvas/SpeedAchieved/Text"),
            "Congratulations! You've captured an incredible speed of: <color=#00FF00>120 km/h</color>");
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.2f);
  press("HUD/ChallengeCanvas/SpeedAchieved/Close");
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/SpeedAchieved"));
  EXPECT_FLOAT_EQ(world.time().timeScale, 1);
}

TEST_F(ChallengeTest, DrivingThroughTheSpeedTrapMeasuresTheCar) {
  start();
  // Starts 60 m short of the trap on the z axis and drives at it. Either panel ends the loop, so a
  // car that did reach 120 fails the check below instead of running out the 20 s.
  driveFrom(C::kCarTrap + Vector3{0, -1.1f, -60}, 0);
  carController().inputs.throttleInput = 1;
  for (int i = 0; i < 60 * 20 && !shown("HUD/ChallengeCanvas/SpeedCheck") && !shown("HUD/ChallengeCanvas/SpeedAchieved");
       ++i)
    world.frame();
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/SpeedCheck"));  // 60 m is too short to reach 120
  EXPECT_NE(text("HUD/ChallengeCanvas/SpeedCheck/Text").find("Too Low Speed Captured: "), std::string::npos);
}

TEST_F(ChallengeTest, AGoldPieceCountsOnceAndTheSecondOfFiveReadsTwoOfFive) {
  start();
  driveFrom({200, 0.9f, 0}, 0);
  Collider& carCollider = *car().component<Collider>();
  auto& first = *at("Gold/Piece1").component<getGold>();
  first.triggerEntered(carCollider);
  // The second entry of the same piece changes nothing: the text stays at 1/5, and the sound below
  // has played twice for three entries.
  first.triggerEntered(carCollider);
  EXPECT_EQ(text("HUD/ChallengeCanvas/Gold/Text"), "Gold Found  1/5");
  at("Gold/Piece2").component<getGold>()->triggerEntered(carCollider);
  EXPECT_EQ(text("HUD/ChallengeCanvas/Gold/Text"), "Gold Found  2/5");
  EXPECT_EQ(gm->gold.goldGet, 2);
  EXPECT_FALSE(at("Gold/Piece2").active());
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/Gold/Double"));
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/Gold/Particles"));
  EXPECT_EQ(at("Gold/CoinSound").component<AudioSource>()->playCount("coin_pickup"), 2);
}

TEST_F(ChallengeTest, AWatchedAdDoublesAGoldFindWhileTheOfferIsUp) {
  start();
  driveFrom({200, 0.9f, 0}, 0);
  at("Gold/Piece3").component<getGold>()->triggerEntered(*car().component<Collider>());
  press("HUD/ChallengeCanvas/Gold/Double");
  // The reward arrives some time after the press, when the ad has played; the loop waits for its
  // event for up to 15 s.
  for (int i = 0; i < 60 * 15 && count("GoldGetDouble_OnRewardVideo") == 0; ++i) world.frame();
  EXPECT_EQ(count("GoldGetDouble_OnRewardVideo"), 1);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/Gold/Double"));
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/Gold/Doubled"));
}

TEST_F(ChallengeTest, TheGoldDoublingOfferGoesAfterFiveSeconds) {
  start();
  driveFrom({200, 0.9f, 0}, 0);
  at("Gold/Piece4").component<getGold>()->triggerEntered(*car().component<Collider>());
  seconds(4.8);
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/Gold/Double"));
  seconds(0.4);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/Gold/Double"));
}

TEST_F(ChallengeTest, DrivingIntoWaterFailsTheCourseAndShowsTheFailedPanelThreeSecondsLater) {
  start();
  driveFrom({-120, 3, -150}, 0);
  carController().inputs.throttleInput = 1;
  for (int i = 0; i < 60 * 10 && !gm->levelFailed; ++i) world.frame();
  ASSERT_TRUE(gm->levelFailed);
  carController().inputs.throttleInput = 0;
  EXPECT_TRUE(gm->_inWaterEffect.torq_Camera_WaterEffect->isEnabled());
  // Counted from the failure, 2.9 s and 3.1 s lie on either side of the 3 s delay; the water
  // effect is on at the failure and off once the panel is up.
  seconds(2.9);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/Failed"));
  seconds(0.2);
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/Failed"));
  EXPECT_FALSE(shown("Character"));
  EXPECT_TRUE(shown("HUD/CarCanvas"));
  EXPECT_FALSE(gm->_inWaterEffect.torq_Camera_WaterEffect->isEnabled());
  EXPECT_FALSE(shown("HUD/CarCanvas/Air"));
}

TEST_F(ChallengeTest, TheLoadingPanelShownASecondTimeCompletesOnItsFirstFrame) {
  start();
  SceneObject& panel = at("HUD/ChallengeCanvas/MissionLoading");
  panel.setActive(true);
  // The bar takes 4 s, so 85 % is at 3.4 s: 3.3 s is before it, 3.5 s after it, and 4.1 s past the
  // end.
  seconds(3.3);
  EXPECT_TRUE(panel.active());
  EXPECT_EQ(world.prefs().getInt("loadInterstitialAD", 0), 0);
  seconds(0.2);  // past 85 %
  EXPECT_EQ(world.prefs().getInt("loadInterstitialAD", 0), 5);
  seconds(0.6);
  EXPECT_FALSE(panel.active());
  EXPECT_TRUE(gm->timerStart);
  // Reset by hand so that the second showing has to set it again. A bar that began from empty
  // would need another 4 s, so being gone after one frame shows that it was still full.
  gm->timerStart = false;
  panel.setActive(true);
  world.frame();
  EXPECT_FALSE(panel.active());
  EXPECT_TRUE(gm->timerStart);
}

TEST_F(ChallengeTest, CountdownHoldsTheCarForSixSecondsOfRealTimeThenShowsTheSkipButton) {
  start();
  driveFrom({200, 0.9f, 0}, 0);
  auto& intro = *at("HUD/ChallengeCanvas/Countdown").component<StartView>();
  world.pace().closeAll();
  // Six real seconds are three game seconds at this pace, so a countdown on game time would still
  // be holding the car when the release is checked.
  world.pace().open({"half speed", 0.5f});  // real seconds, not game seconds
  intro.call();
  world.frame();
  EXPECT_FALSE(shown("TorqCamera"));
  EXPECT_EQ(at("HUD/CarCanvas").transform().localScale(), Vector3(0, 0, 0));
  Freeze held = car().component<Body>()->constraints;
  // Height stays free, so the car can still settle on its wheels while it cannot drive off or
  // turn.
  EXPECT_TRUE(held.positionX && held.positionZ && held.rotationY && !held.positionY);
  seconds(6.0);
  EXPECT_TRUE(car().component<Body>()->constraints->positionX);
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/Countdown/Count1"));
  // 6.2 s is past the release but short of the 6.7 s for the skip button, which the further 0.6 s
  // reaches.
  seconds(0.2);
  EXPECT_FALSE(car().component<Body>()->constraints->positionX);
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/Countdown/CountGo"));
  EXPECT_TRUE(shown("TorqCamera"));
  EXPECT_FALSE(shown("HUD/CarCanvas/Skip"));
  seconds(0.6);
  EXPECT_TRUE(shown("HUD/CarCanvas/Skip"));
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/Countdown/CountGo"));
}

}  // namespace
}  // namespace cd
