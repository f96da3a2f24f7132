// Registration of the switching and mixing kernels into the definitions' kernel tables.
#include "kernels/scalar/SwitchingKernels.h"

#include "structure/definitions/KernelTables.h"

namespace scalar {

namespace {

using KernelTables::kOneVoice;
using KernelTables::kVariants;

// Fills the definitions' kernel tables: for each variant, law or mode, wrap and count it asks the
// table for the address of a slot and a selection function for the matching kernel, and Fill joins
// the two. PanLawOfRow turns a table's law row into the enum the selection functions take; a row
// other than kLawCurved becomes linear.
PanLaw PanLawOfRow(int32_t law) { return law == KernelTables::kLawCurved ? PanLaw::kSine : PanLaw::kLinear; }

// A null slot address is skipped, while a null kernel is still stored and leaves the slot empty.
template <class Slot>
void Fill(Slot* slot, Kernel k) {
  if (slot != nullptr) *slot = k;
}

}  // namespace

void RegisterSwitchingKernels() {
  constexpr SwitchMode kModes[] = {SwitchMode::kSwitch, SwitchMode::kLinear, SwitchMode::kSine};
  for (int32_t variant = 0; variant < kVariants; ++variant) {
    const bool one = variant == kOneVoice;
    for (int32_t law = 0; law < KernelTables::kLaws; ++law) {
      for (int32_t c = 1; c <= KernelTables::kMaxPanChannels; ++c) {
        Fill(KernelTables::CrossfadeKernel(law, c, variant), CrossfadeKernelFor(PanLawOfRow(law), c, one));
        Fill(KernelTables::StereoPanKernel(law, c, variant), StereoPanKernelFor(PanLawOfRow(law), c, one));
      }
    }
    for (int32_t wrap = 0; wrap <= 1; ++wrap) {
      for (SwitchMode mode : kModes) {
        // The enum's own number, 0, 1 or 3, serves as the table's mode index, so 2 is never asked
        // for.
        const auto field = static_cast<int32_t>(mode);
        // The table counts input ports with the position included, the kernel counts signal inputs
        // only, hence n - 1: 3 ports mean 2 signals.
        for (int32_t n = KernelTables::kMinManyOneInputs; n <= KernelTables::kMaxManyOneInputs; ++n)
          Fill(KernelTables::SelectorKernel(wrap, field, n, variant), SelectorKernelFor(wrap != 0, mode, n - 1, one));
        for (int32_t m = 1; m <= KernelTables::kMaxOneManyOutputs; ++m)
          Fill(KernelTables::DistributorKernel(wrap, field, m, variant), DistributorKernelFor(wrap != 0, mode, m, one));
      }
      for (int32_t n = KernelTables::kMinManyOneInputs; n <= KernelTables::kMaxManyOneInputs; ++n)
        Fill(KernelTables::RouterManyOneKernel(wrap, n, variant), RouterManyOneKernelFor(wrap != 0, n - 1, one));
      for (int32_t m = 1; m <= KernelTables::kMaxOneManyOutputs; ++m)
        Fill(KernelTables::RouterOneManyKernel(wrap, m, variant), RouterOneManyKernelFor(wrap != 0, m, one));
    }
    // Relay kernels are chosen by the port count itself, control included, so nothing is
    // subtracted here.
    for (int32_t n = 2; n <= 3; ++n) Fill(KernelTables::RelayKernel(n, variant), RelayKernelFor(n, one));
  }
}

}  // namespace scalar
