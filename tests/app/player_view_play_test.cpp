// The play command as a player meets the game: it drives through the HUD's controls, presses only
// what is on screen and reads only labels a player could see, and the menu's quit ends the run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "options.h"
#include "runner.h"
#include "script.h"
#include "temp_dir.h"

namespace cd {
namespace {

// The result of one play call. A status of 2 can also come from the helper itself, when the
// options did not parse.
struct PlayRun {
  int status;
  std::string out, err;
};

// Runs a script in-process under the fixed name test.play, with a fixed clock so that nothing
// depends on the day the tests run.
PlayRun play(std::string_view scriptText, std::vector<std::string> args) {
  args.insert(args.begin(), {"play", "--clock", "2026-12-23T18:00:00Z"});
  // The in-memory store is only a default: a test that needs its values in a second run passes its
  // own --prefs. The search is for that exact argument.
  if (std::find(args.begin(), args.end(), "--prefs") == args.end()) args.insert(args.end(), {"--prefs", ":memory:"});
  ParseResult parsed = parseCommandLine(args);
  // Takes the place of the refusal the program would give, so the caller's status check fails and
  // prints the reason.
  if (!parsed.options) return {2, "", parsed.error};
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  int status = runner.run(script::parseScript(scriptText, "test.play"));
  return {status, out.str(), err.str()};
}

// One script and what it must lead to. The name becomes part of the test's name, so it has to be
// unique and may hold only letters, digits and underscores.
struct Case {
  const char* name;
  const char* scene;
  const char* script;
  const char* failure;  // the one failed expectation the script must report; nullptr: it holds
};

// Turns each entry of the table below into a test of its own, so one failing script does not hide
// the others.
class PlayerView : public ::testing::TestWithParam<Case> {};

TEST_P(PlayerView, ScriptReportsWhatAPlayerWouldMeet) {
  const Case& c = GetParam();
  // Quiet keeps the ordinary event lines out of the output; the line count at the end relies on
  // that.
  PlayRun r = play(c.script, {"--scene", c.scene, "--quiet"});
  if (!c.failure) {
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return;
  }
  // Exactly 1: a script refused before it ran would give 2 and must not pass for a failed
  // expectation.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // Only a part of the report is compared, so an entry can stop before figures that may vary, such
  // as the rest of a position.
  EXPECT_NE(r.out.find(c.failure), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;  // the failure and the summary
}

const Case kCases[] = {
    {"GasAloneDrivesTheCar", "GamePlay", R"(
wait 1s
press HUD/CharacterCanvas/carDoorBtn
hold HUD/CarCanvas/Gas
wait 8s
expect far player 0 1.2 0 60
release HUD/CarCanvas/Gas
)",
     nullptr},
    // Full throttle and full steer through each controller type's own control: the car circles
    // (straight on, it would be 180 m away by then).
    {"ArrowsSteer", "GamePlay", R"(
set-pref myController int 0
wait 1s
press HUD/CharacterCanvas/carDoorBtn
drive throttle 1 steer 1
wait 12s
expect near player 0 1 0 100
expect far player 0 1 0 10
)",
     nullptr},
    {"SteeringWheelSteers", "GamePlay", R"(
set-pref myController int 1
wait 1s
press HUD/CharacterCanvas/carDoorBtn
expect inactive HUD/CarCanvas/Left
drive throttle 1 steer 1
wait 12s
expect near player 0 1 0 100
expect far player 0 1 0 10
)",
     nullptr},
    {"TiltSteers", "GamePlay", R"(
set-pref myController int 2
wait 1s
press HUD/CharacterCanvas/carDoorBtn
hold HUD/CarCanvas/Gas
tilt 0.5
wait 12s
expect near player 0 1 0 100
expect far player 0 1 0 10
)",
     nullptr},
    {"MotorbikeRidesOnItsButtons", "GamePlay", R"(
wait 1s
enter tag:HeavyBike
wait 200ms
press HUD/CharacterCanvas/bikeDoorBtn
drive throttle 1
wait 4s
expect far player -12 0.8 20 10
)",
     nullptr},
    {"HelicopterClimbsOnItsUpButton", "GamePlay", R"(
wait 1s
enter tag:Helicopter
wait 200ms
press HUD/CharacterCanvas/helicopterDoorBtn
drive nitro 1
wait 3s
expect far player 30 1.3 -30 5
)",
     nullptr},
    // The on-foot HUD goes in every vehicle, and its get-in buttons never stay up away from theirs.
    {"OnFootHudOnlyOnFoot", "GamePlay", R"(
wait 1s
press HUD/CharacterCanvas/carDoorBtn
expect inactive HUD/CharacterCanvas
drive throttle 1
wait 2s
drive throttle 0 brake 1
wait 3s
press HUD/CarCanvas/carDoorBtn2
wait-until active HUD/CharacterCanvas 2s
wait 200ms
expect active HUD/CharacterCanvas/carDoorBtn
teleport 50 0 -100
wait 200ms
expect inactive HUD/CharacterCanvas/carDoorBtn
enter tag:HeavyBike
wait 200ms
press HUD/CharacterCanvas/bikeDoorBtn
expect inactive HUD/CharacterCanvas
wait 1s
press HUD/BikeCanvas/statitcCarDoorBtn2
wait 1.1s
teleport 50 0 -100
wait 200ms
expect inactive HUD/CharacterCanvas/bikeDoorBtn
enter tag:Helicopter
wait 200ms
press HUD/CharacterCanvas/helicopterDoorBtn
expect inactive HUD/CharacterCanvas
drive nitro 1
wait 2s
press HUD/HelicopterCanvas/ExitBtn
expect active HUD/CharacterCanvas
expect inactive HUD/CharacterCanvas/carDoorBtn
expect inactive HUD/CharacterCanvas/bikeDoorBtn
)",
     nullptr},
    {"CarCameraFollowsTheDrivenCar", "GamePlay", R"(
wait 1s
press HUD/CharacterCanvas/carDoorBtn
teleport 100 1.2 100 90
wait 500ms
expect near TorqCamera 100 1.2 100 10
)",
     nullptr},
    // Pausing in a car neither opens the settings nor changes the music; the settings open from
    // the pause panel's button.
    {"PauseInACarKeepsTheGameplayMusic", "GamePlay", R"(
wait 1s
press HUD/CharacterCanvas/carDoorBtn
press HUD/CarCanvas/Pause
expect timescale 0
expect inactive HUD/PauseCanvas/Settings
wait 1s
press HUD/PauseCanvas/CarPause/Resume
expect timescale 1
expect active MainData/SoundManager/GamePlayMusic
expect inactive MainData/SoundManager/MainMenuMusic
expect pref myMusic absent
expect pref myController absent
press HUD/CarCanvas/Pause
press HUD/PauseCanvas/CarPause/Settings
press HUD/PauseCanvas/Settings/Tabs/Controls
press HUD/PauseCanvas/Settings/Controls/Tilt
press HUD/PauseCanvas/Settings/Close
press HUD/PauseCanvas/CarPause/Resume
expect pref myController int 2
)",
     nullptr},
    {"WaitUntilActiveAndInactive", "GamePlay", R"(
wait 1s
press HUD/CharacterCanvas/carDoorBtn
press HUD/CarCanvas/carDoorBtn2
wait-until active Character 2s
wait-until inactive HUD/CarCanvas 2s
)",
     nullptr},
    {"ArrowHiddenForTheSteeringWheel", "GamePlay", R"(
set-pref myController int 1
wait 1s
press HUD/CharacterCanvas/carDoorBtn
hold HUD/CarCanvas/Left
)",
     "test.play:5: expected a button a player can press at HUD/CarCanvas/Left, found it inactive"},
    {"NitroOnFoot", "GamePlay", "wait 1s\ndrive throttle 1 nitro on\n", "test.play:2: expected throttle or steer on foot, found nitro"},
    {"PressUnderAScaledMenu", "MainMenu", R"(
wait 1s
press Canvas/Menu/SpinAndWin
press Canvas/Menu/Play
)",
     "test.play:4: expected a button a player can press at Canvas/Menu/Play, found it scaled to 0 by Canvas/Menu"},
    {"PressUnderAnInterstitial", "MainMenu", R"(
wait 2s
call AdsPackageHandler.Show_iAd
wait 200ms
press Canvas/Menu/Play
)",
     "test.play:5: expected a button a player can press at Canvas/Menu/Play, found it covered by an open full-screen ad"},
    {"LabelUnderAScaledMenuIsNotShown", "MainMenu", R"(
wait 1s
expect shown "Play"
press Canvas/Menu/SpinAndWin
expect not-shown "Play"
expect shown "Play"
)",
     "test.play:6: expected label showing \"Play\", found"},
    {"WaitUntilActiveRunsOut", "GamePlay", "wait-until active HUD/CarCanvas 1s\n",
     "test.play:1: expected HUD/CarCanvas active within 1 s, found inactive"},
    {"WaitUntilNeverPassesAMissingObject", "GamePlay", "wait-until inactive HUD/NoSuchCanvas 1s\n",
     "test.play:1: expected HUD/NoSuchCanvas inactive within 1 s, found no such object"},
    {"NearTellsWhereItIs", "GamePlay", "wait 1s\nexpect near Character 100 0 0 5\n",
     "test.play:2: expected Character within 5 m of (100, 0, 0), found it at (-4.00,"},
    {"FarOfItsOwnPlace", "GamePlay", "wait 1s\nexpect far player -4 0 0 2\n",
     "test.play:2: expected player farther than 2 m of (-4, 0, 0), found it at"},
    {"NoLogSinceTheMark", "MainMenu", R"(
wait 2s
call AdsPackageHandler.Show_iAd
wait 5s
expect no-log "Showing rewarded ad."
mark
call AdsPackageHandler.Show_iAd
wait 100ms
expect no-log "Showing interstitial ad."
)",
     "test.play:9: expected no log line containing \"Showing interstitial ad.\", found 1 line(s)"},
};

// Names each test after its entry and not by its index, so adding a case in the middle does not
// rename the ones behind it.
INSTANTIATE_TEST_SUITE_P(Scripts, PlayerView, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A suite of its own because these runs need a store on disk, which the table's in-memory runs do
// not have.
class MenuQuit : public TempDirTest {};

TEST_F(MenuQuit, EndsTheRunAsTheAppWouldAndKeepsTheStore) {
  std::string store = (dir_ / "prefs.db").string();
  // The two commands after Yes are traps. If the run went on, Coins would become 7 and the
  // expectation of a scene named Nowhere would fail, turning the status into 1.
  PlayRun quit = play(R"(
wait 1s
set-pref Coins int 42
press Canvas/Menu/Exit
press Canvas/ExitConfirm/Yes
set-pref Coins int 7
expect scene Nowhere
)",
                      {"--scene", "MainMenu", "--prefs", store});
  EXPECT_EQ(quit.status, 0) << quit.out;
  std::size_t line = quit.out.find("] app quit\n");
  // The position is used as the start of the next search, so the test has to stop here if the line
  // is missing.
  ASSERT_NE(line, std::string::npos) << quit.out;
  // The search from the quit line finds its line break; the next line starts 1 further on, and its
  // time stamp takes 11 characters, which gives 12. Any line in between would move the summary
  // away.
  EXPECT_EQ(quit.out.find("summary"), quit.out.find('\n', line) + 12) << quit.out;  // the summary comes next
  EXPECT_EQ(quit.out.find("Coins = 7"), std::string::npos) << quit.out;

  // The first runner is gone once play has returned, so the store is free to be opened again.
  // Finding 42 shows that quitting saved the value set just before it, with no wait in between.
  PlayRun next = play("expect pref Coins int 42\n", {"--scene", "MainMenu", "--prefs", store, "--quiet"});
  EXPECT_EQ(next.status, 0) << next.out;
}

}  // namespace
}  // namespace cd
