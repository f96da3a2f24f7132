// The MIDI message length of every status byte.
#include "platform/MidiMessage.h"

#include <gtest/gtest.h>

namespace {

TEST(MidiMessageLength, EveryStatusByteGivesTheLengthOfItsMessage) {
  struct Range {
    int first, last;
    uint32_t length;
  };
  const Range ranges[] = {
      {0x00, 0x7F, 0},  // data bytes
      {0x80, 0xBF, 3},  // note off, note on, poly pressure, control change
      {0xC0, 0xDF, 2},  // program change, channel pressure
      {0xE0, 0xEF, 3},  // pitch bend
      {0xF0, 0xF0, 0},  // system exclusive: variable
      {0xF1, 0xF1, 2},  // time code quarter frame
      {0xF2, 0xF2, 3},  // song position pointer
      {0xF3, 0xF3, 2},  // song select
      {0xF4, 0xF5, 0},  // undefined
      {0xF6, 0xF6, 1},  // tune request
      {0xF7, 0xF7, 0},  // end of exclusive
      {0xF8, 0xF8, 1},  // clock
      {0xF9, 0xF9, 0},  // undefined
      {0xFA, 0xFC, 1},  // start, continue, stop
      {0xFD, 0xFD, 0},  // undefined
      {0xFE, 0xFF, 1},  // active sensing, reset
  };
  int next = 0;
  for (const Range& r : ranges) {
    ASSERT_EQ(r.first, next);
    for (int s = r.first; s <= r.last; ++s)
      EXPECT_EQ(platform::MidiMessageLength(static_cast<uint8_t>(s)), r.length) << std::hex << s;
    next = r.last + 1;
  }
  EXPECT_EQ(next, 0x100);
}

}  // namespace
