// The single-type scalar kernels, control-rate routines and graph routines, by family, and their
// entry into the engine's tables.
//
// Provisional parts (no complete algorithm is given for them; see the notes beside each body):
// Multi-Tap Delay 341, the Dralen and Ladder filters 311 to 313, Geiger 206, Ramp Osc 207, the
// Impulse and step/ramp pattern oscillators 193 to 203, the scalar attack of the gate types
// without an attack input (267, 268 start at the peak), LFO 260, Slow Random 261, "S" 453,
// and every graph routine.
#pragma once

#include <cstdint>

#include "engine/KernelRegistry.h"
#include "kernels/bodies/KernelSupport.h"

namespace kernels {

// Both variants of one body.
template <class Body>
void AddBody(KernelRegistry& r, int32_t typeId) {
  r.SetKernel(typeId, &MonoKernel<Body>, &PolyKernel<Body>);
}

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

// Enters every family above into the engine's tables. Program start-up, GUI thread, before any
// process list is built; entering them again writes the same entries.
void RegisterSingleTypeKernels();

// Registers the cells whose payload is an address (the memory's pointer side table): XY 25 cell 3
// (its point queue), Audio Table 208 and Event Table 421 cell 19
// (the table data), Multi-Tap Delay 341 cell 8 (per voice, its ring). Part of
// RegisterSingleTypeKernels.
void RegisterSingleTypePointerCells();

}  // namespace kernels
