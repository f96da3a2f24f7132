// Tests of the ratio resamplers: golden values, the ratio choice, split blocks, partial groups
// and sines through each pair of inverse ratios.
#include "xj/dsp/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Ratio {
  int32_t a, b;
};
constexpr Ratio kRatios[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {3, 2}, {4, 3},
                             {1, 2}, {1, 3}, {1, 4}, {2, 3}, {3, 4}};

// The outputs of one call with a fresh, silent history.
std::vector<float> Resample(Ratio r, const std::vector<float>& in, bool replace = true) {
  Resampler rs(1);
  rs.setRatio(r.a, r.b, replace);
  rs.reset();
  std::vector<float> out(in.size() / static_cast<size_t>(r.a) * static_cast<size_t>(r.b), 0.0f);
  rs.process(0, in.data(), out.data(), static_cast<int32_t>(in.size()));
  return out;
}

TEST(Resampler, GoldenValues) {
  EXPECT_EQ(Resample({2, 1}, {1, 1, 1, 1, 1, 1}), (std::vector<float>{0.75f, 1.0f, 1.0f}));
  EXPECT_EQ(Resample({1, 3}, {0, 1}), (std::vector<float>{0, 0, 0, 0.25f, 0.5f, 0.75f}));
  // 4:1 on a constant: the weights sum to 1 once the history is filled.
  const std::vector<float> four = Resample({4, 1}, std::vector<float>(16, 0.5f));
  for (size_t i = 1; i < four.size(); ++i) EXPECT_NEAR(four[i], 0.5f, 1e-6f) << i;
  // Every ratio passes a constant once the history is filled (within its rounded weights).
  for (const Ratio r : kRatios) {
    const std::vector<float> out = Resample(r, std::vector<float>(24, 1.0f));
    for (size_t i = 8; i < out.size(); ++i) EXPECT_NEAR(out[i], 1.0f, 2e-4f) << r.a << ":" << r.b << " at " << i;
  }
}

TEST(Resampler, TheMixingFamilyAdds) {
  Resampler rs(2);  // a new resampler has the 1:1 mixing kernel
  rs.reset();
  float in = 0.25f, out = 0.5f;
  rs.process(1, &in, &out, 1);
  EXPECT_EQ(out, 0.75f);
  for (const Ratio r : kRatios) {
    std::vector<float> in6(12);
    for (size_t i = 0; i < in6.size(); ++i) in6[i] = static_cast<float>(i) * 0.125f - 0.5f;
    const std::vector<float> replaced = Resample(r, in6);
    rs.setRatio(r.a, r.b, false);
    rs.reset();
    std::vector<float> mixed(replaced.size(), 1.0f);
    rs.process(0, in6.data(), mixed.data(), 12);
    for (size_t i = 0; i < mixed.size(); ++i) EXPECT_FLOAT_EQ(mixed[i], replaced[i] + 1.0f) << r.a << ":" << r.b;
  }
}

TEST(Resampler, SetRatioReducesOnlyWhenTheDenominatorDivides) {
  Resampler rs(1);
  EXPECT_EQ(rs.getKernel(), GetResamplerKernel(1, 1, false));
  EXPECT_EQ(rs.setRatio(4, 2, true), 2);
  EXPECT_EQ(rs.getKernel(), GetResamplerKernel(2, 1, true));
  EXPECT_EQ(rs.setRatio(2, 4, true), 0);  // matches nothing: the kernel stays
  EXPECT_EQ(rs.getKernel(), GetResamplerKernel(2, 1, true));
  EXPECT_EQ(rs.setRatio(8, 2, false), 4);
  EXPECT_EQ(rs.getKernel(), GetResamplerKernel(4, 1, false));
  EXPECT_EQ(rs.setRatio(3, 3, true), 1);
  EXPECT_EQ(rs.getKernel(), GetResamplerKernel(1, 1, true));
  for (const Ratio bad : {Ratio{5, 1}, Ratio{5, 4}, Ratio{2, 6}, Ratio{0, 1}, Ratio{-2, 1}, Ratio{3, 0}, Ratio{3, -1}}) {
    rs.setRatio(2, 3, false);
    rs.setRatio(bad.a, bad.b, true);
    EXPECT_EQ(rs.getKernel(), GetResamplerKernel(2, 3, false)) << bad.a << ":" << bad.b;
  }
  EXPECT_EQ(rs.setRatio(3, 0, true), 0);
  // All 22 kernels are distinct.
  std::vector<ResamplerKernel> all;
  for (const Ratio r : kRatios)
    for (bool replace : {true, false}) {
      const ResamplerKernel k = GetResamplerKernel(r.a, r.b, replace);
      ASSERT_NE(k, nullptr);
      for (ResamplerKernel other : all) EXPECT_NE(k, other);
      all.push_back(k);
    }
}

TEST(Resampler, ChannelsKeepTheirOwnHistoryAndResetClearsIt) {
  Resampler rs(3);
  EXPECT_EQ(rs.getNumChannels(), 3);
  EXPECT_EQ(rs.getChannelState(3), nullptr);
  EXPECT_EQ(rs.getChannelState(-1), nullptr);
  rs.setRatio(1, 3, true);
  rs.reset();
  const float one = 1.0f;
  float out[3];
  rs.process(1, &one, out, 1);
  EXPECT_EQ(rs.getChannelState(1)->mValues[0], 1.0f);
  EXPECT_EQ(rs.getChannelState(0)->mValues[0], 0.0f);
  rs.process(0, &one, out, 1);
  EXPECT_EQ(out[0], 0.25f);  // channel 0's history is still silent
  rs.process(3, &one, out, 1);  // no such channel: nothing
  rs.reset();
  for (int c = 0; c < 3; ++c)
    for (float v : rs.getChannelState(c)->mValues) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(Resampler(-4).getNumChannels(), 0);
}

// Pieces whose lengths are multiples of a continue seamlessly.
TEST(Resampler, SplitBlocksGiveTheWholeBlocksOutput) {
  std::vector<float> in(240);
  for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.37f * static_cast<float>(i)) + 0.1f * static_cast<float>(i % 7);
  for (const Ratio r : kRatios) {
    const std::vector<float> whole = Resample(r, in);
    Resampler rs(1);
    rs.setRatio(r.a, r.b, true);
    rs.reset();
    std::vector<float> pieces(whole.size(), -9.0f);
    size_t at = 0, out = 0;
    for (int32_t groups : {1, 3, 0, 7, 2, 11, 5}) {
      const int32_t n = groups * r.a;
      rs.process(0, in.data() + at, pieces.data() + out, n);
      at += static_cast<size_t>(n);
      out += static_cast<size_t>(groups * r.b);
    }
    rs.process(0, in.data() + at, pieces.data() + out, static_cast<int32_t>(in.size() - at));
    EXPECT_EQ(pieces, whole) << r.a << ":" << r.b;
  }
}

// A trailing partial group gives no output; its inputs become history and the next call starts
// a new group at its first input.
TEST(Resampler, APartialGroupIsHistoryAndTheNextCallStartsAGroup) {
  Resampler rs(1);
  rs.setRatio(2, 1, true);
  rs.reset();
  const float in[3] = {1.0f, 2.0f, 4.0f};
  float out[3] = {-1.0f, -1.0f, -1.0f};
  rs.process(0, in, out, 3);
  EXPECT_EQ(out[0], 0.5f * 1.0f + 0.25f * (0.0f + 2.0f));
  EXPECT_EQ(out[1], -1.0f);  // nothing for the unfinished group
  EXPECT_EQ(rs.getChannelState(0)->mValues[0], 4.0f);
  const float next[2] = {8.0f, 16.0f};
  rs.process(0, next, out + 1, 2);
  EXPECT_EQ(out[1], 0.5f * 8.0f + 0.25f * (4.0f + 16.0f));
  // 4:1 keeps the last three inputs, most recent first.
  rs.setRatio(4, 1, true);
  rs.reset();
  const float five[5] = {1, 2, 3, 4, 5};
  rs.process(0, five, out, 5);
  EXPECT_EQ(rs.getChannelState(0)->mValues[0], 5.0f);
  EXPECT_EQ(rs.getChannelState(0)->mValues[1], 4.0f);
  EXPECT_EQ(rs.getChannelState(0)->mValues[2], 3.0f);
  EXPECT_EQ(rs.getChannelState(0)->mValues[3], 0.0f);  // beyond what 4:1 needs: untouched
}

// 1:2 doubles the rate of a ramp: each input gives the point halfway back and the input before.
TEST(Resampler, OneToTwoTurnsARampIntoARampAtTwiceTheRate) {
  std::vector<float> ramp(16);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  const std::vector<float> out = Resample({1, 2}, ramp);
  for (size_t k = 6; k < out.size(); ++k)
    EXPECT_NEAR(out[k], 0.5f * static_cast<float>(k) - 1.5f, 1e-5f) << k;
}

int ZeroCrossings(const std::vector<float>& x, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) n += (x[i - 1] < 0.0f) != (x[i] < 0.0f);
  return n;
}
double Rms(const std::vector<float>& x, size_t from, size_t to) {
  double s = 0.0;
  for (size_t i = from; i < to; ++i) s += double{x[i]} * x[i];
  return std::sqrt(s / static_cast<double>(to - from));
}

// A 1 kHz sine at 44100 Hz up and back down keeps its zero crossings and its level.
TEST(Resampler, SinesSurviveEachPairOfInverseRatios) {
  constexpr size_t kFrames = 44100;
  std::vector<float> sine(kFrames);
  for (size_t i = 0; i < kFrames; ++i)
    sine[i] = 0.8f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 44100.0));
  const Ratio ups[] = {{1, 2}, {2, 3}, {3, 4}, {1, 3}, {1, 4}};
  for (const Ratio up : ups) {
    Resampler there(1), back(1);
    there.setRatio(up.a, up.b, true);
    back.setRatio(up.b, up.a, true);
    there.reset();
    back.reset();
    std::vector<float> mid(kFrames / static_cast<size_t>(up.a) * static_cast<size_t>(up.b));
    there.process(0, sine.data(), mid.data(), static_cast<int32_t>(kFrames));
    std::vector<float> out(mid.size() / static_cast<size_t>(up.b) * static_cast<size_t>(up.a));
    back.process(0, mid.data(), out.data(), static_cast<int32_t>(mid.size()));
    const size_t lag = 64, end = out.size() - 64;
    EXPECT_NEAR(ZeroCrossings(out, lag, end), ZeroCrossings(sine, lag, end), 1) << up.a << ":" << up.b;
    EXPECT_NEAR(20.0 * std::log10(Rms(out, lag, end) / Rms(sine, lag, end)), 0.0, 1.0) << up.a << ":" << up.b;
  }
}

}  // namespace
