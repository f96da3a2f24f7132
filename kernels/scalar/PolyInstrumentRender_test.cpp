// Rendering through polyphonic instruments: a mono signal enters an instrument of several voices
// (a Voice Spreader is inserted where the poly path starts), runs through "T" and an Adder per
// voice, and leaves through an audio voice combiner "}" to the mono Audio Out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/CoreKernels.h"
#include "engine/EngineTestSupport.h"
#include "kernels/scalar/SingleTypeKernels.h"

using namespace enginetest;

namespace {

constexpr int kTypeVoiceCombiner = 442;
constexpr int kTypeVoiceSpreader = 520;

struct CombinedInstrument {
  EngineFixture f;
  TSModul* ain = nullptr;
  TSModul* ins = nullptr;
  TSModul* t = nullptr;
  TSModul* add = nullptr;
  TSModul* comb = nullptr;
  TSModul* aout = nullptr;

  explicit CombinedInstrument(int voices) {
    kernels::RegisterSingleTypeKernels();
    ain = AddAudio(f.root, kTypeAudioIn);
    ins = porttest::AddInstrument(f.root, voices, 1, 1, kPolyAudio);
    TSModul* tin = AddAudioTerminal(ins, kTypeIn);
    t = AddAudio(ins, CoreKernels::kTypeUnitDelay);
    add = AddAudio(ins, 110, 1);
    comb = AddAudio(ins, kTypeVoiceCombiner);
    TSModul* tout = AddAudioTerminal(ins, kTypeOut);
    aout = AddAudio(f.root, kTypeAudioOut);
    EXPECT_TRUE(Connect(ain, 0, ins, 0));
    EXPECT_TRUE(Connect(tin, 0, t, 0));
    EXPECT_TRUE(Connect(t, 0, add, 0));
    EXPECT_TRUE(Connect(add, 0, comb, 0));
    EXPECT_TRUE(Connect(comb, 0, tout, 0));
    EXPECT_TRUE(Connect(ins, 0, aout, 0));
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.engine->UpdateAfterChange(f.root);
  }

  int Spreaders() const {
    int n = 0;
    for (int i = 0; i < ins->mNumChildren; ++i)
      if (ins->mppChild[i]->mType == kTypeVoiceSpreader) ++n;
    return n;
  }
};

// The combiner's sum of v equal voices, in the kernel's order and precision.
float SumOfVoices(float x, int voices) {
  double s = 0.0;
  for (int v = 0; v < voices; ++v) s += x;
  return static_cast<float>(s);
}

TEST(PolyInstrumentRender, VoicesReachMonoAudioOutThroughTheCombiner) {
  for (bool vector : {false, true}) {
    for (int voices : {1, 4, 5, 8}) {
      SCOPED_TRACE(testing::Message() << voices << " voices, vector kernels " << vector);
      SetVectorKernelsEnabled(vector);
      CombinedInstrument c(voices);
      ASSERT_NE(c.t->mpMem, nullptr);
      ASSERT_EQ(c.t->mpMem->mNumVoices, voices);
      ASSERT_EQ(c.comb->mpMem->mNumVoices, voices);
      // A one-voice instrument needs no spreader; a poly one gets exactly one, shared.
      EXPECT_EQ(c.Spreaders(), voices > 1 ? 1 : 0);

      std::vector<float> x(700), y0(x.size(), -1.0f), y1(x.size(), -1.0f);
      for (size_t i = 0; i < x.size(); ++i) x[i] = 0.001f * static_cast<float>(static_cast<int>(i % 97) - 48);
      int pos = 0;
      for (int frames : {1, 63, 256, 380}) {
        const float* in[1] = {x.data() + pos};
        float* out[2] = {y0.data() + pos, y1.data() + pos};
        c.f.engine->ProcessBlock(in, out, 1, 2, frames);
        pos += frames;
      }
      ASSERT_EQ(pos, static_cast<int>(x.size()));
      EXPECT_EQ(y0[0], 0.0f);
      for (size_t i = 1; i < x.size(); ++i) ASSERT_EQ(y0[i], SumOfVoices(x[i - 1], voices)) << "sample " << i;
      for (float v : y1) ASSERT_EQ(v, 0.0f);
      SetVectorKernelsEnabled(false);
    }
  }
}

}  // namespace
