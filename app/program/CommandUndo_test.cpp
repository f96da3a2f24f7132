// Every kind of recorded edit, done, undone and redone on the demo ensemble and on a tree with
// instruments, macros, internal connections and snapshot banks: the structure file written after
// the undo is the one written before the edit, byte for byte, and after the redo the one written
// after the edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "io/TInOut.h"
#include "panel/CtrlViewData.h"
#include "panel/PanelData.h"
#include "control/ControlTestSupport.h"
#include "control/CtrlSnapArrayCommands.h"
#include "control/TCtrlParam.h"
#include "structure/files/ModViewDataRecord.h"
#include "structure/Port.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ConnectionCommands.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/commands/PortBlocks.h"
#include "structure/files/StructureFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// These numbers are what CreateChild takes as a type and what mType holds, so the same constants
// serve for building a tree and for searching it.
constexpr int32_t kFader = 20;
constexpr int32_t kXY = 25;
constexpr int32_t kAdder = 110;
constexpr int32_t kInvert = 112;
constexpr int32_t kMacro = 4;

// Writes the ensemble into memory and returns a copy of the used part only, since the stream and
// its buffer end with this function.
Bytes Write(TEnsemble* e) {
  MemoryFile s;
  s.openOwned(3, 4096, 4096);
  WriteEnsembleStructure(e, s);
  return Bytes(s.data(), s.data() + s.usedSize());
}

// Empty when the files are equal, else where they part.
std::string Diff(const Bytes& a, const Bytes& b) {
  // An empty result lets the checks compare against "" and print one short line on failure instead
  // of two whole files.
  if (a == b) return "";
  // k stops at the first differing byte, or at the shorter length when one file is a prefix of the
  // other. For {1,2,3} and {1,2,4,5} it stops at 2 and the text reads "sizes 3/4, first difference
  // at byte 2".
  size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(k);
}

// Taking bytes by value gives openBuffer writable memory that lasts until the read is over, even
// when the caller passes a temporary.
void Read(TEnsemble* e, Bytes bytes) {
  MemoryFile s;
  s.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  ReadEnsembleStructure(e, s);
}

// Any value of which other than 0 selects the second parameter; on the XY that is the Y axis. The
// result may be null, which BuildRichTree checks before it connects anything.
TCtrlParam* Cp(TSModul* m, int which = 0) { return which == 0 ? m->mpCtrlParam : m->mpCtrlParam2; }

using control_test::AddChild;

// The first module below top (depth first) that the test accepts; null when none.
TSModul* Find(TSModul* top, const std::function<bool(TSModul*)>& accept) {
  // The callback returns true to go on and false to end the walk, so found keeps the first match.
  // The top module is passed over without asking accept, so a search never returns the module it
  // started from.
  TSModul* found = nullptr;
  top->Walk([&](TSModul* m) {
    if (m == top || !accept(m)) return true;
    found = m;
    return false;
  });
  return found;
}

TSModul* FindType(TSModul* top, int32_t type) {
  return Find(top, [type](TSModul* m) { return m->mType == type; });
}

// A control that receives from another one.
TSModul* FindReceiver(TSModul* top) {
  // A receiver is recognised by its first parameter having an id list; modules without that
  // parameter are skipped before the list is looked at.
  return Find(top, [](TSModul* m) { return m->mpCtrlParam != nullptr && m->mpCtrlParam->mpIdList != nullptr; });
}

// Follows only slot 0 of the id list, so of several senders the first one listed is returned. The
// receiver must come from FindReceiver, as neither the parameter nor the list is checked here.
TSModul* FindSender(TSModul* top, TSModul* receiver) {
  const int32_t id = receiver->mpCtrlParam->mpIdList->mSlots[0];
  return top->FindByCtrlId(id);
}

// A panel control with a first control parameter, other than `not`.
TSModul* FindControl(TSModul* top, TSModul* other = nullptr) {
  // Only Faders qualify, so an XY is passed over. Giving the first result as other yields a
  // second, different Fader, or null when there is just one.
  return Find(top, [other](TSModul* m) { return m != other && m->mType == kFader && m->mpCtrlParam != nullptr; });
}

// Holds the ensemble under test, which BuildRichTree or LoadDemo replaces for every case. Pointers
// to modules, parameters or the history taken before a rebuild must not be used after it.
class CommandUndoTest : public ::testing::Test {
 public:
  CommandHistory& History() { return *GetCommandHistory(ensemble.get()); }
  TSModul* Root() { return ensemble->GetRootModule(); }

  // Root: instrument I (faders F1, F2, an XY, macro M with an Adder fed by an Invert, M's event
  // loops enabled while I's are guarded), instrument J (fader G), a macro N with an Invert wired
  // out to the root. F2 and G receive from F1, the XY's Y axis from F2; F1 keeps snapshot values
  // in two banks.
  void BuildRichTree() {
    // The new ensemble is complete before the assignment destroys the previous one.
    ensemble = std::make_unique<TEnsemble>(nullptr);
    TSModul* i = AddChild(Root(), kTypeInstrument);
    ASSERT_NE(i, nullptr);
    TSModul* f1 = AddChild(i, kFader);
    TSModul* f2 = AddChild(i, kFader);
    TSModul* xy = AddChild(i, kXY);
    TSModul* m = AddChild(i, kMacro);
    TSModul* inv = AddChild(m, kInvert);
    TSModul* adder = AddChild(m, kAdder);
    TSModul* j = AddChild(Root(), kTypeInstrument);
    TSModul* g = AddChild(j, kFader);
    TSModul* n = AddChild(Root(), kMacro);
    TSModul* inv2 = AddChild(n, kInvert);
    TSModul* out = AddChild(Root(), kAdder);
    // A failed ASSERT returns from this method only; RunCases looks for the fatal failure
    // afterwards and stops there.
    ASSERT_TRUE(f1 && f2 && xy && m && inv && adder && j && g && n && inv2 && out);
    ASSERT_TRUE(Cp(f1) && Cp(f2) && Cp(xy, 1) && Cp(g));
    // Connect is called on the input port with the output port that feeds it, and returns 0 on
    // success.
    ASSERT_EQ(adder->mppInPort[0]->Connect(inv->mppOutPort[0]), 0);
    ASSERT_EQ(out->mppInPort[0]->Connect(inv2->mppOutPort[0]), 0);
    m->SetEventLoopsDisabled(false);
    // The receiver comes first in these calls. F1 ends up sending to F2 and, across instruments,
    // to G, so edits that remove F1 touch more than one connection.
    Connect(Cp(f2), Cp(f1));
    Connect(Cp(g), Cp(f1));
    Connect(Cp(xy, 1), Cp(f2));
    // Slot 2 is set in the current values, then bank 4 is allocated before its slot 7 is written.
    // The bank case later deletes bank 4, and its undo has to bring the 0.5 back.
    Cp(f1)->mpBankValues[2] = 0.25f;
    Cp(f1)->AllocBankValues(4, false);
    Cp(f1)->mppBank[4][7] = 0.5f;
    History().clear();
  }

  // Loads the demo afresh for each case. The two installs have to come before the read, because
  // the file holds records that they handle.
  void LoadDemo() {
    // The demo's faders carry panel data, which only the panel layer reads, and every module its
    // box in its parent's structure view.
    InstallPanelData();
    InstallModViewDataRecords();
    ensemble = std::make_unique<TEnsemble>(nullptr);
    std::ifstream in(std::string(QUORBEL_SOURCE_DIR) + "/resources/demo.ens", std::ios::binary);
    ASSERT_TRUE(in.good());
    // The empty braces stand for the end-of-stream iterator, so the whole file is taken in.
    Read(ensemble.get(), Bytes(std::istreambuf_iterator<char>(in), {}));
    History().clear();
  }

  // Goes through RunCommandDirect instead of the history's execute, as this is part of building
  // the tree and not the edit under test.
  void Connect(TCtrlParam* receiver, TCtrlParam* sender) {
    RunCommandDirect(new AddConnectionCommand(receiver, sender));
  }

  // Declared before the ensemble so that it is destroyed after it: members go in reverse order,
  // and the tree is gone before the control services are.
  control_test::InstalledControl services;
  std::unique_ptr<TEnsemble> ensemble;
};

// One recorded edit: false when the tree offers nothing to apply it to.
struct EditCase {
  const char* name;
  // When false, only the check that the file differs after the edit is dropped; the comparisons
  // after undo and redo still run.
  bool changesFile;  // views, moves and send lists live outside the structure file
  std::function<bool(CommandUndoTest&, TSModul* root)> run;
  // Direct edits before the first file is written: what the edit needs.
  std::function<void(TSModul* root)> prepare = nullptr;
};

// Two panel controls connected, unless some control receives already.
void EnsureConnection(TSModul* root) {
  // An existing connection is enough. With fewer than two Faders nothing is connected, and the
  // case that follows finds no receiver and reports itself as not applied.
  if (FindReceiver(root) != nullptr) return;
  TSModul* a = FindControl(root);
  TSModul* b = a != nullptr ? FindControl(root, a) : nullptr;
  if (b != nullptr) RunCommandDirect(new AddConnectionCommand(b->mpCtrlParam, a->mpCtrlParam));
}

// Builds the list anew on each call; the tests also call it just for its size. In each entry, run
// must leave exactly one step to undo, because RunCases calls undo once per check, and edits of
// several commands are therefore grouped.
std::vector<EditCase> Cases() {
  // Looks the history up from the current ensemble at each use. The cases capture this lambda by
  // value because they outlive this function.
  auto h = [](CommandUndoTest& t) -> CommandHistory& { return *GetCommandHistory(t.ensemble.get()); };
  return {
      {"create a module in an instrument", true,
       [h](CommandUndoTest& t, TSModul* root) {
         TSModul* i = FindType(root, kTypeInstrument);
         if (i == nullptr) return false;
         h(t).execute(new ModulCreateCommand(i->CreateChild(kInvert, 1, nullptr)));
         return true;
       }},
      {"create a macro at the top", true,
       [h](CommandUndoTest& t, TSModul* root) {
         h(t).execute(new ModulCreateCommand(root->CreateChild(kMacro, 1, nullptr)));
         return true;
       }},
      {"delete an instrument", true,
       [](CommandUndoTest& t, TSModul* root) {
         TSModul* i = FindType(root, kTypeInstrument);
         if (i == nullptr) return false;
         // doDelete is given no history here, but it has to record itself: RunCases asserts
         // canUndo after each applied case.
         ModulDeleteCommand::doDelete(t.ensemble.get(), i, true);
         return true;
       }},
      {"delete a control that sends to others", true,
       [](CommandUndoTest& t, TSModul* root) {
         // The sender is reached through one of its receivers, which ensures that the deleted
         // control really has a connection to lose.
         TSModul* r = FindReceiver(root);
         TSModul* s = r != nullptr ? FindSender(root, r) : nullptr;
         if (s == nullptr) return false;
         ModulDeleteCommand::doDelete(t.ensemble.get(), s, true);
         return true;
       },
       EnsureConnection},
      {"delete every top module in one group", true,
       [h](CommandUndoTest& t, TSModul* root) {
         // Each delete shortens the child list, so index 0 is the next module until none is left.
         // The group makes one undo restore them all, at least the four modules that BuildRichTree
         // puts at the root.
         h(t).beginGroup("Delete Controls");
         while (root->mNumChildren > 0) ModulDeleteCommand::doDelete(t.ensemble.get(), root->mppChild[0], true);
         h(t).endGroup();
         return true;
       }},
      {"audio dequeue and enqueue", true,
       [h](CommandUndoTest& t, TSModul* root) {
         TSModul* m = Find(root, [](TSModul*) { return true; });
         if (m == nullptr) return false;
         h(t).beginGroup("Queue");
         h(t).execute(new ModulAudioDeQueueCommand(m, true));
         // The second module is dequeued and enqueued again, while the first stays dequeued. A
         // tree with a single module still runs the first step.
         if (TSModul* other = Find(root, [m](TSModul* x) { return x != m; })) {
           h(t).execute(new ModulAudioDeQueueCommand(other, false));
           h(t).execute(new ModulAudioEnQueueCommand(other));
         }
         h(t).endGroup();
         return true;
       }},
      {"views shown and removed", false,
       [h](CommandUndoTest& t, TSModul* root) {
         TSModul* m = Find(root, [](TSModul*) { return true; });
         if (m == nullptr) return false;
         h(t).beginGroup("Views");
         h(t).execute(new ShowInVisibleViewsCommand(m, 0, 1));
         h(t).execute(new RemoveFromVisibleViewsCommand(m, true, false));
         h(t).endGroup();
         return true;
       }},
      {"port blocks created and a free group deleted", true,
       [h](CommandUndoTest& t, TSModul* root) {
         // Takes whichever Adder or macro the walk meets first; only an Adder goes on to the group
         // steps below.
         TSModul* m = Find(root, [](TSModul* x) { return x->mType == kAdder || x->mType == kMacro; });
         if (m == nullptr) return false;
         h(t).beginGroup("Ports");
         h(t).execute(new PortBlockCreateCommand(m, 0, 1, 0, 1));
         if (m->mType == kAdder) {
           h(t).execute(PortBlockCreateCommand::ForNewGroup(m, 1));
           // mNumInPorts is read after the new group has been added, so the index means the last
           // input as it stands now: with 3 inputs it is 2.
           h(t).execute(new PortBlockDeleteCommand(m, m->mNumInPorts - 1, 1));
         }
         h(t).endGroup();
         return true;
       }},
      {"move on a panel", false,
       [h](CommandUndoTest& t, TSModul* root) {
         TSModul* m = Find(root, [](TSModul*) { return true; });
         if (m == nullptr) return false;
         // The move is carried out first and recorded from where the module stood, as a drag
         // records it.
         CtrlViewData* d = ViewDataOf(m, 1);
         // Without view data for the module, a 20 by 20 rectangle at the origin stands in as the
         // old place.
         const TRect old = d != nullptr ? d->GetRect() : TRect(0, 0, 20, 20);
         auto* move = new ModulMoveCommand();
         move->AddModule(m, 0, 1, old);
         // Keeps the size and changes only the corner: an old rectangle of 20 by 20 becomes (5, 5,
         // 25, 25).
         if (d != nullptr) d->SetRect(TRect(5, 5, 5 + old.Width(), 5 + old.Height()), true);
         move->SetModulePosition(m, TPoint(5, 5));
         // Built from the move command, so it must come after AddModule and SetModulePosition have
         // filled that in.
         auto* redo = new ModulMoveRedoCommand(*move);
         h(t).beginGroup("Move Module");
         // The commands are pushed and not executed, because the move has been carried out
         // already. One group holds both, so a single undo covers the pair.
         h(t).push(redo);
         h(t).push(move);
         h(t).endGroup();
         return true;
       }},
      {"internal connection added", true,
       [h](CommandUndoTest& t, TSModul* root) {
         TSModul* a = FindControl(root);
         TSModul* b = a != nullptr ? FindControl(root, a) : nullptr;
         if (b == nullptr) return false;
         // a may list b already: connect the other way round then.
         const TCtrlIdList* list = a->mpCtrlParam->mpIdList;
         // a is about to receive from b, so a's list is searched for b's id. If it is there,
         // swapping makes b the receiver, and the edit still adds a connection that can change the
         // file.
         if (list != nullptr && std::find(std::begin(list->mSlots), std::end(list->mSlots),
                                          b->mpCtrlParam->mCtrlId) != std::end(list->mSlots))
           std::swap(a, b);
         h(t).execute(new AddConnectionCommand(a->mpCtrlParam, b->mpCtrlParam));
         return true;
       }},
      {"instrument receives internal MIDI", true,
       [h](CommandUndoTest& t, TSModul* root) {
         TSModul* i = FindType(root, kTypeInstrument);
         TSModul* j = i != nullptr ? Find(root, [i](TSModul* x) { return x != i && x->mType == kTypeInstrument; })
                                   : nullptr;
         // Both instruments need a control parameter of their own; otherwise the case counts as
         // not applied.
         if (j == nullptr || i->mpCtrlParam == nullptr || j->mpCtrlParam == nullptr) return false;
         h(t).execute(new AddConnectionCommand(i->mpCtrlParam, j->mpCtrlParam));
         return true;
       },
       [](TSModul* root) {
         // Counts the instruments at any depth and tops them up to two. With one present, 1 < 2
         // adds one and 2 < 2 ends the loop; with none, two are added.
         int32_t instruments = 0;
         root->Walk([&instruments](TSModul* m) {
           instruments += m->mType == kTypeInstrument ? 1 : 0;
           return true;
         });
         while (instruments++ < 2) AddChild(root, kTypeInstrument);
       }},
      {"connection deleted", true,
       [h](CommandUndoTest& t, TSModul* root) {
         TSModul* r = FindReceiver(root);
         if (r == nullptr) return false;
         h(t).beginGroup("Delete Connection");
         // Receiver first, then sender, the same order as for adding a connection.
         h(t).execute(new DelConnectionCommand(r->mpCtrlParam, FindSender(root, r)->mpCtrlParam));
         h(t).endGroup();
         return true;
       },
       EnsureConnection},
      {"send id deleted", true,
       [h](CommandUndoTest& t, TSModul* root) {
         TSModul* r = FindReceiver(root);
         if (r == nullptr) return false;
         // Names the sender by its id, taken from the receiver's first slot, where the case above
         // passes the sender's parameter.
         h(t).execute(new DelModSendIdCmd(r, r->mpCtrlParam->mpIdList->mSlots[0]));
         return true;
       },
       EnsureConnection},
      {"module connections deleted", true,
       [h](CommandUndoTest& t, TSModul* root) {
         TSModul* r = FindReceiver(root);
         if (r == nullptr) return false;
         h(t).execute(new DeleteModuleConnectionsCommand(FindSender(root, r)));
         return true;
       },
       EnsureConnection},
      {"event loops enabled on an instrument", true,
       [h](CommandUndoTest& t, TSModul* root) {
         TSModul* i = FindType(root, kTypeInstrument);
         if (i == nullptr) return false;
         // Passes the opposite of the present state: a disabled instrument gets true, an enabled
         // one false. The edit is thus a real change whichever way the tree was built.
         SetEventLoopsEnabled(i, i->mEventLoopsDisabled != 0);
         return true;
       }},
      {"snapshot bank arrays", true,
       [h](CommandUndoTest& t, TSModul* root) {
         TSModul* c = FindControl(root);
         if (c == nullptr) return false;
         TCtrlParam* p = c->mpCtrlParam;
         // Bank 6 must be added before it can be selected, and it is selected before bank 4 is
         // deleted. The group turns the three steps into one undo.
         h(t).beginGroup("Banks");
         ExecuteSnapArrayCommand(new AddSnapArrayCommand(p, 6), p);
         ExecuteSnapArrayCommand(new SelectSnapArrayCommand(p, 6, 0), p);
         ExecuteSnapArrayCommand(new DelSnapArrayCommand(p, 4), p);
         h(t).endGroup();
         return true;
       }},
      {"paste into an instrument", true,
       [](CommandUndoTest& t, TSModul* root) {
         TSModul* i = FindType(root, kTypeInstrument);
         if (i == nullptr || i->mNumChildren == 0) return false;
         // Clears any earlier selection so that the block holds exactly the instrument's direct
         // children. They are pasted back into the same instrument, beside the originals.
         i->DeselectAll();
         for (int32_t k = 0; k < i->mNumChildren; ++k) i->mppChild[k]->Select();
         MemoryFile s;
         s.openOwned(3, 4096, 4096);
         if (!WriteSelection(i, s)) return false;
         i->DeselectAll();
         Bytes block(s.data(), s.data() + s.usedSize());
         PasteStructure(i, block, 0);
         return true;
       }},
      {"open a macro", true,
       [](CommandUndoTest& t, TSModul* root) {
         TSModul* m = FindType(root, kMacro);
         if (m == nullptr) return false;
         MemoryFile s;
         s.openOwned(3, 4096, 4096);
         // Writes an existing macro to memory and reads it back under the root as a further one.
         // The input stream works on bytes, which therefore has to stay alive until the read
         // returns.
         WriteModuleStructure(m, s);
         Bytes bytes(s.data(), s.data() + s.usedSize());
         MemoryFile in;
         in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
         return ReadModuleStructure(root, in, kMacro, "Open Macro") != nullptr;
       },
       [](TSModul* root) {
         // The inner call returns the new macro and the outer one puts an Invert in it, so the
         // written macro is not empty.
         if (FindType(root, kMacro) == nullptr) AddChild(AddChild(root, kMacro), kInvert);
       }},
  };
}

// Runs each case on a freshly built tree and counts those that found something to edit. The count
// is an out parameter because ASSERT macros need a function returning void.
void RunCases(CommandUndoTest& t, const std::function<void()>& build, int32_t& applied) {
  applied = 0;
  for (const EditCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    build();
    if (::testing::Test::HasFatalFailure()) return;
    // Fetched only after build, since each build replaces the ensemble and its history with it.
    CommandHistory& history = *GetCommandHistory(t.ensemble.get());
    if (c.prepare) c.prepare(t.ensemble->GetRootModule());
    // Cleared after prepare, so that undo cannot go back past the state written as before.
    history.clear();
    const Bytes before = Write(t.ensemble.get());
    if (!c.run(t, t.ensemble->GetRootModule())) continue;
    ++applied;
    ASSERT_TRUE(history.canUndo());
    const Bytes after = Write(t.ensemble.get());
    if (c.changesFile) {
      EXPECT_NE(after, before);
    }
    // The second round undoes a state that redo produced, not the original edit, which catches a
    // redo that leaves its command unable to undo again.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      history.undo();
      EXPECT_EQ(Diff(Write(t.ensemble.get()), before), "") << "after undo";
      history.redo();
      EXPECT_EQ(Diff(Write(t.ensemble.get()), after), "") << "after redo";
    }
    history.undo();
    EXPECT_EQ(Diff(Write(t.ensemble.get()), before), "") << "after the last undo";
    history.clear();
    t.ensemble->ReleaseOwnerObjectReleases();
  }
}

TEST_F(CommandUndoTest, EveryEditUndoesToTheSameFileOnARichTree) {
  int32_t applied = 0;
  RunCases(*this, [this] { BuildRichTree(); }, applied);
  // The rich tree must offer something to every case, so a run that returns false fails here even
  // though RunCases merely skips it.
  EXPECT_EQ(applied, static_cast<int32_t>(Cases().size()));
}

TEST_F(CommandUndoTest, EveryEditUndoesToTheSameFileOnTheDemo) {
  int32_t applied = 0;
  RunCases(*this, [this] { LoadDemo(); }, applied);
  // The kept demo's instrument may carry no control parameter of its own: no internal MIDI then.
  EXPECT_GE(applied, static_cast<int32_t>(Cases().size()) - 1);
}

}  // namespace
