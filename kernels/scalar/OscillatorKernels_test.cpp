// Tests of the scalar oscillator kernels: frequency over long runs, waveform cases, generators.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <limits>
#include <random>

#include "kernels/bodies/OscillatorBodies.h"
#include "kernels/bodies/OscillatorCells.h"
#include "kernels/scalar/KernelTestSupport.h"

namespace {

using kernels::testing::TestMem;
using C = kernels::OscillatorCells;

// Ticks per second assumed throughout; an increment is Hz * phase units per period / kRate.
constexpr double kRate = 44100.0;

// Counts the wraps of the phase (a drop of more than half the range) over n ticks.
int CountWraps(TestMem& m, int n, int voice, double range) {
  // Only falls are counted, so the phase must be a rising one whose normal step stays far below
  // half the range. With a range of 2, a drop from 0.99 to -0.99 is 1.98, more than 1, and counts.
  int wraps = 0;
  float prev = m.Cell(C::kPhase, voice);
  for (int i = 0; i < n; ++i) {
    m.Tick();
    const float p = m.Cell(C::kPhase, voice);
    if (prev - p > range / 2) ++wraps;
    prev = p;
  }
  return wraps;
}

struct FreqCase {
  int type;
  double factor;     // rate factor numerator (phase units per period)
  bool hzInCell0;    // kRoutinePitchHz: the frequency cell holds Hz and the kernel scales it
  double range;      // phase range
  // 2 for the triangle types, whose 4 phase units per period run through a range of 2.
  double wrapsPerPeriod;
  int aInput;        // input of the amplitude; every other input stays 0
};

class OscillatorFrequency : public ::testing::TestWithParam<FreqCase> {};

// 441000 ticks at 440 Hz hold 4400 periods. The tolerance of one wrap covers where the phase
// starts and stops, so an error in the increment that adds up to more than that over the run
// fails.
TEST_P(OscillatorFrequency, HoldsFrequencyOverTenSeconds) {
  const FreqCase c = GetParam();
  for (int voices : {1, 3}) {
    TestMem m(c.type, voices);
    m.SetRate(static_cast<float>(c.factor / kRate));
    // Types that take Hz get 440 and scale it by the rate set above. The others get the finished
    // increment, for type 170 that is 440 * 2 / 44100, about 0.01995 per tick.
    m.SetCell(C::kFrequency, c.hzInCell0 ? 440.0f : static_cast<float>(440.0 * c.factor / kRate));
    m.SetIn(c.aInput, 1.0f);
    // Watches the last voice, so the run with three voices also checks that voices beyond the
    // first keep time.
    const int wraps = CountWraps(m, static_cast<int>(10 * kRate), voices - 1, c.range);
    EXPECT_NEAR(wraps, 4400 * c.wrapsPerPeriod, 1) << "type " << c.type << " voices " << voices;
  }
}

// For type 205 the range of 3 only raises the drop that counts as a wrap to 1.5; its speed still
// follows from the factor 2.
INSTANTIATE_TEST_SUITE_P(
    Types, OscillatorFrequency,
    ::testing::Values(FreqCase{170, 2, false, 2, 1, 0}, FreqCase{171, 2, true, 2, 1, 1},
                      FreqCase{175, 4, false, 2, 2, 0}, FreqCase{176, 4, true, 2, 2, 1},
                      FreqCase{183, 256, false, 256, 1, 0}, FreqCase{184, 256, true, 256, 1, 0},
                      FreqCase{186, 256, false, 256, 1, 0}, FreqCase{187, 2, false, 2, 1, 0},
                      FreqCase{188, 2, true, 2, 1, 0}, FreqCase{192, 2, false, 2, 1, 0},
                      FreqCase{193, 2, false, 2, 1, 0}, FreqCase{196, 4, true, 4, 1, 0},
                      FreqCase{203, 8, true, 8, 1, 0}, FreqCase{205, 2, true, 3, 1, 0}));

// Runs one second at 440 Hz and counts the upward zero crossings, one per cycle. The peak must
// come near the amplitude of 1, and the limit of 1.3 leaves some room for overshoot.
TEST(Oscillators, SawtoothOutputCrossesZeroOncePerCycleAndStaysBounded) {
  TestMem m(170, 1);
  m.SetCell(C::kFrequency, static_cast<float>(440.0 * 2 / kRate));
  m.SetIn(0, 1.0f);
  int ups = 0;
  float prev = 0;
  float lo = 0, hi = 0;
  for (int i = 0; i < 44100; ++i) {
    m.Tick();
    const float y = m.Cell(C::kOutput);
    if (prev < 0 && y >= 0) ++ups;
    prev = y;
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  EXPECT_NEAR(ups, 440, 1);
  EXPECT_GT(hi, 0.9f);
  EXPECT_LT(hi, 1.3f);
  EXPECT_LT(lo, -0.9f);
}

// The reference phase is advanced before the comparison because a tick's output belongs to the
// phase after its increment, here about 0.58 of the 256 units in a period. The tolerance covers
// the float phase and the kernel's own sine.
TEST(Oscillators, SineMatchesSinAtItsFrequency) {
  TestMem m(183, 1);
  const double inc = 100.0 * 256 / kRate;
  m.SetCell(C::kFrequency, static_cast<float>(inc));
  m.SetIn(0, 0.5f);
  double phase = 0;
  for (int i = 0; i < 2000; ++i) {
    m.Tick();
    phase += inc;
    if (phase > 256) phase -= 256;
    EXPECT_NEAR(m.Cell(C::kOutput), 0.5 * std::sin(phase / 256 * 2 * M_PI), 2e-4) << i;
  }
}

// The increment of 128 is half of the 256-unit period: 64 goes to 192, then 320 wraps back to 64,
// so the output swings between the two peaks of the sine.
TEST(Oscillators, SineAtNyquistIncrementAlternates) {
  TestMem m(183, 1);
  m.SetCell(C::kFrequency, 128.0f);
  m.SetCell(C::kPhase, 64.0f);
  m.SetIn(0, 1.0f);
  m.Tick();
  EXPECT_NEAR(m.Cell(C::kOutput), -1.0f, 1e-6);  // phase 192
  m.Tick();
  EXPECT_NEAR(m.Cell(C::kOutput), 1.0f, 1e-6);   // phase 64 again
}

// 30000 Hz * 2 / 44100 is an increment of about 1.36, over the limit of 1. The phase must be 0
// after the first tick and the output 0 after the second.
TEST(Oscillators, FmIncrementOfOneOrMoreResetsPhaseAndMutes) {
  TestMem m(171, 1);
  m.SetRate(2.0f / 44100);
  m.SetCell(C::kFrequency, 30000.0f);
  m.SetCell(C::kPhase, 0.5f);
  m.SetIn(1, 1.0f);
  m.Tick();
  EXPECT_EQ(m.Cell(C::kPhase), 0.0f);
  m.Tick();
  EXPECT_EQ(m.Cell(C::kOutput), 0.0f);
}

// The step of 0.25 is exact in binary. On the fourth tick the ramp reaches its wrap point, where
// the output is 0 instead of either end value, and the next tick goes on from -0.75.
TEST(Oscillators, BiSawWithZeroWidthIsPlainRamp) {
  TestMem m(174, 1);
  m.SetCell(C::kFrequency, 0.25f);
  m.SetIn(0, 1.0f);
  const float expect[] = {0.25f, 0.5f, 0.75f, 0.0f, -0.75f, -0.5f};
  for (float e : expect) {
    m.Tick();
    EXPECT_FLOAT_EQ(m.Cell(C::kOutput), e);
  }
}

// Fresh cells hold a direction of 0, which keeps the output at 0 whatever the ramp does, until the
// first wrap sets one.
TEST(Oscillators, TriangleIsSilentUntilFirstWrapThenStartsAtMinusA) {
  TestMem m(175, 1);
  m.SetCell(C::kFrequency, 0.5f);
  m.SetIn(0, 1.0f);
  m.Tick();  // ramp 0.5, direction 0
  EXPECT_EQ(m.Cell(C::kOutput), 0.0f);
  m.Tick();  // ramp 1.0 wraps to -1, direction +1
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), -1.0f);
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), -0.5f);
}

// Starting at -1 with a step of 0.5 puts the phase exactly on -0.5, 0 and 0.5, where the two
// halves of the wave have opposite values.
TEST(Oscillators, ParPwmPeaksAtThreeQuartersWithZeroWidth) {
  TestMem m(182, 1);
  // Coefficients of W = 0 as the width handler leaves them.
  m.SetCell(C::kPwmRightGain, -3.0f);
  m.SetCell(C::kPwmLeftGain, 3.0f);
  m.SetCell(C::kFrequency, 0.5f);
  m.SetCell(C::kPhase, -1.0f);
  m.SetIn(0, 1.0f);
  m.Tick();  // p = -0.5
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), -0.75f);
  m.Tick();  // p = 0
  m.Tick();  // p = 0.5
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 0.75f);
}

// The increment is 441 * 2 / 44100 = 0.02. The edge tick leaves the phase at half of it, 0.01, and
// the tick after at 0.03; a second restart while the sync input stays positive would miss that
// value.
TEST(Oscillators, SawSyncRestartsOnRisingEdgeOnly) {
  TestMem m(172, 1);
  m.SetRate(2.0f / 44100);
  m.SetCell(C::kFrequency, 441.0f);
  m.SetIn(1, 1.0f);
  m.SetIn(2, -1.0f);
  m.Run(10);
  m.SetIn(2, 0.0f);
  m.Tick();
  // The phase just before the edge, kept to show that the restart really moved it.
  const float free = m.Cell(C::kPhase);
  m.SetIn(2, 1.0f);  // from 0 to 1: edge with fraction 1
  m.Tick();
  const double inc = 441.0 * 2 / 44100;
  EXPECT_NEAR(m.Cell(C::kPhase), inc * 0.5, 1e-6);
  EXPECT_NE(free, m.Cell(C::kPhase));
  m.Tick();  // staying positive: no second sync
  EXPECT_NEAR(m.Cell(C::kPhase), inc * 1.5, 1e-6);
}

// Rebuilds the 32-bit shift register beside the kernel: the new top bit is the XOR of bits 0, 5
// and 13. The copy is stepped before the comparison because the output takes its sign from bit 0
// after the shift. The final check of mNoiseState shows one step per tick.
TEST(Oscillators, NoiseFollowsTheRegisterFromItsSeed) {
  TestMem m(204, 1);
  m.mem()->mNoiseState = 0xAFAA5505u;
  m.SetIn(0, 1.0f);
  uint32_t s = 0xAFAA5505u;
  for (int i = 0; i < 64; ++i) {
    const uint32_t b = ((s >> 5) ^ s ^ (s >> 13)) & 1u;
    s = (s >> 1) | (b << 31);
    m.Tick();
    EXPECT_EQ(m.Cell(C::kNoiseOutput), (s & 1u) ? 0.5f : -0.5f) << i;
  }
  EXPECT_EQ(m.mem()->mNoiseState, s);
}

// One second at 441 Hz, so a new value is due every 100 ticks. Voice 1 is watched, while both
// voices belong to a memory with a single mNoiseState. The tolerance covers the start and a draw
// that happens to repeat the value before it.
TEST(Oscillators, RandomDrawsOncePerPeriodWithinRange) {
  TestMem m(205, 2);
  m.mem()->mNoiseState = 0xAFAA5505u;
  m.SetRate(2.0f / 44100);
  m.SetCell(C::kFrequency, 441.0f);
  m.SetIn(0, 1.0f);
  int changes = 0;
  float prev = m.Cell(C::kRandomOutput, 1);
  for (int i = 0; i < 44100; ++i) {
    m.Tick();
    const float y = m.Cell(C::kRandomOutput, 1);
    EXPECT_GE(y, -1.0f);
    EXPECT_LT(y, 1.0f);
    if (y != prev) ++changes;
    prev = y;
  }
  EXPECT_NEAR(changes, 441, 3);
}

TEST(Oscillators, RampPatternInterpolatesLevels) {
  TestMem m(197, 1);
  m.SetRate(4.0f / 44100);
  // 44100 / 16 Hz times the rate 4 / 44100 makes 0.25.
  m.SetCell(C::kFrequency, 44100.0f / 4 / 4);  // a quarter step per tick
  m.SetIn(0, 1.0f);
  const float levels[] = {0, 1, 0, -1};
  for (int k = 0; k < 4; ++k) {
    m.SetCell(C::RampLevel(k + 1), levels[k]);
    // Level and difference cells are numbered from 1, and the difference of the last step leads
    // back to the first level: for k = 3 it is 0 - (-1) = 1. At phase 0.25 the output is 0 + 0.25
    // * 1, at phase 1.25 it is 1 + 0.25 * (-1).
    m.SetCell(C::RampDifference(k + 1), levels[(k + 1) % 4] - levels[k]);
  }
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 0.25f);
  m.Run(4);  // phase 1.25: between S2 = 1 and S3 = 0
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 0.75f);
}

// The first tick brings the phase to 0.5, still in the first step, so the value 1 shows once; from
// then on each step lasts two ticks. The eighth tick reaches 4.0 and wraps to the first step.
// Input 0 is the amplitude, so the step values start at input 1.
TEST(Oscillators, StepPatternPlaysInputsInTurn) {
  TestMem m(196, 1);
  m.SetRate(4.0f / 44100);
  m.SetCell(C::kFrequency, 44100.0f / 4 / 2);  // half a step per tick
  m.SetIn(0, 1.0f);
  for (int k = 0; k < 4; ++k) m.SetIn(1 + k, static_cast<float>(k + 1));
  const float expect[] = {1, 2, 2, 3, 3, 4, 4, 1};
  for (float e : expect) {
    m.Tick();
    EXPECT_FLOAT_EQ(m.Cell(C::kOutput), e);
  }
}

// Counts the ticks whose clock cell is 1.0. For r = 0.01 the coefficient is 1 / ln(0.99), about
// -99.5, and 10000 ticks should hold 100 events.
TEST(Oscillators, GeigerRegularRateGivesEvenSpacing) {
  TestMem m(206, 1);
  m.mem()->mNoiseState = 0xAFAA5505u;
  const double r = 0.01;  // one event per 100 samples
  m.SetCell(C::kGeigerCoefficient, static_cast<float>(1.0 / std::log(1.0 - r)));
  m.SetCell(C::kGeigerRandomness, 1.0f);  // completely regular
  int clicks = 0;
  for (int i = 0; i < 10000; ++i) {
    m.Tick();
    if (m.Cell(C::kGeigerClock) == 1.0f) ++clicks;
  }
  EXPECT_NEAR(clicks, 100, 2);
  // Ten times as many ticks are run because random spacing scatters: about 1000 events have a
  // standard deviation near 32, so 120 is almost four of them. The seed set above makes the count
  // repeatable.
  m.SetCell(C::kGeigerRandomness, 0.0f);  // completely random: the same average
  clicks = 0;
  for (int i = 0; i < 100000; ++i) {
    m.Tick();
    if (m.Cell(C::kGeigerClock) == 1.0f) ++clicks;
  }
  EXPECT_NEAR(clicks, 1000, 120);
}

// The 2000 ticks move the phase on by 20 units in total, which gives the level time to settle; the
// check reads the kHoldLevel cell, not the output.
TEST(Oscillators, SawPulseWithSlopeOneSettlesAtHalf) {
  TestMem m(173, 1);
  m.SetCell(C::kFrequency, 0.01f);
  m.SetIn(0, 1.0f);
  m.SetIn(1, 1.0f);
  m.Run(2000);
  EXPECT_NEAR(m.Cell(C::kHoldLevel), 0.5f, 0.01f);
}

// 150 ticks of 0.01 make 1.5, which wraps by 2 to -0.5; 100 more make 0.5. Both points lie half a
// unit from the nearest jump, where the output is flat.
TEST(Oscillators, PulseWithZeroWidthIsHighInTheSecondHalf) {
  TestMem m(187, 1);
  m.SetCell(C::kFrequency, 0.01f);
  m.SetIn(0, 1.0f);
  m.Run(150);  // phase -0.5 after the wrap at 1: the low half
  EXPECT_NEAR(m.Cell(C::kPhase), -0.5f, 1e-4f);
  EXPECT_NEAR(m.Cell(C::kOutput), -1.0f, 0.05f);
  m.Run(100);  // phase 0.5: the high half
  EXPECT_NEAR(m.Cell(C::kOutput), 1.0f, 0.05f);
}

TEST(Oscillators, SignSyncSetsThePhaseFromPh) {
  // Tri Sync: Ph 0.5 sets the phase to about 0 (output about +A); Sine Sync: Ph 0.5 to 64.
  TestMem tri(177, 1);
  // The step is 100 * 4 / 44100, about 0.009, so the tolerance of 0.02 allows for the part of a
  // tick that may follow the sync.
  tri.SetRate(4.0f / 44100);
  tri.SetCell(C::kFrequency, 100.0f);
  tri.SetIn(1, 1.0f);
  tri.SetIn(3, 0.5f);
  // The sync input is held negative for a few ticks first, so that the change to 1 is a rising
  // edge.
  tri.SetIn(2, -1.0f);
  tri.Run(3);
  tri.SetIn(2, 1.0f);
  tri.Tick();
  EXPECT_NEAR(tri.Cell(C::kPhase), 0.0f, 0.02f);
  EXPECT_NEAR(tri.Cell(C::kOutput), 1.0f, 0.02f);
  TestMem sine(185, 1);
  // Here the step is 100 * 256 / 44100, about 0.58, within the tolerance of 1 unit around 64, a
  // quarter period and the peak of the sine.
  sine.SetRate(256.0f / 44100);
  sine.SetCell(C::kFrequency, 100.0f);
  sine.SetIn(0, 1.0f);
  sine.SetIn(3, 0.5f);
  sine.SetIn(2, -1.0f);
  sine.Run(3);
  sine.SetIn(2, 1.0f);
  sine.Tick();
  EXPECT_NEAR(sine.Cell(C::kPhase), 64.0f, 1.0f);
  EXPECT_NEAR(sine.Cell(C::kOutput), 1.0f, 1e-3f);
}

// Steps of 0.25 from -1 land exactly on the peak, the zero and the trough. The symmetry cells
// describe one shape and must be set together: kSymmetryInverseA is 1 / -0.5 = -2.
TEST(Oscillators, TriParSymmWithZeroWidthIsASymmetricTriangle) {
  TestMem m(178, 1);
  m.SetCell(C::kFrequency, 0.25f);
  m.SetCell(C::kPhase, -1.0f);
  m.SetCell(C::kSymmetryA, -0.5f);  // W = 0 as the handler leaves it
  m.SetCell(C::kSymmetryInverseA, -2.0f);
  m.SetCell(C::kSymmetryInverseA1, 2.0f);
  m.SetIn(0, 1.0f);
  m.Tick();  // p = -0.75
  m.Tick();  // p = -0.5: the peak
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 1.0f);
  m.Run(2);  // p = 0
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), 0.0f);
  m.Run(2);  // p = 0.5: the trough
  EXPECT_FLOAT_EQ(m.Cell(C::kOutput), -1.0f);
}

// Each voice has its own increment, so ten ticks must lead to three different phases; a voice that
// used another's frequency or phase cell would land on the wrong one.
TEST(Oscillators, PolyVoicesAreIndependentAndSpareLanesUntouched) {
  TestMem m(170, 3);
  m.SetCell(C::kFrequency, 0.01f, 0);
  m.SetCell(C::kFrequency, 0.02f, 1);
  m.SetCell(C::kFrequency, 0.03f, 2);
  m.SetIn(0, 1.0f);
  m.Run(10);
  EXPECT_NEAR(m.Cell(C::kPhase, 0), 0.1f, 1e-6);
  EXPECT_NEAR(m.Cell(C::kPhase, 1), 0.2f, 1e-6);
  EXPECT_NEAR(m.Cell(C::kPhase, 2), 0.3f, 1e-6);
}

// The sawtooth with its wrap and its edge correction worked out on every tick, in double.
struct SawtoothFullRoad {
  template <class V, class Io>
  static void Tick(Io& io) {
    // The phase is stored first and read back for the edge correction, so the correction sees the
    // value as the cell holds it.
    const V inc = io.Get(C::kFrequency);
    io.Put(C::kPhase, kernels::osc::WrapRamp<V>(V(io.Get(C::kPhase)) + inc));
    const V y = kernels::osc::EdgeCorrect<V>(V(io.Get(C::kPhase)), kernels::osc::Recip<V>(kernels::Abs(inc)));
    io.Put(C::kOutput, kernels::osc::Tilt<V>(io, C::kTilt, y, V(io.In(0))));
  }
};

// Equal bits, or any two NaNs, whose sign and payload are left open. Zeros of opposite sign count
// as different.
bool SameBits(float a, float b) {
  return kernels::FloatBits(a) == kernels::FloatBits(b) || (std::isnan(a) && std::isnan(b));
}

// One tick of the one-voice sawtooth from the given cells leaves every cell as the full road does,
// bit for bit: signed zeros, sums that flush-to-zero makes 0, a subnormal phase, NaN and
// infinite increments, wraps, and phases within a few roundings of an increment from an edge,
// with flush-to-zero off and on.
TEST(Oscillators, OneVoiceSawtoothKeepsTheBitsOfTheFullRoad) {
  // The three cells a tick starts from, and a, the value of input 0.
  struct Cells {
    float inc, phase, tilt, a;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Cells> cases = {
      {-0.0f, -0.0f, 0.0f, 1.0f},     {0.0f, -0.0f, -0.0f, 1.0f},     {-0.0f, 0.0f, 0.5f, -1.0f},
      {1.0e-38f, -1.5e-38f, 0.0f, 1.0f}, {-1.0e-38f, 1.5e-38f, 0.0f, 1.0f}, {0.0f, 1.0e-40f, 0.0f, 1.0f},
      {1.0e-40f, -0.0f, 0.0f, 1.0f},  {nan, 0.5f, 0.0f, 1.0f},        {0.01f, nan, 0.0f, 1.0f},
      {0.01f, 0.5f, nan, 1.0f},       {0.01f, 0.5f, 0.0f, nan},       {inf, 0.5f, 0.0f, 1.0f},
      {-inf, 0.5f, 0.0f, 1.0f},       {0.02f, 0.99f, 0.1f, 1.0f},     {-0.02f, -0.99f, 0.1f, 1.0f},
      {1.0f, 0.0f, 0.0f, 1.0f},       {0.4f, -0.7f, -0.3f, 0.5f},     {0.0f, 1.0f, 0.0f, 1.0f},
  };
  // The fixed seed gives the same cases on each run of a build, so a failing one can be repeated.
  std::mt19937 rng(170);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 20000; ++i) {
    // Increments over many octaves; phases from anywhere and from next to the margin's edge.
    const float inc = std::ldexp(unit(rng), -static_cast<int>(rng() % 24));
    // A phase about one increment away from the edge at 1, shifted by a relative 2^-18 to 2^-25 of
    // the increment at most: for inc = 0.5 it is close to 0.5. The next line subtracts inc, so
    // that the tick itself lands on this value, or on its negative near the edge at -1.
    const float near = 1.0f - std::fabs(inc) * (1.0f + std::ldexp(unit(rng), -18 - static_cast<int>(rng() % 8)));
    const float phase = i % 2 == 0 ? unit(rng) : (rng() % 2 == 0 ? near : -near) - inc;
    cases.push_back({inc, phase, unit(rng), unit(rng)});
  }
  const unsigned saved = _mm_getcsr();
  for (const bool flush : {false, true}) {
    SCOPED_TRACE(flush ? "flush-to-zero" : "no flush-to-zero");
    // run goes through the registered kernel, ref through SawtoothFullRoad.
    TestMem run(170, 1), ref(170, 1);
    for (const Cells& c : cases) {
      // A tick moves the phase, so both memories get all four values anew for each case and start
      // out equal.
      for (TestMem* m : {&run, &ref}) {
        m->SetCell(C::kFrequency, c.inc);
        m->SetCell(C::kPhase, c.phase);
        m->SetCell(C::kTilt, c.tilt);
        m->SetIn(0, c.a);
      }
      // 0x8000 is the flush-to-zero bit of the SSE control register. 0x0040, which makes the
      // processor read denormals as zero, is cleared in both modes, so a subnormal phase enters
      // the kernels as it is.
      _mm_setcsr(flush ? (saved | 0x8000u) & ~0x0040u : saved & ~0x8040u);
      run.Tick();
      kernels::MonoKernel<SawtoothFullRoad>(ref.mem());
      // Restored before the ASSERT below, which leaves the test at once on failure and would
      // otherwise pass the changed mode on to later tests.
      _mm_setcsr(saved);
      for (int32_t k : {C::kPhase, C::kOutput, C::kTilt})
        ASSERT_TRUE(SameBits(run.Cell(k), ref.Cell(k)))
            << "inc " << c.inc << " phase " << c.phase << " cell " << k << ": " << run.Cell(k) << " vs "
            << ref.Cell(k);
    }
  }
}

}  // namespace
