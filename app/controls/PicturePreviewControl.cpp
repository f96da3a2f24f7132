/*
 * Shows the frames of a picture as a grid in a scrollable pane. Invalidating recomputes the cell
 * size and the rows and columns; the content size and the drawing both work from these stored
 * values. The grid therefore has to be computed before either is used, and the gaps counted in the
 * size must match those left when drawing.
 */
#include "app/controls/PicturePreviewControl.h"

#include "app/controls/SavedClip.h"
#include "pxg/Library.h"

PicturePreviewControl::~PicturePreviewControl() = default;

void PicturePreviewControl::registerClass() {
  VM::PXG::RegisterControlClass(&PicturePreviewControl::typeName, &PicturePreviewControl::create);
}

void PicturePreviewControl::invalidate(uint32_t flags) {
  VM::PXG::Control::invalidate(flags);
  computeGrid();
}

// A gap surrounds the cells only in a direction with more than one: three columns take 3 * (cell +
// gap) + gap, a single column just the cell.
void PicturePreviewControl::getContentSize(int32_t& width, int32_t& height) {
  if (mFrameCount < 2) {
    width = mCellWidth;
    height = mCellHeight;
    return;
  }
  width = mColumns > 1 ? mColumns * (mCellWidth + kGap) + kGap : mCellWidth;
  height = mRows > 1 ? mRows * (mCellHeight + kGap) + kGap : mCellHeight;
}

void PicturePreviewControl::computeGrid() {
  // Ones everywhere keep the later sums valid when there is no picture.
  mFrameCount = mCellWidth = mCellHeight = mRows = mColumns = 1;
  if (mPicture == nullptr) return;
  mFrameCount = mPicture->frameCount() == 0 ? 1 : static_cast<int32_t>(mPicture->frameCount());
  mCellWidth = mPicture->getFrameWidth();
  mCellHeight = mPicture->getFrameHeight();
  // Border flag 2 doubles the cell's width and flag 1 its height.
  if (mPicture->borderFlags() & 2u) mCellWidth *= 2;
  if (mPicture->borderFlags() & 1u) mCellHeight *= 2;
  if (mFrameCount < 2) return;
  int32_t width = 0, height = 0;
  if (mCellHeight > mCellWidth) {
    // Tall frames: one row first, more rows while they fit the pane's height.
    mColumns = mFrameCount;
    mRows = 1;
    updateLayout();
    getContentSize(width, height);
    while (mRows < mFrameCount && height < mPane.Height()) {
      const int32_t trial = height + mCellHeight + kGap + (mRows == 1 ? kGap : 0);
      if (trial >= mPane.Height()) break;
      ++mRows;
      // Rounds up so no frame is left out: 7 frames in 2 rows need (7 + 1) / 2 = 4 columns.
      mColumns = (mFrameCount + mRows - 1) / mRows;
      updateLayout();
      getContentSize(width, height);
    }
  } else {
    // Wide or square frames: one column first, more columns while they fit the pane's width.
    mRows = mFrameCount;
    mColumns = 1;
    updateLayout();
    getContentSize(width, height);
    while (mColumns < mFrameCount && width < mPane.Width()) {
      const int32_t trial = width + mCellWidth + kGap + (mColumns == 1 ? kGap : 0);
      if (trial >= mPane.Width()) break;
      ++mColumns;
      mRows = (mFrameCount + mColumns - 1) / mColumns;
      updateLayout();
      getContentSize(width, height);
    }
  }
}

void PicturePreviewControl::draw(VM::WKA::Picture& picture) {
  // A colour with a zero top byte paints no background.
  if ((mBackgroundColour >> 24) != 0)
    picture.fillRect(mRect.mLeft, mRect.mTop, mRect.Width(), mRect.Height(), mBackgroundColour);
  VM::PXG::ScrollablePaneControl::draw(picture);
  if (mPicture != nullptr) drawFrames(picture);
}

void PicturePreviewControl::drawFrames(VM::WKA::Picture& picture) {
  SavedClip saved(picture);
  if (!saved.clipTo(mPane)) return;
  int32_t width = 0, height = 0;
  getContentSize(width, height);
  int32_t left = mPane.mLeft + mScrollX, top = mPane.mTop + mScrollY;
  // Smaller content is centred: 60 wide in a pane of 100 moves right by 20.
  if (width < mPane.Width()) left += (mPane.Width() - width) / 2;
  if (height < mPane.Height()) top += (mPane.Height() - height) / 2;
  if (mColumns > 1) left += kGap;
  if (mRows > 1) top += kGap;
  int32_t frame = 0;
  // The frame test in both loops lets the last row end early: 7 frames in 4 columns leave its
  // fourth cell empty.
  for (int32_t row = 0; row < mRows && frame < mFrameCount; ++row) {
    for (int32_t column = 0; column < mColumns && frame < mFrameCount; ++column, ++frame) {
      const int32_t x = left + column * (mCellWidth + kGap), y = top + row * (mCellHeight + kGap);
      picture.drawPicture(TRect(x, y, x + mCellWidth, y + mCellHeight), *mPicture, frame);
    }
  }
}
