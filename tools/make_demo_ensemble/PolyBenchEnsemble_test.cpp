// The benchmark's polyphonic ensemble with every voice sounding: its modules take vector kernels
// when they are on, the generated code (with its fused passes) and the portable loop render it
// bit for bit, and a block measured for load (the direct kernels) leaves the same state as a
// normal block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/program/EnsemblePlayer.h"
#include "app/shell/Startup.h"
#include "engine/AudioLoop.h"
#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "kernels/vector/VectorKernelTable.h"
#include "qb/Processor.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 256;

// Vector kernels on or off, and the portable loop or the generated code, for the scope.
class Mode {
 public:
  Mode(bool vector, bool portable) {
    app::StartProgram();  // start-up sets the kernels from the setting: first
    SetVectorKernelsEnabled(vector);
    if (portable) setenv("QUORBEL_ENGINE_LOOP", "1", 1);
    else unsetenv("QUORBEL_ENGINE_LOOP");
  }
  ~Mode() {
    unsetenv("QUORBEL_ENGINE_LOOP");
    ApplyOptimizationSetting();
  }
  Mode(const Mode&) = delete;
  Mode& operator=(const Mode&) = delete;
};

// The ensemble prepared at 44100 Hz, one note per voice sent through the MIDI input (the program
// started by a Mode first).
struct Bench {
  explicit Bench(int voices) {
    ins = app::BuildPolyBenchEnsemble(*ensemble, voices);
    std::string error;
    EXPECT_TRUE(player.Prepare(*ensemble, kRate, error)) << error;
    engine = player.GetEngine();
    for (int v = 0; v < voices; ++v) player.NoteOn(20 + v % 100 + v / 100, 64 + v % 64, v % kFrames);
  }
  std::vector<float> Block() {
    std::vector<float> l(kFrames), r(kFrames);
    float* out[2] = {l.data(), r.data()};
    engine->ProcessBlock(nullptr, out, 0, 2, kFrames);
    return l;
  }
  // Every value cell of every module of the instrument, every lane, as bits.
  std::vector<uint32_t> State() const {
    std::vector<uint32_t> bits;
    for (int i = 0; i < ins->mNumChildren; ++i) {
      const TModulMem* m = ins->mppChild[i]->mpMem;
      if (m == nullptr || m->mpOut == nullptr) continue;
      for (int32_t k = 0; k < m->mNumOut; ++k)
        for (int32_t lane = 0; lane < m->Lanes(); ++lane) {
          const float x = m->GetCellValue(k, lane);
          uint32_t b;
          std::memcpy(&b, &x, sizeof b);
          bits.push_back(b);
        }
    }
    return bits;
  }
  std::unique_ptr<TEnsemble> ensemble = std::make_unique<TEnsemble>(nullptr);
  app::EnsemblePlayer player;
  TAudioEngine* engine = nullptr;
  TSModul* ins = nullptr;
};

const int kVoiceCounts[] = {5, 8, 32, 128};

TEST(PolyBenchEnsemble, EveryVoiceSoundsOnVectorKernels) {
  for (int voices : kVoiceCounts) {
    SCOPED_TRACE(testing::Message() << voices << " voices");
    const Mode mode(true, false);
    Bench b(voices);
    ASSERT_NE(b.engine, nullptr);
    int audio = 0;
    for (int i = 0; i < b.ins->mNumChildren; ++i) {
      TSModul* m = b.ins->mppChild[i];
      if (m->mpMem == nullptr || GetModuleKernel(m) == nullptr) continue;
      ++audio;
      EXPECT_EQ(m->mpMem->mNumVoices, voices) << m->mType;
      EXPECT_NE(GetModuleKernel(m), SelectScalarKernel(m)) << m->mType;
    }
    EXPECT_EQ(audio, 7);  // six modules of every voice and the voice combiner
    b.Block();
    // Every voice's envelope is open: each voice sounds.
    for (int i = 0; i < b.ins->mNumChildren; ++i) {
      TSModul* m = b.ins->mppChild[i];
      if (m->mType != 272) continue;
      for (int v = 0; v < voices; ++v) EXPECT_GT(m->mpMem->GetCellValue(0, v), 0.0f) << "voice " << v;
    }
    bool sound = false;
    for (float x : b.Block()) sound = sound || x != 0.0f;
    EXPECT_TRUE(sound);
  }
}

// With vector kernels on, and for one voice, the generated code runs the gain and the voice
// combiner as one fused pass (on the wide forms and on the four-lane ones), and the wide forms
// the mix and the filter after it as another; the voices and their cells are the portable
// loop's all the same.
TEST(PolyBenchEnsemble, GeneratedCodeAndPortableLoopRenderBitForBit) {
  struct Lanes {
    const char* name;
    bool vector;
    bool wide;
  };
  const Lanes lanes[] = {{"scalar", false, false}, {"four lanes", true, false}, {"wide", true, true}};
  for (const Lanes& l : lanes) {
    if (l.wide && !VM::QB::HasAvx2()) continue;
    for (int voices : {1, 3, 5, 8, 12, 13, 32, 128}) {
      SCOPED_TRACE(testing::Message() << voices << " voices, " << l.name);
      std::vector<float> heard[2];
      std::vector<uint32_t> state[2];
      for (bool portable : {false, true}) {
        const Mode mode(l.vector, portable);
        kernels::vector::RegisterVectorFamilies(l.wide);
        Bench b(voices);
        ASSERT_NE(b.engine, nullptr);
        const AudioLoop* loop = b.engine->GetAudioLoop();
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(loop->IsGenerated(), !portable);
        // The wide forms also run the mix and the filter it feeds as one pass.
        const int fusedPairs = voices > 1 && l.wide ? 2 : 1;
        EXPECT_EQ(loop->GetFusedCount(), !portable && (l.vector || voices == 1) ? fusedPairs : 0);
        for (int block = 0; block < 20; ++block) {
          const std::vector<float> out = b.Block();
          heard[portable].insert(heard[portable].end(), out.begin(), out.end());
        }
        state[portable] = b.State();
        kernels::vector::RegisterVectorFamilies(VM::QB::HasAvx2());
      }
      ASSERT_EQ(heard[0].size(), heard[1].size());
      size_t first = 0;
      while (first < heard[0].size() && std::memcmp(&heard[0][first], &heard[1][first], sizeof(float)) == 0) ++first;
      EXPECT_EQ(first, heard[0].size()) << "first difference at frame " << first << ": "
                                        << (first < heard[0].size() ? heard[0][first] : 0.0f) << " and "
                                        << (first < heard[0].size() ? heard[1][first] : 0.0f);
      EXPECT_EQ(state[0], state[1]);
    }
  }
}

// Two like ensembles after the same first block: one runs a normal block, the other a block with
// load measurement on; every cell of the instrument is then the same.
TEST(PolyBenchEnsemble, MeasuredBlockLeavesTheStateOfANormalBlock) {
  for (int voices : kVoiceCounts) {
    SCOPED_TRACE(testing::Message() << voices << " voices");
    const Mode mode(true, false);
    Bench normal(voices), measured(voices);
    ASSERT_NE(normal.engine, nullptr);
    ASSERT_NE(measured.engine, nullptr);
    normal.Block();
    measured.Block();
    ASSERT_EQ(normal.State(), measured.State());
    measured.engine->SetLoadMeasurement(true);
    for (int block = 0; block < 3; ++block) {
      normal.Block();
      measured.Block();
    }
    measured.engine->SetLoadMeasurement(false);
    EXPECT_EQ(normal.State(), measured.State());
  }
}

}  // namespace
