// The loading scene's hand-off and its interstitial, the start-up bars and the animated logo.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/frontend_fixture.h"
#include "frontend/scene_flow.h"
#include "gameplay/keys.h"

namespace cd {
namespace {

using testing::FrontEnd;

class LoadingScene : public FrontEnd {
 protected:
  // The loading scene on its way to `target`, with the ad manager ready (loads done).
  void loadTowards(const std::string& target, int adShowMore) {
    startIn("MainMenu");
    play(1);
    // loadTime() returns the first load it finds, so the main menu's start-up has to be forgotten
    // before times and counts are taken from the loading under test.
    records.clear();
    world->prefs().setInt(std::string(keys::adShowMore), adShowMore);
    loadThroughLoadingScene(*world, target);
    world->frame();
    ASSERT_EQ(world->scenes().activeName(), "FakeLoading");
  }
  double startedAt() const { return loadTime("FakeLoading"); }
};

TEST_F(LoadingScene, OwedInterstitialIsAskedForAt85PercentAndUsedUp) {
  loadTowards("carSelection", 5);
  play(0.05);
  EXPECT_TRUE(active("Canvas/AdIsLoading")) << "the notice shows at once";
  double asked = playUntil([&] { return pref(keys::adShowMore) == 1; }, 6);
  ASSERT_GE(asked, 0);
  // The bar takes 5 s, so 85 % of it falls at 0.85 × 5 = 4.25 s.
  EXPECT_NEAR(asked - startedAt(), 4.25, 0.05);
  EXPECT_EQ(pref(keys::loadInterstitialAD), 5);
  EXPECT_FALSE(active("Canvas/AdIsLoading"));
  ASSERT_TRUE(reach("carSelection", 2));
  EXPECT_NEAR(loadTime("carSelection") - startedAt(), 5.0, 0.05) << "the loading does not wait for the ad";
  play(4);
  EXPECT_EQ(logs("Showing interstitial ad."), 1);

  // The next loading finds the request used up.
  records.clear();
  loadThroughLoadingScene(*world, "MainMenu");
  play(0.05);
  EXPECT_FALSE(active("Canvas/AdIsLoading"));
  ASSERT_TRUE(reach("MainMenu", 6));
  play(2);
  EXPECT_EQ(logs("Showing interstitial ad."), 0);
  EXPECT_EQ(pref(keys::adShowMore), 1);
}

TEST_F(LoadingScene, ReachesTheStoredTargetOnceAndOnlyOnGameTime) {
  loadTowards("ModeSelection", 0);
  // A pace of 0 stops game time while frames go on. Ten seconds is twice the length of the bar, so
  // a bar on real time would have left the scene by the check.
  world->pace().open({"paused", 0.f});
  play(10);
  EXPECT_EQ(world->scenes().activeName(), "FakeLoading") << "the bar runs on game time";
  world->pace().closeAll();
  ASSERT_TRUE(reach("ModeSelection", 6));
  play(3);
  EXPECT_EQ(loads("ModeSelection"), 1);
  EXPECT_EQ(logs("Showing interstitial ad."), 0);
}

TEST_F(LoadingScene, WithoutATargetTheLoadingSceneStays) {
  loadTowards("", 0);
  // Six seconds run past the end of the 5 s bar; with a retry on each later frame the refusal
  // would be logged many times instead of once.
  play(6);
  EXPECT_EQ(world->scenes().activeName(), "FakeLoading");
  EXPECT_EQ(logsContaining("couldn't be loaded"), 1) << "the engine refuses the empty name, once";
}

TEST_F(LoadingScene, WithoutTheAdFacadeTheNoticeStaysAndNoBannerChanges) {
  makeWorld();  // no ad manager survived into the run
  world->prefs().setInt(std::string(keys::adShowMore), 5);
  world->prefs().setString(std::string(keys::fakeScene), "MainMenu");
  world->startScene(world->scenes().indexOf("FakeLoading"));
  // 4.5 s lies between the ad's mark at 4.25 s and the end of the bar at 5 s, so the request has
  // had its chance while the scene is still up.
  play(4.5);
  EXPECT_TRUE(active("Canvas/AdIsLoading"));
  EXPECT_EQ(pref(keys::adShowMore), 5) << "nothing asked, nothing used up";
  ASSERT_TRUE(reach("MainMenu", 1));
  EXPECT_TRUE(openedFormats().empty());
  EXPECT_EQ(ads("opened", "banner"), 0);
}

TEST_F(FrontEnd, StartUpScenesLeadToTheMainMenuThroughIndexesOneAndTwo) {
  startFromFirstScene();
  ASSERT_TRUE(reach("MainMenu", 30));
  double splash = loadTime("Splash"), logo = loadTime("SplashLogo"), menu = loadTime("MainMenu");
  ASSERT_GT(splash, 0);
  EXPECT_NEAR(logo - splash, 5.0, 0.05);
  EXPECT_NEAR(menu - logo, 5.0, 0.05);
  EXPECT_EQ(world->scenes().indexOf("Splash"), 1);
  EXPECT_EQ(world->scenes().indexOf("SplashLogo"), 2);
}

// Reads a label after every frame's work, before the frame's scene load takes effect.
class LabelWatch : public Component {
  CD_COMPONENT(LabelWatch)
 public:
  Ref<Text> label;
  Ref<Image> bar;
  // Borrowed from the test, which has to keep the vector alive while the component runs.
  // afterFrame() uses all three fields unchecked, so they are set before the next frame.
  std::vector<std::pair<float, std::string>>* seen = nullptr;

 protected:
  void afterFrame() override { seen->emplace_back(bar->fillAmount(), label->text()); }
};

TEST_F(FrontEnd, PercentageShowsHalfWayAndFullAndTheMenuLoadsOnce) {
  openScene("SplashLogo");
  std::vector<std::pair<float, std::string>> seen;
  auto& watch = world->findPath("Canvas")->attach<LabelWatch>();
  watch.label = world->findPath("Canvas/Percentage")->component<Text>();
  watch.bar = world->findPath("Canvas/Bar")->component<Image>();
  watch.seen = &seen;
  ASSERT_TRUE(reach("MainMenu", 6));
  // The first frame past the middle may hold slightly more than 0.5, for example 0.503, which
  // still has to read 50%.
  auto half = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.first >= 0.5f; });
  ASSERT_NE(half, seen.end());
  EXPECT_EQ(half->second, "50%");
  EXPECT_EQ(seen.back(), (std::pair<float, std::string>{1.f, "100%"}));
  play(3);
  EXPECT_EQ(loads("MainMenu"), 1);
}

TEST_F(FrontEnd, LogoCyclesFourPicturesEveryThreeTenthsOfASecond) {
  openScene("SplashLogo");
  Image* bg = world->findPath("Canvas/Logo/BG")->component<Image>();
  Image* bar = world->findPath("Canvas/Logo/LogoBar")->component<Image>();
  std::vector<std::string> seen;
  // A picture is noted when it differs from the last one noted, so one that stays up for several
  // steps appears once. The last look comes at 1.6 s, counting openScene()'s 0.1 s, inside the
  // second stay of logo_0 from 1.2 to 1.8 s.
  for (int i = 0; i < 16; ++i) {
    if (seen.empty() || seen.back() != bg->sprite()) seen.push_back(bg->sprite());
    play(0.1);
  }
  // 0 for the first 0.3 s, then 1, 2, 3, and 0 again for twice as long.
  EXPECT_EQ(seen, (std::vector<std::string>{"logo_0", "logo_1", "logo_2", "logo_3", "logo_0"}));
  // The bar fills by 0.15 a second, and 0.1 s from openScene() plus 16 × 0.1 s make 1.7 s, so
  // about 0.255.
  EXPECT_NEAR(bar->fillAmount(), 0.15f * 1.7f, 0.01f);
}

// 49.5 and 50.5 both give 50, where rounding half up would give 51 for the second; 2.4999 is no
// tie and goes to the nearest number.
TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  struct Case {
    double v;
    long r;
  } cases[] = {{49.5, 50}, {50.5, 50}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {99.6, 100}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(roundHalfEven(c.v), c.r) << c.v;
}

}  // namespace
}  // namespace cd
