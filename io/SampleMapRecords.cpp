// The two small records of sample-map files: the word pair of the "mapp" chunk and the entry
// record of one sample ("entr" chunk), in the current and the older encoding.
#include "io/SampleMapRecords.h"

#include <bit>

void TMapWordPair::ReadWordPair(TInOut& stream) { stream.ReadInt32(mWords[0]).ReadInt32(mWords[1]); }

void TMapWordPair::WriteWordPair(TInOut& stream) const {
  stream.WriteInt32(mWords[0]).WriteInt32(mWords[1]);
}

float TMapEntryRecord::GetFloat(int index) const { return std::bit_cast<float>(mWords[index]); }

void TMapEntryRecord::SetFloat(int index, float value) { mWords[index] = std::bit_cast<int32_t>(value); }

void TMapEntryRecord::ReadEntryRecord(TInOut& stream) {
  if (mOldFormat == 0) {
    int32_t version = 0;
    stream.ReadInt32(version);
    for (int32_t& word : mWords) stream.ReadInt32(word);
    return;
  }
  for (int i = 0; i < 6; ++i) stream.ReadInt32(mWords[i]);
  int32_t hundredths = 0;
  int32_t whole = 0;
  stream.ReadInt32(hundredths).ReadInt32(whole);
  SetFloat(6, static_cast<float>(hundredths) * 0.01f);
  SetFloat(7, static_cast<float>(whole));
  for (int i = 8; i < kWordCount; ++i) stream.ReadInt32(mWords[i]);
}

void TMapEntryRecord::WriteEntryRecord(TInOut& stream) const {
  stream.WriteInt32(kCurrentVersion);
  for (int32_t word : mWords) stream.WriteInt32(word);
}
