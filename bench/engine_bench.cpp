// Engine benchmark: block processing through the generated per-tick code and the portable loop,
// for chains of representative module types; ns per module tick and the real-time factor.
//
//   bench_engine [--benchmark_min_time=0.2] [--benchmark_filter=...]
//
// Vector kernels are off. Each case renders blocks of the given size at 44100 Hz; after the
// Google Benchmark table a comparison table of both back-ends is printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/AudioLoop.h"
#include "engine/AudioLoopTestSupport.h"
#include "kernels/scalar/SingleTypeKernels.h"

namespace {

using audioloopfixtures::EngineFixture;

constexpr double kSampleRate = 44100.0;

// One built structure per back-end, entry count and voice count, kept across the block sizes.
struct Built {
  // Null until GetBuilt has built the entry, which is how a fresh map slot is told from a finished
  // one.
  std::unique_ptr<EngineFixture> f;
  // Length of the engine's process list after building, which may differ from the entry count
  // asked for.
  int32_t entries = 0;
  // What the engine really ended up with, not what was requested.
  bool generated = false;
};

// Builds on the first request for a key and returns the same engine afterwards, so its state
// carries over from one block size to the next. The reference stays valid because inserting into a
// std::map moves no existing element.
Built& GetBuilt(bool generated, int entries, int voices) {
  static std::map<std::tuple<bool, int, int>, Built> built;
  Built& b = built[{generated, entries, voices}];
  if (b.f == nullptr) {
    // The environment variable selects the back-end, so it is settled before the fixture exists
    // and cleared only after the first drive; otherwise one build's choice would leak into the
    // next.
    if (generated) unsetenv("QUORBEL_ENGINE_LOOP");
    else setenv("QUORBEL_ENGINE_LOOP", "1", 1);
    SetVectorKernelsEnabled(false);
    kernels::RegisterSingleTypeKernels();
    b.f = std::make_unique<EngineFixture>();
    const audioloopfixtures::BlockDriver drive = audioloopfixtures::BuildRepresentative(*b.f, entries, voices);
    drive(0);  // per-voice inputs and the oscillators' pitch
    unsetenv("QUORBEL_ENGINE_LOOP");
    b.entries = b.f->engine->GetProcessList().Size();
    const AudioLoop* loop = b.f->engine->GetAudioLoop();
    b.generated = loop != nullptr && loop->IsGenerated();
  }
  return b;
}

struct Result {
  double nsPerTick = 0;
  double realtime = 0;
  int32_t entries = 0;
};
// The library may call BM_Engine several times per case while it settles the iteration count; each
// call overwrites the entry, so the last one stands.
std::map<std::tuple<int, int, int, bool>, Result> gResults;  // entries, voices, block, generated

void BM_Engine(benchmark::State& state) {
  const bool generated = state.range(0) != 0;
  const int entries = static_cast<int>(state.range(1));
  const int voices = static_cast<int>(state.range(2));
  const int frames = static_cast<int>(state.range(3));
  Built& b = GetBuilt(generated, entries, voices);
  // Returning before gResults is written keeps this case out of the comparison table.
  if (b.generated != generated) {
    state.SkipWithError("generated code unavailable");
    return;
  }
  const std::vector<float> in = audioloopfixtures::Signal(frames, 5);
  std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
  const float* ins[1] = {in.data()};
  float* outs[2] = {l.data(), r.data()};
  double seconds = 0;
  int64_t blocks = 0;
  for (auto _ : state) {
    // Only ProcessBlock lies between the two clock reads; the measured time is handed over by
    // hand, as UseManualTime requires.
    const auto t0 = std::chrono::steady_clock::now();
    b.f->engine->ProcessBlock(ins, outs, 1, 2, frames);
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(s);
    seconds += s;
    ++blocks;
    benchmark::DoNotOptimize(l.data());
  }
  const double ticks = static_cast<double>(blocks) * frames;
  Result res;
  res.entries = b.entries;
  // One module tick covers all voices of an entry. For example, 1000 blocks of 128 frames are
  // 128000 ticks; with 200 entries in 0.5 s that gives about 19.5 ns, and a real-time factor of
  // 2.90 s / 0.5 s, about 5.8.
  res.nsPerTick = seconds * 1e9 / (ticks * b.entries);
  res.realtime = (ticks / kSampleRate) / seconds;
  state.counters["entries"] = b.entries;
  state.counters["ns/module tick"] = res.nsPerTick;
  state.counters["RTF (x real time)"] = res.realtime;
  // Keyed by the requested entry count, so that PrintComparison can look it up with the same loop
  // values.
  gResults[{entries, voices, frames, generated}] = res;
  state.SetLabel(generated ? "generated" : "loop");
}

// The back-end varies fastest, so both runs of a case follow each other directly.
void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"gen", "entries", "voices", "block"});
  for (int entries : {50, 200, 800})
    for (int voices : {1, 4, 8, 16})
      for (int block : {32, 128, 512, 2048})
        for (int gen : {1, 0}) b->Args({gen, entries, voices, block});
}
BENCHMARK(BM_Engine)->Apply(Cases)->UseManualTime()->Unit(benchmark::kMicrosecond);

void PrintComparison() {
  std::printf("\n%8s %7s %6s | %14s %14s | %12s %12s | %7s\n", "entries", "voices", "block", "ns/tick gen",
              "ns/tick loop", "RTF gen", "RTF loop", "loop/gen");
  for (int entries : {50, 200, 800}) {
    for (int voices : {1, 4, 8, 16}) {
      for (int block : {32, 128, 512, 2048}) {
        auto g = gResults.find({entries, voices, block, true});
        auto p = gResults.find({entries, voices, block, false});
        // A filtered or skipped run leaves no result, and a row needs both. In the last column, 30
        // ns against 20 ns prints 1.500: above 1 the generated code is faster.
        if (g == gResults.end() || p == gResults.end()) continue;
        std::printf("%8d %7d %6d | %14.2f %14.2f | %12.1f %12.1f | %7.3f\n", g->second.entries, voices, block,
                    g->second.nsPerTick, p->second.nsPerTick, g->second.realtime, p->second.realtime,
                    p->second.nsPerTick / g->second.nsPerTick);
      }
    }
  }
  std::printf("RTF: seconds of audio at 44100 Hz rendered per second of processing; vector kernels off.\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the library's own flags, so whatever remains is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintComparison();
  return 0;
}
