// displays_shot: the headless pictures of the program's main window with the display controls'
// ensemble (the sample tool's displays.ens) as the window run opens it from the same switches and
// settings folder, for the display test that plays it and compares screenshots with them:
//
//   displays_shot STILL.tga DRAGGED.tga FILE.ens [SWITCH...]
//     STILL.tga    the window once its panel stands still (lamps lit, meters and graphs filled)
//     DRAGGED.tga  after the XY's crosshair was pressed, dragged to the middle of its plot and
//                  released, once the panel stands still again
//   Standard output: "panel Y" (the top of the panel window's frames; the toolbox above follows
//   the audio), "press X Y" and "centre X Y" (surface pixels of the window), "steps X Y" (the
//   XY's steps after the drag), "lit N" (the segments the meter "Mtr" lights then) and "env LEFT
//   TOP RIGHT BOTTOM RRGGBB" (the envelope graph "Env"'s area and its curve colour).
//
// The input reaches the window as posted window messages, as on a display. Exit status 0; 1 when
// the run does not start, a control is missing, the panel does not settle or a picture cannot be
// written; 2 for bad arguments.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "panel/EnsemblePanelView.h"
#include "panel/GraphView.h"
#include "panel/InstrView.h"
#include "panel/MeterView.h"
#include "panel/XYView.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "pxg/FormManager.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/PanelRunViews.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/WindowEvents.h"

namespace {

using window_probe::FindPanelView;
using window_probe::ViewOnSurface;

// One tick of the window's timer as the display's timer gives it: 40 ms apart, the audio
// running meanwhile.
void Tick(app::QuorbelMainWindow& window) {
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  window_probe::Tick(window);
}

bool SamePanel(const VM::WKA::Picture& a, const VM::WKA::Picture& b, int32_t top) {
  if (a.width() != b.width() || a.height() != b.height() || a.pixels() == nullptr || b.pixels() == nullptr) return false;
  const size_t from = static_cast<size_t>(top) * static_cast<size_t>(a.width());
  const size_t count = static_cast<size_t>(a.width()) * static_cast<size_t>(a.height()) - from;
  return std::memcmp(a.pixels() + from, b.pixels() + from, count * sizeof(uint32_t)) == 0;
}

// Ticks until the panel's part of the window has not changed for 25 ticks (a second), at most
// 10 seconds, and writes it.
bool StillShot(app::QuorbelMainWindow& window, int32_t top, const char* path) {
  VM::WKA::Picture last, now;
  int still = 0;
  for (int tick = 0; tick < 250 && still < 25; ++tick) {
    Tick(window);
    if (!tools::CopySurface(window.getWindowHandle(), now)) return false;
    still = SamePanel(last, now, top) ? still + 1 : 0;
    last.setSize(now.width(), now.height(), true);
    if (now.pixels() != nullptr)
      std::memcpy(last.pixels(), now.pixels(), static_cast<size_t>(now.width()) * now.height() * sizeof(uint32_t));
  }
  if (still < 25) {
    std::cerr << "displays_shot: the panel does not stand still\n";
    return false;
  }
  return tools::WritePictureFile("displays_shot", &now, path);
}

void Post(app::QuorbelMainWindow& window, platform::SystemMessage m) {
  window_probe::Post(window, m);
  Tick(window);
}

}  // namespace

int main(int argc, char** argv) {
  window_probe::ToolRun run(argc, argv, 3, "displays_shot", "STILL.tga DRAGGED.tga FILE.ens [SWITCH...]", 3);
  if (run.application == nullptr) return run.status;
  int status = 1;
  {
    std::unique_ptr<app::QuorbelMainWindow>& window = run.window;
    if (window != nullptr) {
      window_probe::DispatchPosted();
      const int32_t band = window_probe::SurfaceBand(*window);
      EnsemblePanelView* panel = window_probe::ProgramPanel(app::GetProgramRoot().GetEnsemble());
      XYView* xy = FindPanelView<XYView>(panel, "XY", "Displays");
      MeterView* mtr = FindPanelView<MeterView>(panel, "Mtr", "Displays");
      if (xy == nullptr || mtr == nullptr || panel->RootFrame() == nullptr) {
        std::cerr << "displays_shot: the file has no XY \"XY\" and meter \"Mtr\" in \"Displays\"\n";
      } else {
        const int32_t top = window_probe::OnSurface(*panel->RootFrame()->GetPXGControl(), TPoint(0, 0), band).mY;
        std::cout << "panel " << top << "\n";
        if (StillShot(*window, top, argv[1])) {
          const TRect plot = xy->GetControlRect();
          const TPoint cursor = xy->GetCursor();
          const TPoint press = ViewOnSurface(*xy, TPoint(plot.mLeft + cursor.mX, plot.mTop + cursor.mY), band);
          const TPoint centre = ViewOnSurface(*xy, TPoint(plot.mLeft + plot.Width() / 2, plot.mTop + plot.Height() / 2), band);
          // The envelope graph's area and its curve colour, as the window shows them.
          if (GraphView* env = FindPanelView<GraphView>(panel, "Env", "Displays")) {
            const TRect area = env->GetControlRect();
            const TPoint a = ViewOnSurface(*env, TPoint(area.mLeft, area.mTop), band);
            char colour[8];
            std::snprintf(colour, sizeof colour, "%06X", env->Colour(4, 1) & 0xFFFFFFu);
            std::cout << "env " << a.mX << " " << a.mY << " " << a.mX + area.Width() << " " << a.mY + area.Height() << " "
                      << colour << "\n";
          }
          std::cout << "press " << press.mX << " " << press.mY << "\n";
          std::cout << "centre " << centre.mX << " " << centre.mY << "\n";
          using VM::WKA::kMouseButtonLeft;
          Post(*window, tools::MoveMessage(press.mX, press.mY));
          Post(*window, tools::ButtonMessage(press.mX, press.mY, kMouseButtonLeft, VM::WKA::kMousePress));
          Post(*window, tools::MoveMessage(centre.mX, centre.mY));
          Post(*window, tools::ButtonMessage(centre.mX, centre.mY, kMouseButtonLeft, VM::WKA::kMouseRelease));
          if (StillShot(*window, top, argv[2])) {
            std::cout << "steps " << xy->GetModule()->GetCtrlStep() << " " << xy->GetModule()->GetCtrlStepY() << "\n";
            std::cout << "lit " << mtr->GetLit() << "\n";
            status = 0;
          }
        }
      }
    }
  }
  return status;
}
