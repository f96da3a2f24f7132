// Test helpers of the snapshot code: a control moved through the value path, an instrument with a
// Fader and an XY control whose slots a test fills directly, and its reset.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "control/ControlTestSupport.h"
#include "control/CtrlValuePath.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "platform/MessageBox.h"
#include "structure/TInstr.h"
#include "structure/TSnapBank.h"

namespace control_test {

// Positions a control through the value path (XY and Multi Picture: y for the second axis).
inline void Move(TSModul* m, float x, float y = -1.0f) {
  SetValueAndSend(m->mpMem, x, kDispatchAll, false);
  if (y >= 0.0f) SetValueAndSendY(m->mpMem, y, kDispatchAll);
}

using enginetest::AddInstrument;
using enginetest::EngineFixture;

struct SnapshotFixture : testing::Test {
  control_test::InstalledControl installed{true};
  platform::RecordingMessageBoxSink boxes;
  platform::ScopedMessageBoxSink boxScope{&boxes};
  EngineFixture f;
  TSModul* im = AddInstrument(f.root, 1);
  TInstr* instr = im->mpInstr;
  TSModul* fader = Control(kCtrlFader, im);
  TSModul* xy = Control(kCtrlXY, im);

  SnapshotFixture() { Build(); }

  CommandHistory& History() { return *GetCommandHistory(f.ensemble.get()); }
  TSModul* Control(int32_t type, TSModul* parent) {
    TSModul* m = TSModul::CreateByType(parent, type, 0);
    parent->InsertChildModule(m);
    return m;
  }
  void Build() { f.engine->UpdateAfterChange(f.root); }
  // Back to one empty bank, without history.
  void EnsembleReset() {
    for (int32_t b = 1; b < TInstr::kBanks; ++b) instr->TakeBank(b);
    instr->SelectBank(0, false);
    TSnapBank* b = instr->GetBank(0);
    b->mUsed.fill(0);
    for (TCtrlParam* p : {fader->mpCtrlParam, xy->mpCtrlParam, xy->mpCtrlParam2})
      std::fill_n(p->mppBank[0], TCtrlParam::kBankSlots, TCtrlParam::kNoValue);
    instr->mStoreMode = TInstr::kStoreAsRequested;
    History().clear();
  }

  // Fills slots of a bank without undo: slot i holds the name "S<i>" and the value i / 1000
  // (XY: x and y apart), bank b adding b / 10.
  void Fill(int32_t bank, const std::vector<int32_t>& slots) {
    TSnapBank* b = instr->GetBank(bank);
    ASSERT_NE(b, nullptr);
    for (int32_t s : slots) {
      b->mUsed[s] = 1;
      b->mSnapName[s] = TStr::Formatted("S%d", static_cast<int>(s + 100 * bank));
      b->mNoteShift[s] = s;
      const float v = static_cast<float>(s) / 1000.0f + static_cast<float>(bank) / 10.0f;
      fader->mpCtrlParam->mppBank[bank][s] = v;
      xy->mpCtrlParam->mppBank[bank][s] = v;
      xy->mpCtrlParam2->mppBank[bank][s] = 1.0f - v;
    }
  }
  void FillFull(int32_t bank) {
    std::vector<int32_t> all;
    for (int32_t s = 0; s < TSnapBank::kUserSlots; ++s) all.push_back(s);
    Fill(bank, all);
  }
};

}  // namespace control_test
