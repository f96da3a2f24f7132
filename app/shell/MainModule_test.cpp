// Tests of the program's module and application: the process entry runs the headless program in
// the framework's life cycle and answers its exit status; the main menu it builds.
#include "app/shell/MainModule.h"

#include <gtest/gtest.h>

#include "app/shell/MainMenu.h"
#include "app/shell/SharedResources.h"
#include "app/shell/Startup.h"
#include "control/TQuorbel.h"
#include "pxg/App.h"
#include "pxg/ButtonMenu.h"
#include "pxg/MenuPresenter.h"
#include "pxg/Control.h"
#include "pxg/Form.h"
#include "qb/ProgramFileTypes.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"
#include "pxg/Library.h"
#include "panel/MatrixMappingControl.h"
#include "panel/PanelSubForm.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TInstr.h"
#include "wka/CommandLine.h"
#include "wka/Menu.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

int Entry(std::vector<std::string> args) {
  args.insert(args.begin(), "quorbel");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return app::RunMain(static_cast<int>(argv.size()), argv.data());
}

TEST(MainModule, TheEntryRunsTheProgramAndAnswersItsStatus) {
  EXPECT_EQ(VM::WKA::GetEntry(), &app::TheMainModule());
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const VM::QB::testing::TempFolder folder;
  const std::string wav = folder / "main-module.wav";
  const Case cases[] = {
      {{"--help"}, 0},
      {{"--bogus"}, 2},
      {{"missing.ens"}, 1},
      {{"--out", wav}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(Entry(c.args), c.status);
    // Shut down after each run: no application is left installed, the module is unregistered.
    EXPECT_EQ(VM::WKA::Application::getInstance(), nullptr);
    EXPECT_EQ(app::TheMainModule().root, nullptr);
    EXPECT_EQ(app::TheMainModule().instance, platform::instanceModule());
  }
  EXPECT_TRUE(std::ifstream(wav).good());
}

TEST(MainModule, TheApplicationIsTitledWithTheProductName) {
  // The title as the program's module sets it, seen while its application is installed.
  const char* argv[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, argv);
  ASSERT_TRUE(app::TheMainModule().init());
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  ASSERT_NE(application, nullptr);
  EXPECT_STREQ(application->getTitle(), "Quorbel");
  EXPECT_EQ(application->getDefaultTimerInterval(), 40);
  // The drag types: files, then the program's two of its own; cleared at the end.
  EXPECT_EQ(app::gDragTypeFiles, 0x8000u);
  EXPECT_EQ(app::gDragTypeWire, 0x8001u);
  EXPECT_EQ(app::gDragTypeModule, 0x8002u);
  EXPECT_TRUE(VM::WKA::anyDragTypes());
  app::TheMainModule().exit(true);
  EXPECT_EQ(VM::WKA::Application::getInstance(), nullptr);
  EXPECT_FALSE(VM::WKA::anyDragTypes());
}

TEST(MainModule, TheFormLibraryRunsWithItsTypesAndSetOneIsOpenWhileTheProgramRuns) {
  const char* argv[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, argv);
  ASSERT_TRUE(app::TheMainModule().init());
  EXPECT_TRUE(VM::PXG::IsInitialised_PXG());
  for (const char* name : {"Generic", "Label", "LevelMonitor", "levelMonitor.dll", "Selector", "selector.dll",
                           "Switch", "switch.dll", "TextEdit", "ValueEdit", "SubForm",
                           "List", "Tree View"}) {
    std::unique_ptr<VM::PXG::Control> control(VM::PXG::CreateControlByName(name));
    EXPECT_NE(control, nullptr) << name;
  }
  EXPECT_EQ(VM::PXG::defaultOcclusionMode(), 2);
  // Button menus are a control type, popup menus take the program's look, and the framework's
  // menus are drawn by the form library.
  std::unique_ptr<VM::PXG::Control> buttonMenu(VM::PXG::CreateControlByName("ButtonMenu"));
  EXPECT_NE(dynamic_cast<VM::PXG::ButtonMenuControl*>(buttonMenu.get()), nullptr);
  EXPECT_EQ(VM::PXG::CreateControlByName("PopupMenu"), nullptr);
  const VM::PXG::PopupMenu look;
  EXPECT_EQ(look.fontId(), 14u);
  EXPECT_EQ(look.backgroundColour(), 0xFF335478u);
  EXPECT_EQ(look.highlightColour(), 0xFFCCD4DDu);
  EXPECT_EQ(look.markColour(), 0xC0FFFFFFu);
  EXPECT_TRUE(look.selectedStyle());
  ASSERT_NE(VM::PXG::InstalledMenuPresenter(), nullptr);
  EXPECT_EQ(VM::WKA::GetMenuPresenter(), VM::PXG::InstalledMenuPresenter());
  auto* application = dynamic_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
  ASSERT_NE(application, nullptr);
  VM::PXG::ResourceProvider& resources = application->resourceProvider();
  EXPECT_TRUE(resources.isOpen());
  ASSERT_NE(resources.pictureManager(), nullptr);
  ASSERT_NE(resources.fontManager(), nullptr);
  EXPECT_NE(resources.pictureManager()->findEntry(28), nullptr);
  EXPECT_EXIT(VM::PXG::Init_PXG(VM::PXG::kLibraryVersion, VM::PXG::kLibraryBuild), ::testing::ExitedWithCode(1),
              "Error pxg/src/Init_PXG:56");
  application->exit(true);  // the application's exit closes the set; a second exit is harmless
  EXPECT_FALSE(resources.isOpen());
  EXPECT_EQ(resources.pictureManager(), nullptr);
  app::TheMainModule().exit(true);
  EXPECT_FALSE(VM::PXG::IsInitialised_PXG());
  EXPECT_EQ(VM::WKA::GetMenuPresenter(), nullptr);
  EXPECT_EQ(VM::PXG::CreateControlByName("Label"), nullptr);
}

TEST(MainModule, TheApplicationSetsUpTheSharedResourcesOnceAndReleasesThemAtItsExit) {
  struct Case {
    const char* workDir;  // the stored "AudioWorkDir"
    bool programFolder;   // the folder is the program's own
  };
  for (const Case& c : {Case{"/tmp/quorbel-work", false}, Case{"", true}}) {
    SCOPED_TRACE(c.workDir);
    // The settings store of the start-up, with the folder stored in it.
    ASSERT_TRUE(app::StartProgramWithoutDevices());
    WriteSettingString(TStr("AudioWorkDir"), TStr(c.workDir));
    const char* argv[] = {"quorbel", "--help"};
    VM::WKA::SetProcessArguments(2, argv);
    ASSERT_TRUE(app::TheMainModule().init());
    ASSERT_TRUE(app::AreSharedResourcesSetUp());
    ASSERT_NE(app::gPalette[3], nullptr);
    EXPECT_EQ(*app::gPalette[0], 0xff000000u);
    EXPECT_EQ(*app::gPalette[3], 0xffc0c0c0u);
    EXPECT_EQ(*app::gPalette[17], 0xff000000u);
    EXPECT_EQ(*app::gDefaultColours[app::kIndicatorColour], 0xffffa000u);
    EXPECT_EQ(*app::gDefaultColours[app::kPanelColour], 0xffbdbcb5u);
    EXPECT_EQ(VM::PXG::allDirtyMask(), 0x7FFFFFFFu);
    ASSERT_NE(app::gAudioWorkFolder, nullptr);
    if (c.programFolder) EXPECT_NE(app::gAudioWorkFolder->path(), "");
    else EXPECT_EQ(app::gAudioWorkFolder->path(), "/tmp/quorbel-work/");
    // The program's file types are registered while the program runs.
    EXPECT_NE(VM::QB::gFileTypeEnsemble, nullptr);
    // The application's exit releases them; a second exit (the module's) finds nothing left.
    VM::WKA::Application::getInstance()->exit(true);
    EXPECT_FALSE(app::AreSharedResourcesSetUp());
    EXPECT_EQ(app::gPalette[3], nullptr);
    EXPECT_EQ(app::gAudioWorkFolder, nullptr);
    app::TheMainModule().exit(true);
    EXPECT_EQ(VM::QB::gFileTypeEnsemble, nullptr);
  }
}

// The four colour settings: absent, the shared default stands; stored (red in the low byte), it
// replaces the shared colour with red and blue exchanged. A new instrument's scheme takes each.
TEST(MainModule, TheColourSettingsReplaceTheSharedColoursThatNewInstrumentsTake) {
  ASSERT_TRUE(app::StartProgramWithoutDevices());
  const char* argv[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, argv);
  ASSERT_TRUE(app::TheMainModule().init());
  struct Case {
    const char* key;
    uint32_t& (*get)();
    int cell;  // of an instrument's colour scheme
    uint32_t byDefault;
  };
  const Case cases[] = {{"Indicator Color", &app::GetIndicatorColorSetting, 9, 0xffffa000u},
                        {"2D Min Color", &app::Get2DMinColorSetting, 29, 0xff0a0046u},
                        {"2D Max Color", &app::Get2DMaxColorSetting, 30, 0xffff0000u},
                        {"2D Default Color", &app::Get2DDefaultColorSetting, 31, 0xff303030u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    VM::QB::gSettings->deleteValue(c.key, VM::QB::kWriteUser);
    EXPECT_EQ(c.get(), c.byDefault);
    EXPECT_EQ(TInstr(nullptr, nullptr).GetColour(c.cell), c.byDefault);
    WriteSettingInt(TStr(c.key), 0x00336699);
    EXPECT_EQ(c.get(), 0x00996633u);
    EXPECT_EQ(&c.get(), app::gDefaultColours[static_cast<size_t>(&c - cases)]) << "the shared colour itself";
    EXPECT_EQ(TInstr(nullptr, nullptr).GetColour(c.cell), 0x00996633u);
    VM::QB::gSettings->deleteValue(c.key, VM::QB::kWriteUser);
  }
  // New instruments take the shared panel colour.
  EXPECT_EQ(TInstr(nullptr, nullptr).GetColour(0), 0xffbdbcb5u);
  VM::WKA::Application::getInstance()->exit(true);
  app::TheMainModule().exit(true);
}

std::string Text(const VM::WKA::HMenu& menu, int32_t id) {
  std::string text;
  menu.getItemTextDeep(id, text);
  return text;
}

// The program as its module starts it (the framework's key names come with it), with its device
// bridge.
class MainMenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* argv[] = {"quorbel", "--help"};
    VM::WKA::SetProcessArguments(2, argv);
    ASSERT_TRUE(app::TheMainModule().init());
    ASSERT_TRUE(app::StartProgram());  // installs the root controller's relabelling
  }
  void TearDown() override { app::TheMainModule().exit(true); }
};

TEST_F(MainMenuBar, TheMenuBarHoldsTheProgramsCommandsAndTheirShortcuts) {
  VM::WKA::HMenu bar;
  ASSERT_TRUE(bar.create());
  ASSERT_TRUE(app::BuildMainMenu(bar));
  ASSERT_EQ(bar.getItemCount(), 6);
  const char* titles[] = {"&File", "&Edit", "Se&ttings", "&System", "&View", "&?"};
  for (int i = 0; i < 6; ++i) {
    std::string title;
    EXPECT_TRUE(bar.getItemText(i, title));
    EXPECT_EQ(title, titles[i]);
    EXPECT_EQ(bar.getItemKind(i), VM::WKA::kMenuItemSubMenu);
  }
  EXPECT_EQ(Text(bar, 30002), "E&xit");
  EXPECT_EQ(Text(bar, 1006), "&Batch Processing...");
  EXPECT_EQ(Text(bar, 1159), "Factor 1/4");
  EXPECT_EQ(Text(bar, 1169), "Factor 4/1");
  EXPECT_EQ(Text(bar, 1228), "MIDI Learn\tCtrl+T");
  EXPECT_EQ(Text(bar, 1253), "Show &Hints\tCtrl+I");
  EXPECT_EQ(Text(bar, 1203), "Audio + MIDI &Settings...");
  EXPECT_EQ(Text(bar, 1050), "&Undo\tCtrl+Z");
  EXPECT_EQ(Text(bar, 1051), "&Redo\tCtrl+Y");
  EXPECT_EQ(Text(bar, 1303), "Show Toolbox");
  EXPECT_EQ(bar.getSubMenu(2).getItemKind(1), VM::WKA::kMenuItemSeparator);
  EXPECT_EQ(bar.getSubMenu(2).getSubMenu(0).getItemCount(), 11);
  bar.destroy();
}

TEST_F(MainMenuBar, ADevicesRateRelabelsTheSampleRateItems) {
  VM::WKA::HMenu bar;
  ASSERT_TRUE(bar.create());
  app::BuildMainMenu(bar);
  TQuorbel root;  // without a bridge the given rate is the device's
  root.OnSampleRateChanged(48000.0f);
  EXPECT_EQ(Text(bar, 1159), "Factor 1/4");  // no menu given yet
  root.SetMainMenu(bar.getHandle());
  root.OnSampleRateChanged(48000.0f);
  const char* expected[] = {"12000 Hz", "16000 Hz", "24000 Hz", "32000 Hz", "36000 Hz", "48000 Hz",
                            "64000 Hz", "72000 Hz", "96000 Hz", "144000 Hz", "192000 Hz"};
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(Text(bar, 1159 + i), expected[i]) << i;
  // A rate whose fractions truncate: 44100 x 2/3 = 29400, x 1/3 = 14700.
  root.OnSampleRateChanged(44100.0f);
  EXPECT_EQ(Text(bar, 1160), "14700 Hz");
  EXPECT_EQ(Text(bar, 1162), "29400 Hz");
  EXPECT_EQ(Text(bar, 1228), "MIDI Learn\tCtrl+T");
  bar.destroy();
}

// The program's own form types: sub-form controls of panels host the panel sub-form by name.
TEST(MainModule, TheProgramRegistersThePanelSubForm) {
  const char* argv[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, argv);
  ASSERT_TRUE(app::TheMainModule().init());
  std::unique_ptr<VM::PXG::Form> form(VM::PXG::CreateFormByName("QuorbelPXGSubForm"));
  EXPECT_NE(dynamic_cast<QuorbelPXGSubForm*>(form.get()), nullptr);
  form.reset();
  app::TheMainModule().exit(true);
}

// The sample-map matrix is a control type of the program: a form naming it shows it with its
// keyboard pictures from the program's set.
TEST(MainModule, TheProgramRegistersTheSampleMapMatrix) {
  const char* argv[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, argv);
  ASSERT_TRUE(app::TheMainModule().init());
  auto* application = dynamic_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
  ASSERT_NE(application, nullptr);
  {
    VM::PXG::Form form;
    form.setResourceProvider(&application->resourceProvider());
    ASSERT_TRUE(form.load(905));
    form.open();
    auto* matrix = dynamic_cast<MatrixMappingControl*>(form.getControl(1));
    ASSERT_NE(matrix, nullptr);
    ASSERT_NE(matrix->GetKeyboardPicture(), nullptr);
    EXPECT_EQ(matrix->GetKeyboardPicture()->width(), 72);
  }
  app::TheMainModule().exit(true);
}

}  // namespace
