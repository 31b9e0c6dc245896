// The tour's section on jumps, speed traps and a drift course, in the gameplay scene's east side.
#include "tour.h"

namespace cd {

// The player must start on foot with the car's door button showing, since the first press gets
// into the car. The run-up at 90 km/h feeds the kicker: the Air label has to come and go before
// the SpeedCheck panel is awaited, because the trap lies past the landing. Braking there leaves
// the brake on, so the drift part releases it before opening the throttle. The driftMode
// preference reads 1 during the course and 0 after it. The section ends on foot, at normal time
// scale.
std::string_view tourChallengesSection() {
  return R"tour(say "Jumps pay 5 coins a second in the air above 10 km/h, on landing; the label goes 1.5 s later"
expect active HUD/CharacterCanvas/carDoorBtn
press HUD/CharacterCanvas/carDoorBtn
teleport 200 1.2 70 0
speed 90
drive throttle 1
wait-until active HUD/CarCanvas/Air 5s
wait-until inactive HUD/CarCanvas/Air 8s
say "The speed trap past the kicker's landing measures the car: it takes 120 km/h"
wait-until active HUD/ChallengeCanvas/SpeedCheck 5s
dump HUD/ChallengeCanvas/SpeedCheck
drive throttle 0 brake 1
wait 2s
say "A drift course: the offer counts down six seconds, the course loads, the count runs, then drift against the clock"
teleport 96 1.2 -20 90
drive brake 0 throttle 0.5
wait-until shown "Harbour Drift" 5s
drive throttle 0
expect shown "6 seconds"
wait-until shown "Loading challenge" 8s
expect near player 140 1 -40 2
expect pref driftMode int 1
wait-until shown "05:00" 6s
wait-until active HUD/CarCanvas/Skip 10s
drive throttle 1
say "Drifts pay 3 coins a second as they end; the end volume shows the course's totals"
wait-until shown "Challenge Complete" 30s
drive throttle 0 brake 1
expect event DriftLevel_Completed
expect pref driftMode int 0
dump HUD/ChallengeCanvas/LevelComplete/Drift
press HUD/ChallengeCanvas/LevelComplete/Continue
wait 5s
say "Back to the plaza, and out of the car"
teleport 0 1.2 -8 0
drive brake 1
wait 1s
press HUD/CarCanvas/carDoorBtn2
wait-until active Character 2s
wait-until active HUD/CharacterCanvas/carDoorBtn 2s
expect timescale 1
)tour";
}

}  // namespace cd
