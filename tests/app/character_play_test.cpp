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

// On foot the stick walks: forward and sideways as the camera looks (along z and x here, while the
// character was set facing x), both at once goes diagonally, letting go stops it; the stick is gone
// while the car HUD is up.
constexpr const char* kWalking = R"(
wait 1s
expect active HUD/CharacterCanvas/Joystick
press HUD/CharacterCanvas/carDoorBtn
expect inactive HUD/CharacterCanvas/Joystick
press HUD/CarCanvas/carDoorBtn2
wait-until active Character 2s
teleport -20 0 -10 90
wait 0.5s
drive throttle 1
wait 3s
expect near player -20 0 1.5 2
drive throttle 0 steer 1
wait 2s
expect near player -12.5 0 1.5 2
drive steer 0
wait 1s
expect near player -12.5 0 1.5 2
teleport -20 0 -10
drive throttle -1 steer -1
wait 2s
expect near player -25.5 0 -15.5 2
drive throttle 0 steer 0
wait 0.5s
expect far player -20 0 -10 5
)";

// A finger on the walking stick has no nitro, handbrake or brake: each is refused by name and the
// walk goes on as it was.
constexpr const char* kWalkingRefusals = R"(
teleport -20 0 -10
wait 0.5s
drive throttle 1
drive throttle 1 nitro on
drive handbrake 0
drive brake 1
wait 2s
expect far player -20 0 -10 5
)";

// The punch lands: half a second into the clip its impact shows at the fist. The punch after it
// brings an ad, and from that ad's request on the button takes no tap until the punch is over;
// the tap refused there is not a punch, so the one after the ad punch is plain again.
constexpr const char* kPunchImpactAndAdWait = R"(
teleport -20 0 -10
wait 0.5s
press HUD/CharacterCanvas/PunchBtn
wait 0.55s
expect active PunchImpact
wait 2.5s
press HUD/CharacterCanvas/PunchBtn
wait 0.5s
press HUD/CharacterCanvas/PunchBtn
wait 8s
mark
press HUD/CharacterCanvas/PunchBtn
wait 3s
expect ads interstitial 0
expect active HUD/CharacterCanvas/PunchBtn/AdText
)";

TEST(CharacterPlayTest, TheWalkingStickWalksTheCharacterAsTheCameraLooks) {
  std::string output;
  EXPECT_EQ(playInGameplay(kWalking, "walking.play", output), 0) << output;
}

TEST(CharacterPlayTest, DriveInputsAWalkerHasNotAreRefusedByName) {
  std::string output;
  EXPECT_EQ(playInGameplay(kWalkingRefusals, "refusals.play", output), 1) << output;
  for (const char* line : {"refusals.play:5: expected throttle or steer on foot, found nitro",
                           "refusals.play:6: expected throttle or steer on foot, found handbrake",
                           "refusals.play:7: expected throttle or steer on foot, found brake"})
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  EXPECT_EQ(output.find("walking.play"), std::string::npos);
  EXPECT_EQ(output.find("expected player"), std::string::npos) << output;
}

TEST(CharacterPlayTest, PunchSprintBallAndGunAsAPlayerMeetsThem) {
  std::string output;
  EXPECT_EQ(playInGameplay(kAbilities, "abilities.play", output), 0) << output;
}

TEST(CharacterPlayTest, APunchLandsAndTheButtonWaitsOutTheAdPunch) {
  std::string output;
  EXPECT_EQ(playInGameplay(kPunchImpactAndAdWait, "punch.play", output), 1) << output;
  // The one tap refused, in the ad's second, and nothing else amiss.
  const std::string refused =
      "punch.play:10: expected a button a player can press at HUD/CharacterCanvas/PunchBtn, found it not interactable";
  std::size_t at = output.find(refused);
  EXPECT_NE(at, std::string::npos) << output;
  EXPECT_EQ(output.find("punch.play:"), at) << output;
  EXPECT_EQ(output.find("punch.play:", at + 1), std::string::npos) << output;
}

TEST(CharacterPlayTest, AGunUnlockedByARewardedAdStaysUnlockedAfterARestart) {
  std::string output;
  EXPECT_EQ(playInGameplay(kUnlockAcrossARestart, "unlock.play", output), 0) << output;
}

}  // namespace
}  // namespace cd
