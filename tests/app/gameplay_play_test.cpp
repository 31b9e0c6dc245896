// A scripted session in the gameplay scene: every way of moving, in and out.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "options.h"
#include "runner.h"
#include "script.h"

namespace cd {
namespace {

// Plays the gameplay scene through scripts and judges them by exit status and by the events they
// log. The long session moves the player through car, parked car, motorbike and helicopter in one
// run, so each step starts from the state the last one left. Its test then picks the event names
// out of the printed log and compares the whole sequence. The shorter tests share `playGameplay`,
// which starts them in the same scene with an empty in-memory store.
constexpr const char* kSession = R"(
wait 1s
expect event Gameplay_Start 1
# into the player's own car, standing beside it, and off the ramp: airborne, then on the ground
press HUD/CharacterCanvas/carDoorBtn
teleport 0 1.2 60 0
speed 90
drive throttle 1
wait 1.5s
expect inactive HUD/CarCanvas/carDoorBtn2
wait 3s
expect active HUD/CarCanvas/carDoorBtn2
# out at speed: a second in the car still
press HUD/CarCanvas/carDoorBtn2
expect inactive Character
wait 0.8s
expect inactive Character
wait 0.3s
expect active Character
# walk to the parked car, take its copy, and get out at rest: at once
enter tag:StatitcCars
wait 200ms
press HUD/CharacterCanvas/statitcCarDoorBtn
expect inactive City/ParkedCar
wait 1s
press HUD/CarCanvas/carDoorBtn2
expect active Character
# the motorbike
enter tag:HeavyBike
wait 200ms
press HUD/CharacterCanvas/bikeDoorBtn
wait 1s
press HUD/BikeCanvas/statitcCarDoorBtn2
wait 100ms
expect active Character
expect active City/ParkedBike
# the helicopter, left in the air
enter tag:Helicopter
wait 200ms
press HUD/CharacterCanvas/helicopterDoorBtn
drive nitro 1
wait 2s
press HUD/HelicopterCanvas/ExitBtn
expect active Character
wait 12s
expect active City/ParkedHelicopter
expect inactive FlyingHelicopter
)";

// The script checks what is active after each switch; the order of the events is checked here,
// from the log.
TEST(GameplayPlayTest, EveryWayOfMovingInAndOutLogsTheSwitchEventsInOrder) {
  ParseResult parsed = parseCommandLine(std::vector<std::string>{"play", "--prefs", ":memory:", "--scene", "GamePlay"});
  // Fatal, because `parsed.options` is dereferenced two lines down.
  ASSERT_TRUE(parsed.options) << parsed.error;
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  int status = runner.run(script::parseScript(kSession, "session.play"));
  EXPECT_EQ(status, 0) << out.str() << err.str();

  std::vector<std::string> events;
  std::istringstream lines(out.str());
  // Matches a line such as "[ 12.5] event Gameplay_Start" and captures the name. The anchor at the
  // line start leaves out lines that merely mention an event further on.
  std::regex event(R"(^\[ *[0-9.]+\] event (\S+))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, event)) events.push_back(m[1]);
  }
  // Compares the full list, so a missing, extra or repeated event fails as surely as a swapped
  // pair. The names don't read as simple on and off pairs: the helicopter's Deactivated comes
  // before its Activated, and that order is part of what is held.
  EXPECT_EQ(events, (std::vector<std::string>{"Gameplay_Start", "CharacterController_Activated",
                                              "NewCar_Controller_Activated", "CharacterController_Activated",
                                              "Bike_Controller_Activated", "New_Bike_Controller_Activated",
                                              "Helicopter_Controller_Deactivated",
                                              "Helicopter_Controller_Activated"}));
}

// Plays `script` in the gameplay scene; its exit status, with what it printed in `out`.
int playGameplay(const std::string& script, const std::string& name, std::string& out) {
  ParseResult parsed = parseCommandLine(std::vector<std::string>{"play", "--prefs", ":memory:", "--scene", "GamePlay"});
  EXPECT_TRUE(parsed.options) << parsed.error;
  std::ostringstream printed, err;
  PlayRunner runner(*parsed.options, printed, err);
  int status = runner.run(script::parseScript(script, name));
  // What the run printed comes first and its errors after, so the two are not interleaved by time.
  out = printed.str() + err.str();
  return status;
}

// Opening the map drops the timescale to 0.1 and closing it restores 1. The mark sits just before
// the close, so the interstitial counted 1.5 s later belongs to the close and not to anything
// earlier.
TEST(GameplayPlayTest, FullScreenMapSlowsTheGameAndItsCloseRequestsAnInterstitial) {
  std::string out;
  int status = playGameplay(R"(
wait 1s
press HUD/CharacterCanvas/MapBtn
expect timescale 0.1
expect active HUD/FullScreenMap
expect active HUD/FullScreenMap/MapCamera
mark
press HUD/FullScreenMap/CloseBtn
expect timescale 1
expect inactive HUD/FullScreenMap
expect pref loadInterstitialAD int 5
wait 1.5s
expect ads interstitial 1
)",
                            "map.play", out);
  EXPECT_EQ(status, 0) << out;
}

// The spawner's two patterns are operations of their own: a row of crates ahead of the player
// (facing +z, 20 m on, each set 3 m above the ground) and a ring of cones 17.5 to 22.5 m around it.
TEST(GameplayPlayTest, CallPlacesTheSpawnersPatternsAroundThePlayer) {
  std::string out;
  // The player stands at 100 1 100 facing +z, so the row lies around z 120, which is 2 m from the
  // checked point at z 122 and within its 4 m. For the cones, near 23 and far 17 bracket the ring
  // of 17.5 to 22.5 m with half a metre to spare on either side. Both centres use y 3, the height
  // the props are set at, so height adds little to the distance.
  int status = playGameplay(R"(
wait 1s
teleport 100 1 100 0
wait 100ms
call SpawnAroundMe.SpawnInFrontOfPlayer "crate" 4
expect near PooledProps/Crate 100 3 122 4
call SpawnAroundMe.SpawnAllAroundPlayer "cone" 6
expect near PooledProps/TrafficCone 100 3 100 23
expect far PooledProps/TrafficCone 100 3 100 17
)",
                            "spawn.play", out);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace cd
