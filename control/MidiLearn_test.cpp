// MIDI learn through the ensemble's dispatch with real panel controls: the selected fader takes
// the controller that came twice, the fader that had it loses it, and the binding is one
// undoable command "MIDI Learn".
#include "control/MidiLearn.h"

#include <gtest/gtest.h>

#include "control/ControlInstall.h"
#include "control/MidiSourceHandlers.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "kernels/events/EventHandlers.h"
#include "structure/MidiDispatch.h"
#include "structure/commands/CommandHistory.h"

using namespace enginetest;

namespace {

// The services come before the ensemble, which takes its history from the installed factory.
struct Services {
  Services() {
    events::RegisterEventHandlers();
    midisrc::RegisterMidiSourceHandlers();
    InstallCommandHistory();
    InstallControlServices();
  }
};

struct MidiLearn : Services, testing::Test {
  EngineFixture f;
  TSModul* ins = AddInstrument(f.root, 1);
  TSModul* Fader() {
    TSModul* m = TSModul::CreateByType(ins, kCtrlFader, 0);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(ins->InsertChildModule(m));
    return m;
  }
  void Cc(int32_t number, int32_t value) { f.ensemble->DispatchMidi(0, kMidiController, 0, number, value); }
  CommandHistory& History() { return *GetCommandHistory(f.ensemble.get()); }
};

TEST_F(MidiLearn, TheSelectedFaderTakesTheControllerAsOneUndoableCommand) {
  TSModul* old = Fader();
  TSModul* learner = Fader();
  TSModul* other = Fader();
  old->mpCtrlParam->mMidiNumber = 74;
  ASSERT_TRUE(old->SetRemote(true));
  f.engine->UpdateAfterChange(f.root);
  ASSERT_NE(learner->mpMem, nullptr);
  ASSERT_NE(GetCommandHistory(f.ensemble.get()), nullptr);
  learner->Select();
  f.ensemble->SetMidiLearn(1);

  Cc(74, 10);
  Cc(74, 20);  // the second message of the controller teaches, on the GUI thread's tick
  EXPECT_FALSE(learner->IsRemote());
  f.ensemble->GetMidiDispatch().RunPendingGuiWork();
  EXPECT_TRUE(learner->IsRemote());
  EXPECT_EQ(learner->GetRemoteType(), 0);
  EXPECT_EQ(learner->GetCtrlNumberX(), 74);
  EXPECT_FALSE(learner->IsIncremental());
  EXPECT_FALSE(old->IsRemote());
  EXPECT_FALSE(other->IsRemote());
  EXPECT_EQ(f.ensemble->GetMidiLearn(), 0);
  ASSERT_TRUE(History().canUndo());
  EXPECT_EQ(History().getUndoName(), TStr("MIDI Learn"));

  // The controller now moves the learner only.
  const float oldPos = old->mpCtrlParam->mPos;
  Cc(74, 127);
  EXPECT_EQ(learner->mpCtrlParam->mPos, 1.0f);
  EXPECT_EQ(old->mpCtrlParam->mPos, oldPos);

  // Undo gives the controller back to the fader that had it; redo takes it again.
  History().undo();
  EXPECT_FALSE(learner->IsRemote());
  EXPECT_TRUE(old->IsRemote());
  EXPECT_EQ(old->GetCtrlNumberX(), 74);
  Cc(74, 0);
  EXPECT_EQ(old->mpCtrlParam->mPos, 0.0f);
  EXPECT_EQ(learner->mpCtrlParam->mPos, 1.0f);
  History().redo();
  EXPECT_TRUE(learner->IsRemote());
  EXPECT_FALSE(old->IsRemote());
  Cc(74, 64);
  EXPECT_LT(learner->mpCtrlParam->mPos, 1.0f);
  EXPECT_EQ(old->mpCtrlParam->mPos, 0.0f);
}

TEST_F(MidiLearn, NothingSelectedLearnsNothingAndLearnStaysOn) {
  TSModul* fader = Fader();
  f.engine->UpdateAfterChange(f.root);
  f.ensemble->SetMidiLearn(1);
  Cc(74, 10);
  Cc(74, 20);
  f.ensemble->GetMidiDispatch().RunPendingGuiWork();
  EXPECT_FALSE(fader->IsRemote());
  EXPECT_EQ(f.ensemble->GetMidiLearn(), 1);
  EXPECT_FALSE(History().canUndo());
  // Selected now, the next pair teaches.
  fader->Select();
  Cc(74, 30);
  f.ensemble->GetMidiDispatch().RunPendingGuiWork();
  EXPECT_TRUE(fader->IsRemote());
  EXPECT_EQ(f.ensemble->GetMidiLearn(), 0);
}

}  // namespace
