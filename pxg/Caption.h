// The text that a label, a switch or a value field shows: a font of the set, two alignments and
// the text.
#pragma once

#include <string>

#include "pxg/Font.h"

namespace VM::PXG {

class Caption {
 public:
  enum Horizontal : uint32_t { kLeft = 0, kCentred = 1, kRight = 2 };
  enum Vertical : uint32_t { kTop = 0, kMiddle = 1, kBottom = 2 };

  Caption() = default;
  virtual ~Caption() = default;
  // The record: version (not checked), font reference, horizontal and vertical alignment, text.
  // True when the stream is still good; a text length of 0xFFFFFFFF answers false.
  virtual bool read(QB::BinaryStream& stream);
  virtual bool write(QB::BinaryStream& stream);

  // True when the text changed.
  bool setText(const char* text);
  bool setText(const std::string& text);
  bool setHorizontalAlignment(uint32_t value);
  bool setVerticalAlignment(uint32_t value);
  // Draws `text` (the caption's own when null) aligned in rect with the resolved font.
  void draw(WKA::Picture& target, const TRect& rect, const char* text, bool selected) const;

  const std::string& text() const { return mText; }
  bool hasText() const { return mHasText; }
  uint32_t horizontalAlignment() const { return mHorizontal; }
  uint32_t verticalAlignment() const { return mVertical; }

  // The font reference, through the font manager of the holder's set.
  bool resolve(FontManager* manager, uint32_t flag) { return mFont.resolve(manager, flag); }
  void release(FontManager* manager) { mFont.release(manager); }
  bool setId(uint32_t id, FontManager* manager, uint32_t flag) { return mFont.setId(id, manager, flag); }
  void setResource(Font* font, FontManager* manager) { mFont.setResource(font, manager); }
  uint32_t fontId() const { return mFont.id(); }
  Font* font() const { return mFont.resource(); }

 private:
  FontRef mFont;
  uint32_t mHorizontal = kLeft;
  uint32_t mVertical = kTop;
  std::string mText;
  bool mHasText = false;
};

}  // namespace VM::PXG
