// Hunting mode in the real gameplay scene: the zone's offer, the invitation and its answer time,
// the run's countdown and counters, the presentation, winning and exit.
#include "missions/hunting_mode_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "full_screen_ads.h"
#include "gameplay/game_manager.h"
#include "missions/destructible_object.h"
#include "missions/mission_manager.h"
#include "platform/packages/tween.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/sdk/ads.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "scenes/game.h"
#include "scenes/gameplay_scene.h"
#include "world/checkpoint_scaler.h"

namespace cd {
namespace {

namespace L = gameplay_layout;

class HuntingModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.output().addListener([this](const OutputRecord& r) {
      if (r.kind == OutputKind::Log) logs.push_back(r.text);
    });
    // Each interstitial request marks itself in the store.
    world.prefs().setWriteObserver([this](const std::string& key, const PrefValue*) {
      if (key == "loadInterstitialAD") ++interstitialRequests;
    });
    installGame(world, GameSettings{});
    // The ad facade and the other objects that come along from the start-up scenes.
    world.withHooksHeld([&] { world.scenes().handOver()(world); });
    world.startScene(world.scenes().indexOf("GamePlay"));
    world.frames(2);
    gm = gameManager::instance(world);
    hunting = HuntingModeManager::Instance(world);
    ASSERT_NE(gm, nullptr);
    ASSERT_NE(hunting, nullptr);
    zone = world.findFirst<ModeManager>();
    ASSERT_NE(zone, nullptr);
  }
  void seconds(double s) { world.frames(static_cast<uint64_t>(std::llround(s * world.fps()))); }
  void press(const std::string& path) {
    SceneObject* o = world.findPath(path);
    ASSERT_NE(o, nullptr) << path;
    ASSERT_TRUE(o->activeInScene()) << path;
    ASSERT_TRUE(o->component<Button>()->click()) << path;
  }
  Torq_CarController& car() { return *gm->playerCar->component<Torq_CarController>(); }
  void intoCar() {
    press("HUD/CharacterCanvas/carDoorBtn");
    world.frame();
  }
  void driveTo(Vector3 at) {
    Torq_Transport(car(), at + Vector3{0, 1.2f, 0}, Quaternion::yaw(180));
    seconds(0.1);
  }
  // Drives the car into the zone (out of the way first, so the entry is a fresh one).
  void offer() {
    driveTo(L::kHuntingZone + Vector3{0, 0, 40});
    driveTo(L::kHuntingZone);
  }
  // Accepts, and plays on until the interstitial that accepting asks for has closed: the ad holds
  // the game while it is open.
  void acceptRun() {
    offer();
    press("HUD/HuntingCanvas/Invitation/Yes");
    throughTheAd();
  }
  void throughTheAd() { testing::playThroughFullScreenAd(world); }
  void smash(const std::string& tag) {
    SceneObject* o = world.findWithTag(tag);
    ASSERT_NE(o, nullptr) << tag;
    driveTo(o->transform().position() + Vector3{0, 0, 8});  // between two of a lane
    driveTo(o->transform().position());
  }
  std::string text(const std::string& path) {
    SceneObject* o = world.findPath(path);
    return o && o->component<Text>() ? o->component<Text>()->text() : "<none>";
  }
  bool active(const std::string& path) {
    SceneObject* o = world.findPath(path);
    return o && o->activeInScene();
  }
  int count(const std::string& line) const { return static_cast<int>(std::count(logs.begin(), logs.end(), line)); }

  // Before the world, which still reports while it is torn down.
  std::vector<std::string> logs;
  int interstitialRequests = 0;
  // Members are destroyed in reverse order, so the log list and the request counter outlive the
  // world whose callbacks write to them.
  World world{WorldConfig{60, 1, &gameOperations()}};
  gameManager* gm = nullptr;
  HuntingModeManager* hunting = nullptr;
  // A run only switches the zone's object off and on again, so this pointer stays usable
  // throughout a test.
  ModeManager* zone = nullptr;
};

// --- the offer and the invitation

TEST_F(HuntingModeTest, DrivingIntoTheZoneSlowsTheGameAndInvites) {
  intoCar();
  offer();
  EXPECT_EQ(world.time().timeScale, 0.5f);
  EXPECT_TRUE(hunting->inHuntingMode);
  EXPECT_TRUE(zone->m_enabled);
  EXPECT_EQ(ModeManager::Instance(world), zone);
  EXPECT_TRUE(active("HUD/HuntingCanvas/Invitation"));
  // The message fades in for 1.5 game seconds, 3 real seconds at half speed, and appears at the end.
  seconds(2.8);
  // About 2.9 real seconds have passed since the car was placed, or 1.45 game seconds, which is
  // just short of the fade's 1.5. The next wait brings it to 1.6.
  EXPECT_EQ(text("HUD/HuntingCanvas/Invitation/Message"), "");
  seconds(0.3);
  EXPECT_EQ(text("HUD/HuntingCanvas/Invitation/Message"), "YOU'VE BEEN INVITED TO JOIN HUNTING MODE!");
  // The answer bar runs in real seconds: 3.2 of 5 (the offer came 0.1 s before the waits above).
  EXPECT_NEAR(hunting->fillerImage->fillAmount(), 3.2f / 5, 0.01f);
}

TEST_F(HuntingModeTest, OnlyThePlayersCarOutsideAStoryMissionAndACallIsInvited) {
  // On foot.
  SceneObject& walker = *gm->striderObject;
  walker.transform().setPosition(L::kHuntingZone + Vector3{0, 0.1f, 0});
  seconds(0.2);
  EXPECT_FALSE(hunting->inHuntingMode);
  walker.transform().setPosition(L::kSpawnPoint + Vector3{-4, -1.2f, 0});
  seconds(0.2);
  intoCar();
  // During a story mission.
  if (!MissionManager::instance(world)) world.createObject("Missions").attach<MissionManager>();
  MissionManager& mm = *MissionManager::instance(world);
  mm.inMission = true;
  offer();
  EXPECT_FALSE(hunting->inHuntingMode);
  EXPECT_EQ(world.time().timeScale, 1.f);
  // While the challenge call is up.
  mm.inMission = false;
  SceneObject& call = world.createObject("Call");
  zone->phoneCallManager = &call.attach<phoneCallManager>();
  offer();
  EXPECT_FALSE(hunting->inHuntingMode);
  // Not while the challenge it offered is still on (the open call set the challenge's flag).
  call.setActive(false);
  EXPECT_TRUE(mm.inChallenge);
  offer();
  EXPECT_FALSE(hunting->inHuntingMode);
  // Free at last; the offer lengthens the story call delay by 10 seconds.
  float before = mm.defaultMissionTime;
  mm.inChallenge = false;
  offer();
  EXPECT_TRUE(hunting->inHuntingMode);
  EXPECT_EQ(mm.defaultMissionTime, before + 10);
}

TEST_F(HuntingModeTest, NoAnswerForFiveRealSecondsClosesTheInvitation) {
  intoCar();
  offer();
  // With the 0.1 s spent in offer() this ends at about 5.0 s after the car was placed. The bar
  // started slightly later than that, so it is still open; 0.15 s more takes it past the limit.
  seconds(4.9);
  EXPECT_TRUE(active("HUD/HuntingCanvas/Invitation"));
  EXPECT_EQ(count("No response from user. Deactivating panel."), 0);
  seconds(0.15);
  EXPECT_EQ(count("No response from user. Deactivating panel."), 1);
  EXPECT_EQ(count("Exited hunting mode."), 1);
  EXPECT_FALSE(active("HUD/HuntingCanvas/Invitation"));
  EXPECT_FALSE(hunting->inHuntingMode);
  EXPECT_EQ(world.time().timeScale, 1.f);
  EXPECT_TRUE(gm->carDoorBtn2->active());
  // The total is absolute, so it also shows that start-up, getting in and the offer requested
  // none. Timing out makes one request, where a refusal makes two.
  EXPECT_EQ(interstitialRequests, 1);
}

TEST_F(HuntingModeTest, RefusingRequestsTwoInterstitialsAndRestoresTheZone) {
  intoCar();
  offer();
  int before = interstitialRequests;
  logs.clear();
  press("HUD/HuntingCanvas/Invitation/No");
  EXPECT_EQ(interstitialRequests - before, 2);
  // Comparing the whole list also fixes the order: the refusal is logged first, then the exit it
  // leads to.
  EXPECT_EQ(logs, (std::vector<std::string>{"Rejected hunting mode.", "Exited hunting mode."}));
  EXPECT_EQ(world.time().timeScale, 1.f);
  EXPECT_FALSE(hunting->inHuntingMode);
  EXPECT_TRUE(zone->sceneObject().active());
  // The zone's object stays on and only this flag is cleared, so a fresh entry can make another
  // offer.
  EXPECT_FALSE(zone->m_enabled);
  EXPECT_EQ(hunting->fillerImage->fillAmount(), 0.f);
  EXPECT_FALSE(active("HuntingModeObjects"));
  seconds(6);  // the answer bar was stopped: no late time-out
  EXPECT_EQ(count("No response from user. Deactivating panel."), 0);
}

// Handlers added at each offer without removing the earlier ones would pile up, and the second
// invitation's Yes would then log each line twice.
TEST_F(HuntingModeTest, ASecondInvitationRunsEachHandlerOncePerClick) {
  intoCar();
  offer();
  press("HUD/HuntingCanvas/Invitation/No");
  offer();
  EXPECT_TRUE(active("HUD/HuntingCanvas/Invitation"));
  logs.clear();
  press("HUD/HuntingCanvas/Invitation/Yes");
  EXPECT_EQ(count("Confirmed entry into hunting mode."), 1);
  EXPECT_EQ(count("Hunting mode activated."), 1);
}

// --- the run

TEST_F(HuntingModeTest, AcceptingStartsASixtySecondRunThatFailsWhenTimeIsUp) {
  intoCar();
  offer();
  press("HUD/HuntingCanvas/Invitation/Yes");
  EXPECT_EQ(world.time().timeScale, 1.f);
  EXPECT_FALSE(zone->sceneObject().active());
  EXPECT_TRUE(active("HuntingModeObjects"));
  EXPECT_FALSE(active("HuntingPicnicArea"));
  EXPECT_FALSE(active("HUD/HuntingCanvas/Invitation"));
  EXPECT_EQ(text("HUD/HuntingCanvas/Run/Timer"), "Time Remaining: 60s");
  EXPECT_TRUE(hunting->inHuntingMode);
  seconds(0.5);
  EXPECT_EQ(text("HUD/HuntingCanvas/Run/Timer"), "Time Remaining: 60s");
  seconds(0.6);
  EXPECT_EQ(text("HUD/HuntingCanvas/Run/Timer"), "Time Remaining: 59s");
  // The interstitial that accepting asks for opens after its loading panel's second and holds the
  // countdown for as long as it is open.
  ASSERT_EQ(world.service<sdk::AdSimulation>().fullScreenOpen(), 1);
  double before = hunting->remainingTime;
  throughTheAd();
  EXPECT_EQ(hunting->remainingTime, before);
  EXPECT_EQ(text("HUD/HuntingCanvas/Run/Timer"), "Time Remaining: 59s");
  // Game seconds: a pause holds the countdown.
  world.pace().open({"paused", 0.f});
  seconds(30);
  world.pace().closeAll();
  driveTo(L::kHuntingZone + Vector3{0, 0, -60});  // out of the zone before it comes back
  seconds(58.7);
  EXPECT_EQ(count("Mission failed: Time is up."), 0);
  EXPECT_EQ(text("HUD/HuntingCanvas/Run/Timer"), "Time Remaining: 1s");
  seconds(0.2);
  EXPECT_EQ(count("Mission failed: Time is up."), 1);
  EXPECT_EQ(count("Exited hunting mode."), 1);
  EXPECT_FALSE(active("HUD/HuntingCanvas/Run"));
  EXPECT_FALSE(active("HuntingModeObjects"));
  EXPECT_TRUE(active("HuntingPicnicArea"));
  EXPECT_TRUE(zone->sceneObject().active());
  EXPECT_FALSE(hunting->inHuntingMode);
}

TEST_F(HuntingModeTest, TenPinatasWinACactusCostsOneAndTheNextPinataWinsAgain) {
  intoCar();
  acceptRun();
  // The tags carry two digits, so the loop smashes Pinata01 to Pinata09 and stops one short of the
  // win.
  for (int i = 1; i <= 9; ++i) smash("Pinata" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  EXPECT_EQ(hunting->pinata.Count, 9);
  EXPECT_FALSE(active("HUD/HuntingCanvas/Complete"));
  smash("Pinata10");
  EXPECT_EQ(hunting->pinata.Count, 10);
  EXPECT_TRUE(active("HUD/HuntingCanvas/Complete"));
  // Winning clears this flag at once although the run has not ended: objects still count and the
  // countdown goes on until the exit.
  EXPECT_FALSE(hunting->inHuntingMode);
  smash("Cactus01");
  EXPECT_EQ(hunting->pinata.Count, 9);
  // The cactus takes its cost from the pinata count; its own counter is left alone.
  EXPECT_EQ(hunting->cactus.Count, 0);
  // Hidden by hand so that the check after the next pinata proves the panel was opened again and
  // did not just stay open.
  hunting->missionCompletePanal->setActive(false);
  smash("Pinata11");
  EXPECT_EQ(hunting->pinata.Count, 10);
  EXPECT_TRUE(active("HUD/HuntingCanvas/Complete"));
  // The labels follow the counters with a short delay, so they are read only after this wait. Ten
  // pinatas at 100 each give 1000.
  seconds(0.4);
  EXPECT_EQ(text("HUD/HuntingCanvas/Run/PinataCount"), "10");
  EXPECT_EQ(text("HUD/HuntingCanvas/Run/PinataScore"), "1000");
  // The complete panel's button ends the run; the countdown stops with it.
  logs.clear();
  press("HUD/HuntingCanvas/Complete/Continue");
  EXPECT_EQ(logs, (std::vector<std::string>{"Exited hunting mode."}));
  EXPECT_EQ(hunting->pinata.Count, 0);
  EXPECT_FALSE(active("HUD/HuntingCanvas/Complete"));
  // Longer than a full countdown, so a timer that had survived the exit would have logged its
  // failure by now.
  seconds(61);
  EXPECT_EQ(count("Mission failed: Time is up."), 0);
}

TEST_F(HuntingModeTest, TheNextRunBringsBackWhatTheLastOneSmashed) {
  intoCar();
  acceptRun();
  smash("Pinata01");  // hides itself after its tidy-up
  smash("Pinata03");  // loses its pieces
  seconds(5.5);
  EXPECT_FALSE(world.findPath("HuntingModeObjects/Pinata01")->active());
  // The count stands at 3 here, two smashed and one from the button, so the 0 in the next run
  // shows a real reset.
  press("HUD/HuntingCanvas/Run/ExtraPinata");
  hunting->ExitHuntingMode();
  acceptRun();
  EXPECT_TRUE(active("HuntingModeObjects/Pinata01"));
  EXPECT_EQ(hunting->pinata.Count, 0);
  // Counting again proves more than being visible: a pinata that had kept its used-up state would
  // leave the count at 0.
  smash("Pinata01");
  EXPECT_EQ(hunting->pinata.Count, 1);
  smash("Pinata03");
  EXPECT_EQ(hunting->pinata.Count, 2);
}

TEST_F(HuntingModeTest, AWonRunStillEndsWhenTheCountdownRunsOut) {
  intoCar();
  acceptRun();
  // Stands in for nine smashes. The tenth must come from a real one, because the win is decided as
  // a pinata is counted.
  hunting->pinata.Count = 9;
  smash("Pinata01");
  EXPECT_TRUE(active("HUD/HuntingCanvas/Complete"));
  seconds(60);
  EXPECT_EQ(count("Mission failed: Time is up."), 1);
  // The time-out leaves through the normal exit, which also closes the complete panel left open by
  // the win.
  EXPECT_FALSE(active("HUD/HuntingCanvas/Complete"));
}

TEST_F(HuntingModeTest, ACactusAtZeroPinatasChangesNothingButStillBursts) {
  intoCar();
  acceptRun();
  seconds(2);
  smash("Cactus01");
  EXPECT_EQ(hunting->pinata.Count, 0);
  EXPECT_EQ(hunting->cactus.Count, 0);
  EXPECT_FALSE(active("HUD/HuntingCanvas/Run/Feedback"));
  EXPECT_FALSE(active("HUD/HuntingCanvas/Run/ScoreChange"));
  // The cactus is used up although nothing was deducted, so hitting it changes its own state
  // independently of the counters.
  EXPECT_EQ(world.findWithTag("Cactus01")->component<DestructibleObjectManager>()->rewardGiven, true);
}

TEST_F(HuntingModeTest, TheAdButtonGivesAPinataAtOnceWithoutWinning) {
  intoCar();
  acceptRun();
  hunting->pinata.Count = 9;
  int before = interstitialRequests;
  press("HUD/HuntingCanvas/Run/ExtraPinata");
  EXPECT_EQ(interstitialRequests - before, 1);
  EXPECT_EQ(hunting->pinata.Count, 10);
  EXPECT_FALSE(active("HUD/HuntingCanvas/Complete"));
  EXPECT_FALSE(hunting->getPinatabyAd->interactable());
  seconds(4.4);  // the ad's three seconds hold the game
  EXPECT_FALSE(hunting->getPinatabyAd->interactable());
  seconds(0.2);
  EXPECT_TRUE(hunting->getPinatabyAd->interactable());
  smash("Pinata01");
  EXPECT_EQ(hunting->pinata.Count, 11);
  EXPECT_TRUE(active("HUD/HuntingCanvas/Complete"));
}

// One row sets both counters, runs one operation and gives the counters and labels expected right
// after it.
struct CounterCase {
  const char* name;
  int pinatas, cacti;
  const char* op;  // by name, as a button or a delayed call runs it
  int expectPinatas, expectCacti;
  const char* feedback;  // null: nothing shown
  // Must be null exactly when feedback is null, because the loop reads both texts whenever
  // feedback is set.
  const char* scoreChange;
};

TEST_F(HuntingModeTest, CountersStayWithinTheirBoundsAndShowEachChange) {
  // The rows cover the limits of 20 pinatas, 10 cacti and no pinatas. An operation at its limit
  // must change no counter and show no label.
  const CounterCase cases[] = {
      {"a pinata", 3, 0, "IncrementPinataCount", 4, 0, "Great job! Get more Pinatas!", "+100"},
      {"a pinata at the maximum", 20, 0, "IncrementPinataCount", 20, 0, nullptr, nullptr},
      {"a cactus", 3, 2, "DecrementCactusCount", 2, 2, "Avoid the cactus! Go for the Pinata!",
       "-100"},
      {"a cactus at no pinatas", 0, 2, "DecrementCactusCount", 0, 2, nullptr, nullptr},
      {"the ad at the maximum", 20, 0, "IncrementPinataCountByWatchAd", 20, 0, nullptr, nullptr},
      {"a counted cactus", 0, 4, "IncrementCactusCount", 0, 5, "Good luck! Keep going!", "+100"},
      {"a counted cactus at the maximum", 0, 10, "IncrementCactusCount", 0, 10, nullptr, nullptr},
  };
  intoCar();
  acceptRun();
  for (const CounterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The labels of a change stay up for 1.5 s, so without this wait a row that expects none would
    // see those of the row before. All rows together take under 20 s, well within the run's 60.
    seconds(2.5);  // every earlier change has settled
    hunting->pinata.Count = c.pinatas;
    hunting->cactus.Count = c.cacti;
    // Fails if the name is not a registered operation, which would otherwise look like a change
    // refused at a limit.
    ASSERT_TRUE(world.callOperation(*hunting, c.op));
    EXPECT_EQ(hunting->pinata.Count, c.expectPinatas);
    EXPECT_EQ(hunting->cactus.Count, c.expectCacti);
    EXPECT_EQ(active("HUD/HuntingCanvas/Run/Feedback"), c.feedback != nullptr);
    EXPECT_EQ(active("HUD/HuntingCanvas/Run/ScoreChange"), c.scoreChange != nullptr);
    if (c.feedback) {
      EXPECT_EQ(text("HUD/HuntingCanvas/Run/Feedback"), c.feedback);
      EXPECT_EQ(text("HUD/HuntingCanvas/Run/ScoreChange"), c.scoreChange);
      seconds(0.35);
      EXPECT_EQ(text("HUD/HuntingCanvas/Run/PinataCount"), std::to_string(c.expectPinatas));
      EXPECT_EQ(text("HUD/HuntingCanvas/Run/CactusCount"), std::to_string(c.expectCacti));
      EXPECT_EQ(text("HUD/HuntingCanvas/Run/PinataScore"), std::to_string(c.expectPinatas * 100));
      EXPECT_EQ(text("HUD/HuntingCanvas/Run/CactusScore"), std::to_string(c.expectCacti * -100));
      // Cacti count in tenths and pinatas in twentieths: 2 cacti and 2 pinatas give 0.2 + 0.1 =
      // 0.3.
      EXPECT_FLOAT_EQ(hunting->targetFillAmount, c.expectCacti / 10.f + c.expectPinatas / 20.f);
    }
  }
}

TEST_F(HuntingModeTest, AGainIsShownInGreenALossInRedAndTheColoursAndLabelsResetOnTime) {
  intoCar();
  acceptRun();
  seconds(0.5);
  hunting->IncrementPinataCount();
  Image& bar = *hunting->pinataCactusFiller;
  Text& feedback = *hunting->avoidTheCactusandGetThePinata;
  EXPECT_EQ(bar.color(), Color(0, 1, 0, 1));
  EXPECT_EQ(feedback.color(), Color(0, 1, 0, 1));
  EXPECT_TRUE(hunting->pinataPng->isPlaying());
  EXPECT_TRUE(hunting->ScaleUp->isPlaying());
  EXPECT_FALSE(hunting->cactusPng->isPlaying());
  seconds(0.45);
  EXPECT_EQ(bar.color(), Color(0, 1, 0, 1));
  seconds(0.1);  // ResetUI after 0.5 s
  // This is the bar's resting yellow, 255, 235, 4 on a scale of 255. The checks at 0.45 s and 0.55
  // s enclose the reset at 0.5 s.
  EXPECT_EQ(bar.color(), Color(1, 0.92156863f, 0.015686275f, 1));
  EXPECT_EQ(hunting->pinataText->color(), Color::white());
  EXPECT_TRUE(feedback.sceneObject().active());
  // Reaches 1.55 s, just past the second reset, which hides the feedback that the first one left
  // showing.
  seconds(1.0);  // ResetUpdatedUI after 1.5 s
  EXPECT_FALSE(feedback.sceneObject().active());
  // The bar glides toward 1/20.
  EXPECT_NEAR(bar.fillAmount(), 0.05f, 0.011f);
  // A loss: red, and the cactus's animation.
  hunting->DecrementCactusCount();
  // The loss takes effect because the earlier gain left one pinata to lose; at zero the call would
  // have changed nothing.
  EXPECT_EQ(bar.color(), Color(1, 0, 0, 1));
  EXPECT_EQ(feedback.color(), Color(1, 0, 0, 1));
  EXPECT_TRUE(hunting->cactusPng->isPlaying());
}

TEST_F(HuntingModeTest, PresentationTweensFollowTheirTimings) {
  intoCar();
  acceptRun();
  seconds(0.5);
  Transform& feedback = hunting->avoidTheCactusandGetThePinata->transform();
  Text& floating = *hunting->incrementAndDecrementScoreDisplay;
  // The resting place is read first, because the change lifts the label 100 above it and lets it
  // drop back.
  Vector3 rest = hunting->originalScoreDisplayPosition;
  Transform& count = hunting->pinataTextTransform->transform();
  hunting->IncrementPinataCount();
  // No frame has run since the change, so these are the tweens' starting values: feedback at size
  // zero, score at the top of its drop.
  EXPECT_EQ(feedback.localScale().x, 0.f);
  EXPECT_NEAR(floating.transform().localPosition().y, rest.y + 100, 1e-3);
  seconds(0.25);
  EXPECT_NEAR(count.localScale().x, 1.2f, 1e-3);  // out-back to 1.2 in 0.2 s
  EXPECT_GT(floating.color().a, 0.f);
  seconds(0.3);  // 0.55 s
  EXPECT_NEAR(feedback.localScale().x, 1.f, 1e-3);
  EXPECT_NEAR(floating.transform().localPosition().y, rest.y, 1e-3);
  EXPECT_NEAR(floating.color().a, 1.f, 0.1f);
  seconds(0.25);  // 0.8 s: the count label shrinks back from 0.5 s in 0.2 s
  EXPECT_NEAR(count.localScale().x, 1.f, 1e-3);
  seconds(0.2);  // 1.0 s: fading out since 0.5 s, over 1 s
  EXPECT_GT(floating.color().a, 0.1f);
  EXPECT_LT(floating.color().a, 0.9f);
  seconds(0.3);  // 1.3 s
  EXPECT_NEAR(feedback.localScale().x, 1.f, 1e-3);  // holds 1 s before shrinking
  seconds(0.3);  // 1.6 s
  EXPECT_FALSE(floating.sceneObject().active());
  // The label must return exactly to its resting place, or each later change would start from a
  // shifted position.
  EXPECT_EQ(floating.transform().localPosition(), rest);
}

// --- what the run changes elsewhere

TEST_F(HuntingModeTest, WheelsLeaveTheGetOutButtonAloneWhileHuntingModeIsOn) {
  intoCar();
  // The hook is called directly in place of a real wheel contact; its argument says whether the
  // wheels touch the ground.
  auto& hook = Torq_Settings::of(world).onWheelGroundContact;
  ASSERT_TRUE(hook);
  hook(false);
  EXPECT_FALSE(gm->carDoorBtn2->active());
  hook(true);
  EXPECT_TRUE(gm->carDoorBtn2->active());
  // The button is showing at this point, so if it still shows after hook(false), the flag made the
  // hook leave it alone.
  hunting->inHuntingMode = true;
  hook(false);
  EXPECT_TRUE(gm->carDoorBtn2->active());
}

TEST_F(HuntingModeTest, ASecondControllerRemovesItself) {
  // The Ref turns false once its object is destroyed, so it can be tested after the removal, where
  // a plain pointer would dangle.
  Ref<SceneObject> extra = &world.createObject("Another");
  extra->attach<HuntingModeManager>();
  world.frame();
  EXPECT_FALSE(extra);
  EXPECT_EQ(HuntingModeManager::Instance(world), hunting);
}

}  // namespace
}  // namespace cd
