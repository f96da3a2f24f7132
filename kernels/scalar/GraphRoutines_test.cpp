// Tests of the graph routines: filter responses, envelope shapes and shaper curves in pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/bodies/EnvelopeCells.h"
#include "kernels/bodies/FilterCells.h"
#include "kernels/scalar/KernelTestSupport.h"

namespace {

using kernels::testing::TestMem;

std::vector<float> Graph(TestMem& m, int type, int width, int height) {
  std::vector<float> curve(static_cast<size_t>(width), -1.0f);
  GraphRoutine g = ScalarKernels::GetGraphRoutine(type, m.mem()->mNumVoices == 1 ? 0 : 1);
  EXPECT_NE(g, nullptr) << type;
  if (g != nullptr) g(m.mem(), curve.data(), width, height);
  return curve;
}

// Pixel of a gain in dB on the filter graphs (-48 dB at 0, +24 dB at the top).
float DbPixel(double db, int height) { return static_cast<float>((db + 48) / 72 * (height - 1)); }

TEST(Graphs, OnePoleLowPassShowsUnityBelowAndRollOffAbove) {
  TestMem m(300, 1);
  m.SetRate(6.283f / 44100);
  m.SetCell(kernels::OnePoleCells::kFrequency, static_cast<float>(6.283 * 1000 / 44100));
  const auto c = Graph(m, 300, 100, 73);
  EXPECT_NEAR(c[0], DbPixel(0, 73), 0.2);      // 20 Hz
  EXPECT_LT(c[99], DbPixel(-20, 73));          // near 22 kHz
  for (int i = 1; i < 100; ++i) EXPECT_LE(c[i], c[i - 1] + 1e-3) << i;
}

TEST(Graphs, PeakEqShowsItsBoost) {
  TestMem m(314, 2);
  m.SetRate(2.0f / 44100);
  using P = kernels::PeakEqCells;
  m.SetCell(P::kFrequency, static_cast<float>(2 * std::sin(M_PI * 1000 / 44100)));
  m.SetCell(P::kDamping, 0.5f);
  m.SetCell(P::kBoost, 1.0f);
  const auto c = Graph(m, 314, 200, 73);
  float top = 0;
  for (float v : c) top = std::max(top, v);
  EXPECT_NEAR(top, DbPixel(6.02, 73), 0.5);
  EXPECT_NEAR(c[0], DbPixel(0, 73), 0.2);
}

TEST(Graphs, AdsrShapeRisesHoldsSustainAndReleases) {
  TestMem m(272, 1);
  m.SetRate(1.0f / 44100);
  using C = kernels::EnvelopeCells;
  m.SetCell(C::kAttackRate, 1.0f / 441);      // 10 ms attack
  m.SetCell(C::kDecay, 1.0f - 1.0f / 4410);   // 100 ms decay
  m.SetCell(C::kRelease, 1.0f - 1.0f / 4410);  // 100 ms release
  m.SetCell(C::kSustain, 0.5f);
  const auto c = Graph(m, 272, 200, 101);
  float top = 0;
  for (float v : c) top = std::max(top, v);
  EXPECT_NEAR(top, 100.0f, 0.5);
  EXPECT_LT(c[199], 5.0f);
  EXPECT_EQ(m.Cell(C::kOutput), 0.0f);  // the module's own cells are untouched
}

// An envelope that lasts fewer samples than the graph has columns still gives every column a
// value: no column drops back to the bottom between two high ones.
TEST(Graphs, ShortEnvelopeIsOneCurveOverAWideGraph) {
  TestMem m(272, 1);
  m.SetRate(1.0f / 44100);
  using C = kernels::EnvelopeCells;
  m.SetCell(C::kAttackRate, 1.0f / 10);
  m.SetCell(C::kDecay, 1.0f - 1.0f / 20);
  m.SetCell(C::kRelease, 1.0f - 1.0f / 20);
  m.SetCell(C::kSustain, 0.5f);
  const auto c = Graph(m, 272, 2000, 101);
  for (size_t i = 1; i + 1 < c.size(); ++i)
    ASSERT_GE(c[i], std::min(c[i - 1], c[i + 1]) - 1.0f) << "column " << i;
  EXPECT_GT(c[1000], 10.0f);
  EXPECT_LT(c[1999], 5.0f);
}

TEST(Graphs, ShaperCurveOfIdentityIsTheDiagonal) {
  TestMem m(370, 1);
  m.SetIn(1, 1.0f);  // Lin
  const auto c = Graph(m, 370, 11, 101);
  for (int i = 0; i < 11; ++i) EXPECT_NEAR(c[i], i * 10.0f, 1e-3) << i;
}

TEST(Graphs, TypesWithoutGraphHaveNone) {
  EXPECT_EQ(ScalarKernels::GetGraphRoutine(170, 0), nullptr);
  EXPECT_EQ(ScalarKernels::GetGraphRoutine(320, 1), nullptr);
  EXPECT_EQ(ScalarKernels::GetGraphRoutine(10, 0), nullptr);
  for (int t : {262, 279, 300, 319, 367, 371, 405, 407}) {
    EXPECT_NE(ScalarKernels::GetGraphRoutine(t, 0), nullptr) << t;
  }
}

TEST(Graphs, NoSampleRateGivesNoValues) {
  TestMem m(303, 1);
  const auto c = Graph(m, 303, 5, 50);
  for (float v : c) EXPECT_EQ(v, ScalarKernels::kNoGraphValue);
}

}  // namespace
