// Tests of staging: what a rebuild writes to live memories stays out of them until the set is
// applied, and everything the set replaces or never applied is freed.
#include "engine/Staging.h"

#include <gtest/gtest.h>

#include "engine/TAudioEngineBinding.h"
#include "engine/TModulMem.h"

namespace {

void RoutineA(TModulMem*, int32_t, uint32_t) {}
void RoutineB(TModulMem*, int32_t, uint32_t) {}

// Ownerless records belong to no engine, like the set made without one, so the set takes their
// edits while it is open.
struct Memory {
  TModulMem* m;
  Memory(int32_t voices, int32_t links, int32_t cells, int32_t lists) : m(CreateMemoryRecord(nullptr, voices)) {
    CellCounts counts;
    counts.numIn = links;
    counts.numOut = cells;
    counts.numFanOut = lists;
    EXPECT_TRUE(AllocValueArrays(m, counts, 1));
  }
  ~Memory() { FreeModulMem(m); }
};

class Staging : public testing::Test {
 protected:
  void SetUp() override { InstallEngineBindingHost(); }
};

struct OpenStage {
  StagedChanges set{nullptr};
  OpenStage() { SetOpenStage(&set); }
  ~OpenStage() { SetOpenStage(nullptr); }
};

TEST_F(Staging, FanOutEditsAndLinksWaitForTheApply) {
  Memory src(1, 0, 1, 2), dst(1, 2, 1, 0), other(1, 0, 1, 0);
  static TModulMem targets[kFanOutGrowth + 5] = {};
  ASSERT_TRUE(AddFanOut(src.m, 0, &RoutineA, dst.m));
  IPortBindingHost& h = GetPortBindingHost();
  float* const liveLists = reinterpret_cast<float*>(src.m->mppDest[0]);
  {
    OpenStage stage;
    h.AppendFanOutPair(src.m, 1, &RoutineB, other.m);
    h.RemoveFanOutPairAll(src.m, &RoutineA, dst.m);
    // Filling a list past its capacity grows the shadow, not the live lists.
    for (int32_t i = 0; i < kFanOutGrowth + 5; ++i) h.AppendFanOutPair(src.m, 0, &RoutineA, &targets[i]);
    h.SetInputLink(dst.m, 1, &src.m->Cell(0));
    // The build sees the staged state, the audio thread the live one.
    EXPECT_EQ(h.GetFanOutSize(src.m, 0), kFanOutGrowth + 5);
    EXPECT_TRUE(h.HasFanOutPair(src.m, 1, &RoutineB, other.m));
    EXPECT_EQ(h.GetInputLink(dst.m, 1), &src.m->Cell(0));
    EXPECT_EQ(src.m->mpNumDest[0], 1);
    EXPECT_EQ(src.m->mpNumDest[1], 0);
    EXPECT_EQ(reinterpret_cast<float*>(src.m->mppDest[0]), liveLists);
    EXPECT_EQ(dst.m->mppIn[1], kZeroArray);
    // Nothing to remove: no shadow is made for the record.
    h.RemoveFanOutPairAll(dst.m, &RoutineA, src.m);
    EXPECT_EQ(stage.set.GetShadowCount(), 1);
    EXPECT_EQ(stage.set.GetLinkCount(), 1);

    stage.set.Apply();
    EXPECT_EQ(src.m->mpNumDest[0], kFanOutGrowth + 5);
    EXPECT_EQ(src.m->mFanOutCap, 2 * kFanOutGrowth);
    EXPECT_EQ(src.m->mppDest[1][0], other.m);
    EXPECT_EQ(dst.m->mppIn[1], &src.m->Cell(0));
    stage.set.Release();
    EXPECT_EQ(src.m->mpFanShadow, nullptr);
  }
}

TEST_F(Staging, ExchangeTakesTheShadowAndLoggedLinksOfItsRecord) {
  Memory live(3, 2, 2, 1), reader(1, 1, 1, 0);
  live.m->SetCellValue(1, 2, 7.0f);
  IPortBindingHost& h = GetPortBindingHost();
  OpenStage stage;
  h.AppendFanOutPair(live.m, 0, &RoutineA, reader.m);
  h.SetInputLink(live.m, 0, &reader.m->Cell(0));
  // A first payload of the same voice layout keeps the logged link; a second one, of a new
  // layout, binds from the zero block. Both take over the staged lists.
  struct Case {
    int32_t voices;
    const float* link;
  };
  for (const Case& k : {Case{3, &reader.m->Cell(0)}, Case{6, kZeroArray}}) {
    TModulMem* payload = CreateMemoryRecord(nullptr, k.voices);
    CellCounts counts;
    counts.numIn = 2;
    counts.numOut = 2;
    counts.numFanOut = 1;
    ASSERT_TRUE(AllocValueArrays(payload, counts, 1));
    ASSERT_TRUE(stage.set.StageExchange(live.m, payload, 110));
    EXPECT_EQ(live.m->mpPending, payload);
    EXPECT_EQ(h.GetInputLink(live.m, 0), k.link) << k.voices;
  }
  EXPECT_EQ(stage.set.GetExchangeCount(), 1);
  EXPECT_EQ(stage.set.GetShadowCount(), 0);
  // The build answers from the payload; the live record keeps its layout until the apply.
  EXPECT_EQ(h.GetNumVoices(live.m), 6);
  EXPECT_TRUE(h.HasFanOutPair(live.m, 0, &RoutineA, reader.m));
  EXPECT_EQ(live.m->mNumVoices, 3);
  EXPECT_EQ(live.m->mppIn[0], kZeroArray);
  EXPECT_EQ(live.m->mpNumDest[0], 0);

  stage.set.Apply();
  EXPECT_EQ(live.m->mNumVoices, 6);
  EXPECT_EQ(live.m->GetCellValue(1, 2), 7.0f);
  EXPECT_EQ(live.m->mppDest[0][0], reader.m);
  stage.set.Release();
  EXPECT_EQ(live.m->mpPending, nullptr);
}

TEST_F(Staging, ASetNeverAppliedFreesWhatItHolds) {
  Memory live(1, 1, 1, 1), other(1, 0, 1, 0);
  {
    OpenStage stage;
    GetPortBindingHost().AppendFanOutPair(live.m, 0, &RoutineA, other.m);
    TModulMem* payload = CreateMemoryRecord(nullptr, 4);
    ASSERT_TRUE(AllocValueArrays(payload, CellCounts{1, 1, 1}, 1));
    ASSERT_TRUE(stage.set.StageExchange(other.m, payload, 110));
  }
  // The leak checker sees the payload and the shadow freed; the records are as they were.
  EXPECT_EQ(live.m->mpFanShadow, nullptr);
  EXPECT_EQ(live.m->mpNumDest[0], 0);
  EXPECT_EQ(other.m->mpPending, nullptr);
  EXPECT_EQ(other.m->mNumVoices, 1);
}

}  // namespace
