// The property pages' commands, each done, undone and redone through the ensemble's history
// against what it changes; and the Receive send list that "EnQueue Send Terminal" fills.
#include "control/PageCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/ControlTestSupport.h"
#include "control/CtrlLists.h"
#include "control/CtrlServices.h"
#include "control/TCtrlParam.h"
#include "control/TQuorbel.h"
#include "engine/EngineTestSupport.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ConnectionCommands.h"
#include "structure/files/StructureBuilder.h"

namespace {

constexpr int32_t kFader = 20;
constexpr int32_t kOscReceive = 14;

class PageCommandsTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(root.CreateEnsemble());
    e = root.GetEnsemble();
    fader = control_test::AddChild(Root(), kFader);
    synth = enginetest::AddInstrument(Root(), 1);
    bass = enginetest::AddInstrument(Root(), 1);
    ASSERT_TRUE(fader && fader->mpCtrlParam && synth && bass);
    fader->mName = "Cutoff";
    History().clear();
  }
  TSModul* Root() { return e->GetRootModule(); }
  CommandHistory& History() { return *GetCommandHistory(e); }
  TOscConnections& Osc() { return e->GetConnections()->GetOscConnections(); }
  // The modules listening to an address, by name.
  std::string Listeners(const char* address) {
    TOscConnection* c = Osc().FindConnection(address);
    if (c == nullptr) return "";
    std::array<TSModul*, TOscConnection::kMaxModules> modules;
    std::string out;
    for (int32_t i = 0, n = c->CopyModules(modules); i < n; ++i) out += (out.empty() ? "" : ",") + modules[i]->mName.ToStd();
    return out;
  }
  // The fader's target list ("-" without a list).
  std::string Targets() {
    const TOscTargetList* list = fader->mpCtrlParam->mpOscTargets;
    if (list == nullptr) return "-";
    std::string out;
    for (const TStr& t : list->mTargets) out += (out.empty() ? "" : ",") + t.ToStd();
    return out;
  }
  std::string Master() { return root.GetSnapMaster()->GetModule()->mName.ToStd(); }

  control_test::InstalledControl installed{true};
  TQuorbel root;
  TEnsemble* e = nullptr;
  TSModul *fader = nullptr, *synth = nullptr, *bass = nullptr;
};

// Each command: the state it is made in, the command, and the state before and after.
TEST_F(PageCommandsTest, EachCommandDoesUndoesAndRedoes) {
  synth->mName = "Synth";
  bass->mName = "Bass";
  Root()->mName = "Ensemble";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<BaseCommand*()> make;
    std::function<std::string()> state;
    std::string before, after;
  };
  const Case cases[] = {
      {"Connect to OSC Source", [] {}, [&] { return new ConnectOscSourceCommand(fader, TStr("/cut")); },
       [&] { return Listeners("/cut"); }, "", "Cutoff"},
      {"Connect to OSC Source",
       [&] {
         e->GetConnections()->AddOscAddress(1, TStr("/shared"));
         Osc().FindConnection("/shared")->AddModule(bass);
       },
       [&] { return new ConnectOscSourceCommand(synth, TStr("/shared")); }, [&] { return Listeners("/shared"); },
       "Bass", "Bass,Synth"},
      {"Disconnect OSC Source",
       [&] {
         e->GetConnections()->AddOscAddress(1, TStr("/two"));
         Osc().FindConnection("/two")->AddModule(fader);
         Osc().FindConnection("/two")->AddModule(bass);
       },
       [&] { return new DisconnectOscSourceCommand(fader, TStr("/two")); }, [&] { return Listeners("/two"); },
       "Cutoff,Bass", "Bass"},
      {"Connect to OSC Target", [] {}, [&] { return new ConnectOscTargetCommand(fader, TStr("Quorbel-7")); },
       [&] { return Targets(); }, "-", "Quorbel-7"},
      {"Connect to OSC Target", [&] { ConnectOscTargetCommand(fader, TStr("A")).doCmd(); },
       [&] { return new ConnectOscTargetCommand(fader, TStr("B")); }, [&] { return Targets(); }, "A", "A,B"},
      {"Disconnect OSC Target",
       [&] {
         for (const char* t : {"B", "C"}) ConnectOscTargetCommand(fader, TStr(t)).doCmd();
       },
       [&] { return new DisconnectOscTargetCommand(fader, TStr("B")); }, [&] { return Targets(); }, "A,B,C", "A,C"},
      {"Set Snapshot Master", [] {}, [&] { return new SnapMasterCommand(synth->mpInstr); }, [&] { return Master(); },
       "Ensemble", "Synth"},
      {"Set Snapshot Master", [&] { root.SetSnapMaster(synth->mpInstr); },
       [&] { return new SnapMasterCommand(bass->mpInstr); }, [&] { return Master(); }, "Synth", "Bass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + c.before);
    c.arrange();
    ASSERT_EQ(c.state(), c.before);
    History().execute(c.make());
    EXPECT_EQ(History().getUndoName().ToStd(), c.name);
    EXPECT_EQ(c.state(), c.after);
    History().undo();
    EXPECT_EQ(c.state(), c.before);
    History().redo();
    EXPECT_EQ(c.state(), c.after);
    History().undo();
  }
  // Undo leaves the connections in the tables (they are never removed one by one), and the
  // target list the first target made is gone again.
  EXPECT_EQ(Osc().GetConnectionCount(), 3);
}

// New connections carry the values their module takes: three for an instrument's MIDI events,
// one per output for an OSC Receive.
TEST_F(PageCommandsTest, ANewSourceAddressGetsTheArityOfItsModule) {
  TSModul* receive = control_test::AddChild(Root(), kOscReceive);
  ASSERT_NE(receive, nullptr);
  History().execute(new ConnectOscSourceCommand(synth, TStr("/midi")));
  History().execute(new ConnectOscSourceCommand(fader, TStr("/one")));
  History().execute(new ConnectOscSourceCommand(receive, TStr("/many")));
  EXPECT_EQ(Osc().FindConnection("/midi")->GetArity(), 3);
  EXPECT_EQ(Osc().FindConnection("/one")->GetArity(), 1);
  EXPECT_EQ(Osc().FindConnection("/many")->GetArity(), std::max(1, receive->mNumOutPorts));
}

// What cannot be done is refused before anything is recorded.
TEST_F(PageCommandsTest, RefusedCommandsRecordNothing) {
  History().execute(new ConnectOscSourceCommand(fader, TStr("/cut")));
  History().execute(new ConnectOscTargetCommand(fader, TStr("A")));
  History().clear();
  const std::function<void()> refused[] = {
      [&] { ConnectOscSourceCommand c(fader, TStr("/cut")); },         // listens already
      [&] { ConnectOscSourceCommand c(fader, TStr("")); },             // no address
      [&] { DisconnectOscSourceCommand c(bass, TStr("/cut")); },       // does not listen
      [&] { DisconnectOscSourceCommand c(fader, TStr("/nowhere")); },  // no such address
      [&] { ConnectOscTargetCommand c(fader, TStr("A")); },            // listed already
      [&] { ConnectOscTargetCommand c(Root(), TStr("A")); },           // no control
      [&] { DisconnectOscTargetCommand c(fader, TStr("B")); },         // not listed
      [&] { SnapMasterCommand c(nullptr); },                           // no instrument
  };
  for (const auto& make : refused) EXPECT_THROW(make(), BadInitCmdException);
  for (int i = 2; i < TOscTargetList::kMaxTargets + 1; ++i)
    History().execute(new ConnectOscTargetCommand(fader, TStr::Formatted("T%d", i)));
  EXPECT_THROW(ConnectOscTargetCommand c(fader, TStr("one too many")), BadInitCmdException);
  EXPECT_EQ(Targets().size(), std::string("A,T2,T3,T4,T5,T6,T7,T8,T9,T10,T11,T12,T13,T14,T15,T16").size());
}

// "EnQueue Send Terminal" enters the Send in the Receive's send list, which the value path reads;
// undo takes out only an entry it entered.
TEST_F(PageCommandsTest, EnQueueSendTerminalFillsTheReceivesSendList) {
  TSModul* receive = control_test::AddChild(Root(), kTypeReceive);
  TSModul* bus = control_test::AddChild(Root(), kTypeSend);
  TSModul* aux = control_test::AddChild(Root(), kTypeSend);
  ASSERT_TRUE(receive && bus && aux);
  bus->SetName("Bus");
  aux->SetName("Aux");
  receive->mSendList.Clear();
  History().clear();
  auto names = [&] {
    std::string out;
    for (int32_t i = 0; i < GetCtrlServices().CountEnabledSends(receive); ++i)
      out += (out.empty() ? "" : ",") + GetCtrlServices().GetEnabledSend(receive, i).ToStd();
    return out;
  };
  History().execute(new EnQueueSendTerminalCommand(receive, bus, 0, 1));
  History().execute(new EnQueueSendTerminalCommand(receive, aux, 0, 1));
  EXPECT_EQ(names(), "Aux,Bus");
  History().undo();
  EXPECT_EQ(names(), "Bus");
  History().redo();
  EXPECT_EQ(names(), "Aux,Bus");
  // Bus is listed already: nothing is entered, and undo keeps Bus's entry.
  History().execute(new EnQueueSendTerminalCommand(receive, bus, 0, 1));
  EXPECT_EQ(names(), "Aux,Bus");
  History().undo();
  EXPECT_EQ(names(), "Aux,Bus");
  // The instrument's own road fills a cleared list in the order of the Sends' ids.
  receive->mSendList.Clear();
  Root()->mpInstr->FillReceiveSendList(receive, 1);
  EXPECT_EQ(names(), "Bus,Aux");
  // Terminal adaptation keeps only the entries that name one of the chosen Sends.
  GetStructureBuildHooks().KeepSendListEntries(*receive, {bus});
  EXPECT_EQ(names(), "Bus");
}

}  // namespace
