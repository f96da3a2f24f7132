// Picture fonts: a font is a strip of 256 glyph images in a picture of the set, one per byte
// code, with an optional second strip for selected text, an optional caret picture and two
// colours ("FNT", 40 bytes). Fonts are shared per resource set by the font manager ("FM" map)
// and take their pictures from the picture manager of the same set.
#pragma once

#include <memory>

#include "pxg/PictureManager.h"

namespace VM::PXG {

// A glyph table: draws and measures zero-terminated byte strings.
class FontRenderer {
 public:
  virtual ~FontRenderer() = default;
  // Draws `text` at (x + offsetX, y + offsetY) into a box of boxWidth x boxHeight whose top-left
  // is (x, y) shifted by the offsets; with repeat the text is tiled until the box is full.
  virtual void drawText(WKA::Picture& target, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY,
                        int32_t boxWidth, int32_t boxHeight, const char* text, bool repeat) const = 0;
  // The width of the first maxChars characters (-1: all of them).
  virtual int32_t textWidth(const char* text, int32_t maxChars) const = 0;
  // The index of the gap between characters nearest to x (the left edge wins a tie).
  virtual int32_t charIndexAt(const char* text, int32_t x) const = 0;
  virtual int32_t height() const = 0;
};

// The glyph table of one strip. A top row with exactly 256 marker pixels (not 0) is
// proportional: each glyph runs from its marker to the column before the next, below the marker
// row. Any other top row is monospaced: picture width / 256 columns a glyph, all rows.
class BitmapFont : public FontRenderer {
 public:
  BitmapFont() = default;
  // Reads the glyph positions from the picture (not owned; it must outlive the table).
  void build(const WKA::Picture* picture);

  void drawText(WKA::Picture& target, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY, int32_t boxWidth,
                int32_t boxHeight, const char* text, bool repeat) const override;
  int32_t textWidth(const char* text, int32_t maxChars) const override;
  int32_t charIndexAt(const char* text, int32_t x) const override;
  int32_t height() const override;

  bool monospaced() const { return mMonospaced; }
  int32_t glyphX(uint8_t code) const { return mX[code]; }
  int32_t glyphWidth(uint8_t code) const { return mWidth[code]; }

 private:
  const WKA::Picture* mPicture = nullptr;
  bool mMonospaced = true;
  int32_t mX[256] = {};
  int32_t mWidth[256] = {};
};

class Font {
 public:
  Font() = default;
  // Releases the font's pictures through its picture manager.
  virtual ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The descriptor: version, kind, glyph, selected-glyph and caret picture references, selection
  // and caret colours. Pictures held are released first. True when the stream is still good (an
  // "FNT" shorter than 40 bytes is not).
  bool read(QB::BinaryStream& stream);
  // Acquires the pictures from the manager and builds the glyph tables; false (with nothing held)
  // when a picture id cannot be resolved for want of a manager.
  bool build(PictureManager* pictures);

  void setKind(uint32_t kind);
  void setGlyphPicture(uint32_t id);
  void setSelectedGlyphPicture(uint32_t id);
  void setCaretPicture(uint32_t id);
  void setSelectionColour(uint32_t colour) { mSelectionColour = colour; }
  void setCaretColour(uint32_t colour) { mCaretColour = colour; }

  void drawText(WKA::Picture& target, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY, int32_t boxWidth,
                int32_t boxHeight, const char* text, bool repeat) const;
  // With a selected-glyph strip, the text in it; otherwise the box filled with the selection
  // colour and the text in the normal glyphs.
  void drawSelectedText(WKA::Picture& target, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY,
                        int32_t boxWidth, int32_t boxHeight, const char* text, bool repeat) const;
  // Text on a highlight its caller has filled: the selected glyphs when the font has them, else
  // the normal glyphs; the box is never filled, so the caller's highlight colour shows.
  void drawHighlightedText(WKA::Picture& target, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY,
                           int32_t boxWidth, int32_t boxHeight, const char* text, bool repeat) const;
  // The caret picture's frame 0 at (x, y), or a line of the font's height in the caret colour.
  void drawCaret(WKA::Picture& target, int32_t x, int32_t y) const;
  int32_t textWidth(const char* text, int32_t maxChars) const;
  int32_t charIndexAt(const char* text, int32_t x) const;
  int32_t height() const;

  uint32_t kind() const { return mKind; }
  uint32_t glyphPictureId() const { return mGlyphPicture.id(); }
  uint32_t selectedGlyphPictureId() const { return mSelectedPicture.id(); }
  uint32_t caretPictureId() const { return mCaretPicture.id(); }
  uint32_t selectionColour() const { return mSelectionColour; }
  uint32_t caretColour() const { return mCaretColour; }
  const BitmapFont* glyphs() const { return mGlyphs.get(); }
  const BitmapFont* selectedGlyphs() const { return mSelectedGlyphs.get(); }

 private:
  // Releases the pictures through the stored manager and deletes the glyph tables.
  void releaseAll();
  // A changed picture id of one of the three references, as the three setters share it.
  void setPicture(PictureRef& ref, uint32_t id);

  uint32_t mKind = 0;                    // 0 a picture font; others draw nothing
  PictureManager* mPictures = nullptr;   // not owned
  PictureRef mGlyphPicture;
  PictureRef mSelectedPicture;
  PictureRef mCaretPicture;
  uint32_t mSelectionColour = 0xFFFFFFFFu;
  uint32_t mCaretColour = 0xFF000000u;
  std::unique_ptr<BitmapFont> mGlyphs;          // over the glyph picture
  std::unique_ptr<BitmapFont> mSelectedGlyphs;  // over the selected-glyph picture
};

// The fonts of a resource set. Not owning the picture manager, which must outlive it.
class FontManager : public DETAIL::ResourceManager<Font, DETAIL::ResourceEntry<Font>> {
 public:
  explicit FontManager(PictureManager* pictures) : mPictures(pictures) {}
  ~FontManager() override = default;
  // Reads "FNT" id and builds the font; null without a picture manager or a readable descriptor.
  Font* createResource(DETAIL::ResourceEntry<Font>& entry, uint32_t id, uint32_t flag) override;
  const char* mapResourceType() const override { return "FM"; }
  PictureManager* pictureManager() const { return mPictures; }

 private:
  PictureManager* mPictures;
};

using FontRef = DETAIL::ResourceRef<Font, FontManager>;

}  // namespace VM::PXG
