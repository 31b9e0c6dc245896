// The simulated SDKs: settings files, and callbacks that always come later, on real time.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/sdk/ads.h"
#include "platform/sdk/device.h"
#include "platform/sdk/services.h"
#include "platform/sdk/settings.h"
#include "platform/world.h"

namespace cd::sdk {
namespace {

// The message is only the required start of the error text, so a case may stop early: the consent
// case pins the file and the field and leaves the reason open.
struct BadFile {
  const char* json;
  const char* message;
};

TEST(AdsSettingsTest, BadFilesAreRefusedNamingTheFileAndTheField) {
  const BadFile cases[] = {
      {R"({"fill": 1})", "--ads ads.json: field 'fill': expected a boolean, got a number"},
      {R"({"formats": {"video": {}}})", "--ads ads.json: field 'formats.video': unknown format"},
      {R"({"formats": {"rewarded": {"viewer": "maybe"}}})",
       "--ads ads.json: field 'formats.rewarded.viewer': expected complete, close or fail, got 'maybe'"},
      {R"({"units": {"u1": {"latency": -1}}})", "--ads ads.json: field 'units.u1.latency': expected seconds"},
      {R"({"units": {"u1": {"colour": "red"}}})", "--ads ads.json: field 'units.u1.colour': unknown field"},
      {R"({"paid": {"micros": 1.5}})", "--ads ads.json: field 'paid.micros': expected a whole number"},
      {R"({"initialize": {"third": true}})", "--ads ads.json: field 'initialize.third': unknown network"},
      {R"({"consent": {"status": "maybe"}})", "--ads ads.json: field 'consent.status'"},
      {R"({"formats": []})", "--ads ads.json: field 'formats': expected an object, got an array"},
      {R"({"speed": 3})", "--ads ads.json: field 'speed': unknown field"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.json);
    std::string error;
    EXPECT_FALSE(parseAdsSettings(nlohmann::json::parse(c.json), "ads.json", error));
    // With a start position of 0, rfind can match only at index 0, so this is a starts-with test.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// Settings resolve field by field: a unit's own value wins, then its format's, then the one at the
// top of the file, then the built-in one. For r2, fill and latency come from the unit (true, 0)
// while the 1500 micros come from the top, so a unit entry must not replace everything beneath it.
TEST(AdsSettingsTest, UnitOverFormatOverDefaults) {
  std::string error;
  auto s = parseAdsSettings(nlohmann::json::parse(R"({
    "latency": 2, "watch": 5, "paid": {"micros": 1500, "currency": "EUR"},
    "formats": {"rewarded": {"fill": false, "viewer": "close"}},
    "units": {"r2": {"fill": true, "latency": 0}}
  })"),
                            "ads.json", error);
  ASSERT_TRUE(s) << error;
  AdBehaviour r1 = s->resolve(AdFormat::Rewarded, "r1");
  EXPECT_FALSE(r1.fill);
  EXPECT_EQ(r1.viewer, Viewer::Close);
  EXPECT_DOUBLE_EQ(r1.latency, 2);
  AdBehaviour r2 = s->resolve(AdFormat::Rewarded, "r2");
  EXPECT_TRUE(r2.fill);
  EXPECT_DOUBLE_EQ(r2.latency, 0);
  EXPECT_EQ(r2.paidMicros, 1500);
  // No format or unit entry covers the banner. Watch and currency come from the top of the file,
  // and fill, which the top leaves unset, stays at the built-in true.
  AdBehaviour banner = s->resolve(AdFormat::Banner, "b");
  EXPECT_TRUE(banner.fill);
  EXPECT_DOUBLE_EQ(banner.watch, 5);
  EXPECT_EQ(banner.currency, "EUR");
  // The built-in behaviour.
  AdBehaviour d = AdsSettings{}.resolve(AdFormat::Interstitial, "x");
  EXPECT_TRUE(d.fill);
  EXPECT_DOUBLE_EQ(d.latency, 0.5);
  EXPECT_DOUBLE_EQ(d.watch, 3);
  EXPECT_EQ(d.viewer, Viewer::Complete);
}

TEST(AdsSettingsTest, RemoteConfigValuesMustBeScalars) {
  std::string error;
  EXPECT_FALSE(parseRemoteConfig(nlohmann::json::parse(R"({"a": true, "b": [1]})"), "rc.json",
                                 FetchOutcome::Success, error));
  EXPECT_EQ(error, "--remote-config rc.json: field 'b': expected a boolean, a number or a string, got an array");
  EXPECT_TRUE(parseRemoteConfig(nlohmann::json::parse(R"({"a": true, "b": 1.5, "c": "x"})"), "rc.json",
                                FetchOutcome::Success, error));
}

class SimulatedSdkTest : public ::testing::Test {
 protected:
  World world;
  std::vector<OutputRecord> ads;
  void SetUp() override {
    // Registered before the test body runs, so the list holds the ad records from the first
    // request on, in the order they were put out.
    world.output().addListener([this](const OutputRecord& r) {
      if (r.kind == OutputKind::Ad) ads.push_back(r);
    });
  }
};

// Even a latency of 0 is answered in the next frame, not inside load. The pace hold at 0 stays
// open to the end, so the 2 s latency of the second half also runs out while game time stands
// still.
TEST_F(SimulatedSdkTest, LoadsCompleteOnRealTimeInALaterFrameEvenAtTimeScaleZero) {
  AdsSettings s;
  s.defaults.latency = 0;
  world.service<AdSimulation>().configure(s);
  world.pace().open({"paused", 0.f});
  bool done = false;
  world.service<PrimaryAds>().load(AdFormat::Interstitial, "u",
                                   [&](std::shared_ptr<FullScreenAd> ad, std::optional<AdError>) { done = ad != nullptr; });
  EXPECT_FALSE(done) << "never inside the call that asked";
  world.frame();
  EXPECT_TRUE(done);

  s.defaults.latency = 2;
  world.service<AdSimulation>().configure(s);
  done = false;
  world.service<PrimaryAds>().load(AdFormat::Interstitial, "u",
                                   [&](std::shared_ptr<FullScreenAd> ad, std::optional<AdError>) { done = ad != nullptr; });
  // The counts assume 60 frames a second: 119 frames are 1.98 s, just short of the 2 s latency,
  // and two more make 2.02 s.
  world.frames(119);
  EXPECT_FALSE(done);
  world.frames(2);
  EXPECT_TRUE(done);
}

class Pauses : public Component {
  CD_COMPONENT(Pauses)
 public:
  std::vector<bool> seen;

 protected:
  void appPaused(bool p) override { seen.push_back(p); }
};

// The show uses the ad up at once, so canShowAd turns false, but the opened callback waits for a
// later frame. The reward comes before the close, and the game sees one pause and one resume
// around the ad.
TEST_F(SimulatedSdkTest, ShownAdOpensPausesTheGameAndClosesAfterTheWatch) {
  auto& pauses = world.createObject("P").attach<Pauses>();
  std::shared_ptr<FullScreenAd> ad;
  world.service<PrimaryAds>().load(AdFormat::Rewarded, "r",
                                   [&](std::shared_ptr<FullScreenAd> a, std::optional<AdError>) { ad = a; });
  // The built-in latency of 0.5 s is 30 frames; the 31st is a margin.
  world.frames(31);
  ASSERT_TRUE(ad);
  std::vector<std::string> order;
  ad->onAdFullScreenContentOpened = [&] { order.push_back("opened"); };
  ad->onAdFullScreenContentClosed = [&] { order.push_back("closed"); };
  ad->show([&](const Reward& r) { order.push_back("reward " + r.type); });
  EXPECT_FALSE(ad->canShowAd());
  EXPECT_TRUE(order.empty());
  world.frames(1);
  EXPECT_EQ(order, std::vector<std::string>{"opened"});
  // The built-in watch of 3 s is 180 frames, counted after the frame in which the ad opened.
  world.frames(180);
  EXPECT_EQ(order, (std::vector<std::string>{"opened", "reward Reward", "closed"}));
  EXPECT_EQ(pauses.seen, (std::vector<bool>{true, false}));
  std::vector<std::string> actions;
  for (const OutputRecord& r : ads) actions.push_back(r.name);
  EXPECT_EQ(actions, (std::vector<std::string>{"request", "loaded", "opened", "reward", "closed"}));
}

// Two networks' ads over each other: the game is held from the first opening to the last closing,
// with one pause and one resume of the application.
TEST_F(SimulatedSdkTest, TheGameIsHeldFromTheFirstAdOpenedToTheLastClosed) {
  auto& pauses = world.createObject("P").attach<Pauses>();
  AdSimulation& sim = world.service<AdSimulation>();
  // The number of open ads goes 1, 2, 1, 0. The hold starts at the first and ends only at 0, and
  // the second opening must not send another pause.
  sim.fullScreenOpened(world);
  EXPECT_TRUE(world.gameHeld());
  sim.fullScreenOpened(world);
  sim.fullScreenClosed(world);
  EXPECT_TRUE(world.gameHeld());
  EXPECT_EQ(pauses.seen, std::vector<bool>{true});
  sim.fullScreenClosed(world);
  EXPECT_FALSE(world.gameHeld());
  EXPECT_EQ(pauses.seen, (std::vector<bool>{true, false}));
  sim.fullScreenClosed(world);  // one close too many changes nothing
  EXPECT_FALSE(world.gameHeld());
  EXPECT_EQ(pauses.seen.size(), 2u);
}

// The banner is destroyed while its load is still pending. The 60 frames run well past the
// built-in 0.5 s latency, so a callback that survived destroy would be counted.
TEST_F(SimulatedSdkTest, DestroyedBannerDeliversNothing) {
  auto view = world.service<PrimaryAds>().createBanner("b", AdSize::Banner, AdPosition::TopLeft);
  int events = 0;
  view->onBannerAdLoaded = [&] { ++events; };
  view->loadAd();
  view->destroy();
  world.frames(60);
  EXPECT_EQ(events, 0);
}

TEST_F(SimulatedSdkTest, SecondNetworkPlacementIsShownOncePerLoad) {
  SecondAds& second = world.service<SecondAds>();
  second.definePlacement("I", AdFormat::Interstitial);
  second.initialize("1", false, {});
  world.frame();
  ASSERT_TRUE(second.initialized());
  second.load("I", {});
  second.load("missing", {});
  world.frames(31);
  EXPECT_TRUE(second.isLoaded("I"));
  std::vector<std::string> got;
  SecondShowListener l;
  l.onShowFailure = [&](const std::string& p, const std::string& e, const std::string&) { got.push_back(p + " " + e); };
  l.onShowComplete = [&](const std::string& p, ShowCompletionState s) { got.push_back(p + " " + toString(s)); };
  // Two shows on one load: the first takes the ad, so the second finds nothing ready. The failure
  // is reported first because the successful show completes only after its 3 s watch.
  second.show("I", l);
  second.show("I", l);
  world.frames(200);
  EXPECT_EQ(got, (std::vector<std::string>{"I NOT_READY", "I COMPLETED"}));
  auto failed = std::find_if(ads.begin(), ads.end(), [](const OutputRecord& r) { return r.name == "load-failed"; });
  ASSERT_NE(failed, ads.end());
  EXPECT_EQ(std::get<std::string>(failed->field("unit")->value), "missing");  // a placement it does not know
}

TEST_F(SimulatedSdkTest, RemoteConfigReadsFetchedValuesOnlyAfterActivation) {
  RemoteConfigSettings s;
  s.values = {{"flag", true}, {"version", 1.3}, {"text", "2.5"}};
  RemoteConfig& rc = world.service<RemoteConfig>();
  rc.configure(s);
  // Starts as Faulted, so that Completed can only come from the fetch callback.
  TaskOutcome outcome = TaskOutcome::Faulted;
  rc.fetch(0, [&](TaskOutcome o) { outcome = o; });
  world.frames(31);
  EXPECT_EQ(outcome, TaskOutcome::Completed);
  // The values are fetched but not yet activated, so the key still reads as false.
  EXPECT_FALSE(rc.getBool("flag"));
  rc.activate({});
  world.frame();
  EXPECT_TRUE(rc.getBool("flag"));
  EXPECT_DOUBLE_EQ(rc.getDouble("version"), 1.3);
  // A string value is converted when it is read as a number.
  EXPECT_DOUBLE_EQ(rc.getDouble("text"), 2.5);
  EXPECT_FALSE(rc.getBool("never"));
  EXPECT_DOUBLE_EQ(rc.getDouble("never"), 0);
}

}  // namespace
}  // namespace cd::sdk
