// Tests of the main window's placement: stored settings against the record, and the record
// against what the window is asked to do.
#include "control/MainWindowPlacement.h"

#include <gtest/gtest.h>

#include <optional>

#include "qb/SettingFunctions.h"
#include "qb/Settings.h"

namespace {

class MainWindowPlacementTest : public ::testing::Test {
 protected:
  // The settings object is global, so each test starts from none, creates its own and releases it
  // in TearDown. The assertion stops a test that would otherwise replace a store still in use.
  void SetUp() override {
    ASSERT_EQ(VM::QB::gSettings, nullptr);
    VM::QB::CreateSettings("MainWindowPlacementTest", "MWPT");
  }
  void TearDown() override { VM::QB::ReleaseSettings(); }
};

// The ensemble's record: normal at (50, 60), 900 x 700.
void EnsembleRecord(TWndProperty& r) { r.Setup(0, TPoint{50, 60}, TRect{0, 0, 900, 700}, 7); }

// Each row runs the start-up path once: settings are written, loaded over the ensemble's record
// and turned into a plan. The record and the plan are checked apart, because a size of 1024 x 768
// stays in the record while the window is still asked for 744 x 512.
TEST_F(MainWindowPlacementTest, StoredSettingsAgainstTheRecordAndTheWindow) {
  using Action = MainWindowPlacement::Action;
  struct Case {
    const char* what;
    std::optional<int32_t> mode;
    const char* pos;   // null: not stored
    const char* size;
    TPoint recordPos;
    TRect recordRect;
    int32_t recordMode;
    Action action;
    // Compared only for rows whose action is kMove; the other rows fill it with (0, 0).
    TPoint movedTo;
  };
  const Case cases[] = {
      {"nothing stored: the ensemble's placement", {}, nullptr, nullptr, {50, 60}, {0, 0, 900, 700}, 0, Action::kMove, {50, 60}},
      {"no position: the ensemble's", 0, nullptr, "800 600", {50, 60}, {0, 0, 800, 600}, 0, Action::kMove, {50, 60}},
      // The stored size stays in the record; the client area is the fixed one.
      {"1024 x 768 kept", 0, "10 20", "1024 768", {10, 20}, {0, 0, 1024, 768}, 0, Action::kMove, {10, 20}},
      {"a size above the screen is cut", 0, "0 0", "3000 2000", {0, 0}, {0, 0, 1280, 1024}, 0, Action::kMove, {0, 0}},
      {"maximised", 1, "10 20", "640 480", {10, 20}, {0, 0, 640, 480}, 1, Action::kMaximise, {0, 0}},
      {"minimised leaves the window as created", 2, "10 20", "640 480", {10, 20}, {0, 0, 640, 480}, 2, Action::kLeave, {0, 0}},
      {"a damaged position takes the ensemble's", 0, "ten", "640 480", {50, 60}, {0, 0, 640, 480}, 0, Action::kMove, {50, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one store. Without the deletion, a row with a null entry would read the value
    // of the row before it instead of the record's default.
    for (const char* key : {"MainWindowShowMode", "MainWindowPos", "MainWindowSize"})
      VM::QB::gSettings->deleteValue(key, VM::QB::kWriteUser);
    if (c.mode) WriteSettingInt(TStr("MainWindowShowMode"), *c.mode);
    // Written as plain text, not through the point writer, so that a row can store something that
    // is no point, such as "ten".
    if (c.pos) WriteSettingString(TStr("MainWindowPos"), TStr(c.pos));
    if (c.size) WriteSettingString(TStr("MainWindowSize"), TStr(c.size));
    TWndProperty record;
    EnsembleRecord(record);
    LoadMainWindowPlacement(record, 1280, 1024);
    EXPECT_TRUE(record.IsValid());
    EXPECT_EQ(record.GetShowMode(), c.recordMode);
    EXPECT_EQ(record.GetPos(), c.recordPos);
    EXPECT_EQ(record.GetRect(), c.recordRect);
    // The record started with 7 here, so -1 shows that the load replaced it.
    EXPECT_EQ(record.GetLastWord(), -1);
    const MainWindowPlacement plan = PlanMainWindowPlacement(record);
    EXPECT_EQ(plan.action, c.action);
    if (c.action == Action::kMove) {
      EXPECT_EQ(plan.position, c.movedTo);
      // Literal numbers, so a change of the constants in the header shows up here.
      EXPECT_EQ(plan.clientWidth, 744);
      EXPECT_EQ(plan.clientHeight, 512);
    }
  }
  // A record that is not valid leaves the window as created.
  TWndProperty invalid;
  // The record has mode 0, which would give kMove if it counted as valid; only the missing
  // SetValid call makes the plan kLeave.
  EnsembleRecord(invalid);
  EXPECT_EQ(PlanMainWindowPlacement(invalid).action, Action::kLeave);
}

// A full round trip for each show mode: window state to record, record to settings, settings to a
// new record. The store is not emptied between rounds, as each save overwrites all three settings.
TEST_F(MainWindowPlacementTest, TheWindowsStateIsStoredAndReadBack) {
  struct Case {
    bool normal, maximised;
    int32_t mode;
  };
  for (const Case& c : {Case{true, false, 0}, Case{false, true, 1}, Case{false, false, 2}}) {
    TWndProperty record;
    StoreMainWindowPlacement(record, TPoint{-4, 30}, 744, 512, c.normal, c.maximised);
    EXPECT_TRUE(record.IsValid());
    EXPECT_EQ(record.GetShowMode(), c.mode);
    SaveMainWindowPlacement(record);
    // The default -1 is no mode of the cases, so a setting that was not written fails the
    // comparison.
    EXPECT_EQ(ReadSettingInt(TStr("MainWindowShowMode"), -1), c.mode);
    EXPECT_EQ(ReadSettingString(TStr("MainWindowPos"), TStr("")), TStr("-4 30"));
    EXPECT_EQ(ReadSettingString(TStr("MainWindowSize"), TStr("")), TStr("744 512"));
    TWndProperty next;
    LoadMainWindowPlacement(next, 1280, 1024);
    EXPECT_EQ(next.GetPos(), (TPoint{-4, 30}));
    EXPECT_EQ(next.GetRect(), (TRect{0, 0, 744, 512}));
    EXPECT_EQ(next.GetShowMode(), c.mode);
  }
}

}  // namespace
