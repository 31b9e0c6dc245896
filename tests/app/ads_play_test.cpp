// The ad and network commands of `citydrive play`, end to end in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "options.h"
#include "runner.h"
#include "script.h"

namespace cd {
namespace {

// What one run leaves behind. In these tests status 0 means that the script held, 1 that an
// expectation failed and 2 that the command line or a settings file was refused.
struct PlayRun {
  int status;
  std::string out, err;
};

// The common options go in front of the caller's, since the command name must come first. They
// give each run the same fixed clock and preferences that are not kept in a file. Options that do
// not parse return status 2 with the error and run nothing.
PlayRun play(std::string_view scriptText, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {"play", "--prefs", ":memory:", "--clock", "2026-12-23T18:00:00Z"});
  ParseResult parsed = parseCommandLine(args);
  if (!parsed.options) return {2, "", parsed.error};
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  int status = runner.run(script::parseScript(scriptText, "test.play"));
  return {status, out.str(), err.str()};
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(AdsPlayTest, ScriptDrivesTheSimulatedNetworks) {
  // The first double reward is watched to its end and the second closed early. Switching
  // interstitial fill off leaves the ads already loaded in place, so of the three closings the
  // first two use up one ad per network and the third finds none, which gives two interstitials
  // and the NOT_READY line.
  PlayRun r = play(R"(
wait-until scene MainMenu 30s
mark
press Canvas/Menu/DoubleReward
wait 4s
ads viewer close
press Canvas/Menu/DoubleReward
wait 4s
expect ads rewarded 1
expect ads rewarded-interstitial 1
expect log "Rewarded interstitial ad full screen content closed."
ads viewer complete
ads fill interstitial off
press Canvas/Menu/SpinAndWin
press Canvas/SpinAndWin/Close
wait 5s
press Canvas/Menu/SpinAndWin
press Canvas/SpinAndWin/Close
wait 5s
press Canvas/Menu/SpinAndWin
press Canvas/SpinAndWin/Close
wait 5s
expect ads interstitial 2
expect log "Error showing Ad Unit Interstitial_Android: NOT_READY"
network offline
wait 3100ms
expect active InternetCheck/NoInternet
network carrier
wait 3100ms
expect inactive InternetCheck/NoInternet
)");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(occurrences(r.out, " ad reward format="), 1) << "the closed-early ad paid nothing";
  EXPECT_EQ(occurrences(r.out, " ad opened format=interstitial network=second"), 1);
  EXPECT_NE(r.out.find("interstitials 2, rewarded 2, expectations held"), std::string::npos) << r.out;
}

TEST(AdsPlayTest, TheFacadesOperationsAreCalledByItsOwnName) {
  // The manager implements the facade; a script names the facade, as the game's components do.
  PlayRun r = play(R"(
wait-until scene MainMenu 30s
mark
call AdsPackageHandler.ShowRrewardedVideo
wait 4s
call AdsPackageHandler.ShowRrewardedVideo
wait 4s
call AdsPackageHandler.ShowRrewardedVideo
wait 4s
expect ads rewarded 2
expect ads rewarded-interstitial 1
)");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The space after the format name matters: without it "rewarded" would also match
  // "rewarded-interstitial", and the order could not be told.
  std::size_t first = r.out.find(" ad opened format=rewarded "), second = r.out.find(" ad opened format=rewarded-interstitial ");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // Searching from the second ad onwards finds the third, which completes the order rewarded,
  // rewarded interstitial, rewarded.
  EXPECT_NE(r.out.find(" ad opened format=rewarded ", second), std::string::npos);
}

TEST(AdsPlayTest, ExpectAdsReportsTheCountFound) {
  PlayRun r = play("wait-until scene MainMenu 30s\nexpect ads interstitial 1\n");
  EXPECT_EQ(r.status, 1);
  // The message names the script and its second line, where the failed expectation stands.
  EXPECT_NE(r.out.find("test.play:2: expected 1 interstitial ad(s), found 0"), std::string::npos) << r.out;
}

TEST(AdsPlayTest, LaterSceneStartsWithTheSurvivorsAndLoadsNoOther) {
  // There is no wait for a scene here, because the run already begins in MainMenu. The manager is
  // called by its own class name this time, not by the facade's.
  PlayRun r = play(R"(
wait 1s
call AdsBrain.ShowRrewardedVideo
wait 4s
expect ads rewarded 1
wait 10s
expect scene MainMenu
)",
               {"--scene", "MainMenu"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(occurrences(r.out, "] scene "), 1) << r.out;
}

// A rewarded ad and a rewarded interstitial a second apart: the game goes to the background once and
// comes back once, when the last closes, so an app-open ad follows only where "app_open_play" allows.
TEST(AdsPlayTest, OverlappingFullScreenAdsReturnToTheGameOnce) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  fs::path dir = fs::temp_directory_path() / ("cd_ads_overlap_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "app_open_play true" : "app_open_play false");
    std::string remote = (dir / "remote.json").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // run below reads it.
    std::ofstream(remote) << (allowed ? R"({"app_open_play": true})" : R"({"app_open_play": false})");
    // The second request comes one second after the first, while that ad is still open. The
    // app-open count is checked again five seconds later to catch a second one that arrives late.
    PlayRun r = play(std::string(R"(
wait 2s
mark
call AdsBrain.ShowRrewardedVideo
wait 1s
call AdsBrain.ShowRrewardedVideo
wait 4.5s
expect ads rewarded 1
expect ads rewarded-interstitial 1
expect ads app-open )") + (allowed ? "1" : "0") + "\nwait 5s\nexpect ads app-open " + (allowed ? "1" : "0") + "\n",
                     {"--scene", "MainMenu", "--remote-config", remote});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
  fs::remove_all(dir);
}

// The build's own version text reads as a number, so a later store version stops the start on the
// update dialog without any option; --app-version still overrides it.
TEST(AdsPlayTest, RemoteLatestAboveTheBuildShowsTheUpdateDialog) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("cd_ads_version_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string remote = (dir / "remote.json").string();
  std::ofstream(remote) << R"({"version_check_enabled": true, "live_version": 9.9})";
  // The store version 9.9 is above the build's own, so ten seconds after the dialog appears the
  // game must still be in StartUp.
  PlayRun stays = play("wait-until shown \"A new version is available\" 5s\nwait 10s\nexpect scene StartUp\n",
                       {"--remote-config", remote, "--quiet"});
  EXPECT_EQ(stays.status, 0) << stays.out;
  // The same remote file with 10.0 as the app version: 10.0 is above 9.9, so the start goes on to
  // Splash without the dialog.
  PlayRun newer = play("wait-until scene Splash 10s\nexpect not-shown \"A new version is available\"\n",
                       {"--remote-config", remote, "--app-version", "10.0", "--quiet"});
  EXPECT_EQ(newer.status, 0) << newer.out;
  fs::remove_all(dir);
}

TEST(AdsPlayTest, OfflineStartWaitsForTheNetwork) {
  // Twelve seconds take in the waiting lines at 0, 5 and 10 s and end before another would be due
  // at 15 s. Once the network is back, the start must reach MainMenu by itself.
  PlayRun r = play(R"(
wait 12s
expect scene StartUp
expect log "No internet connection, waiting..."
network wifi
wait-until scene MainMenu 30s
)",
               {"--offline"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(occurrences(r.out, "No internet connection, waiting..."), 3) << r.out;  // at 0, 5 and 10 s
}

TEST(AdsPlayTest, BadSettingsFilesAreRefusedBeforeTheRun) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("cd_ads_play_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string ads = (dir / "ads.json").string(), remote = (dir / "remote.json").string();
  // Each file is valid JSON with one unacceptable field, an unknown format name here and an object
  // as the version below, so the refusal comes from checking the fields and not from the JSON
  // parser.
  std::ofstream(ads) << R"({"formats": {"video": {"fill": false}}})";
  std::ofstream(remote) << R"({"live_version": {"major": 1}})";
  PlayRun a = play("wait 1s\n", {"--ads", ads});
  EXPECT_EQ(a.status, 2);
  // Empty output shows that the script did not start.
  EXPECT_EQ(a.out, "");
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // beginning of the message and leaves its ending open; the newline count then holds it to a
  // single line.
  EXPECT_EQ(a.err.rfind("--ads " + ads + ": field 'formats.video': unknown format", 0), 0u) << a.err;
  EXPECT_EQ(occurrences(a.err, "\n"), 1);
  PlayRun b = play("wait 1s\n", {"--remote-config", remote});
  EXPECT_EQ(b.status, 2);
  EXPECT_EQ(b.err, "--remote-config " + remote +
                       ": field 'live_version': expected a boolean, a number or a string, got an object\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cd
