// The base of the controls that show content larger than their rectangle (lists, text fields,
// trees, waveforms): an inner pane, a scroll position and up to two scroll bars drawn in the
// control's own rectangle, each optionally ending in a plus and a minus button that derived
// classes use for zooming. The pane handles the wheel, thumb drags (fine with Shift, zooming
// with Ctrl), paging with auto-repeat on a track, and the buttons; the derived class reports its
// content size, draws its content (clipped to the pane by itself) and zooms.
#pragma once

#include "pxg/Control.h"

namespace VM::PXG {

// Four one-pixel lines along the rectangle's edges that leave its corner pixels out.
void DrawCornerlessFrame(WKA::Picture& picture, const TRect& rect, uint32_t colour);
// Where a press grabs a scroll-bar thumb: the thumb, made 16 pixels long around its centre when
// it is shorter.
TRect ThumbGrabBox(const TRect& thumb, bool vertical);

class ScrollablePaneControl : public Control {
 public:
  ScrollablePaneControl() = default;
  ~ScrollablePaneControl() override = default;

  bool onEvent(int id, void* data) override;
  // The base attach, then the layout.
  void attach(Form* form) override;
  // The scroll bars and buttons; derived classes draw their content first, then call this.
  void draw(WKA::Picture& picture) override;

  virtual void getContentSize(int32_t& width, int32_t& height) = 0;
  // Pixels per wheel notch without Ctrl.
  virtual int32_t getWheelStep() { return 1; }
  // Continuous zooming during a zoom drag; true when something changed.
  virtual bool zoomHorizontal(float amount) { return false; }
  virtual bool zoomVertical(float amount) { return false; }
  // The plus and minus buttons; true when something changed.
  virtual bool zoomInHorizontal() { return false; }
  virtual bool zoomOutHorizontal() { return false; }
  virtual bool zoomInVertical() { return false; }
  virtual bool zoomOutVertical() { return false; }
  // The zoom drag ended.
  virtual void endZoom() {}

  // The pane and the shown bars from the rectangle and the content size; the scroll position
  // is clamped again.
  void updateLayout();
  // Clamps the position to between (pane size - content size) and 0 and stores it; nothing is
  // invalidated.
  void scrollTo(int32_t x, int32_t y);
  // The room a shown bar takes: bar width and border.
  int32_t getBarSpace() const { return mBarWidth + mBorder; }
  // Per axis pane size / content size where the content is at least as large as the pane, else
  // 1 (also for content of size 0 or less); lays out first.
  void getVisibleFractions(float& horizontal, float& vertical);

  const TRect& pane() const { return mPane; }
  int32_t scrollX() const { return mScrollX; }
  int32_t scrollY() const { return mScrollY; }
  bool horizontalBarShown() const { return mHorizontalBarShown; }
  bool verticalBarShown() const { return mVerticalBarShown; }
  const TRect& horizontalTrack() const { return mHorizontalTrack; }
  const TRect& verticalTrack() const { return mVerticalTrack; }
  const TRect& horizontalThumb() const { return mHorizontalThumb; }
  const TRect& verticalThumb() const { return mVerticalThumb; }
  const TRect& horizontalPlus() const { return mHorizontalPlus; }
  const TRect& horizontalMinus() const { return mHorizontalMinus; }
  const TRect& verticalPlus() const { return mVerticalPlus; }
  const TRect& verticalMinus() const { return mVerticalMinus; }
  bool paging() const { return mPaging; }
  bool draggingThumb() const { return mDraggingHorizontal || mDraggingVertical; }
  bool zoomDrag() const { return mZoomDrag; }

 protected:
  bool onPress(int32_t x, int32_t y, bool shift, bool ctrl);
  bool onMove(int32_t x, int32_t y, bool shift);
  bool onRelease(int32_t x, int32_t y);
  // A lost capture ends a drag or paging as a release would, without pressing a button.
  void endTracking();
  void startPaging(bool vertical, int32_t x, int32_t y);
  void onPagingTick();
  // The tracks, thumbs and buttons of the shown bars; all forgotten first.
  void computeBars(int32_t contentWidth, int32_t contentHeight);
  void drawButton(WKA::Picture& picture, const TRect& button, bool pressed, bool plus) const;

  bool mAlwaysShowHorizontal = false;
  bool mAlwaysShowVertical = false;
  bool mHorizontalBarShown = false;
  bool mVerticalBarShown = false;
  bool mHorizontalButtons = false;
  bool mVerticalButtons = false;
  TRect mHorizontalPlus, mHorizontalMinus;
  TRect mVerticalPlus, mVerticalMinus;
  bool mHorizontalPlusPressed = false;
  bool mHorizontalMinusPressed = false;
  bool mVerticalPlusPressed = false;
  bool mVerticalMinusPressed = false;
  bool mZoomDrag = false;   // the thumb drag started with Ctrl
  bool mFineDrag = false;   // Shift during the current thumb drag
  float mHorizontalFineFactor = 0.1f;
  float mVerticalFineFactor = 0.1f;
  int32_t mWheelMode = 1;   // 1 vertical (Shift horizontal), 0 horizontal (Shift vertical), else none
  int32_t mBarWidth = 12;
  int32_t mBorder = 3;
  TRect mHorizontalTrack, mVerticalTrack, mHorizontalThumb, mVerticalThumb;
  bool mDraggingHorizontal = false;
  bool mDraggingVertical = false;
  int32_t mDragPressX = 0;
  int32_t mDragPressY = 0;
  int32_t mDragStartScrollX = 0;
  int32_t mDragStartScrollY = 0;
  uint32_t mLightColour = 0xFFD0D0E0u;
  uint32_t mDarkColour = 0xFF516861u;
  bool mPaging = false;
  int32_t mPageStepX = 0;
  int32_t mPageStepY = 0;
  int32_t mPagePressX = 0;
  int32_t mPagePressY = 0;
  bool mPagingTowardsStart = false;
  int32_t mRepeatCountdown = 5;
  TRect mPane;
  int32_t mScrollX = 0;
  int32_t mScrollY = 0;
};

}  // namespace VM::PXG
