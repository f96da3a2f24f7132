// The four-lane operation set against the single-lane overloads the bodies also run on: each
// lane of a four-lane result has the bits of the single-lane result, special values included.
#include "kernels/vector/FloatLanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "kernels/bodies/KernelSupport.h"

namespace kernels {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Operand pairs, four lanes at a time.
const float kA[] = {0.0f, -0.0f, 1.0f, -1.0f, kNaN, 2.0f,  kInf,  -kInf, 1e-40f, 3e9f,  -3e9f, 65535.7f, -40000.2f, 2.5f, -2.5f, 7.0f};
// Paired with kA by index, so both arrays need the same length, a multiple of four, because each
// load reads four floats. Zeros of opposite sign and a NaN on either side expose operand order:
// Min(0, -0) has to give -0 and Min(NaN, 1) has to give 1, the second operand both times.
const float kB[] = {-0.0f, 0.0f, kNaN, 1.0f,  1.0f, 2.0f, -kInf,  5.0f,  -2.0f,  0.5f, -0.5f, 1.0f,     -1.0f,     2.5f, 3.0f,  -7.0f};

Float4 Lanes(const float* p) { return Float4::Load(p); }
// Results are compared as bits because float equality would reject two identical NaNs and let -0
// pass for +0.
uint32_t LaneBits(Float4 x, int lane) {
  alignas(16) float f[4];
  _mm_store_ps(f, x.v);
  return FloatBits(f[lane]);
}
// The aligned store needs a 16-byte boundary, hence the alignas on the array.
int32_t LaneInt(Int4 x, int lane) {
  alignas(16) int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), x.i);
  return i[lane];
}
bool LaneSet(Mask4 m, int lane) { return (_mm_movemask_ps(m.m) >> lane) & 1; }

TEST(FloatLanes, EachLaneMatchesTheSingleLaneOperation) {
  for (size_t at = 0; at < std::size(kA); at += 4) {
    const Float4 a = Lanes(kA + at);
    const Float4 b = Lanes(kB + at);
    for (int lane = 0; lane < 4; ++lane) {
      const float x = kA[at + lane];
      const float y = kB[at + lane];
      SCOPED_TRACE(testing::Message() << "a " << x << " b " << y);
      EXPECT_EQ(LaneBits(Min(a, b), lane), FloatBits(Min(x, y)));
      EXPECT_EQ(LaneBits(Max(a, b), lane), FloatBits(Max(x, y)));
      EXPECT_EQ(LaneBits(Abs(a), lane), FloatBits(Abs(x)));
      EXPECT_EQ(LaneBits(FlipSign(a), lane), FloatBits(FlipSign(x)));
      EXPECT_EQ(LaneBits(WithSignOf(a, b), lane), FloatBits(WithSignOf(x, y)));
      EXPECT_EQ(LaneSet(SignBit(a), lane), SignBit(x));
      // A NaN on either side makes a < b false, so Select takes b: 1 for the pair (NaN, 1), NaN
      // for (1, NaN).
      EXPECT_EQ(LaneBits(Select(a < b, a, b), lane), FloatBits(Select(x < y, x, y)));
      EXPECT_EQ(LaneSet(a == b, lane), x == y);
      EXPECT_EQ(LaneSet(a > b, lane), x > y);
      EXPECT_EQ(LaneSet(a <= b, lane), x <= y);
      EXPECT_EQ(LaneSet(a >= b, lane), x >= y);
      EXPECT_EQ(LaneInt(TruncInt(a), lane), TruncInt(x));
      // 65535.7 truncates to 65535 and saturates to 32767; 3e9 is out of integer range, truncates
      // to -2^31 and so ends at -32768 despite its positive sign.
      EXPECT_EQ(LaneInt(SaturateInt16(TruncInt(a)), lane), SaturateInt16(TruncInt(x)));
      EXPECT_EQ(LaneBits(TruncValue(a), lane), FloatBits(TruncValue(x)));
    }
  }
}

TEST(FloatLanes, AnyAndMarkedLanesInLaneOrder) {
  const float a[4] = {1.0f, 0.0f, 3.0f, 4.0f};
  const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const Float4 x = Lanes(a);
  EXPECT_FALSE(Any(Lanes(none) > Float4(0.0f)));
  EXPECT_TRUE(Any(x > Float4(3.5f)));
  std::vector<int> visited;
  // Lanes 0, 2 and 3 exceed 0.5, giving the mask bits 1101 in binary; lane 1 has to be skipped.
  ForMarkedLanes(x > Float4(0.5f), [&](int lane) { visited.push_back(lane); });
  EXPECT_EQ(visited, (std::vector<int>{0, 2, 3}));
}

// The mask complement, the wrapping integer add, the bit select and the lane reads of a fix-up.
TEST(FloatLanes, IntegerAddBitSelectAndLaneReads) {
  const float a[4] = {1.0f, kNaN, -1.0f, 0.0f};
  const Float4 x = Lanes(a);
  const Mask4 pos = x > Float4(0.0f);
  // The complement is set in the NaN lane, where x <= 0 would be false, so the two are not
  // interchangeable.
  const Mask4 notPos = !pos;
  for (int lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(IsMarked(pos, lane), a[lane] > 0.0f) << lane;
    EXPECT_EQ(IsMarked(notPos, lane), !(a[lane] > 0.0f)) << lane;
    EXPECT_EQ(FloatBits(LaneValue(x, lane)), FloatBits(a[lane])) << lane;
  }
  // Adding 1 wraps the first word to 0 and carries the last from 0x7F7FFFFF to 0x7F800000, as
  // integers, not floats.
  const uint32_t bits[4] = {0xFFFFFFFFu, 1u, 0x7FC00000u, 0x7F7FFFFFu};
  const Int4 n = BitsOf(Float4::Load(reinterpret_cast<const float*>(bits)));
  const Int4 sum = n + 1u;
  // Only lane 0 is positive, so it alone takes the sum.
  const Int4 pick = Select(pos, sum, n);
  for (int lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(static_cast<uint32_t>(LaneInt(sum, lane)), bits[lane] + 1u) << lane;
    EXPECT_EQ(static_cast<uint32_t>(LaneInt(pick, lane)), Select(a[lane] > 0.0f, bits[lane] + 1u, bits[lane])) << lane;
  }
}

TEST(FloatLanes, GatherReadsEachLaneFromLaneZero) {
  // GatherLanes takes a plain function pointer, so the lambda cannot capture; a static is
  // reachable without capture but outlives the test body, hence the clear.
  static std::vector<int32_t> order;
  order.clear();
  const float idx[4] = {3.0f, -1.0f, 2.0f, 0.0f};
  const Float4 r = GatherLanes(TruncInt(Lanes(idx)), Float4(0.5f), [](int32_t i, float f) {
    order.push_back(i);
    return static_cast<float>(i) + f;
  });
  EXPECT_EQ(order, (std::vector<int32_t>{3, -1, 2, 0}));
  EXPECT_EQ(LaneBits(r, 1), FloatBits(-0.5f));
}

}  // namespace
}  // namespace kernels
