// Tests of the Selector, Router M->1, Router 1->M and Distributor kernels: positions to choices.
#include "kernels/scalar/SwitchingKernels.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "kernels/bodies/SwitchCells.h"
#include "kernels/scalar/SwitchingTestSupport.h"

namespace {

using scalar::SwitchMode;
using switchtest::KernelMem;
using D = kernels::DistributorCells;
using Sc = kernels::SelectorCells;
using kernels::RouterManyOneCells;
using kernels::RouterOneManyCells;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The value is slightly below zero, so an input or output at the far end of a sine crossfade still
// contributes. With inputs 100 and 1000 at position 2, the result is 100 + 1000 * kTail =
// 99.99994, about eight float steps below 100 and thus outside the four that EXPECT_FLOAT_EQ
// tolerates.
constexpr float kTail = -5.960464e-08f;  // the sine curve's gain at 1

// ---------------------------------------------------------------- Selector

struct SelectorCase {
  SwitchMode mode;
  bool wrap;
  int32_t n;
  float pos;
  float out;
};

// Inputs 1, 10, 100, 1000 on In 0 .. In 3 (N = 3 drops the last).
float RunSelector(const SelectorCase& c, int32_t voices) {
  // One link holds the position and c.n links hold the signals, with a single cell for the output.
  KernelMem m(voices, c.n + 1, 1);
  const float in[] = {1.0f, 10.0f, 100.0f, 1000.0f};
  m.Set(Sc::kPosLink, c.pos);
  // The input table has four entries, so c.n must not exceed 4 here.
  for (int32_t k = 0; k < c.n; ++k) m.Set(Sc::InLink(k), in[k]);
  // The voice count also picks the kernel form: one voice runs the mono form, more voices run the
  // poly form.
  m.Run(scalar::SelectorKernelFor(c.wrap, c.mode, c.n, voices == 1));
  // All voices are expected to see the same inputs, so each must match voice 0 bit for bit.
  // Comparing bits also tells -0 from +0 and lets equal NaNs match.
  for (int32_t v = 1; v < voices; ++v) EXPECT_EQ(m.CellBits(Sc::kOut, v), m.CellBits(Sc::kOut, 0));
  return m.Cell(Sc::kOut, 0);
}

// Clamped positions stop at the end inputs and NaN selects the first one. Wrapped positions are
// taken modulo n, also below zero: with n = 3, -0.5 becomes 2.5 and picks In 2 (100), while 1e10
// leaves remainder 1 and picks In 1 (10). In a wrapped crossfade the last input blends into the
// first: 3.25 with n = 4 gives 1000 + (1 - 1000) * 0.25 = 750.25.
TEST(SelectorKernels, ClampVersusWrapTable) {
  // The expected sine values depend on which pair is chosen. At 9 the clamped pair is In 2 and In
  // 3 with full weight on the upper one, hence the tail term on 100. At -4 the wrapped position is
  // 0, so In 0 has full weight and In 1 (10) adds the tail. Halfway, both neighbours get
  // 0.6997594, so position 0.5 gives 11 * 0.6997594. NaN and infinity appear in clamped rows only,
  // so the table fixes no result for them when wrapping.
  const SelectorCase cases[] = {
      // hard switch, clamped
      {SwitchMode::kSwitch, false, 4, -3.0f, 1.0f},     {SwitchMode::kSwitch, false, 4, 0.99f, 1.0f},
      {SwitchMode::kSwitch, false, 4, 1.0f, 10.0f},     {SwitchMode::kSwitch, false, 4, 3.7f, 1000.0f},
      {SwitchMode::kSwitch, false, 4, 1000.0f, 1000.0f}, {SwitchMode::kSwitch, false, 4, kNaN, 1.0f},
      {SwitchMode::kSwitch, false, 4, kInf, 1000.0f},   {SwitchMode::kSwitch, false, 4, -kInf, 1.0f},
      // hard switch, wrapped
      {SwitchMode::kSwitch, true, 3, 3.2f, 1.0f},       {SwitchMode::kSwitch, true, 3, -0.5f, 100.0f},
      {SwitchMode::kSwitch, true, 3, -3.0f, 1.0f},      {SwitchMode::kSwitch, true, 4, 5.5f, 10.0f},
      {SwitchMode::kSwitch, true, 3, 1e10f, 10.0f},
      // linear crossfade, clamped
      {SwitchMode::kLinear, false, 4, 1.25f, 32.5f},    {SwitchMode::kLinear, false, 4, 3.0f, 1000.0f},
      {SwitchMode::kLinear, false, 4, 5.0f, 1000.0f},   {SwitchMode::kLinear, false, 4, -1.0f, 1.0f},
      {SwitchMode::kLinear, false, 4, kNaN, 1.0f},      {SwitchMode::kLinear, false, 4, 2.5f, 550.0f},
      // linear crossfade, wrapped
      {SwitchMode::kLinear, true, 4, 3.25f, 750.25f},   {SwitchMode::kLinear, true, 4, -0.25f, 250.75f},
      {SwitchMode::kLinear, true, 4, 1.25f, 32.5f},     {SwitchMode::kLinear, true, 4, 5.5f, 55.0f},
      // sine crossfade
      {SwitchMode::kSine, false, 4, 0.5f, 7.697353f},   {SwitchMode::kSine, false, 4, 2.0f, 99.99994f},
      {SwitchMode::kSine, false, 4, 9.0f, 1000.0f + 100.0f * kTail},
      {SwitchMode::kSine, true, 4, 3.5f, 0.6997594f * 1001.0f},
      {SwitchMode::kSine, true, 4, -4.0f, 1.0f + 10.0f * kTail},
  };
  // Every row runs through both the mono and the poly form, which must agree on the expected
  // value.
  for (int32_t voices : {1, 2}) {
    for (const SelectorCase& c : cases) {
      EXPECT_FLOAT_EQ(RunSelector(c, voices), c.out)
          << "mode " << static_cast<int>(c.mode) << " wrap " << c.wrap << " n " << c.n << " pos " << c.pos;
    }
  }
}

// The comparison is exact, because the one-input arithmetic (a + (a - a) * 0 or 1 * a + 0 * a)
// gives back a finite input without rounding. The NaN position shows that the position does not
// leak into the result. The last field of each case is not read by RunSelector.
TEST(SelectorKernels, OneInputPassesThatInputForEveryPositionModeAndWrap) {
  for (SwitchMode mode : {SwitchMode::kSwitch, SwitchMode::kLinear, SwitchMode::kSine}) {
    for (bool wrap : {false, true}) {
      for (float pos : {-7.0f, 0.0f, 0.5f, 3.0f, kNaN}) {
        EXPECT_EQ(RunSelector({mode, wrap, 1, pos, 0.0f}, 1), 1.0f);
        EXPECT_EQ(RunSelector({mode, wrap, 1, pos, 0.0f}, 2), 1.0f);
      }
    }
    // Wrap has nothing to wrap with one input: one member serves both settings.
    EXPECT_EQ(scalar::SelectorKernelFor(false, mode, 1, true), scalar::SelectorKernelFor(true, mode, 1, true));
  }
  // The switching member moves the word unchanged.
  KernelMem m(1, 3, 1);
  m.Set(Sc::kPosLink, 1.0f);
  // This bit pattern is a signaling NaN. Arithmetic would normally turn it into a quiet NaN and
  // change the word, so an unchanged word shows that the sample was moved and not computed. The
  // check reads bits because a NaN does not compare equal to itself.
  m.Set(Sc::InLink(1), switchtest::FromBits(0x7FA00001u));
  m.Run(scalar::SelectorKernelFor(false, SwitchMode::kSwitch, 2, true));
  EXPECT_EQ(m.CellBits(Sc::kOut), 0x7FA00001u);
}

TEST(SelectorKernels, VoicesUseTheirOwnPositionAndCountsOutsideRangeHaveNoMember) {
  KernelMem m(3, 4, 1);
  // Each voice gets its own position. Voice 1 at 1.5 blends In 1 and In 2 to 10 + (100 - 10) * 0.5
  // = 55, while voices 0 and 2 sit exactly on an input.
  m.Connect(Sc::kPosLink, {0.0f, 1.5f, 2.0f});
  m.Set(Sc::InLink(0), 1.0f);
  m.Set(Sc::InLink(1), 10.0f);
  m.Set(Sc::InLink(2), 100.0f);
  m.Run(scalar::SelectorKernelFor(false, SwitchMode::kLinear, 3, false));
  EXPECT_EQ(m.Cell(Sc::kOut, 0), 1.0f);
  EXPECT_EQ(m.Cell(Sc::kOut, 1), 55.0f);
  EXPECT_EQ(m.Cell(Sc::kOut, 2), 100.0f);
  // Counts outside 1 to 16 and a mode value that matches no case yield a null kernel, so callers
  // must check the result before running it.
  EXPECT_EQ(scalar::SelectorKernelFor(false, SwitchMode::kSine, 0, true), nullptr);
  EXPECT_EQ(scalar::SelectorKernelFor(true, SwitchMode::kSwitch, 17, false), nullptr);
  EXPECT_EQ(scalar::SelectorKernelFor(false, static_cast<SwitchMode>(2), 4, false), nullptr);
}

// ---------------------------------------------------------------- Routers

TEST(RouterKernels, IndexCellPerPositionClampedAndWrapped) {
  struct Case { bool manyOne; bool wrap; int32_t n; float pos; int32_t index; };
  const Case cases[] = {
      {true, false, 4, -3.0f, 0},  {true, false, 4, 0.99f, 0}, {true, false, 4, 1.0f, 1},
      {true, false, 4, 3.7f, 3},   {true, false, 4, 1000.0f, 3}, {true, false, 4, kNaN, 0},
      {true, false, 4, kInf, 3},   {true, true, 2, -1.0f, 1},   {true, true, 4, 4.5f, 0},
      {false, true, 3, 3.2f, 0},   {false, true, 3, -0.5f, 2},  {false, true, 3, -3.0f, 0},
      {false, true, 3, 5.9f, 2},   {false, false, 3, 2.4f, 2},  {false, false, 3, -0.1f, 0},
      {true, false, 1, 5.0f, 0},   {true, true, 1, -2.5f, 0},   {false, false, 1, 9.0f, 0},
      {false, true, 1, -9.0f, 0},
  };
  for (int32_t voices : {1, 2}) {
    for (const Case& c : cases) {
      const int32_t cells = c.manyOne ? c.n + 3 : c.n + 1;
      const int32_t indexCell = c.manyOne ? RouterManyOneCells::kSel : RouterOneManyCells::kSel;
      // A single link is enough because the routers read the position and no audio.
      KernelMem m(voices, 1, cells);
      m.Set(RouterManyOneCells::kPosLink, c.pos);  // the same link in both
      // The index cell starts at 7, which no row expects, so in voice 0 a kernel that fails to
      // write it is caught. The other cells of voice 0 get a marker value that must survive the
      // tick.
      for (int32_t k = 0; k < cells; ++k) m.Cell(k, 0) = k == indexCell ? switchtest::FromBits(7) : 42.0f;
      m.Run(c.manyOne ? scalar::RouterManyOneKernelFor(c.wrap, c.n, voices == 1)
                      : scalar::RouterOneManyKernelFor(c.wrap, c.n, voices == 1));
      for (int32_t v = 0; v < voices; ++v) EXPECT_EQ(m.CellInt(indexCell, v), c.index) << c.pos << " n " << c.n;
      // No other cell is touched.
      for (int32_t k = 0; k < cells; ++k) {
        if (k != indexCell) {
          EXPECT_EQ(m.Cell(k, 0), 42.0f);
        }
      }
    }
  }
  EXPECT_EQ(scalar::RouterManyOneKernelFor(false, 17, true), nullptr);
  EXPECT_EQ(scalar::RouterOneManyKernelFor(true, 17, false), nullptr);
  // With one channel the position is not read, so both wrap settings must return the same
  // function.
  EXPECT_EQ(scalar::RouterOneManyKernelFor(false, 1, true), scalar::RouterOneManyKernelFor(true, 1, true));
}

TEST(RouterKernels, VoicesKeepTheirOwnIndex) {
  KernelMem m(3, 1, 5);
  // Position 2 lies past the last of the two inputs, so voice 2 clamps to index 1 and ends up with
  // the same choice as voice 1.
  m.Connect(RouterManyOneCells::kPosLink, {0.0f, 1.0f, 2.0f});
  m.Run(scalar::RouterManyOneKernelFor(false, 2, false));
  EXPECT_EQ(m.CellInt(RouterManyOneCells::kSel, 0), 0);
  EXPECT_EQ(m.CellInt(RouterManyOneCells::kSel, 1), 1);
  EXPECT_EQ(m.CellInt(RouterManyOneCells::kSel, 2), 1);
}

// ---------------------------------------------------------------- Distributor

struct DistCase {
  SwitchMode mode;
  bool wrap;
  int32_t n;
  float pos;
  std::vector<float> outs;  // every output, in units of In
};

// Runs one tick with In = 2 and checks every output; returns the memory for further ticks.
void CheckDistributor(KernelMem& m, const DistCase& c, int32_t voices) {
  // The outputs start at a different cell per mode, because a hard switch keeps one index cell and
  // a crossfade keeps two, lower and upper.
  const int32_t first = c.mode == SwitchMode::kSwitch ? D::AudioHardOut(0) : D::AudioOut(0);
  m.Set(D::kPosLink, c.pos);
  m.Set(D::kInLink, 2.0f);
  // The memory belongs to the caller, so index cells and outputs left by an earlier tick are still
  // there when this one runs. A further call on the same memory therefore tests the change from
  // one choice to the next.
  m.Run(scalar::DistributorKernelFor(c.wrap, c.mode, c.n, voices == 1));
  for (int32_t v = 0; v < voices; ++v)
    for (int32_t k = 0; k < c.n; ++k)
      EXPECT_FLOAT_EQ(m.Cell(first + k, v), 2.0f * c.outs[static_cast<size_t>(k)])
          << "mode " << static_cast<int>(c.mode) << " wrap " << c.wrap << " pos " << c.pos << " out " << k;
}

TEST(DistributorKernels, PositionsToOutputsClampedAndWrapped) {
  const DistCase cases[] = {
      {SwitchMode::kSwitch, false, 4, -3.0f, {1, 0, 0, 0}},   {SwitchMode::kSwitch, false, 4, 0.99f, {1, 0, 0, 0}},
      {SwitchMode::kSwitch, false, 4, 1.0f, {0, 1, 0, 0}},    {SwitchMode::kSwitch, false, 4, 3.7f, {0, 0, 0, 1}},
      {SwitchMode::kSwitch, false, 4, 1000.0f, {0, 0, 0, 1}}, {SwitchMode::kSwitch, false, 4, kNaN, {1, 0, 0, 0}},
      {SwitchMode::kSwitch, true, 3, 3.2f, {1, 0, 0}},        {SwitchMode::kSwitch, true, 3, -0.5f, {0, 0, 1}},
      {SwitchMode::kSwitch, true, 3, -3.0f, {1, 0, 0}},       {SwitchMode::kSwitch, true, 3, 1e10f, {0, 1, 0}},
      {SwitchMode::kLinear, false, 4, 1.25f, {0, 0.75f, 0.25f, 0}},
      {SwitchMode::kLinear, false, 4, 3.0f, {0, 0, 0, 1}},    {SwitchMode::kLinear, false, 4, 5.0f, {0, 0, 0, 1}},
      {SwitchMode::kLinear, false, 4, 1e10f, {0, 0, 0, 1}},   {SwitchMode::kLinear, false, 4, -1.0f, {1, 0, 0, 0}},
      {SwitchMode::kLinear, false, 4, kNaN, {1, 0, 0, 0}},
      {SwitchMode::kLinear, true, 4, 3.25f, {0.25f, 0, 0, 0.75f}},
      {SwitchMode::kLinear, true, 4, -0.25f, {0.75f, 0, 0, 0.25f}},
      {SwitchMode::kSine, false, 4, 0.5f, {0.6997594f, 0.6997594f, 0, 0}},
      {SwitchMode::kSine, false, 4, 2.0f, {0, 0, 1, kTail}},
      {SwitchMode::kSine, true, 3, 2.5f, {0.6997594f, 0, 0.6997594f}},
  };
  for (int32_t voices : {1, 2}) {
    for (const DistCase& c : cases) {
      const int32_t cells = c.n + (c.mode == SwitchMode::kSwitch ? 1 : 2);
      // Each case gets new memory, so the choice stored by one row cannot influence the next.
      KernelMem m(voices, 2, cells);
      CheckDistributor(m, c, voices);
    }
  }
}

// The hard switch moves from output 2 to 5 and then repeats 5, where clearing the previous choice
// must not silence the output that is still selected.
TEST(DistributorKernels, MovingChoiceClearsOnlyThePreviousOutputs) {
  for (int32_t voices : {1, 2}) {
    KernelMem sw(voices, 2, 7);
    CheckDistributor(sw, {SwitchMode::kSwitch, false, 6, 2.0f, {0, 0, 1, 0, 0, 0}}, voices);
    CheckDistributor(sw, {SwitchMode::kSwitch, false, 6, 5.0f, {0, 0, 0, 0, 0, 1}}, voices);
    CheckDistributor(sw, {SwitchMode::kSwitch, false, 6, 5.0f, {0, 0, 0, 0, 0, 1}}, voices);
    EXPECT_EQ(sw.CellInt(D::kAudioSel, 0), 5);
    KernelMem pan(voices, 2, 8);
    CheckDistributor(pan, {SwitchMode::kLinear, true, 6, 0.5f, {0.5f, 0.5f, 0, 0, 0, 0}}, voices);
    // Wrapping makes the new pair 5 and 0, and output 0 was also in the old pair 0 and 1. The old
    // outputs must be cleared before the new ones are written, otherwise output 0 would lose its
    // 0.75.
    CheckDistributor(pan, {SwitchMode::kLinear, true, 6, 5.75f, {0.75f, 0, 0, 0, 0, 0.25f}}, voices);
    CheckDistributor(pan, {SwitchMode::kLinear, true, 6, 3.5f, {0, 0, 0, 0.5f, 0.5f, 0}}, voices);
    EXPECT_EQ(pan.CellInt(D::kAudioLower, 0), 3);
    EXPECT_EQ(pan.CellInt(D::kAudioUpper, 0), 4);
  }
}

TEST(DistributorKernels, VoicesAreIndependentAndOneOutputPassesThrough) {
  KernelMem m(2, 2, 4);
  m.Connect(D::kPosLink, {0.0f, 1.0f});
  m.Connect(D::kInLink, {3.0f, 5.0f});
  m.Run(scalar::DistributorKernelFor(false, SwitchMode::kSwitch, 3, false));
  EXPECT_EQ(m.Cell(D::AudioHardOut(0), 0), 3.0f);
  EXPECT_EQ(m.Cell(D::AudioHardOut(1), 0), 0.0f);
  EXPECT_EQ(m.Cell(D::AudioHardOut(0), 1), 0.0f);
  EXPECT_EQ(m.Cell(D::AudioHardOut(1), 1), 5.0f);
  EXPECT_EQ(m.CellInt(D::kAudioSel, 0), 0);
  EXPECT_EQ(m.CellInt(D::kAudioSel, 1), 1);

  for (SwitchMode mode : {SwitchMode::kSwitch, SwitchMode::kLinear, SwitchMode::kSine}) {
    for (bool wrap : {false, true}) {
      for (float pos : {-2.0f, 0.5f, 7.0f}) {
        const int32_t first = mode == SwitchMode::kSwitch ? D::AudioHardOut(0) : D::AudioOut(0);
        KernelMem one(1, 2, first + 1);
        one.Set(D::kPosLink, pos);
        // Negative zero equals positive zero in a float comparison, so the test compares bits to
        // show that the sign of the input gets through.
        one.Set(D::kInLink, -0.0f);
        // With the index cell preset to 0, the later check accepts a kernel that writes 0 as well
        // as one that leaves the cell alone.
        one.Cell(D::kAudioSel) = 0.0f;  // also kAudioLower
        one.Run(scalar::DistributorKernelFor(wrap, mode, 1, true));
        EXPECT_EQ(one.CellBits(first), switchtest::BitsOf(-0.0f));
        EXPECT_EQ(one.CellInt(D::kAudioSel), 0);
      }
    }
  }
  // With one output there is nothing to crossfade or wrap, so the linear and sine modes share one
  // function. The hard switch is not compared with them, since its outputs begin at another cell.
  EXPECT_EQ(scalar::DistributorKernelFor(false, SwitchMode::kLinear, 1, true),
            scalar::DistributorKernelFor(true, SwitchMode::kSine, 1, true));
  EXPECT_EQ(scalar::DistributorKernelFor(false, SwitchMode::kSine, 17, true), nullptr);
  EXPECT_EQ(scalar::DistributorKernelFor(false, static_cast<SwitchMode>(2), 4, true), nullptr);
}

TEST(DistributorKernels, IndexCellOutsideTheOutputsIsNotUsedAsAnAddress) {
  // A cell that does not hold an output number (never written so by these kernels) clears nothing.
  KernelMem m(1, 2, 5);
  // Read as integers, the two cells hold -256 and 1000, one below and one above the valid range 0
  // to 2. The kernel has to check both bounds before clearing a previous output, and after the
  // tick the cells must hold the new pair, 1 and 2.
  m.Cell(D::kAudioLower) = switchtest::FromBits(0xFFFFFF00u);
  m.Cell(D::kAudioUpper) = switchtest::FromBits(1000u);
  m.Set(D::kPosLink, 1.0f);
  m.Set(D::kInLink, 4.0f);
  m.Run(scalar::DistributorKernelFor(false, SwitchMode::kLinear, 3, true));
  EXPECT_EQ(m.CellInt(D::kAudioLower), 1);
  EXPECT_EQ(m.CellInt(D::kAudioUpper), 2);
  EXPECT_EQ(m.Cell(D::AudioOut(1)), 4.0f);
}

}  // namespace
