// Internal: how the kernel family files enter their kernels and routines into the tables.
#pragma once

#include <cstdint>

#include "engine/KernelSupport.h"
#include "engine/ScalarKernels.h"

namespace kernels {

class KernelRegistry {
 public:
  virtual ~KernelRegistry() = default;
  virtual void SetKernel(int32_t typeId, Kernel mono, Kernel poly) = 0;
  virtual void SetControlRate(int32_t typeId, ScalarKernels::ControlList list, Kernel mono,
                              Kernel poly) = 0;
  virtual void SetGraph(int32_t typeId, GraphRoutine mono, GraphRoutine poly) = 0;

  // Both variants of one body.
  template <class Body>
  void Add(int32_t typeId) {
    SetKernel(typeId, &MonoKernel<Body>, &PolyKernel<Body>);
  }
};

void RegisterOscillatorKernels(KernelRegistry& r);
void RegisterFilterKernels(KernelRegistry& r);
void RegisterEnvelopeKernels(KernelRegistry& r);
void RegisterMathKernels(KernelRegistry& r);
void RegisterShaperKernels(KernelRegistry& r);
void RegisterControlKernels(KernelRegistry& r);
void RegisterTableKernels(KernelRegistry& r);
void RegisterDisplayKernels(KernelRegistry& r);
void RegisterDelayKernels(KernelRegistry& r);
void RegisterAudioEventKernels(KernelRegistry& r);
void RegisterGraphRoutines(KernelRegistry& r);

}  // namespace kernels
