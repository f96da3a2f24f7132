// import_dialog_shot: the disc import dialog as a Sampler's "AKAI Import" opens it in the window
// run, with one disc image as the only configured image: its drive, partition A, the first volume,
// program and sample selected. For the display test that compares it with the same dialog on a
// real display.
//
//   import_dialog_shot OPENED.tga CLICKED.tga IMAGE [SWITCH...]
//       the headless pictures of the dialog's window as TGA files: as it opens, and after a click
//       on partition B (printed as "click X Y", the point in the dialog's client area)
//   import_dialog_shot --show DONE IMAGE [SWITCH...]
//       the same dialog on the display (SDL), kept open until the file DONE exists (at most 60 s)
//
// Exit status 0; 1 when the window run does not start, the dialog does not open or the picture
// cannot be written; 2 for bad arguments.
#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "akai/AkaiImport.h"
#include "app/AkaiImportForm.h"
#include "app/MainModule.h"
#include "app/MessageBoxDialog.h"
#include "app/ProgramAudio.h"
#include "app/SampleImportManager.h"
#include "app/WindowRun.h"
#include "control/TQuorbel.h"
#include "platform/EventSource.h"
#include "platform/Resource.h"
#include "platform/TimerService.h"
#include "pxg/App.h"
#include "pxg/ListControl.h"
#include "pxg/Window.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/Module.h"

namespace {

// Takes the messages of another source until a file exists or a minute has passed; then it
// answers the quit message, which ends the dialog's loop.
class UntilFileSource : public platform::EventSource {
 public:
  UntilFileSource(platform::EventSource& inner, std::string done)
      : mInner(inner), mDone(std::move(done)), mUntil(std::chrono::steady_clock::now() + std::chrono::seconds(60)) {}
  bool getMessage(platform::SystemMessage& out) override {
    if (std::filesystem::exists(mDone) || std::chrono::steady_clock::now() > mUntil) return false;
    return mInner.getMessage(out);
  }
  void post(const platform::SystemMessage& message) override { mInner.post(message); }
  void postQuit(int code) override { mInner.postQuit(code); }
  std::uint32_t mouseButtons() const override { return mInner.mouseButtons(); }
  std::uint32_t modifierKeys() const override { return mInner.modifierKeys(); }

 private:
  platform::EventSource& mInner;
  std::string mDone;
  std::chrono::steady_clock::time_point mUntil;
};

// Posted messages first, then one timer tick (the dialog paints), then the next step; without
// steps left the source answers no message, which ends the dialog's loop.
class StepSource : public platform::HeadlessEventSource {
 public:
  std::vector<std::function<void()>> steps;
  bool getMessage(platform::SystemMessage& out) override {
    for (;;) {
      bool quit = false;
      if (mPosted.take(out, quit)) return true;
      if (quit) return false;
      if (mTickDue && platform::guiTimers().driverId() != 0) {
        mTickDue = false;
        out = platform::SystemMessage();
        out.kind = platform::SystemMessage::kTimer;
        out.id = platform::guiTimers().driverId();
        out.value = platform::kTimerPeriodMs;
        return true;
      }
      if (mNext >= steps.size()) return false;
      mTickDue = true;
      steps[mNext++]();
    }
  }
  void post(const platform::SystemMessage& message) override { mPosted.post(message); }
  void postQuit(int) override { mPosted.postQuit(); }

 private:
  platform::PostedMessages mPosted;
  size_t mNext = 0;
  bool mTickDue = true;
};

StepSource gSource;
bool gFailed = false;

// The innermost dialog, the import dialog.
VM::PXG::Dialog* ImportDialog() { return dynamic_cast<VM::PXG::Dialog*>(app::ModalDialogOwner()); }

void Keep(const std::string& path) {
  VM::PXG::Dialog* dialog = ImportDialog();
  VM::WKA::Picture picture;
  const bool copied = dialog != nullptr && tools::CopySurface(dialog->getWindowHandle(), picture);
  if (!tools::WritePictureFile("import_dialog_shot", copied ? &picture : nullptr, path)) gFailed = true;
}

void Post(VM::WKA::WindowBase* window, platform::SystemMessage m) {
  m.kind = platform::SystemMessage::kWindow;
  m.id = window->getWindowHandle();
  gSource.post(m);
}

// A click on row `row` of the partition list, printed as "click X Y" in the dialog's client area.
void ClickPartition(int32_t row) {
  VM::PXG::Dialog* dialog = ImportDialog();
  auto* manager = dialog != nullptr ? dynamic_cast<app::SampleImportManager*>(dialog->formManager()) : nullptr;
  app::AkaiImportForm* form = manager != nullptr ? manager->form() : nullptr;
  VM::PXG::ListControl* list = form != nullptr ? form->list(1) : nullptr;
  if (list == nullptr || static_cast<size_t>(row) >= list->rowCount()) {
    gFailed = true;
    return;
  }
  const TRect cell = list->getCellRect(row, 0);
  TPoint at((cell.mLeft + cell.mRight) / 2, (cell.mTop + cell.mBottom) / 2);
  dialog->formManager()->pointToContainer(form, at);
  std::cout << "click " << at.mX << " " << at.mY << std::endl;
  platform::SystemMessage m;
  m.code = VM::WKA::kMsgMouseMove;
  m.input.x = at.mX;
  m.input.y = at.mY;
  Post(dialog, m);
  m.code = VM::WKA::kMsgMouseButton;
  m.input.button = 1;
  for (int action : {1, 2}) {
    m.input.action = action;
    Post(dialog, m);
  }
}

// The fixture Sampler, named "Sampler", in the program's ensemble.
TSModul* AddSampler() {
  TQuorbel& root = app::GetProgramRoot();
  TSModul* ensemble = root.GetEnsemble() != nullptr ? root.GetEnsemble()->GetRootModule() : nullptr;
  if (ensemble == nullptr) return nullptr;
  TSModul* sampler = TSModul::CreateByType(ensemble, 220, 0);
  if (sampler == nullptr || !ensemble->InsertChildModule(sampler)) return nullptr;
  sampler->SetName(TStr("Sampler"));
  return sampler;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: import_dialog_shot OPENED.tga CLICKED.tga IMAGE | --show DONE IMAGE [SWITCH...]\n";
    return 2;
  }
  const bool show = std::string(argv[1]) == "--show";
  const int first = 4;
  const std::string image = argv[first - 1];
  VM::PXG::App* application = nullptr;
  if (show) {
    // The display's backend, started as the program starts it.
    setenv("QUORBEL_HEADLESS", "0", 1);
    static const char* moduleArgs[] = {"quorbel", "--help"};
    VM::WKA::SetProcessArguments(2, moduleArgs);
    VM::WKA::SetInstance(platform::instanceModule());
    std::ostringstream usage;
    std::streambuf* out = std::cout.rdbuf(usage.rdbuf());
    const bool initialised = app::TheMainModule().init();
    std::cout.rdbuf(out);
    application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
    if (!initialised || application == nullptr) {
      std::cerr << "import_dialog_shot: the program does not start\n";
      return 1;
    }
    application->quitRequested = false;
  } else {
    application = window_probe::StartProgramModule("import_dialog_shot");
    if (application == nullptr) return 1;
  }
  // The image as the only configured one.
  for (int i = 1; i <= 8; ++i) VM::QB::gSettings->deleteValue(("DiscImage" + std::to_string(i)).c_str(), VM::QB::kWriteUser);
  VM::QB::gSettings->setString("DiscImage1", image, VM::QB::kWriteUser);
  const std::vector<std::string> args(argv + first, argv + argc);
  int status = 1;
  {
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    TSModul* sampler = window != nullptr ? AddSampler() : nullptr;
    if (sampler == nullptr) {
      std::cerr << "import_dialog_shot: the window run does not start\n";
    } else {
      window_probe::DispatchPosted();
      if (show) {
        // On the display until the test is done with it.
        UntilFileSource until(platform::eventSource(), argv[2]);
        platform::EventSource* previous = platform::setEventSource(&until);
        sampler->ImportSamples();
        platform::setEventSource(previous);
        status = 0;
      } else {
        const std::string opened = argv[1], clicked = argv[2];
        gSource.steps = {[&] {
                           Keep(opened);
                           ClickPartition(1);
                         },
                         [&] { Keep(clicked); }};
        platform::EventSource* previous = platform::setEventSource(&gSource);
        sampler->ImportSamples();
        platform::setEventSource(previous);
        if (!gFailed) status = 0;
      }
    }
  }
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}
