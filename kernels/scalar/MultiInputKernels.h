// Scalar kernels of the multi-input types: Adder and Multiplier (2 to 64 inputs), Mixer (1 to 32
// channels) and Stereo Mixer (1 to 21 channels), one routine per count and voice form.
//
// Numerics: 32-bit inputs, every partial sum and product in double precision, one rounding to a
// 32-bit float at the store; no clamping, no tests on values. Inputs are read through the input
// links (an unconnected input reads the zero block), outputs are written only through the value
// cells, voices 0 .. mNumVoices - 1. Audio thread, once per tick; no calls, locks or allocation.
//
// Cells: Adder/Multiplier cell 0 is the output; the mixers' layouts are in MixerCells.h.
#pragma once

#include <cstdint>

#include "kernels/bodies/MixerCells.h"
#include "structure/EngineTypes.h"

namespace scalar {

constexpr int32_t kTypeAdder = 110;
constexpr int32_t kTypeMultiplier = 111;
constexpr int32_t kTypeMixer = 156;
constexpr int32_t kTypeStereoMixer = 157;

constexpr int32_t kMaxSumInputs = 64;         // Adder and Multiplier
constexpr int32_t kMaxMixerChannels = kernels::MixerCells::kMaxChannels;
constexpr int32_t kMaxStereoChannels = kernels::StereoMixerCells::kMaxChannels;

// The family members by count (null outside the range). oneVoice picks the single-voice form.
Kernel AdderKernelFor(int32_t inputs, bool oneVoice);        // inputs 2..64
Kernel MultKernelFor(int32_t inputs, bool oneVoice);         // inputs 2..64
Kernel MixerKernelFor(int32_t channels, bool oneVoice);      // channels 1..32
Kernel StereoMixerKernelFor(int32_t channels, bool oneVoice);  // channels 1..21

// The kernel of a multi-input type by its number of input ports and voice variant
// (KernelTables::kOneVoice or kManyVoices): Adder and Multiplier with 1 input the copy kernels,
// 2..64 their members; Mixer with an even count 2..64; Stereo Mixer with a multiple of 3 from
// 3 to 63. Null for every other type or count.
Kernel SelectMultiInputKernel(int32_t typeId, int32_t inputPorts, int32_t variant);

// Enters the single-type kernels into the engine's tables, installs SelectMultiInputKernel and
// the switching kernels into the engine's kernel selectors, and enters the fused passes of the
// one-voice Adder and Multiplier of two inputs with the voice combiner after them. Program
// start-up, GUI thread, before any process list is built.
void RegisterScalarKernels();

}  // namespace scalar
