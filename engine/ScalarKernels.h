// The engine's single-type scalar kernels by module type, and its control-rate and graph routines.
//
// Every table is built once, on first use (GUI thread, before a process list is built), and
// read-only afterwards. The engine's kernel choice asks `GetScalarKernel` with the module's
// type id and the variant of its voice count (KernelTables::kOneVoice or kManyVoices); types
// without an entry, and ids outside 25 to 520, answer null.
//
// Provisional parts (no complete algorithm is given for them; see the notes beside each body):
// Multi-Tap Delay 341, the Dralen and Ladder filters 311 to 313, Geiger 206, Ramp Osc 207, the
// Impulse and step/ramp pattern oscillators 193 to 203, the scalar attack of the gate types
// without an attack input (267, 268 start at the peak), LFO 260, Slow Random 261, "S" 453,
// the Scope recording and every graph routine.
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

// The graph routine of a type for a variant, or null. A graph routine writes one curve height
// in pixels (0 at the bottom, height - 1 at the top) per column; a non-finite value or
// kNoGraphValue means "no value in this column". GUI thread; reads cells without a lock.
GraphRoutine GetGraphRoutine(int32_t typeId, int32_t variant);
constexpr float kNoGraphValue = 3.4028235e38f;

// The cells of a type whose payload is an address (pointer side table), for the memory layout:
// XY 25 cell 3 (its point queue), Scope 26 cell 12 (its recording), Audio Table 208 and Event
// Table 421 cell 19 (the table data), Multi-Tap Delay 341 cell 8 (per voice, its ring). Null
// with *count 0 for every other type.
const int32_t* GetPointerCells(int32_t typeId, int32_t* count);

// The engine's copy kernels: output cell 0 := input 0 for every voice, 32 bits unchanged (the
// one-input Adder and Multiplier, and the second process-list entry of "T" 345).
void CopyKernelSingle(TModulMem* m);
void CopyKernel(TModulMem* m);
void UnitDelayInputCopyKernelSingle(TModulMem* m);
void UnitDelayInputCopyKernel(TModulMem* m);

}  // namespace ScalarKernels
