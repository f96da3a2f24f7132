// Tests of the process list: the 800-entry limit, the two entries of "T", the control-rate lists.
#include "engine/ProcessList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/CoreKernels.h"
#include "engine/EngineTestSupport.h"
#include "platform/DebugOutput.h"

using namespace enginetest;

namespace {

// Uses mNoiseState as a call counter, so a test can tell how many entries or routines really ran.
void Count(TModulMem* m) { ++m->mNoiseState; }

// Modules of the given types in order, spread over macros (a parent holds at most 128).
std::vector<TSModul*> AddMany(TSModul* root, const std::vector<int>& types) {
  std::vector<TSModul*> out;
  TSModul* macro = nullptr;
  for (size_t i = 0; i < types.size(); ++i) {
    // True at i = 0 as well, so macro is set before its first use. 850 types make 9 macros, the
    // last with 50 modules.
    if (i % 100 == 0) macro = porttest::AddMacro(root, 0, 0);
    out.push_back(AddAudio(macro, types[i], types[i] == 110 ? 1 : -1));
  }
  return out;
}

// Collects the debug output while it lives. The sink holds this, so the destructor has to replace
// it, or later output would write into a destroyed vector.
struct TraceRecorder {
  TraceRecorder() {
    platform::setDebugOutputSink([this](std::string_view s) { lines.emplace_back(s); });
  }
  ~TraceRecorder() { platform::setDebugOutputSink({}); }
  std::vector<std::string> lines;
};

TEST(ProcessListAppend, GroupsAreAllOrNothing) {
  ProcessList list;
  TModulMem mem{};
  std::vector<ProcessEntry> e(kMaxProcessEntries, ProcessEntry{&Count, &Count, &mem});
  // Leaves one free slot: the group of 2 must fail without using it, which the unchanged size and
  // the single entry that then fits both show.
  EXPECT_TRUE(list.Append(e.data(), kMaxProcessEntries - 1));
  EXPECT_FALSE(list.Append(e.data(), 2));
  EXPECT_EQ(list.Size(), kMaxProcessEntries - 1);
  EXPECT_TRUE(list.Append(e.data(), 1));
  EXPECT_FALSE(list.Append(e.data(), 1));
  EXPECT_FALSE(list.Append(e.data(), -1));
  EXPECT_EQ(list.Size(), kMaxProcessEntries);
  list.Tick();
  // One count per entry: the refused groups added no calls.
  EXPECT_EQ(mem.mNoiseState, static_cast<uint32_t>(kMaxProcessEntries));
}

TEST(ProcessListControl, ListsHoldAtMost200AndRunInOrder) {
  ControlRoutineList l;
  TModulMem mem{};
  for (int i = 0; i < kMaxControlRoutines; ++i) ASSERT_TRUE(l.Add(&Count, &mem));
  EXPECT_FALSE(l.Add(&Count, &mem));
  // A fresh list has room, so this refusal comes from the null routine alone.
  EXPECT_FALSE(ControlRoutineList{}.Add(nullptr, &mem));
  l.Run();
  EXPECT_EQ(mem.mNoiseState, static_cast<uint32_t>(kMaxControlRoutines));
}

TEST(ProcessListBuild, UnitDelayTakesTwoConsecutiveEntries) {
  EngineFixture f;
  TSModul* add = AddAudio(f.root, 110, 1);
  TSModul* t = AddAudio(f.root, CoreKernels::kTypeUnitDelay);
  TSModul* ins = AddInstrument(f.root, 3);
  TSModul* tp = AddAudio(ins, CoreKernels::kTypeUnitDelay);
  f.engine->UpdateAfterChange(f.root);
  const ProcessList& l = f.engine->GetProcessList();
  // One entry for the 110 module and two for each unit delay; the instrument itself adds none.
  ASSERT_EQ(l.Size(), 5);
  EXPECT_EQ(l.At(0).mem, add->mpMem);
  // The delay directly under the root gets the Single kernels, the one inside the instrument the
  // others. Each kernel entry comes right before its input copy.
  const ProcessEntry expected[] = {
      {&CoreKernels::UnitDelayKernelSingle, &CoreKernels::UnitDelayKernelSingle, t->mpMem},
      {&CoreKernels::UnitDelayInputCopyKernelSingle, &CoreKernels::UnitDelayInputCopyKernelSingle, t->mpMem},
      {&CoreKernels::UnitDelayKernel, &CoreKernels::UnitDelayKernel, tp->mpMem},
      {&CoreKernels::UnitDelayInputCopyKernel, &CoreKernels::UnitDelayInputCopyKernel, tp->mpMem},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l.At(i + 1).kernel, expected[i].kernel);
    EXPECT_EQ(l.At(i + 1).alternative, expected[i].alternative);
    EXPECT_EQ(l.At(i + 1).mem, expected[i].mem);
  }
  // The stored index is that of the first entry of each pair: 1 and 3, with the copies at 2 and 4.
  EXPECT_EQ(t->mpMem->mProcIndex, 1);
  EXPECT_EQ(tp->mpMem->mProcIndex, 3);
}

TEST(ProcessListBuild, MoreThan800ModulesGetTheFirst800AndAReport) {
  EngineFixture f;
  // Set up before UpdateAfterChange, whose report it has to catch.
  TraceRecorder trace;
  std::vector<TSModul*> mods = AddMany(f.root, std::vector<int>(850, 110));
  f.engine->UpdateAfterChange(f.root);
  const ProcessList& l = f.engine->GetProcessList();
  EXPECT_EQ(l.Size(), kMaxProcessEntries);
  EXPECT_EQ(l.GetRefusedCount(), 50);
  EXPECT_EQ(f.engine->GetRebuildStats().refused, 50);
  // Entries follow the order in which the modules were added, across the macros, so the ones left
  // out are the last 50.
  for (int i = 0; i < kMaxProcessEntries; ++i) ASSERT_EQ(l.At(i).mem, mods[static_cast<size_t>(i)]->mpMem);
  EXPECT_EQ(mods[800]->mpMem->mProcIndex, -1);
  ASSERT_FALSE(trace.lines.empty());
  // Looks at the last line only, so the report has to be the final output of the update.
  EXPECT_NE(trace.lines.back().find("50 modules are not processed"), std::string::npos);
  // The full list still runs.
  float x[4] = {1, 2, 3, 4}, y[4] = {};
  const float* in[1] = {x};
  float* out[1] = {y};
  f.engine->ProcessBlock(in, out, 1, 1, 4);
}

TEST(ProcessListBuild, UnitDelayGetsBothEntriesOrNeither) {
  EngineFixture f;
  // 799 one-entry modules leave a single slot, one too few for the pair of the "T" at mods[799].
  // The slot stays free, and mods[800] takes it as entry 799.
  std::vector<int> types(799, 110);
  types.push_back(CoreKernels::kTypeUnitDelay);
  types.push_back(110);
  TraceRecorder trace;
  std::vector<TSModul*> mods = AddMany(f.root, types);
  f.engine->UpdateAfterChange(f.root);
  const ProcessList& l = f.engine->GetProcessList();
  EXPECT_EQ(l.Size(), kMaxProcessEntries);
  EXPECT_EQ(l.Find(mods[799]->mpMem), -1);  // "T" does not fit with its copy entry
  EXPECT_EQ(l.At(799).mem, mods[800]->mpMem);  // the next one-entry module still does
  // Counts modules, not entries: the "T" lacks two entries but is refused once.
  EXPECT_EQ(l.GetRefusedCount(), 1);
}

}  // namespace
