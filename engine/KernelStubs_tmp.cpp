// Temporary registration stubs for kernel families still being written.
#include "engine/KernelRegistry.h"
namespace kernels {
void RegisterGraphRoutines(KernelRegistry&) {}
}  // namespace kernels
