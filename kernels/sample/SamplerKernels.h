// Sampler (220) and Sampler FM (221): the voice-state record, voice set-ups, zone set-ups,
// event handlers and the twelve kernels (type x quality x voice form, one body).
#pragma once

#include <array>
#include <cstdint>

#include "kernels/sample/SamplePlayer.h"
#include "kernels/sample/SampleRecord.h"

class TSModul;
struct TModulMem;

namespace sample {

struct SamplerCells {
  static constexpr int32_t kLng = 0;         // f32: Sampler FM, length in ms last sent
  static constexpr int32_t kOwnerMem = 8;    // ptr: the module's TModulMem
  static constexpr int32_t kVoice = 9;       // i32
  static constexpr int32_t kPlayer = 10;     // the SamplePlayer, fields 10 to 37
  static constexpr int32_t kOut = kPlayer + player::kOutL;  // 16
  static constexpr int32_t kData = 38;       // ptr: channel 0 of the entry's sample, or silence
  static constexpr int32_t kFields = 39;
  // Input links.
  static constexpr int32_t kInA = 0;
  static constexpr int32_t kInF = 1;
  static constexpr int32_t kInSt = 2;

};

// The record's fields, once: the accessor's kinds and the side table's pointer cells.
constexpr std::array<RecordField, SamplerCells::kFields> DescribeSamplerRecord() {
  using C = SamplerCells;
  std::array<RecordField, C::kFields> f{};
  for (int32_t k = 0; k < C::kFields; ++k) f[static_cast<size_t>(k)] = {k, FieldKind::kF32};
  f[C::kOwnerMem].kind = FieldKind::kPtr;
  f[C::kVoice].kind = FieldKind::kI32;
  for (int32_t k = 0; k < player::kFields; ++k) f[static_cast<size_t>(C::kPlayer + k)].kind = player::Kind(k);
  f[C::kData].kind = FieldKind::kPtr;
  return f;
}
constexpr std::array<RecordField, SamplerCells::kFields> kSamplerRecord = DescribeSamplerRecord();
constexpr std::array<int32_t, CountPointerFields(kSamplerRecord)> kSamplerPointerCells =
    PointerFieldsOf<SamplerCells::kFields, CountPointerFields(kSamplerRecord)>(kSamplerRecord);

constexpr int32_t kTypeSampler = 220;
constexpr int32_t kTypeSamplerFm = 221;
constexpr int32_t kRoutineSamplerPitch = 129;
constexpr int32_t kRoutineSamplerTrig = 130;
constexpr int32_t kRoutineSamplerFmTrig = 131;

// Voice and zone set-ups (record of one voice).
template <bool One>
void SamplerSetZone(const Record<One>& r, TAudioFileMapEntry* entry);
template <bool One>
void SamplerFmSetZone(const Record<One>& r, TAudioFileMapEntry* entry);
template <bool One>
void SamplerInitVoice(const Record<One>& r, TSModul* module);
template <bool One>
void SamplerFmInitVoice(const Record<One>& r, TSModul* module);

// Event handlers, poly (One = false) and mono forms.
template <bool One>
void SamplerPitchHandler(TModulMem* mem, int32_t voice, uint32_t bits);
template <bool One>
void SamplerTrigHandler(TModulMem* mem, int32_t voice, uint32_t bits);
template <bool One>
void SamplerFmTrigHandler(TModulMem* mem, int32_t voice, uint32_t bits);

// The kernels.
template <bool Fm, int Quality, bool One>
void SamplerKernel(TModulMem* mem);

// Fills the Sampler and Sampler FM slots and registers their record's pointer cells.
void RegisterSamplerFamily();

}  // namespace sample
