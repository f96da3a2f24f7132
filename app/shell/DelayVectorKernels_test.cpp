// The program's delay and lookup modules with vector kernels on: a polyphonic Single Delay with
// an audio Dly, a Grain Delay and a Lookup take the four-voice kernels, and the delays sound as
// with the scalar kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/shell/Startup.h"
#include "engine/EngineStructureTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/KernelChoice.h"
#include "engine/TModulMem.h"
#include "kernels/sample/GrainDelay.h"
#include "kernels/vector/DelayVectorKernels.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/ModuleDefinition.h"
#include "structure/TSModul.h"

namespace {

using enginetest::Connect;

// An instrument of `voices` voices: event-rate Adders whose per-voice cells the test writes feed
// In (and Dly or P) of the module; its first output goes to the instrument's Out.
struct PolyModule {
  // Built (and given its quality) with vector kernels on or off; the flag is restored after.
  PolyModule(int32_t type, int32_t voices, int32_t quality, bool vector) {
    const kernels::testing::VectorKernelsOn on(vector);
    app::InstallProgramServices();
    ins = enginetest::AddInstrument(f.root, voices);
    module = enginetest::AddModule(ins, type, true);
    module->mLength = 20.0f;
    if (type == 340) {
      EXPECT_TRUE(module->GetDefinition()->SetInPortMode(module, true, 0));
    }
    const int32_t ports[2] = {type == 340 ? 1 : 6, type == 340 ? 0 : 1};  // In, then Dly (340) or P
    for (int32_t p : ports) {
      src.push_back(enginetest::AddModule(ins, 110, false, 2));
      EXPECT_TRUE(Connect(src.back(), 0, module, p));
    }
    TSModul* out = enginetest::AddAudioTerminal(ins, kTypeOut);
    EXPECT_TRUE(Connect(module, 0, out, 0));
    f.engine->UpdateAfterChange(f.root);
    module->SetQuality(quality);
  }
  void Tick(int32_t t) {
    for (int32_t v = 0; v < BuildMem(module->mpMem)->mNumVoices; ++v) {
      BuildMem(src[0]->mpMem)->SetCellValue(0, v, static_cast<float>(std::sin(0.1 * t + v)));
      BuildMem(src[1]->mpMem)->SetCellValue(0, v, module->mType == 340 ? 0.1f * static_cast<float>(v + 1)
                                                                        : static_cast<float>(v) - 1.5f);
    }
    float in[1] = {0.0f}, out[1] = {0.0f};
    const float* ins1[1] = {in};
    std::vector<float*> outs(kEngineChannels, out);
    f.engine->ProcessBlock(ins1, outs.data(), 1, kEngineChannels, 1);
  }
  enginetest::EngineFixture f;
  TSModul* ins = nullptr;
  TSModul* module = nullptr;
  std::vector<TSModul*> src;
};

TEST(DelayVectorKernels, PolyphonicDelaysTakeTheVectorKernelsAndSoundAsScalar) {
  struct Case {
    int32_t type, quality, voices, out;
    Kernel (*select)(TSModul*);
  };
  const Case cases[] = {{340, 0, 3, 4, &kernels::vector::SelectSseTemplateKernel2to4},
                        {340, 1, 6, 4, &kernels::vector::SelectSseTemplateKernel5to8},
                        {343, 0, 3, 24, &kernels::vector::SelectSseTemplateKernel2to4},
                        {343, 2, 12, 24, &kernels::vector::SelectSseTemplateKernelAny},
                        {343, 1, 6, 25, &kernels::vector::SelectSseTemplateKernel5to8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " q " << c.quality << " voices " << c.voices);
    kernels::testing::FlushToZero ftz;
    PolyModule vec(c.type, c.voices, c.quality, true), scalar(c.type, c.voices, c.quality, false);
    ASSERT_NE(c.select(vec.module), nullptr);
    {
      const kernels::testing::VectorKernelsOn on;
      EXPECT_EQ(GetModuleKernel(vec.module), c.select(vec.module));
    }
    EXPECT_NE(GetModuleKernel(scalar.module), c.select(vec.module));
    for (int32_t t = 0; t < 3000; ++t) {
      vec.Tick(t);
      scalar.Tick(t);
      for (int32_t v = 0; v < c.voices; ++v)
        ASSERT_NEAR(BuildMem(vec.module->mpMem)->GetCellValue(c.out, v),
                    BuildMem(scalar.module->mpMem)->GetCellValue(c.out, v), 2e-4)
            << "voice " << v << " tick " << t;
    }
  }
}

// The Lookup of the program takes the two-channel vector kernel without a map; the measured
// block's kernel is the loop form's sibling of the same decision.
TEST(DelayVectorKernels, PolyphonicLookupTakesTheVectorKernel) {
  app::InstallProgramServices();
  kernels::testing::VectorKernelsOn on;
  enginetest::EngineFixture f;
  TSModul* ins = enginetest::AddInstrument(f.root, 12);
  TSModul* lookup = enginetest::AddModule(ins, 227, true);
  TSModul* out = enginetest::AddAudioTerminal(ins, kTypeOut);
  EXPECT_TRUE(Connect(lookup, 0, out, 0));
  f.engine->UpdateAfterChange(f.root);
  ASSERT_NE(kernels::vector::SelectSseTemplateKernelAny(lookup), nullptr);
  EXPECT_EQ(GetModuleKernel(lookup), kernels::vector::SelectSseTemplateKernelAny(lookup));
  EXPECT_EQ(GetModuleAlternativeKernel(lookup), kernels::vector::SelectSseDirectDelayKernel(lookup));
}

}  // namespace
