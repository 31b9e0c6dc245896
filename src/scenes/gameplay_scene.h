// The gameplay scene: a small open-world city, the player's cars, the parked vehicles, the four
// rigs of the ways of moving, their HUDs and the traffic, wired to the gameplay controller.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/world.h"

namespace cd {

class MissionManager;
class gameManager;

// Where things stand, for tests and for scripts (teleport targets).
namespace gameplay_layout {
inline constexpr float kGroundHalfSize = 300;             // the ground spans -300..300 in x and z
inline constexpr Vector3 kSpawnPoint{0, 1.2f, 0};        // the player's car
inline constexpr Vector3 kParkedCar{12, 1.0f, 20};      // tagged "StatitcCars"
inline constexpr Vector3 kParkedBike{-12, 0.8f, 20};    // tagged "HeavyBike"
inline constexpr Vector3 kParkedHelicopter{30, 1.3f, -30};
inline constexpr Vector3 kRamp{0, 0, 80};               // foot of the ramp, facing +z
inline constexpr Vector3 kWater{-120, 0, -120};         // centre of the lake
inline constexpr Vector3 kTeleporter{-45, 1.5f, -70};    // the respawn volume
inline constexpr Vector3 kRespawnPoint{-15, 1.2f, -100};  // where it sends the vehicle, facing +z
inline constexpr Vector3 kMagneticPad{-15, 0, -70};      // the magnetic surface and its crate
inline constexpr Vector3 kHuntingZone{-5, 0, -140};     // the zone that offers hunting mode
}  // namespace gameplay_layout

// The challenges' start volumes and traps, on the east side (x 60..290, z -290..190).
namespace challenge_layout {
inline constexpr Vector3 kDriftStart1{110, 2, -20};
inline constexpr Vector3 kDriftStart2{110, 2, -60};
inline constexpr Vector3 kStuntStart1{110, 2, 20};
inline constexpr Vector3 kStuntStart2{110, 2, 60};
inline constexpr Vector3 kMegaEntrance1{110, 2, 100};
inline constexpr Vector3 kMegaEntrance2{110, 2, 140};
inline constexpr Vector3 kJumpRamp{200, 0, 100};  // foot of an open-world kicker, facing +z
inline constexpr Vector3 kCarTrap{200, 2, 175};  // the gate faces +z, past the kicker's landing
inline constexpr Vector3 kBikeTrap{260, 2, 150};
inline constexpr int kCarTrapSpeed = 120;
inline constexpr int kBikeTrapSpeed = 80;
inline constexpr std::array<Vector3, 5> kGoldPieces{{
    {130, 1.5f, 130}, {240, 1.5f, 110}, {285, 1.5f, -20}, {160, 1.5f, -200}, {100, 1.5f, -250}}};
}  // namespace challenge_layout

// The pieces a feature adds its content to. Each section of the scene fills its part, so a new
// course or panel is a few lines in `buildGamePlay`.
struct GameplaySceneParts {
  World& world;
  gameManager& manager;
  SceneObject& city;            // static scenery
  SceneObject& hud;             // root of every canvas
  SceneObject& characterCanvas;  // the on-foot HUD
  SceneObject& carCanvas;       // torq_Canvas
  SceneObject& bikeCanvas;
  SceneObject& helicopterCanvas;
};

// The pause panels, the HUDs' pause buttons and the mega-ramp result panel (gameplay_pause.cpp).
void buildPausePanels(GameplaySceneParts& parts);

// The walking character's abilities, guns, dog, the pedestrians and the movers of the west side
// (gameplay_character.cpp).
void buildCharacterAbilities(GameplaySceneParts& parts);

// The challenges, their panels and labels, and the story missions (gameplay_challenges.cpp).
void buildChallenges(GameplaySceneParts& parts);

// The four story missions' stages, enemies, cut-scenes, captions and objective lines, on the west
// side, into the mission manager's list (gameplay_story.cpp).
void buildStoryLevels(GameplaySceneParts& parts, MissionManager& missions, SceneObject& missionsCanvas);

// The hunting zone, its pinatas and cacti, and its invitation, run and complete panels
// (gameplay_hunting.cpp).
void buildHuntingZone(GameplaySceneParts& parts);

// Pooled props around the player, the memory tiers and draw distances, and the checkpoint marker
// (gameplay_population.cpp).
void buildPopulation(GameplaySceneParts& parts);

// The cars of the scene, in the order car selection shows them.
struct CarModel {
  std::string name;
  float mass;
  float maxTorque;
  float maxSpeed;
};
const std::vector<CarModel>& playerCarModels();

// The vehicle systems: the driving HUD with damage, fuel, nitro, reset, ramp and spring jump; the
// summon panel; the teleporter and the magnetic surface (gameplay_vehicles.cpp).
void buildVehicleSystems(GameplaySceneParts& parts);
// What every player vehicle carries: health and a fuel tank kept under `carID`, and on a car the
// nitro add-on.
void equipPlayerVehicle(SceneObject& vehicle, const std::string& carID);

void buildGamePlay(World& world);

}  // namespace cd
