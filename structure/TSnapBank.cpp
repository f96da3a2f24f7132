// Snapshot banks: defaults, queries, copying and the bank record.
#include "structure/TSnapBank.h"

#include <bit>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"

namespace {

int32_t ReadWord(TInOut& s) {
  int32_t v = 0;
  s.ReadInt32(v);
  return v;
}

// Floats travel as their 32-bit patterns, so a written value reads back bit for bit.
float ReadFloatBits(TInOut& s) { return std::bit_cast<float>(ReadWord(s)); }

void WriteFloatBits(TInOut& s, float f) { s.WriteInt32(std::bit_cast<int32_t>(f)); }

}  // namespace

// Numbers count from 0 but names from 1: number 0 is named "Bank 1". A null mpTempo marks a bank
// without tempo entries, which CopyTo, Write and Read test for.
TSnapBank::TSnapBank(int32_t number, bool withTempo) : mNumber(number) {
  mName = TStr::Formatted("Bank %d", number + 1);
  mUsed.fill(0);
  mSpread.fill(0.05f);
  mUnisonVoices.fill(1);
  mMinUnisonVoices.fill(1);
  mNoteShift.fill(0);
  mTuning.fill(0u);
  if (withTempo) {
    mpTempo = std::make_unique<float[]>(kSlots);
    for (int i = 0; i < kSlots; ++i) mpTempo[i] = -1.0f;
  }
}

TSnapBank::~TSnapBank() = default;

int32_t TSnapBank::GetLastUsed() const {
  for (int i = kUserSlots - 1; i >= 0; --i)
    if (mUsed[i] != 0) return i;
  return -1;
}

// A result of kUserSlots or more means no free slot, so check it before indexing. A negative start
// searches from 0, a full bank gives 129, and a start past the user slots gives start + 1 without
// a search.
int32_t TSnapBank::FindFree(int32_t start) const {
  if (start >= kUserSlots) return start + 1;
  for (int i = start < 0 ? 0 : start; i < kUserSlots; ++i)
    if (mUsed[i] == 0) return i;
  return 129;
}

void TSnapBank::CopyTo(TSnapBank& target) const {
  target.mNumber = mNumber;
  if (&target == this) return;
  target.mName = mName;
  for (int i = 0; i < kUserSlots; ++i) {
    target.mSnapName[i] = mSnapName[i];
    target.mUsed[i] = mUsed[i];
  }
  target.mSpread = mSpread;
  target.mUnisonVoices = mUnisonVoices;
  target.mMinUnisonVoices = mMinUnisonVoices;
  target.mNoteShift = mNoteShift;
  target.mTuning = mTuning;
  // Tempo is copied only when both banks have it; otherwise the target keeps what it had.
  if (mpTempo && target.mpTempo)
    for (int i = 0; i < kSlots; ++i) target.mpTempo[i] = mpTempo[i];
}

void TSnapBank::Write(TInOut& s) const {
  // Slots up to the last used one are stored. With 0 and 2 in use, count is 3 and slot 1 is a
  // single zero word, which Read skips in the same way.
  const int32_t count = GetLastUsed() + 1;
  const int32_t hasTempo = mpTempo ? 1 : 0;
  s.WriteInt32(kRecordVersion);
  s.WriteString(mName);
  s.WriteInt32(count);
  s.WriteInt32(hasTempo);
  for (int32_t i = 0; i < count; ++i) {
    s.WriteInt32(mUsed[i]);
    if (mUsed[i] == 0) continue;
    s.WriteString(mSnapName[i]);
    WriteFloatBits(s, mSpread[i]);
    s.WriteInt32(mUnisonVoices[i]);
    s.WriteInt32(mMinUnisonVoices[i]);
    s.WriteInt32(mNoteShift[i]);
    s.WriteInt32(static_cast<int32_t>(mTuning[i]));
    if (hasTempo) WriteFloatBits(s, mpTempo[i]);
  }
}

void TSnapBank::Read(TInOut& s) {
  const int32_t version = ReadWord(s);
  // An older record changes nothing in the bank.
  if (version < 2) return;
  s.ReadString(mName);
  const int32_t count = ReadWord(s);
  // The writer never stores more than the 128 user slots.
  if (count < 0 || count > kUserSlots) ThrowMessageId(kMessageNotValidFile);
  // Version 2 stores all fields for each slot, used or not, with the name before the used flag.
  // The extra word must be consumed to stay aligned.
  if (version == 2) {
    for (int32_t i = 0; i < count; ++i) {
      s.ReadString(mSnapName[i]);
      mUsed[i] = ReadWord(s);
      ReadWord(s);  // not used
      mSpread[i] = ReadFloatBits(s);
      mUnisonVoices[i] = ReadWord(s);
      mMinUnisonVoices[i] = ReadWord(s);
      mNoteShift[i] = ReadWord(s);
      mTuning[i] = static_cast<uint32_t>(ReadWord(s));
    }
    return;
  }
  // Version 3 has no tempo word, so reading one would shift all that follows.
  const int32_t hasTempo = version >= 4 ? ReadWord(s) : 0;
  for (int32_t i = 0; i < count; ++i) {
    mUsed[i] = ReadWord(s);
    if (mUsed[i] == 0) continue;
    s.ReadString(mSnapName[i]);
    mSpread[i] = ReadFloatBits(s);
    mUnisonVoices[i] = ReadWord(s);
    mMinUnisonVoices[i] = ReadWord(s);
    mNoteShift[i] = ReadWord(s);
    mTuning[i] = static_cast<uint32_t>(ReadWord(s));
    if (hasTempo == 1) {
      // Read even when the bank has no tempo array, to keep the stream in step.
      const float tempo = ReadFloatBits(s);
      if (mpTempo) mpTempo[i] = tempo;  // a bank without tempo entries drops the value
    }
  }
}
