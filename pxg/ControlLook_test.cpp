// Control looks: records of each version, the caption rectangle, preferred height and resolving.
#include "pxg/ControlLook.h"

#include <gtest/gtest.h>

#include "pxg/PxgTestSupport.h"

namespace VM::PXG {
namespace {

using test::Bytes;

// Builds look records byte by byte and checks ControlLook against them: what each version reads,
// what is written back, and how insets, missing fonts and released resources behave. The same
// bytes serve as input and as expected output, so a change to the record layout has to be made
// here as well. Resource tests install a picture and a font under the ids the record names, 28 and
// 3.
std::vector<uint8_t> LookRecord(uint32_t version) {
  Bytes b;
  b.u32(version).u32(1).u32(1).u32(0xFF445566u).u32(1).u32(28);  // background: colour, picture 28
  b.u32(1).u32(1).u32(3).u32(2).u32(1).str("OK");                  // caption: font 3, right, middle
  // Any version but 2 ends after the caption, so the version 3 record has a body that read must
  // leave alone.
  if (version == 2) b.u32(4).u32(5).u32(6).u32(7);
  return b.data;
}

TEST(ControlLook, RecordsOfVersionsOneTwoAndThree) {
  struct Case {
    uint32_t version;
    bool readsBody;
    int32_t left, right, top, bottom;
  } cases[] = {
      {1, true, 9, 9, 9, 9},  // keeps the insets set before
      {2, true, 4, 5, 6, 7},
      {3, false, 9, 9, 9, 9},  // nothing beyond the version
  };
  for (const auto& c : cases) {
    ControlLook look;
    // 9 is neither the default 1 nor a value in the record, so kept insets can be told from reset
    // or loaded ones.
    look.setLeftInset(9);
    look.setRightInset(9);
    look.setTopInset(9);
    look.setBottomInset(9);
    test::ReadStream in(LookRecord(c.version));
    // Version 3 also expects true, because read reports the state of the stream and not whether
    // the version was known.
    EXPECT_TRUE(look.read(*in)) << c.version;
    EXPECT_EQ(look.getLeftInset(), c.left);
    EXPECT_EQ(look.getRightInset(), c.right);
    EXPECT_EQ(look.topInset(), c.top);
    EXPECT_EQ(look.bottomInset(), c.bottom);
    EXPECT_EQ(look.fillMode(), c.readsBody ? 1u : 0u);
    EXPECT_EQ(look.pictureId(), c.readsBody ? 28u : 0u);
    EXPECT_EQ(look.fontId(), c.readsBody ? 3u : 0u);
    EXPECT_EQ(look.text(), c.readsBody ? "OK" : "");
  }
  ControlLook look;
  test::ReadStream in(LookRecord(2));
  ASSERT_TRUE(look.read(*in));
  test::WriteStream out;
  EXPECT_TRUE(look.write(*out));
  // Equal bytes pin the written version to 2 and the inset order to left, right, top, bottom.
  EXPECT_EQ(out.bytes(), LookRecord(2));
  // Through the caption's own read, the look's record is read.
  ControlLook viaCaption;
  test::ReadStream again(LookRecord(2));
  EXPECT_TRUE(static_cast<Caption&>(viaCaption).read(*again));
  EXPECT_EQ(viaCaption.topInset(), 6);
  // A record cut anywhere fails.
  const auto whole = LookRecord(2);
  // Each proper prefix is tried, from the empty record up to one byte short.
  for (size_t n = 0; n < whole.size(); ++n) {
    ControlLook cut;
    test::ReadStream shortIn(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
    EXPECT_FALSE(cut.read(*shortIn)) << n;
  }
}

TEST(ControlLook, TheCaptionGoesInsideTheInsets) {
  ControlLook look;
  TRect inner;
  EXPECT_TRUE(look.captionRect(TRect(0, 0, 10, 2), inner));  // 2 high, insets 1: height 0
  EXPECT_EQ(inner, TRect(1, 1, 9, 1));
  // The top edge moves to 1 and the bottom edge to 0, a height of -1.
  EXPECT_FALSE(look.captionRect(TRect(0, 0, 10, 1), inner));  // 1 high: the background only
  // The background is drawn in every case.
  look.setFillMode(1);
  look.setColour(0xFF010203u);
  WKA::Picture target;
  target.setSize(4, 1, true);
  target.fill(0);
  look.draw(target, TRect(0, 0, 4, 1), 0, TRect(0, 0, 4, 1), "x", false);
  // With default insets this 1 high area has no room for a caption, so the coloured pixel shows
  // that the fill does not depend on the caption rectangle.
  EXPECT_EQ(target.pixel(3, 0), 0xFF010203u);
}

TEST(ControlLook, PreferredHeightCountsEightWithoutAFont) {
  ControlLook look;
  EXPECT_EQ(look.preferredHeight(), 10);
  look.setTopInset(3);
  look.setBottomInset(0);
  // 8 for the missing font, plus 3 and 0.
  EXPECT_EQ(look.preferredHeight(), 11);
}

TEST(ControlLook, ResolveFailsWhenTheFontCannotBeResolved) {
  test::TestResources res;
  res.add("PICTURE", 28, test::Tga(1, 1, {0xFF000000u}));
  // Version 1, kind 0, three picture records of two values each, then two colours.
  res.add("FNT", 3, Bytes().u32(1).u32(0).u32(1).u32(0).u32(1).u32(0).u32(1).u32(0).u32(0).u32(0).data);
  res.install();
  PictureManager pictures;
  FontManager fonts(&pictures);
  ASSERT_TRUE(pictures.open(0));
  ASSERT_TRUE(fonts.open(0));
  ControlLook look;
  test::ReadStream in(LookRecord(2));
  ASSERT_TRUE(look.read(*in));
  // The null font manager fails the font half alone; the picture is still expected to be there.
  EXPECT_FALSE(look.resolve(&pictures, nullptr, 0));
  EXPECT_NE(look.picture(), nullptr);
  EXPECT_TRUE(look.resolve(&pictures, &fonts, 0));
  ASSERT_NE(look.font(), nullptr);
  EXPECT_EQ(look.preferredHeight(), 0 + 6 + 7);  // a font without glyphs is 0 high
  look.release(&pictures, &fonts);
  EXPECT_EQ(look.picture(), nullptr);
  EXPECT_EQ(look.font(), nullptr);
  // The look was resolved twice and released once, so the second resolve must not leave an extra
  // use behind.
  EXPECT_EQ(pictures.findEntry(28)->useCount(), 0u);
}

}  // namespace
}  // namespace VM::PXG
