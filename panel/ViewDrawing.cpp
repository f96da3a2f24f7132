/*
 * Formats the value box's text and works out the pixel edges of frames and clipped blits.
 * ValueBoxText turns the range's ends into a character width and that width into a printf format.
 * The frame functions place their lines by one shared formula. Apart from the start-up redraw
 * mask, nothing here keeps state between calls.
 */
#include "panel/ViewDrawing.h"

#include "platform/Picture.h"
#include "pxg/Control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Truncated toward zero; values beyond the 32-bit range (or not a number) are held at its ends.
int64_t Truncated(float v) {
  // std::clamp passes a NaN through, and casting that to an integer is undefined.
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(static_cast<double>(v), -2147483648.0, 2147483647.0));
}

}  // namespace

TStr ValueBoxText(float from, float to, float value, bool small) {
  const int available = small ? 4 : 5;
  const int64_t a = Truncated(from);
  const int64_t b = Truncated(to);
  int width = a < 0 || b < 0 ? 6 : 5;
  int64_t p = 10000;
  // Each pass drops one character of width while neither end needs that digit. For 0..127 the
  // width goes 5, 4, 3 and stops at p = 100, leaving 5 - 3 = 2 decimals.
  while (a > -p) {
    if (p <= b || width < 2) break;
    --width;
    p /= 10;
  }
  const int decimals = available - width;
  if (decimals < 0) return TStr("---");
  char format[8];
  std::snprintf(format, sizeof format, "%%%d.%df", width, decimals);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
  std::string text(buffer);
  text.erase(0, text.find_first_not_of(' '));
  // Without a decimal point the zeros belong to the number: 100 must not become 1.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return TStr(text.c_str());
}

void DrawSelectionFrame(IDrawContext& dc, const TRect& r, const uint32_t& colour) { DrawOutline(dc, r, 0, colour); }

void DrawBevelFrame(IDrawContext& dc, const TRect& r, int d, const uint32_t& light, const uint32_t& dark) {
  const int L = r.mLeft - d - 1, T = r.mTop - d - 1, R = r.mRight + d, B = r.mBottom + d;
  // Neither stroke starts on the corner where the other one ends.
  dc.MoveTo(R - 1, T);
  dc.LineTo(L, T, light);
  dc.LineTo(L, B, light);
  dc.MoveTo(L + 1, B);
  dc.LineTo(R, B, dark);
  dc.LineTo(R, T, dark);
}

void DrawOutline(IDrawContext& dc, const TRect& r, int d, const uint32_t& colour) {
  const int L = r.mLeft - d - 1, T = r.mTop - d - 1, R = r.mRight + d, B = r.mBottom + d;
  dc.MoveTo(L, T);
  dc.LineTo(R, T, colour);
  dc.LineTo(R, B, colour);
  dc.LineTo(L, B, colour);
  dc.LineTo(L, T, colour);
}

bool ClipBlitRect(TRect& out, int32_t x, int32_t y, int32_t w, int32_t h, const VM::WKA::Picture& picture) {
  const int64_t pw = picture.width(), ph = picture.height();
  int64_t left = x, top = y, width = w, height = h;
  // The part left of the picture comes off the width: x = -4 with w = 10 gives left 0, width 6.
  if (left < 0) {
    width += left;
    left = 0;
  }
  if (top < 0) {
    height += top;
    top = 0;
  }
  if (left >= pw || top >= ph) return false;
  width = std::min(width, pw - left);
  height = std::min(height, ph - top);
  if (width <= 0 || height <= 0) return false;
  out = TRect(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + width),
              static_cast<int32_t>(top + height));
  return true;
}

void SharedControlDefaultsInit() { VM::PXG::setAllDirtyMask(0x7FFFFFFFu); }
