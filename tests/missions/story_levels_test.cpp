// The story stages in the gameplay scene's missions, and the caption effects on their own.
#include "missions/story_levels.h"

#include <gtest/gtest.h>

#include "character/abilities.h"
#include "character/gameplay_run.h"
#include "full_screen_ads.h"
#include "missions/captions.h"
#include "missions/mission_manager.h"
#include "platform/packages/character_ai.h"
#include "platform/packages/vehicle.h"
#include "scenes/story_layout.h"

namespace cd {
namespace {

namespace S = story_layout;

class StoryTest : public testing::GameplayRun {
 protected:
  // Call it after start(). It writes the mission number both to the saved setting and to the
  // running CurrentMission, then accepts directly instead of waiting for the ring. The
  // interstitial is played through here, so the seconds a test counts afterwards are game time.
  void accept(int mission) {
    world->prefs().setInt("mission", mission);
    MissionCallManager::CurrentMission(*world) = mission;
    mm = MissionManager::instance(*world);
    ASSERT_NE(mm, nullptr);
    mm->AcceptCall();
    testing::playThroughFullScreenAd(*world);  // the accept's interstitial
    seconds(0.1);
  }
  // Finds the n-th stage of a type, counted from 1. The number matters where one mission uses the
  // same stage class twice, as the docks and the yard do.
  template <class T>
  T& stage(int n = 1) {
    std::vector<T*> all = world->findAll<T>(true);
    EXPECT_GE(static_cast<int>(all.size()), n);
    return *all[static_cast<std::size_t>(n - 1)];
  }
  // Sets the walker down 0.9 below the stage's position and gives the trigger a tenth of a second
  // to notice. Tests that time a stage from its entry have to add that tenth.
  void walkInto(Component& stage) {
    place(character(), stage.transform().position() - Vector3{0, 0.9f, 0});
    seconds(0.1);
  }

  MissionManager* mm = nullptr;
};

TEST_F(StoryTest, ArrivingByCarAtTheFirstMeetingBrakesTheCarAndPutsThePlayerOnFootBeforeTheCutScene) {
  start();
  accept(0);
  Level1& first = stage<Level1>();
  seconds(3.5);
  EXPECT_EQ(mm->currentObjectiveNum, 0);  // the opening line
  // The car has to be named before the walker is switched off, since that call hands control over
  // to it.
  gm->inControllCar = gm->playerCar;
  gm->characterControllerDeactivated();
  seconds(0.2);
  auto& car = *gm->playerCar->component<Torq_CarController>();
  Torq_Transport(car, first.transform().position() + Vector3{0, 0.2f, 0}, Quaternion::identity());
  seconds(0.1);
  EXPECT_TRUE(first.once);
  // The stage brakes it with drag 15; the forced exit that follows brakes it with its own 6.
  EXPECT_FLOAT_EQ(gm->playerCar->component<Body>()->drag, 6.f);
  ASSERT_TRUE(first.my);
  // The stage may have recorded the car itself or a direct child of it, depending on which object
  // entered the trigger.
  EXPECT_TRUE(first.my == gm->playerCar || first.my->parent() == gm->playerCar.get());
  EXPECT_TRUE(character().activeInScene());  // out at once: the car stood still
  // With its collider off, the stage cannot be entered a second time while it waits for the cut
  // scene.
  EXPECT_FALSE(first.component<BoxCollider>()->isEnabled());
  EXPECT_FALSE(first.Cutscene->activeInScene());
  // The cut scene starts a moment after the arrival, not with it: the player leaves the car first,
  // and then the car's body is frozen for the scene.
  seconds(1);
  EXPECT_TRUE(first.Cutscene->activeInScene());
  EXPECT_TRUE(gm->playerCar->component<Body>()->isKinematic);
  EXPECT_FALSE(shown("HUD/CharacterCanvas"));  // the player's things are off for the scene
}

TEST_F(StoryTest, OnFootTheWalkerKeepsItsOwnBodyThroughTheFirstMeeting) {
  start();
  accept(0);
  Level1& first = stage<Level1>();
  // Remembered before the meeting, because braking and freezing are meant for a car only and must
  // leave the walker's body as it was.
  float drag = character().component<Body>()->drag;
  walkInto(first);
  seconds(1.2);
  ASSERT_TRUE(first.Cutscene->activeInScene());
  EXPECT_FLOAT_EQ(character().component<Body>()->drag, drag);
  EXPECT_FALSE(character().component<Body>()->isKinematic);
}

TEST_F(StoryTest, SkippingTheFirstCutSceneAndThenItsTimerRunsTheClosingStepsOnce) {
  start();
  accept(0);
  Level1& first = stage<Level1>();
  seconds(3.5);
  walkInto(first);
  seconds(1.2);
  ASSERT_TRUE(press("HUD/MissionsCanvas/Cutscene1/Skip"));
  EXPECT_EQ(mm->currentObjectiveNum, 1);
  EXPECT_TRUE(first.SecondPart->activeInScene());
  EXPECT_LT(Vector3::distance(character().transform().position(), first.Playerpos->transform().position()), 0.3f);
  EXPECT_TRUE(shown("HUD/CharacterCanvas"));
  // The cut scene's own timer began before the skip, so it has certainly run out after this wait.
  // If it ran the closing steps again, the objective would move on from 1.
  seconds(first.CutsceneDelay + 1);
  EXPECT_EQ(mm->currentObjectiveNum, 1);
  EXPECT_FALSE(character().component<FastRun>()->isRunning);  // the sprint pair leaves it off
}

TEST_F(StoryTest, TheATMFightCompletesTheMissionTwoSecondsAfterItsLastEnemy) {
  start();
  accept(0);
  Level1_Part2& atm = stage<Level1_Part2>();
  ASSERT_EQ(atm.TotalDead, 3);
  int coins = world->prefs().getInt("Coins", 0);
  // Two of three deaths. The three seconds that follow are longer than the two-second completion
  // delay, so a count that ended early would show up.
  for (int i = 0; i < 2; ++i) atm.OnEnemyDead();
  seconds(3);
  EXPECT_EQ(events("Level_Completed0"), 0);
  atm.OnEnemyDead();
  // 1.9 and then 2.1 seconds after the last death, on either side of the delay.
  seconds(1.9);
  EXPECT_EQ(events("Level_Completed0"), 0);
  seconds(0.2);
  EXPECT_EQ(events("Level_Completed0"), 1);
  EXPECT_EQ(world->prefs().getInt("Coins", 0), coins + 500);
  EXPECT_EQ(world->prefs().getInt("mission", 0), 1);
}

TEST_F(StoryTest, TheWarehouseCallPlaysItsCaptionsAndCompletesAfterEighteenAndAHalfSeconds) {
  start();
  accept(1);
  Level2& warehouse = stage<Level2>();
  walkInto(warehouse);
  seconds(0.6);
  ASSERT_TRUE(warehouse.FightPart->activeInScene());
  // Reports the deaths directly instead of fighting. The last one takes the gun guidance away and
  // leaves the call button ready to press.
  for (int i = 0; i < warehouse.TotalDead; ++i) warehouse.OnEnemyDead();
  EXPECT_FALSE(warehouse.GunGuidance->activeInScene());
  ASSERT_TRUE(press("HUD/MissionsCanvas/CallBossBtn"));
  EXPECT_TRUE(mm->MobilePhone->activeInScene());
  // The checks follow one sequence from the press: the first caption is up at 4.1 seconds, the
  // second has replaced it by 11.6, the phone is gone by 17.6 and the mission is complete by 18.6.
  seconds(4.1);
  EXPECT_TRUE(warehouse.FinalCallText1->activeInScene());
  seconds(7.5);
  EXPECT_FALSE(warehouse.FinalCallText1->activeInScene());
  EXPECT_TRUE(warehouse.FinalCallText2->activeInScene());
  seconds(6);
  EXPECT_FALSE(mm->MobilePhone->activeInScene());
  EXPECT_EQ(events("Level_Completed1"), 0);
  seconds(1);
  EXPECT_EQ(events("Level_Completed1"), 1);
}

TEST_F(StoryTest, TheFirstDocksFightOpensTheYardAndTheYardEndsWithRoccosCall) {
  start();
  accept(2);
  Level3& docks = stage<Level3>(1);
  Level3& yard = stage<Level3>(2);
  // Both fights are the same class. SecondPart tells them apart: the docks' last death opens the
  // yard, while the yard's brings up the call button.
  ASSERT_FALSE(docks.SecondPart);
  ASSERT_TRUE(yard.SecondPart);
  // The opening line has to come first, so that the later objective numbers count from 0.
  seconds(8.1);
  EXPECT_EQ(mm->currentObjectiveNum, 0);
  walkInto(docks);
  seconds(1.1);
  EXPECT_EQ(mm->currentObjectiveNum, 1);
  for (int i = 0; i < docks.TotalDead; ++i) docks.OnEnemyDead();
  EXPECT_EQ(mm->currentObjectiveNum, 2);
  ASSERT_TRUE(yard.sceneObject().activeInScene());
  walkInto(yard);
  seconds(1.1);
  for (int i = 0; i < yard.TotalDead; ++i) yard.OnEnemyDead();
  EXPECT_TRUE(shown("HUD/MissionsCanvas/CallRoccoBtn"));
  ASSERT_TRUE(press("HUD/MissionsCanvas/CallRoccoBtn"));
  // The call moves the objective on to 5 and opens the hideout, so the hideout can be entered only
  // after this wait.
  seconds(15.1);
  EXPECT_EQ(mm->currentObjectiveNum, 5);
  Level3_LastPart& hideout = stage<Level3_LastPart>();
  ASSERT_TRUE(hideout.sceneObject().activeInScene());
  walkInto(hideout);
  seconds(1.1);
  EXPECT_TRUE(hideout.Cutscene->activeInScene());
  // With the tenth in walkInto, this is 14 seconds after entry and the mission still runs. The
  // next 0.3 complete it.
  seconds(12.8);
  EXPECT_EQ(events("Level_Completed2"), 0);
  seconds(0.3);
  EXPECT_EQ(events("Level_Completed2"), 1);
  EXPECT_LT(Vector3::distance(character().transform().position(), hideout.pos->transform().position()), 0.3f);
}

TEST_F(StoryTest, TheTargetCarsEnemyDeathsCompleteOnlyOnceAtTheThird) {
  start();
  accept(3);
  Level4& carPark = stage<Level4>();
  walkInto(carPark);
  seconds(1.1);
  ASSERT_TRUE(carPark.Gunguidance->activeInScene());
  carPark.OnEnemyDead();
  carPark.OnEnemyDead();
  // Longer than the three-second delay after the last death, so two deaths alone do not complete
  // the mission.
  seconds(4);
  EXPECT_TRUE(carPark.Gunguidance->activeInScene());
  EXPECT_EQ(events("Level_Completed3"), 0);
  carPark.OnEnemyDead();
  EXPECT_FALSE(carPark.Gunguidance->activeInScene());
  seconds(2.9);
  EXPECT_EQ(events("Level_Completed3"), 0);
  seconds(0.2);
  EXPECT_EQ(events("Level_Completed3"), 1);
  // A fourth death after completion. Without a guard it would finish and pay the mission again
  // once the delay had passed.
  carPark.OnEnemyDead();
  seconds(4);
  EXPECT_EQ(events("Level_Completed3"), 1);
  EXPECT_EQ(world->prefs().getInt("mission", 0), 4);
}

TEST_F(StoryTest, DestroyingTheTargetCarLeavesTheBurningWreckAndCompletes) {
  start();
  accept(3);
  Level4& carPark = stage<Level4>();
  walkInto(carPark);
  seconds(1.1);
  SceneObject* target = world->find("TargetCar");
  ASSERT_NE(target, nullptr);
  // Bringing the health to zero is a second way to finish, with no enemy deaths reported. The
  // target is replaced by the wreck at once, the fire follows within 1.6 seconds and the
  // completion within 5.6.
  target->component<HealthController>()->changeHealth(0);
  EXPECT_FALSE(target->activeInScene());
  EXPECT_TRUE(carPark.DestroyedCar->sceneObject().activeInScene());
  seconds(1.6);
  EXPECT_TRUE(carPark.Fire->activeInScene());
  seconds(4);
  EXPECT_EQ(events("Level_Completed3"), 1);
}

// --- caption effects

class CaptionTest : public ::testing::Test {
 protected:
  // Turns seconds into whole frames at 60 a second, rounded to the nearest, so that 0.05 becomes 3
  // frames and a product just under a whole number loses none.
  void seconds(double s) { world.frames(static_cast<uint64_t>(std::llround(s * 60))); }
  World world{WorldConfig{60, 1, &gameOperations()}};
};

TEST_F(CaptionTest, HackingCaptionsShowEachLineForItsDurationAndThenHideTheirParent) {
  SceneObject& panel = world.createObject("Subtitles");
  SceneObject& line = world.createObject("Line", &panel);
  Text& text = line.attach<Text>();
  // The line starts hidden, so seeing it below proves that the effect switched it on.
  line.setActive(false);
  auto& hack = panel.attach<FakeSubtitles>();
  hack.subtitleText = &text;
  world.frames(1);
  std::vector<std::string> seen;
  for (int i = 0; i < 6; ++i) {
    seen.push_back(text.text());
    EXPECT_TRUE(line.activeInScene());
    // Each line is checked just before its two seconds end, and the last 0.1 brings up the next
    // one.
    seconds(1.9);
    EXPECT_EQ(text.text(), seen.back()) << i;
    seconds(0.1);
  }
  // Compares the number of lines and their order too, so the loop above must run exactly once for
  // each subtitle.
  EXPECT_EQ(seen, hack.hackingSubtitles);
  world.frames(1);
  EXPECT_FALSE(panel.active());
}

TEST_F(CaptionTest, TypewriterRevealsOneLetterEveryTypingStep) {
  SceneObject& o = world.createObject("Typed");
  Text& text = o.attach<Text>();
  // The text is set before the effect is attached, and the effect then reveals it from the first
  // letter.
  text.setText("Hey");
  o.attach<TypeWriterEffect>();
  world.frames(1);
  EXPECT_EQ(text.text(), "H");
  seconds(0.05);
  EXPECT_EQ(text.text(), "He");
  seconds(0.05);
  EXPECT_EQ(text.text(), "Hey");

  SceneObject& empty = world.createObject("Empty");
  Text& blank = empty.attach<Text>();
  auto& typer = empty.attach<TypeWriterEffect>();
  // An empty text has no first letter to reveal, so the effect must end without reading one.
  world.frames(2);
  EXPECT_EQ(blank.text(), "");
  EXPECT_EQ(typer.currentText, "");
}

}  // namespace
}  // namespace cd
