// The kept demo prepared for snapshot recalls inside a block: its instrument recalls by MIDI
// program change, slot 0 ("Dark") and slot 2 ("Bright") hold two Cutoff positions, and a
// Snapshot module whose Snp and Recall inputs both follow controller 20 recalls slot 0 when the
// controller reaches 127.
#pragma once

#include <gtest/gtest.h>

#include <tuple>

#include "control/TCtrlParam.h"
#include "control/CtrlValuePath.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace apptest {

struct DemoRecalls {
  static constexpr int32_t kModuleSlot = 0;    // recalled by the Snapshot module
  static constexpr int32_t kProgramSlot = 2;   // recalled by program change 2
  static constexpr uint8_t kController = 20;
  static constexpr float kModulePosition = 0.2f;
  static constexpr float kProgramPosition = 0.8f;
  static constexpr float kStartPosition = 0.5f;

  TSModul* instrument = nullptr;
  TSModul* cutoff = nullptr;
  TSModul* snapshot = nullptr;

  TInstr& Instr() const { return *instrument->mpInstr; }
  float Cutoff() const { return cutoff->mpCtrlParam->mPos; }
};

inline TSModul* DemoChild(TSModul* parent, int32_t type, const char* name = nullptr) {
  for (int32_t i = 0; parent != nullptr && i < parent->mNumChildren; ++i) {
    TSModul* m = parent->mppChild[i];
    if (m->mType == type && (name == nullptr || m->mName == TStr(name))) return m;
  }
  return nullptr;
}

inline TSModul* NewDemoChild(TSModul* parent, int32_t type) {
  TSModul* m = parent->CreateChild(type, 1, nullptr);
  EXPECT_NE(m, nullptr) << type;
  if (m != nullptr) {
    EXPECT_GE(parent->InsertChild(m), 0);
  }
  return m;
}

// Prepares the loaded demo; rebuild builds the engine after the structure changed (the
// positions are then set through the value path).
template <typename Rebuild>
DemoRecalls PrepareDemoRecalls(TEnsemble& ensemble, Rebuild rebuild) {
  DemoRecalls d;
  d.instrument = DemoChild(ensemble.GetRootModule(), kTypeInstrument);
  EXPECT_NE(d.instrument, nullptr);
  if (d.instrument == nullptr) return d;
  d.cutoff = DemoChild(d.instrument, kCtrlFader, "Cutoff");
  EXPECT_NE(d.cutoff, nullptr);
  TSModul* controller = NewDemoChild(d.instrument, kCtrlMidiController);
  d.snapshot = NewDemoChild(d.instrument, kCtrlSnapshot);
  if (d.cutoff == nullptr || controller == nullptr || d.snapshot == nullptr) return d;
  controller->mpCtrlParam->mMidiNumber = DemoRecalls::kController;
  controller->mpCtrlParam->SetFrom(0.0f);
  controller->mpCtrlParam->SetTo(1.0f);
  constexpr int32_t kSnp = 0, kRecall = 2;
  EXPECT_EQ(d.snapshot->mppInPort[kSnp]->Connect(controller->mppOutPort[0]), 0);
  EXPECT_EQ(d.snapshot->mppInPort[kRecall]->Connect(controller->mppOutPort[0]), 0);
  TInstr& instr = d.Instr();
  instr.SetRecallByMidi(1);
  rebuild();
  for (const auto& [slot, position, name] : {std::tuple{DemoRecalls::kModuleSlot, DemoRecalls::kModulePosition, "Dark"},
                                             std::tuple{DemoRecalls::kProgramSlot, DemoRecalls::kProgramPosition, "Bright"}}) {
    SetValueAndSend(d.cutoff->mpMem, position, kDispatchAll, false);
    EXPECT_EQ(instr.StoreSnapshot(slot, TStr(name), false, 0), slot);
    EXPECT_TRUE(instr.RenameSnapshot(slot, TStr(name)));
  }
  SetValueAndSend(d.cutoff->mpMem, DemoRecalls::kStartPosition, kDispatchAll, false);
  instr.SetCurrentSnapshot(1);
  return d;
}

}  // namespace apptest
