// The first story mission played as a player plays it: the call rings, is answered, and the
// mission is played through its cut-scenes and its fight to the mission-complete panel.
#include <gtest/gtest.h>

#include <sstream>

#include "options.h"
#include "runner.h"
#include "script.h"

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

TEST(StoryPlayTest, MissionOnePlaysFromTheCallToItsCompletion) {
  ParseResult parsed = parseCommandLine(std::vector<std::string>{"play", "--prefs", ":memory:", "--scene", "GamePlay"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  std::ostringstream out, err;
  PlayRunner runner(*parsed.options, out, err);
  int status = runner.run(script::parseScript(kMissionOne, "mission1.play"));
  EXPECT_EQ(status, 0) << out.str() << err.str();
}

}  // namespace
}  // namespace cd
