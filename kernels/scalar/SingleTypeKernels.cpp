// Entry of the single-type kernel families into the engine's tables.
#include "kernels/bodies/DelayCells.h"
#include "kernels/bodies/DisplayCells.h"
#include "kernels/scalar/SingleTypeKernels.h"

namespace kernels {

// Hands the engine's one registry to each kernel family in turn, then registers the cells that
// hold addresses, a step that needs no registry argument.
void RegisterSingleTypeKernels() {
  KernelRegistry& r = GetKernelRegistry();
  RegisterOscillatorKernels(r);
  RegisterFilterKernels(r);
  RegisterEnvelopeKernels(r);
  RegisterMathKernels(r);
  RegisterShaperKernels(r);
  RegisterControlKernels(r);
  RegisterTableKernels(r);
  RegisterDisplayKernels(r);
  RegisterDelayKernels(r);
  RegisterAudioEventKernels(r);
  RegisterGraphRoutines(r);
  RegisterSingleTypePointerCells();
}

// Each call gives a type id, the list of its pointer cells and the list's length, which has to
// match the array; 208 and 421 share one list.
void RegisterSingleTypePointerCells() {
  static constexpr int32_t kXY[] = {XYCells::kQueue};
  static constexpr int32_t kTable[] = {19};
  static constexpr int32_t kMultiTap[] = {MultiTapCells::kRing};
  RegisterPointerCells(25, kXY, 1);
  RegisterPointerCells(208, kTable, 1);
  RegisterPointerCells(421, kTable, 1);
  RegisterPointerCells(341, kMultiTap, 1);
}


}  // namespace kernels
