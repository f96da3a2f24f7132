// batch_dialog_shot: the headless picture of the batch processing dialog as the window run opens
// it (File > Batch Processing..., command 1006) with the given folders stored and Ensembles
// switched on, as a TGA file, for the display test that compares it with a screenshot of the
// running program. The folders stay in the settings folder for that program.
//
//   batch_dialog_shot PICTURE.tga SOURCE DESTINATION [SWITCH...]
//
// Exit status 0; 1 when the window run does not start or the picture cannot be written; 2 for
// bad arguments.
#include <iostream>
#include <string>
#include <vector>

#include "app/dialogs/BatchProcDlg.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/WindowRun.h"
#include "platform/EventSource.h"
#include "platform/TimerService.h"
#include "pxg/Form.h"
#include "pxg/Switch.h"
#include "qb/SettingFunctions.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"

namespace {

// Once the dialog is open: Ensembles on, one tick to paint, the surface kept, then the quit
// that ends the dialog.
class DialogShot : public platform::HeadlessEventSource {
 public:
  bool getMessage(platform::SystemMessage& out) override {
    bool quit = false;
    if (posted_.take(out, quit)) return true;
    if (quit) return false;
    auto* dialog = dynamic_cast<app::BatchProcDlg*>(app::ModalDialogOwner());
    if (dialog == nullptr || dialog->form() == nullptr) return false;
    if (!ticked_ && platform::guiTimers().driverId() != 0) {
      ticked_ = true;
      if (auto* ensembles = dynamic_cast<VM::PXG::SwitchControl*>(dialog->form()->getControl(2)))
        ensembles->setValue(1);
      out = platform::SystemMessage();
      out.kind = platform::SystemMessage::kTimer;
      out.id = platform::guiTimers().driverId();
      out.value = platform::kTimerPeriodMs;
      return true;
    }
    kept = tools::CopySurface(dialog->getWindowHandle(), picture);
    return false;
  }
  void post(const platform::SystemMessage& message) override { posted_.post(message); }
  void postQuit(int) override { posted_.postQuit(); }

  VM::WKA::Picture picture;
  bool kept = false;

 private:
  platform::PostedMessages posted_;
  bool ticked_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: batch_dialog_shot PICTURE.tga SOURCE DESTINATION [SWITCH...]\n";
    return 2;
  }
  VM::PXG::App* application = window_probe::StartProgramModule("batch_dialog_shot");
  if (application == nullptr) return 1;
  const std::vector<std::string> args(argv + 4, argv + argc);
  int status = 1;
  {
    WriteSettingString(TStr("BatchSrc"), TStr(argv[2]));
    WriteSettingString(TStr("BatchDest"), TStr(argv[3]));
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    if (window != nullptr) {
      window_probe::DispatchPosted();
      DialogShot source;
      platform::EventSource* previous = platform::setEventSource(&source);
      VM::WKA::CommandEvent command{1006};
      application->sendEvent(VM::WKA::kEventCommand, &command);
      platform::setEventSource(previous);
      if (tools::WritePictureFile("batch_dialog_shot", source.kept ? &source.picture : nullptr, argv[1])) status = 0;
    }
  }
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}
