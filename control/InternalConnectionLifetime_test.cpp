// A receiving control that leaves the structure leaves the connection tables on every deletion
// path, so a later move of its sender reaches only live receivers; one that comes back (undo of
// its deletion) receives again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "control/ControlInstall.h"
#include "control/TCtrlParam.h"
#include "engine/EngineTestSupport.h"
#include "structure/TConnectionManager.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ConnectionCommands.h"
#include "structure/commands/ModuleCommands.h"

using namespace enginetest;

namespace {

// The services come before the ensemble, which takes its history from the installed factory.
struct Services {
  Services() {
    InstallCommandHistory();
    InstallControlServices();
  }
};

struct Lifetime : Services, testing::Test {
  EngineFixture f;
  TConnectionManager& Tables() { return *f.ensemble->GetConnections(); }

  TSModul* Fader(TSModul* parent) {
    TSModul* m = TSModul::CreateByType(parent, kCtrlFader, 0);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(parent->InsertChildModule(m));
    return m;
  }
  // The receiver listens to the sender ("Internal Connection", outside the history).
  void Listen(TSModul* receiver, TSModul* sender) {
    RunCommandDirect(new AddConnectionCommand(receiver->mpCtrlParam, sender->mpCtrlParam));
    ASSERT_TRUE(Tables().ContainsModule(receiver));
  }
  // Runs what the engine's publish runs: the deferred deletions.
  void ReleaseDeferred() {
    f.ensemble->ReleaseModuleMemoryReleases();
    f.ensemble->ReleaseOwnerObjectReleases();
    f.ensemble->ReleaseModuleMemoryFrees();
  }
};

struct DeletionPath {
  const char* name;
  // Takes the receiver (below `holder`, the root or a macro) out and frees it.
  std::function<void(Lifetime&, TSModul* holder, TSModul* receiver)> remove;
  bool inMacro;
};

TEST_F(Lifetime, AFreedReceiverLeavesTheTablesOnEveryDeletionPath) {
  const DeletionPath paths[] = {
      {"single delete", [](Lifetime&, TSModul* holder, TSModul* r) { holder->DeleteChild(r, 1, 0); }, false},
      {"subtree delete",
       [](Lifetime& t, TSModul* holder, TSModul*) { t.f.root->DeleteChild(holder, 1, 0); }, true},
      {"delete command, history cleared",
       [](Lifetime& t, TSModul*, TSModul* r) {
         ModulDeleteCommand::doDelete(t.f.ensemble.get(), r, true);
         t.f.ensemble->GetHistory()->clear();
         t.ReleaseDeferred();
       },
       false},
      {"clear", [](Lifetime& t, TSModul*, TSModul*) { t.f.ensemble->Clear(); }, true},
  };
  for (const DeletionPath& path : paths) {
    SCOPED_TRACE(path.name);
    TSModul* sender = Fader(f.root);
    TSModul* holder = f.root;
    if (path.inMacro) {
      holder = TSModul::CreateByType(f.root, kTypeMacro, 0);
      ASSERT_TRUE(f.root->InsertChildModule(holder));
    }
    TSModul* receiver = Fader(holder);
    Listen(receiver, sender);
    f.engine->UpdateAfterChange(f.root);
    sender->SetCtrlStep(127);
    EXPECT_EQ(receiver->GetCtrlStep(), 127);

    path.remove(*this, holder, receiver);
    EXPECT_FALSE(Tables().ContainsModule(receiver));
    EXPECT_EQ(Tables().GetModuleCount(), 0);
    // The sender (when it is still there) moves without touching the freed receiver.
    if (f.root->IndexOfChild(sender) >= 0) sender->SetCtrlStep(0);
    f.ensemble->Clear();
  }
}

TEST_F(Lifetime, UndoOfACreateTakesTheReceiverOutAndRedoPutsItBack) {
  TSModul* sender = Fader(f.root);
  TSModul* receiver = TSModul::CreateByType(f.root, kCtrlFader, 0);
  ASSERT_NE(receiver, nullptr);
  GetCommandHistory(f.ensemble.get())->execute(new ModulCreateCommand(receiver));
  Listen(receiver, sender);
  f.engine->UpdateAfterChange(f.root);

  f.ensemble->Undo();
  EXPECT_FALSE(Tables().ContainsModule(receiver));
  sender->SetCtrlStep(64);  // reaches no module out of the structure
  f.ensemble->Redo();
  EXPECT_TRUE(Tables().ContainsModule(receiver));
  f.engine->UpdateAfterChange(f.root);
  sender->SetCtrlStep(100);
  EXPECT_EQ(receiver->GetCtrlStep(), 100);

  // Undone again and dropped with the history: the receiver is freed, the sender moves on.
  f.ensemble->Undo();
  f.ensemble->GetHistory()->clear();
  ReleaseDeferred();
  sender->SetCtrlStep(0);
  EXPECT_EQ(Tables().GetModuleCount(), 0);
}

TEST_F(Lifetime, UndoOfADeleteMakesTheReceiverListenAgain) {
  TSModul* sender = Fader(f.root);
  TSModul* receiver = Fader(f.root);
  Listen(receiver, sender);
  f.engine->UpdateAfterChange(f.root);
  ModulDeleteCommand::doDelete(f.ensemble.get(), receiver, true);
  EXPECT_FALSE(Tables().ContainsModule(receiver));
  f.ensemble->Undo();
  EXPECT_TRUE(Tables().ContainsModule(receiver));
  f.engine->UpdateAfterChange(f.root);
  sender->SetCtrlStep(90);
  EXPECT_EQ(receiver->GetCtrlStep(), 90);
}

TEST_F(Lifetime, ADeletedInstrumentLeavesTheInstrumentTableAndTheMorphList) {
  TSModul* instrument = AddInstrument(f.root, 2);
  Tables().AddInstrument(instrument);
  ASSERT_TRUE(Tables().AddMorphing(instrument));
  f.root->DeleteChild(instrument, 1, 0);
  EXPECT_EQ(Tables().GetInstrumentCount(), 0);
  EXPECT_EQ(Tables().GetMorphCount(), 0);
}

}  // namespace
