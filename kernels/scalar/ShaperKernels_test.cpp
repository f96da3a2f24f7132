// Tests of the scalar shaper and utility kernels: a table of curves and the stateful types.
#include <gtest/gtest.h>

#include <vector>

#include "kernels/bodies/ShaperCells.h"
#include "kernels/scalar/KernelTestSupport.h"

namespace {

using kernels::testing::TestMem;

// Checks scalar kernels by writing input links or coefficient cells of a TestMem, ticking it, and
// comparing an output cell with a value that can be worked out by hand. The curve table builds a
// fresh memory for each row and voice count, so its rows do not depend on each other. The slew,
// peak, hold and divider tests keep one memory over several ticks, because their results depend on
// what earlier ticks left behind; the order of SetIn and Tick matters there.
struct ShapeCase {
  int type;
  std::vector<float> in;
  float out;
};

class ShaperTable : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShaperTable, Curve) {
  const ShapeCase& c = GetParam();
  for (int voices : {1, 2}) {
    TestMem m(c.type, voices);
    for (size_t k = 0; k < c.in.size(); ++k) m.SetIn(static_cast<int>(k), c.in[k]);
    m.Tick();
    // Reading voice voices - 1 makes the two-voice run look at the second voice, which a kernel
    // that handles only voice 0 would miss.
    EXPECT_FLOAT_EQ(m.Cell(kernels::ShaperCells::kOutput, voices - 1), c.out) << "type " << c.type;
  }
}

// Rows can be checked by hand: 370 gives 2 * 1 + 0.5 * 2^2 = 4, and 371 adds 0.25 * 2^3 for 6.
INSTANTIATE_TEST_SUITE_P(
    Types, ShaperTable,
    ::testing::Values(
        ShapeCase{360, {1}, 0.875f}, ShapeCase{360, {-2}, -1.5f}, ShapeCase{360, {5}, 2},
        ShapeCase{360, {-9}, -2}, ShapeCase{362, {2, 1, -1}, 1}, ShapeCase{362, {-2, 1, -1}, -1},
        ShapeCase{362, {0.5f, 1, -1}, 0.5f}, ShapeCase{363, {0.5f, 0.8f}, 0.5f},
        ShapeCase{363, {-0.5f, 0.8f}, -0.5f}, ShapeCase{364, {1.5f, 1}, 0.5f},
        ShapeCase{365, {-1.5f, 1, -1}, -0.5f}, ShapeCase{366, {1, 0.5f, 3}, 1.5f},
        ShapeCase{366, {0, 0.5f, 3}, 0.5f}, ShapeCase{367, {1, 0.5f, 0.5f}, 0.75f},
        ShapeCase{368, {-1, 0.5f, 0.5f, -0.5f, 0.5f}, -0.75f},
        ShapeCase{369, {1, 0.5f, 0.5f, -0.5f, 0.5f, 2, 3}, 1.5f},
        ShapeCase{369, {-1, 0.5f, 0.5f, -0.5f, 0.5f, 2, 3}, -2.25f},
        ShapeCase{370, {2, 1, 0.5f}, 4}, ShapeCase{371, {2, 1, 0.5f, 0.25f}, 6}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Shapers, Saturator2FromItsResetCoefficients) {
  using C = kernels::Saturator2Cells;
  TestMem m(361, 1);
  // Coefficients of the reset: levels +-2, knees at 0.
  m.SetCell(C::kPosKneeSpan, 4.0f);
  m.SetCell(C::kPosInverseWidth, 0.5f);
  m.SetCell(C::kNegKneeSpan, -4.0f);
  m.SetCell(C::kNegInverseWidth, -0.5f);
  // Between 0 and 4 these follow y = x + x^3 (x - 8) / 128: at 2 that is 2 - 48 / 128 = 1.625, at
  // 4 it is 4 - 2 = 2, and beyond 4 the level holds.
  const std::pair<float, float> cases[] = {{0, 0}, {0.1f, 0.1f * (1 + 0.01f * (0.1f - 8) / 128)},
                                           {2, 1.625f}, {4, 2}, {10, 2}, {-4, -2}, {-10, -2}};
  for (auto [x, y] : cases) {
    m.SetIn(0, x);
    m.Tick();
    EXPECT_NEAR(m.Cell(C::kOutput), y, 1e-6) << x;
  }
}

TEST(Shapers, CopyKernelsMoveBitsUnchanged) {
  TestMem m(345, 3);
  const uint32_t nan = 0x7FC01234u;
  float f;
  __builtin_memcpy(&f, &nan, sizeof f);
  m.SetIn(0, f, 2);
  ScalarKernels::UnitDelayInputCopyKernel(m.mem());
  // Compared as integers, since a NaN never equals itself as a float and the payload bits have to
  // survive.
  EXPECT_EQ(m.CellInt(0, 2), static_cast<int32_t>(nan));
  EXPECT_EQ(ScalarKernels::GetScalarKernel(345, 0), nullptr);  // "T" is the engine's own
}

TEST(Shapers, SlewLimiterFollowsWithLimitedSlope) {
  using C = kernels::SlewLimiterCells;
  TestMem m(372, 1);
  m.SetRate(0.01f);
  m.SetIn(0, 1.0f);
  m.SetIn(1, 10.0f);  // 0.1 per tick up
  m.SetIn(2, 20.0f);  // 0.2 per tick down
  m.Run(5);
  EXPECT_NEAR(m.Cell(C::kOutput), 0.5f, 1e-6);
  // Ten more steps of 0.1 could climb to 1.5; the output has to stop at the target 1.
  m.Run(10);
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 1.0f);
  m.SetIn(0, 0.0f);
  m.Run(2);
  EXPECT_NEAR(m.Cell(C::kOutput), 0.6f, 1e-6);
}

TEST(Shapers, PeakDetectAttacksAtOnceAndDecays) {
  using C = kernels::PeakDetectCells;
  TestMem m(373, 1);
  m.SetCell(C::kDecay, 0.5f);
  m.SetIn(0, -0.8f);
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 0.8f);
  // 0.1 lies below the decayed peak 0.8 * 0.5 = 0.4, so the decay is what shows.
  m.SetIn(0, 0.1f);
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 0.4f);
}

TEST(Shapers, SampleHoldTakesOnRisingClock) {
  using C = kernels::SampleHoldCells;
  TestMem m(374, 1);
  m.SetIn(1, 0.3f);
  m.SetIn(0, -1.0f);
  m.Tick();
  EXPECT_EQ(m.Cell(C::kOutput), 0.0f);
  m.SetIn(0, 1.0f);
  m.Tick();
  EXPECT_EQ(m.Cell(C::kOutput), 0.3f);
  // The clock input stays at 1, so there is no new rise and the held 0.3 must survive.
  m.SetIn(1, 0.7f);
  m.Tick();
  EXPECT_EQ(m.Cell(C::kOutput), 0.3f);
}

TEST(Shapers, FreqDividerDividesByTheCounts) {
  using C = kernels::FreqDividerCells;
  TestMem m(376, 1);
  m.SetIn(1, 2.0f);
  m.SetIn(2, 2.0f);
  m.SetIn(3, 1.0f);
  // A square input of period 8 ticks: crossings every 4 ticks.
  int flips = 0;
  float prev = 0;
  // 800 ticks hold 200 half periods of input; at two crossings per output half that makes about
  // 100 changes, with some room for the start.
  for (int i = 0; i < 8 * 100; ++i) {
    m.SetIn(0, (i / 4) % 2 ? -1.0f : 1.0f);
    m.Tick();
    if (m.Cell(C::kOutput) != prev) ++flips;
    prev = m.Cell(C::kOutput);
  }
  // Halves of 2 crossings: one output period per two input periods (100 periods here).
  EXPECT_NEAR(flips, 100, 3);
}

TEST(Shapers, QuantizeAudioRoundsToSteps) {
  using C = kernels::QuantizeCells;
  TestMem m(375, 1);
  m.SetIn(0, 0.375f);
  m.SetIn(1, 0.25f);
  // 0.375 / 0.25 = 1.5 steps, which rounds up to 2 and gives 0.5; the error is output minus input,
  // 0.125.
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 0.5f);
  EXPECT_FLOAT_EQ(m.Cell(C::kError), 0.125f);
}

}  // namespace
