// The floating tool windows of the window run on the headless backend: made at the root
// controller's start-up, the properties window's page buttons and title for the ensemble, an
// instrument and a Fader, the sample-map editor's module, the File menu's recent ensembles and
// the records the quit keeps.
#include "app/shell/MainModuleTestSupport.h"
#include "app/shell/ToolWindows.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "pxg/App.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/Menu.h"

namespace {

constexpr int32_t kFader = 20, kSampler = 220;

class ToolWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    application = app::test::StartMainModule();
    ASSERT_NE(application, nullptr);
    application->quitRequested = false;
  }
  void TearDown() override {
    window.reset();
    app::StopRootAudio();
    app::TheMainModule().exit(true);
  }
  void Start() {
    std::ostringstream err;
    window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    shell = dynamic_cast<app::ShellToolWindows*>(app::GetProgramRoot().GetShellWindows());
    ASSERT_NE(shell, nullptr);
  }
  TSModul* Add(TSModul* parent, int32_t type) {
    TSModul* m = TSModul::CreateByType(parent, type, 0);
    if (m != nullptr) parent->InsertChildModule(m);
    return m;
  }
  void Command(int32_t id) {
    VM::WKA::CommandEvent command{id};
    EXPECT_TRUE(application->sendEvent(VM::WKA::kEventCommand, &command)) << id;
  }

  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  app::ShellToolWindows* shell = nullptr;
};

TEST_F(ToolWindows, ThePropertiesWindowShowsTwoOrThreePageButtonsAndItsTitle) {
  Start();
  TQuorbel& root = app::GetProgramRoot();
  TSModul* ensemble = root.GetEnsemble()->GetRootModule();
  app::PropertiesWindowManager& props = shell->properties;
  EXPECT_FALSE(props.IsShown());
  Command(1230);  // View > Show Properties: the ensemble's root module
  ASSERT_TRUE(props.IsShown());
  // Placed at (500, 300), the client area the head (44), the label page (32) and the page stack
  // (420) high.
  VM::WKA::Size client;
  props.window()->getSize(client, true);
  EXPECT_EQ(client.width, 208);
  EXPECT_EQ(client.height, 44 + 32 + 420);
  VM::WKA::Point at;
  props.window()->getPosition(at, false);
  EXPECT_EQ(at.mX, 500);
  EXPECT_EQ(at.mY, 300);
  app::PropertiesSelectForm& head = props.selectForm();
  ASSERT_NE(head.title(), nullptr);
  EXPECT_EQ(head.title()->getText(), ensemble->GetTypeName().ToStd() + " - Properties");
  EXPECT_EQ(head.getControl(app::PropertiesSelectForm::kRemovedId), nullptr);
  EXPECT_EQ(head.currentPage(), 2u);
  EXPECT_EQ(props.currentPage(), props.infoPage());

  struct Case {
    TSModul* module;
    bool function;  // the function page's button shows, in the first slot
  };
  TSModul* instr = Add(ensemble, kTypeInstrument);
  TSModul* fader = Add(instr != nullptr ? instr : ensemble, kFader);
  ASSERT_NE(fader, nullptr);
  for (const Case& c : {Case{ensemble, true}, Case{instr, true}, Case{fader, false}}) {
    if (c.module == nullptr) continue;
    props.SetObject(c.module);
    EXPECT_EQ(head.button(1)->shown(), c.function) << c.module->mType;
    EXPECT_EQ(head.button(1)->enabled(), c.function) << c.module->mType;
    EXPECT_FALSE(head.button(3)->shown());
    EXPECT_EQ(head.button(2)->rect(), props.buttonSlot(c.function ? 1 : 0)) << c.module->mType;
    EXPECT_EQ(head.button(9)->rect(), props.buttonSlot(c.function ? 2 : 1)) << c.module->mType;
  }
  props.SetObject(nullptr);
  EXPECT_EQ(head.title()->getText(), "Properties");

  // Button 9 shows the send/receive page and becomes the selected one; button 1 the function page.
  props.SetObject(ensemble);
  head.button(9)->setValue(1);
  head.onControlEvent(9, VM::PXG::kEventSwitch, nullptr);
  props.onControlEvent(9, VM::PXG::kEventSwitch, nullptr);
  EXPECT_EQ(head.currentPage(), 9u);
  EXPECT_EQ(head.button(2)->value(), 0u);
  EXPECT_EQ(props.currentPage(), props.sendReceivePage());
  props.onControlEvent(1, VM::PXG::kEventSwitch, nullptr);
  EXPECT_EQ(props.currentPage(), props.functionPage());

  Command(1230);  // shown: hidden
  EXPECT_FALSE(props.IsShown());
  EXPECT_NE(props.window(), nullptr);
}

TEST_F(ToolWindows, HiddenShowCreatesTheWindowAndCloseIsSafeTwice) {
  Start();
  app::PropertiesWindowManager props(&app::GetProgramRoot(), window.get());
  props.Show(false);
  ASSERT_NE(props.window(), nullptr);
  EXPECT_NE(props.window()->getWindowHandle(), 0u);
  EXPECT_TRUE(props.built());
  EXPECT_FALSE(props.IsShown());
  props.Close();
  props.Close();
  EXPECT_EQ(props.window(), nullptr);
  EXPECT_FALSE(props.built());
}

TEST_F(ToolWindows, TheMapEditorTakesOnlySampleModules) {
  Start();
  TSModul* ensemble = app::GetProgramRoot().GetEnsemble()->GetRootModule();
  TSModul* sampler = Add(ensemble, kSampler);
  TSModul* fader = Add(ensemble, kFader);
  ASSERT_NE(sampler, nullptr);
  ASSERT_NE(fader, nullptr);
  app::MapEditorManager& editor = shell->mapEditor;
  editor.SetModule(sampler);
  const int32_t type = fader->mType;
  for (int32_t near : {219, 228}) {
    fader->mType = near;
    editor.SetModule(fader);
    EXPECT_EQ(editor.module(), sampler) << near;
  }
  fader->mType = type;
  editor.SetModule(nullptr);
  EXPECT_EQ(editor.module(), nullptr);

  // View > Map Editor with the root as the properties target: shown without a module; again:
  // hidden.
  Command(1262);
  EXPECT_TRUE(editor.IsShown());
  EXPECT_EQ(editor.module(), nullptr);
  app::GetProgramRoot().OpenMapEditor(sampler);
  EXPECT_EQ(editor.module(), sampler);
  Command(1262);
  EXPECT_FALSE(editor.IsShown());
  // The waveform panel shows from the start and can be hidden.
  EXPECT_TRUE(editor.IsPage2Shown());
  editor.ShowPage2(false);
  EXPECT_FALSE(editor.IsPage2Shown());
  editor.ShowPage2(true);
  EXPECT_TRUE(editor.IsPage2Shown());
}

TEST_F(ToolWindows, TheFileMenuListsTheRecentEnsemblesOfTheLastRun) {
  WriteSettingString(TStr("Recent Ensemble 1"), TStr("/nowhere/last.ens"));
  Start();
  const VM::WKA::HMenu bar = application->getMenuBar();
  std::string text;
  bar.getItemTextDeep(1021, text);
  EXPECT_EQ(text, "1 /nowhere/last.ens");
  VM::WKA::HMenu holder;
  int at = -1;
  EXPECT_FALSE(bar.findItemDeep(1022, holder, at));
  for (int32_t id : {1230, 1252, 1260, 1261, 1262, 1313, 1320, 1321, 1328}) EXPECT_TRUE(bar.findItemDeep(id, holder, at)) << id;
  WriteSettingString(TStr("Recent Ensemble 1"), TStr(""));
}

// File > Exit keeps the records of the windows that exist: the shown Player box, the snapshot
// window and the browser (made at start-up, not shown) go to the settings, the Recorder box that
// was never shown does not.
TEST_F(ToolWindows, TheQuitKeepsTheRecordsOfTheWindowsThatExist) {
  const char* keys[] = {"PlayerBox WndProp Visible", "PlayerBox WndProp PosX", "RecorderBox WndProp Visible",
                        "SnapShot WndProp Visible", "Browser WndProp Visible"};
  for (const char* key : keys) WriteSettingInt(TStr(key), -5);
  Start();
  EXPECT_FALSE(shell->Exists(IShellWindows::PaneWindow::kPlayerBox));
  Command(1258);  // View > Show Playerbox
  ASSERT_TRUE(shell->decks.player.IsShown());
  EXPECT_TRUE(shell->Exists(IShellWindows::PaneWindow::kPlayerBox));
  EXPECT_FALSE(shell->Exists(IShellWindows::PaneWindow::kRecorderBox));
  EXPECT_TRUE(shell->Exists(IShellWindows::PaneWindow::kBrowser));
  shell->decks.player.window()->setPosition(VM::WKA::Point(610, 420), false);
  app::GetProgramRoot().ShowSnapshotWindow(true);
  Command(VM::WKA::kCommandQuit);
  ASSERT_TRUE(application->isQuitRequested());
  VM::WKA::messageLoop(application);
  EXPECT_EQ(ReadSettingInt(TStr(keys[0]), 0), 1);
  EXPECT_EQ(ReadSettingInt(TStr(keys[1]), 0), 610);
  EXPECT_EQ(ReadSettingInt(TStr(keys[2]), 0), -5);
  EXPECT_EQ(ReadSettingInt(TStr(keys[3]), 0), 1);
  EXPECT_EQ(ReadSettingInt(TStr(keys[4]), -1), 0);
  for (const char* key : keys) WriteSettingInt(TStr(key), 0);
}

}  // namespace
