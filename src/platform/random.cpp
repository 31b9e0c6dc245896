#include "platform/random.h"

namespace cd {

namespace {

uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

constexpr uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// 2^24 - 1: value() divides 24 random bits by this so that both 0 and 1 can come out, and every
// value is exact in a float.
constexpr float kUnitSteps = 16777215.f;

}  // namespace

Random::Random(uint64_t seed) {
  // splitmix64 never yields four zero words, so the xoshiro state is never stuck at zero.
  for (auto& w : s_) w = splitmix64(seed);
}

uint64_t Random::next() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

uint64_t Random::below(uint64_t bound) {
  // Reject the top partial block so every residue is equally likely.
  const uint64_t limit = ~uint64_t{0} - (~uint64_t{0} % bound);
  uint64_t x;
  do {
    x = next();
  } while (x >= limit);
  return x % bound;
}

int Random::range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  const uint64_t span = static_cast<uint64_t>(int64_t{maxExclusive} - int64_t{minInclusive});
  return static_cast<int>(int64_t{minInclusive} + static_cast<int64_t>(below(span)));
}

float Random::value() { return static_cast<float>(next() >> 40) / kUnitSteps; }

float Random::range(float minInclusive, float maxInclusive) {
  const float t = value();
  // Endpoints exactly, rather than whatever rounding of the blend gives.
  if (t == 0.f) return minInclusive;
  if (t == 1.f) return maxInclusive;
  return minInclusive + (maxInclusive - minInclusive) * t;
}

float Random::signedUnit() { return static_cast<float>(next() >> 40) / kUnitSteps * 2.f - 1.f; }

Vector3 Random::insideUnitSphere() {
  for (;;) {
    Vector3 p{signedUnit(), signedUnit(), signedUnit()};
    if (p.sqrMagnitude() <= 1.f) return p;
  }
}

Vector3 Random::onUnitSphere() {
  for (;;) {
    Vector3 p = insideUnitSphere();
    // Too close to the centre the direction is ill-defined after rounding.
    if (p.sqrMagnitude() > 1e-6f) return p.normalized();
  }
}

Vector2 Random::insideUnitCircle() {
  for (;;) {
    Vector2 p{signedUnit(), signedUnit()};
    if (p.x * p.x + p.y * p.y <= 1.f) return p;
  }
}

}  // namespace cd
