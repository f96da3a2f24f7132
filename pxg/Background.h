// The fill that forms and controls paint behind their content: nothing, a colour, or a picture
// of the set at its own size or fitted to the area.
#pragma once

#include "pxg/PictureManager.h"

namespace VM::PXG {

class Background {
 public:
  enum FillMode : uint32_t { kNothing = 0, kColour = 1, kPicture = 2, kFittedPicture = 3 };

  Background() = default;
  virtual ~Background() = default;
  // The record: version (1 written, not checked), fill mode, colour, picture reference. True when
  // the stream is still good.
  virtual bool read(QB::BinaryStream& stream);
  virtual bool write(QB::BinaryStream& stream);

  // Paints the fill of `area`, limited to `clip`; `frame` of a multi-frame picture.
  void draw(WKA::Picture& target, const TRect& area, int32_t frame, const TRect& clip) const;
  bool isTransparent() const;
  // Mode 2 takes the frame's size; mode 3 the frame's size in each direction that does not
  // stretch. Other modes, or no picture, leave the rectangle.
  void fitSize(TRect& rect) const;
  // True when the value changed.
  bool setFillMode(uint32_t mode);
  bool setColour(uint32_t colour);
  uint32_t fillMode() const { return mFillMode; }
  uint32_t colour() const { return mColour; }

  // The picture reference, through the picture manager of the holder's set.
  bool resolve(PictureManager* manager, uint32_t flag) { return mPicture.resolve(manager, flag); }
  void release(PictureManager* manager) { mPicture.release(manager); }
  bool setId(uint32_t id, PictureManager* manager, uint32_t flag) { return mPicture.setId(id, manager, flag); }
  void setResource(WKA::Picture* picture, PictureManager* manager) { mPicture.setResource(picture, manager); }
  uint32_t pictureId() const { return mPicture.id(); }
  WKA::Picture* picture() const { return mPicture.resource(); }

 private:
  PictureRef mPicture;
  uint32_t mFillMode = kNothing;
  uint32_t mColour = 0xFFB0B0B0u;
};

}  // namespace VM::PXG
