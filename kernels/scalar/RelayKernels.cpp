// Relay audio kernels: the upper input while Ctl > 0, else the lower input (or 0 without one).
#include "kernels/bodies/KernelSupport.h"
#include "kernels/bodies/SwitchCells.h"
#include "kernels/scalar/SwitchingKernels.h"

namespace scalar {
namespace {

using Rl = kernels::RelayCells;

// Pure moves: the chosen input's 32 bits reach the output unchanged. NaN fails the test.
template <bool kLower>
struct Relay {
  template <class V, class Io>
  static void Tick(Io& io) {
    if (io.InFloat(Rl::kCtlLink) > 0.0f) {
      io.PutBits(Rl::kOut, kernels::FloatBits(io.InFloat(Rl::InLink(0))));
    } else if constexpr (kLower) {
      io.PutBits(Rl::kOut, kernels::FloatBits(io.InFloat(Rl::InLink(1))));
    } else {
      io.PutBits(Rl::kOut, 0);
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
