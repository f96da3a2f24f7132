// Voice-state records of the sample modules: each type describes its fields once (index and
// kind); the cell accessor and the list of pointer cells for the memory's side table come from
// that description.
//
// A f32 or i32 field is an ordinary value cell (kernels::VoiceCells). A pointer field keeps its
// cell, which stays 0, and holds its address in the memory's side table (mppPtr).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/TModulMem.h"
#include "engine/ZeroBlock.h"
#include "kernels/bodies/VoiceCells.h"

namespace sample {

enum class FieldKind : uint8_t { kF32, kI32, kPtr };

struct RecordField {
  int32_t index;
  FieldKind kind;
};

// The pointer cells of a description, in field order.
template <std::size_t N, std::size_t P>
constexpr std::array<int32_t, P> PointerFieldsOf(const std::array<RecordField, N>& fields) {
  std::array<int32_t, P> out{};
  std::size_t n = 0;
  for (const RecordField& f : fields)
    if (f.kind == FieldKind::kPtr) out[n++] = f.index;
  return out;
}

template <std::size_t N>
constexpr std::size_t CountPointerFields(const std::array<RecordField, N>& fields) {
  std::size_t n = 0;
  for (const RecordField& f : fields) n += f.kind == FieldKind::kPtr ? 1 : 0;
  return n;
}

// The one float-to-int32 conversion of values that come from inputs and events: truncation
// toward zero, saturated at the int32 range; NaN gives 0.
inline int32_t SaturatingInt(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

// One voice of a voice-state record, in either memory form.
template <bool One>
class Record : public kernels::VoiceCells<One> {
 public:
  using Base = kernels::VoiceCells<One>;
  explicit Record(TModulMem* m, int32_t voice = 0) : Base(m, voice) {}

  float& F(int32_t k) const { return (*this)[k]; }
  int32_t I(int32_t k) const { return this->Int(k); }
  void SetI(int32_t k, int32_t v) const { this->PutInt(k, v); }
  // The side-table slot of pointer field k.
  void*& P(int32_t k) const {
    TModulMem* m = this->Mem();
    if constexpr (One) {
      return m->mppPtr[k];
    } else {
      return static_cast<void**>(m->mppPtr[k])[this->Voice()];
    }
  }
  template <typename T>
  T* Ptr(int32_t k) const { return static_cast<T*>(P(k)); }

  // Whether the memory holds a record of `numFields` fields whose pointer fields have slots.
  static bool Usable(const TModulMem* m, int32_t numFields, int32_t firstPointer) {
    if (m == nullptr || m->mpOut == nullptr || m->mNumOut < numFields || m->mppPtr == nullptr) return false;
    if constexpr (!One) return m->mppPtr[firstPointer] != nullptr;
    return true;
  }
};

// Whether input slot `slot` has a source (an unconnected input is linked to the zero block).
inline bool InputConnected(const TModulMem* mem, int32_t slot) { return mem->mppIn[slot] != kZeroArray; }

// The voice's element of an input, or null while the input is unconnected.
template <bool One>
const float* InputOf(const Record<One>& r, int32_t slot) {
  const TModulMem* mem = r.Mem();
  return InputConnected(mem, slot) ? &mem->mppIn[slot][One ? 0 : r.Voice()] : nullptr;
}

// The voice's value of an input, or `unconnected` while the input has no source.
template <bool One>
float InputOr(const Record<One>& r, int32_t slot, float unconnected) {
  return InputConnected(r.Mem(), slot) ? r.InFloat(slot) : unconnected;
}

// Runs `body` on the record of every voice of the memory in order (the one voice of a one-voice
// memory): the voice loop of the sample kernels.
template <bool One, class Body>
inline void ForEachVoice(TModulMem* mem, Body&& body) {
  if constexpr (One) {
    body(Record<true>(mem));
  } else {
    Record<false> r(mem, 0);
    for (int32_t v = 0; v < mem->mNumVoices; ++v) {
      r.SetVoice(v);
      body(static_cast<const Record<false>&>(r));
    }
  }
}

// The voice slots a set-up fills: every lane of a many-voice memory, the one voice otherwise.
inline int32_t VoiceSlots(const TModulMem* m) { return m->mNumVoices <= 1 ? 1 : m->Lanes(); }

}  // namespace sample
