/*
 * Supplies a play script as fixed text that takes one parked pickup through a crash, a paid
 * repair, nitro and resets, then leaves it to summon a car on foot. The steps share the stored
 * health and coins, the time scale and the car's last controls, so their order matters: the repair
 * needs the wreck, and the summon panel is reached only after getting out.
 */
#include "tour.h"

namespace cd {

// Health is stored as 0.5 before the car is entered, so the crash at 110 km/h is expected to bring
// it to 0. With 999 coins the repair is refused and the panel stays up for a second press; with
// 1000 it leaves 0 coins, health 50 and a time scale back at 1 from 0.1. Pedal values are set
// explicitly between sections, brake on and throttle off, to stop the car.
std::string_view tourVehicles() {
  return R"tour(say "Vehicle systems: every player vehicle carries health and a fuel tank, and every car a nitro"
say "A car that has seen better days: the parked pickup's stored health is low"
set-pref Pickup_Health float 0.5
enter tag:StatitcCars
wait 200ms
press HUD/CharacterCanvas/statitcCarDoorBtn
wait 200ms
expect active HUD/CarCanvas
say "Straight into a building at 110 km/h: the crash wrecks it, the game slows to a tenth and the wrecked panel offers a repair"
teleport 50 1.2 150 0
speed 110
drive throttle 1
wait 2s
expect active HUD/DamageCanvas/WreckedPanel
expect timescale 0.1
expect pref Pickup_Health float 0
say "A coin repair costs 1000 coins: with 999 it is refused, with 1000 the car is back at half health"
set-pref Coins int 999
press HUD/DamageCanvas/WreckedPanel/Coins
expect shown "Not enough coins!"
set-pref Coins int 1000
press HUD/DamageCanvas/WreckedPanel/Coins
expect pref Coins int 0
expect pref Pickup_Health float 50
expect timescale 1
expect inactive HUD/DamageCanvas/WreckedPanel
drive throttle 0 brake 1
wait 2s
say "Nitro with the throttle open: the wind and the blur come on, and linger a second after it ends"
teleport 40 1.2 -40 0
drive brake 0 throttle 1 nitro 1
wait 500ms
expect active TorqCamera/WindEffect
drive nitro 0 throttle 0 brake 1
wait 1.5s
expect inactive TorqCamera/WindEffect
dump HUD/CarCanvas/Dashboard
say "The reset puts the car 3 m up on its wheels, three times; then an interstitial restores the allowance"
press HUD/CarCanvas/ResetBtn
wait 2s
press HUD/CarCanvas/ResetBtn
wait 2s
press HUD/CarCanvas/ResetBtn
dump HUD/CarCanvas/ResetBtn
wait 2s
press HUD/CarCanvas/ResetBtn
expect pref adShowMore int 5
dump HUD/CarCanvas/ResetBtn
wait 5s
say "On foot, the summon panel sets a parked car down on the ground ten metres ahead"
press HUD/CarCanvas/carDoorBtn2
wait 1.5s
expect active Character
teleport 40 0 -20 0
press HUD/CharacterCanvas/SummonBtn
press HUD/CharacterCanvas/SummonPanel/Car0
expect event SpawnCar_Button_Pressed
expect inactive HUD/CharacterCanvas/SummonPanel
wait 5s
expect timescale 1
)tour";
}

}  // namespace cd
