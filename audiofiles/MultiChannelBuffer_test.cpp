// Tests of the multi-channel buffers and their shared channel heap.
#include "audiofiles/MultiChannelBuffer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(MultiChannelBuffer, ChannelsSlotsAndClear) {
  // The count is shared by the whole process, so the test compares with its starting value instead
  // of 0.
  const int before = TMultiChannelBuffer::LiveCount();
  {
    TMultiChannelBuffer b(1, 2, 48000, 193);
    EXPECT_EQ(TMultiChannelBuffer::LiveCount(), before + 1);
    EXPECT_EQ(b.mNumFrames, 193);
    EXPECT_EQ(b.mNumChannels, 1);
    EXPECT_EQ(b.mNumSlots, 2);
    EXPECT_EQ(b.mSampleRate, 48000);
    ASSERT_NE(b.mppData[0], nullptr);
    EXPECT_EQ(b.mppData[1], nullptr);
    // The constructor leaves the samples unset; filling with 1.0 makes the edges of the cleared
    // range visible.
    for (int i = 0; i < 193; ++i) b.mppData[0][i] = 1.0f;
    // Ten frames from 5 on are 5 to 14, so frames 4 and 15 must keep their 1.0.
    b.Clear(0, 10, 5);
    EXPECT_EQ(b.mppData[0][4], 1.0f);
    EXPECT_EQ(b.mppData[0][5], 0.0f);
    EXPECT_EQ(b.mppData[0][14], 0.0f);
    EXPECT_EQ(b.mppData[0][15], 1.0f);
    b.Clear(1, -1, 0);  // no array: skipped
    b.Clear(0, -1, 0);
    for (int i = 0; i < 193; ++i) ASSERT_EQ(b.mppData[0][i], 0.0f);
  }
  EXPECT_EQ(TMultiChannelBuffer::LiveCount(), before);
}

TEST(MultiChannelBuffer, CountsOutsideTheLimitsAreClamped) {
  TMultiChannelBuffer b(20, 40, 44100, 16);
  EXPECT_EQ(b.mNumSlots, 16);
  EXPECT_EQ(b.mNumChannels, 16);
  // Here the slots are within the limits and cap the channels: 3 becomes 2.
  TMultiChannelBuffer c(3, 2, 44100, 16);
  EXPECT_EQ(c.mNumChannels, 2);
}

}  // namespace
