// A panel value into an event Stereo Pan of a four-voice instrument: the one-voice fader reaches
// every voice of the pan, and each voice's L and R reach the same voice of an event target.
#include <gtest/gtest.h>

#include <vector>

#include "control/ControlInstall.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "kernels/events/EventHandlers.h"

using namespace enginetest;

namespace {

TEST(PanEventPath, AFaderPansEveryVoiceOfAnEventStereoPan) {
  InstallControlServices();
  events::RegisterEventHandlers();
  {
    EngineFixture f;
    EventRecorder recorder;
    TSModul* ins = AddInstrument(f.root, 4);
    TSModul* pan = AddModule(ins, 159, false);  // one channel: Pan, In; L, R
    pan->SetModeBits(0, false);                 // linear law
    TSModul* left = AddModule(ins, 110, false, 1);
    TSModul* right = AddModule(ins, 110, false, 1);
    auto fader = [&](float from, float to) {
      TSModul* m = TSModul::CreateByType(ins, kCtrlFader, 0);
      ins->InsertChildModule(m);
      m->mpCtrlParam->mFrom = from;
      m->mpCtrlParam->mTo = to;
      return m;
    };
    TSModul* position = fader(-1.0f, 1.0f);
    TSModul* level = fader(0.0f, 1.0f);
    ASSERT_TRUE(Connect(position, 0, pan, 0));
    ASSERT_TRUE(Connect(level, 0, pan, 1));
    ASSERT_TRUE(Connect(pan, 0, left, 0));
    ASSERT_TRUE(Connect(pan, 1, right, 0));
    f.engine->UpdateAfterChange(f.root);
    ASSERT_EQ(pan->mpMem->mNumVoices, 4);
    ASSERT_NE(pan->mpMem->mNumOut, 0);

    level->SetCtrlStep(127);  // In = 1
    EventRecorder::Log().clear();
    position->SetCtrlStep(127);  // Pan = 1: L = 0, R = 2
    std::vector<Received> expected;
    for (int32_t v = 0; v < 4; ++v) {
      expected.push_back({left->mpMem, v, 0.0f});
      expected.push_back({right->mpMem, v, 2.0f});
    }
    EXPECT_EQ(EventRecorder::Log(), expected);
    for (int32_t v = 0; v < 4; ++v) EXPECT_EQ(pan->mpMem->GetCellValue(2, v), 2.0f) << "voice " << v;
  }
}

}  // namespace
