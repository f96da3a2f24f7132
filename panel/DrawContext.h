// The drawing context every panel view draws through: a movable origin relative to the target
// picture's origin at construction, a pen for lines, opaque lines and fills, picture blits and
// one-line text in the panel fonts. Destroying the context puts the picture's origin and clip
// back as they were. GUI thread only; one context per paint, built on the stack.
#pragma once

#include <cstdint>

#include "base/TStr.h"
#include "platform/Picture.h"
#include "platform/TPoint.h"
#include "pxg/Font.h"

// The shared panel colours. Text operations compare a background reference with
// SharedBlackColor by identity: that very object means "no background".
extern const uint32_t SharedBlackColor;  // 0xFF000000
extern const uint32_t SharedTickColor;   // 0xFF000000, a distinct object
extern const uint32_t SharedGreyColor;   // 0xFFC0C0C0

// The text's width and the font's height in pixels; 0 without a font.
int PanelTextWidth(const VM::PXG::FontRef& font, const TStr& text);
int PanelFontHeight(const VM::PXG::FontRef& font);

// Sets the picture's clip to r, limited by the clip already set (an empty result clips
// everything).
void NarrowPictureClip(VM::WKA::Picture& picture, const TRect& r);

class IDrawContext {
 public:
  virtual ~IDrawContext() = default;
  // Writes the relative origin (the last SetOrigin, (0, 0) before any) into out.
  virtual TPoint& GetOrigin(TPoint& out) = 0;
  // Drawing goes to picture origin at construction + p (never cumulative).
  virtual void SetOrigin(const TPoint& p) = 0;
  // Frame `frame` of the picture at `at`; `part` (frame coordinates), when given, is the area of the frame drawn.
  virtual void DrawPicture(const VM::WKA::Picture& picture, const TPoint& at, int frame, const TRect* part) = 0;
  virtual void MoveTo(int x, int y) = 0;
  // An opaque line from the pen to (x, y), which becomes the pen; rows and columns leave the
  // target pixel out.
  virtual void LineTo(int x, int y, const uint32_t& colour) = 0;
  virtual void FillRect(const TRect& r, const uint32_t& colour) = 0;
  // Frame `frame` into dest (stretched by the picture's borders), limited to clip when given.
  virtual void DrawPictureInRect(const TRect& dest, const VM::WKA::Picture& picture, int frame, const TRect* clip) = 0;
  // One line of text at `at`; a box of (0, 0, 0, 0) is sized to the text.
  virtual void DrawText(const TPoint& at, const TRect& box, const VM::PXG::FontRef& font, const uint32_t* background,
                        const TStr& text) = 0;
  virtual void DrawTextRight(const TPoint& at, const TRect& box, const VM::PXG::FontRef& font,
                             const uint32_t* background, const TStr& text) = 0;
  // Centred in box, its top at `top`; an all-zero box draws nothing.
  virtual void DrawTextCentered(int top, const TRect& box, const VM::PXG::FontRef& font, const uint32_t* background,
                                const TStr& text) = 0;
  // As DrawText without a background, the glyphs in `colour` instead of the font's own.
  virtual void DrawTextInColour(const TPoint& at, const TRect& box, const VM::PXG::FontRef& font, const uint32_t& colour,
                                const TStr& text) {
    DrawText(at, box, font, &SharedBlackColor, text);
  }
};

class PXGDrawContext : public IDrawContext {
 public:
  explicit PXGDrawContext(VM::WKA::Picture& target);
  ~PXGDrawContext() override;
  PXGDrawContext(const PXGDrawContext&) = delete;
  PXGDrawContext& operator=(const PXGDrawContext&) = delete;

  TPoint& GetOrigin(TPoint& out) override;
  void SetOrigin(const TPoint& p) override;
  void DrawPicture(const VM::WKA::Picture& picture, const TPoint& at, int frame, const TRect* part) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y, const uint32_t& colour) override;
  void FillRect(const TRect& r, const uint32_t& colour) override;
  void DrawPictureInRect(const TRect& dest, const VM::WKA::Picture& picture, int frame, const TRect* clip) override;
  void DrawText(const TPoint& at, const TRect& box, const VM::PXG::FontRef& font, const uint32_t* background,
                const TStr& text) override;
  void DrawTextRight(const TPoint& at, const TRect& box, const VM::PXG::FontRef& font, const uint32_t* background,
                     const TStr& text) override;
  void DrawTextCentered(int top, const TRect& box, const VM::PXG::FontRef& font, const uint32_t* background,
                        const TStr& text) override;
  void DrawTextInColour(const TPoint& at, const TRect& box, const VM::PXG::FontRef& font, const uint32_t& colour,
                        const TStr& text) override;

 private:
  VM::WKA::Picture& mTarget;  // drawn into (not owned)
  TPoint mPen;
  TPoint mOrigin;             // relative to the saved origin
  TPoint mSavedOrigin;        // the picture's state at construction
  bool mSavedClipOn;
  TRect mSavedClip;
};
