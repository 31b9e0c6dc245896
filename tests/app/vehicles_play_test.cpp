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

TEST(VehiclesPlayTest, AWreckedCarIsRepairedForCoinsOnlyWithTheFullPrice) {
  Played p = play(std::string("set-pref Coupe_Health float 0.5\n") + kIntoTheCar + R"(
teleport 50 1.2 150 0
speed 110
drive throttle 1
wait 2s
expect active HUD/DamageCanvas/WreckedPanel
expect timescale 0.1
set-pref Coins int 999
press HUD/DamageCanvas/WreckedPanel/Coins
expect shown "Not enough coins!"
expect active HUD/DamageCanvas/WreckedPanel
set-pref Coins int 1000
press HUD/DamageCanvas/WreckedPanel/Coins
expect pref Coins int 0
expect pref Coupe_Health float 50
expect timescale 1
expect inactive HUD/DamageCanvas/WreckedPanel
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

// The one wrecked panel shows over whichever vehicle the player is in, and its repair ends the
// slowed game for good: getting off and on again does not slow it anew.
TEST(VehiclesPlayTest, AWreckedMotorbikeOrHelicopterShowsTheWreckedPanelAndIsRepaired) {
  struct Case {
    const char *key, *tag, *door, *getOff;
  } cases[] = {{"Motorbike_Health", "HeavyBike", "bikeDoorBtn", "HUD/BikeCanvas/statitcCarDoorBtn2"},
               {"Helicopter_Health", "Helicopter", "helicopterDoorBtn", "HUD/HelicopterCanvas/ExitBtn"}};
  for (const Case& c : cases) {
    std::string board = std::string("enter tag:") + c.tag + "\nwait 200ms\npress HUD/CharacterCanvas/" + c.door +
                        "\nwait 1s\n";
    Played p = play(std::string("set-pref ") + c.key + " float 0\nwait 1s\n" + board + R"(
expect timescale 0.1
expect shown "Your vehicle is wrecked!"
set-pref Coins int 0
press HUD/DamageCanvas/WreckedPanel/Coins
expect shown "Not enough coins!"
press HUD/DamageCanvas/WreckedPanel/Ad
expect timescale 1
expect not-shown "Your vehicle is wrecked!"
expect pref )" + c.key + R"( float 50
wait 1s
press )" + c.getOff + R"(
wait 3s
expect active Character
)" + board + R"(
expect timescale 1
expect not-shown "Your vehicle is wrecked!"
)");
    EXPECT_EQ(p.status, 0) << c.tag << "\n" << p.out;
  }
}

// The car left behind is put back as a parked car ten game seconds later (a hundred real seconds
// at the wrecked bike's tenth); the panel stays with the bike the player rides.
TEST(VehiclesPlayTest, ACarPutBackWhileTheRiderIsOnAWreckedBikeLeavesThePanelWithTheBike) {
  Played p = play(std::string(kIntoTheCar) + R"(
set-pref Motorbike_Health float 0
press HUD/CarCanvas/carDoorBtn2
wait 1.5s
expect active Character
enter tag:HeavyBike
wait 200ms
press HUD/CharacterCanvas/bikeDoorBtn
wait 1s
expect timescale 0.1
expect shown "Your vehicle is wrecked!"
wait 110s
expect timescale 0.1
expect shown "Your vehicle is wrecked!"
set-pref Coins int 1000
press HUD/DamageCanvas/WreckedPanel/Coins
expect timescale 1
expect pref Motorbike_Health float 50
)");
  EXPECT_EQ(p.status, 0) << p.out;
}

// The scene's tank (capacity 1) emptied in one boost is topped up again, and the counter moves.
TEST(VehiclesPlayTest, AnEmptiedNitroTankIsRefilledTwoSecondsAfterTheBoost) {
  Played p = play(std::string(kIntoTheCar) + R"(
teleport 40 1.2 -150 0
drive throttle 1 nitro 1
wait 3s
dump HUD/CarCanvas/Dashboard/NosBar
drive nitro 0
wait 2.5s
dump HUD/CarCanvas/Dashboard/NosBar
dump HUD/CarCanvas/NosCounter
)");
  EXPECT_EQ(p.status, 0) << p.out;
  std::regex fill(R"re(NosBar \[Image fill=([0-9.e-]+)\])re");
  std::vector<float> fills;
  for (auto it = std::sregex_iterator(p.out.begin(), p.out.end(), fill); it != std::sregex_iterator(); ++it)
    fills.push_back(std::stof((*it)[1]));
  ASSERT_EQ(fills.size(), 2u) << p.out;
  EXPECT_LT(fills[0], 0.08f);
  EXPECT_FLOAT_EQ(fills[1], 1);
  EXPECT_NE(p.out.find(R"(NosCounter [Text "0"])"), std::string::npos) << p.out;
}

// Nobody at the wheel, nothing burns: the parked car at the start, a summoned car settling, the
// car the player got out of rolling on.
TEST(VehiclesPlayTest, FuelBurnsOnlyWhileThePlayerDrives) {
  Played p = play(R"(
wait 3s
expect pref Coupe_Fuel absent
press HUD/CharacterCanvas/carDoorBtn
wait 500ms
drive throttle 1
wait 2s
drive throttle 0
press HUD/CarCanvas/carDoorBtn2
wait 1.5s
expect active Character
set-pref Coupe_Fuel float 42
wait 3s
expect pref Coupe_Fuel float 42
teleport 40 0 -20 0
press HUD/CharacterCanvas/SummonBtn
press HUD/CharacterCanvas/SummonPanel/Car2
wait 5s
expect pref Sport_Fuel absent
)");
  EXPECT_EQ(p.status, 0) << p.out;
  EXPECT_NE(p.out.find("pref Coupe_Fuel = 9"), std::string::npos) << p.out;  // driving burnt some
}

// The reset's lift and a spring jump are no jumps: the coins stay as they were.
TEST(VehiclesPlayTest, TheResetLiftAndASpringJumpPayNoJumpCoins) {
  Played p = play(std::string(kIntoTheCar) + R"(
set-pref Coins int 0
teleport 40 1.2 -20 0
wait 1s
press HUD/CarCanvas/ResetBtn
wait 2s
press HUD/CarCanvas/SpringJumpBtn
wait 4s
press HUD/CarCanvas/ResetBtn
wait 3s
expect pref Coins int 0
)");
  EXPECT_EQ(p.status, 0) << p.out;
}

// Braking at a standstill reverses; a teleport straight after sets the car down in a forward gear
// and Gas drives it forward.
TEST(VehiclesPlayTest, ACarTeleportedAfterBrakingStartsInAForwardGear) {
  Played p = play(std::string(kIntoTheCar) + R"(
teleport 40 1.2 -100 0
drive brake 1
wait 2s
expect shown "R"
drive brake 0
teleport 40 1.2 -60 0
wait 1s
expect shown "1"
expect not-shown "R"
drive throttle 1
wait 2s
expect near player 40 1 -50 8
)");
  EXPECT_EQ(p.status, 0) << p.out;
}

// Driven, ridden or flown past the ground's edge, the player is back on the road within seconds,
// and the reset and the teleporter work there as anywhere.
TEST(VehiclesPlayTest, NoVehicleAndNoCharacterLeavesTheWorld) {
  struct Case {
    const char* name;
    std::string board;
    const char *go, *stop;
  } cases[] = {
      {"car", kIntoTheCar, "speed 80\ndrive throttle 1\n", "drive throttle 0 brake 1\n"},
      {"motorbike", "wait 1s\nenter tag:HeavyBike\nwait 200ms\npress HUD/CharacterCanvas/bikeDoorBtn\nwait 1s\n",
       "speed 80\ndrive throttle 1\n", "drive throttle 0 brake 1\n"},
      {"helicopter",
       "wait 1s\nenter tag:Helicopter\nwait 200ms\npress HUD/CharacterCanvas/helicopterDoorBtn\nwait 1s\n",
       "drive nitro 1 throttle 1\n", "drive nitro 0 throttle 0\n"},
      {"character", "wait 1s\n", "drive throttle 1\n", "drive throttle 0\n"},
  };
  for (const Case& c : cases) {
    Played p = play(c.board + "teleport 0 1.2 290 0\n" + c.go + R"(
wait 25s
expect log "left the world: back on the road"
expect near player 0 0 0 330
)" + c.stop + R"(
wait 4s
expect near player 0 0 0 330
)");
    EXPECT_EQ(p.status, 0) << c.name << "\n" << p.out;
  }
}

// Released, the motorbike slows as the car does.
TEST(VehiclesPlayTest, AMotorbikeSlowsWithTheThrottleReleased) {
  Played p = play(R"(
wait 1s
enter tag:HeavyBike
wait 200ms
press HUD/CharacterCanvas/bikeDoorBtn
wait 1s
teleport 40 1.2 -250 0
speed 150
wait 10s
expect near player 40 1 -250 300
expect far player 40 1 -250 150
)");
  EXPECT_EQ(p.status, 0) << p.out;
}

}  // namespace
}  // namespace cd
