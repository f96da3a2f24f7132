// Helpers shared by tests that work on module memories directly.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/TModulMem.h"

namespace memtest {

inline uint32_t BitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
inline float FromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// Frees a memory record owned by a std::unique_ptr.
struct MemDeleter {
  void operator()(TModulMem* m) const { FreeModulMem(m); }
};

}  // namespace memtest
