// The table view's construction, titles, mouse gestures and keys.
#include "panel/ArrayView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audiofiles/RealArray.h"
#include "kernels/bodies/TableReading.h"
#include "panel/CtrlViewData.h"
#include "panel/ParamsViewData.h"
#include "panel/WaveformViewParams.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "wka/KeyCodes.h"

namespace {

// Cuts toward zero and saturates, because casting a double outside the int32_t range is undefined.
// 3.9 gives 3, -3.9 gives -3, 1e12 gives 2147483647 and NaN gives 0.
int32_t Trunc(double v) {
  if (std::isnan(v)) return 0;
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Below zero the offset just short of 1 moves the value down before the cut: -0.3 becomes about
// -1.3 and gives -1, while a whole -2.0 becomes about -2.9999999999999 and stays -2.
int32_t Floor(double v) { return v >= 0.0 ? Trunc(v) : Trunc(v - 0.9999999999999); }
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t Nearest(double v) { return v >= 0.0 ? Trunc(v + 0.5) : Trunc(v - 0.5); }

// An index wrapped into 0 .. n - 1, negative ones too.
int32_t Wrap(int32_t i, int32_t n) {
  // An empty axis gives 0, as a remainder by zero is undefined. The remainder takes the sign of i,
  // so for n = 8 an index of -1 leaves -1 and becomes 7.
  if (n <= 0) return 0;
  const int32_t r = i % n;
  return r < 0 ? r + n : r;
}

bool Has(uint32_t modifiers, uint32_t bit) { return (modifiers & bit) != 0; }

}  // namespace

// The selection's values as they were when a scale gesture began. ScalePress makes the copy and
// ScaleMouseUp frees it. Being static, there is one for all views, so it serves one scale gesture
// at a time.
TRealArray* ArrayView::sScaleSource = nullptr;

// The parameters are looked up through the module, so a null data object leaves mpArrayParams to
// whatever the lookup gives for a null module. The title is set last, since it is the table's
// path; without a table it stays as it is.
ArrayView::ArrayView(CtrlViewData* data)
    : WaveformView(data), mpArrayParams(FindViewParams<TArrayViewParams>(data != nullptr ? data->GetModule() : nullptr)) {
  mHasModeBox = true;
  if (mpModule != nullptr) mpModule->OnTableChanged();
  mLastPoint = TPoint(-1, -1);
  ShowDefaultTitle();
}

ArrayView::~ArrayView() = default;

// ---- what the view reads

TRealArray* ArrayView::GetTable() const { return mpModule != nullptr ? mpModule->mpTable : nullptr; }
TArrayModParams* ArrayView::ModParams() const { return mpModule != nullptr ? mpModule->mpArrayModParams : nullptr; }
// A range mode of 0, or a module without parameters, means positions run on past the edges and
// cells are found by wrapping. The other modes hold them inside the table.
bool ArrayView::Clamped() const { return ModParams() != nullptr && ModParams()->mRangeMode != 0; }
// The index mode holds the axes positions are interpolated along; the others are stepped.
bool ArrayView::SteppedColumns() const { return ModParams() == nullptr || !kernels::InterpolatesX(ModParams()->mInterpolation); }
bool ArrayView::SteppedRows() const { return ModParams() == nullptr || !kernels::InterpolatesY(ModParams()->mInterpolation); }
bool ArrayView::TwoD() const { return mpArrayParams != nullptr && mpArrayParams->HasTwoDStyle(); }
int32_t ArrayView::Rows() const { return GetTable() != nullptr ? GetTable()->mHeight : 0; }
int32_t ArrayView::Columns() const { return GetTable() != nullptr ? GetTable()->mWidth : 0; }

bool ArrayView::HasData() { return GetTable() != nullptr; }
// Without a table the length is 1, not 0 as for the other readings.
int32_t ArrayView::GetLength() { return GetTable() != nullptr ? GetTable()->mWidth : 1; }
float ArrayView::GetSampleRate() { return GetTable() != nullptr ? GetTable()->mXUnits.GetSampleRate() : 0.0f; }
float ArrayView::GetZeroValue() { return GetTable() != nullptr ? GetTable()->mFillValue : 0.0f; }
float ArrayView::GetMaxValue() { return GetTable() != nullptr ? GetTable()->mMaxValue : 0.0f; }
float ArrayView::GetMinValue() { return GetTable() != nullptr ? GetTable()->mMinValue : 0.0f; }
int32_t ArrayView::GetValueUnit() { return GetTable() != nullptr ? GetTable()->mFileWord : 0; }

// Both coordinates are measured from the body's top left corner and may be fractional or lie
// outside the table. Callers choose the rounding, then clamp or wrap.
double ArrayView::ColumnCoord(const TPoint& p) const { return mpParams->mXRange.FromScreen(p.mX - mBodyRect.mLeft); }
double ArrayView::RowCoord(const TPoint& p) const { return ScreenToRow(mpArrayParams->mRowRange, p.mY - mBodyRect.mTop); }

// Mouse positions count downward and ScreenYToValue counts from the bottom, so the height is
// turned over: in a body 100 high, y = 0 asks for 99 and y = 99 asks for 0. The table must exist
// when quantizing is on.
float ArrayView::ValueAtHeight(const TPoint& p) {
  const int32_t y = p.mY - mBodyRect.mTop;
  float v = ScreenYToValue(static_cast<double>(mBodyRect.Height()) - y - 1);
  if (mpArrayParams->mQuantizeDrawValues != 0) v = GetTable()->QuantizeValue(v);
  return v;
}

// Wrapping lets callers pass positions outside the table: with 8 columns, column 10 is stored in
// column 2. The caller has made sure there is a table, and has kept an undo copy at the start of
// the gesture.
void ArrayView::StoreCell(int32_t column, int32_t row, float value) {
  TRealArray* t = GetTable();
  t->At(Wrap(column, t->mWidth), Wrap(row, t->mHeight)) = value;
  t->mChanged = 1;
}

int32_t ArrayView::Column1D(const TPoint& p) const {
  const double c = ColumnCoord(p);
  int32_t column = SteppedColumns() ? Nearest(c) : Floor(c);
  // std::clamp needs a lower bound no greater than the upper, so an empty table uses 0 for both.
  // Without clamping the column may be negative or too large; StoreCell wraps it later.
  if (Clamped()) column = std::clamp(column, 0, std::max(Columns() - 1, 0));
  return column;
}

// The cell under the pointer. Rounding down rather than toward zero matters left of and above the
// table: -0.3 is cell -1, which wraps to the last one, not cell 0.
void ArrayView::Floor2D(const TPoint& p, int32_t& column, int32_t& row) const {
  column = Floor(ColumnCoord(p));
  row = Floor(RowCoord(p));
  if (Clamped()) {
    column = std::clamp(column, 0, std::max(Columns() - 1, 0));
    row = std::clamp(row, 0, std::max(Rows() - 1, 0));
  }
}

// Every edit of the view starts here: the table keeps an undo copy and counts as modified.
void ArrayView::StoreUndo() {
  if (TRealArray* t = GetTable()) {
    // Called when the button goes down and not while dragging, so one undo takes back a whole
    // gesture. It has to come before the first write, or the copy would hold the edit.
    t->StoreUndoCopy();
    t->mUnsaved = 1;
  }
}

// ---- titles

TStr ArrayView::FormatColumn(float column) { return GetTable()->mXUnits.FormatValue(column, Clamped()); }
TStr ArrayView::FormatRow(float row) { return GetTable()->mYUnits.FormatValue(row, Clamped()); }

void ArrayView::ShowDefaultTitle() {
  TRealArray* t = GetTable();
  if (t == nullptr || mpParams == nullptr) return;
  mpParams->SetTitle(t->GetPath());
}

void ArrayView::ShowPositionStatus(float column, float row, float value) {
  if (GetTable() == nullptr) return;
  // The row is left out for a table of one row, where it says nothing.
  std::string s = "Pos = [" + FormatColumn(column).ToStd();
  if (Rows() > 1) s += ", " + FormatRow(row).ToStd();
  s += "], Value = " + FormatValue(value, GetValueUnit()).ToStd();
  mpParams->SetTitle(TStr::FromStd(s));
}

void ArrayView::ShowSelectionInTitle() {
  if (GetTable() == nullptr) return;
  const TArrayViewParams& p = *mpArrayParams;
  // The sum is taken in 64 bits, so a start near the top of int32_t plus a length cannot overflow.
  // The end shown is one past the last selected cell: start 4 and length 3 show 4 - 7.
  const auto end = [](int32_t start, int32_t length) { return static_cast<float>(int64_t{start} + length); };
  std::string s = "Select X Range = [" + FormatColumn(static_cast<float>(p.GetSelectionStart())).ToStd() + " - " +
                  FormatColumn(end(p.GetSelectionStart(), p.GetSelectionLength())).ToStd() + "] ";
  if (Rows() > 1)
    s += "Y Range = [" + FormatRow(static_cast<float>(p.GetRowSelectionStart())).ToStd() + " - " +
         FormatRow(end(p.GetRowSelectionStart(), p.GetRowSelectionLength())).ToStd() + "]";
  mpParams->SetTitle(TStr::FromStd(s));
}

void ArrayView::ShowRangesInTitle() {
  if (GetTable() == nullptr) return;
  const TAxisRangeParams& x = mpParams->mXRange;
  const TAxisRangeParams& rows = mpArrayParams->mRowRange;
  std::string s = "X Range = [" + FormatColumn(static_cast<float>(x.FromScreen(0.0))).ToStd() + " - " +
                  FormatColumn(static_cast<float>(x.FromScreen(mBodyRect.Width()))).ToStd() + "] ";
  // In the one-row styles the vertical axis carries values, so the title names the row on show and
  // the value range from the bottom edge up. In the 2D styles that axis carries rows.
  if (!TwoD()) {
    if (Rows() > 1) s += "Y Pos = " + FormatRow(rows.mAnchor).ToStd();
    s += " Value Range = [" + FormatValue(ScreenYToValue(0), GetValueUnit()).ToStd() + " - " +
         FormatValue(ScreenYToValue(mLastRow + 1), GetValueUnit()).ToStd() + "]";
  } else if (Rows() > 1) {
    s += "Y Range = [" + FormatRow(static_cast<float>(ScreenToRow(rows, 0.0))).ToStd() + " - " +
         FormatRow(static_cast<float>(ScreenToRow(rows, mBodyRect.Height()))).ToStd() + "]";
  }
  mpParams->SetTitle(TStr::FromStd(s));
}

// ---- drawing with the mouse

bool ArrayView::DrawMouseDown(const TPoint& p, uint32_t mods) {
  if (GetTable() == nullptr) return true;
  // Comes before the press handler, which already writes the first cell.
  StoreUndo();
  if (TwoD()) DrawPress2D(p, mods);
  else DrawPress1D(p, mods);
  return true;
}

bool ArrayView::DrawMouseDrag(const TPoint& p, uint32_t mods) {
  if (GetTable() == nullptr) return true;
  if (TwoD()) DrawDrag2D(p, mods);
  else DrawDrag1D(p, mods);
  return true;
}

bool ArrayView::DrawMouseUp(const TPoint& p, uint32_t mods) {
  if (GetTable() == nullptr) return true;
  if (TwoD()) DrawRelease2D(p, mods);
  else DrawRelease1D(p, mods);
  // Cleared after the release handler, which still needs it to know whether a straight line is
  // waiting to be drawn.
  mpParams->mDrawModifier = 0;
  return true;
}

int32_t ArrayView::DrawPress1D(const TPoint& p, uint32_t mods) {
  if (GetTable() == nullptr) return 1;
  const float v = ValueAtHeight(p);
  mDrawAnchorValue = v;
  mDrawAnchorColumn = Column1D(p);
  // The keys are read at the press and hold for the whole gesture, with Shift before Ctrl. 2 draws
  // one straight line at release, 1 keeps the value of the press, 0 follows the pointer.
  mpParams->mDrawModifier = Has(mods, VM::WKA::kShiftBit) ? 2 : Has(mods, VM::WKA::kCtrlBit) ? 1 : 0;
  float row = GetTable()->NormalizeY(mpArrayParams->mRowRange.mAnchor, ModParams());
  // Truncation below then picks the nearest row when rows are stepped: 1.6 becomes 2.1 and gives
  // row 2. With interpolated rows 1.6 gives row 1.
  if (SteppedRows()) row += 0.5f;
  // Drag and release take the row from here, so the gesture stays on one row even if the view
  // moves to another.
  mCurrentDrawRow = row;
  const int32_t r = Trunc(row);
  StoreCell(mDrawAnchorColumn, r, v);
  mLastPoint = p;
  ShowPositionStatus(static_cast<float>(mDrawAnchorColumn), static_cast<float>(r), v);
  mPictureDirty = true;
  return 1;
}

int32_t ArrayView::DrawDrag1D(const TPoint& p, uint32_t) {
  TRealArray* t = GetTable();
  if (t == nullptr) return 1;
  const int32_t modifier = mpParams->mDrawModifier;
  // With Ctrl the value of the press is used again and again, which gives a level stroke however
  // the pointer wanders.
  const float v = modifier == 1 ? mDrawAnchorValue : ValueAtHeight(p);
  const int32_t column = Column1D(p);
  const int32_t row = Trunc(mCurrentDrawRow);
  // While a straight line is pending only the status changes. The anchor stays at the press, so
  // the release can draw from there.
  if (modifier == 2) {
    ShowPositionStatus(static_cast<float>(column), static_cast<float>(row), v);
    return 1;
  }
  if (column == mDrawAnchorColumn) {
    StoreCell(column, row, v);
  } else {
    // The mouse may skip columns between two events; a line from the last point fills them. Within
    // one column a single store is enough.
    t->DrawLine(static_cast<float>(mDrawAnchorColumn), mDrawAnchorValue, static_cast<float>(column), v, Wrap(row, t->mHeight),
                mpArrayParams->mQuantizeDrawValues != 0 ? 1 : 0);
    t->mChanged = 1;
  }
  mPictureDirty = true;
  // The end of this piece starts the next one, so a drag becomes a chain of short lines.
  mDrawAnchorColumn = column;
  mDrawAnchorValue = v;
  mLastPoint = p;
  ShowPositionStatus(static_cast<float>(column), static_cast<float>(row), v);
  return 1;
}

int32_t ArrayView::DrawRelease1D(const TPoint& p, uint32_t mods) {
  TRealArray* t = GetTable();
  if (t == nullptr) return 1;
  if (mpParams->mDrawModifier == 2) {
    const double c = ColumnCoord(p);
    // The end of the straight line is held inside the table even when positions otherwise wrap, so
    // letting go beyond the edge draws up to the edge.
    const int32_t column = std::clamp(SteppedColumns() ? Nearest(c) : Floor(c), 0, std::max(t->mWidth - 1, 0));
    const float v = ValueAtHeight(p);
    const int32_t row = Trunc(mCurrentDrawRow);
    if (column == mDrawAnchorColumn) {
      if (row >= 0 && row < t->mHeight) StoreCell(column, row, v);
    } else {
      t->DrawLine(static_cast<float>(mDrawAnchorColumn), mDrawAnchorValue, static_cast<float>(column), v,
                  Wrap(row, t->mHeight), mpArrayParams->mQuantizeDrawValues != 0 ? 1 : 0);
      t->mChanged = 1;
    }
    mPictureDirty = true;
  } else {
    // The other modes end with one more drag step, which brings the stroke to the point of
    // release.
    DrawDrag1D(p, mods);
  }
  ShowDefaultTitle();
  return 1;
}

namespace {

// Style 2D Waveform: the value of a height within its row band, the maximum at the band's top.
float BandValue(const TRealArray& t, double rowCoord, int32_t row) {
  // The part of the band above the pointer. Row 2 at coordinate 2.25 gives 0.25; with values from
  // -1 to 1 that is 1 + 0.25 * -2 = 0.5. Outside the band the clamp gives the maximum or the
  // minimum.
  const double f = std::clamp(rowCoord - row, 0.0, 1.0);
  return static_cast<float>(t.mMaxValue + f * (t.mMinValue - t.mMaxValue));
}

}  // namespace

int32_t ArrayView::DrawPress2D(const TPoint& p, uint32_t mods) {
  TRealArray* t = GetTable();
  if (t == nullptr) return 1;
  int32_t column = 0, row = 0;
  Floor2D(p, column, row);
  float v = mpArrayParams->m2DDrawValue;
  if (mpArrayParams->GetDisplayStyle() == TWaveformViewParams::k2DWaveform) {
    v = BandValue(*t, RowCoord(p), row);
    mDrawAnchorValue = v;
  }
  // Ctrl picks up the value of the cell under the pointer as the new drawing value and writes
  // nothing to the table.
  if (Has(mods, VM::WKA::kCtrlBit)) {
    mpArrayParams->m2DDrawValue = t->At(Wrap(column, t->mWidth), Wrap(row, t->mHeight));
    mpParams->SetTitle(TStr::Formatted("New Draw Value = %.6f", static_cast<double>(mpArrayParams->m2DDrawValue)));
  } else {
    StoreCell(column, row, v);
    ShowPositionStatus(static_cast<float>(column), static_cast<float>(row), v);
    mPictureDirty = true;
  }
  // Set after a pick-up too, so a drag that follows paints onward from this cell with the value
  // just taken.
  mDrawAnchorColumn = column;
  mDrawAnchorRow = row;
  return 1;
}

int32_t ArrayView::DrawDrag2D(const TPoint& p, uint32_t) {
  TRealArray* t = GetTable();
  if (t == nullptr) return 1;
  int32_t column = 0, row = 0;
  Floor2D(p, column, row);
  float v = 0.0f;
  if (mpArrayParams->GetDisplayStyle() == TWaveformViewParams::k2DWaveform) {
    // The stroke stays in the band where it began; leaving that band gives its highest or lowest
    // value instead of touching the neighbouring row.
    row = mDrawAnchorRow;
    v = BandValue(*t, RowCoord(p), row);
    if (column == mDrawAnchorColumn) {
      StoreCell(column, row, v);
    } else {
      t->DrawLine(static_cast<float>(mDrawAnchorColumn), mDrawAnchorValue, static_cast<float>(column), v, Wrap(row, t->mHeight),
                  mpArrayParams->mQuantizeDrawValues != 0 ? 1 : 0);
      t->mChanged = 1;
    }
  } else {
    v = mpArrayParams->m2DDrawValue;
    const int32_t dx = column - mDrawAnchorColumn, dy = row - mDrawAnchorRow;
    // As many steps as the longer of the two distances, so neighbouring points are at most one
    // cell apart on each axis and the stroke has no gaps.
    const int32_t n = std::max(std::abs(dx), std::abs(dy));
    if (n < 1) {
      StoreCell(column, row, v);
    } else {
      double x = mDrawAnchorColumn, y = mDrawAnchorRow;
      const double sx = static_cast<double>(dx) / n, sy = static_cast<double>(dy) / n;
      // From (0, 0) to (4, 2) there are 4 steps of 1 and 0.5, which write (0, 0), (1, 0), (2, 1)
      // and (3, 1). The end cell becomes the anchor, from which a following call starts.
      for (int32_t i = 0; i < n; ++i, x += sx, y += sy) StoreCell(Floor(x), Floor(y), v);
    }
  }
  mDrawAnchorValue = v;
  mDrawAnchorColumn = column;
  mDrawAnchorRow = row;
  ShowPositionStatus(static_cast<float>(column), static_cast<float>(row), v);
  mPictureDirty = true;
  return 1;
}

int32_t ArrayView::DrawRelease2D(const TPoint& p, uint32_t mods) {
  if (GetTable() == nullptr) return 1;
  // One more drag step at the release point. When the pointer has not moved since the last one, n
  // is 0 there and the end cell itself is written.
  DrawDrag2D(p, mods);
  ShowDefaultTitle();
  return 1;
}

// ---- selecting

int32_t ArrayView::SelectionRow(const TPoint& p) const {
  // Outside the 2D styles the pointer's height stands for a value, so the row on show is taken
  // instead. The upper limit is Rows(), one past the last row.
  const double r = TwoD() ? RowCoord(p) : static_cast<double>(mpArrayParams->mRowRange.mAnchor);
  return std::clamp(Trunc(r), 0, std::max(Rows(), 0));
}

bool ArrayView::SelectMouseDown(const TPoint& p, uint32_t mods) {
  if (GetTable() == nullptr) return true;
  TArrayViewParams& ap = *mpArrayParams;
  // With a selection that is not empty on both axes, the modifier keys start an edit of it instead
  // of a new selection. Each of these modes returns to selecting when its release is handled.
  if (ap.GetSelectionLength() != 0 && ap.GetRowSelectionLength() != 0) {
    const bool shift = Has(mods, VM::WKA::kShiftBit), ctrl = Has(mods, VM::WKA::kCtrlBit);
    // Both keys together must be tested first, since either single test would also match.
    if (shift && ctrl) {
      ap.ChangeEditMode(TWaveformViewParams::kEditScale);
      ScalePress(p);
      return true;
    }
    if (shift) {
      ap.ChangeEditMode(TWaveformViewParams::kEditRotate);
      return RotateMouseDown(p);
    }
    if (ctrl) {
      ap.ChangeEditMode(TWaveformViewParams::kEditAdd);
      return AddMouseDown(p);
    }
  }
  // The base class handles the columns; the code below adds the rows.
  WaveformView::SelectMouseDown(p, mods);
  int32_t row = SelectionRow(p);
  // -1 stands for no snapping. Rows snap in the 2D styles alone, as elsewhere there is one row to
  // select.
  const int32_t level = TwoD() && ap.mSnapSelection != 0 ? ap.mRowGrid.FindFinestLevel(ap.mRowRange) : -1;
  if (level >= 0) row = std::max(Trunc(ap.mRowGrid.SnapDown(level, static_cast<float>(row), 1)), 0);
  mDrawAnchorRow = row;
  // Empty for the moment. The drag handler, which the release also runs, makes it at least one row
  // long.
  ap.SetRowSelection(row, 0);
  ShowSelectionInTitle();
  mPictureDirty = true;
  return true;
}

bool ArrayView::SelectMouseDrag(const TPoint& p, uint32_t mods) {
  if (GetTable() == nullptr) return true;
  TArrayViewParams& ap = *mpArrayParams;
  WaveformView::SelectMouseDrag(p, mods);
  const int32_t anchor = mDrawAnchorRow;
  const int32_t current = SelectionRow(p);
  int32_t start = 0, end = 0;
  const int32_t level = TwoD() && ap.mSnapSelection != 0 ? ap.mRowGrid.FindFinestLevel(ap.mRowRange) : -1;
  if (level >= 0) {
    const TGridParams& g = ap.mRowGrid;
    // Snapping works from the exact pointer position rather than the whole row, and outward on
    // both sides, so the selection covers full grid steps.
    const auto coord = static_cast<float>(RowCoord(p));
    if (current <= anchor) {
      start = Trunc(g.SnapDown(level, coord, 1));
      end = Trunc(g.SnapUp(level, static_cast<float>(anchor), 1));
    } else {
      start = Trunc(g.SnapDown(level, static_cast<float>(anchor), 1));
      end = Trunc(g.SnapUp(level, coord, 1));
    }
  } else if (current <= anchor) {
    start = current;
    end = anchor + 1;
  } else {
    start = anchor;
    end = current + 1;
  }
  if (end < start) std::swap(start, end);
  // Snapping can put both ends on the same grid line; one row is selected then, not none.
  ap.SetRowSelection(start, end == start ? 1 : end - start);
  ShowSelectionInTitle();
  mPictureDirty = true;
  return true;
}

bool ArrayView::SelectMouseUp(const TPoint& p, uint32_t mods) {
  if (GetTable() == nullptr) return true;
  // Runs the drag step once more, so a click without movement still ends with a row selected.
  return SelectMouseDrag(p, mods);
}

int32_t ArrayView::SelectAllOnDoubleClick() {
  if (GetTable() == nullptr) return 1;
  mpArrayParams->SelectAll();
  ShowSelectionInTitle();
  mPictureDirty = true;
  return 1;
}

bool ArrayView::OnBodyDoubleClick(const TPoint& p, uint32_t mods) {
  // Selecting everything belongs to the select mode; in the other modes the base class decides
  // what a double click does.
  if (mpParams->GetEditMode() == TWaveformViewParams::kEditSelect) {
    SelectAllOnDoubleClick();
    return true;
  }
  return WaveformView::OnBodyDoubleClick(p, mods);
}

// ---- rotate, add and scale on the selection

bool ArrayView::RotateMouseDown(const TPoint& p) {
  if (GetTable() == nullptr) return true;
  StoreUndo();
  mLastPoint = p;
  mAddAmount = 0.0f;
  // These hold the distance already applied to the table. Starting from 0 makes the first drag
  // step shift by the full distance.
  mRotationX = mRotationY = 0;
  mpParams->SetTitle(TStr("Rotate Mode"));
  mPictureDirty = true;
  return true;
}

bool ArrayView::RotateMouseDrag(const TPoint& p) {
  TRealArray* t = GetTable();
  if (t == nullptr) return true;
  const TArrayViewParams& ap = *mpArrayParams;
  const int32_t x = ap.GetSelectionStart(), w = ap.GetSelectionLength();
  const int32_t y = ap.GetRowSelectionStart(), h = ap.GetRowSelectionLength();
  const TAxisRangeParams& xr = ap.mXRange;
  const TAxisRangeParams& rr = ap.mRowRange;
  // Subtracting the position of pixel 0 leaves a plain distance in columns, free of the scroll
  // position. With 4 pixels to a column, 10 pixels to the right are 2.5, and adding 0.5 before the
  // cut gives 3.
  const int32_t totalX = Trunc(xr.FromScreen(p.mX - mPressPoint.mX) + 0.5 - xr.FromScreen(0.0));
  const int32_t totalY = Trunc(rr.FromScreen(p.mY - mPressPoint.mY) + 0.5 - rr.FromScreen(0.0));
  // The table has already been shifted by the earlier steps, so only the difference is applied: a
  // total of 5 after 3 shifts by 2. A selection one cell wide has nothing to rotate.
  const int32_t stepX = w <= 1 ? 0 : totalX - mRotationX;
  const int32_t stepY = h <= 1 ? 0 : totalY - mRotationY;
  if (TwoD()) {
    if (stepX != 0 || stepY != 0) t->ShiftRegion(x, w, stepX, y, h, stepY);
    mpParams->SetTitle(TStr::Formatted("Rotation Amount = [X: %d, Y: %d]", totalX, totalY));
  } else {
    // One row is on show here, so vertical movement is ignored.
    if (stepX != 0) t->ShiftRegion(x, w, stepX, y, h, 0);
    mpParams->SetTitle(TStr::Formatted("Rotation Amount = %d", totalX));
  }
  // Stored even for an axis that was not shifted, as its step is forced to 0 anyway.
  mRotationX = totalX;
  mRotationY = totalY;
  mPictureDirty = true;
  mLastPoint = p;
  return true;
}

bool ArrayView::RotateMouseUp(const TPoint&) {
  if (GetTable() == nullptr) return true;
  ShowDefaultTitle();
  mpParams->ChangeEditMode(TWaveformViewParams::kEditSelect);
  return true;
}

bool ArrayView::AddMouseDown(const TPoint& p) {
  if (GetTable() == nullptr) return true;
  StoreUndo();
  mLastPoint = p;
  // mAddAmount is the exact sum of the mouse movement, mAppliedAddAmount the part already written
  // to the table.
  mAddAmount = mAppliedAddAmount = 0.0f;
  mpParams->SetTitle(TStr("Add Mode"));
  mPictureDirty = true;
  return true;
}

bool ArrayView::AddMouseDrag(const TPoint& p) {
  TRealArray* t = GetTable();
  if (t == nullptr) return true;
  const int32_t dy = p.mY - mLastPoint.mY;
  if (dy != 0) {
    if (TwoD()) {
      // Moving up has a negative dy and raises the values; the full height covers the table's
      // whole value range. In a body 101 high with values from -1 to 1, 50 pixels up add 50 * 2 /
      // 100 = 1.
      mAddAmount += static_cast<float>(-dy * static_cast<double>(t->mMaxValue - t->mMinValue) / (mBodyRect.Height() - 1));
    } else {
      const TAxisRangeParams& yr = mpParams->mYRange;
      // Here the vertical axis shows values, so the distance is measured on the visible value
      // range, and zooming in makes the gesture finer.
      mAddAmount += static_cast<float>(yr.FromScreen(-dy) - yr.FromScreen(0.0));
    }
    // The running total is quantized, not the single movement. Otherwise slow moves, each smaller
    // than a step, could be lost one by one; this way they add up.
    const float q = mpArrayParams->mQuantizeDrawValues != 0 ? t->QuantizeValue(mAddAmount) : mAddAmount;
    // Only what is new goes into the table: with 2 applied and a new total of 3, the selection
    // rises by 1.
    const float increment = q - mAppliedAddAmount;
    if (increment != 0.0f) {
      const TArrayViewParams& ap = *mpArrayParams;
      t->AddToRegion(increment, ap.GetSelectionStart(), ap.GetSelectionLength(), ap.GetRowSelectionStart(),
                     ap.GetRowSelectionLength());
      mAppliedAddAmount = q;
    }
    mpParams->SetTitle(TStr::Formatted("Add Amount = %.4g", static_cast<double>(q)));
  }
  mLastPoint = p;
  mPictureDirty = true;
  return true;
}

bool ArrayView::AddMouseUp(const TPoint&) {
  if (GetTable() == nullptr) return true;
  ShowDefaultTitle();
  mpModule->Select();
  mpParams->ChangeEditMode(TWaveformViewParams::kEditSelect);
  return true;
}

int32_t ArrayView::ScalePress(const TPoint&) {
  TRealArray* t = GetTable();
  if (t == nullptr) return 1;
  StoreUndo();
  // Frees a copy left by a gesture that never got its release; deleting null does nothing.
  delete sScaleSource;
  const TArrayViewParams& ap = *mpArrayParams;
  // Taken before anything is scaled, as each drag step starts again from these values.
  sScaleSource = t->CreateRegionCopy(ap.GetSelectionStart(), ap.GetSelectionLength(), ap.GetRowSelectionStart(),
                                     ap.GetRowSelectionLength());
  mpParams->SetTitle(TStr("Scale Mode"));
  mPictureDirty = true;
  return 1;
}

bool ArrayView::ScaleMouseDrag(const TPoint& p) {
  TRealArray* t = GetTable();
  if (t == nullptr) return true;
  const TArrayViewParams& ap = *mpArrayParams;
  const int32_t x = ap.GetSelectionStart(), w = ap.GetSelectionLength();
  const int32_t y = ap.GetRowSelectionStart(), h = ap.GetRowSelectionLength();
  // One percent for each pixel since the press: 20 pixels up give 1.2, 100 down give 0, and 150
  // down give -0.5, which also turns the signs over.
  const auto factor = static_cast<float>(1.0 - 0.01 * (p.mY - mPressPoint.mY));
  // Puts the original values back first, so the factor applies to them and not to the result of
  // the last step. Without this the factors would multiply up, and a factor of 0 could not be
  // undone by moving back.
  if (sScaleSource != nullptr) t->CopyRegionFrom(*sScaleSource, x, w, y, h);
  t->ScaleRegion(factor, factor, x, w, y, h);
  mpParams->SetTitle(TStr::Formatted("Scale Amount = %4.0f %%", static_cast<double>(factor) * 100.0));
  mPictureDirty = true;
  return true;
}

bool ArrayView::ScaleMouseUp(const TPoint& p) {
  if (GetTable() == nullptr) return true;
  // The last step still needs the copy, so it runs before the delete.
  ScaleMouseDrag(p);
  delete sScaleSource;
  // Must be cleared, because the pointer is shared and the next ScalePress deletes it again.
  sScaleSource = nullptr;
  ShowDefaultTitle();
  mpParams->ChangeEditMode(TWaveformViewParams::kEditSelect);
  return true;
}

// ---- keys

bool ArrayView::OnKey(void* data) {
  // The view takes keys for a selected module on a locked panel; in every other case they go to
  // the base class.
  if (mpModule == nullptr || mpModule->mSelected == 0 || !IsPanelLocked() || data == nullptr || mpArrayParams == nullptr)
    return WaveformView::OnKey(data);
  // One word carries both: the low 16 bits are compared with the key codes, and the modifier bits
  // are tested in the full word.
  const uint32_t code = *static_cast<const uint32_t*>(data);
  const bool shift = Has(code, VM::WKA::kShiftBit), ctrl = Has(code, VM::WKA::kCtrlBit);
  TArrayViewParams& ap = *mpArrayParams;
  const auto zoom = [](TAxisRangeParams& r, bool in) {
    if (in) {
      // Leaving show-all keeps what is shown.
      if (r.mAuto != 0) {
        r.mAuto = 0;
        r.mStoredAnchor = r.mAnchor;
        r.mStoredSpan = r.mSpan;
        return;
      }
      r.mStoredSpan = r.LimitSpan(r.mStoredSpan * 0.5f);
    } else {
      const float span = r.LimitSpan(r.mStoredSpan * 2.0f);
      // Zooming out at the widest span already reached switches to show-all. It thus takes one
      // more key press after the one that arrives there.
      if (span == r.mStoredSpan && span >= r.mSpanMax) r.mAuto = 1;
      r.mStoredSpan = span;
    }
    // A new span changes how far the range may be scrolled, so the start is limited again.
    r.mStoredAnchor = r.LimitAnchor(r.mStoredAnchor, r.mStoredSpan);
  };
  const auto scroll = [](TAxisRangeParams& r, float quarters) {
    // Scrolling leaves show-all too, first taking over the range on show so that the picture moves
    // on from what is visible.
    if (r.mAuto != 0) {
      r.mAuto = 0;
      r.mStoredAnchor = r.mAnchor;
      r.mStoredSpan = r.mSpan;
    }
    // One press moves by a quarter of the span: 4 columns when 16 are shown.
    r.mStoredAnchor = r.LimitAnchor(r.mStoredAnchor + quarters * 0.25f * r.mStoredSpan, r.mStoredSpan);
  };
  int32_t changed = 0;  // 1 ranges, 2 selection
  switch (code & 0xFFFFu) {
    case VM::WKA::KeyCode::kLeft:
    case VM::WKA::KeyCode::kRight: {
      const int32_t d = (code & 0xFFFFu) == VM::WKA::KeyCode::kLeft ? -1 : 1;
      // Shift with Ctrl moves the selection, Shift zooms (left in, right out), Ctrl changes the
      // selection's length, and no modifier scrolls. Both keys are tested first, as in
      // SelectMouseDown.
      if (shift && ctrl) {
        ap.SetSelection(ap.GetSelectionStart() + d, ap.GetSelectionLength());
        changed = 2;
      } else if (shift) {
        zoom(ap.mXRange, d < 0);
        changed = 1;
      } else if (ctrl) {
        ap.ExtendSelection(d);
        changed = 2;
      } else {
        scroll(ap.mXRange, static_cast<float>(d));
        changed = 1;
      }
      break;
    }
    case VM::WKA::KeyCode::kUp:
    case VM::WKA::KeyCode::kDown: {
      const bool up = (code & 0xFFFFu) == VM::WKA::KeyCode::kUp;
      // The vertical axis shows values here, so Up raises the range and Ctrl has no effect.
      // Further down it shows rows, which count downward, and Up therefore goes by -1.
      if (!TwoD()) {
        if (shift) zoom(ap.mYRange, up);
        else scroll(ap.mYRange, up ? 1.0f : -1.0f);
        changed = 1;
      } else if (shift && ctrl) {
        ap.SetRowSelection(ap.GetRowSelectionStart() + (up ? -1 : 1), ap.GetRowSelectionLength());
        changed = 2;
      } else if (shift) {
        zoom(ap.mRowRange, up);
        changed = 1;
      } else if (ctrl) {
        ap.ExtendRowSelection(up ? -1 : 1);
        changed = 2;
      } else {
        scroll(ap.mRowRange, up ? -1.0f : 1.0f);
        changed = 1;
      }
      break;
    }
    case VM::WKA::KeyCode::kPageUp:
    case VM::WKA::KeyCode::kPageDown:
      ap.StepRow((code & 0xFFFFu) == VM::WKA::KeyCode::kPageUp ? -1 : 1);
      // The row on show is part of the ranges, so a row step takes the same update path.
      changed = 1;
      break;
    case VM::WKA::KeyCode::kTab:
      ap.CycleEditMode();
      break;
    default:
      break;
  }
  if (changed == 1) {
    // Comes before the title, which is worked out from the ranges.
    UpdateRanges();
    ShowRangesInTitle();
    mpModule->UpdateViews(kFrameArea);
  } else if (changed == 2) {
    ShowSelectionInTitle();
  }
  return false;
}

// ---- the two module types' views

AudioArrayView::AudioArrayView(AudioArrayViewData* data) : ArrayView(data) {}
EventArrayView::EventArrayView(EventArrayViewData* data) : ArrayView(data) {}

int32_t AudioArrayView::GetMarkerPositions(float& rx, float& ry, float& wx, float& wy, int32_t voice) {
  return TableMarkerPositions(mpModule, voice, rx, ry, wx, wy) ? 1 : 0;
}

int32_t EventArrayView::GetMarkerPositions(float& rx, float& ry, float& wx, float& wy, int32_t voice) {
  return TableMarkerPositions(mpModule, voice, rx, ry, wx, wy) ? 1 : 0;
}

bool TableMarkerPositions(TSModul* m, int32_t voice, float& rx, float& ry, float& wx, float& wy) {
  // All four are set before the first return, so a caller without a table gets -1 in each and not
  // old values.
  rx = ry = wx = wy = -1.0f;
  TRealArray* t = m != nullptr ? m->mpTable : nullptr;
  if (t == nullptr) return false;
  // A negative voice asks for the newest one; without an instrument, or when none is reported,
  // voice 0 is used.
  if (voice < 0) voice = m->mpInstr != nullptr ? std::max(m->mpInstr->GetNewestVoice(), 0) : 0;
  const TArrayModParams* params = m->mpArrayModParams;
  const bool clamp = params != nullptr && params->mRangeMode != 0;
  // The factor turns an input value in the axis's unit into table positions, and differs with the
  // range mode. The results are then normalized by the module's own parameters, so the markers
  // follow its clamping or wrapping.
  const float fx = t->mXUnits.UnitFactor(clamp), fy = t->mYUnits.UnitFactor(clamp);
  // Inputs 0 to 3 supply rx, ry, wx and wy in that order; the X inputs use the X units and the Y
  // inputs the Y units.
  rx = t->NormalizeX(m->GetInputValue(voice, 0) * fx, params);
  ry = t->NormalizeY(m->GetInputValue(voice, 1) * fy, params);
  wx = t->NormalizeX(m->GetInputValue(voice, 2) * fx, params);
  wy = t->NormalizeY(m->GetInputValue(voice, 3) * fy, params);
  return true;
}
