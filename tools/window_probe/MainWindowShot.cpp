// main_window_shot: the headless picture of the program's main window as the window run opens it
// from the same switches and settings folder: the window's surface (the menu bar's band and the
// client area below it) as a TGA file, for the display test that compares it with a screenshot
// of the running program.
//
//   main_window_shot PICTURE.tga [--audio-off] [--hints] [SWITCH...]
//
// --audio-off stops audio as keypad 0 does and --hints clicks the toolbox's hints switch before
// the picture is taken. The height of the menu bar's band is written to standard output as
// "band N", the bar's titles as "title N LEFT RIGHT".
//
// Exit status 0; 1 when the window run does not start or the picture cannot be written; 2 for
// bad arguments.
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/shell/ToolboxForm.h"
#include "control/TQuorbel.h"
#include "pxg/FormManager.h"
#include "pxg/MenuBar.h"
#include "pxg/Switch.h"
#include "app/program/ProgramAudio.h"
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
    std::cerr << "usage: main_window_shot PICTURE.tga [SWITCH...]\n";
    return 2;
  }
  VM::PXG::App* application = window_probe::StartProgramModule("main_window_shot");
  if (application == nullptr) return 1;
  std::vector<std::string> args(argv + 2, argv + argc);
  bool audioOff = false, hints = false;
  while (!args.empty() && (args.front() == "--audio-off" || args.front() == "--hints")) {
    (args.front() == "--audio-off" ? audioOff : hints) = true;
    args.erase(args.begin());
  }
  int status = 1;
  {
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    if (window != nullptr) {
      window_probe::DispatchPosted();
      TQuorbel& root = app::GetProgramRoot();
      if (audioOff) root.HandleCommandEvent(TQuorbel::kEventExecute, 1200);
      auto* toolbox = dynamic_cast<app::ToolboxForm*>(root.GetToolbox());
      if (hints && toolbox != nullptr) {
        VM::PXG::SwitchReport press{VM::PXG::kEventMouseButton, nullptr, 0};
        toolbox->onControlEvent(app::ToolboxForm::kHints, VM::PXG::kEventSwitch, &press);
      }
      window_probe::TickWindowTimer(*window, audioOff);
      window_probe::DispatchPosted();
      VM::WKA::Picture picture;
      const bool copied = tools::CopySurface(window->getWindowHandle(), picture);
      VM::WKA::Size client;
      window->getSize(client, true);
      if (copied) std::cout << "band " << picture.height() - client.height << "\n";
      // The bar's titles as "title N LEFT RIGHT" (surface pixels), for tests that click them.
      const VM::PXG::MenuBar bar(application->getMenuBar(), &application->resourceProvider());
      for (int t = 0; t < bar.titleCount(); ++t)
        std::cout << "title " << t << " " << bar.titleRect(t).mLeft << " " << bar.titleRect(t).mRight << "\n";
      if (tools::WritePictureFile("main_window_shot", copied ? &picture : nullptr, argv[1])) status = 0;
    }
  }
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}
