// Tests of the structure builder's passes after a read: routine ids of modules without a
// definition, stored voice counts, Switch and Audio Out marks, the file name of opened and saved
// modules, and the fitting of pasted Send and Receive terminals.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "structure/Port.h"
#include "structure/TInstr.h"
#include "structure/commands/CommandTestSupport.h"
#include "structure/files/PasteTerminals.h"
#include "structure/files/StructureBuilder.h"
#include "structure/files/StructureFiles.h"
#include "structure/files/StructureFilesTestSupport.h"

namespace {

using namespace commands_test;
using namespace files_test;

constexpr int32_t kSwitch = 24;

// Installs build hooks for one test.
class ScopedBuildHooks {
 public:
  // The hooks are installed by pointer, so the hooks object has to outlive this guard. The tests
  // declare it first, and it is therefore destroyed after the guard.
  explicit ScopedBuildHooks(IStructureBuildHooks* hooks) { SetStructureBuildHooks(hooks); }
  // Goes back to the defaults, not to hooks installed earlier, so these guards must not be nested.
  // Running in a destructor, it also covers a test that leaves early through a failed ASSERT.
  ~ScopedBuildHooks() { SetStructureBuildHooks(nullptr); }
};

// Lists the routine ids in input order, so comparing two results also compares the order of the
// ports.
std::vector<int32_t> RoutineIds(TSModul* m) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < m->mNumInPorts; ++i) ids.push_back(m->mppInPort[i]->mRoutineId);
  return ids;
}

// Modules without a definition read back with the routine ids they were built with; an Audio
// Out's ids are its device channels.
TEST_F(FilesTest, ModulesWithoutDefinitionKeepTheirRoutineIds) {
  for (int32_t type : std::initializer_list<int32_t>{kTypeAudioOut, kTypeAudioIn, 170, 272, 300}) {
    SCOPED_TRACE(type);
    EnsembleFixture source;
    TSModul* m = source.Add(source.Root(), type);
    ASSERT_NE(m, nullptr);
    // The case depends on this: if one of these types gained a definition, the test would no
    // longer cover modules without one.
    ASSERT_EQ(m->GetDefinition(), nullptr);
    // A read input is marked for binding, as the port refresh marks it.
    RefreshModulePorts(m);
    const Bytes bytes = WriteEnsemble(source.ensemble.get());
    EnsembleFixture other;
    ReadEnsemble(other.ensemble.get(), bytes);
    TSModul* back = other.Root()->mppChild[0];
    EXPECT_EQ(RoutineIds(back), RoutineIds(m));
    EXPECT_EQ(Dump(other.Root()), Dump(source.Root()));
    // Writing the read ensemble again must give the same bytes, which also catches stored values
    // that neither the ids nor the dump show.
    EXPECT_EQ(WriteEnsemble(other.ensemble.get()), bytes);
  }
  EnsembleFixture source;
  TSModul* out = source.Add(source.Root(), kTypeAudioOut);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->mNumInPorts, 16);
  // A module file (with fresh ids) gives the same channels.
  TSModul* macro = source.Add(source.Root(), kMacro);
  ASSERT_NE(source.Add(macro, kTypeAudioOut), nullptr);
  TSModul* read = ReadModuleBytes(source.Root(), WriteModuleBytes(macro), kMacro);
  ASSERT_NE(read, nullptr);
  std::vector<int32_t> channels;
  // Input i is expected to carry channel i, so the list runs from 0 to 15.
  for (int32_t i = 0; i < 16; ++i) channels.push_back(i);
  EXPECT_EQ(RoutineIds(read->mppChild[0]), channels);
}

// An instrument saved with 8 voices comes back with 8 voices, by every way of reading it.
TEST_F(FilesTest, StoredVoiceCountsAreApplied) {
  TSModul* ins = Add(Root(), kTypeInstrument);
  ASSERT_NE(ins, nullptr);
  ASSERT_NE(Add(ins, kInvert), nullptr);
  // The arguments are voices, maximum unison and minimum unison. Three different numbers make a
  // swapped pair show up.
  ins->mpInstr->SetVoiceCounts(8, 3, 2);
  // The root gets other counts than the instrument, so a child that wrongly took over its parent's
  // values would fail the checks.
  Root()->mpInstr->SetVoiceCounts(4, 1, 1);
  ASSERT_EQ(ins->mpInstr->GetVoiceCount(), 8);
  // A failed ASSERT in here leaves only the lambda. The rest of the test still runs, and the
  // SCOPED_TRACE names the way of reading that failed.
  auto check = [](TSModul* m, int32_t voices, int32_t maxUnison, int32_t minUnison) {
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->mpInstr, nullptr);
    EXPECT_EQ(m->mpInstr->GetVoiceCount(), voices);
    EXPECT_EQ(m->mpInstr->GetMaxUnison(), maxUnison);
    EXPECT_EQ(m->mpInstr->GetMinUnison(), minUnison);
    EXPECT_EQ(m->GetInstrumentVoices(), voices);
  };
  {
    SCOPED_TRACE("ensemble");
    EnsembleFixture other;
    ReadEnsemble(other.ensemble.get(), WriteEnsemble(ensemble.get()));
    check(other.Root(), 4, 1, 1);
    check(other.Root()->mppChild[0], 8, 3, 2);
    // The inner module is asked for its instrument's voices. It must answer 8 from the instrument
    // around it, not 4 from the root.
    EXPECT_EQ(other.Root()->mppChild[0]->mppChild[0]->GetInstrumentVoices(), 8);
  }
  {
    SCOPED_TRACE("instrument file");
    EnsembleFixture other;
    check(ReadModuleBytes(other.Root(), WriteModuleBytes(ins), kTypeInstrument), 8, 3, 2);
  }
  {
    SCOPED_TRACE("paste");
    EnsembleFixture other;
    // A selection block holds only the selected children of the parent, so without this there
    // would be no record to paste.
    ins->Select();
    PasteStructure(other.Root(), WriteSelectionBytes(Root()), 0);
    check(other.Root()->mppChild[0], 8, 3, 2);
  }
  {
    SCOPED_TRACE("own record");
    check(CopyOwnRecordAsChild(ins, Root()), 8, 3, 2);
  }
}

// Answers the builder's questions from plain fields. With nothing set, the step is unknown (-1),
// but every output channel counts as missing, unlike the default hooks, where every channel
// exists.
struct BuildHooks : IStructureBuildHooks {
  int32_t GetSwitchStep(const TSModul&) override { return switchStep; }
  bool IsOutputChannelConnected(int32_t channel) override { return connected.count(channel) != 0; }
  int32_t GetDeviceMode() override { return deviceMode; }
  int32_t switchStep = -1;
  std::set<int32_t> connected;
  int32_t deviceMode = 0;
};

// Gives the indices of the inputs that have the flag set, in ascending order, so the result can be
// compared with a literal list.
std::vector<int32_t> FlagSet(TSModul* m, uint32_t flag) {
  std::vector<int32_t> on;
  for (int32_t i = 0; i < m->mNumInPorts; ++i)
    if ((m->mppInPort[i]->mFlags & flag) != 0) on.push_back(i);
  return on;
}

TEST_F(FilesTest, SwitchPassesTheSelectedInputAfterARead) {
  TSModul* sw = Add(Root(), kSwitch);
  ASSERT_NE(sw, nullptr);
  // Adds inputs until there are three. The guard ends the loop after three tries if the command
  // adds nothing, and the assertion below then reports it.
  for (int guard = 0; sw->mNumInPorts < 3 && guard < 3; ++guard)
    RunCommandDirect(PortBlockCreateCommand::ForNewGroup(sw, 1));
  ASSERT_EQ(sw->mNumInPorts, 3);
  // The stored mark sits on input 0. Case -1 shows that it is kept, and case 3 shows that a known
  // step also clears a stored mark on the input that passes.
  sw->mppInPort[0]->SetSwitchedOff();
  const Bytes bytes = WriteEnsemble(ensemble.get());
  // Worked for three inputs: step 1 passes input 3 - 1 = 2, so 0 and 1 are off; step 3 passes
  // input 0, so 1 and 2 are off; step 0 gives index 3, which no input has, so all are off.
  struct Case {
    int32_t step;
    std::vector<int32_t> off;
  };
  // Input i passes when i = inputs - step; step 0 passes nothing; without a step the stored
  // marks stay.
  for (const Case& c : {Case{-1, {0}}, Case{1, {0, 1}}, Case{3, {1, 2}}, Case{0, {0, 1, 2}}}) {
    SCOPED_TRACE(c.step);
    BuildHooks hooks;
    hooks.switchStep = c.step;
    // Has to be in place before the read, because the builder's passes ask the hooks while
    // ReadEnsemble runs.
    ScopedBuildHooks scoped(&hooks);
    EnsembleFixture other;
    ReadEnsemble(other.ensemble.get(), bytes);
    EXPECT_EQ(FlagSet(other.Root()->mppChild[0], kInSwitchedOff), c.off);
  }
}

TEST_F(FilesTest, AudioOutInputsWithoutADeviceChannelAreBlocked) {
  TSModul* out = Add(Root(), kTypeAudioOut);
  ASSERT_NE(out, nullptr);
  out->mppInPort[3]->SetDeviceBlocked();  // stored mark: a check after the read replaces it
  const Bytes bytes = WriteEnsemble(ensemble.get());
  {
    // No hooks are installed here, so every channel exists and the mark stored on input 3 must be
    // gone after the read.
    EnsembleFixture other;
    ReadEnsemble(other.ensemble.get(), bytes);
    EXPECT_TRUE(FlagSet(other.Root()->mppChild[0], kInDeviceBlocked).empty());
  }
  // Only channel 3 will be connected. In modes 0 and 2 the first two channels are exempt, which
  // leaves 2 and 4 to 15 blocked. In mode 1 they are checked too, so 0 and 1 join the list.
  std::vector<int32_t> from4, from2;
  for (int32_t i = 4; i < 16; ++i) from4.push_back(i);
  from2 = {2};
  from2.insert(from2.end(), from4.begin(), from4.end());
  struct Case {
    int32_t mode;
    std::vector<int32_t> blocked;
  };
  for (const Case& c : {Case{0, from2}, Case{2, from2}, Case{1, [&] {
                          std::vector<int32_t> v{0, 1, 2};
                          v.insert(v.end(), from4.begin(), from4.end());
                          return v;
                        }()}}) {
    SCOPED_TRACE(c.mode);
    BuildHooks hooks;
    hooks.connected = {3};
    hooks.deviceMode = c.mode;
    ScopedBuildHooks scoped(&hooks);
    EnsembleFixture other;
    ReadEnsemble(other.ensemble.get(), bytes);
    EXPECT_EQ(FlagSet(other.Root()->mppChild[0], kInDeviceBlocked), c.blocked);
  }
}

std::string FileNameOf(TSModul* m) { return GetModuleFileName(m).path(); }

TEST_F(FilesTest, OpenedAndSavedModulesKnowTheirFile) {
  BuildTree();
  // A failed save can show a message, and the sink takes it in place of a real message box.
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  const std::string path = Folder() + "/i.ism";
  // The name is set only after a successful save, so a path in a folder that does not exist must
  // leave it empty.
  EXPECT_FALSE(SaveToFile(I, VM::QB::FileName(Folder() + "/missing/i.ism")));
  EXPECT_EQ(FileNameOf(I), "");
  ASSERT_TRUE(SaveToFile(I, VM::QB::FileName(path)));
  EXPECT_EQ(FileNameOf(I), path);
  // The name goes to the newly read child. The saved module got its own from the save above.
  TSModul* opened = LoadChildFromFile(Root(), VM::QB::FileName(path), 1);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(FileNameOf(opened), path);
  const std::string ens = Folder() + "/e.ens";
  // The extension decides the file kind, and .ens is accepted for the root module only.
  ASSERT_TRUE(SaveToFile(Root(), VM::QB::FileName(ens)));
  EnsembleFixture other;
  ASSERT_TRUE(LoadEnsembleFile(other.ensemble.get(), VM::QB::FileName(ens)));
  EXPECT_EQ(FileNameOf(other.Root()), ens);
  // A new (empty) ensemble has no file.
  other.Root()->ResetToEmpty();
  EXPECT_EQ(FileNameOf(other.Root()), "");
}

// ---- Send and Receive terminals ----

TSModul* AddSend(EnsembleFixture& f, TSModul* parent, const char* name) {
  TSModul* s = f.Add(parent, kTypeSend);
  if (s != nullptr) s->SetName(name);
  return s;
}

// Sets the name of the wanted Send directly on the module. An empty name leaves the Receive
// without a Send.
TSModul* AddReceive(EnsembleFixture& f, TSModul* parent, const char* sendName) {
  TSModul* r = f.Add(parent, kTypeReceive);
  if (r != nullptr) r->mReceiveSendName = sendName;
  return r;
}

TEST_F(FilesTest, TerminalCollectionWalksInsertedMacrosButNotInstruments) {
  TSModul* ins = Add(Root(), kTypeInstrument);
  ASSERT_NE(ins, nullptr);
  TSModul* before = AddReceive(*this, ins, "");
  TSModul* existingSend = AddSend(*this, ins, "E");
  TSModul* r1 = AddReceive(*this, ins, "");
  TSModul* m = Add(ins, kMacro);
  TSModul* s1 = AddSend(*this, m, "S1");
  TSModul* m2 = Add(m, kMacro);
  TSModul* r2 = AddReceive(*this, m2, "");
  TSModul* s2 = AddSend(*this, ins, "S2");
  // A nested instrument keeps its terminals to itself, so neither its Send nor its Receive may
  // appear in any of the lists below.
  TSModul* n = Add(ins, kTypeInstrument);
  ASSERT_NE(AddSend(*this, n, "S3"), nullptr);
  ASSERT_NE(AddReceive(*this, n, ""), nullptr);
  ASSERT_NE(Add(ins, kMacro), nullptr);  // empty macro: nothing to walk
  // The second argument is the index of the first inserted child. Children 0 and 1 count as
  // existing, and everything from index 2 on as inserted.
  PasteSendReceiveTerminals t(ins, 2);
  t.Collect();
  // The order is that of the walk through the children, going into a macro where it stands: r1
  // comes before r2, which lies two macros deep, and s1 in the macro comes before s2 behind it.
  EXPECT_EQ(t.mInsertedReceives, (std::vector<TSModul*>{r1, r2}));
  EXPECT_EQ(t.mInsertedSends, (std::vector<TSModul*>{s1, s2}));
  EXPECT_EQ(t.mExistingSends, (std::vector<TSModul*>{existingSend}));
  EXPECT_EQ(t.mExistingReceives, (std::vector<TSModul*>{before}));

  // Starting at the child count means nothing was inserted. The existing side is walked into
  // macros as well, giving E, S1 and S2 but not S3 of the nested instrument.
  PasteSendReceiveTerminals none(ins, ins->mNumChildren);
  none.Collect();
  EXPECT_TRUE(none.mInsertedReceives.empty());
  EXPECT_TRUE(none.mInsertedSends.empty());
  EXPECT_EQ(none.mExistingSends.size(), 3u);
}

// A pasted Send whose name is taken gets a new name; the user decides whether the pasted Receive
// follows it or stays with the Send that was there.
TEST_F(FilesTest, PastedReceivesFollowTheChosenSends) {
  TSModul* from = Add(Root(), kTypeInstrument);
  TSModul* to = Add(Root(), kTypeInstrument);
  ASSERT_TRUE(from && to);
  TSModul* send = AddSend(*this, from, "X");
  TSModul* receive = AddReceive(*this, from, "X");
  ASSERT_TRUE(send && receive);
  send->Select();
  receive->Select();
  // The block keeps the order of the children, Send first and Receive second. The checks below
  // rely on this when they index the pasted modules.
  const Bytes block = WriteSelectionBytes(from);
  TSModul* existing = AddSend(*this, to, "X");
  ASSERT_NE(existing, nullptr);
  // Drops the steps of the setup, so that the undo in the loop can only take back the paste.
  History().clear();

  struct Case {
    platform::MessageAnswer answer;
    const char* receiveName;
  };
  for (const Case& c : {Case{platform::MessageAnswer::Yes, "X 1"}, Case{platform::MessageAnswer::No, "X"}}) {
    platform::RecordingMessageBoxSink sink;
    sink.answers = {c.answer};
    platform::ScopedMessageBoxSink scoped(&sink);
    // The pasted modules are appended, so the old child count is the index of the first one.
    const int32_t first = to->mNumChildren;
    PasteStructure(to, block, 0);
    ASSERT_EQ(to->mNumChildren, first + 2);
    TSModul* pastedSend = to->mppChild[first];
    TSModul* pastedReceive = to->mppChild[first + 1];
    EXPECT_EQ(pastedSend->mName.ToStd(), "X 1");
    EXPECT_EQ(existing->mName.ToStd(), "X");
    EXPECT_EQ(pastedReceive->mReceiveSendName.ToStd(), c.receiveName);
    bool registered = false;
    // GetSendAt answers null past the last entry, which ends the loop. The pasted Send may stand
    // at any position in the list.
    for (int32_t k = 0; to->mpInstr->GetSendAt(k) != nullptr; ++k) registered |= to->mpInstr->GetSendAt(k) == pastedSend;
    EXPECT_TRUE(registered);
    EXPECT_TRUE(to->mpInstr->IsReceiveRegistered(pastedReceive));
    EXPECT_EQ(to->mpInstr->GetStateWord(), 0);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "The Modules inserted by this Paste command contain 1 Receive- and 1 Send-Terminal(s).\n"
              "If the Receive-Terminal(s) should be adapted to the inserted Send-Terminal(s), choose \"Yes\".\n"
              "Otherwise, they will be adapted to the Send-Terminal(s) which existed before your command.");
    // The paste is recorded as one group, so a single undo removes both modules and the next
    // answer starts from the same target.
    History().undo();
    ASSERT_EQ(to->mNumChildren, first);
  }

  // Without Sends in the target nothing is asked and the Receive stays with its pasted Send.
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  EnsembleFixture other;
  // With no Send in this instrument the name X is free, so the pasted Send keeps it and the
  // Receive's stored name still fits.
  TSModul* empty = other.Add(other.Root(), kTypeInstrument);
  PasteStructure(empty, block, 0);
  EXPECT_TRUE(sink.shown.empty());
  ASSERT_EQ(empty->mNumChildren, 2);
  EXPECT_EQ(empty->mppChild[1]->mReceiveSendName.ToStd(), "X");
  EXPECT_EQ(empty->mppChild[0]->mName.ToStd(), "X");
}

}  // namespace
