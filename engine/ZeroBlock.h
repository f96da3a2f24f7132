// The shared zero block that unconnected, muted and blocked inputs are linked to.
#pragma once

#include <cstdint>

// Number of floats in the zero block: enough for 256 vectors of four voices.
constexpr int32_t kZeroArraySize = 1024;

// 1024 floats of 0.0, 64-byte aligned, in read-only storage: it exists before any module is
// built and is never written (a kernel that wrote through a link to it would fault at once).
alignas(64) extern const float kZeroArray[kZeroArraySize];

// The zero block as the input links hold it. Code detects an unconnected input by comparing a
// link with this pointer.
inline float* ZeroLink() { return const_cast<float*>(kZeroArray); }
