// Painting, fitting and the record of a background.
#include "pxg/Background.h"

namespace VM::PXG {

// Paints a colour, a picture or nothing into the clipped part of an area, and tells callers
// whether what lies beneath can show through and what size the picture asks for. The fill mode is
// taken from the stream or the setter without a range check, so drawing and the transparency test
// treat an unknown mode as an empty, transparent fill. The picture may be null, in which case the
// picture modes paint nothing and fitting leaves the rectangle alone.
bool Background::read(QB::BinaryStream& stream) {
  stream.readUInt32();  // version
  mFillMode = stream.readUInt32();
  mColour = stream.readUInt32();
  mPicture.readRecord(stream);
  return StreamGood(stream);
}

bool Background::write(QB::BinaryStream& stream) {
  stream.writeUInt32(1);
  stream.writeUInt32(mFillMode);
  stream.writeUInt32(mColour);
  mPicture.writeRecord(stream);
  return StreamGood(stream);
}

void Background::draw(WKA::Picture& target, const TRect& area, int32_t frame, const TRect& clip) const {
  const WKA::Picture* source = mPicture.resource();
  switch (mFillMode) {
    case kColour:
      target.fillRect(clip.mLeft, clip.mTop, clip.Width(), clip.Height(), mColour);
      break;
    case kPicture:
      if (source == nullptr) break;
      if (clip == area) {
        target.drawFrame(area.mLeft, area.mTop, *source, frame);
      } else {
        // The part of the frame under the clip, where an unclipped draw would put it.
        const TRect part(clip.mLeft - area.mLeft, clip.mTop - area.mTop, clip.mRight - area.mLeft,
                         clip.mBottom - area.mTop);
        // With area (1, 1, 5, 5) and clip (2, 1, 5, 5) the part is (1, 0, 4, 4): column 1 of the
        // frame lands at x 2.
        target.drawFrame(clip.mLeft, clip.mTop, *source, frame, &part);
      }
      break;
    case kFittedPicture:
      if (source != nullptr) target.drawPicture(area, *source, frame, &clip);
      break;
    default:
      break;
  }
}

bool Background::isTransparent() const {
  switch (mFillMode) {
    case kNothing:
      return true;
    case kColour:
      // The top byte is the alpha: 0xFE000000 already counts as transparent, 0xFF000000 does not.
      return (mColour >> 24) != 0xFF;
    case kPicture:
    case kFittedPicture:
      return mPicture.resource() == nullptr || mPicture.resource()->transparent();
    default:
      return true;
  }
}

void Background::fitSize(TRect& rect) const {
  const WKA::Picture* source = mPicture.resource();
  if (source == nullptr) return;
  if (mFillMode == kPicture) {
    rect.mRight = rect.mLeft + source->getFrameWidth();
    rect.mBottom = rect.mTop + source->getFrameHeight();
  } else if (mFillMode == kFittedPicture) {
    // Bit 2 set keeps the caller's width, bit 1 set keeps the caller's height.
    if ((source->borderFlags() & 2u) == 0) rect.mRight = rect.mLeft + source->getFrameWidth();
    if ((source->borderFlags() & 1u) == 0) rect.mBottom = rect.mTop + source->getFrameHeight();
  }
}

bool Background::setFillMode(uint32_t mode) {
  if (mode == mFillMode) return false;
  mFillMode = mode;
  return true;
}

bool Background::setColour(uint32_t colour) {
  if (colour == mColour) return false;
  mColour = colour;
  return true;
}

}  // namespace VM::PXG
