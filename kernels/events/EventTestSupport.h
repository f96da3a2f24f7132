// Small structures for the event tests: modules with hand-made memories and fan-out lists.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/ModuleMemoryTestSupport.h"
#include "engine/TModulMem.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace eventtest {

using memtest::BitsOf;
using memtest::FromBits;
using memtest::MemDeleter;

// A module (outside any tree, guarded like a new module without parent) with a memory of the
// given voices and cells and one event output.
struct Node {
  std::unique_ptr<TSModul> mod;
  std::unique_ptr<TModulMem, MemDeleter> mem;

  Node(TEnsemble* ensemble, int32_t voices, int32_t cells)
      : mod(new TSModul(ensemble, nullptr, 0)), mem(CreateMemoryRecord(nullptr, voices)) {
    CellCounts counts;
    counts.numOut = cells;
    counts.numFanOut = 1;
    AllocValueArrays(mem.get(), counts, 1);
    mem->mpMod = mod.get();
  }
  TModulMem* m() { return mem.get(); }
  float& Cell(int32_t k, int32_t v = 0) { return mem->mNumVoices == 1 ? mem->Cell(k) : mem->CellArray(k)[v]; }
  // Appends (routine, to) to this node's output 0.
  void Wire(EventRoutine routine, Node& to) { AddFanOut(mem.get(), 0, routine, to.m()); }
};

// A record of every call that reached a logging routine.
struct Call {
  TModulMem* mem;
  int32_t voice;
  uint32_t bits;
  bool operator==(const Call&) const = default;
};
inline std::vector<Call>& CallLog() {
  static std::vector<Call> log;
  return log;
}
inline void LogRoutine(TModulMem* m, int32_t voice, uint32_t bits) { CallLog().push_back({m, voice, bits}); }

// Every structure of a test lives in one ensemble without engine (the owner may be null).
struct EventFixture {
  explicit EventFixture(IEnsembleOwner* owner = nullptr) : ensemble(std::make_unique<TEnsemble>(owner)) {
    CallLog().clear();
  }
  std::unique_ptr<TEnsemble> ensemble;
  std::vector<std::unique_ptr<Node>> nodes;
  Node& Add(int32_t voices, int32_t cells) {
    nodes.push_back(std::make_unique<Node>(ensemble.get(), voices, cells));
    return *nodes.back();
  }
  ~EventFixture() { nodes.clear(); }
};

}  // namespace eventtest
