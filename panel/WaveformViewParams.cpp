/*
 * Holds the stored settings behind the waveform and table views, reads and writes them in one
 * fixed order, and turns setting changes into refreshes of the views on panels 1 and 2. A table
 * record builds on the waveform record and adds a row range, a row grid, pixel-to-cell lookup
 * tables and a colour ramp. SetDisplayRect has to size the pictures, ranges and caches for a body
 * before they describe it. Changes then run through RedrawViews, which refreshes the views and
 * marks both grids for recomputing, or through NotifyViews with a narrower mask. Selections are
 * normalised, and for tables also cut to the table, before they are stored.
 */
#include "panel/WaveformViewParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audiofiles/RealArray.h"
#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "panel/CtrlView.h"
#include "panel/CtrlViewData.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

// Files from this version on store the loop and scroll-bar switches as separate words; older ones
// pack them into one flags word.
constexpr int32_t kVersionFlagsWord = 265;
constexpr int32_t kVersionDisplayOptions = 309;
constexpr uint32_t kNotifyEditMode = 0x7FFFFFFFu;
constexpr uint32_t kNotifyLayout = 0x80000000u;
constexpr uint32_t kNotifyBitmaps = 0x12u;
// Cells of the instrument's colour scheme holding the table ramp's two colours and its end.
constexpr int kSchemeRampStart = 29;
constexpr int kSchemeRampEnd = 31;

// Turns a pending stream error into a "not valid file" message. Read calls it before it uses
// values just read, so a truncated file is caught there.
void Check(TInOut& s) {
  if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
}

// Truncation toward zero kept inside the int32 range; NaN gives 0.
int32_t Truncate(double v) {
  // This test has to come first: NaN fails both comparisons below and would reach the cast, which
  // is undefined for it.
  if (std::isnan(v)) return 0;
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Negative sizes become 0, and the fill runs only when setSize answers true.
void SizeAndFill(VM::WKA::Picture& p, int32_t w, int32_t h, uint32_t colour) {
  if (p.setSize(std::max(w, 0), std::max(h, 0), true)) p.fill(colour);
}

}  // namespace

// ---- waveform views ----

TWaveformViewParams::TWaveformViewParams(TSModul* owner) : TCtrlViewParams(owner), mColumnPairs(kMaxColumns) {
  // The column pairs were allocated once for kMaxColumns, which is also the limit SetDisplayRect
  // puts on the body width, so a column index within the body stays inside them.
  Register(kViewParamsWaveform);
  mXUnits.SetUnits(TParamUnitsParams::kPlain);
  const int32_t xLevels[4] = {1, 10, 100, 1000};
  for (int32_t i = 0; i < 4; ++i) mXGrid.mLevelFactor[i] = xLevels[i];
  mXGrid.mStep = 1.0f;
}

TWaveformViewParams::~TWaveformViewParams() = default;

// The order of the words is the file format: Read takes them back in this same order, so a new
// field needs a place in both methods and a version test in Read.
void TWaveformViewParams::Write(TInOut& s) {
  TCtrlViewParams::Write(s);
  s.WriteInt32(mReadPositionDisplay).WriteInt32(mWritePositionDisplay).WriteInt32(mLoopDisplay);
  s.WriteInt32(mHorizontalScrollBar).WriteInt32(mVerticalScrollBar);
  s.WriteInt32(mPositionLine).WriteInt32(mDisplayOption1).WriteInt32(mModeBoxSwitch);
  s.WriteInt32(mDisplayOption2).WriteInt32(mTitleStyle);
  s.WriteInt32(mSelectionDisplay).WriteInt32(mEditMode).WriteInt32(mDisplayStyle);
  mXUnits.Write(s);
  mXGrid.Write(s);
  mYGrid.Write(s);
  mXRange.Write(s);
  mYRange.Write(s);
}

void TWaveformViewParams::Read(TInOut& s, int32_t v) {
  TCtrlViewParams::Read(s, v);
  s.ReadInt32(mReadPositionDisplay).ReadInt32(mWritePositionDisplay);
  // The old flags word holds the loop in bit 0, the horizontal bar in bit 1 and the vertical bar
  // in bit 2. A word of 5 gives loop 1, horizontal 0 and vertical 4, so these switches mean "on"
  // when nonzero, not when equal to 1.
  if (v >= kVersionFlagsWord) {
    s.ReadInt32(mLoopDisplay).ReadInt32(mHorizontalScrollBar).ReadInt32(mVerticalScrollBar);
  } else {
    int32_t flags = 0;
    s.ReadInt32(flags);
    mLoopDisplay = flags & 1;
    mHorizontalScrollBar = flags & 2;
    mVerticalScrollBar = flags & 4;
  }
  // With an older file these five fields keep the values they had before the read, since nothing
  // in the stream belongs to them.
  if (v >= kVersionDisplayOptions) {
    s.ReadInt32(mPositionLine).ReadInt32(mDisplayOption1).ReadInt32(mModeBoxSwitch);
    s.ReadInt32(mDisplayOption2).ReadInt32(mTitleStyle);
  }
  // The style goes through a local so that an out-of-range number from a file never lands in
  // mDisplayStyle. The stream is checked first, then the value is clamped to 0 .. kFill.
  int32_t style = 0;
  s.ReadInt32(mSelectionDisplay).ReadInt32(mEditMode).ReadInt32(style);
  Check(s);
  mDisplayStyle = std::clamp(style, 0, static_cast<int32_t>(kFill));
  mXUnits.Read(s);
  Check(s);
  mXGrid.Read(s);
  mYGrid.Read(s);
  mXRange.Read(s);
  mYRange.Read(s);
}

int32_t TWaveformViewParams::GetXLabelSpacing() {
  switch (mXUnits.GetUnits()) {
    case TParamUnitsParams::kPlain: return 28;
    case TParamUnitsParams::kRelative: return 24;
    case TParamUnitsParams::kMilliseconds: return 48;
    case TParamUnitsParams::kNoteNames: return 12;
    default: return 32;
  }
}

// Copies settings, not working state: the grid caches, the column cache, the pictures and the
// layout counter stay as they are in this record. A field added to the class has to be added here
// as well.
void TWaveformViewParams::CopyWaveformFrom(const TWaveformViewParams& other) {
  if (&other == this) return;
  CopyFrom(other);
  mReadPositionDisplay = other.mReadPositionDisplay;
  mWritePositionDisplay = other.mWritePositionDisplay;
  mLoopDisplay = other.mLoopDisplay;
  mSelectionDisplay = other.mSelectionDisplay;
  mSelectionStart = other.mSelectionStart;
  mSelectionLength = other.mSelectionLength;
  mRowSelectionStart = other.mRowSelectionStart;
  mRowSelectionLength = other.mRowSelectionLength;
  mSnapSelection = other.mSnapSelection;
  mEditMode = other.mEditMode;
  mDisplayStyle = other.mDisplayStyle;
  mPreviousDisplayStyle = other.mPreviousDisplayStyle;
  mXUnits = other.mXUnits;
  mXGrid = other.mXGrid;
  mYGrid = other.mYGrid;
  mXRange = other.mXRange;
  mYRange = other.mYRange;
  mHorizontalScrollBar = other.mHorizontalScrollBar;
  mVerticalScrollBar = other.mVerticalScrollBar;
  mPositionLine = other.mPositionLine;
  mDisplayOption1 = other.mDisplayOption1;
  mModeBoxSwitch = other.mModeBoxSwitch;
  mGripMarks = other.mGripMarks;
  mDisplayOption2 = other.mDisplayOption2;
  std::copy(std::begin(other.mStripSize), std::end(other.mStripSize), std::begin(mStripSize));
}

// Mode numbers from 7 up fall back to kEditDraw. The views are notified even when the mode stays
// the same.
void TWaveformViewParams::ChangeEditMode(int32_t mode) {
  mEditMode = mode < 7 ? mode : kEditDraw;
  NotifyViews(kNotifyEditMode);
}

// Toggles between select and control; from any other mode the first step leads to select. Table
// views override this with a cycle of three modes.
void TWaveformViewParams::CycleEditMode() { ChangeEditMode(mEditMode == kEditSelect ? kEditControl : kEditSelect); }

uint32_t TWaveformViewParams::GetXBarColor() { return mXRange.mAuto != 0 ? mAutoBarColour : mManualBarColour; }
uint32_t TWaveformViewParams::GetYBarColor() { return mYRange.mAuto != 0 ? mAutoBarColour : mManualBarColour; }

// Cuts off the part of a range that lies before 0 and keeps its end in place: start -5 with length
// 20 becomes start 0 with length 15. A range wholly before 0 ends up with length 0.
void TWaveformViewParams::Normalise(int32_t& start, int32_t& length) {
  if (start < 0) {
    // Added in 64 bits, because a very negative start and length together would overflow int32.
    length = static_cast<int32_t>(std::max<int64_t>(int64_t{length} + start, std::numeric_limits<int32_t>::min()));
    start = 0;
  }
  if (length < 0) length = 0;
}

// Stores the normalised range without an upper limit, as this class does not know the data's
// length. The table version limits the range first and then calls this one.
void TWaveformViewParams::SetSelection(int32_t start, int32_t length) {
  Normalise(start, length);
  mSelectionStart = start;
  mSelectionLength = length;
  RedrawViews();
}

void TWaveformViewParams::SetRowSelection(int32_t start, int32_t length) {
  Normalise(start, length);
  mRowSelectionStart = start;
  mRowSelectionLength = length;
  RedrawViews();
}

// Reaches the views of both panels, since they share this record. A panel without view data is
// skipped.
void TWaveformViewParams::RefreshAllViews(uint32_t mask) {
  // The views redraw their pictures on these masks.
  for (int32_t panel : {1, 2}) {
    if (CtrlViewData* d = ViewDataOfPanel(panel)) d->ForEachView([mask](CtrlView& view) { view.Refresh(mask); });
  }
}

// The broad refresh after a change of range, selection or style. Both the grid parameters and the
// grid caches are marked, so the grid lines are worked out again along with the picture.
void TWaveformViewParams::RedrawViews() {
  RefreshAllViews(kViewNotifyEverything);
  mXGrid.SetChanged(true);
  mYGrid.SetChanged(true);
  mXGridCache.dirty = 1;
  mYGridCache.dirty = 1;
}

void TWaveformViewParams::InvalidateViewBitmaps() { RefreshAllViews(kNotifyBitmaps); }

// Needs three things at once: the display switch on, a mode other than none, draw and control, and
// a non-empty selection.
bool TWaveformViewParams::IsSelectionShown() {
  const bool modeShows = mEditMode != kEditNone && mEditMode != kEditDraw && mEditMode != kEditControl;
  return mSelectionDisplay != 0 && modeShows && mSelectionLength > 0;
}

TStr TWaveformViewParams::FormatXValue(float value) { return mXUnits.FormatValue(value, false); }

void TWaveformViewParams::ShowAllX() { mXRange.ResetToFullSpan(); }
void TWaveformViewParams::ShowAllY() { mYRange.ResetToFullSpan(); }

void TWaveformViewParams::ShowAll() {
  ShowAllX();
  RedrawViews();
}

// Does nothing for an empty selection. Otherwise the X range leaves automatic mode, as the stored
// anchor and span now describe the view.
void TWaveformViewParams::ZoomToSelection() {
  if (mSelectionLength <= 0) return;
  mXRange.mAuto = 0;
  // The anchor is the position at mAnchorFraction of the span, not necessarily the left edge. A
  // selection from 100 with length 40 gives 120 at a fraction of 0.5 and 100 at a fraction of 0.
  const float a = static_cast<float>(mSelectionStart) + static_cast<float>(mSelectionLength) * mXRange.mAnchorFraction;
  mXRange.mStoredAnchor = mXRange.LimitAnchor(a, mXRange.mStoredSpan);
  mXRange.mStoredSpan = mXRange.LimitSpan(static_cast<float>(mSelectionLength));
  RedrawViews();
}

// Rebuilds everything that depends on the body's size. Later steps use the limited w and h, so
// pictures, caches and ranges agree with each other.
void TWaveformViewParams::SetDisplayRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Sizes come from files: the body is limited to what the display can show.
  const int32_t w = static_cast<int32_t>(std::clamp<int64_t>(int64_t{right} - left, 0, kMaxColumns));
  const int32_t h = static_cast<int32_t>(std::clamp<int64_t>(int64_t{bottom} - top, 0, kMaxBodyHeight));
  // One picture of a single pixel column per entry, created on the first layout and only resized
  // after that.
  for (auto& column : mColumnPicture) {
    if (!column) column = std::make_unique<VM::WKA::Picture>();
    column->setSize(1, h, true);
  }
  const uint32_t background = GetColor(2);
  SizeAndFill(mStrip[0], w, mStripSize[0], background);
  SizeAndFill(mStrip[1], mStripSize[1], h, background);
  mXRange.SetPixels(w);
  // The rows of the body are h - 1 steps apart from first to last, which matches lastRow below.
  mYRange.SetPixels(h - 1);
  for (auto [cache, n] : {std::pair<GridCache*, int32_t>{&mXGridCache, w}, {&mYGridCache, h}}) {
    cache->positions.assign(static_cast<size_t>(n), 0);
    cache->levels.assign(static_cast<size_t>(n), 0);
    cache->count = n;
    cache->dirty = 1;
  }
  // Until the data is computed, each column is a single point on the middle row: a height of 101
  // puts it on row 50.
  ColumnEntry middle;
  middle.y0 = middle.y1 = h / 2;
  middle.flag = 1;
  mColumnCache.entries.assign(static_cast<size_t>(w), middle);
  mColumnCache.count = w;
  mColumnCache.height = h;
  mColumnCache.lastRow = static_cast<float>(h - 1);
  mXRange.SetEffectiveSpan(mXRange.LimitSpan(1.0f));
  mYRange.SetEffectiveSpan(mYRange.LimitSpan(1.0f));
  RedrawViews();
  mLayoutCounter = 0;
}

// An unchanged style returns early, so the owner is not marked as changed and no redraw is caused.
// Numbers from kStyleCount up are replaced by kPixel.
void TWaveformViewParams::SetDisplayStyle(int32_t style) {
  if (style == mDisplayStyle) return;
  if (style >= kStyleCount) style = kPixel;
  // Remembers the old style only when the change crosses between the one- and two-dimensional
  // groups, so the last style of the group just left stays known. It must run before mDisplayStyle
  // is overwritten.
  if (IsTwoDStyle(style) != IsTwoDStyle(mDisplayStyle)) mPreviousDisplayStyle = mDisplayStyle;
  mDisplayStyle = style;
  if (mpOwner != nullptr) mpOwner->mParamsChanged = 1;
  mLayoutCounter = 0;
  RedrawViews();
  mChangeFlag[3] = 1;
}

void TWaveformViewParams::SetReadPositionDisplay(int32_t value) {
  mReadPositionDisplay = value;
  NotifyViews(kViewNotifyColours);
}

void TWaveformViewParams::SetWritePositionDisplay(int32_t value) {
  mWritePositionDisplay = value;
  NotifyViews(kViewNotifyColours);
}

// Switching a scroll bar changes the layout, so an unchanged value returns before the notice. The
// vertical bar and the position line work the same way.
void TWaveformViewParams::SetHorizontalScrollBar(int32_t value) {
  if (value == mHorizontalScrollBar) return;
  mHorizontalScrollBar = value;
  NotifyViews(kNotifyLayout);
}

void TWaveformViewParams::SetVerticalScrollBar(int32_t value) {
  if (value == mVerticalScrollBar) return;
  mVerticalScrollBar = value;
  NotifyViews(kNotifyLayout);
}

void TWaveformViewParams::SetPositionLine(int32_t value) {
  if (value == mPositionLine) return;
  mPositionLine = value;
  NotifyViews(kNotifyLayout);
}

// Indices outside 0 .. 3 are ignored.
void TWaveformViewParams::SetChangeFlag(int32_t i, int32_t value) {
  if (i >= 0 && i < 4) mChangeFlag[i] = value;
}

// Strips 0 and 2 run along the width and take their height from mStripSize; strips 1 and 3 run
// along the height and take their width from it.
void TWaveformViewParams::SizeAxisPictures(int32_t width, int32_t height) {
  const uint32_t background = GetColor(2);
  SizeAndFill(mStrip[2], width, mStripSize[2], background);
  SizeAndFill(mStrip[3], mStripSize[3], height, background);
}

// Gives up one claim on the shared picture; the last one shrinks it to nothing. Resetting the
// count to 0 keeps surplus releases from driving it negative, which would make later counts wrong.
void TWaveformViewParams::ReleaseWaveformPicture() {
  if (--mWaveformPictureClients >= 1) return;
  mWaveformPictureClients = 0;
  mWaveformPicture.setSize(0, 0, true);
}

// ---- table views ----

TArrayViewParams::TArrayViewParams(TSModul* owner) : TWaveformViewParams(owner) {
  // Runs after the base constructor, so these switches replace the base's defaults. BuildColorRamp
  // comes last and leaves the ramp alone when the instrument or its colours are not available.
  Register(kViewParamsTable);
  mHorizontalScrollBar = 1;
  mVerticalScrollBar = 1;
  mModeBoxSwitch = 1;
  mRowRange.mAnchor = mRowRange.LimitAnchor(0.0f, 0.0f);
  mRowRange.mSpan = mRowRange.LimitSpan(10000000.0f);
  BuildColorRamp();
}

// A non-null table implies a non-null owner, and other methods rely on that when they use mpOwner
// after testing only the table. Without a table the column and row counts are 0.
TRealArray* TArrayViewParams::Table() const { return mpOwner != nullptr ? mpOwner->mpTable : nullptr; }
int32_t TArrayViewParams::TableColumns() const { return Table() != nullptr ? Table()->mWidth : 0; }
int32_t TArrayViewParams::TableRows() const { return Table() != nullptr ? Table()->mHeight : 0; }

void TArrayViewParams::Write(TInOut& s) {
  TWaveformViewParams::Write(s);
  s.WriteInt32(mQuantizeDrawValues).WriteInt32(mTableSetting);
  mRowGrid.Write(s);
  mRowRange.Write(s);
}

// The table fields follow the complete waveform record, in the order Write gives them.
void TArrayViewParams::Read(TInOut& s, int32_t v) {
  TWaveformViewParams::Read(s, v);
  s.ReadInt32(mQuantizeDrawValues).ReadInt32(mTableSetting);
  Check(s);
  mRowGrid.Read(s);
  mRowRange.Read(s);
}

// Takes the units from the table itself rather than from mXUnits, just as FormatXValue does, so
// the spacing fits the labels drawn.
int32_t TArrayViewParams::GetXLabelSpacing() {
  if (Table() == nullptr) return 32;
  switch (Table()->mXUnits.GetUnits()) {
    case TParamUnitsParams::kPlain:
    case TParamUnitsParams::kRelative: return 24;
    case TParamUnitsParams::kMilliseconds: return 40;
    case TParamUnitsParams::kNoteNames: return 20;
    default: return 32;
  }
}

uint32_t TArrayViewParams::GetXBarColor() {
  if (TableColumns() < 2) return mAutoBarColour;
  return TWaveformViewParams::GetXBarColor();
}

// In the two-dimensional styles the vertical bar moves through rows, so its colour follows the row
// range; in the others it follows the value range. A table with fewer than two rows shows the
// automatic colour whatever the range says.
uint32_t TArrayViewParams::GetYBarColor() {
  if (!HasTwoDStyle()) return TWaveformViewParams::GetYBarColor();
  if (TableRows() < 2) return mAutoBarColour;
  return mRowRange.mAuto != 0 ? mAutoBarColour : mManualBarColour;
}

// Expects a normalised range. With 8 cells, start 6 and length 5 becomes length 2, while start 10
// becomes start 8 with length 0.
void TArrayViewParams::LimitToTable(int32_t& start, int32_t& length, int32_t count) {
  if (start >= count) {
    start = count;
    length = 0;
  } else if (int64_t{start} + length > count) {
    // The sum above is taken in 64 bits because start + length may pass the int32 limit.
    length = count - start;
  }
}

// Ignored outside select mode, so callers such as SelectAllX and ReapplySelections have no effect
// in the other modes. Normalising comes before limiting, as LimitToTable does not handle negative
// starts.
void TArrayViewParams::SetSelection(int32_t start, int32_t length) {
  if (mEditMode != kEditSelect) return;
  Normalise(start, length);
  LimitToTable(start, length, TableColumns());
  TWaveformViewParams::SetSelection(start, length);
}

void TArrayViewParams::SetRowSelection(int32_t start, int32_t length) {
  if (mEditMode != kEditSelect) return;
  Normalise(start, length);
  LimitToTable(start, length, TableRows());
  TWaveformViewParams::SetRowSelection(start, length);
}

// Both the column and the row selection must be non-empty. A two-dimensional style then shows the
// selection at once; a one-dimensional one shows it only while the displayed row lies inside the
// row selection.
bool TArrayViewParams::IsSelectionShown() {
  if (!TWaveformViewParams::IsSelectionShown() || mRowSelectionLength <= 0) return false;
  if (HasTwoDStyle()) return true;
  const float anchor = mRowRange.mAnchor;
  // The end is exclusive: rows 2 to 4 (start 2, length 3) include an anchor of 4 but not one of 5.
  return static_cast<float>(mRowSelectionStart) <= anchor &&
         anchor < static_cast<float>(int64_t{mRowSelectionStart} + mRowSelectionLength);
}

// Select leads to draw, draw to control, and control or any other mode back to select.
void TArrayViewParams::CycleEditMode() {
  if (mEditMode == kEditSelect) {
    ChangeEditMode(kEditDraw);
  } else if (mEditMode == kEditDraw) {
    ChangeEditMode(kEditControl);
  } else {
    ChangeEditMode(kEditSelect);
  }
}

TStr TArrayViewParams::FormatXValue(float value) {
  TRealArray* table = Table();
  if (table == nullptr) return TStr("?");
  // The table is told to clamp the value when the module has parameters with a nonzero range mode.
  const bool clamp = mpOwner->mpArrayModParams != nullptr && mpOwner->mpArrayModParams->mRangeMode != 0;
  return table->mXUnits.FormatValue(value, clamp);
}

// The columns are zoomed by the base. The rows follow by the same anchor rule, but only in a
// two-dimensional style and with a non-empty row selection.
void TArrayViewParams::ZoomToSelection() {
  TWaveformViewParams::ZoomToSelection();
  if (!HasTwoDStyle() || mRowSelectionLength <= 0) return;
  mRowRange.mAuto = 0;
  const float a =
      static_cast<float>(mRowSelectionStart) + static_cast<float>(mRowSelectionLength) * mRowRange.mAnchorFraction;
  mRowRange.mStoredAnchor = mRowRange.LimitAnchor(a, mRowRange.mStoredSpan);
  mRowRange.mStoredSpan = mRowRange.LimitSpan(static_cast<float>(mRowSelectionLength));
  RedrawViews();
}

void TArrayViewParams::ShowAllRows() { mRowRange.ResetToFullSpan(HasTwoDStyle()); }

void TArrayViewParams::ShowAll() {
  // The base restores the X range; the vertical axis is then the rows or the values, depending on
  // the style.
  TWaveformViewParams::ShowAll();
  if (HasTwoDStyle()) {
    ShowAllRows();
  } else {
    ShowAllY();
  }
}

// The base has to run first: it stores the limited body height in mColumnCache, and the row range
// takes its pixel count from there.
void TArrayViewParams::SetDisplayRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TWaveformViewParams::SetDisplayRect(left, top, right, bottom);
  mRowRange.SetPixels(mColumnCache.height);
  mRowRange.SetEffectiveSpan(mRowRange.LimitSpan(1.0f));
  RedrawViews();
}

void TArrayViewParams::CopyArrayFrom(const TArrayViewParams& other) {
  if (&other == this) return;
  CopyWaveformFrom(other);
  mQuantizeDrawValues = other.mQuantizeDrawValues;
  mTableSetting = other.mTableSetting;
  mRowRange = other.mRowRange;
  mRowGrid = other.mRowGrid;
  m2DDrawValue = other.m2DDrawValue;
  // Only the sizes of the lookup tables are taken over. Their entries are 0 until FillLookupTables
  // runs, because they depend on this record's own table and ranges.
  SizeLookupTables(other.mLookupColumns, other.mLookupRows);
}

// The record serves both panels, so a size counts only when both views exist and agree on it;
// otherwise 100 pixels stand in.
int32_t TArrayViewParams::ViewExtent(bool width) const {
  const CtrlViewData* a = ViewDataOfPanel(1);
  const CtrlViewData* b = ViewDataOfPanel(2);
  if (a == nullptr || b == nullptr) return 100;
  const int32_t ea = width ? a->GetRect().Width() : a->GetRect().Height();
  const int32_t eb = width ? b->GetRect().Width() : b->GetRect().Height();
  return ea == eb ? ea : 100;
}

// Finds the cells under the two ends of the view. Adding 0.5 before truncating rounds non-negative
// positions to the nearest cell: a view from 1.6 to 9.4 gives first 2, last 9 and length 7, so the
// last cell itself is not counted.
void TArrayViewParams::VisibleRange(const TAxisRangeParams& range, int32_t pixels, int32_t& first, int32_t& length) {
  first = Truncate(static_cast<double>(range.ValueAt(0.0f)) + 0.5);
  const int32_t last = Truncate(static_cast<double>(range.ValueAt(static_cast<float>(pixels))) + 0.5);
  length = static_cast<int32_t>(std::clamp<int64_t>(int64_t{last} - first, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

void TArrayViewParams::SelectAllX() {
  int32_t first = 0, length = 0;
  VisibleRange(mXRange, ViewExtent(true), first, length);
  SetSelection(first, length);
}

void TArrayViewParams::SelectAllY() {
  if (HasTwoDStyle()) {
    int32_t first = 0, length = 0;
    VisibleRange(mRowRange, ViewExtent(false), first, length);
    SetRowSelection(first, length);
  } else {
    // A one-dimensional style shows a single row, so "all" is just the row at the anchor.
    SetRowSelection(Truncate(mRowRange.mAnchor), 1);
  }
}

void TArrayViewParams::SelectAll() {
  SelectAllX();
  SelectAllY();
}

// Reserves kMaxSubColumns entries per column, so a change of sub-column count needs no new
// allocation. A size of 0 or less leaves that table empty.
void TArrayViewParams::SizeLookupTables(int32_t columns, int32_t rows) {
  mColumnLookup.clear();
  mRowLookup.clear();
  if (columns > 0) mColumnLookup.assign(static_cast<size_t>(columns) * kMaxSubColumns, 0);
  if (rows > 0) mRowLookup.assign(static_cast<size_t>(rows), 0);
  mLookupColumns = columns;
  mLookupRows = rows;
}

// Maps pixels to table cells so that drawing can look them up. Without a table the entries stay as
// they were, but the views are notified all the same.
void TArrayViewParams::FillLookupTables() {
  TRealArray* table = Table();
  if (table != nullptr) {
    const TArrayModParams* params = mpOwner->mpArrayModParams;
    // Only the k2DWaveform style splits a pixel column into parts; the others use one entry per
    // column.
    const int32_t sub = mDisplayStyle == k2DWaveform ? std::clamp(mSubColumns, 1, kMaxSubColumns) : 1;
    const size_t n = std::min(mColumnLookup.size(), static_cast<size_t>(std::max(mLookupColumns, 0)) * sub);
    for (size_t k = 0; k < n; ++k) {
      // Entries are packed by the current sub-column count, not by the maximum: with 4 parts,
      // entry 10 stands for pixel 2.5.
      const float pixel = static_cast<float>(k) / static_cast<float>(sub);
      mColumnLookup[k] = Truncate(table->NormalizeX(mXRange.ValueAt(pixel), params));
    }
    for (size_t p = 0; p < mRowLookup.size(); ++p)
      mRowLookup[p] = Truncate(table->NormalizeY(mRowRange.ValueAt(static_cast<float>(p)), params));
  }
  NotifyViews(kViewNotifyColours);
}

// Moves the end and keeps the start; a negative n shortens the selection, down to 0. Length 10
// with n = -15 gives 0, and SetSelection then cuts the result to the table.
void TArrayViewParams::ExtendSelection(int32_t n) {
  if (mEditMode == kEditSelect)
    SetSelection(mSelectionStart, static_cast<int32_t>(std::clamp<int64_t>(int64_t{mSelectionLength} + n, 0, INT32_MAX)));
}

void TArrayViewParams::ExtendRowSelection(int32_t n) {
  if (mEditMode == kEditSelect)
    SetRowSelection(mRowSelectionStart,
                    static_cast<int32_t>(std::clamp<int64_t>(int64_t{mRowSelectionLength} + n, 0, INT32_MAX)));
}

// Steps the stored row and jumps to the opposite end when it leaves the table, without carrying
// the remainder. With 8 rows, row 7 plus 1 gives 0, row 0 minus 1 gives 7, and row 6 plus 5 also
// gives 0.
void TArrayViewParams::StepRow(int32_t n) {
  const int64_t rows = Table() != nullptr ? TableRows() : 1;
  int64_t r = int64_t{Truncate(mRowRange.mStoredAnchor)} + n;
  if (r < 0) {
    r = rows - 1;
  } else if (r >= rows) {
    r = 0;
  }
  const float anchor = mRowRange.LimitAnchor(static_cast<float>(r), mRowRange.mStoredSpan);
  if (anchor != mRowRange.mStoredAnchor) mRowRange.mStoredAnchor = anchor;
}

// Runs the stored selections through the limits again, so ranges that reach past the table's
// present size are cut. This works in select mode only, as both setters return otherwise.
void TArrayViewParams::ReapplySelections() {
  SetSelection(mSelectionStart, mSelectionLength);
  SetRowSelection(mRowSelectionStart, mRowSelectionLength);
}

// Blends the first two scheme colours into the ramp, one channel at a time, with full alpha. If
// any of the three cells is missing, the ramp and its end colour stay untouched.
void TArrayViewParams::BuildColorRamp() {
  TInstr* instr = mpOwner != nullptr ? mpOwner->mpInstr : nullptr;
  const uint32_t* a = instr != nullptr ? instr->GetColourCell(kSchemeRampStart) : nullptr;
  const uint32_t* b = instr != nullptr ? instr->GetColourCell(kSchemeRampStart + 1) : nullptr;
  const uint32_t* end = instr != nullptr ? instr->GetColourCell(kSchemeRampEnd) : nullptr;
  if (a == nullptr || b == nullptr || end == nullptr) return;
  for (int32_t i = 0; i < kRampSize; ++i) {
    const double t = i / 512.0;
    uint32_t c = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
      const double ca = (*a >> shift) & 0xFF, cb = (*b >> shift) & 0xFF;
      // The cast truncates: from 0x00 to 0xFF, entry 256 has t = 0.5 and gives 127.
      c |= static_cast<uint32_t>((1.0 - t) * ca + t * cb) << shift;
    }
    mRamp[i] = c;
  }
  mRampEnd = *end | 0xFF000000u;
}

namespace {

// Passes a table module's notices on to the view record found for that module; a module without
// such a record is ignored.
class TableRecordNotice final : public ITableViewNotice {
 public:
  void RefreshTableViews(TSModul* module) override {
    if (TArrayViewParams* p = FindViewParams<TArrayViewParams>(module)) p->RedrawViews();
  }
  void SetTableViewTitle(TSModul* module, const TStr& title) override {
    if (TArrayViewParams* p = FindViewParams<TArrayViewParams>(module)) p->SetTitle(title);
  }
};

}  // namespace

void InstallTableViewNotice() {
  // Static because only its address is handed over: it has to outlive this call, and a repeated
  // call installs the same object.
  static TableRecordNotice notice;
  SetTableViewNotice(&notice);
}
