// The story missions played as a player plays them: each call rings, is answered, and its mission
// is played through its cut-scenes, fights and calls to the mission-complete panel.
#include <gtest/gtest.h>

#include "gameplay_session.h"

namespace cd {
namespace {

constexpr const char* kMissionOne = R"(
wait 1s
teleport -90 0.1 10 90
wait-until shown "Incoming call" 70s
expect timescale 0.2
expect pref mission absent
press HUD/MissionsCanvas/Call/Accept
expect timescale 1
expect event Level_Started0 1
wait 4.5s
wait-until shown "Meet Rocco at the corner" 5s
# by foot to the corner: the first cut-scene, skipped
enter Level1
wait 1.2s
expect active HUD/MissionsCanvas/Cutscene1
expect inactive HUD/CharacterCanvas
press HUD/MissionsCanvas/Cutscene1/Skip
expect active HUD/CharacterCanvas
wait-until shown "Walk to the ATM" 5s
# the ATM: the hacking captions, two seconds a line
enter Level1_Part2
wait-until shown "Initiating hack..." 2s
wait 2s
expect shown "Bypassing firewall..."
wait-until shown "Transfer complete." 10s
wait-until shown "Deal with the gang" 15s
# the gang: the pistol from the gun panel, and the fire button held
press HUD/CharacterCanvas/GunBtn
press HUD/CharacterCanvas/GunPanel/Gun0
wait 4.5s
hold HUD/CharacterCanvas/ShootingControls/FireBtn
wait-until event Level_Completed0 30s
release HUD/CharacterCanvas/ShootingControls/FireBtn
expect pref mission int 1
expect pref Coins int 500
expect active HUD/MissionsCanvas/Complete
press HUD/MissionsCanvas/Complete/Next
expect inactive HUD/MissionsCanvas/Complete
expect event Level_Completed0 1
)";

// Missions two to four, each from its call to its completion: the warehouse and the boss's call,
// the docks, the yard, Rocco's call and the hideout, and the target car shot to pieces.
constexpr const char* kMissionsTwoToFour = R"(set-pref mission int 1
load GamePlay
wait 1s
teleport -150 0.1 0 0
wait-until shown "Incoming call" 80s
press HUD/MissionsCanvas/Call/Accept
expect event Level_Started1
enter Level2
wait-until shown "Clear the warehouse" 5s
press HUD/CharacterCanvas/GunBtn
press HUD/CharacterCanvas/GunPanel/Gun0
wait 5s
hold HUD/CharacterCanvas/ShootingControls/FireBtn
wait 8s
release HUD/CharacterCanvas/ShootingControls/FireBtn
press HUD/MissionsCanvas/CallBossBtn
wait-until shown "Boss: Good work. The warehouse is ours again." 6s
wait-until event Level_Completed1 20s
press HUD/MissionsCanvas/Complete/Next
expect pref mission int 2
wait-until shown "Incoming call" 80s
press HUD/MissionsCanvas/Call/Accept
expect event Level_Started2
wait-until shown "Go to the docks" 14s
enter Level3
wait-until shown "Take out the lookouts" 5s
press HUD/CharacterCanvas/GunBtn
press HUD/CharacterCanvas/GunPanel/Gun0
wait 5s
hold HUD/CharacterCanvas/ShootingControls/FireBtn
wait 6s
release HUD/CharacterCanvas/ShootingControls/FireBtn
wait-until shown "Head for the yard" 5s
teleport -235 0.1 70
wait-until shown "Win the fight in the yard" 5s
hold HUD/CharacterCanvas/ShootingControls/FireBtn
wait 8s
release HUD/CharacterCanvas/ShootingControls/FireBtn
press HUD/MissionsCanvas/CallRoccoBtn
wait-until shown "Rocco: You did it. Come to the hideout, we leave tonight." 6s
wait-until shown "Get to the hideout" 15s
enter Level3_LastPart
wait-until event Level_Completed2 20s
press HUD/MissionsCanvas/Complete/Next
wait-until shown "Incoming call" 80s
press HUD/MissionsCanvas/Call/Accept
expect event Level_Started3
wait-until shown "Find the target car in the car park" 14s
enter Level4
wait-until shown "Destroy the target car" 5s
press HUD/CharacterCanvas/GunBtn
press HUD/CharacterCanvas/GunPanel/Gun0
wait 5s
hold HUD/CharacterCanvas/ShootingControls/FireBtn
wait-until event Level_Completed3 20s
release HUD/CharacterCanvas/ShootingControls/FireBtn
press HUD/MissionsCanvas/Complete/Next
expect pref mission int 4
expect pref Coins int 1500
expect event Level_Completed1 1
expect event Level_Completed2 1
expect event Level_Completed3 1
)";


// After each cut-scene of the first mission the player, on foot, sees the on-foot HUD and not the
// car's: no pedals, and no get-out button that would carry the character back to the parked car.
constexpr const char* kCutscenesLeaveTheOnFootHud = R"(
wait 1s
teleport -90 0.1 10 90
wait-until shown "Incoming call" 70s
press HUD/MissionsCanvas/Call/Accept
wait-until shown "Meet Rocco at the corner" 10s
enter Level1
wait 1.2s
expect inactive HUD/CarCanvas
press HUD/MissionsCanvas/Cutscene1/Skip
expect active HUD/CharacterCanvas
expect inactive HUD/CarCanvas
wait-until shown "Walk to the ATM" 5s
enter Level1_Part2
wait-until shown "Deal with the gang" 40s
expect active HUD/CharacterCanvas
expect inactive HUD/CarCanvas
expect active HUD/CharacterCanvas/Joystick
)";

// The boss's call takes the pistol: the character is empty-handed and no longer armed, so the
// abilities are back, and at the parked car's door the get-in button takes their place.
constexpr const char* kTheBossesCallEmptiesTheHand = R"(set-pref mission int 1
load GamePlay
wait 1s
teleport -150 0.1 0 0
wait-until shown "Incoming call" 80s
press HUD/MissionsCanvas/Call/Accept
enter Level2
wait-until shown "Clear the warehouse" 5s
press HUD/CharacterCanvas/GunBtn
press HUD/CharacterCanvas/GunPanel/Gun0
wait 5s
hold HUD/CharacterCanvas/ShootingControls/FireBtn
wait 8s
release HUD/CharacterCanvas/ShootingControls/FireBtn
press HUD/MissionsCanvas/CallBossBtn
expect inactive HUD/CharacterCanvas/ShootingControls
expect active HUD/CharacterCanvas/PunchBtn
expect active HUD/CharacterCanvas/SprintBtn
expect active HUD/CharacterCanvas/BallThrowBtn
wait-until event Level_Completed1 25s
press HUD/MissionsCanvas/Complete/Next
enter tag:StatitcCars
wait 200ms
expect active HUD/CharacterCanvas/statitcCarDoorBtn
expect inactive HUD/CharacterCanvas/PunchBtn
expect inactive HUD/CharacterCanvas/SprintBtn
expect inactive HUD/CharacterCanvas/BallThrowBtn
leave
wait 200ms
expect inactive HUD/CharacterCanvas/statitcCarDoorBtn
expect active HUD/CharacterCanvas/PunchBtn
)";

// Rocco's call after the yard fight takes the pistol too: the abilities come back at once, the door
// zones hide and show them again, and the hideout's cut-scene ends on the on-foot HUD alone.
constexpr const char* kRoccosCallEmptiesTheHand = R"(set-pref mission int 2
load GamePlay
wait 1s
teleport -150 0.1 0 0
wait-until shown "Incoming call" 80s
press HUD/MissionsCanvas/Call/Accept
wait-until shown "Go to the docks" 14s
enter Level3
wait-until shown "Take out the lookouts" 5s
press HUD/CharacterCanvas/GunBtn
press HUD/CharacterCanvas/GunPanel/Gun0
wait 5s
hold HUD/CharacterCanvas/ShootingControls/FireBtn
wait 6s
release HUD/CharacterCanvas/ShootingControls/FireBtn
wait-until shown "Head for the yard" 5s
teleport -235 0.1 70
wait-until shown "Win the fight in the yard" 5s
hold HUD/CharacterCanvas/ShootingControls/FireBtn
wait 8s
release HUD/CharacterCanvas/ShootingControls/FireBtn
press HUD/MissionsCanvas/CallRoccoBtn
expect inactive HUD/CharacterCanvas/ShootingControls
expect active HUD/CharacterCanvas/PunchBtn
expect active HUD/CharacterCanvas/SprintBtn
expect active HUD/CharacterCanvas/BallThrowBtn
wait-until shown "Get to the hideout" 25s
expect active HUD/CharacterCanvas
expect inactive HUD/CarCanvas
enter tag:CharacterDetection
wait 200ms
expect active HUD/CharacterCanvas/carDoorBtn
expect inactive HUD/CharacterCanvas/PunchBtn
leave
wait 200ms
expect active HUD/CharacterCanvas/PunchBtn
enter Level3_LastPart
wait-until event Level_Completed2 20s
expect active HUD/CharacterCanvas
expect inactive HUD/CarCanvas
)";

TEST(StoryPlayTest, CutscenesEndOnTheOnFootHudAlone) {
  std::string output;
  EXPECT_EQ(playInGameplay(kCutscenesLeaveTheOnFootHud, "cutscenes.play", output), 0) << output;
}

TEST(StoryPlayTest, TheBossesCallLeavesTheCharacterEmptyHandedAndUnarmed) {
  std::string output;
  EXPECT_EQ(playInGameplay(kTheBossesCallEmptiesTheHand, "boss.play", output), 0) << output;
}

TEST(StoryPlayTest, RoccosCallBringsTheAbilitiesBackForTheDoorZones) {
  std::string output;
  EXPECT_EQ(playInGameplay(kRoccosCallEmptiesTheHand, "rocco.play", output), 0) << output;
}

// Level events count from 0, so the first mission reports Level_Started0 and Level_Completed0,
// while the stored preference afterwards is 1, the index of the mission that comes next.
TEST(StoryPlayTest, MissionOnePlaysFromTheCallToItsCompletion) {
  std::string output;
  // A result of 0 means that the script ran through with its expectations met. The output is
  // filled in by the call and printed only on failure, where it helps to show which step went
  // wrong.
  EXPECT_EQ(playInGameplay(kMissionOne, "mission1.play", output), 0) << output;
}

// Starts from a stored mission value of 1, written before the scene is loaded, so the first call
// is for the second mission and mission one need not be replayed. Three completions at 500 coins
// each give the 1500 checked at the end, since setting the preference pays nothing for the skipped
// one.
TEST(StoryPlayTest, MissionsTwoToFourEachPlayFromTheCallToTheirCompletion) {
  std::string output;
  // The missions share one session, so each depends on the state left by the one before: a mission
  // that fails to finish stops the later calls from ringing. The completion panel is dismissed
  // after each mission, before the script waits for the next call.
  EXPECT_EQ(playInGameplay(kMissionsTwoToFour, "missions.play", output), 0) << output;
}

}  // namespace
}  // namespace cd
