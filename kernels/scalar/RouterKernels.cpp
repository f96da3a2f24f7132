// Router M->1 and Router 1->M audio kernels: keep the selected input or output of every voice in
// the index cell, clamped or wrapped, 1 to 16 channels, both voice forms. No audio passes.
#include "kernels/bodies/KernelSupport.h"
#include "kernels/bodies/SwitchCells.h"
#include "kernels/scalar/MemberTable.h"
#include "kernels/scalar/SwitchLaws.h"
#include "kernels/scalar/SwitchingKernels.h"

namespace scalar {
namespace {

constexpr int32_t kManyOneIndexCell = kernels::RouterManyOneCells::kSel;
constexpr int32_t kOneManyIndexCell = kernels::RouterOneManyCells::kSel;
static_assert(kernels::RouterManyOneCells::kPosLink == kernels::RouterOneManyCells::kPosLink);

// Stores the channel selected by "Pos" in cell kCell; one channel stores 0 without reading it.
template <int kCell, bool kWrap>
struct RouterIndex {
  template <int N>
  struct Body {
    template <class V, class Io>
    static void Tick(Io& io) {
      if constexpr (N == 1) {
        io.PutInt(kCell, 0);
      } else {
        const float p = io.InFloat(kernels::RouterManyOneCells::kPosLink);
        io.PutInt(kCell, kWrap ? laws::WrapPosition<N>(p).index : laws::ClampedIndex<N>(p));
      }
    }
  };
};

template <int kCell>
Kernel PickRouter(bool wrap, int32_t n, bool oneVoice) {
  // One channel does not read the position: both wrap settings share the member.
  if (wrap && n != 1) return members::Pick<RouterIndex<kCell, true>::template Body, 1, 16>(n, oneVoice);
  return members::Pick<RouterIndex<kCell, false>::template Body, 1, 16>(n, oneVoice);
}

}  // namespace

Kernel RouterManyOneKernelFor(bool wrap, int32_t signalInputs, bool oneVoice) {
  return PickRouter<kManyOneIndexCell>(wrap, signalInputs, oneVoice);
}

Kernel RouterOneManyKernelFor(bool wrap, int32_t outputs, bool oneVoice) {
  return PickRouter<kOneManyIndexCell>(wrap, outputs, oneVoice);
}

}  // namespace scalar
