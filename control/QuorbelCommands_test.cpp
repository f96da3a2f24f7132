// Tests of the root controller's program-wide commands: the answers of every row of the id
// table, the execute and menu-update events, undo through them, protection and the rates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/ControlTestSupport.h"
#include "control/TQuorbel.h"
#include "engine/TModulMem.h"
#include "structure/TEnsemble.h"

namespace {

constexpr int32_t kFader = 20;

// The answers expected from one id in the state SetUp leaves; the ids of a range stand for their
// neighbours.
struct Row {
  int32_t id;
  int32_t enabled;  // mode 1 with an ensemble, no history, no MIDI file, stopped at the start
  int32_t checked;  // mode 2 in the same state
};

// One entry of every row of the table (ranges by their first and last id).
const Row kRows[] = {
    {1006, 1, 0},  {1007, 1, 0},  {30201, 1, 0}, {30202, 1, 0}, {30205, 1, 0}, {1300, 1, 0},  {1305, 1, 0},
    {30204, 1, 0}, {1021, 1, 0},  {1030, 1, 0},  {1050, 0, 0},  {1051, 0, 0},  {1052, 0, 0},  {1159, 1, 0},
    {1169, 1, 0},  {1170, 1, 0},  {1174, 1, 1},  {1178, 1, 0},  {1152, 1, 0},  {1153, 1, 0},  {1154, 1, 0},
    {1155, 1, 1},  {1156, 0, 0},  {1157, 0, 0},  {1158, 0, 0},  {1200, 1, 0},  {1201, 1, 0},  {1207, 1, 0},
    {1203, 1, 0},  {1228, 1, 0},  {1234, 1, 0},  {1252, 1, 0},  {1253, 1, 0},  {1255, 1, 0},  {1256, 1, 0},
    {1257, 1, 0},  {1260, 1, 0},  {1261, 1, 0},  {1262, 1, 0},  {1303, 1, 0},  {1308, 1, 0},  {1313, 1, 0},
    {1320, 1, 0},  {1321, 1, 0},  {1328, 1, 0},  {1353, 1, 0},  {30003, 1, 0}, {1264, 1, 0},
    {1263, 1, 0},  {1329, 1, 0},
    // The Player's and the Recorder's boxes.
    {1258, 1, 0},  {1259, 1, 0},
};

// Each test gets its own root controller with a fresh ensemble, so a command executed in one test
// does not change that controller's state in the next.
class QuorbelCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root.CreateEnsemble()); }
  void TearDown() override { root.Close(); }
  // Sends one command and returns its answer. The result starts at -1, which HandleCommand must
  // overwrite, and an id that is not handled fails the test with its number.
  int32_t Ask(int32_t id, int32_t mode) {
    int32_t result = -1;
    EXPECT_EQ(root.HandleCommand(id, mode, &result), 1) << id;
    return result;
  }

  // Declared before root, so the services are installed before the controller is constructed and
  // go only after it is destroyed.
  control_test::InstalledControl services{true};
  TQuorbel root;
};

// Modes 3 and -1 stand for the unknown modes: the id is still handled, but the answer is 0 even
// for a row that is enabled or checked. Among the rows, 1174 starts checked because the control
// rate is 400, and 1155 because the engine is stopped.
TEST_F(QuorbelCommandsTest, EveryRowAnswersItsEnabledAndCheckedState) {
  for (const Row& row : kRows) {
    EXPECT_EQ(Ask(row.id, 1), row.enabled) << row.id;
    EXPECT_EQ(Ask(row.id, 2), row.checked) << row.id;
    EXPECT_EQ(Ask(row.id, 3), 0) << row.id;
    EXPECT_EQ(Ask(row.id, -1), 0) << row.id;
  }
}

TEST_F(QuorbelCommandsTest, OptimizationSwitchesTheKernelsBackAndForthAndItsTextFollows) {
  const bool vector = AreVectorKernelsEnabled();
  std::string text;
  // The first pass switches to the opposite of the state found and the second back again, so the
  // kernels are left as they were for the tests that follow.
  for (bool on : {!vector, vector}) {
    EXPECT_TRUE(root.HandleCommandEvent(TQuorbel::kEventExecute, 1329));
    EXPECT_EQ(AreVectorKernelsEnabled(), on);
    ASSERT_TRUE(root.GetMenuItemText(1329, text));
    EXPECT_EQ(text, on ? "Optimization Off" : "Optimization On");
  }
}

// Many of these ids lie just outside a range or beside a single id, such as 1020 and 1031 around
// the recent files, so a bound that is off by one shows up here. The result must become 0 although
// the id is refused.
TEST_F(QuorbelCommandsTest, IdsOutsideTheTableAreNotHandledInAnyMode) {
  for (int32_t id : {0, 1005, 1008, 1020, 1031, 1049, 1053, 1151, 1179, 1199, 1202, 1204, 1208, 1254, 1265,
                     1312, 1352, 1354, 30002, 30200, 30206, 8000, 10000}) {
    for (int32_t mode : {0, 1, 2, 3}) {
      int32_t result = -1;
      EXPECT_EQ(root.HandleCommand(id, mode, &result), 0) << id;
      EXPECT_EQ(result, 0) << id;
    }
  }
}

// Without tool windows (a headless root controller) the boxes' commands change nothing and their
// items offer to show them.
TEST_F(QuorbelCommandsTest, TheDeckBoxCommandsWithoutWindowsOfferToShowTheBoxes) {
  std::string text;
  // Executing still counts as handled with answer 0 when there is no window to toggle.
  for (int32_t id : {1258, 1259}) EXPECT_EQ(Ask(id, 0), 0) << id;
  EXPECT_FALSE(root.IsPlayerBoxShown());
  EXPECT_FALSE(root.IsRecorderBoxShown());
  ASSERT_TRUE(root.GetDeckBoxItemText(1258, text));
  EXPECT_EQ(text, "Show Playerbox");
  ASSERT_TRUE(root.GetDeckBoxItemText(1259, text));
  EXPECT_EQ(text, "Show Recorderbox");
  // 1260 is a command of the table but not a box, so it has no text here.
  EXPECT_FALSE(root.GetDeckBoxItemText(1260, text));
}

// The ids given twice in a row are toggles, and the second run takes back the first.
TEST_F(QuorbelCommandsTest, ExecutingAnswersResultZero) {
  // Rows whose execution needs no device, window or file.
  for (int32_t id : {1007, 1052, 1170, 1178, 1154, 1155, 1228, 1228, 1234, 1234, 1253, 1253, 1353, 1201, 1201,
                     1207, 1207})
    EXPECT_EQ(Ask(id, 0), 0) << id;
  // 1178 was executed after 1170, so its rate of 3200 is the one in force and 1174, checked at the
  // start, has lost its tick.
  EXPECT_EQ(Ask(1178, 2), 1);
  EXPECT_EQ(Ask(1174, 2), 0);
}

// 1050 with an empty history returns true because the id is known, though Undo is not called; 1049
// returns false because it is no command at all.
TEST_F(QuorbelCommandsTest, TheExecuteEventRunsOnlyEnabledCommands) {
  TSModul* rootModule = root.GetEnsemble()->GetRootModule();
  ASSERT_FALSE(root.GetEnsemble()->CanUndo());
  EXPECT_TRUE(root.HandleCommandEvent(TQuorbel::kEventExecute, 1050));
  EXPECT_FALSE(root.HandleCommandEvent(TQuorbel::kEventExecute, 1049));
  // A recorded insertion: undo is enabled, the event undoes it, redo brings it back.
  CommandHistory* history = GetCommandHistory(root.GetEnsemble());
  const int32_t before = rootModule->mNumChildren;
  // The group is closed before the undo is asked for, so that whatever the creation records is
  // undone as one step.
  history->beginGroup(TStr("Add"));
  TSModul* made = rootModule->CreateChild(kFader, 1, nullptr);
  ASSERT_NE(made, nullptr);
  history->endGroup();
  const int32_t count = rootModule->mNumChildren;
  if (count == before) delete made;  // not inserted: the test owns it
  // The undo and redo half runs only when the creation left something in the history; otherwise
  // the test ends here without failing.
  if (root.GetEnsemble()->CanUndo()) {
    EXPECT_EQ(Ask(1050, 1), 1);
    EXPECT_EQ(Ask(1052, 1), 1);
    EXPECT_TRUE(root.HandleCommandEvent(TQuorbel::kEventExecute, 1050));
    // Undo takes away exactly one child. Redo must then be enabled, and it brings the count back.
    EXPECT_EQ(rootModule->mNumChildren, count - 1);
    EXPECT_EQ(Ask(1051, 1), 1);
    EXPECT_TRUE(root.HandleCommandEvent(TQuorbel::kEventExecute, 1051));
    EXPECT_EQ(rootModule->mNumChildren, count);
  }
}

// The dialog routines are lambdas without captures, so they can reach this list only at namespace
// scope. The test clears it first.
std::vector<std::string> gDialogsShown;

TEST_F(QuorbelCommandsTest, AboutAndFoldersRunTheInstalledDialogs) {
  gDialogsShown.clear();
  EXPECT_EQ(Ask(30003, 0), 0);  // nothing installed: nothing shown
  TQuorbelSettingsDialogs dialogs;
  dialogs.about = [](TQuorbel&) { gDialogsShown.push_back("about"); };
  dialogs.folders = [](TQuorbel&) { gDialogsShown.push_back("folders"); };
  dialogs.oscSettings = [](TQuorbel&) { gDialogsShown.push_back("osc"); };
  SetSettingsDialogRoutines(dialogs);
  EXPECT_EQ(Ask(30003, 0), 0);
  EXPECT_EQ(Ask(1264, 0), 0);
  EXPECT_EQ(Ask(1263, 0), 0);
  // The empty set takes the routines out again, so no later test calls them.
  SetSettingsDialogRoutines({});
  // The list holds the names in the order of the three calls. The first 30003 added nothing, as no
  // routine was installed then.
  EXPECT_EQ(gDialogsShown, (std::vector<std::string>{"about", "folders", "osc"}));
}

// One entry for each report: the id, then enabled and checked as 1 or 0.
std::vector<std::vector<int32_t>> gMenuItems;

TEST_F(QuorbelCommandsTest, TheMenuUpdateEventReportsEnabledAndChecked) {
  gMenuItems.clear();
  SetMenuUpdateRoutine([](int32_t id, bool enabled, bool checked) {
    gMenuItems.push_back({id, enabled ? 1 : 0, checked ? 1 : 0});
  });
  EXPECT_TRUE(root.HandleCommandEvent(TQuorbel::kEventMenuUpdate, 1050));
  EXPECT_TRUE(root.HandleCommandEvent(TQuorbel::kEventMenuUpdate, 1174));
  // An unknown id must not reach the routine, which is why the list below has two entries and not
  // three.
  EXPECT_FALSE(root.HandleCommandEvent(TQuorbel::kEventMenuUpdate, 4711));
  // Reset before the comparison, so the routine is gone even when the comparison fails.
  SetMenuUpdateRoutine(nullptr);
  EXPECT_EQ(gMenuItems, (std::vector<std::vector<int32_t>>{{1050, 0, 0}, {1174, 1, 1}}));
}

TEST_F(QuorbelCommandsTest, WithoutAnEnsembleMeasurementIsDisabled) {
  // TearDown closes the controller once more, so Close has to bear a second call.
  root.Close();
  EXPECT_EQ(Ask(1201, 1), 0);
  EXPECT_EQ(Ask(1207, 1), 0);
  EXPECT_EQ(Ask(1207, 2), 0);
  // Executing the protection command without an ensemble is still handled; it changes nothing.
  EXPECT_EQ(Ask(1234, 0), 0);
  EXPECT_EQ(Ask(1050, 1), 0);
}

// The items can be chosen from the start, but none has a tick until the controller is told a
// sample rate.
TEST_F(QuorbelCommandsTest, SampleRateItemsAreCheckedOnlyForAnOfferedRate) {
  for (int32_t id = 1159; id <= 1169; ++id) {
    EXPECT_EQ(Ask(id, 1), 1);
    EXPECT_EQ(Ask(id, 2), 0);
  }
  root.OnSampleRateChanged(44100.0f);
  ASSERT_EQ(root.GetRateSettings().size(), 11u);
  EXPECT_EQ(root.GetRateSettings()[8], 88200);
  // Id 1164 is index 5 of the list, 1164 less 1159, and that entry must equal the ensemble's rate.
  // Exactly one of the eleven items is ticked.
  for (int32_t id = 1159; id <= 1169; ++id) EXPECT_EQ(Ask(id, 2), id == 1164 ? 1 : 0) << id;
}

TEST_F(QuorbelCommandsTest, ProtectingTogglesTheFlag) {
  EXPECT_EQ(Ask(1234, 0), 0);
  EXPECT_TRUE(root.GetEnsemble()->IsProtected());
  EXPECT_EQ(Ask(1234, 2), 1);
  Ask(1234, 0);
  EXPECT_FALSE(root.GetEnsemble()->IsProtected());
}

// An owner that counts the panel-view refreshes.
class CountingOwner : public IEnsembleOwner {
 public:
  // Keeps the modules in the order of the calls, so a test can check the order as well as the
  // number.
  void RefreshPanelViews(TSModul* module) override { refreshed.push_back(module); }
  void RefreshSnapshots() override { ++snapshots; }
  std::vector<TSModul*> refreshed;
  int snapshots = 0;
};

TEST_F(QuorbelCommandsTest, UnprotectingRefreshesEveryPanelViewAndProtectingNone) {
  // Declared before the ensemble, which is given its address, so it is destroyed after it.
  CountingOwner owner;
  TEnsemble ensemble(&owner);
  TSModul* r = ensemble.GetRootModule();
  TSModul* instr = control_test::AddChild(r, kTypeInstrument);
  ASSERT_NE(instr, nullptr);
  TSModul* a = control_test::AddChild(instr, kFader);
  TSModul* b = control_test::AddChild(r, kFader);
  ensemble.SetProtected(true);
  // Protecting refreshes no panel view, but the snapshots are refreshed on both changes, once
  // each.
  EXPECT_TRUE(owner.refreshed.empty());
  EXPECT_EQ(owner.snapshots, 1);
  ensemble.SetProtected(false);
  // The order is depth first: the instrument, its child, then its sibling. The root module itself
  // is not refreshed.
  EXPECT_EQ(owner.refreshed, (std::vector<TSModul*>{instr, a, b}));
  EXPECT_EQ(owner.snapshots, 2);
}

}  // namespace
