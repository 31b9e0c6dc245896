// The game as a run sees it: every scene of the build list, the operations that buttons and
// scripts may call, and the settings a run passes in.
#pragma once

#include <string>

#include "platform/operations.h"

namespace cd {

class World;

struct GameSettings {
  int memoryMb = 6144;
  bool offline = false;
  std::string appVersion;
};

// Every component class's operations, built once; shared read-only by all worlds.
const OperationRegistry& gameOperations();

// Registers the build list and the hand-over of the start-up scenes in `world`.
void installGame(World& world, const GameSettings& settings);

}  // namespace cd
