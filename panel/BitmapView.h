// The panel view of the picture modules. A Picture shows one frame of a user picture; a Multi
// Picture shows the frame its "Sel" input picks and is a two-dimensional mouse pad on a locked
// panel: the pointer goes to its MX and MY outputs through its two control parameters (at the
// pointer in absolute mode, by the distance dragged in relative mode) and the button to MB. The
// picture and its settings are the module's view-parameter record, shared by both panels.
#pragma once

#include <cstdint>

#include "panel/CtrlView.h"
#include "panel/PanelControls.h"

class TBitmapCtrlViewParams;

// Bit 3 of a picture view's flags: a two-pixel bevelled frame around the picture.
constexpr uint32_t kPictureFramed = 0x8u;
constexpr int32_t kTypePictureModule = 32;

class BitmapView : public QuorbelPXGControl<CtrlView> {
 public:
  enum MouseMode { kMousePressed, kMouseMoved, kMouseReleased };

  explicit BitmapView(TSModul* module);
  ~BitmapView() override;

  // Bit 2 (bit 31 clear) takes a Picture's frame from the record again.
  void Refresh(uint32_t flags) override;
  void Draw(IDrawContext& dc, const TRect& update) override;
  bool OnMouseDown(VM::WKA::MouseButtonEvent& e) override;
  bool OnMouseDrag(VM::WKA::MouseMoveEvent& e) override;
  bool OnMouseUp(VM::WKA::MouseButtonEvent& e) override;
  bool OnDoubleClick(VM::WKA::MouseButtonEvent& e) override;
  // A lost capture ends the drag as EndDrag does.
  bool OnFocusLost() override;
  // The mouse button goes up on MB; the drag is over.
  bool EndDrag();
  void DetachFromViewData() override;
  // The frame shown: the record's for a Picture, the input's (truncated, limited to the frames)
  // for a Multi Picture.
  void UpdateValue() override;

  // A Multi Picture hears every tick of its form's timer while attached.
  void attach(VM::PXG::Form* form) override;
  // Leaving the form ends the ticks.
  void detach() override;
  bool onEvent(int id, void* data) override;
  bool isTransparent() const override;
  bool getOpaqueRegion(VM::QB::Region& region) override;
  bool getUpdateRegion(VM::QB::Region& region, uint32_t flags) override;

  // The pointer at (x, y) in view coordinates to the X, Y and button outputs.
  void SetFromMouse(int32_t x, int32_t y, MouseMode mode);

  int32_t GetFrame() const { return mFrame; }
  bool IsMultiPicture() const { return mpModule != nullptr && mpModule->mType == kTypeMultiPicture; }
  bool IsHeld() const { return mHeld; }
  TBitmapCtrlViewParams* Params() const;

 protected:
  void LayoutControl() override;
  void LayoutBounds() override;

 private:
  bool Framed() const { return (ViewFlags() & kPictureFramed) != 0; }
  void ReleaseHold();
  void StopTicks();

  int32_t mFrame = 0;
  int32_t mLastX = -1, mLastY = -1;
  int32_t mStartX = -1, mStartY = -1;
  float mStartPosX = 0.0f, mStartPosY = 0.0f;
  bool mHeld = false;  // a value drag runs (the pointer is captured while on a form)
  bool mTicking = false;
};
