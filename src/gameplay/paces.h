// What sets the game's pace while it is open, each at its own: the world's pace runs the game at the
// slowest of what is open (a pause panel over everything), at 1 when nothing is, and closing one
// returns to the pace of what stays open.
#pragma once

#include "platform/pace.h"

namespace cd::paces {

inline constexpr PaceHold pausePanel{"pause panel", 0.f};
inline constexpr PaceHold wreckedPanel{"wrecked-vehicle panel", 0.1f};
inline constexpr PaceHold outOfFuelPanel{"out-of-fuel panel", 0.1f};
inline constexpr PaceHold respawnPanel{"respawn panel", 0.1f};
inline constexpr PaceHold fullScreenMap{"full-screen map", 0.1f};
inline constexpr PaceHold storyCall{"story call", 0.2f};
inline constexpr PaceHold speedTrapSuccess{"speed-trap success panel", 0.2f};
inline constexpr PaceHold stuntOffer{"stunt-course offer", 0.3f};
inline constexpr PaceHold huntingInvitation{"hunting invitation", 0.5f};

}  // namespace cd::paces
