// Drawing and the record of a caption.
#include "pxg/Caption.h"

#include <algorithm>

namespace VM::PXG {

// Loads and saves a caption and works out where its text goes in a rectangle. The fields are read
// in the order they are written. The text setters return false and touch nothing when the text is
// equal, and mHasText has to be renewed with mText because draw tests the flag.
bool Caption::read(QB::BinaryStream& stream) {
  stream.readUInt32();  // version
  mFont.readRecord(stream);
  mHorizontal = stream.readUInt32();
  mVertical = stream.readUInt32();
  // Read into a local so that a failed read keeps the old text and flag; the font reference and
  // alignments are already replaced by then.
  std::string text;
  if (!ReadString(stream, text)) return false;
  mText = std::move(text);
  mHasText = !mText.empty();
  return StreamGood(stream);
}

bool Caption::write(QB::BinaryStream& stream) {
  stream.writeUInt32(1);
  mFont.writeRecord(stream);
  stream.writeUInt32(mHorizontal);
  stream.writeUInt32(mVertical);
  stream.writeString(mText);
  return StreamGood(stream);
}

bool Caption::setText(const char* text) { return setText(std::string(text != nullptr ? text : "")); }

bool Caption::setText(const std::string& text) {
  if (text == mText) return false;
  mText = text;
  mHasText = !mText.empty();
  return true;
}

bool Caption::setHorizontalAlignment(uint32_t value) {
  if (value == mHorizontal) return false;
  mHorizontal = value;
  return true;
}

bool Caption::setVerticalAlignment(uint32_t value) {
  if (value == mVertical) return false;
  mVertical = value;
  return true;
}

void Caption::draw(WKA::Picture& target, const TRect& rect, const char* text, bool selected) const {
  const Font* font = mFont.resource();
  // A given text is drawn even when the caption has none of its own.
  if ((!mHasText && text == nullptr) || font == nullptr) return;
  const char* shown = text != nullptr ? text : mText.c_str();
  const int64_t width = int64_t(rect.mRight) - rect.mLeft, height = int64_t(rect.mBottom) - rect.mTop;
  int64_t dy = 0, dx = 0;
  if (mVertical == kMiddle) dy = (height - font->height()) / 2;
  else if (mVertical == kBottom) dy = height - font->height();
  const int64_t textWidth = font->textWidth(shown, -1);
  // The offset may be negative: text 5 wide in a box of 3 gives -1 and starts left of the box.
  if (mHorizontal == kCentred) dx = (width - textWidth) / 2;
  else if (mHorizontal == kRight) dx = width - textWidth;
  const auto x = static_cast<int32_t>(std::clamp<int64_t>(rect.mLeft + dx, INT32_MIN, INT32_MAX));
  const auto y = static_cast<int32_t>(std::clamp<int64_t>(rect.mTop + dy, INT32_MIN, INT32_MAX));
  // A reversed rectangle gives a box of 0 rather than a negative size.
  const auto boxWidth = static_cast<int32_t>(std::clamp<int64_t>(width, 0, INT32_MAX));
  const auto boxHeight = static_cast<int32_t>(std::clamp<int64_t>(height, 0, INT32_MAX));
  if (selected) font->drawSelectedText(target, x, y, 0, 0, boxWidth, boxHeight, shown, false);
  else font->drawText(target, x, y, 0, 0, boxWidth, boxHeight, shown, false);
}

}  // namespace VM::PXG
