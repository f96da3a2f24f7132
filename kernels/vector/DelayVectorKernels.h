// The vector kernels of the sample and delay types: the Single Delay at audio rate with an audio
// Dly (qualities 0 and 1), the Grain Delay (0 to 2) and the Lookup (one and two channels, 0 to
// 2), four voices a step over the scalar kernels' voice records. Each body runs one voice vector
// in single precision; the 2-4-voice form runs one vector, the 5-8-voice form two, the general
// form and the measured block's form every vector.
#pragma once

#include "structure/EngineTypes.h"

class TSModul;

namespace kernels::vector {

// The selections by voice class: the kernel for the module, or null (another type, quality 3,
// a Single Delay of quality 2, at event rate or with an event Dly).
Kernel SelectSseTemplateKernel2to4(TSModul* module);
Kernel SelectSseTemplateKernel5to8(TSModul* module);
Kernel SelectSseTemplateKernelAny(TSModul* module);
// The measured block's kernel, by the same decision.
Kernel SelectSseDirectDelayKernel(TSModul* module);

// Program start-up: the selections into the engine's kernel selectors and the Single Delay's
// delay services.
void InstallDelayVectorKernels();

}  // namespace kernels::vector
