// The scrollable pane control: layout, scrolling, the bars and buttons, and their mouse handling.
#include "pxg/ScrollablePaneControl.h"

#include <algorithm>

#include "platform/Picture.h"
#include "wka/KeyCodes.h"

namespace VM::PXG {
namespace {

constexpr uint32_t kPagingTimer = 0;
constexpr uint32_t kPagingReload = 5;
// Paging ticks per repeated page: onPagingTick counts 5, 4, 3, 2, 1 and pages on the fifth tick,
// then starts over.
constexpr int32_t kPagingCountdown = 5;
constexpr int32_t kMinimumThumb = 4;
constexpr int32_t kGrabLength = 16;
constexpr double kPageFraction = 0.85;

// Thumb length and offset along a track of `track` pixels for a pane of `pane` pixels showing
// `content` pixels scrolled to `scroll`.
void ThumbSpan(int32_t track, int32_t pane, int32_t content, int32_t scroll, int32_t& offset, int32_t& length) {
  // Content of size 0 or less counts as fully visible, which also avoids dividing by zero. With
  // track 90, pane 100, content 400 and scroll -150 the ratio is 0.25 and the length 22; the
  // offset is then half of the free 68 pixels, 34.
  const double ratio = content > 0 ? static_cast<double>(pane) / content : 1.0;
  length = static_cast<int32_t>(ratio * track);
  // Very long content would otherwise shrink the thumb to nothing.
  length = std::max(length, kMinimumThumb);
  // Never longer than the track: with buttons the track is shorter than the pane.
  length = std::max(0, std::min({length, pane - 4, track}));
  offset = 0;
  // Equal sizes would divide by zero, and there is nothing to scroll, so the offset stays 0.
  // Scroll positions are zero or negative, hence the minus sign.
  if (content != pane)
    offset = static_cast<int32_t>(static_cast<double>(-scroll) / (content - pane) * (track - length));
}

}  // namespace

TRect ThumbGrabBox(const TRect& thumb, bool vertical) {
  TRect box = thumb;
  if (vertical && thumb.Height() < kGrabLength) {
    // A vertical thumb from 40 to 44 has its centre at 42 and is grabbed from 34 to 50. The box
    // can reach past the track's ends.
    box.mTop = (thumb.mTop + thumb.mBottom) / 2 - kGrabLength / 2;
    box.mBottom = box.mTop + kGrabLength;
  } else if (!vertical && thumb.Width() < kGrabLength) {
    box.mLeft = (thumb.mLeft + thumb.mRight) / 2 - kGrabLength / 2;
    box.mRight = box.mLeft + kGrabLength;
  }
  return box;
}

void DrawCornerlessFrame(WKA::Picture& picture, const TRect& r, uint32_t colour) {
  const int32_t w = r.Width(), h = r.Height();
  // The right and bottom edges are exclusive, so the last column and row lie one pixel inside
  // them. Starting one pixel in and drawing two fewer leaves the corners out.
  picture.drawHLine(r.mLeft + 1, r.mTop, w - 2, colour);
  picture.drawHLine(r.mLeft + 1, r.mBottom - 1, w - 2, colour);
  picture.drawVLine(r.mLeft, r.mTop + 1, h - 2, colour);
  picture.drawVLine(r.mRight - 1, r.mTop + 1, h - 2, colour);
}

void ScrollablePaneControl::attach(Form* form) {
  Control::attach(form);
  updateLayout();
}

void ScrollablePaneControl::updateLayout() {
  mPane = TRect(mRect.mLeft + mBorder, mRect.mTop + mBorder, mRect.mRight - mBorder, mRect.mBottom - mBorder);
  const int32_t space = getBarSpace();
  bool horizontal = true, vertical = true;
  // With both bars forced on, the result does not depend on the content, so its size is not asked
  // for.
  if (!mAlwaysShowHorizontal || !mAlwaysShowVertical) {
    int32_t cw = 0, ch = 0;
    getContentSize(cw, ch);
    int32_t availableWidth = mRect.Width() - 2 * mBorder;
    const int32_t availableHeight = mRect.Height() - 2 * mBorder;
    // The vertical bar is decided first, against the full height, because its width then counts
    // against the horizontal room.
    vertical = ch > availableHeight || mAlwaysShowVertical;
    if (vertical) availableWidth -= space;
    horizontal = availableWidth < cw || mAlwaysShowHorizontal;
    // A horizontal bar takes height and can make the vertical one necessary. With 100 x 100
    // available, a bar space of 15 and content of 110 x 90, the height fits at first, but 90
    // exceeds the remaining 85, so both bars show. No further pass is needed, since the horizontal
    // bar is already on.
    if (horizontal && !vertical) vertical = ch > availableHeight - space;
  }
  mHorizontalBarShown = horizontal;
  mVerticalBarShown = vertical;
  if (horizontal) mPane.mBottom -= space;
  if (vertical) mPane.mRight -= space;
  // The pane or the content may have changed size, so the old position can be out of range. Every
  // layout may therefore move the scroll position.
  scrollTo(mScrollX, mScrollY);
}

void ScrollablePaneControl::scrollTo(int32_t x, int32_t y) {
  int32_t cw = 0, ch = 0;
  getContentSize(cw, ch);
  // 64 bits: a content size near the limits must not wrap the lower bound.
  auto clamp = [](int32_t value, int32_t pane, int32_t content) {
    // Positions run from pane - content up to 0. Pane 100 with content 400 allows -300 to 0; with
    // content 60 the lower bound is +40, and the outer minimum turns that into 0, so content
    // smaller than the pane stays at the start.
    const int64_t low = static_cast<int64_t>(pane) - content;
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, low), 0));
  };
  mScrollY = clamp(y, mPane.Height(), ch);
  mScrollX = clamp(x, mPane.Width(), cw);
}

void ScrollablePaneControl::getVisibleFractions(float& horizontal, float& vertical) {
  // The layout comes first because the fractions depend on which bars take room from the pane.
  updateLayout();
  int32_t cw = 0, ch = 0;
  getContentSize(cw, ch);
  const int32_t pw = mPane.Width(), ph = mPane.Height();
  // A pane of width 0 with content gives 0 here, not 1, so a caller that divides by the fraction
  // must check it, as onMove does.
  horizontal = cw > 0 && cw >= pw ? static_cast<float>(pw) / static_cast<float>(cw) : 1.0f;
  vertical = ch > 0 && ch >= ph ? static_cast<float>(ph) / static_cast<float>(ch) : 1.0f;
}

// ---- drawing

void ScrollablePaneControl::computeBars(int32_t cw, int32_t ch) {
  // onPress and onRelease test the button rectangles without asking whether the bar is shown, so
  // rectangles of a bar that has since vanished must not survive.
  mHorizontalTrack = mVerticalTrack = mHorizontalThumb = mVerticalThumb = TRect();
  mHorizontalPlus = mHorizontalMinus = mVerticalPlus = mVerticalMinus = TRect();
  const int32_t pw = mPane.Width(), ph = mPane.Height();
  // ThumbSpan limits the thumb to the pane size less 4, which would leave nothing below 5. draw
  // stops at the same limit and so never paints the cleared rectangles.
  if (pw < 5 || ph < 5) return;
  const int32_t w = mBarWidth;
  // Two buttons of w pixels share one line with each other and one with the track's frame: for w =
  // 12 that makes 24 - 2 = 22 pixels.
  const int32_t buttonRoom = 2 * w - 2;
  if (mVerticalBarShown) {
    TRect track(mPane.mRight + mBorder, mPane.mTop, mPane.mRight + mBorder + w, mPane.mTop + ph);
    if (mVerticalButtons) track.mBottom -= buttonRoom;
    // The stored track is the inside of the frame, two pixels in on each side; draw adds the two
    // pixels back to paint the frame.
    track = TRect(track.mLeft + 2, track.mTop + 2, track.mRight - 2, track.mBottom - 2);
    mVerticalTrack = track;
    int32_t offset = 0, length = 0;
    // Uses the scroll position as it stands, so it must already be clamped to the current layout,
    // or the thumb could leave its track.
    ThumbSpan(track.mBottom - track.mTop, ph, ch, mScrollY, offset, length);
    mVerticalThumb = TRect(track.mLeft, track.mTop + offset, track.mRight, track.mTop + offset + length);
  }
  if (mHorizontalBarShown) {
    TRect track(mPane.mLeft, mPane.mBottom + mBorder, mPane.mLeft + pw, mPane.mBottom + mBorder + w);
    if (mHorizontalButtons) track.mRight -= buttonRoom;
    track = TRect(track.mLeft + 2, track.mTop + 2, track.mRight - 2, track.mBottom - 2);
    mHorizontalTrack = track;
    int32_t offset = 0, length = 0;
    ThumbSpan(track.mRight - track.mLeft, pw, cw, mScrollX, offset, length);
    mHorizontalThumb = TRect(track.mLeft + offset, track.mTop, track.mLeft + offset + length, track.mBottom);
  }
  if (mHorizontalButtons && mHorizontalBarShown) {
    const int32_t top = mPane.mBottom + mBorder, right = mPane.mRight;
    // The one-pixel overlap of the two rectangles makes their frames meet in a single line.
    mHorizontalMinus = TRect(right - 2 * w + 1, top, right - w + 1, top + w);
    mHorizontalPlus = TRect(right - w, top, right, top + w);
  }
  if (mVerticalButtons && mVerticalBarShown) {
    const int32_t left = mPane.mRight + mBorder, bottom = mPane.mBottom;
    mVerticalPlus = TRect(left, bottom - 2 * w + 1, left + w, bottom - w + 1);
    mVerticalMinus = TRect(left, bottom - w, left + w, bottom);
  }
}

void ScrollablePaneControl::drawButton(WKA::Picture& picture, const TRect& b, bool pressed, bool plus) const {
  DrawCornerlessFrame(picture, b, mDarkColour);
  const int32_t w = b.Width(), h = b.Height();
  // A pressed button is drawn inverted: the inside is filled dark and the sign uses the light
  // colour.
  if (pressed) picture.fillRect(b.mLeft + 1, b.mTop + 1, w - 2, h - 2, mDarkColour);
  const uint32_t glyph = pressed ? mLightColour : mDarkColour;
  // The strokes are two pixels thick so that they centre in an even size: for a 12-pixel button,
  // rows 5 and 6, with three pixels free at either end.
  picture.drawHLine(b.mLeft + 3, b.mTop + h / 2 - 1, w - 6, glyph);
  picture.drawHLine(b.mLeft + 3, b.mTop + h / 2, w - 6, glyph);
  if (plus) {
    picture.drawVLine(b.mLeft + w / 2 - 1, b.mTop + 3, h - 6, glyph);
    picture.drawVLine(b.mLeft + w / 2, b.mTop + 3, h - 6, glyph);
  }
}

void ScrollablePaneControl::draw(WKA::Picture& picture) {
  int32_t cw = 0, ch = 0;
  getContentSize(cw, ch);
  // The layout must precede computeBars, which reads the pane, the shown flags and the clamped
  // position. Within this class the bar rectangles are computed only here, so the mouse handlers
  // test against the bars as last drawn.
  updateLayout();
  computeBars(cw, ch);
  if (mPane.Width() < 5 || mPane.Height() < 5) return;
  auto frameOf = [](const TRect& track) {
    return TRect(track.mLeft - 2, track.mTop - 2, track.mRight + 2, track.mBottom + 2);
  };
  auto fill = [&](const TRect& r) { picture.fillRect(r.mLeft, r.mTop, r.Width(), r.Height(), mDarkColour); };
  if (mVerticalBarShown) {
    DrawCornerlessFrame(picture, frameOf(mVerticalTrack), mDarkColour);
    fill(mVerticalThumb);
  }
  if (mHorizontalBarShown) {
    DrawCornerlessFrame(picture, frameOf(mHorizontalTrack), mDarkColour);
    fill(mHorizontalThumb);
  }
  if (mHorizontalButtons && mHorizontalBarShown) {
    drawButton(picture, mHorizontalMinus, mHorizontalMinusPressed, false);
    drawButton(picture, mHorizontalPlus, mHorizontalPlusPressed, true);
  }
  if (mVerticalButtons && mVerticalBarShown) {
    drawButton(picture, mVerticalPlus, mVerticalPlusPressed, true);
    drawButton(picture, mVerticalMinus, mVerticalMinusPressed, false);
  }
}

// ---- events

bool ScrollablePaneControl::onEvent(int id, void* data) {
  // The base class sees every event first, and its result is returned wherever the pane does not
  // handle the event itself.
  const bool base = Control::onEvent(id, data);
  switch (id) {
    case kEventMouseWheel: {
      if (data == nullptr) return base;
      const auto* record = static_cast<const MouseWheelRecord*>(data);
      const bool shift = (record->modifiers & WKA::kShiftBit) != 0;
      const bool ctrl = (record->modifiers & WKA::kCtrlBit) != 0;
      // In any other wheel mode the event is consumed without scrolling.
      if (mWheelMode != 0 && mWheelMode != 1) return true;
      // With Ctrl one notch moves by the pane's width, whichever axis scrolls.
      const int64_t unit = ctrl ? mPane.Width() : getWheelStep();
      // A full notch is a delta of 120. Multiplying before dividing keeps partial notches: delta
      // 40 with a unit of 30 gives 10 pixels. The product is formed in 64 bits so that it cannot
      // overflow.
      const auto step = static_cast<int32_t>(static_cast<int64_t>(WheelDelta(*record)) * unit / 120);
      // Shift swaps the axis of the mode: vertical is mode 1 without Shift or mode 0 with it. A
      // positive delta moves towards the top, or towards the right end.
      if ((mWheelMode == 1) != shift)
        scrollTo(mScrollX, mScrollY + step);
      else
        scrollTo(mScrollX - step, mScrollY);
      invalidate(0);
      return true;
    }
    case kEventMouseButton: {
      const auto* record = static_cast<const MouseEventRecord*>(data);
      if (record == nullptr || record->button != 1) return base;
      const bool shift = (record->modifiers & WKA::kShiftBit) != 0;
      const bool ctrl = (record->modifiers & WKA::kCtrlBit) != 0;
      if (record->action == 1 || record->action == 3) return onPress(record->x, record->y, shift, ctrl) || base;
      if (record->action == 2) return onRelease(record->x, record->y) || base;
      return base;
    }
    case kEventMouseMove: {
      const auto* record = static_cast<const MouseEventRecord*>(data);
      if (record == nullptr) return base;
      return onMove(record->x, record->y, (record->modifiers & WKA::kShiftBit) != 0) || base;
    }
    case kEventTimerTick:
      if (!mPaging) return base;
      onPagingTick();
      return true;
    case kEventCaptureLost:
      // When nothing is being tracked there is nothing to end, and the event keeps the base
      // class's result.
      if (!draggingThumb() && !mPaging && !mHorizontalPlusPressed && !mHorizontalMinusPressed &&
          !mVerticalPlusPressed && !mVerticalMinusPressed)
        return base;
      endTracking();
      return true;
    default:
      return base;
  }
}

bool ScrollablePaneControl::onPress(int32_t x, int32_t y, bool shift, bool ctrl) {
  const TPoint p(x, y);
  bool buttonHit = false;
  if (mHorizontalButtons) {
    // Each press sets the flags afresh, so a miss also clears a flag left from before.
    mHorizontalPlusPressed = mHorizontalPlus.Contains(p);
    mHorizontalMinusPressed = mHorizontalMinus.Contains(p);
    buttonHit = buttonHit || mHorizontalPlusPressed || mHorizontalMinusPressed;
  }
  if (mVerticalButtons) {
    mVerticalPlusPressed = mVerticalPlus.Contains(p);
    mVerticalMinusPressed = mVerticalMinus.Contains(p);
    buttonHit = buttonHit || mVerticalPlusPressed || mVerticalMinusPressed;
  }
  // Records the press point and the scroll position together. onMove works out each position from
  // this pair instead of adding up small moves, so rounding does not accumulate during a drag.
  auto startDrag = [&](bool vertical) {
    mDraggingVertical = vertical;
    mDraggingHorizontal = !vertical;
    mDragPressX = x;
    mDragPressY = y;
    mDragStartScrollX = mScrollX;
    mDragStartScrollY = mScrollY;
    mZoomDrag = ctrl;
    mFineDrag = shift;
  };
  bool applied = true;
  if (buttonHit) {
    // the buttons act on their release
  } else if (mVerticalBarShown && ThumbGrabBox(mVerticalThumb, true).Contains(p))
    startDrag(true);
  else if (mVerticalBarShown && mVerticalTrack.Contains(p))
    startPaging(true, x, y);
  else if (mHorizontalBarShown && ThumbGrabBox(mHorizontalThumb, false).Contains(p))
    startDrag(false);
  else if (mHorizontalBarShown && mHorizontalTrack.Contains(p))
    startPaging(false, x, y);
  else
    applied = false;
  // A press outside the bars and buttons takes no capture and is left to the caller.
  if (!applied) return false;
  // Keeps moves and the release coming when the pointer leaves the control during a drag or
  // paging.
  captureMouse();
  invalidate(0);
  return true;
}

void ScrollablePaneControl::startPaging(bool vertical, int32_t x, int32_t y) {
  if (vertical) {
    mPageStepX = 0;
    // A page is 85% of the pane, so some of the old content stays in view: a pane of 100 moves by
    // 85 and keeps 15.
    mPageStepY = static_cast<int32_t>(kPageFraction * mPane.Height());
    // Positions fall towards the end of the content, so a press past the thumb needs a negative
    // step.
    if (y >= mVerticalThumb.mBottom) mPageStepY = -mPageStepY;
    mPagingTowardsStart = mPageStepY > 0;
  } else {
    mPageStepY = 0;
    mPageStepX = static_cast<int32_t>(kPageFraction * mPane.Width());
    if (x >= mHorizontalThumb.mRight) mPageStepX = -mPageStepX;
    mPagingTowardsStart = mPageStepX > 0;
  }
  mPagePressX = x;
  mPagePressY = y;
  // The first page happens at once, on the press; the timer only brings the repeats.
  scrollTo(mScrollX + mPageStepX, mScrollY + mPageStepY);
  mRepeatCountdown = kPagingCountdown;
  // A press while paging (a double-click on the track) keeps the one timer.
  restartTimer(kPagingTimer, kPagingReload);
  mPaging = true;
}

void ScrollablePaneControl::onPagingTick() {
  if (--mRepeatCountdown > 0) return;
  mRepeatCountdown = kPagingCountdown;
  bool beyond;
  // startPaging zeroes the step of the other axis, so a nonzero horizontal step identifies the
  // axis. The direction is the one fixed at the press: once the thumb reaches or passes the
  // pointer, paging pauses instead of turning back.
  if (mPageStepX != 0)
    beyond = mPagingTowardsStart ? mPagePressX < mHorizontalThumb.mLeft : mPagePressX >= mHorizontalThumb.mRight;
  else
    beyond = mPagingTowardsStart ? mPagePressY < mVerticalThumb.mTop : mPagePressY >= mVerticalThumb.mBottom;
  // The timer keeps running until the release or a lost capture; only the scrolling stops.
  if (!beyond) return;
  scrollTo(mScrollX + mPageStepX, mScrollY + mPageStepY);
  // Redrawing also moves the thumb rectangles on, and the next repeat compares the press point
  // with those.
  invalidate(0);
}

bool ScrollablePaneControl::onMove(int32_t x, int32_t y, bool shift) {
  const TPoint p(x, y);
  // Without a drag nothing changes; the result only tells whether the pointer is over a bar or a
  // shown button.
  if (!draggingThumb()) {
    if (mHorizontalButtons && mHorizontalBarShown && (mHorizontalPlus.Contains(p) || mHorizontalMinus.Contains(p)))
      return true;
    if (mVerticalButtons && mVerticalBarShown && (mVerticalPlus.Contains(p) || mVerticalMinus.Contains(p)))
      return true;
    return (mHorizontalBarShown && mHorizontalTrack.Contains(p)) || (mVerticalBarShown && mVerticalTrack.Contains(p));
  }
  // Pressing or letting go of Shift restarts the drag from the current point and position.
  // Otherwise the whole distance since the press would be rescaled and the content would jump. A
  // zoom drag keeps its original press point.
  if (shift != mFineDrag && !mZoomDrag) {
    mDragStartScrollX = mScrollX;
    mDragStartScrollY = mScrollY;
    mDragPressX = x;
    mDragPressY = y;
  }
  mFineDrag = shift;
  const bool vertical = mDraggingVertical;
  // Dragging down or right gives a negative delta, matching positions that fall towards the end.
  const int32_t delta = vertical ? mDragPressY - y : mDragPressX - x;
  if (mZoomDrag) {
    // An empty pane has no size to measure the drag against: nothing zooms.
    const int32_t size = vertical ? mPane.Height() : mPane.Width();
    if (size <= 0) return true;
    // The amount covers the whole drag since the press, not the step since the last move. Dragging
    // up 50 pixels in a pane 200 high gives 0.25, or 0.0125 with Shift.
    const float amount = (shift ? 0.05f : 1.0f) * static_cast<float>(delta) / static_cast<float>(size);
    if (vertical ? zoomVertical(amount) : zoomHorizontal(amount)) invalidate(0);
    return true;
  }
  float fractionX = 1.0f, fractionY = 1.0f;
  getVisibleFractions(fractionX, fractionY);
  const float fraction = vertical ? fractionY : fractionX;
  // A pane of width or height 0 shows nothing of the content: the drag scrolls nothing.
  if (!(fraction > 0.0f)) return true;
  int32_t cw = 0, ch = 0;
  getContentSize(cw, ch);
  // How far the content exceeds the pane, in 64 bits because the difference may not fit in 32; 0
  // when the content fits, which pins the position to 0.
  const int64_t overflow = std::max<int64_t>(0, static_cast<int64_t>(vertical ? ch : cw) - (vertical ? mPane.Height() : mPane.Width()));
  const float factor = shift ? (vertical ? mVerticalFineFactor : mHorizontalFineFactor) : 1.0f;
  // Both axes go back to the drag's start, and then only the dragged one is set.
  mScrollX = mDragStartScrollX;
  mScrollY = mDragStartScrollY;
  // Dividing by the visible fraction turns thumb pixels into content pixels. With pane 100 and
  // content 400, dragging down 10 from position -50 gives -50 - 10 / 0.25 = -90; with Shift and a
  // factor of 0.1 it gives -54.
  const double moved = static_cast<double>(vertical ? mDragStartScrollY : mDragStartScrollX) +
                       static_cast<double>(delta) / fraction * factor;
  // The inner clamp comes before the conversion because converting a floating-point value too
  // large for the integer type is undefined. The outer one keeps the same range as scrollTo.
  const int64_t limited = std::clamp<int64_t>(static_cast<int64_t>(std::clamp(moved, -2.0e9, 2.0e9)), -overflow, 0);
  (vertical ? mScrollY : mScrollX) = static_cast<int32_t>(limited);
  invalidate(0);
  return true;
}

bool ScrollablePaneControl::onRelease(int32_t x, int32_t y) {
  if (draggingThumb()) {
    // The zoom is finished and the drag flags are cleared before the capture is released, so a
    // capture-lost event arriving from that call would find no drag and not end the zoom twice.
    if (mZoomDrag) {
      endZoom();
      mZoomDrag = false;
    }
    mDraggingHorizontal = mDraggingVertical = false;
    if (hasCapture()) releaseMouse();
    return true;
  }
  const TPoint p(x, y);
  bool handled = false;
  bool invalidated = false;
  auto zoomed = [&](bool changed) {
    if (!changed) return;
    // Zooming can change the content size, so the position is clamped again before the redraw.
    scrollTo(mScrollX, mScrollY);
    invalidate(0);
    handled = invalidated = true;
  };
  if (mHorizontalButtons) {
    // Minus is tested first, which settles a release on the line the two buttons share.
    if (mHorizontalMinus.Contains(p))
      zoomed(zoomOutHorizontal());
    else if (mHorizontalPlus.Contains(p))
      zoomed(zoomInHorizontal());
  }
  if (mVerticalButtons) {
    if (mVerticalMinus.Contains(p))
      zoomed(zoomOutVertical());
    else if (mVerticalPlus.Contains(p))
      zoomed(zoomInVertical());
  }
  // A pressed button is reset wherever the release lands, and redrawn unless a zoom has already
  // asked for that. Released away from all buttons, it zooms nothing.
  if (mHorizontalPlusPressed || mHorizontalMinusPressed || mVerticalPlusPressed || mVerticalMinusPressed) {
    mHorizontalPlusPressed = mHorizontalMinusPressed = mVerticalPlusPressed = mVerticalMinusPressed = false;
    if (hasCapture()) releaseMouse();
    if (!invalidated) invalidate(0);
    handled = true;
  }
  if (mPaging) {
    if (hasCapture()) releaseMouse();
    stopTimer(kPagingTimer);
    mPaging = false;
    handled = true;
  }
  return handled;
}

void ScrollablePaneControl::endTracking() {
  // endZoom runs only for a zoom drag, so it must be called before the flag is cleared. The
  // capture is already gone and is not released here.
  if (mZoomDrag) endZoom();
  mZoomDrag = false;
  mDraggingHorizontal = mDraggingVertical = false;
  mHorizontalPlusPressed = mHorizontalMinusPressed = mVerticalPlusPressed = mVerticalMinusPressed = false;
  if (mPaging) stopTimer(kPagingTimer);
  mPaging = false;
  invalidate(0);
}

}  // namespace VM::PXG
