// The ad facade's policy and the ad network manager over the simulated networks.
#include <gtest/gtest.h>

#include "ads/ad_widgets.h"
#include "ads/ads_brain.h"
#include "ads/ads_fixture.h"
#include "platform/preferences.h"
#include "services/version_manager.h"

namespace cd {
namespace {

using testing::GameRun;

class AdsTest : public GameRun {
 protected:
  // Looks the manager up afresh on each call, so it follows the world that startIn() rebuilds
  // within a loop. It needs a live manager, since the result is dereferenced.
  AdsBrain& brain() { return *world->findFirst<AdsBrain>(); }
  // Started past the start-up scenes with every ad loaded.
  void startLoaded() {
    startIn();
    play(1);
  }
};

TEST_F(AdsTest, RewardedRequestsAlternateFormatsAndPayEachTime) {
  startLoaded();
  int rewards = 0;
  for (int i = 0; i < 3; ++i) {
    int before = rewards;
    brain().ShowRewardedVideo([&rewards] { ++rewards; });
    EXPECT_EQ(rewards, before) << "the reward never arrives inside the request";
    // Four seconds let the ad open, pay and close, so the next request does not meet one still on
    // screen.
    play(4);
  }
  EXPECT_EQ(openedFormats(), (std::vector<std::string>{"rewarded", "rewarded-interstitial", "rewarded"}));
  EXPECT_EQ(rewards, 3);
  // Two plain rewarded ads and one rewarded interstitial make up the three rewards, matching the
  // order of formats above.
  EXPECT_EQ(logs("Rewarded ad granted a reward: 1 Reward"), 2);
  EXPECT_EQ(logs("Rewarded interstitial ad rewarded : 1"), 1);
}

TEST_F(AdsTest, AlternationAdvancesWhenNoNetworkHasAnAd) {
  adsJson({{"formats", {{"rewarded", {{"fill", false}}}, {"rewarded-interstitial", {{"fill", false}}}}}});
  startLoaded();
  bool paid = false;
  brain().ShowRewardedVideo([&paid] { paid = true; });
  play(4);
  EXPECT_FALSE(paid);
  // `a` selects the format of the next request. It has moved on although nothing was shown, so an
  // unfilled format does not hold up the other one.
  EXPECT_EQ(brain().a, 1);
  EXPECT_EQ(logsContaining("Error showing Ad Unit Rewarded_Android: NOT_READY"), 1);
  brain().a = 7;  // any other value makes rewarded requests do nothing
  brain().ShowRewardedVideo([&paid] { paid = true; });
  play(4);
  // Still 1 from the first request: with `a` at 7 not even a failed attempt is made.
  EXPECT_EQ(logsContaining("Error showing Ad Unit"), 1);
}

// A viewer who closes the ad before its end gets nothing, on either network.
TEST_F(AdsTest, RewardedAdClosedEarlyPaysNothing) {
  for (bool primaryHasAd : {true, false}) {
    SCOPED_TRACE(primaryHasAd ? "primary" : "second network");
    records.clear();
    settings = {};
    nlohmann::json j{{"viewer", "close"}};
    // Taking the fill from the primary unit alone pushes the request on to the second network, so
    // the same checks cover both.
    if (!primaryHasAd) j["units"] = {{"citydrive/rewarded/1", {{"fill", false}}}};
    adsJson(j);
    startLoaded();
    // Start-up has already loaded placements, so the check at the end compares against this count
    // and not against zero.
    int requestsBefore = ads("request", "rewarded", "second");
    bool paid = false;
    brain().ShowRewardedVideo([&paid] { paid = true; });
    play(4);
    EXPECT_FALSE(paid);
    // One opening and one closing prove that an ad did run, so the missing payment comes from the
    // early close and not from a lack of ads.
    EXPECT_EQ(ads("opened", "rewarded"), 1);
    EXPECT_EQ(ads("closed", "rewarded"), 1);
    EXPECT_EQ(ads("reward", "rewarded"), 0);
    EXPECT_EQ(logs("Kiln Ads Rewarded Ad Completed"), 0);
    // A skipped second-network placement is not loaded again.
    if (!primaryHasAd) {
      EXPECT_EQ(ads("request", "rewarded", "second"), requestsBefore);
    }
  }
}

TEST_F(AdsTest, SecondNetworkRewardedCompletionPaysOnceAndReloads) {
  adsJson({{"units", {{"citydrive/rewarded/1", {{"fill", false}}}}}});
  startLoaded();
  // Fixes the starting point: one placement loaded at start-up, which makes the second request
  // counted below the reload after completion.
  ASSERT_EQ(ads("loaded", "rewarded", "second"), 1);
  int rewards = 0;
  brain().Show_RAD([&rewards] { ++rewards; });
  play(4);
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(logs("Kiln Ads Rewarded Ad Completed"), 1);
  EXPECT_EQ(logs("Ad_completed"), 1);
  EXPECT_EQ(ads("request", "rewarded", "second"), 2);
}

TEST_F(AdsTest, ShowIntAtTimeScaleZeroShowsOneRealSecondLater) {
  startLoaded();
  // With scaled time stopped, a wait measured in game seconds would never end; the one before the
  // interstitial has to run on real time.
  world->pace().open({"paused", 0.f});
  bool followed = false;
  brain().ShowInt([&followed] { followed = true; }, true);
  SceneObject* panel = brain().Loading.get();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->active());
  // At 60 fps this is 59 frames, one short of a second. The two frames played next make 61 and
  // cross it, which pins the wait to within two frames.
  play(59.0 / 60);
  EXPECT_EQ(logs("Showing interstitial ad."), 0);
  EXPECT_FALSE(followed);
  play(2.0 / 60);
  EXPECT_FALSE(panel->active());
  EXPECT_EQ(logs("Showing interstitial ad."), 1);
  EXPECT_TRUE(followed) << "the follow-up runs once the interstitial has been asked to show";
  play(4);
  EXPECT_EQ(ads("opened", "interstitial"), 1);
  // Closed, then loaded again for the next request.
  double closed = timeOfLog("Interstitial ad full screen content closed.");
  ASSERT_GT(closed, 0);
  std::vector<double> loads = timesOfLog("Loading interstitial ad.");
  // One load at start-up and one after the ad. Comparing times then shows that the second did not
  // begin before the first ad had closed.
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_GE(loads[1], closed);
}

TEST_F(AdsTest, TwoShowIntWithinASecondGiveOneInterstitialAndTheSecondFollowUp) {
  startLoaded();
  int first = 0, second = 0;
  brain().ShowInt([&first] { ++first; }, false);
  play(0.5);
  brain().ShowInt([&second] { ++second; }, false);
  // Now 1.1 s after the first request but only 0.6 s after the second, so an interstitial at this
  // point shows that the wait counts from the first.
  play(0.6);
  EXPECT_EQ(logs("Showing interstitial ad."), 1) << "the second request does not restart the wait";
  play(4);
  EXPECT_EQ(ads("opened", "interstitial"), 1);
  // The later follow-up replaces the earlier one, which is dropped without being run.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(AdsTest, InterstitialFallsBackToTheSecondNetworkAndReloadsBoth) {
  adsJson({{"units", {{"citydrive/interstitial/1", {{"fill", false}}}}}});
  startLoaded();
  brain().Show_iAd();
  play(4);
  EXPECT_EQ(ads("opened", "interstitial", "second"), 1);
  EXPECT_EQ(logs("Ad_completed"), 1);
  // Both networks load once at start-up and once more after the ad, although only the second one
  // showed anything.
  EXPECT_EQ(ads("request", "interstitial", "second"), 2);
  EXPECT_EQ(logs("Loading interstitial ad."), 2);
}

// One pattern of fills for the left banner's units, with the requests it should cause and the
// state in which the walk should come to rest.
struct BannerCase {
  const char* name;
  std::vector<bool> fills;  // per unit id of the small left banner
  int requests;
  int index;
  LoadingStatus status;
  bool loaded;
};

TEST_F(AdsTest, BannerWalksItsUnitListOncePerLoad) {
  const BannerCase cases[] = {
      {"first two fail", {false, false, true}, 3, 2, LoadingStatus::Loaded, true},
      {"all fail", {false, false, false}, 3, 0, LoadingStatus::NoInventory, false},
      {"first loads", {true, false, false}, 1, 0, LoadingStatus::Loaded, true},
  };
  for (const BannerCase& c : cases) {
    SCOPED_TRACE(c.name);
    records.clear();
    settings = {};
    nlohmann::json units = nlohmann::json::object();
    // Unit ids count from 1 and the vector from 0: fills[0] decides the fill of
    // citydrive/banner-left/1.
    for (std::size_t i = 0; i < c.fills.size(); ++i)
      units["citydrive/banner-left/" + std::to_string(i + 1)] = {{"fill", c.fills[i]}};
    adsJson({{"units", units}});
    startIn();
    play(3);
    // The total covers three banners, so with the first two left units failing it is 5, of which 3
    // belong to the left banner.
    EXPECT_EQ(ads("request", "banner") - 2, c.requests) << "the other two banners ask once each";
    // The index stays on the unit that loaded, 2 for the third one, and returns to 0 once the
    // whole list has failed.
    EXPECT_EQ(brain().Left_SB_Idex, c.index);
    EXPECT_EQ(AdsPackageHandler::smallBannerleftStatus(*world), c.status);
    EXPECT_EQ(brain().SB_LeftReady(), c.loaded);
    // Every request but a successful last one logs a failure: 3 - 1 = 2, 3 - 0 = 3 and 1 - 1 = 0
    // for the three cases.
    EXPECT_EQ(logs("Left Banner view failed to load an ad with error : Code: 3, Message: No fill."),
              c.requests - (c.loaded ? 1 : 0));
  }
}

TEST_F(AdsTest, BannerLoadInProgressIsNotReplaced) {
  adsJson({{"formats", {{"banner", {{"fill", false}}}}}});
  startIn();
  play(3);  // every banner has walked its list and rests, unloaded
  ASSERT_EQ(AdsPackageHandler::Mediumstatus(*world), LoadingStatus::NoInventory);
  records.clear();
  // Fill is switched on only now, after the walks have failed, so the next load starts from an
  // unloaded banner and can succeed.
  world->service<sdk::AdSimulation>().setFill(sdk::AdFormat::Banner, true);
  brain().Load_MB_Ad();
  EXPECT_EQ(AdsPackageHandler::Mediumstatus(*world), LoadingStatus::Loading);
  // Asked while the status is still Loading, this call must leave the running load alone; the
  // single request and the single destroyed view below show that it does.
  brain().Load_MB_Ad();
  play(1);
  EXPECT_EQ(ads("request", "banner"), 1);
  EXPECT_EQ(logs("Destroying banner ad."), 1) << "only the first request replaced the old view";
  EXPECT_EQ(AdsPackageHandler::Mediumstatus(*world), LoadingStatus::Loaded);
  EXPECT_TRUE(brain().MB_Ready());
}

TEST_F(AdsTest, BannerShowWaitsForTheNetworkToInitialise) {
  adsJson({{"initialize", {{"primary", false}}}});
  startIn();
  play(1);
  brain().SB_Load_LeftAd();  // a load request already goes to the network
  play(1);
  // The banner is loaded, so the show that follows can only be held back by the initialisation
  // flag.
  ASSERT_TRUE(brain().SB_LeftReady());
  brain().Show_SB_LeftAd();
  EXPECT_EQ(ads("opened", "banner"), 0);
  // The flag is the only thing changed between the two shows, which ties the different outcomes to
  // it.
  brain().iInitialized = true;
  brain().Show_SB_LeftAd();
  EXPECT_EQ(ads("opened", "banner"), 1);
}

struct AppOpenCase {
  const char* name;
  bool remoteFlag;
  bool versionCheckPresent;
  int appOpens;
};

TEST_F(AdsTest, AppOpenAfterAnInterstitialFollowsTheRemoteFlag) {
  const AppOpenCase cases[] = {
      {"checkAppOpenPlay true", true, true, 1},
      {"checkAppOpenPlay false", false, true, 0},
      {"no version check", true, false, 0},
  };
  for (const AppOpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    records.clear();
    settings = {};
    remoteJson({{"app_open_play", c.remoteFlag}});
    startLoaded();
    if (!c.versionCheckPresent) {
      // The remote flag is true in this case, so zero app-open ads shows that a missing version
      // check counts as a no. The short play lets the removal take effect before the ad is asked
      // for.
      world->destroy(world->findFirst<VersionManager>()->sceneObject());
      play(0.1);
    } else {
      ASSERT_EQ(world->findFirst<VersionManager>()->checkAppOpenPlay, c.remoteFlag);
    }
    brain().Show_iAd();
    play(4);  // the interstitial covers the game and hands back to it when closed
    EXPECT_EQ(ads("opened", "interstitial"), 1);
    EXPECT_EQ(ads("opened", "app-open"), c.appOpens);
    EXPECT_EQ(logs("Showing app open ad."), c.appOpens);
  }
}

TEST_F(AdsTest, AppOpenAdExpiresFourHoursAfterLoading) {
  for (double hours : {3.9, 4.1}) {
    SCOPED_TRACE(hours);
    records.clear();
    startLoaded();
    // Moves the clock by 14040 or 14760 seconds, either side of the 14400 that make four hours,
    // without playing any frames.
    world->clock().advance(hours * 3600);
    // Leaving the application and coming back is what prompts the app-open ad; nothing here asks
    // for it directly.
    world->applicationPause(true);
    world->applicationPause(false);
    play(4);
    EXPECT_EQ(ads("opened", "app-open"), hours < 4 ? 1 : 0);
    if (hours < 4) {
      // It hid the small banners while it showed, brought them back and loaded the next one.
      EXPECT_EQ(logs("Hide Left banner."), 1);
      EXPECT_EQ(logs("App open ad full screen content closed."), 1);
      EXPECT_EQ(logs("Loading the app open ad."), 2);
    }
  }
}

// A component that asks for a rewarded ad and pays itself through a weak handle.
class rewardAsker : public Component {
  CD_COMPONENT(rewardAsker)
 public:
  int paid = 0;
  void ask(int* ranWithoutTarget) {
    // The callback can outlive this component, so it captures a handle that turns empty on
    // destruction instead of `this`. The other count belongs to the caller, as the component
    // cannot record its own absence.
    Ref<rewardAsker> self(this);
    AdsPackageHandler::find(world())->ShowRewardedVideo([self, ranWithoutTarget] {
      if (rewardAsker* r = self.get()) ++r->paid;
      else ++*ranWithoutTarget;
    });
  }
};

TEST_F(AdsTest, RewardArrivingAfterItsSceneHasGoneTouchesNothingDestroyed) {
  startLoaded();
  auto& asker = world->createObject("Asker").attach<rewardAsker>();
  int ranWithoutTarget = 0;
  asker.ask(&ranWithoutTarget);
  play(1);
  // The ad must be open before the scene changes; otherwise the reward would not be one that
  // arrives late.
  ASSERT_EQ(ads("opened", "rewarded"), 1);
  Ref<rewardAsker> handle(&asker);
  world->scenes().load("Splash");  // the scene that asked goes while the ad is open
  play(0.1);
  // Confirms that the asker is gone while the reward is still to come; the three seconds after
  // this let the ad run to its end.
  ASSERT_FALSE(handle);
  play(3);
  EXPECT_EQ(ads("reward", "rewarded"), 1);
  EXPECT_EQ(ranWithoutTarget, 1) << "the shared slot's callback ran and found its target gone";
}

TEST_F(AdsTest, CallbacksForADestroyedManagerAreDropped) {
  startIn();
  play(0.1);  // initialised; every load is under way
  // Removes the manager between the load requests and their answers, so the results arrive with no
  // receiver.
  world->destroy(brain().sceneObject());
  play(2);
  // The network did finish the load, so the missing log line below means that the callback was
  // dropped, not that there was nothing to report.
  EXPECT_EQ(ads("loaded", "interstitial", "primary"), 1);
  EXPECT_EQ(logsContaining("Interstitial ad loaded with response"), 0);
}

TEST_F(AdsTest, InterstitialNeedsTheNetworkWhileRewardedAsksAnyway) {
  settings.offline = true;
  startIn();
  play(2);
  EXPECT_EQ(logs("No internet connection. Cannot load ad.", LogLevel::Error), 1);
  // The interstitial path checks the connection itself and stops before any request. The rewarded
  // path sends one regardless and learns of the problem from the network's error, code 2.
  EXPECT_EQ(ads("request", "interstitial", "primary"), 0);
  EXPECT_EQ(ads("request", "banner"), 0);
  EXPECT_EQ(logsContaining("Rewarded ad failed to load an ad with error : Code: 2"), 1);
}

}  // namespace
}  // namespace cd
