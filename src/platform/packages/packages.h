// The stand-ins for the vendor packages the game calls that need no physics: tweening, camera
// effects, the minimap, the navigation-marker HUD and the engine sound.
#pragma once

#include "platform/operations.h"

namespace cd {

// Registers every operation of these packages that scenes, buttons and scripts may call by name.
void registerPackageOperations(OperationRegistry& registry);

}  // namespace cd
