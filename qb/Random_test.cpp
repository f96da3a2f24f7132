// Tests of the Park-Miller generator and its derived draws.
#include "qb/Random.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(Random, SequenceFromStateOne) {
  RandomSetState(1);
  EXPECT_DOUBLE_EQ(RandomUnit(), 16807.0 / 2147483648.0);
  EXPECT_NEAR(16807.0 / 2147483648.0, 7.826369e-06, 1e-12);
  EXPECT_EQ(RandomState(), 16807u);
  RandomSetState(1);
  const double t = RandomUnitTriangular();
  EXPECT_EQ(RandomState(), 282475249u);
  EXPECT_DOUBLE_EQ(t, (16807.0 + 282475249.0) / 4294967296.0);
  // The largest state stays in range and the sum of two large draws stays below 1.
  RandomSetState(2147483646u);
  const double u = RandomUnit();
  EXPECT_GE(u, 0.0);
  EXPECT_LT(u, 1.0);
  EXPECT_EQ(RandomState(), 2147483647u - 16807u);
}

TEST(Random, BipolarAndSteppedDraws) {
  RandomSetState(1);
  EXPECT_DOUBLE_EQ(RandomBipolar(2.0f), 16807.0 / 2147483648.0 * 4.0 - 2.0);
  RandomSetState(99);
  EXPECT_EQ(RandomBipolarStepped(1.0f, 1), 0.0);
  EXPECT_EQ(RandomBipolarStepped(1.0f, 0), 0.0);
  EXPECT_EQ(RandomState(), 99u);  // no draw
  std::map<double, int> seen;
  for (int i = 0; i < 20000; ++i) {
    const double v = RandomBipolarStepped(1.0f, 2);
    ASSERT_TRUE(v == -1.0 || v == 0.0 || v == 1.0) << v;
    ++seen[v];
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_GT(seen[0.0], seen[-1.0]);  // the middle value is the most likely
  EXPECT_GT(seen[0.0], seen[1.0]);
  for (int i = 0; i < 1000; ++i) {
    const double v = RandomBipolar(0.5f);
    ASSERT_GE(v, -0.5);
    ASSERT_LT(v, 0.5);
  }
}

// The state whose next step gives `a`: a times the inverse of 16807 modulo 2^31 - 1.
uint32_t StateBefore(uint32_t a) {
  constexpr uint64_t p = 2147483647u;
  uint64_t inverse = 1, base = 16807, e = p - 2;
  for (; e != 0; e >>= 1, base = base * base % p)
    if ((e & 1) != 0) inverse = inverse * base % p;
  return static_cast<uint32_t>(a * inverse % p);
}

TEST(Random, TriangularSumOfTwoLargeDrawsStaysBelowOne) {
  // Draws above 2^30 each make a + b pass 2^31: the sum is taken without sign and in 64 bits.
  for (uint32_t a : {1u, 1073741824u, 2000000000u, 2147466840u, 2147483646u}) {
    SCOPED_TRACE(a);
    RandomSetState(StateBefore(a));
    const uint32_t b = static_cast<uint32_t>(uint64_t{a} * 16807u % 2147483647u);
    const double t = RandomUnitTriangular();
    EXPECT_EQ(RandomState(), b);
    EXPECT_DOUBLE_EQ(t, (static_cast<double>(a) + b) * 2.3283064365386963e-10);
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 1.0);
  }
}

TEST(Random, SeedingFromTime) {
  EXPECT_EQ(RandomSeedOfTime(1700000000), 1700000000u);
  EXPECT_EQ(RandomSeedOfTime(2147483647), 1u);     // 2038: would stick at 0
  EXPECT_EQ(RandomSeedOfTime(2147483648LL), 1u);   // a 64-bit time past it
  EXPECT_EQ(RandomSeedOfTime(0), 1u);
  RandomSetState(1);
  RandomEnsureSeeded();
  EXPECT_NE(RandomState(), 1u);
  RandomSetState(12345);
  RandomEnsureSeeded();  // seeded already: stays
  EXPECT_EQ(RandomState(), 12345u);
}

}  // namespace
