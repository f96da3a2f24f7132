// Test helpers for the definition tests: free-standing modules with ports, a fake module memory,
// and distinct sentinel kernels and routines.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/TSModul.h"

namespace deftest {

// A module of `type` with nIn inputs and nOut outputs built from its definition (or catalogue)
// entries: state = the entry's kind, routine id / value cell = the entry's.
inline TSModul* MakeModule(int32_t type, int32_t nIn, int32_t nOut, int32_t signalMode) {
  auto* m = new TSModul(nullptr, nullptr, 0);
  m->mType = type;
  m->mSignalMode = signalMode;
  ModuleDefinition* def = GetModuleDefinition(type);
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(type);
  m->mppInPort = new TInPort*[static_cast<size_t>(nIn > 0 ? nIn : 1)];
  m->mppOutPort = new TOutPort*[static_cast<size_t>(nOut > 0 ? nOut : 1)];
  for (int32_t i = 0; i < nIn; ++i) {
    auto* p = new TInPort(m);
    const InPortEntry* e = nullptr;
    if (def != nullptr && def->GetInPortDefinition(i) != nullptr) e = def->GetInPortDefinition(i)->GetPortEntry();
    else if (d != nullptr && i < kMaxPortTableEntries) e = &d->inPorts->entries[i];
    if (e != nullptr) {
      p->mState = e->kind;
      p->mRoutineId = e->routineId;
    }
    m->mppInPort[i] = p;
    m->mNumInPorts = i + 1;
  }
  for (int32_t i = 0; i < nOut; ++i) {
    auto* p = new TOutPort(m);
    const OutPortEntry* e = nullptr;
    if (def != nullptr && def->GetOutPortDefinition(i) != nullptr) e = def->GetOutPortDefinition(i)->GetPortEntry();
    else if (d != nullptr && i < kMaxPortTableEntries) e = &d->outPorts->entries[i];
    if (e != nullptr) {
      p->mState = e->kind;
      p->mValueCell = e->valueCell;
    }
    m->mppOutPort[i] = p;
    m->mNumOutPorts = i + 1;
  }
  return m;
}

// A module memory stand-in, reached through IModuleMemoryCounts.
struct FakeMem {
  TSModul* owner = nullptr;
  int32_t links = 0;
  int32_t cells = 0;
  int32_t fanOut = 0;
  int32_t dropped = -1;  // last fan-out list whose targets were dropped
};

inline TModulMem* AsMem(FakeMem* f) { return reinterpret_cast<TModulMem*>(f); }
inline FakeMem* AsFake(const TModulMem* m) { return reinterpret_cast<FakeMem*>(const_cast<TModulMem*>(m)); }

class FakeMemoryCounts : public IModuleMemoryCounts {
 public:
  TSModul* GetOwner(const TModulMem* mem) const override { return AsFake(mem)->owner; }
  int32_t GetNumInputLinks(const TModulMem* mem) const override { return AsFake(mem)->links; }
  void SetNumInputLinks(TModulMem* mem, int32_t n) override { AsFake(mem)->links = n; }
  int32_t GetNumValueCells(const TModulMem* mem) const override { return AsFake(mem)->cells; }
  void SetNumValueCells(TModulMem* mem, int32_t n) override { AsFake(mem)->cells = n; }
  int32_t GetNumFanOut(const TModulMem* mem) const override { return AsFake(mem)->fanOut; }
  void DropFanOutTargets(TModulMem* mem, int32_t k) override { AsFake(mem)->dropped = k; }
};

// Installs the fake for the lifetime of the object.
struct ScopedFakeMemoryCounts {
  FakeMemoryCounts counts;
  ScopedFakeMemoryCounts() { SetModuleMemoryCounts(&counts); }
  ~ScopedFakeMemoryCounts() { SetModuleMemoryCounts(nullptr); }
};

// Sentinels: distinct functions, each recording its number when called.
inline int32_t gLastSentinel = -1;

template <int N>
void SentinelKernel(TModulMem*) {
  gLastSentinel = N;
}

template <int N>
void SentinelRoutine(TModulMem*, int32_t, uint32_t) {
  gLastSentinel = 100000 + N;
}

constexpr int kSentinels = 512;

template <size_t... I>
constexpr std::array<Kernel, sizeof...(I)> MakeKernels(std::index_sequence<I...>) {
  return {&SentinelKernel<static_cast<int>(I)>...};
}

template <size_t... I>
constexpr std::array<EventRoutine, sizeof...(I)> MakeRoutines(std::index_sequence<I...>) {
  return {&SentinelRoutine<static_cast<int>(I)>...};
}

inline const std::array<Kernel, kSentinels>& Kernels() {
  static const auto k = MakeKernels(std::make_index_sequence<kSentinels>{});
  return k;
}

inline const std::array<EventRoutine, kSentinels>& Routines() {
  static const auto r = MakeRoutines(std::make_index_sequence<kSentinels>{});
  return r;
}

// The number of a sentinel kernel or routine (-1 for null).
inline int32_t KernelNumber(Kernel k) {
  if (k == nullptr) return -1;
  gLastSentinel = -1;
  k(nullptr);
  return gLastSentinel;
}

inline int32_t RoutineNumber(EventRoutine r) {
  if (r == nullptr) return -1;
  gLastSentinel = -1;
  r(nullptr, 0, 0);
  return gLastSentinel - 100000;
}

}  // namespace deftest
