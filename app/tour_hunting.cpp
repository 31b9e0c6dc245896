// The tour's hunting run: into the car, down to the hunting zone, and ten pinatas in under a minute.
#include "tour.h"

namespace cd {

// The invitation halves the time scale, and pressing Yes must bring it back to 1 before the
// 60-second run goes on. The wait for "600" marks six pinatas smashed in the west lane; the car
// then stops and moves to the east lane for the remaining four, 6 + 4 = 10. The brake is released
// before each new start. One interstitial is owed here but the check expects 3, so it depends on
// the ads played before this section.
std::string_view tourHunting() {
  return R"tour(say "Hunting mode: into the car, and south to the hunting zone under its checkpoint marker"
enter tag:CharacterDetection
wait-until active HUD/CharacterCanvas/carDoorBtn 2s
press HUD/CharacterCanvas/carDoorBtn
teleport -5 1.2 -125 180
wait 300ms
drive throttle 0.3
wait-until active HUD/HuntingCanvas/Invitation 10s
drive throttle 0 brake 1
say "The zone invites the player at half speed; the answer bar runs five real seconds"
expect timescale 0.5
wait-until shown "YOU'VE BEEN INVITED TO JOIN HUNTING MODE!" 4s
press HUD/HuntingCanvas/Invitation/Yes
say "Accepted: sixty seconds to smash ten pinatas and miss the cacti"
expect timescale 1
expect shown "Time Remaining: 60s"
wait 4s
teleport -30 1.2 -150 180
wait 300ms
drive throttle 0.6 brake 0
wait-until shown "600" 15s
say "Six down the west lane; the east lane's fourth pinata is the tenth"
drive throttle 0 brake 1
wait 2s
teleport 20 1.2 -150 180
wait 300ms
drive throttle 0.6 brake 0
wait-until active HUD/HuntingCanvas/Complete 15s
expect shown "HUNTING COMPLETE!"
drive throttle 0 brake 1
wait 3s
drive brake 0
press HUD/HuntingCanvas/Complete/Continue
expect log "Exited hunting mode."
expect inactive HUD/HuntingCanvas/Run
say "Leaving the run owes an interstitial; once it has closed, out of the car again, on foot"
wait 4.5s
expect ads interstitial 3
wait-until active HUD/CarCanvas/carDoorBtn2 3s
press HUD/CarCanvas/carDoorBtn2
wait-until active Character 2s
wait-until active HUD/CharacterCanvas/carDoorBtn 2s
expect timescale 1
)tour";
}

}  // namespace cd
