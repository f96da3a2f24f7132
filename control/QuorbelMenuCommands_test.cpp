// Tests of the root controller's menu-command bodies: the nearest offered rate, the overload
// sequences, module insertion and its limits, the item texts, the optimisation setting and the
// window records' reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "control/ControlTestSupport.h"
#include "control/TQuorbel.h"
#include "platform/MessageBox.h"
#include "qb/Processor.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/commands/PortBlocks.h"

namespace {

// The module type the insertion tests use as a plain, insertable one. Its command number is
// kInsertModuleFirst plus this value, and the module made must report the same value as its mType.
constexpr int32_t kConstant = 100;

// Gives each test a controller with a fresh ensemble and records the message boxes instead of
// showing them. The member order matters: scope keeps the address of sink, so sink comes first,
// and root comes last so that it is destroyed while the services and the sink still exist.
class MenuCommandsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes the framework skip the test body, so the tests may dereference the
  // ensemble without a check of their own.
  void SetUp() override { ASSERT_TRUE(root.CreateEnsemble()); }
  void TearDown() override { root.Close(); }
  TEnsemble& Ensemble() { return *root.GetEnsemble(); }
  TSModul* Top() { return Ensemble().GetRootModule(); }
  // An id without a text fails the test but still returns, with an empty string, so the comparison
  // in the caller also shows which text was expected.
  std::string Text(int32_t id) {
    std::string text;
    EXPECT_TRUE(root.GetMenuItemText(id, text)) << id;
    return text;
  }
  // With no box shown the result is empty, so a missing message fails as a plain text mismatch
  // instead of calling back() on an empty vector.
  std::string LastMessage() const { return sink.shown.empty() ? std::string() : sink.shown.back().text; }

  control_test::InstalledControl services{true};
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scope{&sink};
  TQuorbel root;
};

TEST(NearestOfferedRate, PicksTheNearestOfTheListAt44100) {
  // The rates are 44100 times 1/4, 1/3, 1/2, 2/3, 3/4, 1, 4/3, 3/2, 2, 3 and 4, in rising order.
  const std::vector<int32_t> rates = {11025, 14700, 22050, 29400, 33075, 44100, 58800, 66150, 88200, 132300, 176400};
  const struct {
    // The middle between 33075 and 44100 is 38587.5. So 38587 is 5512 from the lower rate and 5513
    // from the upper one and goes down, while 38588 goes up. Rates beyond either end get the end
    // itself: 8000 becomes 11025 and 200000 becomes 176400.
    int32_t asked, chosen;
  } cases[] = {{40000, 44100}, {38587, 33075}, {38588, 44100}, {200000, 176400}, {8000, 11025},
               {44100, 44100}, {11025, 11025}, {176400, 176400}};
  for (const auto& c : cases) EXPECT_EQ(NearestOfferedRate(rates, c.asked), c.chosen) << c.asked;
  // With nothing offered there is nothing to choose from, and the asked rate comes back unchanged.
  EXPECT_EQ(NearestOfferedRate({}, 40000), 40000);
}

TEST_F(MenuCommandsTest, TheFifthExcessInARowRaisesTheOverload) {
  // The second row has five excesses in all, but the normal report starts the count again, so its
  // longest run is four. The last row shows that one normal report also takes back an overload
  // already raised.
  const struct {
    const char* what;
    std::vector<bool> reports;
    bool overloaded;
  } cases[] = {
      {"five excesses", {true, true, true, true, true}, true},
      {"excess, normal, four excesses", {true, false, true, true, true, true}, false},
      {"four excesses", {true, true, true, true}, false},
      {"five excesses, then a normal report", {true, true, true, true, true, false}, false},
  };
  for (const auto& c : cases) {
    // A new controller for each row, as the run of excesses is kept between calls and would
    // otherwise carry over into the next row.
    TQuorbel fresh;
    bool last = false;
    for (bool excess : c.reports) last = fresh.ReportOverload(excess);
    EXPECT_EQ(fresh.IsOverloaded(), c.overloaded) << c.what;
    // The return value has to agree with the state after the same report: after only four excesses
    // it is false although the last report was an excess.
    EXPECT_EQ(last, c.overloaded && c.reports.back()) << c.what;
  }
}

TEST_F(MenuCommandsTest, AnOverloadWithNothingToShrinkKeepsAudioOffWithItsMessage) {
  for (int i = 0; i < 5; ++i) root.ReportOverload(true);
  ASSERT_TRUE(root.IsOverloaded());
  // Handling the overload also clears it, which is why the second call further down finds nothing
  // to do and adds no second box.
  root.HandleOverload();
  EXPECT_FALSE(root.IsOverloaded());
  ASSERT_EQ(sink.shown.size(), 1u);
  TStr expected;
  expected.LoadResource(20007);
  EXPECT_EQ(LastMessage(), expected.ToStd());
  // The next tick without a new overload does nothing.
  root.HandleOverload();
  EXPECT_EQ(sink.shown.size(), 1u);
}

TEST_F(MenuCommandsTest, AnOverloadTakesOneVoiceFromEveryReducingInstrument) {
  TSModul* a = control_test::AddChild(Top(), kTypeInstrument);
  TSModul* b = control_test::AddChild(Top(), kTypeInstrument);
  TSModul* fixed = control_test::AddChild(Top(), kTypeInstrument);
  ASSERT_TRUE(a && b && fixed);
  // All three start with 4 voices, so a reduction by one shows as 3 and an untouched instrument as
  // 4.
  for (TSModul* m : {a, b, fixed}) m->mpInstr->SetVoiceCounts(4, -1, -1);
  for (TSModul* m : {a, b}) m->mFlags.Set(kFlagByte3, kFlag3VoiceReduction, true);
  fixed->mFlags.Set(kFlagByte3, kFlag3VoiceReduction, false);
  // Called directly, without five reports first: this test is about the reduction and not about
  // raising the overload.
  root.HandleProcessorOverload();
  EXPECT_EQ(a->mpInstr->GetVoiceCount(), 3);
  EXPECT_EQ(b->mpInstr->GetVoiceCount(), 3);
  EXPECT_EQ(fixed->mpInstr->GetVoiceCount(), 4);
  // Two instruments could give up a voice, so the message of the case with nothing to shrink must
  // not appear.
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(MenuCommandsTest, InsertingAModuleIsOneUndoableGroupNamedInTheUndoItem) {
  EXPECT_EQ(Text(1050), "&Undo");
  EXPECT_EQ(Text(1051), "&Redo");
  // A new module is appended, so the old child count is also the index at which it is found
  // afterwards.
  const int32_t before = Top()->mNumChildren;
  int32_t result = -1;
  // The second argument chooses what the dispatcher does: 0 carries the command out, 1 asks
  // whether it is enabled and 2 whether it is ticked. A return of 1 means the id is known.
  ASSERT_EQ(root.HandleCommand(TQuorbel::kInsertModuleFirst + kConstant, 0, &result), 1);
  ASSERT_EQ(Top()->mNumChildren, before + 1);
  TSModul* made = Top()->mppChild[before];
  EXPECT_EQ(made->mType, kConstant);
  EXPECT_EQ(root.GetPropertiesTarget(), made);
  EXPECT_EQ(Text(1050), "&Undo Insert Module");
  // The pointer in made is not used from here on, as the undo takes that module out of its parent.
  // The group's name moves from the undo item to the redo item.
  root.Undo();
  EXPECT_EQ(Top()->mNumChildren, before);
  EXPECT_EQ(Text(1050), "&Undo");
  EXPECT_EQ(Text(1051), "&Redo Insert Module");
  // Insertion commands exist only for known types.
  EXPECT_EQ(root.HandleCommand(TQuorbel::kInsertModuleFirst + 999, 1, &result), 0);
}

TEST_F(MenuCommandsTest, AnInTerminalGetsItsParentsNewLastInput) {
  TSModul* macro = control_test::AddChild(Top(), kTypeMacro);
  ASSERT_NE(macro, nullptr);
  const int32_t inputs = macro->mNumInPorts;
  root.InsertModule(TQuorbel::kInsertModuleFirst + kTypeIn, macro);
  ASSERT_EQ(macro->mNumInPorts, inputs + 1);
  ASSERT_GT(macro->mNumChildren, 0);
  // Terminal indices count from 0, so the port count before the insertion is the index of the new
  // last input: with 2 inputs before, the new terminal gets 2.
  EXPECT_EQ(macro->mppChild[macro->mNumChildren - 1]->mTerminalIndex, inputs);
  // A single undo must take back both the terminal and the parent's port, as they belong to one
  // group.
  root.Undo();
  EXPECT_EQ(macro->mNumInPorts, inputs);
  EXPECT_EQ(macro->mNumChildren, 0);
}

TEST_F(MenuCommandsTest, InsertionLimitsRefuseWithTheirMessagesAndChangeNothing) {
  TSModul* macro = control_test::AddChild(Top(), kTypeMacro);
  ASSERT_NE(macro, nullptr);
  // Fills both sides up to 40 ports, whatever number the new macro starts with: the first new
  // index is the present count and the number to add is 40 minus it.
  InsertPortRange(macro, macro->mNumInPorts, 40 - macro->mNumInPorts, macro->mNumOutPorts, 40 - macro->mNumOutPorts);
  ASSERT_EQ(macro->mNumInPorts, 40);
  // Counted after the macro has been prepared, so that a refused insertion which left even an
  // empty step behind would show.
  const int32_t steps = GetCommandHistory(&Ensemble())->countSteps();
  const struct {
    int32_t type;
    unsigned message;
  } refused[] = {{kTypeIn, 20037}, {kTypeOut, 20197}};
  for (const auto& c : refused) {
    sink.shown.clear();
    // The return is 1 for a refusal too. It only says that the command was recognised, so the
    // checks look at the ports, the children and the history.
    EXPECT_EQ(root.InsertModule(TQuorbel::kInsertModuleFirst + c.type, macro), 1);
    TStr expected;
    expected.LoadResource(c.message);
    EXPECT_EQ(LastMessage(), expected.ToStd()) << c.type;
    EXPECT_EQ(macro->mNumInPorts, 40);
    EXPECT_EQ(macro->mNumChildren, 0);
    EXPECT_EQ(GetCommandHistory(&Ensemble())->countSteps(), steps);
  }
  // The 128th child is taken, the 129th refused with the limit in its message.
  for (int i = 0; i < 127; ++i) ASSERT_NE(control_test::AddChild(macro, kConstant), nullptr);
  sink.shown.clear();
  root.InsertModule(TQuorbel::kInsertModuleFirst + kConstant, macro);
  EXPECT_EQ(macro->mNumChildren, 128);
  EXPECT_TRUE(sink.shown.empty());
  root.InsertModule(TQuorbel::kInsertModuleFirst + kConstant, macro);
  EXPECT_EQ(macro->mNumChildren, 128);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(LastMessage().find("128"), std::string::npos) << LastMessage();
}

TEST_F(MenuCommandsTest, ItemTextsFollowTheState) {
  EXPECT_EQ(Text(1200), "Run &Audio");  // no bridge
  EXPECT_EQ(Text(1303), "Show Toolbox");
  EXPECT_EQ(Text(1230), "Show Properties");
  EXPECT_EQ(Text(1262), "Show Map Editor");
  EXPECT_EQ(Text(1258), "Show Playerbox");
  EXPECT_EQ(Text(1259), "Show Recorderbox");
  // The switch's starting state is not fixed here, so the expected texts are derived from it. The
  // second toggle puts it back.
  const bool hints = root.GetShowHints();
  EXPECT_EQ(Text(1253), hints ? "Hide &Hints" : "Show &Hints");
  root.ToggleHints();
  EXPECT_EQ(Text(1253), hints ? "Show &Hints" : "Hide &Hints");
  root.ToggleHints();
  // The text names what a click would do, not the present state: a protected ensemble offers "Set
  // Unprotected".
  Ensemble().SetProtected(true);
  EXPECT_EQ(Text(1234), "Set Unprotected");
  Ensemble().SetProtected(false);
  EXPECT_EQ(Text(1234), "Set Protected");
  std::string text;
  EXPECT_FALSE(root.GetMenuItemText(30002, text));
  // Without an ensemble there is no history to name a step, and the plain text remains. TearDown
  // closes the controller once more, so Close has to bear a second call.
  root.Close();
  EXPECT_EQ(Text(1050), "&Undo");
}

TEST_F(MenuCommandsTest, ControlRateAndStoppedTransportTicks) {
  int32_t result = 0;
  root.HandleCommand(1171, 0, &result);  // 50 Hz
  root.HandleCommand(1171, 2, &result);
  EXPECT_EQ(result, 1);
  // Choosing one control rate leaves the other's item without a tick.
  root.HandleCommand(1174, 2, &result);
  EXPECT_EQ(result, 0);
  root.HandleCommand(1155, 2, &result);
  EXPECT_EQ(result, 1);  // stopped
  // Takes the transport out of its stopped state, so the tick on 1155 goes, until 1155 itself is
  // carried out and brings it back.
  root.HandleCommand(1154, 0, &result);
  root.HandleCommand(1155, 2, &result);
  EXPECT_EQ(result, 0);
  root.HandleCommand(1155, 0, &result);
  root.HandleCommand(1155, 2, &result);
  EXPECT_EQ(result, 1);
}

// Adds stored settings in a temporary folder. The controller is constructed before they exist, so
// the tests rely on settings being read when a method is called.
class MenuSettingsTest : public MenuCommandsTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(VM::QB::gSettings, nullptr);
    // The variable must be set before the settings are created, and it is removed only after their
    // release.
    setenv("QUORBEL_SETTINGS_DIR", dir.path().c_str(), 1);
    VM::QB::CreateSettings("MenuSettingsTest", "MST");
    MenuCommandsTest::SetUp();
  }
  // The reverse of SetUp: the controller closes while the settings still exist.
  void TearDown() override {
    MenuCommandsTest::TearDown();
    VM::QB::ReleaseSettings();
    unsetenv("QUORBEL_SETTINGS_DIR");
  }
  VM::QB::testing::TempFolder dir;
};

TEST_F(MenuSettingsTest, OptimizationOverrideChoosesTheKernels) {
  WriteSettingInt(TStr("OptimizationOverride"), 1);
  EXPECT_FALSE(root.GetOptimizationSetting());
  WriteSettingInt(TStr("OptimizationOverride"), 2);
  EXPECT_TRUE(root.GetOptimizationSetting());
  VM::QB::gSettings->deleteValue("OptimizationOverride", VM::QB::kWriteUser);
  // Kept in a variable because the call has to run before the feature bits are read; inside one
  // EXPECT_EQ the order of the two arguments is not fixed.
  const bool absent = root.GetOptimizationSetting();  // probes the processor
  EXPECT_EQ(absent, (VM::QB::gProcessorFeatures & VM::QB::kFeatureSse) != 0);
}

TEST_F(MenuSettingsTest, TheOlderRestoreKeyMovesToItsNewName) {
  EXPECT_FALSE(root.GetRestoreWindowSettings());
  // Any value but 0 or 1 would do to show the conversion: the old 5 arrives under the new name as
  // 1, and the old key reads as its default of -1 because it is gone.
  WriteSettingInt(TStr("Browser Restore Window Settings"), 5);
  EXPECT_TRUE(root.GetRestoreWindowSettings());
  EXPECT_EQ(ReadSettingInt(TStr("Browser Restore Window Settings"), -1), -1);
  EXPECT_EQ(ReadSettingInt(TStr("Tool Windows Restore Window Settings"), -1), 1);
}

TEST_F(MenuSettingsTest, ResettingWindowPositionsBringsBackTheDefaults) {
  WriteSettingInt(TStr("Tool Windows Restore Window Settings"), 1);
  // A reference into the ensemble, still used after the command, so the reset has to write into
  // this same set.
  TEnsemble::LayoutSet& set = Ensemble().GetLayoutSet(Ensemble().GetCurrentLayoutSet());
  set.ctrlBox[0].SetPos(TPoint(999, 999));
  set.ctrlBox[0].SetValid(true);
  set.browser[4].SetPos(TPoint(7, 7));
  Ensemble().MainWindowRecord(2).SetPos(TPoint(3, 3));
  int32_t result = 0;
  root.HandleCommand(1308, 0, &result);
  EXPECT_EQ(set.ctrlBox[0].GetPos(), TPoint(50, 100));
  EXPECT_EQ(set.browser[4].GetPos(), TPoint(50, 50));
  EXPECT_EQ(Ensemble().MainWindowRecord(2).GetPos(), TPoint(50, 50));
  // The player box was not moved above, yet its record must be marked as modified in each layout,
  // which shows that the reset reaches beyond the current one.
  for (int32_t n = 0; n < TEnsemble::kLayouts; ++n) EXPECT_TRUE(set.playerBox[n].IsModified()) << n;
}

}  // namespace
