// The granular player's and the Cloud Delay's kernels per tick at a steady cloud: one voice and
// sixteen, with the grain limit at its default and at its top (every grain then plays).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/ZeroBlock.h"
#include "kernels/sample/CloudDelay.h"
#include "kernels/sample/GrainCloud.h"
#include "kernels/sample/SampleTestSupport.h"

namespace {

void GrainCloudTicks(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  (void)sampletest::kSampleKernelsInstalled;
  sampletest::FakeZones zones;
  zones.Add(44100, [](int32_t k) { return std::sin(static_cast<float>(k) * 0.01f); });
  sampletest::SamplerRig rig(sample::kTypeGrainCloud, voices, 2, zones.Map());
  for (int32_t k = 0; k < rig.mem->mNumIn; ++k) rig.mem->mppIn[k] = ZeroLink();
  rig.mod->mpGrainProps = CreateGrainProps(nullptr);
  rig.mod->mpGrainProps->maxGrains = static_cast<int32_t>(state.range(1));
  // A grain every millisecond, each 100 ms long: up to 100 grains at once.
  using C = sample::GrainCloudCells;
  for (int32_t k : {C::kInDist, C::kInLen}) rig.mem->mppIn[k] = rig.inputs[static_cast<size_t>(k)].data();
  rig.SetIn(C::kInDist, 1.0f);
  rig.SetIn(C::kInLen, 100.0f);
  rig.mod->InitSampleVoices(false);
  const Kernel kernel = rig.KernelOf();
  for (int i = 0; i < 10000; ++i) kernel(rig.mem);
  for (auto _ : state) kernel(rig.mem);
  state.SetItemsProcessed(state.iterations() * voices);
}
BENCHMARK(GrainCloudTicks)->Args({1, 32})->Args({1, 129})->Args({16, 32});

// Every voice writes its ring, refreshes its views and sums its grains each tick.
void CloudDelayTicks(benchmark::State& state) {
  namespace cd = sample::clouddelay;
  using C = cd::CloudDelayCells;
  const int voices = static_cast<int>(state.range(0));
  (void)sampletest::kSampleKernelsInstalled;
  sampletest::SamplerRig rig(cd::kTypeCloudDelay, voices, 2, nullptr);
  for (int32_t k = 0; k < rig.mem->mNumIn; ++k) rig.mem->mppIn[k] = ZeroLink();
  rig.mod->mpGrainProps = CreateGrainProps(nullptr);
  rig.mod->mpGrainProps->maxGrains = static_cast<int32_t>(state.range(1));
  for (int32_t k : {C::kInDist, C::kInLen, C::kInDly, C::kInIn}) rig.mem->mppIn[k] = rig.inputs[static_cast<size_t>(k)].data();
  rig.SetIn(C::kInDist, 1.0f);
  rig.SetIn(C::kInLen, 100.0f);
  rig.SetIn(C::kInDly, 200.0f);
  rig.SetIn(C::kInIn, 0.25f);
  rig.mem->mRateFactor = 44100 * 0.001f;  // samples per millisecond
  // One second of ring per voice, with the delay buffer's margin.
  std::vector<std::vector<float>> rings(static_cast<size_t>(voices), std::vector<float>(44100 + 3, 0.0f));
  for (int32_t v = 0; v < voices; ++v) {
    float* b = rings[static_cast<size_t>(v)].data();
    cd::InitCloudDelayVoice(rig.mem, rig.mod.get(), v, nullptr, {b, b + 44100});
  }
  const Kernel kernel = rig.KernelOf();
  for (int i = 0; i < 10000; ++i) kernel(rig.mem);
  for (auto _ : state) kernel(rig.mem);
  state.SetItemsProcessed(state.iterations() * voices);
  state.counters["grains"] = rig.Int(C::kList + sample::grain::kCount);
}
BENCHMARK(CloudDelayTicks)->Args({1, 32})->Args({16, 32})->Args({16, 129});

}  // namespace

BENCHMARK_MAIN();
