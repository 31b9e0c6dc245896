// The front end played through `citydrive play` scripts, in-process: the checks a player's run
// makes of the scene chain, the loading scene, car selection, pause and the music.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "options.h"
#include "runner.h"
#include "script.h"

namespace cd {
namespace {

// Runs short scripts against the front end inside the test process and checks the exit status. A
// script goes through `play`, which builds a command line, parses it, runs the script on a new
// `PlayRunner` and returns the status with both output streams. Most scripts sit in a table and
// start from an in-memory store, so they don't affect one another. The last test instead gives two
// runs the same store file, to see what outlives a run.
struct PlayRun {
  int status;
  std::string out, err;
};

// The clock is fixed so that runs don't depend on the day, and a caller that names its own
// `--prefs` keeps it.
PlayRun play(std::string_view scriptText, std::vector<std::string> args = {}) {
  // Inserted at the front because the `play` command has to come before the options of the case.
  args.insert(args.begin(), {"play", "--clock", "2026-12-23T18:00:00Z", "--quiet"});
  if (std::find(args.begin(), args.end(), "--prefs") == args.end()) args.insert(args.end(), {"--prefs", ":memory:"});
  ParseResult parsed = parseCommandLine(args);
  // A bad command line becomes status 2 with the parser's message in `err`, so a check for 0 fails
  // and prints the reason.
  if (!parsed.options) return {2, "", parsed.error};
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  int status = runner.run(script::parseScript(scriptText, "test.play"));
  return {status, out.str(), err.str()};
}

struct ScriptCase {
  const char* name;
  // Added after the common options; mostly the scene to start in. An empty list starts the game at
  // its first scene.
  std::vector<std::string> args;
  const char* script;
};

class FrontEndPlay : public ::testing::TestWithParam<ScriptCase> {};

// An unmet expectation in the script shows up as a nonzero status, so this one check covers the
// whole script; the output says which line failed.
TEST_P(FrontEndPlay, ScriptHolds) {
  const ScriptCase& c = GetParam();
  PlayRun r = play(c.script, c.args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

const ScriptCase kCases[] = {
    {"ChainReachesTheMenuThroughScenesOneAndTwo", {}, R"(
wait-until scene Splash 30s
wait-until scene SplashLogo 6s
wait-until shown "50%" 3s
wait-until scene MainMenu 6s
)"},
    {"OwedInterstitialAt85Percent", {"--scene", "MainMenu"}, R"(
wait 1s
set-pref adShowMore int 5
set-pref fakeScene string carSelection
load FakeLoading
wait 100ms
expect active Canvas/AdIsLoading
wait 4s
expect pref adShowMore int 5
wait 200ms
expect pref adShowMore int 1
expect pref loadInterstitialAD int 5
expect inactive Canvas/AdIsLoading
wait-until scene carSelection 1s
wait 3s
expect ads interstitial 1
)"},
    {"FreshCarSelection", {"--scene", "carSelection"}, R"(
wait 100ms
expect shown "Coupe"
expect active Canvas/Play
expect inactive Canvas/Locked
press Canvas/Next
expect shown "Pickup"
expect inactive Canvas/Play
expect active Canvas/Locked
)"},
    {"TestDriveIntoPlayAndLockedOnReturn", {"--scene", "carSelection"}, R"(
wait 1s
press Canvas/Next
press Canvas/Locked/TestDrive
wait 5s
press Canvas/Play
expect pref selectedCar int 1
wait-until scene ModeSelection 6s
press Canvas/OpenWorld
wait-until scene GamePlay 10s
wait 100ms
expect event Gameplay_Start 1
call gameManager.pause2
press HUD/PauseCanvas/FootPause/MainMenu
wait-until scene MainMenu 6s
press Canvas/Menu/Play
wait-until scene carSelection 6s
wait 100ms
expect shown "Pickup"
expect active Canvas/Locked
expect pref unlockCar1 absent
)"},
    {"PauseAndResume", {"--scene", "GamePlay"}, R"(
wait 500ms
mark
press HUD/CharacterCanvas/Pause
expect event GamePaused 1
expect no-event GameResume_FromPause
expect timescale 0
wait 1s
press HUD/PauseCanvas/FootPause/Resume
expect event GameResume_FromPause 1
expect timescale 1
)"},
    {"MegaRampCounter", {"--scene", "GamePlay"}, R"(
wait 100ms
call gameManager.MegaRampnext
expect pref MegaRamp int 1
call gameManager.MegaRampnext
expect pref MegaRamp int 2
call gameManager.MegaRampnext
expect pref MegaRamp int 3
call gameManager.MegaRampnext
expect pref MegaRamp int 4
call gameManager.MegaRampnext
expect pref MegaRamp int 0
call gameManager.MegaRampnext
expect pref MegaRamp int 1
wait-until scene GamePlay 6s
)"},
    {"MusicOffStaysOffInGameplay", {"--scene", "MainMenu"}, R"(
wait 100ms
expect active MainData/SoundManager/MainMenuMusic
press Canvas/Menu/Settings
press Canvas/Settings/Music/Off
expect inactive MainData/SoundManager/MainMenuMusic
press Canvas/Settings/Close
press Canvas/Menu/Play
wait-until scene carSelection 6s
wait 100ms
press Canvas/Play
wait-until scene ModeSelection 6s
press Canvas/MegaRamp
wait-until scene GamePlay 10s
wait 1s
expect inactive MainData/SoundManager/GamePlayMusic
expect inactive MainData/SoundManager/MainMenuMusic
expect pref myMusic int 1
expect pref mode int 5
)"},
};

INSTANTIATE_TEST_SUITE_P(Checks, FrontEndPlay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each `play` call builds its own runner, so the store file is the one thing that can carry the
// unlock from the first run to the second.
TEST(FrontEndPlayStore, UnlockSurvivesARestartOfTheGame) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of one another's store.
  fs::path dir = fs::temp_directory_path() / ("cd_frontend_play_" + std::to_string(::getpid()));
  // A store left by an earlier process with the same id could already hold the unlock, and the
  // first run would then find no lock to press. A missing directory is no error here.
  fs::remove_all(dir);
  std::string store = (dir / "prefs.db").string();
  PlayRun first = play(R"(
wait 1s
press Canvas/Next
press Canvas/Locked/Unlock
wait 5s
expect pref unlockCar1 int 5
expect active Canvas/Play
)",
                       {"--scene", "carSelection", "--prefs", store});
  // Not fatal, so the directory is still removed at the end when the first run fails.
  EXPECT_EQ(first.status, 0) << first.out;
  // The second car is playable at once while the third is still locked, so the store kept that one
  // unlock and not a general one.
  PlayRun second = play(R"(
wait 100ms
press Canvas/Next
expect active Canvas/Play
expect inactive Canvas/Locked
press Canvas/Next
expect active Canvas/Locked
)",
                        {"--scene", "carSelection", "--prefs", store});
  EXPECT_EQ(second.status, 0) << second.out;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cd
