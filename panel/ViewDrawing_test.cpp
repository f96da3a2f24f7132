// The value box's texts by range and size, and the frames around views.
#include "panel/ViewDrawing.h"

#include <gtest/gtest.h>

#include "panel/GridParams.h"
#include "platform/Picture.h"

#include <limits>

#include "platform/Picture.h"

namespace {

TEST(ValueBoxText, DecimalsFollowTheRange) {
  struct Case {
    float from, to, value;
    bool small;
    const char* text;
  };
  // A negative end reserves a character for the sign: -100..100 starts at width 6 and stops at 4,
  // so one decimal is left and -50.5 fits. For 0..100000 the width stays 5, which leaves no
  // decimals in the normal box and is one character too many for the small one.
  const Case cases[] = {
      {0, 127, 64, false, "64"},
      {0, 127, 64.5f, false, "64.5"},
      {-1, 1, 0.25f, false, "0.25"},
      {0, 100000, 5, true, "---"},
      {0, 100000, 5, false, "5"},
      {0, 1, 0.125f, false, "0.125"},
      {0, 1, 1, false, "1"},
      {-100, 100, -50.5f, false, "-50.5"},
      {0, 1e30f, 3, false, "3"},  // beyond 32 bits: held at the largest integer
      {std::numeric_limits<float>::quiet_NaN(), 1, 0.5f, false, "0.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValueBoxText(c.from, c.to, c.value, c.small).ToStd(), c.text) << c.from << ".." << c.to << " " << c.value;
}

TEST(ViewFrames, OutlinesSitJustOutsideTheRectangleAndTheBevelHasTwoColours) {
  VM::WKA::Picture picture;
  picture.setSize(20, 20, 0);
  picture.fill(0);
  {
    // The inner block ends the context's life before the pixels are read.
    PXGDrawContext dc(picture);
    DrawSelectionFrame(dc, TRect(5, 5, 10, 10), SharedBlackColor);
  }
  // The picture is 20 pixels wide, so a row step is 20 array elements.
  auto at = [&](int x, int y) { return picture.pixels()[x + y * 20]; };
  // Right and bottom of a TRect are exclusive, so with distance 0 the outline runs through 4 (5 -
  // 1) and 10. The pixels at 5 and 11 on the diagonal must stay clear.
  EXPECT_EQ(at(4, 4), 0xFF000000u);
  EXPECT_EQ(at(10, 10), 0xFF000000u);
  EXPECT_EQ(at(5, 5), 0u);
  EXPECT_EQ(at(11, 11), 0u);
  // Cleared again so that the black outline cannot be mistaken for part of the bevel.
  picture.fill(0);
  const uint32_t light = 0xFFFFFFFFu, dark = 0xFF404040u;
  {
    PXGDrawContext dc(picture);
    DrawBevelFrame(dc, TRect(5, 5, 10, 10), 1, light, dark);
  }
  // Distance 1 moves the edges to 3 and 11. The points beside the corners check where light ends
  // and dark begins.
  EXPECT_EQ(at(3, 3), light);
  EXPECT_EQ(at(3, 10), light);
  EXPECT_EQ(at(4, 11), dark);
  EXPECT_EQ(at(11, 11), dark);
  EXPECT_EQ(at(11, 4), dark);
}

}  // namespace

// Clipping to a picture, rectangle overlap and the axis conversions of the waveform and table
// views.
TEST(SharedViewMembers, ClippingOverlapAndAxisConversions) {
  VM::WKA::Picture picture;
  ASSERT_TRUE(picture.setSize(20, 10, true));
  struct Clip {
    int32_t x, y, w, h;
    bool ok;
    TRect out;
  };
  const Clip clips[] = {
      {-10, 5, 10, 3, false, {}},       // nothing left of the width
      {-4, 5, 10, 3, true, {0, 5, 6, 8}},
      {15, 8, 10, 10, true, {15, 8, 20, 10}},  // cut at the right and bottom
      {20, 0, 1, 1, false, {}},         // beyond the right edge
      {0, -3, 5, 2, false, {}},         // nothing left of the height
      {2, 2, 0, 4, false, {}},
  };
  for (const Clip& c : clips) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    // The preset differs from the expected rectangles, so a call that returns true without writing
    // its result is caught. On false the result is left untouched and is not compared.
    TRect out(-1, -1, -1, -1);
    EXPECT_EQ(ClipBlitRect(out, c.x, c.y, c.w, c.h, picture), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }

  struct Overlap {
    TRect a, b, result;
  };
  const Overlap overlaps[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}},  // touching edges do not overlap
      {{0, 0, 10, 10}, {5, -5, 20, 7}, {5, 0, 10, 7}},
      {{0, 0, 10, 10}, {2, 2, 2, 8}, {0, 0, 0, 0}},     // empty
  };
  for (const Overlap& o : overlaps) {
    // Intersect changes its object, so it works on a copy. Without an overlap the result must be
    // all zeros, not a strip of no width such as 10, 0, 10, 10.
    TRect r = o.a;
    r.Intersect(o.b);
    EXPECT_EQ(r, o.result);
  }

  TAxisRangeParams range;
  range.mAnchor = 2.5f;
  range.mAnchorPixel = 40.0f;
  range.mPixelsPerUnit = 8.0f;
  // The pixels include the anchor itself and one left of zero, since the conversions must hold
  // outside the visible area too.
  for (float pixel : {0.0f, 40.0f, 77.0f, -3.0f}) {
    EXPECT_NEAR(ScreenToPosition(range, pixel), range.ValueAt(pixel), 1e-5);
    EXPECT_NEAR(ScreenToRow(range, pixel), range.ValueAt(pixel), 1e-5);
    EXPECT_NEAR(PositionToScreen(range, ScreenToPosition(range, pixel)), pixel, 1e-9);
  }
  for (float value : {0.0f, 2.5f, 7.25f}) {
    EXPECT_NEAR(PositionToScreen(range, value), range.PixelOf(value), 1e-4);
    EXPECT_NEAR(ValueToScreen(range, value), range.PixelOf(value), 1e-4);
    EXPECT_NEAR(RowToScreen(range, value), range.PixelOf(value), 1e-4);
  }
  // With a count of 10 the last position accepted is 9; 9.5 already lies outside, although it is
  // below the count.
  EXPECT_TRUE(IsPositionInRange(0.0, 10));
  EXPECT_TRUE(IsPositionInRange(9.0, 10));
  EXPECT_FALSE(IsPositionInRange(9.5, 10));
  EXPECT_FALSE(IsPositionInRange(-0.5, 10));
}
