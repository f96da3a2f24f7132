// The vector kernels by type id, input count and voice count, and the selectors the engine's
// kernel choice asks for modules of two or more voices while vector kernels are on.
//
// One table serves the 2-4-voice, the 5-8-voice, the general and the direct units: a type's
// entry holds each form of its kernel (a unit that hands out another unit's kernel hands out
// the same function). Adder, Multiplier, Mixer and Stereo Mixer have one entry per input count;
// the Audio Voice Combiner and the Voice Spreader one for whole vectors and one for a partly
// used last vector. Filled at start-up (GUI thread), read when process lists are built.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

class TSModul;

namespace kernels::vector {

// The forms of one vector kernel; a null form means the unit has no kernel.
struct VectorForms {
  Kernel loop = nullptr;    // every voice vector: 2 to 4 and 9 to 1024 voices
  Kernel pair = nullptr;    // exactly two voice vectors: 5 to 8 voices
  Kernel direct = nullptr;  // the measured block's kernel
};

// Whether the vector units serve the type (91 ids from 110 to 520).
bool IsVectorType(int32_t typeId);

// Enter a type's kernel; false for a type the units do not serve, or one whose entry is of
// another kind (by input count for 110, 111, 156, 157; by voices for 442, 520).
bool SetVectorKernel(int32_t typeId, const VectorForms& forms);
bool SetVectorKernelByInputs(int32_t typeId, int32_t inputs, const VectorForms& forms);
bool SetVectorKernelByVoices(int32_t typeId, const VectorForms& wholeVectors,
                             const VectorForms& partialVector);
// The forms entered for a by-input-count type at a count, and for a by-voices type (whole
// vectors, or a partly used last one); null where the type has no such entry.
const VectorForms* GetVectorKernelByInputs(int32_t typeId, int32_t inputs);
const VectorForms* GetVectorKernelByVoices(int32_t typeId, bool wholeVectors);
// Replace the loop and two-vector forms of a one-entry type, keeping its direct form; false
// where the type has no such entry.
bool SetVectorLoopKernels(int32_t typeId, Kernel loop, Kernel pair);
bool SetVectorLoopKernelsByInputs(int32_t typeId, int32_t inputs, Kernel loop, Kernel pair);

// The selectors (null where the unit has no kernel for the module).
Kernel SelectSseKernel2to4(TSModul* module);
Kernel SelectSseKernel5to8(TSModul* module);
Kernel SelectSseKernelAny(TSModul* module);
Kernel SelectSseDirectKernel(TSModul* module);

// The math and logic kernels (types 112 to 118, 122 to 125 and 134).
void RegisterMathVectorKernels();

// The sawtooth, triangle and parabola oscillators (types 170 to 182).
void RegisterOscillatorVectorKernels();

// The Adder and Multiplier (1 to 64 inputs), Mixer (1 to 32 channels) and Stereo Mixer (1 to 21).
void RegisterMultiInputVectorKernels();

// "T", the shapers and clippers, Slew Limiter, Peak Detect., Sample & H., Freq. Divider and Timer
// (types 345, 360, 362 to 374, 376 and 419).
void RegisterShaperVectorKernels();

// The one-pole filters and allpass, the state-variable filters, the peak and shelving
// equalisers, the Differentiator and the Integrator (types 300 to 310 and 314 to 321).
void RegisterFilterVectorKernels();

// The envelopes (types 262 to 266 and 269 to 272).
void RegisterEnvelopeVectorKernels();

// The audio-to-event converters (447, 448, 449), the voice combiner (442) and spreader (520).
void RegisterAudioEventVectorKernels();

// The fused passes (engine/FusedPasses.h) of the four-lane Adder and Multiplier of two inputs
// with the voice combiner after them: both families must be in the table.
void RegisterFusedVectorPasses();

// The wide loop and two-vector forms (two voice vectors per instruction, AVX2) of the bodies
// that are lane arithmetic only (oscillators, filters, envelopes, math and shapers among them)
// and of the Adder, Multiplier, Mixer and Stereo Mixer of two or more inputs, with the fused
// passes of the wide Adder and Multiplier of two inputs and the voice combiner, and the chained
// passes of a mix into a wide filter followed by one of those.
void RegisterWideVectorKernels();

// Every family's four-lane forms, then the wide forms when `wide` is set. The same bits either
// way; the wide forms need a processor with AVX2.
void RegisterVectorFamilies(bool wide);

// Program start-up: every vector family into the table (wide forms where the processor runs
// AVX2), the selectors into KernelSelectors.
void InstallVectorKernels();

}  // namespace kernels::vector
