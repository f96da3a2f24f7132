// Tests of the block meters.
#include "engine/BlockProcessing.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

namespace {

struct Channels {
  std::array<std::vector<float>, kEngineChannels> data;
  std::array<float*, kEngineChannels> ptr{};
  void Set(int c, std::vector<float> v) {
    data[c] = std::move(v);
    ptr[c] = data[c].data();
  }
};

TEST(BlockMeters, SilenceGivesZeros) {
  Channels ch;
  ch.Set(0, {0, 0, 0});
  ch.Set(1, {0, 0, 0});
  float v[4] = {9, 9, 9, 9};
  MeasureInputLevels(ch.ptr.data(), 3, &v[0], &v[1], &v[2], &v[3]);
  for (float x : v) EXPECT_EQ(x, 0.0f);
}

TEST(BlockMeters, EvenChannelsAreLeftOddRightNullSkipped) {
  Channels ch;
  ch.Set(0, {0.25f, 0.5f, 0.1f});
  ch.Set(2, {-0.75f, 0.0f, 0.6f});
  ch.Set(1, {-0.2f, -0.1f, -0.3f});
  ch.Set(5, {0.9f, 0.0f, 0.0f});
  float lmin, lmax, rmin, rmax;
  MeasureInputLevels(ch.ptr.data(), 3, &lmin, &lmax, &rmin, &rmax);
  EXPECT_EQ(lmin, -0.75f);
  EXPECT_EQ(lmax, 0.6f);
  EXPECT_EQ(rmin, -0.3f);
  EXPECT_EQ(rmax, 0.9f);
  // Only the first frames samples count; left channels that only rise give minimum 0.
  Channels up;
  up.Set(0, {0.5f, 0.25f, -1.0f});
  MeasureInputLevels(up.ptr.data(), 2, &lmin, &lmax, &rmin, &rmax);
  EXPECT_EQ(lmin, 0.0f);
  EXPECT_EQ(lmax, 0.5f);
  EXPECT_EQ(rmax, 0.0f);
}

TEST(BlockMeters, OutputGainScalesInPlaceAndMeasuresScaled) {
  Channels ch;
  ch.Set(0, {0.5f, -1.0f});
  ch.Set(1, {0.8f, 0.2f});
  float lmin, lmax, rmin, rmax;
  ScaleAndMeasureOutputLevels(ch.ptr.data(), 2, &lmin, &lmax, &rmin, &rmax, 0.5f);
  EXPECT_EQ(ch.data[0], (std::vector<float>{0.25f, -0.5f}));
  EXPECT_EQ(ch.data[1], (std::vector<float>{0.4f, 0.1f}));
  EXPECT_EQ(lmin, -0.5f);
  EXPECT_EQ(lmax, 0.25f);
  EXPECT_EQ(rmin, 0.0f);
  EXPECT_EQ(rmax, 0.4f);
}

// Blocks longer than a vector, with NaNs and signed zeros, against a sample-by-sample pass.
// The output clip in the pass that scales: each sample is measured scaled, then stored within
// the unit limit as a separate clip pass would store it (-0 passes, a NaN or an infinity is
// stored as 0), in the groups of eight and of four and in the rest of the block.
TEST(BlockMeters, TheClipStoresTheScaledSamplesWithinTheUnitLimitAfterMeasuringThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> in = {0.5f, -0.6f, 0.75f, nan,  -0.0f, 3.0f,  -inf,
                                 0.25f, -2.0f, inf,  0.1f, -0.3f, 0.45f, -2.0f};
  const std::vector<float> want = {1.0f, -1.0f, 1.0f, 0.0f, -0.0f, 1.0f,  0.0f,
                                   0.5f, -1.0f, 0.0f, 0.2f, -0.6f, 0.9f, -1.0f};
  for (int frames : {4, 8, 9, 12, 13}) {
    SCOPED_TRACE(frames);
    Channels ch;
    ch.Set(0, in);
    ch.Set(1, in);
    float lmin, lmax, rmin, rmax;
    ScaleAndMeasureOutputLevels(ch.ptr.data(), frames, &lmin, &lmax, &rmin, &rmax, 2.0f, true);
    EXPECT_EQ(lmax, frames > 9 ? inf : frames > 5 ? 6.0f : 1.5f);
    EXPECT_EQ(lmin, frames > 6 ? -inf : -1.2f);
    EXPECT_EQ(rmax, lmax);
    for (int i = 0; i < frames; ++i)
      EXPECT_EQ(std::bit_cast<uint32_t>(ch.data[0][i]), std::bit_cast<uint32_t>(want[i])) << i;
    EXPECT_EQ(ch.data[0][frames], in[frames]);  // a sample past the block is left
  }
}

TEST(BlockMeters, LongBlocksGiveThePeaksOfASampleBySamplePass) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> left = {0.1f, -0.0f, nan, 0.7f, -0.3f, 0.2f, nan, -0.9f, 0.4f, 0.0f, -0.5f};
  const std::vector<float> right = {-0.0f, -0.0f, nan, 0.0f, nan, -0.25f, 0.125f, 0.5f, -1.5f};
  for (int32_t frames : {0, 1, 4, 7, 8, 9}) {
    float lmin = 0, lmax = 0, rmin = 0, rmax = 0;
    for (const auto& [block, mn, mx] : {std::tuple{&left, &lmin, &lmax}, std::tuple{&right, &rmin, &rmax}})
      for (int32_t i = 0; i < frames; ++i) {
        const float x = (*block)[static_cast<size_t>(i)] * 2.0f;
        if (x < *mn) *mn = x;
        else if (x > *mx) *mx = x;
      }
    Channels ch;
    ch.Set(0, left);
    ch.Set(1, right);
    ch.Set(2, std::vector<float>(left.size(), 0.0f));
    float v[4];
    ScaleAndMeasureOutputLevels(ch.ptr.data(), frames, &v[0], &v[1], &v[2], &v[3], 2.0f);
    float w[4];
    MeasureInputLevels(ch.ptr.data(), frames, &w[0], &w[1], &w[2], &w[3]);
    SCOPED_TRACE(frames);
    EXPECT_EQ(std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(lmin));
    EXPECT_EQ(std::bit_cast<uint32_t>(v[1]), std::bit_cast<uint32_t>(lmax));
    EXPECT_EQ(std::bit_cast<uint32_t>(v[2]), std::bit_cast<uint32_t>(rmin));
    EXPECT_EQ(std::bit_cast<uint32_t>(v[3]), std::bit_cast<uint32_t>(rmax));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(std::bit_cast<uint32_t>(w[k]), std::bit_cast<uint32_t>(v[k]));  // scaled in place
    for (int32_t i = 0; i < frames; ++i) {
      const float x = left[static_cast<size_t>(i)] * 2.0f;
      if (std::isnan(x)) EXPECT_TRUE(std::isnan(ch.data[0][static_cast<size_t>(i)]));
      else EXPECT_EQ(ch.data[0][static_cast<size_t>(i)], x);
    }
  }
}

}  // namespace
