// The table view's display: ranges from the table and to the module's outputs, the column cache
// of a row (1-D styles), the whole table as cells or row bands (2-D styles), the row grid, the
// row scroll bar and the read and write markers.
#include <algorithm>
#include <cmath>
#include <limits>

#include "audiofiles/RealArray.h"
#include "panel/ArrayView.h"
#include "panel/DrawContext.h"
#include "panel/WaveformViewParams.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/TableAccess.h"

namespace {

// NaN gives 0 and anything outside the int32_t range stops at its nearest end, because the plain
// cast of such a double is undefined in C++. So 1e12 gives 2147483647, and pixel positions far
// outside the view still compare correctly.
int32_t Trunc(double v) {
  if (std::isnan(v)) return 0;
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}
// Taking almost one off a negative value before truncating rounds it down, while whole numbers
// stay put: -0.5 becomes -1.4999 and gives -1, -2.0 becomes -2.9999 and gives -2.
int32_t Floor(double v) { return v >= 0.0 ? Trunc(v) : Trunc(v - 0.9999999999999); }
// Halves away from zero.
int32_t Round(double v) { return Trunc(v >= 0.0 ? v + 0.5 : v - 0.5); }

// The alpha bits, or-ed into ramp and trace colours so that they are written fully opaque.
constexpr uint32_t kOpaque = 0xFF000000u;
// The first of four consecutive outputs. UpdateRanges adds the change flag's index: 7 and 8 carry
// the X anchor and span, 9 and 10 the row anchor and span.
constexpr int32_t kEventOutputXAnchor = 7;

}  // namespace

// ---- layout and ticks

void ArrayView::ResizeMarkerLists(int32_t count) {
  // A negative count is taken as none. Both lists and mMarkerCount must change together, since
  // UpdatePositionMarkers indexes both lists with one voice number below the count.
  count = std::max(count, 0);
  mReadMarkers.resize(static_cast<size_t>(count));
  mWriteMarkers.resize(static_cast<size_t>(count));
  mMarkerCount = count;
}

// Holds mBusy while sizes, colour ramp and lookup tables are being rebuilt; ComputeColumns and
// RedrawPicture return at once during that time and so never work on half-updated tables.
void ArrayView::UpdateLayout() {
  if (mpParams == nullptr || mpModule == nullptr) return;
  ++mBusy;
  UpdateDisplay();
  // A module in no instrument still gets one marker pair.
  if (TwoD()) ResizeMarkerLists(mpModule->mpInstr != nullptr ? mpModule->mpInstr->GetVoiceCount() : 1);
  const int32_t height = mBodyRect.Height();
  if (height != mpArrayParams->mBodyHeight) {
    mpArrayParams->mBodyHeight = height;
    mpArrayParams->mDerivedHeight = static_cast<float>(height) * mpArrayParams->mHeightFactor;
  }
  mpArrayParams->BuildColorRamp();
  mpArrayParams->SizeLookupTables(mBodyRect.Width(), height);
  // Has to come before the tick below: with mBusy still raised, a redraw started from there would
  // do nothing.
  --mBusy;
  mPictureDirty = true;
  OnTimerTick();
}

// Polls the voice count, so a change made in the instrument resizes the marker lists before the
// base class's tick runs.
void ArrayView::OnTimerTick() {
  if (mpParams == nullptr || mpModule == nullptr) return;
  if (TwoD()) {
    const int32_t voices = mpModule->mpInstr != nullptr ? mpModule->mpInstr->GetVoiceCount() : 1;
    if (voices != mMarkerCount) {
      ResizeMarkerLists(voices);
      mPictureDirty = true;
    }
  }
  WaveformView::OnTimerTick();
}

// ---- ranges

bool ArrayView::SetRowAnchor(float v) {
  TAxisRangeParams& r = mpArrayParams->mRowRange;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  v = std::clamp(v, r.mAnchorMin, std::max(r.mAnchorMin, r.mAnchorMax));
  // Returning here for an unchanged value keeps UpdateRanges, which applies the stored anchor on
  // each pass, from notifying the views and raising change flag 2 every time.
  if (v == r.mAnchor) return false;
  r.mAnchor = v;
  mpArrayParams->mRowGrid.SetChanged(true);
  mpParams->mYGridCache.dirty = 1;
  mpModule->UpdateViews(kYRangeDragged);
  mpParams->SetChangeFlag(2, 1);
  mPictureDirty = true;
  return true;
}

bool ArrayView::SetRowSpan(float v) {
  TAxisRangeParams& r = mpArrayParams->mRowRange;
  // Limited before the comparison, so asking for more than an already reached limit counts as no
  // change.
  v = r.LimitSpan(v);
  if (v == r.mSpan) return false;
  r.SetEffectiveSpan(v);
  mpArrayParams->mRowGrid.SetChanged(true);
  mpParams->mYGridCache.dirty = 1;
  mpModule->UpdateViews(kYRangeDragged);
  mpParams->SetChangeFlag(3, 1);
  mPictureDirty = true;
  return true;
}

// Shows the whole table: with an anchor fraction of 0.5 and 8 rows, the anchor becomes 4 and the
// span 8, which is rows 0 to 8.
int32_t ArrayView::FitRows() {
  const auto rows = static_cast<float>(Rows());
  // Both results are stored first; calling the setters inside the || would skip the span whenever
  // the anchor had changed.
  const bool a = SetRowAnchor(mpArrayParams->mRowRange.mAnchorFraction * rows);
  const bool b = SetRowSpan(rows);
  return a || b ? 1 : 0;
}

// Brings the effective ranges in line with the table in a fixed order: bounds first, then stored
// or show-all ranges clamped to them, then the selection, and last the module's outputs. A return
// at the first check leaves the table's mChanged set, so a later call can still pick the change
// up.
bool ArrayView::UpdateRanges() {
  TRealArray* t = GetTable();
  if (mpParams == nullptr || mpArrayParams == nullptr || t == nullptr || BodyHidden() || mBodyRect.IsEmpty()) return false;
  bool changed = false;
  if (t->mChanged != 0) {
    // Cleared ahead of the notification, so code reached through it finds this change already
    // taken.
    t->mChanged = 0;
    t->NotifyClientsViews();
    changed = true;
  }
  TArrayViewParams& ap = *mpArrayParams;
  TAxisRangeParams& x = ap.mXRange;
  TAxisRangeParams& y = ap.mYRange;
  TAxisRangeParams& rows = ap.mRowRange;
  // Writes a bound only when it differs, so that `changed` stands for a real difference and an
  // idle pass asks for no redraw.
  auto bound = [&changed](float& field, float value) {
    if (field == value) return;
    field = value;
    changed = true;
  };
  if (rows.mStoredSpan < 0.0f) {
    rows.mStoredSpan = rows.LimitSpan(0.0f);
    changed = true;
  }
  const auto columns = static_cast<float>(t->mWidth), height = static_cast<float>(t->mHeight);
  bound(x.mAnchorMin, 0.0f);
  bound(x.mAnchorMax, columns);
  bound(x.mSpanMin, 1.0f);
  // At the widest zoom one pixel covers about the whole table: a body 80 pixels wide over 8
  // columns allows a span of 79 * 8 = 632 columns.
  bound(x.mSpanMax, static_cast<float>(mBodyRect.Width() - 1) * columns);
  bound(rows.mAnchorMin, 0.0f);
  bound(rows.mAnchorMax, height);
  bound(rows.mSpanMin, 1.0f);
  // A body one pixel high would make the product 0, below the minimum span of 1 set above.
  bound(rows.mSpanMax, std::max(static_cast<float>(mBodyRect.Height() - 1) * height, 1.0f));
  // In the 1-D styles the Y axis shows values, so its bounds come from the table's value range,
  // and the row anchor merely picks the row on display. It is applied here whatever the rows'
  // show-all setting is.
  if (!TwoD()) {
    bound(y.mAnchorMin, t->mMinValue);
    bound(y.mAnchorMax, t->mMaxValue);
    bound(y.mSpanMin, std::max(t->mQuantizeStep, 0.001f));
    bound(y.mSpanMax, t->mMaxValue - t->mMinValue);
    changed |= SetRowAnchor(rows.mStoredAnchor);
  }
  if (x.mAuto != 0) {
    FitX();
  } else {
    changed |= SetXAnchor(x.mStoredAnchor);
    changed |= SetXSpan(x.mStoredSpan);
  }
  if (!TwoD()) {
    if (y.mAuto != 0) {
      FitY();
    } else {
      changed |= SetYAnchor(y.mStoredAnchor);
      changed |= SetYSpan(y.mStoredSpan);
    }
  } else if (rows.mAuto != 0) {
    changed |= FitRows() != 0;
  } else {
    changed |= SetRowAnchor(rows.mStoredAnchor);
    changed |= SetRowSpan(rows.mStoredSpan);
  }
  // The pair -1, -1 stands for no selection. Comparing the ColumnOf results means that a selection
  // change which leaves both of them equal causes no redraw.
  std::array<int32_t, 2> selection{-1, -1};
  if (ap.GetSelectionLength() != 0) {
    const double s = ap.GetSelectionStart();
    selection = {ColumnOf(s), ColumnOf(s + ap.GetSelectionLength())};
  }
  if (selection != mSelectionColumns) {
    mSelectionColumns = selection;
    changed = true;
  }
  const bool clamp = Clamped();
  // The outputs carry table units, so positions are divided by the unit factor. A 1-D style shows
  // a single row and reports a row span of 0.
  const float values[4] = {x.mAnchor / t->mXUnits.GetUnitFactor(clamp), x.mSpan / t->mXUnits.GetUnitFactor(clamp),
                           rows.mAnchor / t->mYUnits.GetUnitFactor(clamp),
                           TwoD() ? rows.mSpan / t->mYUnits.GetUnitFactor(clamp) : 0.0f};
  for (int32_t i = 0; i < 4; ++i) {
    // The flags are raised by the range setters, SetRowAnchor using 2 and SetRowSpan 3. Clearing
    // each after sending lets one change go out once.
    if (ap.GetChangeFlag(i) == 0) continue;
    mpModule->SetEventOutput(kEventOutputXAnchor + i, 0, values[i]);
    ap.SetChangeFlag(i, 0);
  }
  if (changed) mPictureDirty = true;
  return changed;
}

// ---- the column cache and the lookups

void ArrayView::ComputeColumns() {
  TRealArray* t = GetTable();
  if (mBusy != 0 || t == nullptr) return;
  const bool clamp = Clamped();
  mpParams->mXGrid.SetScale(t->mXUnits.GetUnitFactor(clamp));
  // Leaves before mPictureDirty is cleared, so the picture stays marked for a later pass.
  if (t->mBusy != 0) return;
  // The 2-D styles don't use the column cache; they need the pixel-to-cell lookups, which Redraw2D
  // and Redraw2DWaveform read.
  if (TwoD()) {
    mpArrayParams->mRowGrid.SetScale(t->mYUnits.GetUnitFactor(clamp));
    mpArrayParams->FillLookupTables();
    mPictureDirty = false;
    return;
  }
  TWaveformViewParams::ColumnCache& cache = mpParams->mColumnCache;
  TWaveformViewParams::ColumnEntry middle;
  // Every entry starts at mid-height, so those the loop below doesn't reach hold a defined value
  // and nothing from an earlier pass.
  middle.y0 = middle.y1 = cache.height / 2;
  middle.flag = 1;
  std::fill(cache.entries.begin(), cache.entries.end(), middle);
  mPictureDirty = false;
  const TAxisRangeParams& x = mpParams->mXRange;
  const TAxisRangeParams& y = mpParams->mYRange;
  // Once a table column is narrower than a pixel, eight reads are spread over each pixel and their
  // lowest and highest values kept. At 0.5 pixels per column they lie 1 / (8 * 0.5) = 0.25 columns
  // apart and cover two columns.
  const int32_t n = x.mPixelsPerUnit >= 1.0f ? 1 : 8;
  const int32_t mode = ModParams() != nullptr ? ModParams()->mInterpolation : 0;
  // Several reads per pixel column interpolate between the columns.
  const int32_t readMode = n == 8 ? (mode | kTableInterpolateX) : mode;
  const float row = mpArrayParams->mRowRange.mAnchor;
  const double H = cache.lastRow;
  const int32_t columns = std::min<int32_t>(mLastColumn + 1, static_cast<int32_t>(cache.entries.size()));
  for (int32_t c = 0; c < columns; ++c) {
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    for (int32_t s = 0; s < n; ++s) {
      const double position = x.FromScreen(c) + static_cast<double>(s) / (n * static_cast<double>(x.mPixelsPerUnit));
      const float v = t->ReadValue(static_cast<float>(position), row, readMode, clamp);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    const double ylo = y.ToScreen(lo), yhi = y.ToScreen(hi);
    TWaveformViewParams::ColumnEntry e;
    // The flag remembers which side a column lies on once its height has been cut: -1 when even
    // the highest value maps below 0, 1 when even the lowest maps beyond H, and 0 when some of it
    // falls within.
    if (yhi < 0.0) {
      e = {0, 0, -1};
    } else if (ylo > H) {
      e = {Trunc(H + 0.5), Trunc(H + 0.5), 1};
    } else {
      e = {Trunc(std::clamp(ylo, 0.0, H) + 0.5), Trunc(std::clamp(yhi, 0.0, H) + 0.5), 0};
    }
    cache.entries[static_cast<size_t>(c)] = e;
  }
  const int32_t style = mpParams->GetDisplayStyle();
  if (style == TWaveformViewParams::kLine || style == TWaveformViewParams::kFillLine) JoinColumns(SteppedColumns() ? 1 : 0);
}

bool ArrayView::ComputeYGrid() {
  if (!TwoD()) return WaveformView::ComputeYGrid();
  TWaveformViewParams::GridCache& cache = mpParams->mYGridCache;
  if (cache.dirty == 0 || !HasData()) return false;
  // Emptied before the enabled check, so switching the grid off also removes its old lines; the
  // true result then reports that change.
  std::fill(cache.levels.begin(), cache.levels.end(), 0);
  std::fill(cache.positions.begin(), cache.positions.end(), 0);
  cache.hasLines = 0;
  cache.dirty = 0;
  const TGridParams& grid = mpArrayParams->mRowGrid;
  if (!grid.GetEnabled()) return true;
  const TAxisRangeParams& rows = mpArrayParams->mRowRange;
  const int32_t count = std::min<int32_t>(cache.count, static_cast<int32_t>(cache.levels.size()));
  // Lines end at the bottom of the body or at the end of the table, whichever comes first.
  const double last = std::min(ScreenToRow(rows, mBodyRect.Height()), static_cast<double>(Rows()));
  for (int32_t i = 0; i < grid.GetLevelCount(); ++i) {
    const double step = grid.GetLevelStep(i);
    // Skips levels whose lines would be less than 4 pixels apart: a step of 1 at 2 pixels per row
    // is dropped, a step of 8 is kept. The negated tests also reject NaN.
    if (!(step > 0.0) || !(step * rows.mPixelsPerUnit >= 4.0)) continue;
    double v = grid.SnapDown(i, static_cast<float>(ScreenToRow(rows, 0.0)), 1);
    // Moves a start above the table down by whole steps: -8 with a step of 4 becomes 0.
    if (v < 0.0) v += std::ceil(-v / step) * step;
    // The guard ends the loop even if the step is too small to change v in floating point.
    for (int32_t guard = 0; v <= last && guard <= count + 1; v += step, ++guard) {
      const int32_t line = Trunc(RowToScreen(rows, v) + 0.5);
      if (line < 0 || line >= count) continue;
      // Stored as level index plus one, because 0 means no line. Later levels overwrite earlier
      // ones on the same pixel row.
      cache.levels[static_cast<size_t>(line)] = i + 1;
      cache.positions[static_cast<size_t>(line)] = Trunc(v);
      cache.hasLines = 1;
    }
  }
  return true;
}

// ---- the picture

void ArrayView::RedrawPicture() {
  if (mBusy != 0 || mpParams == nullptr) return;
  if (!TwoD()) {
    WaveformView::RedrawPicture();
    return;
  }
  VM::WKA::Picture& pic = mpParams->GetWaveformPicture();
  if (GetTable() == nullptr) {
    pic.fill(mColour[kBackground]);
    return;
  }
  const bool clipOn = pic.clipOn();
  const TRect clip = pic.clipRect();
  // The clip is lifted because the whole picture is redrawn, and put back at the end. Grids and
  // selection come after the cells, which would otherwise cover them.
  pic.resetClip();
  if (mpParams->GetDisplayStyle() == TWaveformViewParams::k2D) {
    Redraw2D();
  } else {
    Redraw2DWaveform();
  }
  DrawGrids2D();
  if (mpArrayParams->IsSelectionShown()) DrawSelection2D();
  if (clipOn) pic.setClipRect(clip);
}

// Neighbouring pixels that map to the same cell are merged into one rectangle, so a table of 8 x 8
// cells on 80 x 80 pixels takes 64 fills of 10 x 10 pixels.
void ArrayView::Redraw2D() {
  TRealArray& t = *GetTable();
  VM::WKA::Picture& pic = mpParams->GetWaveformPicture();
  const std::vector<int32_t>& columns = mpArrayParams->GetColumnLookup();
  const std::vector<int32_t>& rows = mpArrayParams->GetRowLookup();
  const int32_t W = std::min<int32_t>(pic.width(), static_cast<int32_t>(columns.size()));
  const int32_t H = std::min<int32_t>(pic.height(), static_cast<int32_t>(rows.size()));
  // With a pixel or less per column there are no runs worth looking for, so each pixel is filled
  // by itself.
  const bool thin = mpParams->mXRange.mPixelsPerUnit <= 1.0f;
  for (int32_t y = 0; y < H;) {
    const int32_t row = rows[static_cast<size_t>(y)];
    int32_t y2 = y + 1;
    while (y2 < H && rows[static_cast<size_t>(y2)] == row) ++y2;
    for (int32_t x = 0; x < W;) {
      const int32_t column = columns[static_cast<size_t>(x)];
      int32_t x2 = x + 1;
      if (!thin)
        while (x2 < W && columns[static_cast<size_t>(x2)] == column) ++x2;
      const uint32_t colour = mpArrayParams->GetRampColour(t.ColourIndex(column, row)) | kOpaque;
      pic.fillRect(x, y, x2 - x, y2 - y, colour);
      x = x2;
    }
    y = y2;
  }
}

// Gives each table row a horizontal band and draws its curve there as one vertical stroke per
// pixel column, from the highest to the lowest value found.
void ArrayView::Redraw2DWaveform() {
  TRealArray& t = *GetTable();
  VM::WKA::Picture& pic = mpParams->GetWaveformPicture();
  pic.fill(mColour[kBackground]);
  const TAxisRangeParams& rows = mpArrayParams->mRowRange;
  const TAxisRangeParams& x = mpParams->mXRange;
  const std::vector<int32_t>& lookup = mpArrayParams->GetColumnLookup();
  // This is also the stride of the column lookup: with 4, pixel column 10 reads entries 40 to 43.
  // It must agree with the stride the lookup was filled with.
  const int32_t sub = std::clamp(mpArrayParams->mSubColumns, 1, TArrayViewParams::kMaxSubColumns);
  const int32_t W = pic.width(), H = pic.height();
  const bool clamp = Clamped();
  // Rounded down so that a row cut off by the top edge is still drawn: 2.3 starts at row 2.
  int32_t r = Floor(ScreenToRow(rows, 0.0));
  if (clamp) r = std::max(r, 0);
  int32_t left = 0, right = W, end = H;
  // When clamped, the area outside the table keeps the background; otherwise rows and columns
  // repeat across the whole picture.
  if (clamp) {
    left = std::clamp(Trunc(x.ToScreen(0.0)), 0, W);
    right = std::clamp(Trunc(x.ToScreen(t.mWidth)), 0, W);
    end = std::clamp(Trunc(RowToScreen(rows, t.mHeight)), 0, H);
  }
  const double range = static_cast<double>(t.mMaxValue) - t.mMinValue;
  const uint32_t trace = mColour[kTrace] | kOpaque;
  // Normally the test on `top` ends this loop; the guard ends it when rows are so thin that `top`
  // hardly advances.
  for (int32_t guard = 0; guard <= H + 1; ++r, ++guard) {
    const int32_t top = Round(RowToScreen(rows, r));
    // Rounded just as the next row's own top will be, so bands meet without gap or overlap.
    const int32_t next = Round(RowToScreen(rows, r + 1.0));
    if (top >= end) break;
    // The remainder in C++ keeps the sign, hence the second step: row -1 of 4 gives -1, then 3,
    // the last row.
    const int32_t row = ((r % t.mHeight) + t.mHeight) % t.mHeight;
    const int32_t band = next - top;
    int32_t previousLo = -1, previousHi = -1;
    for (int32_t c = left; c < right; ++c) {
      float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
      for (int32_t s = 0; s < sub; ++s) {
        const size_t k = static_cast<size_t>(c) * sub + s;
        if (k >= lookup.size()) break;
        const float v = t.At(std::clamp(lookup[k], 0, t.mWidth - 1), row);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      // Still the start values, so the lookup had no entry for this pixel column.
      if (lo > hi) continue;
      auto place = [&](float v) {
        // The maximum lands one pixel below the band's top and the minimum on its last pixel: a
        // band of 10 starting at 20 uses 21 to 29. A table with no value range is drawn along the
        // bottom.
        const double f = range != 0.0 ? 1.0 - (v - t.mMinValue) / range : 1.0;
        return top + 1 + Round(f * (band - 2));
      };
      int32_t y0 = place(hi), y1 = place(lo);
      // Stretches the stroke towards the previous one so the curve has no breaks: after a single
      // pixel at 5, a value at 10 is drawn from 6 to 10.
      if (previousLo >= 0) {
        y0 = std::min(y0, previousHi + 1);
        y1 = std::max(y1, previousLo - 1);
        y0 = std::min(y0, y1);
      }
      // Keeps the places of the values themselves, not the stretched ends, so that one join
      // doesn't lengthen the next.
      previousHi = place(hi);
      previousLo = place(lo);
      const int32_t a = std::max({y0, top, 0}), b = std::min({y1, next - 1, H - 1});
      if (a <= b) pic.drawVLine(c, a, b - a + 1, trace);
    }
  }
}

void ArrayView::DrawGrids2D() {
  VM::WKA::Picture& pic = mpParams->GetWaveformPicture();
  const int32_t W = pic.width(), H = pic.height();
  const TWaveformViewParams::GridCache& yg = mpParams->mYGridCache;
  if (yg.hasLines != 0) {
    for (int32_t r = 0; r < H && r < static_cast<int32_t>(yg.levels.size()); ++r) {
      const int32_t level = yg.levels[static_cast<size_t>(r)];
      if (level >= 1 && level <= 4) pic.drawHLine(0, r, W, yg.levelColour[level - 1]);
    }
  }
  const TWaveformViewParams::GridCache& xg = mpParams->mXGridCache;
  // Only the column grid's setting is tested here, as ComputeYGrid already leaves the row cache
  // without lines when the row grid is off.
  if (xg.hasLines != 0 && mpParams->mXGrid.GetEnabled()) {
    for (int32_t c = 0; c < W && c < static_cast<int32_t>(xg.levels.size()); ++c) {
      const int32_t level = xg.levels[static_cast<size_t>(c)];
      if (level >= 1 && level <= 4) pic.drawVLine(c, 0, H, xg.levelColour[level - 1]);
    }
  }
}

// Marks the selection in two ways: a dashed outline of inverted pixels over the cells, or a filled
// area over the waveform bands.
void ArrayView::DrawSelection2D() {
  VM::WKA::Picture& pic = mpParams->GetWaveformPicture();
  const TArrayViewParams& ap = *mpArrayParams;
  const TAxisRangeParams& x = ap.mXRange;
  const double s = ap.GetSelectionStart(), e = s + ap.GetSelectionLength();
  int32_t x0 = Trunc(x.ToScreen(s) + 0.5), x1 = Trunc(x.ToScreen(e) + 0.5);
  int32_t y0 = 0, y1 = mLastRow + 1;
  // A table of one row has no row selection to show, so the mark takes the full height.
  if (Rows() > 1) {
    const double rs = ap.GetRowSelectionStart(), re = rs + ap.GetRowSelectionLength();
    y0 = Trunc(RowToScreen(ap.mRowRange, rs) + 0.5);
    y1 = Trunc(RowToScreen(ap.mRowRange, re) + 0.5);
  }
  const int32_t W = pic.width(), H = pic.height();
  if (ap.GetDisplayStyle() == TWaveformViewParams::k2D) {
    uint32_t* px = pic.pixels();
    if (px == nullptr) return;
    auto invert = [&](int32_t px_x, int32_t px_y) {
      // Lets the outline run partly outside the picture without writing past the pixel buffer.
      if (px_x < 0 || px_y < 0 || px_x >= W || px_y >= H) return;
      uint32_t& p = px[static_cast<size_t>(px_y) * W + px_x];
      p = ~p;
    };
    if (x0 < x1 && y0 < y1) {
      for (int32_t c = x0; c < x1; ++c) {
        // Four pixels drawn, four left out, counted from the picture's edge: an outline starting
        // at 10 draws 10 and 11, skips 12 to 15 and goes on at 16.
        if ((c & 7) >= 4) continue;
        invert(c, y0);
        invert(c, y1 - 1);
      }
    }
    if (x0 < x1) {
      for (int32_t r = y0; r < y1; ++r) {
        if ((r & 7) >= 4) continue;
        invert(x0, r);
        invert(x1 - 1, r);
      }
    }
    return;
  }
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  if (x1 < 0 || y1 < 0 || x0 >= W || y0 >= H) return;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, W);
  y1 = std::min(y1, H);
  pic.fillRect(x0, y0, x1 - x0, y1 - y0, mColour[kSelection]);
}

// ---- the row scroll bar

void ArrayView::CalcYBar() {
  if (!TwoD()) {
    WaveformView::CalcYBar();
    return;
  }
  const int32_t rows = Rows();
  // With nothing to scroll, the thumb fills the bar.
  if (rows <= 1) {
    mVBarEnds = {mVBarOffset, mVBarOffset + mVBarHeight};
    return;
  }
  const TAxisRangeParams& r = mpArrayParams->mRowRange;
  // Bar pixels per row: a bar of 100 pixels over 8 rows gives 12.5, so rows 2 to 6 put the thumb
  // at 25 to 75.
  const double k = static_cast<double>(mVBarHeight) / rows;
  mVBarEnds = {mVBarOffset + Trunc(ScreenToRow(r, 0.0) * k + 0.5),
               mVBarOffset + Trunc(ScreenToRow(r, mBodyRect.Height()) * k + 0.5)};
}

void ArrayView::DragYRange(float fraction) {
  if (!TwoD()) {
    WaveformView::DragYRange(fraction);
    return;
  }
  TAxisRangeParams& r = mpArrayParams->mRowRange;
  const int32_t rows = Rows();
  if (rows <= 1) {
    r.mAuto = 1;
    return;
  }
  // Takes the range on screen over as the stored one, so the drag continues from what is shown and
  // doesn't jump to an older stored range.
  if (r.mAuto != 0) {
    r.mAuto = 0;
    r.mStoredAnchor = r.LimitAnchor(r.mAnchor, r.mSpan);
    r.mStoredSpan = r.LimitSpan(r.mSpan);
  }
  const float d = static_cast<float>(rows) * fraction;
  if (mVDragState == 1) {
    r.mStoredAnchor = r.LimitAnchor(r.mStoredAnchor + d, r.mStoredSpan);
  } else if (mVDragState == 2) {
    // The upper end of the bar is the first row shown.
    const float f = r.mAnchorFraction, S = r.mStoredSpan, A = r.mStoredAnchor;
    // The range's edges follow from the anchor fraction. With f = 0.5, A = 4 and S = 8 they are 0
    // and 8; moving the first by 2 leaves a span of 6 and an anchor of 2 + 0.5 * 6 = 5.
    float first = A - f * S, last = A + (1.0f - f) * S;
    if (mVResizeEnd > 0.0f) first += d;
    else last += d;
    r.mStoredSpan = r.LimitSpan(last - first);
    // Uses the limited span, so the anchor fits the span that is really stored.
    r.mStoredAnchor = r.LimitAnchor(first + f * r.mStoredSpan, r.mStoredSpan);
  }
  // The drag changed stored values only; this makes them effective and sends the outputs.
  UpdateRanges();
  ShowRangesInTitle();
}

bool ArrayView::OnYAxisDoubleClick(const TPoint& p, uint32_t mods) {
  if (!TwoD()) return WaveformView::OnYAxisDoubleClick(p, mods);
  if (Rows() > 1) {
    TAxisRangeParams& r = mpArrayParams->mRowRange;
    r.mAuto = r.mAuto != 0 ? 0 : 1;
    mpModule->UpdateViews(kYRangeDragged);
    mPictureDirty = true;
    ShowInProperties();
  }
  // Ends any bar drag under way, also for a one-row table, whose show-all setting stays as it is.
  mVDragState = 0;
  return true;
}

// ---- position markers

bool ArrayView::GetMarkerRect(int32_t x, int32_t y, TRect& out) const {
  // Negative positions are taken as not shown, which covers the -1 used for no marker.
  if (x < 0 || y < 0) return false;
  // A marker is one pixel wide and one row high. Rows under half a pixel round to 0, and the empty
  // rectangle then makes the result false.
  const int32_t h = Trunc(mpArrayParams->mRowRange.mPixelsPerUnit + 0.5);
  int32_t x0 = x, y0 = y, x1 = x + 1, y1 = y + h;
  if (y1 < y0) std::swap(y0, y1);
  const int32_t W = mBodyRect.Width(), H = mBodyRect.Height();
  if (x1 <= 0 || y1 <= 0 || x0 >= W || y0 >= H) return false;
  out = TRect(std::max(x0, 0), std::max(y0, 0), std::min(x1, W), std::min(y1, H));
  return !out.IsEmpty();
}

bool ArrayView::UpdatePositionMarkers() {
  if (!TwoD()) {
    if (BodyHidden() || mBodyRect.IsEmpty() || !HasData()) return false;
    float rx = 0, ry = 0, wx = 0, wy = 0;
    GetMarkerPositions(rx, ry, wx, wy, -1);
    const float row = mpArrayParams->mRowRange.mAnchor;
    const auto column = [&](bool shown, float mx, float my) {
      // Only a marker less than one row away from the row on display is shown.
      return shown && std::fabs(my - row) < 1.0f ? Trunc(mpParams->mXRange.ToScreen(mx)) : -1;
    };
    mMarkerColumns[0] = column(mpParams->mReadPositionDisplay != 0, rx, ry);
    mMarkerColumns[1] = column(mpParams->mWritePositionDisplay != 0, wx, wy);
    auto inside = [this](int32_t c) { return c >= 0 && c <= mLastColumn; };
    bool changed = false;
    // The drawn place counts as well as the new one, since a marker that has left the view must
    // still be erased. Moves wholly outside need no repaint.
    for (size_t i = 0; i < 2; ++i)
      if (mMarkerColumns[i] != mDrawnMarkerColumns[i] && (inside(mMarkerColumns[i]) || inside(mDrawnMarkerColumns[i])))
        changed = true;
    return changed;
  }
  if (BodyHidden() || mBodyRect.IsEmpty() || !HasData()) return false;
  const bool read = mpParams->mReadPositionDisplay != 0, write = mpParams->mWritePositionDisplay != 0;
  if (!read && !write) return false;
  const TAxisRangeParams& x = mpParams->mXRange;
  const TAxisRangeParams& rows = mpArrayParams->mRowRange;
  const int32_t W = mBodyRect.Width(), H = mBodyRect.Height();
  auto inside = [W, H](int32_t mx, int32_t my) { return mx >= 0 && my >= 0 && mx < W && my < H; };
  bool changed = false;
  for (int32_t v = 0; v < mMarkerCount; ++v) {
    float rx = 0, ry = 0, wx = 0, wy = 0;
    // The 2-D styles ask for each voice in turn, while the 1-D branch passes -1 for its single
    // pair.
    GetMarkerPositions(rx, ry, wx, wy, v);
    Marker* markers[2] = {&mReadMarkers[static_cast<size_t>(v)], &mWriteMarkers[static_cast<size_t>(v)]};
    const float px[2] = {rx, wx}, py[2] = {ry, wy};
    for (int i = 0; i < 2; ++i) {
      Marker& m = *markers[i];
      m.x = Trunc(x.ToScreen(px[i]) + 0.5);
      m.y = Trunc(RowToScreen(rows, py[i]) + 0.5);
      if ((m.x != m.lastX || m.y != m.lastY) && (inside(m.x, m.y) || inside(m.lastX, m.lastY))) changed = true;
    }
  }
  return changed;
}

// Records the current places as the drawn ones. It has to follow AddMarkerRegion, which finds
// moved markers by the difference between the two.
void ArrayView::CommitPositionMarkers() {
  WaveformView::CommitPositionMarkers();
  for (auto* list : {&mReadMarkers, &mWriteMarkers})
    for (Marker& m : *list) {
      m.lastX = m.x;
      m.lastY = m.y;
    }
}

void ArrayView::DrawPositionMarkers(IDrawContext& dc, const TRect& clip) {
  if (!TwoD()) {
    WaveformView::DrawPositionMarkers(dc, clip);
    return;
  }
  const bool shown[2] = {mpParams->mReadPositionDisplay != 0, mpParams->mWritePositionDisplay != 0};
  const uint32_t* colours[2] = {&mColour[kReadMarker], &mColour[kWriteMarker]};
  const std::vector<Marker>* lists[2] = {&mReadMarkers, &mWriteMarkers};
  for (int i = 0; i < 2; ++i) {
    if (!shown[i]) continue;
    for (const Marker& m : *lists[i]) {
      TRect r;
      if (!GetMarkerRect(m.x, m.y, r)) continue;
      // Marker rectangles are relative to the body, so they are shifted by its corner before
      // drawing.
      r.Offset(mBodyRect.TopLeft());
      dc.FillRect(r, *colours[i]);
    }
  }
}

void ArrayView::AddMarkerRegion(VM::QB::Region& region) {
  if (!TwoD()) {
    WaveformView::AddMarkerRegion(region);
    return;
  }
  const TPoint at = GetRect().TopLeft();
  for (const auto* list : {&mReadMarkers, &mWriteMarkers})
    for (const Marker& m : *list) {
      if (m.x == m.lastX && m.y == m.lastY) continue;
      // Both places go into the region: the old one to be erased, the new one to be painted.
      for (int k = 0; k < 2; ++k) {
        TRect r;
        if (!GetMarkerRect(k == 0 ? m.lastX : m.x, k == 0 ? m.lastY : m.y, r)) continue;
        r.Offset(mBodyRect.TopLeft());
        AddMovedArea(region, r, at);
      }
    }
}
