// Multi-Tap Delay kernel and its rings.
#include "kernels/scalar/DelayKernels.h"

#include <algorithm>
#include <new>

#include "kernels/bodies/DelayCells.h"
#include "kernels/scalar/SingleTypeKernels.h"

namespace ScalarKernels {

DelayRing* CreateDelayRing(int32_t samples) {
  if (samples < 1 || samples > kMaxDelayRingSamples) return nullptr;
  auto* ring = new (std::nothrow) DelayRing;
  if (ring == nullptr) return nullptr;
  // The trailing parentheses zero the samples, so taps that reach back before the first write read
  // silence.
  ring->data = new (std::nothrow) float[static_cast<size_t>(samples)]();
  if (ring->data == nullptr) {
    delete ring;
    return nullptr;
  }
  ring->length = samples;
  return ring;
}

void FreeDelayRing(DelayRing* ring) {
  if (ring == nullptr) return;
  delete[] ring->data;
  delete ring;
}

}  // namespace ScalarKernels

namespace kernels {
namespace dly {

// in 0 In, in 1..8 the tap delays in ms.
struct MultiTap {
  template <class V, class Io>
  static void Tick(Io& io) {
    void** slot = io.Mem()->PtrCell(MultiTapCells::kRing, io.Voice());
    // Without a ring the tick does nothing, and the tap cells keep their values.
    if (slot == nullptr || *slot == nullptr) return;
    auto* ring = static_cast<ScalarKernels::DelayRing*>(*slot);
    const int32_t n = ring->length;
    if (ring->data == nullptr || n < 1) return;
    int32_t w = ring->write;
    if (w < 0 || w >= n) w = 0;
    // The input is stored before the taps are read, so a delay of 0 returns the current sample.
    ring->data[w] = io.InFloat(0);
    for (int32_t k = 0; k < MultiTapCells::kTaps; ++k) {
      V d = V(io.In(1 + k)) * V(io.Rate());
      // Written as a negated comparison so that NaN becomes 0 too; the integer cast below needs a
      // finite value within the ring.
      if (!(d > V(0.0))) d = V(0.0);
      if (d > V(n - 1)) d = V(n - 1);
      const int32_t back = static_cast<int32_t>(d);
      // Steps back around the ring: with n = 8, w = 2 and back = 5 the difference is -3, so index
      // 5 is read.
      const int32_t r = w - back < 0 ? w - back + n : w - back;
      io.Put(MultiTapCells::Tap(k), V(ring->data[r]));
    }
    ring->write = w + 1 < n ? w + 1 : 0;
  }
};

}  // namespace dly

void RegisterDelayKernels(KernelRegistry& r) { AddBody<dly::MultiTap>(r, 341); }

}  // namespace kernels
