// Kernel choice: which kernel a module's process-list entry runs, from its type, voices and inputs.
//
// The chain asks the module's definition first, then the selectors of the subsystems that own
// vector, sample, table and multi-input kernels (installed into KernelSelectors at start-up; an
// empty slot answers "none"), then the engine's scalar tables. Everything here runs on the
// thread that builds the process list (GUI), never per tick.
#pragma once

#include <cstdint>

#include "engine/KernelTemplates.h"
#include "structure/EngineTypes.h"

class TSModul;

// Selectors of other subsystems. Every slot may be null: it then answers null.
struct KernelSelectors {
  // Tables 208 and 421: the kernel by index mode, clamp flag and one-row; the empty kernel while
  // the table is suspended; null without a table or when it has no rows or columns. Final for
  // these types: nothing else is asked.
  Kernel (*tableKernel)(TSModul* module) = nullptr;
  // Sample players: one voice, and more voices.
  Kernel (*sampleKernelMono)(TSModul* module) = nullptr;
  Kernel (*sampleKernel)(TSModul* module) = nullptr;
  // Vector templates (sample and delay types) for 2 to 4, 5 to 8 and any number of voices.
  Kernel (*sseTemplate2to4)(TSModul* module) = nullptr;
  Kernel (*sseTemplate5to8)(TSModul* module) = nullptr;
  Kernel (*sseTemplateAny)(TSModul* module) = nullptr;
  // Vector kernels by type for 2 to 4, 5 to 8 and any number of voices.
  Kernel (*sseKernel2to4)(TSModul* module) = nullptr;
  Kernel (*sseKernel5to8)(TSModul* module) = nullptr;
  Kernel (*sseKernelAny)(TSModul* module) = nullptr;
  // Direct vector kernels, asked for the alternative kernel only.
  Kernel (*sseDirectDelay)(TSModul* module) = nullptr;
  Kernel (*sseDirect)(TSModul* module) = nullptr;
  // Scalar multi-input kernels: Adder (110) and Multiplier (111) with 2 to 64 inputs, Mixer (156)
  // with an even number 2 to 64, Stereo Mixer (157) with a multiple of 3 from 3 to 63. variant:
  // KernelTables::kOneVoice or kManyVoices.
  Kernel (*multiInputKernel)(int32_t typeId, int32_t inputs, int32_t variant) = nullptr;
};

// The installed selectors (start-up, before any process list is built; tests replace them).
KernelSelectors& GetKernelSelectors();

// The kernel of a module's process-list entry, or null for no entry: null without descriptor,
// memory or value cells; the table rule for 208 and 421; null for an adaptive definition out of
// audio mode (except 340 and 342); then the definition's audio routine, else ChooseModuleKernel.
Kernel GetModuleKernel(TSModul* module);
// The engine's own choice: Ladder 312/313 scalar kernels; one voice: sample selector, then the
// one-voice scalar table; more voices: the vector selectors (when vector kernels are on), the
// sample selector, then the scalar table. Null when all answer null.
Kernel ChooseModuleKernel(TSModul* module);
// The scalar tables by type id 25 to 520 (and the multi-input kernels by input count), for one
// voice and for more voices.
Kernel SelectScalarKernelSingle(TSModul* module);
Kernel SelectScalarKernel(TSModul* module);
// The kernel the measured block processing runs instead of the main kernel.
Kernel GetModuleAlternativeKernel(TSModul* module);
