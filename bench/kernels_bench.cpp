// Benchmarks of the single-type kernels, among them the denormal stress case: decaying tails of
// resonant filters and long envelope releases after an impulse, to compare with the same
// kernels on a steady signal (a tail must not run slower than a live signal). The scalar
// kernels run without flush-to-zero (vector kernels off); the vector forms of the same cases
// run with it, as the block processing sets it while vector kernels are on.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cmath>
#include <vector>

#include "engine/ScalarKernels.h"
#include "engine/TModulMem.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/vector/VectorKernelTable.h"
#include "engine/SharedTables.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

// A module memory of the catalogue's counts with own input buffers, laid out for the scalar
// kernel or, four lanes wide, for the vector kernel of its voice count (null when the type has
// none).
struct BenchMem {
  TModulMem* mem;
  std::vector<std::vector<float>> in;
  Kernel kernel;
  TSModul module{nullptr, nullptr, 0};
  BenchMem(int type, int voices, bool vector = false) {
    InitSharedTables();
    kernels::RegisterSingleTypeKernels();
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(type);
    CellCounts counts;
    counts.numIn = d->inputLinkCount;
    counts.numOut = d->valueCellCount;
    counts.numFanOut = d->eventOutputCount;
    mem = CreateMemoryRecord(nullptr, voices);
    AllocValueArrays(mem, counts, vector ? kVectorLanes : 1);
    in.assign(static_cast<size_t>(counts.numIn), std::vector<float>(1024, 0.0f));
    for (int k = 0; k < counts.numIn; ++k) mem->mppIn[k] = in[k].data();
    kernel = ScalarKernels::GetScalarKernelForVoices(type, voices);
    if (vector) {
      kernels::vector::InstallVectorKernels();
      module.mType = type;
      module.mpMem = mem;
      kernel = voices >= 5 && voices <= 8 ? kernels::vector::SelectSseKernel5to8(&module)
                                          : kernels::vector::SelectSseKernelAny(&module);
    }
  }
  ~BenchMem() {
    module.mpMem = nullptr;
    FreeModulMem(mem);
  }
  BenchMem(const BenchMem&) = delete;
  BenchMem& operator=(const BenchMem&) = delete;
  void Set(int k, float x) {
    for (int v = 0; v < mem->mNumVoices; ++v) mem->SetCellValue(k, v, x);
  }
  void SetIn(int k, float x) {
    if (k < 0 || k >= static_cast<int>(in.size())) return;
    for (int v = 0; v < mem->mNumVoices; ++v) in[static_cast<size_t>(k)][static_cast<size_t>(v)] = x;
  }
};

// Flush-to-zero (denormals-are-zero off) for the scope, as in a block with vector kernels.
class FlushToZeroScope {
 public:
  explicit FlushToZeroScope(bool on) : saved_(_mm_getcsr()) {
    if (on) _mm_setcsr((saved_ | 0x8000u) & ~0x0040u);
  }
  ~FlushToZeroScope() { _mm_setcsr(saved_); }
  FlushToZeroScope(const FlushToZeroScope&) = delete;
  FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

 private:
  unsigned saved_;
};

// The resonant and slow-decaying set-ups: type, and a function that sets its coefficients.
struct Setup {
  int type;
  void (*apply)(BenchMem&);
};

const Setup kSetups[] = {
    {300, [](BenchMem& b) { b.Set(0, 0.001f); }},                      // 1-pole, slow
    {303, [](BenchMem& b) { b.Set(0, 0.07f); b.Set(4, 0.002f); }},     // 2-pole, resonance ~1
    {307, [](BenchMem& b) { b.Set(0, 0.07f); b.Set(4, 0.01f); }},      // 4-pole
    {312, [](BenchMem& b) { b.Set(8, 0.14f); b.Set(9, 3.9f); }},       // ladder near oscillation
    {272, [](BenchMem& b) { b.Set(2, 0.99999f); b.Set(0, 1.0f); }},    // ADSR long release
    {264, [](BenchMem& b) { b.Set(1, 0.9999f); b.Set(3, 1.0f); b.SetIn(1, 1.0f); }},  // D-Env
};

// A decaying tail: one impulse, then 10 s of silence (the timed part starts in the tail,
// where an unguarded state would have gone denormal).
void DecayingTail(benchmark::State& state, bool vector) {
  const Setup& s = kSetups[state.range(0)];
  BenchMem b(s.type, static_cast<int>(state.range(1)), vector);
  const FlushToZeroScope ftz(vector);
  s.apply(b);
  b.SetIn(0, 1.0f);
  b.kernel(b.mem);
  b.SetIn(0, 0.0f);
  if (s.type == 264) b.SetIn(1, 1.0f);
  for (int i = 0; i < 441000; ++i) b.kernel(b.mem);
  for (auto _ : state) {
    b.kernel(b.mem);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(s.type));
}

// The same kernels on a steady signal, for comparison.
void SteadySignal(benchmark::State& state, bool vector) {
  const Setup& s = kSetups[state.range(0)];
  BenchMem b(s.type, static_cast<int>(state.range(1)), vector);
  const FlushToZeroScope ftz(vector);
  s.apply(b);
  int i = 0;
  for (auto _ : state) {
    b.SetIn(0, (++i & 64) ? 0.5f : -0.5f);
    b.kernel(b.mem);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(s.type));
}

void BM_DecayingTail(benchmark::State& state) { DecayingTail(state, false); }
void BM_SteadySignal(benchmark::State& state) { SteadySignal(state, false); }
void BM_VectorDecayingTail(benchmark::State& state) { DecayingTail(state, true); }
void BM_VectorSteadySignal(benchmark::State& state) { SteadySignal(state, true); }

void Args(benchmark::internal::Benchmark* b) {
  for (int s = 0; s < static_cast<int>(std::size(kSetups)); ++s) {
    for (int v : {1, 8}) b->Args({s, v});
  }
}

// The set-ups whose type has a vector kernel, at 4, 8 and 16 voices.
void VectorArgs(benchmark::internal::Benchmark* b) {
  for (int s = 0; s < static_cast<int>(std::size(kSetups)); ++s) {
    for (int v : {4, 8, 16}) {
      const BenchMem probe(kSetups[s].type, v, true);
      if (probe.kernel != nullptr) b->Args({s, v});
    }
  }
}

BENCHMARK(BM_DecayingTail)->Apply(Args);
BENCHMARK(BM_SteadySignal)->Apply(Args);
BENCHMARK(BM_VectorDecayingTail)->Apply(VectorArgs);
BENCHMARK(BM_VectorSteadySignal)->Apply(VectorArgs);

// Oscillators per tick, one and eight voices.
void BM_Oscillator(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  BenchMem b(type, static_cast<int>(state.range(1)));
  b.Set(0, 0.02f);
  b.SetIn(0, 1.0f);
  for (auto _ : state) {
    b.kernel(b.mem);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Oscillator)->ArgsProduct({{170, 175, 183, 187, 204}, {1, 8}});

}  // namespace

BENCHMARK_MAIN();
