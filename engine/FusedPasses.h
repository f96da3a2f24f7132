// Fused passes: two neighbouring process-list entries that the generated per-tick code runs as
// one routine, in one pass over the voice vectors. The first entry's kernel computes a value
// cell array that the second entry's first input reads (an Adder or Multiplier and the voice
// combiner after it); the fused routine stores the first entry's cells as its kernel does and
// hands each vector straight on to the second's arithmetic, so every cell gets the bits the two
// kernels give one after the other.
//
// Two neighbouring fused pairs may run as one "chained" routine too, in one pass over the voice
// vectors for all four entries, where every entry's vector i reads and writes only vector i's
// lanes (and a total over the voices is stored only after the pass).
//
// The kernel subsystem enters its fused routines at start-up (GUI thread, before any process
// list is built); AudioLoop looks them up when it generates the code of a list.
#pragma once

#include <cstdint>

#include "engine/TModulMem.h"
#include "structure/EngineTypes.h"

// Runs the entries (first, second) as one: called with the first entry's memory and the
// second's.
using FusedKernel = void (*)(TModulMem* first, TModulMem* second);

// The first cell array of a memory: the flat cell 0 of one voice, cell array 0 of many.
inline const float* FirstCellArray(const TModulMem* m) {
  return m->mNumVoices <= 1 ? static_cast<const float*>(m->mpOut) : static_cast<float* const*>(m->mpOut)[0];
}

// Whether the second memory's first input still reads the first's cell 0 over as many vectors.
// A link may change at a block start without the code being generated again: a fused routine
// that finds the pair parted runs the two kernels' passes one after the other instead.
inline bool StillFused(const TModulMem* first, const TModulMem* second) {
  return second->mppIn[0] == FirstCellArray(first) && first->mNumVectors == second->mNumVectors;
}

// Most pairs the table holds.
constexpr int32_t kMaxFusedPasses = 128;

// Enters the fused routine of `first` followed by `second` (replacing the pair's earlier one);
// false when an argument is null or the table is full. A linked pair runs as one only where the
// second's first input reads the first's cell 0; an unlinked one (two entries of one kind whose
// voices depend on nothing of each other's but their own lanes) wherever the memories have the
// same voices and vectors.
bool SetFusedPass(Kernel first, Kernel second, FusedKernel fused, bool linked = true);

// The fused routine for the neighbouring entries (first, memA) and (second, memB), or null: the
// pair is entered, the memories are two with the same voices and vectors, and for a linked pair
// the second's first input reads the first's cell 0 (StillFused).
FusedKernel FindFusedPass(Kernel first, const TModulMem* memA, Kernel second, const TModulMem* memB);

// Runs the fused pairs (first, second) and (third, fourth), neighbours in that order, as one:
// called with the four entries' memories.
using ChainedKernel = void (*)(TModulMem* first, TModulMem* second, TModulMem* third, TModulMem* fourth);

// Most chained routines the table holds.
constexpr int32_t kMaxChainedPasses = 256;

// Enters the chained routine of the fused routine `first` followed by the fused routine `second`
// (replacing the pair's earlier one); false when an argument is null or the table is full.
bool SetChainedPass(FusedKernel first, FusedKernel second, ChainedKernel chained);

// The chained routine for the fused pairs (first, on memA and the memory after it) and (second,
// on memC and the memory after it), each already found by FindFusedPass, or null: the routines
// are entered as a chain and memA and memC have the same voices and vectors.
ChainedKernel FindChainedPass(FusedKernel first, const TModulMem* memA, FusedKernel second, const TModulMem* memC);
