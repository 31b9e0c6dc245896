// The walking character's abilities and guns played as a player plays them.
#include <gtest/gtest.h>

#include "gameplay_session.h"

namespace cd {
namespace {


// Away from the car's door (where the get-in button takes the abilities' place): a plain punch,
// then one after an ad; the sprint held from full stamina until it gives out; a ball fetched; the
// pistol in hand hides the abilities.
constexpr const char* kAbilities = R"(
wait 1s
expect inactive HUD/CharacterCanvas/PunchBtn
teleport -20 0 -10
wait 0.5s
press HUD/CharacterCanvas/PunchBtn
wait 3s
expect active HUD/CharacterCanvas/PunchBtn/AdText
mark
press HUD/CharacterCanvas/PunchBtn
wait 4.5s
expect ads interstitial 1
expect inactive HUD/CharacterCanvas/PunchBtn/AdText
hold HUD/CharacterCanvas/SprintBtn
wait 5s
expect active Character/Wind
wait 5.2s
expect inactive Character/Wind
expect active HUD/CharacterCanvas/SprintBtn/ADText
release HUD/CharacterCanvas/SprintBtn
press HUD/CharacterCanvas/BallThrowBtn
wait-until event Dog_Collect_Ball 10s
press HUD/CharacterCanvas/GunBtn
press HUD/CharacterCanvas/GunPanel/Gun0
wait 1s
expect active HUD/CharacterCanvas/ShootingControls
expect inactive HUD/CharacterCanvas/PunchBtn
expect active HUD/CharacterCanvas/GunBtn/GunPicture0
)";

// A gun unlocked by a rewarded ad is still unlocked after the level restarts.
constexpr const char* kUnlockAcrossARestart = R"(
teleport -20 0 -10
wait 1s
press HUD/CharacterCanvas/GunBtn
press HUD/CharacterCanvas/GunPanel/Gun1
wait 8s
expect pref unlockAllGuns1 int 5
press HUD/CharacterCanvas/Pause
press HUD/PauseCanvas/FootPause/Restart
wait-until scene FakeLoading 5s
wait-until scene GamePlay 20s
wait 2s
teleport -20 0 -10
wait 1s
press HUD/CharacterCanvas/GunBtn
expect inactive HUD/CharacterCanvas/GunPanel/Gun1/Lock
expect active HUD/CharacterCanvas/GunPanel/Gun2/Lock
press HUD/CharacterCanvas/GunPanel/Gun1
wait 5s
expect ads rewarded 1
expect active HUD/CharacterCanvas/ShootingControls/FireBtn
)";

TEST(CharacterPlayTest, PunchSprintBallAndGunAsAPlayerMeetsThem) {
  std::string output;
  EXPECT_EQ(playInGameplay(kAbilities, "abilities.play", output), 0) << output;
}

TEST(CharacterPlayTest, AGunUnlockedByARewardedAdStaysUnlockedAfterARestart) {
  std::string output;
  EXPECT_EQ(playInGameplay(kUnlockAcrossARestart, "unlock.play", output), 0) << output;
}

}  // namespace
}  // namespace cd
