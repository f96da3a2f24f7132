// Sampler Loop (222): a sample map played with a sustain loop whose points come from the LS and
// LL inputs or from the sample; release plays on to the end. The voice-state record, the voice
// and zone set-ups, the gate handler and the 24 kernels (map kind x F x quality x voice form).
#pragma once

#include <array>
#include <cstdint>

#include "kernels/sample/SamplePlayer.h"
#include "kernels/sample/SampleRecord.h"

class TSModul;
struct TModulMem;

namespace sample {

struct SamplerLoopVoiceState {
  static constexpr int32_t kLng = 0;        // f32: length in ms last sent on Lng
  static constexpr int32_t kOwnerMem = 8;   // ptr: the module's TModulMem
  static constexpr int32_t kVoice = 9;      // i32
  static constexpr int32_t kPlayer = 10;    // the SamplePlayer, fields 10 to 37
  static constexpr int32_t kOutL = kPlayer + player::kOutL;  // 16
  static constexpr int32_t kOutR = kPlayer + player::kOutR;  // 17
  static constexpr int32_t kDataL = 38;     // ptr
  static constexpr int32_t kDataR = 39;     // ptr
  static constexpr int32_t kSelKey = 42;    // f32
  static constexpr int32_t kSelVelocity = 43;  // f32
  static constexpr int32_t kFields = 44;
  // Value slots of the inputs.
  static constexpr int32_t kInA = 0;
  static constexpr int32_t kInF = 1;
  static constexpr int32_t kInSt = 2;
  static constexpr int32_t kInSel = 3;
  static constexpr int32_t kInLS = 4;
  static constexpr int32_t kInLL = 5;
};

constexpr std::array<RecordField, SamplerLoopVoiceState::kFields> DescribeSamplerLoopRecord() {
  using C = SamplerLoopVoiceState;
  std::array<RecordField, C::kFields> f{};
  for (int32_t k = 0; k < C::kFields; ++k) f[static_cast<size_t>(k)] = {k, FieldKind::kF32};
  f[C::kOwnerMem].kind = FieldKind::kPtr;
  f[C::kVoice].kind = FieldKind::kI32;
  for (int32_t k = 0; k < player::kFields; ++k) f[static_cast<size_t>(C::kPlayer + k)].kind = player::Kind(k);
  f[C::kDataL].kind = FieldKind::kPtr;
  f[C::kDataR].kind = FieldKind::kPtr;
  return f;
}
constexpr std::array<RecordField, SamplerLoopVoiceState::kFields> kSamplerLoopRecord = DescribeSamplerLoopRecord();
constexpr std::array<int32_t, CountPointerFields(kSamplerLoopRecord)> kSamplerLoopPointerCells =
    PointerFieldsOf<SamplerLoopVoiceState::kFields, CountPointerFields(kSamplerLoopRecord)>(kSamplerLoopRecord);

constexpr int32_t kTypeSamplerLoop = 222;
constexpr int32_t kRoutineSamplerLoopGate = 132;

template <bool One>
void SamplerLoopSetZone(const Record<One>& r, TAudioFileMapEntry* entry);
template <bool One>
void SamplerLoopInitVoice(const Record<One>& r, TSModul* module);
template <bool One>
void SamplerLoopGateHandler(TModulMem* mem, int32_t voice, uint32_t bits);

template <bool Stereo, bool Fm, int Quality, bool One>
void SamplerLoopKernel(TModulMem* mem);

// Fills the Sampler Loop slots and registers its record's pointer cells.
void RegisterSamplerLoopFamily();

}  // namespace sample
