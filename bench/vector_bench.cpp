// Benchmarks of the vector math, oscillator, envelope, voice-crossing and table kernels against the scalar kernels of the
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
#include "kernels/bodies/TableCells.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/scalar/TableKernels.h"
#include "kernels/vector/TableVectorKernels.h"
#include "kernels/vector/VectorKernelTable.h"
#include "structure/TableAccess.h"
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

// The table reads of Audio Table (208, which also writes while W is up) and Event Table (421)
// at audio rate: a 64-column table, the voices' positions spread over it, by interpolation mode
// and rows (1: the one-row kernel). Items are voice-samples.
struct TableBenchMem {
  TModulMem* mem;
  std::vector<std::vector<float>> in;
  std::vector<float> values;
  TableFields fields;
  TableBenchMem(int voices, int rows) : values(static_cast<size_t>(64 * rows)) {
    const int32_t pointers[] = {kernels::TableCells::kTableDataCell};
    CellCounts counts;
    counts.numIn = 10;
    counts.numOut = 20;
    counts.pointerCells = pointers;
    counts.numPointerCells = 1;
    mem = CreateMemoryRecord(nullptr, voices);
    AllocValueArrays(mem, counts, kVectorLanes);
    in.assign(10, std::vector<float>(1024, 0.0f));
    for (int k = 0; k < 10; ++k) mem->mppIn[k] = in[k].data();
    for (int v = 0; v < 1024; ++v) {
      in[kernels::TableCells::kReadXInput][v] = 0.013f * static_cast<float>(v % 89) - 0.4f;
      in[kernels::TableCells::kReadYInput][v] = 0.3f * static_cast<float>(v % 7);
    }
    for (size_t i = 0; i < values.size(); ++i) values[i] = 0.01f * static_cast<float>(i % 37);
    fields.values = values.data();
    fields.dx = 64;
    fields.dy = rows;
    fields.maximum = 1.0f;
    fields.xScale = 64.0f;
    *mem->PtrCell(kernels::TableCells::kTableDataCell, 0) = &fields;
  }
  ~TableBenchMem() { FreeModulMem(mem); }
};

void RunTable(benchmark::State& state, bool vector) {
  const int type = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const int rows = static_cast<int>(state.range(2));
  const int voices = static_cast<int>(state.range(3));
  TableBenchMem b(voices, rows);
  const Kernel k = vector ? kernels::vector::GetTableVectorKernel(type, mode, false, rows == 1, voices)
                          : ScalarKernels::GetTableKernel(type, 1, mode, false, rows == 1);
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8000u);
  for (auto _ : state) {
    k(b.mem);
    benchmark::ClobberMemory();
  }
  _mm_setcsr(csr);
  state.SetItemsProcessed(state.iterations() * voices);
}

void BM_ScalarTable(benchmark::State& state) { RunTable(state, false); }
void BM_VectorTable(benchmark::State& state) { RunTable(state, true); }

void TableArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"type", "mode", "rows", "voices"});
  for (int type : {208, 421})
    for (int mode : {kTableInterpolateNone, kTableInterpolateX, kTableInterpolateXY})
      for (int rows : {1, 8})
        for (int voices : {4, 8, 16, 64}) b->Args({type, mode, rows, voices});
}

BENCHMARK(BM_ScalarTable)->Apply(TableArgs);
BENCHMARK(BM_VectorTable)->Apply(TableArgs);

}  // namespace

BENCHMARK_MAIN();
