// Fused passes: the table of pairs the kernel subsystem entered, and the check that two
// neighbouring entries may run as one.
#include "engine/FusedPasses.h"

#include <array>

namespace {

// Keeps two tables, written by the Set functions and searched from the front by the Find
// functions: kernel pairs with a fused routine, and pairs of fused routines with a chained one.
// Lookup goes in two stages, because the FusedKernel that FindFusedPass returns is the key
// FindChainedPass searches by. Entering a pair again overwrites its slot, so a pair holds one slot
// and the first match is the only one. Nothing here locks, so entering must be over before another
// thread looks up.
struct FusedPass {
  Kernel first = nullptr;
  Kernel second = nullptr;
  FusedKernel fused = nullptr;
  bool linked = true;
};

// Filled at start-up, read when process lists are built.
std::array<FusedPass, kMaxFusedPasses> gPasses{};
int32_t gCount = 0;

struct ChainedPass {
  FusedKernel first = nullptr;
  FusedKernel second = nullptr;
  ChainedKernel chained = nullptr;
};

std::array<ChainedPass, kMaxChainedPasses> gChains{};
int32_t gChainCount = 0;

}  // namespace

bool SetFusedPass(Kernel first, Kernel second, FusedKernel fused, bool linked) {
  if (first == nullptr || second == nullptr || fused == nullptr) return false;
  for (int32_t i = 0; i < gCount; ++i) {
    FusedPass& p = gPasses[static_cast<std::size_t>(i)];
    if (p.first == first && p.second == second) {
      p.fused = fused;
      p.linked = linked;
      return true;
    }
  }
  // Tested only after the search, so a full table still takes a new routine for a pair it holds.
  if (gCount >= kMaxFusedPasses) return false;
  gPasses[static_cast<std::size_t>(gCount++)] = {first, second, fused, linked};
  return true;
}

FusedKernel FindFusedPass(Kernel first, const TModulMem* memA, Kernel second, const TModulMem* memB) {
  if (first == nullptr || second == nullptr || memA == nullptr || memB == nullptr || memA == memB) return nullptr;
  const FusedPass* pass = nullptr;
  for (int32_t i = 0; i < gCount && pass == nullptr; ++i) {
    const FusedPass& p = gPasses[static_cast<std::size_t>(i)];
    if (p.first == first && p.second == second) pass = &p;
  }
  if (pass == nullptr) return nullptr;
  if (memA->mNumVoices != memB->mNumVoices) return nullptr;
  // Unlinked pairs are decided before mpOut and mppIn are looked at, so they need neither.
  if (!pass->linked) return memA->mNumVectors == memB->mNumVectors ? pass->fused : nullptr;
  // StillFused reads mppIn[0] and, with several voices, mpOut[0], so both arrays must exist first.
  if (memA->mNumOut < 1 || memA->mpOut == nullptr || memB->mNumIn < 1 || memB->mppIn == nullptr) return nullptr;
  return StillFused(memA, memB) ? pass->fused : nullptr;
}

bool SetChainedPass(FusedKernel first, FusedKernel second, ChainedKernel chained) {
  if (first == nullptr || second == nullptr || chained == nullptr) return false;
  for (int32_t i = 0; i < gChainCount; ++i) {
    ChainedPass& p = gChains[static_cast<std::size_t>(i)];
    if (p.first == first && p.second == second) {
      p.chained = chained;
      return true;
    }
  }
  if (gChainCount >= kMaxChainedPasses) return false;
  gChains[static_cast<std::size_t>(gChainCount++)] = {first, second, chained};
  return true;
}

ChainedKernel FindChainedPass(FusedKernel first, const TModulMem* memA, FusedKernel second, const TModulMem* memC) {
  if (first == nullptr || second == nullptr || memA == nullptr || memC == nullptr) return nullptr;
  // Two memories stand for all four: FindFusedPass has already matched voices and vectors within
  // each pair.
  if (memA->mNumVoices != memC->mNumVoices || memA->mNumVectors != memC->mNumVectors) return nullptr;
  for (int32_t i = 0; i < gChainCount; ++i) {
    const ChainedPass& p = gChains[static_cast<std::size_t>(i)];
    if (p.first == first && p.second == second) return p.chained;
  }
  return nullptr;
}
