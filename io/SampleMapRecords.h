// The two small records of sample-map files: the word pair of the "mapp" chunk and the entry
// record of one sample ("entr" chunk), in the current and the older encoding.
#pragma once

#include <cstdint>

#include "io/TInOut.h"

// Two signed 32-bit words.
struct TMapWordPair {
  int32_t mWords[2] = {0, 0};

  void ReadWordPair(TInOut& stream);
  void WriteWordPair(TInOut& stream) const;
};

// Twenty 32-bit words in file order; words 6 and 7 are single-precision floats (kept here by
// their bit patterns), the others integers.
struct TMapEntryRecord {
  static constexpr int kWordCount = 20;
  static constexpr int kCurrentVersion = 1;

  int32_t mWords[kWordCount] = {};
  uint8_t mOldFormat = 0;  // not stored: non-zero selects the older encoding on reading

  float GetFloat(int index) const;
  void SetFloat(int index, float value);

  // Current encoding (84 bytes): a version word (read and ignored), then the twenty words. Older
  // encoding (80 bytes): words 0 to 5, word 6 as an integer in hundredths, word 7 as an
  // integer, words 8 to 19.
  void ReadEntryRecord(TInOut& stream);
  // Always the current encoding.
  void WriteEntryRecord(TInOut& stream) const;
};
