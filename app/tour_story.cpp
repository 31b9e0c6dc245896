/*
 * Supplies one stretch of a play script as fixed text, which runs from top to bottom with each
 * step relying on the state left by those before it. It tries the walker's buttons between two
 * rings of the story call: the first is declined, the second accepted, and the rest plays the
 * mission that this starts. Progress is checked through shown captions, active objects, events,
 * the time scale and, at the end, the stored mission number.
 */
#include "tour.h"

namespace cd {

// The view points into a string literal, so it stays valid for the whole run and nobody frees it.
// Declining comes first because accepting starts the mission; the time scale must read 0.2 while
// the call rings and 1 once it is declined. Each hold needs its release: the fire button stays
// down until Level_Completed0 arrives, with 30 s allowed, and is let go before the mission number
// is expected to be 1.
std::string_view tourStory() {
  return R"tour(say "The west side: the walker's abilities, the dog, the pedestrians, and the first story mission"
teleport -90 0.1 10 90
say "The story call rings on its own after a while on the streets, and the world slows while it rings; declined, it rings again a while later"
wait-until shown "Incoming call" 80s
expect timescale 0.2
press HUD/MissionsCanvas/Call/Decline
expect timescale 1
expect event Level_Declined0 1
wait 4.5s
say "The punch button: every second punch comes after an interstitial"
press HUD/CharacterCanvas/PunchBtn
wait 3s
expect active HUD/CharacterCanvas/PunchBtn/AdText
say "Held down, the sprint runs along the camera's heading and drains the stamina bar"
hold HUD/CharacterCanvas/SprintBtn
wait 1s
expect active Character/Wind
release HUD/CharacterCanvas/SprintBtn
expect inactive Character/Wind
say "The ball: the dog runs for it and brings it back"
press HUD/CharacterCanvas/BallThrowBtn
wait-until event Dog_Collect_Ball 10s
say "Pedestrians walk the west side's pavements, eight at most"
dump Pedestrians
say "The call again, at the same slow pace: accepted, it starts the first story mission"
wait-until shown "Incoming call" 80s
expect timescale 0.2
press HUD/MissionsCanvas/Call/Accept
expect event Level_Started0 1
wait 4.5s
wait-until shown "Meet Rocco at the corner" 5s
say "Rocco waits at the corner: a cut-scene, which a player may skip"
enter Level1
wait 1.2s
expect active HUD/MissionsCanvas/Cutscene1
press HUD/MissionsCanvas/Cutscene1/Skip
wait-until shown "Walk to the ATM" 5s
say "The ATM: hacking captions, then the gang"
enter Level1_Part2
wait-until shown "Initiating hack..." 2s
wait-until shown "Transfer complete." 12s
wait-until shown "Deal with the gang" 15s
say "The pistol from the gun panel; the fire button held aims at the nearest gang member in sight"
press HUD/CharacterCanvas/GunBtn
press HUD/CharacterCanvas/GunPanel/Gun0
wait 4.5s
hold HUD/CharacterCanvas/ShootingControls/FireBtn
wait-until event Level_Completed0 30s
release HUD/CharacterCanvas/ShootingControls/FireBtn
expect pref mission int 1
say "Mission complete: 500 coins, and the next call will offer the second mission"
press HUD/MissionsCanvas/Complete/Next
press HUD/CharacterCanvas/ShootingControls/PutAwayBtn
wait 4.5s
expect timescale 1
)tour";
}

}  // namespace cd
