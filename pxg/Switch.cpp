// The switch control.
#include "pxg/Switch.h"

#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Streams.h"

namespace VM::PXG {

namespace {
// Values of a mouse record's action field that the switch tells apart.
constexpr int32_t kPress = 1;
constexpr int32_t kRelease = 2;
constexpr int32_t kDoubleClick = 3;
constexpr uint32_t kRepeatTimer = 0;

// Versions 5 and 6 store flags as 32-bit words, versions 7 to 9 as single bytes; in both, a
// non-zero value counts as set.
bool ReadFlag32(QB::BinaryStream& stream) { return stream.readUInt32() != 0; }
bool ReadFlag8(QB::BinaryStream& stream) { return stream.readUInt8() != 0; }
}  // namespace

SwitchControl::SwitchControl() {
  mLook.setFillMode(Background::kColour);
  mLook.setColour(0xFFB0B0B0u);
}

SwitchControl::~SwitchControl() = default;

// Two type names lead to the same factory, so a description may name the control either way.
void SwitchControl::registerClass() {
  RegisterControlClass(&SwitchControl::typeName, &SwitchControl::create);
  RegisterControlType("switch.dll", &SwitchControl::create);
}

// The report is a local passed by address, so a listener that needs it after the call must copy
// it. It carries mValue as it stands now, which is why callers flip the value before reporting.
void SwitchControl::report(int eventId, void* record) {
  if (mSilent) return;
  SwitchReport r{eventId, record, mValue};
  notifyListeners(kEventSwitch, &r, false);
}

bool SwitchControl::onEvent(int id, void* data) {
  // Capture loss ends a press with a null record, which release takes as the sign to report
  // nothing. It returns before the base handler sees the event.
  if (id == kEventCaptureLost) {
    release(0, nullptr);
    return true;
  }
  const bool base = Control::onEvent(id, data);
  switch (id) {
    case kEventTimerTick:
      // Repeating while held: with the delay at 1, the first tick lowers the countdown to 0 and
      // reports nothing, and the second tick and those after it report.
      if (mMode == 2 && mPressed) {
        if (mRepeatCountdown > 0)
          --mRepeatCountdown;
        else
          report(id, data);
      }
      return true;
    case kEventMouseEntered:
      if (mHoverFrames) {
        ++mHoverCount;
        invalidate(0);
      }
      return true;
    case kEventMouseLeft:
      if (mHoverFrames) {
        if (mHoverCount > 0) --mHoverCount;
        invalidate(0);
      }
      return true;
    case kEventMouseButton:
      break;
    // Moves and wheel turns are answered as unhandled whatever the base returned.
    case kEventMouseMove:
    case kEventMouseWheel:
      return false;
    default:
      return base;
  }
  auto* record = static_cast<MouseEventRecord*>(data);
  if (record == nullptr) return false;
  // The press is made on a copy so that the caller's record keeps its double-click action;
  // listeners therefore receive the copy, with action 1. The nested call cannot recurse again,
  // since its action is no longer a double-click.
  if (record->action == kDoubleClick && mDoubleClickAsPress) {
    MouseEventRecord asPress = *record;
    asPress.action = kPress;
    return onEvent(kEventMouseButton, &asPress);
  }
  // Mode 3 passes button events straight on: releases and any button are reported, the value does
  // not flip and no press is held.
  if (mMode == 3) {
    report(id, data);
    return true;
  }
  // Tested before the button filter, so with mLeftButtonOnly set a release of another button still
  // ends a held press.
  if (record->action == kRelease) return release(id, data);
  if (record->action != kPress) return false;
  if (mLeftButtonOnly && record->button != 1) return false;

  mPressed = true;
  // Only mode 0 without a pressed group does without the capture; its press is reported at once
  // and needs nothing from the release.
  const bool wantsCapture = mMode == 1 || mMode == 2 || mMode == 4 || mPressedFrames;
  if (mMode == 2) {
    mRepeatCountdown = mRepeatDelay;
    // A second press while held (another button, a double-click taken as a press) restarts the
    // one repeat timer.
    restartTimer(kRepeatTimer, mRepeatInterval);
  }
  // Any non-zero value flips to 0, so 3 becomes 0. Mode 4 with a pressed group leaves the flip to
  // release, so that the value changes together with its only report.
  if (mToggles && !(mMode == 4 && mPressedFrames)) mValue = mValue == 0 ? 1 : 0;
  // A second press while the capture is held must not raise the count again, because the single
  // release lowers it only once.
  if (wantsCapture && !hasCapture()) {
    if (mPressedFrames) ++mPressCount;
    captureMouse();
  }
  // Taken before listeners run, because afterwards even reading a member could touch a destroyed
  // switch.
  const std::weak_ptr<const char> alive = lifetime();
  if (mMode != 4) report(id, data);
  if (alive.expired()) return true;  // a listener deleted the switch with its form
  // Without the capture, a release outside the control might not arrive and the switch would stay
  // pressed. The press record is passed on, so modes 1 and 4 report this release with the press's
  // own event.
  if (wantsCapture && !hasCapture() && releaseWithoutCapture()) release(id, data);
  if (alive.expired()) return true;
  invalidate(0);
  return true;
}

bool SwitchControl::release(int eventId, void* record) {
  if (!mPressed) return false;
  // Cleared before the capture is given up, so that a nested call from there or from a listener
  // finds no press and returns at the first test.
  mPressed = false;
  releaseMouse();
  if (mPressedFrames) {
    // With a pressed group, modes 1 and 2 flip back here what the press flipped (0, 1, 0), while
    // mode 4 makes its only flip. Mode 0 keeps the value set by the press.
    if (mToggles && mMode != 0) mValue = mValue == 0 ? 1 : 0;
    if (mPressCount > 0) --mPressCount;
  }
  // Mode 2 has reported during the hold, so its release only stops the timer. Modes 1 and 4 report
  // here, unless the capture was lost.
  if (mMode == 2) {
    stopTimer(kRepeatTimer);
  } else if (mMode != 0 && record != nullptr) {
    const std::weak_ptr<const char> alive = lifetime();
    report(eventId, record);
    if (alive.expired()) return true;
  }
  invalidate(0);
  return true;
}

void SwitchControl::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  invalidate(0);
}

void SwitchControl::attach(Form* form) {
  Control::attach(form);
  // The picture has to be resolved before fitToPicture, which takes the size and the frame count
  // from it.
  resolveBackground(mLook);
  resolveCaption(mLook);
  fitToPicture();
}

void SwitchControl::detach() {
  // The managers come from the container, so the look's resources are handed back before the base
  // class detaches.
  PictureManager* pictures = mContainer != nullptr ? mContainer->getPictureManager() : nullptr;
  FontManager* fonts = mContainer != nullptr ? mContainer->getFontManager() : nullptr;
  if (pictures != nullptr) mLook.Background::release(pictures);
  if (fonts != nullptr) mLook.Caption::release(fonts);
  mFramesPerGroup = 1;
  Control::detach();
}

// A picture with a single frame is not a strip: it gives 0, and the same image serves every state.
uint32_t SwitchControl::stripFrames() const {
  const WKA::Picture* picture = mLook.picture();
  if (picture == nullptr || picture->frameCount() < 2) return 0;
  return picture->frameCount();
}

void SwitchControl::recomputeFrames() {
  const uint32_t frames = stripFrames();
  if (frames == 0) {
    mFramesPerGroup = 1;
    return;
  }
  // The disabled frame stands outside the groups. With 13 frames and all three options on, 12
  // usable frames in 3 groups give 4 per group.
  const uint32_t groups = 1 + (mPressedFrames ? 1 : 0) + (mHoverFrames ? 1 : 0);
  const uint32_t usable = frames - (mDisabledFrame ? 1 : 0);
  // A strip with fewer frames than groups still shows its first frame of each group.
  mFramesPerGroup = usable / groups > 0 ? usable / groups : 1;
}

uint32_t SwitchControl::shownFrame() const {
  const uint32_t frames = stripFrames();
  if (frames == 0) return 0;
  const uint32_t n = mFramesPerGroup > 0 ? mFramesPerGroup : 1;
  uint32_t frame;
  // Disabled wins over pressed, pressed over hover. With 4 frames per group and value 1, normal
  // shows 1, pressed 5, hover 9 and disabled 12. A value past the group stays on the group's last
  // frame: 9 shows 3, or 7 when pressed.
  if (!mEnabled && mDisabledFrame)
    frame = frames - 1;
  else if (mPressCount > 0 && mPressedFrames)
    frame = std::min(mValue + n, 2 * n - 1);
  else if (mHoverCount > 0 && mHoverFrames)
    frame = mPressedFrames ? std::min(mValue + 2 * n, 3 * n - 1) : std::min(mValue + n, 2 * n - 1);
  else
    frame = std::min(mValue, n - 1);
  // Needed for strips shorter than their groups: with 2 frames and 3 groups, hover asks for frame
  // 2 and gets 1.
  return std::min(frame, frames - 1);
}

void SwitchControl::draw(WKA::Picture& picture) {
  const int32_t frame = static_cast<int32_t>(shownFrame());
  if (mPressCount == 0) {
    mLook.draw(picture, mRect, frame, mRect, mLook.text().c_str(), false);
    return;
  }
  // Opposite insets change by opposite amounts, so the caption area moves without changing size:
  // left and right of 4 and 4 become 5 and 3. The look's own setters are used because the switch's
  // would refit and invalidate during painting. The old insets must be restored, or each draw
  // would shift further and write would save them.
  const int32_t l = mLook.getLeftInset(), r = mLook.getRightInset(), t = mLook.topInset(), b = mLook.bottomInset();
  mLook.setLeftInset(l + mPressedOffsetX);
  mLook.setTopInset(t + mPressedOffsetY);
  mLook.setRightInset(r - mPressedOffsetX);
  mLook.setBottomInset(b - mPressedOffsetY);
  mLook.draw(picture, mRect, frame, mRect, mLook.text().c_str(), false);
  mLook.setLeftInset(l);
  mLook.setTopInset(t);
  mLook.setRightInset(r);
  mLook.setBottomInset(b);
}

// The options as versions 8 and 9 store them: five flag bytes, the mode, the repeat interval and
// delay, and the double-click flag.
void SwitchControl::readOptions(QB::BinaryStream& stream) {
    mToggles = ReadFlag8(stream);
    mHoverFrames = ReadFlag8(stream);
    mPressedFrames = ReadFlag8(stream);
    mDisabledFrame = ReadFlag8(stream);
    mLeftButtonOnly = ReadFlag8(stream);
    mMode = static_cast<int32_t>(stream.readUInt32());
    mRepeatInterval = stream.readUInt32();
    mRepeatDelay = stream.readUInt32();
    mDoubleClickAsPress = ReadFlag8(stream);
}

bool SwitchControl::read(QB::BinaryStream& stream) {
  if (!Control::read(stream)) return false;
  const uint32_t version = stream.readUInt32();
  if (version == 9) {
    if (!mLook.read(stream)) return false;
    mValue = stream.readUInt32();
    readOptions(stream);
    recomputeFrames();
    return StreamGood(stream);
  }
  // Versions 5 to 8 hold a picture id in place of a whole look. Fields without a use here are
  // still read, to keep the later ones aligned.
  if (version < 5 || version > 8) return false;
  if (version == 5) stream.readUInt32();
  mValue = stream.readUInt32();
  const uint32_t picture = stream.readUInt32();
  if (version == 8) {
    readOptions(stream);
  } else if (version == 7) {
    for (int i = 0; i < 3; ++i) stream.readUInt32();
    stream.readUInt8();
    mToggles = ReadFlag8(stream);
    mHoverFrames = ReadFlag8(stream);
    mPressedFrames = ReadFlag8(stream);
    mDisabledFrame = ReadFlag8(stream);
    stream.readUInt8();
    mLeftButtonOnly = ReadFlag8(stream);
    mMode = static_cast<int32_t>(stream.readUInt32());
    mRepeatInterval = stream.readUInt32();
    mRepeatDelay = stream.readUInt32();
    mDoubleClickAsPress = ReadFlag8(stream);
  } else {
    // These versions end without a double-click flag, so mDoubleClickAsPress keeps its value.
    for (int i = 0; i < 4; ++i) stream.readUInt32();
    mToggles = ReadFlag32(stream);
    mHoverFrames = ReadFlag32(stream);
    mPressedFrames = ReadFlag32(stream);
    mDisabledFrame = ReadFlag32(stream);
    stream.readUInt32();
    mLeftButtonOnly = ReadFlag32(stream);
    mMode = static_cast<int32_t>(stream.readUInt32());
    mRepeatInterval = stream.readUInt32();
    mRepeatDelay = stream.readUInt32();
  }
  // A cut record fails before the look is touched, though the value and options have already been
  // overwritten.
  if (!StreamGood(stream)) return false;
  mLook.setFillMode(Background::kPicture);
  setPicture(picture);
  // setPicture returns early when the id is unchanged, so the frames are recomputed here for the
  // new flags.
  recomputeFrames();
  return true;
}

bool SwitchControl::write(QB::BinaryStream& stream) {
  if (!Control::write(stream)) return false;
  // Saving converts older records to version 9. The flags below must keep the order in which
  // readOptions takes them.
  stream.writeUInt32(9);
  if (!mLook.write(stream)) return false;
  stream.writeUInt32(mValue);
  for (bool flag : {mToggles, mHoverFrames, mPressedFrames, mDisabledFrame, mLeftButtonOnly})
    stream.writeUInt8(flag ? 1 : 0);
  stream.writeUInt32(static_cast<uint32_t>(mMode));
  stream.writeUInt32(mRepeatInterval);
  stream.writeUInt32(mRepeatDelay);
  stream.writeUInt8(mDoubleClickAsPress ? 1 : 0);
  return StreamGood(stream);
}

// The value is not limited to the strip here; shownFrame does that when drawing.
void SwitchControl::setValue(uint32_t value) {
  if (value == mValue) return;
  mValue = value;
  invalidate(0);
}

void SwitchControl::changed() {
  fitToPicture();
  invalidate(0);
}

void SwitchControl::setText(const char* text) {
  if (mLook.setText(text)) changed();
}
void SwitchControl::setTextString(const std::string& text) {
  if (mLook.setText(text)) changed();
}
void SwitchControl::setFont(uint32_t fontId) {
  if (fontId == mLook.fontId()) return;
  setCaptionFont(mLook, fontId);
  changed();
}
void SwitchControl::setTextHAlign(uint32_t alignment) {
  if (mLook.setHorizontalAlignment(alignment)) changed();
}
void SwitchControl::setTextVAlign(uint32_t alignment) {
  if (mLook.setVerticalAlignment(alignment)) changed();
}
void SwitchControl::setFillMode(uint32_t mode) {
  if (mLook.setFillMode(mode)) changed();
}
void SwitchControl::setPicture(uint32_t pictureId) {
  // The same id is tried again while its picture is missing, for instance when it was set before
  // the picture could be loaded.
  if (pictureId == mLook.pictureId() && (pictureId == 0 || mLook.picture() != nullptr)) return;
  setBackgroundPicture(mLook, pictureId);
  changed();
}
void SwitchControl::setColour(uint32_t colour) {
  if (mLook.setColour(colour)) changed();
}
void SwitchControl::setBackgroundResource(WKA::Picture* picture, PictureManager* manager) {
  mLook.Background::setResource(picture, manager);
  changed();
}
void SwitchControl::setLeftInset(int32_t value) {
  mLook.setLeftInset(value);
  changed();
}
void SwitchControl::setRightInset(int32_t value) {
  mLook.setRightInset(value);
  changed();
}
void SwitchControl::setTopInset(int32_t value) {
  mLook.setTopInset(value);
  changed();
}
void SwitchControl::setBottomInset(int32_t value) {
  mLook.setBottomInset(value);
  changed();
}

void SwitchControl::setPressedFrames(bool on) {
  mPressedFrames = on;
  // The flag changes the number of groups: a plain 12-frame strip goes from 12 frames per group to
  // 6.
  recomputeFrames();
}

// Shares the count with real presses, so a look switched on here outlasts a click until it is
// switched off. Neither the value nor the held press changes.
void SwitchControl::setPressedLook(bool on) {
  if (on)
    ++mPressCount;
  else if (mPressCount > 0)
    --mPressCount;
  invalidate(0);
}

void SwitchControl::fitToPicture() {
  if (mLook.picture() != nullptr) {
    TRect r = mRect;
    mLook.fitSize(r);
    setRect(r);
  }
  // Also runs without a picture, which puts the frames per group back to 1.
  recomputeFrames();
}

}  // namespace VM::PXG
