// Jump and drift scoring, the challenge timer, the drift-handling toggle and the nitro refill
// display, in the real gameplay scene.
#include <gtest/gtest.h>

#include "gameplay/drift_scoring.h"
#include "gameplay/game_manager.h"
#include "missions/challenges.h"
#include "missions/mega_ramp.h"
#include "missions/mission_fixture.h"
#include "missions/mission_manager.h"
#include "platform/presentation.h"

namespace cd {
namespace {

using ScoringTest = GameplaySceneTest;

// Neither scale rises steadily. A jump score of 20 drops back to "Jump" between Good at 15.5 and
// Awesome at 25, and a drift score of exactly 27 reads "Drift" between Good at 25 and Awesome at
// 27.01. Making a comparison inclusive or strict in either function shifts one of these rows.
TEST(ScoreRatings, BoundariesArePlain) {
  struct Case {
    float score;
    const char* jump;
    const char* drift;
  };
  for (const Case& c : std::vector<Case>{{10, "Jump", "Drift"},
                                         {10.5f, "Good Jump", "Drift"},
                                         {15, "Good Jump", "Drift"},
                                         {15.5f, "Good Jump", "Good Drift"},
                                         {20, "Jump", "Good Drift"},
                                         {25, "Awesome Jump", "Good Drift"},
                                         {27, "Awesome Jump", "Drift"},
                                         {27.01f, "Awesome Jump", "Awesome Drift"}}) {
    EXPECT_STREQ(jumpRating(c.score).name, c.jump) << c.score;
    EXPECT_STREQ(driftRating(c.score).name, c.drift) << c.score;
  }
}

// A drop that keeps the car in the air a little over two seconds, moving well above 10 km/h.
TEST_F(ScoringTest, TwoSecondsAirbornePaysTenCoinsOnLandingAndTheLabelGoesOneAndAHalfSecondsLater) {
  start();
  driveFrom({200, 0.9f, 0}, 0);
  int before = coins();
  // From 22 m down to resting height is about 21 m of free fall, which at 9.81 m/s² takes sqrt(2 *
  // 21 / 9.81) = 2.07 s, inside the 2.0 to 2.2 s window asserted below. Changing the height moves
  // the flight out of the window.
  Torq_Transport(carController(), {200, 22.f, 0}, Quaternion::yaw(0));
  car().component<Body>()->setVelocity({0, 0, 12});
  int airborne = 0;
  // One frame runs before the first grounded test, because the flag may still hold its value from
  // before the teleport. The cap of 600 frames, ten seconds, turns a car that does not land into a
  // failed flight assertion instead of a hang.
  do {
    world.frame();
    ++airborne;
  } while (airborne < 600 && !carController().isGrounded());
  float flight = static_cast<float>(airborne) / 60.f;
  ASSERT_GT(flight, 2.0f);
  ASSERT_LT(flight, 2.2f);
  EXPECT_EQ(coins(), before + 10);
  EXPECT_EQ(text("HUD/CarCanvas/Air/Coins"), "+10");
  // 1.4 s and then 1.6 s after landing bracket the 1.5 s life of the label.
  seconds(1.4);
  EXPECT_TRUE(shown("HUD/CarCanvas/Air"));
  seconds(0.2);
  EXPECT_FALSE(shown("HUD/CarCanvas/Air"));
  EXPECT_FALSE(gm->isJump);
}

// Calls the skid manager directly instead of driving, so each test picks the exact intensity and
// number of calls. A fatal failure in SetUp keeps the test body from running, so the bodies can
// use the skids pointer unchecked.
class DriftScorerTest : public GameplaySceneTest {
 protected:
  void SetUp() override {
    GameplaySceneTest::SetUp();
    start();
    skids = dynamic_cast<driftSkidmarksManager*>(world.instance<Torq_SkidmarksManager>().get());
    ASSERT_NE(skids, nullptr);
    // Set in advance because the first skid without a car spends itself on finding one and leaves
    // the drag alone, which would upset the tests that expect an effect from their first call.
    skids->carPlayer = &carController();
  }
  int skid(float intensity) { return skids->AddSkidMark({}, Vector3::up(), intensity, 0.2f, -1, 0); }
  driftSkidmarksManager* skids = nullptr;
};

TEST_F(DriftScorerTest, DriftAssistDragFollowsTheSkidIntensity) {
  // The weak skid at the end follows a strong one, so the row shows the drag falling back from 0.8
  // and not just starting low. The switch lies somewhere above 0.3 and at or below 0.5.
  for (auto [intensity, drag] : std::vector<std::pair<float, float>>{{0.25f, 0.01f}, {0.5f, 0.8f}, {0.3f, 0.01f}}) {
    skid(intensity);
    EXPECT_FLOAT_EQ(car().component<Body>()->drag, drag) << intensity;
  }
}

TEST_F(DriftScorerTest, FirstSkidFindsTheCarAndLeavesItsDragAlone) {
  skids->carPlayer.reset();
  // A drag of 2 matches neither value the assist sets, 0.01 or 0.8, so finding it unchanged proves
  // the call did not write to it.
  car().component<Body>()->setDrag(2);
  skid(0.5f);
  EXPECT_EQ(skids->carPlayer.get(), &carController());
  EXPECT_FLOAT_EQ(car().component<Body>()->drag, 2);
}

TEST_F(DriftScorerTest, ADriftPaysThreeCoinsASecondOnceTheWheelsHaveBeenOffTheSkidForThreeSeconds) {
  gm->driftLevel = true;
  int before = coins();
  // No frame runs between these calls; each stands for one update of 1/60 s. 61 of them make 1.017
  // s, just past the full second that earns three coins.
  for (int i = 0; i < 61; ++i) skid(0.5f);  // a second of drifting
  EXPECT_TRUE(at("HUD/CarCanvas/DriftLabel").active());
  EXPECT_EQ(text("HUD/CarCanvas/DriftLabel/Text"), "5 m");
  EXPECT_EQ(text("HUD/CarCanvas/DriftLabel/Coins"), "+3");
  // Four wheels off the skid count the wait four times an update.
  for (int i = 0; i < 4 * 44; ++i) skids->driftOff();
  // At 1/60 s a call, 176 calls make 2.93 s, short of the three-second wait; the next eight bring
  // it to 184 calls, or 3.07 s, and the payout. With four wheels calling in each update, that is
  // 46 updates, about 0.77 s of play.
  EXPECT_EQ(coins(), before);
  for (int i = 0; i < 4 * 2; ++i) skids->driftOff();
  EXPECT_EQ(coins(), before + 3);
  EXPECT_FALSE(at("HUD/CarCanvas/DriftLabel").active());
  EXPECT_EQ(text("HUD/CarCanvas/DriftLabel/Text"), "0 M");
  EXPECT_EQ(gm->pointsGet, 5);
  EXPECT_EQ(gm->coinsGet, 3);
  skids->driftOff();  // later calls pay nothing
  EXPECT_EQ(coins(), before + 3);
}

TEST_F(DriftScorerTest, AJumpLabelSuppressesDriftScoringButNotTheMarks) {
  // Set by hand, so no flight is needed. The skid must still be laid, because a mark is visual
  // while the score is what the jump label blocks.
  gm->isJump = true;
  std::size_t laid = skids->marksLaid();
  skid(0.5f);
  EXPECT_EQ(skids->marksLaid(), laid + 1);
  EXPECT_EQ(skids->driftScore, 0);
  EXPECT_FALSE(at("HUD/CarCanvas/DriftLabel").active());
}

TEST_F(DriftScorerTest, ANewGroundLaysNoMarkAndScoresNothing) {
  // The same call is made twice. The first meets ground 1 as new and returns -1; the second finds
  // it already current and returns a mark index. The score is read in between, before a mark that
  // could count is laid.
  EXPECT_EQ(skids->AddSkidMark({}, Vector3::up(), 0.5f, 0.2f, -1, 1), -1);
  EXPECT_EQ(skids->driftScore, 0);
  EXPECT_GE(skids->AddSkidMark({}, Vector3::up(), 0.5f, 0.2f, -1, 1), 0);
}

TEST_F(ScoringTest, TimerCountsDownTurnsRedUnderThirtySecondsAndEndsInTimeOverWithTheMarkersBack) {
  start();
  gm->ifAnyLevelStart();
  ASSERT_FALSE(shown("Challenges/DriftCourse1Start"));
  gm->startTimer();
  EXPECT_EQ(text("HUD/ChallengeCanvas/Timer/Text"), "05:00");
  // The display truncates: one frame leaves 299.98 s, which reads 04:59 at once.
  world.frame();
  EXPECT_EQ(text("HUD/ChallengeCanvas/Timer/Text"), "04:59");
  // One frame takes this to 30.001 s, still "00:30" and not red; the next takes it to 29.98 s,
  // "00:29" and red. The extra 0.001 keeps float rounding from slipping under 30 a frame early.
  gm->currentTime = 30.f + 1.f / 60 + 0.001f;
  world.frame();
  EXPECT_EQ(text("HUD/ChallengeCanvas/Timer/Text"), "00:30");
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/Timer/Red"));
  world.frame();
  EXPECT_EQ(text("HUD/ChallengeCanvas/Timer/Text"), "00:29");
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/Timer/Red"));
  EXPECT_EQ(at("HUD/ChallengeCanvas/Timer/Text").component<Text>()->color(), Color(1, 0, 0, 1));
  // Three frames' worth of time, so the six frames that follow carry the timer through zero.
  gm->currentTime = 0.05f;
  seconds(0.1);
  EXPECT_FALSE(gm->timerStart);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/Timer"));
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/TimeOver"));
  EXPECT_TRUE(shown("Challenges/DriftCourse1Start"));
  EXPECT_TRUE(shown("Challenges/StuntCourse1Start"));
  seconds(3.1);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/TimeOver"));
}

TEST_F(ScoringTest, TimeOverOnAMegaRampReturnsTheCarToTheOpenWorld) {
  start();
  driveFrom({125, 1.2f, 100}, 90);
  auto* mega = megaStuntManager::instance(world);
  // The detector is triggered by hand below, so the manager is given its player here too.
  mega->player = gm->playerCar;
  at("MegaRamps/MegaRamp1Entrance").component<megaRampDetector>()->readyToGo();
  seconds(0.5);
  // The ramp's sky and the hidden speed traps are confirmed first; otherwise finding the city sky
  // and the traps afterwards would prove nothing.
  EXPECT_EQ(SceneLook::of(world).skybox, "sky_mega_ramp");
  EXPECT_FALSE(shown("SpeedTraps"));
  gm->TimeOver(true);
  EXPECT_LT(Vector3::distance(car().transform().position(), at("MegaRamps/MegaRamp1Return").transform().position()),
            0.1f);
  EXPECT_FALSE(shown("MegaRamps/MegaRamp1"));
  EXPECT_TRUE(shown("SpeedTraps"));
  EXPECT_FALSE(mega->megaRampStart);
  EXPECT_EQ(SceneLook::of(world).skybox, "sky_city_day");
}

TEST_F(ScoringTest, DriftToggleSwitchesHandlingTuningAndTintBothWays) {
  start();
  Torq_Engine& engine = *carController().engine();
  // Read before the first toggle, as the second one has to bring back exactly this figure.
  float normalTorque = engine.maximumTorqueAsNM;
  auto* tuning = car().component<DriftModeValues>();
  ASSERT_NE(tuning, nullptr);
  gm->DriftMode();
  // The fallback is the opposite of the expected value, here and after the second toggle, so a
  // preference that was not written fails the check.
  EXPECT_EQ(world.prefs().getInt("driftMode", 0), 1);
  EXPECT_EQ(Torq_Settings::of(world).behaviorSelectedIndex(), 1);
  EXPECT_TRUE(carController().drifting);
  EXPECT_FLOAT_EQ(engine.maximumTorqueAsNM, tuning->EngineValues.MaximumTorqueAsNM);
  EXPECT_NE(engine.maximumTorqueAsNM, normalTorque);
  EXPECT_EQ(at("HUD/CarCanvas/DriftToggle").component<Image>()->color(), Color(0, 1, 0, 1));
  EXPECT_TRUE(at("HUD/CarCanvas/DriftAd").active());
  EXPECT_FALSE(at("HUD/CarCanvas/DriftOff").active());
  EXPECT_TRUE(gm->adShoew);
  gm->DriftMode();
  EXPECT_EQ(world.prefs().getInt("driftMode", 1), 0);
  EXPECT_EQ(Torq_Settings::of(world).behaviorSelectedIndex(), 0);
  EXPECT_FALSE(carController().drifting);
  EXPECT_FLOAT_EQ(engine.maximumTorqueAsNM, normalTorque);
  EXPECT_EQ(at("HUD/CarCanvas/DriftToggle").component<Image>()->color(), Color::white());
  EXPECT_FALSE(at("HUD/CarCanvas/DriftAd").active());
  // The whole list is compared, so an extra, missing or reordered event fails too.
  EXPECT_EQ(events, (std::vector<std::string>{"Gameplay_Start", "Drift_Level_Activated", "DriftLevels_Completed"}));
}

TEST_F(ScoringTest, NitroRefillShowsTheCountForZeroToTwoAndTheRewardButtonOtherwise) {
  start();
  // -1 and 3 sit just outside the range that shows a number; 0 and 2 are its ends.
  for (auto [count, counter] : std::vector<std::pair<int, bool>>{{-1, false}, {0, true}, {2, true}, {3, false}}) {
    gm->_carNosEffect.count = count;
    gm->checkNos();
    EXPECT_EQ(at("HUD/CarCanvas/NosCounter").active(), counter) << count;
    EXPECT_EQ(at("HUD/CarCanvas/NosReward").active(), !counter) << count;
    if (counter) {
      EXPECT_EQ(text("HUD/CarCanvas/NosCounter"), std::to_string(count));
    }
  }
  gm->getNosReward();
  EXPECT_EQ(gm->_carNosEffect.count, 3);
  EXPECT_TRUE(gm->_carNosEffect.nosFinish);
  EXPECT_TRUE(at("HUD/CarCanvas/NosReward").active());
}

TEST_F(ScoringTest, AWatchedAdUnlocksTheHintOnTheCompletionPanel) {
  start();
  seconds(1);  // the ads have loaded
  gm->leveCompleted(true);
  press("HUD/ChallengeCanvas/LevelComplete/Hint/WatchVideo");
  // The reward is reported some time after the press, so frames run until the event arrives, for
  // 15 seconds at the most.
  for (int i = 0; i < 60 * 15 && count("LevelCompleted_RewardVideo") == 0; ++i) world.frame();
  EXPECT_EQ(count("LevelCompleted_RewardVideo"), 1);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/LevelComplete/Hint/Locked"));
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/LevelComplete/Hint/Text"));
  EXPECT_FALSE(at("HUD/ChallengeCanvas/LevelComplete/Hint/WatchVideo").component<Button>()->interactable());
}

TEST_F(ScoringTest, InterstitialButtonFreesTheStoryCallAndDelaysItTenSeconds) {
  start();
  MissionManager* mm = MissionManager::instance(world);
  mm->inMission = true;
  press("HUD/CharacterCanvas/ShowAD");
  EXPECT_FALSE(mm->inMission);
  EXPECT_FLOAT_EQ(mm->defaultMissionTime, 75);
  // The loading panel leaves the same value, 5, in this preference once its bar passes 85 %.
  EXPECT_EQ(world.prefs().getInt("loadInterstitialAD", 0), 5);
}

}  // namespace
}  // namespace cd
