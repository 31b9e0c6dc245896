/*
 * Runs two kinds of phone offer. The story call rings when `missionPopUpTimer` runs out; accepting
 * it activates the current mission's object, and a decline, a skip or the Next step after
 * completion re-arms the timer. The challenge panel counts down by itself and hands control to the
 * trigger that opened it. The two keep apart through `inMission` and `inChallenge`: while either
 * is set, the story timer stands still. Progress is held twice, as a stored counter and as the
 * `CurrentMission` copy taken when `MissionCallManager` is enabled.
 */
#include "missions/mission_manager.h"
#include "gameplay/paces.h"

#include <cmath>

#include "ads/ad_requests.h"
#include "frontend/sound.h"
#include "gameplay/cash_manager.h"
#include "gameplay/game_manager.h"
#include "gameplay/keys.h"
#include "missions/challenges.h"
#include "missions/hunting_mode_manager.h"
#include "missions/mega_ramp.h"
#include "platform/operations.h"
#include "platform/preferences.h"
#include "platform/presentation.h"
#include "platform/ui.h"

namespace cd {

namespace {

// With nothing stored this gives 0, the first mission. After a completion it is one ahead of
// `CurrentMission` until that copy is taken again.
int storedMission(World& w) { return w.prefs().getInt(std::string(keys::mission), 0); }

}  // namespace

void MissionManager::registerOperations(OperationRegistry& ops) {
  ops.add<MissionManager>("AcceptCall", &MissionManager::AcceptCall);
  ops.add<MissionManager>("DeclineCall", &MissionManager::DeclineCall);
  ops.add<MissionManager>("UpdateObjective", &MissionManager::UpdateObjective);
  ops.add<MissionManager>("OnOffPlayerThings", &MissionManager::OnOffPlayerThings);
  ops.add<MissionManager>("LevelCompleteFunction", &MissionManager::LevelCompleteFunction);
  ops.add<MissionManager>("LevelCompleteNext", &MissionManager::LevelCompleteNext);
  ops.add<MissionManager>("SkipMission", &MissionManager::SkipMission);
  ops.add<MissionManager>("CarsHUDOnOff", &MissionManager::CarsHUDOnOff);
}

void registerMissionOperations(OperationRegistry& ops) {
  MissionManager::registerOperations(ops);
  phoneCallManager::registerOperations(ops);
  registerChallengeOperations(ops);
  registerMegaRampOperations(ops);
  HuntingModeManager::registerOperations(ops);
}

// The first controller to wake keeps the slot.
void MissionManager::created() {
  auto& slot = world().instance<MissionManager>();
  if (!slot) slot = this;
}

void MissionManager::destroyed() {
  auto& slot = world().instance<MissionManager>();
  if (slot.get() == this) slot.reset();
}

RovuduzeMissions* MissionManager::currentMission() {
  int n = MissionCallManager::CurrentMission(world());
  // After the last mission the index can equal the size, for example 5 of 5, so null here also
  // stands for a finished story; callers must test for it.
  if (n < 0 || n >= static_cast<int>(Missions.size())) return nullptr;
  return &Missions[static_cast<std::size_t>(n)];
}

void MissionManager::setMusicLevel(float level) {
  if (soundManager* s = soundManager::instance(world()))
    if (AudioSource* music = s->gamePlay.get()) music->setVolume(level);
}

void MissionManager::CarsHUDOnOff(bool active) {
  for (const Ref<SceneObject>& hud : AllCarsHUD) setActive(hud, active);
}

void MissionManager::firstFrame() {
  // 1.
  for (RovuduzeMissions& m : Missions) setActive(m.MissionObject, false);
  setActive(CurrentObjective, false);
  // 2. With every mission done the story call never rings.
  if (storedMission(world()) < static_cast<int>(Missions.size())) {
    setActive(MissionsCanvas, true);
    inMission = false;
  } else {
    setActive(MissionsCanvas, false);
    // Used as a lock here: `playerTaken()` stays true, so `frame` returns before it touches the
    // timer.
    inMission = true;
  }
  // 3.
  missionPopUpTimer = defaultMissionTime;
}

void MissionManager::frame() {
  World& w = world();
  // 1. The timer is frozen, not reset, while anything else has the player.
  if (isLock || HuntingModeManager::huntingModeOn(w)) return;
  if (cd::phoneCallManager* call = phoneCallManager.get(); call && call->sceneObject().activeInScene()) return;
  if (playerTaken()) return;
  // 2.
  missionPopUpTimer -= w.time().frameTime;
  // 3. The world runs at a fifth of its speed while the call rings; the call has no time limit.
  if (missionPopUpTimer <= 0 && !once) {
    w.pace().open(paces::storyCall);
    setActive(MissionCall, true);
    // Setting this makes `playerTaken()` stop the timer from the next frame on, and `once` bars a
    // second ring until a decline, a skip or Next clears it.
    inMission = true;
    once = true;
  }
}

void MissionManager::AcceptCall() {
  World& w = world();
  // 1.
  w.pace().close(paces::storyCall);
  // 2.
  requestInterstitial(w);
  // 3.
  setActive(MissionsCanvas, true);
  setActive(MissionCall, false);
  inMission = true;
  // `inMission` was already set when the call rang; this flag marks that the player accepted.
  missionRunning_ = true;
  CarsHUDOnOff(false);
  // 4. The level script inside the mission object starts here.
  if (RovuduzeMissions* m = currentMission()) {
    setActive(m->StartingCallText, true);
    setActive(m->MissionObject, true);
  }
  // 5.
  setMusicLevel(kMusicQuiet);
  // 6.
  w.analytics().logEvent("Level_Started" + std::to_string(MissionCallManager::CurrentMission(w)));
}

void MissionManager::DeclineCall() {
  World& w = world();
  // 1.
  w.pace().close(paces::storyCall);
  inMission = false;
  setActive(MissionCall, false);
  once = false;
  // The same mission rings again after a full `defaultMissionTime`, 65 seconds unless set
  // otherwise, since the counter has not moved.
  missionPopUpTimer = defaultMissionTime;
  // 2.
  CarsHUDOnOff(true);
  soundManager::click(w);
  // 3.
  requestInterstitial(w);
  // 4.
  w.analytics().logEvent("Level_Declined" + std::to_string(MissionCallManager::CurrentMission(w)));
}

void MissionManager::UpdateObjective() {
  // 1.
  setActive(CurrentObjective, false);
  // 2. Past the last line the text stays as it is.
  ++currentObjectiveNum;
  if (RovuduzeMissions* m = currentMission()) {
    if (currentObjectiveNum >= 0 && currentObjectiveNum < static_cast<int>(m->Objectives.size()))
      if (Text* t = CurrentObjectiveText.get()) t->setText(m->Objectives[static_cast<std::size_t>(currentObjectiveNum)]);
  }
  // 3. The pop-up's animation brings the objective panel back.
  setActive(ObjectiveUpdated, true);
}

void MissionManager::OnOffPlayerThings(bool active) {
  for (const Ref<SceneObject>& o : ThingsToOffDuringCutscene) setActive(o, active);
  if (soundManager::instance(world())) setMusicLevel(active ? kMusicNormal : kMusicQuiet);
}

// Each call pays the reward and moves the stored counter on, so it must run once per finished
// mission. `LevelCompleteNext` has to follow, since it frees the player and re-arms the story
// timer.
void MissionManager::LevelCompleteFunction() {
  World& w = world();
  // 1.
  setActive(CurrentObjective, false);
  setActive(MissionCompletePanel, true);
  // 2.
  CashManager& wallet = CashManager::Instance(w);
  wallet.setCoins(addCoins(wallet.Coins(), missionReward));
  // 3.
  for (RovuduzeMissions& m : Missions) setActive(m.MissionObject, false);
  currentObjectiveNum = -1;
  missionRunning_ = false;
  // 4.
  w.prefs().setInt(std::string(keys::mission), storedMission(w) + 1);
  // 5. The static still holds the finished mission's number; inMission stays set until Next.
  w.analytics().logEvent("Level_Completed" + std::to_string(MissionCallManager::CurrentMission(w)));
}

void MissionManager::LevelCompleteNext() {
  World& w = world();
  // 1.
  CarsHUDOnOff(true);
  w.pace().close(paces::storyCall);
  // 2.
  requestInterstitial(w);
  // 3.
  setActive(MissionsCanvas, false);
  setActive(MissionCompletePanel, false);
  soundManager::click(w);
  // 4. The story is finished: no call rings again in this scene.
  if (storedMission(w) >= static_cast<int>(Missions.size())) {
    // With five missions, finishing index 4 stores 5, and 5 >= 5 ends the story. `isLock` now
    // holds `frame`, so `inMission` can be cleared and `playerTaken()` no longer counts the story.
    inMission = false;
    isLock = true;
    return;
  }
  // 5.
  inMission = false;
  setActive(MissionsCanvas, true);
  once = false;
  missionPopUpTimer = defaultMissionTime;
}

// Ends the mission without pay or progress and reuses the completion panel to tell the player.
void MissionManager::SkipMission() {
  World& w = world();
  // 1.
  w.pace().close(paces::storyCall);
  // 2.
  if (RovuduzeMissions* m = currentMission())
    if (SceneObject* o = m->MissionObject.get(); o && o->active()) o->setActive(false);
  // 3. Its button then runs LevelCompleteNext.
  currentObjectiveNum = -1;
  setActive(CurrentObjective, false);
  setActive(MissionCompletePanel, true);
  // 4.
  CarsHUDOnOff(true);
  inMission = false;
  missionRunning_ = false;
  setActive(MissionsCanvas, true);
  once = false;
  missionPopUpTimer = defaultMissionTime;
  // 5. The counter does not move: the same mission is offered again.
  w.analytics().logEvent("Level_Skipped" + std::to_string(MissionCallManager::CurrentMission(w)));
}

// --- MissionCallManager

void MissionCallManager::enabled() { CurrentMission(world()) = storedMission(world()); }

// --- phoneCallManager

void phoneCallManager::registerOperations(OperationRegistry& ops) {
  ops.add<phoneCallManager>("missionDone", &phoneCallManager::missionDone);
  ops.add<phoneCallManager>("missionCancel", &phoneCallManager::missionCancel);
  ops.add<phoneCallManager>("simpleMissionCall", &phoneCallManager::simpleMissionCall);
}

// The last panel to wake keeps the slot.
void phoneCallManager::created() { world().instance<phoneCallManager>() = this; }

void phoneCallManager::enabled() {
  // 1. No story call while a challenge is offered or running.
  count = kCountdown;
  if (Text* t = timerText.get()) t->setText(std::to_string(static_cast<int>(count)) + " seconds");
  flag = false;
  if (MissionManager* mm = MissionManager::instance(world())) mm->inChallenge = true;
}

void phoneCallManager::frame() {
  // 2.
  if (flag) return;
  // Tested before the subtraction, so the call is accepted on the frame after the count reaches or
  // passes zero, once "0 seconds" has been written.
  if (count <= 0) {
    missionDone();
    return;
  }
  float dt = world().time().frameTime;
  // Truncation: 6 less a 0.02 frame is 5.98 and shows 5 at once; at the end 0.01 less 0.02 is
  // -0.01 and shows 0, where rounding down would show -1.
  value = static_cast<int>(std::trunc(count - dt));
  count -= dt;
  if (Text* t = timerText.get()) t->setText(std::to_string(value) + " seconds");
}

void phoneCallManager::offer(SceneObject& trigger, const std::string& name, bool drift) {
  if (Text* t = challengeName.get()) t->setText(name);
  triggerObject = &trigger;
  setActive(driftMode, drift);
  setActive(stuntMode, !drift);
}

// Showing the panel again runs `enabled`, which resets the count and the flag, so nothing needs
// resetting here.
void phoneCallManager::closePanel() { sceneObject().setActive(false); }

void phoneCallManager::missionDone() {
  World& w = world();
  // 3.
  w.pace().close(paces::stuntOffer);
  gameManager* gm = gameManager::instance(w);
  bool started = false;
  // After a failed level the offer is dropped: nothing starts, and the code below ends the
  // challenge and closes the panel.
  if (!(gm && gm->levelFailed)) {
    flag = true;
    if (gm) setActive(gm->_ui_Elements.missionLoading, true);
    if (SceneObject* t = triggerObject.get()) {
      // Assumed started until the last branch finds no known challenge component. A started
      // challenge must keep `inChallenge` set, which holds back the story call.
      started = true;
      if (auto* drift = t->component<driftLevels>()) {
        // Started before its trigger is hidden, so `readyToGo` does not run on an object that was
        // just switched off.
        drift->readyToGo();
        t->setActive(false);
      } else if (auto* bar = t->component<triggerBar>()) {
        bar->readyToGo();
        t->setActive(false);
      } else if (auto* ramp = t->component<megaRampDetector>()) {
        ramp->readyToGo();  // the entrance stays
      } else {
        started = false;
      }
    }
  }
  // An offer that starts nothing has ended its challenge.
  if (!started) challengeOver(w);
  closePanel();
}

// The trigger object is left active, unlike an accepted drift or bar trigger, so a refusal does
// not use it up.
void phoneCallManager::missionCancel() {
  World& w = world();
  // 4.
  flag = true;
  w.pace().close(paces::stuntOffer);
  closePanel();
  requestInterstitial(w);
  // A refused mega ramp takes its drag rule with it.
  if (megaStuntManager* mega = megaStuntManager::instance(w)) mega->megaRampStart = false;
  challengeOver(w);
}

void phoneCallManager::simpleMissionCall() {
  World& w = world();
  // 5. inMission is left as it is; a challenge still on offer is over, one that runs goes on.
  bool offered = sceneObject().activeInScene() && !flag;
  // Must come after `offered` is worked out, as this line and `closePanel` both change what that
  // test reads.
  flag = true;
  w.pace().close(paces::stuntOffer);
  if (megaStuntManager* mega = megaStuntManager::instance(w)) mega->megaRampStart = false;
  closePanel();
  if (offered) challengeOver(w);
}

void phoneCallManager::challengeOver(World& w) {
  if (MissionManager* mm = MissionManager::instance(w)) mm->inChallenge = false;
}

}  // namespace cd
