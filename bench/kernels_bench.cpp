// Benchmarks of the scalar single-type kernels, among them the denormal stress case: decaying
// tails of resonant filters and long envelope releases after an impulse, to compare with the
// same kernels on a steady signal (a tail must not run slower than a live signal).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/ScalarKernels.h"
#include "engine/TModulMem.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "engine/SharedTables.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

// A module memory of the catalogue's counts with own input buffers.
struct BenchMem {
  TModulMem* mem;
  std::vector<std::vector<float>> in;
  Kernel kernel;
  BenchMem(int type, int voices) {
    InitSharedTables();
    kernels::RegisterSingleTypeKernels();
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(type);
    CellSpec spec;
    spec.numIn = d->inputLinkCount;
    spec.numOut = d->valueCellCount;
    spec.numFanOut = d->eventOutputCount;
    mem = CreateMemoryRecord(nullptr, voices);
    AllocValueArrays(mem, spec, 1);
    in.assign(static_cast<size_t>(spec.numIn), std::vector<float>(1024, 0.0f));
    for (int k = 0; k < spec.numIn; ++k) mem->mppIn[k] = in[k].data();
    kernel = ScalarKernels::GetScalarKernelForVoices(type, voices);
  }
  ~BenchMem() { FreeModulMem(mem); }
  void Set(int k, float x) {
    for (int v = 0; v < mem->mNumVoices; ++v) mem->SetCellValue(k, v, x);
  }
  void SetIn(int k, float x) {
    if (k < 0 || k >= static_cast<int>(in.size())) return;
    for (int v = 0; v < mem->mNumVoices; ++v) in[static_cast<size_t>(k)][static_cast<size_t>(v)] = x;
  }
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
void BM_DecayingTail(benchmark::State& state) {
  const Setup& s = kSetups[state.range(0)];
  BenchMem b(s.type, static_cast<int>(state.range(1)));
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
void BM_SteadySignal(benchmark::State& state) {
  const Setup& s = kSetups[state.range(0)];
  BenchMem b(s.type, static_cast<int>(state.range(1)));
  s.apply(b);
  int i = 0;
  for (auto _ : state) {
    b.SetIn(0, (++i & 64) ? 0.5f : -0.5f);
    b.kernel(b.mem);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(s.type));
}

void Args(benchmark::internal::Benchmark* b) {
  for (int s = 0; s < static_cast<int>(std::size(kSetups)); ++s) {
    for (int v : {1, 8}) b->Args({s, v});
  }
}

BENCHMARK(BM_DecayingTail)->Apply(Args);
BENCHMARK(BM_SteadySignal)->Apply(Args);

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
