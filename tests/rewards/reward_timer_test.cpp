// The daily reward calendar on the device's clock: the first-run offer, claims and their
// countdown, one new slot per claim, the seven-day cycle, a clock set back, stored claim times
// read back exactly, and the doubling offer.
#include <gtest/gtest.h>

#include "gameplay/keys.h"
#include "rewards/reward_timer.h"
#include "rewards/rewards_fixture.h"

namespace cd {
namespace {

// Plays through days of the reward calendar by moving the world's clock, and checks which slot
// offers a claim, what it pays and what is stored. advance() shifts the clock without running a
// frame, so a play() or a rebuilt menu has to follow before the calendar can react. Claiming and
// opening the next slot are separate events: a claim pays at once, and the check that runs with
// the frames opens one further slot when a day has passed. The stored claim time carries this
// across runs, which the last cases test for many zones and for the edges of the date range.
constexpr double kHour = 3600, kDay = 86400;

class Calendar : public testing::MenuRewards {
 protected:
  RewardTimer& timer() { return *RewardTimer::Instance(*world); }
  // Slots count from 0 in the code and from 1 in the scene, so slot 0 is Day1.
  std::string slot(int i) const { return "Canvas/DailyRewards/Day" + std::to_string(i + 1); }
  // Shown in the calendar, open or not.
  bool shownInCalendar(const std::string& path) const {
    SceneObject* o = world->findPath(path);
    return o && o->active();
  }
  // An offer needs both the claim button and the ready look, while offeredCount() goes by the
  // button alone and so also catches a button left on without the look.
  bool offered(int i) const { return shownInCalendar(slot(i) + "/Claim") && shownInCalendar(slot(i) + "/Ready"); }
  int offeredCount() const {
    int n = 0;
    for (int i = 0; i < RewardTimer::kSlots; ++i) n += shownInCalendar(slot(i) + "/Claim") ? 1 : 0;
    return n;
  }
  void claim(int i) { press(slot(i) + "/Claim"); }
  std::string countdown() const { return text("Canvas/DailyRewards/Countdown"); }
  // Claims slot i and lets the day pass for the next one.
  void claimAndWaitADay(int i) {
    claim(i);
    // Frames run on both sides of the jump: first with the claim just made, then with the day gone
    // by, so the check can open the next slot.
    play(0.1);
    advance(kDay);
    play(0.1);
  }
};

TEST_F(Calendar, FirstRunOffersSlotZeroAndOpensItselfWithTheCountdownHidden) {
  openMenuAt();
  EXPECT_TRUE(active("Canvas/DailyRewards"));
  EXPECT_TRUE(offered(0));
  EXPECT_EQ(offeredCount(), 1);
  EXPECT_FALSE(textShown("Canvas/DailyRewards/Countdown"));
  for (int i = 0; i < RewardTimer::kSlots; ++i) EXPECT_FALSE(active(slot(i) + "/Claimed")) << i;
}

TEST_F(Calendar, ClaimPaysCountsDownAndOpensTheNextSlotOnceADayLater) {
  openMenuAt();
  claim(0);
  EXPECT_EQ(coins(), 100);
  EXPECT_TRUE(active(slot(0) + "/Claimed"));
  EXPECT_FALSE(offered(0));
  EXPECT_TRUE(active("Canvas/DailyRewards/Congratulations"));
  play(0.1);
  EXPECT_TRUE(textShown("Canvas/DailyRewards/Countdown"));
  // A tenth of a second after the claim 86399.9 s are left, and the fraction is cut off, not
  // rounded up to 24:00:00.
  EXPECT_EQ(countdown(), "23:59:59");
  play(2);
  EXPECT_FALSE(active("Canvas/DailyRewards/Congratulations"));

  advance(23 * kHour);
  play(0.5);
  EXPECT_EQ(offeredCount(), 0);
  // A little under an hour is left, so only hours and minutes are compared; the seconds depend on
  // the frames played so far.
  EXPECT_EQ(countdown().substr(0, 5), "00:59");
  advance(kHour);
  play(0.5);
  EXPECT_TRUE(offered(1));
  EXPECT_EQ(offeredCount(), 1);
  // Moves when the next slot opens. Since slot 1 stays unclaimed, another whole day below must not
  // move it again.
  EXPECT_EQ(pref(keys::lastClaimedDay), 1);
  play(10);  // hundreds of checks more
  advance(kDay);
  play(1);
  EXPECT_EQ(pref(keys::lastClaimedDay), 1) << "one advance per claim";
  EXPECT_EQ(offeredCount(), 1);
}

TEST_F(Calendar, SeventhClaimPays700AndStartsTheCycleOver) {
  openMenuAt();
  int before = 0;
  for (int i = 0; i < RewardTimer::kSlots; ++i) {
    ASSERT_TRUE(offered(i)) << i;
    before = coins();
    claimAndWaitADay(i);
    // Slot i pays 100 * (i + 1), from 100 up to 700, which adds up to the 2800 checked after the
    // loop.
    EXPECT_EQ(coins() - before, 100 * (i + 1)) << i;
  }
  EXPECT_EQ(coins(), 2800);
  // The seventh claim clears the mark of every slot, so a day later slot 0 can be offered as on a
  // first run.
  for (int i = 0; i < RewardTimer::kSlots; ++i) EXPECT_EQ(pref(keys::day(i)), 0) << i;
  EXPECT_EQ(pref(keys::lastClaimedDay), 0);
  EXPECT_TRUE(offered(0));
  reopenMenu();
  EXPECT_TRUE(offered(0));
  EXPECT_EQ(offeredCount(), 1);
}

TEST_F(Calendar, ReturningAfterThreeDaysFindsOnlyTheNextSlot) {
  openMenuAt();
  claim(0);
  play(2.5);
  advance(3 * kDay);
  reopenMenu();
  EXPECT_TRUE(active("Canvas/DailyRewards"));
  EXPECT_TRUE(offered(1));
  // Missed days do not pile up: three days away open one slot, just as one day does.
  EXPECT_EQ(offeredCount(), 1);
  EXPECT_TRUE(active(slot(0) + "/Claimed"));
}

TEST_F(Calendar, ClockSetBackADayCountsDownFrom47HoursAndOffersNothing) {
  openMenuAt();
  // Read before the press, so the clock can be set relative to the moment of the claim.
  const int64_t claimedAt = world->clock().utcMicros();
  claim(0);
  play(0.1);
  // Puts the clock 24 h before the claim plus 0.2 s. With the 0.1 s played next, 48 h less 0.3 s
  // remain until a day after the claim, hence 47:59:59.
  world->clock().setUtcMicros(claimedAt - static_cast<int64_t>(kDay) * 1'000'000 + 200'000);
  play(0.1);
  EXPECT_EQ(countdown(), "47:59:59");
  // Brings the clock back to about the time of the claim, so a full day is still to go and nothing
  // may open yet.
  advance(kDay);
  play(1);
  EXPECT_EQ(offeredCount(), 0);
  advance(kDay);
  play(0.5);
  EXPECT_TRUE(offered(1));
}

// Once the check has opened the seventh slot, only the start-up offer can offer it again.
TEST_F(Calendar, UnclaimedSeventhSlotIsOfferedAgainOnTheNextRun) {
  openMenuAt();
  // Claims slots 0 to 5; the wait after the sixth claim opens slot 6, which is left unclaimed.
  for (int i = 0; i < 6; ++i) claimAndWaitADay(i);
  ASSERT_TRUE(offered(6));
  EXPECT_EQ(pref(keys::clicked), 1);
  reopenMenu();
  EXPECT_TRUE(active("Canvas/DailyRewards"));
  EXPECT_TRUE(offered(6));
  int before = coins();
  claim(6);
  EXPECT_EQ(coins() - before, 700);
  EXPECT_EQ(pref(keys::lastClaimedDay), 0);
}

TEST_F(Calendar, DoublingPaysTheClaimedSlotOnceMoreAndShowsTheDoubledLook) {
  openMenuAt();
  claimAndWaitADay(0);
  claim(1);
  EXPECT_EQ(coins(), 300);
  // Pressed with no time in between, because the congratulations close by themselves about two
  // seconds after a claim.
  press("Canvas/DailyRewards/Congratulations/Double");
  play(5);
  // 100 for slot 0 and 200 for slot 1 make 300; the doubling adds the 200 of the slot claimed
  // last, not the whole sum.
  EXPECT_EQ(coins(), 500);
  EXPECT_TRUE(world->findPath("Canvas/DailyRewards/Congratulations/Doubled")->active());
  EXPECT_FALSE(world->findPath("Canvas/DailyRewards/Congratulations/Plain")->active());
  // Called directly, as the button is no longer offered for this claim; the amount has been paid
  // out once and must not be paid again.
  timer().DoubleTheReward();  // a second doubling of the same claim
  EXPECT_EQ(coins(), 500);
}

TEST_F(Calendar, DecliningTheDoublingClosesTheCongratulations) {
  openMenuAt();
  claim(0);
  press("Canvas/DailyRewards/Congratulations/NoThanks");
  EXPECT_FALSE(active("Canvas/DailyRewards/Congratulations"));
  play(5);
  EXPECT_EQ(coins(), 100);
}

TEST_F(Calendar, CloseAndOpenButtons) {
  openMenuAt();
  press("Canvas/DailyRewards/Close");
  EXPECT_FALSE(active("Canvas/DailyRewards"));
  press("Canvas/Menu/DailyReward");
  EXPECT_TRUE(active("Canvas/DailyRewards"));
  EXPECT_TRUE(offered(0));
}

TEST_F(Calendar, UnreadableClaimTimeCountsAsNeverClaimedAndIsKept) {
  makeWorld();
  // Stored before the menu starts, as the calendar reads it on start-up; openMenuAt() would build
  // a new world and leave no moment for this.
  world->prefs().setString(std::string(keys::LastClaimed), "yesterday");
  world->withHooksHeld([&] { world->scenes().handOver()(*world); });
  world->startScene(world->scenes().indexOf("MainMenu"));
  play(0.1);
  EXPECT_TRUE(offered(0));
  EXPECT_EQ(logsContaining("LastClaimed is not a date"), 1);
  // The bad text is reported but not overwritten, so merely opening the menu loses nothing that
  // was stored.
  EXPECT_EQ(world->prefs().getString(std::string(keys::LastClaimed)), "yesterday");
}

// The claim time is stored in local time and read back to the microsecond on the next run, in
// any zone a run's clock can be in.
class StoredClaim : public Calendar, public ::testing::WithParamInterface<const char*> {};

TEST_P(StoredClaim, ReadsBackExactly) {
  openMenuAt(GetParam());
  claim(0);
  // The value held in memory, kept to compare with what the rebuilt menu parses from the stored
  // text.
  const DateTime claimed = timer().LastClaimed;
  // Stops ten seconds short of a day, so the reopened menu must still be counting; the ten seconds
  // added later open slot 1.
  advance(kDay - 10);
  reopenMenu();
  EXPECT_EQ(timer().oldDate, claimed);
  EXPECT_EQ(offeredCount(), 0);
  advance(10);
  play(0.1);
  EXPECT_TRUE(offered(1));
}

// Covers the first and last years with the widest offsets, a leap day and a time before 1970. The
// late dates stop at 29 December because the test adds a day: at -23:59 that is already 30
// December in UTC, and the day after it still lies in year 9999.
INSTANTIATE_TEST_SUITE_P(Clocks, StoredClaim,
                         ::testing::Values("2026-12-23T18:00:00.123456+01:00", "0001-01-01T00:00:00+23:59",
                                           "0001-01-01T00:00:00-23:59", "9999-12-29T23:59:59.999999-23:59",
                                           "9999-12-29T23:59:59.999999+23:59", "2024-02-29T23:59:59.5Z",
                                           "1969-12-31T23:59:59.000001-05:30"));

TEST(CalendarLabel, HoursWrapAt48AndEachPartHasTwoDigits) {
  struct Case {
    float seconds;
    const char* shown;
  };
  // Fractions are dropped, so 172799.5 still reads 47:59:59, while 172805 is 48 h and 5 s and
  // wraps to 00:00:05. A slightly negative rest shows as zero, without a sign.
  for (const Case& c : {Case{86399.98f, "23:59:59"}, Case{3725, "01:02:05"}, Case{0, "00:00:00"},
                        Case{172799.5f, "47:59:59"}, Case{172805, "00:00:05"}, Case{-0.01f, "00:00:00"}}) {
    EXPECT_EQ(RewardTimer::format(c.seconds), c.shown) << c.seconds;
  }
}

}  // namespace
}  // namespace cd
