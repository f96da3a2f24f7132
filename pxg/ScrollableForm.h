// A form whose content may be larger than the rectangle it takes in its container: the
// container sees the visible size, the form's own size is the content's, and a scroll origin
// says which part shows. The scroll bars, their arrows and the corner between them belong to
// DETAIL::ScrollablePane, which knows nothing of forms; the scrollable form connects the two.
#pragma once

#include <array>

#include "pxg/Background.h"
#include "pxg/Form.h"

namespace VM::PXG {

namespace DETAIL {

class ScrollablePane {
 public:
  enum Element : int {
    kHorizontalThumb = 0,
    kHorizontalTrack,
    kVerticalThumb,
    kVerticalTrack,
    kLeftArrow,
    kRightArrow,
    kUpArrow,
    kDownArrow,
    kCorner,
    kElementCount
  };
  // What the pane tracks between a press and its release.
  enum HitPart : int32_t {
    kHitNone = 0,
    kHitHorizontalThumb = 1,
    kHitVerticalThumb = 2,
    kHitLeftArrow = 3,
    kHitRightArrow = 4,
    kHitUpArrow = 5,
    kHitDownArrow = 6,
    kHitPageLeft = 7,
    kHitPageRight = 8,
    kHitPageUp = 9,
    kHitPageDown = 10,
    kHitLeftAction = 11,
    kHitRightAction = 12,
    kHitUpAction = 13,
    kHitDownAction = 14
  };
  struct BarElement {
    Background look;
    TRect rect;
  };

  // `visible` is the owner's visible rectangle, read and never written.
  explicit ScrollablePane(const TRect& visible);
  virtual ~ScrollablePane() = default;
  ScrollablePane(const ScrollablePane&) = delete;
  ScrollablePane& operator=(const ScrollablePane&) = delete;

  // Unless noClamp the origin is held where no empty space shows beyond the content; a change
  // recomputes the thumbs and repaints the pane.
  virtual void scrollTo(int32_t x, int32_t y, bool noClamp);
  virtual void captureMouse() = 0;
  virtual bool hasMouse() = 0;
  virtual void releaseMouse() = 0;
  virtual void startRepeatHook(int32_t id, int32_t interval) = 0;
  virtual void stopRepeatHook(int32_t id) = 0;
  virtual TPoint getContentSize() = 0;
  virtual int32_t verticalLineStep() { return 10; }
  virtual int32_t horizontalLineStep() { return 10; }
  // Which bars show, the viewport, the tracks, arrows and corner, the origin held, the thumbs.
  virtual void layout();
  virtual void updateThumbs();
  virtual void invalidatePane() = 0;
  virtual void setElementPicture(int element, uint32_t pictureId) = 0;
  // Each part is drawn only where it meets the region.
  virtual void drawBar(WKA::Picture& picture, const QB::Region& region, bool vertical);
  virtual void drawArrows(WKA::Picture& picture, const QB::Region& region, bool vertical);
  virtual void drawCorner(WKA::Picture& picture, const QB::Region& region);
  // Content-drag mode (Ctrl at the press on a thumb): the drag as a fraction of the viewport;
  // true when something changed.
  virtual bool dragHorizontal(float fraction) { return false; }
  virtual bool dragVertical(float fraction) { return false; }
  // The arrows of arrow mode 2, on their release.
  virtual void leftArrowAction() {}
  virtual void rightArrowAction() {}
  virtual void upArrowAction() {}
  virtual void downArrowAction() {}
  virtual void endContentDrag() {}

  // The look: each change lays the pane out again and repaints it.
  void setElementFillMode(int element, uint32_t mode);
  void setElementPictureId(int element, uint32_t pictureId);
  // Elements 1, 3 and 8.
  void setTrackColour(uint32_t colour);
  // Elements 0, 2, 4, 5, 6 and 7.
  void setElementColour(uint32_t colour);
  // One element's colour.
  void setElementColour(int element, uint32_t colour);
  // Tracks and thumbs take the thickness across the bar, arrows and corner become squares; the
  // top-left corners stay. Lays out and repaints only when relayout is true.
  void setBarThickness(int32_t thickness, bool relayout);
  // Negative values are ignored.
  void setInsets(int32_t inset);
  void setArrowGap(int32_t gap);
  void setArrowMode(int32_t mode);
  // Only the thumbs are recomputed.
  void setThumbInset(int32_t along, int32_t across);
  // Viewport size / content size per axis, 1 where the content fits.
  void getVisibleFractions(float& horizontal, float& vertical);

  // The pane's own handling of an event: true when it used it.
  bool handlePaneEvent(int id, void* data);
  // Bars, arrows and corner where they meet the region (form coordinates).
  void paintPane(WKA::Picture& picture, const QB::Region& region);

  const TRect& viewport() const { return mViewport; }
  TPoint scrollOrigin() const { return {mOriginX, mOriginY}; }
  bool horizontalBarShown() const { return mHorizontalShown; }
  bool verticalBarShown() const { return mVerticalShown; }
  const BarElement& element(int index) const { return mElements[static_cast<size_t>(index)]; }
  int32_t hitPart() const { return mHitPart; }
  int32_t arrowMode() const { return mArrowMode; }

 protected:
  // A left press: the bars' parts in turn; true when the pane took it.
  bool hitTest(int32_t x, int32_t y, bool shift, bool ctrl);
  void startRepeat(int32_t part);
  void stepRepeat();
  bool dragThumb(int32_t x, int32_t y, bool shift);
  // A release or a lost capture.
  bool endTracking();
  bool arrowPressed(int element) const;
  void relayoutAndRepaint();

  const TRect& mVisible;
  std::array<BarElement, kElementCount> mElements;
  int32_t mInsetLeft = 3, mInsetTop = 3, mInsetRight = 3, mInsetBottom = 3;
  int32_t mArrowGap = 3;
  int32_t mThumbInsetAlong = 2, mThumbInsetAcross = 2;
  int32_t mArrowMode = 0;      // 0 none, 1 arrows scroll, 2 arrows together at the end, reaching hooks
  int32_t mVerticalMode = 1;   // 1 shown when needed, 2 always
  int32_t mHorizontalMode = 1;
  int32_t mCornerMode = 1;     // 2 keeps room for the corner whenever one bar shows
  int32_t mArrowPlacement = 0; // 1 at the start, 2 at the end, 3 one at each end; 0 is 3
  int32_t mWheelMode = 1;      // 1 vertical (Shift horizontal), 2 the reverse
  float mHorizontalFineFactor = 0.1f;
  float mVerticalFineFactor = 0.1f;
  TRect mViewport;
  int32_t mOriginX = 0, mOriginY = 0;
  int32_t mHitPart = kHitNone;
  int32_t mPressX = 0, mPressY = 0;
  int32_t mPressOriginX = 0, mPressOriginY = 0;
  int32_t mStepX = 0, mStepY = 0;
  int32_t mRepeatPointX = 0, mRepeatPointY = 0;
  int32_t mRepeatCountdown = 0;
  bool mContentDrag = false;
  bool mLastShift = false;
  bool mVerticalShown = false;
  bool mHorizontalShown = false;
};

}  // namespace DETAIL

class ScrollableForm : public Form, public DETAIL::ScrollablePane {
 public:
  ScrollableForm();
  ~ScrollableForm() override;

  bool onEvent(int id, void* data) override;
  // A hidden form hears no release: what the pane tracks ends with it.
  void setActive(bool active) override;
  // The content size; the view size follows it.
  void setSize(const TPoint& size) override;
  // The visible size.
  TPoint getSize() const override { return {mVisibleRect.Width(), mVisibleRect.Height()}; }
  void resize(const TPoint& size) override;
  void setViewSize(const TPoint& size) override;
  bool getOpaqueRegion(QB::Region& region) override;
  void open() override;
  void close() override;
  bool takeUpdateRegion(QB::Region& region, uint32_t ignored) override;
  bool paint(WKA::Picture& picture, const QB::Region& region) override;
  void pointToScreen(TPoint& point) override;
  void pointToWindow(TPoint& point) override;
  void rectToScreen(TRect& rect) override;
  void rectToWindow(TRect& rect) override;

  void captureMouse() override;
  bool hasMouse() override { return mPaneHasMouse; }
  void releaseMouse() override;
  void startRepeatHook(int32_t, int32_t) override {}
  void stopRepeatHook(int32_t) override {}
  TPoint getContentSize() override { return {mWidth, mHeight}; }
  void invalidatePane() override { invalidateAll(0); }
  void setElementPicture(int element, uint32_t pictureId) override;

  const TRect& visibleRect() const { return mVisibleRect; }

 protected:
  // The nine element pictures go back to the picture manager.
  void releaseElementPictures();

  TRect mVisibleRect{0, 0, 200, 150};
  bool mPaneHasMouse = false;
};

}  // namespace VM::PXG
