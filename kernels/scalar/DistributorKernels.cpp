// Distributor audio kernels: route one signal to the output chosen by "Pos", or pan it linearly
// or by the sine law between two neighbouring outputs; clamped or wrapped; 1 to 16 outputs.
//
// Only the outputs chosen at the previous tick are cleared (by the index cells), so the work per
// voice does not grow with the output count. The index cells hold valid outputs by layout (they
// start at 0 and only these kernels write them); one that does not is left uncleared rather
// than used as an address.
#include "kernels/bodies/KernelSupport.h"
#include "kernels/bodies/SwitchCells.h"
#include "kernels/scalar/MemberTable.h"
#include "kernels/scalar/SwitchLaws.h"
#include "kernels/scalar/SwitchingKernels.h"

namespace scalar {
namespace {

using Dc = kernels::DistributorCells;

// Switching: cell 0 the chosen output, cell 1 + k output k.
template <bool kWrap>
struct DistributorSwitch {
  template <int N>
  struct Body {
    template <class V, class Io>
    static void Tick(Io& io) {
      int32_t i = 0;
      if constexpr (N > 1) {
        const float p = io.InFloat(Dc::kPosLink);
        i = kWrap ? laws::WrapPosition<N>(p).index : laws::ClampedIndex<N>(p);
      }
      const auto previous = static_cast<uint32_t>(io.Int(Dc::kAudioSel));
      if (previous < static_cast<uint32_t>(N)) io.PutBits(Dc::AudioHardOut(static_cast<int32_t>(previous)), 0);
      io.PutInt(Dc::kAudioSel, i);
      io.PutBits(Dc::AudioHardOut(i), kernels::FloatBits(io.InFloat(Dc::kInLink)));
    }
  };
};

// Panning: cells 0 and 1 the lower and upper output, cell 2 + k output k. One output passes the
// signal through and leaves the index cells alone.
template <bool kWrap, SwitchMode kMode>
struct DistributorPan {
  template <int N>
  struct Body {
    template <class V, class Io>
    static void Tick(Io& io) {
      if constexpr (N == 1) {
        io.PutBits(Dc::AudioOut(0), kernels::FloatBits(io.InFloat(Dc::kInLink)));
      } else {
        const float p = io.InFloat(Dc::kPosLink);
        const laws::Pair q = kWrap ? laws::WrappedPair<N>(p) : laws::ClampedPair<N>(p);
        const auto lower = static_cast<uint32_t>(io.Int(Dc::kAudioLower));
        if (lower < static_cast<uint32_t>(N)) io.PutBits(Dc::AudioOut(static_cast<int32_t>(lower)), 0);
        const auto upper = static_cast<uint32_t>(io.Int(Dc::kAudioUpper));
        if (upper < static_cast<uint32_t>(N)) io.PutBits(Dc::AudioOut(static_cast<int32_t>(upper)), 0);
        io.PutInt(Dc::kAudioLower, q.lower);
        io.PutInt(Dc::kAudioUpper, q.upper);
        const V a = io.In(Dc::kInLink);
        if constexpr (kMode == SwitchMode::kLinear) {
          io.Put(Dc::AudioOut(q.lower), (1.0 - q.x) * a);
          io.Put(Dc::AudioOut(q.upper), q.x * a);
        } else {
          io.Put(Dc::AudioOut(q.lower), laws::SineLawGain(q.x) * a);
          io.Put(Dc::AudioOut(q.upper), laws::SineLawGain(1.0 - q.x) * a);
        }
      }
    }
  };
};

template <bool kWrap>
Kernel PickMode(SwitchMode mode, int32_t n, bool oneVoice) {
  switch (mode) {
    case SwitchMode::kSwitch: return members::Pick<DistributorSwitch<kWrap>::template Body, 1, 16>(n, oneVoice);
    case SwitchMode::kLinear: return members::Pick<DistributorPan<kWrap, SwitchMode::kLinear>::template Body, 1, 16>(n, oneVoice);
    case SwitchMode::kSine: return members::Pick<DistributorPan<kWrap, SwitchMode::kSine>::template Body, 1, 16>(n, oneVoice);
  }
  return nullptr;
}

}  // namespace

Kernel DistributorKernelFor(bool wrap, SwitchMode mode, int32_t outputs, bool oneVoice) {
  if (outputs == 1) {
    // One output: one switching kernel and one pass-through kernel for every law and wrap.
    if (mode == SwitchMode::kSwitch) return PickMode<false>(mode, 1, oneVoice);
    if (mode == SwitchMode::kLinear || mode == SwitchMode::kSine) return PickMode<false>(SwitchMode::kLinear, 1, oneVoice);
    return nullptr;
  }
  return wrap ? PickMode<true>(mode, outputs, oneVoice) : PickMode<false>(mode, outputs, oneVoice);
}

}  // namespace scalar
