// The granular player's kernel per tick at a steady cloud: one voice and sixteen, with the
// grain limit at its default and at its top (every grain then plays).
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/ZeroBlock.h"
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

}  // namespace

BENCHMARK_MAIN();
