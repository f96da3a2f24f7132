// The engine's tables of single-type scalar kernels by module type, and of control-rate and graph
// routines.
//
// The kernel subsystem fills the tables through KernelRegistry at program start-up (GUI thread,
// before a process list is built); they are read-only afterwards. The engine's kernel choice asks
// `GetScalarKernel` with the module's type id and the variant of its voice count
// (KernelTables::kOneVoice or kManyVoices); types without an entry, and ids outside 25 to 520,
// answer null.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

namespace ScalarKernels {

constexpr int32_t kFirstTypeId = 25;
constexpr int32_t kLastTypeId = 520;

// The scalar kernel of a type for a voice-count variant (0 one voice, 1 many voices), or null.
Kernel GetScalarKernel(int32_t typeId, int32_t variant);
// The same for a voice count (1 gives the one-voice kernel).
Kernel GetScalarKernelForVoices(int32_t typeId, int32_t numVoices);

// Which control-rate list a type's routine belongs to; lists run A, then B, then C per tick.
enum ControlList : int32_t { kListNone = -1, kListA = 0, kListB = 1, kListC = 2 };
// The control-rate routine of a type for a variant, or null; called once per control tick.
Kernel GetControlRateRoutine(int32_t typeId, int32_t variant);
// The list the type's control-rate routine belongs to (kListNone without one).
ControlList GetControlRateList(int32_t typeId);
// The routine a module of the type with `voices` voices runs in control-rate list `list`: the
// one-voice routine first for one voice, else the routine of many voices; null when the type's
// routine is in no list or in another.
Kernel ChooseControlRateRoutine(int32_t typeId, int32_t list, int32_t voices);

// The graph routine of a type for a variant, or null. A graph routine writes one curve height
// in pixels (0 at the bottom, height - 1 at the top) per column; a non-finite value or
// kNoGraphValue means "no value in this column". GUI thread; reads cells without a lock.
GraphRoutine GetGraphRoutine(int32_t typeId, int32_t variant);
constexpr float kNoGraphValue = 3.4028235e38f;

// The engine's copy kernels: output cell 0 := input 0 for every voice, 32 bits unchanged (the
// one-input Adder and Multiplier, and the second process-list entry of "T" 345).
void CopyKernelSingle(TModulMem* m);
void CopyKernel(TModulMem* m);
void UnitDelayInputCopyKernelSingle(TModulMem* m);
void UnitDelayInputCopyKernel(TModulMem* m);

}  // namespace ScalarKernels
