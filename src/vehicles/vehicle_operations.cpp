/*
 * Fills the operation registry with the vehicle components' callable methods, each under a text
 * name and its component type. The names are plain strings, so renaming a C++ method does not
 * change the name callers use. It only records bindings; the work happens when an operation is
 * called.
 */
#include "platform/operations.h"
#include "vehicles/damage.h"
#include "vehicles/fuel.h"
#include "vehicles/launch_abilities.h"
#include "vehicles/nitro.h"
#include "vehicles/summoning.h"
#include "vehicles/vehicle_common.h"
#include "vehicles/vehicle_hud.h"

namespace cd {

// The type is given with each name because names repeat: ShowWarning is added for both
// NewCarSpawnerManager and JumpPlatformManager.
void registerVehicleOperations(OperationRegistry& ops) {
  ops.add<DamgerOnMyCar>("ApplyDamage", &DamgerOnMyCar::ApplyDamage);
  ops.add<DamgerOnMyCar>("RepairDamage", &DamgerOnMyCar::RepairDamage);
  ops.add<DamageSystem>("RepairWithCoins", &DamageSystem::RepairWithCoins);
  ops.add<DamageSystem>("RepairWithAd", &DamageSystem::RepairWithAd);
  ops.add<DestrOnNoHealth>("DestryMe", &DestrOnNoHealth::DestryMe);
  ops.add<DestrOnNoHealth>("ActivateMe", &DestrOnNoHealth::ActivateMe);

  ops.add<FuelTank>("ConsumeFuel", &FuelTank::ConsumeFuel);
  ops.add<FuelTank>("RefillFuel", &FuelTank::RefillFuel);
  ops.add<FuelSystem>("RefillFuelWithCoins", &FuelSystem::RefillFuelWithCoins);
  ops.add<FuelSystem>("RefillFuelWithAd", &FuelSystem::RefillFuelWithAd);

  // Reload only clears nosInUse; it adds nothing to the tank, and checkNosAttributes decides the
  // flag again on the next frame if the car has an engine.
  ops.add<Torq_Nos>("Reload", &Torq_Nos::Reload);

  ops.add<Torq_UIManager>("ResetCarPosition", &Torq_UIManager::ResetCarPosition);
  ops.add<MotorbikeReset>("ResetBikePosition", &MotorbikeReset::ResetBikePosition);
  ops.add<TeleporterUIManager>("OnRespawnButtonClicked", &TeleporterUIManager::OnRespawnButtonClicked);
  ops.add<TeleporterUIManager>("HideRespawnUI", &TeleporterUIManager::HideRespawnUI);
  // Calling this directly skips the big banner hiding that OnRespawnButtonClicked does first.
  ops.add<Torq_Teleporter>("OnRespawn", &Torq_Teleporter::OnRespawn);

  // Bindings may take arguments: this one takes the car's index, and ShowWarning below takes the
  // message.
  ops.add<NewCarSpawnerManager>("SpawnCarPrefab", &NewCarSpawnerManager::SpawnCarPrefab);
  ops.add<NewCarSpawnerManager>("SpawnBike", &NewCarSpawnerManager::SpawnBike);
  ops.add<NewCarSpawnerManager>("SpawnHelicopter", &NewCarSpawnerManager::SpawnHelicopter);
  ops.add<NewCarSpawnerManager>("adShowBike", &NewCarSpawnerManager::adShowBike);
  ops.add<NewCarSpawnerManager>("adShowHelicopter", &NewCarSpawnerManager::adShowHelicopter);
  ops.add<NewCarSpawnerManager>("DisableCarPanel", &NewCarSpawnerManager::DisableCarPanel);
  ops.add<NewCarSpawnerManager>("ShowWarning", &NewCarSpawnerManager::ShowWarning);
  ops.add<randomCarSpawn>("watchVideo", &randomCarSpawn::watchVideo);
  // Spawns at once, while watchVideo reaches the same method only through the rewarded request's
  // callback.
  ops.add<randomCarSpawn>("carSpawn", &randomCarSpawn::carSpawn);

  ops.add<JumpPlatformManager>("ActivateJumpPlatform", &JumpPlatformManager::ActivateJumpPlatform);
  ops.add<JumpPlatformManager>("HideWarning", &JumpPlatformManager::HideWarning);
  ops.add<JumpPlatformManager>("EnableJumpButton", &JumpPlatformManager::EnableJumpButton);
  ops.add<JumpPlatformManager>("ShowWarning", &JumpPlatformManager::ShowWarning);
  ops.add<SpringJumper>("SpringJumpOnCar", &SpringJumper::SpringJumpOnCar);
  ops.add<SpringJumper>("ResetJumpCount", &SpringJumper::ResetJumpCount);
  ops.add<BackFlip>("StartBackflip", &BackFlip::StartBackflip);
  ops.add<BackFlip>("EndBackflip", &BackFlip::EndBackflip);
}

}  // namespace cd
