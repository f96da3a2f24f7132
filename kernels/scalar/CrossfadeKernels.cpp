// Crossfade audio kernels: linear and sine law for 1 to 8 channels sharing one X, both voice forms.
#include "kernels/bodies/KernelSupport.h"
#include "kernels/bodies/PanCells.h"
#include "kernels/scalar/MemberTable.h"
#include "kernels/scalar/SwitchLaws.h"
#include "kernels/scalar/SwitchingKernels.h"

namespace scalar {
namespace {

using X = kernels::CrossfadeCells;

// Out_k = a + (b - a) x; x is not limited, so positions outside 0 .. 1 extrapolate.
template <int N>
struct CrossfadeLinear {
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = io.In(X::kXLink);
#pragma GCC unroll 8
    for (int j = 1; j <= N; ++j) {
      const V a = io.In(X::ALink(j));
      const V b = io.In(X::BLink(j));
      io.Put(X::AudioOut(j), a + (b - a) * x);
    }
  }
};

// Out_k = g(x) a + g(1 - x) b with x limited to 0 .. 1 (NaN counts as 1); gains once per voice.
template <int N>
struct CrossfadeSine {
  template <class V, class Io>
  static void Tick(Io& io) {
    const V x = laws::ClampNanHigh(io.In(X::kXLink), 0.0, 1.0);
    const V g0 = laws::SineLawGain(x);
    const V g1 = laws::SineLawGain(1.0 - x);
#pragma GCC unroll 8
    for (int j = 1; j <= N; ++j) io.Put(X::AudioOut(j), g0 * io.In(X::ALink(j)) + g1 * io.In(X::BLink(j)));
  }
};

}  // namespace

Kernel CrossfadeKernelFor(PanLaw law, int32_t channels, bool oneVoice) {
  if (law == PanLaw::kSine) return members::Pick<CrossfadeSine, 1, 8>(channels, oneVoice);
  return members::Pick<CrossfadeLinear, 1, 8>(channels, oneVoice);
}

}  // namespace scalar
