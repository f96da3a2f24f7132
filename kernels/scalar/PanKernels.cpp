// Stereo Pan audio kernels: linear and sine law for 1 to 8 channels sharing one Pan, both voice forms.
#include "kernels/bodies/KernelSupport.h"
#include "kernels/bodies/PanCells.h"
#include "kernels/scalar/MemberTable.h"
#include "kernels/scalar/SwitchLaws.h"
#include "kernels/scalar/SwitchingKernels.h"

namespace scalar {
namespace {

using P = kernels::StereoPanCells;

// L = (1 - p) s, R = (1 + p) s; p is not limited.
template <int N>
struct PanLinear {
  template <class V, class Io>
  static void Tick(Io& io) {
    const V p = io.In(P::kPanLink);
    const V gl = 1.0 - p;
    const V gr = 1.0 + p;
#pragma GCC unroll 8
    for (int k = 1; k <= N; ++k) {
      const V s = io.In(P::InLink(k));
      io.Put(P::AudioLeft(k), gl * s);
      io.Put(P::AudioRight(k), gr * s);
    }
  }
};

// L = g(1 + p) s, R = g(1 - p) s with p limited to -1 .. 1 (NaN counts as 1); gains once per voice.
template <int N>
struct PanSine {
  template <class V, class Io>
  static void Tick(Io& io) {
    const V p = laws::ClampNanHigh(io.In(P::kPanLink), -1.0, 1.0);
    const V gl = laws::PanSineLawGain(1.0 + p);
    const V gr = laws::PanSineLawGain(1.0 - p);
#pragma GCC unroll 8
    for (int k = 1; k <= N; ++k) {
      const V s = io.In(P::InLink(k));
      io.Put(P::AudioLeft(k), gl * s);
      io.Put(P::AudioRight(k), gr * s);
    }
  }
};

}  // namespace

Kernel StereoPanKernelFor(PanLaw law, int32_t channels, bool oneVoice) {
  if (law == PanLaw::kSine) return members::Pick<PanSine, 1, 8>(channels, oneVoice);
  return members::Pick<PanLinear, 1, 8>(channels, oneVoice);
}

}  // namespace scalar
