// A Selector laid out anew while audio runs: after its inputs shrink from 16 to 2 with input 15
// selected, and after its law changes from none to sine, values at every input read and write
// only the new block (the sanitizer build checks), and the next position selects normally.
#include <gtest/gtest.h>

#include <bit>
#include <mutex>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "engine/FanOut.h"
#include "kernels/bodies/SwitchCells.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/scalar/MultiInputKernels.h"
#include "structure/ModuleTree.h"

using namespace enginetest;

namespace {

using Hc = kernels::HardManyOneCells;
using Sc = kernels::SelectorCells;

// The handlers and kernels as the program registers them, then the recorder on routine 10000.
struct StartedUp {
  StartedUp() {
    InstallAudioEngine();
    events::RegisterEventHandlers();
    scalar::RegisterScalarKernels();
  }
};

struct SelectorRelayout : testing::Test {
  StartedUp started;
  EngineFixture f;
  EventRecorder recorder;
  TSModul* sel = nullptr;
  TSModul* target = nullptr;
  std::vector<TSModul*> sources;  // event Adders, one on each Selector input

  // Gives the Selector `inputs` ports ("Pos" included) wired from the first sources.
  void Wire(int32_t inputs) {
    for (int32_t i = 0; i < sel->mNumInPorts; ++i) sel->mppInPort[i]->DisconnectAll();
    for (int32_t i = 0; i < sel->mNumOutPorts; ++i) sel->mppOutPort[i]->DisconnectAll();
    moduletree::SetPorts(sel, inputs, 1);
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(154);
    for (int32_t i = 0; i < inputs; ++i) sel->mppInPort[i]->InitFromDefinition(&d->inPorts->entries[i == 0 ? 0 : 1]);
    sel->mppOutPort[0]->InitFromDefinition(&d->outPorts->entries[0]);
    GetModuleDefinition(154)->SetSignalMode(sel, false);
    for (int32_t i = 0; i < inputs; ++i) ASSERT_TRUE(Connect(sources[static_cast<size_t>(i)], 0, sel, i));
    ASSERT_TRUE(Connect(sel, 0, target, 0));
  }
  // A value from source i, through the engine's fan-out, under the bridge lock.
  void Send(int32_t i, float v) {
    std::lock_guard<std::mutex> lock(f.engine->GetBridgeLock());
    events::SendEventBits(sources[static_cast<size_t>(i)]->mpMem, 0, 0, std::bit_cast<uint32_t>(v));
  }
  int32_t Int(int32_t k) { return std::bit_cast<int32_t>(sel->mpMem->GetCellValue(k, 0)); }
  // The values that reached the target since the last call.
  std::vector<float> Out() {
    std::vector<float> v;
    for (const Received& r : EventRecorder::At(target->mpMem)) v.push_back(r.value);
    EventRecorder::Log().clear();
    return v;
  }
};

TEST_F(SelectorRelayout, CarriedSelectionsStartAtZeroAndNothingLeavesTheBlock) {
  sel = AddModule(f.root, 154, false, 17);
  sel->SetModeBits(3, false);  // law none
  target = AddModule(f.root, 110, false, 1);
  for (int32_t i = 0; i < 17; ++i) sources.push_back(AddModule(f.root, 110, false, 1));
  Wire(17);
  f.engine->UpdateAfterChange(f.root);
  ASSERT_EQ(sel->mpMem->mNumOut, 16 + 2);

  AudioThread audio(*f.engine);
  Out();
  Send(16, 0.5f);   // In 15
  Send(0, 15.0f);   // Pos: input 15
  EXPECT_EQ(Int(Hc::kSel), 15);
  EXPECT_EQ(Out(), (std::vector<float>{0.5f}));

  // 16 inputs to 2, while audio runs.
  Wire(3);
  f.engine->UpdateAfterChange(f.root);
  audio.WaitBlocks(3);
  ASSERT_EQ(sel->mpMem->mNumOut, 2 + 2);
  EXPECT_EQ(Int(Hc::kSel), 0);
  Out();
  Send(1, 1.0f);  // In 0, selected: passes
  Send(2, 2.0f);  // In 1: stored only
  EXPECT_EQ(Out(), (std::vector<float>{1.0f}));
  Send(0, 1.0f);
  EXPECT_EQ(Out(), (std::vector<float>{2.0f}));

  // Law none to sine: the selection cells would receive Sel and In 0's bits.
  sel->SetModeBits(1, true);
  audio.WaitBlocks(3);
  ASSERT_EQ(sel->mpMem->mNumOut, 2 + 5);
  EXPECT_EQ(Int(Sc::kSelA), 0);
  EXPECT_EQ(Int(Sc::kSelB), 0);
  Out();
  // Input 0 is in the pair (0, 0) and sends (with the weights carried by index); input 1 is not.
  for (int32_t i = 1; i <= 2; ++i) Send(i, 10.0f * i);
  EXPECT_EQ(Out().size(), 1u);
  Send(0, 0.5f);
  const std::vector<float> out = Out();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0], 0.6997594f * 30.0f);
  EXPECT_EQ(Int(Sc::kSelA), 0);
  EXPECT_EQ(Int(Sc::kSelB), 1);
}

}  // namespace
