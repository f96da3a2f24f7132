// The kernels the program installs at start-up, seen through the engine's kernel choice: with
// vector kernels on, polyphonic math and multi-input modules compute four voices at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/Startup.h"
#include "engine/EngineTestSupport.h"
#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "engine/EventRoutines.h"
#include "kernels/bodies/EnvelopeCells.h"
#include "kernels/bodies/MixerCells.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/TSModul.h"

namespace {

// The module's kernel with vector kernels on, then off.
std::pair<Kernel, Kernel> VectorAndScalar(TSModul& m) {
  std::pair<Kernel, Kernel> k;
  {
    const kernels::testing::VectorKernelsOn on;
    k.first = GetModuleKernel(&m);
  }
  {
    const kernels::testing::VectorKernelsOn off(false);
    k.second = GetModuleKernel(&m);
  }
  return k;
}

TEST(ProgramKernels, PolyphonicMathModulesTakeVectorKernelsWhenOn) {
  app::InstallProgramServices();
  const KernelSelectors& s = GetKernelSelectors();
  EXPECT_EQ(s.sseKernel2to4, &kernels::vector::SelectSseKernel2to4);
  EXPECT_EQ(s.sseKernel5to8, &kernels::vector::SelectSseKernel5to8);
  EXPECT_EQ(s.sseKernelAny, &kernels::vector::SelectSseKernelAny);
  EXPECT_EQ(s.sseDirect, &kernels::vector::SelectSseDirectKernel);

  kernels::testing::VectorMem vm(6, 2, 4);
  kernels::testing::BareModule module(125, vm.mem(), 2);
  TSModul& m = *module.get();
  const auto [vec, scalar] = VectorAndScalar(m);
  const Kernel pair = kernels::vector::SelectSseKernel5to8(&m);  // six voices: two vectors
  EXPECT_NE(vec, nullptr);
  EXPECT_EQ(vec, pair);
  EXPECT_NE(vec, scalar);
  EXPECT_EQ(scalar, ScalarKernels::GetScalarKernel(125, 1));
}

// The sawtooth, triangle, parabola, sine, pulse, noise and random types: a five-voice module takes the two-vector
// kernel when vector kernels are on and the scalar kernel when they are off.
TEST(ProgramKernels, PolyphonicRampOscillatorsTakeVectorKernelsWhenOn) {
  app::InstallProgramServices();
  std::vector<int32_t> types = {204, 205};  // Noise and Random
  for (int32_t type = 170; type <= 192; ++type) types.push_back(type);
  for (int32_t type : types) {
    kernels::testing::VectorMem vm(5, 8, 8);
    kernels::testing::BareModule module(type, vm.mem(), 8);
    TSModul& m = *module.get();
    const auto [vec, scalar] = VectorAndScalar(m);
    EXPECT_NE(vec, nullptr) << type;
    EXPECT_EQ(vec, kernels::vector::SelectSseKernel5to8(&m)) << type;
    EXPECT_EQ(scalar, ScalarKernels::GetScalarKernel(type, 1)) << type;
    EXPECT_NE(vec, scalar) << type;
  }
}

// Adder and Multiplier 1 to 64 inputs, Mixer 1 to 32 channels, Stereo Mixer 1 to 21 channels.
TEST(ProgramKernels, PolyphonicMultiInputModulesTakeVectorKernelsWhenOn) {
  app::InstallProgramServices();
  struct Case {
    int32_t type;
    int32_t ports;
    int32_t cells;
  };
  for (const Case& c : {Case{110, 1, 1}, Case{110, 64, 1}, Case{111, 3, 1}, Case{156, 4, 3},
                        Case{156, 64, 33}, Case{157, 3, 6}, Case{157, 63, 86}}) {
    for (int32_t voices : {3, 6, 16}) {
      kernels::testing::VectorMem vm(voices, c.ports, c.cells);
      kernels::testing::BareModule module(c.type, vm.mem(), c.ports);
      TSModul& m = *module.get();
      const auto [vec, scalar] = VectorAndScalar(m);
      const Kernel want = voices >= 5 && voices <= 8 ? kernels::vector::SelectSseKernel5to8(&m)
                                                     : kernels::vector::SelectSseKernelAny(&m);
      EXPECT_NE(vec, nullptr) << c.type << " " << c.ports << " voices " << voices;
      EXPECT_EQ(vec, want) << c.type << " " << c.ports << " voices " << voices;
      EXPECT_NE(vec, scalar) << c.type << " " << c.ports << " voices " << voices;
    }
  }
}

// The envelopes, the audio-to-event converters, the voice combiner and the spreader: the
// two-vector kernel for 5 to 8 voices, the loop otherwise; the combiner and the spreader by
// whether the last vector is whole.
TEST(ProgramKernels, PolyphonicEnvelopesConvertersAndVoiceCrossingsTakeVectorKernelsWhenOn) {
  app::InstallProgramServices();
  for (int32_t type : {262, 263, 264, 265, 266, 269, 270, 271, 272, 447, 448, 449, 442, 520}) {
    Kernel whole = nullptr;
    for (int32_t voices : {4, 3, 6, 8, 16}) {
      kernels::testing::VectorMem vm(voices, 2, 14);
      kernels::testing::BareModule module(type, vm.mem(), 2);
      TSModul& m = *module.get();
      const auto [vec, scalar] = VectorAndScalar(m);
      const Kernel want = voices >= 5 && voices <= 8 ? kernels::vector::SelectSseKernel5to8(&m)
                                                     : kernels::vector::SelectSseKernelAny(&m);
      EXPECT_NE(vec, nullptr) << type << " voices " << voices;
      EXPECT_EQ(vec, want) << type << " voices " << voices;
      EXPECT_EQ(scalar, ScalarKernels::GetScalarKernel(type, 1)) << type;
      EXPECT_NE(vec, scalar) << type << " voices " << voices;
      if (voices == 4) whole = vec;
      if ((type == 442 || type == 520) && (voices == 3 || voices == 16)) {
        EXPECT_EQ(vec == whole, voices == 16) << type << " voices " << voices;  // loop forms
      }
    }
  }
}

// The level and pan handlers feed the vector Stereo Mixer: pan -1 puts twice the level on L and
// nothing on R; a level on the other channel mixes into both sides.
TEST(ProgramKernels, StereoMixerPannedHardLeftMixesTwiceTheLevelIntoLeft) {
  app::InstallProgramServices();
  using S = kernels::StereoMixerCells;
  for (int32_t voices : {4, 6, 11}) {
    kernels::testing::VectorMem vm(voices, 6, 4 * 2 + 2);
    kernels::testing::BareModule module(157, vm.mem(), 6);
    for (int32_t v = 0; v < voices; ++v) {
      events::StereoMixerLevelRoutine(0, false)(vm.mem(), v, std::bit_cast<uint32_t>(0.0f));
      events::StereoMixerPanRoutine(0, false)(vm.mem(), v, std::bit_cast<uint32_t>(-1.0f));
      vm.In(0)[v] = 0.25f * static_cast<float>(v + 1);
      vm.In(1)[v] = 100.0f;  // channel 1 has no level yet: gain 0
    }
    const kernels::testing::VectorKernelsOn on;
    GetModuleKernel(module.get())(vm.mem());
    for (int32_t v = 0; v < voices; ++v) {
      EXPECT_EQ(vm.Out(S::kLeftOutput)[v], 0.5f * static_cast<float>(v + 1)) << v;
      EXPECT_EQ(std::bit_cast<uint32_t>(vm.Out(S::kRightOutput)[v]), 0u) << v;
    }
  }
}

// A five-voice instrument in an engine of its own: Audio In feeds its In terminal, and a source
// module inside it reaches the mono Audio Out through the voice combiner.
struct CombinedVoices {
  enginetest::EngineFixture f;
  TSModul* ain = enginetest::AddAudio(f.root, kTypeAudioIn);
  TSModul* ins = porttest::AddInstrument(f.root, 5, 1, 1, kPolyAudio);
  TSModul* tin = enginetest::AddAudioTerminal(ins, kTypeIn);
  TSModul* tout = enginetest::AddAudioTerminal(ins, kTypeOut);
  TSModul* aout = enginetest::AddAudio(f.root, kTypeAudioOut);
  TSModul* comb = nullptr;

  // Adds the combiner after the source (so it runs after it in the tick), wires the source
  // through it to the output and builds the process list.
  void Build(TSModul* source) {
    using enginetest::Connect;
    comb = enginetest::AddAudio(ins, 442);
    EXPECT_TRUE(Connect(ain, 0, ins, 0));
    EXPECT_TRUE(Connect(source, 0, comb, 0));
    EXPECT_TRUE(Connect(comb, 0, tout, 0));
    EXPECT_TRUE(Connect(ins, 0, aout, 0));
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.engine->UpdateAfterChange(f.root);
  }
};

// A five-voice instrument: its input through a Mixer whose "Lvl" is unwired, then the voice
// combiner to the mono Audio Out. The rebuild gives every voice unity gain and the spare lanes
// none; vector kernels on or off, each sample is five times the input.
TEST(ProgramKernels, UnwiredMixerLevelsMixAtUnityInEveryVoice) {
  app::InstallProgramServices();
  using namespace enginetest;
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector ? "vector" : "scalar");
    const kernels::testing::VectorKernelsOn kernels(vector);
    CombinedVoices voices;
    EngineFixture& f = voices.f;
    TSModul* mixer = AddAudio(voices.ins, 156);
    ASSERT_TRUE(Connect(voices.tin, 0, mixer, 1));
    voices.Build(mixer);
    ASSERT_NE(mixer->mpMem, nullptr);
    ASSERT_EQ(mixer->mpMem->mNumVoices, 5);
    if (vector) {
      ASSERT_NE(kernels::vector::SelectSseKernel5to8(mixer), nullptr);
      EXPECT_EQ(GetModuleKernel(mixer), kernels::vector::SelectSseKernel5to8(mixer));
    }
    for (int32_t lane = 0; lane < mixer->mpMem->Lanes(); ++lane)
      EXPECT_EQ(mixer->mpMem->GetCellValue(kernels::MixerCells::Gain(0), lane), lane < 5 ? 1.0f : 0.0f) << lane;

    std::vector<float> x = {0.25f, -0.5f, 0.75f, 1.0f};
    std::vector<float> y0(x.size(), -7.0f);
    std::vector<float> y1(x.size(), -7.0f);
    const float* in[1] = {x.data()};
    float* out[2] = {y0.data(), y1.data()};
    f.engine->ProcessBlock(in, out, 1, 2, static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(y0[i], 5.0f * x[i]) << i;
  }
}

// A five-voice instrument whose ADSR envelopes are gated voice by voice, mixed to the mono
// Audio Out by the voice combiner: the engine's own process list runs the vector envelope and
// combiner when vector kernels are on, and the output follows the scalar run within 1e-5.
TEST(ProgramKernels, GatedAdsrVoicesThroughTheCombinerFollowTheScalarRun) {
  app::InstallProgramServices();
  using namespace enginetest;
  std::vector<float> outputs[2];
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector ? "vector" : "scalar");
    const kernels::testing::VectorKernelsOn kernels(vector);
    CombinedVoices voices;
    EngineFixture& f = voices.f;
    TSModul* adsr = AddAudio(voices.ins, 272);
    voices.Build(adsr);
    TSModul* comb = voices.comb;
    ASSERT_NE(adsr->mpMem, nullptr);
    ASSERT_EQ(adsr->mpMem->mNumVoices, 5);
    const Kernel scalar = ScalarKernels::GetScalarKernel(272, 1);
    EXPECT_EQ(GetModuleKernel(adsr) != scalar, vector);
    EXPECT_EQ(GetModuleKernel(comb) != ScalarKernels::GetScalarKernel(442, 1), vector);
    auto send = [&](int32_t routine, int32_t voice, float x) {
      GetPerVoiceEventRoutine(routine)(adsr->mpMem, voice, std::bit_cast<uint32_t>(x));
    };
    using E = kernels::EnvelopeCells;
    std::vector<float> x(64, 0.0f);
    std::vector<float> y0(x.size()), y1(x.size());
    const float* in[1] = {x.data()};
    float* out[2] = {y0.data(), y1.data()};
    for (int32_t v = 0; v < 5; ++v) {
      send(E::kRoutineNewAttack, v, 10.0f + 5.0f * static_cast<float>(v));
      send(E::kRoutineNewDecay, v, 30.0f);
      send(E::kRoutineNewSustain, v, 0.5f);
      send(E::kRoutineNewRelease, v, 20.0f);
    }
    for (int32_t block = 0; block < 100; ++block) {
      if (block % 10 == 0) send(E::kRoutineNewGate, (block / 10) % 5, block % 20 == 0 ? 0.9f : 0.0f);
      f.engine->ProcessBlock(in, out, 1, 2, static_cast<int>(x.size()));
      outputs[vector ? 1 : 0].insert(outputs[vector ? 1 : 0].end(), y0.begin(), y0.end());
    }
  }
  ASSERT_EQ(outputs[0].size(), outputs[1].size());
  float peak = 0.0f;
  for (size_t i = 0; i < outputs[0].size(); ++i) {
    ASSERT_NEAR(outputs[1][i], outputs[0][i], 1e-5) << i;
    peak = std::max(peak, outputs[0][i]);
  }
  EXPECT_GT(peak, 0.5f);
}

}  // namespace
