// Tests of the block meters.
#include "engine/BlockProcessing.h"

#include <gtest/gtest.h>

#include <array>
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

}  // namespace
