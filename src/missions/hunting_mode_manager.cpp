/*
 * Carries hunting mode from offer to end. A ModeManager trigger publishes its zone, slows the game
 * and opens the invitation; Yes starts the timed run, while No or an unanswered panel goes to
 * ExitHuntingMode. During the run the collectibles change the pinata count, and showChange turns
 * each change into colours, labels and tweens that delayed resets undo. The fill bar follows
 * targetFillAmount in frame(). ExitHuntingMode is the common way out, so it has to work whether or
 * not a run has begun.
 */
#include "missions/hunting_mode_manager.h"
#include "gameplay/paces.h"

#include <cmath>

#include "ads/ad_requests.h"
#include "gameplay/game_manager.h"
#include "missions/challenges.h"
#include "missions/mission_manager.h"
#include "platform/packages/tween.h"
#include "platform/physics_components.h"
#include "platform/ui.h"

namespace cd {

namespace {

constexpr const char* kInvitation = "YOU'VE BEEN INVITED TO JOIN HUNTING MODE!";
constexpr float kMessageFadeSeconds = 1.5f;
constexpr float kCountTweenSeconds = 0.3f;
// Longer than the 0.2 seconds in which ScaleText enlarges a label, so the growth is finished
// before ResetUI shrinks it again.
constexpr float kResetUISeconds = 0.5f;
constexpr float kResetUpdatedUISeconds = 1.5f;
constexpr float kScoreDisplayRise = 100.f;

void setAlpha(Text& label, float alpha) {
  Color c = label.color();
  c.a = alpha;
  label.setColor(c);
}

}  // namespace

void HuntingModeManager::registerOperations(OperationRegistry& ops) {
  using H = HuntingModeManager;
  // showChange hands ResetUI and ResetUpdatedUI to callLater by name, so these strings and those
  // calls must stay the same.
  ops.add<H>("EnterToHuntingMode", &H::EnterToHuntingMode);
  ops.add<H>("OnYesButtonClicked", &H::OnYesButtonClicked);
  ops.add<H>("OnNoButtonClicked", &H::OnNoButtonClicked);
  ops.add<H>("EnterHuntingMode", &H::EnterHuntingMode);
  ops.add<H>("ExitHuntingMode", &H::ExitHuntingMode);
  ops.add<H>("IncrementPinataCount", &H::IncrementPinataCount);
  ops.add<H>("DecrementCactusCount", &H::DecrementCactusCount);
  ops.add<H>("IncrementPinataCountByWatchAd", &H::IncrementPinataCountByWatchAd);
  ops.add<H>("IncrementCactusCount", &H::IncrementCactusCount);
  ops.add<H>("HuntingModecomplete", &H::HuntingModecomplete);
  ops.add<H>("StartMissionTimer", &H::StartMissionTimer);
  ops.add<H>("StopMissionTimer", &H::StopMissionTimer);
  ops.add<H>("HandleMissionFailure", &H::HandleMissionFailure);
  ops.add<H>("StartFiller", &H::StartFiller);
  ops.add<H>("StopFiller", &H::StopFiller);
  ops.add<H>("UpdateUI", &H::UpdateUI);
  ops.add<H>("ResetUI", &H::ResetUI);
  ops.add<H>("ResetUpdatedUI", &H::ResetUpdatedUI);
}

void HuntingModeManager::created() {
  Ref<HuntingModeManager>& instance = world().instance<HuntingModeManager>();
  // The first manager keeps the place; a later one removes its whole scene object and never
  // publishes itself.
  if (instance && instance.get() != this) {
    world().destroy(sceneObject());
    return;
  }
  instance = this;
}

void HuntingModeManager::firstFrame() {
  if (Image* bar = pinataCactusFiller.get()) {
    bar->setColor(defaultFillerColor);
    currentFillAmount = bar->fillAmount();
  }
  UpdateUI();
  if (Text* score = incrementAndDecrementScoreDisplay.get()) {
    // Taken before any display moves the label; ShowScoreChangeDisplay brings it back to this
    // place each time.
    originalScoreDisplayPosition = score->transform().localPosition();
    score->sceneObject().setActive(false);
  }
}

void HuntingModeManager::frame() {
  Image* bar = pinataCactusFiller.get();
  if (!bar || std::fabs(bar->fillAmount() - targetFillAmount) <= 0.01f) return;
  // Closes a share of the remaining gap each frame. With a fillSpeed of 5 and a frame of 0.02
  // seconds the share is 0.1, so from 0 towards 0.5 the bar goes to 0.05. The clamp stops a long
  // frame from overshooting.
  currentFillAmount += (targetFillAmount - currentFillAmount) * clamp01(world().time().frameTime * fillSpeed);
  bar->setFillAmount(currentFillAmount);
}

// --- the invitation

void HuntingModeManager::EnterToHuntingMode() {
  // 1.
  if (SceneObject* panel = objectivePanel.get()) {
    panel->setActive(true);
    transitionRoutine_ = startRoutine(TextTransition(kInvitation));
    StartFiller();
  }
  // 2. Bound once: each click runs its handler once, however many invitations have opened.
  if (!buttonsBound_) {
    buttonsBound_ = true;
    // The listeners hold a handle, not a bare pointer, so a click after the manager is gone does
    // nothing.
    Ref<HuntingModeManager> self(this);
    if (Button* yes = yesButton.get())
      yes->onClick().addListener([self] {
        if (HuntingModeManager* h = self.get()) h->OnYesButtonClicked();
      });
    if (Button* no = noButton.get())
      no->onClick().addListener([self] {
        if (HuntingModeManager* h = self.get()) h->OnNoButtonClicked();
      });
  }
}

Routine HuntingModeManager::TextTransition(std::string message) {
  Text* label = userText.get();
  if (!label) co_return;
  label->setText("");
  float elapsed = 0.f;
  while (elapsed < kMessageFadeSeconds) {
    // Game time: at the invitation's half speed the 1.5 seconds last 3 real ones, out of the 5
    // given for an answer.
    elapsed += world().time().frameTime;
    if (Text* l = userText.get()) setAlpha(*l, std::min(elapsed / kMessageFadeSeconds, 1.f));
    co_await NextFrame{};
  }
  if (Text* l = userText.get()) {
    l->setText(message);
    setAlpha(*l, 1.f);
  }
}

void HuntingModeManager::StartFiller() {
  fillAmount = 0.f;
  isFilling = true;
  fillerRoutine_ = startRoutine(FillImageOverTime());
}

// In real seconds: the invitation slows the game to half speed, the answer time stays 5 seconds.
Routine HuntingModeManager::FillImageOverTime() {
  // True from the invitation on, not only during a run.
  inHuntingMode = true;
  while (fillAmount < 1.f && isFilling) {
    // With a fillDuration of 5, a real frame of 0.02 seconds adds 0.004, so the bar is full after
    // about 250 frames.
    fillAmount += world().time().realFrameTime / fillDuration;
    if (Image* bar = fillerImage.get()) bar->setFillAmount(fillAmount);
    co_await NextFrame{};
  }
  // Tells running out of time from being stopped: a fill ended through isFilling while still below
  // 1 does not exit the mode.
  if (fillAmount >= 1.f) {
    world().log().info("No response from user. Deactivating panel.");
    ExitHuntingMode();
  }
}

void HuntingModeManager::StopFiller() {
  isFilling = false;
  stopRoutine(fillerRoutine_);
  stopRoutine(transitionRoutine_);
  fillerRoutine_ = {};
  transitionRoutine_ = {};
  if (Image* bar = fillerImage.get()) bar->setFillAmount(0.f);
}

void HuntingModeManager::OnYesButtonClicked() {
  world().pace().close(paces::huntingInvitation);
  if (ModeManager* zone = ModeManager::Instance(world()); zone && zone->m_enabled) setActive(zone->body, false);
  requestInterstitial(world());
  world().log().info("Confirmed entry into hunting mode.");
  EnterHuntingMode();
  setActive(objectivePanel, false);
  // Without this the answer time would run on, and its ExitHuntingMode would end the run that has
  // just begun.
  StopFiller();
}

void HuntingModeManager::OnNoButtonClicked() {
  world().pace().close(paces::huntingInvitation);
  if (ModeManager* zone = ModeManager::Instance(world()); zone && zone->m_enabled) {
    setActive(zone->body, true);
    // Cleared before ExitHuntingMode, which then leaves the zone's body as this handler set it.
    zone->m_enabled = false;
  }
  requestInterstitial(world());
  world().log().info("Rejected hunting mode.");
  ExitHuntingMode();
  StopFiller();
}

// --- the run

void HuntingModeManager::EnterHuntingMode() {
  if (ModeManager* zone = ModeManager::Instance(world()); zone && zone->m_enabled) setActive(zone->body, false);
  setActive(huntingModeObjects, true);
  setActive(otherObjectsToDisable, false);
  StartMissionTimer();
  world().log().info("Hunting mode activated.");
}

void HuntingModeManager::StartMissionTimer() {
  remainingTime = missionTime;
  setActive(timerObject, true);
  countdownCoroutine = startRoutine(MissionTimer());
}

Routine HuntingModeManager::MissionTimer() {
  for (;;) {
    if (remainingTime > 0) {
      remainingTime -= world().time().frameTime;
      // Rounding up keeps a started second on show: 0.3 left reads 1s. The last step may pass
      // below zero, say to -0.01, which still reads 0s; the next frame then ends the run.
      if (Text* label = timerText.get())
        label->setText("Time Remaining: " + std::to_string(static_cast<int>(std::ceil(remainingTime))) + "s");
    } else {
      // This leads through ExitHuntingMode to StopMissionTimer, which stops this very routine, so
      // nothing but co_return follows.
      HandleMissionFailure();
      co_return;
    }
    co_await NextFrame{};
  }
}

void HuntingModeManager::StopMissionTimer() {
  if (countdownCoroutine) {
    stopRoutine(countdownCoroutine);
    countdownCoroutine = {};
  }
  setActive(timerObject, false);
}

void HuntingModeManager::HandleMissionFailure() {
  world().log().info("Mission failed: Time is up.");
  ExitHuntingMode();
}

// Shows the win only. The timer, the counters and the scene objects are left for ExitHuntingMode
// to clear.
void HuntingModeManager::HuntingModecomplete() {
  inHuntingMode = false;
  setActive(missionCompletePanal, true);
}

void HuntingModeManager::ExitHuntingMode() {
  World& w = world();
  // On an unanswered invitation this is the only close; after a button it repeats the handler's.
  w.pace().close(paces::huntingInvitation);
  requestInterstitial(w);
  inHuntingMode = false;
  if (gameManager* gm = gameManager::instance(w)) setActive(gm->carDoorBtn2, true);
  setActive(huntingModeObjects, false);
  setActive(otherObjectsToDisable, true);
  if (ModeManager* zone = ModeManager::Instance(w); zone && zone->m_enabled) setActive(zone->body, true);
  setActive(objectivePanel, false);
  setActive(missionCompletePanal, false);
  StopMissionTimer();
  // Zeroed before UpdateUI, so that the labels and the bar's target are worked out from the
  // emptied counters.
  pinata.Count = 0;
  cactus.Count = 0;
  UpdateUI();
  w.log().info("Exited hunting mode.");
}

// --- the counters

void HuntingModeManager::IncrementPinataCount() {
  if (pinata.Count == pinata.MaxCount) return;
  pinata.Count += 1;
  showChange(incrementColor, pinataPng.get(), "Pinata", "Great job! Get more Pinatas!", pinataTextTransform.get(),
             "+100");
}

void HuntingModeManager::DecrementCactusCount() {
  if (pinata.Count == 0) return;
  // A cactus costs a pinata; the cactus counter is not touched.
  pinata.Count -= 1;
  // The cactus picture plays, but the label that grows is the pinata's, because that is the count
  // that changed. The -100 is fixed text, independent of the collectible's reward field.
  showChange(decrementColor, cactusPng.get(), "Cactus", "Avoid the cactus! Go for the Pinata!",
             pinataTextTransform.get(), "-100");
}

void HuntingModeManager::IncrementPinataCountByWatchAd() {
  if (pinata.Count == pinata.MaxCount) return;
  if (Button* b = getPinatabyAd.get()) b->setInteractable(false);
  requestInterstitial(world());
  // Granted at once, not after the ad; completion waits for the next pinata smashed.
  pinata.Count += 1;
  showChange(incrementColor, pinataPng.get(), "Pinata", "Great job! Get more Pinatas!", pinataTextTransform.get(),
             "+100");
}

void HuntingModeManager::IncrementCactusCount() {
  if (cactus.Count == cactus.MaxCount) return;
  cactus.Count += 1;
  showChange(incrementColor, nullptr, nullptr, "Good luck! Keep going!", cactusTextTransform.get(), "+100");
}

// Call it after changing the counter, since UpdateUI reads the new values. A null animation skips
// both the picture and the ScaleUp tween; a null countLabel leaves the size of the count labels
// alone.
void HuntingModeManager::showChange(Color colour, TweenAnimation* png, const char* animation,
                                    const std::string& feedback, SceneObject* countLabel,
                                    const std::string& scoreChange) {
  if (Image* bar = pinataCactusFiller.get()) bar->setColor(colour);
  if (animation) {
    if (png) png->playById(animation);
    if (TweenAnimation* up = ScaleUp.get()) up->playById("ScaleUp");
  }
  UpdateUI();
  if (Text* label = avoidTheCactusandGetThePinata.get()) {
    label->sceneObject().setActive(true);
    label->setText(feedback);
    label->setColor(colour);
    ScaleInAndOut(label->sceneObject());
  }
  if (countLabel) ScaleText(*countLabel);
  ShowScoreChangeDisplay(scoreChange);
  callLater("ResetUI", kResetUISeconds);
  callLater("ResetUpdatedUI", kResetUpdatedUISeconds);
}

// --- presentation

void HuntingModeManager::UpdateUI() {
  Tweens& tw = Tweens::of(world());
  auto show = [&](const Ref<Text>& label, int value) {
    if (Text* t = label.get()) tw.text(*t, std::to_string(value), kCountTweenSeconds, true);
  };
  show(cactusText, cactus.Count);
  show(pinataText, pinata.Count);
  show(cactusScoreText, cactus.reward());
  show(pinataScoreText, pinata.reward());
  targetFillAmount = cactus.fill() + pinata.fill();
}

void HuntingModeManager::ScaleInAndOut(SceneObject& object) {
  Tweens& tw = Tweens::of(world());
  Ref<SceneObject> target(&object);
  object.transform().setLocalScale(Vector3::zero());
  // The callback holds a handle and asks it again, as the object may be gone half a second later.
  tw.scale(object.transform(), 1.f, 0.5f).setEase(Ease::OutBack).onComplete([target, &tw] {
    if (SceneObject* o = target.get()) tw.scale(o->transform(), 0.f, 0.5f).setDelay(1.f).setEase(Ease::InBack);
  });
}

void HuntingModeManager::ScaleText(SceneObject& label) {
  // The goal is an absolute 1.2, so changes in quick succession do not enlarge the label further.
  Tweens::of(world()).scale(label.transform(), 1.2f, 0.2f).setEase(Ease::OutBack);
}

void HuntingModeManager::ResetTextScale(SceneObject& label) {
  Tweens::of(world()).scale(label.transform(), 1.f, 0.2f).setEase(Ease::InBack);
}

void HuntingModeManager::ShowScoreChangeDisplay(const std::string& text) {
  Text* score = incrementAndDecrementScoreDisplay.get();
  if (!score) return;
  Tweens& tw = Tweens::of(world());
  Ref<Text> label(score);
  // The place recorded in firstFrame, not the current one: a second change during the fall would
  // otherwise start from a shifted position and drift upwards.
  Vector3 rest = originalScoreDisplayPosition;
  score->setText(text);
  score->sceneObject().setActive(true);
  // With a rest height of 40 the label starts at 140 and falls to 40 in half a second. It then
  // fades out over one second and is hidden.
  score->transform().setLocalPosition(rest + Vector3{0, kScoreDisplayRise, 0});
  tw.moveLocalY(score->transform(), rest.y, 0.5f).setEase(Ease::OutBounce);
  tw.fade(*score, 1.f, 0.5f).onComplete([label, rest, &tw] {
    Text* l = label.get();
    if (!l) return;
    tw.fade(*l, 0.f, 1.f).onComplete([label, rest] {
      if (Text* t = label.get()) {
        t->sceneObject().setActive(false);
        t->transform().setLocalPosition(rest);
      }
    });
  });
}

void HuntingModeManager::ResetUI() {
  for (const Ref<Text>& label : {cactusText, pinataText, cactusScoreText, pinataScoreText})
    if (Text* t = label.get()) t->setColor(defaultColor);
  if (Image* bar = pinataCactusFiller.get()) bar->setColor(defaultFillerColor);
  if (SceneObject* l = cactusTextTransform.get()) ResetTextScale(*l);
  if (SceneObject* l = pinataTextTransform.get()) ResetTextScale(*l);
}

void HuntingModeManager::ResetUpdatedUI() {
  if (Button* b = getPinatabyAd.get()) b->setInteractable(true);
  if (Text* label = avoidTheCactusandGetThePinata.get()) label->sceneObject().setActive(false);
}

// --- ModeManager

void ModeManager::triggerEntered(Collider& other) {
  World& w = world();
  // 1. A run hides the zone's body, and with it this trigger, so inHuntingMode is not tested here.
  if (!playerCarMarker(other.sceneObject())) return;
  MissionManager* missions = MissionManager::instance(w);
  if (missions && missions->playerTaken()) return;
  // The scene may be built before the call panel exists; then the panel's own instance is the one.
  cd::phoneCallManager* call = phoneCallManager ? phoneCallManager.get() : cd::phoneCallManager::instance(w);
  if (call && call->sceneObject().activeInScene()) return;
  // 2.
  setInstance(w, this);
  // Adds up with each offer made, whether the player accepts it or not.
  if (missions) missions->defaultMissionTime += kMissionDelayPerOffer;
  HuntingModeManager* hunting = HuntingModeManager::Instance(w);
  if (hunting) {
    hunting->inHuntingMode = true;
    hunting->EnterToHuntingMode();
  }
  if (gameManager* gm = gameManager::instance(w)) setActive(gm->carDoorBtn2, false);
  // The answers and the exit test this flag before they touch the zone's body, so it has to be set
  // before the player can click.
  m_enabled = true;
  // Has to be matched by a close on every way out of the invitation: both button handlers and
  // ExitHuntingMode do it.
  w.pace().open(paces::huntingInvitation);
}

}  // namespace cd
