// The run's seeded random source: xoshiro256** seeded through splitmix64, with our own mappings to
// ranges (no std:: distributions), so a seed gives the same draws on every compiler and platform.
#pragma once

#include <array>
#include <cstdint>

#include "platform/math.h"

namespace cd {

class Random {
 public:
  explicit Random(uint64_t seed = 1);

  // Next raw 64 bits.
  uint64_t next();

  // Uniform in [minInclusive, maxExclusive); minInclusive when maxExclusive <= minInclusive.
  int range(int minInclusive, int maxExclusive);
  // Uniform in [minInclusive, maxInclusive] (either order of the bounds).
  float range(float minInclusive, float maxInclusive);
  // Uniform in [0, 1], both ends included.
  float value();

  // Uniform in the ball / on the sphere / in the disc of radius 1.
  Vector3 insideUnitSphere();
  Vector3 onUnitSphere();
  Vector2 insideUnitCircle();

 private:
  // Uniform in [0, bound) without modulo bias; bound > 0.
  uint64_t below(uint64_t bound);
  // Uniform in [-1, 1] with 24 bits of resolution, the float grid value() uses.
  float signedUnit();

  std::array<uint64_t, 4> s_;
};

}  // namespace cd
