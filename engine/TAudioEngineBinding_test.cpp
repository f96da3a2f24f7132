// Tests of the engine's binding host: event fan-out entries made and removed by the passes, growth.
#include "engine/TAudioEngineBinding.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <vector>

#include "engine/EngineTestSupport.h"
#include "engine/EventRoutines.h"

using namespace enginetest;

namespace {

// Checks the binding host through a real engine: modules are wired in a fixture, a rebuild binds
// them, and the resulting fan-out lists and links are compared with what the wiring calls for.
// CountingRoutine stands in for an event handler, and its calls add up in gCalls, which a test
// must reset before the step it measures. The last test instead watches the processor's
// floating-point control bits around ProcessBlock.
int gCalls = 0;
void CountingRoutine(TModulMem*, int32_t, uint32_t) { ++gCalls; }

bool HasPair(const TModulMem* src, int32_t list, EventRoutine r, const TModulMem* dst) {
  for (int32_t i = 0; i < src->mpNumDest[list]; ++i)
    if (src->mppHandler[list][i] == r && src->mppDest[list][i] == dst) return true;
  return false;
}

TEST(EngineBinding, EventInputsEnterAndLeaveTheSourceFanOut) {
  EngineFixture f;
  // Registered ahead of the rebuild, because the rebuild is what resolves the input's routine and
  // enters it in the Constant's list.
  ASSERT_TRUE(RegisterSingleVoiceEventRoutine(10000, &CountingRoutine));
  TSModul* k = porttest::Add(f.root, porttest::kConstant);
  TSModul* add = AddAudio(f.root, 110, 1);
  add->mSignalMode = kSignalEvent;
  GetModuleDefinition(110)->SetSignalMode(add, false);
  ASSERT_TRUE(Connect(k, 0, add, 0));
  f.engine->UpdateAfterChange(f.root);
  ASSERT_NE(k->mpMem, nullptr);
  ASSERT_EQ(k->mpMem->mNumFanOut, 1);
  EXPECT_EQ(k->mpMem->mpNumDest[0], 1);
  EXPECT_TRUE(HasPair(k->mpMem, 0, &CountingRoutine, add->mpMem));
  EXPECT_EQ(add->mppInPort[0]->mpEventRoutine, &CountingRoutine);
  // Unwired, the input leaves the fan-out and its routine gets 0 once per voice.
  gCalls = 0;
  add->mppInPort[0]->Disconnect(k->mppOutPort[0]);
  f.engine->UpdateAfterChange(f.root);
  EXPECT_EQ(k->mpMem->mpNumDest[0], 0);
  // The Adder has one voice, hence one call; the reset just before unwiring keeps earlier sends
  // out of the count.
  EXPECT_EQ(gCalls, 1);
}

TEST(EngineBinding, FanOutListsGrowPastTheirFirstCapacity) {
  EngineFixture f;
  TSModul* k = porttest::Add(f.root, porttest::kConstant);
  f.engine->UpdateAfterChange(f.root);
  ASSERT_NE(k->mpMem, nullptr);
  // Sized once, so the addresses stored in the list stay valid. Lists grow by 40, so 45 pairs do
  // not fit the first 40 and the capacity ends at 80.
  std::vector<TModulMem> targets(45);
  for (TModulMem& t : targets) ASSERT_TRUE(k->mppOutPort[0]->AddEventTarget(&CountingRoutine, &t));
  EXPECT_FALSE(k->mppOutPort[0]->AddEventTarget(&CountingRoutine, &targets[3]));  // no pair twice
  EXPECT_EQ(k->mpMem->mpNumDest[0], 45);
  EXPECT_EQ(k->mpMem->mFanOutCap, 80);
  for (const TModulMem& t : targets) EXPECT_TRUE(HasPair(k->mpMem, 0, &CountingRoutine, &t));
  GetPortBindingHost().RemoveEventDestinationTree(f.root, &CountingRoutine, &targets[0]);
  EXPECT_EQ(k->mpMem->mpNumDest[0], 44);
  EXPECT_EQ(k->mpMem->mppDest[0][0], &targets[1]);  // order kept, gap closed
}

TEST(EngineBinding, SongPositionAndCellLinks) {
  EngineFixture f;
  TSModul* t = AddAudio(f.root, 345);
  f.engine->UpdateAfterChange(f.root);
  IPortBindingHost& h = GetPortBindingHost();
  EXPECT_EQ(h.GetSongPositionValue(t), f.engine->GetSongPositionAddress());
  EXPECT_EQ(h.GetCellLink(t->mpMem, 1), &t->mpMem->Cell(1));
  EXPECT_EQ(h.GetCellLink(t->mpMem, 2), nullptr);
  EXPECT_EQ(h.GetCellLink(t->mpMem, -1), nullptr);
  EXPECT_EQ(h.GetInputLink(t->mpMem, 0), ZeroLink());
  h.SetInputLink(t->mpMem, 5, &t->mpMem->Cell(0));  // outside the links: ignored
  EXPECT_EQ(h.GetZeroCell(), ZeroLink());
}

// Hooks that note the flush-to-zero and denormals-are-zero bits the block runs under.
struct ControlWordHooks : IEngineHooks {
  // All bits set is a value the 0x8040 mask can never yield, so a block that skipped the hook
  // would fail the comparison.
  unsigned seen = 0xFFFFFFFFu;
  int32_t Frame(TAudioEngine&, int32_t) override {
    seen = _mm_getcsr() & 0x8040u;
    return kNoFrameWork;
  }
};

TEST(EngineBlock, VectorKernelsSetFlushToZeroOnlyForTheBlock) {
  EngineFixture f;
  ControlWordHooks h;
  f.engine->SetHooks(&h);
  const unsigned saved = _mm_getcsr();
  // Both starting states matter: from 0 the block must clear the bit it set, while from 0x8000 a
  // plain clear at the end would lose the caller's own setting.
  for (unsigned caller : {0u, 0x8000u}) {
    SCOPED_TRACE(testing::Message() << "caller's flush-to-zero bit " << caller);
    _mm_setcsr((saved & ~0x8040u) | caller);
    f.engine->ProcessBlock(nullptr, nullptr, 0, 0, 4);
    EXPECT_EQ(h.seen, caller);  // vector kernels off: nothing set
    EXPECT_EQ(_mm_getcsr() & 0x8040u, caller);
    SetVectorKernelsEnabled(true);
    f.engine->ProcessBlock(nullptr, nullptr, 0, 0, 4);
    EXPECT_EQ(h.seen, 0x8000u);  // flush-to-zero, never denormals-are-zero
    EXPECT_EQ(_mm_getcsr() & 0x8040u, caller);  // the caller's bit again after the block
    f.engine->SetLoadMeasurement(true);
    f.engine->ProcessBlock(nullptr, nullptr, 0, 0, 4);
    // Only the state after the block is checked here, since a measured block does not call Frame
    // and seen keeps its earlier value.
    EXPECT_EQ(_mm_getcsr() & 0x8040u, caller);  // a measuring block too
    f.engine->SetLoadMeasurement(false);
    // The next pass expects to start with vector kernels off.
    SetVectorKernelsEnabled(false);
  }
  // The hooks object is destroyed before the fixture, so the engine must let go of it first.
  f.engine->SetHooks(nullptr);
  _mm_setcsr(saved);
}

}  // namespace
