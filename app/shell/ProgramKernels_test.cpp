// The kernels the program installs at start-up, seen through the engine's kernel choice: with
// vector kernels on, polyphonic math and multi-input modules compute four voices at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "app/shell/Startup.h"
#include "engine/EngineTestSupport.h"
#include "engine/EventRoutines.h"
#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "engine/EventRoutines.h"
#include "kernels/bodies/EnvelopeCells.h"
#include "kernels/bodies/MixerCells.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/events/FilterHandlers.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/ModuleServices.h"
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

// An instrument of `voices` voices in a fresh engine: its audio input into input `inPort` of one
// module of `type` (no wire for -1), output `outPort` of that module through the voice combiner
// to the mono Audio Out, built and bound.
struct VoiceChain {
  VoiceChain(int32_t voices, int32_t type, int32_t inPort, int32_t outPort) {
    using namespace enginetest;
    TSModul* ain = AddAudio(f.root, kTypeAudioIn);
    TSModul* ins = porttest::AddInstrument(f.root, voices, 1, 1, kPolyAudio);
    TSModul* tin = AddAudioTerminal(ins, kTypeIn);
    TSModul* tout = AddAudioTerminal(ins, kTypeOut);
    module = AddAudio(ins, type);
    TSModul* aout = AddAudio(f.root, kTypeAudioOut);
    comb = AddAudio(ins, 442);
    connected = Connect(ain, 0, ins, 0) && (inPort < 0 || Connect(tin, 0, module, inPort)) &&
                Connect(module, outPort, comb, 0) && Connect(comb, 0, tout, 0) && Connect(ins, 0, aout, 0);
    EXPECT_TRUE(connected);
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.engine->UpdateAfterChange(f.root);
  }
  // One block of x through the engine: the left output.
  std::vector<float> Play(const std::vector<float>& x) { return enginetest::PlayMonoBlock(f.engine, x); }
  enginetest::EngineFixture f;
  TSModul* module = nullptr;
  TSModul* comb = nullptr;  // the voice combiner
  bool connected = false;
};

// The program's start-up fills every selector slot, those added later included: a slot left
// empty means a family of modules computes nothing.
TEST(ProgramKernels, StartUpInstallsEverySelector) {
  app::InstallProgramServices();
  const KernelSelectors& s = GetKernelSelectors();
  static_assert(sizeof(KernelSelectors) % sizeof(void*) == 0);
  constexpr size_t kSlots = sizeof(KernelSelectors) / sizeof(void*);
  void* slots[kSlots];
  std::memcpy(slots, &s, sizeof slots);
  for (size_t i = 0; i < kSlots; ++i) EXPECT_NE(slots[i], nullptr) << "selector slot " << i;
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

// Every voice of a Ramp Osc, the spare vector lanes too, points at one zeroed state block of the
// module; the block outlives a sample-rate change and the phase factor follows the rate.
TEST(ProgramKernels, ARampOscillatorsVoicesShareOneStateBlockAndItsPhaseFactorFollowsTheRate) {
  app::InstallProgramServices();
  const kernels::testing::VectorKernelsOn on;
  VoiceChain chain(5, kTypeRampOsc, 0, 0);
  TSModul& m = *chain.module;
  const uint8_t* block = m.mpRampOscState.get();
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(std::all_of(block, block + TSModul::kRampOscStateBytes, [](uint8_t b) { return b == 0; }));
  auto everyLanePointsAtTheBlock = [&](int32_t lanes) {
    TModulMem* mem = m.mpMem;
    if (mem->Lanes() != lanes) return false;
    for (int32_t lane = 0; lane < mem->Lanes(); ++lane) {
      void** slot = mem->PtrCell(TSModul::kRampOscStateCell, lane);
      if (slot == nullptr || *slot != block) return false;
    }
    return true;
  };
  EXPECT_TRUE(everyLanePointsAtTheBlock(8));
  EXPECT_EQ(m.mPhaseFactor, 281474976710656.0 / 44100.0);
  chain.f.ensemble->SetSampleRate(48000, true);
  EXPECT_EQ(m.mPhaseFactor, 281474976710656.0 / 48000.0);
  EXPECT_EQ(m.mpRampOscState.get(), block);
  // A new voice count lays the memory out anew: its lanes get the same block.
  m.mpInstr->SetVoiceCounts(9, -1, -1);
  EXPECT_EQ(m.mpRampOscState.get(), block);
  EXPECT_TRUE(everyLanePointsAtTheBlock(12));
}

void FourthListKernel(TModulMem*) {}
Kernel FourthListOnly(int32_t, int32_t list, int32_t) { return list == 3 ? &FourthListKernel : nullptr; }

// The panel views' choice asks the fourth list of the lookup, which holds no routine for any
// type, and answers none for a muted module or one whose outputs reach no consumer.
TEST(ProgramKernels, ThePanelViewsControlRateChoiceIsTheFourthListAndNoneWhileMutedOrInactive) {
  app::InstallProgramServices();
  VoiceChain chain(1, 260, -1, 0);  // an LFO: a routine in list A
  TSModul& m = *chain.module;
  EXPECT_NE(m.GetControlRateRoutineA(), nullptr);
  EXPECT_EQ(m.GetControlRateRoutineD(), nullptr);
  const ControlRateRoutineLookup installed = GetControlRateRoutineLookup();
  SetControlRateRoutineLookup(&FourthListOnly);
  EXPECT_EQ(m.GetControlRateRoutineD(), &FourthListKernel);
  m.mFlags.Set(kFlagByte1, kFlag1Inactive, true);
  EXPECT_EQ(m.GetControlRateRoutineD(), nullptr) << "outputs that reach no consumer";
  m.mFlags.Set(kFlagByte1, kFlag1Inactive, false);
  m.mFlags.Set(kFlagByte1, kFlag1Muted, true);
  EXPECT_EQ(m.GetControlRateRoutineD(), nullptr) << "muted";
  m.mFlags.Set(kFlagByte1, kFlag1Muted, false);
  EXPECT_EQ(m.GetControlRateRoutineD(), &FourthListKernel);
  SetControlRateRoutineLookup(installed);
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

// "T", the shapers and clippers, Slew Limiter, Peak Detect., Sample & H., Freq. Divider and Timer:
// the two-vector kernel for five voices when vector kernels are on, the scalar kernel when off.
TEST(ProgramKernels, PolyphonicShapersAndUtilitiesTakeVectorKernelsWhenOn) {
  app::InstallProgramServices();
  std::vector<int32_t> types = {345, 360, 376, 419};
  for (int32_t type = 362; type <= 374; ++type) types.push_back(type);
  for (int32_t type : types) {
    kernels::testing::VectorMem vm(5, 7, 5);
    kernels::testing::BareModule module(type, vm.mem(), 7);
    TSModul& m = *module.get();
    const auto [vec, scalar] = VectorAndScalar(m);
    EXPECT_NE(vec, nullptr) << type;
    EXPECT_EQ(vec, kernels::vector::SelectSseKernel5to8(&m)) << type;
    EXPECT_EQ(scalar, SelectScalarKernel(&m)) << type;
    EXPECT_NE(vec, scalar) << type;
  }
}

// A five-voice instrument: its input through "T" and the voice combiner to the mono Audio Out.
// With vector kernels on the "T" runs its vector kernel and then the engine's copy entry; either
// way each sample is five times the input of the tick before.
TEST(ProgramKernels, UnitDelayInAFiveVoiceInstrumentDelaysByOneTick) {
  app::InstallProgramServices();
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector ? "vector" : "scalar");
    const kernels::testing::VectorKernelsOn kernels(vector);
    VoiceChain p(5, 345, 0, 0);
    ASSERT_TRUE(p.connected);
    TSModul* delay = p.module;
    ASSERT_NE(delay->mpMem, nullptr);
    ASSERT_EQ(delay->mpMem->mNumVoices, 5);
    if (vector) {
      ASSERT_NE(kernels::vector::SelectSseKernel5to8(delay), nullptr);
      EXPECT_EQ(GetModuleKernel(delay), kernels::vector::SelectSseKernel5to8(delay));
    }
    const std::vector<float> x = {0.25f, -0.5f, 0.75f, 1.0f, 0.125f};
    const std::vector<float> y = p.Play(x);
    EXPECT_EQ(y[0], 0.0f);
    for (size_t i = 1; i < x.size(); ++i) EXPECT_EQ(y[i], 5.0f * x[i - 1]) << i;
    for (int32_t lane = 5; lane < delay->mpMem->Lanes(); ++lane)
      EXPECT_EQ(delay->mpMem->GetCellValue(1, lane), 0.0f) << "spare lane " << lane;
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

// The filters, equalisers, Differentiator and Integrator: with vector kernels on, a module of 3,
// 6 or 16 voices takes the kernel of its voice count, with them off the scalar kernel.
TEST(ProgramKernels, PolyphonicFiltersTakeVectorKernelsWhenOn) {
  app::InstallProgramServices();
  std::vector<int32_t> types;
  for (int32_t type = 300; type <= 321; ++type)
    if (type < 311 || type > 313) types.push_back(type);
  for (int32_t type : types) {
    for (int32_t voices : {3, 6, 16}) {
      kernels::testing::VectorMem vm(voices, 2, 12);
      kernels::testing::BareModule module(type, vm.mem(), 2);
      TSModul& m = *module.get();
      const auto [vec, scalar] = VectorAndScalar(m);
      const Kernel want = voices >= 5 && voices <= 8 ? kernels::vector::SelectSseKernel5to8(&m)
                                                     : kernels::vector::SelectSseKernelAny(&m);
      EXPECT_NE(vec, nullptr) << type << " voices " << voices;
      EXPECT_EQ(vec, want) << type << " voices " << voices;
      EXPECT_EQ(scalar, ScalarKernels::GetScalarKernel(type, 1)) << type << " voices " << voices;
      EXPECT_NE(vec, scalar) << type << " voices " << voices;
      EXPECT_NE(kernels::vector::SelectSseDirectKernel(&m), nullptr) << type;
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

// A six-voice instrument: its input through a 1-Pole Filter with a cutoff per voice and the
// voice combiner to the mono Audio Out. The vector kernels sound as the scalar ones.
TEST(ProgramKernels, PolyphonicOnePoleFilterSoundsTheSameWithVectorKernels) {
  app::InstallProgramServices();
  std::vector<std::vector<float>> heard;
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector ? "vector" : "scalar");
    const kernels::testing::VectorKernelsOn kernels(vector);
    VoiceChain chain(6, 300, 1, 1);  // In, LP
    TSModul* filter = chain.module;
    ASSERT_NE(filter->mpMem, nullptr);
    ASSERT_EQ(filter->mpMem->mNumVoices, 6);
    if (vector) {
      EXPECT_EQ(GetModuleKernel(filter), kernels::vector::SelectSseKernel5to8(filter));
    }
    // A cutoff per voice through the P handler, as a source on "P" sends it.
    const EventRoutine cutoff = GetPerVoiceEventRoutine(events::kRoutineCutoff1Pole);
    for (int32_t v = 0; v < 6; ++v)
      cutoff(filter->mpMem, v, std::bit_cast<uint32_t>(60.0f + 8.0f * static_cast<float>(v)));
    std::vector<float> x(256);
    for (size_t i = 0; i < x.size(); ++i) x[i] = (i / 16) % 2 == 0 ? 0.5f : -0.25f;
    heard.push_back(chain.Play(x));
  }
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_NE(heard[1][100], 0.0f);
  // The vector combiner sums the voices in another order: the last bits may differ.
  for (size_t i = 0; i < heard[0].size(); ++i) EXPECT_NEAR(heard[1][i], heard[0][i], 1e-5) << i;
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

// A five-voice instrument: its input through a Mixer whose "Lvl" is unwired, then the voice
// combiner to the mono Audio Out. The rebuild gives every voice unity gain and the spare lanes
// none; vector kernels on or off, each sample is five times the input.
TEST(ProgramKernels, UnwiredMixerLevelsMixAtUnityInEveryVoice) {
  app::InstallProgramServices();
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector ? "vector" : "scalar");
    const kernels::testing::VectorKernelsOn kernels(vector);
    VoiceChain chain(5, 156, 1, 0);
    TSModul* mixer = chain.module;
    ASSERT_NE(mixer->mpMem, nullptr);
    ASSERT_EQ(mixer->mpMem->mNumVoices, 5);
    if (vector) {
      ASSERT_NE(kernels::vector::SelectSseKernel5to8(mixer), nullptr);
      EXPECT_EQ(GetModuleKernel(mixer), kernels::vector::SelectSseKernel5to8(mixer));
    }
    for (int32_t lane = 0; lane < mixer->mpMem->Lanes(); ++lane)
      EXPECT_EQ(mixer->mpMem->GetCellValue(kernels::MixerCells::Gain(0), lane), lane < 5 ? 1.0f : 0.0f) << lane;

    const std::vector<float> x = {0.25f, -0.5f, 0.75f, 1.0f};
    const std::vector<float> y0 = chain.Play(x);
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
    VoiceChain chain(5, 272, -1, 0);  // no audio into the envelope
    EngineFixture& f = chain.f;
    TSModul* adsr = chain.module;
    TSModul* comb = chain.comb;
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

// Every kernel the installed selectors and tables hand out is compiled code: the template fix-up
// gives it back unchanged, it needs no stack adjustment and the per-tick code calls it.
TEST(ProgramKernels, EveryCompiledKernelPassesTheTemplateFixUpUnchanged) {
  app::InstallProgramServices();
  const KernelSelectors& s = GetKernelSelectors();
  int32_t seen = 0;
  auto check = [&](Kernel k, int32_t type, int32_t detail) {
    if (k == nullptr) return;
    ++seen;
    EXPECT_EQ(FixUpKernelTemplate(k), k) << type << " " << detail;
    EXPECT_EQ(GetKernelStackAdjust(k), 0) << type << " " << detail;
    EXPECT_FALSE(IsKernelTemplate(k)) << type << " " << detail;
  };
  for (int32_t type = ScalarKernels::kFirstTypeId; type <= ScalarKernels::kLastTypeId; ++type) {
    for (int32_t variant : {0, 1}) check(ScalarKernels::GetScalarKernel(type, variant), type, variant);
    for (int32_t inputs : {1, 2, 6, 64}) {
      if (s.multiInputKernel != nullptr)
        for (int32_t variant : {0, 1}) check(s.multiInputKernel(type, inputs, variant), type, inputs);
      for (int32_t voices : {1, 3, 6, 12}) {
        kernels::testing::VectorMem vm(voices, inputs, 96);
        kernels::testing::BareModule module(type, vm.mem(), inputs);
        const kernels::testing::VectorKernelsOn on;
        for (Kernel (*select)(TSModul*) :
             {s.tableKernel, s.sampleKernelMono, s.sampleKernel, s.sseTemplate2to4, s.sseTemplate5to8,
              s.sseTemplateAny, s.sseKernel2to4, s.sseKernel5to8, s.sseKernelAny, s.sseDirectDelay, s.sseDirect})
          if (select != nullptr) check(select(module.get()), type, voices);
      }
    }
  }
  EXPECT_GT(seen, 1000);
}
