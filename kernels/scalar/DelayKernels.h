// The Multi-Tap Delay (341) kernel and its per-voice ring.
//
// Provisional: no algorithm of this type is given. The kernel is the least its ports and
// cells ask for: one ring per voice, written with the input every tick, and eight taps read
// without interpolation at their delays in milliseconds (rate factor: sample rate x 0.001).
// Its cells are named in kernels/bodies/DelayCells.h.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

namespace ScalarKernels {

struct DelayRing {
  float* data = nullptr;  // length samples
  int32_t length = 0;     // samples; the longest delay is length - 1
  int32_t write = 0;      // index of the next sample to write
};

// Longest ring a set-up may ask for: 10 s at 192 kHz, plus one sample.
constexpr int32_t kMaxDelayRingSamples = 192000 * 10 + 1;

// A zeroed ring of `samples` (bounded by kMaxDelayRingSamples), or null. GUI thread.
DelayRing* CreateDelayRing(int32_t samples);
// Frees a ring (null is fine). GUI thread, once no block can still use it.
void FreeDelayRing(DelayRing* ring);

}  // namespace ScalarKernels
