// The main menu's wheel states, the rewarded bonus, links and quit; the mode buttons.
#include <gtest/gtest.h>

#include "frontend/frontend_fixture.h"
#include "frontend/menus.h"
#include "gameplay/cash_manager.h"
#include "gameplay/keys.h"
#include "platform/sdk/device.h"

namespace cd {
namespace {

using testing::FrontEnd;

// The run starts in ModeSelection and moves on with goTo, which keeps the same world, so the menu
// opens with the ads already loaded. Clearing the records in between means that the log and banner
// counts in the tests cover only what happened from the menu's load onwards.
class MainMenuTest : public FrontEnd {
 protected:
  void SetUp() override {
    openScene("ModeSelection");
    play(1);  // the ads are loaded
    records.clear();
    goTo("MainMenu");
  }
  // The menu's own scale, because the wheel hides the menu by scaling it to zero and leaves the
  // object active.
  Vector3 menuScale() const { return world->findPath("Canvas/Menu")->transform().localScale(); }
};

TEST_F(MainMenuTest, StartShowsBothSmallBannersAndClearsTheInterstitialMark) {
  EXPECT_EQ(pref(keys::loadInterstitialAD), 0);
  EXPECT_EQ(logs("Showing  Right banner view."), 1);
  EXPECT_EQ(ads("opened", "banner"), 2);
}

TEST_F(MainMenuTest, OpeningTheWheelAsksNothingAndClosingItRestoresTheMenuWithOneInterstitial) {
  press("Canvas/Menu/SpinAndWin");
  EXPECT_TRUE(active("Canvas/SpinAndWin"));
  EXPECT_EQ(menuScale(), Vector3(0, 0, 0));
  EXPECT_TRUE(active("Canvas/Menu")) << "scaled away, not deactivated";
  EXPECT_FALSE(active("MenuCamera"));
  EXPECT_FALSE(active("MainData/SoundManager/MainMenuMusic")) << "the wheel silences the menu music";
  // Three seconds give an interstitial time to appear if opening the wheel had asked for one. The
  // later count of 1 therefore belongs to the closing alone.
  play(3);
  EXPECT_EQ(logs("Showing interstitial ad."), 0);

  press("Canvas/SpinAndWin/Close");
  EXPECT_EQ(menuScale(), Vector3(1, 1, 1));
  EXPECT_TRUE(active("MenuCamera"));
  EXPECT_FALSE(active("Canvas/SpinAndWin"));
  EXPECT_TRUE(active("MainData/SoundManager/MainMenuMusic"));
  // The same key read 0 after the menu's start, as the test above checks.
  EXPECT_EQ(pref(keys::loadInterstitialAD), 5);
  play(5);
  EXPECT_EQ(logs("Showing interstitial ad."), 1);
}

// The same button is pressed twice and only the simulated viewer differs: Close leaves 0 coins,
// Complete brings 100. The single notification covers both rounds, so the cancelled ad must not
// write the balance at all, not even with an unchanged value.
TEST_F(MainMenuTest, RewardedBonusPaysOnlyWhenTheAdIsWatched) {
  CashManager& wallet = CashManager::Instance(*world);
  int notified = 0;
  wallet.subscribe([&] { ++notified; });
  world->service<sdk::AdSimulation>().setViewer(sdk::Viewer::Close);
  press("Canvas/Menu/DoubleReward");
  play(5);
  EXPECT_EQ(wallet.Coins(), 0) << "a cancelled ad pays nothing";
  world->service<sdk::AdSimulation>().setViewer(sdk::Viewer::Complete);
  press("Canvas/Menu/DoubleReward");
  play(5);
  EXPECT_EQ(wallet.Coins(), 100);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(world->findPath("Canvas/Menu/Coins")->component<Text>()->text(), "100");
}

TEST_F(MainMenuTest, PanelsLinksAndQuit) {
  press("Canvas/Menu/Settings");
  EXPECT_TRUE(active("Canvas/Settings"));
  press("Canvas/Settings/Close");
  EXPECT_FALSE(active("Canvas/Settings"));
  press("Canvas/Menu/RateUs");
  press("Canvas/Menu/MoreGames");
  // The whole list is compared, so each button must open one link, in the order pressed.
  EXPECT_EQ(world->service<sdk::UrlOpener>().opened(),
            (std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.citydrive.game",
                                      "https://play.google.com/store/apps/dev?id=citydrive.studio"}));
  // Exit only brings up the question. After No the run goes on and Exit must be clickable again,
  // since press fails the test otherwise.
  press("Canvas/Menu/Exit");
  press("Canvas/ExitConfirm/No");
  EXPECT_FALSE(world->quitRequested());
  press("Canvas/Menu/Exit");
  press("Canvas/ExitConfirm/Yes");
  EXPECT_TRUE(world->quitRequested());
}

TEST_F(MainMenuTest, PanelThatIsNotInTheSceneIsReportedAndNothingChanges) {
  // Called on the component directly, because the path has to be one that the scene does not hold.
  world->findFirst<mainMenu>()->panelOn("Canvas/Nowhere");
  EXPECT_EQ(logs("mainMenu: no panel 'Canvas/Nowhere' in the scene", LogLevel::Warning), 1);
}

TEST_F(MainMenuTest, PlayGoesToCarSelectionThroughTheLoadingScene) {
  press("Canvas/Menu/Play");
  // The target is stored in the preferences, where the loading scene finds it. That scene takes
  // five seconds, so the limit of six leaves one to spare.
  EXPECT_EQ(world->prefs().getString(std::string(keys::fakeScene)), "carSelection");
  ASSERT_TRUE(reach("carSelection", 6));
  EXPECT_EQ(loads("FakeLoading"), 1);
}

// Both modes start the same gameplay scene in the open world; only "mode" differs.
TEST_F(FrontEnd, BothModeButtonsLeadToTheSameGameplay) {
  struct Case {
    const char* button;
    int mode;
  } cases[] = {{"Canvas/OpenWorld", 1}, {"Canvas/MegaRamp", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    records.clear();
    // Each round needs a fresh start, because the one before ends in GamePlay, where the mode
    // buttons do not exist.
    openScene("ModeSelection");
    press(c.button);
    EXPECT_EQ(pref(keys::mode), c.mode);
    ASSERT_TRUE(reach("GamePlay", 6));
    // The scene is active as soon as reach returns. The extra half second lets its components
    // choose which course to show.
    play(0.5);
    EXPECT_TRUE(active("OpenWorld"));
    EXPECT_FALSE(active("MegaRampCourse"));
  }
  // Back has left the scene, so it is opened again to get at the remaining button.
  openScene("ModeSelection");
  press("Canvas/Back");
  ASSERT_TRUE(reach("carSelection", 6));
  openScene("ModeSelection");
  press("Canvas/NewGame");
  EXPECT_EQ(world->service<sdk::UrlOpener>().opened(),
            std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.citydrive.megaramp"});
}

}  // namespace
}  // namespace cd
