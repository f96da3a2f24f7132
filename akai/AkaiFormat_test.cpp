/*
 * Checks the decoders against small byte buffers built in memory, so no medium is needed. Most
 * tests run a table of cases through one function and compare its result and outputs. The sample
 * cases share a builder that makes a well-formed file around the given markers, while the program
 * test changes single bytes of one buffer between calls.
 */
#include "akai/AkaiFormat.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace akai {
namespace {

TEST(AkaiNameToAscii, ConvertsCodesTrimsAndReportsInvalidBytes) {
  struct Case {
    std::vector<uint8_t> codes;
    bool valid;
    std::string text;  // with trimming
  };
  const std::vector<Case> cases = {
      {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, true, ""},
      {{11, 12, 13, 14, 15, 10, 10, 10, 10, 10, 10, 10}, true, "ABCDE"},
      {{0, 9, 36, 37, 38, 39, 40, 10, 11, 10, 10, 10}, true, "09Z#+-. A"},
      {{11, 41, 12, 10, 10, 10, 10, 10, 10, 10, 10, 10}, false, "A)B"},  // 41 stays as it was
      {{11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 255}, false, "AAAAAAAAAAA\xFF"},
  };
  for (const Case& c : cases) {
    char name[13];
    std::memcpy(name, c.codes.data(), 12);
    // The filler shows that trimming writes the terminator itself. The last case has no trailing
    // blank, so its zero must land on this very byte.
    name[12] = 'x';
    EXPECT_EQ(AkaiNameToAscii(name, 12, true), c.valid) << c.text;
    EXPECT_EQ(std::string(name), c.text);
  }
  // There is no thirteenth byte here: without trimming, the function must not write a terminator.
  char untrimmed[12] = {11, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
  EXPECT_TRUE(AkaiNameToAscii(untrimmed, 12, false));
  EXPECT_EQ(std::string(untrimmed, 12), "A           ");
}

TEST(AkaiEntryType, AcceptsTheElevenLettersPlainOrWithTheHighBit) {
  struct Case {
    uint8_t byte;
    bool valid;
    uint8_t plain;
    int highBit;
  };
  // 0xF3 is 's' (0x73) with bit 7 set. Refused bytes are expected back unchanged, so 0xFA stays
  // 0xFA, and 0x80 checks that an empty letter does not match the end of the letter list.
  const std::vector<Case> cases = {
      {'s', true, 's', 0}, {0xF3, true, 's', 1}, {'p', true, 'p', 0}, {0xF0, true, 'p', 1},
      {'d', true, 'd', 0}, {'x', true, 'x', 0},  {'z', false, 'z', 0}, {0xFA, false, 0xFA, 0},
      {0, false, 0, 0},    {0x80, false, 0x80, 0}, {'S', false, 'S', 0},
  };
  for (const Case& c : cases) {
    uint8_t type = c.byte;
    int highBit = -1;
    EXPECT_EQ(AkaiEntryType(type, highBit), c.valid) << int(c.byte);
    EXPECT_EQ(type, c.plain) << int(c.byte);
    if (c.valid) {
      EXPECT_EQ(highBit, c.highBit) << int(c.byte);
    }
  }
}

TEST(AkaiSignature, CountsDifferingBytes) {
  uint8_t head[136] = {};
  for (int i = 0; i < 64; ++i) {
    const uint16_t w = static_cast<uint16_t>(9999 + 3333 * i);
    head[8 + 2 * i] = static_cast<uint8_t>(w);
    head[9 + 2 * i] = static_cast<uint8_t>(w >> 8);
  }
  // The loop above uses the same formula as the code under test, so these literals pin it
  // independently: 9999 is 0x270F and 13332 is 0x3414, low byte first.
  EXPECT_EQ(head[8], 0x0F);
  EXPECT_EQ(head[9], 0x27);
  EXPECT_EQ(head[10], 0x14);
  EXPECT_EQ(head[11], 0x34);
  EXPECT_EQ(AkaiSignatureDifferences(head), 0);
  head[0] = 0xFF;  // outside the signature
  head[135] ^= 1;
  // Eight flipped bits in one byte still count as one difference; with byte 135, the last of the
  // signature, that makes 2.
  head[8] ^= 0xFF;
  EXPECT_EQ(AkaiSignatureDifferences(head), 2);
}

// A sample file of 150-byte header and `words` words, with the fields the cases change.
std::vector<uint8_t> SampleBytes(uint32_t words, uint32_t start, uint32_t end) {
  std::vector<uint8_t> b(150 + 2 * words, 0);
  // Code 11 is 'A', which makes the name valid; the zeros elsewhere mean no loops.
  for (int i = 3; i < 15; ++i) b[i] = 11;
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  put32(26, words);
  put32(30, start);
  put32(34, end);
  // Each word's low byte is its own index, so the first frame copied tells where the copy began.
  for (uint32_t w = 0; w < words; ++w) b[150 + 2 * w] = static_cast<uint8_t>(w);
  return b;
}

TEST(AkaiParseSample, FramesMustLieInsideTheFile) {
  struct Case {
    uint32_t start, end;
    uint32_t fileSize;  // 0: the bytes' size
    bool loadData;
    int result;
  };
  // 100 words after a 150-byte header make 350 bytes. End marker 99 ends exactly at byte 350,
  // while 100 would need 352.
  const std::vector<Case> cases = {
      {0, 99, 0, true, kSampleParsed},
      {10, 19, 0, true, kSampleParsed},
      {0, 100, 0, true, kSampleBadMarkers},          // one past the data
      {0, 100, 0, false, kSampleBadMarkers},         // the stated size bounds a header read too
      {50, 10, 0, true, kSampleBadMarkers},          // end before start
      {0xFFFFFFF0u, 0xFFFFFFFFu, 0, true, kSampleBadMarkers},
      {0, 0xFFFFFFFFu, 0, true, kSampleBadMarkers},  // frame count wraps to 0
      {0, 99, 200, true, kSampleBadMarkers},         // stated size smaller than the frames
      {0, 99, 100, false, kSampleBadMarkers},        // stated size smaller than the header
  };
  for (const Case& c : cases) {
    const auto bytes = SampleBytes(100, c.start, c.end);
    DiscSample s;
    const uint32_t size = c.fileSize ? c.fileSize : static_cast<uint32_t>(bytes.size());
    EXPECT_EQ(AkaiParseSample(s, bytes.data(), static_cast<uint32_t>(bytes.size()), 150, c.loadData, size), c.result)
        << c.start << ".." << c.end;
    if (c.result == kSampleParsed && c.loadData) {
      ASSERT_TRUE(s.frames);
      // The comparison with the low byte works because the accepted start markers are below 256.
      EXPECT_EQ(s.frames[0] & 0xFF, static_cast<int>(c.start));
    } else {
      EXPECT_FALSE(s.frames);
    }
  }
  auto bytes = SampleBytes(100, 0, 99);
  bytes[3] = 41;
  DiscSample s;
  EXPECT_EQ(AkaiParseSample(s, bytes.data(), static_cast<uint32_t>(bytes.size()), 150, true, 350), kSampleBadName);
  // The name is still invalid here, yet the size result comes back, because the sizes are tested
  // before the name.
  EXPECT_EQ(AkaiParseSample(s, bytes.data(), 100, 150, true, 350), kSampleBadMarkers);  // short header
}

TEST(AkaiParseProgram, NeedsTheProgramBlockAndAValidName) {
  // Room for the program block and one keygroup. That keygroup's id byte is 0 and it is still
  // read, since the first id is not tested.
  std::vector<uint8_t> b(150 * 2, 0);
  // An all-blank name converts to an empty string and counts as valid for a program.
  for (int i = 3; i < 15; ++i) b[i] = 10;
  b[42] = 1;
  DiscProgram p;
  EXPECT_TRUE(AkaiParseProgram(p, b.data(), static_cast<uint32_t>(b.size()), 150));
  EXPECT_EQ(p.keyGroupCount, 1);
  // 71 bytes is one short of the part of the program block that is read.
  EXPECT_FALSE(AkaiParseProgram(p, b.data(), 71, 150));
  b[42] = 2;  // two stated, one there
  EXPECT_TRUE(AkaiParseProgram(p, b.data(), static_cast<uint32_t>(b.size()), 150));
  EXPECT_EQ(p.keyGroupCount, 1);
  // The stated count of 2 must also be replaced in the copied program bytes.
  EXPECT_EQ(p.bytes[42 - 15], 1);
  b[5] = 41;
  EXPECT_FALSE(AkaiParseProgram(p, b.data(), static_cast<uint32_t>(b.size()), 150));
}

}  // namespace
}  // namespace akai
