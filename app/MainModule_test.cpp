// Tests of the program's module and application: the process entry runs the headless program in
// the framework's life cycle and answers its exit status.
#include "app/MainModule.h"

#include <gtest/gtest.h>

#include "qb/TempFolderTestSupport.h"
#include "wka/CommandLine.h"

#include <cstdio>
#include <fstream>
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

}  // namespace
