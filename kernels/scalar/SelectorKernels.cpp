// Selector audio kernels: hard switch, linear or sine-law crossfade between neighbouring inputs,
// clamped or wrapped position, 1 to 16 signal inputs, both voice forms.
#include "kernels/bodies/KernelSupport.h"
#include "kernels/bodies/SwitchCells.h"
#include "kernels/scalar/MemberTable.h"
#include "kernels/scalar/SwitchLaws.h"
#include "kernels/scalar/SwitchingKernels.h"

namespace scalar {
namespace {

using Sc = kernels::SelectorCells;

template <bool kWrap, SwitchMode kMode>
struct Selector {
  template <int N>
  struct Body {
    template <class V, class Io>
    static void Tick(Io& io) {
      if constexpr (N == 1) {
        // One signal input: the output is that input whatever the position; the forms keep the
        // arithmetic of their law with the weights of position 0.
        if constexpr (kMode == SwitchMode::kSwitch) {
          io.PutBits(Sc::kOut, kernels::FloatBits(io.InFloat(Sc::InLink(0))));
        } else if constexpr (kMode == SwitchMode::kLinear) {
          const V a = io.In(Sc::InLink(0));
          io.Put(Sc::kOut, a + (a - a) * 0.0);
        } else {
          const V a = io.In(Sc::InLink(0));
          io.Put(Sc::kOut, 1.0 * a + 0.0 * a);
        }
      } else if constexpr (kMode == SwitchMode::kSwitch) {
        const float p = io.InFloat(Sc::kPosLink);
        const int32_t i = kWrap ? laws::WrapPosition<N>(p).index : laws::ClampedIndex<N>(p);
        io.PutBits(Sc::kOut, kernels::FloatBits(io.InFloat(Sc::InLink(i))));
      } else {
        const float p = io.InFloat(Sc::kPosLink);
        const laws::Pair q = kWrap ? laws::WrappedPair<N>(p) : laws::ClampedPair<N>(p);
        const V a = io.In(Sc::InLink(q.lower));
        const V b = io.In(Sc::InLink(q.upper));
        if constexpr (kMode == SwitchMode::kLinear) {
          io.Put(Sc::kOut, a + (b - a) * q.x);
        } else {
          io.Put(Sc::kOut, laws::SineLawGain(q.x) * a + laws::SineLawGain(1.0 - q.x) * b);
        }
      }
    }
  };
};

template <bool kWrap>
Kernel PickMode(SwitchMode mode, int32_t n, bool oneVoice) {
  switch (mode) {
    case SwitchMode::kSwitch: return members::Pick<Selector<kWrap, SwitchMode::kSwitch>::template Body, 1, 16>(n, oneVoice);
    case SwitchMode::kLinear: return members::Pick<Selector<kWrap, SwitchMode::kLinear>::template Body, 1, 16>(n, oneVoice);
    case SwitchMode::kSine: return members::Pick<Selector<kWrap, SwitchMode::kSine>::template Body, 1, 16>(n, oneVoice);
  }
  return nullptr;
}

}  // namespace

Kernel SelectorKernelFor(bool wrap, SwitchMode mode, int32_t signalInputs, bool oneVoice) {
  // One input does not read the position: both wrap settings share the member.
  if (wrap && signalInputs != 1) return PickMode<true>(mode, signalInputs, oneVoice);
  return PickMode<false>(mode, signalInputs, oneVoice);
}

}  // namespace scalar
