// One snapshot bank of an instrument: 128 named slots (plus two scratch slots) with the
// instrument settings a snapshot restores, and its record in structure files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/TStr.h"

class TInOut;

class TSnapBank {
 public:
  static constexpr int kSlots = 130;      // 0..127 user slots, 128 and 129 scratch
  static constexpr int kUserSlots = 128;
  static constexpr int32_t kRecordVersion = 4;

  // Bank number 0..15; withTempo creates the tempo array (banks of the root instrument).
  TSnapBank(int32_t number, bool withTempo);
  ~TSnapBank();
  TSnapBank(const TSnapBank&) = delete;
  TSnapBank& operator=(const TSnapBank&) = delete;

  // Highest user slot in use, -1 when none.
  int32_t GetLastUsed() const;
  // First free slot at or after start (up to 127); 129 when none (start below 128),
  // start + 1 when start is 128 or more.
  int32_t FindFree(int32_t start) const;
  void CopyTo(TSnapBank& target) const;
  bool HasTempo() const { return mpTempo != nullptr; }

  // The bank record (version 4 written; 0..4 read). Throws message 20003 for a slot count
  // above 128 (the writer never produces one).
  void Write(TInOut& stream) const;
  void Read(TInOut& stream);

  TStr mName;                                  // "Bank n" (number + 1)
  std::array<TStr, kSlots> mSnapName;          // slot names
  std::array<int32_t, kSlots> mUsed{};         // 0 free, else in use
  std::array<float, kSlots> mSpread{};         // unison spread, 0.05
  std::array<int32_t, kSlots> mUnisonVoices{}; // 1
  std::array<int32_t, kSlots> mMinUnisonVoices{};  // 1
  std::array<int32_t, kSlots> mNoteShift{};    // 0
  std::array<uint32_t, kSlots> mTuning{};      // float bits of the effective tuning, 0
  std::unique_ptr<float[]> mpTempo;            // 130 tempos (-1 none), root banks only
  int32_t mNumber = 0;                         // bank number 0..15
};
