// The connection commands on real control parameters and the roads that record them: deleting
// a sending module, the clean-up of stale ids inside a paste, the learned connection of the value
// path, the send-list entries of a paste and the event-loop switch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "io/TInOut.h"
#include "control/ControlInstall.h"
#include "control/CtrlParamStorage.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "structure/CtrlModuleOps.h"
#include "structure/InstrModuleAccess.h"
#include "structure/ModuleAccessors.h"
#include "structure/ModuleServices.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ConnectionCommands.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/files/ModuleRecord.h"
#include "structure/files/StructureBuilder.h"
#include "structure/files/StructureFiles.h"

namespace {

constexpr int32_t kFader = 20;
constexpr int32_t kInvert = 112;

// The ids of the senders that m listens to, in slot order. A missing parameter, a missing list and
// an empty one all give an empty result, so tests that care about the list being dropped look at
// mpIdList itself.
std::vector<int32_t> Ids(const TSModul* m) {
  std::vector<int32_t> ids;
  if (m->mpCtrlParam == nullptr || m->mpCtrlParam->mpIdList == nullptr) return ids;
  for (int32_t k = 0; k < m->mpCtrlParam->mpIdList->mCount; ++k) ids.push_back(m->mpCtrlParam->mpIdList->mSlots[k]);
  return ids;
}

// Each test starts with three unconnected controls under the root. A connection is kept at the
// receiving end, as the sender's id in its list; the connection tables and the sender's
// mSendsInternal have to agree with that list.
class ConnectionTest : public ::testing::Test {
 public:
  void SetUp() override {
    InstallCommandHistory();
    InstallAudioEngine();
    InstallControlServices();
    RegisterControlRecordHooks();
    ensemble = std::make_unique<TEnsemble>(nullptr);
    a = Add(Root(), kFader);
    b = Add(Root(), kFader);
    c = Add(Root(), kFader);
    // A fatal failure here skips the test body, so the tests use the three pointers without
    // checking them.
    ASSERT_TRUE(a && b && c && a->mpCtrlParam && b->mpCtrlParam && c->mpCtrlParam);
  }
  void TearDown() override {
    // The ensemble goes first, while the services its modules were built with are still installed;
    // the hooks are cleared after it so that they do not carry over into a later test.
    ensemble.reset();
    SetModuleRecordHook(kSectionCtrlParams, nullptr);
    SetStructureBuildHooks(nullptr);
    SetConnectionParams(nullptr);
    SetCtrlModuleOps(nullptr);
    SetCtrlParamService(nullptr);
    SetCtrlParamWords(nullptr);
    SetCommandHistoryFactory(nullptr);
  }
  TSModul* Root() { return ensemble->GetRootModule(); }
  CommandHistory& History() { return *GetCommandHistory(ensemble.get()); }
  TConnectionManager& Tables() { return *ensemble->GetConnections(); }
  TSModul* Add(TSModul* parent, int32_t type) {
    TSModul* m = parent->CreateChild(type, 1, nullptr);
    // A module the parent refuses is not in the tree, so it has to be deleted here.
    if (m != nullptr && parent->InsertChild(m) < 0) {
      delete m;
      return nullptr;
    }
    return m;
  }
  int32_t Id(const TSModul* m) const { return m->mpCtrlParam->mCtrlId; }

  std::unique_ptr<TEnsemble> ensemble;
  TSModul *a, *b, *c;
};

TEST_F(ConnectionTest, AddAndDeleteKeepListsTablesAndTheSendFlag) {
  // The receiver comes first, the sender second: b and c both listen to a.
  History().execute(new AddConnectionCommand(b->mpCtrlParam, a->mpCtrlParam));
  History().execute(new AddConnectionCommand(c->mpCtrlParam, a->mpCtrlParam));
  EXPECT_EQ(History().getUndoName().ToStd(), "Internal Connection");
  EXPECT_EQ(Ids(b), std::vector<int32_t>{Id(a)});
  EXPECT_TRUE(Tables().ContainsModule(b));
  // A flag, not a number of receivers: it is 1 although two listen, and falls to 0 when the last
  // one goes.
  EXPECT_EQ(a->mpCtrlParam->mSendsInternal, 1);
  History().execute(new DelConnectionCommand(b->mpCtrlParam, a->mpCtrlParam));
  EXPECT_EQ(b->mpCtrlParam->mpIdList, nullptr);
  EXPECT_FALSE(Tables().ContainsModule(b));
  EXPECT_EQ(a->mpCtrlParam->mSendsInternal, 1);  // c still receives
  History().execute(new DelConnectionCommand(c->mpCtrlParam, a->mpCtrlParam));
  EXPECT_EQ(a->mpCtrlParam->mSendsInternal, 0);
  History().undo();
  History().undo();
  EXPECT_EQ(Ids(b), std::vector<int32_t>{Id(a)});
  EXPECT_TRUE(Tables().ContainsModule(b) && Tables().ContainsModule(c));
  EXPECT_EQ(a->mpCtrlParam->mSendsInternal, 1);
}

TEST_F(ConnectionTest, RefusedConnectionsChangeNothing) {
  History().execute(new AddConnectionCommand(b->mpCtrlParam, a->mpCtrlParam));
  const int32_t steps = History().countSteps();
  // b already lists a, and c lists nobody, so neither command can do its work; the exception must
  // leave no step in the history.
  EXPECT_THROW(History().execute(new AddConnectionCommand(b->mpCtrlParam, a->mpCtrlParam)), BadDoCmdException);
  EXPECT_THROW(History().execute(new DelConnectionCommand(c->mpCtrlParam, a->mpCtrlParam)), BadDoCmdException);
  // A list of 16 takes no 17th sender.
  std::vector<TSModul*> senders;
  // With a already in the list, 15 more fill its 16 slots.
  for (int k = 0; k < 15; ++k) {
    TSModul* s = Add(Root(), kFader);
    History().execute(new AddConnectionCommand(b->mpCtrlParam, s->mpCtrlParam));
  }
  EXPECT_THROW(History().execute(new AddConnectionCommand(b->mpCtrlParam, c->mpCtrlParam)), BadDoCmdException);
  // Just the 15 accepted connections count; none of the three refused commands added a step.
  EXPECT_EQ(History().countSteps(), steps + 15);
  EXPECT_EQ(Ids(b).size(), 16u);
  TCtrlParam loose(nullptr);
  // A parameter made with nullptr is refused while the command is being built, not when it runs,
  // hence the other exception type.
  EXPECT_THROW(AddConnectionCommand(&loose, a->mpCtrlParam), BadInitCmdException);
}

TEST_F(ConnectionTest, DeletingASenderTakesItsConnectionsInTheSameStep) {
  History().execute(new AddConnectionCommand(b->mpCtrlParam, a->mpCtrlParam));
  // Makes a the middle of a chain, c to a to b, so deleting it has to clean up on both sides: its
  // id in b's list and the send flag of c.
  History().execute(new AddConnectionCommand(a->mpCtrlParam, c->mpCtrlParam));
  const int32_t steps = History().countSteps();
  // Taken before the deletion, to show that undo brings the connection back under the same id.
  const int32_t idA = Id(a);
  ModulDeleteCommand::doDelete(ensemble.get(), a, true);
  EXPECT_EQ(History().countSteps(), steps + 1);
  EXPECT_EQ(History().getUndoName().ToStd(), "Delete Module");
  EXPECT_EQ(b->mpCtrlParam->mpIdList, nullptr);
  EXPECT_FALSE(Tables().ContainsModule(b));
  EXPECT_EQ(c->mpCtrlParam->mSendsInternal, 0);  // its only receiver is gone
  History().undo();
  EXPECT_EQ(Ids(b), std::vector<int32_t>{idA});
  EXPECT_EQ(Ids(a), std::vector<int32_t>{Id(c)});
  EXPECT_EQ(c->mpCtrlParam->mSendsInternal, 1);
  // A module without connections is deleted as one command.
  TSModul* plain = Add(Root(), kInvert);
  ModulDeleteCommand::doDelete(ensemble.get(), plain, true);
  EXPECT_EQ(History().getUndoName().ToStd(), "Delete Module");
  ensemble->ReleaseOwnerObjectReleases();
}

// A control that still lists the id of a sender deleted without undo loses it when a paste
// makes the tables consistent; the removal is a step of the paste, so undo brings it back.
TEST_F(ConnectionTest, StaleIdRemovedInsideAPasteComesBackWithItsUndo) {
  History().execute(new AddConnectionCommand(b->mpCtrlParam, a->mpCtrlParam));
  const int32_t idA = Id(a);
  // The recorded connection refers to a, so the history has to drop it before a is deleted without
  // undo.
  History().forgetSubtree(a);
  Root()->DeleteChild(a, 1, 0);
  // The state the test needs: a is gone and b still holds its id.
  ASSERT_EQ(Ids(b), std::vector<int32_t>{idA});
  Root()->DeselectAll();
  // Only c is copied, so b is no part of the pasted block and is reached by the clean-up alone.
  c->Select();
  MemoryFile s;
  s.openOwned(3, 4096, 4096);
  ASSERT_TRUE(WriteSelection(Root(), s));
  std::vector<uint8_t> block(s.data(), s.data() + s.usedSize());
  PasteStructure(Root(), block, 0);
  EXPECT_EQ(b->mpCtrlParam->mpIdList, nullptr);
  EXPECT_FALSE(Tables().ContainsModule(b));
  EXPECT_EQ(History().getUndoName().ToStd(), "Paste");
  History().undo();
  // The undo restores the list exactly, with an id that no longer has a module.
  EXPECT_EQ(Ids(b), std::vector<int32_t>{idA});
  EXPECT_TRUE(Tables().ContainsModule(b));
  ensemble->ReleaseOwnerObjectReleases();
}

TEST_F(ConnectionTest, DelModSendIdDropsTheEmptiedList) {
  History().execute(new AddConnectionCommand(b->mpCtrlParam, a->mpCtrlParam));
  History().execute(new AddConnectionCommand(b->mpCtrlParam, c->mpCtrlParam));
  History().execute(new DelModSendIdCmd(b, Id(a)));
  // One sender is left, so the list stays; the next removal empties it, and an empty list is not
  // kept: the pointer becomes null and b leaves the tables.
  EXPECT_EQ(Ids(b), std::vector<int32_t>{Id(c)});
  History().execute(new DelModSendIdCmd(b, Id(c)));
  EXPECT_EQ(b->mpCtrlParam->mpIdList, nullptr);
  EXPECT_FALSE(Tables().ContainsModule(b));
  History().undo();
  History().undo();
  // The undos run in reverse, c first and then a, yet a is back in front: the id returns to its
  // old slot instead of the end.
  EXPECT_EQ(Ids(b), (std::vector<int32_t>{Id(a), Id(c)}));
  History().redo();
  History().redo();
  EXPECT_EQ(b->mpCtrlParam->mpIdList, nullptr);
  TSModul* plain = Add(Root(), kInvert);
  EXPECT_THROW(DelModSendIdCmd(plain, 3), BadInitCmdException);
}

// Moving a control while a learn mode is on connects it with the selected controls as one
// undoable group "Connect", and the learn mode ends.
TEST_F(ConnectionTest, MovedControlIsConnectedWithTheSelectedOnesInLearnMode) {
  for (bool receiverLearn : {true, false}) {
    SCOPED_TRACE(receiverLearn);
    History().clear();
    GetAudioEngine(ensemble.get())->UpdateAfterChange(Root());
    // The move below is made on a module with its mpMem in place, which the engine update has to
    // provide first.
    ASSERT_NE(a->mpMem, nullptr);
    Root()->DeselectAll();
    b->Select();
    c->Select();
    if (receiverLearn) {
      Tables().SetReceiverLearnMode(1);
    } else {
      Tables().SetSenderLearnMode(1);
    }
    a->SetCtrlStep(40);
    EXPECT_EQ(Tables().GetReceiverLearnMode(), 0);
    EXPECT_EQ(Tables().GetSenderLearnMode(), 0);
    EXPECT_EQ(History().getUndoName().ToStd(), "Connect");
    if (receiverLearn) {
      // The selected controls do the receiving: each gets the moved one as its sender.
      EXPECT_EQ(Ids(b), std::vector<int32_t>{Id(a)});
      EXPECT_EQ(Ids(c), std::vector<int32_t>{Id(a)});
    } else {
      // The roles are turned round: the moved control listens to both selected ones.
      EXPECT_EQ(Ids(a), (std::vector<int32_t>{Id(b), Id(c)}));
    }
    // Outside learn mode a move connects nothing.
    a->SetCtrlStep(50);
    // The name alone would not show a second step; the single undo below, which clears all three
    // lists, does.
    EXPECT_EQ(History().getUndoName().ToStd(), "Connect");
    History().undo();
    EXPECT_TRUE(Ids(a).empty() && Ids(b).empty() && Ids(c).empty());
  }
}

// Records the send-list entries the structure code asks for, and passes everything else on.
class SendListAccess : public IInstrModuleAccess {
 public:
  // base_ is bound before the body installs this object. The other way round it would refer to
  // itself and a forwarded call would never end.
  SendListAccess() : base_(GetInstrModuleAccess()) { SetInstrModuleAccess(this); }
  ~SendListAccess() override { SetInstrModuleAccess(nullptr); }
  std::vector<std::string> calls;

  TEnsemble* GetEnsemble(const TSModul* m) const override { return base_.GetEnsemble(m); }
  TSModul* GetParent(const TSModul* m) const override { return base_.GetParent(m); }
  TInstr* GetInstr(const TSModul* m) const override { return base_.GetInstr(m); }
  int32_t GetType(const TSModul* m) const override { return base_.GetType(m); }
  TStr GetName(const TSModul* m) const override { return base_.GetName(m); }
  void SetName(TSModul* m, const TStr& n) override { base_.SetName(m, n); }
  bool IsAudio(const TSModul* m) const override { return base_.IsAudio(m); }
  void UpdateViews(TSModul* m, int32_t mask) override { base_.UpdateViews(m, mask); }
  int32_t GetCurrentSnapshot(const TSModul* m) const override { return base_.GetCurrentSnapshot(m); }
  void SetCurrentSnapshot(TSModul* m, int32_t n) override { base_.SetCurrentSnapshot(m, n); }
  bool HasCtrlParam(const TSModul* m, int w) const override { return base_.HasCtrlParam(m, w); }
  bool IsMidiControllable(const TSModul* m) const override { return base_.IsMidiControllable(m); }
  int32_t GetSendId(const TSModul* m) const override { return base_.GetSendId(m); }
  void SetSendId(TSModul* m, int32_t id) override { base_.SetSendId(m, id); }
  int32_t GetAutomationId(const TSModul* m, int w) const override { return base_.GetAutomationId(m, w); }
  void SetAutomationId(TSModul* m, int w, int32_t id) override { base_.SetAutomationId(m, w, id); }
  bool IsInternalSendOn(const TSModul* m) const override { return base_.IsInternalSendOn(m); }
  TStr GetReceiveSendName(const TSModul* r) const override { return base_.GetReceiveSendName(r); }
  void SetReceiveSendName(TSModul* r, const TStr& n) override { base_.SetReceiveSendName(r, n); }
  // Recorded and not passed on, so the receiver's real list is not touched through this call and
  // the log is what the test goes by.
  void FillSendListEntry(TSModul* r, TSModul* s, int32_t index, int32_t flag) override {
    calls.push_back("add " + s->mName.ToStd() + " to #" + std::to_string(r->mId) + " at " + std::to_string(index));
  }
  void RemoveSendListEntry(TSModul* r, int32_t index) override {
    calls.push_back("remove #" + std::to_string(r->mId) + " at " + std::to_string(index));
  }
  TSModul* GetOwner(const TModulMem* mem) const override { return base_.GetOwner(mem); }
  void RefreshInfoModule(TSModul* m) override { base_.RefreshInfoModule(m); }
  void SendInternal(TSModul* m, float v) override { base_.SendInternal(m, v); }

 private:
  IInstrModuleAccess& base_;
};

// A pasted Send enters the send list of the Receive that was there as a recorded step of the
// paste: undo takes the entry out again, redo puts it back.
TEST_F(ConnectionTest, PastedSendEntersExistingReceivesAsRecordedSteps) {
  TSModul* receive = Add(Root(), kTypeReceive);
  TSModul* send = Add(Root(), kTypeSend);
  ASSERT_TRUE(receive && send);
  send->SetName("Bus");
  Root()->DeselectAll();
  send->Select();
  MemoryFile s;
  s.openOwned(3, 4096, 4096);
  ASSERT_TRUE(WriteSelection(Root(), s));
  std::vector<uint8_t> block(s.data(), s.data() + s.usedSize());
  Root()->DeleteChild(send, 1, 0);
  History().clear();
  // Installed after the set-up, so the log holds the calls of the paste and its undo and redo
  // alone; its destructor runs at the end of the body, before TearDown.
  SendListAccess access;
  PasteStructure(Root(), block, 0);
  // Takes the pasted module to be the last child; the type check below guards that.
  TSModul* pasted = Root()->mppChild[Root()->mNumChildren - 1];
  ASSERT_EQ(pasted->mType, kTypeSend);
  const std::string r = "#" + std::to_string(receive->mId);
  // The name is read from the pasted module, so the test does not depend on how the paste names
  // it. The index is 0 as the receiver has no other entry.
  const std::string entry = pasted->mName.ToStd() + " to " + r + " at 0";
  EXPECT_EQ(access.calls, std::vector<std::string>{"add " + entry});
  History().undo();
  History().redo();
  EXPECT_EQ(access.calls, (std::vector<std::string>{"add " + entry, "remove " + r + " at 0", "add " + entry}));
  ensemble->ReleaseOwnerObjectReleases();
}

TEST_F(ConnectionTest, EventLoopSwitchIsOneGroupAndUndoKeepsEachModulesGuard) {
  TSModul* macro = Add(Root(), 4);
  TSModul* inner = Add(macro, kInvert);
  ASSERT_TRUE(macro && inner);
  // The two start out different, so undo has to restore each module's own value; setting both to
  // one value would fail.
  inner->mEventLoopsDisabled = 0;
  macro->mEventLoopsDisabled = 1;
  History().clear();
  SetEventLoopsEnabled(macro, false);
  EXPECT_EQ(macro->mEventLoopsDisabled, 1);
  EXPECT_EQ(inner->mEventLoopsDisabled, 1);
  EXPECT_EQ(History().getUndoName().ToStd(), "Enable Event Loops");
  History().undo();
  EXPECT_EQ(macro->mEventLoopsDisabled, 1);
  EXPECT_EQ(inner->mEventLoopsDisabled, 0);
  SetEventLoopsEnabled(macro, true);
  EXPECT_EQ(inner->mEventLoopsDisabled, 0);
  EXPECT_EQ(macro->mEventLoopsDisabled, 0);
  // The argument is the disabled state, so false makes the command named "on". Neither is
  // executed; just the names and the refresh flags are looked at.
  SetEnableEventLoopsCmd on(macro, false), off(macro, true);
  EXPECT_EQ(on.getName().ToStd(), "Enable Event Loops on");
  EXPECT_EQ(off.getName().ToStd(), "Enable Event Loops off");
  EXPECT_NE(on.getRefreshFlags() & BaseCommand::kRefreshEngine, 0u);
}

}  // namespace
