// For tests of the game: playing on through a full-screen ad, which holds the game while it is open.
#pragma once

#include "platform/sdk/ads.h"
#include "platform/world.h"

namespace cd::testing {

// Plays frames until a full-screen ad has opened (the one just asked for, after its loading panel)
// and the last one open has closed again; at most ten seconds each way.
inline void playThroughFullScreenAd(World& world) {
  const auto& ads = world.service<sdk::AdSimulation>();
  for (int f = 0; f < 10 * world.fps() && ads.fullScreenOpen() == 0; ++f) world.frame();
  for (int f = 0; f < 10 * world.fps() && ads.fullScreenOpen() > 0; ++f) world.frame();
}

}  // namespace cd::testing
