// Tests of the main view area's sizing and the splash window's place.
#include "app/shell/MainAreaLayout.h"

#include <gtest/gtest.h>

namespace {

// Checks the layout arithmetic with plain numbers and no window. The first test runs a table of
// cases through SizeMainArea in modes 1 and 3, where the view or the available space gives the
// size; the second covers modes 0 and 2, which start from the remembered or the current size. The
// last one checks CentreSplash on a work area larger and one smaller than the splash.
TEST(MainAreaLayout, PaneTopBarMaximisedAndViewSizeGiveTheAreasSize) {
  struct Case {
    const char* what;
    int32_t mode;
    bool pane, bar, maximised, view;
    int32_t viewWidth, viewHeight;
    int32_t width, height;
    // Last and with a default, so rows may leave it out; 0 leaves the fixed minimum width of 100
    // in force.
    int32_t minWindowWidth = 0;  // what the menu bar and the top bar need
  };
  // Available 1000 x 700; tool pane 208 wide, top bar 40 high, scroll bars 16 thick.
  const Case cases[] = {
      {"a view that fits", 1, false, false, false, true, 400, 300, 400, 300},
      {"at least 100 x 75", 1, false, false, false, true, 50, 20, 100, 75},
      {"at least 200 high beside the tool pane", 1, true, false, false, true, 50, 20, 100, 200},
      {"too wide: cut, one scroll bar higher", 1, false, false, false, true, 1200, 300, 1000, 316},
      {"too wide beside the pane", 1, true, false, false, true, 1200, 300, 792, 316},
      {"too high: cut, one scroll bar wider", 1, false, false, false, true, 400, 900, 416, 700},
      {"too high below the top bar", 1, false, true, false, true, 400, 900, 416, 660},
      {"too wide and too high: cut both, no further growth", 1, false, false, false, true, 1200, 900, 1000, 700},
      {"the grown width stays within the available", 1, false, false, false, true, 995, 900, 1000, 700},
      {"maximised: the available size", 1, false, false, true, true, 400, 300, 1000, 700},
      {"maximised beside the pane and below the bar", 1, true, true, true, true, 400, 300, 792, 660},
      {"no view: 300 x 200", 3, false, false, false, false, 0, 0, 300, 200},
      {"no view: nothing grows when cut", 3, true, false, false, false, 0, 0, 300, 200},
      {"a small view in a window its bars need wider", 1, false, true, false, true, 244, 236, 414, 236, 414},
      {"beside the pane the area needs less", 1, true, true, false, true, 150, 236, 206, 236, 414},
      {"a view wider than the bars need keeps its width", 1, false, true, false, true, 600, 236, 600, 236, 414},
      {"the bars' need is cut to the available width", 1, false, true, false, true, 244, 236, 1000, 252, 1400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::MainAreaInput in;
    in.mode = c.mode;
    // These are the sizes before the pane and the bar are taken off: 1000 - 208 leaves 792, 700 -
    // 40 leaves 660.
    in.availableWidth = 1000;
    in.availableHeight = 700;
    in.maximised = c.maximised;
    in.topBarShown = c.bar;
    // The bar's height and the pane's width are set in every row, so rows that hide them also
    // check that they are then ignored.
    in.topBarHeight = 40;
    in.toolPaneShown = c.pane;
    in.toolPaneWidth = 208;
    in.hasView = c.view;
    in.viewWidth = c.viewWidth;
    in.viewHeight = c.viewHeight;
    in.scrollBarThickness = 16;
    // In the last row the need of 1400 first widens the area, then the cut brings it to 1000 and
    // adds 16 to the height: 236 becomes 252.
    in.minWindowWidth = c.minWindowWidth;
    const app::MainAreaSize out = app::SizeMainArea(in);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
    // The view's size (or 300 x 200, or the available size) becomes the remembered one.
    if (!c.maximised && c.view) {
      // Remembered is the size before minimums and cuts: the 50 x 20 view is laid out as 100 x 75
      // but remembered as 50 x 20.
      EXPECT_EQ(out.rememberedWidth, c.viewWidth);
      EXPECT_EQ(out.rememberedHeight, c.viewHeight);
    }
  }
}

TEST(MainAreaLayout, TheRememberedSizeOrElseTheCurrentOneIsLaidOut) {
  app::MainAreaInput in;
  in.availableWidth = 1000;
  in.availableHeight = 700;
  in.hasView = true;
  in.scrollBarThickness = 16;
  in.areaWidth = 600;
  in.areaHeight = 400;
  for (int32_t mode : {0, 2}) {
    in.mode = mode;
    // Below 1 means nothing is remembered, so the current 600 x 400 is taken; it fits and stays as
    // it is.
    in.rememberedWidth = in.rememberedHeight = -1;
    app::MainAreaSize out = app::SizeMainArea(in);
    EXPECT_EQ(out.width, 600);
    EXPECT_EQ(out.height, 400);
    in.rememberedWidth = 1200;
    in.rememberedHeight = 500;
    out = app::SizeMainArea(in);
    // 1200 is cut to 1000, and the scroll bar this brings makes the height 500 + 16 = 516, still
    // below 700.
    EXPECT_EQ(out.width, 1000);
    EXPECT_EQ(out.height, 516);
    EXPECT_EQ(out.rememberedWidth, 1200);  // kept for the next layout
    // A maximised window is not cut.
    in.maximised = true;
    out = app::SizeMainArea(in);
    // Wider than the 1000 available: when maximised both cuts are skipped, and with them the
    // growth for a scroll bar.
    EXPECT_EQ(out.width, 1200);
    EXPECT_EQ(out.height, 500);
    // The input is shared by both turns of the loop; left set, mode 2 would give 1200 x 500 where
    // 1000 x 516 is expected.
    in.maximised = false;
  }
}

TEST(MainAreaLayout, TheSplashIsCentredOnTheWorkArea) {
  const app::SplashPlace p = app::CentreSplash(1024, 768, 468, 326);
  EXPECT_EQ(p.x, 278);
  EXPECT_EQ(p.y, 221);
  const app::SplashPlace small = app::CentreSplash(400, 300, 468, 326);  // larger than the work area
  // (400 - 468) / 2 = -34: the place is not held at 0, so the splash sticks out equally on both
  // sides.
  EXPECT_EQ(small.x, -34);
  EXPECT_EQ(small.y, -13);
}

}  // namespace
