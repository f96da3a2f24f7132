// Captions: alignment against the pixels drawn, text changes and the record.
#include "pxg/Caption.h"

#include <gtest/gtest.h>

#include "pxg/PxgTestSupport.h"

namespace VM::PXG {
namespace {

using test::Bytes;
using test::GlyphPixel;

// Font 1 over a strip whose 'a' is 2 columns and 'b' 3, two rows; no selected strip.
class CaptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<int> cells(256, 1);
    cells['a'] = 2;
    cells['b'] = 3;
    int width = 0;
    auto px = test::StripPixels(cells, 2, width);
    res.add("PICTURE", 6010, test::Tga(width, 3, px));
    res.add("FNT", 1, Bytes().u32(1).u32(0).u32(1).u32(6010).u32(1).u32(0).u32(1).u32(0).u32(0xFF0000FFu).u32(0xFF000000u).data);
    res.install();
    ASSERT_TRUE(pictures.open(0));
    ASSERT_TRUE(fonts.open(0));
  }
  test::TestResources res;
  PictureManager pictures;
  FontManager fonts{&pictures};
};

// The columns and rows of a 10x6 target that a caption drawn in `rect` touched.
std::pair<int, int> FirstInk(const WKA::Picture& p) {
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (p.pixel(x, y) != 0) return {x, y};
  return {-1, -1};
}

TEST_F(CaptionTest, AlignmentsPlaceTheTextInItsRectangle) {
  struct Case {
    uint32_t horizontal, vertical;
    TRect rect;
    int x, y;  // where glyph 'a' column 0 row 0 lands
    uint32_t first;  // the first pixel drawn (row by row)
  } cases[] = {
      {0, 0, TRect(1, 1, 9, 6), 1, 1, GlyphPixel('a', 0, 0)},
      {1, 0, TRect(1, 1, 9, 6), 2, 1, GlyphPixel('a', 0, 0)},   // (8 - 5) / 2 = 1
      {2, 0, TRect(1, 1, 9, 6), 4, 1, GlyphPixel('a', 0, 0)},   // 8 - 5 = 3
      {0, 1, TRect(1, 1, 9, 6), 1, 2, GlyphPixel('a', 0, 0)},   // (5 - 2) / 2 = 1
      {0, 2, TRect(1, 1, 9, 6), 1, 4, GlyphPixel('a', 0, 0)},   // 5 - 2 = 3
      // Centred and wider than the box: starts left of the box, cut at the box width from there.
      {1, 0, TRect(3, 0, 6, 2), 2, 0, GlyphPixel('a', 0, 0)},   // (3 - 5) / 2 = -1
  };
  for (const auto& c : cases) {
    Caption caption;
    caption.setText("ab");
    caption.setHorizontalAlignment(c.horizontal);
    caption.setVerticalAlignment(c.vertical);
    ASSERT_TRUE(caption.setId(1, &fonts, 0));
    WKA::Picture target;
    target.setSize(10, 6, true);
    target.fill(0);
    caption.draw(target, c.rect, nullptr, false);
    EXPECT_EQ(FirstInk(target), std::make_pair(c.x, c.y)) << c.horizontal << "/" << c.vertical;
    EXPECT_EQ(target.pixel(c.x, c.y), c.first);
    caption.release(&fonts);
  }
  // The wide centred case draws 3 columns from x = 2: a0 a1 b0, nothing from x = 5 on.
  Caption wide;
  wide.setText("ab");
  wide.setHorizontalAlignment(1);
  wide.setId(1, &fonts, 0);
  WKA::Picture target;
  target.setSize(10, 6, true);
  target.fill(0);
  wide.draw(target, TRect(3, 0, 6, 2), nullptr, false);
  EXPECT_EQ(target.pixel(4, 0), GlyphPixel('b', 0, 0));
  EXPECT_EQ(target.pixel(5, 0), 0u);
  wide.release(&fonts);
}

TEST_F(CaptionTest, DrawsTheGivenTextOrNothingWithoutTextOrFont) {
  Caption caption;
  WKA::Picture target;
  target.setSize(10, 6, true);
  target.fill(0);
  caption.draw(target, TRect(0, 0, 10, 6), "b", false);  // no font resolved
  EXPECT_EQ(FirstInk(target).first, -1);
  caption.setId(1, &fonts, 0);
  caption.draw(target, TRect(0, 0, 10, 6), nullptr, false);  // no text
  EXPECT_EQ(FirstInk(target).first, -1);
  caption.setText("a");
  caption.draw(target, TRect(0, 0, 10, 6), "b", true);  // the given text, selected
  EXPECT_EQ(target.pixel(0, 0), GlyphPixel('b', 0, 0));
  EXPECT_EQ(target.pixel(9, 5), 0xFF0000FFu);  // the selection colour fills the box
  caption.release(&fonts);
  EXPECT_EQ(caption.font(), nullptr);
  EXPECT_EQ(caption.fontId(), 1u);
}

TEST(Caption, SetTextTellsWhetherTheTextChanged) {
  Caption c;
  EXPECT_FALSE(c.hasText());
  EXPECT_FALSE(c.setText(""));
  EXPECT_TRUE(c.setText("x"));
  EXPECT_TRUE(c.hasText());
  EXPECT_FALSE(c.setText(std::string("x")));
  EXPECT_TRUE(c.hasText());
  EXPECT_TRUE(c.setText(nullptr));
  EXPECT_FALSE(c.hasText());
  EXPECT_FALSE(c.setHorizontalAlignment(0));
  EXPECT_TRUE(c.setVerticalAlignment(2));
}

TEST(Caption, TheRecordRoundTripsAndBadTextLengthsFail) {
  const auto record = Bytes().u32(1).u32(1).u32(4).u32(1).u32(2).str("Quorbel").data;
  Caption c;
  test::ReadStream in(record);
  ASSERT_TRUE(c.read(*in));
  EXPECT_EQ(c.fontId(), 4u);
  EXPECT_EQ(c.horizontalAlignment(), 1u);
  EXPECT_EQ(c.verticalAlignment(), 2u);
  EXPECT_EQ(c.text(), "Quorbel");
  EXPECT_TRUE(c.hasText());
  test::WriteStream out;
  EXPECT_TRUE(c.write(*out));
  EXPECT_EQ(out.bytes(), record);

  Caption huge;
  test::ReadStream bad(Bytes().u32(1).u32(1).u32(4).u32(0).u32(0).u32(0xFFFFFFFFu).data);
  EXPECT_FALSE(huge.read(*bad));
  EXPECT_FALSE(huge.hasText());
  Caption cut;
  test::ReadStream shortText(Bytes().u32(1).u32(1).u32(4).u32(0).u32(0).u32(100).u8('Q').data);
  EXPECT_FALSE(cut.read(*shortText));
}

}  // namespace
}  // namespace VM::PXG
