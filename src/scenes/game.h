// The game as a run sees it: every scene of the build list, the operations that buttons and
// scripts may call, and the settings a run passes in.
#pragma once

#include <string>

#include "platform/operations.h"
#include "platform/sdk/settings.h"

namespace cd {

class World;

struct GameSettings {
  int memoryMb = 6144;
  bool offline = false;
  std::string appVersion;
  sdk::AdsSettings ads;            // how the simulated ad networks and the consent SDK behave
  sdk::RemoteConfigSettings remote;  // what the remote configuration fetch returns, and how it ends
};

// Every component class's operations, built once; shared read-only by all worlds.
const OperationRegistry& gameOperations();

// Registers the build list and the hand-over of the start-up scenes in `world`, and sets up the
// simulated SDKs from `settings`.
void installGame(World& world, const GameSettings& settings);

}  // namespace cd
