// Benchmarks of the device bridge's dsp routines: a device block converted from the engine's
// floats to interleaved int16, and a 2:1 resampling of a block on every one of 32 channels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "xj/dsp/Resampler.h"
#include "xj/dsp/SampleConverter.h"

namespace {

constexpr int kFrames = 512;

std::vector<float> Signal(int n, float step) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = 0.9f * std::sin(step * static_cast<float>(i));
  return x;
}

// Float separate stereo to int16 interleaved (kernel 69) and interleaved to interleaved (66).
void BM_FloatToInt16Interleaved(benchmark::State& state) {
  const bool separate = state.range(0) != 0;
  const std::vector<float> left = Signal(2 * kFrames, 0.01f), right = Signal(kFrames, 0.013f);
  std::vector<int16_t> out(2 * kFrames);
  SampleConverter c;
  c.select(2, !separate, 32, 2, true, 16);
  const void* src[2] = {left.data(), right.data()};
  void* dst[1] = {out.data()};
  for (auto _ : state) {
    c.convert(src, 0, dst, 0, kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FloatToInt16Interleaved)->Arg(0)->Arg(1)->ArgName("separate");

// The output direction at factor 2/1: 2 × 512 instrument frames to 512 device frames per channel.
void BM_Resample2To1On32Channels(benchmark::State& state) {
  constexpr int kChannels = 32;
  Resampler rs(kChannels);
  rs.setRatio(2, 1, true);
  rs.reset();
  std::vector<std::vector<float>> in(kChannels, Signal(2 * kFrames, 0.02f));
  std::vector<std::vector<float>> out(kChannels, std::vector<float>(kFrames));
  for (auto _ : state) {
    for (int c = 0; c < kChannels; ++c)
      rs.process(c, in[static_cast<size_t>(c)].data(), out[static_cast<size_t>(c)].data(), 2 * kFrames);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kChannels * kFrames);
}
BENCHMARK(BM_Resample2To1On32Channels);

}  // namespace

BENCHMARK_MAIN();
