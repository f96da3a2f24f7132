// Lookup (227): a sample of the module's map read as a wave table at the position input Pos
// (ms), scaled by A. No trigger and no playback state: the voice set-up takes the zone of key 0,
// velocity 1, and every tick reads that sample afresh.
#pragma once

#include <array>
#include <cstdint>

#include "kernels/sample/SamplePlayer.h"
#include "kernels/sample/SampleRecord.h"

class TSModul;
struct TModulMem;

namespace sample {

struct LookupCells {
  static constexpr int32_t kLng = 0;        // f32: length in ms last sent
  static constexpr int32_t kOwnerMem = 8;   // ptr: the module's TModulMem
  static constexpr int32_t kVoice = 9;      // i32
  static constexpr int32_t kPlayer = 10;    // the first eight fields of a SamplePlayer
  static constexpr int32_t kOutL = kPlayer + player::kOutL;  // 16
  static constexpr int32_t kOutR = kPlayer + player::kOutR;  // 17
  static constexpr int32_t kData0 = 20;     // ptr: channel 0 of the entry's sample, or silence
  static constexpr int32_t kData1 = 21;     // ptr: channel 1, or channel 0 of a one-channel sample
  static constexpr int32_t kPosition = 22;  // i32: frame index of the last read, before the clamp
  static constexpr int32_t kFraction = 23;  // f32
  static constexpr int32_t kFields = 24;
  // Input links.
  static constexpr int32_t kInA = 0;
  static constexpr int32_t kInPos = 1;
};

constexpr std::array<RecordField, LookupCells::kFields> DescribeLookupRecord() {
  using C = LookupCells;
  std::array<RecordField, C::kFields> f{};
  for (int32_t k = 0; k < C::kFields; ++k) f[static_cast<size_t>(k)] = {k, FieldKind::kF32};
  f[C::kOwnerMem].kind = FieldKind::kPtr;
  f[C::kVoice].kind = FieldKind::kI32;
  for (int32_t k = 0; k <= player::kOutR; ++k) f[static_cast<size_t>(C::kPlayer + k)].kind = player::Kind(k);
  f[C::kData0].kind = FieldKind::kPtr;
  f[C::kData1].kind = FieldKind::kPtr;
  f[C::kPosition].kind = FieldKind::kI32;
  return f;
}
constexpr std::array<RecordField, LookupCells::kFields> kLookupRecord = DescribeLookupRecord();
constexpr std::array<int32_t, CountPointerFields(kLookupRecord)> kLookupPointerCells =
    PointerFieldsOf<LookupCells::kFields, CountPointerFields(kLookupRecord)>(kLookupRecord);

constexpr int32_t kTypeLookup = 227;

template <bool One>
void SetLookupZone(const Record<One>& r, TAudioFileMapEntry* entry);
template <bool One>
void InitLookupVoice(const Record<One>& r, TSModul* module);

// Stereo: the map holds a sample of more than one channel (R reads data 1).
template <bool Stereo, int Quality, bool One>
void LookupKernel(TModulMem* mem);

// The read position for views: -1 while the record is not set up (frame count 0), else the
// frame index of the last read.
template <bool One>
float LookupPosition(const Record<One>& r);

// Fills the Lookup slots and registers its record's pointer cells.
void RegisterLookupFamily();

}  // namespace sample
