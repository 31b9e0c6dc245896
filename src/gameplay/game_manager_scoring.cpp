// The gameplay controller's air-jump scoring, the challenge timer, the outcome panels of
// challenges, the drift-handling toggle, the nitro refill display and its advertisement buttons.
#include <cmath>
#include <cstdio>

#include "ads/ad_requests.h"
#include "gameplay/paces.h"
#include "frontend/sound.h"
#include "gameplay/drift_scoring.h"
#include "gameplay/game_manager.h"
#include "gameplay/game_manager_pause.h"
#include "gameplay/keys.h"
#include "missions/challenges.h"
#include "missions/mega_ramp.h"
#include "missions/mission_manager.h"
#include "platform/operations.h"
#include "platform/packages/vehicle.h"
#include "platform/physics_components.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "rewards/reward_widgets.h"

namespace cd {

namespace {

// A reference that resolves to nothing is skipped, so callers can pass any label without a check
// of their own.
void setText(const Ref<Text>& t, const std::string& s) {
  if (Text* label = t.get()) label->setText(s);
}

void showAll(const std::vector<Ref<SceneObject>>& list, bool active) {
  for (const Ref<SceneObject>& o : list) setActive(o, active);
}

// How long jumpOff keeps the air label up after a landing.
constexpr float kJumpLabelSeconds = 1.5f;
constexpr Color kTimerRed{1, 0, 0, 1};
constexpr Color kTimerWhite{1, 1, 1, 1};
constexpr Color kDriftOn{0, 1, 0, 1};

}  // namespace

// Binds each operation to the string it is looked up by. The string is a separate contract from
// the method name: renaming a method here is harmless to callers by name only while its string
// stays unchanged.
void gameManager::registerScoringOperations(OperationRegistry& ops) {
  ops.add<gameManager>("jumpOff", &gameManager::jumpOff);
  ops.add<gameManager>("checkAllScores", &gameManager::checkAllScores);
  ops.add<gameManager>("startTimer", &gameManager::startTimer);
  ops.add<gameManager>("UpdateTimerDisplay", &gameManager::UpdateTimerDisplay);
  ops.add<gameManager>("TimeOver", &gameManager::TimeOver);
  ops.add<gameManager>("leveCompleted", &gameManager::leveCompleted);
  ops.add<gameManager>("doneComplete", &gameManager::doneComplete);
  ops.add<gameManager>("watchVideoToSkip", &gameManager::watchVideoToSkip);
  ops.add<gameManager>("levelSkip", &gameManager::levelSkip);
  ops.add<gameManager>("getDoubleGold", &gameManager::getDoubleGold);
  ops.add<gameManager>("doubleGoldDone", &gameManager::doubleGoldDone);
  ops.add<gameManager>("watchVideo", &gameManager::watchVideo);
  ops.add<gameManager>("rewardDone", &gameManager::rewardDone);
  ops.add<gameManager>("ifAnyLevelStart", &gameManager::ifAnyLevelStart);
  ops.add<gameManager>("ifStuntLevelStart", &gameManager::ifStuntLevelStart);
  ops.add<gameManager>("ifAnyLevelEnd", &gameManager::ifAnyLevelEnd);
  ops.add<gameManager>("DriftMode", &gameManager::DriftMode);
  ops.add<gameManager>("driftBtnAD", &gameManager::driftBtnAD);
  ops.add<gameManager>("checkNos", &gameManager::checkNos);
  ops.add<gameManager>("rewardVideoOnNos", &gameManager::rewardVideoOnNos);
  ops.add<gameManager>("getNosReward", &gameManager::getNosReward);
  ops.add<gameManager>("showAD", &gameManager::showAD);
  ops.add<gameManager>("CloseSpeedAchievedPanel", &gameManager::CloseSpeedAchievedPanel);
  ops.add<driftSkidmarksManager>("driftOff", &driftSkidmarksManager::driftOff);
}

// --- air-jump scoring

void gameManager::airJumpScoring() {
  // 1.
  if (levelFailed) {
    // failedLevel::fail raises levelFailed when a vehicle lands in the water. While it is up, this
    // return comes before the landing branch, so a flight under way neither grows nor pays.
    setActive(_ui_Elements.airObj, false);
    return;
  }
  // 2. The player's own car is gone.
  Torq_CarController* car = _CarController.get();
  if (!car) return;
  // 3.
  bool grounded = car->isGrounded();
  // Has to be asked on every pass, grounded or not, because abilityFlight also advances and clears
  // the ability state. Calling it only in the airborne branch would leave an old lift armed for
  // the next ordinary jump.
  bool unpaid = abilityFlight(grounded);
  SceneObject* driving = inControllCar.get();
  UI_Elements& ui = _ui_Elements;
  if (grounded) {
    // 4.1 Landing pays what the flight earned.
    if (driving) {
      // Repeated on each grounded frame, so lastPosition is never older than the last frame on the
      // ground. The first airborne frame then adds one frame of travel and not the whole drive
      // since the previous jump.
      jumpDistance = 0;
      lastPosition = driving->transform().position();
      setActive(carDoorBtn2, true);
      // single is false only after a scored flight, which makes the payment happen once per
      // landing. Points are cut to whole coins: 2.5 seconds of scored flight give 12.5 points and
      // pay 12.
      if (!single) {
        payCoinsDirectly(world(), static_cast<int>(std::trunc(points)));
        airScore = 0;
        points = 0;
        single = true;
      }
    }
    // 4.2
    jumpOff();
  } else if (driving) {
    // 5.1 Airborne: the player can only get out on the ground.
    Vector3 here = driving->transform().position();
    // Sums the path frame by frame, so a curved flight counts its full length and not the straight
    // line from take-off to landing.
    jumpDistance += Vector3::distance(lastPosition, here);
    lastPosition = here;
    setActive(carDoorBtn2, false);
    // 5.2
    if (car->speed() > 10 && !unpaid) {
      // Must run before airObj is switched on below, since it hides that same object together with
      // the drift label and the gold effects.
      checkAllScores();
      isJump = true;
      setActive(ui.airObj, true);
      oneTime = false;
      // Distance and money grow separately: 40 units of path show as 10 m, while points rise by 5
      // per second in the air whatever the distance.
      airScore = jumpDistance * 0.25f;
      points += world().time().frameTime * 5;
      single = false;
      ScoreRating rating = jumpRating(airScore);
      if (Text* t = ui.AirName.get()) {
        t->setText(rating.name);
        // A rating whose colour index lies outside _color keeps the label's previous colour.
        if (rating.colour < _color.size()) t->setColor(_color[rating.colour]);
      }
      // Keeps jumpOff's clock at zero during the flight, so its delay is measured from the
      // landing.
      count = 0;
      setText(ui.AirText, noDecimals(airScore) + " m");
      setText(ui.AirCoins, "+" + noDecimals(points));
    }
  }
}

// Arms the unpaid state before the car has left the ground; abilityFlight then follows the lift
// through take-off and landing.
void gameManager::liftedByAbility() {
  abilityLift_ = true;
  abilityLiftAirborne_ = false;
  abilityLiftAge_ = 0;
}

// Tells whether the current flight comes from an ability and so earns nothing. The lift ends in
// one of two ways: the car was airborne and is grounded again, or it never took off within
// kLiftTakeOffSeconds.
bool gameManager::abilityFlight(bool grounded) {
  if (!abilityLift_) return false;
  if (!grounded) {
    abilityLiftAirborne_ = true;
    return true;
  }
  // Only grounded frames reach this line, so a long flight does not use up the take-off allowance.
  abilityLiftAge_ += world().time().frameTime;
  if (abilityLiftAirborne_ || abilityLiftAge_ > kLiftTakeOffSeconds) abilityLift_ = false;
  return abilityLift_;
}

// Hides the air label once kJumpLabelSeconds have gathered in count. Each call adds one frame's
// time, so it has to be called every frame on the ground; oneTime stops it until the next scored
// flight clears the flag.
void gameManager::jumpOff() {
  if (oneTime) return;
  count += world().time().frameTime;
  if (count >= kJumpLabelSeconds) {
    isJump = false;
    setActive(_ui_Elements.airObj, false);
    setText(_ui_Elements.AirText, noDecimals(airScore) + " M");
    oneTime = true;
  }
}

// Clears the score displays so that a new one can take their place; nothing is computed here.
// airJumpScoring and getGold both call it first and then switch their own objects on.
void gameManager::checkAllScores() {
  setActive(_ui_Elements.driftTextObj, false);
  setActive(_ui_Elements.airObj, false);
  setActive(gold.goldParticles, false);
  setActive(gold.goldParticles2, false);
}

// --- the challenge timer

void gameManager::startTimer() {
  // currentTime is filled before the display is refreshed, so the first text shown is the full
  // time and not what the last run left.
  setActive(_ui_Elements.timerObj, true);
  currentTime = totalTime;
  UpdateTimerDisplay();
  timerStart = true;
}

// Advances the countdown by one frame, or keeps the clock hidden while no timer runs.
void gameManager::timerStep() {
  if (!timerStart) {
    setActive(_ui_Elements.timerObj, false);
    return;
  }
  currentTime -= world().time().frameTime;
  // Clamped before the display is refreshed, so an overshoot reads 00:00 and not a negative time.
  // TimeOver clears timerStart, which keeps the expiry from firing again on the next step.
  if (currentTime <= 0) {
    currentTime = 0;
    TimeOver(true);
  }
  UpdateTimerDisplay();
}

void gameManager::UpdateTimerDisplay() {
  // Both parts are rounded down: 95.7 seconds become 1 and 35, shown as 01:35.
  int minutes = static_cast<int>(std::floor(currentTime / 60));
  int seconds = static_cast<int>(std::floor(std::fmod(currentTime, 60.f)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
  // Exactly 30 seconds is still white; 29.9 is red and reads 00:29.
  bool red = currentTime < 30;
  if (Text* t = _ui_Elements.timerText.get()) {
    t->setText(buf);
    t->setColor(red ? kTimerRed : kTimerWhite);
  }
  setActive(_ui_Elements.timerRed, red);
}

// Ends whatever challenge runs because its time is up. skipFunction and megaRamp decide what has
// to be undone, and challengeEnded clears both, so that call must stay last.
void gameManager::TimeOver(bool flag) {
  World& w = world();
  // 1.
  timerStart = false;
  setActive(_ui_Elements.timerObj, false);
  setActive(_ui_Elements.timeOverObj, true);
  // 2. The markers come back.
  if (flag) {
    showAll(allLevelIndication, true);
    showAll(_driftLevels.allLevels, false);
    showAll(_stuntLevels.allStunts, true);
  }
  // 3. The player comes back from the challenge that runs: a stunt course is over, a mega-ramp run
  // goes back to the open world, and a drift course hands back the normal handling and the traffic
  // it took away.
  if (SceneObject* running = skipFunction.get()) {
    // courseOver only puts the marker back and hides the course. skipLevel would also show the
    // completion panel, which a lost run must not get.
    if (auto* bar = running->component<triggerBar>()) bar->courseOver();
    if (running->component<driftLevels>()) {
      driftLevel = false;
      setDriftHandling(false);
    }
  }
  if (megaRamp) {
    coinsGet = pointsGet = 0;
    if (megaStuntManager* mega = megaStuntManager::instance(w)) mega->returnToOpenWorld();
    if (changeSkyBox* sky = changeSkyBox::instance(w)) sky->openWorldSkyBox();
  }
  setActive(trafficContainer, true);
  // 4. Only a story mission that runs is skipped.
  if (MissionManager* mm = MissionManager::instance(w); mm && mm->missionRunning()) mm->SkipMission();
  challengeEnded();
}

// --- outcomes

void gameManager::leveCompleted(bool stunt) {
  // Turns the counters into text at once, so a caller may zero them straight afterwards, as
  // levelEndTrigger::end does. Calling it after the zeroing would show a result of 0.
  UI_Elements& ui = _ui_Elements;
  setActive(ui.levelCompletePanel, true);
  // The panel only shows totals: the scorers paid the coins as they were earned.
  if (stunt) {
    setActive(ui.stuntChallenge, true);
    setActive(ui.driftChallenge, false);
    setText(ui.Stuntcoins, std::to_string(stuntLevelsCoins));
    setText(ui.Stuntpoints, std::to_string(stuntLevelsPoints));
    world().analytics().logEvent("StuntLevel_Completed");
  } else {
    setActive(ui.stuntChallenge, false);
    setActive(ui.driftChallenge, true);
    setText(ui.coins, std::to_string(coinsGet));
    setText(ui.points, std::to_string(pointsGet));
    if (SceneObject* car = inControllCar.get())
      if (Body* rb = car->component<Body>()) rb->setDrag(5);  // the car stops
    world().analytics().logEvent("DriftLevel_Completed");
  }
}

// Sets the car's drag to 0.01, which releases it from the drag of 5 that leveCompleted applies
// after a drift course.
void gameManager::doneComplete() {
  soundManager::click(world());
  if (SceneObject* car = inControllCar.get())
    if (Body* rb = car->component<Body>()) rb->setDrag(0.01f);
  requestInterstitial(world());
}

// The callback holds a Ref and not a bare this, because the answer may come after this object is
// gone; it then does nothing. The other rewarded requests below follow the same pattern.
void gameManager::watchVideoToSkip() {
  Ref<gameManager> self(this);
  requestRewarded(world(), [self] {
    if (gameManager* gm = self.get()) gm->levelSkip();
  });
}

// Finds the skip routine from the components of the object that challengeStarted recorded. A stunt
// bar skips itself, while mega-ramp and drift markers pass the skip on to the end trigger of their
// course. With no recorded challenge, the first end trigger found in the world is used.
void gameManager::levelSkip() {
  if (SceneObject* running = skipFunction.get()) {
    if (auto* bar = running->component<triggerBar>()) {
      bar->skipLevel();
    } else if (auto* ramp = running->component<megaRampDetector>()) {
      if (levelEndTrigger* end = ramp->endTrigger.get()) end->levelSkip();
    } else if (auto* drift = running->component<driftLevels>()) {
      if (levelEndTrigger* end = drift->courseEnd()) end->levelSkip();
    }
  } else if (auto* end = world().findFirst<levelEndTrigger>()) {
    end->levelSkip();
  }
  world().analytics().logEvent("Level_Skipped");
}

void gameManager::getDoubleGold() {
  Ref<gameManager> self(this);
  requestRewarded(world(), [self] {
    if (gameManager* gm = self.get()) gm->doubleGoldDone();
  });
}

void gameManager::doubleGoldDone() {
  if (SceneObject* offer = gold.doubleReward.get())
    if (auto* widget = offer->component<doubleGold>()) widget->timer = 0;
  setActive(gold.doubleReward, false);
  setActive(gold.doubledParticle, true);
  world().analytics().logEvent("GoldGetDouble_OnRewardVideo");
}

void gameManager::watchVideo() {
  Ref<gameManager> self(this);
  requestRewarded(world(), [self] {
    if (gameManager* gm = self.get()) gm->rewardDone();
  });
}

void gameManager::rewardDone() {
  setActive(_ui_Elements.arrow_Failed, false);
  if (Text* t = _ui_Elements.arrow_Text.get()) t->sceneObject().setActive(true);
  // The button stops taking presses, so the same reward is not requested twice from it.
  if (Button* b = _ui_Elements.watchVideoBtn.get()) b->setInteractable(false);
  world().analytics().logEvent("LevelCompleted_RewardVideo");
}

void gameManager::ifAnyLevelStart() {
  showAll(allLevelIndication, false);
  showAll(_stuntLevels.allStunts, false);
}

// Unlike ifAnyLevelStart, this leaves the stunt markers as they are.
void gameManager::ifStuntLevelStart() { showAll(allLevelIndication, false); }

// Restores the markers and stops the clock but keeps skipFunction, so the end paths still need
// challengeEnded afterwards.
void gameManager::ifAnyLevelEnd() {
  showAll(allLevelIndication, true);
  showAll(_driftLevels.allLevels, false);
  showAll(_stuntLevels.allStunts, true);
  timerStart = false;
}

// Records the object that levelSkip and TimeOver later inspect, and zeroes both pairs of totals so
// that the result panel counts this run alone.
void gameManager::challengeStarted(SceneObject& trigger) {
  skipFunction = &trigger;
  coinsGet = pointsGet = 0;
  stuntLevelsCoins = stuntLevelsPoints = 0;
}

// Forgets the running challenge. Anything that still needs skipFunction or megaRamp has to read it
// before this call; a repeated call changes nothing further.
void gameManager::challengeEnded() {
  skipFunction.reset();
  timerStart = false;
  megaRamp = false;
  setActive(skipBtn, false);
  if (MissionManager* mm = MissionManager::instance(world())) mm->inChallenge = false;
}

// --- drift handling

void gameManager::setDriftHandling(bool on) {
  // Changes the stored preference, behaviour preset, button, car flag and engine tuning together,
  // since a partial switch would leave the car half in each mode.
  World& w = world();
  w.prefs().setInt(std::string(keys::driftMode), on ? 1 : 0);
  Torq_Settings::of(w).selectBehaviorPreset(on ? 1 : 0);
  setActive(_ui_Elements.driftBtn, on);
  if (auto* car = w.findFirst<Torq_CarController>()) car->drifting = on;
  if (auto* tuning = w.findFirst<DriftModeValues>()) {
    if (on) tuning->driftMode();
    else tuning->normalMode();
  }
}

// Toggles on the stored preference, with a missing key read as off, so the first press on a fresh
// store turns drifting on.
void gameManager::DriftMode() {
  World& w = world();
  if (w.prefs().getInt(std::string(keys::driftMode), 0) != 0) {
    setDriftHandling(false);
    for (const Ref<Image>& i : driftImage)
      if (Image* img = i.get()) img->setColor(Color::white());
    setActive(textObj, true);
    adShoew = false;
    w.analytics().logEvent("DriftLevels_Completed");
  } else {
    setDriftHandling(true);
    for (const Ref<Image>& i : driftImage)
      if (Image* img = i.get()) img->setColor(kDriftOn);
    adShoew = true;
    setActive(textObj, false);
    w.analytics().logEvent("Drift_Level_Activated");
  }
}

void gameManager::driftBtnAD() {
  // adShoew follows DriftMode alone: setDriftHandling, which the drift courses call directly, does
  // not change it.
  if (adShoew) requestInterstitial(world());
  world().analytics().logEvent("Drift_Button_Pressed");
}

// --- nitro refills

void gameManager::checkNos() {
  carNosEffect& n = _carNosEffect;
  // A count of 2 shows the counter with the text 2; a count of 3, or a negative one, hides the
  // counter and shows nosReward.
  if (n.count >= 0 && n.count <= 2) {
    if (SceneObject* counter = n.nosCounter.get()) {
      counter->setActive(true);
      if (Text* label = counter->component<Text>()) label->setText(std::to_string(n.count));
    }
    setActive(n.nosReward, false);
  } else {
    setActive(n.nosCounter, false);
    setActive(n.nosReward, true);
  }
}

void gameManager::rewardVideoOnNos() {
  Ref<gameManager> self(this);
  requestRewarded(world(), [self] {
    if (gameManager* gm = self.get()) gm->getNosReward();
  });
}

void gameManager::getNosReward() {
  carNosEffect& n = _carNosEffect;
  n.watchVideo = true;
  n.nosFinish = true;
  n.count = 3;
  // Runs after the new count is stored, because the display is chosen from it.
  checkNos();
  world().analytics().logEvent("NosUpgraded_OnRewardVideo");
}

// --- other buttons

void gameManager::showAD() {
  requestInterstitial(world());
  if (MissionManager* mm = MissionManager::instance(world())) {
    mm->inMission = false;
    // The extension adds up: two calls lengthen the default mission time by 20.
    mm->defaultMissionTime += 10;
  }
}

void gameManager::CloseSpeedAchievedPanel() {
  requestInterstitial(world());
  // Matches the hold cameraDetector opened with the panel. Without it the game would stay at the
  // slow pace after the panel has gone.
  world().pace().close(paces::speedTrapSuccess);
  setActive(SpeedAchievedPanel, false);
}

}  // namespace cd
