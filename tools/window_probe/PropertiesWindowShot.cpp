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
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/Module.h"

namespace {

// Dispatches the messages posted so far (the first paint among them): a marker is posted behind
// them and the loop's messages are dispatched until it comes back.
void DispatchPosted() {
  platform::SystemMessage marker;
  marker.kind = platform::SystemMessage::kNone;
  marker.code = -1;
  platform::eventSource().post(marker);
  platform::SystemMessage taken;
  for (int i = 0; i < 10000 && platform::eventSource().getMessage(taken); ++i) {
    if (taken.kind == marker.kind && taken.code == marker.code) return;
    VM::WKA::DispatchSystemMessage(taken);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: properties_window_shot PICTURE.tga [SWITCH...]\n";
    return 2;
  }
  setenv("QUORBEL_HEADLESS", "1", 1);
  // The program's module with its application; the application's own run on these arguments is
  // the usage text, which is not wanted here.
  const char* moduleArgs[] = {"quorbel", "--help"};
  VM::WKA::SetProcessArguments(2, moduleArgs);
  VM::WKA::SetInstance(platform::instanceModule());
  std::ostringstream usage;
  std::streambuf* out = std::cout.rdbuf(usage.rdbuf());
  const bool initialised = app::TheMainModule().init();
  std::cout.rdbuf(out);
  auto* application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
  if (!initialised || application == nullptr) {
    std::cerr << "properties_window_shot: the program does not start\n";
    return 1;
  }
  application->quitRequested = false;
  const std::vector<std::string> args(argv + 2, argv + argc);
  int status = 1;
  {
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    auto* shell = dynamic_cast<app::ShellToolWindows*>(app::GetProgramRoot().GetShellWindows());
    if (window != nullptr && shell != nullptr) {
      DispatchPosted();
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
      DispatchPosted();
      VM::WKA::Picture picture;
      const bool copied = props != nullptr && tools::CopySurface(props->getWindowHandle(), picture);
      if (tools::WritePictureFile("properties_window_shot", copied ? &picture : nullptr, argv[1])) status = 0;
    }
  }
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}
