/*
 * Runs a reward calendar that offers one slot a day and starts a new week after the last one.
 * check() runs at start and on every physics step, compares the clock with the last claim and
 * opens the next slot once a day has gone by. ClaimReward() pays, stores the claim and restarts
 * the wait; a rewarded ad can then pay more on top. Progress lives in the preferences, where the
 * day flags, lastClaimedDay and clicked depend on each other and must be changed together.
 */
#include "rewards/reward_timer.h"

#include <cmath>
#include <cstdio>

#include "ads/ads_package_handler.h"
#include "frontend/sound.h"
#include "gameplay/cash_manager.h"
#include "gameplay/keys.h"
#include "platform/operations.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

namespace {

void pay(World& w, int coins) {
  CashManager& wallet = CashManager::Instance(w);
  wallet.setCoins(addCoins(wallet.Coins(), coins));
}

// Slot numbers come from stored preferences and from callers, so they are tested before they index
// the per-slot arrays.
bool inRange(int slot) { return slot >= 0 && slot < RewardTimer::kSlots; }

}  // namespace

std::string RewardTimer::format(float seconds) {
  // A step can take the time left just below zero before the slot opens; it reads 00:00:00 then.
  const double t = std::max(0.0, static_cast<double>(seconds));
  char buf[32];
  // 5025.7 s reads 01:23:45, each part rounded down. Hours wrap at 48, so 48 hours start again
  // from 00.
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(std::floor(std::fmod(t / 3600, 48.0))),
                static_cast<int>(std::floor(std::fmod(t / 60, 60.0))), static_cast<int>(std::floor(std::fmod(t, 60.0))));
  return buf;
}

void RewardTimer::created() {
  world().instance<RewardTimer>() = this;
  currentReward = coinReward(world());
  for (const Ref<SceneObject>& marker : readyReward) setActive(marker, false);
}

void RewardTimer::firstFrame() {
  Preferences& prefs = world().prefs();
  timeRemaining -= prefs.getFloat(std::string(keys::Timepassed), 0.f);
  const std::string stored = prefs.getString(std::string(keys::LastClaimed), "");
  if (!stored.empty()) {
    // A missing or unreadable date leaves oldDate at its initial value.
    if (std::optional<DateTime> d = parseStored(stored)) {
      oldDate = *d;
    } else {
      world().log().warning("RewardTimer: LastClaimed is not a date: '" + stored + "'; counting it as never claimed");
    }
  }
  // Must come before dayPassed(), which reads the currentDate that check() sets.
  check();
  // The seventh slot is offered here too: once the check has opened it, nothing else offers it again.
  const int d = prefs.getInt(std::string(keys::lastClaimedDay), 0);
  if (d <= kSlots - 1 && dayPassed()) {
    offer(d);
    setActive(rewardPanel, true);
    if (Text* t = timeText.get()) t->setEnabled(false);
  }
  showClaimedMarks();
}

void RewardTimer::physicsStep() { check(); }

// Compares whole microseconds, so the opening of a slot does not hang on the rounded float in
// timeRemaining.
bool RewardTimer::dayPassed() const {
  // The whole days of the time since the claim: none while the clock stands before the claim.
  return currentDate.toUnixMicros() - oldDate.toUnixMicros() >= static_cast<int64_t>(kDaySeconds) * 1'000'000;
}

void RewardTimer::offer(int slot) {
  if (!inRange(slot)) return;
  setActive(ClaimBtns[static_cast<std::size_t>(slot)], true);
  setActive(readyReward[static_cast<std::size_t>(slot)], true);
}

void RewardTimer::check() {
  Preferences& prefs = world().prefs();
  currentDate = world().clock().nowLocal();
  const double elapsed = currentDate.secondsSince(oldDate);
  timeRemaining = static_cast<float>(kDaySeconds - elapsed);
  if (timeRemaining > 0) timeRemaining -= world().time().frameTime;
  // Past the day the label reads no time left, also when the clock jumped there between checks.
  if (Text* t = timeText.get()) t->setText(format(timeRemaining));
  if (prefs.getInt(keys::day(0), 0) == 1) {
    if (!dayPassed()) return;
    timeRemaining = 0;
    // clicked is the latch that lets the lines below run once per claim; without it every physics
    // step after the day would raise lastClaimedDay again. A claim of slot 2 leaves it at 0; a day
    // later lastClaimedDay becomes 3, slot 3 is offered and clicked stays 1 until the next claim.
    if (prefs.getInt(std::string(keys::clicked), 0) == 1) return;
    const int next = prefs.getInt(std::string(keys::lastClaimedDay), 0) + 1;
    prefs.setInt(std::string(keys::lastClaimedDay), next);
    if (next <= kSlots - 1) offer(next);
    prefs.setInt(std::string(keys::clicked), 1);
  } else if (dayPassed()) {
    // Day 0 is not marked as claimed here, so the same slot is offered on each step and no latch
    // is needed.
    offer(prefs.getInt(std::string(keys::lastClaimedDay), 0));
  }
}

void RewardTimer::ClaimReward(int i) {
  if (!inRange(i)) {
    world().log().warning("RewardTimer: no slot " + std::to_string(i));
    return;
  }
  const auto slot = static_cast<std::size_t>(i);
  Preferences& prefs = world().prefs();
  prefs.setInt(keys::day(i), 1);
  setActive(readyReward[slot], false);
  setActive(Claimed[slot], true);
  prefs.setInt(std::string(keys::clicked), 0);
  LastClaimed = world().clock().nowLocal();
  prefs.setString(std::string(keys::LastClaimed), formatStored(LastClaimed));
  if (Text* t = timeText.get()) t->setEnabled(true);
  timeRemaining = 10;
  // check() has already raised lastClaimedDay to the last slot when that slot opened, so its claim
  // ends the week. Clearing day 0 sends check() back to the branch that offers slot 0 a day later.
  if (prefs.getInt(std::string(keys::lastClaimedDay), 0) >= kSlots - 1) {
    prefs.setInt(std::string(keys::lastClaimedDay), 0);
    for (int s = 0; s < kSlots; ++s) prefs.setInt(keys::day(s), 0);
    showClaimedMarks();  // a new week starts unmarked
  } else {
    prefs.setInt(std::string(keys::lastClaimedDay), i);
  }
  // Without this the old date would still count as a day past, and the next step would open the
  // following slot at once.
  oldDate = LastClaimed;
  setActive(ClaimBtns[slot], false);
  setActive(congratesPanel, true);
  showLook(false);
  // Kept for DoubleTheReward(), which pays it again and then clears it.
  lastClaimedCoins_ = slotCoins[static_cast<std::size_t>(slot)];
  pay(world(), lastClaimedCoins_);
  pay(world(), currentReward);
  // A hide left from an earlier claim would close the panel before its new 2 s are over.
  stopRoutine(hideCongrats_);
  hideCongrats_ = startRoutine(hideCongratsAfter(2.f));
}

Routine RewardTimer::hideCongratsAfter(float seconds) {
  co_await WaitSeconds{seconds};
  setActive(congratesPanel, false);
}

void RewardTimer::DoubleReward() {
  AdsPackageHandler* ads = AdsPackageHandler::find(world());
  if (!ads) return;
  // The ad may outlast this object, so the callback holds a Ref and tests it before use.
  Ref<RewardTimer> self(this);
  ads->ShowRewardedVideo([self] {
    if (RewardTimer* r = self.get()) r->DoubleTheReward();
  });
}

void RewardTimer::DoubleTheReward() {
  currentReward = 2 * currentReward;
  pay(world(), currentReward / 2);
  pay(world(), currentReward / 2);
  // The doubling pays the claimed slot's coins once more, once per claim.
  pay(world(), lastClaimedCoins_);
  lastClaimedCoins_ = 0;
  // The doubled look is shown when the ad has closed, for its own 2.5 s: the claim's hide, due
  // while the ad played, neither hides it first nor cuts it short.
  setActive(congratesPanel, true);
  showLook(true);
  stopRoutine(hideCongrats_);
  hideCongrats_ = startRoutine(hideCongratsAfter(2.5f));  // delay1
}

void RewardTimer::showLook(bool doubled) {
  SceneObject* panel = congratesPanel.get();
  // Child 1 is the plain look and child 2 the doubled one, so a panel with fewer than three
  // children is left as it is.
  if (!panel || panel->transform().childCount() <= 2) return;
  Transform& t = panel->transform();
  t.child(1).sceneObject().setActive(!doubled);
  t.child(2).sceneObject().setActive(doubled);
}

// Marks are rebuilt from the stored day flags, so they come back after a restart and go blank once
// the week is reset.
void RewardTimer::showClaimedMarks() {
  Preferences& prefs = world().prefs();
  for (int s = 0; s < kSlots; ++s) setActive(Claimed[static_cast<std::size_t>(s)], prefs.getInt(keys::day(s), 0) == 1);
}

void RewardTimer::NotWantDoubleReward() { setActive(congratesPanel, false); }

void RewardTimer::come() { setActive(rewardPanel, true); }
void RewardTimer::back() { setActive(rewardPanel, false); }

void RewardTimer::ShowAd() {
  if (AdsPackageHandler* ads = AdsPackageHandler::find(world())) {
    ads->ShowInt({}, false);
    world().prefs().setInt(std::string(keys::loadInterstitialAD), keys::kFlagSet);
  }
}

void RewardTimer::claimBtnSound() { soundManager::click(world()); }
void RewardTimer::Exitbtnsound() { soundManager::click(world()); }

void registerRewardTimerOperations(OperationRegistry& ops) {
  ops.add<RewardTimer>("ClaimReward", &RewardTimer::ClaimReward);
  ops.add<RewardTimer>("DoubleReward", &RewardTimer::DoubleReward);
  ops.add<RewardTimer>("DoubleTheReward", &RewardTimer::DoubleTheReward);
  ops.add<RewardTimer>("NotWantDoubleReward", &RewardTimer::NotWantDoubleReward);
  ops.add<RewardTimer>("come", &RewardTimer::come);
  ops.add<RewardTimer>("back", &RewardTimer::back);
  ops.add<RewardTimer>("ShowAd", &RewardTimer::ShowAd);
  ops.add<RewardTimer>("LoadAd", &RewardTimer::LoadAd);
  ops.add<RewardTimer>("claimBtnSound", &RewardTimer::claimBtnSound);
  ops.add<RewardTimer>("Exitbtnsound", &RewardTimer::Exitbtnsound);
}

}  // namespace cd
