// The view of Button modules: one frame of a four-frame button picture (off, on, off pressed,
// on pressed). A press on the picture of a locked panel sends the position 64 into the module's
// value path and the release sends 0; what the module makes of them is its button mode's.
#pragma once

#include <cstdint>

#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "panel/PanelControls.h"

class IBmp;

// The button mode's names.
constexpr int32_t kButtonTrigger = 1, kButtonGate = 2, kButtonToggle = 3;

// A new button shows no value box.
class ButtonViewData : public CtrlViewData {
 public:
  ButtonViewData();
  CtrlView* CreateView() override;
};

class ButtonViewBase : public CtrlView {
 public:
  // Pictures by size class: large, medium, small.
  static constexpr int32_t kLargePicture = 90, kMediumPicture = 91, kSmallPicture = 92;
  static constexpr int32_t kPressPosition = 64;

  explicit ButtonViewBase(TSModul* module);

  void Draw(IDrawContext& dc, const TRect& update) override;
  bool OnMouseDown(VM::WKA::MouseButtonEvent& e) override;
  bool OnMouseUp(VM::WKA::MouseButtonEvent& e) override;
  // The end of a drag: a held button is released (position 0), once.
  bool EndDrag();
  bool OnFocusLost() override;

  bool IsPressed() const { return mPressed; }
  // The frame the button shows for its mode, step and press; -1 for a mode without picture.
  static int32_t FrameFor(int32_t mode, int32_t step, bool pressed);
  const IBmp* GetPicture() const { return mpPicture; }

 protected:
  void LayoutControl() override;

 private:
  IBmp* mpPicture = nullptr;  // shared tinted picture, not owned
  bool mPressed = false;
};

class ButtonView final : public QuorbelPXGControl<ButtonViewBase> {
 public:
  explicit ButtonView(TSModul* module) : QuorbelPXGControl<ButtonViewBase>(module) { setLayer(4); }
};
