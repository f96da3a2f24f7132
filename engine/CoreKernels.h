// The engine core's own kernels: the "T" (345) one-sample delay and the copy kernels it shares.
#pragma once

#include "engine/ScalarKernels.h"
#include "engine/TModulMem.h"

namespace CoreKernels {

// Type id of "T", the module that delays by one sample.
constexpr int32_t kTypeUnitDelay = 345;

// "T": output cell 1 := cell 0 (the input stored on the previous tick), for every voice. Its
// second process-list entry, UnitDelayInputCopyKernel, then stores the current input in cell 0,
// so the output at t is the input at t - 1. Pure 32-bit moves.
void UnitDelayKernelSingle(TModulMem* m);
void UnitDelayKernel(TModulMem* m);

// The copy kernels (ScalarKernels): output cell 0 := input 0 for voices 0 .. mNumVoices - 1.
using ScalarKernels::CopyKernel;
using ScalarKernels::CopyKernelSingle;
using ScalarKernels::UnitDelayInputCopyKernel;
using ScalarKernels::UnitDelayInputCopyKernelSingle;

// The copy entry that follows a "T" entry, for the voice count of its memory.
inline Kernel UnitDelayInputCopyFor(const TModulMem* m) {
  return m != nullptr && m->mNumVoices > 1 ? &UnitDelayInputCopyKernel : &UnitDelayInputCopyKernelSingle;
}

}  // namespace CoreKernels
