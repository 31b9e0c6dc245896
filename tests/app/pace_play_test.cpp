// The game's pace played as a player plays it: panels and offers opened and closed through their
// own buttons and volumes, in different orders, with the pace read after each step. The slowest of
// what is open sets it (a pause panel over everything), and closing one returns to the pace of what
// stays open.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "runner.h"
#include "script.h"

namespace cd {
namespace {

int playInGameplay(const std::string& script, std::string& output) {
  ParseResult parsed =
      parseCommandLine(std::vector<std::string>{"play", "--prefs", ":memory:", "--scene", "GamePlay"});
  if (!parsed.options) {
    output = parsed.error;
    return 2;
  }
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  int status = runner.run(script::parseScript(script, "pace.play"));
  output = err.str() + out.str();
  return status;
}

enum class Start { OnFoot, InTheCar, InAWreckedCar };
struct PaceCase {
  const char* name;
  Start start;
  const char* script;
};

// Into the car beside the player; wrecked when its health was set to 0.5 before and it is driven
// into the wall ahead of this spot.
constexpr const char* kIntoTheCar = R"(
press HUD/CharacterCanvas/carDoorBtn
wait 500ms
)";
constexpr const char* kWreck = R"(
teleport 50 1.2 150 0
speed 110
drive throttle 1
wait 2s
drive throttle 0
expect active HUD/DamageCanvas/WreckedPanel
expect timescale 0.1
)";

const PaceCase kCases[] = {
    {"PauseOverTheWreckedPanelResumesToItsTenthAndTheRepairToFullSpeed", Start::InAWreckedCar, R"(
press HUD/CarCanvas/Pause
expect timescale 0
press HUD/PauseCanvas/CarPause/Resume
expect timescale 0.1
expect active HUD/DamageCanvas/WreckedPanel
set-pref Coins int 1000
press HUD/DamageCanvas/WreckedPanel/Coins
expect inactive HUD/DamageCanvas/WreckedPanel
expect timescale 1
)"},
    {"ARespawnThroughTheTeleporterLeavesAWreckedCarAtItsTenth", Start::InAWreckedCar, R"(
teleport -45 1.2 -95 0
speed 40
wait-until active HUD/RespawnCanvas/RespawnPanel 30s
expect timescale 0.1
wait-until inactive HUD/RespawnCanvas/RespawnPanel 8s
expect active HUD/DamageCanvas/WreckedPanel
expect timescale 0.1
)"},
    {"TheRespawnBarFallingDueUnderAPauseLeavesThePause", Start::InTheCar, R"(
teleport -45 1.2 -95 0
speed 40
drive throttle 0.3
wait 2s
expect timescale 0.1
drive throttle 0
press HUD/CarCanvas/Pause
expect timescale 0
wait-until inactive HUD/RespawnCanvas/RespawnPanel 8s
expect timescale 0
expect active HUD/PauseCanvas/CarPause
press HUD/PauseCanvas/CarPause/Resume
expect timescale 1
)"},
    {"PauseOverTheHuntingInvitationResumesToHalfSpeed", Start::InTheCar, R"(
teleport -5 1.2 -125 180
wait 300ms
drive throttle 0.3
wait-until active HUD/HuntingCanvas/Invitation 10s
drive throttle 0 brake 1
expect timescale 0.5
press HUD/CarCanvas/Pause
expect timescale 0
press HUD/PauseCanvas/CarPause/Resume
expect timescale 0.5
press HUD/HuntingCanvas/Invitation/No
expect timescale 1
)"},
    {"AnInvitationTimingOutUnderAPauseLeavesThePause", Start::InTheCar, R"(
teleport -5 1.2 -125 180
wait 300ms
drive throttle 0.3
wait-until active HUD/HuntingCanvas/Invitation 10s
drive throttle 0 brake 1
press HUD/CarCanvas/Pause
wait-until log "No response from user. Deactivating panel." 6s
expect inactive HUD/HuntingCanvas/Invitation
expect timescale 0
press HUD/PauseCanvas/CarPause/Resume
expect timescale 1
)"},
    {"PauseOverAStuntOfferResumesToItsSlowMotion", Start::InTheCar, R"(
teleport 96 1.2 60 90
drive throttle 0.5
wait-until shown "Canal Jumps" 5s
drive throttle 0
expect timescale 0.3
press HUD/CarCanvas/Pause
expect timescale 0
press HUD/PauseCanvas/CarPause/Resume
expect timescale 0.3
press HUD/ChallengeCanvas/ChallengeCall/Decline
expect timescale 1
)"},
    {"PauseOverARingingStoryCallResumesToAFifth", Start::InTheCar, R"(
wait-until shown "Incoming call" 80s
expect timescale 0.2
press HUD/CarCanvas/Pause
expect timescale 0
press HUD/PauseCanvas/CarPause/Resume
expect timescale 0.2
press HUD/MissionsCanvas/Call/Decline
expect timescale 1
)"},
    {"PauseOverTheFullScreenMapResumesToItsTenth", Start::OnFoot, R"(
press HUD/CharacterCanvas/MapBtn
expect timescale 0.1
press HUD/CharacterCanvas/Pause
expect timescale 0
press HUD/PauseCanvas/FootPause/Resume
expect timescale 0.1
expect active HUD/FullScreenMap
press HUD/FullScreenMap/CloseBtn
expect timescale 1
)"},
};

class PacePlay : public ::testing::TestWithParam<PaceCase> {};

TEST_P(PacePlay, EachClosingReturnsToThePaceOfWhatStaysOpen) {
  const PaceCase& c = GetParam();
  std::string script = "wait 1s\n";
  if (c.start == Start::InAWreckedCar) script = "set-pref Coupe_Health float 0.5\n" + script;
  if (c.start != Start::OnFoot) script += kIntoTheCar;
  if (c.start == Start::InAWreckedCar) script += kWreck;
  script += c.script;
  std::string output;
  EXPECT_EQ(playInGameplay(script, output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Pace, PacePlay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fourth press of the reset button asks for an interstitial, which opens a second later: the
// car put in motion under it stays where it is until it closes.
TEST(HeldPlay, ACarStandsStillUnderAnInterstitialAndRollsOnAfterIt) {
  std::string script = std::string("wait 1s\n") + kIntoTheCar + R"(
press HUD/CarCanvas/ResetBtn
wait 2s
press HUD/CarCanvas/ResetBtn
wait 2s
press HUD/CarCanvas/ResetBtn
wait 2s
mark
press HUD/CarCanvas/ResetBtn
wait 1.1s
expect ads interstitial 1
teleport 50 1.2 0 0
speed 60
wait 2.5s
expect near player 50 1.2 0 0.05
expect timescale 1
wait 1s
expect far player 50 1.2 0 5
)";
  std::string output;
  EXPECT_EQ(playInGameplay(script, output), 0) << output;
}

}  // namespace
}  // namespace cd
