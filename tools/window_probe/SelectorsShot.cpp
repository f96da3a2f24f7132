// selectors_shot: the headless pictures of the program's main window with an ensemble of
// selecting controls (the sample tool's selectors.ens) as the window run opens it from the same
// switches and settings folder: before any input, and after a click on the bottom row of the
// Switch "Pitch" and one on the second row of the List "Choice" of the instrument "Selectors",
// posted to the window as mouse input. The points clicked (surface pixels of the window) are
// written to standard output as "switch X Y" and "list X Y", then the Switch's step as "step N";
// "panel Y" is the top of the panel window's frames (the toolbox above shows live readings).
//
//   selectors_shot BEFORE.tga AFTER.tga FILE.ens [SWITCH...]
//
// Exit status 0; 1 when the window run does not start, a control is missing or a picture cannot
// be written; 2 for bad arguments.
#include <iostream>
#include <string>
#include <vector>

#include "app/MainModule.h"
#include "app/ProgramAudio.h"
#include "app/WindowRun.h"
#include "control/TQuorbel.h"
#include "panel/EnsemblePanelView.h"
#include "panel/InstrView.h"
#include "panel/PanelEntryControls.h"
#include "panel/SwitchView.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "pxg/FormManager.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/WindowEvents.h"

namespace {

// The view of the named module in the frame of the named instrument.
template <class V>
V* FindView(EnsemblePanelView& panel, const std::string& instrument, const std::string& name) {
  for (const PanelRow& row : panel.Rows().Rows()) {
    for (const PanelRowEntry& e : row.mFrames) {
      if (e.mpModule->mName.ToStd() != instrument) continue;
      auto* d = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData);
      InstrView* frame = d != nullptr ? d->FindLayoutFrame() : nullptr;
      if (frame == nullptr) continue;
      for (QuorbelPXGControlBase* c : frame->Children())
        if (c->GetModule() != nullptr && c->GetModule()->mName.ToStd() == name) return dynamic_cast<V*>(c);
    }
  }
  return nullptr;
}

// A point of a form control's own coordinates on the window's surface (the band above the
// client area included).
TPoint OnSurface(VM::PXG::Control& control, TPoint p, int32_t band) {
  p.mX += control.rect().mLeft;
  p.mY += control.rect().mTop;
  if (control.container() != nullptr) control.container()->pointToWindow(p);
  p.mY += band;
  return p;
}

// One tick of the window's timer, and the messages it posted.
void Tick(app::QuorbelMainWindow& window) {
  if (window.formManager() != nullptr) window.formManager()->onTimer(nullptr);
  window_probe::DispatchPosted();
}

void Click(app::QuorbelMainWindow& window, TPoint p) {
  for (int action : {VM::WKA::kMousePress, VM::WKA::kMouseRelease}) {
    platform::SystemMessage m = tools::ButtonMessage(p.mX, p.mY, VM::WKA::kMouseButtonLeft, action);
    m.id = window.getWindowHandle();
    platform::eventSource().post(m);
    window_probe::DispatchPosted();
  }
  Tick(window);
}

bool Shot(app::QuorbelMainWindow& window, const char* path) {
  VM::WKA::Picture picture;
  const bool copied = tools::CopySurface(window.getWindowHandle(), picture);
  return tools::WritePictureFile("selectors_shot", copied ? &picture : nullptr, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: selectors_shot BEFORE.tga AFTER.tga FILE.ens [SWITCH...]\n";
    return 2;
  }
  VM::PXG::App* application = window_probe::StartProgramModule("selectors_shot");
  if (application == nullptr) return 1;
  std::vector<std::string> args(argv + 4, argv + argc);
  args.push_back(argv[3]);
  int status = 1;
  {
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    if (window != nullptr) {
      window_probe::DispatchPosted();
      Tick(*window);
      VM::WKA::Picture surface;
      VM::WKA::Size client;
      window->getSize(client, true);
      const int32_t band = tools::CopySurface(window->getWindowHandle(), surface) ? surface.height() - client.height : 0;
      TEnsemble* ensemble = app::GetProgramRoot().GetEnsemble();
      auto* data = ensemble != nullptr ? dynamic_cast<InstrData*>(ensemble->GetRootModule()->mpCtrlData) : nullptr;
      EnsemblePanelView* panel = data != nullptr ? data->GetPanelWindow() : nullptr;
      SwitchView* pitch = panel != nullptr ? FindView<SwitchView>(*panel, "Selectors", "Pitch") : nullptr;
      ListView* choice = panel != nullptr ? FindView<ListView>(*panel, "Selectors", "Choice") : nullptr;
      if (pitch == nullptr || choice == nullptr || choice->GetList() == nullptr) {
        std::cerr << "selectors_shot: the file has no Switch \"Pitch\" and List \"Choice\" in \"Selectors\"\n";
      } else if (Shot(*window, argv[1])) {
        const TRect rows = pitch->GetControlRect();
        const TPoint onRow = OnSurface(*pitch->GetPXGControl(),
                                       TPoint((rows.mLeft + rows.mRight) / 2, rows.mBottom - pitch->GetRowPitch() / 2), band);
        const TRect cell = choice->GetList()->getCellRect(1, 0);
        const TPoint onCell =
            OnSurface(*choice->GetList(), TPoint(cell.mLeft + 4, (cell.mTop + cell.mBottom) / 2), band);
        if (panel->RootFrame() != nullptr)
          std::cout << "panel " << OnSurface(*panel->RootFrame()->GetPXGControl(), TPoint(0, 0), band).mY << "\n";
        std::cout << "switch " << onRow.mX << " " << onRow.mY << "\n";
        std::cout << "list " << onCell.mX << " " << onCell.mY << "\n";
        Click(*window, onRow);
        Click(*window, onCell);
        std::cout << "step " << pitch->GetModule()->GetCtrlStep() << "\n";
        if (Shot(*window, argv[2])) status = 0;
      }
    }
  }
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}
