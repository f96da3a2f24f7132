// The browser's ensemble pages and snapshot listings in the window run on the headless backend:
// a fixture ensemble built through the structure's API (instruments, one inside a macro, sample
// maps of 0, 1 and 3 samples, a tapedeck, Audio In and Out with wires), the Structure and Wiring
// pages with their listings, the root controller's notifications (selection, renames, a deletion
// and its undo, an ensemble opened), and the snapshot files of a folder page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/shell/OneWindowFormManager.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/ToolWindows.h"
#include "app/shell/WindowRun.h"
#include "app/browser/BrowserForm.h"
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/RecordBuffer.h"
#include "control/SnapshotFile.h"
#include "control/Snapshots.h"
#include "control/TQuorbel.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "pxg/App.h"
#include "pxg/ListControl.h"
#include "pxg/Switch.h"
#include "qb/ProgramFileTypes.h"
#include "structure/ModuleTree.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"
#include "structure/commands/ModuleCommands.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using VM::PXG::TreeItem;
using B = BrowserForm;

constexpr int32_t kSampler = 220, kTapedeck = 441;

class BrowserPages : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* argv[] = {"quorbel", "--help"};
    VM::WKA::SetProcessArguments(2, argv);
    ASSERT_TRUE(TheMainModule().init());
    application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
    ASSERT_NE(application, nullptr);
    application->quitRequested = false;
    temp = fs::path(::testing::TempDir()) / ("browser-pages-" + std::to_string(::getpid()));
    fs::remove_all(temp);
    fs::create_directories(temp);
    std::ostringstream err;
    window = StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    shell = dynamic_cast<ShellToolWindows*>(GetProgramRoot().GetShellWindows());
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(shell->browser, nullptr);
    b = shell->browser.get();
    root().ShowBrowser(true);
    ASSERT_TRUE(b->isShown());
  }
  void TearDown() override {
    window.reset();
    StopRootAudio();
    TheMainModule().exit(true);
    fs::remove_all(temp);
  }
  static TQuorbel& root() { return GetProgramRoot(); }
  TSModul* top() { return root().GetEnsemble()->GetRootModule(); }

  static TSModul* Add(TSModul* parent, int32_t type, const char* name) {
    TSModul* m = TSModul::CreateByType(parent, type, 1);
    EXPECT_NE(m, nullptr) << type;
    EXPECT_GE(parent->InsertChild(m), 0) << type;
    m->mName = TStr(name);
    return m;
  }
  static void AddSample(TSModul* sampler, const std::string& file, int32_t low, int32_t high) {
    TAudioFileMap* map = sampler->mpSampleMap;
    auto* entry = new TAudioFileMapEntry(map);
    entry->mpBuffer =
        TAudioFileBuf::GetOrCreateInstance(entry, VM::QB::FileName("/samples/" + file), map->GetRegistry());
    entry->mKeyLow = low;
    entry->mKeyHigh = high;
    map->AddEntry(entry);
  }

  // The fixture ensemble in place of the demo: "Lead" (inputs "1", "10", "2.5", "In 1" and an
  // event input "Gate"; output "Out"), a macro holding "Inner" (snapshots in slots 0 and 5 of
  // bank 1, the instrument "Deep" inside), samplers with 0, 1 and 3 samples, a tapedeck with a
  // recording, Audio In (output 1 wired to Lead's "1" and "2.5") and Audio Out (Lead's output on
  // its input 1).
  void Build() {
    root().GetEnsemble()->Clear();
    TSModul* r = top();
    lead = moduletree::AddInstrument(r, 1, 5, 1, kPolyAudio);
    lead->mName = TStr("Lead");
    const char* labels[] = {"1", "10", "2.5", "In 1", "Gate"};
    for (int i = 0; i < 5; ++i) lead->mppInPort[i]->mName = TStr(labels[i]);
    lead->mppInPort[4]->mState = kPolyEvent;
    moduletree::AddTerminal(lead, kTypeIn, 4)->mSignalMode = kSignalEvent;
    lead->mppOutPort[0]->mName = TStr("Out");
    TSModul* group = moduletree::AddMacro(r, 0, 0);
    group->mName = TStr("Group");
    inner = moduletree::AddInstrument(group, 1);
    inner->mName = TStr("Inner");
    deep = moduletree::AddInstrument(inner, 1);
    deep->mName = TStr("Deep");
    TSnapBank* bank = inner->mpInstr->EnsureBank(0);
    bank->mUsed[0] = 1;
    bank->mSnapName[0] = TStr("Soft");
    bank->mUsed[5] = 1;
    bank->mSnapName[5] = TStr("Loud");
    Add(r, kSampler, "Empty");
    one = Add(r, kSampler, "One");
    AddSample(one, "kick.wav", 36, 48);
    TSModul* three = Add(r, kSampler, "Three");
    AddSample(three, "a.wav", 36, 60);
    AddSample(three, "b.wav", 61, 72);
    AddSample(three, "c.wav", 73, 96);
    TSModul* deck = Add(r, kTapedeck, "Deck");
    if (deck->mpRecordBuffer == nullptr) deck->CreateTypeMemory();
    ASSERT_NE(deck->mpRecordBuffer, nullptr);
    deck->mpRecordBuffer->SetFileName(VM::QB::FileName("/takes/take.wav"));
    deck->mpRecordBuffer->SetRecordedFrames(1234);
    audioIn = Add(r, kTypeAudioIn, "Audio In");
    audioOut = Add(r, kTypeAudioOut, "Audio Out");
    ASSERT_GT(audioIn->mNumOutPorts, 0);
    ASSERT_GT(audioOut->mNumInPorts, 0);
    ASSERT_EQ(lead->mppInPort[0]->Connect(audioIn->mppOutPort[0]), 0);
    ASSERT_EQ(lead->mppInPort[2]->Connect(audioIn->mppOutPort[0]), 0);
    ASSERT_EQ(audioOut->mppInPort[0]->Connect(lead->mppOutPort[0]), 0);
    root().RefreshBrowserStructure();
  }

  bool Press(uint32_t id) {
    VM::PXG::SwitchReport report{0, nullptr, 0};
    return b->onControlEvent(id, VM::PXG::kEventSwitch, &report);
  }
  void TreeEvent(int id, TreeItem* item) {
    VM::PXG::TreeEvent event{0, nullptr, 0, 0, item};
    b->onControlEvent(B::kTree, id, &event);
  }
  void Select(TreeItem* item) {
    ASSERT_NE(item, nullptr);
    b->tree()->selectItem(item);
    TreeEvent(VM::PXG::kTreeSelected, item);
  }
  void Expand(TreeItem* item) {
    ASSERT_NE(item, nullptr);
    item->expanded = true;
    TreeEvent(VM::PXG::kTreeExpanded, item);
  }
  // The item reached by the names from the tree's root.
  TreeItem* At(const std::vector<std::string>& path) {
    TreeItem* item = b->tree()->root();
    for (const std::string& name : path) {
      TreeItem* next = nullptr;
      for (auto& c : item->children)
        if (c->name == name) next = c.get();
      if (next == nullptr) return nullptr;
      item = next;
    }
    return item;
  }
  static std::vector<std::string> Names(const TreeItem* item) {
    std::vector<std::string> names;
    if (item != nullptr)
      for (const auto& c : item->children) names.push_back(c->name + "/" + std::to_string(c->closedFrame));
    return names;
  }
  // The shown columns 1 to 4 ("-" for none shown at all) and the rows' cells 0 to 4.
  std::string Columns() const {
    std::string text;
    for (int c = 1; c <= 4; ++c)
      if (b->list()->columnWidth[c] != -1) text += (text.empty() ? "" : "|") + b->list()->columnTitle[c];
    return b->list()->columnWidth[0] == -1 && text.empty() ? "-" : text;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (size_t r = 0; r < b->list()->rowCount(); ++r) {
      const VM::PXG::ListRow* row = b->list()->row(static_cast<int32_t>(r));
      std::string text = row->text[0];
      for (int c = 1; c <= 4; ++c) text += "|" + row->text[c];
      while (text.size() > 1 && text.back() == '|') text.pop_back();
      rows.push_back(text);
    }
    return rows;
  }
  int32_t RowOf(const void* data) const { return b->list()->findRowByData(reinterpret_cast<std::intptr_t>(data)); }

  VM::PXG::App* application = nullptr;
  std::unique_ptr<QuorbelMainWindow> window;
  ShellToolWindows* shell = nullptr;
  B* b = nullptr;
  fs::path temp;
  TSModul *lead = nullptr, *inner = nullptr, *deep = nullptr, *one = nullptr, *audioIn = nullptr, *audioOut = nullptr;
};

// ---- the Structure page

TEST_F(BrowserPages, TheStructurePageShowsInstrumentsSampleModulesAndSnapshotBanks) {
  Build();
  Press(B::kStructureSwitch);
  ASSERT_EQ(b->page(), B::kPageStructure);
  TreeItem* ensemble = At({"Ensemble"});
  ASSERT_NE(ensemble, nullptr);
  EXPECT_EQ(ensemble->closedFrame, 7);
  EXPECT_EQ(b->tree()->root()->children.size(), 1u);
  // The macro does not show: Inner stands below the ensemble; the empty sampler is left out;
  // maps of 1 and 3 samples get 12 and 13; Lead has no stored snapshot and no "Snapshots".
  EXPECT_EQ(Names(ensemble), (std::vector<std::string>{"Lead/8", "Inner/8", "One/12", "Three/13", "Deck/12"}));
  Expand(At({"Ensemble", "Lead"}));
  EXPECT_TRUE(At({"Ensemble", "Lead"})->children.empty());
  Expand(At({"Ensemble", "Inner"}));
  EXPECT_EQ(Names(At({"Ensemble", "Inner"})), (std::vector<std::string>{"Snapshots/20", "Deep/8"}));
  Expand(At({"Ensemble", "Inner", "Snapshots"}));
  // The current bank gets icon 11.
  EXPECT_EQ(Names(At({"Ensemble", "Inner", "Snapshots"})), (std::vector<std::string>{"Bank 1/11"}));

  struct Case {
    std::vector<std::string> item;
    std::string columns;
    std::vector<std::string> rows;
    int32_t selectionMode;
  };
  const Case cases[] = {
      {{"Ensemble"}, "Name", {"|Lead", "|Inner"}, 2},
      {{"Ensemble", "Lead"}, "-", {}, -1},
      {{"Ensemble", "Inner"}, "Name", {"|Deep"}, 2},
      {{"Ensemble", "One"}, "Name|left|right", {"|kick.wav| 36| 48"}, 0},
      {{"Ensemble", "Three"}, "Name|left|right", {"|a.wav| 36| 60", "|b.wav| 61| 72", "|c.wav| 73| 96"}, 0},
      {{"Ensemble", "Deck"}, "Name|Samples", {"|take.wav|    1234"}, 0},
      {{"Ensemble", "Inner", "Snapshots"}, "#|Name", {"|  1|Soft", "|  6|Loud"}, 1},
      {{"Ensemble", "Inner", "Snapshots", "Bank 1"}, "#|Name", {"|  1|Soft", "|  6|Loud"}, 1},
  };
  for (const Case& c : cases) {
    const std::string what = c.item.back();
    Select(At(c.item));
    EXPECT_EQ(b->listedItem(), At(c.item)) << what;
    EXPECT_EQ(Columns(), c.columns) << what;
    EXPECT_EQ(Rows(), c.rows) << what;
    if (c.selectionMode >= 0) {
      EXPECT_EQ(b->list()->selectionMode(), c.selectionMode) << what;
    }
  }
  // The instrument listing's names can be edited and carry their modules; the others are plain.
  Select(At({"Ensemble"}));
  EXPECT_EQ(b->list()->columnEditMode[1], 1);
  EXPECT_EQ(b->list()->row(1)->userData, reinterpret_cast<std::intptr_t>(inner));
  EXPECT_EQ(b->list()->row(1)->iconFrame1, 8);
  Select(At({"Ensemble", "Three"}));
  EXPECT_EQ(b->list()->columnEditMode[1], 0);
  EXPECT_EQ(b->list()->row(0)->iconFrame1, 12);
}

TEST_F(BrowserPages, AnEnsembleWithoutModulesLeavesTheRootItemAlone) {
  root().GetEnsemble()->Clear();
  Press(B::kStructureSwitch);
  ASSERT_EQ(b->tree()->root()->children.size(), 1u);
  EXPECT_TRUE(b->tree()->root()->children[0]->children.empty());
  EXPECT_EQ(Columns(), "-");
}

// ---- the Wiring page

TEST_F(BrowserPages, TheWiringPageListsWhatAPortCouldBeWiredTo) {
  Build();
  Press(B::kWiringSwitch);
  ASSERT_EQ(b->page(), B::kPageWiring);
  // The shown top-level modules, sorted; the macro and the samplers are not among them.
  EXPECT_EQ(Names(b->tree()->root()), (std::vector<std::string>{"Audio In/21", "Audio Out/22", "Lead/8"}));
  Expand(At({"Lead"}));
  // The event input "Gate" is no audio port.
  EXPECT_EQ(Names(At({"Lead"})), (std::vector<std::string>{"1/23", "10/23", "2.5/23", "In 1/23", "Out/24"}));
  Expand(At({"Audio In"}));
  ASSERT_FALSE(At({"Audio In"})->children.empty());
  const std::string firstOut = At({"Audio In"})->children[0]->name;

  // Audio In's first output: the inputs of Audio Out and Lead, by module; numeric labels of one
  // module line up to the widest, "In 1" stays as it is; exactly the two wired rows are marked.
  Select(At({"Audio In", firstOut}));
  EXPECT_EQ(Columns(), "Wire|Module|Input| #");
  std::vector<std::string> rows = Rows();
  ASSERT_GE(rows.size(), 4u);
  const std::vector<std::string> leadRows(rows.end() - 4, rows.end());
  EXPECT_EQ(leadRows,
            (std::vector<std::string>{"|  X|Lead|  1| 1", "||Lead| 10| 2", "|  X|Lead|2.5| 3", "||Lead|In 1| 4"}));
  int marked = 0;
  for (const std::string& row : rows) {
    marked += row.rfind("|  X|", 0) == 0 ? 1 : 0;
    EXPECT_EQ(row.find("|Audio In|"), std::string::npos) << row;
  }
  EXPECT_EQ(marked, 2);
  EXPECT_EQ(rows.front().find("|Audio Out|"), 1u);
  EXPECT_EQ(b->list()->row(static_cast<int32_t>(rows.size()) - 3)->userData,
            reinterpret_cast<std::intptr_t>(lead->mppInPort[1]));
  EXPECT_EQ(b->list()->row(0)->iconFrame1, 23);

  // Lead's output: never Lead's own inputs; Audio Out's first input is marked.
  Select(At({"Lead", "Out"}));
  rows = Rows();
  ASSERT_FALSE(rows.empty());
  for (const std::string& row : rows) EXPECT_EQ(row.find("|Lead|"), std::string::npos) << row;
  EXPECT_EQ(rows[0].rfind("|  X|Audio Out|", 0), 0u) << rows[0];
  // Lead's input "1": the outputs of Audio In (its source marked), never Lead's own output.
  Select(At({"Lead", "1"}));
  EXPECT_EQ(Columns(), "Wire|Module|Output| #");
  rows = Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].rfind("|  X|Audio In|", 0), 0u) << rows[0];
  for (const std::string& row : rows) EXPECT_EQ(row.find("|Lead|"), std::string::npos) << row;
  EXPECT_EQ(b->list()->row(0)->iconFrame1, 24);
  // A module item lists nothing.
  Select(At({"Lead"}));
  EXPECT_EQ(Columns(), "-");
}

TEST_F(BrowserPages, RenamesUpdateTheirItemsAndOnlyTheRowsOfThatPortOrModule) {
  Build();
  Press(B::kWiringSwitch);
  Expand(At({"Lead"}));
  Expand(At({"Audio In"}));
  Select(At({"Audio In", At({"Audio In"})->children[0]->name}));
  // Sorted by the port column instead: rows are found by their port, not by their place.
  b->list()->columnSortDirection[3] = -1;
  b->list()->sortByColumn(3);
  std::vector<std::string> before = Rows();
  TInPort* ten = lead->mppInPort[1];
  const int32_t at = RowOf(ten);
  ASSERT_GE(at, 0);
  ten->SetName(TStr("Ten"));
  EXPECT_NE(At({"Lead", "Ten"}), nullptr);
  std::vector<std::string> after = Rows();
  ASSERT_EQ(after.size(), before.size());
  for (size_t r = 0; r < after.size(); ++r)
    if (static_cast<int32_t>(r) != at) {
      EXPECT_EQ(after[r], before[r]) << r;
    }
  EXPECT_EQ(b->list()->row(at)->text[3], "Ten");

  // A module's new name: its item, and the rows of its inputs.
  lead->SetName(TStr("Solo"));
  EXPECT_NE(At({"Solo"}), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b->list()->row(RowOf(lead->mppInPort[i]))->text[2], "Solo") << i;
  EXPECT_EQ(b->list()->row(RowOf(audioOut->mppInPort[0]))->text[2], "Audio Out");
  // An output's new label reaches the listing of an input.
  Select(At({"Solo", "1"}));
  audioIn->mppOutPort[0]->SetName(TStr("Left"));
  EXPECT_NE(At({"Audio In", "Left"}), nullptr);
  EXPECT_EQ(b->list()->row(RowOf(audioIn->mppOutPort[0]))->text[3], "Left");

  // On the Structure page the instrument listing follows a rename.
  Press(B::kStructureSwitch);
  Select(At({"Ensemble"}));
  inner->SetName(TStr("Middle"));
  EXPECT_NE(At({"Ensemble", "Middle"}), nullptr);
  EXPECT_EQ(b->list()->row(RowOf(inner))->text[1], "Middle");
}

// ---- the notifications

TEST_F(BrowserPages, SelectingAModuleInANestedInstrumentSelectsItsParentAndItsRow) {
  Build();
  Press(B::kStructureSwitch);
  Select(At({"Ensemble", "Three"}));
  const size_t visited = b->history(kHistoryStructure).entries.size();
  deep->Select();
  EXPECT_EQ(b->tree()->getSelectedItem(), At({"Ensemble", "Inner"}));
  EXPECT_EQ(b->listedItem(), At({"Ensemble", "Inner"}));
  ASSERT_EQ(Rows(), (std::vector<std::string>{"|Deep"}));
  EXPECT_TRUE(b->list()->row(0)->selected);
  // One visit, no echo: the module stays selected and the history grew by one entry.
  EXPECT_EQ(b->history(kHistoryStructure).entries.size(), visited + 1);
  EXPECT_EQ(deep->mSelected, 1);
  deep->Deselect();
  EXPECT_FALSE(b->list()->row(0)->selected);
  // Selected again with its parent's item on show: the row only.
  deep->Select();
  EXPECT_TRUE(b->list()->row(0)->selected);
  EXPECT_EQ(b->history(kHistoryStructure).entries.size(), visited + 1);
}

TEST_F(BrowserPages, ADeletionAndItsUndoRebuildThePageWithItsOpenItemsAndSelection) {
  Build();
  Press(B::kStructureSwitch);
  Expand(At({"Ensemble", "Inner"}));
  Expand(At({"Ensemble", "Inner", "Snapshots"}));
  Select(At({"Ensemble", "Three"}));
  ModulDeleteCommand::doDelete(root().GetEnsemble(), one, true);
  EXPECT_EQ(At({"Ensemble", "One"}), nullptr);
  EXPECT_EQ(Names(At({"Ensemble", "Inner", "Snapshots"})), (std::vector<std::string>{"Bank 1/11"}));
  EXPECT_EQ(b->tree()->getSelectedItem(), At({"Ensemble", "Three"}));
  EXPECT_EQ(Rows().size(), 3u);
  root().Undo();
  EXPECT_EQ(Names(At({"Ensemble"})), (std::vector<std::string>{"Lead/8", "Inner/8", "One/12", "Three/13", "Deck/12"}));
  EXPECT_TRUE(At({"Ensemble", "Inner"})->expanded);
  EXPECT_EQ(Names(At({"Ensemble", "Inner", "Snapshots"})), (std::vector<std::string>{"Bank 1/11"}));
  EXPECT_EQ(b->tree()->getSelectedItem(), At({"Ensemble", "Three"}));
  EXPECT_EQ(b->listedItem(), At({"Ensemble", "Three"}));
  EXPECT_EQ(b->page(), B::kPageStructure);
  EXPECT_EQ(b->pageSwitch(B::kStructureSwitch)->value(), 1u);
}

TEST_F(BrowserPages, ItemsOfAModuleThatLeftWhileTheBrowserWasHiddenStandForNothing) {
  Build();
  Press(B::kStructureSwitch);
  Select(At({"Ensemble", "Lead"}));
  auto* manager = dynamic_cast<OneWindowFormManager*>(root().GetMainWindowAreas());
  ASSERT_NE(manager, nullptr);
  manager->showSnapshotPane();
  ASSERT_FALSE(b->isShown());
  // Hidden, the page is not built again: its items of the deleted modules let go of them.
  ModulDeleteCommand::doDelete(root().GetEnsemble(), one, true);
  ModulDeleteCommand::doDelete(root().GetEnsemble(), inner->mpParent, true);
  manager->showBrowserPane();
  TreeItem* stale = At({"Ensemble", "One"});
  ASSERT_NE(stale, nullptr);
  Select(stale);
  EXPECT_TRUE(Rows().empty());
  Select(At({"Ensemble"}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"|Lead"}));
  TreeItem* gone = At({"Ensemble", "Inner"});
  ASSERT_NE(gone, nullptr);
  Expand(gone);
  EXPECT_TRUE(gone->children.empty());
  root().RefreshBrowserStructure();
  EXPECT_EQ(Names(At({"Ensemble"})), (std::vector<std::string>{"Lead/8", "Three/13", "Deck/12"}));
}

TEST_F(BrowserPages, AStoredSnapshotAndItsUndoShowAndTakeAwayTheSnapshotsItem) {
  Build();
  Press(B::kStructureSwitch);
  Expand(At({"Ensemble", "Lead"}));
  ASSERT_TRUE(At({"Ensemble", "Lead"})->children.empty());
  SnapshotOperations snapshots;
  snapshots.StoreSnapshot(*lead->mpInstr, 0, TStr("First"), true, 0);
  EXPECT_EQ(Names(At({"Ensemble", "Lead"})), (std::vector<std::string>{"Snapshots/20"}));
  Select(At({"Ensemble", "Lead", "Snapshots"}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"|  1|First"}));
  root().Undo();
  EXPECT_TRUE(At({"Ensemble", "Lead"})->children.empty());
}

TEST_F(BrowserPages, OpeningAnEnsembleRebuildsTheWiringPage) {
  Build();
  Press(B::kWiringSwitch);
  ASSERT_NE(At({"Lead"}), nullptr);
  root().OpenEnsemble(VM::QB::FileName(std::string(QUORBEL_SOURCE_DIR) + "/resources/demo.ens"));
  EXPECT_EQ(At({"Lead"}), nullptr);
  EXPECT_EQ(b->page(), B::kPageWiring);
  EXPECT_FALSE(b->tree()->root()->children.empty());
}

// ---- snapshot files

// A snapshot file: header, signature, the two further strings, the version, the count, then
// `written` entries (a name and `words` words each) and an empty control part; or, with a
// tail, the tail's bytes after the count instead of the entries.
struct SnapshotFileCase {
  const char* file;
  const char* signature;
  int32_t version, count, written, words;
  std::vector<std::string> rows;                // empty: the first 127 of 200
  std::function<void(TInOut&)> tail = nullptr;  // written after the count instead of the entries
};

void WriteSnapshotFile(const fs::path& path, const SnapshotFileCase& c) {
  VM::QB::FileName name(path.string());
  name.setType(VM::QB::gFileTypeSnapshot);
  TFile file;
  file.OpenWrite(name);
  WriteFileHeader(file);
  file.WriteString(TStr(c.signature));
  file.WriteString(TStr("APPLICATION_NAME"));
  file.WriteString(TStr());
  file.WriteInt32(c.version);
  file.WriteInt32(c.count);
  if (c.tail) {
    c.tail(file);
  } else {
    for (int32_t i = 0; i < c.written; ++i) {
      file.WriteString(TStr::Formatted("N%d", i + 1));
      for (int32_t w = 0; w < c.words; ++w) file.WriteInt32(1);
    }
    file.WriteInt32(0);
  }
  file.Close();
}

TEST_F(BrowserPages, SnapshotFilesListTheirNamesOrSayTheyAreInvalid) {
  const fs::path folder = temp / "snaps";
  fs::create_directories(folder);
  const std::vector<std::string> invalid = {"||Invalid snapshot file!"};
  const char* sig = kSnapshotFileSignature;
  // The second entry ends early, though the bytes are enough for the count's bound.
  auto truncated = [](TInOut& s) {
    s.WriteString(TStr("N1 with a name long enough for the bound"));
    for (int w = 0; w < 4; ++w) s.WriteInt32(1);
    s.WriteString(TStr("N2"));
    s.WriteInt32(1);
  };
  // A name length no file holds.
  auto longName = [](TInOut& s) {
    s.WriteInt32(0x7FFFFFF0);
    for (int w = 0; w < 8; ++w) s.WriteInt32(1);
  };
  const SnapshotFileCase cases[] = {
      {"good.ssf", sig, 349, 3, 3, 4, {"|  1|N1", "|  2|N2", "|  3|N3"}},
      {"old.ssf", sig, 341, 2, 2, 1, {"|  1|N1", "|  2|N2"}},
      {"newer.ssf", sig, 350, 3, 3, 4, invalid},
      {"foreign.ssf", "Some other bank file", 349, 3, 3, 4, invalid},
      {"truncated.ssf", sig, 349, 2, 0, 0, invalid, truncated},
      {"none.ssf", sig, 349, 0, 0, 4, {"||No snapshots."}},
      {"many.ssf", sig, 349, 200, 200, 4, {}},
      {"huge.ssf", sig, 349, 0x7FFFFFFF, 0, 0, invalid, [](TInOut&) {}},
      {"negative.ssf", sig, 349, -1, 0, 0, invalid, [](TInOut&) {}},
      {"longname.ssf", sig, 349, 1, 0, 0, invalid, longName},
      // A file that became a folder after the tree showed it.
      {"folder.ssf", sig, 349, 1, 1, 4, invalid},
  };
  for (const SnapshotFileCase& c : cases) WriteSnapshotFile(folder / c.file, c);
  GetBrowserShared()->diskRoots = {{folder.string() + "/", 1}};
  ASSERT_TRUE(b->switchPage(B::kPageDisks, false));
  TreeItem* disk = At({folder.string() + "/"});
  ASSERT_NE(disk, nullptr);
  Expand(disk);
  fs::remove(folder / "folder.ssf");
  fs::create_directories(folder / "folder.ssf");
  for (const SnapshotFileCase& c : cases) {
    TreeItem* item = At({folder.string() + "/", c.file});
    ASSERT_NE(item, nullptr) << c.file;
    Select(item);
    EXPECT_EQ(Columns(), "#|Name") << c.file;
    if (!c.rows.empty()) {
      EXPECT_EQ(Rows(), c.rows) << c.file;
      const bool plain = c.rows == invalid || c.rows[0] == "||No snapshots.";
      EXPECT_EQ(b->list()->selectionMode(), plain ? 0 : 2) << c.file;
      continue;
    }
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 127u) << c.file;
    EXPECT_EQ(rows.back(), "|127|N127");
    EXPECT_EQ(b->list()->row(0)->iconFrame1, 10);
  }
  // A failed read keeps the names of the last good one.
  EXPECT_EQ(b->snapshotCount(), 127);
  EXPECT_FALSE(b->ReadSnapshotNames((folder / "gone.ssf").string()));
  EXPECT_EQ(b->snapshotCount(), 127);
}

TEST_F(BrowserPages, AFileOfTheProgramsOwnSnapshotSaveListsTheSavedNames) {
  Build();
  SnapshotOperations snapshots;
  TInstr& instr = *inner->mpInstr;
  const fs::path file = temp / "saved.ssf";
  snapshots.SaveSnapshots(instr, VM::QB::FileName(file.string()));
  ASSERT_TRUE(b->ReadSnapshotNames(file.string()));
  ASSERT_EQ(b->snapshotCount(), 2);
  EXPECT_EQ(b->snapshotName(0), "Soft");
  EXPECT_EQ(b->snapshotName(1), "Loud");
}

}  // namespace
}  // namespace app
