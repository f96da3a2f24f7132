// The scroll-bar pane and the scrollable form that holds it.
#include "pxg/ScrollableForm.h"

#include <algorithm>

#include "pxg/FormContainer.h"
#include "pxg/ScrollablePaneControl.h"
#include "wka/KeyCodes.h"
#include "wka/DragDrop.h"

namespace VM::PXG {
namespace {

// A longer document would shrink the thumb to nothing. updateThumbs() raises it to this length
// first and caps it at the area's length after, so in an area of 3 the thumb is 3 long.
constexpr int32_t kMinimumThumb = 4;
constexpr int32_t kRepeatDelay = 10;  // timer ticks before a held arrow or track repeats
// Passed on to startRepeatHook() as it is. The countdown in handlePaneEvent() does not read it:
// after the first repeat it steps on each timer tick.
constexpr int32_t kRepeatInterval = 40;
// Thumbs and arrows take the dark colour of the pane controls' bars.
constexpr uint32_t kPartColour = 0xFF516861u;
constexpr uint32_t kTrackColour = 0xFFB0B0B0u;

QB::RegionRect ToRegionRect(const TRect& r) { return {r.mLeft, r.mTop, r.mRight, r.mBottom}; }

// An empty rectangle counts as not met, so parts without a size are skipped by the painting code.
bool Meets(const QB::Region& region, const TRect& r) {
  return !r.IsEmpty() && region.testRect(ToRegionRect(r)) != QB::kRectOutside;
}

TRect Intersection(const TRect& a, const TRect& b) {
  TRect r(std::max(a.mLeft, b.mLeft), std::max(a.mTop, b.mTop), std::min(a.mRight, b.mRight),
          std::min(a.mBottom, b.mBottom));
  // Disjoint inputs would give an inverted rectangle; they collapse to an empty one instead. Spans
  // 0..10 and 20..30 give left 20 and right 10, and right becomes 20.
  if (r.mRight < r.mLeft) r.mRight = r.mLeft;
  if (r.mBottom < r.mTop) r.mBottom = r.mTop;
  return r;
}

// The origin that keeps `value` within (viewport - content) .. 0; 0 when the content fits.
int32_t ClampOrigin(int32_t value, int32_t viewport, int32_t content) {
  if (content <= viewport) return 0;
  // Origins are zero or negative: viewport 100 and content 250 give the range -150..0, so -200
  // becomes -150 and 30 becomes 0.
  const int64_t low = static_cast<int64_t>(viewport) - content;
  return static_cast<int32_t>(std::clamp<int64_t>(value, low, 0));
}

// The bounds lie inside the 32-bit range, so the cast is defined for large sums and products. The
// fraction is dropped toward zero: -7.9 becomes -7.
int32_t Truncated(double value) { return static_cast<int32_t>(std::clamp(value, -2.0e9, 2.0e9)); }

// Places two arrows of lengths a1 and a2 along a track from `start` to `end` (gap g between
// arrows and track) and shortens the track; answers the arrows' starts.
void PlaceArrows(int32_t placement, int32_t a1, int32_t a2, int32_t g, int32_t& start, int32_t& end,
                 int32_t& first, int32_t& second) {
  // Worked on a track 0..100 with arrows of 12 and gap 2. Case 1 puts both at the start: arrows at
  // 0 and 14, track 28..100. Case 2 puts both at the end: arrows at 74 and 88, track 0..72. The
  // default puts one at each end: arrows at 0 and 88, track 14..86.
  switch (placement) {
    case 1:
      first = start;
      second = first + a1 + g;
      start = second + a2 + g;
      break;
    case 2:
      second = end - a2;
      first = second - g - a1;
      end = first - g;
      break;
    default:
      first = start;
      second = end - a2;
      start = first + a1 + g;
      end = second - g;
      break;
  }
}

}  // namespace

namespace DETAIL {

ScrollablePane::ScrollablePane(const TRect& visible) : mVisible(visible) {
  // Indexed by element number, so the table has to follow the order of the element constants and
  // grow with kElementCount.
  static constexpr uint32_t kFillModes[kElementCount] = {1, 0, 1, 0, 1, 1, 1, 1, 1};
  for (int i = 0; i < kElementCount; ++i) {
    BarElement& part = mElements[static_cast<size_t>(i)];
    part.look.setFillMode(kFillModes[i]);
    part.look.setColour(i == kHorizontalTrack || i == kVerticalTrack || i == kCorner ? kTrackColour : kPartColour);
  }
  // Relayout is off because the derived form is not constructed yet at this point, and layout()
  // needs the content size.
  setBarThickness(12, false);
}

// ---- look

void ScrollablePane::relayoutAndRepaint() {
  // Layout comes first so that the repaint works with the new rectangles.
  layout();
  invalidatePane();
}

void ScrollablePane::setElementFillMode(int element, uint32_t mode) {
  if (element < 0 || element >= kElementCount) return;
  // The look reports whether the mode really changed; setting the same mode again costs no layout.
  if (mElements[static_cast<size_t>(element)].look.setFillMode(mode)) relayoutAndRepaint();
}

void ScrollablePane::setElementPictureId(int element, uint32_t pictureId) {
  if (element < 0 || element >= kElementCount) return;
  // The same id returns here, so a picture in use is not handed to setElementPicture() again.
  if (mElements[static_cast<size_t>(element)].look.pictureId() == pictureId) return;
  setElementPicture(element, pictureId);
  relayoutAndRepaint();
}

void ScrollablePane::setTrackColour(uint32_t colour) {
  bool changed = false;
  // The setter stands left of the ||, so it runs for all three elements. The other way round, the
  // first change would short-circuit the rest.
  for (int element : {kHorizontalTrack, kVerticalTrack, kCorner})
    changed = mElements[static_cast<size_t>(element)].look.setColour(colour) || changed;
  if (changed) relayoutAndRepaint();
}

void ScrollablePane::setElementColour(uint32_t colour) {
  bool changed = false;
  // Thumbs and arrows share this colour; the tracks and the corner have setTrackColour(). The
  // setter again stands before the || so that no element is skipped.
  for (int element : {kHorizontalThumb, kVerticalThumb, kLeftArrow, kRightArrow, kUpArrow, kDownArrow})
    changed = mElements[static_cast<size_t>(element)].look.setColour(colour) || changed;
  if (changed) relayoutAndRepaint();
}

void ScrollablePane::setElementColour(int element, uint32_t colour) {
  if (element < 0 || element >= kElementCount) return;
  if (mElements[static_cast<size_t>(element)].look.setColour(colour)) relayoutAndRepaint();
}

// The element rectangles themselves store the thickness: layout() reads it back from the width of
// the vertical track and the height of the horizontal one. Top left corners stay put here, since
// layout() places the parts.
void ScrollablePane::setBarThickness(int32_t thickness, bool relayout) {
  for (int i = 0; i < kElementCount; ++i) {
    TRect& r = mElements[static_cast<size_t>(i)].rect;
    switch (i) {
      case kHorizontalThumb:
      case kHorizontalTrack:
        r.mBottom = r.mTop + thickness;
        break;
      case kVerticalThumb:
      case kVerticalTrack:
        r.mRight = r.mLeft + thickness;
        break;
      // Arrows and the corner become squares of the given thickness; tracks and thumbs above
      // change across the bar alone, as their length comes from layout() and updateThumbs().
      default:
        r.mRight = r.mLeft + thickness;
        r.mBottom = r.mTop + thickness;
        break;
    }
  }
  if (relayout) relayoutAndRepaint();
}

void ScrollablePane::setInsets(int32_t inset) {
  if (inset < 0) return;
  if (mInsetLeft == inset && mInsetTop == inset && mInsetRight == inset && mInsetBottom == inset) return;
  mInsetLeft = mInsetTop = mInsetRight = mInsetBottom = inset;
  relayoutAndRepaint();
}

void ScrollablePane::setArrowGap(int32_t gap) {
  if (gap < 0 || gap == mArrowGap) return;
  mArrowGap = gap;
  relayoutAndRepaint();
}

// Mode 0 hides the arrows. Mode 2 puts both at the far end of the track and runs an action on
// release; the other modes scroll at once and repeat while held.
void ScrollablePane::setArrowMode(int32_t mode) {
  if (mode == mArrowMode) return;
  mArrowMode = mode;
  relayoutAndRepaint();
}

void ScrollablePane::setThumbInset(int32_t along, int32_t across) {
  mThumbInsetAlong = along;
  mThumbInsetAcross = across;
  // The insets shape nothing but the thumbs inside their tracks, so a full layout is not needed.
  updateThumbs();
  invalidatePane();
}

// The share of the content that the viewport shows: 100 of 400 gives 0.25, and content that fits
// gives 1. dragThumb() divides by these values to turn thumb movement into content movement.
void ScrollablePane::getVisibleFractions(float& horizontal, float& vertical) {
  const TPoint content = getContentSize();
  const int32_t vw = mViewport.Width(), vh = mViewport.Height();
  horizontal = content.mX > vw ? static_cast<float>(vw) / static_cast<float>(content.mX) : 1.0f;
  vertical = content.mY > vh ? static_cast<float>(vh) / static_cast<float>(content.mY) : 1.0f;
}

// ---- layout

void ScrollablePane::layout() {
  // Bar mode 2 shows the bar regardless of the content, mode 1 shows it when the content does not
  // fit, and other modes keep it hidden.
  bool vertical = mVerticalMode == 2;
  bool horizontal = mHorizontalMode == 2;
  int32_t availableHeight = mVisible.Height() - mInsetTop - mInsetBottom;
  int32_t availableWidth = mVisible.Width() - mInsetLeft - mInsetRight;
  const TPoint content = getContentSize();
  TRect& vTrack = mElements[kVerticalTrack].rect;
  TRect& hTrack = mElements[kHorizontalTrack].rect;
  // Copied before the track rectangles are reassigned below, because vTrack and hTrack are
  // references to the very rectangles that hold the thickness.
  const int32_t vThickness = vTrack.Width(), hThickness = hTrack.Height();

  // The vertical bar is decided first, and its width is taken off before the horizontal test,
  // since a vertical bar can make content too wide that fitted before.
  if (mVerticalMode == 1) vertical = availableHeight < content.mY;
  if (vertical) availableWidth -= vThickness + mInsetRight;
  if (mHorizontalMode == 1) horizontal = availableWidth < content.mX;
  if (horizontal) {
    availableHeight -= hThickness + mInsetBottom;
    // The horizontal bar takes height and can make the vertical one necessary after all. In a 100
    // by 100 area with bars of 12, no insets and content 120 by 95, the height fits at first; the
    // horizontal bar leaves 88, less than 95, so both are shown. One pass is enough, as the
    // horizontal bar is already on.
    if (!vertical && mVerticalMode == 1 && availableHeight < content.mY) {
      vertical = true;
      availableWidth -= vThickness + mInsetRight;
    }
  }
  // Corner mode 2 keeps the corner free even beside a single bar, so that bar's track is shortened
  // by the thickness of the absent one. paintPane() draws the corner under the same condition.
  if (mCornerMode == 2 && vertical != horizontal) {
    if (vertical)
      availableHeight -= hThickness + mInsetBottom;
    else
      availableWidth -= vThickness + mInsetRight;
  }
  mVerticalShown = vertical;
  mHorizontalShown = horizontal;

  // The viewport starts as the whole visible area and is cut back to the near edge of each shown
  // track; a bar's outer inset therefore lies outside it too.
  mViewport = mVisible;
  if (vertical) {
    const int32_t left = mVisible.mRight - vThickness - mInsetRight, top = mVisible.mTop + mInsetTop;
    vTrack = TRect(left, top, left + vThickness, top + availableHeight);
    mViewport.mRight = vTrack.mLeft;
  }
  if (horizontal) {
    const int32_t left = mVisible.mLeft + mInsetLeft, top = mVisible.mBottom - hThickness - mInsetBottom;
    hTrack = TRect(left, top, left + availableWidth, top + hThickness);
    mViewport.mBottom = hTrack.mTop;
  }
  // The corner sits flush in the bottom right without insets, and is placed whether or not it will
  // be painted.
  mElements[kCorner].rect = TRect(mVisible.mRight - vThickness, mVisible.mBottom - hThickness, mVisible.mRight, mVisible.mBottom);

  if (mArrowMode != 0) {
    // Arrow mode 2 overrides the configured placement. A placement other than 1 or 2 falls back to
    // 3, which PlaceArrows() treats as one arrow at each end.
    const int32_t placement = mArrowMode == 2 ? 2 : (mArrowPlacement == 1 || mArrowPlacement == 2 ? mArrowPlacement : 3);
    if (vertical) {
      TRect& up = mElements[kUpArrow].rect;
      TRect& down = mElements[kDownArrow].rect;
      int32_t first = 0, second = 0;
      // The track's own ends go in by reference, so this call also shortens the track. It has to
      // run before updateThumbs(), which measures the thumb against what is left.
      PlaceArrows(placement, up.Height(), down.Height(), mArrowGap, vTrack.mTop, vTrack.mBottom, first, second);
      up.MoveTo({vTrack.mLeft, first});
      down.MoveTo({vTrack.mLeft, second});
    }
    if (horizontal) {
      TRect& left = mElements[kLeftArrow].rect;
      TRect& right = mElements[kRightArrow].rect;
      int32_t first = 0, second = 0;
      PlaceArrows(placement, left.Width(), right.Width(), mArrowGap, hTrack.mLeft, hTrack.mRight, first, second);
      left.MoveTo({first, hTrack.mTop});
      right.MoveTo({second, hTrack.mTop});
    }
  }

  // No empty space beyond the content's right or bottom edge.
  const int32_t vw = mViewport.Width(), vh = mViewport.Height();
  // With a viewport of 300 and content of 400 the lowest origin is -100, so -150 left over from a
  // smaller viewport becomes -100. Content that fits goes back to 0.
  if (mOriginX < vw - content.mX) mOriginX = content.mX > vw ? vw - content.mX : 0;
  if (mOriginY < vh - content.mY) mOriginY = content.mY > vh ? vh - content.mY : 0;
  updateThumbs();
}

void ScrollablePane::updateThumbs() {
  const TPoint content = getContentSize();
  // Thumb length is to the area as viewport is to content, and the offset spreads the scroll range
  // over the space left. Area 100, viewport 200, content 800 and origin -300 give length 25 and
  // offset 75 * 300 / 600 = 37. At the lowest origin, -600, the offset is 75 and the thumb ends
  // exactly at the area's end.
  auto span = [&](int32_t areaLength, int32_t viewport, int32_t extent, int32_t origin, int32_t& offset) {
    int64_t length = extent > 0 ? static_cast<int64_t>(areaLength) * viewport / extent : areaLength;
    length = std::max<int64_t>(length, kMinimumThumb);
    // Short content would make the thumb longer than the area, so it is capped. Insets larger than
    // the track make the area negative, and the length is then 0.
    length = std::max<int64_t>(0, std::min<int64_t>(length, areaLength));
    offset = 0;
    // The test also keeps the divisor above zero when content and viewport are equal.
    if (extent > viewport)
      offset = static_cast<int32_t>((areaLength - length) * static_cast<int64_t>(-origin) / (extent - viewport));
    return static_cast<int32_t>(length);
  };
  if (mVerticalShown) {
    const TRect& track = mElements[kVerticalTrack].rect;
    const TRect area(track.mLeft + mThumbInsetAcross, track.mTop + mThumbInsetAlong, track.mRight - mThumbInsetAcross,
                     track.mBottom - mThumbInsetAlong);
    int32_t offset = 0;
    const int32_t length = span(area.mBottom - area.mTop, mViewport.Height(), content.mY, mOriginY, offset);
    mElements[kVerticalThumb].rect = TRect(area.mLeft, area.mTop + offset, area.mRight, area.mTop + offset + length);
  }
  if (mHorizontalShown) {
    const TRect& track = mElements[kHorizontalTrack].rect;
    // Along and across swap their axes here compared with the vertical bar.
    const TRect area(track.mLeft + mThumbInsetAlong, track.mTop + mThumbInsetAcross, track.mRight - mThumbInsetAlong,
                     track.mBottom - mThumbInsetAcross);
    int32_t offset = 0;
    const int32_t length = span(area.mRight - area.mLeft, mViewport.Width(), content.mX, mOriginX, offset);
    mElements[kHorizontalThumb].rect = TRect(area.mLeft + offset, area.mTop, area.mLeft + offset + length, area.mBottom);
  }
}

// Moves the content origin to (x, y); noClamp lets the caller go past the content's edges. An
// unchanged position returns before the repaint, so repeats at the end of the content cost
// nothing.
void ScrollablePane::scrollTo(int32_t x, int32_t y, bool noClamp) {
  if (!noClamp) {
    const TPoint content = getContentSize();
    x = ClampOrigin(x, mViewport.Width(), content.mX);
    y = ClampOrigin(y, mViewport.Height(), content.mY);
  }
  if (x == mOriginX && y == mOriginY) return;
  mOriginX = x;
  mOriginY = y;
  updateThumbs();
  invalidatePane();
}

// ---- events

bool ScrollablePane::handlePaneEvent(int id, void* data) {
  switch (id) {
    case kEventTimerTick:
      // The range test relies on the repeating parts being numbered contiguously from
      // kHitLeftArrow to kHitPageDown. The countdown runs only while such a part is held: from 10,
      // the tenth tick makes the first repeat, and the reset to 1 makes each later tick step.
      if (mHitPart >= kHitLeftArrow && mHitPart <= kHitPageDown && --mRepeatCountdown <= 0) {
        stepRepeat();
        mRepeatCountdown = 1;
      }
      return true;
    case kEventMouseWheel: {
      if (data == nullptr) return false;
      const auto* record = static_cast<const MouseWheelRecord*>(data);
      const bool shift = (record->modifiers & WKA::kShiftBit) != 0;
      const bool ctrl = (record->modifiers & WKA::kCtrlBit) != 0;
      const int64_t delta = WheelDelta(*record);
      // In wheel mode 1 Shift turns the wheel horizontal, in mode 2 Shift turns it vertical, and
      // in other modes it scrolls horizontally either way.
      if ((mWheelMode == 1 && !shift) || (mWheelMode == 2 && shift)) {
        // Ctrl scrolls by whole viewports instead of lines.
        const int64_t unit = ctrl ? mViewport.Height() : verticalLineStep();
        // Multiplying before dividing keeps small movements: line step 20 and delta 30 give 5. A
        // delta of -240 gives -40, which lowers the origin and shows content further down.
        scrollTo(mOriginX, Truncated(mOriginY + static_cast<double>(unit * delta / 120)), false);
      } else {
        const int64_t unit = ctrl ? mViewport.Width() : horizontalLineStep();
        scrollTo(Truncated(mOriginX + static_cast<double>(unit * delta / 120)), mOriginY, false);
      }
      return true;
    }
    case kEventMouseButton: {
      const auto* record = static_cast<const MouseEventRecord*>(data);
      if (record == nullptr || record->button != 1) return false;
      if (record->action == 2) return endTracking();
      // Actions 1 and 3 both begin a press, and action 2 above ends one; other actions are left to
      // the form.
      if (record->action != 1 && record->action != 3) return false;
      return hitTest(record->x, record->y, (record->modifiers & WKA::kShiftBit) != 0,
                     (record->modifiers & WKA::kCtrlBit) != 0);
    }
    case kEventMouseMove: {
      const auto* record = static_cast<const MouseEventRecord*>(data);
      // Moves matter here just while a thumb is held. Held arrows and pages are driven by the
      // timer instead.
      if (record == nullptr || (mHitPart != kHitHorizontalThumb && mHitPart != kHitVerticalThumb)) return false;
      return dragThumb(record->x, record->y, (record->modifiers & WKA::kShiftBit) != 0);
    }
    case kEventCaptureLost:
      endTracking();
      return true;
    default:
      return false;
  }
}

// Finds the part under the mouse and starts its tracking: grabbing a thumb, paging, or an arrow.
// True means that the press belongs to the pane and must not reach the content.
bool ScrollablePane::hitTest(int32_t x, int32_t y, bool shift, bool ctrl) {
  const TPoint p(x, y);
  // Keeps the press point together with the origin at that moment. dragThumb() measures from this
  // pair, so rounding does not add up over many moves.
  auto grab = [&](int32_t part) {
    mHitPart = part;
    mPressX = x;
    mPressY = y;
    mPressOriginX = mOriginX;
    mPressOriginY = mOriginY;
    captureMouse();
    // Ctrl at the press selects the content drag for the whole gesture; releasing Ctrl later does
    // not change it.
    mContentDrag = ctrl;
    mLastShift = shift;
  };
  auto arrow = [&](int32_t repeatPart, int32_t actionPart) {
    // Action arrows do nothing yet but show as pressed; endTracking() runs the action on release.
    // Other arrows scroll at once through startRepeat().
    if (mArrowMode == 2) {
      mHitPart = actionPart;
      captureMouse();
    } else {
      startRepeat(repeatPart);
    }
    invalidatePane();
  };
  if (mVerticalShown) {
    const TRect& thumb = mElements[kVerticalThumb].rect;
    if (mElements[kVerticalTrack].rect.Contains(p)) {
      if (ThumbGrabBox(thumb, true).Contains(p)) {
        grab(kHitVerticalThumb);
      } else {
        // stepRepeat() compares the thumb with this point to know when paging has reached the
        // mouse.
        mRepeatPointX = x;
        mRepeatPointY = y;
        startRepeat(y >= thumb.mBottom ? kHitPageDown : kHitPageUp);
      }
      return true;
    }
    if (mArrowMode != 0) {
      if (mElements[kDownArrow].rect.Contains(p)) {
        arrow(kHitDownArrow, kHitDownAction);
        return true;
      }
      if (mElements[kUpArrow].rect.Contains(p)) {
        arrow(kHitUpArrow, kHitUpAction);
        return true;
      }
    }
  }
  if (mHorizontalShown) {
    const TRect& thumb = mElements[kHorizontalThumb].rect;
    if (mElements[kHorizontalTrack].rect.Contains(p)) {
      if (ThumbGrabBox(thumb, false).Contains(p)) {
        grab(kHitHorizontalThumb);
      } else {
        mRepeatPointX = x;
        mRepeatPointY = y;
        startRepeat(x >= thumb.mRight ? kHitPageRight : kHitPageLeft);
      }
      return true;
    }
    if (mArrowMode != 0) {
      if (mElements[kRightArrow].rect.Contains(p)) {
        arrow(kHitRightArrow, kHitRightAction);
        return true;
      }
      if (mElements[kLeftArrow].rect.Contains(p)) {
        arrow(kHitLeftArrow, kHitLeftAction);
        return true;
      }
    }
  }
  // A press on the corner between two bars is taken without starting any tracking, so it does not
  // fall through to the content.
  return mVerticalShown && mHorizontalShown && mElements[kCorner].rect.Contains(p);
}

void ScrollablePane::startRepeat(int32_t part) {
  // Positive steps raise the origin toward 0, that is left or up; negative steps go right or down.
  // The steps stay stored for stepRepeat().
  mStepX = mStepY = 0;
  switch (part) {
    case kHitLeftArrow: mStepX = horizontalLineStep(); break;
    case kHitRightArrow: mStepX = -horizontalLineStep(); break;
    case kHitUpArrow: mStepY = verticalLineStep(); break;
    case kHitDownArrow: mStepY = -verticalLineStep(); break;
    case kHitPageLeft: mStepX = mViewport.Width(); break;
    case kHitPageRight: mStepX = -mViewport.Width(); break;
    case kHitPageUp: mStepY = mViewport.Height(); break;
    case kHitPageDown: mStepY = -mViewport.Height(); break;
    default: break;
  }
  // Set before the repaint that scrolling causes, because arrowPressed() reads it to draw the
  // arrow pressed.
  mHitPart = part;
  // The first step happens on the press itself. The sum is made in double so that it cannot
  // overflow before Truncated() limits it.
  scrollTo(Truncated(static_cast<double>(mOriginX) + mStepX), Truncated(static_cast<double>(mOriginY) + mStepY), false);
  captureMouse();
  mRepeatCountdown = kRepeatDelay;
  startRepeatHook(part, kRepeatInterval);
}

void ScrollablePane::stepRepeat() {
  const TRect& hThumb = mElements[kHorizontalThumb].rect;
  const TRect& vThumb = mElements[kVerticalThumb].rect;
  // A page repeat stops once the thumb has reached the mouse.
  switch (mHitPart) {
    // Returning leaves the tracking on, as the button is still down. With the thumb at 40..60 and
    // the mouse at 90, page down goes on until the thumb's bottom passes 90. Arrows have no such
    // stop and end at the clamp in scrollTo().
    case kHitPageLeft:
      if (mRepeatPointX >= hThumb.mLeft) return;
      break;
    case kHitPageRight:
      if (mRepeatPointX < hThumb.mRight) return;
      break;
    case kHitPageUp:
      if (mRepeatPointY >= vThumb.mTop) return;
      break;
    case kHitPageDown:
      if (mRepeatPointY < vThumb.mBottom) return;
      break;
    default:
      break;
  }
  scrollTo(Truncated(static_cast<double>(mOriginX) + mStepX), Truncated(static_cast<double>(mOriginY) + mStepY), false);
}

bool ScrollablePane::dragThumb(int32_t x, int32_t y, bool shift) {
  const bool vertical = mHitPart == kHitVerticalThumb;
  // A content drag is excluded from the restart: its Shift factor applies to the whole distance
  // since the press.
  if (!mContentDrag && shift != mLastShift) {
    // Going fine or coarse starts over from here, so the content does not jump.
    mPressX = x;
    mPressY = y;
    mPressOriginX = mOriginX;
    mPressOriginY = mOriginY;
  }
  mLastShift = shift;
  // Press minus current point, so dragging down or right gives a negative delta and lowers the
  // origin.
  const int32_t delta = vertical ? mPressY - y : mPressX - x;
  if (mContentDrag) {
    // An empty viewport has no length to measure the drag by: nothing moves.
    const int32_t length = vertical ? mViewport.Height() : mViewport.Width();
    if (length <= 0) return true;
    // The drag as a share of the viewport: 50 down in a viewport of 200 is -0.25, and with Shift
    // -0.0125.
    const float fraction = static_cast<float>(delta) / static_cast<float>(length) * (shift ? 0.05f : 1.0f);
    if (vertical ? dragVertical(fraction) : dragHorizontal(fraction)) invalidatePane();
    return true;
  }
  float fractionX = 1.0f, fractionY = 1.0f;
  getVisibleFractions(fractionX, fractionY);
  const float fraction = vertical ? fractionY : fractionX;
  // A viewport of width or height 0 shows none of the content: the drag moves nothing.
  if (!(fraction > 0.0f)) return true;
  const float factor = shift ? (vertical ? mVerticalFineFactor : mHorizontalFineFactor) : 1.0f;
  // Dividing by the visible fraction scales thumb distance up to content distance. With a quarter
  // visible, a delta of -10 means -40, so a press origin of -100 becomes -140.
  const int32_t moved = Truncated(static_cast<double>(delta) / fraction * factor + (vertical ? mPressOriginY : mPressOriginX));
  if (vertical)
    scrollTo(mOriginX, moved, false);
  else
    scrollTo(moved, mOriginY, false);
  return true;
}

bool ScrollablePane::endTracking() {
  // Lets callers end tracking without checking first: setActive() and a lost capture both come
  // here with or without a press.
  if (mHitPart == kHitNone) return false;
  if (hasMouse()) releaseMouse();
  const int32_t part = mHitPart;
  // Cleared before the actions below run, so an action that leads back here finds no press and
  // returns at once.
  mHitPart = kHitNone;
  if (part == kHitHorizontalThumb || part == kHitVerticalThumb) {
    if (mContentDrag) endContentDrag();
    mContentDrag = false;
    return true;
  }
  // Relies on the numbering again: repeating parts lie up to kHitPageDown and the release actions
  // after it.
  if (part <= kHitPageDown) {
    stopRepeatHook(part);
  } else {
    switch (part) {
      case kHitLeftAction: leftArrowAction(); break;
      case kHitRightAction: rightArrowAction(); break;
      case kHitUpAction: upArrowAction(); break;
      case kHitDownAction: downArrowAction(); break;
      default: break;
    }
  }
  updateThumbs();
  // The arrow has to be redrawn, as arrowPressed() now answers false for it.
  invalidatePane();
  return true;
}

bool ScrollablePane::arrowPressed(int element) const {
  switch (element) {
    case kLeftArrow: return mHitPart == kHitLeftArrow || mHitPart == kHitLeftAction;
    case kRightArrow: return mHitPart == kHitRightArrow || mHitPart == kHitRightAction;
    case kUpArrow: return mHitPart == kHitUpArrow || mHitPart == kHitUpAction;
    case kDownArrow: return mHitPart == kHitDownArrow || mHitPart == kHitDownAction;
    default: return false;
  }
}

// ---- painting

void ScrollablePane::paintPane(WKA::Picture& picture, const QB::Region& region) {
  if (mVerticalShown) drawBar(picture, region, true);
  if (mHorizontalShown) drawBar(picture, region, false);
  // A lone bar gets a corner just in mode 2, where layout() has shortened its track to leave the
  // room.
  if ((mVerticalShown && mHorizontalShown) || ((mVerticalShown || mHorizontalShown) && mCornerMode == 2))
    drawCorner(picture, region);
}

void ScrollablePane::drawBar(WKA::Picture& picture, const QB::Region& region, bool vertical) {
  const BarElement& track = mElements[vertical ? kVerticalTrack : kHorizontalTrack];
  const BarElement& thumb = mElements[vertical ? kVerticalThumb : kHorizontalThumb];
  if (Meets(region, track.rect)) track.look.draw(picture, track.rect, 0, track.rect);
  // A coloured thumb also lends its colour to a frame around the track. Track, frame and thumb are
  // painted in that order, so the thumb lies on top.
  if (thumb.look.fillMode() == Background::kColour) {
    const uint32_t colour = thumb.look.colour();
    if (Meets(region, track.rect)) DrawCornerlessFrame(picture, track.rect, colour);
    if (Meets(region, thumb.rect))
      picture.fillRect(thumb.rect.mLeft, thumb.rect.mTop, thumb.rect.Width(), thumb.rect.Height(), colour);
  } else if (Meets(region, thumb.rect)) {
    thumb.look.draw(picture, thumb.rect, 0, thumb.rect);
  }
  if (mArrowMode != 0) drawArrows(picture, region, vertical);
}

void ScrollablePane::drawArrows(WKA::Picture& picture, const QB::Region& region, bool vertical) {
  const Background& hTrack = mElements[kHorizontalTrack].look;
  const bool trackFilled = hTrack.fillMode() == Background::kColour;
  for (int element : vertical ? std::array<int, 2>{kUpArrow, kDownArrow} : std::array<int, 2>{kLeftArrow, kRightArrow}) {
    const BarElement& arrow = mElements[static_cast<size_t>(element)];
    if (!Meets(region, arrow.rect)) continue;
    const bool pressed = arrowPressed(element);
    if (arrow.look.fillMode() != Background::kColour) {
      // Picture arrows use frame 1 while pressed and frame 0 otherwise.
      arrow.look.draw(picture, arrow.rect, pressed ? 1 : 0, arrow.rect);
      continue;
    }
    // Face in the track's colour and outline in the arrow's, swapped while pressed.
    const TRect& r = arrow.rect;
    if (pressed) {
      picture.fillRect(r.mLeft, r.mTop, r.Width(), r.Height(), arrow.look.colour());
      if (trackFilled) DrawCornerlessFrame(picture, r, hTrack.colour());
    } else {
      // Without a colour-filled track no face is painted, and what lies beneath shows inside the
      // outline.
      if (trackFilled) picture.fillRect(r.mLeft, r.mTop, r.Width(), r.Height(), hTrack.colour());
      DrawCornerlessFrame(picture, r, arrow.look.colour());
    }
  }
}

void ScrollablePane::drawCorner(WKA::Picture& picture, const QB::Region& region) {
  const BarElement& corner = mElements[kCorner];
  if (Meets(region, corner.rect)) corner.look.draw(picture, corner.rect, 0, corner.rect);
}

}  // namespace DETAIL

// ---- the scrollable form

ScrollableForm::ScrollableForm() : Form(), DETAIL::ScrollablePane(mVisibleRect) {
  setInsets(0);
  setArrowGap(0);
  setArrowMode(1);
  // Replaces the fill modes that the pane's constructor set, so a new form shows plain coloured
  // tracks and corner until told otherwise.
  for (int element : {kHorizontalTrack, kVerticalTrack, kCorner}) {
    setElementFillMode(element, Background::kColour);
    setElementColour(element, kTrackColour);
  }
}

// Covers a form destroyed without close(). It runs in the body because the bases, which hold the
// elements, are still alive here.
ScrollableForm::~ScrollableForm() { releaseElementPictures(); }

void ScrollableForm::setActive(bool active) {
  // Ends a held arrow or thumb first; otherwise its repeat would go on scrolling an inactive form.
  if (!active) endTracking();
  Form::setActive(active);
}

void ScrollableForm::setSize(const TPoint& size) {
  if (size.mX == mWidth && size.mY == mHeight) return;
  // setViewSize() lays out before Form::setSize() has run, and does nothing for an unchanged view
  // size, so layout() follows again below with the final size.
  setViewSize(size);
  Form::setSize(size);
  layout();
  invalidateAll(0);
}

void ScrollableForm::setViewSize(const TPoint& size) {
  if (size == getViewSize()) return;
  Form::setViewSize(size);
  layout();
  invalidateAll(0);
}

// Changes the visible area, not the content. Without mResizable just the bars and the viewport
// adapt.
void ScrollableForm::resize(const TPoint& size) {
  if (size == getSize()) return;
  mVisibleRect.mRight = mVisibleRect.mLeft + size.mX;
  mVisibleRect.mBottom = mVisibleRect.mTop + size.mY;
  // The form first grows to a visible area that is larger in either direction. If it then exceeds
  // its view size, it shrinks along with the visible area: a 400 by 300 form with view 300 by 200,
  // resized to 350 by 250, becomes 350 by 250. Form::setSize() is named because setSize() here
  // would change the view size as well.
  if (mResizable) {
    const TPoint visible = getSize();
    if (visible.mX > mWidth || visible.mY > mHeight) Form::setSize(visible);
    const TPoint view = getViewSize();
    if (mWidth > view.mX || mHeight > view.mY)
      Form::setSize({std::min(mWidth, visible.mX), std::min(mHeight, visible.mY)});
  }
  layout();
  invalidateAll(0);
}

void ScrollableForm::open() {
  Form::open();
  PictureManager* manager = getPictureManager();
  for (int i = 0; i < kElementCount; ++i) {
    BarElement& part = mElements[static_cast<size_t>(i)];
    // Pictures have to be resolved before fitSize() below can go by them.
    if (manager != nullptr) part.look.resolve(manager, mResourceFlag);
    if (i == kCorner) {
      part.rect.mRight = part.rect.mLeft + mElements[kVerticalTrack].rect.Width();
      part.rect.mBottom = part.rect.mTop + mElements[kHorizontalTrack].rect.Height();
    }
    part.look.fitSize(part.rect);
  }
  // Comes last because thickness and arrow sizes are read from the rectangles fitted above.
  layout();
}

void ScrollableForm::releaseElementPictures() {
  PictureManager* manager = getPictureManager();
  if (manager == nullptr) return;
  for (BarElement& part : mElements) part.look.release(manager);
}

void ScrollableForm::close() {
  // Before the base closes, since without a picture manager releaseElementPictures() returns
  // without releasing.
  releaseElementPictures();
  Form::close();
}

void ScrollableForm::setElementPicture(int element, uint32_t pictureId) {
  if (element < 0 || element >= kElementCount) return;
  mElements[static_cast<size_t>(element)].look.setId(pictureId, getPictureManager(), mResourceFlag);
}

void ScrollableForm::captureMouse() {
  // A control inside the form gives up its capture first; from here on the pane's tracking gets
  // the mouse.
  Form::releaseCapture();
  mPaneHasMouse = true;
  if (mContainer != nullptr) mContainer->captureMouse(this);
}

void ScrollableForm::releaseMouse() {
  // Cleared before the container is called, so a capture-lost event arriving during the release
  // does not make onEvent() call this again.
  mPaneHasMouse = false;
  // The capture may have passed to another form meanwhile, and that one must keep it.
  if (mContainer != nullptr && mContainer->captureForm() == this) mContainer->releaseMouse();
}

// ---- regions and painting

bool ScrollableForm::takeUpdateRegion(QB::Region& region, uint32_t ignored) {
  // Read before the base call, which may reset the flag.
  const bool full = mFullRepaint;
  const bool any = Form::takeUpdateRegion(region, ignored);
  if (full) return any;
  // The base collects in content coordinates. With origin -50, a dirty strip at 60..80 lies at
  // 10..30 of the visible area. The cut then drops what is scrolled out of view, which is why the
  // answer is taken from the region again.
  region.offset(mOriginX, mOriginY);
  QB::Region cut;
  QB::Region::intersect(cut, region, QB::Region(ToRegionRect(mViewport)));
  region.takeFrom(cut);
  return !region.isEmpty();
}

bool ScrollableForm::getOpaqueRegion(QB::Region& region) {
  // An opaque form covers its whole visible area, bars included. For a transparent one the base's
  // region is shifted by the scroll origin and limited to the viewport, and the bars are not
  // counted.
  if (!isTransparent()) {
    if (mVisibleRect.IsEmpty())
      region.clear();
    else
      region.setRect(ToRegionRect(mVisibleRect));
    return true;
  }
  if (!Form::getOpaqueRegion(region)) {
    region.clear();
    return false;
  }
  region.offset(mOriginX, mOriginY);
  QB::Region cut;
  QB::Region::intersect(cut, region, QB::Region(ToRegionRect(mViewport)));
  region.takeFrom(cut);
  return !region.isEmpty();
}

bool ScrollableForm::paint(WKA::Picture& picture, const QB::Region& region) {
  const bool clipWasOn = picture.clipOn();
  const TRect oldClip = picture.clipRect();
  const TPoint oldOrigin = picture.origin();
  // Stays inside a clip the caller had set, so painting cannot spill beyond what the caller
  // allowed.
  auto clipTo = [&](const TRect& r) { picture.setClipRect(clipWasOn ? Intersection(r, oldClip) : r); };
  auto restore = [&] {
    picture.setOrigin(oldOrigin);
    if (clipWasOn)
      picture.setClipRect(oldClip);
    else
      picture.resetClip();
  };
  if (!mViewport.IsEmpty()) {
    clipTo(mViewport);
    if (mOriginX == 0 && mOriginY == 0) {
      Form::paint(picture, region);
    } else {
      // The origin moves the drawing and the region moves the opposite way: with origin -30,
      // visible rows 0..100 ask the base for content rows 30..130. The copy is needed because the
      // caller's region is const.
      picture.setOrigin({oldOrigin.mX + mOriginX, oldOrigin.mY + mOriginY});
      QB::Region content;
      region.copyTo(content);
      content.offset(-mOriginX, -mOriginY);
      Form::paint(picture, content);
    }
    restore();
  }
  // The bars come after the content and after restore(), so they do not scroll and the viewport
  // clip does not cut them off.
  clipTo(TRect(0, 0, mVisibleRect.Width(), mVisibleRect.Height()));
  paintPane(picture, region);
  restore();
  return true;
}

void ScrollableForm::pointToScreen(TPoint& point) {
  // Content to form coordinates before the base goes on: with origin -150, content row 200 lies at
  // row 50 of the form.
  point += TPoint(mOriginX, mOriginY);
  Form::pointToScreen(point);
}
void ScrollableForm::pointToWindow(TPoint& point) {
  point += TPoint(mOriginX, mOriginY);
  Form::pointToWindow(point);
}
void ScrollableForm::rectToScreen(TRect& rect) {
  rect.Offset({mOriginX, mOriginY});
  Form::rectToScreen(rect);
}
void ScrollableForm::rectToWindow(TRect& rect) {
  rect.Offset({mOriginX, mOriginY});
  Form::rectToWindow(rect);
}

// ---- events

bool ScrollableForm::onEvent(int id, void* data) {
  if (id == kEventCaptureLost && mPaneHasMouse) releaseMouse();
  // The pane sees events before the controls, so a press on a bar does not reach content lying
  // beneath it.
  const bool paneHandled = handlePaneEvent(id, data);
  // Ticks, lost capture and lost focus concern the controls too, so they continue to the form even
  // when the pane has handled them.
  if (paneHandled && id != kEventTimerTick && id != kEventCaptureLost && id != kEventFocusLost) return true;
  if (id >= 1000 && id <= 1099) {
    auto* record = static_cast<MouseEventRecord*>(data);
    if (record == nullptr) return Form::onEvent(id, data);
    const int32_t x = record->x, y = record->y;
    // The hover control still hears that the mouse left the form, wherever it left.
    if (!mViewport.Contains({x, y}) && mCapture == nullptr && id != kEventMouseLeft) return true;
    // Controls expect content coordinates: row 20 with origin -150 is content row 170. The
    // caller's record is changed in place and put back after the call.
    record->x = x - mOriginX;
    record->y = y - mOriginY;
    const bool handled = Form::onEvent(id, data);
    record->x = x;
    record->y = y;
    return handled;
  }
  if (id == kEventDragOver) {
    auto* state = static_cast<WKA::DragState*>(data);
    // Over the bars the drag goes to the base with its coordinates unshifted; inside the viewport
    // it is translated and restored like a mouse event.
    if (state == nullptr || !mViewport.Contains({state->x, state->y})) return Form::onEvent(id, data);
    const int32_t x = state->x, y = state->y;
    state->x = x - mOriginX;
    state->y = y - mOriginY;
    const bool handled = Form::onEvent(id, data);
    state->x = x;
    state->y = y;
    return handled;
  }
  if (id == kEventDrop) return false;
  return Form::onEvent(id, data);
}

}  // namespace VM::PXG
