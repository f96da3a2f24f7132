// The face of a control that shows a fill and a text: a background with a caption inside it,
// kept off the edges by four insets.
#pragma once

#include "pxg/Background.h"
#include "pxg/Caption.h"

namespace VM::PXG {

class ControlLook : public Background, public Caption {
 public:
  ControlLook() = default;
  ~ControlLook() override = default;
  // The record: version (2 written; 1 and 2 read), background, caption, and for version 2 the
  // insets left, right, top, bottom. Another version reads nothing further. True when the
  // stream is still good.
  bool read(QB::BinaryStream& stream) override;
  bool write(QB::BinaryStream& stream) override;

  // Resolves the background's picture and the caption's font; false when the font's resolve is,
  // else the picture's result.
  bool resolve(PictureManager* pictures, FontManager* fonts, uint32_t flag);
  void release(PictureManager* pictures, FontManager* fonts);
  // The background over area (limited to clip), then the caption in the inner rectangle.
  void draw(WKA::Picture& target, const TRect& area, int32_t frame, const TRect& clip, const char* text,
            bool selected) const;
  // The area less the insets; false when its width or height is below 0.
  bool captionRect(const TRect& area, TRect& inner) const;
  // The font's height (8 without a font) and the top and bottom insets.
  int32_t preferredHeight() const;

  int32_t getLeftInset() const { return mLeftInset; }
  int32_t getRightInset() const { return mRightInset; }
  int32_t topInset() const { return mTopInset; }
  int32_t bottomInset() const { return mBottomInset; }
  void setLeftInset(int32_t v) { mLeftInset = v; }
  void setRightInset(int32_t v) { mRightInset = v; }
  void setTopInset(int32_t v) { mTopInset = v; }
  void setBottomInset(int32_t v) { mBottomInset = v; }

 private:
  int32_t mLeftInset = 1;
  int32_t mRightInset = 1;
  int32_t mTopInset = 1;
  int32_t mBottomInset = 1;
};

}  // namespace VM::PXG
