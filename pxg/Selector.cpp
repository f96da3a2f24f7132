// The selector control.
#include "pxg/Selector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Streams.h"
#include "wka/GraphicsContext.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace VM::PXG {

namespace {

// A coordinate computed in double precision, kept within the 32-bit range.
int32_t ToInt32(double v) {
  // Written as a negated comparison so that NaN, which compares false with everything, also ends
  // up here. Converting NaN or an out-of-range double to an integer is undefined in C++.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// NaN fails both comparisons and comes back unchanged.
float Clamp01(float p) { return p < 0 ? 0.0f : (p > 1 ? 1.0f : p); }

// The upper limit is applied last, so when low is above high the result is high whatever v is: 5
// between 10 and 0 first becomes 10, then 0.
float ClampRange(float v, float low, float high) {
  if (v < low) v = low;
  if (v > high) v = high;
  return v;
}

// A nonzero byte counts as true. Flag32 does the same for the records that keep their flags in 32
// bits, so the two must not be swapped: they consume different lengths.
bool Flag8(QB::BinaryStream& stream) { return stream.readUInt8() != 0; }
bool Flag32(QB::BinaryStream& stream) { return stream.readUInt32() != 0; }
// Reads past fields of old records that this control doesn't use. The counts in read must be
// exact, since the fields that follow have no markers of their own.
void Skip32(QB::BinaryStream& stream, int words) {
  for (int i = 0; i < words; ++i) stream.readUInt32();
}
// Stores the float's bit pattern as a 32-bit word, with no conversion or rounding.
void WriteFloat(QB::BinaryStream& stream, float v) { stream.writeUInt32(std::bit_cast<uint32_t>(v)); }

}  // namespace

SelectorControl::SelectorControl() {
  mCanTakeFocus = true;
  // With nothing filled behind it, the control can be see-through; isTransparent and
  // getOpaqueRegion ask the background first.
  mBackground.setFillMode(Background::kNothing);
  mBackground.setColour(0xFFB0B0B0u);
}

SelectorControl::~SelectorControl() = default;

void SelectorControl::registerClass() {
  // Both registrations lead to the same factory, one through the class's type name and one through
  // the name "selector.dll".
  RegisterControlClass(&SelectorControl::typeName, &SelectorControl::create);
  RegisterControlType("selector.dll", &SelectorControl::create);
}

// ---- value

int32_t SelectorControl::stepIndex() const {
  // A step count of 0 would divide by zero: it counts as one step.
  // In single precision, as the value is held: 0.45 of 10 steps is step 5.
  const float steps = mSteps > 0 ? static_cast<float>(mSteps) : 1.0f;
  // Adding a half before cutting rounds to the nearest step. Positions 0 to 1 give 0 to mSteps
  // inclusive, so 10 steps have 11 stops. The position can lie outside 0 to 1 after setValue, so
  // the result can too.
  const float k = std::trunc(mPosition * steps + 0.5f);
  // Catches NaN as well as values below the range. The upper test uses 2147483648 because
  // INT32_MAX itself has no exact float.
  if (!(k > -2147483648.0f)) return INT32_MIN;
  if (k >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(k);
}

// Returns the value of the nearest step, not of the raw position. From -1 to 1 in 4 steps,
// position 0.6 gives step 2, so the value is -1 + 0.5 * 2 = 0.
float SelectorControl::getValue() const {
  const float steps = mSteps > 0 ? static_cast<float>(mSteps) : 1.0f;
  return mMinimum + (mMaximum - mMinimum) / steps * static_cast<float>(stepIndex());
}

// Turns a value into a position along the range. It doesn't clamp: 15 in a range of 0 to 10 gives
// 1.5, so callers that need a value inside the range clamp first, as onKey does. Listeners are not
// told from here.
void SelectorControl::setValue(float v) {
  const float range = mMaximum - mMinimum;
  if (range == 0) return;  // an empty range has no position for any value
  const float p = (v - mMinimum) / range;
  if (!std::isfinite(p)) return;
  // Differences up to a ten-thousandth of the range are dropped, which spares a redraw for
  // rounding noise.
  if (std::fabs(p - mPosition) > 0.0001f) {
    mPosition = p;
    invalidate(0);
  }
}

// The default value is pulled up so it doesn't fall below the new minimum. The position stays, so
// the value moves with the range: at position 0.5 in 10 steps, 0 to 10 reads 5, and after a
// minimum of 4 it reads 7.
void SelectorControl::setMinimum(float v) {
  if (v == mMinimum) return;
  if (mDefaultValue < v) mDefaultValue = v;
  mMinimum = v;
  invalidate(0);
}

void SelectorControl::setMaximum(float v) {
  if (v == mMaximum) return;
  // The counterpart of the rule in setMinimum: the default value comes down with the maximum, and
  // the position again stays as it is.
  if (mDefaultValue > v) mDefaultValue = v;
  mMaximum = v;
  invalidate(0);
}

void SelectorControl::setDefaultValue(float v) { mDefaultValue = ClampRange(v, mMinimum, mMaximum); }

// ---- picture

void SelectorControl::acquire() {
  // A control outside a container has no picture manager. The id is kept then, and attach calls
  // this again later.
  PictureManager* manager = mContainer != nullptr ? mContainer->getPictureManager() : nullptr;
  // Resolves only when nothing is held yet, so repeated calls don't resolve the same picture
  // twice. Id 0 means no picture.
  if (mPicture.resource() == nullptr && manager != nullptr && mPicture.id() != 0)
    mPicture.resolve(manager, mContainer->resourceFlag());
}

void SelectorControl::setPicture(uint32_t id) {
  // The same id without a resource goes on, so an earlier failure to resolve is tried again.
  if (id == mPicture.id() && mPicture.resource() != nullptr) return;
  PictureManager* manager = mContainer != nullptr ? mContainer->getPictureManager() : nullptr;
  if (id != mPicture.id()) {
    // Released while mPicture still names the old picture; setId then replaces the id.
    if (manager != nullptr) mPicture.release(manager);
    mPicture.setId(id, nullptr, 0);
  }
  acquire();
  fitToPicture();
  invalidate(0);
}

// The top left corner stays and the size follows one frame. A strip takes both dimensions. A
// slider takes only the dimension across its travel and keeps its length, which handleRect and the
// drags measure.
void SelectorControl::fitToPicture() {
  const WKA::Picture* picture = mPicture.resource();
  if (picture == nullptr) return;
  TRect r = mRect;
  if (mStripMode) {
    r.mRight = r.mLeft + picture->getFrameWidth();
    r.mBottom = r.mTop + picture->getFrameHeight();
  } else if (mVertical) {
    r.mRight = r.mLeft + picture->getFrameWidth();
  } else {
    r.mBottom = r.mTop + picture->getFrameHeight();
  }
  // setRect is called only for a real change, so fitting a second time has no effect.
  if (!(r == mRect)) setRect(r);
}

// A strip's picture fills the control, so its own transparency decides. A handle covers just part
// of the rectangle, so without an opaque background the control counts as transparent.
bool SelectorControl::isTransparent() const {
  if (!mBackground.isTransparent()) return false;
  const WKA::Picture* picture = mPicture.resource();
  if (mStripMode && picture != nullptr) return picture->transparent();
  return true;
}

// Where the handle is drawn. Without a picture it is an empty rectangle at the top left corner,
// which still has valid coordinates.
TRect SelectorControl::handleRect() const {
  const WKA::Picture* picture = mPicture.resource();
  if (picture == nullptr) return TRect(mRect.mLeft, mRect.mTop, mRect.mLeft, mRect.mTop);
  const int32_t fw = picture->getFrameWidth(), fh = picture->getFrameHeight();
  int32_t x = mRect.mLeft, y = mRect.mTop;
  if (mVertical) {
    const int32_t travel = mRect.Height() - fh;
    // Position 0 is at the bottom, so a higher position moves the handle up. With a height of 100
    // and a frame of 20 the travel is 80: position 0 puts the handle's top at 80 and position 1 at
    // 80 - 79 = 1. Working in double and clamping in ToInt32 keeps a far-out position from
    // overflowing.
    y = ToInt32(std::trunc(static_cast<double>(mRect.mTop) + travel - mPosition * (travel - 1.0)));
  } else {
    const int32_t travel = mRect.Width() - fw;
    x = ToInt32(std::trunc(static_cast<double>(mRect.mLeft) + mPosition * (travel - 1.0)));
  }
  return TRect(x, y, x + fw, y + fh);
}

// Reports the area that hides what is behind the control. True means there is an opaque part, and
// false leaves the region empty. The background is asked first because it covers the whole
// rectangle; a slider's picture hides just the handle.
bool SelectorControl::getOpaqueRegion(QB::Region& region) {
  region.clear();
  const auto fill = [&region](const TRect& r) {
    // Empty or inverted rectangles are left out, so the region stays empty for them even when the
    // answer is true.
    if (r.Width() > 0 && r.Height() > 0) region.setRect({r.mLeft, r.mTop, r.mRight, r.mBottom});
  };
  if (!mBackground.isTransparent()) {
    fill(mRect);
    return true;
  }
  const WKA::Picture* picture = mPicture.resource();
  if (picture != nullptr && !picture->transparent()) {
    fill(mStripMode ? mRect : handleRect());
    return true;
  }
  return false;
}

// Picks the frame from the raw position, not the step, so a strip can turn smoothly between steps.
int32_t SelectorControl::shownFrame() const {
  const WKA::Picture* picture = mPicture.resource();
  if (picture == nullptr) return 0;
  const int64_t frames = picture->frameCount() > 1 ? picture->frameCount() : 1;
  // A slider's handle has a normal frame 0 and, if mDisabledFrame is set, frame 1 for the disabled
  // look.
  if (!mStripMode) return !mEnabled && mDisabledFrame ? 1 : 0;
  double frame;
  // The last frame of such a strip is kept for the disabled look, so the position is spread over
  // the others. With 12 frames, position 0.5 shows frame 10 * 0.5 = 5, position 1 shows frame 10,
  // and disabling shows frame 11.
  if (!mEnabled && mDisabledFrame)
    frame = static_cast<double>(frames - 1);
  else
    frame = std::trunc(static_cast<double>(mDisabledFrame ? frames - 2 : frames - 1) * mPosition);
  // Below the range the first frame shows; above it the last (as drawFrame clamps).
  if (!(frame > 0)) return 0;
  return frame >= static_cast<double>(frames - 1) ? static_cast<int32_t>(frames - 1) : static_cast<int32_t>(frame);
}

void SelectorControl::draw(WKA::Picture& picture) {
  // Painted before the picture, so the frame lies on top. Without a picture the background is all
  // there is.
  mBackground.draw(picture, mRect, 0, mRect);
  const WKA::Picture* source = mPicture.resource();
  if (source == nullptr) return;
  if (mStripMode) {
    picture.drawFrame(mRect.mLeft, mRect.mTop, *source, shownFrame());
  } else {
    const TRect handle = handleRect();
    picture.drawFrame(handle.mLeft, handle.mTop, *source, shownFrame());
  }
}

// ---- events

void SelectorControl::notify(int eventId, void* data) {
  SelectorReport report{eventId, data, stepIndex(), getValue()};
  notifyListeners(kEventSelector, &report, false);
}

bool SelectorControl::onEvent(int id, void* data) {
  // Handled before the base class gets to see it: losing the capture just ends the drag, with no
  // report to listeners.
  if (id == kEventCaptureLost) {
    releaseMouse();
    return true;
  }
  // The base class gets the event first, and its answer is kept so an event this control doesn't
  // use is still reported as handled if the base took it.
  const bool base = Control::onEvent(id, data);
  bool handled = false;
  switch (id) {
    case kEventMouseButton:
      handled = onMouseDown(id, data);
      break;
    case kEventMouseMove:
      handled = onMouseMove(id, data);
      break;
    case kEventMouseWheel:
      handled = onWheel(id, data);
      break;
    case WKA::kEventKeyDown:
      // Returns onKey's answer directly, as base is already passed in and comes back for keys that
      // change nothing.
      if (mKeyboardEnabled && mFocused) return onKey(id, data, base);
      break;
    default:
      break;
  }
  return handled || base;
}

// Gets presses, releases and double-clicks alike. A reset is applied first, so a press that also
// starts a relative drag is anchored at the reset position.
bool SelectorControl::onMouseDown(int id, void* data) {
  auto* record = static_cast<MouseEventRecord*>(data);
  if (record == nullptr) return false;
  const bool left = record->button == WKA::kMouseButtonLeft;
  const bool doubleClick = record->action == WKA::kMouseDoubleClick;
  switch (mResetMode) {
    case kResetToZero:
      // Zero has to lie strictly inside the range. For -10 to 10 a double-click sets 0; for 0 to
      // 10 it changes nothing.
      if (left && doubleClick && mMinimum < 0 && 0 < mMaximum) setValue(0);
      break;
    case kResetOnDouble:
      if (left && doubleClick) setValue(mDefaultValue);
      break;
    case kResetOnCtrl:
      if ((record->modifiers & WKA::kCtrlBit) != 0) setValue(mDefaultValue);
      break;
    case kResetOnRight:
      if (record->button == WKA::kMouseButtonRight && (record->action == WKA::kMousePress || doubleClick))
        setValue(mDefaultValue);
      break;
    default:
      break;
  }
  if (record->action == WKA::kMousePress) {
    switch (mDragMode) {
      // A relative press leaves the position alone and just sets the anchor. The absolute and
      // rotary modes move straight to the pointer.
      case kRelative: mPosition = dragRelative(record->x, record->y, true, mSensitivity); break;
      case kAbsolute: mPosition = dragAbsolute(record->x, record->y, true); break;
      case kRotary: mPosition = dragRotary(record->x, record->y); break;
      default: break;
    }
    invalidate(0);
    // Sent after the position is set, so the report carries the new value. A press is reported
    // even if the value stayed the same.
    notify(kEventMouseButton, data);
    captureMouse();
    return true;
  }
  // Releases and double-clicks come here. They are reported before the capture goes, and a reset
  // by double-click is already in the reported value.
  notify(kEventMouseButton, data);
  releaseMouse();
  return true;
}

bool SelectorControl::onMouseMove(int id, void* data) {
  // The capture taken by the press marks a running drag; without it, moves are left to the base
  // class.
  if (!hasCapture()) return false;
  auto* record = static_cast<MouseEventRecord*>(data);
  if (record == nullptr) return false;
  // Shift scales just the relative drag. The other two modes follow the pointer's place and have
  // no step to scale.
  const float factor = (record->modifiers & WKA::kShiftBit) != 0 ? mFineFactor : 1.0f;
  float p = mPosition;
  switch (mDragMode) {
    case kRelative: p = dragRelative(record->x, record->y, false, factor * mSensitivity); break;
    case kAbsolute: p = dragAbsolute(record->x, record->y, false); break;
    case kRotary: p = dragRotary(record->x, record->y); break;
    default: break;
  }
  // Listeners hear of a move only if it changed the position, so dragging on past an end stays
  // silent.
  if (p != mPosition) {
    mPosition = p;
    notify(id, data);
    invalidate(0);
  }
  return true;
}

float SelectorControl::dragRelative(int32_t x, int32_t y, bool press, float factor) {
  const int32_t c = mVertical ? y : x;
  // Anchors the drag at the current position and pointer. Later moves add their distance to this
  // anchor, so pressing beside the handle causes no jump.
  if (press) {
    mDragPosition = mPosition;
    mLastPointer = c;
    return mPosition;
  }
  const int32_t length = mVertical ? mRect.Height() : mRect.Width();
  if (length - 1 <= 0) return mPosition;  // no travel: the step keeps the position
  // Moving over the full length, less one pixel, covers the whole range: at a width of 101 and
  // factor 1, 25 pixels move the position by 0.25. The subtraction is done in 64 bits so that
  // far-apart coordinates can't overflow.
  const float moved = static_cast<float>(int64_t(c) - mLastPointer) * factor / static_cast<float>(length - 1);
  // Screen y grows downwards while the position grows upwards, so the vertical drag subtracts.
  const float p = mVertical ? mDragPosition - moved : mDragPosition + moved;
  // Past an end the pointer must come back over the overshoot before the value moves again.
  if (p > 1) return 1;
  if (p < 0) return 0;
  // Only NaN gets this far, as infinities are caught by the two tests above.
  if (!std::isfinite(p)) return mPosition;
  // The anchor follows each accepted step, so pressing Shift mid-drag scales only the distance
  // from here on and doesn't rescale what was already covered.
  mDragPosition = p;
  mLastPointer = c;
  return p;
}

float SelectorControl::dragAbsolute(int32_t x, int32_t y, bool press) {
  if (press) mPressOffset = mMargin;
  // The margin is taken off both ends. With a width of 121 and a margin of 10 the travel is 100,
  // so a pointer 60 pixels from the left gives (60 - 10) / 100 = 0.5. In 64 bits a large margin
  // can't overflow.
  const int64_t travel = (mVertical ? int64_t(mRect.Height()) : int64_t(mRect.Width())) - 2 * int64_t(mMargin) - 1;
  if (travel <= 0) return mPosition;  // no travel: the step keeps the position
  float p;
  if (mVertical)
    p = 1.0f - static_cast<float>(int64_t(y) - (int64_t(mRect.mTop) + mPressOffset)) / static_cast<float>(travel);
  else
    p = static_cast<float>(int64_t(x) - (int64_t(mRect.mLeft) + mPressOffset)) / static_cast<float>(travel);
  // Beyond the margins the position stays at the end, with no overshoot to bring back as in
  // dragRelative.
  return Clamp01(p);
}

// Turns the pointer's direction from the centre into a position, clockwise from the bottom: 0
// below, 0.25 left, 0.5 above, 0.75 right. The pointer's distance doesn't matter.
float SelectorControl::dragRotary(int32_t x, int32_t y) const {
  bool leftFlag = false, topFlag = false;
  double dx = static_cast<double>(x) - mRect.mLeft + mCentreOffsetX;
  if (dx < 0) {
    // A pointer left of the box is mirrored to the right, and leftFlag remembers it. For a box 32
    // wide, -4 becomes 36, which is 20 pixels from the centre at 16, just as before.
    dx = mRect.Width() - dx;
    leftFlag = true;
  }
  double dy = static_cast<double>(y) - mRect.mTop + mCentreOffsetY;
  if (dy < 0) {
    dy = mRect.Height() - dy;
    topFlag = true;
  }
  // Scales to a circle of radius 16 around the point (16, 16), whatever the control's size; the
  // centre offsets shift the pointer to suit. v points upwards.
  const double u = dx * 0.0625 - 1;
  const double v = 1 - dy * 0.0625;
  const double r = std::sqrt(u * u + v * v);
  double a = 0;
  // The angle from straight down as a share of a full turn, 0 to 0.5. Rounding can push the
  // quotient just past 1, where acos gives NaN, hence the clamp. At the exact centre there is no
  // direction and a stays 0.
  if (r != 0) a = std::acos(std::clamp(-v / r, -1.0, 1.0)) / (2 * std::numbers::pi);
  // The arc cosine can't tell left from right, so the right half is counted from the other end. A
  // pointer at (32, 16) has 0.25 from acos and becomes 0.75. Mirrored pointers are really on the
  // left and keep their angle.
  if (!leftFlag && dx > 16) a = 1 - a;
  // Undoes the vertical mirroring: 0.1, low on the left, becomes 0.4, high on the left. On the
  // right, 0.9 becomes -0.4 and then 0.6.
  if (topFlag) {
    a = 0.5 - a;
    if (a < 0) a += 1;
  }
  if (a >= 1 || a < 0) a = 0;
  // Without wrapping, a jump across the bottom between the first and last quarter is ignored, so
  // the knob doesn't flip from one end to the other: at 0.1, a pointer at 0.8 leaves it at 0.1.
  if (!mWrap && ((a >= 0.75 && mPosition <= 0.25f) || (a <= 0.25 && mPosition >= 0.75f))) return mPosition;
  return static_cast<float>(a);
}

bool SelectorControl::onWheel(int id, void* data) {
  const auto* record = static_cast<const MouseWheelRecord*>(data);
  if (record == nullptr) return false;
  const float notches = static_cast<float>(WheelDelta(*record)) / static_cast<float>(WKA::GetWheelDelta());
  // A notch moves a tenth of the range, 0.35 to 0.45 for example. With Shift it is the whole
  // range, so one notch reaches an end. Fractions of a notch count in proportion.
  const float change = notches * ((record->modifiers & WKA::kShiftBit) != 0 ? 1.0f : 0.1f);
  const float p = Clamp01(mPosition + change);
  if (std::fabs(p - mPosition) > 0.0001f) mPosition = p;
  // Unlike a mouse move, a wheel turn is reported even when the position is already at the end and
  // stays there.
  notify(id, data);
  invalidate(0);
  return true;
}

// Moves in value steps from the snapped value, so a position between two steps first rounds to the
// nearest one. Keys that aren't used, or that change nothing, return the base class's answer and
// send no report.
bool SelectorControl::onKey(int id, void* data, bool base) {
  const auto* key = static_cast<const WKA::KeyDownEvent*>(data);
  if (key == nullptr) return base;
  const float v = getValue();
  const float step = (mMaximum - mMinimum) / static_cast<float>(mSteps > 0 ? mSteps : 1);
  float next;
  // Compares the low 16 bits alone, so anything in the upper half of the code doesn't stop a key
  // from being recognised.
  switch (key->code & 0xFFFF) {
    case WKA::KeyCode::kPageUp: next = v + 10 * step; break;
    case WKA::KeyCode::kPageDown: next = v - 10 * step; break;
    case WKA::KeyCode::kUp: next = v + step; break;
    case WKA::KeyCode::kDown: next = v - step; break;
    case WKA::KeyCode::kHome: next = mMaximum; break;
    case WKA::KeyCode::kEnd: next = mMinimum; break;
    // The reset key follows the reset mode: zero if it lies inside the range, no change when
    // resets are off, otherwise the default value.
    case WKA::KeyCode::kNum0 + 5:
      if (mResetMode == kResetToZero)
        next = mMinimum < 0 && 0 < mMaximum ? 0.0f : v;
      else if (mResetMode == kNoReset)
        next = v;
      else
        next = mDefaultValue;
      break;
    default:
      return base;
  }
  // Page keys can overshoot: 0 to 100 in 20 steps has a step of 5, so Page Up from 95 asks for 145
  // and gets 100. At the end already, next equals v and the key isn't consumed here.
  next = ClampRange(next, mMinimum, mMaximum);
  if (next == v) return base;
  setValue(next);
  notify(id, data);
  return true;
}

// ---- life and records

void SelectorControl::attach(Form* form) {
  // The base attach runs first because acquire reaches the picture manager through mContainer.
  // Fitting comes last, as it needs the resolved picture for its size.
  Control::attach(form);
  acquire();
  resolveBackground(mBackground);
  fitToPicture();
}

void SelectorControl::detach() {
  // The reverse of attach: background and picture are given back while mContainer can still lead
  // to the manager, and the base class lets go after that.
  releaseBackground(mBackground);
  PictureManager* manager = mContainer != nullptr ? mContainer->getPictureManager() : nullptr;
  if (manager != nullptr) mPicture.release(manager);
  Control::detach();
}

// Reads record versions 7 to 12. Versions 10 and up share one layout that grows at marked places;
// 7, 8 and 9 have layouts of their own. After a failure some members may already hold new values,
// so the caller shouldn't go on using the control as if it were unchanged.
bool SelectorControl::read(QB::BinaryStream& stream) {
  if (!Control::read(stream)) return false;
  const uint32_t version = stream.readUInt32();
  if (!StreamGood(stream) || version < 7 || version > 12) return false;
  // Starting values for what older records leave out. The branches for versions 7 and 8 set the
  // drag mode only where it differs from the relative one.
  mVertical = true;
  mDragMode = kRelative;
  mResetMode = kResetToZero;
  if (version >= 10) {
    stream.readUInt32();  // reference version
    const uint32_t picture = stream.readUInt32();
    // Version 10 has no background in the record, so the control keeps the one it had.
    if (version >= 11 && !mBackground.read(stream)) return false;
    mMinimum = stream.readFloat();
    mMaximum = stream.readFloat();
    mSteps = stream.readUInt32();
    mStripMode = Flag8(stream);
    mVertical = Flag8(stream);
    mKeyboardEnabled = Flag8(stream);
    mDisabledFrame = Flag8(stream);
    // Taken without a check. A mode the mouse handlers don't know falls to their default cases and
    // moves nothing.
    mDragMode = stream.readUInt32();
    mSensitivity = stream.readFloat();
    mMargin = stream.readInt32();
    mCentreOffsetX = stream.readInt32();
    mCentreOffsetY = stream.readInt32();
    mWrap = Flag8(stream);
    // Versions 10 and 11 end before these fields: the fine factor and the default value keep what
    // they were, and the reset mode stays at the one set above.
    if (version == 12) {
      mFineFactor = stream.readFloat();
      mDefaultValue = stream.readFloat();
      mResetMode = stream.readUInt32();
    }
    // Checked before the picture is touched, so a record cut short doesn't replace the picture
    // with a wrong id.
    if (!StreamGood(stream)) return false;
    // Resolved at attach.
    PictureManager* manager = mContainer != nullptr ? mContainer->getPictureManager() : nullptr;
    if (picture != mPicture.id() && manager != nullptr) mPicture.release(manager);
    mPicture.setId(picture, nullptr, 0);
  } else {
    uint32_t picture = 0;
    if (version == 7) {
      // This version stores its flags as 32-bit words. It has no minimum or maximum, so the range
      // stays as it was.
      mStripMode = Flag32(stream);
      Skip32(stream, 1);
      const uint32_t stripPicture = stream.readUInt32();
      Skip32(stream, 1);
      const uint32_t stripSteps = stream.readUInt32();
      Skip32(stream, 3);
      mCentreOffsetX = stream.readInt32();
      mCentreOffsetY = stream.readInt32();
      Skip32(stream, 5);
      const bool rotary = Flag32(stream);
      mWrap = Flag32(stream);
      const uint32_t handlePicture = stream.readUInt32();
      Skip32(stream, 1);
      mVertical = Flag32(stream);
      mDisabledFrame = Flag32(stream);
      const uint32_t handleSteps = stream.readUInt32();
      mMargin = stream.readInt32();
      Skip32(stream, 1);
      const uint32_t relative = stream.readUInt32();
      // The record holds settings for both kinds of control, and both are read to keep the stream
      // in step. The mode flag from its start picks the picture and the step count to use.
      if (mStripMode) {
        picture = stripPicture;
        mVertical = true;
        mSteps = stripSteps;
        if (rotary) mDragMode = kRotary;
      } else {
        picture = handlePicture;
        mSteps = handleSteps;
        if (relative == 0) mDragMode = kAbsolute;
      }
    } else {
      mMinimum = stream.readFloat();
      mMaximum = stream.readFloat();
      mSteps = stream.readUInt32();
      picture = stream.readUInt32();
      mStripMode = Flag8(stream);
      Skip32(stream, 1);
      mCentreOffsetX = stream.readInt32();
      mCentreOffsetY = stream.readInt32();
      if (version == 9) {
        const uint32_t code = stream.readUInt32();
        mWrap = Flag8(stream);
        const bool vertical = Flag8(stream);
        mDisabledFrame = Flag8(stream);
        Skip32(stream, 1);
        mMargin = stream.readInt32();
        mSensitivity = stream.readFloat();
        // A stream that ended early must not have its code interpreted, so it is checked before
        // the choice below.
        if (!StreamGood(stream)) return false;
        // The code names the axis of the absolute and relative drags; a rotary knob keeps the byte's.
        switch (code) {
          case 0: mDragMode = kAbsolute; mVertical = true; break;
          case 1: mDragMode = kAbsolute; mVertical = false; break;
          case 2: mDragMode = kRelative; mVertical = true; break;
          case 3: mDragMode = kRelative; mVertical = false; break;
          case 4: mDragMode = kRotary; mVertical = vertical; break;
          // A code outside 0 to 4 rejects the whole record.
          default: return false;
        }
      } else {
        const bool rotary = Flag8(stream);
        mWrap = Flag8(stream);
        mVertical = Flag8(stream);
        mDisabledFrame = Flag8(stream);
        Skip32(stream, 1);
        mMargin = stream.readInt32();
        const bool relative = Flag8(stream);
        if (mStripMode) {
          // Strips take the vertical direction whatever the byte said, as in version 7.
          mVertical = true;
          if (rotary) mDragMode = kRotary;
        } else if (!relative) {
          mDragMode = kAbsolute;
        }
      }
    }
    if (!StreamGood(stream)) return false;
    // Unlike the newer branch, this resolves the picture at once if a manager is at hand;
    // otherwise the id waits for attach.
    setPicture(picture);
  }
  fitToPicture();
  return StreamGood(stream);
}

// Writes the version 12 layout whatever version was read, field by field in the order read
// expects. The current position isn't among these fields.
bool SelectorControl::write(QB::BinaryStream& stream) {
  if (!Control::write(stream)) return false;
  // Adding or moving a field below needs a new number here and a matching branch and upper limit
  // in read.
  stream.writeUInt32(12);
  // Supplies what read takes back as two words, the reference version and the picture id.
  if (!mPicture.writeRecord(stream)) return false;
  if (!mBackground.write(stream)) return false;
  WriteFloat(stream, mMinimum);
  WriteFloat(stream, mMaximum);
  stream.writeUInt32(mSteps);
  // The order in the list is the order in the record: strip, vertical, keyboard, disabled frame,
  // one byte each.
  for (bool flag : {mStripMode, mVertical, mKeyboardEnabled, mDisabledFrame}) stream.writeUInt8(flag ? 1 : 0);
  stream.writeUInt32(mDragMode);
  WriteFloat(stream, mSensitivity);
  // The casts keep the bits of negative numbers, so readInt32 gets the same signed values back.
  stream.writeUInt32(static_cast<uint32_t>(mMargin));
  stream.writeUInt32(static_cast<uint32_t>(mCentreOffsetX));
  stream.writeUInt32(static_cast<uint32_t>(mCentreOffsetY));
  stream.writeUInt8(mWrap ? 1 : 0);
  WriteFloat(stream, mFineFactor);
  WriteFloat(stream, mDefaultValue);
  stream.writeUInt32(mResetMode);
  return StreamGood(stream);
}

}  // namespace VM::PXG
