/*
 * Checks how a picture's frames are arranged in the preview's grid and where they are painted.
 * Each test sets the rectangle, then the picture if it has one, then calls invalidate, because
 * setPicture only stores the pointer and invalidate computes the grid. The layout test compares
 * rows, columns and content size; the other two paint into a second picture and read pixels back.
 */
#include "app/controls/PicturePreviewControl.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Picture.h"

namespace {

// A strip of `count` frames side by side, each w x h.
void MakeStrip(VM::WKA::Picture& p, int32_t count, int32_t w, int32_t h, uint32_t borders = 0) {
  // A count of 0 still gets the width of one frame, while setFrameCount below receives the 0.
  ASSERT_TRUE(p.setSize(w * (count == 0 ? 1 : count), h, true));
  p.fill(0xFF00FF00u);
  p.setFramesSideBySide(true);
  p.setFrameCount(static_cast<uint32_t>(count));
  p.setTopBottomBorders((borders & 1u) != 0);
  p.setLeftRightBorders((borders & 2u) != 0);
}

TEST(PicturePreviewGrid, LayoutCases) {
  struct Case {
    const char* what;
    int32_t count, w, h;
    uint32_t borders;
    int32_t paneW, paneH;
    int32_t rows, columns, contentW, contentH;
  };
  // The content of n cells in one direction is n * size + (n + 1) * kGap, or just the size when n
  // is 1: three columns of 10 give 30 + 20 = 50, two rows of 40 give 80 + 15 = 95.
  const std::vector<Case> cases = {
      {"tall frames fill rows while they fit", 6, 10, 40, 0, 200, 100, 2, 3, 50, 95},
      {"square frames go in columns", 4, 20, 20, 0, 40, 200, 4, 1, 20, 105},
      {"wide frames add columns", 4, 40, 10, 0, 100, 200, 2, 2, 95, 35},
      {"one frame: no margins", 1, 30, 20, 0, 200, 200, 1, 1, 30, 20},
      {"frame count 0 is one frame", 0, 30, 20, 0, 200, 200, 1, 1, 30, 20},
      {"border flags double the cell", 1, 30, 20, 3, 200, 200, 1, 1, 60, 40},
  };
  for (const Case& c : cases) {
    // Declared before the preview, which keeps a bare pointer to it, so the strip is destroyed
    // after it.
    VM::WKA::Picture strip;
    MakeStrip(strip, c.count, c.w, c.h, c.borders);
    PicturePreviewControl preview;
    // The pane is the rectangle less the border on each side.
    const int32_t border = 3;
    preview.setRect(TRect(0, 0, c.paneW + 2 * border, c.paneH + 2 * border));
    preview.setPicture(&strip);
    preview.invalidate(0);
    int32_t w = 0, h = 0;
    preview.getContentSize(w, h);
    EXPECT_EQ(preview.rows(), c.rows) << c.what;
    EXPECT_EQ(preview.columns(), c.columns) << c.what;
    EXPECT_EQ(w, c.contentW) << c.what;
    EXPECT_EQ(h, c.contentH) << c.what;
  }
}

TEST(PicturePreviewGrid, WithoutPictureOnlyBackgroundIsPainted) {
  PicturePreviewControl preview;
  preview.setRect(TRect(0, 0, 40, 40));
  preview.invalidate(0);
  int32_t w = 0, h = 0;
  preview.getContentSize(w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  VM::WKA::Picture target;
  ASSERT_TRUE(target.setSize(40, 40, true));
  // Black first, so that a grey pixel can only come from draw.
  target.fill(0xFF000000u);
  preview.draw(target);
  EXPECT_EQ(target.pixel(20, 20), 0xFFB0B0B0u);
}

TEST(PicturePreviewGrid, SingleFrameIsCentredInThePane) {
  VM::WKA::Picture strip;
  MakeStrip(strip, 1, 10, 10);
  PicturePreviewControl preview;
  preview.setRect(TRect(0, 0, 56, 56));
  preview.setPicture(&strip);
  preview.invalidate(0);
  VM::WKA::Picture target;
  ASSERT_TRUE(target.setSize(56, 56, true));
  preview.draw(target);
  const TRect& pane = preview.pane();
  // In a pane 50 wide the frame starts (50 - 10) / 2 = 20 pixels in and covers offsets 0 to 9;
  // offsets -1 and 10 must show the background.
  const int32_t left = pane.mLeft + (pane.Width() - 10) / 2, top = pane.mTop + (pane.Height() - 10) / 2;
  EXPECT_EQ(target.pixel(left, top), 0xFF00FF00u);
  EXPECT_EQ(target.pixel(left + 9, top + 9), 0xFF00FF00u);
  EXPECT_EQ(target.pixel(left - 1, top), 0xFFB0B0B0u);
  EXPECT_EQ(target.pixel(left + 10, top + 10), 0xFFB0B0B0u);
}

}  // namespace
