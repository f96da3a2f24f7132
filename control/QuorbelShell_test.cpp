// The root controller's shell commands against recording tool windows and main-window areas:
// what each command does with and without its windows, the new-snapshot name and slot, the
// numbered window layouts and the recent ensembles across a restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "control/MainWindowAreas.h"
#include "control/ShellWindows.h"
#include "control/SnapshotWindow.h"
#include "control/SnapshotTestSupport.h"
#include "control/TQuorbel.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TSnapBank.h"

namespace {

// Every call as one line, e.g. "props 1", "object root", "editor 0", "module none".
struct Log {
  // In the order of the calls, so comparing the whole vector checks the sequence as well as the
  // content.
  std::vector<std::string> calls;
  // Null is tested first because the last test calls into the module. The root is named before the
  // sampler test, so it is "root" whatever its type.
  std::string Name(TSModul* m, TSModul* root) const {
    return m == nullptr ? "none" : m == root ? "root" : m->IsSampleModule() ? "sampler" : "other";
  }
};

// Writes down the calls that change something, while the queries answer from the public fields
// without leaving a line. A test can therefore set a window state directly and compare only what
// the controller did.
class RecordingWindows : public IShellWindows {
 public:
  // Holds a reference to the fixture's pointer and not its value, so the name "root" follows
  // whatever module that pointer holds when a call arrives.
  RecordingWindows(Log& log, TSModul*& root) : mLog(log), mRoot(root) {}
  // A bool becomes an int in to_string, so the lines end in 1 or 0 and not in true or false.
  void ShowProperties(bool show) override { mLog.calls.push_back("props " + std::to_string(show)); propsShown = show; }
  bool IsPropertiesShown() override { return propsShown; }
  void SetPropertiesObject(TSModul* m) override { mLog.calls.push_back("object " + mLog.Name(m, mRoot)); }
  void ShowMapEditor(bool show) override { mLog.calls.push_back("editor " + std::to_string(show)); editorShown = show; }
  bool IsMapEditorShown() override { return editorShown; }
  void SetMapEditorModule(TSModul* m) override { mLog.calls.push_back("module " + mLog.Name(m, mRoot)); }
  TSModul* GetMapEditorModule() override { return nullptr; }
  bool GetMapEditorFollow() override { return follow; }
  bool GetMapEditorForward() override { return forward; }
  void SelectMapEditorSample(void* entry) override { mLog.calls.push_back("sample"); }
  void* GetMapEditorCurrentEntry() override { return nullptr; }
  // Only logs: the shown flags keep their values, and each replacement of the windows leaves one
  // "close" line.
  void CloseToolWindows() override { mLog.calls.push_back("close"); }
  // The forward flag starts as true, so the entry cases depend only on the shown and follow flags
  // until a test clears it.
  bool propsShown = false, editorShown = false, follow = false, forward = true;

 private:
  Log& mLog;
  TSModul*& mRoot;
};

// The counterpart for the main window. The test sets the maximised flag, and asking for it leaves
// no line in the log.
class RecordingAreas : public IMainWindowAreas {
 public:
  explicit RecordingAreas(Log& log) : mLog(log) {}
  void showToolPane(bool show) override { mLog.calls.push_back("pane " + std::to_string(show)); }
  bool isToolPaneShown() const override { return false; }
  void showTopBar(bool show) override { mLog.calls.push_back("topbar " + std::to_string(show)); }
  void sizeMainArea(int32_t mode) override { mLog.calls.push_back("size " + std::to_string(mode)); }
  bool isMaximised() override { return maximised; }
  bool maximised = false;

 private:
  Log& mLog;
};

// The module type that must answer IsSampleModule with true; the expected "sampler" lines rest on
// it.
constexpr int32_t kSampler = 220;

// Starts with an ensemble whose root module has one child, the sampler. No windows or areas are
// installed here, so each test adds what it needs.
class QuorbelShellTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(root.CreateEnsemble());
    rootModule = root.GetEnsemble()->GetRootModule();
    sampler = control_test::AddChild(rootModule, kSampler);
    ASSERT_NE(sampler, nullptr);
  }
  // The areas and the log are declared after root and so are destroyed before it. The controller
  // has to let go of both objects here, as removing the windows still writes "close" to the log.
  void TearDown() override {
    root.SetMainWindowAreas(nullptr);
    root.SetShellWindows(nullptr);
    root.Close();
  }
  // The controller owns the windows; the returned pointer is good only until the next Install or
  // SetShellWindows. Replacing earlier windows logs "close", so tests clear the log before the
  // call they examine.
  RecordingWindows* Install() {
    auto owned = std::make_unique<RecordingWindows>(log, rootModule);
    RecordingWindows* windows = owned.get();
    root.SetShellWindows(std::move(owned));
    return windows;
  }
  // Carries a command out (mode 0) and expects it to be known, with a result of 0. The start value
  // of -1 shows up a command that never writes its result.
  void Run(int32_t id) {
    int32_t result = -1;
    EXPECT_EQ(root.HandleCommand(id, 0, &result), 1) << id;
    EXPECT_EQ(result, 0) << id;
  }

  control_test::InstalledControl services{true};
  TQuorbel root;
  TSModul* rootModule = nullptr;
  TSModul* sampler = nullptr;
  Log log;
  RecordingAreas areas{log};
};

TEST_F(QuorbelShellTest, CommandsAreEnabledUntickedAndDoNothingWithoutTheirWindows) {
  const int32_t ids[] = {1006, 1230, 1252, 1260, 1261, 1262, 1313, 1320, 1321, 1328, 3000, 3004, 1021, 1028, 1030};
  // The first pass has neither windows nor areas, the second has both; the answers must be the
  // same, enabled (mode 1) and not ticked (mode 2).
  for (bool withObjects : {false, true}) {
    if (withObjects) {
      Install();
      root.SetMainWindowAreas(&areas);
    }
    for (int32_t id : ids) {
      // Starts at -1, which is neither answer, so a query that leaves it unwritten fails.
      int32_t answer = -1;
      EXPECT_EQ(root.HandleCommand(id, 1, &answer), 1) << id;
      EXPECT_EQ(answer, 1) << id;
      EXPECT_EQ(root.HandleCommand(id, 2, &answer), 1) << id;
      EXPECT_EQ(answer, 0) << id;
    }
  }
  root.SetMainWindowAreas(nullptr);
  root.SetShellWindows(nullptr);
  // Removing the windows has just logged "close", and the check at the end wants an empty log.
  log.calls.clear();
  for (int32_t id : ids) Run(id);
  root.ShowBrowser(false);
  root.ShowProperties(sampler);
  root.OpenMapEditor(sampler);
  root.ResizeMainArea();
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(QuorbelShellTest, CommandEffects) {
  struct Case {
    const char* what;
    int32_t id;
    bool maximised, propsShown, editorShown;
    // A pointer to a fixture field, so that a row can name the module and the loop looks it up
    // when the row runs.
    TSModul* QuorbelShellTest::*target;  // the properties target before the command (null: none)
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"fit, normal window", 1252, false, false, false, nullptr, {"size 1"}},
      {"fit, maximised", 1252, true, false, false, nullptr, {}},
      {"browser without one", 1260, false, false, false, nullptr, {}},
      {"snapshots without one", 1261, false, false, false, nullptr, {}},
      {"editor shown: hidden", 1262, false, false, true, nullptr, {"editor 0"}},
      {"editor hidden, target no sampler", 1262, false, false, false, &QuorbelShellTest::rootModule,
       {"editor 1", "module none"}},
      {"editor hidden, target a sampler", 1262, false, false, false, &QuorbelShellTest::sampler,
       {"editor 1", "module sampler"}},
      {"properties hidden, no target", 1230, false, false, false, nullptr, {"object root", "props 1"}},
      {"properties hidden, sampler", 1230, false, false, false, &QuorbelShellTest::sampler,
       {"object sampler", "props 1"}},
      {"properties shown: hidden", 1230, false, true, false, nullptr, {"props 0"}},
      {"recall 1 keeps the toolbox", 1321, false, false, false, nullptr, {}},
      {"recall 8 keeps the toolbox", 1328, false, false, false, nullptr, {}},
  };
  root.SetMainWindowAreas(&areas);
  for (const Case& c : cases) {
    // New windows for each row, so no shown flag is left over from the row before.
    RecordingWindows* windows = Install();
    // No target given: the properties window shows the root module.
    root.ShowProperties(c.target != nullptr ? this->*c.target : nullptr);
    // The states are set only after ShowProperties, as that call turns propsShown on; its lines
    // are then cleared. For "properties hidden, no target" the target is by now the root module,
    // the flag is set back to false, and the command logs "object root" and "props 1".
    areas.maximised = c.maximised;
    windows->propsShown = c.propsShown;
    windows->editorShown = c.editorShown;
    log.calls.clear();
    Run(c.id);
    EXPECT_EQ(log.calls, c.calls) << c.what;
  }
  // Opening an ensemble resizes the area whether maximised or not.
  for (bool maximised : {false, true}) {
    areas.maximised = maximised;
    log.calls.clear();
    root.ResizeMainArea();
    // In contrast to command 1252, which does nothing while the window is maximised.
    EXPECT_EQ(log.calls, std::vector<std::string>{"size 1"});
  }
}

TEST_F(QuorbelShellTest, ClosingTheEnsembleClearsTheWindowsBeforeShutdownClosesThem) {
  Install();
  root.ShowProperties(sampler);
  root.OpenMapEditor(sampler);
  // Drops the lines of opening the windows, so the log holds only what the shutdown does.
  log.calls.clear();
  root.Shutdown();
  // The windows must lose their modules before they are closed, so that no window is left pointing
  // into a structure that is going away.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"object none", "module none", "close"}));
  EXPECT_EQ(root.GetShellWindows(), nullptr);
  EXPECT_EQ(root.GetPropertiesTarget(), nullptr);
}

// The current object and the windows that follow it: (call, window states) against the calls
// the windows see and the current object after.
TEST_F(QuorbelShellTest, TheCurrentObjectReachesTheWindowsThatAreThere) {
  // Not used by the table, whose rows work on the root module and the sampler; it is the subtree
  // that leaves at the end.
  TSModul* other = control_test::AddChild(rootModule, kTypeInstrument);
  ASSERT_NE(other, nullptr);
  struct Case {
    const char* what;
    bool propsShown, editorShown, follow;
    // Each row brings its own call, so methods with different parameters can share one loop.
    std::function<void(TQuorbel&)> call;
    std::vector<std::string> calls;
    TSModul* QuorbelShellTest::*current;  // the current object after (null: none)
  };
  // Only its address is used, as an opaque entry; the recording window does not look at it.
  int entry = 0;
  // In the second row the properties are hidden, so the new target is stored without an "object"
  // line, while the open editor still gets the sampler. A refresh reaches the window for null or,
  // going by the rows, not for an object other than the current one.
  const Case cases[] = {
      {"null changes nothing", true, true, false, [](TQuorbel& r) { r.SetPropertiesTarget(nullptr, true); }, {},
       &QuorbelShellTest::rootModule},
      {"hidden, without show: stored, a sampler to the shown editor", false, true, false,
       [this](TQuorbel& r) { r.SetPropertiesTarget(sampler, false); }, {"module sampler"}, &QuorbelShellTest::sampler},
      {"shown, without show: displayed", true, false, false, [this](TQuorbel& r) { r.SetPropertiesTarget(sampler, false); },
       {"object sampler"}, &QuorbelShellTest::sampler},
      {"with show", false, false, false, [this](TQuorbel& r) { r.SetPropertiesTarget(sampler, true); },
       {"object sampler", "props 1"}, &QuorbelShellTest::sampler},
      {"refresh of another object", true, false, false, [this](TQuorbel& r) { r.RefreshProperties(sampler); }, {},
       &QuorbelShellTest::rootModule},
      {"refresh of none", true, false, false, [](TQuorbel& r) { r.RefreshProperties(nullptr); }, {"object root"},
       &QuorbelShellTest::rootModule},
      {"hide for the current one", true, false, false, [this](TQuorbel& r) { r.HidePropertiesFor(rootModule); },
       {"props 0"}, &QuorbelShellTest::rootModule},
      {"hide for another", true, false, false, [this](TQuorbel& r) { r.HidePropertiesFor(sampler); }, {},
       &QuorbelShellTest::rootModule},
      {"entry for a hidden editor", false, false, false, [&entry](TQuorbel& r) { r.SetMapEditorSample(&entry); }, {},
       &QuorbelShellTest::rootModule},
      {"entry for a shown editor", false, true, false, [&entry](TQuorbel& r) { r.SetMapEditorSample(&entry); },
       {"sample"}, &QuorbelShellTest::rootModule},
      {"update, editor not following", false, true, false, [&entry](TQuorbel& r) { r.UpdateMapEditorSample(&entry); },
       {}, &QuorbelShellTest::rootModule},
      {"update, editor following", false, true, true, [&entry](TQuorbel& r) { r.UpdateMapEditorSample(&entry); },
       {"sample"}, &QuorbelShellTest::rootModule},
  };
  for (const Case& c : cases) {
    RecordingWindows* windows = Install();
    // Makes the root module the current object for each row. It also turns propsShown on, so the
    // row's own states are set after it.
    root.ShowProperties(rootModule);
    windows->propsShown = c.propsShown;
    windows->editorShown = c.editorShown;
    windows->follow = c.follow;
    log.calls.clear();
    c.call(root);
    EXPECT_EQ(log.calls, c.calls) << c.what;
    // Rows that log nothing are checked here as well: a call meant to change nothing must leave
    // the root module as the current object.
    EXPECT_EQ(root.GetPropertiesTarget(), this->*c.current) << c.what;
  }
  // An editor that shows no module takes no entry, following or not.
  RecordingWindows* editorWithout = Install();
  // Shown and following would be enough for an entry to pass; with forward off, neither method may
  // send one.
  editorWithout->editorShown = editorWithout->follow = true;
  editorWithout->forward = false;
  log.calls.clear();
  root.SetMapEditorSample(&entry);
  root.UpdateMapEditorSample(&entry);
  EXPECT_TRUE(log.calls.empty());
  // A subtree leaving the structure takes the current object with it.
  Install()->propsShown = true;
  root.SetPropertiesTarget(other, false);
  log.calls.clear();
  // Only the notice is given, the module itself stays where it is. The window is hidden first and
  // then loses its object.
  root.OnModulesLeaving(other);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"props 0", "object none"}));
  EXPECT_EQ(root.GetPropertiesTarget(), nullptr);
}

// The snapshot window follows a new current instrument, once.
TEST_F(QuorbelShellTest, TheSnapshotWindowHearsOnlyANewCurrentInstrument) {
  // Lives outside the window because the controller owns that and the test still has to read the
  // values.
  struct Shared {
    bool shown = true;
    TInstr* instrument = nullptr;
    int sets = 0;
  } link;
  struct Window : ISnapshotWindow {
    explicit Window(Shared& s) : state(s) {}
    void Show() override { state.shown = true; }
    bool IsShown() override { return state.shown; }
    // Counts the calls as well, since a repeated instrument could not be told from the instrument
    // pointer alone.
    void SetInstrument(TInstr* i) override {
      state.instrument = i;
      ++state.sets;
    }
    TInstr* GetInstrument() const override { return state.instrument; }
    void Refresh() override {}
    void RefreshIfChanged() override {}
    void Close() override {}
    void StorePlacement(SnapViewProperty&) override {}
    void RecallPlacement(const SnapViewProperty&) override {}
    Shared& state;
  };
  root.SetSnapshotWindow(std::make_unique<Window>(link));
  TInstr* instr = rootModule->mpInstr;
  // Three calls but one set: neither the null nor the repeat of the same instrument may reach the
  // window.
  root.SetCurrentInstrument(nullptr);
  root.SetCurrentInstrument(instr);
  root.SetCurrentInstrument(instr);
  EXPECT_EQ(link.sets, 1);
  EXPECT_EQ(link.instrument, instr);
  // A hidden window is opened only when asked to.
  link.shown = false;
  // With false an already open window could be updated, but a hidden one stays hidden; true opens
  // it.
  root.ShowSnapshotsFor(instr, false);
  EXPECT_FALSE(link.shown);
  root.ShowSnapshotsFor(instr, true);
  EXPECT_TRUE(link.shown);
  // The window refers to link, a local variable, while root lives on after the test body, so the
  // window has to go before the body ends.
  root.SetSnapshotWindow(nullptr);
  root.ShowSnapshotsFor(instr, true);  // no window: nothing
}

using StoreNewSnapshot = control_test::SnapshotFixture;

// Panel-view command 3000 through the dispatcher: (last name, filled slots, current snapshot)
// against the name and slot stored.
TEST_F(StoreNewSnapshot, NameAndSlot) {
  struct Case {
    const char* lastName;
    std::vector<int32_t> filled;
    int32_t current;
    const char* name;  // nullptr: nothing stored
    int32_t slot;
  };
  // A number at the end of the last name goes up as a number, so "Pad 9" gives "Pad 10"; a name
  // without one gets 1, and an empty name becomes "Snap 1". The slot is the lowest free one,
  // whatever the current snapshot: "Pad 9" has 1 current and 1 and 2 filled, and goes to 0.
  const Case cases[] = {
      {"Lead 3", {0, 1, 3}, 0, "Lead 4", 2},
      {"Lead", {}, 0, "Lead 1", 0},
      {"", {0}, 0, "Snap 1", 1},
      {"Pad 9", {1, 2}, 1, "Pad 10", 0},
      {"Pad", {0}, -1, nullptr, 0},
  };
  // A controller without an ensemble of its own: the snapshot commands need only the current
  // instrument, which the loop gives it.
  TQuorbel root;
  auto command = [&root](int32_t id) {
    int32_t result = -1;
    EXPECT_EQ(root.HandleCommand(id, 0, &result), 1) << id;
    EXPECT_EQ(result, 0) << id;
  };
  for (const Case& c : cases) {
    EnsembleReset();
    Fill(0, c.filled);
    instr->SetLastSnapshot(-1, c.lastName);
    instr->SetCurrentSnapshot(c.current);
    root.SetCurrentInstrument(instr);
    // Taken after the slots are filled and before the command, for the row in which nothing may be
    // stored.
    const auto before = instr->GetBank(0)->mUsed;
    command(3000);
    const TSnapBank* bank = instr->GetBank(0);
    // The row with current snapshot -1: the command is accepted with its usual result, but the
    // used slots must be as before.
    if (c.name == nullptr) {
      EXPECT_EQ(bank->mUsed, before) << c.lastName;
      continue;
    }
    EXPECT_EQ(bank->mUsed[c.slot], 1) << c.lastName;
    EXPECT_EQ(bank->mSnapName[c.slot], TStr(c.name)) << c.lastName;
  }
  // A full bank: the store asks whether to make a new bank (answered No); no slot changes.
  EnsembleReset();
  FillFull(0);
  instr->SetLastSnapshot(-1, "Full");
  instr->SetCurrentSnapshot(0);
  boxes.shown.clear();
  // The answer to the question is set up beforehand, as the box comes up in the middle of the
  // command.
  boxes.answers = {platform::MessageAnswer::No};
  const auto names = instr->GetBank(0)->mSnapName;
  command(3000);
  // An ASSERT, because the next check reads the first box and there has to be one.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "No free snapshot in Bank! Create new Bank?");
  // Compares the names and not the used flags: in a full bank each slot is used already, so an
  // overwritten one would show only by its name.
  EXPECT_EQ(instr->GetBank(0)->mSnapName, names);

  // Command 3004 switches the compare state on and off again.
  EnsembleReset();
  EXPECT_EQ(instr->mCompare, 0);
  command(3004);
  EXPECT_EQ(instr->mCompare, 1);
  command(3004);
  EXPECT_EQ(instr->mCompare, 0);
  // Without a current instrument neither command does anything.
  root.SetCurrentInstrument(nullptr);
  // The compare state is 0 at this point, so a command that still reached the instrument would
  // turn it to 1.
  command(3000);
  command(3004);
  EXPECT_EQ(instr->mCompare, 0);
}

// The shell fixture with stored settings in a folder of its own, for what has to outlast a
// controller.
class QuorbelShellSettingsTest : public QuorbelShellTest {
 protected:
  void SetUp() override {
    // Settings left behind by another test would be used in place of the ones created here, so
    // their presence ends the setup.
    ASSERT_EQ(VM::QB::gSettings, nullptr);
    setenv("QUORBEL_SETTINGS_DIR", dir.path().c_str(), 1);
    VM::QB::CreateSettings("QuorbelShellTest", "QST");
    QuorbelShellTest::SetUp();
  }
  // The ensemble and the windows go first, while the settings can still be reached; the variable
  // goes last.
  void TearDown() override {
    QuorbelShellTest::TearDown();
    VM::QB::ReleaseSettings();
    unsetenv("QUORBEL_SETTINGS_DIR");
  }
  // A member, so the folder outlives TearDown and with it the release of the settings.
  VM::QB::testing::TempFolder dir;
};

TEST_F(QuorbelShellSettingsTest, StoredLayoutComesBackAndRecallKeepsTheToolbox) {
  WriteSettingInt(TStr("Tool Windows Restore Window Settings"), 1);
  TEnsemble& ensemble = *root.GetEnsemble();
  // Installed so that an attempt to show the top bar during the recall would leave a line in the
  // log.
  root.SetMainWindowAreas(&areas);
  // The first argument is the visible flag and the next two are the position, as the checks after
  // the recall show: 1 and x 500 here, y 30 for the player box.
  ensemble.CurrentModPrpWnd().Setup(1, 500, 300, 0, 0, 0, 0);
  ensemble.CurrentModPrpWnd().SetValid(true);
  ensemble.CurrentPlayerBox().Setup(0, 20, 30, 0, 0, 0, 0);
  ensemble.CurrentPlayerBox().SetValid(true);
  // The store commands count from 1313 and the recalls from 1321, so 1315 and 1323 both mean
  // layout 3.
  Run(1315);  // store layout 3
  // Both records get other values, so the later checks pass only if the recall really writes the
  // stored ones back.
  ensemble.CurrentModPrpWnd().Setup(0, 7, 8, 0, 0, 0, 0);
  ensemble.CurrentPlayerBox().Setup(1, 9, 9, 0, 0, 0, 0);
  log.calls.clear();
  Run(1323);  // recall layout 3
  EXPECT_TRUE(ensemble.CurrentModPrpWnd().IsValid());
  EXPECT_EQ(ensemble.CurrentModPrpWnd().GetVisible(), 1);
  EXPECT_EQ(ensemble.CurrentModPrpWnd().GetPos().mX, 500);
  EXPECT_EQ(ensemble.CurrentPlayerBox().GetPos().mY, 30);
  // The recall may make other calls, but none that shows the top bar.
  for (const std::string& call : log.calls) EXPECT_NE(call, "topbar 1");
}

TEST_F(QuorbelShellSettingsTest, RecentEnsemblesSurviveARestart) {
  // Each path goes to the front of the list, so the last one added is expected first.
  for (const char* path : {"/e/a.ens", "/e/b.ens", "/e/c.ens", "/e/d.ens", "/e/e.ens"}) root.AddRecentFile(path);
  root.SaveRecentEnsembles();
  // Stands for the restarted program: it shares nothing with root but the settings.
  TQuorbel next;
  next.LoadRecentEnsembles();
  EXPECT_EQ(next.GetRecentFiles(),
            (std::vector<std::string>{"/e/e.ens", "/e/d.ens", "/e/c.ens", "/e/b.ens", "/e/a.ens"}));
  // Fewer entries now: the old sixth and later are gone from the settings too.
  next.AddRecentFile("/e/d.ens");
  // The path added just before was already in the list, so it moves to the front and the count
  // stays at five.
  next.SaveRecentEnsembles();
  // Loading replaces the list that root still holds, so what follows comes from the settings and
  // not from its own earlier entries.
  root.LoadRecentEnsembles();
  EXPECT_EQ(root.GetRecentFiles().front(), "/e/d.ens");
  EXPECT_EQ(root.GetRecentFiles().size(), 5u);
  // Entry 8 of five: nothing is opened (the ensemble keeps its sampler).
  Run(1028);
  // Entry 6, the first one past the end of five, tests the limit itself; entry 8 lies well beyond
  // it.
  Run(1026);
  // The sampler added in SetUp is the only child, so a count of 1 shows that the ensemble was not
  // replaced.
  EXPECT_EQ(root.GetEnsemble()->GetRootModule()->mNumChildren, 1);
}

}  // namespace
