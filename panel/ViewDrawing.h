// Drawing shared by the panel views: the value box's text and the frames drawn around views.
#pragma once

#include <cstdint>

#include "base/TStr.h"
#include "panel/DrawContext.h"
#include "platform/TPoint.h"

namespace VM::WKA {
class Picture;
}

// The value box's text for a control whose range runs from `from` to `to`: as many decimals as
// the characters left beside the integer part (5 characters, 4 when small), trailing zeros
// dropped; "---" when the integer part alone needs more.
TStr ValueBoxText(float from, float to, float value, bool small);

// A one-pixel outline just outside r.
void DrawSelectionFrame(IDrawContext& dc, const TRect& r, const uint32_t& colour);
// A raised frame `distance` pixels outside r: top and left in `light`, bottom and right in `dark`.
void DrawBevelFrame(IDrawContext& dc, const TRect& r, int distance, const uint32_t& light, const uint32_t& dark);
// A one-pixel outline `distance` pixels outside r.
void DrawOutline(IDrawContext& dc, const TRect& r, int distance, const uint32_t& colour);

// The part of the w x h rectangle at (x, y) that lies on the picture, as out; false when x or y
// lies beyond the picture or nothing is left.
bool ClipBlitRect(TRect& out, int32_t x, int32_t y, int32_t w, int32_t h, const VM::WKA::Picture& picture);

// Sets the redraw mask every form control takes when it is invalidated without flags to the
// whole-control mask of the panel views; run once at start-up with the shared panel resources.
void SharedControlDefaultsInit();
