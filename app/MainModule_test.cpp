// Tests of the program's module and application: the process entry runs the headless program in
// the framework's life cycle and answers its exit status.
#include "app/MainModule.h"

#include <gtest/gtest.h>

#include "pxg/App.h"
#include "pxg/ButtonMenu.h"
#include "pxg/MenuPresenter.h"
#include "pxg/Control.h"
#include "pxg/Form.h"
#include "qb/TempFolderTestSupport.h"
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

}  // namespace
