// Glyph tables, picture fonts and the font manager.
#include "pxg/Font.h"

#include <algorithm>
#include <iterator>

namespace VM::PXG {

// Turns a picture holding 256 glyphs side by side into tables of column and width per byte value,
// and uses them to measure and draw text. Font owns such tables for normal and selected glyphs,
// along with references to their pictures and a caret picture. FontManager reads a font record and
// then builds the font, which resolves the pictures and fills the tables. The tables point into
// the pictures, so they have to go before the pictures are released. Without normal glyphs a Font
// measures 0 and draws nothing.
void BitmapFont::build(const WKA::Picture* picture) {
  mPicture = picture;
  std::fill(std::begin(mX), std::end(mX), 0);
  std::fill(std::begin(mWidth), std::end(mWidth), 0);
  mMonospaced = true;
  if (picture == nullptr) return;
  const int32_t width = picture->width();
  int32_t markers = 0;
  for (int32_t x = 0; x < width; ++x) markers += picture->pixel(x, 0) != 0 ? 1 : 0;
  // Exactly 256 non-zero pixels in the top row mark the glyph starts. With any other count the
  // picture is split evenly: 2048 columns give 8 per glyph, and columns left over by the division
  // are not used.
  if (markers != 256) {
    const int32_t w = width / 256;
    for (int c = 0; c < 256; ++c) {
      mX[c] = c * w;
      mWidth[c] = w;
    }
    return;
  }
  mMonospaced = false;
  int32_t p = 0;
  for (int c = 0; c < 256; ++c) {
    mX[c] = p;
    ++p;
    while (p < width && picture->pixel(p, 0) == 0) ++p;
    // A glyph reaches from its own marker to the next, the last one to the picture's edge. Markers
    // at columns 0, 5 and 9 give widths 5 and 4.
    mWidth[c] = p - mX[c];
  }
}

int32_t BitmapFont::height() const {
  if (mPicture == nullptr) return 0;
  return mPicture->height() - (mMonospaced ? 0 : 1);
}

int32_t BitmapFont::textWidth(const char* text, int32_t maxChars) const {
  if (text == nullptr) return 0;
  int64_t sum = 0;
  // The cast keeps bytes above 127 from becoming negative indexes where char is signed. A negative
  // maxChars means no limit.
  for (int32_t i = 0; text[i] != 0 && (maxChars < 0 || i < maxChars); ++i) sum += mWidth[static_cast<uint8_t>(text[i])];
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

int32_t BitmapFont::charIndexAt(const char* text, int32_t x) const {
  if (text == nullptr || x <= 0) return 0;
  int64_t left = 0;
  int32_t i = 0;
  for (; text[i] != 0; ++i) {
    const int64_t right = left + mWidth[static_cast<uint8_t>(text[i])];
    // The nearer edge wins and a tie stays left: with glyphs 8 wide, x = 12 lies midway between 8
    // and 16 and gives index 1.
    if (right > x) return right - x < x - left ? i + 1 : i;
    left = right;
  }
  return i;
}

void BitmapFont::drawText(WKA::Picture& target, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY,
                          int32_t boxWidth, int32_t boxHeight, const char* text, bool repeat) const {
  if (mPicture == nullptr || text == nullptr || text[0] == 0) return;
  const int64_t h = height();
  int64_t rows = 0, destY = y, sourceY = 0;
  // A positive offset moves the text down, a negative one cuts rows off its top. At height 10, an
  // offset of 3 draws 7 rows from y + 3, and -3 draws 7 rows at y, starting 3 rows into the
  // glyphs.
  if (offsetY >= 0) {
    destY = int64_t(y) + offsetY;
    rows = h - offsetY;
  } else {
    rows = h + offsetY;
    sourceY = -int64_t(offsetY);
  }
  rows = std::min<int64_t>(rows, boxHeight);
  if (rows <= 0 || destY > INT32_MAX) return;
  if (!mMonospaced) sourceY += 1;  // below the marker row
  const int32_t dy = static_cast<int32_t>(destY), sy = static_cast<int32_t>(sourceY), n = static_cast<int32_t>(rows);
  int64_t p = offsetX;
  if (repeat && p < 0) {
    // Whole passes left of the box draw nothing: skip them.
    const int64_t pass = textWidth(text, -1);
    // With p = -25 and a pass 10 wide, two passes are skipped and p becomes -5, so the pattern
    // keeps its phase.
    if (pass > 0) p += (-p / pass) * pass;
  }
  while (p < boxWidth) {
    const int64_t start = p;
    for (const char* c = text; *c != 0 && p < boxWidth && int64_t(x) + p <= INT32_MAX; ++c) {
      const auto code = static_cast<uint8_t>(*c);
      const int64_t w = mWidth[code];
      if (p >= 0) {
        const int64_t cols = std::min<int64_t>(boxWidth - p, w);
        if (cols > 0) target.copyArea(static_cast<int32_t>(x + p), dy, static_cast<int32_t>(cols), n, *mPicture, mX[code], sy);
      } else if (p + w > 0) {
        // A glyph that straddles the left edge loses its hidden columns: at p = -3 and width 8,
        // the last 5 columns are drawn at x.
        target.copyArea(x, dy, static_cast<int32_t>(p + w), n, *mPicture, static_cast<int32_t>(mX[code] - p), sy);
      }
      p += w;
    }
    // A pass that advanced nothing (glyphs 0 wide) would repeat for ever.
    if (!repeat || p == start) break;
  }
}

Font::~Font() { releaseAll(); }

void Font::releaseAll() {
  // The tables hold plain pointers to the pictures, so they are dropped before the references let
  // go.
  mGlyphs.reset();
  mSelectedGlyphs.reset();
  mGlyphPicture.release(mPictures);
  mSelectedPicture.release(mPictures);
  mCaretPicture.release(mPictures);
}

bool Font::read(QB::BinaryStream& stream) {
  // Releasing comes before mPictures is cleared, because the old pictures go back to the manager
  // they came from.
  releaseAll();
  mPictures = nullptr;
  stream.readUInt32();  // version
  mKind = stream.readUInt32();
  mGlyphPicture.readRecord(stream);
  mSelectedPicture.readRecord(stream);
  mCaretPicture.readRecord(stream);
  mSelectionColour = stream.readUInt32();
  mCaretColour = stream.readUInt32();
  return StreamGood(stream);
}

bool Font::build(PictureManager* pictures) {
  releaseAll();
  mPictures = pictures;
  // Other kinds have no glyph pictures to resolve and count as built, but they measure 0 and draw
  // nothing.
  if (mKind != 0) return true;
  bool ok = mGlyphPicture.resolve(pictures, 0);
  if (mGlyphPicture.resource() != nullptr) {
    mGlyphs = std::make_unique<BitmapFont>();
    mGlyphs->build(mGlyphPicture.resource());
  }
  // The resolve stands left of the && so that it runs even after an earlier failure.
  ok = mSelectedPicture.resolve(pictures, 0) && ok;
  if (mSelectedPicture.resource() != nullptr) {
    mSelectedGlyphs = std::make_unique<BitmapFont>();
    mSelectedGlyphs->build(mSelectedPicture.resource());
  }
  ok = mCaretPicture.resolve(pictures, 0) && ok;
  // It is all or nothing: one picture that fails takes the others and both tables with it.
  if (!ok) releaseAll();
  return ok;
}

void Font::setPicture(PictureRef& ref, uint32_t id) {
  if (id != ref.id()) {
    // The tables over the old picture go with it; build makes them again.
    if (&ref == &mGlyphPicture) mGlyphs.reset();
    if (&ref == &mSelectedPicture) mSelectedGlyphs.reset();
    ref.release(mPictures);
    ref.setId(id, nullptr, 0);
  }
  // Before the first build there is no manager, so only the id is kept for build to resolve.
  if (ref.resource() != nullptr || mPictures == nullptr) return;
  if (id != 0) ref.resolve(mPictures, 0);
  if (mKind == 0) build(mPictures);
}

void Font::setGlyphPicture(uint32_t id) { setPicture(mGlyphPicture, id); }
void Font::setSelectedGlyphPicture(uint32_t id) { setPicture(mSelectedPicture, id); }
void Font::setCaretPicture(uint32_t id) { setPicture(mCaretPicture, id); }

void Font::setKind(uint32_t kind) {
  if (kind == mKind) return;
  // The old kind's tables and pictures go first; a change to a kind other than 0 therefore leaves
  // the font without glyphs.
  releaseAll();
  mKind = kind;
  build(mPictures);
}

void Font::drawText(WKA::Picture& target, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY, int32_t boxWidth,
                    int32_t boxHeight, const char* text, bool repeat) const {
  if (mGlyphs) mGlyphs->drawText(target, x, y, offsetX, offsetY, boxWidth, boxHeight, text, repeat);
}

void Font::drawSelectedText(WKA::Picture& target, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY,
                            int32_t boxWidth, int32_t boxHeight, const char* text, bool repeat) const {
  // Normal glyphs are required even when selected ones exist, which matches the other drawing
  // methods.
  if (!mGlyphs) return;
  if (mSelectedGlyphs) {
    mSelectedGlyphs->drawText(target, x, y, offsetX, offsetY, boxWidth, boxHeight, text, repeat);
    return;
  }
  // Without selected glyphs the selection colour fills the box, and the normal glyphs are drawn
  // over it.
  target.fillRect(x + offsetX, y + offsetY, boxWidth, boxHeight, mSelectionColour);
  mGlyphs->drawText(target, x, y, offsetX, offsetY, boxWidth, boxHeight, text, repeat);
}

void Font::drawHighlightedText(WKA::Picture& target, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY,
                               int32_t boxWidth, int32_t boxHeight, const char* text, bool repeat) const {
  // Falls back to the normal glyphs like drawSelectedText, but without filling behind them.
  const BitmapFont* glyphs = mSelectedGlyphs ? mSelectedGlyphs.get() : mGlyphs.get();
  if (mGlyphs && glyphs != nullptr) glyphs->drawText(target, x, y, offsetX, offsetY, boxWidth, boxHeight, text, repeat);
}

void Font::drawCaret(WKA::Picture& target, int32_t x, int32_t y) const {
  if (!mGlyphs) return;
  if (mCaretPicture.resource() != nullptr) {
    target.drawFrame(x, y, *mCaretPicture.resource(), 0);
    return;
  }
  // Without a caret picture the caret is a line as high as the glyphs.
  target.drawVLine(x, y, height(), mCaretColour);
}

int32_t Font::textWidth(const char* text, int32_t maxChars) const {
  return mGlyphs ? mGlyphs->textWidth(text, maxChars) : 0;
}

int32_t Font::charIndexAt(const char* text, int32_t x) const { return mGlyphs ? mGlyphs->charIndexAt(text, x) : 0; }

int32_t Font::height() const { return mGlyphs ? mGlyphs->height() : 0; }

Font* FontManager::createResource(DETAIL::ResourceEntry<Font>& entry, uint32_t id, uint32_t flag) {
  if (mPictures == nullptr) return nullptr;
  auto font = std::make_unique<Font>();
  std::unique_ptr<WKA::ResourceStream> stream(WKA::Module::openResource(id, "FNT", 1));
  // A missing resource or a bad record gives null, and the unique_ptr frees the unfinished font.
  if (!stream || !font->read(*stream)) return nullptr;
  // The result is not checked: a font whose pictures fail to resolve is still returned, with no
  // glyphs and height 0.
  font->build(mPictures);
  return font.release();
}

}  // namespace VM::PXG
