// The "T" kernels: the output takes the input stored on the previous tick.
#include "engine/CoreKernels.h"

#include <cstring>

namespace CoreKernels {

void UnitDelayKernelSingle(TModulMem* m) {
  float* cells = static_cast<float*>(m->mpOut);
  std::memcpy(&cells[1], &cells[0], sizeof(float));
}

void UnitDelayKernel(TModulMem* m) {
  float** arrays = static_cast<float**>(m->mpOut);
  std::memcpy(arrays[1], arrays[0], static_cast<size_t>(m->mNumVoices) * sizeof(float));
}

}  // namespace CoreKernels
