// The value box's texts by range and size, and the frames around views.
#include "panel/ViewDrawing.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/Picture.h"

namespace {

TEST(ValueBoxText, DecimalsFollowTheRange) {
  struct Case {
    float from, to, value;
    bool small;
    const char* text;
  };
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
    PXGDrawContext dc(picture);
    DrawSelectionFrame(dc, TRect(5, 5, 10, 10), SharedBlackColor);
  }
  auto at = [&](int x, int y) { return picture.pixels()[x + y * 20]; };
  EXPECT_EQ(at(4, 4), 0xFF000000u);
  EXPECT_EQ(at(10, 10), 0xFF000000u);
  EXPECT_EQ(at(5, 5), 0u);
  EXPECT_EQ(at(11, 11), 0u);
  picture.fill(0);
  const uint32_t light = 0xFFFFFFFFu, dark = 0xFF404040u;
  {
    PXGDrawContext dc(picture);
    DrawBevelFrame(dc, TRect(5, 5, 10, 10), 1, light, dark);
  }
  EXPECT_EQ(at(3, 3), light);
  EXPECT_EQ(at(3, 10), light);
  EXPECT_EQ(at(4, 11), dark);
  EXPECT_EQ(at(11, 11), dark);
  EXPECT_EQ(at(11, 4), dark);
}

}  // namespace
