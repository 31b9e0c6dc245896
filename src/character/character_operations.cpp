/*
 * Passes one registry through the abilities, the dog and the weapons in turn, so a single call
 * registers all their operations.
 */
#include "character/character_operations.h"

#include "character/abilities.h"
#include "character/dog_controller.h"
#include "character/weapons.h"
#include "platform/operations.h"

namespace cd {

void registerCharacterOperations(OperationRegistry& ops) {
  SuperPunch::registerOperations(ops);
  FastRun::registerOperations(ops);
  dogController::registerOperations(ops);
  registerWeaponOperations(ops);
}

}  // namespace cd
