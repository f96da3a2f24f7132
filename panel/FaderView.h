// The view of faders and knobs. A knob is one frame of a 128-frame strip tinted with the
// instrument's colours; a fader is a track with seven ticks, rails and a handle picture, upright
// or lying, in three sizes (the smallest size class draws as the small one). A press on a locked
// panel starts a drag in which one pixel of mouse travel is one control step (up, or right on a
// lying fader, raises the value); every new step goes into the module's value path.
#pragma once

#include <cstdint>
#include <memory>

#include "panel/CtrlView.h"
#include "panel/PanelControls.h"

class IBmp;

class FaderViewBase : public CtrlView {
 public:
  static constexpr uint32_t kKindMask = 0x70000u;
  static constexpr uint32_t kKindFader = 0x10000u;
  static constexpr uint32_t kLyingBit = 0x40u;
  // Picture resources by size class (large, medium, small).
  static constexpr int32_t kKnobStrip = 96, kUprightHandle = 101, kLyingHandle = 93;
  static constexpr int32_t kKnobFrames = 128;

  explicit FaderViewBase(TSModul* module);
  ~FaderViewBase() override;

  void UpdateLayout() override;
  void Draw(IDrawContext& dc, const TRect& update) override;
  bool OnMouseDown(VM::WKA::MouseButtonEvent& e) override;
  bool OnMouseDrag(VM::WKA::MouseMoveEvent& e) override;
  bool OnMouseUp(VM::WKA::MouseButtonEvent& e) override;
  bool OnFocusLost() override;

  // Kind non-zero: the fader look.
  bool IsKnob() const { return (ViewFlags() & kKindMask) == 0; }
  // A fader lying on its side, as the mouse sees it.
  bool IsLying() const { return (ViewFlags() & kKindMask) == kKindFader && (ViewFlags() & kLyingBit) != 0; }
  bool HasValueDrag() const { return mValueDrag; }
  int32_t GetHandlePosition() const { return mHandlePosition; }
  int32_t GetTrackLength() const { return mTrackLength; }
  const IBmp* GetKnobPicture() const { return mpKnob; }
  const IBmp* GetHandlePicture() const { return mpHandle.get(); }
  // 0, 2 or 4: the smallest class draws as the small one.
  int32_t SizeClass() const override;
  int32_t FaderSizeClass() const { return SizeClass(); }
  // Whether parts of the view show what lies behind it, and the part that never does.
  bool HasTransparentParts() const;
  bool GetOpaqueArea(TRect& out);

 protected:
  void LayoutControl() override;

 private:
  // The handle's place for the step, snapped to whole value steps of the control.
  int32_t SnappedPosition(int32_t step) const;
  void DrawUpright(IDrawContext& dc);
  void DrawLying(IDrawContext& dc);

  IBmp* mpKnob = nullptr;            // the shared tinted strip, not owned
  std::unique_ptr<IBmp> mpHandle;    // the fader handle, owned
  int32_t mCurrentStep = 0;
  int32_t mHandlePosition = 0;       // pixels from the low end
  int32_t mDragOffset = 0;           // step ± the mouse coordinate at the press
  int32_t mTrackLength = 0;          // handle positions: 128 for a knob, the width for a fader
  float mPixelsPerValueStep = 1.0f;  // pixels of one quantisation step of the value
  bool mValueDrag = false;           // a press on a locked panel holds the drag until the release
};

class FaderView final : public QuorbelPXGControl<FaderViewBase> {
 public:
  explicit FaderView(TSModul* module) : QuorbelPXGControl<FaderViewBase>(module) { setLayer(4); }
  bool isTransparent() const override { return HasTransparentParts(); }
  bool getOpaqueRegion(VM::QB::Region& region) override;
};
