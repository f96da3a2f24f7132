// Backgrounds: drawing, transparency and fitting per fill mode, and the record.
#include "pxg/Background.h"

#include <gtest/gtest.h>

#include <tuple>

#include "pxg/PxgTestSupport.h"

namespace VM::PXG {
namespace {

using test::Bytes;

// Two 2x2 frames stacked: frame 0 pixels 0xFF0000a0.., frame 1 0xFF0000b0...
std::unique_ptr<WKA::Picture> TwoFrames() {
  // Pixels run row by row, so the first four values are the upper 2x2 frame and the last four the
  // lower one, once the frame count is set to 2.
  auto p = test::MakePicture(2, 4, {0xFF0000A0u, 0xFF0000A1u, 0xFF0000A2u, 0xFF0000A3u, 0xFF0000B0u, 0xFF0000B1u,
                                    0xFF0000B2u, 0xFF0000B3u});
  p->setFrameCount(2);
  return p;
}

struct DrawCase {
  const char* name;
  uint32_t mode;
  TRect clip;
  // The pixels expected in a 6x6 target after drawing over area (1, 1, 5, 5), frame 1; each
  // point lists (x, y, colour); all other pixels stay 0.
  std::vector<std::tuple<int, int, uint32_t>> drawn;
};

// Each case compares all 36 pixels, so paint outside the clip fails just as a missing pixel does.
// Drawing frame 1 rather than 0 means that a draw ignoring the frame number would show the 0xA0
// values and fail.
TEST(Background, DrawsEachFillModeIntoItsClip) {
  const TRect area(1, 1, 5, 5);
  const DrawCase cases[] = {
      {"nothing", 0, area, {}},
      {"colour in the clip", 1, TRect(2, 2, 4, 3), {{2, 2, 0xFF112233u}, {3, 2, 0xFF112233u}}},
      {"picture unclipped", 2, area,
       {{1, 1, 0xFF0000B0u}, {2, 1, 0xFF0000B1u}, {1, 2, 0xFF0000B2u}, {2, 2, 0xFF0000B3u}}},
      // The part under the clip, at the place an unclipped draw puts it.
      {"picture clipped", 2, TRect(2, 1, 5, 5), {{2, 1, 0xFF0000B1u}, {2, 2, 0xFF0000B3u}}},
      {"fitted picture clipped", 3, TRect(1, 1, 2, 5), {{1, 1, 0xFF0000B0u}, {1, 2, 0xFF0000B2u}}},
      {"unknown mode", 4, area, {}},
  };
  auto source = TwoFrames();
  for (const auto& c : cases) {
    Background b;
    b.setFillMode(c.mode);
    b.setColour(0xFF112233u);
    // The picture is set directly, without a manager; the unique_ptr outside the loop owns it and
    // outlives each Background.
    b.setResource(source.get(), nullptr);
    WKA::Picture target;
    target.setSize(6, 6, true);
    // Expected pixels default to 0, so the target has to start from 0 as well.
    target.fill(0);
    b.draw(target, area, 1, c.clip);
    std::vector<uint32_t> expected(36, 0);
    // Row-major index in a target 6 wide: point (2, 1) is entry 1 * 6 + 2 = 8.
    for (auto [x, y, colour] : c.drawn) expected[static_cast<size_t>(y * 6 + x)] = colour;
    for (int i = 0; i < 36; ++i) EXPECT_EQ(target.pixels()[i], expected[static_cast<size_t>(i)]) << c.name << " pixel " << i;
  }
}

TEST(Background, PictureModesWithoutAPictureDrawNothingAndAreTransparent) {
  for (uint32_t mode : {2u, 3u}) {
    Background b;
    // No picture is ever set here, so the reference stays in its initial state and both modes take
    // their null branch.
    b.setFillMode(mode);
    WKA::Picture target;
    target.setSize(2, 2, true);
    target.fill(0);
    b.draw(target, TRect(0, 0, 2, 2), 0, TRect(0, 0, 2, 2));
    EXPECT_EQ(target.pixel(0, 0), 0u);
    EXPECT_TRUE(b.isTransparent());
  }
}

TEST(Background, TransparencyFollowsTheModeTheColourAndThePicture) {
  auto opaque = TwoFrames();
  auto clear = TwoFrames();
  clear->setTransparent(true);
  // Colour counts in mode 1 alone: an opaque picture stays opaque in mode 3 with colour 0. The
  // last row gives mode 7 an opaque colour and an opaque picture, and it is still transparent
  // because the mode is unknown.
  struct Case {
    uint32_t mode;
    uint32_t colour;
    WKA::Picture* picture;
    bool transparent;
  } cases[] = {
      {0, 0xFF000000u, nullptr, true},        {1, 0xFF000000u, nullptr, false}, {1, 0xFE000000u, nullptr, true},
      {2, 0xFF000000u, opaque.get(), false},  {2, 0, clear.get(), true},        {3, 0, opaque.get(), false},
      {3, 0, nullptr, true},                  {7, 0xFF000000u, opaque.get(), true},
  };
  for (const auto& c : cases) {
    Background b;
    b.setFillMode(c.mode);
    b.setColour(c.colour);
    b.setResource(c.picture, nullptr);
    EXPECT_EQ(b.isTransparent(), c.transparent) << "mode " << c.mode << " colour " << std::hex << c.colour;
  }
}

TEST(Background, FitSizeTakesTheFrameSizeWhereThePictureDoesNotStretch) {
  auto plain = TwoFrames();
  auto wide = TwoFrames();
  wide->setLeftRightBorders(true);
  auto tall = TwoFrames();
  tall->setTopBottomBorders(true);
  // The rectangle starts at (3, 4) and the frame is 2x2, so a fitted side ends at 3 + 2 = 5 or 4 +
  // 2 = 6, while a side left alone keeps 20 or 30. The height is that of one frame, not the
  // picture's full 4 rows. Border settings matter in mode 3 only: the wide picture keeps 20 there
  // but gets 5 in mode 2.
  struct Case {
    uint32_t mode;
    WKA::Picture* picture;
    TRect expected;
  } cases[] = {
      {0, plain.get(), TRect(3, 4, 20, 30)}, {1, plain.get(), TRect(3, 4, 20, 30)},
      {2, plain.get(), TRect(3, 4, 5, 6)},   {2, wide.get(), TRect(3, 4, 5, 6)},
      {3, plain.get(), TRect(3, 4, 5, 6)},   {3, wide.get(), TRect(3, 4, 20, 6)},
      {3, tall.get(), TRect(3, 4, 5, 30)},   {3, nullptr, TRect(3, 4, 20, 30)},
  };
  for (const auto& c : cases) {
    Background b;
    b.setFillMode(c.mode);
    b.setResource(c.picture, nullptr);
    TRect r(3, 4, 20, 30);
    b.fitSize(r);
    EXPECT_EQ(r, c.expected) << "mode " << c.mode;
  }
}

TEST(Background, SettersTellWhetherTheValueChanged) {
  Background b;
  EXPECT_EQ(b.fillMode(), 0u);
  EXPECT_EQ(b.colour(), 0xFFB0B0B0u);
  // Mode 0 is the initial value, so setting it again is no change; the same holds for the default
  // colour below.
  EXPECT_FALSE(b.setFillMode(0));
  EXPECT_TRUE(b.setFillMode(3));
  EXPECT_FALSE(b.setColour(0xFFB0B0B0u));
  EXPECT_TRUE(b.setColour(1));
}

TEST(Background, TheRecordRoundTripsAndAShortOneFails) {
  // Five 32-bit fields, 20 bytes: version, fill mode, colour, then two that belong to the picture
  // reference, the last being its id 28.
  const auto record = Bytes().u32(1).u32(3).u32(0x80FF0000u).u32(1).u32(28).data;
  Background b;
  test::ReadStream in(record);
  ASSERT_TRUE(b.read(*in));
  EXPECT_EQ(b.fillMode(), 3u);
  EXPECT_EQ(b.colour(), 0x80FF0000u);
  EXPECT_EQ(b.pictureId(), 28u);
  test::WriteStream out;
  EXPECT_TRUE(b.write(*out));
  EXPECT_EQ(out.bytes(), record);
  Background cut;
  // With 19 of 20 bytes the cut falls in the picture id, the very last field, so the failure shows
  // only in the stream check at the end of read.
  test::ReadStream shortIn(std::vector<uint8_t>(record.begin(), record.end() - 1));
  EXPECT_FALSE(cut.read(*shortIn));
}

}  // namespace
}  // namespace VM::PXG
