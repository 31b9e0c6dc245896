/*
 * Decides whether a wheel spin is due by comparing the UTC clock with a stored claim time. A
 * routine re-evaluates this once a second: updateState sets canClaimReward from the stored time,
 * then refreshLabels shows the result. ClaimReward acts on that flag, either starting the wheel
 * and storing the time or opening the ad panel. The ad path, watch_video and then rewardDone,
 * spins without touching the stored time, so the countdown runs on.
 */
#include "rewards/timer_for_spin.h"

#include <cstdio>

#include "ads/ads_package_handler.h"
#include "gameplay/keys.h"
#include "platform/operations.h"
#include "platform/preferences.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "rewards/fortune_wheel.h"

namespace cd::Brindle {

namespace {

constexpr int64_t kMicrosPerHour = 3'600'000'000;

}  // namespace

std::string TimerForSpin::key() const { return keys::lastClaimTime(TimerForWhat); }

// Text that does not parse counts as no claim at all, so the spin is open; the stored text itself
// is left as it is.
std::optional<DateTime> TimerForSpin::lastClaimTime() const {
  const std::string text = world().prefs().getString(key(), "");
  if (text.empty()) return std::nullopt;
  std::optional<DateTime> t = parseStored(text);
  if (!t) world().log().warning("TimerForSpin: " + key() + " is not a date: '" + text + "'; counting it as none");
  return t;
}

void TimerForSpin::setLastClaimTime(std::optional<DateTime> t) {
  if (t) world().prefs().setString(key(), formatStored(*t));
  else world().prefs().deleteKey(key());
}

void TimerForSpin::created() { world().instance<TimerForSpin>() = this; }

void TimerForSpin::enabled() { startRoutine(updating()); }

void TimerForSpin::firstFrame() {
  if (Button* b = ClaimBtn.get()) {
    Ref<TimerForSpin> self(this);
    b->onClick().addListener([self] {
      if (TimerForSpin* t = self.get()) t->ClaimReward();
    });
  }
}

Routine TimerForSpin::updating() {
  for (;;) {
    // Evaluated before the wait, so that the flag and the labels do not lag a second behind the
    // routine's start.
    updateState();
    co_await WaitSeconds{1.f};
  }
}

void TimerForSpin::updateState() {
  canClaimReward = true;
  // With the defaults, 10 h since the claim blocks, exactly 24 h or 30 h allows, and 201 h allows
  // and also deletes the key. A stored time ahead of the clock gives a negative h, which blocks
  // too.
  if (std::optional<DateTime> last = lastClaimTime()) {
    const double h = world().clock().nowUtc().secondsSince(*last) / 3600.0;
    if (h > claimDeadLine) setLastClaimTime(std::nullopt);
    else if (h < claimCooldown) canClaimReward = false;
  }
  // Comes after the cooldown test because it overrides it; the next claim clears it.
  if (isGiveReward) canClaimReward = true;
  refreshLabels();
}

void TimerForSpin::refreshLabels() {
  std::string text = TimerForWhat;
  if (!canClaimReward) {
    std::optional<DateTime> last = lastClaimTime();
    const int64_t left = last ? last->toUnixMicros() + static_cast<int64_t>(claimCooldown * kMicrosPerHour) -
                                    world().clock().nowUtc().toUnixMicros()
                              : 0;
    // The parts of the time left, the days left out; each taken towards zero. The very instant
    // of a full day left reads as just under it (23:59:59), not as a day and nothing (00:00:00).
    const int64_t seconds = (left > 0 ? left - 1 : left) / 1'000'000;
    // Hours wrap at 24: 30 h left reads 06:00:00.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    text = buf;
  }
  for (const Ref<Text>& label : Status)
    if (Text* t = label.get()) t->setText(text);
}

void TimerForSpin::ClaimReward() {
  if (canClaimReward) {
    if (FortuneWheel* wheel = spin.get()) {
      wheel->spinning = false;
      wheel->StartSpin();
    }
    // An offer of an extra spin still open is withdrawn: it is bought while the wheel stands.
    setActive(watchVideoPanal, false);
    // The flag is cleared and the time stored before updateState, which then finds no time elapsed
    // and closes the claim at once instead of at the next tick.
    isGiveReward = false;
    setLastClaimTime(world().clock().nowUtc());
    updateState();
  } else if (world().prefs().getInt(std::string(keys::Hidebtn), 0) == 0) {
    if (SceneObject* panel = watchVideoPanal.get()) panel->setActive(true);
  }
}

void TimerForSpin::watch_video() {
  AdsPackageHandler* ads = AdsPackageHandler::find(world());
  if (!ads) return;
  Ref<TimerForSpin> self(this);
  ads->ShowRewardedVideo([self] {
    if (TimerForSpin* t = self.get()) t->rewardDone();
  });
}

void TimerForSpin::rewardDone() {
  world().prefs().setInt(std::string(keys::Hidebtn), 0);
  if (FortuneWheel* wheel = spin.get()) {
    wheel->spinning = false;
    wheel->StartSpin();
  }
}

void TimerForSpin::SpinTemp() { world().prefs().setInt(std::string(keys::Hidebtn), 0); }

void registerTimerForSpinOperations(OperationRegistry& ops) {
  ops.add<TimerForSpin>("ClaimReward", &TimerForSpin::ClaimReward);
  ops.add<TimerForSpin>("watch_video", &TimerForSpin::watch_video);
  ops.add<TimerForSpin>("rewardDone", &TimerForSpin::rewardDone);
  ops.add<TimerForSpin>("SpinTemp", &TimerForSpin::SpinTemp);
}

}  // namespace cd::Brindle
