// File > Batch Processing... in the window run without a display: command 1006 opens the
// dialog over the main window with the stored folders; clicking Ensembles and Start converts
// the source's ensembles behind the progress window, and Cancel closes the dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/dialogs/BatchProcDlg.h"
#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/shell/WindowRun.h"
#include "pxg/App.h"
#include "pxg/Form.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "qb/SettingFunctions.h"
#include "qb/TempFolderTestSupport.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/WindowEvents.h"

namespace {

namespace fs = std::filesystem;

// A press and release over a control of the dialog's form.
void Click(app::test::StepSource& source, VM::PXG::Dialog* dialog, std::uint32_t id) {
  VM::PXG::Form* form = dialog->formManager()->getForm(0);
  ASSERT_NE(form, nullptr);
  VM::PXG::Control* control = form->getControl(id);
  ASSERT_NE(control, nullptr) << id;
  app::test::DialogTest::postClickAt(source, dialog,
                                     app::test::DialogTest::inClient(*dialog->formManager(), form, control->rect()));
}

TEST(BatchWindowRun, TheFileMenusCommandConvertsTheSourceFolder) {
  const char* argv[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, argv);
  ASSERT_TRUE(app::TheMainModule().init());
  auto* application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
  ASSERT_NE(application, nullptr);
  application->quitRequested = false;
  VM::QB::testing::TempFolder temp;
  const fs::path src = fs::path(temp / "src"), dest = fs::path(temp / "dest");
  fs::create_directories(src / "sub");
  fs::create_directories(dest);
  fs::copy_file(QUORBEL_SOURCE_DIR "/resources/demo.ens", src / "sub" / "demo.ens");
  WriteSettingString(TStr("BatchSrc"), TStr(src.c_str()));
  WriteSettingString(TStr("BatchDest"), TStr(dest.c_str()));
  {
    std::ostringstream err;
    std::unique_ptr<app::QuorbelMainWindow> window =
        app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();

    app::test::StepSource source;
    platform::EventSource* previous = platform::setEventSource(&source);
    std::string shownSource;
    bool ensemblesOn = false, cancelled = false;
    std::vector<std::function<void()>> steps;
    app::BatchProcDlg* dialog = nullptr;
    steps.push_back([&] {
      dialog = dynamic_cast<app::BatchProcDlg*>(app::ModalDialogOwner());
      ASSERT_NE(dialog, nullptr);
      auto* text = dynamic_cast<VM::PXG::TextEditControl*>(dialog->form()->getControl(12));
      if (text != nullptr) shownSource = text->getText();
      Click(source, dialog, 2);
    });
    steps.push_back([&] {
      auto* on = dynamic_cast<VM::PXG::SwitchControl*>(dialog->form()->getControl(2));
      ensemblesOn = on != nullptr && on->value() != 0;
      Click(source, dialog, 17);
    });
    // The progress window runs inside Start; its job ends it at a one-second tick.
    for (int i = 0; i < 300; ++i)
      steps.push_back([] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    steps.push_back([&] {
      // Back in the batch dialog, which stays for another run.
      cancelled = app::ModalDialogOwner() == dialog;
      Click(source, dialog, 19);
    });
    source.setSteps(std::move(steps));
    std::int32_t command = 1006;
    EXPECT_TRUE(application->sendEvent(VM::WKA::kEventCommand, &command));
    platform::setEventSource(previous);
    EXPECT_EQ(shownSource, src.string() + "/");
    EXPECT_TRUE(ensemblesOn);
    EXPECT_TRUE(cancelled);
    window->destroy();
  }
  EXPECT_TRUE(fs::exists(dest / "sub" / "demo.ens"));
  std::ifstream log(dest / app::kBatchLogName);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("demo.ens\t\tWriting: OK"), std::string::npos) << text.str();
  app::StopRootAudio();
  app::TheMainModule().exit(true);
}

}  // namespace
