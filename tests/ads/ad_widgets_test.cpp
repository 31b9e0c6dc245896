// The ad-trigger widgets and the gameplay ad countdown.
#include <gtest/gtest.h>

#include "ads/ad_widgets.h"
#include "ads/ads_brain.h"
#include "ads/ads_fixture.h"
#include "gameplay/keys.h"
#include "platform/preferences.h"
#include "platform/ui.h"

namespace cd {
namespace {

using testing::GameRun;

// Judges the widgets by the output records of the run, so a preference write or a log line counts
// even when no widget state shows it.
class WidgetTest : public GameRun {
 protected:
  // Looks for the write itself, whatever its value, which a read of the preference with a default
  // could not tell apart.
  bool loadInterstitialWritten() const {
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Pref && r.name == keys::loadInterstitialAD) return true;
    return false;
  }
  int interstitialsShown() const { return logs("Showing interstitial ad."); }
};

TEST_F(WidgetTest, WithoutAFacadeShowIntWritesNothing) {
  // Uses makeWorld() and a direct scene start because startIn() would first run the hand-over that
  // brings in what survives the start-up scenes, the ad manager among them.
  makeWorld();
  world->startScene(world->scenes().indexOf("MainMenu"));  // no ad manager survived into it
  world->createObject("Ads").attach<showAD>().showInt();
  world->createObject("R").attach<requestInt>().showInt();
  play(2);
  EXPECT_FALSE(loadInterstitialWritten());
  EXPECT_FALSE(world->prefs().hasKey(std::string(keys::loadInterstitialAD)));
}

TEST_F(WidgetTest, ShowIntRequestsAnInterstitialAndMarksIt) {
  startIn();
  play(1);
  world->createObject("Ads").attach<showAD>().showInt();
  // Checked before another frame is played: the mark of 5 is written inside the call, while the
  // interstitial itself follows during the next two seconds.
  EXPECT_EQ(world->prefs().getInt(std::string(keys::loadInterstitialAD), 0), 5);
  play(2);
  EXPECT_EQ(interstitialsShown(), 1);
}

TEST_F(WidgetTest, TimerCountsDownInScaledSecondsAndStaysDue) {
  startIn();
  SceneObject& o = world->createObject("Timer");
  auto& label = o.attach<Text>();
  auto& timer = o.attach<TimerScriptAD>();
  timer.timer = &label;
  EXPECT_FLOAT_EQ(timer.myFloat, 50) << "enabling sets 50";
  play(10);
  EXPECT_EQ(label.text(), "40");
  // A pace of 0 stops scaled time, so five real seconds must leave the label at 40.
  world->pace().open({"paused", 0.f});
  play(5);
  EXPECT_EQ(label.text(), "40");
  world->pace().closeAll();
  // Forty seconds remain; the extra half second carries the countdown past zero, which shows that
  // it stops at 0 instead of going negative.
  play(40.5);
  EXPECT_EQ(label.text(), "0");
  EXPECT_TRUE(timer.showAD);
  play(2);
  EXPECT_TRUE(timer.showAD);
  EXPECT_FLOAT_EQ(timer.myFloat, 0);
}

TEST_F(WidgetTest, TimerFreezesWhileRateUsStatusIsSet) {
  startIn();
  world->prefs().setInt(std::string(keys::RateUsStatus), 1);
  auto& timer = world->createObject("Timer").attach<TimerScriptAD>();
  // Sixty seconds would exhaust the full 50, so an unchanged value can only mean that the
  // countdown stood still.
  play(60);
  EXPECT_FLOAT_EQ(timer.myFloat, 50);
  EXPECT_FALSE(timer.showAD);
}

TEST_F(WidgetTest, ClosingAGameplayPanelAsksOnlyWhenTheCountdownIsDueAndRestartsIt) {
  startIn();
  play(1);
  auto& timer = world->createObject("Timer").attach<TimerScriptAD>();
  SceneObject& panel = world->createObject("Panel");
  panel.attach<gameplayInter>();
  panel.setActive(false);  // not due: nothing requested
  play(2);
  EXPECT_EQ(interstitialsShown(), 0);

  // Less than one frame at 60 fps (about 0.0167 s), so the countdown falls due at once without
  // playing out 50 seconds.
  timer.myFloat = 0.01f;
  play(0.1);
  ASSERT_TRUE(timer.showAD);
  panel.setActive(true);
  panel.setActive(false);
  // The restart value is 45, not the 50 set on enabling.
  EXPECT_FLOAT_EQ(timer.myFloat, 45);
  EXPECT_FALSE(timer.showAD) << "cleared with the request, so the countdown runs again";
  play(5);
  EXPECT_EQ(interstitialsShown(), 1);
  // The default of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(world->prefs().getInt(std::string(keys::loadInterstitialAD), -1), 0)
      << "the menu's 0 stays: closing the panel does not mark the request";

  panel.setActive(true);
  panel.setActive(false);  // the countdown is running again: no second interstitial
  play(2);
  EXPECT_EQ(interstitialsShown(), 1);
  EXPECT_LT(timer.myFloat, 45);
}

TEST_F(WidgetTest, GameplayPanelWithoutACountdownAlwaysAsks) {
  startIn();
  play(1);
  SceneObject& panel = world->createObject("Panel");
  panel.attach<gameplayInter>();
  // There is no TimerScriptAD in this world, so the close that asked for nothing in the previous
  // test asks here.
  panel.setActive(false);
  play(2);
  EXPECT_EQ(interstitialsShown(), 1);
}

// One panel setup and the phone scale expected while it is open: 0 means shrunk away, 1 means left
// alone. In these cases only `mine` without a map leaves it alone.
struct MapCase {
  const char* name;
  bool mine;
  bool withMap;
  float phoneScaleWhileShown;
};

TEST_F(WidgetTest, ShowInterstitialHidesTheMapAndShrinksThePhonePanel) {
  const MapCase cases[] = {
      {"map present", false, true, 0},
      {"no map", false, false, 0},
      {"no map, mine set", true, false, 1},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The record list belongs to the fixture and outlives each world, so the exact log counts
    // below need it emptied for every case.
    records.clear();
    startIn();
    play(1);
    SceneObject& phone = world->createObject("Phone");
    SceneObject* map = c.withMap ? &world->createObject("Map") : nullptr;
    // The effects are expected as soon as buildCopy() returns, with no frame played, so the fields
    // are set inside the build function and not afterwards.
    SceneObject& panel = world->buildCopy([&](World& w) -> SceneObject& {
      SceneObject& p = w.createObject("Panel");
      auto& s = p.attach<showInterstitial>();
      s.map = true;
      s.mine = c.mine;
      s.mapObj = map;
      s.phoneCall = &phone;
      s.showBigB = true;
      return p;
    });
    EXPECT_FLOAT_EQ(phone.transform().localScale().x, c.phoneScaleWhileShown);
    if (map) {
      EXPECT_FALSE(map->active());
    }
    EXPECT_EQ(logs("Showing banner view."), 1);
    EXPECT_EQ(logs("Hide Left banner."), 1);
    // Closing the panel must undo both effects: the phone returns to scale 1 and the map, if there
    // is one, becomes active again.
    panel.setActive(false);
    EXPECT_FLOAT_EQ(phone.transform().localScale().x, 1);
    if (map) {
      EXPECT_TRUE(map->active());
    }
  }
}

}  // namespace
}  // namespace cd
