// Region operations of the shared tables: copies, shifts, arithmetic, trimming, rows, mirrors
// and drawn lines. Region bounds are formed in 64 bits, so x + w past int32 is refused or clipped.
#include "audiofiles/RealArray.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "audiofiles/AudioBuf.h"

namespace {

// Tests the origin only; extents are left to Inside, which refuses a region that overhangs, or to
// Clip, which cuts it. A table without cells refuses every start.
bool StartsInside(const TRealArray& t, int32_t x, int32_t y) {
  return x >= 0 && x < t.mWidth && y >= 0 && y < t.mHeight;
}

// A region that must lie wholly inside the table.
bool Inside(const TRealArray& t, int32_t x, int32_t w, int32_t y, int32_t h) {
  return StartsInside(t, x, y) && w >= 1 && h >= 1 && int64_t{x} + w <= t.mWidth && int64_t{y} + h <= t.mHeight;
}

// The extent clipped to the rest of the table from `start`; 0 or less for nothing.
int32_t Clip(int32_t start, int32_t extent, int32_t size) {
  // With size 10, start 7 and extent 5 this gives 3. A negative extent passes through unchanged,
  // so callers must cope with it.
  return static_cast<int32_t>(std::min<int64_t>(extent, int64_t{size} - start));
}

// The % operator keeps the sign of the dividend, hence the second step: for i = -1 and n = 8, -1 +
// 8 = 7. n must be above 0.
int64_t Wrap(int64_t i, int64_t n) { return ((i % n) + n) % n; }

// Does no bounds check, so callers test the region with Inside first. The second argument of fn is
// the column counted from the region's left edge, not the table column.
template <typename Fn>
void ForCells(TRealArray& t, int32_t x, int32_t w, int32_t y, int32_t h, Fn&& fn) {
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) fn(t.At(x + i, y + j), i);
}

}  // namespace

namespace {

// Cells (i, j) of a source `columns` × `rows` into the region at (x, y), clipped to the rest of
// the table (a width or height of 0: up to the edge) and to the source's size.
template <typename Value>
int32_t CopyInto(TRealArray& t, int32_t columns, int32_t rows, int32_t x, int32_t w, int32_t y, int32_t h,
                 Value&& value) {
  if (!StartsInside(t, x, y)) return 1;
  // For a table 100 wide, x = 90, w = 0 and a source of 4 columns, Clip gives 10 and the source
  // limits it to 4. A negative width copies nothing and still counts as done.
  w = std::min(Clip(x, w == 0 ? t.mWidth : w, t.mWidth), columns);
  h = std::min(Clip(y, h == 0 ? t.mHeight : h, t.mHeight), rows);
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) t.At(x + i, y + j) = value(i, j);
  t.mChanged = 1;
  return 0;
}

}  // namespace

int32_t TRealArray::CopyRegionFrom(const TRealArray& source, int32_t x, int32_t w, int32_t y, int32_t h) {
  return CopyInto(*this, source.mWidth, source.mHeight, x, w, y, h,
                  [&source](int32_t i, int32_t j) { return source.At(i, j); });
}

int32_t TRealArray::CopyRegionFromAudioBuf(const IAudioBuf& buffer, int32_t x, int32_t w, int32_t y, int32_t h) {
  // Negative counts become 0, so such a buffer copies nothing.
  return CopyInto(*this, std::max(buffer.GetNumFrames(), 0), std::max(buffer.GetNumChannels(), 0), x, w, y, h,
                  [&buffer](int32_t i, int32_t j) { return buffer.GetSampleWrapped(i, j); });
}

// The result has no client registered: the caller owns it and must delete it or register a module.
TRealArray* TRealArray::CreateRegionCopy(int32_t x, int32_t w, int32_t y, int32_t h) const {
  auto copy = std::make_unique<TRealArray>(mpEnsemble);
  if (copy->Resize(w, h) != 0) return nullptr;
  copy->mFormatVersion = mFormatVersion;
  copy->mMinValue = mMinValue;
  copy->mMaxValue = mMaxValue;
  copy->mQuantizeStep = mQuantizeStep;
  copy->mFillValue = mFillValue;
  copy->mChanged = mChanged;
  copy->mFileWord = mFileWord;
  // Assigning the units below also overwrites their lengths, so the copy's own are kept here and
  // put back afterwards.
  const float xLength = copy->mXUnits.GetLength(), yLength = copy->mYUnits.GetLength();
  copy->mXUnits = mXUnits;
  copy->mYUnits = mYUnits;
  copy->mXUnits.SetLength(xLength);
  copy->mYUnits.SetLength(yLength);
  copy->mPath = mPath;
  copy->mName = mName;
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i)
      copy->At(i, j) = ReadValue(static_cast<float>(int64_t{x} + i), static_cast<float>(int64_t{y} + j), 0, true);
  return copy.release();
}

// Rotates the cells within the region: what leaves one edge comes back at the opposite one, for
// shifts of either sign and any size.
int32_t TRealArray::ShiftRegion(int32_t x, int32_t w, int32_t dx, int32_t y, int32_t h, int32_t dy) {
  if (!Inside(*this, x, w, y, h)) return 1;
  // The cells are read from a copy because writing in place would overwrite values still to be
  // moved.
  std::unique_ptr<TRealArray> copy(CreateRegionCopy(x, w, y, h));
  if (copy == nullptr) return 1;
  // Each target looks back by the shift: with w = 4 and dx = 1, column 0 takes column 3 of the
  // copy and column 1 takes column 0.
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i)
      At(x + i, y + j) = copy->At(static_cast<int32_t>(Wrap(int64_t{i} - dx, w)), static_cast<int32_t>(Wrap(int64_t{j} - dy, h)));
  mChanged = 1;
  return 0;
}

int32_t TRealArray::AddToRegion(float value, int32_t x, int32_t w, int32_t y, int32_t h) {
  if (!Inside(*this, x, w, y, h)) return 1;
  ForCells(*this, x, w, y, h, [value](float& c, int32_t) { c += value; });
  mChanged = 1;
  return 0;
}

// Multiplies by a gain that runs linearly from left at the first column to right at the last, the
// same for each row.
int32_t TRealArray::ScaleRegion(float left, float right, int32_t x, int32_t w, int32_t y, int32_t h) {
  if (!Inside(*this, x, w, y, h)) return 1;
  if (left == right && left == 1.0f) return 0;
  // For w = 5 the step is 0.25, so gains from 0 to 1 give 0.5 at column 2. A single column would
  // divide by zero; it gets the left gain.
  const float step = w > 1 ? 1.0f / static_cast<float>(w - 1) : 0.0f;
  ForCells(*this, x, w, y, h, [&](float& c, int32_t i) {
    c *= left == right ? left : left + static_cast<float>(i) * step * (right - left);
  });
  mChanged = 1;
  return 0;
}

int32_t TRealArray::FillRegion(float value, int32_t x, int32_t w, int32_t y, int32_t h) {
  if (!Inside(*this, x, w, y, h)) return 1;
  ForCells(*this, x, w, y, h, [value](float& c, int32_t) { c = value; });
  mChanged = 1;
  return 0;
}

int32_t TRealArray::TrimToRegion(int32_t x, int32_t w, int32_t y, int32_t h) {
  if (!StartsInside(*this, x, y)) return 1;
  w = Clip(x, w, mWidth);
  h = Clip(y, h, mHeight);
  if (w < 1 || h < 1) return 1;
  // Cells move up and left in ascending order, so none is overwritten before it is read. This must
  // come before SetSize, which keeps only the top-left corner.
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) At(i, j) = At(x + i, y + j);
  SetSize(w, h);
  return 0;
}

int32_t TRealArray::DeleteRows(int32_t y, int32_t n) {
  if (y < 0 || y >= mHeight) return 1;
  n = std::min(n, mHeight - y);
  // A table keeps at least one row.
  if (n < 1 || n >= mHeight) return 0;
  // With 5 rows, y = 1 and n = 2, rows 1 and 2 take rows 3 and 4, and the height then drops to 3.
  for (int32_t row = y; row + n < mHeight; ++row)
    for (int32_t c = 0; c < mWidth; ++c) At(c, row) = At(c, row + n);
  SetSize(mWidth, mHeight - n);
  return 0;
}

int32_t TRealArray::InsertRows(int32_t y, int32_t n) {
  if (y < 0 || y >= mHeight) return 1;
  if (n < 1) return 0;
  const int32_t oldHeight = mHeight;
  if (int64_t{mHeight} + n > INT32_MAX) return 1;
  SetSize(mWidth, mHeight + n);
  // SetSize returns no result, so the height shows whether the table grew.
  if (mHeight != oldHeight + n) return 1;
  // Runs from the bottom up so that each row is read before a moved row lands on it.
  for (int32_t row = oldHeight - 1; row >= y; --row)
    for (int32_t c = 0; c < mWidth; ++c) At(c, row + n) = At(c, row);
  for (int32_t row = y; row < y + n; ++row)
    for (int32_t c = 0; c < mWidth; ++c) At(c, row) = mFillValue;
  return 0;
}

int32_t TRealArray::MirrorX(int32_t x, int32_t w, int32_t y, int32_t h) {
  if (!StartsInside(*this, x, y)) return 1;
  w = Clip(x, w, mWidth);
  h = Clip(y, h, mHeight);
  // Swapping half the width is enough; the middle column of an odd width stays put.
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w / 2; ++i) std::swap(At(x + i, y + j), At(x + w - 1 - i, y + j));
  if (w > 1 && h > 0) mChanged = 1;
  return 0;
}

int32_t TRealArray::MirrorY(int32_t x, int32_t w, int32_t y, int32_t h) {
  if (!StartsInside(*this, x, y)) return 1;
  w = Clip(x, w, mWidth);
  h = Clip(y, h, mHeight);
  for (int32_t i = 0; i < w; ++i)
    for (int32_t j = 0; j < h / 2; ++j) std::swap(At(x + i, y + j), At(x + i, y + h - 1 - j));
  if (h > 1 && w > 0) mChanged = 1;
  return 0;
}

namespace {

// A table read from a file for one operation: deleted afterwards unless a module shares it.
struct SourceTable {
  TRealArray* table;
  // The table being edited. The file may be its own, in which case the lookup can return this very
  // table, which must survive the operation.
  const TRealArray* owner;
  ~SourceTable() {
    if (table != nullptr && table != owner && table->ClientCount() == 0) delete table;
  }
};

}  // namespace

int32_t TRealArray::LoadRegionFromFile(const TStr& path, int32_t x, int32_t w, int32_t y, int32_t h) {
  SourceTable source{GetOrCreateFromFile(path, nullptr, mpEnsemble), this};
  if (source.table == nullptr) return 0;
  if (IsAudioFilePath(path)) {
    // The samples of the source's first row, w to a region row, for h rows.
    int64_t next = 0;
    const int64_t count = source.table->mWidth;
    for (int64_t j = 0; j < h && next < count; ++j)
      for (int64_t i = 0; i < w && next < count; ++i, ++next) {
        const int64_t c = int64_t{x} + i, r = int64_t{y} + j;
        // A sample that falls outside the table is still used up, so later samples keep their
        // places in the region.
        if (c < 0 || r < 0 || c >= mWidth || r >= mHeight) continue;
        At(static_cast<int32_t>(c), static_cast<int32_t>(r)) = source.table->mpData[next];
        mChanged = 1;
      }
  } else {
    CopyRegionFrom(*source.table, x, w, y, h);
  }
  return 1;
}

int32_t TRealArray::AppendRowsFromFile(const TStr& path) {
  SourceTable source{GetOrCreateFromFile(path, nullptr, mpEnsemble), this};
  // The table can't be appended to itself, as the resize would change the source as well.
  if (source.table == nullptr || source.table == this) return 0;
  const int32_t oldHeight = mHeight;
  if (int64_t{mHeight} + source.table->mHeight > INT32_MAX) return 0;
  // The wider of the two widths is taken; cells the narrower rows don't reach hold the fill value.
  SetSize(std::max(mWidth, source.table->mWidth), mHeight + source.table->mHeight);
  if (mHeight != oldHeight + source.table->mHeight) return 0;
  // Zero width and height mean up to the edge, which the source's size then limits to exactly its
  // cells.
  CopyRegionFrom(*source.table, 0, 0, oldHeight, 0);
  return 1;
}

void TRealArray::DrawLine(float x1, float value1, float x2, float value2, int32_t row, int32_t quantise) {
  mChanged = 1;
  // Positions that are no numbers, or lie beyond any table, draw nothing.
  if (!std::isfinite(x1) || !std::isfinite(x2) || std::fabs(x1) > 1e9f || std::fabs(x2) > 1e9f) return;
  // Positions truncate toward zero: 2.7 to 6.2 with values 0 to 1 runs from column 2 to 6 with
  // slope 0.25. Ends in the same column draw nothing.
  const int64_t from = static_cast<int64_t>(x1), to = static_cast<int64_t>(x2);
  if (from == to) return;
  const int64_t dir = to > from ? 1 : -1;
  const float slope = (value2 - value1) / static_cast<float>(std::llabs(to - from));
  const int32_t r = static_cast<int32_t>(Wrap(row, mHeight));
  float v = value1;
  // The end test follows the write, so column `to` is drawn too, in either direction.
  for (int64_t c = from;; c += dir) {
    // Only the stored value is quantised; v goes on unrounded, so rounding doesn't build up along
    // the line. Columns past an edge continue at the other side.
    At(static_cast<int32_t>(Wrap(c, mWidth)), r) = quantise > 0 ? QuantizeValue(v) : v;
    if (c == to) break;
    v += slope;
  }
}
