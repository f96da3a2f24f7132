// Measuring and drawing a line of text being edited in place, shared by the text field and the
// value field: widths and caret gaps with or without a resolved font, and one line drawn with
// its selected part.
#pragma once

#include <cstdint>

#include "pxg/Font.h"

namespace VM::PXG {

// Without a resolved font a character counts this many pixels.
constexpr int32_t kPlainCharWidth = 8;

// The width of the first n characters of text (-1: all of them).
int32_t EditedTextWidth(const Font* font, const char* text, int32_t n);
// The gap between characters of text nearest to x (0 at or left of the text's start).
int32_t EditedCharIndexAt(const Font* font, const char* text, int32_t x);
// Draws text at (x, y) in a box of width x height. The characters from..to (indexes into text,
// either end may lie outside it) are selected: a font with selected glyphs draws them with those,
// any other fills their range with its selection colour under the text. The selected range ends
// at selectionRight at most; the text after it ends at boxRight.
void DrawEditedLine(WKA::Picture& picture, const Font& font, int32_t x, int32_t y, int32_t width, int32_t height,
                    const char* text, int32_t from, int32_t to, int32_t selectionRight, int32_t boxRight);

}  // namespace VM::PXG
