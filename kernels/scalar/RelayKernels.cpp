// Relay audio kernels: the upper input while Ctl > 0, else the lower input (or 0 without one).
#include "kernels/bodies/KernelSupport.h"
#include "kernels/scalar/SwitchingKernels.h"

namespace scalar {
namespace {

// Pure moves: the chosen input's 32 bits reach the output unchanged. NaN fails the test.
template <bool kLower>
struct Relay {
  template <class V, class Io>
  static void Tick(Io& io) {
    if (io.InFloat(0) > 0.0f) {
      io.PutBits(0, kernels::FloatBits(io.InFloat(1)));
    } else if constexpr (kLower) {
      io.PutBits(0, kernels::FloatBits(io.InFloat(2)));
    } else {
      io.PutBits(0, 0);
    }
  }
};

}  // namespace

Kernel RelayKernelFor(int32_t inputPorts, bool oneVoice) {
  if (inputPorts == 2) return oneVoice ? &kernels::MonoKernel<Relay<false>> : &kernels::PolyKernel<Relay<false>>;
  if (inputPorts == 3) return oneVoice ? &kernels::MonoKernel<Relay<true>> : &kernels::PolyKernel<Relay<true>>;
  return nullptr;
}

}  // namespace scalar
