// Story calls and the challenge-offer call in the real gameplay scene.
#include "missions/mission_manager.h"

#include <gtest/gtest.h>

#include "frontend/sound.h"
#include "gameplay/cash_manager.h"
#include "missions/mission_fixture.h"
#include "platform/presentation.h"

namespace cd {
namespace {

class StoryCallTest : public GameplaySceneTest {
 protected:
  // Saves the number of finished missions before the scene starts, so that the manager comes up at
  // that point of the story. The number is also the index of the next mission.
  void startWith(int missionsDone) {
    world.prefs().setInt("mission", missionsDone);
    start();
    mm = MissionManager::instance(world);
    ASSERT_NE(mm, nullptr);
  }
  bool ringing() { return at("HUD/MissionsCanvas/Call").activeInScene(); }
  // The limit of 120 seconds leaves room for the 65-second timer and for an interstitial that
  // holds the game.
  void untilRinging() {
    for (int i = 0; i < 60 * 120 && !ringing(); ++i) world.frame();
    ASSERT_TRUE(ringing());
  }
  MissionManager* mm = nullptr;
};

TEST_F(StoryCallTest, RingsAfterSixtyFiveSecondsInSlowMotionAndAcceptingStartsTheMission) {
  startWith(0);
  // 64.8 seconds and then 65.1, on either side of the ring.
  seconds(64.8);
  EXPECT_FALSE(ringing());
  seconds(0.3);
  ASSERT_TRUE(ringing());
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.2f);
  EXPECT_TRUE(mm->inMission);
  seconds(30);  // no time limit, and no second ring
  EXPECT_TRUE(ringing());
  press("HUD/MissionsCanvas/Call/Accept");
  EXPECT_FLOAT_EQ(world.time().timeScale, 1);
  EXPECT_TRUE(shown("StoryMissions/Mission1"));
  EXPECT_TRUE(shown("HUD/MissionsCanvas/Mission1Call"));
  EXPECT_EQ(count("Level_Started0"), 1);
  EXPECT_FLOAT_EQ(soundManager::instance(world)->gamePlay->volume(), MissionManager::kMusicQuiet);
  EXPECT_EQ(world.prefs().getInt("loadInterstitialAD", 0), 5);
  // The stage reveals its first objective once the caption has been read; the accept's interstitial
  // holds the game for three of these seconds.
  seconds(7.5);
  EXPECT_FALSE(shown("HUD/MissionsCanvas/Mission1Call"));
  EXPECT_EQ(text("HUD/MissionsCanvas/Objective/Text"), "Meet Rocco at the corner");
  EXPECT_TRUE(shown("HUD/MissionsCanvas/Objective"));
}

TEST_F(StoryCallTest, AMissionCompletedAtTheCapLeavesTheWalletAtTheCap) {
  startWith(0);
  untilRinging();
  press("HUD/MissionsCanvas/Call/Accept");
  // Leaves room for only 47 coins below the largest int, while the mission pays 500. The sum must
  // stop at 2147483647 and not wrap to a negative wallet.
  CashManager::Instance(world).setCoins(2147483600);
  mm->LevelCompleteFunction();
  EXPECT_EQ(CashManager::Instance(world).Coins(), 2147483647);
}

TEST_F(StoryCallTest, CompletingPaysFiveHundredAdvancesTheCounterAndTheNextCallOffersTheNextMission) {
  startWith(0);
  untilRinging();
  press("HUD/MissionsCanvas/Call/Accept");
  // Read after the call is accepted, so that the difference holds nothing but the payment for
  // completing.
  int before = CashManager::Instance(world).Coins();
  mm->LevelCompleteFunction();
  EXPECT_EQ(CashManager::Instance(world).Coins(), before + 500);
  EXPECT_EQ(world.prefs().getInt("mission", 0), 1);
  EXPECT_EQ(count("Level_Completed0"), 1);
  EXPECT_FALSE(shown("StoryMissions/Mission1"));
  EXPECT_TRUE(mm->inMission);  // until the panel's button
  // The button ends the mission state, and only then can the next call ring.
  press("HUD/MissionsCanvas/Complete/Next");
  EXPECT_FALSE(mm->inMission);
  untilRinging();
  press("HUD/MissionsCanvas/Call/Accept");
  // Events count missions from 0 and scene objects from 1, so Level_Started1 goes with Mission2.
  EXPECT_EQ(count("Level_Started1"), 1);
  EXPECT_TRUE(shown("StoryMissions/Mission2"));
}

TEST_F(StoryCallTest, ObjectivesPastTheLastLineKeepTheLastLine) {
  startWith(0);  // the first mission has three lines
  untilRinging();
  press("HUD/MissionsCanvas/Call/Accept");
  for (int i = 0; i < 4; ++i) mm->UpdateObjective();
  // The opening line is objective 0, so three lines are 0 to 2 and the counter comes to rest one
  // past them. The text must not follow it there.
  EXPECT_EQ(mm->currentObjectiveNum, 3);
  EXPECT_EQ(text("HUD/MissionsCanvas/Objective/Text"), "Deal with the gang");
}

TEST_F(StoryCallTest, DecliningReArmsTheTimer) {
  startWith(0);
  untilRinging();
  press("HUD/MissionsCanvas/Call/Decline");
  EXPECT_EQ(count("Level_Declined0"), 1);
  EXPECT_FALSE(mm->inMission);
  EXPECT_FLOAT_EQ(world.time().timeScale, 1);
  // 67 seconds less the three of the interstitial is 64, just short of the 65-second timer. The
  // next 1.5 bring it to 65.5.
  seconds(67);  // the decline's interstitial holds the game for three of them
  EXPECT_FALSE(ringing());
  seconds(1.5);
  EXPECT_TRUE(ringing());
}

TEST_F(StoryCallTest, ASkippedMissionIsOfferedAgain) {
  startWith(2);
  untilRinging();
  press("HUD/MissionsCanvas/Call/Accept");
  gm->startTimer();
  // Less than one frame of a sixtieth of a second, so the level timer runs out in the very next
  // frame.
  gm->currentTime = 0.01f;
  world.frame();  // the level timer runs out during the mission
  EXPECT_EQ(count("Level_Skipped2"), 1);
  EXPECT_FALSE(shown("StoryMissions/Mission3"));
  EXPECT_TRUE(shown("HUD/MissionsCanvas/Complete"));
  // A skip shows the same panel as a completion but leaves the counter at 2, which is why the next
  // call offers the same mission and Level_Started2 is counted twice.
  EXPECT_EQ(world.prefs().getInt("mission", 0), 2);
  press("HUD/MissionsCanvas/Complete/Next");
  untilRinging();
  press("HUD/MissionsCanvas/Call/Accept");
  EXPECT_EQ(count("Level_Started2"), 2);
}

TEST_F(StoryCallTest, FinishingTheLastMissionLocksTheCalls) {
  startWith(3);
  untilRinging();
  press("HUD/MissionsCanvas/Call/Accept");
  mm->LevelCompleteFunction();
  press("HUD/MissionsCanvas/Complete/Next");
  EXPECT_TRUE(mm->isLock);
  EXPECT_FALSE(shown("HUD/MissionsCanvas"));
  EXPECT_EQ(world.prefs().getInt("mission", 0), 4);
  // More than three full periods of the call timer, so a timer that had merely been re-armed would
  // have rung.
  seconds(200);
  EXPECT_FALSE(ringing());
}

TEST_F(StoryCallTest, WithEveryMissionDoneTheCanvasIsHiddenAndNoCallRings) {
  startWith(4);
  EXPECT_FALSE(shown("HUD/MissionsCanvas"));
  seconds(200);
  EXPECT_FALSE(ringing());
  // The lock is set when the last mission is finished during play. A scene that starts with the
  // story done stays silent without it.
  EXPECT_FALSE(mm->isLock);
}

TEST_F(StoryCallTest, TheTimerWaitsWhileAChallengeCallIsOpen) {
  startWith(0);
  seconds(60);
  // Opens the call by switching its object on, with no offer behind it, so only the open call
  // itself can hold the story timer back.
  at("HUD/ChallengeCanvas/ChallengeCall").setActive(true);
  seconds(5);  // frozen meanwhile
  press("HUD/ChallengeCanvas/ChallengeCall/Decline");
  EXPECT_FALSE(mm->inMission);
  // The timer stood at 60 when the call opened and gains nothing during the next five seconds.
  // Then 7.5 less the interstitial's three brings it to 64.5, and 0.7 more to 65.2, past the ring.
  seconds(7.5);  // the decline's interstitial holds the game for three of them
  EXPECT_FALSE(ringing());
  seconds(0.7);
  EXPECT_TRUE(ringing());
}

// A time-over skips a story mission only while one runs: not while its call rings, nor once the
// story is finished, though both keep inMission set.
struct TimeOverCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores,
  // and no two cases may share one.
  const char* name;
  // 0 starts at the first mission, 4 with the story finished.
  int missionsDone;
  bool answer;  // wait for the call and accept it
  bool skipped;
};

class TimeOverDuringTheStory : public StoryCallTest, public ::testing::WithParamInterface<TimeOverCase> {};

TEST_P(TimeOverDuringTheStory, SkipsOnlyARunningMission) {
  const TimeOverCase& c = GetParam();
  startWith(c.missionsDone);
  // With the story finished no call ever rings, so waiting for one would fail that case.
  if (c.missionsDone == 0) untilRinging();
  if (c.answer) press("HUD/MissionsCanvas/Call/Accept");
  // All three cases must start from a set inMission. Without that, an unskipped case would pass
  // for the wrong reason.
  ASSERT_TRUE(mm->inMission);
  gm->TimeOver(true);
  std::string skipped = "Level_Skipped" + std::to_string(c.missionsDone);
  EXPECT_EQ(count(skipped), c.skipped ? 1 : 0);
  EXPECT_EQ(shown("HUD/MissionsCanvas/Complete"), c.skipped);
  // A skip clears the flag at once, without the panel's button, whereas a completion keeps it
  // until Next is pressed.
  EXPECT_EQ(mm->inMission, !c.skipped);
}

INSTANTIATE_TEST_SUITE_P(Story, TimeOverDuringTheStory,
                         ::testing::Values(TimeOverCase{"Running", 0, true, true}, TimeOverCase{"Ringing", 0, false, false},
                                           TimeOverCase{"StoryFinished", 4, false, false}),
                         [](const ::testing::TestParamInfo<TimeOverCase>& i) { return std::string(i.param.name); });

using ChallengeCallTest = GameplaySceneTest;

TEST_F(ChallengeCallTest, CountsDownFromSixAndAcceptsOnItsOwn) {
  start();
  driveFrom({100, 1.2f, -20}, 90);
  car().component<Body>()->setVelocity({8, 0, 0});
  for (int i = 0; i < 120 && !shown("HUD/ChallengeCanvas/ChallengeCall"); ++i) world.frame();
  ASSERT_TRUE(shown("HUD/ChallengeCanvas/ChallengeCall"));
  EXPECT_EQ(text("HUD/ChallengeCanvas/ChallengeCall/Timer"), "6 seconds");
  EXPECT_EQ(text("HUD/ChallengeCanvas/ChallengeCall/Name"), "Harbour Drift");
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/ChallengeCall/DriftIcon"));
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/ChallengeCall/StuntIcon"));
  // The offer sets the challenge's own flag; the story's stays as it was.
  EXPECT_TRUE(MissionManager::instance(world)->inChallenge);
  EXPECT_FALSE(MissionManager::instance(world)->inMission);
  // The text drops the fraction: one frame after the start slightly less than six seconds remain,
  // which reads as 5.
  world.frame();
  EXPECT_EQ(text("HUD/ChallengeCanvas/ChallengeCall/Timer"), "5 seconds");
  // With the frame above, about 5.92 seconds have passed and the call is still open. The next 0.2
  // take it past six.
  seconds(5.9);
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/ChallengeCall"));
  seconds(0.2);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/ChallengeCall"));
  EXPECT_TRUE(shown("HUD/ChallengeCanvas/MissionLoading"));
  // Accepting switches the start marker off, so the course cannot be offered again while it loads.
  EXPECT_FALSE(at("Challenges/DriftCourse1Start").active());
}

TEST_F(ChallengeCallTest, AfterAFailedLevelAnExpiringCallOnlyCloses) {
  start();
  // Set before the offer appears, because the expiring call decides by this flag whether to accept
  // or just close.
  gm->levelFailed = true;
  driveFrom({100, 1.2f, -20}, 90);
  car().component<Body>()->setVelocity({8, 0, 0});
  for (int i = 0; i < 120 && !shown("HUD/ChallengeCanvas/ChallengeCall"); ++i) world.frame();
  ASSERT_TRUE(shown("HUD/ChallengeCanvas/ChallengeCall"));
  seconds(6.2);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/ChallengeCall"));
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/MissionLoading"));
  // The marker is still active and the course still hidden, so the offer was dropped and can be
  // made again.
  EXPECT_TRUE(at("Challenges/DriftCourse1Start").active());
  EXPECT_FALSE(shown("Challenges/DriftCourse1"));
}

// The challenge on offer is over once the player has left the car: story calls may ring again.
TEST_F(ChallengeCallTest, LeavingTheCarDismissesTheCallAndEndsTheOfferedChallenge) {
  start();
  driveFrom({100, 1.2f, -20}, 90);
  car().component<Body>()->setVelocity({8, 0, 0});
  for (int i = 0; i < 120 && !shown("HUD/ChallengeCanvas/ChallengeCall"); ++i) world.frame();
  ASSERT_TRUE(shown("HUD/ChallengeCanvas/ChallengeCall"));
  gm->characterControllerActive();
  seconds(1.2);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/ChallengeCall"));
  EXPECT_FALSE(MissionManager::instance(world)->inChallenge);
  EXPECT_FALSE(MissionManager::instance(world)->inMission);
  // Longer than the whole six-second count. A countdown that survived the dismissal would have
  // accepted the challenge by now and shown the loading panel.
  seconds(7);
  EXPECT_FALSE(shown("HUD/ChallengeCanvas/MissionLoading"));
}

}  // namespace
}  // namespace cd
