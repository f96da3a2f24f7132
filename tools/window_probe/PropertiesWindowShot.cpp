// properties_window_shot: the headless picture of the properties window as the window run opens it
// from the same switches and settings folder (View > Show Properties, then page button 9 pressed),
// as a TGA file, for the display test that compares it with a screenshot of the running program.
//
//   properties_window_shot PICTURE.tga [SWITCH...]
//
// Exit status 0; 1 when the window run does not start or the picture cannot be written; 2 for
// bad arguments.
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainModule.h"
#include "app/ProgramAudio.h"
#include "app/ToolWindows.h"
#include "control/TQuorbel.h"
#include "pxg/Switch.h"
#include "app/WindowRun.h"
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
    std::cerr << "usage: properties_window_shot PICTURE.tga [SWITCH...]\n";
    return 2;
  }
  VM::PXG::App* application = window_probe::StartProgramModule("properties_window_shot");
  if (application == nullptr) return 1;
  const std::vector<std::string> args(argv + 2, argv + argc);
  int status = 1;
  {
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    auto* shell = dynamic_cast<app::ShellToolWindows*>(app::GetProgramRoot().GetShellWindows());
    if (window != nullptr && shell != nullptr) {
      window_probe::DispatchPosted();
      VM::WKA::CommandEvent command{1230};
      application->sendEvent(VM::WKA::kEventCommand, &command);
      // Page button 9 pressed: its value turns on and its listeners hear it, as after a click.
      if (VM::PXG::SwitchControl* send = shell->properties.selectForm().button(9)) {
        send->setValue(1);
        VM::PXG::SwitchReport report{};
        report.value = 1;
        send->notifyListeners(VM::PXG::kEventSwitch, &report, false);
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
