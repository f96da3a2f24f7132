// Drawing, sizing and the record of a control look.
#include "pxg/ControlLook.h"

namespace VM::PXG {

// Stores and draws a control's face as one unit by running each operation on the background half
// first and the caption half second. A loaded look must be resolved before its picture and font
// can be used, and released with the same managers. The four insets belong to neither half; they
// only shape the caption's rectangle and the preferred height.
bool ControlLook::read(QB::BinaryStream& stream) {
  const uint32_t version = stream.readUInt32();
  if (version != 1 && version != 2) return StreamGood(stream);
  if (!Background::read(stream) || !Caption::read(stream)) return false;
  if (version == 2) {
    mLeftInset = stream.readInt32();
    mRightInset = stream.readInt32();
    mTopInset = stream.readInt32();
    mBottomInset = stream.readInt32();
  }
  return StreamGood(stream);
}

bool ControlLook::write(QB::BinaryStream& stream) {
  stream.writeUInt32(2);
  Background::write(stream);
  Caption::write(stream);
  // A negative inset keeps its bits through the cast: -1 is written as 0xFFFFFFFF.
  stream.writeUInt32(static_cast<uint32_t>(mLeftInset));
  stream.writeUInt32(static_cast<uint32_t>(mRightInset));
  stream.writeUInt32(static_cast<uint32_t>(mTopInset));
  stream.writeUInt32(static_cast<uint32_t>(mBottomInset));
  return StreamGood(stream);
}

bool ControlLook::resolve(PictureManager* pictures, FontManager* fonts, uint32_t flag) {
  const bool picture = Background::resolve(pictures, flag);
  const bool font = Caption::resolve(fonts, flag);
  // Both halves have already run by now, so a missing font does not keep the picture from being
  // resolved.
  return font ? picture : false;
}

void ControlLook::release(PictureManager* pictures, FontManager* fonts) {
  Background::release(pictures);
  Caption::release(fonts);
}

bool ControlLook::captionRect(const TRect& area, TRect& inner) const {
  inner = TRect(area.mLeft + mLeftInset, area.mTop + mTopInset, area.mRight - mRightInset, area.mBottom - mBottomInset);
  // The edges are subtracted in 64 bits so that far-apart values cannot overflow. A size of
  // exactly 0 still passes.
  return int64_t(inner.mRight) - inner.mLeft >= 0 && int64_t(inner.mBottom) - inner.mTop >= 0;
}

void ControlLook::draw(WKA::Picture& target, const TRect& area, int32_t frame, const TRect& clip, const char* text,
                       bool selected) const {
  Background::draw(target, area, frame, clip);
  TRect inner;
  if (!captionRect(area, inner)) return;
  Caption::draw(target, inner, text, selected);
}

int32_t ControlLook::preferredHeight() const {
  const Font* f = font();
  return (f != nullptr ? f->height() : 8) + mTopInset + mBottomInset;
}

}  // namespace VM::PXG
