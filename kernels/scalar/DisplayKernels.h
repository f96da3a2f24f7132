// Kernels of the panel display types: level meters (28, 31) and the XY field (25), with the
// hand-over structure the XY view reads on the GUI thread; and the buffer view filler.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernels/bodies/DisplayCells.h"
#include "structure/EngineTypes.h"

namespace ScalarKernels {

// ---- XY field (25) ----

// One sampled position of a voice: points 1 and 2.
struct XYPoint {
  float x1, y1, x2, y2;
  int32_t voice;
};

// Points from the audio thread to the XY view: one producer (the kernel), one consumer (the
// view's timer). A full queue drops new points; nothing blocks or allocates.
class XYPointQueue {
 public:
  static constexpr int32_t kCapacity = 4096;  // a power of two
  // Audio thread. False when the queue is full.
  bool Push(const XYPoint& p);
  // GUI thread. False when the queue is empty.
  bool Pop(XYPoint* p);
  // Points dropped because the queue was full (GUI thread reads it for diagnostics).
  uint32_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  XYPoint ring_[kCapacity] = {};
  std::atomic<uint32_t> head_{0};  // next slot to write
  std::atomic<uint32_t> tail_{0};  // next slot to read
  std::atomic<uint32_t> dropped_{0};
};

// The XY module's pointer cell XYCells::kQueue holds its XYPointQueue (null: nothing is
// plotted). The view installs and removes it with atomic stores (the kernel loads it with
// acquire); a removed queue is freed through the engine's retire-after-block path.

// ---- Buffer views ----

// How a buffer view reads a column: readout(state, k, n) for column k of n.
using ColumnReadout = float (*)(const void* state, int32_t k, int32_t n);

// Fills n points of a buffer view: each readout value v becomes (v + 1) x (height - 1) x 0.5,
// and the largest float (no value) stays as it is. GUI thread.
void FillBufferViewPoints(ColumnReadout readout, const void* state, float* points, int32_t n,
                          int32_t height);

}  // namespace ScalarKernels
