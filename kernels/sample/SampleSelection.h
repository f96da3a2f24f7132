// The kernels, event handlers and voice set-ups of the sample and buffer module types, by type,
// quality, map kind and voice form. Each type's family fills its slots at start-up; the
// selectors the engine asks read them.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

class TSModul;
struct TModulMem;

namespace sample {

// Which kernel row a module takes.
struct KernelKey {
  int32_t quality = 0;      // 0 none, 1 linear, 2 cubic
  bool stereo = false;      // the map holds a sample of more than one channel
  bool fConnected = false;  // Sampler Loop: input F has a source
};

// Slots of a type that distinguishes quality (and map kind, and F): one kernel per form. A type
// whose kernels do not depend on map kind or F fills every combination.
bool RegisterSampleKernel(int32_t typeId, const KernelKey& key, Kernel poly, Kernel mono);
// The one-voice kernel of a type that depends on nothing (tape decks, Scope).
bool RegisterFixedMonoSampleKernel(int32_t typeId, Kernel mono);
// Handlers by routine id (60 to 247).
bool RegisterSampleEventRoutine(int32_t routineId, EventRoutine poly, EventRoutine mono);
// The voice set-up of a type: poly (memory, module, voice) and mono (memory, module).
using PolyVoiceSetUp = void (*)(TModulMem* mem, TSModul* module, int32_t voice);
using MonoVoiceSetUp = void (*)(TModulMem* mem, TSModul* module);
bool RegisterSampleVoiceSetUp(int32_t typeId, PolyVoiceSetUp poly, MonoVoiceSetUp mono);

// The four selectors.
Kernel GetSampleModuleKernel(TSModul* module);
Kernel GetSampleModuleKernelMono(TSModul* module);
EventRoutine GetSampleModuleEventRoutine(int32_t routineId);
EventRoutine GetSampleModuleEventRoutineMono(int32_t routineId);

// The key a module's kernel is chosen by; false while its sample data are pending (quality 3).
bool ModuleKernelKey(TSModul* module, KernelKey* key);

// The set-up of every voice slot of a sample module's memory (the staged payload during a
// rebuild). While the module waits for its samples it clears the player's outputs and held
// values instead, so that nothing downstream keeps their last value.
void RunSampleVoiceSetUp(TSModul* module);

// Program start-up: fills the slots of every sample family and installs the selectors, the
// event resolvers, the voice set-up and the record pointer cells.
void InstallSampleKernels();

}  // namespace sample
