// Internal: cell access of the event handlers in the two memory layouts, as 32-bit patterns.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/TModulMem.h"

namespace events::cells {

// Cell k of voice v in a memory of several voices (one float array per cell).
inline float* At(TModulMem* m, int32_t k, int32_t v) { return static_cast<float**>(m->mpOut)[k] + v; }
// Cell k of a memory of one voice (a flat row).
inline float* At(TModulMem* m, int32_t k) { return static_cast<float*>(m->mpOut) + k; }

// Pattern moves: no float arithmetic, so -0.0 and every NaN payload pass unchanged.
inline void StoreBits(float* cell, uint32_t bits) { std::memcpy(cell, &bits, sizeof bits); }
inline uint32_t LoadBits(const float* cell) {
  uint32_t bits;
  std::memcpy(&bits, cell, sizeof bits);
  return bits;
}

// A per-voice handler may write its cells: the memory has cells, the voice exists and the
// highest cell it touches is inside the memory.
inline bool PerVoiceWritable(const TModulMem* m, int32_t voice, int32_t highestCell) {
  return m->mpOut != nullptr && static_cast<uint32_t>(voice) < static_cast<uint32_t>(m->mNumVoices) &&
         highestCell < m->mNumOut;
}
// The same for a single-voice handler (the voice is not read).
inline bool RowWritable(const TModulMem* m, int32_t highestCell) {
  return m->mpOut != nullptr && highestCell < m->mNumOut;
}

}  // namespace events::cells
