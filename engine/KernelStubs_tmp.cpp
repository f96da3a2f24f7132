// Temporary registration stubs for kernel families still being written.
#include "engine/KernelRegistry.h"
namespace kernels {
void RegisterDisplayKernels(KernelRegistry&) {}
void RegisterDelayKernels(KernelRegistry&) {}
void RegisterGraphRoutines(KernelRegistry&) {}
}  // namespace kernels
