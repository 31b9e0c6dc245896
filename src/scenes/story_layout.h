// Where the west side's content stands (x -290..-60, z -60..190): the pedestrians' district, the
// boost zone, the movers and the story missions' meeting points. For scripts and tests.
#pragma once

#include "platform/math.h"

namespace cd::story_layout {

inline constexpr Vector3 kDistrictCentre{-175, 0, 65};
inline constexpr Vector3 kDistrictSize{230, 60, 250};
inline constexpr Vector3 kBoostZone{-75, 1.5f, 30};  // across the west road, which runs along z
inline constexpr Vector3 kCartA{-150, 0.6f, 150};
inline constexpr Vector3 kCartB{-150, 0.6f, 175};
inline constexpr Vector3 kWatchman{-120, 0, 160};

// Where each story mission awaits the player (the centres of the stages' volumes).
inline constexpr Vector3 kMission1Corner{-100, 1, 20};
inline constexpr Vector3 kMission1ATM{-130, 1, 45};
inline constexpr Vector3 kMission2Warehouse{-160, 1, -20};
inline constexpr Vector3 kMission3Docks{-200, 1, 20};
inline constexpr Vector3 kMission3Yard{-235, 1, 70};
inline constexpr Vector3 kMission3Hideout{-255, 1, 120};
inline constexpr Vector3 kMission4CarPark{-200, 1, 150};
inline constexpr Vector3 kMission4Target{-212, 0.7f, 168};

}  // namespace cd::story_layout
