// The drawing context on a headless picture: origin, lines, fills, text boxes and restoring
// the picture.
#include "panel/DrawContext.h"

#include <gtest/gtest.h>

#include "panel/PanelTestSupport.h"

namespace {

using panel_test::GlyphStart;

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Each test starts on a white picture of 200 x 20, so any pixel that is not kWhite was drawn by
// the test.
class DrawContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    picture.setSize(200, 20, true);
    picture.fill(kWhite);
    font.setId(1, &fonts.fonts, 0);
    ASSERT_NE(font.resource(), nullptr);
  }
  // The font is released against the same table it was set from, while that table still exists.
  void TearDown() override { font.release(&fonts.fonts); }
  // Columns of row y that are not white.
  std::vector<int> Marked(int y) const {
    std::vector<int> xs;
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixel(x, y) != kWhite) xs.push_back(x);
    return xs;
  }
  // Declared before font, so it is constructed first and destroyed last.
  panel_test::TestFonts fonts{{1}};
  VM::PXG::FontRef font;
  VM::WKA::Picture picture;
};

TEST_F(DrawContextTest, OriginIsRelativeToTheStartAndRestoredWithTheClip) {
  // Both passes are needed because the destructor has two ways out: put a rectangle back, or turn
  // the clip off.
  for (bool clipped : {false, true}) {
    picture.setOrigin(TPoint(2, 1));
    if (clipped) picture.setClipRect(TRect(0, 0, 50, 10));
    {
      PXGDrawContext dc(picture);
      dc.SetOrigin(TPoint(10, 5));
      // Replaces the first offset: (2, 1) + (3, 0) gives (5, 1), where adding up would give (15,
      // 6).
      dc.SetOrigin(TPoint(3, 0));
      TPoint o;
      EXPECT_EQ(dc.GetOrigin(o), TPoint(3, 0));
      EXPECT_EQ(picture.origin(), TPoint(5, 1));
      // Changed directly on the picture, so the context has to restore a clip it did not set
      // itself.
      picture.setClipRect(TRect(0, 0, 1, 1));  // a view narrowing the clip
    }
    EXPECT_EQ(picture.origin(), TPoint(2, 1));
    EXPECT_EQ(picture.clipOn(), clipped);
    if (clipped) {
      EXPECT_EQ(picture.clipRect(), TRect(0, 0, 50, 10));
    }
    // Clears the state for the next pass, which expects to start without a clip.
    picture.setOrigin(TPoint(0, 0));
    picture.resetClip();
  }
}

TEST_F(DrawContextTest, LineRunsLeaveTheTargetOutAndAreOpaque) {
  const struct {
    int x0, y0, x1, y1;
    // Row 3 serves every case: the horizontal lines lie in it and the vertical ones cross it.
    std::vector<int> row;  // marked columns of row 3
  } cases[] = {
      {2, 3, 6, 3, {2, 3, 4, 5}},
      {6, 3, 2, 3, {3, 4, 5, 6}},
      {4, 3, 4, 3, {}},
      {8, 1, 8, 4, {8}},  // vertical: rows 1..3
      {8, 5, 8, 2, {8}},  // vertical back: rows 3..5
  };
  for (const auto& c : cases) {
    // Wiped for each case, so the checks after the loop see the last line alone.
    picture.fill(kWhite);
    {
      PXGDrawContext dc(picture);
      dc.MoveTo(c.x0, c.y0);
      // The colour has alpha 0 on purpose; the pixels are expected to read 0xFFFF0000.
      dc.LineTo(c.x1, c.y1, 0x00FF0000u);
    }
    EXPECT_EQ(Marked(3), c.row) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    for (int x : c.row) EXPECT_EQ(picture.pixel(x, 3), 0xFFFF0000u);
  }
  // The last case runs from (8, 5) to (8, 2) and marks rows 3 to 5, so rows 1 and 6 lie just
  // outside it and its target.
  EXPECT_EQ(Marked(1), std::vector<int>{});  // the last vertical run starts below its pen
  EXPECT_EQ(Marked(6), std::vector<int>{});
}

TEST_F(DrawContextTest, EmptyFillsAndPicturesDrawNothing) {
  VM::WKA::Picture stretchable;
  stretchable.setSize(4, 4, true);
  stretchable.fill(0xFF00FF00u);
  stretchable.setTopBottomBorders(true);
  stretchable.setTopBorder(1);
  stretchable.setBottomBorder(1);
  PXGDrawContext dc(picture);
  // Both calls have a width of 0 but a height of 10, so a missing check on the width alone would
  // show in row 2.
  dc.FillRect(TRect(5, 0, 5, 10), 0xFF000000u);
  dc.DrawPictureInRect(TRect(0, 0, 0, 10), stretchable, 0, nullptr);
  EXPECT_TRUE(Marked(2).empty());
  // Right and bottom are exclusive: columns 1 and 2 are filled, and column 2 is read back.
  dc.FillRect(TRect(1, 0, 3, 10), 0x000000FFu);
  EXPECT_EQ(picture.pixel(2, 2), 0xFF0000FFu);
  dc.DrawPicture(stretchable, TPoint(10, 0), 0, nullptr);
  // The 4 x 4 picture at (10, 0) covers columns 10 to 13 and rows 0 to 3, so this is its last
  // pixel.
  EXPECT_EQ(picture.pixel(13, 3), 0xFF00FF00u);
}

TEST_F(DrawContextTest, TextBoxesAndBackgrounds) {
  // The same value as SharedBlackColor at another address, which shows that the context compares
  // addresses and not colours.
  const uint32_t otherBlack = 0xFF000000u;
  const uint32_t grey = 0xFF404040u;
  // The expected fills depend on this height: a box sized to the text ends at row 2.
  ASSERT_EQ(font.resource()->height(), 2);
  using Draw = void (*)(PXGDrawContext&, const VM::PXG::FontRef&, const uint32_t*);
  const struct {
    const char* what;
    Draw draw;
    const uint32_t* background;
    int glyph;   // the code drawn
    int start;   // where its first column lands in row 0 (-1: not drawn)
    // Left empty where no background may appear; every pixel outside the glyphs must then be
    // white.
    TRect fill;  // the background expected around the glyphs
    // The cut cases follow from the widths: 'c' is 30 wide, so "cc" from column 10 in a box 50
    // wide ends at 59 instead of 69, and 'b', 50 wide, ends at 49 in the box from 10 to 50.
    int last = -1;  // the last column of glyph ink, when checked
  } cases[] = {
      {"all-zero box sizes the fill to the text",
       [](PXGDrawContext& dc, const VM::PXG::FontRef& f, const uint32_t* bg) { dc.DrawText(TPoint(10, 0), TRect(), f, bg, "cc"); },
       &grey, 'c', 10, TRect(10, 0, 70, 2)},
      {"the shared black means no background",
       [](PXGDrawContext& dc, const VM::PXG::FontRef& f, const uint32_t* bg) { dc.DrawText(TPoint(10, 0), TRect(0, 0, 100, 5), f, bg, "c"); },
       &SharedBlackColor, 'c', 10, TRect()},
      {"another black object is filled",
       [](PXGDrawContext& dc, const VM::PXG::FontRef& f, const uint32_t* bg) { dc.DrawText(TPoint(10, 0), TRect(0, 0, 100, 5), f, bg, "c"); },
       &otherBlack, 'c', 10, TRect(0, 0, 100, 5)},
      {"right-aligned text ends at x",
       [](PXGDrawContext& dc, const VM::PXG::FontRef& f, const uint32_t* bg) { dc.DrawTextRight(TPoint(100, 0), TRect(), f, bg, "c"); },
       &grey, 'c', 70, TRect(70, 0, 100, 2)},
      {"right-aligned text past the left edge starts at 0 and is cut at x",
       [](PXGDrawContext& dc, const VM::PXG::FontRef& f, const uint32_t* bg) { dc.DrawTextRight(TPoint(20, 0), TRect(), f, bg, "c"); },
       &grey, 'c', 0, TRect(0, 0, 20, 2), 19},
      {"a text wider than its box is cut at the box's right edge, inside a glyph",
       [](PXGDrawContext& dc, const VM::PXG::FontRef& f, const uint32_t* bg) { dc.DrawText(TPoint(10, 0), TRect(0, 0, 50, 5), f, bg, "cc"); },
       &SharedBlackColor, 'c', 10, TRect(), 59},
      {"a box lower than the font shows the glyphs' top rows",
       [](PXGDrawContext& dc, const VM::PXG::FontRef& f, const uint32_t* bg) { dc.DrawText(TPoint(10, 0), TRect(0, 0, 100, 1), f, bg, "c"); },
       &otherBlack, 'c', 10, TRect(0, 0, 100, 1), 39},
      {"37 pixels centred in 40",
       [](PXGDrawContext& dc, const VM::PXG::FontRef& f, const uint32_t* bg) { dc.DrawTextCentered(0, TRect(10, 0, 50, 5), f, bg, "a"); },
       &SharedBlackColor, 'a', 12, TRect()},
      {"50 pixels in 40 start at the left edge and are cut at the right edge",
       [](PXGDrawContext& dc, const VM::PXG::FontRef& f, const uint32_t* bg) { dc.DrawTextCentered(0, TRect(10, 0, 50, 5), f, bg, "b"); },
       &grey, 'b', 10, TRect(10, 0, 50, 5), 49},
      {"an all-zero box centres nothing",
       [](PXGDrawContext& dc, const VM::PXG::FontRef& f, const uint32_t* bg) { dc.DrawTextCentered(0, TRect(), f, bg, "a"); },
       &grey, 'a', -1, TRect()},
  };
  for (const auto& c : cases) {
    picture.fill(kWhite);
    {
      // The context goes out of scope before the pixels are read, so the picture is back in its
      // own state.
      PXGDrawContext dc(picture);
      c.draw(dc, font, c.background);
    }
    EXPECT_EQ(GlyphStart(picture, c.glyph, 0), c.start) << c.what;
    int lastGlyphColumn = -1;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const uint32_t p = picture.pixel(x, y);
        // Ink is told by colour: green equals the character code, 0x63 for 'c', and red is below
        // 2. A pixel equal to the background does not count.
        if (((p >> 8) & 0xFF) == static_cast<uint32_t>(c.glyph) && ((p >> 16) & 0xFF) < 2 && p != *c.background) {
          lastGlyphColumn = std::max(lastGlyphColumn, x);
          continue;
        }
        // Whatever is not ink must match exactly, so a fill one pixel too large or too small
        // fails, as does stray drawing.
        const uint32_t expected = c.fill.Contains(TPoint(x, y)) ? *c.background : kWhite;
        ASSERT_EQ(p, expected) << c.what << " at " << x << "," << y;
      }
    }
    if (c.last >= 0) {
      EXPECT_EQ(lastGlyphColumn, c.last) << c.what;
    }
  }
}

// Text in a colour: the glyphs' pixels take the colour, everything else stays as it was.
TEST_F(DrawContextTest, TextInAColourPaintsOnlyItsGlyphs) {
  {
    PXGDrawContext dc(picture);
    dc.DrawTextInColour(TPoint(10, 0), TRect(), font, 0x00FF0000u, "c");
  }
  int red = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const uint32_t p = picture.pixel(x, y);
      if (p == kWhite) continue;
      // Pure red is demanded, so the glyph pixels must be laid on with full cover; a partial one
      // would keep some of the white.
      ASSERT_EQ(p, 0xFFFF0000u) << x << "," << y;
      // One 'c' is 30 wide and 2 high, which from column 10 gives columns 10 to 39 in rows 0 and
      // 1.
      ASSERT_TRUE(x >= 10 && x < 40 && y < 2) << x << "," << y;
      ++red;
    }
  }
  // Without this the loop would also pass on a picture where nothing was drawn.
  EXPECT_GT(red, 0);
}

}  // namespace
