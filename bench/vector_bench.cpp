// Benchmarks of the vector math, oscillator, envelope and voice-crossing kernels against the scalar kernels of the
// same types, per voice count. Goal: from four voices up the arithmetic and compare kernels run
// at least twice as fast as the scalar ones (four voices per instruction, less the per-vector
// overhead); the Exp kernels read their table lane by lane and gain less. The oscillators'
// goal is the same twofold gain from four voices up, and so is the shapers' and utilities'.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <vector>

#include "engine/ScalarKernels.h"
#include "engine/SharedTables.h"
#include "engine/TModulMem.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/vector/VectorKernelTable.h"
#include "structure/TSModul.h"

namespace {

// A memory laid out four lanes wide with own inputs, and the module that owns it.
struct BenchMem {
  TModulMem* mem;
  std::vector<std::vector<float>> in;
  TSModul module{nullptr, nullptr, 0};
  BenchMem(int type, int voices) {
    InitSharedTables();
    CellCounts counts;
    counts.numIn = 4;
    counts.numOut = 14;
    mem = CreateMemoryRecord(nullptr, voices);
    AllocValueArrays(mem, counts, kVectorLanes);
    in.assign(4, std::vector<float>(1024));
    for (int k = 0; k < 4; ++k) {
      for (int v = 0; v < 1024; ++v) in[k][v] = 0.37f * static_cast<float>(v % 97) - 11.0f + k;
      mem->mppIn[k] = in[k].data();
    }
    for (int v = 0; v < mem->Lanes(); ++v) mem->CellArray(0)[v] = 0.001f * static_cast<float>(v % 13 + 1);
    mem->mRateFactor = 2.0f / 44100.0f;
    for (int i = 0; i < kVectorLanes; ++i) mem->mpRateFactor4[i] = mem->mRateFactor;
    module.mType = type;
    module.mpMem = mem;
  }
  ~BenchMem() {
    module.mpMem = nullptr;
    FreeModulMem(mem);
  }
};

const bool kInstalled = (kernels::RegisterSingleTypeKernels(),
                         kernels::vector::InstallVectorKernels(), true);

void Run(benchmark::State& state, bool vector) {
  const int type = static_cast<int>(state.range(0));
  const int voices = static_cast<int>(state.range(1));
  BenchMem b(type, voices);
  Kernel k = ScalarKernels::GetScalarKernel(type, 1);
  if (vector)
    k = voices >= 5 && voices <= 8 ? kernels::vector::SelectSseKernel5to8(&b.module)
                                   : kernels::vector::SelectSseKernelAny(&b.module);
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8000u);  // flush-to-zero, as in a block with vector kernels
  for (auto _ : state) {
    k(b.mem);
    benchmark::ClobberMemory();
  }
  _mm_setcsr(csr);
  state.SetItemsProcessed(state.iterations() * voices);
}

void BM_ScalarMath(benchmark::State& state) { Run(state, false); }
void BM_VectorMath(benchmark::State& state) { Run(state, true); }

void Args(benchmark::internal::Benchmark* b) {
  for (int type : {113, 116, 117, 125, 134})
    for (int voices : {4, 8, 16, 64}) b->Args({type, voices});
}

BENCHMARK(BM_ScalarMath)->Apply(Args);
BENCHMARK(BM_VectorMath)->Apply(Args);

void BM_ScalarOscillator(benchmark::State& state) { Run(state, false); }
void BM_VectorOscillator(benchmark::State& state) { Run(state, true); }

void OscillatorArgs(benchmark::internal::Benchmark* b) {
  for (int type : {170, 172, 173, 177, 181, 182, 187})
    for (int voices : {4, 8, 16, 64}) b->Args({type, voices});
}

BENCHMARK(BM_ScalarOscillator)->Apply(OscillatorArgs);
BENCHMARK(BM_VectorOscillator)->Apply(OscillatorArgs);

void BM_ScalarShaper(benchmark::State& state) { Run(state, false); }
void BM_VectorShaper(benchmark::State& state) { Run(state, true); }

// Straight-line shapers, the slew limiter, the hold and divider with their per-vector edge test
// (the bench inputs hold still, so no lane crosses), and the integer timer count.
void ShaperArgs(benchmark::internal::Benchmark* b) {
  for (int type : {360, 362, 371, 372, 374, 376, 419})
    for (int voices : {4, 8, 16, 64}) b->Args({type, voices});
}

BENCHMARK(BM_ScalarShaper)->Apply(ShaperArgs);
BENCHMARK(BM_VectorShaper)->Apply(ShaperArgs);

// Envelopes, audio-to-event converters, voice combiner and spreader (6 and 13 voices take the
// partial kernels of the last two). Goal: at least twice as fast as the scalar kernels from 16
// voices up, and faster from four voices up; the converters test each vector as a whole, so a
// quiet vector costs a few packed operations.
void BM_ScalarEnvelopeAndCrossing(benchmark::State& state) { Run(state, false); }
void BM_VectorEnvelopeAndCrossing(benchmark::State& state) { Run(state, true); }

void EnvelopeArgs(benchmark::internal::Benchmark* b) {
  for (int type : {262, 263, 264, 266, 269, 272, 447, 448, 449, 442, 520})
    for (int voices : {4, 6, 13, 64}) b->Args({type, voices});
}

BENCHMARK(BM_ScalarEnvelopeAndCrossing)->Apply(EnvelopeArgs);
BENCHMARK(BM_VectorEnvelopeAndCrossing)->Apply(EnvelopeArgs);

}  // namespace

BENCHMARK_MAIN();
