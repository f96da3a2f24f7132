// The seam between the engine and the kernels: the kernel subsystem enters its single-type
// kernels, control-rate routines and graph routines into the engine's tables through this
// interface, at program start-up (GUI thread, before any process list is built).
#pragma once

#include <cstdint>

#include "engine/ScalarKernels.h"
#include "structure/EngineTypes.h"

namespace kernels {

class KernelRegistry {
 public:
  virtual ~KernelRegistry() = default;
  virtual void SetKernel(int32_t typeId, Kernel mono, Kernel poly) = 0;
  virtual void SetControlRate(int32_t typeId, ScalarKernels::ControlList list, Kernel mono,
                              Kernel poly) = 0;
  virtual void SetGraph(int32_t typeId, GraphRoutine mono, GraphRoutine poly) = 0;
};

// The engine's tables, as the registry the kernel subsystem fills.
KernelRegistry& GetKernelRegistry();

}  // namespace kernels
