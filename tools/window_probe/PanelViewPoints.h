// Where a module's view lies on the ensemble's panel, for the display tests that click it: the
// view found by its module's name and a point of it in the window surface's coordinates.
#pragma once

#include <string>
#include <vector>

#include "panel/CtrlView.h"
#include "panel/EnsemblePanelView.h"
#include "panel/InstrView.h"
#include "structure/TSModul.h"

namespace window_probe {

// The view of the named module on the panel: in the root's frame or in an instrument's frame.
inline CtrlView* FindView(EnsemblePanelView& panel, const std::string& name) {
  std::vector<InstrView*> frames{panel.RootFrame()};
  for (const PanelRow& row : panel.Rows().Rows())
    for (const PanelRowEntry& e : row.mFrames)
      if (auto* d = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData)) frames.push_back(d->FindLayoutFrame());
  for (InstrView* frame : frames) {
    if (frame == nullptr) continue;
    for (QuorbelPXGControlBase* c : frame->Children())
      if (c->GetModule() != nullptr && c->GetModule()->mName.ToStd() == name)
        if (auto* view = dynamic_cast<CtrlView*>(c)) return view;
  }
  return nullptr;
}

// A point of the view (its own coordinates) in coordinates of the window's surface.
inline TPoint SurfacePoint(CtrlView& view, TPoint local, int32_t band) {
  VM::PXG::Control* control = view.GetPXGControl();
  TPoint p(control->rect().mLeft + local.mX, control->rect().mTop + local.mY);
  if (control->container() != nullptr) control->container()->pointToWindow(p);
  return TPoint(p.mX, p.mY + band);
}

}  // namespace window_probe
