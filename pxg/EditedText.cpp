// Measuring and drawing edited text.
#include "pxg/EditedText.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Picture.h"

namespace VM::PXG {

// Measures an edited line, finds the caret gap under a pixel, and draws the line with its
// selection. Both measuring functions hand over to the font when there is one and otherwise count
// fixed-width characters; drawing needs a font. All positions are byte indexes into a
// null-terminated text.
int32_t EditedTextWidth(const Font* font, const char* text, int32_t n) {
  if (text == nullptr || n == 0) return 0;
  if (font != nullptr) return font->textWidth(text, n);
  const auto length = static_cast<int64_t>(std::strlen(text));
  const int64_t count = n < 0 ? length : std::min<int64_t>(n, length);
  return static_cast<int32_t>(std::min<int64_t>(count * kPlainCharWidth, 0x7FFFFFFF));
}

int32_t EditedCharIndexAt(const Font* font, const char* text, int32_t x) {
  if (text == nullptr || x <= 0) return 0;
  if (font != nullptr) return font->charIndexAt(text, x);
  const auto length = static_cast<int64_t>(std::strlen(text));
  // Adding half a character rounds to the nearest gap: with 8 pixels, x = 11 gives 1 and x = 12
  // gives 2. Past the end the text's length is returned.
  return static_cast<int32_t>(std::min<int64_t>((int64_t(x) + kPlainCharWidth / 2) / kPlainCharWidth, length));
}

void DrawEditedLine(WKA::Picture& picture, const Font& font, int32_t x, int32_t y, int32_t width, int32_t height,
                    const char* text, int32_t from, int32_t to, int32_t selectionRight, int32_t boxRight) {
  const auto length = static_cast<int32_t>(std::strlen(text));
  from = std::clamp(from, 0, length);
  to = std::clamp(to, 0, length);
  // An empty or reversed range counts as no selection.
  if (from >= to) {
    font.drawText(picture, x, y, 0, 0, width, height, text, false);
    return;
  }
  const int32_t sx = x + font.textWidth(text, from);
  const int32_t ex = x + font.textWidth(text, to);
  const int32_t sw = std::min(ex, selectionRight) - sx;
  if (font.selectedGlyphs() != nullptr) {
    const std::string before(text, static_cast<size_t>(from));
    const std::string selected(text + from, static_cast<size_t>(to - from));
    font.drawText(picture, x, y, 0, 0, sx - x, height, before.c_str(), false);
    font.drawSelectedText(picture, sx, y, 0, 0, sw, height, selected.c_str(), false);
    // The rest starts where the selected part was cut off, and is skipped when that leaves no room
    // before boxRight.
    if (sx + sw < boxRight) font.drawText(picture, sx + sw, y, 0, 0, boxRight - (sx + sw), height, text + to, false);
  } else {
    // The fill goes first because the whole line is then drawn over it in one call.
    picture.fillRect(sx, y, sw, height, font.selectionColour());
    font.drawText(picture, x, y, 0, 0, width, height, text, false);
  }
}

}  // namespace VM::PXG
