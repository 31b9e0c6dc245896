// The fortune wheel in the main menu: its layout, the prize picked by the pointer's trigger
// contacts, the settling timeline, the doubling, peg ticks through the pool, the lamps, and its
// counter saved on pause.
#include <gtest/gtest.h>

#include <cmath>

#include "gameplay/keys.h"
#include "platform/presentation.h"
#include "rewards/fortune_wheel.h"
#include "rewards/rewards_fixture.h"
#include "rewards/timer_for_spin.h"

namespace cd {
namespace {

using Brindle::FortuneWheel;
using Brindle::FortuneWheelConfig;

// Spins the wheel in the menu and compares the payment, labels, lamps and buttons with where the
// disc came to rest. SetUp() leaves the wheel open and idle; the first spin of a test comes from
// the Spin button, later ones from spinAgain(), and the time played afterwards decides which stage
// of the settling is seen. The prize is paid when the disc stops, but reaches the wheel's own
// counter 2.5 s later. That is why coins(), the player's money, and wheel().Coins(), the counter,
// are checked separately.
class Wheel : public testing::MenuRewards {
 protected:
  void SetUp() override {
    openMenuAt();
    // On a first run the calendar opens by itself, so it is closed before the menu's wheel button
    // is pressed.
    press("Canvas/DailyRewards/Close");
    press("Canvas/Menu/SpinAndWin");
    play(0.1);
  }
  FortuneWheel& wheel() { return *FortuneWheel::instance(*world); }
  FortuneWheelConfig& config() { return *FortuneWheelConfig::Instance(*world); }
  Brindle::TimerForSpin& timer() { return *Brindle::TimerForSpin::_instance(*world); }
  float discAngle() { return world->findPath("Canvas/SpinAndWin/Wheel")->transform().localEulerAngles().z; }
  float localZ(const std::string& path) { return world->findPath(path)->transform().localEulerAngles().z; }
  // The segment at the top, where the pointer stands, read from the disc's angle alone.
  int segmentUnderPointer() {
    // Segments are 45 degrees wide, so a disc at 90 degrees has segment 2 on top. An angle a hair
    // under 360 rounds to 8, which the remainder brings back to segment 0.
    return static_cast<int>(std::lround(discAngle() / 45.f)) % static_cast<int>(config().prizes.size());
  }
  // A spin as the player starts it once its free spin is used: the rewarded extra spin.
  void spinAgain() { timer().rewardDone(); }
  std::string lampSprite(int m) {
    return world->findPath("Canvas/SpinAndWin/Lights/Lamp" + std::to_string(m))->component<SpriteRenderer>()->sprite();
  }
  int ticks() {
    int n = 0;
    // Summed over the whole pool, so it does not matter which source played a tick.
    for (const Ref<AudioSource>& s : wheel().audSource) n += s->playCount(config().tingSound);
    return n;
  }
};

TEST_F(Wheel, SegmentsAndLampsStandAtTheirAngles) {
  for (int i = 0; i < 8; ++i) {
    const std::string seg = "Canvas/SpinAndWin/Wheel/Segments/Segment" + std::to_string(i);
    // Segment i is turned by -45 * i degrees, but angles may read back as their positive equal:
    // segment 2 at 270 plus 90 gives 360, whose remainder is 0.
    EXPECT_NEAR(std::fmod(localZ(seg) + 45.f * i, 360.f), 0.f, 0.01f) << i;
    EXPECT_EQ(text(seg + "/Value"), std::to_string(config().prizes[static_cast<std::size_t>(i)]));
  }
  EXPECT_EQ(world->findPath("Canvas/SpinAndWin/Wheel/Pegs/Peg0")->component<SpriteRenderer>()->sortingOrder(), 2);
  EXPECT_FLOAT_EQ(wheel().anglePerReward, 45);
  EXPECT_FLOAT_EQ(wheel().anglePerLight, 10);
  struct Lamp {
    int m;
    float degrees;
  };
  // Lamps are 10 degrees apart but not evenly spread: lamp 6 stands at -60 and lamp 7 at -140,
  // leaving a gap of 80. Lamp 27 shows the same shift of seven steps, (27 + 7) * -10 = -340.
  for (Lamp l : {Lamp{0, 0}, Lamp{6, -60}, Lamp{7, -140}, Lamp{27, -340}}) {
    const float z = localZ("Canvas/SpinAndWin/Lights/Lamp" + std::to_string(l.m));
    EXPECT_NEAR(std::fmod(z - l.degrees, 360.f), 0.f, 0.01f) << l.m;
  }
}

TEST_F(Wheel, HasItsOwnListenerWhileTheMenuCameraIsOff) {
  EXPECT_FALSE(active("MenuCamera"));
  AudioListener* ear = world->findFirst<AudioListener>();
  ASSERT_NE(ear, nullptr);
  // With the menu camera off, the listener that is found has to belong to the wheel's own panel.
  EXPECT_TRUE(ear->sceneObject().path().starts_with("Canvas/SpinAndWin"));
}

TEST_F(Wheel, PrizeIsTheSegmentThePointerRestsOnAndIsPaidAtOnce) {
  int spins = 0;
  std::vector<bool> seen(8, false);
  for (; spins < 12; ++spins) {
    // Only the first spin is free. The later ones go through the reward callback, which needs
    // neither an ad nor a day's wait.
    if (spins == 0) press("Canvas/SpinAndWin/Spin");
    else spinAgain();
    const int before = coins();
    // Ends just after the disc stops and well before the hand-over, so the payment is seen on its
    // own.
    play(config().duration + 0.1);
    ASSERT_FALSE(wheel().spinning && wheel().SelectedReward() != segmentUnderPointer());
    const int segment = segmentUnderPointer();
    seen[static_cast<std::size_t>(segment)] = true;
    EXPECT_EQ(coins() - before, config().prizes[static_cast<std::size_t>(segment)]) << spins;
    // std::remainder gives the signed distance to the nearest multiple of 45, so 44.995 counts as
    // 0.005 off and not as 44.995.
    EXPECT_LT(std::fabs(std::remainder(discAngle(), 45.f)), 0.01f) << "at rest on a whole segment";
    // Runs past the hand-over at 2.5 s, so the next spin starts from a wheel that is no longer
    // spinning.
    play(3);
  }
  // A loose bound, as the stops vary: three different segments in twelve spins are enough to show
  // that the index is not fixed.
  EXPECT_GE(std::count(seen.begin(), seen.end(), true), 3) << "the stopping index varies";
}

// The prize follows the trigger contacts, not the drawn angle: with the pointer moved to the
// bottom of the wheel, the segment opposite the top one is paid.
TEST_F(Wheel, PrizeFollowsThePointersTriggerContacts) {
  world->findPath("Canvas/SpinAndWin/Pointer")->transform().setLocalPosition({0, -4, 0});
  play(0.1);
  press("Canvas/SpinAndWin/Spin");
  const int before = coins();
  play(config().duration + 0.1);
  // Half a turn is four segments: with segment 6 on top, (6 + 4) % 8 = 2 is the one at the bottom
  // and the one paid.
  const int opposite = (segmentUnderPointer() + 4) % 8;
  EXPECT_EQ(coins() - before, config().prizes[static_cast<std::size_t>(opposite)]);
}

TEST_F(Wheel, SettlingCountsUpOffersTheDoublingAndHandsThePrizeOver) {
  press("Canvas/SpinAndWin/Spin");
  EXPECT_TRUE(active("Canvas/SpinAndWin/Spin"));
  play(0.1);
  EXPECT_TRUE(wheel().spinning);
  // The 0.1 s already played is taken off, so this ends 0.05 s after the disc stops. The later
  // steps of this test add up from there.
  play(config().duration - 0.1 + 0.05);
  const int prize = config().prizes[static_cast<std::size_t>(segmentUnderPointer())];
  EXPECT_EQ(coins(), prize);
  EXPECT_EQ(pref(keys::LevelPoints), prize);
  EXPECT_EQ(logsContaining("ARoutine("), 1);
  EXPECT_TRUE(active("Canvas/SpinAndWin/WinParticles"));
  play(0.75);  // half way through the count-up
  const std::string half = text("Canvas/SpinAndWin/Coins");
  // Neither the start nor the final amount, which shows that the label climbs through values in
  // between.
  EXPECT_NE(half, "0");
  EXPECT_NE(half, FortuneWheelConfig::GetValueFormated(prize));
  play(0.8);
  EXPECT_EQ(text("Canvas/SpinAndWin/Coins"), FortuneWheelConfig::GetValueFormated(prize));
  EXPECT_EQ(wheel().Coins(), 0) << "the counter itself is handed the prize at 2.5 s";
  play(0.35);  // 1.9 s
  EXPECT_FALSE(active("Canvas/SpinAndWin/DoubleOffer"));
  play(0.2);
  EXPECT_TRUE(active("Canvas/SpinAndWin/DoubleOffer"));
  EXPECT_TRUE(wheel().spinning);
  play(0.5);  // 2.6 s
  EXPECT_FALSE(wheel().spinning);
  EXPECT_EQ(wheel().Coins(), prize);
  // The selection is back at segment 0 once the prize is handed over, so it no longer tells what
  // was won.
  EXPECT_EQ(wheel().SelectedReward(), 0);
  EXPECT_FALSE(active("Canvas/SpinAndWin/WinParticles"));
  EXPECT_EQ(coins(), prize);
  // The offer is up for five seconds, with the spin and close buttons away meanwhile.
  EXPECT_FALSE(active("Canvas/SpinAndWin/Spin"));
  EXPECT_FALSE(active("Canvas/SpinAndWin/Close"));
  // The offer came up about 2 s after the stop; this takes the time to about 7.2 s, past its five
  // seconds.
  play(4.6);
  EXPECT_FALSE(active("Canvas/SpinAndWin/DoubleOffer"));
  EXPECT_TRUE(active("Canvas/SpinAndWin/Spin"));
  EXPECT_TRUE(active("Canvas/SpinAndWin/Close"));
}

// The doubling comes after the selection went back to segment 0; it pays the prize that was won.
TEST_F(Wheel, DoublingPaysThePrizeWonEvenAfterTheSelectionWasReset) {
  // Gives segment 0 a prize of its own, so a doubling that looked up the reset selection would pay
  // 1 and be noticed.
  config().prizes[0] = 1;
  press("Canvas/SpinAndWin/Spin");
  play(config().duration + 0.1);
  // A stop on segment 0 would prove nothing, so the wheel is spun again until another one is on
  // top. The three seconds let the previous spin settle first.
  while (segmentUnderPointer() == 0) {  // a segment other than 0, to tell the two apart
    play(3);
    spinAgain();
    play(config().duration + 0.1);
  }
  const int prize = config().prizes[static_cast<std::size_t>(segmentUnderPointer())];
  play(3);
  ASSERT_EQ(wheel().SelectedReward(), 0);
  // Both totals already hold the prize itself, so the differences below measure the doubling
  // alone.
  const int before = coins(), counter = wheel().Coins();
  press("Canvas/SpinAndWin/DoubleOffer/Watch");
  play(6);  // the ad, then the hand-over 2.5 s after its reward
  EXPECT_EQ(coins() - before, prize);
  EXPECT_EQ(wheel().Coins() - counter, prize);
  EXPECT_FALSE(active("Canvas/SpinAndWin/DoubleOffer"));
}

TEST_F(Wheel, StartSpinWhileSpinningDoesNothing) {
  press("Canvas/SpinAndWin/Spin");
  play(1);
  const float angle = discAngle();
  // Called directly, since the button may answer with the cooldown's ad panel instead of a spin.
  wheel().StartSpin();
  // Ends 0.1 s after the first spin is due. Had the second call restarted it, the end would be a
  // second away and its log line still absent.
  play(config().duration - 1 + 0.1);
  EXPECT_EQ(logsContaining("ARoutine("), 1) << "the first spin ends on time";
  EXPECT_NE(angle, discAngle());
}

TEST_F(Wheel, ExtraSpinDuringASpinRestartsItAndOnlyTheSecondPays) {
  press("Canvas/SpinAndWin/Spin");
  play(2);
  spinAgain();
  // The first spin would have paid 0.2 s ago; the second, begun two seconds later, has 1.8 s to
  // go.
  play(config().duration - 2 + 0.2);
  EXPECT_EQ(coins(), 0) << "the first spin was abandoned";
  play(2);
  EXPECT_EQ(coins(), config().prizes[static_cast<std::size_t>(segmentUnderPointer())]);
  EXPECT_EQ(logsContaining("ARoutine("), 1);
}

// While a spin runs its close and spin buttons are not offered; a spin cut off another way (the
// panel taken away under it) leaves a wheel that stands and offers both when it is opened again.
TEST_F(Wheel, ASpinCutOffLeavesTheButtonsOfferedOnTheNextOpening) {
  Button& spin = *world->findPath("Canvas/SpinAndWin/Spin")->component<Button>();
  Button& close = *world->findPath("Canvas/SpinAndWin/Close")->component<Button>();
  press("Canvas/SpinAndWin/Spin");
  play(1);
  EXPECT_FALSE(spin.interactable());
  EXPECT_FALSE(close.interactable());
  world->findPath("Canvas/SpinAndWin")->setActive(false);
  play(0.1);
  world->findPath("Canvas/SpinAndWin")->setActive(true);
  play(0.1);
  EXPECT_FALSE(wheel().spinning);
  EXPECT_TRUE(spin.interactable());
  EXPECT_TRUE(close.interactable());
  press("Canvas/SpinAndWin/Spin");
  EXPECT_TRUE(active("Canvas/SpinAndWin/WatchVideo")) << "the free spin was used; an extra one is offered";
}

TEST_F(Wheel, PegsTickAgainstThePointerThroughAPoolOfFive) {
  press("Canvas/SpinAndWin/Spin");
  play(config().duration + 0.1);
  EXPECT_GT(ticks(), 8) << "at least one tick per turn";
  // Lets the ticks of the spin end, so all sources are free for the count that follows.
  play(3);
  const int before = ticks();
  // Seven requests without a frame between them: five take a source each and the last two are
  // dropped without a sound.
  for (int i = 0; i < 7; ++i) wheel().PlayHitClip();
  EXPECT_EQ(ticks() - before, FortuneWheel::kTickSources) << "a tick needs a source that is free";
  EXPECT_EQ(wheel().audSource.size(), 5u);
}

TEST_F(Wheel, LampsBlinkInTurnWhileIdleAndChaseInPairsWhileSpinning) {
  wheel().AnimateWheel(true);
  // Neighbouring lamps are in opposite states, and they swap between this reading and the one 0.2
  // s later.
  play(0.25);
  EXPECT_EQ(lampSprite(0), "lamp_off");
  EXPECT_EQ(lampSprite(1), "lamp_on");
  play(0.2);
  EXPECT_EQ(lampSprite(0), "lamp_on");
  EXPECT_EQ(lampSprite(1), "lamp_off");
  press("Canvas/SpinAndWin/Spin");
  play(0.1);
  std::vector<int> lit;
  for (int m = 0; m < wheel().lightCount(); ++m)
    if (lampSprite(m) == "lamp_on") lit.push_back(m);
  // Three pairs, each ten lamps after the one before; the full list also proves that every other
  // lamp is dark.
  EXPECT_EQ(lit, (std::vector<int>{0, 1, 10, 11, 20, 21}));
}

TEST_F(Wheel, PauseSavesTheCounterAndTheNextWheelReadsIt) {
  press("Canvas/SpinAndWin/Spin");
  // Passes the hand-over, because before it the counter is still 0 and there would be nothing to
  // save.
  play(config().duration + 3);
  const int counter = wheel().Coins();
  ASSERT_GT(counter, 0);
  world->applicationPause(true);
  EXPECT_EQ(pref(FortuneWheel::COINS_COUNT), counter);
  // Builds a new wheel on the same store, so the value read below can only have come from the
  // preferences. The calendar is unclaimed and opens again, hence the Close press.
  reopenMenu();
  press("Canvas/DailyRewards/Close");
  press("Canvas/Menu/SpinAndWin");
  EXPECT_EQ(wheel().Coins(), counter);
  EXPECT_EQ(text("Canvas/SpinAndWin/Coins"), FortuneWheelConfig::GetValueFormated(counter));
}

TEST(WheelNumbers, ThousandsSeparatorsAndNoDecimals) {
  struct Case {
    int value;
    const char* text;
  };
  for (Case c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{1234567, "1,234,567"},
                 Case{-1500, "-1,500"}})
    EXPECT_EQ(FortuneWheelConfig::GetValueFormated(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace cd
