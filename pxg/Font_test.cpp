// Glyph tables over hand-made strips, picture fonts and the font manager.
#include "pxg/Font.h"

#include <gtest/gtest.h>

#include <array>

#include "pxg/PxgTestSupport.h"

namespace VM::PXG {
namespace {

using test::Bytes;
using test::GlyphPixel;

// 256 one-column cells except 'a' (2), 'b' (3) and 'c' (4); two glyph rows.
std::vector<int> Cells() {
  // Uneven cells push later glyphs to the right: 'a' starts at column 97, 'b' at 99, 'c' at 102
  // and 'd' at 106; the cells add up to 253 + 2 + 3 + 4 = 262 columns.
  std::vector<int> cells(256, 1);
  cells['a'] = 2;
  cells['b'] = 3;
  cells['c'] = 4;
  return cells;
}

std::unique_ptr<WKA::Picture> Strip(const std::vector<int>& cells, int rows = 2) {
  // StripPixels sets the width through its last parameter, so it must run in its own statement
  // before MakePicture reads it. The extra row is the marker row, which the font's height leaves
  // out.
  int width = 0;
  auto px = test::StripPixels(cells, rows, width);
  return test::MakePicture(width, rows + 1, px);
}

// A strip of `width` columns and two rows whose top row has `markers` markers.
std::unique_ptr<WKA::Picture> MarkedRow(int width, int markers) {
  std::vector<uint32_t> px(static_cast<size_t>(width) * 2, 0xFF000000u);
  // Rewrites the top row alone and packs the markers against the left edge, so with 256 of them
  // glyph n starts at column n.
  for (int x = 0; x < width; ++x) px[static_cast<size_t>(x)] = x < markers ? 0xFFFF00FFu : 0;
  return test::MakePicture(width, 2, px);
}

// The counts lie on both sides of 256, since one marker too few or too many already makes the
// strip monospaced. The glyph width is then a plain division: 512 / 256 and 514 / 256 both give 2,
// 100 / 256 gives 0.
TEST(BitmapFont, ExactlyTwoHundredFiftySixMarkersMakeAProportionalFont) {
  struct Case {
    int width, markers;
    bool monospaced;
    int glyphWidth, height;
  } cases[] = {
      {512, 255, true, 2, 2}, {512, 256, false, 0, 1}, {514, 257, true, 2, 2}, {512, 100, true, 2, 2}, {100, 0, true, 0, 2},
  };
  for (const auto& c : cases) {
    auto p = MarkedRow(c.width, c.markers);
    BitmapFont f;
    f.build(p.get());
    EXPECT_EQ(f.monospaced(), c.monospaced) << c.markers;
    EXPECT_EQ(f.height(), c.height) << c.markers;
    if (c.monospaced) {
      EXPECT_EQ(f.glyphWidth('x'), c.glyphWidth);
      EXPECT_EQ(f.glyphX('x'), 'x' * c.glyphWidth);
    } else {
      // Markers in the first 256 columns: one column each, the last to the right edge.
      EXPECT_EQ(f.glyphX('x'), 'x');
      EXPECT_EQ(f.glyphWidth('x'), 1);
      // No marker follows the last glyph, so it takes the columns left over: 512 - 255 = 257.
      EXPECT_EQ(f.glyphWidth(255), c.width - 255);
    }
  }
  auto strip = Strip(Cells(), 5);
  BitmapFont f;
  f.build(strip.get());
  EXPECT_FALSE(f.monospaced());
  EXPECT_EQ(f.height(), 5);
  EXPECT_EQ(f.glyphX('a'), 'a');
  EXPECT_EQ(f.glyphWidth('b'), 3);
  EXPECT_EQ(f.glyphX('c'), 'a' + 5);
  BitmapFont none;
  none.build(nullptr);
  EXPECT_EQ(none.height(), 0);
}

TEST(BitmapFont, MeasuresTextAndFindsTheNearestGap) {
  auto strip = Strip(Cells());
  BitmapFont f;
  f.build(strip.get());
  EXPECT_EQ(f.textWidth("ab", 0), 0);
  EXPECT_EQ(f.textWidth("ab", -1), 5);
  EXPECT_EQ(f.textWidth("ab", 1), 2);
  EXPECT_EQ(f.textWidth("abc", 7), 9);
  EXPECT_EQ(f.textWidth("", -1), 0);
  // A signed char would turn this code into -1 and index in front of the width table; as 255 it
  // finds a one-column cell.
  EXPECT_EQ(f.textWidth("\xff", -1), 1);  // codes are unsigned
  // "cb": c covers 0..4, b covers 4..7.
  const std::pair<int, int> at[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {100, 2}};
  // The middle of c is 2, a tie that goes left, so gap 1 begins at 3. The middle of b is 5.5, so 5
  // still gives 1 and 6 gives 2. Positions outside the text clamp to the first or last gap.
  for (auto [x, index] : at) EXPECT_EQ(f.charIndexAt("cb", x), index) << "x " << x;
}

struct DrawCase {
  const char* name;
  int x, y, offsetX, offsetY, boxWidth, boxHeight;
  const char* text;
  bool repeat;
  // Drawn pixels: (target x, target y, code, glyph column, glyph row); all others stay 0.
  std::vector<std::array<int, 5>> drawn;
};

TEST(BitmapFont, DrawsGlyphsIntoTheBox) {
  // The box edge at x stays put under a negative offset: with x = 1 and offset -1 the text starts
  // at 0, so column 0 of 'a' is cut and column 1 lands on pixel 1. Tiling from -1001 with a
  // two-column 'a' reaches pixel 0 at column 1001 mod 2 = 1.
  const DrawCase cases[] = {
      {"plain", 1, 1, 0, 0, 10, 4, "ab", false,
       {{1, 1, 'a', 0, 0}, {2, 1, 'a', 1, 0}, {3, 1, 'b', 0, 0}, {4, 1, 'b', 1, 0}, {5, 1, 'b', 2, 0},
        {1, 2, 'a', 0, 1}, {2, 2, 'a', 1, 1}, {3, 2, 'b', 0, 1}, {4, 2, 'b', 1, 1}, {5, 2, 'b', 2, 1}}},
      {"cut at the box width", 1, 1, 0, 0, 4, 1, "ab", false,
       {{1, 1, 'a', 0, 0}, {2, 1, 'a', 1, 0}, {3, 1, 'b', 0, 0}, {4, 1, 'b', 1, 0}}},
      {"negative offset cuts the left", 1, 0, -1, 0, 10, 1, "ab", false,
       {{1, 0, 'a', 1, 0}, {2, 0, 'b', 0, 0}, {3, 0, 'b', 1, 0}, {4, 0, 'b', 2, 0}}},
      {"offset down loses the bottom rows", 0, 0, 0, 1, 10, 5, "a", false, {{0, 1, 'a', 0, 0}, {1, 1, 'a', 1, 0}}},
      {"offset up cuts the top rows", 0, 1, 0, -1, 10, 5, "a", false, {{0, 1, 'a', 0, 1}, {1, 1, 'a', 1, 1}}},
      {"repeat tiles until the box is full", 0, 0, 0, 0, 5, 1, "a", true,
       {{0, 0, 'a', 0, 0}, {1, 0, 'a', 1, 0}, {2, 0, 'a', 0, 0}, {3, 0, 'a', 1, 0}, {4, 0, 'a', 0, 0}}},
      {"repeat from far left", 0, 0, -1001, 0, 3, 1, "a", true, {{0, 0, 'a', 1, 0}, {1, 0, 'a', 0, 0}, {2, 0, 'a', 1, 0}}},
      {"repeat of an empty text", 0, 0, 0, 0, 5, 1, "", true, {}},
      {"negative position is drawn where it lies", -1, 0, 0, 0, 10, 1, "ab", false,
       {{0, 0, 'a', 1, 0}, {1, 0, 'b', 0, 0}, {2, 0, 'b', 1, 0}, {3, 0, 'b', 2, 0}}},
      {"box height 0", 0, 0, 0, 0, 10, 0, "a", false, {}},
  };
  auto strip = Strip(Cells());
  BitmapFont f;
  f.build(strip.get());
  for (const auto& c : cases) {
    WKA::Picture target;
    target.setSize(8, 4, true);
    target.fill(0);
    f.drawText(target, c.x, c.y, c.offsetX, c.offsetY, c.boxWidth, c.boxHeight, c.text, c.repeat);
    std::vector<uint32_t> expected(32, 0);
    // d[1] * 8 + d[0] is the row-major index on the 8-column target: (5, 2) is element 21.
    // Comparing the whole target also catches pixels written outside the box.
    for (const auto& d : c.drawn) expected[static_cast<size_t>(d[1] * 8 + d[0])] = GlyphPixel(d[2], d[3], d[4]);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(target.pixels()[i], expected[static_cast<size_t>(i)]) << c.name << " pixel " << i;
  }
}

// With glyphs 0 columns wide a tile adds nothing to the position, so a loop that waits for the box
// to fill would not end. Reaching the last line is the main result here.
TEST(BitmapFont, RepeatOverGlyphsZeroWideEnds) {
  auto narrow = MarkedRow(100, 3);  // monospaced, 100 / 256 = 0 columns a glyph
  BitmapFont f;
  f.build(narrow.get());
  WKA::Picture target;
  target.setSize(4, 4, true);
  target.fill(0);
  f.drawText(target, 0, 0, 0, 0, 4, 4, "abc", true);
  EXPECT_EQ(target.pixel(0, 0), 0u);
}

// Pictures 6010 (strip), 6011 (selected strip: every glyph pixel 0xFF0000FF) and 50 (caret, 1x3);
// descriptors 1 (plain), 2 (selected strip and caret picture), 3 (39 bytes), 4 (missing strip).
class FontManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int width = 0;
    auto px = test::StripPixels(Cells(), 2, width);
    res.add("PICTURE", 6010, test::Tga(width, 3, px));
    // Starting at index width skips the marker row: both strips share their glyph positions and
    // differ in colour, which tells a test which strip was drawn.
    for (size_t i = static_cast<size_t>(width); i < px.size(); ++i) px[i] = 0xFF0000FFu;
    res.add("PICTURE", 6011, test::Tga(width, 3, px));
    res.add("PICTURE", 50, test::Tga(1, 3, {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u}));
    res.add("FNT", 1, Fnt(6010, 0, 0));
    res.add("FNT", 2, Fnt(6010, 6011, 50));
    auto cut = Fnt(6010, 0, 0);
    cut.pop_back();
    res.add("FNT", 3, cut);
    res.add("FNT", 4, Fnt(999, 0, 0));
    res.add("FM", 1, Bytes().u32(3).u32(2).u32(1).u32(0).u32(2).u32(0).data);
    res.install();
    ASSERT_TRUE(pictures.open(0));
    ASSERT_TRUE(fonts.open(1));
  }
  // Ten words make the 40 bytes: version 1, kind 0, three picture references written as a 1 and
  // the id, then the selection and caret colours.
  static std::vector<uint8_t> Fnt(uint32_t glyphs, uint32_t selected, uint32_t caret) {
    return Bytes().u32(1).u32(0).u32(1).u32(glyphs).u32(1).u32(selected).u32(1).u32(caret).u32(0xFFABCDEFu).u32(0xFF123456u).data;
  }
  // A picture without an entry counts as 0 uses, the same as one that has been released.
  uint32_t uses(uint32_t id) const {
    const auto* e = pictures.findEntry(id);
    return e == nullptr ? 0 : e->useCount();
  }
  // Members are destroyed in reverse order, so the fonts go while the picture manager they release
  // into and the resources still exist.
  test::TestResources res;
  PictureManager pictures;
  FontManager fonts{&pictures};
};

TEST_F(FontManagerTest, FontsAreReadBuiltAndShared) {
  EXPECT_EQ(fonts.entries().size(), 2u);
  Font* f = fonts.acquire(1, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind(), 0u);
  EXPECT_EQ(f->selectionColour(), 0xFFABCDEFu);
  EXPECT_EQ(f->caretColour(), 0xFF123456u);
  EXPECT_EQ(f->height(), 2);
  EXPECT_EQ(f->textWidth("abc", -1), 9);
  // The gaps of "abc" lie at 0, 2, 5 and 9; 6 is nearest to 5, which is gap 2.
  EXPECT_EQ(f->charIndexAt("abc", 6), 2);
  EXPECT_EQ(fonts.acquire(1, 0), f);
  EXPECT_EQ(uses(6010), 1u);  // the font holds its picture once
  // Two acquires need two releases; true reports that the last use is gone.
  EXPECT_FALSE(fonts.release(1));
  EXPECT_TRUE(fonts.release(1));
  EXPECT_EQ(uses(6010), 0u);  // a deleted font gives its pictures back
}

TEST_F(FontManagerTest, MissingOrShortDescriptorsAndMissingPicturesFailSoftly) {
  EXPECT_EQ(fonts.acquire(3, 0), nullptr);  // 39 bytes
  EXPECT_EQ(fonts.acquire(9, 0), nullptr);  // no such font
  // A missing strip is no reason to refuse the font: it is returned without glyphs and measures 0,
  // unlike a descriptor that cannot be read, which gives null.
  Font* f = fonts.acquire(4, 0);            // its strip is missing
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->glyphs(), nullptr);
  EXPECT_EQ(f->height(), 0);
  EXPECT_EQ(f->textWidth("abc", -1), 0);
  FontManager orphan(nullptr);
  ASSERT_TRUE(orphan.open(0));
  EXPECT_EQ(orphan.acquire(1, 0), nullptr);
}

TEST_F(FontManagerTest, SelectedTextUsesItsStripOrTheSelectionColour) {
  Font* plain = fonts.acquire(1, 0);
  Font* own = fonts.acquire(2, 0);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(own, nullptr);
  WKA::Picture target;
  target.setSize(8, 3, true);
  target.fill(0);
  plain->drawSelectedText(target, 0, 0, 0, 0, 8, 3, "a", false);
  EXPECT_EQ(target.pixel(0, 0), GlyphPixel('a', 0, 0));
  // 'a' covers two columns and two rows, so (5, 2) lies outside the glyph but inside the 8 x 3 box
  // and shows whether the box was filled.
  EXPECT_EQ(target.pixel(5, 2), 0xFFABCDEFu);  // the box is filled
  target.fill(0);
  own->drawSelectedText(target, 0, 0, 0, 0, 8, 3, "a", false);
  EXPECT_EQ(target.pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(target.pixel(5, 2), 0u);  // only the glyphs
  // Carets: a picture, or a line of the font's height.
  target.fill(0);
  own->drawCaret(target, 3, 0);
  EXPECT_EQ(target.pixel(3, 2), 0xFF00FF00u);
  // The picture caret has three rows and reaches y = 2; the line has the font's height of two and
  // ends at y = 1.
  plain->drawCaret(target, 5, 0);
  EXPECT_EQ(target.pixel(5, 0), 0xFF123456u);
  EXPECT_EQ(target.pixel(5, 1), 0xFF123456u);
  EXPECT_EQ(target.pixel(5, 2), 0u);
}

TEST_F(FontManagerTest, ChangingPicturesOrTheKindRebuildsTheFont) {
  Font* f = fonts.acquire(1, 0);
  ASSERT_NE(f, nullptr);
  f->setSelectedGlyphPicture(6011);
  EXPECT_NE(f->selectedGlyphs(), nullptr);
  EXPECT_EQ(uses(6011), 1u);
  f->setSelectedGlyphPicture(0);
  EXPECT_EQ(f->selectedGlyphs(), nullptr);
  EXPECT_EQ(uses(6011), 0u);
  f->setCaretPicture(50);
  EXPECT_EQ(uses(50), 1u);
  f->setKind(1);  // not a picture font: nothing held, nothing drawn
  EXPECT_EQ(f->glyphs(), nullptr);
  EXPECT_EQ(uses(6010), 0u);
  EXPECT_EQ(uses(50), 0u);
  EXPECT_EQ(f->textWidth("abc", -1), 0);
  // The picture ids survive the change of kind, so going back to 0 acquires the strip and the
  // caret again without setting them anew.
  f->setKind(0);
  EXPECT_NE(f->glyphs(), nullptr);
  EXPECT_EQ(uses(6010), 1u);
  EXPECT_EQ(uses(50), 1u);
  fonts.close();  // the fonts go first and give their pictures back
  EXPECT_EQ(uses(6010), 0u);
  EXPECT_EQ(uses(50), 0u);
}

TEST(Font, BuildingWithoutAManagerFailsAndHoldsNothing) {
  Font f;
  test::ReadStream in(Bytes().u32(1).u32(0).u32(1).u32(6010).u32(1).u32(0).u32(1).u32(0).u32(0).u32(0).data);
  ASSERT_TRUE(f.read(*in));
  // Reading stores the ids; acquiring the pictures is left to build, which is why the id is known
  // here although no manager exists.
  EXPECT_EQ(f.glyphPictureId(), 6010u);
  EXPECT_FALSE(f.build(nullptr));
  EXPECT_EQ(f.glyphs(), nullptr);
}

TEST(Font, ADescriptorShorterThanFortyBytesFails) {
  const auto whole = Bytes().u32(1).u32(0).u32(1).u32(6010).u32(1).u32(0).u32(1).u32(0).u32(0).u32(0).data;
  ASSERT_EQ(whole.size(), 40u);
  // Lengths 0 to 39 cut the descriptor both between and inside its words, and a new font for each
  // length keeps earlier reads from mattering.
  for (size_t n = 0; n < whole.size(); ++n) {
    Font f;
    test::ReadStream in(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
    EXPECT_FALSE(f.read(*in)) << n;
  }
}

}  // namespace
}  // namespace VM::PXG
