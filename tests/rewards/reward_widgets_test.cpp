// The reward widgets: coins for a rewarded ad, the offer's five-second countdown, and the panel
// that hides other objects while it is shown.
#include <gtest/gtest.h>

#include "frontend/frontend_fixture.h"
#include "gameplay/cash_manager.h"
#include "platform/sdk/ads.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "rewards/reward_widgets.h"

namespace cd {
namespace {

// Lets simulated time pass, then reads what the widget left behind: a coin balance, a label's text
// or which objects are active. The paid-ad tests attach GetReward to a bare object in the main
// menu and wait five seconds before reading the coins, so that the ad can run its course. The
// countdown, the panel and the case without ads use small worlds built by hand.
class RewardButton : public testing::FrontEnd {
 protected:
  GetReward& button() {
    openScene("MainMenu");
    play(1);  // the ads are loaded
    SceneObject& o = world->createObject("RewardButton");
    return o.attach<GetReward>();
  }
  int coins() { return CashManager::Instance(*world).Coins(); }
};

TEST_F(RewardButton, EachEarnedRewardPaysTheAmount) {
  GetReward& g = button();
  g.GetRew();
  play(5);
  EXPECT_EQ(coins(), 5000);
  g.GetRew();
  play(5);
  EXPECT_EQ(coins(), 10000);
  EXPECT_EQ(openedFormats().size(), 2u);
}

TEST_F(RewardButton, AnAdClosedEarlyPaysNothing) {
  GetReward& g = button();
  world->service<sdk::AdSimulation>().setViewer(sdk::Viewer::Close);
  g.Reward = 250;
  g.GetRew();
  play(5);
  EXPECT_EQ(coins(), 0);
}

TEST(RewardButtonAlone, WithoutAnAdFacadeNothingIsPaid) {
  World w;
  GetReward& g = w.createObject("RewardButton").attach<GetReward>();
  w.frames(2);
  g.GetRew();
  w.frames(300);
  EXPECT_EQ(CashManager::Instance(w).Coins(), 0);
}

class Countdown : public ::testing::Test {
 protected:
  World w;
  SceneObject& offer = w.createObject("Offer");
  Text& label = w.createObject("Timer", &offer).attach<Text>();
  // Must stay declared after offer and label: members initialise in declaration order, and this
  // lambda uses both.
  doubleGold& gold = [this]() -> doubleGold& {
    doubleGold& g = offer.attach<doubleGold>();
    g.timerText = &label;
    return g;
  }();
  // Adding 0.5 rounds to the nearest frame; a product just under a whole number would otherwise
  // lose one.
  void seconds(double s) { w.frames(static_cast<uint64_t>(s * w.fps() + 0.5)); }
};

TEST_F(Countdown, ReadsMinutesAndSecondsDownToZeroThenHidesItsObject) {
  w.frame();
  EXPECT_EQ(label.text(), "00:05");
  seconds(1.5);
  EXPECT_EQ(label.text(), "00:03");
  // The first 1.5 s left about 3.5, read as 00:03. Now some 4.9 s are gone, so the label is at
  // zero with the offer still up.
  seconds(3.4);
  EXPECT_EQ(label.text(), "00:00");
  EXPECT_TRUE(offer.active());
  seconds(0.2);
  EXPECT_FALSE(offer.active());
}

TEST_F(Countdown, RestartsAtFiveEachTimeTheOfferIsShown) {
  seconds(2);
  offer.setActive(false);
  offer.setActive(true);
  EXPECT_FLOAT_EQ(gold.timer, 5.f);
  // With the 2 s before, 6.9 s have passed in all, so the offer survives only if showing it
  // restarted the timer.
  seconds(4.9);
  EXPECT_TRUE(offer.active());
}

TEST_F(Countdown, StandsStillWhileGameTimeIsStopped) {
  seconds(0.9);
  w.pace().open({"paused", 0.f});
  seconds(10);
  EXPECT_TRUE(offer.active());
  EXPECT_EQ(label.text(), "00:04");
}

TEST(HidingPanel, HidesItsObjectsWhileShownAndBringsBackEveryOne) {
  World w;
  SceneObject& a = w.createObject("A");
  SceneObject& b = w.createObject("B");
  b.setActive(false);
  SceneObject& panel = w.createObject("Panel");
  // Switched off before the component is attached, so that turning the panel on happens with the
  // list already filled.
  panel.setActive(false);
  auto& hide = panel.attach<doubleCoinReward>();
  hide.allObjects = {&a, &b};
  panel.setActive(true);
  EXPECT_FALSE(a.active());
  EXPECT_FALSE(b.active());
  panel.setActive(false);
  EXPECT_TRUE(a.active());
  EXPECT_TRUE(b.active());  // even the one that was inactive before the panel opened
}

}  // namespace
}  // namespace cd
