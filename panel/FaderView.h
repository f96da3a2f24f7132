// The view of faders and knobs: a press on a locked panel starts a drag in which one pixel of
// mouse travel is one control step (up, or right on a lying fader, raises the value); every new
// step goes into the module's value path.
#pragma once

#include <cstdint>

#include "panel/CtrlView.h"
#include "panel/PanelControls.h"

class FaderViewData;

class FaderViewBase : public CtrlView {
 public:
  explicit FaderViewBase(TSModul* module) : CtrlView(module) {}

  void UpdateLayout() override;
  void Draw(IDrawContext& dc, const TRect& update) override;
  bool OnMouseDown(VM::WKA::MouseButtonEvent& e) override;
  bool OnMouseDrag(VM::WKA::MouseMoveEvent& e) override;
  bool OnMouseUp(VM::WKA::MouseButtonEvent& e) override;
  bool OnFocusLost() override;

  // A fader lying on its side (style fader and wider than high).
  bool IsLying() const;
  bool HasValueDrag() const { return mValueDrag; }

 private:
  int32_t mDragOffset = 0;  // step ± the mouse coordinate at the press
  bool mValueDrag = false;  // a press on a locked panel holds the drag until the release
  TRect mBoundsRect;        // the control area, control coordinates
};

using FaderView = QuorbelPXGControl<FaderViewBase>;
