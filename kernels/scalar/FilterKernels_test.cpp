// Tests of the scalar filter kernels: gains at DC and at cutoff, responses, decaying tails.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "kernels/bodies/FilterCells.h"
#include "kernels/scalar/KernelTestSupport.h"

namespace {

using kernels::testing::TestMem;
using C = kernels::SvfCells;

constexpr double kFs = 44100.0;
// Times a frequency in Hz this gives the angle per sample: 500 Hz becomes about 0.0712.
constexpr float kTwoPiRate = 6.283f / 44100.0f;

// Gain in dB of output cell `out` for a sine of `hz` at input `in` (DC when hz is 0).
double GainDb(TestMem& m, int in, int out, double hz) {
  // The first 20000 ticks are left out of the sums so that the start-up transient has died away.
  // The 44100 measured ones are one second, which holds whole periods of any whole-number
  // frequency.
  const int warm = 20000, n = 44100;
  double si = 0, so = 0;
  for (int i = 0; i < warm + n; ++i) {
    const double x = hz == 0 ? 0.5 : 0.5 * std::sin(2 * M_PI * hz * i / kFs);
    m.SetIn(in, static_cast<float>(x));
    m.Tick();
    if (i >= warm) {
      si += x * x;
      so += double(m.Cell(out)) * m.Cell(out);
    }
  }
  // The sums are powers, hence the factor 10 and not 20: twice the amplitude is a ratio of 4, or
  // 6.02 dB.
  return 10 * std::log10(so / si);
}

// One expected gain: setup fills the cells before the first tick, out is the output cell measured,
// and the result must lie within tol of db.
struct GainCase {
  const char* name;
  int type;
  std::function<void(TestMem&)> setup;
  int out;
  double hz;
  double db;
  double tol;
};

class FilterGain : public ::testing::TestWithParam<GainCase> {};

// Each case gets its own one-voice memory, so no filter state carries over from one to the next.
TEST_P(FilterGain, MatchesDocumentedGain) {
  const GainCase& c = GetParam();
  TestMem m(c.type, 1);
  c.setup(m);
  EXPECT_NEAR(GainDb(m, 0, c.out, c.hz), c.db, c.tol) << c.name;
}

const double kW100 = 2 * M_PI * 100 / kFs;
// The state-variable filter's own coefficient form, 2 sin(pi f / fs), used by the types that take
// a ready coefficient instead of Hz.
const float kSvfF500 = static_cast<float>(2 * std::sin(M_PI * 500 / kFs));

void OnePole100(TestMem& m) {
  m.SetCell(kernels::OnePoleCells::kFrequency, static_cast<float>(kW100));
}
// The gain at cutoff is 1 / damping, so the square root of 2 gives the -3 dB that the table
// expects.
void Svf500(TestMem& m) {
  m.SetCell(C::kFrequency, kSvfF500);
  m.SetCell(C::kDamping, static_cast<float>(std::sqrt(2.0)));
}
// Here the frequency cell is in Hz and the rate factor turns it into a coefficient, so SetRate is
// part of the setup. Damping 2 halves the level at cutoff, which is -6 dB.
void SvfF500(TestMem& m) {
  m.SetRate(kTwoPiRate);
  m.SetCell(C::kFrequency, 500.0f);
  m.SetCell(C::kDamping, 2.0f);  // resonance 0
  m.SetCell(C::kBound, 0.7352f);  // its frequency bound
}
void Peak1k(TestMem& m) {
  using P = kernels::PeakEqCells;
  m.SetCell(P::kFrequency, static_cast<float>(2 * std::sin(M_PI * 1000 / kFs)));
  m.SetCell(P::kDamping, 0.5f);
  m.SetCell(P::kBoost, 1.0f);  // a = 2 (+6 dB)
}
void HiShelf(TestMem& m) {  // a = 2 at 1 kHz
  using S = kernels::ShelfCells;
  m.SetCell(S::kFrequency, 1000.0f);
  m.SetCell(S::kHiBoost, 1.0f);
  m.SetCell(S::kScale, 1.5f * kTwoPiRate);
  m.SetCell(S::kCap, 1.5f);
  // The corner cell holds frequency x scale, about 0.214 here, and has to be changed together with
  // either of them.
  m.SetCell(S::kCorner, 1000.0f * 1.5f * kTwoPiRate);
}
void LoShelf(TestMem& m) {  // a = 2 at 1 kHz
  using S = kernels::ShelfCells;
  m.SetCell(S::kFrequency, 1000.0f);
  m.SetCell(S::kLoBoost, 1.0f);
  m.SetCell(S::kScale, kTwoPiRate / 1.5f);
  m.SetCell(S::kCap, 1.5f);
  // The low shelf divides by 1.5 where the high shelf multiplies, so its corner is about 0.095.
  m.SetCell(S::kCorner, 1000.0f * kTwoPiRate / 1.5f);
}
// Feedback is not set, so the table sees four plain one-pole stages: -3 dB after the first and
// four times that, -12 dB, after the last.
void Ladder1k(TestMem& m) {
  m.SetCell(kernels::LadderCells::kFrequency, static_cast<float>(2 * M_PI * 1000 / kFs));
}
void Dralen1k(TestMem& m) {
  m.SetRate(kTwoPiRate);
  using D = kernels::DralenCells;
  m.SetCell(D::kFrequency, 1000.0f);
  m.SetCell(D::kBound1, 0.7352f);
  m.SetCell(D::kBound2, 0.7352f);
  m.SetCell(D::kDamping1, 2.0f - 2 * 0.12f);
  m.SetCell(D::kDamping2, 2.0f - 2 * 0.8f * 0.12f);
}

// The expected values follow from the filter orders. Two octaves above cutoff one pole gives -10
// log10(1 + 4^2) = -12.3 dB and two poles about -24 dB; two stages of -3 dB make -6 dB; a boost of
// a = 2 is 6.02 dB. Tests are named by index because the descriptions contain spaces and
// punctuation, which googletest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Types, FilterGain,
    ::testing::Values(
        GainCase{"1-pole LP at DC", 300, OnePole100, kernels::OnePoleCells::kLowPass, 0, 0, 0.01},
        GainCase{"1-pole LP at cutoff", 300, OnePole100, kernels::OnePoleCells::kLowPass, 100, -3.0, 0.2},
        GainCase{"1-pole HP at DC", 300, OnePole100, kernels::OnePoleCells::kHighPass, 0, -200, 200},
        GainCase{"1-pole LP two octaves up", 300, OnePole100, kernels::OnePoleCells::kLowPass, 400, -12.3, 0.5},
        GainCase{"2-pole LP at DC", 303, Svf500, C::kLowPass, 0, 0, 0.01},
        GainCase{"2-pole LP at cutoff (Q 0.707)", 303, Svf500, C::kLowPass, 500, -3.0, 0.2},
        GainCase{"2-pole BP at cutoff (1 / d)", 303, Svf500, C::kBandPass, 500, -3.0, 0.3},
        GainCase{"2-pole LP two octaves up", 303, Svf500, C::kLowPass, 2000, -24.0, 1.0},
        GainCase{"2-pole F LP at DC", 304, SvfF500, C::kLowPass, 0, 0, 0.01},
        GainCase{"2-pole F LP at cutoff (d 2)", 304, SvfF500, C::kLowPass, 500, -6.0, 0.3},
        GainCase{"notch at centre", 305, Svf500, C::kGridSecondStage, 500, -100, 60},
        GainCase{"4-pole LP4 at DC", 307, Svf500, C::kGridSecondStage + 2, 0, 0, 0.01},
        GainCase{"4-pole LP4 at cutoff", 307, Svf500, C::kGridSecondStage + 2, 500, -6.0, 0.4},
        GainCase{"peak EQ at centre", 314, Peak1k, kernels::PeakEqCells::kGridOutput, 1000, 6.02, 0.3},
        GainCase{"peak EQ at DC", 314, Peak1k, kernels::PeakEqCells::kGridOutput, 0, 0, 0.05},
        GainCase{"hi shelf at DC", 316, HiShelf, kernels::ShelfCells::kHiOutput, 0, 0, 0.05},
        GainCase{"hi shelf high up", 316, HiShelf, kernels::ShelfCells::kHiOutput, 15000, 6.02, 0.6},
        GainCase{"lo shelf at DC", 318, LoShelf, kernels::ShelfCells::kLoOutput, 0, 6.02, 0.05},
        GainCase{"lo shelf high up", 318, LoShelf, kernels::ShelfCells::kLoOutput, 15000, 0, 0.6},
        GainCase{"ladder LP4 at DC", 312, Ladder1k, kernels::LadderCells::Stage(3), 0, 0, 0.01},
        GainCase{"ladder LP1 at cutoff", 312, Ladder1k, kernels::LadderCells::Stage(0), 1000, -3.0, 0.3},
        GainCase{"ladder LP4 at cutoff", 312, Ladder1k, kernels::LadderCells::Stage(3), 1000, -12.0, 0.8},
        GainCase{"Dralen at DC", 311, Dralen1k, kernels::DralenCells::kLowPass2, 0, 0, 0.01}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// 20000 Hz x the rate factor is about 2.85. Used as it is, that coefficient would overshoot to
// about 0.85 on the first tick; the low-pass must land exactly on the input instead.
TEST(Filters, OnePoleFWithCoefficientAboveOnePassesInput) {
  TestMem m(301, 1);
  m.SetRate(kTwoPiRate);
  m.SetCell(kernels::OnePoleCells::kFrequency, 20000.0f);
  m.SetIn(0, 0.3f);
  m.Tick();
  EXPECT_EQ(m.Cell(kernels::OnePoleCells::kLowPass), 0.3f);
}

TEST(Filters, AllpassWithCoefficientOneIsOneSampleDelay) {
  TestMem m(302, 1);
  m.SetCell(kernels::AllpassCells::kCoefficient, 1.0f);
  const float xs[] = {1, 0.5f, -0.25f, 0, 0};
  // The delay starts empty, so the expected outputs are 0, 1, 0.5, -0.25 and 0.
  float prev = 0;
  for (float x : xs) {
    m.SetIn(0, x);
    m.Tick();
    EXPECT_FLOAT_EQ(m.Cell(kernels::AllpassCells::kOutput), prev);
    prev = x;
  }
}

TEST(Filters, IntegratorRisesOnePerMillisecond) {
  TestMem m(321, 2);
  // The rate factor is milliseconds per sample, so 441 ticks of input 1 add up to 10.
  m.SetRate(1000.0f / 44100);
  m.SetIn(0, 1.0f);
  m.Run(441);
  EXPECT_NEAR(m.Cell(kernels::IntegratorCells::kOutput, 1), 10.0f, 1e-3);
}

TEST(Filters, DifferentiatorOfARamp) {
  TestMem m(320, 1);
  // 44.1 samples per millisecond times a step of 0.01 per sample gives a slope of 0.441 per
  // millisecond.
  m.SetRate(44.1f);
  for (int i = 0; i < 5; ++i) {
    m.SetIn(0, 0.01f * i);
    m.Tick();
  }
  EXPECT_NEAR(m.Cell(kernels::DifferentiatorCells::kOutput), 0.441f, 1e-4);
}

TEST(Filters, LadderResonanceRaisesCutoffAndStaysBounded) {
  using L = kernels::LadderCells;
  constexpr int kLp4 = L::Stage(L::kStages - 1);
  TestMem flat(312, 1);
  Ladder1k(flat);
  const double g0 = GainDb(flat, 0, kLp4, 1000);
  TestMem res(312, 1);
  Ladder1k(res);
  // Each stage passes 1 / sqrt(2) at cutoff, so four of them pass a quarter and a feedback of 4
  // brings the loop gain to 1. 3.8 stays just below that edge and should peak strongly.
  res.SetCell(L::kFeedback, 3.8f);
  EXPECT_GT(GainDb(res, 0, kLp4, 1000), g0 + 10);
  TestMem loud(312, 1);
  Ladder1k(loud);
  loud.SetCell(L::kFeedback, 4.0f);
  for (int i = 0; i < 44100; ++i) {
    // A square wave of amplitude 10 that flips every 20 samples, about 1.1 kHz, drives the ladder
    // close to its cutoff while the feedback sits at the edge of oscillation.
    loud.SetIn(0, (i / 20) % 2 ? 10.0f : -10.0f);
    loud.Tick();
    ASSERT_TRUE(std::isfinite(loud.Cell(kLp4)));
    ASSERT_LT(std::fabs(loud.Cell(kLp4)), 30.0f);
  }
}

// A shelf with the F input whose summed cutoff is negative keeps its low-pass state, an
// infinite input included (0 x inf would make it NaN), and still forms its output from it.
TEST(Filters, ShelfWithNegativeCutoffKeepsItsState) {
  using S = kernels::ShelfCells;
  for (int type : {317, 319}) {
    TestMem m(type, 1);
    const bool hi = type == 317;
    const int lp = hi ? S::kHiLowPass : S::kLoLowPass;
    m.SetCell(S::kFrequency, 1000.0f);
    m.SetCell(S::kScale, kTwoPiRate);
    m.SetCell(S::kCap, 1.5f);
    m.SetCell(hi ? S::kHiBoost : S::kLoBoost, 1.0f);
    // A state other than zero lets the test tell a kept state from one that was cleared.
    m.SetCell(lp, 0.25f);
    // Input 1 is added to the 1000 Hz in the cell, so the summed cutoff is -1000 Hz.
    m.SetIn(1, -2000.0f);
    for (float x : {0.5f, INFINITY, -INFINITY}) {
      m.SetIn(0, x);
      m.Tick();
      EXPECT_EQ(m.Cell(lp), 0.25f) << type << " in " << x;
    }
    // The loop ends with an infinite input, so a finite one must go in before the output can be
    // compared with a number.
    m.SetIn(0, 0.5f);
    m.Tick();
    EXPECT_EQ(m.Cell(hi ? S::kHiOutput : S::kLoOutput), 0.75f) << type;  // 0.5 + (0.5 - 0.25), 0.5 + 0.25
  }
}

// After an impulse, the recursive states never hold a denormal: they either stay normal or
// become exactly zero.
TEST(Filters, DecayingTailsNeverHoldDenormals) {
  for (int type : {300, 302, 303, 307, 312, 314, 316, 318}) {
    TestMem m(type, 2);
    // This runs for every type, so the setups below must come after it to overwrite the cells they
    // share with it. Types 303 and 307 keep it as their real setup.
    Svf500(m);
    m.SetCell(2, 0.0f);
    if (type == 300) m.SetCell(kernels::OnePoleCells::kFrequency, 0.5f);
    if (type == 302) m.SetCell(kernels::AllpassCells::kCoefficient, 0.5f);
    if (type == 312) Ladder1k(m);
    if (type == 314) Peak1k(m);
    if (type == 316) HiShelf(m);
    if (type == 318) LoShelf(m);
    m.SetIn(0, 1.0f);
    m.Tick();
    m.SetIn(0, 0.0f);
    // The tail runs for almost seven seconds of audio at 44.1 kHz, long enough for decaying states
    // to get very small; the cells are inspected at every 1000th tick only, to keep the test
    // short.
    for (int i = 0; i < 300000; ++i) {
      m.Tick();
      if (i % 1000 != 0) continue;
      for (int k = 0; k < m.mem()->mNumOut; ++k) {
        const float x = m.Cell(k, 1);
        // FLT_MIN is the smallest normal float, so anything nonzero below it is a denormal, which
        // many processors compute with far more slowly.
        ASSERT_TRUE(x == 0.0f || std::fabs(x) >= FLT_MIN) << "type " << type << " cell " << k;
      }
    }
  }
}

}  // namespace
