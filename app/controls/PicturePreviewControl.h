// Every frame of a multi-frame picture side by side in a grid inside a scrollable pane. The
// form that owns the control stores the picture (not owned) and invalidates the control, which
// lays the grid out again.
#pragma once

#include <cstdint>

#include "pxg/ScrollablePaneControl.h"

class PicturePreviewControl : public VM::PXG::ScrollablePaneControl {
 public:
  static constexpr int32_t kGap = 5;  // margin around and between the cells

  PicturePreviewControl() = default;
  ~PicturePreviewControl() override;
  static const char* typeName() { return "PicturePreview"; }
  static VM::PXG::Control* create() { return new PicturePreviewControl(); }
  static void registerClass();

  void setPicture(const VM::WKA::Picture* picture) { mPicture = picture; }
  const VM::WKA::Picture* picture() const { return mPicture; }

  // The base invalidation, then the grid computed again.
  void invalidate(uint32_t flags) override;
  void draw(VM::WKA::Picture& picture) override;
  void getContentSize(int32_t& width, int32_t& height) override;

  int32_t frameCount() const { return mFrameCount; }
  int32_t cellWidth() const { return mCellWidth; }
  int32_t cellHeight() const { return mCellHeight; }
  int32_t rows() const { return mRows; }
  int32_t columns() const { return mColumns; }
  uint32_t backgroundColour() const { return mBackgroundColour; }

 private:
  void computeGrid();
  void drawFrames(VM::WKA::Picture& picture);

  uint32_t mBackgroundColour = 0xFFB0B0B0u;
  const VM::WKA::Picture* mPicture = nullptr;
  int32_t mFrameCount = 0;
  int32_t mCellWidth = 1;
  int32_t mCellHeight = 1;
  int32_t mRows = 1;
  int32_t mColumns = 1;
};
