// Level meter and XY kernels, and the buffer view filler.
#include "kernels/scalar/DisplayKernels.h"

#include <cmath>

#include "kernels/scalar/SingleTypeKernels.h"

namespace ScalarKernels {

bool XYPointQueue::Push(const XYPoint& p) {
  const uint32_t head = head_.load(std::memory_order_relaxed);
  if (head - tail_.load(std::memory_order_acquire) >= static_cast<uint32_t>(kCapacity)) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  ring_[head & (kCapacity - 1)] = p;
  head_.store(head + 1, std::memory_order_release);
  return true;
}

bool XYPointQueue::Pop(XYPoint* p) {
  const uint32_t tail = tail_.load(std::memory_order_relaxed);
  if (tail == head_.load(std::memory_order_acquire)) return false;
  *p = ring_[tail & (kCapacity - 1)];
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

void FillBufferViewPoints(ColumnReadout readout, const void* state, float* points, int32_t n,
                          int32_t height) {
  if (points == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) {
    const float v = readout != nullptr ? readout(state, k, n) : kNoGraphValue;
    points[k] = v == kNoGraphValue ? v : static_cast<float>((v + 1.0) * (height - 1) * 0.5);
  }
}

}  // namespace ScalarKernels

namespace kernels {
namespace disp {

// Level meters 28 and 31: kFollower follows the input's magnitude at once and falls by the
// factor 0.75^(25 / sample rate) per sample (the rate factor); kShown is the value the panel
// shows (read by the control values).
struct Level {
  template <class V, class Io>
  static void Tick(Io& io) {
    using C = LevelMeterCells;
    const V decayed = V(io.Get(C::kFollower)) * V(io.Rate());
    const V a = Abs(V(io.In(0)));
    io.PutState(C::kFollower, a > decayed ? a : decayed);
    io[C::kShown] = io[C::kFollower];
  }
};

// XY 25: every voice's X1, Y1, X2, Y2 go to the view's point queue when it has one.
struct XY {
  template <class V, class Io>
  static void Tick(Io& io) {
    void** slot = io.Mem()->PtrCell(XYCells::kQueue, 0);
    if (slot == nullptr) return;
    // The view installs and removes its queue on the GUI thread while blocks run.
    auto* q = static_cast<ScalarKernels::XYPointQueue*>(std::atomic_ref<void*>(*slot).load(std::memory_order_acquire));
    if (q == nullptr) return;
    q->Push({io.InFloat(0), io.InFloat(1), io.InFloat(2), io.InFloat(3), io.Voice()});
  }
};

}  // namespace disp

void RegisterDisplayKernels(KernelRegistry& r) {
  AddBody<disp::Level>(r, 28);
  AddBody<disp::Level>(r, 31);
  AddBody<disp::XY>(r, 25);
}

}  // namespace kernels
