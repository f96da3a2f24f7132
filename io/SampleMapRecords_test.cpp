// Tests of the sample-map word pair and entry record encodings.
#include "io/SampleMapRecords.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::string;

// Takes the used size, not the capacity the file was opened with, so size checks measure what was
// written.
Bytes written(MemoryFile& f) { return Bytes(reinterpret_cast<const char*>(f.data()), f.usedSize()); }

TEST(SampleMapRecordsTest, WordPairRoundTrip) {
  MemoryFile out;
  out.openOwned(2, 0, 64);
  TMapWordPair pair;
  pair.mWords[0] = 2;
  pair.mWords[1] = -1;
  pair.WriteWordPair(out);
  Bytes b = written(out);
  // The length 8 is given because the literal holds zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(b, Bytes("\x02\x00\x00\x00\xFF\xFF\xFF\xFF", 8));
  MemoryFile in;
  in.openBuffer(1, b.data(), 8);
  TMapWordPair back;
  back.ReadWordPair(in);
  EXPECT_EQ(back.mWords[0], 2);
  EXPECT_EQ(back.mWords[1], -1);
}

TEST(SampleMapRecordsTest, CurrentEncodingIs84BytesAndRoundTrips) {
  TMapEntryRecord e;
  // The words run from -7 to 50 in steps of 3, so a skipped or swapped word shows.
  for (int i = 0; i < TMapEntryRecord::kWordCount; ++i) e.mWords[i] = i * 3 - 7;
  e.SetFloat(6, -0.25f);
  e.SetFloat(7, 6.5f);
  MemoryFile out;
  out.openOwned(2, 0, 128);
  e.WriteEntryRecord(out);
  Bytes b = written(out);
  ASSERT_EQ(b.size(), 84u);
  // The version word 1, then word 0, which is 0 * 3 - 7 = -7.
  EXPECT_EQ(b.substr(0, 8), Bytes("\x01\x00\x00\x00\xF9\xFF\xFF\xFF", 8));
  EXPECT_EQ(b.substr(4 + 6 * 4, 4), Bytes("\x00\x00\x80\xBE", 4));  // -0.25 by its bits

  MemoryFile in;
  in.openBuffer(1, b.data(), 84);
  TMapEntryRecord back;
  back.ReadEntryRecord(in);
  for (int i = 0; i < TMapEntryRecord::kWordCount; ++i) EXPECT_EQ(back.mWords[i], e.mWords[i]) << i;
  EXPECT_EQ(back.GetFloat(6), -0.25f);
  // At the end: the reader consumed exactly the 84 bytes.
  EXPECT_EQ(in.state(), VM::QB::IStorage::kAtEnd);
}

TEST(SampleMapRecordsTest, OlderEncodingIs80BytesWithIntegerTuneAndGain) {
  int32_t words[20];
  for (int i = 0; i < 20; ++i) words[i] = 100 + i;
  // Word 6 is in hundredths, so 250 must come back as 2.5; word 7 is whole, so -3 becomes -3.0.
  words[6] = 250;
  words[7] = -3;
  // Stored as a Mac file: every word big-endian.
  Bytes b;
  for (int32_t w : words) {
    uint32_t u = static_cast<uint32_t>(w);
    b += static_cast<char>(u >> 24);
    b += static_cast<char>(u >> 16);
    b += static_cast<char>(u >> 8);
    b += static_cast<char>(u);
  }
  ASSERT_EQ(b.size(), 80u);
  MemoryFile in;
  in.openBuffer(1, b.data(), 80);
  in.SetByteOrder(1);
  TMapEntryRecord e;
  // The flag is not in the file, so it is set before reading; with 0 the first word would be taken
  // for a version.
  e.mOldFormat = 1;
  e.ReadEntryRecord(in);
  EXPECT_FLOAT_EQ(e.GetFloat(6), 2.5f);
  EXPECT_EQ(e.GetFloat(7), -3.0f);
  EXPECT_EQ(e.mWords[5], 105);
  EXPECT_EQ(e.mWords[19], 119);
  EXPECT_EQ(in.state(), VM::QB::IStorage::kAtEnd);
}

}  // namespace
