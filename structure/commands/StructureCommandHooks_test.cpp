// Voice Spreaders inserted through the module commands with the view's insert position kept, free
// growing inputs removed through the port-block command, and the port rebuild.
#include "structure/commands/StructureCommandHooks.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "structure/PortBinding.h"
#include "structure/TInstr.h"
#include "structure/commands/CommandTestSupport.h"
#include "structure/commands/ViewHooks.h"

namespace {

using namespace commands_test;

// Structure views that know item positions and one insert position per parent.
struct FakeViews : IStructureViewHooks {
  // Keyed by parent; a parent without an entry makes GetInsertPosition return false, as for a
  // module without view data.
  std::map<TSModul*, TPoint> insertAt;
  std::map<TSModul*, TPoint> moduleAt;
  std::map<TOutPort*, TPoint> outputAt;
  struct Created {
    TSModul* module;
    TPoint insertPosition;  // the parent's insert position when the views were made
  };
  std::vector<Created> created;

  bool GetInsertPosition(TSModul* parent, TPoint& p) override {
    auto it = insertAt.find(parent);
    if (it == insertAt.end()) return false;
    p = it->second;
    return true;
  }
  // Assigning through the index adds an entry for a parent that had none, so a later
  // GetInsertPosition for it succeeds.
  void SetInsertPosition(TSModul* parent, const TPoint& p) override { insertAt[parent] = p; }
  bool GetModuleItemPosition(TSModul* m, TPoint& p) override {
    auto it = moduleAt.find(m);
    if (it == moduleAt.end()) return false;
    p = it->second;
    return true;
  }
  bool GetOutputItemPosition(TOutPort* o, TPoint& p) override {
    auto it = outputAt.find(o);
    if (it == outputAt.end()) return false;
    p = it->second;
    return true;
  }
  void CreateViews(TSModul* m, int32_t, int32_t) override {
    TPoint at;
    // The position is sampled here, while the views are being made, because the insertion puts the
    // old position back before it returns and a later read would only see that one.
    GetInsertPosition(m->mpParent, at);
    created.push_back({m, at});
  }
};

class CommandHooks : public EnsembleFixture, public testing::Test {
 protected:
  void SetUp() override {
    // Installed again for each test because TearDown clears both hooks.
    InstallStructureCommandHooks();
    SetStructureViewHooks(&views);
    instr = Add(Root(), kTypeInstrument);
    instr->mpInstr->SetVoiceCounts(4, 1, 1);
    // A recognisable starting position; the tests compare against (8, 8) to see that the temporary
    // position was undone.
    views.insertAt[instr] = TPoint(8, 8);
  }
  void TearDown() override {
    // The hooks are global and views is a member of this fixture, so they must be cleared before
    // the fixture is destroyed, or the next test would call into a dead object.
    SetSpreaderInsertHook(nullptr);
    SetPortGroupRemoveHook(nullptr);
    SetStructureViewHooks(nullptr);
  }
  FakeViews views;
  TSModul* instr = nullptr;
};

TEST_F(CommandHooks, SpreaderGoesInThroughTheCommandsNextToItsSource) {
  struct Case {
    const char* name;
    bool outputItem;
    TPoint expected;
  };
  // The output's position is relative to its module, so the first case adds both: x = 100 + 30 +
  // 16 = 146, y = 50 + 10 = 60. Without an output item only the module's position counts: x = 100
  // + 36 = 136, y = 50.
  const Case cases[] = {
      {"beside the output's item", true, TPoint(100 + 30 + 16, 50 + 10)},
      {"beside the module's item", false, TPoint(100 + 36, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's views live through both cases, so the first case's record has to go for the
    // size check below to hold.
    views.created.clear();
    TSModul* src = Add(instr, kInvert);
    // With a module in between, "right after the source" and "right before the target" are
    // different indices, so the index check can tell them apart.
    Add(instr, kInvert);  // a module between the source and its target
    TSModul* dst = Add(instr, kInvert);
    Wire(src, 0, dst, 0);
    TOutPort* out = src->mppOutPort[0];
    views.moduleAt[src] = TPoint(100, 50);
    if (c.outputItem) views.outputAt[out] = TPoint(30, 10);

    TSModul* spreader = out->InsertVoiceSpreader(dst->mppInPort[0]);
    ASSERT_NE(spreader, nullptr);
    EXPECT_TRUE(spreader->IsVoiceSpreader());
    EXPECT_EQ(instr->IndexOfChild(spreader), instr->IndexOfChild(src) + 1);
    EXPECT_EQ(spreader->mppInPort[0]->GetSource(), out);
    EXPECT_EQ(dst->mppInPort[0]->GetSource(), spreader->mppOutPort[0]);
    ASSERT_EQ(views.created.size(), 1u);
    EXPECT_EQ(views.created[0].module, spreader);
    EXPECT_EQ(views.created[0].insertPosition.mX, c.expected.mX);
    EXPECT_EQ(views.created[0].insertPosition.mY, c.expected.mY);
    // The view's own insert position is back, and no undo step was recorded.
    EXPECT_EQ(views.insertAt[instr].mX, 8);
    EXPECT_EQ(views.insertAt[instr].mY, 8);
    EXPECT_FALSE(History().canUndo());
  }
}

TEST_F(CommandHooks, ASpreaderThatFindsNoRoomIsDisposedOf) {
  while (instr->mNumChildren < kMaxChildren) ASSERT_NE(Add(instr, kInvert), nullptr);
  // The loop has filled the instrument up to kMaxChildren, so there is no room for the spreader's
  // own entry.
  TSModul* src = instr->mppChild[0];
  TSModul* dst = instr->mppChild[1];
  Wire(src, 0, dst, 0);
  EXPECT_EQ(src->mppOutPort[0]->InsertVoiceSpreader(dst->mppInPort[0]), nullptr);
  // The failed insertion must leave the direct wire from source to target in place.
  EXPECT_EQ(dst->mppInPort[0]->GetSource(), src->mppOutPort[0]);
  EXPECT_EQ(views.insertAt[instr].mX, 8);
  ensemble->ReleaseOwnerObjectReleases();
}

TEST_F(CommandHooks, ASpreaderWithoutSourceTakesTheFreedGrowingInputAway) {
  TSModul* adder = Add(instr, kAdder);
  const int32_t inputs = adder->mNumInPorts;
  RunCommandDirect(PortBlockCreateCommand::ForNewGroup(adder, 0));
  ASSERT_GT(adder->mNumInPorts, inputs);
  TSModul* spreader = Add(instr, kTypeVoiceSpreader);
  ASSERT_NE(spreader, nullptr);
  // The last input belongs to the group just added, and the spreader's own input stays unwired.
  // Removing the spreader therefore frees this input and has no source to reconnect it to.
  Wire(spreader, 0, adder, adder->mNumInPorts - 1);

  spreader->mppOutPort[0]->RemoveVoiceSpreader();
  EXPECT_EQ(spreader->mppOutPort[0]->GetNumConnections(), 0);
  EXPECT_EQ(adder->mNumInPorts, inputs);
  EXPECT_TRUE(spreader->IsInactive());
  EXPECT_FALSE(History().canUndo());
}

TEST_F(CommandHooks, OnlyAFreeGroupAboveTheMinimumIsRemoved) {
  TSModul* adder = Add(instr, kAdder);
  TSModul* src = Add(instr, kInvert);
  const int32_t inputs = adder->mNumInPorts;
  // At its minimum the module keeps its group.
  EXPECT_FALSE(adder->RemoveFreeGrowingInput(adder->mppInPort[inputs - 1]));
  RunCommandDirect(PortBlockCreateCommand::ForNewGroup(adder, 0));
  const int32_t grown = adder->mNumInPorts;
  // Wiring the last input leaves the first one free, so one module offers both a refused and an
  // accepted removal.
  Wire(src, 0, adder, grown - 1);
  EXPECT_FALSE(adder->RemoveFreeGrowingInput(adder->mppInPort[grown - 1]));  // wired
  EXPECT_FALSE(adder->RemoveFreeGrowingInput(src->mppInPort[0]));            // not its input
  EXPECT_FALSE(adder->RemoveFreeGrowingInput(nullptr));
  EXPECT_TRUE(adder->RemoveFreeGrowingInput(adder->mppInPort[0]));  // the first group is free
  EXPECT_EQ(adder->mNumInPorts, inputs);
  // Removing the first group moves the wired input down from index grown - 1 to inputs - 1, and
  // its wire has to move with it.
  EXPECT_EQ(adder->mppInPort[inputs - 1]->GetSource(), src->mppOutPort[0]);
}

TEST_F(CommandHooks, RebuildPortsGivesEveryPortWhatTheDefinitionSays) {
  TSModul* adder = Add(instr, kAdder);
  RunCommandDirect(PortBlockCreateCommand::ForNewGroup(adder, 0));
  TInPort* in = adder->mppInPort[adder->mNumInPorts - 1];
  const int32_t id = in->mRoutineId;
  // Any value that differs from the definition's will do; the rebuild has to notice the difference
  // and put the id back.
  in->mRoutineId = id + 777;
  in->mFlags &= ~kInNeedsUpdate;
  TInPort* untouched = adder->mppInPort[0];
  // Cleared beforehand, so that a flag found set after the rebuild can only come from the rebuild.
  untouched->mFlags &= ~kInNeedsUpdate;

  adder->RebuildPorts();
  EXPECT_EQ(in->mRoutineId, id);
  EXPECT_NE(in->mFlags & kInNeedsUpdate, 0u);
  EXPECT_EQ(untouched->mFlags & kInNeedsUpdate, 0u);  // an unchanged input is left alone
}

}  // namespace
