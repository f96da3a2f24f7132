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
  if (argc < 3) {
    std::cerr << "usage: decor_shot FOLDER FILE.ens [SWITCH...]\n";
    return 2;
  }
  const std::string folder = argv[1];
  VM::PXG::App* application = StartProgramModule(kTool);
  if (application == nullptr) return 1;
  std::vector<std::string> args(argv + 3, argv + argc);
  args.push_back(argv[2]);
  int status = 1;
  {
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    if (window != nullptr) {
      DispatchPosted();
      Tick(*window);
      const int32_t band = SurfaceBand(*window);
      EnsemblePanelView* panel = ProgramPanel(app::GetProgramRoot().GetEnsemble());
      BitmapView* pad = panel != nullptr ? FindPanelView<BitmapView>(*panel, "Pad", "Decor") : nullptr;
      FaderViewBase* choice = panel != nullptr ? FindPanelView<FaderViewBase>(*panel, "Choice", "Decor") : nullptr;
      TextViewBase* texts = panel != nullptr ? FindPanelView<TextViewBase>(*panel, "Choices", "Decor") : nullptr;
      if (pad == nullptr || choice == nullptr || texts == nullptr) {
        std::cerr << "decor_shot: the file has no Multi Picture \"Pad\", fader \"Choice\" and Multi Text \"Choices\" in "
                     "\"Decor\"\n";
      } else if (Shot(*window, kTool, folder + "/start.tga")) {
        const TRect area = pad->GetControlRect();
        const TPoint onPad = ViewOnSurface(*pad, TPoint(area.mRight - 1, area.mTop), band);
        const TPoint handle = HandleMiddle(*choice);
        const TPoint onHandle = ViewOnSurface(*choice, handle, band);
        const TPoint above = ViewOnSurface(*choice, TPoint(handle.mX, choice->GetControlRect().mTop - 40), band);
        if (panel->RootFrame() != nullptr)
          std::cout << "panel " << ViewOnSurface(*panel->RootFrame(), TPoint(0, 0), band).mY << "\n";
        std::cout << "pad " << onPad.mX << " " << onPad.mY << "\n"
                  << "choice " << onHandle.mX << " " << onHandle.mY << "\n"
                  << "top " << above.mX << " " << above.mY << "\n";
        Click(*window, onPad);
        Tick(*window);
        std::cout << "steps " << pad->GetModule()->GetCtrlStep() << " " << pad->GetModule()->GetCtrlStepY() << "\n";
        if (Shot(*window, kTool, folder + "/clicked.tga")) {
          Drag(*window, onHandle, above);
          Tick(*window);
          std::cout << "text " << texts->GetCurrentIndex() << "\n";
          if (Shot(*window, kTool, folder + "/dragged.tga")) status = 0;
        }
      }
    }
  }
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}
