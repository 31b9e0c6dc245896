// The remote version check, the connectivity watcher, the consent request and the event names.
#include <gtest/gtest.h>

#include "ads/ads_fixture.h"
#include "platform/sdk/services.h"
#include "platform/ui.h"
#include "services/internet_check.h"
#include "services/version_manager.h"

namespace cd {
namespace {

using testing::GameRun;

class ServicesTest : public GameRun {
 protected:
  // Gives the time of the first load with that name, or -1 if there was none; the -1 also serves
  // as the expected value where a load must not happen.
  double sceneLoadTime(const std::string& name) const {
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Scene && r.name == name) return r.t;
    return -1;
  }
  int warnings() const {
    int n = 0;
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Log && r.level == LogLevel::Warning) ++n;
    return n;
  }
  SceneObject* dialog() const { return world->findPath("VersionManager/UpdateDialog"); }
};

// One remote configuration against one app version, with the dialog and the number of warnings it
// should lead to.
struct VersionCase {
  const char* name;
  bool checkOn;
  double live;
  const char* app;
  bool dialog;
  int warnings;
};

TEST_F(ServicesTest, VersionCheckMovesOnOrShowsTheUpdateDialog) {
  // The live version is a number and the app version is text that has to parse as one. 1.3 against
  // "1.2" opens the dialog, while the equal 1.2 moves on. "0.1.0" is not a number, so even a live
  // 2.0 only gives a warning and the game goes on.
  const VersionCase cases[] = {
      {"check off", false, 9.0, "1.2", false, 0},
      {"live above the app", true, 1.3, "1.2", true, 0},
      {"live equal to the app", true, 1.2, "1.2", false, 0},
      {"app version not a number", true, 2.0, "0.1.0", false, 1},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    records.clear();
    settings = {};
    settings.appVersion = c.app;
    remoteJson({{"version_check_enabled", c.checkOn}, {"live_version", c.live}});
    startFromFirstScene();
    play(20);
    double applied = timeOfLog("Remote data loaded and ready (last fetch time 01/01/1970 00:00:00).");
    // The delay below is measured from this moment, so the case is pointless without it.
    ASSERT_GT(applied, 0);
    EXPECT_EQ(warnings(), c.warnings);
    if (c.dialog) {
      EXPECT_EQ(world->scenes().activeIndex(), 0) << "the scene stays with the dialog";
      EXPECT_TRUE(dialog()->active());
      // No load was recorded at all during the twenty seconds.
      EXPECT_EQ(sceneLoadTime("Splash"), -1);
    } else {
      EXPECT_FALSE(dialog()->active());
      // Splash follows three seconds after the values are applied, not after the start.
      EXPECT_NEAR(sceneLoadTime("Splash") - applied, 3.0, 0.05);
    }
  }
}

TEST_F(ServicesTest, UpdateDialogOpensTheStorePage) {
  settings.appVersion = "1.2";
  remoteJson({{"version_check_enabled", true}, {"live_version", 1.3}});
  startFromFirstScene();
  play(2);
  // Calls the operation by its name on the manager rather than pressing the dialog's button.
  world->callOperation(*world->findFirst<VersionManager>(), "applicationLink");
  EXPECT_EQ(world->service<sdk::UrlOpener>().opened(),
            std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.citydrive.game"});
}

TEST_F(ServicesTest, OfflineAtStartTheCheckWaitsAndLogsEveryFiveSeconds) {
  settings.offline = true;
  settings.appVersion = "1.2";
  startFromFirstScene();
  play(12);
  // The wait looks again every five seconds, so twelve seconds hold the looks at 0, 5 and 10.
  EXPECT_EQ(timesOfLog("No internet connection, waiting..."), (std::vector<double>{0, 5, 10}));
  EXPECT_EQ(logs("Fetching data..."), 0);
  // Mobile data counts as a connection just as a local network does.
  world->service<sdk::Reachability>().set(sdk::NetworkReachability::ReachableViaCarrierDataNetwork);
  play(3);
  // The network is back at 12, but this is noticed only at the next look, at 15.
  EXPECT_NEAR(timeOfLog("Internet connection available."), 15, 0.05);
  play(5);
  EXPECT_EQ(logs("RemoteConfig configured and ready!"), 1);
  EXPECT_TRUE(VersionManager::isPulseInitialized(*world));
  EXPECT_GT(sceneLoadTime("Splash"), 15);
}

struct FetchCase {
  sdk::FetchOutcome outcome;
  std::vector<std::string> lines;  // after "Fetching data..."
  double goesOnAfter;              // real seconds from the fetch request to the warning
};

// Without an applied configuration the first scene goes on as with the check off.
TEST_F(ServicesTest, FetchThatNeverAppliesGoesOnWithAWarning) {
  // Five outcomes end the wait about half a second after the request. NoActivation is different:
  // the fetch succeeds but its values are never applied, so only the ten-second limit moves the
  // game on.
  const FetchCase cases[] = {
      {sdk::FetchOutcome::Error, {"Fetch encountered an error.", "Fetch failed for unknown reason"}, 0.5},
      {sdk::FetchOutcome::Throttled, {"Fetch encountered an error.", "Fetch throttled until 01/01/1970 01:00:00"}, 0.5},
      {sdk::FetchOutcome::Invalid, {"Fetch encountered an error."}, 0.5},
      {sdk::FetchOutcome::Pending, {"Fetch completed successfully!", "Latest Fetch call still pending."}, 0.5},
      {sdk::FetchOutcome::Cancelled, {"Fetch canceled.", "Latest Fetch call still pending."}, 0.5},
      {sdk::FetchOutcome::NoActivation, {"Fetch completed successfully!"}, 10},
  };
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.lines.front() + " / " + std::to_string(c.goesOnAfter));
    records.clear();
    settings = {};
    settings.appVersion = "1.2";
    // These values would show if they were applied: 9 is above 1.2 and would open the dialog, and
    // app_open_play would set checkAppOpenPlay.
    remoteJson({{"version_check_enabled", true}, {"live_version", 9}, {"app_open_play", true}},
               c.outcome);
    startFromFirstScene();
    // Long enough for the slowest case: ten seconds of waiting plus three before Splash.
    play(20);
    double fetched = timeOfLog("Fetching data...");
    for (const std::string& line : c.lines) EXPECT_EQ(logs(line), 1) << line;
    EXPECT_EQ(logsContaining("Remote data loaded and ready"), 0);
    // Keeps the time of the last warning; the count at the end of the case confirms that there was
    // just one.
    double warnedAt = -1;
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Log && r.level == LogLevel::Warning) warnedAt = r.t;
    EXPECT_NEAR(warnedAt - fetched, c.goesOnAfter, 0.05);
    EXPECT_NEAR(sceneLoadTime("Splash") - warnedAt, 3.0, 0.05);
    EXPECT_FALSE(world->findFirst<VersionManager>()->checkAppOpenPlay);
    EXPECT_EQ(warnings(), 1);
  }
}

TEST_F(ServicesTest, ActivationAfterTheTimeoutAppliesItsValuesButMovesNoScene) {
  settings.appVersion = "1.2";
  remoteJson({{"version_check_enabled", true}, {"live_version", 9}, {"app_open_play", true}});
  // Twelve seconds outlast the ten-second limit, so the warning comes first and the values arrive
  // after it.
  settings.remote.activationLatency = 12;
  startFromFirstScene();
  play(20);
  double warnedAt = -1;
  for (const OutputRecord& r : records)
    if (r.kind == OutputKind::Log && r.level == LogLevel::Warning) warnedAt = r.t;
  ASSERT_GT(warnedAt, 0);
  EXPECT_NEAR(sceneLoadTime("Splash") - warnedAt, 3.0, 0.05);
  EXPECT_GT(timeOfLog("Remote data loaded and ready (last fetch time 01/01/1970 00:00:00)."), warnedAt);
  EXPECT_TRUE(world->findFirst<VersionManager>()->checkAppOpenPlay);
  // Live 9 against app 1.2 would normally open the dialog, but the late values only set flags.
  EXPECT_FALSE(dialog()->active());
  int splashLoads = 0;
  // Each comparison adds 0 or 1. A second Splash load would mean the late activation had moved the
  // scene again.
  for (const OutputRecord& r : records) splashLoads += r.kind == OutputKind::Scene && r.name == "Splash";
  EXPECT_EQ(splashLoads, 1);
  EXPECT_NE(world->scenes().activeIndex(), 0);
}

// Starting in the main menu, the check still fetches and stores app_open_play, but it neither
// leaves the scene nor opens the dialog, although 9 is above 1.2.
TEST_F(ServicesTest, HandedOverCheckReadsTheValuesButLoadsNoScene) {
  settings.appVersion = "1.2";
  remoteJson({{"version_check_enabled", true}, {"live_version", 9}, {"app_open_play", true}});
  startIn("MainMenu");
  play(10);
  EXPECT_EQ(world->scenes().activeName(), "MainMenu");
  EXPECT_TRUE(world->findFirst<VersionManager>()->checkAppOpenPlay);
  EXPECT_FALSE(dialog()->active());
}

// Adds a switch for the network state and a shorthand for an object's active flag. The path given
// to active() must exist, since the result of the lookup is used without a check.
class ConnectivityTest : public ServicesTest {
 protected:
  bool active(const char* path) const { return world->findPath(path)->active(); }
  void setOnline(bool on) {
    world->service<sdk::Reachability>().set(on ? sdk::NetworkReachability::ReachableViaLocalAreaNetwork
                                               : sdk::NetworkReachability::NotReachable);
  }
};

TEST_F(ConnectivityTest, OnlineFromTheStartShowsTheLatestVersionPanelAfterOneInterval) {
  startFromFirstScene();
  // Stops just short of the first three-second check; the 0.2 seconds played next carry the run
  // past it.
  play(2.9);
  EXPECT_TRUE(active("InternetCheck/CheckInternet"));
  EXPECT_FALSE(active("InternetCheck/LatestVersion"));
  play(0.2);
  EXPECT_FALSE(active("InternetCheck/CheckInternet"));
  EXPECT_TRUE(active("InternetCheck/LatestVersion"));
  EXPECT_TRUE(active("InternetCheck/UpdateVersion"));
  EXPECT_FALSE(active("InternetCheck/NoInternet"));
}

TEST_F(ConnectivityTest, PopupFollowsTheNetworkInLaterScenes) {
  startIn("MainMenu");
  play(4);
  setOnline(false);
  // A little more than one interval, so at least one check falls inside it wherever the watcher
  // stands in its cycle.
  play(3.05);
  EXPECT_TRUE(active("InternetCheck/NoInternet"));
  // The retry button sends the player to the Wi-Fi settings while offline.
  world->findPath("InternetCheck/NoInternet/Retry")->component<Button>()->click();
  play(0.1);
  // The single press led to a single request, and the popup stays up until the network is back.
  EXPECT_EQ(world->service<sdk::PlatformBridge>().wifiSettingsRequests(), 1);
  setOnline(true);
  play(3.05);
  EXPECT_FALSE(active("InternetCheck/NoInternet"));
}

TEST_F(ConnectivityTest, RetryWhileOnlineClosesThePopup) {
  startIn("MainMenu");
  auto* check = world->findFirst<internetCheck>();
  // The popup is forced open although the network is there, so closing it is the work of the retry
  // and not of the periodic check.
  check->ShowInternetPopup();
  check->RetryInternetCheck();
  EXPECT_FALSE(active("InternetCheck/NoInternet"));
  EXPECT_EQ(world->service<sdk::PlatformBridge>().wifiSettingsRequests(), 0);
}

// The consent object goes into the ads settings as it is; the counts are the forms shown and the
// error lines logged.
struct ConsentCase {
  const char* name;
  nlohmann::json consent;
  int formsShown;
  int errors;
};

TEST_F(ServicesTest, ConsentFormShowsWhileConsentIsRequired) {
  // A form appears only in the first case. Consent already given and a missing form both pass
  // silently, while a failed update and a failed form load each log one error.
  const ConsentCase cases[] = {
      {"required", {{"status", "required"}}, 1, 0},
      {"already obtained", {{"status", "obtained"}}, 0, 0},
      {"no form", {{"formAvailable", false}}, 0, 0},
      {"update fails", {{"updateError", "Network unreachable"}}, 0, 1},
      {"form fails to load", {{"formError", "Bad form"}}, 0, 1},
  };
  for (const ConsentCase& c : cases) {
    SCOPED_TRACE(c.name);
    records.clear();
    settings = {};
    adsJson({{"consent", c.consent}});
    startFromFirstScene();
    play(3);
    sdk::ConsentInformation& info = world->service<sdk::ConsentInformation>();
    EXPECT_EQ(info.formsShown(), c.formsShown);
    int errors = 0;
    // Counts every error-level line, so an unrelated error in the run would also fail the case.
    for (const OutputRecord& r : records)
      if (r.kind == OutputKind::Log && r.level == LogLevel::Error) ++errors;
    EXPECT_EQ(errors, c.errors);
    // The request asks for European Economic Area behaviour in every case, including those where
    // the update fails.
    EXPECT_EQ(info.lastParameters().consentDebugSettings.debugGeography,
              sdk::ConsentDebugSettings::Geography::EEA);
  }
}

TEST_F(ServicesTest, ConsentUpdateErrorIsLoggedWithMessageAndCode) {
  adsJson({{"consent", {{"updateError", "Network unreachable"}}}});
  startFromFirstScene();
  play(1);
  // The line holds the error's own text form, then its message, then its code, so both message and
  // code appear twice.
  EXPECT_EQ(logs("FormError(1, Network unreachable) Network unreachable 1", LogLevel::Error), 1);
}

TEST_F(ServicesTest, LevelEventNames) {
  // A bare world is enough: the events are recorded at the call, with no scene started and no
  // frame played.
  makeWorld();
  Pulse_Event::MissionOrLevelStartedEventLog(*world, "Drift", 3);
  Pulse_Event::MissionOrLevelFailEventLog(*world, "Drift", 3);
  Pulse_Event::MissionOrLevelCompletedEventLog(*world, "Stunt", 12);
  Pulse_Event::Log_Pulse_Event(*world, "Custom_1");
  std::vector<std::string> names;
  for (const OutputRecord& r : records)
    if (r.kind == OutputKind::Event) names.push_back(r.name);
  // The level events are built as prefix, mode, "Level" and number joined by underscores; a custom
  // name passes through unchanged.
  EXPECT_EQ(names, (std::vector<std::string>{"LevelStarted_Drift_Level_3", "LevelFail_Drift_Level_3",
                                             "LevelComplete_Stunt_Level_12", "Custom_1"}));
}

}  // namespace
}  // namespace cd
