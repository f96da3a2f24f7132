// Tests of the structure commands: do/undo/redo round trips compared as tree dumps, wires and
// ids kept, rollback of failing groups, port blocks, views and moves, release and purge.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "structure/ModuleDefinition.h"
#include "structure/commands/CommandTestSupport.h"
#include "structure/commands/ViewHooks.h"

namespace {

using namespace commands_test;

// root: A Invert -> B Subtract.0; B -> E Adder.0; macro M holds C Invert -> D Invert; C -> E
// Adder (a wire that leaves the macro), A -> D.
class StructureTest : public ::testing::Test, public EnsembleFixture {
 public:
  // Also called directly by the round-trip test after TearDownTree, so it may rely on nothing but
  // an empty ensemble.
  void SetUp() override {
    A = Add(Root(), kInvert);
    B = Add(Root(), kSubtract);
    M = Add(Root(), kMacro);
    C = Add(M, kInvert);
    D = Add(M, kInvert);
    E = Add(Root(), kAdder);
    ASSERT_TRUE(A && B && M && C && D && E);
    ASSERT_EQ(A->mNumOutPorts, 1);
    ASSERT_EQ(B->mNumInPorts, 2);
    ASSERT_GE(E->mNumInPorts, 1);
    Wire(A, 0, B, 0);
    Wire(B, 0, E, 0);
    Wire(C, 0, D, 0);
    // An input holds one source, so this wire replaces the one from C made just above, and C's
    // output ends up unconnected.
    Wire(A, 0, D, 0 + 0);
    // Leaves an empty history, so that the tests can count steps from zero.
    History().clear();
  }
  // A fresh ensemble for the next case of a table.
  void TearDownTree() {
    // Destroys the old ensemble before the next one is built. The module pointers A to E dangle
    // from here until SetUp assigns them again.
    ensemble.reset();
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  // Plain pointers into the tree; the ensemble owns the modules.
  TSModul *A, *B, *M, *C, *D, *E;
};

TEST_F(StructureTest, FixtureWires) {
  EXPECT_EQ(B->mppInPort[0]->GetSource(), A->mppOutPort[0]);
  EXPECT_EQ(E->mppInPort[0]->GetSource(), B->mppOutPort[0]);
  // D's input was rewired from C to A.
  EXPECT_EQ(D->mppInPort[0]->GetSource(), A->mppOutPort[0]);
}

// One table row. Both functions take the fixture as an argument and read its module pointers when
// called, because the tree is rebuilt for each row and pointers captured earlier would be stale.
struct RoundTrip {
  const char* name;
  std::function<void(StructureTest&)> prepare;  // direct edits before the "before" dump
  std::function<void(StructureTest&)> run;      // executes the commands through the history
};

using Fn = std::function<void(StructureTest&)>;
const Fn kNothing = [](StructureTest&) {};

// Dumps the tree before and after the commands, then walks back and forth between the two states.
// Each row must produce exactly one history step, however many commands it runs.
TEST_F(StructureTest, DoUndoRedoRoundTrips) {
  const RoundTrip cases[] = {
      {"create below root", kNothing,
       [](StructureTest& t) { t.History().execute(new ModulCreateCommand(t.Root()->CreateChild(kInvert, 1, nullptr))); }},
      {"create inside macro", kNothing,
       [](StructureTest& t) { t.History().execute(new ModulCreateCommand(t.M->CreateChild(kSubtract, 1, nullptr))); }},
      {"delete module with wires in and out", kNothing,
       [](StructureTest& t) { t.History().execute(new ModulDeleteCommand(t.B)); }},
      {"delete first child", kNothing, [](StructureTest& t) { t.History().execute(new ModulDeleteCommand(t.A)); }},
      {"delete macro with children and a leaving wire", [](StructureTest& t) { Wire(t.C, 0, t.B, 1); },
       [](StructureTest& t) { t.History().execute(new ModulDeleteCommand(t.M)); }},
      {"delete inside macro", kNothing, [](StructureTest& t) { t.History().execute(new ModulDeleteCommand(t.C)); }},
      {"dequeue", kNothing, [](StructureTest& t) { t.History().execute(new ModulAudioDeQueueCommand(t.E, true)); }},
      {"enqueue", [](StructureTest& t) { t.E->SetNotProcessed(true); },
       [](StructureTest& t) { t.History().execute(new ModulAudioEnQueueCommand(t.E)); }},
      {"port block in front of wired inputs", kNothing,
       [](StructureTest& t) { t.History().execute(new PortBlockCreateCommand(t.E, 0, 1, 0, 0)); }},
      {"new input group at the end", kNothing,
       [](StructureTest& t) { t.History().execute(PortBlockCreateCommand::ForNewGroup(t.E, 1)); }},
      {"delete a free group", [](StructureTest& t) { InsertPortRange(t.E, t.E->mNumInPorts, 1, 0, 0); },
       [](StructureTest& t) { t.History().execute(new PortBlockDeleteCommand(t.E, 1, 1)); }},
      {"group of deletes and a create", kNothing,
       [](StructureTest& t) {
         CommandHistory& h = t.History();
         // The two deletes and the create up to endGroup form a single step; without the group the
         // row would count three steps and one undo would take back only the create.
         h.beginGroup("Delete Controls");
         // The last argument asks for an undoable delete that goes through the history; with false
         // the delete bypasses it.
         ModulDeleteCommand::doDelete(t.ensemble.get(), t.A, true);
         ModulDeleteCommand::doDelete(t.ensemble.get(), t.D, true);
         h.execute(new ModulCreateCommand(t.Root()->CreateChild(kAdder, 1, nullptr)));
         h.endGroup();
       }},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    TearDownTree();
    SetUp();
    // These edits are not recorded, so they have to be made before the first dump; undo cannot
    // take them back.
    c.prepare(*this);
    const std::string before = Dump(Root());
    c.run(*this);
    const std::string after = Dump(Root());
    // Guards against a row whose command changes nothing, which would pass the undo and redo
    // comparisons trivially.
    EXPECT_NE(before, after);
    ASSERT_TRUE(History().canUndo());
    EXPECT_EQ(History().countSteps(), 1);
    // The second round shows that redo leaves the command in a state from which it can be undone
    // again.
    for (int round = 0; round < 2; ++round) {
      History().undo();
      EXPECT_EQ(Dump(Root()), before) << "undo round " << round;
      History().redo();
      EXPECT_EQ(Dump(Root()), after) << "redo round " << round;
    }
  }
}

TEST_F(StructureTest, EnqueueUndoSetsNotProcessedAgain) {
  E->SetNotProcessed(true);
  History().execute(new ModulAudioEnQueueCommand(E));
  EXPECT_FALSE(E->IsNotProcessed());
  History().undo();
  EXPECT_TRUE(E->IsNotProcessed());
}

TEST_F(StructureTest, DeleteKeepsIdsPortsAndWiresThroughUndo) {
  const int32_t id = B->mId;
  // Ports are compared by address later on, which shows that undo brings back the same objects and
  // not copies.
  TOutPort* const sourceOfB = A->mppOutPort[0];
  History().execute(new ModulDeleteCommand(B));
  EXPECT_EQ(Root()->IndexOfChild(B), -1);
  EXPECT_EQ(E->mppInPort[0]->GetSource(), nullptr);
  // A fed both B and D before the delete.
  EXPECT_EQ(A->mppOutPort[0]->GetNumConnections(), 1);  // only D is left
  History().undo();
  // The children were A, B, M, E, so B has to return to index 1 and not to the end of the list.
  ASSERT_EQ(Root()->mppChild[1], B);
  EXPECT_EQ(B->mId, id);
  EXPECT_EQ(B->mppInPort[0]->GetSource(), sourceOfB);
  EXPECT_EQ(E->mppInPort[0]->GetSource(), B->mppOutPort[0]);
}

TEST_F(StructureTest, CreateUndoRecordsWiresMadeAfterIt) {
  TSModul* x = Root()->CreateChild(kSubtract, 1, nullptr);
  History().execute(new ModulCreateCommand(x));
  Wire(A, 0, x, 1);
  // Takes E's first input away from B. This is a direct edit, so undoing the create leaves the
  // input empty and does not give it back to B.
  Wire(x, 0, E, 0);
  const std::string wired = Dump(Root());
  History().undo();
  EXPECT_EQ(E->mppInPort[0]->GetSource(), nullptr);
  // The wires were made after the command ran, so it can only restore them if its undo recorded
  // what was connected at that moment.
  History().redo();
  EXPECT_EQ(Dump(Root()), wired);
}

TEST_F(StructureTest, ThrowInsideGroupRollsStructureBack) {
  const std::string before = Dump(Root());
  // A step outside the group, which has to survive the rollback and still be undoable at the end.
  History().execute(new ModulAudioDeQueueCommand(A, false));
  const std::string afterFirst = Dump(Root());
  const int32_t steps = History().countSteps();
  History().beginGroup("Paste");
  History().execute(new ModulCreateCommand(Root()->CreateChild(kInvert, 1, nullptr)));
  History().execute(new ModulDeleteCommand(B));
  History().execute(new PortBlockCreateCommand(E, 0, 2, 0, 0));
  try {
    // E has at least one input and the group has just added two, so 40 more would make at least
    // 43, which is over the limit. The exception must take back the three commands already run in
    // the group.
    History().execute(new PortBlockCreateCommand(E, 0, 40, 0, 0));
    FAIL() << "no exception";
  } catch (const BadDoCmdException& e) {
    EXPECT_EQ(e.commandName().ToStd(), "Create PortBlock");
    EXPECT_NE(e.cause().find("No more In-Terminals in this module allowed."), std::string::npos);
  }
  EXPECT_EQ(Dump(Root()), afterFirst);
  // The rolled-back group leaves no step behind and is already closed when the exception arrives.
  EXPECT_EQ(History().countSteps(), steps);
  EXPECT_EQ(History().getGroupDepth(), 0);
  // Code that opened the group may still close it after the exception. With no group open this
  // must change nothing, so the undo that follows reaches the dequeue step.
  History().endGroup();
  History().undo();
  EXPECT_EQ(Dump(Root()), before);
}

TEST_F(StructureTest, PortBlockLimitAndPositions) {
  // The limit and the position are checked when the command runs, hence BadDoCmdException; a block
  // without any port is refused by the constructor with BadInitCmdException.
  EXPECT_THROW(History().execute(new PortBlockCreateCommand(E, 0, 0, 0, 41)), BadDoCmdException);
  // Position mNumInPorts would append; one further would leave a gap.
  EXPECT_THROW(History().execute(new PortBlockCreateCommand(E, E->mNumInPorts + 1, 1, 0, 0)), BadDoCmdException);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_THROW((PortBlockCreateCommand{E, 0, 0, 0, 0}), BadInitCmdException);
  // A refused command is not recorded.
  EXPECT_EQ(History().countSteps(), 0);
  // Inputs in front of the existing ones: the wired input moves back by the count.
  const int32_t n = E->mNumInPorts;
  History().execute(new PortBlockCreateCommand(E, 0, 2, 0, 0));
  EXPECT_EQ(E->mNumInPorts, n + 2);
  // Two ports went in at index 0, so the input wired to B moved from index 0 to index 2 together
  // with its wire.
  EXPECT_EQ(E->mppInPort[2]->GetSource(), B->mppOutPort[0]);
  EXPECT_NE(E->mppInPort[0]->mFlags & kInNeedsUpdate, 0u);
}

TEST_F(StructureTest, PortBlockDeleteRefusals) {
  // The Adder keeps its minimum group.
  EXPECT_THROW((PortBlockDeleteCommand{E, 0, 1}), BadInitCmdException);
  // With a second group present the module is above its minimum, so the next refusal can only come
  // from the wire.
  InsertPortRange(E, E->mNumInPorts, 1, 0, 0);
  Wire(A, 0, E, 1);
  EXPECT_THROW((PortBlockDeleteCommand{E, 1, 1}), BadInitCmdException);  // connected
  EXPECT_THROW((PortBlockDeleteCommand{E, 5, 1}), BadInitCmdException);  // no such group
  EXPECT_THROW((PortBlockDeleteCommand{A, 0, 1}), BadInitCmdException);  // no groups at all
}

TEST_F(StructureTest, PortsOfMonoModuleTurnMono) {
  M->mFlags.Set(kFlagByte3, kFlag3Monophonic, true);
  InsertPortRange(M, 0, 1, 0, 1);
  // The poly states are forced onto ports that exist already, to show that the command adapts
  // every port of the module and not just the ones it adds.
  M->mppInPort[0]->mState = kPolyEvent;
  M->mppOutPort[0]->mState = kPolyAudio;
  // Adds one input and one output at index 1, behind the two ports set by hand.
  History().execute(new PortBlockCreateCommand(M, 1, 1, 1, 1));
  for (int32_t i = 0; i < M->mNumInPorts; ++i) EXPECT_NE(M->mppInPort[i]->mState, kPolyEvent);
  for (int32_t i = 0; i < M->mNumOutPorts; ++i) EXPECT_NE(M->mppOutPort[i]->mState, kPolyAudio);
  EXPECT_EQ(M->mppInPort[0]->mState, kMonoEvent);
}

TEST_F(StructureTest, ReleaseOfDroppedStepsIsDeferred) {
  // With room for one step, each new step pushes the previous one out.
  History().setLimit(1);
  const size_t before = ensemble->CountOwnerObjectReleases();
  History().execute(new ModulDeleteCommand(B));
  History().execute(new ModulDeleteCommand(A));  // drops the first delete: B is released
  // An executed delete owns the removed module. When the step is dropped, the module goes on the
  // ensemble's list of pending releases and is not freed on the spot.
  EXPECT_EQ(ensemble->CountOwnerObjectReleases(), before + 1);
  History().undo();
  // Undoing put A back into the tree, so the step dropped here owns nothing and the count stays as
  // it was.
  History().execute(new ModulAudioDeQueueCommand(E, true));  // drops the undone delete: nothing owned
  EXPECT_EQ(ensemble->CountOwnerObjectReleases(), before + 1);
  TSModul* x = Root()->CreateChild(kInvert, 1, nullptr);
  History().execute(new ModulCreateCommand(x));
  History().undo();
  History().clear();  // the undone create owns x
  // Ownership is the other way round for a create: once undone, the command holds the module and
  // has to hand it over when the history is cleared.
  EXPECT_EQ(ensemble->CountOwnerObjectReleases(), before + 2);
  ensemble->ReleaseOwnerObjectReleases();
}

TEST_F(StructureTest, DeleteWithoutUndoDropsStepsThatReferToIt) {
  // The step refers to C, which sits inside M, so deleting M without undo would leave the history
  // pointing at a module that is gone.
  History().execute(new ModulAudioDeQueueCommand(C, true));
  ModulDeleteCommand::doDelete(ensemble.get(), M, false);
  EXPECT_FALSE(History().canUndo());
  ensemble->ReleaseOwnerObjectReleases();
}

TEST_F(StructureTest, DirectCreateLeavesInsertedModuleAlone) {
  TSModul* x = Root()->CreateChild(kInvert, 1, nullptr);
  // Runs the command outside the history and disposes of it; the inserted module must stay in the
  // tree, because after a do the tree owns it and not the command.
  RunCommandDirect(new ModulCreateCommand(x));
  EXPECT_EQ(Root()->mppChild[Root()->mNumChildren - 1], x);
  EXPECT_FALSE(History().canUndo());
  ModulDeleteCommand::doDelete(ensemble.get(), x, false);  // without undo
  EXPECT_EQ(Root()->IndexOfChild(x), -1);
  EXPECT_FALSE(History().canUndo());
  ensemble->ReleaseOwnerObjectReleases();
}

TEST_F(StructureTest, CreateRefusesModuleWithoutParentInTree) {
  // A module on the stack with neither ensemble nor parent; the constructor must refuse it before
  // touching any tree.
  TSModul loose(nullptr, nullptr, 0);
  EXPECT_THROW(ModulCreateCommand{&loose}, BadInitCmdException);
  EXPECT_THROW(ModulDeleteCommand{Root()}, BadInitCmdException);
}

TEST_F(StructureTest, PurgeBeforeDeleteWithoutUndo) {
  // Two steps, one inside the macro and one outside. Forgetting the macro drops both, since the
  // history is cleared as a whole.
  History().execute(new ModulAudioDeQueueCommand(C, true));
  History().execute(new ModulAudioDeQueueCommand(A, true));
  // A deletion elsewhere keeps the history.
  History().forgetSubtree(E);
  EXPECT_EQ(History().countSteps(), 2);
  // Deleting the macro (C is inside) without undo drops it.
  History().forgetSubtree(M);
  // The history has to be purged before the module is deleted; in the other order it would still
  // hold steps that refer to the deleted modules.
  Root()->DeleteChild(M, 1, 0);
  EXPECT_FALSE(History().canUndo());
  EXPECT_FALSE(History().canRedo());
}

TEST_F(StructureTest, ReferenceFindsModuleByIdWhenPathIsStale) {
  // The reference is taken while E is at index 3; after A is deleted E is at index 2, so the
  // recorded path no longer leads to it and the id has to.
  ModuleRef ref = ModuleRef::Of(E);
  EXPECT_EQ(ref.Resolve(ensemble.get()), E);
  Root()->DeleteChild(A, 1, 0);  // E moves up one index
  EXPECT_EQ(ref.Resolve(ensemble.get()), E);
  ref.id = 9999;
  // When neither path nor id finds the module, the result is null and not some other module at the
  // recorded place.
  EXPECT_EQ(ref.Resolve(ensemble.get()), nullptr);
  ensemble->ReleaseOwnerObjectReleases();
}

// Writes each view call as one line of text, so that a test can compare the calls and their order
// at once. The hooks not overridden keep their default of doing nothing.
struct RecordingViews : IStructureViewHooks {
  std::vector<std::string> calls;
  void CreateViews(TSModul* m, int32_t a, int32_t b) override {
    // The two flags are written without a separator, so flags 0 and 1 read "01".
    calls.push_back("create #" + std::to_string(m->mId) + " " + std::to_string(a) + std::to_string(b));
  }
  void DestroyViews(TSModul* m, int32_t a, int32_t b) override {
    calls.push_back("destroy #" + std::to_string(m->mId) + " " + std::to_string(a) + std::to_string(b));
  }
  void ShiftPanelViews(TSModul* p, int32_t panel, TPoint d) override {
    calls.push_back("shift #" + std::to_string(p->mId) + " " + std::to_string(panel) + " " + std::to_string(d.mX) +
                    "," + std::to_string(d.mY));
  }
  void SetViewRect(TSModul* m, int32_t panel, const TRect& r) override {
    calls.push_back("rect #" + std::to_string(m->mId) + " " + std::to_string(panel) + " " + std::to_string(r.mLeft) +
                    "," + std::to_string(r.mTop) + "," + std::to_string(r.mRight) + "," + std::to_string(r.mBottom));
  }
};

TEST_F(StructureTest, ViewCommands) {
  RecordingViews views;
  SetStructureViewHooks(&views);
  const std::string a = "#" + std::to_string(A->mId);
  History().execute(new ShowInVisibleViewsCommand(A, 0, 1));
  History().execute(new RemoveFromVisibleViewsCommand(A, true, false));
  History().undo();
  History().undo();
  History().redo();
  // Each undo calls the opposite hook with the flags of its command: show (0, 1), remove (1, 0),
  // undo the remove by creating with (1, 0), undo the show by destroying with (0, 1), then show
  // again.
  EXPECT_EQ(views.calls, (std::vector<std::string>{"create " + a + " 01", "destroy " + a + " 10", "create " + a + " 10",
                                                   "destroy " + a + " 01", "create " + a + " 01"}));
  // The recorder is a local variable, so it must be uninstalled before the test returns.
  SetStructureViewHooks(nullptr);
}

TEST_F(StructureTest, MoveUndoAndRedo) {
  RecordingViews views;
  SetStructureViewHooks(&views);
  auto* move = new ModulMoveCommand();
  move->AddModule(A, 0, 1, TRect(10, 20, 60, 50));
  move->AddModule(B, 0, 1, TRect(100, 20, 150, 50));
  // Only the corner moves and the size stays: the 50 by 30 rectangle at (10, 20) becomes (30, 40,
  // 80, 70).
  move->SetModulePosition(A, TPoint(30, 40));
  move->SetModulePosition(D, TPoint(1, 1));  // no entry: ignored
  move->Offset(TPoint(5, 0));
  // Offsets add up: (5, 0) and (-5, 3) give (0, 3), so a single shift is made later and not one
  // for each call.
  move->Offset(TPoint(-5, 3));
  EXPECT_FALSE(move->GetRecord().unchanged);
  // Copies the record of the move, so it has to be built after the last change to the move and
  // before the history takes both.
  auto* redo = new ModulMoveRedoCommand(*move);
  History().beginGroup("Move Module");
  // push records a command without running it, since the views were already moved during the drag;
  // the empty call list below confirms it.
  History().push(redo);
  History().push(move);
  History().endGroup();
  EXPECT_TRUE(views.calls.empty());
  History().undo();
  History().redo();
  const std::string a = "#" + std::to_string(A->mId);
  // Undo shifts by (0, 3) and puts A back at its old rectangle; redo shifts by (0, -3) and uses
  // the new one. B has an entry but was given no new position, so no call is made for it.
  EXPECT_EQ(views.calls, (std::vector<std::string>{"shift #0 1 0,3", "rect " + a + " 1 10,20,60,50",
                                                   "shift #0 1 0,-3", "rect " + a + " 1 30,40,80,70"}));
  EXPECT_EQ(History().getUndoName().ToStd(), "Move Module");
  SetStructureViewHooks(nullptr);
}

TEST_F(StructureTest, OffsetSummingToZeroKeepsUnchanged) {
  ModulMoveCommand move;
  // A zero offset is no change, so a click without a drag leaves the record marked unchanged.
  move.Offset(TPoint(0, 0));
  EXPECT_TRUE(move.GetRecord().unchanged);
  move.Offset(TPoint(2, 0));
  EXPECT_FALSE(move.GetRecord().unchanged);
}

}  // namespace

namespace {

using namespace commands_test;

TEST(EnsembleHistoryTest, LimitFromUndoMaxAndEnsembleUndo) {
  // The settings must exist before the ensemble is built, because its history takes its limit from
  // UndoMax.
  VM::QB::CreateSettings("CommandsTest", "CMDT");
  WriteSettingInt("UndoMax", 2);
  {
    EnsembleFixture f;
    EXPECT_EQ(f.History().getLimit(), 2);
    TSModul* a = f.Add(f.Root(), kInvert);
    f.History().execute(new ModulAudioDeQueueCommand(a, true));
    EXPECT_TRUE(f.ensemble->IsModified());
    EXPECT_TRUE(f.ensemble->CanUndo());
    f.ensemble->Undo();
    EXPECT_FALSE(a->IsNotProcessed());
    // Undoing back to the saved position makes the ensemble unmodified again.
    EXPECT_FALSE(f.ensemble->IsModified());
    f.ensemble->Redo();
    EXPECT_TRUE(a->IsNotProcessed());
    // Moves the saved position to the current step, so the history counts as unmodified although
    // there is still a step to undo.
    f.ensemble->MarkSaved();
    EXPECT_FALSE(f.History().isModified());
  }
  // Comes after the inner block, so the ensemble is gone before the settings are.
  VM::QB::ReleaseSettings();
}

// A command whose do deletes another module without undo (as a legacy upgrade would).
class DeletingCommand : public BaseCommand {
 public:
  DeletingCommand(TSModul* victim) : mpEnsemble(victim->mpEnsemble), mVictim(ModuleRef::Of(victim)) {}
  // Asks for the purge while the history is in the middle of running this command, the case where
  // it cannot clear itself at once.
  void doCmd() override {
    TSModul* v = ResolveOrThrow(mpEnsemble, mVictim, "victim");
    GetCommandHistory(mpEnsemble)->forgetSubtree(v);
    v->mpParent->DeleteChild(v, 1, 0);
  }
  // Can stay empty: the purge requested in doCmd clears the history, including this command, so it
  // is never undone.
  void undoCmd() override {}

 private:
  TEnsemble* mpEnsemble;
  ModuleRef mVictim;
};

TEST(EnsembleHistoryTest, PurgeAskedWhileACommandRunsClearsAfterIt) {
  EnsembleFixture f;
  TSModul* a = f.Add(f.Root(), kInvert);
  TSModul* b = f.Add(f.Root(), kInvert);
  f.History().execute(new ModulAudioDeQueueCommand(a, true));
  f.History().execute(new DeletingCommand(a));
  // The deleting command is dropped too, not just the earlier step that referred to a.
  EXPECT_EQ(f.History().countSteps(), 0);
  EXPECT_FALSE(f.History().canUndo());
  EXPECT_EQ(f.Root()->mppChild[0], b);
  f.ensemble->ReleaseOwnerObjectReleases();
}

// A fixed pseudo-random mix of edits, undos and redos under a small limit: the sanitizer build
// shows that no step ever reaches a freed module, and undoing everything at a large limit gives
// the first tree back.
TEST(EnsembleHistoryTest, MixedEditsNeverReachFreedModules) {
  // Limit 2 drops steps all the time and so exercises the release of modules; limit 100 keeps long
  // chains of undo and redo.
  for (int32_t limit : {2, 100}) {
    SCOPED_TRACE(limit);
    EnsembleFixture f;
    f.History().setLimit(limit);
    TSModul* macro = f.Add(f.Root(), kMacro);
    f.Add(macro, kInvert);
    TSModul* adder = f.Add(f.Root(), kAdder);
    EnsembleFixture::Wire(f.Add(f.Root(), kInvert), 0, adder, 0);
    // A fixed seed gives the same sequence of edits in each run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      // Uses the upper bits because the low bits of such a generator repeat after a short period.
      // n must not be 0.
      return (seed >> 16) % n;
    };
    std::vector<TSModul*> all;
    int32_t moves = 0;  // history operations that changed the position
    for (int step = 0; step < 300; ++step) {
      // Packs position and step count into one number for comparison. With at most 100 steps the
      // position stays below 1000, so the two parts cannot run into each other.
      const int32_t position = f.History().getPosition() + 1000 * f.History().countSteps();
      // Collected afresh for each step, since the previous edit may have removed modules and left
      // old pointers dangling.
      all.clear();
      f.Root()->Walk([&all](TSModul* m) {
        all.push_back(m);
        return true;
      });
      TSModul* m = all[next(static_cast<uint32_t>(all.size()))];
      try {
        switch (next(7)) {
          case 0: {
            // A module that cannot hold children passes the create on to the root.
            TSModul* parent = m->IsStructureParent() ? m : f.Root();
            // Keeps the tree small over the 300 steps.
            if (parent->mNumChildren < 20)
              f.History().execute(new ModulCreateCommand(parent->CreateChild(next(2) ? kAdder : kInvert, 1, nullptr)));
            break;
          }
          case 1:
            if (m != f.Root()) f.History().execute(new ModulDeleteCommand(m));
            break;
          case 2:
            if (m->mType == kAdder) f.History().execute(PortBlockCreateCommand::ForNewGroup(m, 1));
            break;
          case 3:
            // Group 2 only exists with more than two inputs. If it is connected, the constructor
            // throws and the catch below skips the edit.
            if (m->mType == kAdder && m->mNumInPorts > 2) f.History().execute(new PortBlockDeleteCommand(m, 2, 1));
            break;
          case 4:
            f.History().undo();
            break;
          case 5:
            f.History().redo();
            break;
          default:
            if (m != f.Root() && m->mNumOutPorts > 0 && all.size() > 1) {
              TSModul* t = all[next(static_cast<uint32_t>(all.size()))];
              // Accepts only another module whose first input is free, so no existing wire is
              // replaced.
              if (t != m && t->mNumInPorts > 0 && t->mppInPort[0]->GetSource() == nullptr) {
                // A direct wire, as the structure window makes them between recorded edits.
                f.History().clear();
                EnsembleFixture::Wire(m, 0, t, 0);
              }
            }
            break;
        }
      } catch (const BaseException&) {
        // Refused edits (full port groups, connected groups) leave everything as it was.
      }
      if (f.History().getPosition() + 1000 * f.History().countSteps() != position) ++moves;
    }
    // Shows that the mix really edits; if nearly all operations were refused, the test would prove
    // nothing.
    EXPECT_GT(moves, 60);
    // At most 40 steps follow, which fit into a limit of 100, so none is dropped and undo can
    // reach the start. With limit 2 it could not.
    if (limit == 100) {
      // Makes the tree dumped next the state in which there is nothing left to undo.
      f.History().clear();
      const std::string start = Dump(f.Root());
      for (int step = 0; step < 40; ++step) {
        all.clear();
        f.Root()->Walk([&all](TSModul* m) {
          all.push_back(m);
          return true;
        });
        TSModul* m = all[next(static_cast<uint32_t>(all.size()))];
        // The root cannot be deleted, so it goes on to the create branch; a childless type that is
        // not deleted is left alone for this step.
        if (m != f.Root() && next(2) == 0) {
          f.History().execute(new ModulDeleteCommand(m));
        } else if (m->IsStructureParent() && m->mNumChildren < 20) {
          f.History().execute(new ModulCreateCommand(m->CreateChild(kInvert, 1, nullptr)));
        }
      }
      while (f.History().canUndo()) f.History().undo();
      EXPECT_EQ(Dump(f.Root()), start);
    }
    // Clearing first lets the steps hand over the modules they own, so that the release on the
    // next line covers those as well.
    f.History().clear();
    f.ensemble->ReleaseOwnerObjectReleases();
  }
}

}  // namespace
