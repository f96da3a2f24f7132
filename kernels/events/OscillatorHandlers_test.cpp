// Tests of the oscillator input handlers: pitch to frequency or increment, symmetry, pulse width,
// ramp breakpoints and the random event generator.
#include "kernels/events/OscillatorHandlers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernels/events/ParamConversionTestSupport.h"

using namespace events;
using C = kernels::OscillatorCells;

namespace {

using Oscillators = paramtest::HandlerTest;

// Sends events to the oscillator handlers by routine id and compares the memory cells they write
// with values worked out by hand. Most tests follow one path: Make supplies a memory, Send
// delivers a value, and Cell reads the result or presets an input. Besides the plain conversions
// they cover limits, NaN input, events arriving in different orders, the single-voice row and
// voice numbers out of range.
TEST_F(Oscillators, PitchBecomesIncrementAtTheRunningRateWithinItsLimit) {
  struct Case {
    int32_t type, routine;
    float pitch;
    int32_t rate;
    double expected;
  };
  // The expected increments are frequency times 2, 4 or 256 over the rate, cut at the handler's
  // limit. Pitch 140 is about 26580 Hz, which would give 1.205 and is held at 1.0; pitch 69 in the
  // sine case gives 440 * 256 / 44100 = 2.5542.
  const Case cases[] = {
      {170, kRoutinePitchInc, 69, 44100, 440.0 * 2 / 44100},
      {170, kRoutinePitchInc, 69, 48000, 440.0 * 2 / 48000},  // rate change: new factor
      {170, kRoutinePitchInc, 140, 44100, 1.0},
      {175, kRoutinePitchIncTri, 69, 44100, 440.0 * 4 / 44100},
      {175, kRoutinePitchIncTri, 200, 44100, 1.99},
      {183, kRoutinePitchIncSine, 69, 44100, 2.5542},
      {183, kRoutinePitchIncSine, 200, 44100, 128.0},
      {183, kRoutinePitchIncSine, -300, 44100, 0.0},
      {171, kRoutinePitchHz, 69, 44100, 440.0},
  };
  for (const Case& c : cases) {
    auto& osc = Make(c.type, 8, 4, 0, c.rate);
    osc.Send(c.routine, c.pitch, 3);
    // The tolerance is relative, so the case that expects 0 must match exactly.
    EXPECT_NEAR(osc.Cell(C::kFrequency, 3), c.expected, c.expected * 1e-4) << c.type << " " << c.pitch << " " << c.rate;
    EXPECT_EQ(osc.Cell(C::kFrequency, 0), 0.0f) << "other voices untouched";
  }
}

// No voice number is passed here, yet the increment must equal the per-voice result, about
// 0.01995.
TEST_F(Oscillators, OneVoiceMemoryUsesTheFlatRow) {
  auto& osc = Make(170, 3, 1);
  osc.Send(kRoutinePitchInc, 69);
  EXPECT_NEAR(osc.Cell(C::kFrequency), 440.0 * 2 / 44100, 1e-6);
}

TEST_F(Oscillators, SymmetryIsLimitedByTheIncrementInEitherOrder) {
  auto& a = Make(178, 8);
  // Presetting the increment leaves Symmetry to apply the limit alone: 1.0 is cut to 1 - 0.2 =
  // 0.8, so the coefficient is 0.5 * 0.8 - 0.5 = -0.1.
  a.Cell(C::kFrequency, 1) = 0.2f;
  a.Send(kRoutineSymmetry, 1.0f, 1);
  EXPECT_EQ(a.Cell(C::kSymmetry, 1), 1.0f);  // the received symmetry is kept unlimited
  EXPECT_NEAR(a.Cell(C::kSymmetryA, 1), -0.1, 1e-6);
  EXPECT_NEAR(a.Cell(C::kSymmetryInverseA, 1), -10.0, 1e-4);
  EXPECT_NEAR(a.Cell(C::kSymmetryInverseA1, 1), 1.0 / 0.9, 1e-6);

  // Pitch after symmetry: the new increment limits the stored symmetry.
  auto& b = Make(178, 8, 4, 0, 44100);
  b.Send(kRoutineSymmetry, -1.0f, 0);
  b.Send(kRoutinePitchIncSymm, 69, 0);
  const double f = b.Cell(C::kFrequency, 0);
  EXPECT_NEAR(f, 440.0 * 2 / 44100, 1e-6);
  // The stored -1 is raised to f - 1, about -0.98, which makes the coefficient about -0.99.
  EXPECT_NEAR(b.Cell(C::kSymmetryA, 0), 0.5 * (f - 1.0) - 0.5, 1e-6);
}

TEST_F(Oscillators, PulseWidthIsLimitedBeforeItDivides) {
  auto& p = Make(182, 8);
  p.Send(kRoutinePulseWidthPar, 1.0f, 2);
  EXPECT_EQ(p.Cell(C::kPulseWidth, 2), 0.999f);
  EXPECT_NEAR(p.Cell(C::kPwmLeftGain, 2), 3.0 / 1.999, 1e-5);
  // The divisor is only about -0.001, so the rounding of 0.999f is magnified to about 0.04 in a
  // result near -3000; hence the wide tolerance.
  EXPECT_NEAR(p.Cell(C::kPwmRightGain, 2), 3.0 / (0.999 - 1.0), 1.0);  // large but finite
  p.Send(kRoutinePulseWidthPar, 0.5f, 2);
  EXPECT_NEAR(p.Cell(C::kPwmRightOffset, 2), 0.5 * 2.5 / 3, 1e-6);
  EXPECT_NEAR(p.Cell(C::kPwmLeftOffset, 2), 0.5 * -1.5 / 3, 1e-6);
  // NaN counts as width 0, which gives gains of -3 and 3 and offsets of 0.
  p.Send(kRoutinePulseWidthPar, NAN, 2);
  for (int k = C::kPulseWidth; k <= C::kPwmLeftOffset; ++k) EXPECT_TRUE(std::isfinite(p.Cell(k, 2))) << k;
}

TEST_F(Oscillators, RampBreakpointsKeepTheirDifferencesInAnyOrder) {
  // S1..S4 = 0, 1, 0, -1 -> differences 1, -1, -1, and the wrap S1 - S4 = 1.
  const int32_t orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}};
  // Entry k is the routine id for level S(k+1) and pairs with levels[k]; the orders above hold
  // these indices.
  const int32_t routines[4] = {20, 24, 25, 26};
  const float levels[4] = {0, 1, 0, -1};
  for (const auto& order : orders) {
    auto& r = Make(197, 16);
    // Each event rewrites the differences on both sides of its breakpoint, so the last neighbour
    // to arrive settles them. In the order 2, 0, 3, 1 the final S2 = 1 turns differences 1 and 2
    // from 0 into 1 and -1.
    for (int32_t k : order) r.Send(routines[k], levels[k], 1);
    EXPECT_EQ(r.Cell(C::RampDifference(1), 1), 1.0f);
    EXPECT_EQ(r.Cell(C::RampDifference(2), 1), -1.0f);
    EXPECT_EQ(r.Cell(C::RampDifference(3), 1), -1.0f);
    EXPECT_EQ(r.Cell(C::RampDifference(4), 1), 1.0f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.Cell(C::RampLevel(k + 1), 1), levels[k]);
  }
  // 8-Ramp: the last breakpoint wraps to S1 and its S1 member reads S8.
  auto& r8 = Make(203, 20);
  // S8 = 0.5 first makes the wrap 0 - 0.5 = -0.5; S1 = 0.25 then corrects it to 0.25 - 0.5. These
  // values are exact in binary, so equality can be tested.
  r8.Send(33, 0.5f);
  r8.Send(23, 0.25f);
  EXPECT_EQ(r8.Cell(C::RampDifference(8), 0), -0.25f);  // S1 - S8
  EXPECT_EQ(r8.Cell(C::RampDifference(7), 0), 0.5f);   // S8 - S7
  EXPECT_EQ(r8.Cell(C::RampDifference(1), 0), -0.25f);  // S2 - S1
}

TEST_F(Oscillators, GeigerRateBecomesTheWaitingCoefficient) {
  auto& g = Make(206, 5, 4, 1, 44100);
  g.Send(kRoutineGeigerRate, 0.0f, 2);
  // Pitch 0 is 8.1758 Hz, so r is about 0.000185 and 1 / ln(1 - r) is close to 0.5 - 1 / r =
  // -5393.5.
  const double r = 8.1758 / 44100;
  EXPECT_NEAR(g.Cell(C::kGeigerCoefficient, 2), 1.0 / std::log(1.0 - r), 0.5);
  EXPECT_NEAR(g.Cell(C::kGeigerCoefficient, 2), -5393.5, 1.0);
  g.Send(kRoutineGeigerRate, 200.0f, 2);  // more than one event per sample
  EXPECT_EQ(g.Cell(C::kGeigerCoefficient, 2), 0.0f);
  g.Send(kRoutineGeigerRate, -400.0f, 2);  // below the table: the bottom entry, still finite
  EXPECT_TRUE(std::isfinite(g.Cell(C::kGeigerCoefficient, 2)));
  // A finite result needs an r large enough for 1 - r to differ from 1 in double; otherwise the
  // logarithm would be 0.
  EXPECT_LT(g.Cell(C::kGeigerCoefficient, 2), -1e9);
  g.Send(kRoutineGeigerRandom, 0.75f, 2);
  EXPECT_EQ(g.Cell(C::kGeigerRandomness, 2), 0.75f);
}

TEST_F(Oscillators, VoiceOutsideTheMemoryIsIgnored) {
  auto& osc = Make(170, 3, 2);
  // With two voices, 2 is the first number past the end and -1 lies below the start; neither event
  // may reach the cells of voices 0 and 1.
  osc.Send(kRoutinePitchInc, 69, 2);
  osc.Send(kRoutinePitchInc, 69, -1);
  EXPECT_EQ(osc.Cell(C::kFrequency, 0), 0.0f);
  EXPECT_EQ(osc.Cell(C::kFrequency, 1), 0.0f);
}

}  // namespace
