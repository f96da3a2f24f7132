// properties_window_shot: the headless picture of the properties window as the window run opens it
// from the same switches and settings folder (View > Show Properties, then a page button pressed,
// 9 unless --button names another; with --tune the function page's TUNE field then takes the
// value as typed and entered; with --midi-out-off the ensemble's send and receive page then has
// "Activate MIDI Out" unticked), as a TGA file, for the display test that compares it with a
// screenshot of the running program.
//
//   properties_window_shot PICTURE.tga [--button N] [--tune VALUE] [--midi-out-off] [SWITCH...]
//
// Exit status 0; 1 when the window run does not start or the picture cannot be written; 2 for
// bad arguments.
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/ToolWindows.h"
#include "control/TQuorbel.h"
#include "pxg/Switch.h"
#include "pxg/ValueEdit.h"
#include "app/shell/WindowRun.h"
#include "platform/EventSource.h"
#include "platform/Resource.h"
#include "pxg/App.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/Module.h"


int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: properties_window_shot PICTURE.tga [--button N] [--tune VALUE] [--midi-out-off] [SWITCH...]\n";
    return 2;
  }
  uint32_t buttonId = 9;
  const char* tune = nullptr;
  bool midiOutOff = false;
  int first = 2;
  for (;;) {
    if (first < argc && std::string(argv[first]) == "--midi-out-off") {
      midiOutOff = true;
      ++first;
      continue;
    }
    if (!(first + 1 < argc && (std::string(argv[first]) == "--button" || std::string(argv[first]) == "--tune"))) break;
    if (std::string(argv[first]) == "--button")
      buttonId = static_cast<uint32_t>(std::strtoul(argv[first + 1], nullptr, 10));
    else
      tune = argv[first + 1];
    first += 2;
  }
  VM::PXG::App* application = window_probe::StartProgramModule("properties_window_shot");
  if (application == nullptr) return 1;
  const std::vector<std::string> args(argv + first, argv + argc);
  int status = 1;
  {
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    auto* shell = dynamic_cast<app::ShellToolWindows*>(app::GetProgramRoot().GetShellWindows());
    if (window != nullptr && shell != nullptr) {
      window_probe::DispatchPosted();
      VM::WKA::CommandEvent command{1230};
      application->sendEvent(VM::WKA::kEventCommand, &command);
      // The page button pressed: its value turns on and its listeners hear it, as after a click.
      if (VM::PXG::SwitchControl* button = shell->properties.selectForm().button(buttonId)) {
        button->setValue(1);
        VM::PXG::SwitchReport report{};
        report.value = 1;
        button->notifyListeners(VM::PXG::kEventSwitch, &report, false);
      }
      // The tune typed into the ensemble page's field and entered.
      app::PropertiesFunctionForm* function = shell->properties.functionPage();
      if (tune != nullptr && function != nullptr && function->ensemblePage() != nullptr) {
        if (auto* field = dynamic_cast<VM::PXG::ValueEditControl*>(
                function->ensemblePage()->getControl(app::PrpFuncEnsForm::kTune)))
          field->setValue(std::strtof(tune, nullptr), true, VM::PXG::kEventValueEdit, nullptr, true);
      }
      // "Activate MIDI Out" of the ensemble's send and receive page clicked off; the pointer
      // stays over it.
      app::PropertiesSendReceiveForm* sendReceive = shell->properties.sendReceivePage();
      if (midiOutOff && sendReceive != nullptr && sendReceive->ensemblePage() != nullptr) {
        if (auto* out = dynamic_cast<VM::PXG::SwitchControl*>(
                sendReceive->ensemblePage()->getControl(app::PrpSendReceiveEnsForm::kMidiOut))) {
          out->sendEvent(VM::PXG::kEventMouseEntered, nullptr);
          out->setValue(0);
          VM::PXG::SwitchReport report{};
          report.value = 0;
          out->notifyListeners(VM::PXG::kEventSwitch, &report, false);
        }
      }
      // The picture as the repaint timer's next tick paints it, copied to the window.
      app::ToolWindow* props = shell->properties.window();
      if (props != nullptr) {
        shell->properties.paint(shell->properties.picture(), false);
        props->invalidate();
      }
      window_probe::DispatchPosted();
      VM::WKA::Picture picture;
      const bool copied = props != nullptr && tools::CopySurface(props->getWindowHandle(), picture);
      if (tools::WritePictureFile("properties_window_shot", copied ? &picture : nullptr, argv[1])) status = 0;
    }
  }
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}
