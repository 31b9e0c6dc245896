/*
 * Checks the random generator in two ways: exact words for a fixed seed, and bounds and averages
 * over many draws for the ranges and shapes built on it. Seeds are fixed, so a statistical check
 * gives the same result on every run and fails only when the algorithm changes.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace cd {
namespace {

TEST(Random, SameSeedSameSequenceOtherSeedOtherSequence) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    uint64_t x = a.next();
    EXPECT_EQ(x, b.next());
    // One differing draw in the thousand is enough; single equal words would be no error.
    differs |= x != c.next();
  }
  EXPECT_TRUE(differs);
}

TEST(Random, KnownFirstDrawsPinTheAlgorithm) {
  // xoshiro256** seeded by splitmix64 from 0: these words must never change, or recorded runs would.
  Random r(0);
  EXPECT_EQ(r.next(), 0x99EC5F36CB75F2B4ull);
  EXPECT_EQ(r.next(), 0xBF6E1F784956452Aull);
}

TEST(Random, IntRangeStaysInBoundsAndHitsBoth) {
  Random r(7);
  bool sawMin = false, sawMax = false;
  for (int i = 0; i < 10000; ++i) {
    // The upper bound is exclusive for integers, so the largest value to expect from (-3, 4) is 3.
    int v = r.range(-3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LT(v, 4);
    sawMin |= v == -3;
    sawMax |= v == 3;
  }
  EXPECT_TRUE(sawMin && sawMax);
  // An empty or reversed integer range returns the first argument.
  EXPECT_EQ(r.range(5, 5), 5);
  EXPECT_EQ(r.range(5, 2), 5);
  // The full span must not overflow.
  for (int i = 0; i < 100; ++i) (void)r.range(INT32_MIN, INT32_MAX);
}

TEST(Random, IntRangeIsRoughlyUniform) {
  Random r(123);
  std::array<int, 10> counts{};
  const int n = 100000;
  for (int i = 0; i < n; ++i) ++counts[r.range(0, 10)];
  for (int c : counts) {
    // About 10000 draws per bucket are expected. The 5% band is 500 either way, more than five
    // standard deviations of roughly 95.
    EXPECT_GT(c, n / 10 * 0.95);
    EXPECT_LT(c, n / 10 * 1.05);
  }
}

TEST(Random, FloatRangesAndValue) {
  Random r(9);
  double sum = 0;
  for (int i = 0; i < 20000; ++i) {
    float v = r.value();
    ASSERT_GE(v, 0.f);
    ASSERT_LE(v, 1.f);
    sum += v;
    // Float arguments pick the float overload, where both ends are allowed.
    float f = r.range(-2.5f, 7.5f);
    ASSERT_GE(f, -2.5f);
    ASSERT_LE(f, 7.5f);
    float g = r.range(3.f, 1.f);  // bounds in either order
    ASSERT_GE(g, 1.f);
    ASSERT_LE(g, 3.f);
  }
  EXPECT_NEAR(sum / 20000, 0.5, 0.01);
  EXPECT_EQ(r.range(2.f, 2.f), 2.f);
}

TEST(Random, SpheresAndCircle) {
  Random r(5);
  Vector3 meanInside, meanOn;
  double meanRadius = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    Vector3 in = r.insideUnitSphere();
    ASSERT_LE(in.sqrMagnitude(), 1.f);
    Vector3 on = r.onUnitSphere();
    ASSERT_NEAR(on.magnitude(), 1.f, 1e-5f);
    Vector2 c = r.insideUnitCircle();
    ASSERT_LE(c.x * c.x + c.y * c.y, 1.f);
    meanInside += in;
    meanOn += on;
    meanRadius += in.magnitude();
  }
  // Centred, and filling the ball rather than hugging the centre (mean radius of a uniform ball is 3/4).
  EXPECT_LT((meanInside / n).magnitude(), 0.02f);
  // Looser than the limit for the ball, because points on the surface lie further out and their
  // mean scatters more.
  EXPECT_LT((meanOn / n).magnitude(), 0.03f);
  EXPECT_NEAR(meanRadius / n, 0.75, 0.01);
}

}  // namespace
}  // namespace cd
