// The one accessor of a module memory's cells and input links for one voice, in both memory
// layouts, used by the kernel bodies, the drivers, the event handlers and the graph routines.
//
// VoiceCells<true> is the one-voice layout: the cells are a flat float row, every input link
// points at one float. VoiceCells<false> is the many-voice layout: cell k of voice v is element
// v of cell array k, and input link k points at the source's per-voice array. A view is cheap
// to make and copy; it changes the memory's cells, never the memory's layout.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/TModulMem.h"

namespace kernels {

// The float to store for a state value: results below the smallest normal float become zero of
// the same sign, so that a decaying state never runs on denormal operands (the vector forms get
// the same from the flush-to-zero mode of the block processing).
inline float Flushed(double x) {
  float f = static_cast<float>(x);
  uint32_t b = std::bit_cast<uint32_t>(f);
  if ((b & 0x7F800000u) == 0) b &= 0x80000000u;
  return std::bit_cast<float>(b);
}

// Bits of a float cell, for cells that hold integers.
inline uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }
inline float BitsFloat(uint32_t b) { return std::bit_cast<float>(b); }

template <bool One>
class VoiceCells {
 public:
  // The memory is read on each access, so a view may be made before its memory is checked.
  explicit VoiceCells(TModulMem* m, int32_t voice = 0) : mem_(m), voice_(One ? 0 : voice) {}

  // Whether a handler may touch cells 0 to `highest` of the voice: the memory has cells, the
  // voice exists (many-voice layout) and the cell lies inside the memory.
  static bool Writable(const TModulMem* m, int32_t voice, int32_t highest) {
    if (m == nullptr || m->mpOut == nullptr || highest >= m->mNumOut) return false;
    if constexpr (One) {
      return true;
    } else {
      return static_cast<uint32_t>(voice) < static_cast<uint32_t>(m->mNumVoices);
    }
  }

  void SetVoice(int32_t v) {
    if constexpr (!One) voice_ = v;
  }

  // Cell k of the voice.
  float& operator[](int32_t k) const { return *At(k); }
  float* At(int32_t k) const {
    if constexpr (One) {
      return static_cast<float*>(mem_->mpOut) + k;
    } else {
      return static_cast<float**>(mem_->mpOut)[k] + voice_;
    }
  }
  double Get(int32_t k) const { return (*this)[k]; }
  // Stores round once to float; PutState also flushes a denormal result to zero.
  void Put(int32_t k, double x) const { (*this)[k] = static_cast<float>(x); }
  void PutState(int32_t k, double x) const { (*this)[k] = Flushed(x); }
  // Pattern moves: no float arithmetic, so -0.0 and every NaN payload pass unchanged.
  uint32_t Bits(int32_t k) const { return FloatBits((*this)[k]); }
  void PutBits(int32_t k, uint32_t b) const { (*this)[k] = BitsFloat(b); }
  // Cells that hold a signed 32-bit integer in their bits.
  int32_t Int(int32_t k) const { return static_cast<int32_t>(Bits(k)); }
  void PutInt(int32_t k, int32_t v) const { PutBits(k, static_cast<uint32_t>(v)); }

  // Input link k of the voice.
  double In(int32_t k) const { return InFloat(k); }
  float InFloat(int32_t k) const { return mem_->mppIn[k][One ? 0 : voice_]; }
  uint32_t InBits(int32_t k) const { return FloatBits(InFloat(k)); }

  double Rate() const { return mem_->mRateFactor; }
  int32_t Voice() const { return voice_; }
  TModulMem* Mem() const { return mem_; }

 private:
  TModulMem* mem_;  // the memory viewed
  int32_t voice_;   // the voice the view reads (0 in the one-voice layout)
};

using MonoCells = VoiceCells<true>;
using PolyCells = VoiceCells<false>;

}  // namespace kernels
