// Scripted sessions of the vehicle systems, played as a player plays them: the HUD's buttons and
// panels, the teleporter volume and the summon panel.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "runner.h"
#include "script.h"

namespace cd {
namespace {

// Feeds text scripts to the command-line parser and the play runner in-process, then checks the
// exit status and the captured text. Each test builds a script, passes it to play, and leaves most
// checks to the script's own expect lines. Where a label's text matters, the script dumps the
// button and counts pulls the texts out of the result. Each test requires status 0 and prints the
// captured text when it differs.
struct Played {
  int status;
  std::string out;
};

Played play(const std::string& script) {
  ParseResult parsed =
      parseCommandLine(std::vector<std::string>{"play", "--prefs", ":memory:", "--scene", "GamePlay"});
  EXPECT_TRUE(parsed.options) << parsed.error;
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  int status = runner.run(script::parseScript(script, "vehicles.play"));
  // The streams are joined one after the other, so error text follows all ordinary output,
  // whatever order they were written in.
  return {status, out.str() + err.str()};
}

// The texts of every `Count` label in the dumps, in order.
std::vector<std::string> counts(const std::string& out) {
  std::vector<std::string> found;
  // The label must open its line, after indentation at most, and the capture ends at the next
  // quote: a line `  Count [Text "AD"]` yields AD.
  std::regex count(R"re(^\s*Count \[Text "([^"]*)"\])re");
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, count)) found.push_back(m[1]);
  }
  return found;
}

// The raw string begins and ends with a line break, so script text can be joined on either side
// without running two commands together.
constexpr const char* kIntoTheCar = R"(
wait 1s
press HUD/CharacterCanvas/carDoorBtn
wait 500ms
)";

// The price is pinned from both sides: 999 coins leave the panel open, while 1000 close it, leave
// 0 coins and bring time back to full speed. The low health is stored before the car is entered.
TEST(VehiclesPlayTest, AWreckedCarIsRepairedForCoinsOnlyWithTheFullPrice) {
  Played p = play(std::string("set-pref Coupe_Health float 0.5\n") + kIntoTheCar + R"(
teleport 50 1.2 150 0
speed 110
drive throttle 1
wait 2s
expect active HUD/CarCanvas/WreckedPanel
expect timescale 0.1
set-pref Coins int 999
press HUD/CarCanvas/WreckedPanel/Coins
expect shown "Not enough coins!"
expect active HUD/CarCanvas/WreckedPanel
set-pref Coins int 1000
press HUD/CarCanvas/WreckedPanel/Coins
expect pref Coins int 0
expect pref Coupe_Health float 50
expect timescale 1
expect inactive HUD/CarCanvas/WreckedPanel
)");
  EXPECT_EQ(p.status, 0) << p.out;
}

TEST(VehiclesPlayTest, ThreeResetsReadTwoOneAdAndTheFourthRestoresThree) {
  Played p = play(std::string(kIntoTheCar) + R"(
press HUD/CarCanvas/ResetBtn
dump HUD/CarCanvas/ResetBtn
wait 2s
press HUD/CarCanvas/ResetBtn
dump HUD/CarCanvas/ResetBtn
wait 2s
press HUD/CarCanvas/ResetBtn
dump HUD/CarCanvas/ResetBtn
wait 2s
mark
press HUD/CarCanvas/ResetBtn
dump HUD/CarCanvas/ResetBtn
expect pref adShowMore int 5
wait 1.5s
expect ads interstitial 1
)");
  EXPECT_EQ(p.status, 0) << p.out;
  EXPECT_EQ(counts(p.out), (std::vector<std::string>{"2", "1", "AD", "3"}));
}

// Waits count real seconds, even at timescale 0.1. The panel is up 2 s after the drive starts,
// still up at 7 s and gone by 8.2 s, which fits a six-second delay for a car that enters between 1
// and 2 s.
TEST(VehiclesPlayTest, ATeleporterRespawnsTheCarAfterSixRealSecondsAtATenth) {
  Played p = play(std::string(kIntoTheCar) + R"(
teleport -45 1.2 -95 0
speed 40
drive throttle 0.3
wait 2s
expect timescale 0.1
expect active HUD/RespawnCanvas/RespawnPanel
drive throttle 0
wait 5s
expect active HUD/RespawnCanvas/RespawnPanel
wait 1.2s
expect inactive HUD/RespawnCanvas/RespawnPanel
expect timescale 1
expect pref loadInterstitialAD int 5
)");
  EXPECT_EQ(p.status, 0) << p.out;
}

// The event count is checked again after index 7, so a refused summon must not be reported as a
// spawn.
TEST(VehiclesPlayTest, ASummonSetsACarDownAheadAndABadIndexIsAnError) {
  Played p = play(R"(
wait 1s
teleport 40 0 -20 0
press HUD/CharacterCanvas/SummonBtn
expect active HUD/CharacterCanvas/SummonPanel
press HUD/CharacterCanvas/SummonPanel/Car2
expect event SpawnCar_Button_Pressed 1
expect inactive HUD/CharacterCanvas/SummonPanel
call NewCarSpawnerManager.SpawnCarPrefab 7
expect log "Invalid car index!"
expect event SpawnCar_Button_Pressed 1
wait 3s
)");
  EXPECT_EQ(p.status, 0) << p.out;
  EXPECT_NE(p.out.find("event SpawnCar_Button_Pressed car_index=2"), std::string::npos) << p.out;
}

TEST(VehiclesPlayTest, FiveSpringJumpsThenTheSixthRequestsTheAdAndThreeRampsLeaveAd) {
  std::string script = std::string(kIntoTheCar) + "teleport 40 1.2 -20 0\n";
  for (int i = 0; i < 5; ++i) script += "press HUD/CarCanvas/SpringJumpBtn\nwait 3.2s\n";
  script += R"(
expect event SpringJump_Button_Pressed 5
expect no-event SpringJump_Regain_ByAd
press HUD/CarCanvas/SpringJumpBtn
expect event SpringJump_Button_Pressed 5
expect event SpringJump_Regain_ByAd 1
expect pref adShowMore int 5
dump HUD/CarCanvas/SpringJumpBtn
wait 5s
teleport 40 1.2 -20 0
)";
  for (int i = 0; i < 3; ++i) script += "press HUD/CarCanvas/RampBtn\nwait 3.2s\nteleport 40 1.2 -20 0\n";
  script += "dump HUD/CarCanvas/RampBtn\nexpect event Ramp_Button_Pressed 3\n";
  Played p = play(script);
  EXPECT_EQ(p.status, 0) << p.out;
  // The first text comes from the dump after the sixth spring press, so it shows the refilled
  // count. The second is the ramp's label after its third use.
  EXPECT_EQ(counts(p.out), (std::vector<std::string>{"5", "AD"}));
}

}  // namespace
}  // namespace cd
