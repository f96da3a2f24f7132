// Tests of the gain laws, the Crossfade, Stereo Pan and Relay kernels.
#include "kernels/scalar/SwitchingKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernels/bodies/PanCells.h"
#include "kernels/bodies/SwitchCells.h"
#include "kernels/scalar/SwitchLaws.h"
#include "kernels/scalar/SwitchingTestSupport.h"

namespace {

using scalar::PanLaw;
using switchtest::BitsOf;
using switchtest::FromBits;
using switchtest::KernelMem;
using P = kernels::StereoPanCells;
using Rl = kernels::RelayCells;
using X = kernels::CrossfadeCells;

// Tests the gain curves and position rules directly, then runs Crossfade, Stereo Pan and Relay
// kernels on a small KernelMem. Each kernel test sets the input links, runs the member picked by
// law, count and voice form, and reads the value cells back. One-voice memories get the
// single-voice form and larger ones the other, so both forms must agree on the same expected
// numbers. NaN is used as a position or control to pin down which way each rule sends it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SwitchLaws, CurveValuesAtTheirPoints) {
  // A pan of 0 marks a point where the pan curve is not compared; the sine column is a filler
  // above u = 1, where that curve is not checked.
  struct Case { double u; float sine; float pan; };
  const Case cases[] = {{0.0, 1.0f, 1.429062f},         {0.25, 0.9217998f, 0.0f},
                        {0.5, 0.6997594f, 1.3173093f},   {0.75, 0.3715591f, 0.0f},
                        {1.0, -5.960464e-08f, 1.0000002f}, {1.5, 0.0f, 0.5309823f},
                        {2.0, 0.0f, 1.2516975e-06f}};
  for (const Case& c : cases) {
    if (c.u <= 1.0) {
      EXPECT_FLOAT_EQ(static_cast<float>(scalar::laws::SineLawGain(c.u)), c.sine) << c.u;
    }
    if (c.pan != 0.0f) {
      EXPECT_FLOAT_EQ(static_cast<float>(scalar::laws::PanSineLawGain(c.u)), c.pan) << c.u;
    }
  }
  // The end of the crossfade curve is a tiny negative number, not zero.
  EXPECT_LT(scalar::laws::SineLawGain(1.0), 0.0);
}

TEST(SwitchLaws, WrappedIndexIsTheNonNegativeFloorModulo) {
  struct Case { float p; int32_t index; double frac; };
  // -0.5 truncates to 0, steps down to -1, and -1 mod 3 becomes index 2 with fraction -0.5 + 1 =
  // 0.5. 3e38 lies past the 2^62 limit of the integer path and goes through HugeWrappedIndex.
  const Case cases[] = {{-0.5f, 2, 0.5}, {-3.0f, 0, 0.0},  {-3.5f, 2, 0.5},   {5.5f, 2, 0.5},
                        {1e10f, 1, 0.0}, {-1e10f, 2, 0.0}, {3e38f, 2, 0.0}};
  for (const Case& c : cases) {
    const auto w = scalar::laws::WrapPosition<3>(c.p);
    EXPECT_EQ(w.index, c.index) << c.p;
    EXPECT_EQ(w.frac, c.frac) << c.p;
  }
  EXPECT_EQ(scalar::laws::WrapPosition<3>(3.2f).index, 0);
  // 3.2 has no exact float, so its fraction is only near 0.2, while the table's fractions are
  // exact and compared with ==.
  EXPECT_NEAR(scalar::laws::WrapPosition<3>(3.2f).frac, 0.2, 1e-6);
  // Beyond 64-bit integers the exact remainder still holds: 2^70 mod 3 = 1, -(2^70) mod 3 = 2.
  EXPECT_EQ(scalar::laws::WrapPosition<3>(std::ldexp(1.0f, 70)).index, 1);
  // The mantissa 2^23 mod 3 is 2, 47 doublings modulo 3 turn it into 1, and the negative sign
  // makes that 3 - 1 = 2.
  EXPECT_EQ(scalar::laws::WrapPosition<3>(-std::ldexp(1.0f, 70)).index, 2);
  EXPECT_EQ(scalar::laws::WrapPosition<16>(std::ldexp(3.0f, 80)).index, 0);
  EXPECT_EQ(scalar::laws::WrapPosition<5>(std::ldexp(1.0f, 100)).index, 1);  // 2^100 = (2^4)^25, 16 mod 5 = 1
  // An index picks a channel, so even a position that is no number has to land inside 0 .. N - 1.
  for (float p : {kNaN, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    const int32_t i = scalar::laws::WrapPosition<7>(p).index;
    EXPECT_TRUE(i >= 0 && i < 7);
  }
}

// ---------------------------------------------------------------- Crossfade

struct XFadeCase {
  PanLaw law;
  float x, a, b, out;
};

TEST(CrossfadeKernels, PositionsToOutputsInBothVoiceForms) {
  // The linear law is a (1 - x) + b x with no limit on x: x = -1 gives 2 * 1 + 0 = 2, and x = 2
  // gives -1 + 6 = 5. The sine law first limits x to 0 .. 1 and sends NaN to 1, so x = 7 and NaN
  // both give the b input 4.
  const XFadeCase cases[] = {
      {PanLaw::kLinear, 0.0f, 3.0f, 7.0f, 3.0f},   {PanLaw::kLinear, 1.0f, 3.0f, 7.0f, 7.0f},
      {PanLaw::kLinear, 0.25f, 1.0f, 0.0f, 0.75f}, {PanLaw::kLinear, -1.0f, 1.0f, 0.0f, 2.0f},
      {PanLaw::kLinear, 2.0f, 1.0f, 3.0f, 5.0f},   {PanLaw::kSine, 0.5f, 1.0f, 1.0f, 1.3995187f},
      {PanLaw::kSine, 0.5f, 2.0f, 0.0f, 2 * 0.6997594f},
      {PanLaw::kSine, 0.0f, 1.0f, 1.0f, 1.0f - 5.960464e-08f},
      {PanLaw::kSine, -3.0f, 1.0f, 1.0f, 1.0f - 5.960464e-08f},
      {PanLaw::kSine, 7.0f, 1.0f, 1.0f, 1.0f - 5.960464e-08f},
      {PanLaw::kSine, 7.0f, 0.0f, 4.0f, 4.0f},    {PanLaw::kSine, kNaN, 0.0f, 4.0f, 4.0f},
  };
  for (int32_t voices : {1, 3}) {
    for (const XFadeCase& c : cases) {
      KernelMem m(voices, 3, 1);
      m.Set(X::kXLink, c.x);
      m.Set(X::ALink(1), c.a);
      m.Set(X::BLink(1), c.b);
      m.Run(scalar::CrossfadeKernelFor(c.law, 1, voices == 1));
      for (int32_t v = 0; v < voices; ++v)
        EXPECT_FLOAT_EQ(m.Cell(X::AudioOut(1), v), c.out) << "law " << static_cast<int>(c.law) << " x " << c.x;
    }
  }
  // A linear NaN position gives NaN.
  KernelMem m(1, 3, 1);
  m.Set(X::kXLink, kNaN);
  m.Set(X::ALink(1), 1.0f);
  m.Run(scalar::CrossfadeKernelFor(PanLaw::kLinear, 1, true));
  EXPECT_TRUE(std::isnan(m.Cell(X::AudioOut(1))));
}

TEST(CrossfadeKernels, ChannelsShareXAndReadOnlyTheirOwnPair) {
  for (PanLaw law : {PanLaw::kLinear, PanLaw::kSine}) {
    // Nine links are X and four A/B pairs; the fifth output cell has no channel and exposes a
    // stray write.
    KernelMem m(2, 9, 5);
    m.Connect(X::kXLink, {0.0f, 1.0f});  // voice 0 takes In0, voice 1 In1
    for (int32_t k = 0; k < 4; ++k) {
      m.Set(X::ALink(k + 1), 10.0f * (k + 1));
      m.Set(X::BLink(k + 1), -1.0f * (k + 1));
    }
    m.Run(scalar::CrossfadeKernelFor(law, 4, false));
    // At either end of the sine law the faded-out input keeps the gain SineLawGain(1), about
    // -6e-08, so a trace of it is part of the expected sum; the linear law leaves exactly 0.
    const float tail = law == PanLaw::kSine ? -5.960464e-08f : 0.0f;
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(m.Cell(X::AudioOut(k + 1), 0), 10.0f * (k + 1) + tail * -1.0f * (k + 1));
      EXPECT_FLOAT_EQ(m.Cell(X::AudioOut(k + 1), 1), -1.0f * (k + 1) + tail * 10.0f * (k + 1));
    }
    EXPECT_EQ(m.Cell(X::AudioOut(5), 0), 0.0f);  // no fifth channel is written
  }
}

TEST(CrossfadeKernels, UnconnectedXFadesToIn0AndCountsOutsideRangeHaveNoMember) {
  for (PanLaw law : {PanLaw::kLinear, PanLaw::kSine}) {
    KernelMem m(1, 3, 1);
    m.Set(X::ALink(1), 5.0f);
    m.Run(scalar::CrossfadeKernelFor(law, 1, true));
    // B is unwired and reads 0, so the tail gain adds nothing and exact equality holds for both
    // laws.
    EXPECT_EQ(m.Cell(X::AudioOut(1)), 5.0f);
    EXPECT_EQ(scalar::CrossfadeKernelFor(law, 0, true), nullptr);
    EXPECT_EQ(scalar::CrossfadeKernelFor(law, 9, false), nullptr);
  }
}

// ---------------------------------------------------------------- Stereo Pan

TEST(StereoPanKernels, PositionsToLeftAndRightGains) {
  struct Case { PanLaw law; float pan, left, right; };
  const float kEdge = 1.2516975e-06f;
  // Linear gains are 1 - pan and 1 + pan without a limit, so -3 gives 4 and -2. The sine law
  // limits pan to -1 .. 1, NaN going to 1, and reads its curve at 1 + pan for left and 1 - pan for
  // right: pan 0.5 reads it at 1.5 and 0.5, giving 0.5309823 and 1.3173093.
  const Case cases[] = {
      {PanLaw::kLinear, 0.0f, 1.0f, 1.0f},        {PanLaw::kLinear, -1.0f, 2.0f, 0.0f},
      {PanLaw::kLinear, 1.0f, 0.0f, 2.0f},        {PanLaw::kLinear, 0.5f, 0.5f, 1.5f},
      {PanLaw::kLinear, -3.0f, 4.0f, -2.0f},      {PanLaw::kSine, 0.0f, 1.0000002f, 1.0000002f},
      {PanLaw::kSine, -1.0f, 1.429062f, kEdge},   {PanLaw::kSine, 1.0f, kEdge, 1.429062f},
      {PanLaw::kSine, -5.0f, 1.429062f, kEdge},   {PanLaw::kSine, 5.0f, kEdge, 1.429062f},
      {PanLaw::kSine, kNaN, kEdge, 1.429062f},    {PanLaw::kSine, 0.5f, 0.5309823f, 1.3173093f},
  };
  for (int32_t voices : {1, 4}) {
    for (const Case& c : cases) {
      KernelMem m(voices, 2, 2);
      m.Set(P::kPanLink, c.pan);
      m.Set(P::InLink(1), 2.0f);
      m.Run(scalar::StereoPanKernelFor(c.law, 1, voices == 1));
      for (int32_t v = 0; v < voices; ++v) {
        EXPECT_FLOAT_EQ(m.Cell(P::AudioLeft(1), v), 2.0f * c.left) << c.pan;
        EXPECT_FLOAT_EQ(m.Cell(P::AudioRight(1), v), 2.0f * c.right) << c.pan;
      }
    }
  }
}

TEST(StereoPanKernels, ThreeChannelsWriteOnlyTheirOwnPairAndVoicesAreIndependent) {
  // Four inputs are Pan and three signals; the seventh output cell lies beyond the three
  // left/right pairs.
  KernelMem m(2, 4, 7);
  m.Connect(P::kPanLink, {-1.0f, 1.0f});
  for (int32_t k = 0; k < 3; ++k) m.Set(P::InLink(k + 1), static_cast<float>(k + 1));
  m.Run(scalar::StereoPanKernelFor(PanLaw::kLinear, 3, false));
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(m.Cell(P::AudioLeft(k + 1), 0), 2.0f * (k + 1));
    EXPECT_EQ(m.Cell(P::AudioRight(k + 1), 0), 0.0f);
    EXPECT_EQ(m.Cell(P::AudioLeft(k + 1), 1), 0.0f);
    EXPECT_EQ(m.Cell(P::AudioRight(k + 1), 1), 2.0f * (k + 1));
  }
  EXPECT_EQ(m.Cell(P::AudioLeft(4), 0), 0.0f);
  // An unconnected Pan is the centre.
  KernelMem c(1, 2, 2);
  c.Set(P::InLink(1), 3.0f);
  // Pan reads 0 here, so both linear gains are 1 and the 3 passes unchanged to each side.
  c.Run(scalar::StereoPanKernelFor(PanLaw::kLinear, 1, true));
  EXPECT_EQ(c.Cell(P::AudioLeft(1)), 3.0f);
  EXPECT_EQ(c.Cell(P::AudioRight(1)), 3.0f);
  EXPECT_EQ(scalar::StereoPanKernelFor(PanLaw::kSine, 9, true), nullptr);
}

// ---------------------------------------------------------------- Relay

TEST(RelayKernels, ControlSignChoosesUpperOrLower) {
  struct Case { float ctl; bool upper; };
  // Only a control above 0 picks the upper input; zeros of either sign and NaN fail that
  // comparison, while 1e-30 passes it.
  const Case cases[] = {{0.5f, true}, {1e-30f, true}, {0.0f, false}, {-0.0f, false}, {-1.0f, false}, {kNaN, false}};
  for (int32_t voices : {1, 2}) {
    for (const Case& c : cases) {
      for (int32_t ports : {2, 3}) {
        KernelMem m(voices, ports, 1);
        m.Set(Rl::kCtlLink, c.ctl);
        m.Set(Rl::InLink(0), 11.0f);
        if (ports == 3) m.Set(Rl::InLink(1), 22.0f);
        // The 99 makes a relay that skips its store fail, which matters where the expected result
        // is 0.
        m.Cell(Rl::kOut, 0) = 99.0f;
        m.Run(scalar::RelayKernelFor(ports, voices == 1));
        // With two ports there is no lower input, and the result is +0; the comparison of bits
        // would reject -0.
        const float expected = c.upper ? 11.0f : (ports == 3 ? 22.0f : 0.0f);
        for (int32_t v = 0; v < voices; ++v) {
          EXPECT_EQ(m.CellBits(Rl::kOut, v), BitsOf(expected)) << c.ctl << " ports " << ports;
        }
      }
    }
  }
}

TEST(RelayKernels, PassesBitPatternsAndVoicesDecideAlone) {
  const uint32_t payload = 0x7FA12345u;  // a signalling NaN with a payload
  // Arithmetic on the way would show in these bits: it quiets a signalling NaN, and adding +0 to
  // -0 loses the sign.
  for (uint32_t bits : {BitsOf(-0.0f), payload}) {
    KernelMem m(1, 2, 1);
    m.Set(Rl::kCtlLink, 1.0f);
    m.Set(Rl::InLink(0), FromBits(bits));
    m.Run(scalar::RelayKernelFor(2, true));
    EXPECT_EQ(m.CellBits(Rl::kOut), bits);
  }
  KernelMem m(3, 3, 1);
  m.Connect(Rl::kCtlLink, {1.0f, -1.0f, 0.0f});
  m.Connect(Rl::InLink(0), {1.0f, 2.0f, 3.0f});
  // the lower input has no wire: it reads the zero block
  m.Run(scalar::RelayKernelFor(3, false));
  // Voice 0 alone has a control above 0. A 2 or 3 in the other voices would mean that its choice
  // had been applied to them too.
  EXPECT_EQ(m.Cell(Rl::kOut, 0), 1.0f);
  EXPECT_EQ(m.CellBits(Rl::kOut, 1), 0u);
  EXPECT_EQ(m.CellBits(Rl::kOut, 2), 0u);
  EXPECT_EQ(scalar::RelayKernelFor(1, true), nullptr);
  EXPECT_EQ(scalar::RelayKernelFor(4, false), nullptr);
}

}  // namespace
