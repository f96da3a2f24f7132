// Drawing on pictures: the colour and copy rules, lines, frames, nine pieces, clip and origin,
// and calls far outside the picture.
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace VM::WKA {
namespace {

// Gives the picture one known colour, against which Written and the pixel checks tell drawn points
// from untouched ones.
void Init(Picture& p, int32_t w, int32_t h, uint32_t colour) {
  EXPECT_TRUE(p.setSize(w, h, true));
  p.fill(colour);
}

// Rows lie end to end without a gap, so one range of width x height pixels covers the picture.
std::vector<uint32_t> Pixels(const Picture& p) {
  return std::vector<uint32_t>(p.pixels(), p.pixels() + int64_t(p.width()) * p.height());
}

// The points of a picture that differ from `background`.
std::set<std::pair<int, int>> Written(const Picture& p, uint32_t background) {
  // A point drawn in the background colour itself does not show up here, so tests draw in a
  // different colour.
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (p.pixel(x, y) != background) out.insert({x, y});
  return out;
}

TEST(PictureColourRule, FillRectByAlpha) {
  // A partly transparent fill weighs the colour with alpha and the pixel below with 256 - alpha.
  // In the last case that is (100 x 64 + 100 x 192) >> 8 = 100, so the channel stays the same
  // while the alpha byte becomes 0.
  struct Case {
    uint32_t under, colour, expected;
  } cases[] = {
      {0xFF123456u, 0x00FF0000u, 0xFF123456u},  // alpha 0 changes nothing
      {0xFF123456u, 0xFFABCDEFu, 0xFFABCDEFu},  // opaque: the colour, alpha included
      {0xFF000000u, 0x80FFFFFFu, 0x007F7F7Fu},  // (255 x 128) >> 8 = 127, alpha 0
      {0xFF646464u, 0x40646464u, 0x00646464u},  // an equal channel keeps its value
  };
  for (const Case& c : cases) {
    // Rows of 40 pixels are above the 32 from which the SSE2 worker uses vectors, so both its
    // paths, blending and storing, are reached. Row 2 lies just below the rectangle and shows a
    // run that goes too far.
    for (auto fill : {FillPixelsPlain, FillPixelsSse2}) {
      Picture p;
      Init(p, 40, 3, c.under);
      p.setFillImpl(fill);
      p.fillRect(0, 0, 40, 2, c.colour);
      EXPECT_EQ(p.pixel(0, 0), c.expected) << std::hex << c.colour;
      EXPECT_EQ(p.pixel(39, 1), c.expected);
      EXPECT_EQ(p.pixel(5, 2), c.under);
    }
  }
}

TEST(PictureColourRule, Sse2FillMatchesPlainFill) {
  // The fixed seed makes each run draw the same rectangles, so a reported round can be repeated.
  std::mt19937 rng(81);
  for (int round = 0; round < 200; ++round) {
    Picture a, b;
    Init(a, 97, 61, 0);
    Init(b, 97, 61, 0);
    for (int i = 0; i < 97 * 61; ++i) a.pixels()[i] = b.pixels()[i] = rng();
    a.setFillImpl(FillPixelsPlain);
    b.setFillImpl(FillPixelsSse2);
    const TPoint origin(int(rng() % 40) - 20, int(rng() % 40) - 20);
    a.setOrigin(origin);
    b.setOrigin(origin);
    // The ranges reach past all four edges, include empty sizes, and give runs both shorter and
    // longer than 32 pixels from varying start columns. This exercises the scalar steps before and
    // after the vector part.
    const int x = int(rng() % 120) - 20, y = int(rng() % 80) - 20, w = int(rng() % 110), h = int(rng() % 70);
    uint32_t colour = rng();
    // A random alpha is 255 just once in 256 draws, so every fifth round forces it to cover the
    // opaque path.
    if (round % 5 == 0) colour |= 0xFF000000u;
    a.fillRect(x, y, w, h, colour);
    b.fillRect(x, y, w, h, colour);
    ASSERT_EQ(Pixels(a), Pixels(b)) << "round " << round;
  }
}

TEST(PictureLines, PointsOfTheStepping) {
  using Points = std::set<std::pair<int, int>>;
  // The longer axis moves one pixel per step and the other is rounded down. From (0, 0) to (4, 2)
  // y runs 0, 0.5, 1, 1.5, 2 and gives 0, 0, 1, 1, 2. Drawn backwards the line covers the same
  // points, and both end points belong to it.
  struct Case {
    int x1, y1, x2, y2;
    Points points;
  } cases[] = {
      {0, 0, 0, 0, {{0, 0}}},
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {3, 0, 3, 3, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}},
      {-2, 1, 2, 1, {{0, 1}, {1, 1}, {2, 1}}},  // points outside the picture are skipped
  };
  for (const Case& c : cases) {
    Picture p;
    Init(p, 8, 8, 0xFF000000u);
    p.drawLine(c.x1, c.y1, c.x2, c.y2, 0xFFFFFFFFu);
    EXPECT_EQ(Written(p, 0xFF000000u), c.points) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST(PictureCopies, TransparentSourcesBlendByTheirAlpha) {
  // Copies weigh the pixel below with 255 - alpha, where fills use 256 - alpha. The two weights
  // add up to 255, so blending equal channels darkens them slightly: (255 x 128 + 255 x 127) >> 8
  // = 254.
  struct Case {
    uint32_t source, under, expected;
  } cases[] = {
      {0x80C80000u, 0xFF640000u, 0x00950000u},  // (200 x 128 + 100 x 127) >> 8 = 149, alpha 0
      {0x00FFFFFFu, 0xFF010203u, 0xFF010203u},  // alpha 0 leaves the pixel
      {0xFF0A0B0Cu, 0xFF010203u, 0xFF0A0B0Cu},  // alpha 255 copies whole
      {0x80FFFFFFu, 0xFFFFFFFFu, 0x00FEFEFEu},  // weights 128 and 127: 255 gives 254
  };
  for (const Case& c : cases) {
    Picture source;
    Init(source, 2, 2, c.source);
    // The blending depends on the source's flag; the destination's flag is not set here. Without
    // it the alpha byte is copied like any other.
    source.setTransparent(true);
    Picture p;
    Init(p, 4, 4, c.under);
    p.copyArea(1, 1, 2, 2, source, 0, 0);
    EXPECT_EQ(p.pixel(1, 1), c.expected) << std::hex << c.source;
    EXPECT_EQ(p.pixel(0, 0), c.under);
  }
  Picture opaque;
  Init(opaque, 2, 2, 0x12345678u);  // not transparent: copied as it is
  Picture p;
  Init(p, 4, 4, 0xFF000000u);
  p.copyArea(0, 0, 2, 2, opaque, 0, 0);
  EXPECT_EQ(p.pixel(1, 1), 0x12345678u);
}

// A 2 x 8 strip of four frames, frame n coloured n + 1.
void Strip(Picture& s, bool sideBySide) {
  s.setSize(sideBySide ? 8 : 2, sideBySide ? 2 : 8, true);
  // Two pixels along the strip share a frame, so position 5 belongs to frame 2 and has the colour
  // ending in 3. The colour thus tells which frame was drawn.
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) s.pixels()[y * s.width() + x] = 0xFF000001u + (sideBySide ? x : y) / 2;
  s.setFrameCount(4);
  s.setFramesSideBySide(sideBySide);
}

TEST(PictureFrames, FrameNumbersAreLimitedToTheStrip) {
  // With a frame count of 0 the whole 2 x 8 strip counts as one frame: the top left pixel comes
  // from the first colour and the bottom right one from the fourth.
  struct Case {
    bool sideBySide;
    uint32_t count;
    int frame;
    uint32_t expected;  // colour at (0, 0) of the destination
    int extentX, extentY;
    uint32_t last;      // colour at (extentX - 1, extentY - 1)
  } cases[] = {
      {false, 4, 2, 0xFF000003u, 2, 2, 0xFF000003u},
      {false, 4, 7, 0xFF000004u, 2, 2, 0xFF000004u},   // frame 7 of 4 draws frame 3
      {false, 4, -1, 0xFF000004u, 2, 2, 0xFF000004u},  // below 0 counts as far beyond the last
      {true, 4, 1, 0xFF000002u, 2, 2, 0xFF000002u},
      {false, 0, 3, 0xFF000001u, 2, 8, 0xFF000004u},   // a single frame: the number is ignored
  };
  for (const Case& c : cases) {
    Picture s;
    Strip(s, c.sideBySide);
    // Replaces the count of 4 that Strip has set.
    s.setFrameCount(c.count);
    Picture p;
    Init(p, 10, 10, 0xFF000000u);
    p.drawFrame(0, 0, s, c.frame);
    EXPECT_EQ(p.pixel(0, 0), c.expected) << c.frame;
    EXPECT_EQ(p.pixel(c.extentX - 1, c.extentY - 1), c.last);
    // These two points lie just right of and just below the frame, and show a frame drawn too
    // large.
    EXPECT_EQ(p.pixel(c.extentX, 0), 0xFF000000u);
    EXPECT_EQ(p.pixel(0, c.extentY), 0xFF000000u);
  }
  Picture s;
  Strip(s, false);
  EXPECT_EQ(s.getFrameWidth(), 2);
  EXPECT_EQ(s.getFrameHeight(), 2);
  // The part is given in the frame's own coordinates and holds the single pixel (1, 0). It is
  // drawn at the position passed, so it lands at (0, 0) and not at (1, 0).
  const TRect part(1, 0, 2, 1);
  Picture p;
  Init(p, 4, 4, 0xFF000000u);
  p.drawFrame(0, 0, s, 1, &part);  // part of frame 1
  EXPECT_EQ(Written(p, 0xFF000000u), (std::set<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(p.pixel(0, 0), 0xFF000002u);
}

// A 3 x 3 source with one-pixel borders: pixel (x, y) holds 0xFF000000 | (y x 3 + x + 1).
void Bordered(Picture& s) {
  s.setSize(3, 3, true);
  for (int i = 0; i < 9; ++i) s.pixels()[i] = 0xFF000001u + i;
  // The flags switch the borders on and the four sizes say how wide they are. At 1 pixel each, a
  // middle of 1 x 1 remains, the pixel with value 5.
  s.setTopBottomBorders(true);
  s.setLeftRightBorders(true);
  s.setTopBorder(1);
  s.setBottomBorder(1);
  s.setLeftBorder(1);
  s.setRightBorder(1);
}

TEST(PictureNinePieces, BordersStayAndMiddlesTile) {
  Picture s;
  Bordered(s);
  Picture p;
  Init(p, 6, 5, 0);
  p.drawPicture(TRect(0, 0, 5, 4), s, 0);
  // Low bytes of the expected pixels. The corners 1, 3, 7 and 9 appear once; the middle column is
  // repeated over 5 - 2 = 3 columns and the middle row over 4 - 2 = 2 rows.
  const uint32_t expected[4][5] = {{1, 2, 2, 2, 3}, {4, 5, 5, 5, 6}, {4, 5, 5, 5, 6}, {7, 8, 8, 8, 9}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(p.pixel(x, y), 0xFF000000u | expected[y][x]) << x << "," << y;
  EXPECT_EQ(p.pixel(5, 0), 0u);  // nothing beyond the destination
  EXPECT_EQ(p.pixel(0, 4), 0u);

  Picture once;

  Init(once, 5, 5, 0);  // the frame's own size: drawn once, unscaled
  once.drawPicture(TRect(1, 1, 4, 4), s, 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(once.pixel(1 + i % 3, 1 + i / 3), 0xFF000001u + i);

  s.setLeftBorder(2);  // L + R = 3: no middle column is left, nothing is drawn
  Picture none;
  Init(none, 5, 5, 0);
  none.drawPicture(TRect(0, 0, 5, 5), s, 0);
  EXPECT_TRUE(Written(none, 0).empty());
}

TEST(PictureNinePieces, ClipRectLimitsAndTheClipStateIsRestored) {
  Picture s;
  Bordered(s);
  Picture p;
  Init(p, 8, 8, 0);
  p.setOrigin(TPoint(1, 0));
  // The clip is in user coordinates: with the origin at (1, 0) it covers pixel columns 1 and 2 and
  // rows 0 and 1.
  const TRect clip(0, 0, 2, 2);
  p.drawPicture(TRect(0, 0, 6, 6), s, 0, &clip);
  EXPECT_EQ(Written(p, 0), (std::set<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 1}, {2, 1}}));
  EXPECT_FALSE(p.clipOn());
  EXPECT_EQ(p.origin(), TPoint(1, 0));

  Picture plain;

  Init(plain, 4, 4, 0);  // no borders: the frame at its size, limited by the clip
  Picture src;
  Init(src, 3, 3, 0xFF00FF00u);
  // This picture has a clip of its own before the call, so the test sees that drawPicture brings
  // back an active clip and not merely the switched-off state.
  plain.setClipRect(TRect(0, 0, 4, 4));
  const TRect corner(0, 0, 1, 1);
  plain.drawPicture(TRect(0, 0, 4, 4), src, 0, &corner);
  EXPECT_EQ(Written(plain, 0), (std::set<std::pair<int, int>>{{0, 0}}));
  EXPECT_TRUE(plain.clipOn());
  EXPECT_EQ(plain.clipRect(), TRect(0, 0, 4, 4));
}

TEST(PictureClip, OriginAndClipCases) {
  {
    Picture p;
    Init(p, 40, 40, 0);
    p.setOrigin(TPoint(10, 10));
    p.setClipRect(TRect(-1000, -1000, 1000, 1000));
    EXPECT_EQ(p.clipRect(), TRect(0, 0, 30, 30));  // the clip starts at user 0
    // User (-5, 0) is pixel (5, 10), which lies inside the picture but left of the clip, so it
    // stays untouched.
    p.fillRect(-5, 0, 1, 1, 0xFFFFFFFFu);
    EXPECT_TRUE(Written(p, 0).empty());
    p.fillRect(0, 0, 1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(Written(p, 0), (std::set<std::pair<int, int>>{{10, 10}}));
  }
  {
    Picture p;
    Init(p, 40, 40, 0);
    // A negative origin moves user 0 out of the picture: pixel 0 is user 10 and pixel 39 is user
    // 49, hence the clip from 10 to 50.
    p.setOrigin(TPoint(-10, -10));
    p.setClipRect(TRect(-1000, -1000, 1000, 1000));
    EXPECT_EQ(p.clipRect(), TRect(10, 10, 50, 50));  // the clip starts at user 10
  }
  {
    Picture p;
    Init(p, 20, 20, 0);
    p.setClipRect(TRect(100, 100, 200, 200));  // entirely outside: nothing is drawn
    EXPECT_TRUE(p.clipOn());
    // An empty clip that is switched on blocks drawing; it does not mean that there is no clip.
    // resetClip makes the whole picture drawable again.
    EXPECT_EQ(p.clipRect(), TRect());
    p.fillRect(0, 0, 20, 20, 0xFFFFFFFFu);
    p.drawLine(0, 0, 19, 19, 0xFFFFFFFFu);
    EXPECT_TRUE(Written(p, 0).empty());
    p.resetClip();
    EXPECT_EQ(p.clipRect(), TRect(0, 0, 20, 20));
    p.fillRect(0, 0, 1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(Written(p, 0).size(), 1u);
  }
  {
    Picture p;
    Init(p, 20, 20, 0);  // the clip keeps its place in pixels when the origin moves
    p.setClipRect(TRect(5, 5, 10, 10));
    p.setOrigin(TPoint(3, 2));
    // Pixel 5 minus the origin (3, 2) gives left 2 and top 3, and pixel 10 gives right 7 and
    // bottom 8.
    EXPECT_EQ(p.clipRect(), TRect(2, 3, 7, 8));
  }
}

TEST(PictureClip, ClipPutsReversedRectanglesInOrderAndReportsTheMove) {
  Picture p;
  Init(p, 20, 20, 0);
  p.setClipRect(TRect(5, 5, 15, 15));
  // dx and dy are the old left and top minus the new ones, measured on the ordered rectangle: 0 -
  // 5 = -5. A reversed input is put in order, clipped to (5, 5, 10, 10) and reversed again. Right
  // and bottom are exclusive, so a rectangle that starts at the clip's right edge of 15 shares no
  // pixel with it.
  struct Case {
    TRect in, out;
    bool result;
    int dx, dy;
  } cases[] = {
      {TRect(0, 0, 10, 10), TRect(5, 5, 10, 10), true, -5, -5},
      {TRect(10, 10, 0, 0), TRect(10, 10, 5, 5), true, -5, -5},  // reversed: sides swapped back
      {TRect(6, 7, 8, 9), TRect(6, 7, 8, 9), true, 0, 0},
      {TRect(15, 5, 20, 10), TRect(), false, 0, 0},  // only touches
      {TRect(6, 6, 6, 9), TRect(), false, 0, 0},      // empty
  };
  for (const Case& c : cases) {
    TRect r = c.in;
    // No case expects 99, so an offset that clip leaves unwritten is noticed, also when it answers
    // false.
    int dx = 99, dy = 99;
    EXPECT_EQ(p.clip(r, &dx, &dy), c.result);
    EXPECT_EQ(r, c.out);
    EXPECT_EQ(dx, c.dx);
    EXPECT_EQ(dy, c.dy);
  }
  Picture copyTarget;
  Init(copyTarget, 20, 20, 0);  // a clipped copy moves its source by the same amount
  Picture source;
  source.setSize(4, 1, true);
  for (int i = 0; i < 4; ++i) source.pixels()[i] = 0xFF000001u + i;
  // Clipping cuts off target columns 0 and 1, so the source starts at its column 2 as well. Had it
  // stayed in place, column 2 would receive the first colour and not the third.
  copyTarget.setClipRect(TRect(2, 0, 20, 20));
  copyTarget.copyArea(0, 0, 4, 1, source, 0, 0);
  EXPECT_EQ(copyTarget.pixel(2, 0), 0xFF000003u);
  EXPECT_EQ(copyTarget.pixel(3, 0), 0xFF000004u);
  EXPECT_EQ(copyTarget.pixel(1, 0), 0u);
}

// With the clip off and any coordinates, nothing is written outside the picture nor read
// outside the source (AddressSanitizer watches); what lies inside is drawn.
TEST(PictureBounds, CallsFarOutsideStayInsideBothPictures) {
  Picture source;
  Init(source, 4, 4, 0xFF00FF00u);
  for (bool transparent : {false, true}) {
    source.setTransparent(transparent);
    // The last origin combines both ends of the int range, so adding it to a coordinate such as x
    // = 1 gives a sum no int can hold.
    for (TPoint origin : {TPoint(0, 0), TPoint(5, 5), TPoint(-7, 3), TPoint(INT_MAX, INT_MIN)}) {
      Picture p;
      Init(p, 6, 6, 0);
      p.setOrigin(origin);
      const int big = INT_MAX, small = INT_MIN;
      p.fillRect(small, small, big, big, 0xFFFFFFFFu);
      p.fillRect(-3, -3, 100, 100, 0x80FFFFFFu);
      // A negative width and height describe an empty area.
      p.fillRect(2, 2, -5, -5, 0xFFFFFFFFu);
      p.fillAreaUC(big, big, big, big, 0xFFFFFFFFu);
      p.drawHLine(small, 2, big, 0xFFFFFFFFu);
      p.drawVLine(3, -100, 1000, 0xFFFFFFFFu);
      // The distance between these end points is 4294967295, more than an int holds.
      p.drawLine(small, small, big, big, 0xFFFFFFFFu);
      p.drawLine(big, 0, small, 5, 0xFFFFFFFFu);
      p.copyArea(-2, -2, 100, 100, source, -1, -1);
      p.copyArea(0, 0, big, big, source, big, small);
      p.copyAreaUC(small, small, big, big, source, 0, 0);
      p.drawFrame(-1, -1, source, big);
      const TRect hugeRect(small, small, big, big);
      p.drawFrame(0, 0, source, 0, &hugeRect);
      Picture strip;
      Strip(strip, false);
      strip.setTopBottomBorders(true);
      strip.setLeftRightBorders(true);
      p.drawPicture(hugeRect, strip, big);
      p.drawPicture(hugeRect, strip, 0, &hugeRect);
      // The calls after this go through an active clip, while those before it ran with the clip
      // off.
      p.setClipRect(hugeRect);
      p.fillRect(small, small, big, big, 0xFF0000FFu);
      p.copyArea(small, small, big, big, source, small, small);
      p.drawPicture(hugeRect, strip, small);
      p.resetClip();
      p.setOrigin(TPoint(0, 0));
      // The calls above are judged by whether they stay within memory; this only confirms that the
      // size is unchanged after them.
      EXPECT_EQ(p.width(), 6);
    }
  }
  Picture row;
  Init(row, 10, 10, 0);  // a line across the whole range still draws what is visible
  // The line has 4294967296 points, of which 10 are visible.
  row.drawLine(INT_MIN, 5, INT_MAX, 5, 0xFFFFFFFFu);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(row.pixel(x, 5), 0xFFFFFFFFu);
  EXPECT_EQ(Written(row, 0).size(), 10u);
}

TEST(PictureColorize, TemplateChannelsMixTheColours) {
  Picture p;
  Init(p, 2, 1, 0);
  // Red is added to every colour channel: 0x64 + 0x0A = 0x6E, 0x50 + 0x0A = 0x5A and 0x32 + 0x0A =
  // 0x3C. The template's alpha of 0x80 is kept, not the alpha of either colour.
  p.pixels()[0] = 0x800AFF00u;  // red 10 added, green full weight of colour 2
  p.pixels()[1] = 0x00FFFFFFu;  // alpha 0
  p.colorize(0xFF102030u, 0xFF645032u);
  EXPECT_EQ(p.pixel(0, 0), 0x806E5A3Cu);
  EXPECT_EQ(p.pixel(1, 0), 0x00FFFFFFu);  // saturates at 255
  // With the picture marked transparent, a pixel of alpha 0 is left out, so the value stays 0
  // although the second colour is white.
  p.pixels()[1] = 0x00000000u;
  p.setTransparent(true);
  p.colorize(0xFF102030u, 0xFFFFFFFFu);
  EXPECT_EQ(p.pixel(1, 0), 0u);  // skipped
}

TEST(PictureMemory, SizesBlocksAndFlips) {
  Picture p;
  EXPECT_EQ(p.width(), 0);
  EXPECT_EQ(p.pixels(), nullptr);
  ASSERT_TRUE(p.setSize(4, 3, false));
  // 4 x 3 pixels of 4 bytes each.
  EXPECT_EQ(p.blockSize(), 48u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p.pixels()) % 16, 0u);
  p.setOrigin(TPoint(2, 2));
  p.setClipRect(TRect(0, 0, 1, 1));
  // 16 bytes fit into the 48 already held. Although the block stays, origin and clip are reset as
  // for any new size.
  ASSERT_TRUE(p.setSize(2, 2, false));  // smaller without shrink: the block is kept
  EXPECT_EQ(p.blockSize(), 48u);
  EXPECT_EQ(p.origin(), TPoint(0, 0));
  EXPECT_FALSE(p.clipOn());
  EXPECT_EQ(p.clipRect(), TRect(0, 0, 2, 2));
  ASSERT_TRUE(p.setSize(2, 2, true));
  EXPECT_EQ(p.blockSize(), 16u);
  // A refused size leaves the picture empty; it does not keep the former 2 x 2, unlike a refused
  // file read, which changes nothing. The first pair empties the picture, so the later ones start
  // from that state.
  for (auto [w, h] : {std::pair{-1, 4}, std::pair{4, -1}, std::pair{kMaxPictureSide + 1, 1}, std::pair{1, INT_MAX}}) {
    EXPECT_FALSE(p.setSize(w, h, true));
    EXPECT_EQ(p.width(), 0);
    EXPECT_EQ(p.height(), 0);
    EXPECT_EQ(p.pixels(), nullptr);
    p.fillRect(0, 0, 10, 10, 0xFFFFFFFFu);  // drawing on an empty picture touches nothing
    p.fill(1);
  }
  Picture f;
  Init(f, 2, 3, 0);
  // The rows are {0, 1}, {2, 3} and {4, 5}. With an odd height the middle row stays where it is
  // while the outer two change places.
  for (int i = 0; i < 6; ++i) f.pixels()[i] = i;
  f.flipVertical();
  EXPECT_EQ(Pixels(f), (std::vector<uint32_t>{4, 5, 2, 3, 0, 1}));
}

TEST(PictureProperties, SettersAndTheRecord) {
  Picture p;
  EXPECT_EQ(p.orientation(), 1u);
  // Each border flag has its own bit: clearing top and bottom must leave the 2 of left and right
  // standing.
  p.setTopBottomBorders(true);
  p.setLeftRightBorders(true);
  p.setTopBottomBorders(false);
  EXPECT_EQ(p.borderFlags(), 2u);
  p.setFramesSideBySide(true);
  EXPECT_EQ(p.orientation(), 2u);
  // The setter answers the value it stored, and a negative border is kept as it is, also through
  // the record.
  EXPECT_EQ(p.setTopBorder(-3), -3);
  // Borders and frame count all differ, so two fields exchanged between write and read would be
  // noticed.
  p.setBottomBorder(4);
  p.setLeftBorder(5);
  p.setRightBorder(6);
  p.setFrameCount(7);
  p.setTransparent(true);
  std::vector<uint8_t> bytes;
  BytePictureStream out(&bytes);
  ASSERT_TRUE(p.write(out));
  ASSERT_EQ(bytes.size(), 33u);
  EXPECT_EQ(bytes[0], 1);  // version
  Picture q;
  BytePictureStream in(bytes);
  ASSERT_TRUE(q.read(in));
  EXPECT_TRUE(q.transparent());
  EXPECT_EQ(q.orientation(), 2u);
  EXPECT_EQ(q.frameCount(), 7u);
  EXPECT_EQ(q.borderFlags(), 2u);
  EXPECT_EQ(q.topBorder(), -3);
  EXPECT_EQ(q.bottomBorder(), 4);
  EXPECT_EQ(q.leftBorder(), 5);
  EXPECT_EQ(q.rightBorder(), 6);
  Picture r;  // a record cut short changes nothing
  // Only the last of the 33 bytes is missing, so the fields before it are complete. The checks
  // find the defaults nevertheless, which means nothing is taken over until the whole record has
  // been read.
  BytePictureStream cut(std::span<const uint8_t>(bytes.data(), 32));
  EXPECT_FALSE(r.read(cut));
  EXPECT_EQ(r.frameCount(), 0u);
  EXPECT_FALSE(r.transparent());
}

}  // namespace
}  // namespace VM::WKA
