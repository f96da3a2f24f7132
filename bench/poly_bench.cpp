// Polyphonic benchmark: the benchmark instrument (per voice a sawtooth and a pulse oscillator, an
// Adder, a 2-pole low-pass, an audio-rate ADSR and a gain; the voices combined into Audio Out)
// with every voice sounding, through the generated per-tick code in 256-frame blocks at 44100 Hz.
//
//   bench_poly [--benchmark_min_time=0.5] [--benchmark_filter=...]
//
// Each voice count (8, 32, 128) runs with scalar kernels, with vector kernels as the program
// chooses them (two voice vectors per instruction where the processor has AVX2), with the
// four-lane vector kernels only, and with every vector kernel replaced by an empty function (the
// same entries; what is left is the per-tick cost of the block road and the calls). After the
// Google Benchmark table it prints, from the median block of each run, ns per voice-sample
// (block time / frames / voices), the scalar/vector ratio and the per-tick overhead as a share
// of the vector time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/program/EnsemblePlayer.h"
#include "app/shell/Startup.h"
#include "engine/AudioLoop.h"
#include "engine/KernelChoice.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "kernels/vector/VectorKernelTable.h"
#include "qb/Processor.h"
#include "structure/TEnsemble.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 256;
const int kVoiceCounts[] = {8, 32, 128};

enum Kernels : int { kScalar = 0, kVector = 1, kEmpty = 2, kFourLane = 3 };
const char* const kKernelNames[] = {"scalar", "vector", "empty", "four-lane"};

// The vector selectors of the program, kept while the empty ones are installed.
KernelSelectors gInstalled;

void EmptyKernel(TModulMem*) {}
// Wherever the program has a vector kernel, the empty one.
Kernel Empty2to4(TSModul* m) { return gInstalled.sseKernel2to4 && gInstalled.sseKernel2to4(m) ? &EmptyKernel : nullptr; }
Kernel Empty5to8(TSModul* m) { return gInstalled.sseKernel5to8 && gInstalled.sseKernel5to8(m) ? &EmptyKernel : nullptr; }
Kernel EmptyAny(TSModul* m) { return gInstalled.sseKernelAny && gInstalled.sseKernelAny(m) ? &EmptyKernel : nullptr; }

struct Built {
  std::unique_ptr<TEnsemble> ensemble;
  std::unique_ptr<app::EnsemblePlayer> player;
  TAudioEngine* engine = nullptr;
  int32_t entries = 0;
  bool generated = false;
};

// Emptied by main before the program's statics go.
std::map<std::tuple<int, int>, Built> gBuilt;

Built& GetBuilt(int voices, int kernels) {
  Built& b = gBuilt[{voices, kernels}];
  if (b.engine != nullptr) return b;
  app::InstallProgramServices();
  unsetenv("QUORBEL_ENGINE_LOOP");
  SetVectorKernelsEnabled(kernels != kScalar);
  // The four-lane run builds its process list from the four-lane forms only.
  kernels::vector::RegisterVectorFamilies(kernels != kFourLane && VM::QB::HasAvx2());
  KernelSelectors& s = GetKernelSelectors();
  gInstalled = s;
  if (kernels == kEmpty) {
    s.sseKernel2to4 = &Empty2to4;
    s.sseKernel5to8 = &Empty5to8;
    s.sseKernelAny = &EmptyAny;
  }
  b.ensemble = std::make_unique<TEnsemble>(nullptr);
  app::BuildPolyBenchEnsemble(*b.ensemble, voices);
  b.player = std::make_unique<app::EnsemblePlayer>();
  std::string error;
  if (!b.player->Prepare(*b.ensemble, kRate, error)) {
    std::fprintf(stderr, "bench_poly: %s\n", error.c_str());
    std::exit(1);
  }
  b.engine = b.player->GetEngine();
  // One note per voice; they are held for the whole run.
  for (int v = 0; v < voices; ++v) b.player->NoteOn(20 + v % 100 + v / 100, 64 + v % 64, v % kFrames);
  std::vector<float> l(kFrames), r(kFrames);
  float* out[2] = {l.data(), r.data()};
  for (int i = 0; i < 8; ++i) b.engine->ProcessBlock(nullptr, out, 0, 2, kFrames);
  s = gInstalled;
  kernels::vector::RegisterVectorFamilies(VM::QB::HasAvx2());
  b.entries = b.engine->GetProcessList().Size();
  const AudioLoop* loop = b.engine->GetAudioLoop();
  b.generated = loop != nullptr && loop->IsGenerated();
  return b;
}

struct Result {
  double nsPerBlock = 0;
  int32_t entries = 0;
};
std::map<std::tuple<int, int>, Result> gResults;  // voices, kernels

void BM_Poly(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const int kernels = static_cast<int>(state.range(1));
  Built& b = GetBuilt(voices, kernels);
  if (!b.generated) {
    state.SkipWithError("generated code unavailable");
    return;
  }
  std::vector<float> l(kFrames), r(kFrames);
  float* out[2] = {l.data(), r.data()};
  std::vector<double> times;
  times.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    b.engine->ProcessBlock(nullptr, out, 0, 2, kFrames);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    times.push_back(s);
    benchmark::DoNotOptimize(l.data());
  }
  if (times.empty()) return;
  // The median block: a block the machine interrupted does not move it.
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
  Result res;
  res.nsPerBlock = times[times.size() / 2] * 1e9;
  res.entries = b.entries;
  gResults[{voices, kernels}] = res;
  state.counters["entries"] = b.entries;
  state.counters["ns/voice-sample"] = res.nsPerBlock / kFrames / voices;
  state.SetLabel(kKernelNames[kernels]);
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"voices", "kernels"});
  for (int voices : kVoiceCounts)
    for (int kernels : {kScalar, kVector, kFourLane, kEmpty}) b->Args({voices, kernels});
}
BENCHMARK(BM_Poly)->Apply(Cases)->UseManualTime()->Unit(benchmark::kMicrosecond);

void PrintSummary() {
  std::printf("\n%6s %8s | %14s %14s %14s | %10s %10s | %13s %9s\n", "voices", "entries", "scalar ns/v-s",
              "vector ns/v-s", "4-lane ns/v-s", "scalar/vec", "4-lane/vec", "empty ns/tick", "overhead");
  for (int voices : kVoiceCounts) {
    const auto s = gResults.find({voices, kScalar});
    const auto v = gResults.find({voices, kVector});
    const auto f = gResults.find({voices, kFourLane});
    const auto e = gResults.find({voices, kEmpty});
    if (s == gResults.end() || v == gResults.end() || f == gResults.end() || e == gResults.end()) continue;
    const double perVoiceSample = 1.0 / kFrames / voices;
    const bool sameEntries = e->second.entries == v->second.entries && s->second.entries == v->second.entries &&
                             f->second.entries == v->second.entries;
    std::printf("%6d %8d | %14.2f %14.2f %14.2f | %9.2fx %9.2fx | %13.1f %8.1f%%%s\n", voices, v->second.entries,
                s->second.nsPerBlock * perVoiceSample, v->second.nsPerBlock * perVoiceSample,
                f->second.nsPerBlock * perVoiceSample, s->second.nsPerBlock / v->second.nsPerBlock,
                f->second.nsPerBlock / v->second.nsPerBlock, e->second.nsPerBlock / kFrames,
                100.0 * e->second.nsPerBlock / v->second.nsPerBlock, sameEntries ? "" : "  (entry counts differ)");
  }
  if (!VM::QB::HasAvx2()) std::printf("(no AVX2: the vector and four-lane runs use the same kernels)\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  gBuilt.clear();
  return 0;
}
