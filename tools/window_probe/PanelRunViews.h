// What the headless pictures of a window run's panel share: the views of named modules in the
// panel's frames, their points on the window's surface, and mouse input posted to the window as
// it comes from a display, each step followed by a tick of the window's timer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/QuorbelMainWindow.h"
#include "control/TQuorbel.h"
#include "panel/CtrlView.h"
#include "panel/EnsemblePanelView.h"
#include "panel/FaderView.h"
#include "panel/InstrView.h"
#include "platform/EventSource.h"
#include "pxg/FormManager.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/ui-records/IBmp.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/WindowEvents.h"

namespace window_probe {

// The panel window of the program's loaded ensemble; null without one.
inline EnsemblePanelView* ProgramPanel(TEnsemble* ensemble) {
  auto* data = ensemble != nullptr ? dynamic_cast<InstrData*>(ensemble->GetRootModule()->mpCtrlData) : nullptr;
  return data != nullptr ? data->GetPanelWindow() : nullptr;
}

// The view of the named module on the panel: in the root's frame or in an instrument's frame
// (only the named instrument's when `instrument` is not empty).
template <class V>
V* FindPanelView(EnsemblePanelView& panel, const std::string& name, const std::string& instrument = "") {
  std::vector<InstrView*> frames;
  if (instrument.empty()) frames.push_back(panel.RootFrame());
  for (const PanelRow& row : panel.Rows().Rows())
    for (const PanelRowEntry& e : row.mFrames) {
      if (!instrument.empty() && e.mpModule->mName.ToStd() != instrument) continue;
      if (auto* d = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData)) frames.push_back(d->FindLayoutFrame());
    }
  for (InstrView* frame : frames) {
    if (frame == nullptr) continue;
    for (QuorbelPXGControlBase* c : frame->Children())
      if (c->GetModule() != nullptr && c->GetModule()->mName.ToStd() == name)
        if (auto* view = dynamic_cast<V*>(c)) return view;
  }
  return nullptr;
}

// The same on the panel `panel` when there is one; null without.
template <class V>
V* FindPanelView(EnsemblePanelView* panel, const std::string& name, const std::string& instrument = "") {
  return panel != nullptr ? FindPanelView<V>(*panel, name, instrument) : nullptr;
}

// A point of a form control's own coordinates on the window's surface.
inline TPoint OnSurface(VM::PXG::Control& control, TPoint p, int32_t band) {
  p.mX += control.rect().mLeft;
  p.mY += control.rect().mTop;
  if (control.container() != nullptr) control.container()->pointToWindow(p);
  p.mY += band;
  return p;
}
inline TPoint ViewOnSurface(CtrlView& view, TPoint p, int32_t band) { return OnSurface(*view.GetPXGControl(), p, band); }

// The middle of a fader's handle, in the view's coordinates: the handle stands at its position
// from the low end of the control area.
inline TPoint HandleMiddle(FaderViewBase& fader) {
  const TRect area = fader.GetControlRect();
  const IBmp* handle = fader.GetHandlePicture();
  const int32_t w = handle != nullptr ? handle->width() : area.Width(), h = handle != nullptr ? handle->height() : 0;
  const int32_t top = area.mTop + fader.GetTrackLength() - 1 - fader.GetHandlePosition();
  return TPoint(area.mLeft + w / 2, top + h / 2);
}

// One tick of the window's timer, and the messages it posted.
inline void Tick(app::QuorbelMainWindow& window) {
  if (window.formManager() != nullptr) window.formManager()->onTimer(nullptr);
  DispatchPosted();
}

// The panel of the program's loaded ensemble once the window run has shown it: the messages
// posted so far dispatched and one tick of the window's timer. Null without one.
inline EnsemblePanelView* ShownPanel(app::QuorbelMainWindow& window) {
  DispatchPosted();
  Tick(window);
  return ProgramPanel(app::GetProgramRoot().GetEnsemble());
}

// Posts one message to the window and dispatches it.
inline void Post(app::QuorbelMainWindow& window, platform::SystemMessage m) {
  m.id = window.getWindowHandle();
  platform::eventSource().post(m);
  DispatchPosted();
}

// A left click at a surface point: the pointer moved there, pressed and released.
inline void Click(app::QuorbelMainWindow& window, TPoint p) {
  Post(window, tools::MoveMessage(p.mX, p.mY));
  for (int action : {VM::WKA::kMousePress, VM::WKA::kMouseRelease})
    Post(window, tools::ButtonMessage(p.mX, p.mY, VM::WKA::kMouseButtonLeft, action));
  Tick(window);
}

// A left drag from one surface point to another: pressed at the first, moved to the second in
// one step (as xdotool moves the pointer), released there.
inline void Drag(app::QuorbelMainWindow& window, TPoint from, TPoint to) {
  Post(window, tools::MoveMessage(from.mX, from.mY));
  Post(window, tools::ButtonMessage(from.mX, from.mY, VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress));
  Tick(window);
  Post(window, tools::MoveMessage(to.mX, to.mY));
  Tick(window);
  Post(window, tools::ButtonMessage(to.mX, to.mY, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease));
  Tick(window);
}

// The window's surface written as a picture file.
inline bool Shot(app::QuorbelMainWindow& window, const char* tool, const std::string& path) {
  VM::WKA::Picture picture;
  const bool copied = tools::CopySurface(window.getWindowHandle(), picture);
  return tools::WritePictureFile(tool, copied ? &picture : nullptr, path);
}

// A picture tool's run on the panel of the ensemble it opens, "TOOL FOLDER FILE.ens [SWITCH...]"
// (see ToolRun): the pictures go into FOLDER; the panel as ShownPanel shows it, and the band
// above the window's client area on its surface.
struct PanelToolRun : ToolRun {
  PanelToolRun(int argc, char** argv, const char* tool)
      : ToolRun(argc, argv, 2, tool, "FOLDER FILE.ens [SWITCH...]", 2) {
    if (window == nullptr) return;
    folder = argv[1];
    panel = ShownPanel(*window);
    band = SurfaceBand(*window);
  }

  std::string folder;
  EnsemblePanelView* panel = nullptr;
  int32_t band = 0;
};

}  // namespace window_probe
