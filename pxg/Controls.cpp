// Generic, label and level monitor controls.
#include "pxg/Controls.h"

#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Streams.h"

namespace VM::PXG {

// Registers three control types by name and implements the label and the level monitor. Both take
// their pictures from the form's managers on attach, adjust their rectangle to what they show, and
// give the resources back before the base class detaches. The label passes its work to a
// ControlLook and refits after a change. The monitor turns value and range into a frame index and
// redraws only when that index moves.
void GenericControl::registerClass() { RegisterControlClass(&GenericControl::typeName, &GenericControl::create); }

// ---- label

LabelControl::LabelControl() {
  mLook.setFillMode(Background::kColour);
  mLook.setColour(0xFFB0B0B0u);
  mLayer = 0;
}

void LabelControl::registerClass() { RegisterControlClass(&LabelControl::typeName, &LabelControl::create); }

void LabelControl::attach(Form* form) {
  Control::attach(form);
  resolveLook(mLook);
  // Fitting comes after resolving so that it can work with the resolved look.
  fitToLook();
}

void LabelControl::detach() {
  releaseLook(mLook);
  Control::detach();
}

void LabelControl::draw(WKA::Picture& picture) {
  mLook.draw(picture, mRect, 0, mRect, mLook.text().c_str(), false);
}

bool LabelControl::read(QB::BinaryStream& stream) {
  if (!Control::read(stream)) return false;
  // The value is read only to move the stream on to the look record, which carries a version of
  // its own.
  stream.readUInt32();  // label record version
  return mLook.read(stream) && StreamGood(stream);
}

bool LabelControl::write(QB::BinaryStream& stream) {
  if (!Control::write(stream)) return false;
  stream.writeUInt32(1);
  return mLook.write(stream);
}

void LabelControl::changed() {
  // The rectangle is fitted first, so the invalidation is made with the new size in place.
  fitToLook();
  invalidate(0);
}

void LabelControl::setText(const char* text) {
  if (mLook.setText(text)) changed();
}
void LabelControl::setTextString(const std::string& text) {
  if (mLook.setText(text)) changed();
}
void LabelControl::setFont(uint32_t fontId) {
  // An unchanged id returns early and spares the font change, the refit and the redraw.
  if (fontId == mLook.fontId()) return;
  setCaptionFont(mLook, fontId);
  changed();
}
void LabelControl::setFillMode(uint32_t mode) {
  if (mLook.setFillMode(mode)) changed();
}
void LabelControl::setColour(uint32_t colour) {
  if (mLook.setColour(colour)) changed();
}
void LabelControl::setBackgroundResource(WKA::Picture* picture, PictureManager* manager) {
  mLook.Background::setResource(picture, manager);
  changed();
}
void LabelControl::setLeftInset(int32_t value) {
  mLook.setLeftInset(value);
  changed();
}
void LabelControl::setRightInset(int32_t value) {
  mLook.setRightInset(value);
  changed();
}
void LabelControl::setTopInset(int32_t value) {
  mLook.setTopInset(value);
  changed();
}
void LabelControl::setBottomInset(int32_t value) {
  mLook.setBottomInset(value);
  changed();
}

void LabelControl::fitToLook() {
  // fitSize adjusts the rectangle it is given, so it gets a copy, and the result goes through
  // setRect.
  TRect r = mRect;
  mLook.fitSize(r);
  setRect(r);
}

// ---- level monitor

void LevelMonitorControl::registerClass() {
  RegisterControlClass(&LevelMonitorControl::typeName, &LevelMonitorControl::create);
  // The same creator is registered under a second name, so controls asked for by either name are
  // the same class.
  RegisterControlType("levelMonitor.dll", &LevelMonitorControl::create);
}

bool LevelMonitorControl::isTransparent() const {
  const WKA::Picture* picture = mPicture.resource();
  return picture == nullptr || picture->transparent();
}

void LevelMonitorControl::attach(Form* form) {
  Control::attach(form);
  PictureManager* manager = form != nullptr ? form->getPictureManager() : nullptr;
  // A picture that is already resolved is kept. A null form gives a null manager, so form is not
  // dereferenced here.
  if (manager != nullptr && mPicture.id() != 0 && mPicture.resource() == nullptr)
    mPicture.resolve(manager, form->resourceFlag());
  const WKA::Picture* picture = mPicture.resource();
  if (picture != nullptr) {
    const uint32_t frames = picture->frameCount() > 1 ? picture->frameCount() : 1;
    // Level frames come first in the strip and overlay frames last: 12 frames with 2 overlays
    // leave 10 levels, 0 to 9. With 3 frames and 5 overlays no level is left, and the overlay
    // count is then cut to 3.
    mLevelFrames = frames > mOverlayFrames ? frames - mOverlayFrames : 0;
    if (mOverlayFrames > frames) mOverlayFrames = frames;
  } else {
    mLevelFrames = 0;
    mOverlayFrames = 0;
  }
  recomputeFrame();
  if (picture != nullptr) {
    const int32_t w = picture->getFrameWidth();
    const int32_t h = picture->getFrameHeight();
    // The top left corner stays put while the size becomes that of one frame.
    if (mRect.Width() != w || mRect.Height() != h) setRect(TRect(mRect.mLeft, mRect.mTop, mRect.mLeft + w, mRect.mTop + h));
  }
}

void LevelMonitorControl::detach() {
  // The manager is reached through mContainer, so it is fetched before the base class detaches.
  PictureManager* manager = mContainer != nullptr ? mContainer->getPictureManager() : nullptr;
  if (manager != nullptr) mPicture.release(manager);
  Control::detach();
}

void LevelMonitorControl::draw(WKA::Picture& picture) {
  const WKA::Picture* source = mPicture.resource();
  if (source == nullptr) return;
  if (mLevelFrames > 0) picture.drawFrame(mRect.mLeft, mRect.mTop, *source, static_cast<int32_t>(mShownFrame));
  // The first overlay frame follows the last level frame, so its index equals mLevelFrames. It is
  // drawn second to lie on top.
  if (mOverlayFrames > 0) picture.drawFrame(mRect.mLeft, mRect.mTop, *source, static_cast<int32_t>(mLevelFrames));
}

bool LevelMonitorControl::read(QB::BinaryStream& stream) {
  if (!Control::read(stream)) return false;
  const uint32_t version = stream.readUInt32();
  if (version == 3) {
    mPicture.readRecord(stream);
    mRange = stream.readUInt32();
    mOverlayFrames = stream.readUInt32();
  } else if (version == 2) {
    // Version 2 holds values with no counterpart here; they are read and dropped to keep the later
    // fields in step. Its overlay count also comes before the range, the reverse of version 3.
    stream.readUInt32();
    const uint32_t id = stream.readUInt32();
    // Checked before setPicture, so that an id from a failed read does not replace the current
    // picture.
    if (!StreamGood(stream)) return false;
    setPicture(id);
    for (int i = 0; i < 3; ++i) stream.readUInt32();
    mOverlayFrames = stream.readUInt32();
    mRange = stream.readUInt32();
    stream.readUInt32();
  } else {
    return false;
  }
  recomputeFrame();
  return StreamGood(stream);
}

bool LevelMonitorControl::write(QB::BinaryStream& stream) {
  if (!Control::write(stream)) return false;
  stream.writeUInt32(3);
  mPicture.writeRecord(stream);
  stream.writeUInt32(mRange);
  stream.writeUInt32(mOverlayFrames);
  return StreamGood(stream);
}

bool LevelMonitorControl::recomputeFrame() {
  // Frame 0 stands when there are no level frames or the range is 0, which also avoids a division
  // by zero.
  uint32_t frame = 0;
  if (mLevelFrames > 0 && mRange > 0) {
    // The product exceeds 32 bits for large values.
    const uint64_t level = static_cast<uint64_t>(mLevelFrames) * mValue / mRange;
    // With 10 level frames and range 255, value 128 gives 1280 / 255 = 5. Value 255 gives 10, one
    // past the end, and is held at 9.
    frame = level >= mLevelFrames ? mLevelFrames - 1 : static_cast<uint32_t>(level);
  }
  const bool changed = frame != mShownFrame;
  mShownFrame = frame;
  return changed;
}

void LevelMonitorControl::setValue(uint32_t value) {
  if (value == mValue) return;
  mValue = value;
  // The value is kept even when the frame stays: with 10 frames and range 255, going from 0 to 25
  // redraws nothing, and 26 moves to frame 1.
  if (recomputeFrame()) invalidate(0);
}

void LevelMonitorControl::setRange(uint32_t range) {
  if (range == mRange) return;
  mRange = range;
  if (recomputeFrame()) invalidate(0);
}

void LevelMonitorControl::setPicture(uint32_t id) {
  PictureManager* manager = mContainer != nullptr ? mContainer->getPictureManager() : nullptr;
  if (id == mPicture.id()) return;
  // The old picture has to be released while the reference still names it, before setId replaces
  // the id.
  if (manager != nullptr) mPicture.release(manager);
  mPicture.setId(id, nullptr, 0);
  // Without a container only the id is stored, and attach resolves it later.
  if (mPicture.resource() == nullptr && manager != nullptr && id != 0) {
    mPicture.resolve(manager, mContainer->resourceFlag());
    invalidate(0);
  }
}

}  // namespace VM::PXG
