// The drawing context over a picture of the window framework.
#include "panel/DrawContext.h"

#include <algorithm>

// The header's extern declarations give these constants external linkage, which a const at
// namespace scope lacks by default. Each has one address in the whole program, and HasBackground
// relies on that for SharedBlackColor.
const uint32_t SharedBlackColor = 0xFF000000u;
const uint32_t SharedTickColor = 0xFF000000u;
const uint32_t SharedGreyColor = 0xFFC0C0C0u;

namespace {

// Any alpha passed in is replaced: 0x00FF0000 becomes 0xFFFF0000.
uint32_t Opaque(uint32_t c) { return 0xFF000000u | (c & 0x00FFFFFFu); }
// Tests the four edges, not emptiness: (5, 0, 5, 10) is empty too, but keeps its width of 0
// instead of being sized to the text.
bool AllZero(const TRect& r) { return r.mLeft == 0 && r.mTop == 0 && r.mRight == 0 && r.mBottom == 0; }
// Null passes this test as well, so callers check for it separately before they dereference.
bool HasBackground(const uint32_t* background) { return background != &SharedBlackColor; }

int TextWidth(const VM::PXG::FontRef& font, const TStr& text) { return PanelTextWidth(font, text); }
int FontHeight(const VM::PXG::FontRef& font) { return PanelFontHeight(font); }

// The text in a box of w x h: the font cuts its glyphs at the box's right and bottom edges, so
// a box lower than the font shows the glyphs' top rows and a narrower one the left part of the
// glyph it ends in.
void Draw(VM::WKA::Picture& target, const VM::PXG::FontRef& font, int x, int y, int w, int h, const TStr& text) {
  const VM::PXG::Font* f = font.resource();
  // Callers may pass computed sizes unchecked; DrawTextRight can arrive here with a width of 0 or
  // less.
  if (f == nullptr || w <= 0 || h <= 0) return;
  f->drawText(target, x, y, 0, 0, w, h, text.CStr(), false);
}

}  // namespace

int PanelTextWidth(const VM::PXG::FontRef& font, const TStr& text) {
  return font.resource() != nullptr ? font.resource()->textWidth(text.CStr(), -1) : 0;
}

int PanelFontHeight(const VM::PXG::FontRef& font) { return font.resource() != nullptr ? font.resource()->height() : 0; }

void NarrowPictureClip(VM::WKA::Picture& picture, const TRect& r) {
  if (!picture.clipOn()) {
    picture.setClipRect(r);
    return;
  }
  const TRect& c = picture.clipRect();
  // Separate rectangles would give crossed edges below: columns 0..10 and 20..30 yield left 20,
  // right 10. The clip stays on with an empty rectangle, since turning it off would let everything
  // through.
  if (r.IsEmpty() || c.IsEmpty() || !r.Intersects(c)) {
    picture.setClipRect(TRect(0, 0, 0, 0));
    return;
  }
  // The overlap takes the inner edge on each side: (0, 0, 50, 10) within (20, 5, 80, 40) gives
  // (20, 5, 50, 10).
  picture.setClipRect(TRect(std::max(r.mLeft, c.mLeft), std::max(r.mTop, c.mTop), std::min(r.mRight, c.mRight),
                            std::min(r.mBottom, c.mBottom)));
}

PXGDrawContext::PXGDrawContext(VM::WKA::Picture& target)
    : mTarget(target), mSavedOrigin(target.origin()), mSavedClipOn(target.clipOn()) {
  if (mSavedClipOn) mSavedClip = target.clipRect();
}

PXGDrawContext::~PXGDrawContext() {
  mTarget.setOrigin(mSavedOrigin);
  // Whether clipping was on is restored too; setting a rectangle on a picture that had no clip
  // would leave it clipped.
  if (mSavedClipOn) {
    mTarget.setClipRect(mSavedClip);
  } else {
    mTarget.resetClip();
  }
}

TPoint& PXGDrawContext::GetOrigin(TPoint& out) { return out = mOrigin; }

void PXGDrawContext::SetOrigin(const TPoint& p) {
  // Counted from the saved origin: with (2, 1) saved, SetOrigin (10, 5) and then (3, 0) ends at
  // (5, 1).
  mTarget.setOrigin(TPoint(mSavedOrigin.mX + p.mX, mSavedOrigin.mY + p.mY));
  mOrigin = p;
}

void PXGDrawContext::DrawPicture(const VM::WKA::Picture& picture, const TPoint& at, int frame, const TRect* part) {
  mTarget.drawFrame(at.mX, at.mY, picture, frame, part);
}

void PXGDrawContext::MoveTo(int x, int y) { mPen.Set(x, y); }

void PXGDrawContext::LineTo(int x, int y, const uint32_t& colour) {
  const uint32_t c = Opaque(colour);
  const int px = mPen.mX, py = mPen.mY;
  if (py == y) {
    if (x >= px) {
      mTarget.drawHLine(px, py, x - px, c);
    } else {
      // Running left, the pen's own pixel is drawn and x is left out, so the run starts at x + 1:
      // from 6 to 2 it covers columns 3 to 6.
      mTarget.drawHLine(x + 1, y, px - x, c);
    }
  } else if (px == x) {
    if (y >= py) {
      mTarget.drawVLine(px, py, y - py, c);
    } else {
      // The same upwards: from row 5 to row 2 it covers rows 3 to 5.
      mTarget.drawVLine(x, y + 1, py - y, c);
    }
  } else {
    mTarget.drawLine(px, py, x, y, c);
  }
  mPen.Set(x, y);
}

void PXGDrawContext::FillRect(const TRect& r, const uint32_t& colour) {
  if (r.mLeft < r.mRight && r.mTop < r.mBottom)
    mTarget.fillRect(r.mLeft, r.mTop, r.mRight - r.mLeft, r.mBottom - r.mTop, Opaque(colour));
}

void PXGDrawContext::DrawPictureInRect(const TRect& dest, const VM::WKA::Picture& picture, int frame,
                                       const TRect* clip) {
  if (dest.mLeft >= dest.mRight || dest.mTop >= dest.mBottom) return;
  if (clip != nullptr) {
    const TRect copy = *clip;
    mTarget.drawPicture(dest, picture, frame, &copy);
  } else {
    mTarget.drawPicture(dest, picture, frame, nullptr);
  }
}

void PXGDrawContext::DrawText(const TPoint& at, const TRect& box, const VM::PXG::FontRef& font,
                              const uint32_t* background, const TStr& text) {
  // With a given box only its width and height limit the glyphs, counted from `at`; its position
  // matters for the background alone. At x 10 with box (0, 0, 50, 5) the text may use columns 10
  // to 59, while the fill covers 0 to 49.
  const bool sized = AllZero(box);
  const int w = sized ? TextWidth(font, text) : box.Width();
  const int h = sized ? FontHeight(font) : box.Height();
  if (HasBackground(background) && background != nullptr)
    FillRect(sized ? TRect(at.mX, at.mY, at.mX + w, at.mY + h) : box, *background);
  Draw(mTarget, font, at.mX, at.mY, w, h, text);
}

void PXGDrawContext::DrawTextRight(const TPoint& at, const TRect& box, const VM::PXG::FontRef& font,
                                   const uint32_t* background, const TStr& text) {
  const bool sized = AllZero(box);
  const int tw = TextWidth(font, text);
  int left = at.mX, w = box.Width(), h = box.Height();
  // Without a box at.mX is the text's right end; with one it is the left end of a span as wide as
  // the box, and the text ends at the span's right.
  if (sized) {
    w = tw;
    h = FontHeight(font);
    left = at.mX - tw;
  }
  int x = left + w - tw;
  // Text that would start left of 0 is moved to 0 and loses its end instead: 30 pixels ending at
  // 20 give left -10, so x is 0 and w is 20.
  if (left < 0) {
    x = 0;
    w = at.mX;
  } else if (x <= left) {
    x = left;
  }
  if (HasBackground(background) && background != nullptr)
    FillRect(sized ? TRect(x, at.mY, x + w, at.mY + h) : box, *background);
  Draw(mTarget, font, x, at.mY, w, h, text);
}

void PXGDrawContext::DrawTextCentered(int top, const TRect& box, const VM::PXG::FontRef& font,
                                      const uint32_t* background, const TStr& text) {
  if (AllZero(box)) return;
  if (HasBackground(background) && background != nullptr) FillRect(box, *background);
  // The + 1 puts the odd spare pixel on the left: 37 pixels in a box 40 wide at 10 start at 12.
  // Text wider than the box gives a start left of it, which the next line moves back to the edge.
  int x = box.mLeft + (box.Width() - TextWidth(font, text) + 1) / 2;
  if (x <= box.mLeft) x = box.mLeft;
  Draw(mTarget, font, x, top, box.Width(), box.Height(), text);
}

void PXGDrawContext::DrawTextInColour(const TPoint& at, const TRect& box, const VM::PXG::FontRef& font,
                                      const uint32_t& colour, const TStr& text) {
  const VM::PXG::Font* f = font.resource();
  if (f == nullptr) return;
  const bool sized = AllZero(box);
  const int w = sized ? TextWidth(font, text) : box.Width();
  const int h = sized ? FontHeight(font) : box.Height();
  if (w <= 0 || h <= 0) return;
  // The font's glyphs on black and on white: where they differ, the glyphs let the ground
  // through, so the difference gives each pixel's cover, which then lays the colour on the target.
  VM::WKA::Picture onBlack, onWhite;
  if (!onBlack.setSize(w, h, true) || !onWhite.setSize(w, h, true)) return;
  onBlack.fill(0xFF000000u);
  onWhite.fill(0xFFFFFFFFu);
  Draw(onBlack, font, 0, 0, w, h, text);
  Draw(onWhite, font, 0, 0, w, h, text);
  const uint32_t rgb = colour & 0x00FFFFFFu;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Green stands for all channels. Bare ground reads 255 on white and 0 on black, so cover is
      // 0; a solid glyph pixel reads the same on both, so cover is 255.
      const int through = static_cast<int>((onWhite.pixel(x, y) >> 8) & 0xFF) - static_cast<int>((onBlack.pixel(x, y) >> 8) & 0xFF);
      const int cover = std::clamp(255 - through, 0, 255);
      if (cover == 0) continue;
      // Calls the picture directly because the context's FillRect would force the alpha to 255 and
      // lose the cover.
      mTarget.fillRect(at.mX + x, at.mY + y, 1, 1, (static_cast<uint32_t>(cover) << 24) | rgb);
    }
  }
}
