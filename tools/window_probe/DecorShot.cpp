// decor_shot: the headless pictures of the program's main window with the decoration ensemble
// (the sample tool's decor.ens) as the window run opens it from the same switches and settings
// folder, the input posted to the window as mouse input:
//   FOLDER/start.tga    before any input
//   FOLDER/clicked.tga  after a click at the top-right pixel of the Multi Picture "Pad"
//   FOLDER/dragged.tga  after the handle of the fader "Choice" was dragged to 40 pixels above
//                       the fader's top
// (all in the instrument "Decor"). Standard output: the points of the input (surface pixels of
// the window) as "pad X Y", "choice X Y" and "top X Y"; "steps X Y" (the pad's steps after the
// click) and "text N" (the text the Multi Text "Choices" shows after the drag); "panel Y", the
// top of the panel window's frames (the toolbox above shows live readings).
//
//   decor_shot FOLDER FILE.ens [SWITCH...]
//
// Exit status 0; 1 when the window run does not start, a view is missing or a picture cannot be
// written; 2 for bad arguments.
#include <iostream>
#include <string>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/WindowRun.h"
#include "panel/BitmapView.h"
#include "panel/TextView.h"
#include "pxg/App.h"
#include "tools/window_probe/PanelRunViews.h"

namespace {
constexpr const char* kTool = "decor_shot";
}  // namespace

int main(int argc, char** argv) {
  using namespace window_probe;
  PanelToolRun run(argc, argv, kTool);
  if (run.window == nullptr) return run.status;
  app::QuorbelMainWindow* window = run.window.get();
  BitmapView* pad = FindPanelView<BitmapView>(run.panel, "Pad", "Decor");
  FaderViewBase* choice = FindPanelView<FaderViewBase>(run.panel, "Choice", "Decor");
  TextViewBase* texts = FindPanelView<TextViewBase>(run.panel, "Choices", "Decor");
  int status = 1;
  if (pad == nullptr || choice == nullptr || texts == nullptr) {
    std::cerr << "decor_shot: the file has no Multi Picture \"Pad\", fader \"Choice\" and Multi Text \"Choices\" in "
                 "\"Decor\"\n";
  } else if (Shot(*window, kTool, run.folder + "/start.tga")) {
    const TRect area = pad->GetControlRect();
    const TPoint onPad = ViewOnSurface(*pad, TPoint(area.mRight - 1, area.mTop), run.band);
    const TPoint handle = HandleMiddle(*choice);
    const TPoint onHandle = ViewOnSurface(*choice, handle, run.band);
    const TPoint above = ViewOnSurface(*choice, TPoint(handle.mX, choice->GetControlRect().mTop - 40), run.band);
    if (run.panel->RootFrame() != nullptr)
      std::cout << "panel " << ViewOnSurface(*run.panel->RootFrame(), TPoint(0, 0), run.band).mY << "\n";
    std::cout << "pad " << onPad.mX << " " << onPad.mY << "\n"
              << "choice " << onHandle.mX << " " << onHandle.mY << "\n"
              << "top " << above.mX << " " << above.mY << "\n";
    Click(*window, onPad);
    Tick(*window);
    std::cout << "steps " << pad->GetModule()->GetCtrlStep() << " " << pad->GetModule()->GetCtrlStepY() << "\n";
    if (Shot(*window, kTool, run.folder + "/clicked.tga")) {
      Drag(*window, onHandle, above);
      Tick(*window);
      std::cout << "text " << texts->GetCurrentIndex() << "\n";
      if (Shot(*window, kTool, run.folder + "/dragged.tga")) status = 0;
    }
  }
  return status;
}
