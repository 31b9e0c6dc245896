// The wheel's free-spin cooldown on the UTC clock: the labels, the ad panel during the cooldown,
// the rewarded extra spin, the stored time forgotten after the deadline, and a clock set back.
#include <gtest/gtest.h>

#include "ads/ads_package_handler.h"
#include "gameplay/keys.h"
#include "rewards/fortune_wheel.h"
#include "rewards/rewards_fixture.h"
#include "rewards/timer_for_spin.h"

namespace cd {
namespace {

constexpr double kHour = 3600;
const std::string kKey = "SpinlastClaimTime";

class SpinTimer : public testing::MenuRewards {
 protected:
  void openWheel(const std::string& iso = "2026-12-23T18:00:00+01:00") {
    openMenuAt(iso);
    press("Canvas/DailyRewards/Close");
    press("Canvas/Menu/SpinAndWin");
    play(0.1);
  }
  Brindle::TimerForSpin& timer() { return *Brindle::TimerForSpin::_instance(*world); }
  Brindle::FortuneWheel& wheel() { return *Brindle::FortuneWheel::instance(*world); }
  std::string status() { return text("Canvas/SpinAndWin/Status"); }
  std::string spinLabel() { return text("Canvas/SpinAndWin/Spin/Label"); }
};

TEST_F(SpinTimer, FirstRunSpinsForFreeAndTheLabelsCountDownFromADay) {
  openWheel();
  EXPECT_EQ(status(), "Spin");
  EXPECT_EQ(spinLabel(), "Spin");
  EXPECT_FALSE(world->prefs().hasKey(kKey));
  press("Canvas/SpinAndWin/Spin");
  EXPECT_EQ(status(), "23:59:59");
  EXPECT_EQ(spinLabel(), "23:59:59");
  play(0.1);
  EXPECT_TRUE(wheel().spinning);
  play(2);
  EXPECT_TRUE(status() == "23:59:57" || status() == "23:59:58") << status() << ", updated once a second";
  EXPECT_FALSE(active("Canvas/SpinAndWin/WatchVideo"));
}

TEST_F(SpinTimer, DuringTheCooldownTheButtonOffersAnAdForAnExtraSpin) {
  openWheel();
  press("Canvas/SpinAndWin/Spin");
  play(12);  // past the double offer, which hides the spin button while it is up
  const std::string stored = world->prefs().getString(kKey);
  advance(23 * kHour + 59 * 60 - 12);
  play(1.1);
  EXPECT_TRUE(status() == "00:01:00" || status() == "00:00:59") << status();
  press("Canvas/SpinAndWin/Spin");
  EXPECT_TRUE(active("Canvas/SpinAndWin/WatchVideo"));
  EXPECT_FALSE(wheel().spinning);
  const int before = coins();
  press("Canvas/SpinAndWin/WatchVideo/Watch");
  EXPECT_FALSE(active("Canvas/SpinAndWin/WatchVideo"));
  play(5);
  EXPECT_TRUE(wheel().spinning) << "the earned reward spins the wheel";
  play(4);
  EXPECT_GT(coins(), before);
  EXPECT_EQ(world->prefs().getString(kKey), stored) << "an extra spin leaves the cooldown alone";
  EXPECT_EQ(pref(keys::Hidebtn), 0);
}

TEST_F(SpinTimer, AfterTheCooldownTheSpinIsFreeAgain) {
  openWheel();
  press("Canvas/SpinAndWin/Spin");
  play(12);  // past the double offer, which hides the spin button while it is up
  advance(24 * kHour);
  play(1.1);
  EXPECT_EQ(status(), "Spin");
  press("Canvas/SpinAndWin/Spin");
  EXPECT_FALSE(active("Canvas/SpinAndWin/WatchVideo"));
  EXPECT_EQ(status(), "23:59:59");
}

TEST_F(SpinTimer, WithHidebtnSetTheCooldownOffersNothing) {
  openWheel();
  press("Canvas/SpinAndWin/Spin");
  play(12);  // past the double offer, which hides the spin button while it is up
  world->prefs().setInt(std::string(keys::Hidebtn), 1);
  press("Canvas/SpinAndWin/Spin");
  EXPECT_FALSE(active("Canvas/SpinAndWin/WatchVideo"));
  timer().SpinTemp();
  EXPECT_EQ(pref(keys::Hidebtn), 0);
}

TEST_F(SpinTimer, AStoredTimePastTheDeadlineIsDeleted) {
  openWheel();
  press("Canvas/SpinAndWin/Spin");
  play(12);  // past the double offer, which hides the spin button while it is up
  advance(200 * kHour - 60);
  play(1.1);
  EXPECT_TRUE(world->prefs().hasKey(kKey));
  advance(kHour);
  play(1.1);
  EXPECT_FALSE(world->prefs().hasKey(kKey));
  EXPECT_EQ(status(), "Spin");
}

TEST_F(SpinTimer, ClockSetBackKeepsTheCooldownAndShowsTheHoursPart) {
  openWheel();
  press("Canvas/SpinAndWin/Spin");
  play(12);  // past the double offer, which hides the spin button while it is up
  world->clock().setUtcMicros(world->clock().utcMicros() - static_cast<int64_t>(10 * kHour) * 1'000'000);
  play(1.1);
  // 34 hours left, shown without the day.
  EXPECT_EQ(status().substr(0, 3), "09:") << status();
  press("Canvas/SpinAndWin/Spin");
  EXPECT_TRUE(active("Canvas/SpinAndWin/WatchVideo"));
}

TEST_F(SpinTimer, NoAdFacadeMeansNoExtraSpin) {
  openWheel();
  press("Canvas/SpinAndWin/Spin");
  play(12);  // past the double offer, which hides the spin button while it is up
  world->destroy(*AdsPackageHandler::find(*world));
  play(0.1);
  timer().watch_video();
  play(5);
  EXPECT_FALSE(wheel().spinning);
}

// The spin time is stored in UTC and read back to the microsecond in any zone.
class StoredSpin : public SpinTimer, public ::testing::WithParamInterface<const char*> {};

TEST_P(StoredSpin, ReadsBackExactly) {
  openWheel(GetParam());
  const DateTime now = world->clock().nowUtc();
  timer().ClaimReward();
  ASSERT_TRUE(timer().lastClaimTime().has_value());
  EXPECT_EQ(*timer().lastClaimTime(), now);
  EXPECT_EQ(status(), "23:59:59");
}

INSTANTIATE_TEST_SUITE_P(Clocks, StoredSpin,
                         ::testing::Values("2026-12-23T18:00:00.123456+01:00", "0001-01-01T00:00:00+23:59",
                                           "9999-12-31T23:59:00.999999-23:59", "2024-02-29T23:59:59.5-05:30"));

}  // namespace
}  // namespace cd
