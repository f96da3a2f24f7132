// Entry of the single-type kernel families into the engine's tables.
#include "kernels/bodies/DelayCells.h"
#include "kernels/bodies/DisplayCells.h"
#include "kernels/scalar/SingleTypeKernels.h"

namespace kernels {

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
}

const int32_t* GetPointerCells(int32_t typeId, int32_t* count) {
  static constexpr int32_t kXY[] = {XYCells::kQueue};
  static constexpr int32_t kScope[] = {ScopeCells::kState};
  static constexpr int32_t kTable[] = {19};
  static constexpr int32_t kMultiTap[] = {MultiTapCells::kRing};
  const int32_t* cells = nullptr;
  switch (typeId) {
    case 25: cells = kXY; break;
    case 26: cells = kScope; break;
    case 208: case 421: cells = kTable; break;
    case 341: cells = kMultiTap; break;
    default: break;
  }
  if (count != nullptr) *count = cells != nullptr ? 1 : 0;
  return cells;
}


}  // namespace kernels
