// The properties window's pages on the headless backend over the program's ensemble with a
// nested instrument and a Fader: which function page a target gets, value fields and switches
// turned into undo steps, and the window letting go of a deleted module.
#include "app/properties/PropertiesPages.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/ToolWindows.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "pxg/App.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ModuleCommands.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"

namespace {

constexpr int32_t kFader = 20;

class PropertiesPages : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* argv[] = {"quorbel", "--help"};
    VM::WKA::SetProcessArguments(2, argv);
    ASSERT_TRUE(app::TheMainModule().init());
    application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
    std::ostringstream err;
    window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    shell = dynamic_cast<app::ShellToolWindows*>(root().GetShellWindows());
    ASSERT_NE(shell, nullptr);
    shell->properties.BuildForms();
    ensemble = root().GetEnsemble()->GetRootModule();
    outer = Add(ensemble, kTypeInstrument);
    inner = Add(outer, kTypeInstrument);
    fader = Add(inner, kFader);
    ASSERT_NE(fader, nullptr);
    History().clear();
  }
  void TearDown() override {
    window.reset();
    app::StopRootAudio();
    app::TheMainModule().exit(true);
  }
  static TQuorbel& root() { return app::GetProgramRoot(); }
  static CommandHistory& History() { return *GetCommandHistory(root().GetEnsemble()); }
  TSModul* Add(TSModul* parent, int32_t type) {
    TSModul* m = TSModul::CreateByType(parent, type, 0);
    if (m != nullptr) parent->InsertChildModule(m);
    return m;
  }
  app::PropertiesWindowManager& props() { return shell->properties; }
  app::PropertiesFunctionForm& function() { return *props().functionPage(); }
  // Shows the object with the function page selected.
  void Show(TSModul* object) {
    root().SetPropertiesTarget(object, true);
    props().onControlEvent(1, VM::PXG::kEventSwitch, nullptr);
  }
  static float Field(app::PropertiesForm& page, uint32_t id) {
    return static_cast<VM::PXG::ValueEditControl*>(page.getControl(id))->value();
  }
  static void Edit(app::PropertiesForm& page, uint32_t id, float value, bool final = true) {
    VM::PXG::ValueEditReport report{0, nullptr, value, static_cast<uint8_t>(final ? 1 : 0)};
    page.getControl(id)->notifyListeners(VM::PXG::kEventValueEdit, &report, false);
  }
  static void Click(app::PropertiesForm& page, uint32_t id, bool on) {
    VM::PXG::SwitchReport report{0, nullptr, on ? 1u : 0u};
    page.onControlEvent(id, VM::PXG::kEventSwitch, &report);
  }

  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  app::ShellToolWindows* shell = nullptr;
  TSModul *ensemble = nullptr, *outer = nullptr, *inner = nullptr, *fader = nullptr;
};

TEST(PropertyEdits, LongValuesRoundHalfAwayFromZero) {
  const struct {
    float in;
    int32_t out;
  } cases[] = {{2.5f, 3}, {-2.5f, -3}, {-0.4f, 0}, {0.49f, 0}, {1e12f, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(app::EditedValue<long>(c.in), c.out) << c.in;
  EXPECT_FLOAT_EQ(app::EditedValue<float>(2.5f), 2.5f);
}

TEST_F(PropertiesPages, EachTargetGetsItsFunctionPageAndItsLabelAndInfo) {
  outer->mpInstr->SetTune(3.0f, false);
  inner->mpInstr->SetTune(1.0f, false);
  inner->SetName(TStr("Lead"));
  inner->SetInfo(TStr("a lead voice"));
  const struct {
    TSModul* target;
    app::PropertiesForm* page;
  } cases[] = {{fader, function().emptyPage()}, {ensemble, function().ensemblePage()}, {inner, function().instrumentPage()}};
  for (const auto& c : cases) {
    Show(c.target);
    EXPECT_EQ(function().currentPage(), c.page) << c.target->mType;
    EXPECT_EQ(props().labelPage().text()->getText(), c.target->mName.ToStd());
  }
  // The nested instrument's own tune, not the sum with its parent's.
  EXPECT_FLOAT_EQ(Field(*function().instrumentPage(), app::PrpFuncInstrForm::kTune), 1.0f);
  EXPECT_EQ(props().infoPage()->text()->getText(), "a lead voice");
  // The icon row keeps the snapshot buttons in the first two places; the voice-assign group is gone.
  app::PrpFuncInstrForm& page = *function().instrumentPage();
  EXPECT_EQ(page.getControl(10)->rect().mLeft, 5);
  EXPECT_FALSE(page.getControl(1)->shown());
  EXPECT_FALSE(page.getControl(38)->shown());
  EXPECT_TRUE(page.getControl(46)->shown());
}

// Value field edits: (control, value, final) against (steps recorded, stored value, undo name).
TEST_F(PropertiesPages, ValueFieldEditsBecomeNamedStepsOnlyWhenComplete) {
  Show(inner);
  app::PrpFuncInstrForm& page = *function().instrumentPage();
  TInstr& instr = *inner->mpInstr;
  const struct {
    uint32_t id;
    float value;
    bool final;
    int32_t steps;
    float stored;
    const char* name;
  } cases[] = {
      {app::PrpFuncInstrForm::kTune, 2.0f, false, 0, 0.0f, ""},
      {app::PrpFuncInstrForm::kTune, 2.0f, true, 1, 2.0f, "Tune"},
      {app::PrpFuncInstrForm::kTune, 2.0f, true, 2, 2.0f, "Tune"},  // equal: still a step
      {app::PrpFuncInstrForm::kUnisonSpread, 0.5f, true, 3, 0.5f, "Unison Spread"},
      {app::PrpFuncInstrForm::kVoices, 5.5f, true, 4, 6.0f, "Voice Number"},
  };
  for (const auto& c : cases) {
    Edit(page, c.id, c.value, c.final);
    EXPECT_EQ(History().getPosition(), c.steps) << c.id << " " << c.value;
    if (c.steps == 0) continue;
    EXPECT_EQ(History().getUndoName().ToStd(), c.name);
    const float now = c.id == app::PrpFuncInstrForm::kTune           ? instr.GetTune()
                      : c.id == app::PrpFuncInstrForm::kUnisonSpread ? instr.GetUnisonSpread()
                                                                    : static_cast<float>(instr.GetVoiceCount());
    EXPECT_FLOAT_EQ(now, c.stored) << c.id;
  }
  // Undo restores the value read just before the command ran, not the one the page showed.
  instr.SetTune(5.0f, false);
  Edit(page, app::PrpFuncInstrForm::kTune, 7.0f);
  History().undo();
  EXPECT_FLOAT_EQ(instr.GetTune(), 5.0f);
  // The history's refresh shows the restored value.
  EXPECT_FLOAT_EQ(Field(page, app::PrpFuncInstrForm::kTune), 5.0f);
}

TEST_F(PropertiesPages, FewerVoicesClampTheUnisonCountsOnThePageAtOnce) {
  TInstr& instr = *inner->mpInstr;
  instr.SetVoiceCounts(16, 8, 4);
  Show(inner);
  app::PrpFuncInstrForm& page = *function().instrumentPage();
  EXPECT_FLOAT_EQ(Field(page, app::PrpFuncInstrForm::kUnisonVoices), 8.0f);
  Edit(page, app::PrpFuncInstrForm::kVoices, 2.0f);
  EXPECT_EQ(instr.GetVoiceCount(), 2);
  EXPECT_FLOAT_EQ(Field(page, app::PrpFuncInstrForm::kUnisonVoices), static_cast<float>(instr.GetMaxUnison()));
  EXPECT_LE(instr.GetMaxUnison(), 2);
  // Undo brings the unison counts back with the voices.
  History().undo();
  EXPECT_EQ(instr.GetVoiceCount(), 16);
  EXPECT_EQ(instr.GetMaxUnison(), 8);
  EXPECT_EQ(instr.GetMinUnison(), 4);
}

TEST_F(PropertiesPages, SwitchesRecordTheirStepsAndTheMasterAndRateChoicesNone) {
  Show(inner);
  app::PrpFuncInstrForm& page = *function().instrumentPage();
  // A ticked Mute silences the module: its ports go inactive.
  Click(page, app::PrpFuncInstrForm::kMute, true);
  EXPECT_FALSE(inner->IsPortsActive());
  EXPECT_EQ(History().getUndoName().ToStd(), "Mute off");
  EXPECT_EQ(page.switchControl(app::PrpFuncInstrForm::kMute)->value(), 1u);
  // Unticking Enable guards the subtree, in the group "Enable Event Loops".
  inner->SetEventLoopsDisabled(false);
  Click(page, app::PrpFuncInstrForm::kEventLoops, false);
  EXPECT_EQ(fader->mEventLoopsDisabled, 1);
  EXPECT_EQ(History().getUndoName().ToStd(), "Enable Event Loops");
  Click(page, app::PrpFuncInstrForm::kStoreByParent, true);
  EXPECT_EQ(inner->mpInstr->GetStoreByParent(), 1);
  EXPECT_EQ(History().getUndoName().ToStd(), "Store By Parent");
  // The master: one step the first time, none on the master itself.
  Click(page, app::PrpFuncInstrForm::kMaster, true);
  EXPECT_EQ(root().GetSnapMaster(), inner->mpInstr);
  EXPECT_EQ(History().getUndoName().ToStd(), "Set Snapshot Master");
  const int32_t steps = History().getPosition();
  Click(page, app::PrpFuncInstrForm::kMaster, false);
  EXPECT_EQ(History().getPosition(), steps);
  EXPECT_EQ(page.switchControl(app::PrpFuncInstrForm::kMaster)->value(), 1u);

  // The ensemble page: a control rate goes straight into the engine.
  Show(ensemble);
  app::PrpFuncEnsForm& ens = *function().ensemblePage();
  ASSERT_NE(ens.controlRateMenu(), nullptr);
  EXPECT_EQ(ens.controlRateMenu()->menu().itemCount(), 9);
  EXPECT_EQ(ens.sampleRateMenu()->menu().itemCount(), static_cast<int>(root().GetRateSettings().size()));
  TAudioEngine* engine = GetAudioEngine(root().GetEnsemble());
  ASSERT_NE(engine, nullptr);
  VM::PXG::SwitchReport choice{0, nullptr, 2};  // "100"
  const int32_t before = History().getPosition();
  ens.onControlEvent(app::PrpFuncEnsForm::kControlRate, VM::PXG::kEventSwitch, &choice);
  EXPECT_EQ(engine->GetControlRate(), 100);
  EXPECT_EQ(History().getPosition(), before);
  Click(ens, app::PrpFuncEnsForm::kBpmBySnapshot, true);
  EXPECT_EQ(root().GetEnsemble()->GetSetBpmBySnapshot(), 1);
  EXPECT_EQ(History().getUndoName().ToStd(), "Set BPM by Snapshot");
}

TEST_F(PropertiesPages, DeletingTheShownModuleHidesTheWindowAlsoByUndo) {
  Show(inner);
  ASSERT_TRUE(props().IsShown());
  History().execute(new ModulDeleteCommand(outer));
  EXPECT_FALSE(props().IsShown());
  EXPECT_EQ(root().GetPropertiesTarget(), nullptr);
  EXPECT_EQ(function().instrumentPage()->target(), nullptr);
  History().undo();
  // A created module whose creation is undone leaves too.
  Show(fader);
  ASSERT_TRUE(props().IsShown());
  History().clear();
  TSModul* added = TSModul::CreateByType(inner, kFader, 0);
  History().execute(new ModulCreateCommand(added));
  Show(added);
  History().undo();
  EXPECT_FALSE(props().IsShown());
  EXPECT_EQ(root().GetPropertiesTarget(), nullptr);
  History().clear();
  // Nothing shown: a null target and a refresh for another object change nothing.
  root().SetPropertiesTarget(nullptr, true);
  EXPECT_EQ(root().GetPropertiesTarget(), nullptr);
  EXPECT_FALSE(props().IsShown());
}

}  // namespace
