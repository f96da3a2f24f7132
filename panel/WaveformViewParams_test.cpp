// Waveform and table view parameters: stored forms by version, edit modes and styles,
// selections limited to the table, row steps, zooms, display sizes and the views' refreshes.
#include "panel/WaveformViewParams.h"

#include <gtest/gtest.h>

#include "audiofiles/RealArray.h"
#include "base/MessageError.h"
#include "io/TInOut.h"
#include "panel/ViewParamsTestSupport.h"

namespace {

using namespace view_params_test;

constexpr int32_t kSamplerType = 220;
constexpr int32_t kEventTableType = 421;

// A module with one view parameter record of type P, built without an instrument around it. The
// constructor sets the type before it creates the data and then links the data into the module.
// Tests reach the record through params() and the per-panel view data through panel(), with panels
// numbered 1 and 2.
template <class P>
struct Module {
  explicit Module(int32_t type) {
    m.mType = type;
    data = new TestCtrlData<P>(&m);
    m.mpCtrlData = data;
  }
  // The table is declared after the module, so it is destroyed first. Clearing the pointer keeps
  // the module's own teardown from seeing a table that is already gone.
  ~Module() { m.mpTable = nullptr; }
  P& params() { return *data->Params(); }
  CtrlViewData& panel(int32_t p) { return *data->GetViewData(p); }
  // Reads a stored record of the given file version. False means a TMessageError, and its id must
  // be 20003. On success the stream must stand exactly at the end of the bytes, so a version
  // branch that takes one word too many or too few fails here even if the fields look right.
  bool Read(const Words& words, int32_t version) {
    // openBuffer takes a writable pointer, so the const input is copied first.
    std::vector<uint8_t> bytes = words.bytes;
    MemoryFile in;
    in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    try {
      params().Read(in, version);
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), 20003u);
      return false;
    }
    EXPECT_EQ(static_cast<size_t>(in.tell()), bytes.size());
    return true;
  }
  // A table of the module, columns × rows.
  void GiveTable(int32_t columns, int32_t rows) {
    // A failed ASSERT leaves only this helper, not the calling test; the module then keeps its
    // earlier table pointer. A later call with other sizes resizes the same table.
    ASSERT_EQ(table.Resize(columns, rows), 0);
    m.mpTable = &table;
  }
  TSModul m{nullptr, nullptr, 0};
  TestCtrlData<P>* data;
  TRealArray table{nullptr};
};

using Waveform = Module<TWaveformViewParams>;
using Table = Module<TArrayViewParams>;

// The stored defaults after the display style: units, grids, ranges.
Words DefaultTail() {
  // In stored order the first word is the auto switch, the third the anchor and the last the
  // widest span, 100000000. The X and Y ranges start out equal, so the same words serve twice.
  const Words range = Words().i(1).i(0).f(0.0f).f(0.5f).i(0).f(100000000.0f);
  return Words()
      .i(0).f(48.0f).f(120.0f).f(1.0f).i(24).i(4).i(0).f(1.0f).f(1.0f)
      .i(0).f(1.0f).f(0.0f).i(4).i(1).i(10).i(100).i(1000)
      .i(0).f(1.0f).f(0.0f).i(4).i(1).i(2).i(4).i(8)
      .w(range).w(range);
}

TEST(WaveformViewParams, StoredFormAndOlderForms) {
  Waveform mod(kSamplerType);
  const Words base = Words().u(0xFFE0E0FFu).u(0xFFFFFFFFu).u(0xFF404040u).i(3);
  // The last two words before the tail are the edit mode (6, Control) and the display style (1,
  // Line). The 2 three words before the style is the title style.
  const Words stored = Words().w(base).i(1).i(1).i(1).i(1).i(0).i(0).i(0).i(0).i(0).i(2).i(1).i(6).i(1).w(DefaultTail());
  EXPECT_EQ(Written(mod.params()), stored.bytes);

  const Words points = Words().repeat(0, 6);
  struct Case {
    const char* name;
    int32_t version;
    Words words;
    int32_t loop, hScroll, vScroll, positionLine, titleStyle, style;
  };
  const Case cases[] = {
      {"260: one flags word", 260, Words().w(points).i(1).i(0).i(6).i(1).i(2).i(3).w(DefaultTail()), 0, 2, 4, 0, 2, 3},
      {"300: no display options, style 9", 300,
       Words().w(points).i(1).i(0).i(1).i(0).i(1).i(1).i(2).i(9).w(DefaultTail()), 1, 0, 1, 0, 2, 5},
      {"349: style -3", 349, Words().w(base).i(1).i(1).i(1).i(1).i(0).i(1).i(0).i(0).i(0).i(0).i(1).i(6).i(-3).w(DefaultTail()),
       1, 1, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Waveform r(kSamplerType);
    ASSERT_TRUE(r.Read(c.words, c.version)) << c.name;
    const TWaveformViewParams& p = r.params();
    EXPECT_EQ(p.mLoopDisplay, c.loop) << c.name;
    EXPECT_EQ(p.mHorizontalScrollBar, c.hScroll) << c.name;
    EXPECT_EQ(p.mVerticalScrollBar, c.vScroll) << c.name;
    EXPECT_EQ(p.mPositionLine, c.positionLine) << c.name;
    EXPECT_EQ(p.mTitleStyle, c.titleStyle) << c.name;
    EXPECT_EQ(p.GetDisplayStyle(), c.style) << c.name;
    // This factor lies in the tail, behind the part that differs by version, so it shows that the
    // reader was still aligned there.
    EXPECT_EQ(p.mXGrid.mLevelFactor[3], 1000) << c.name;
  }
}

TEST(WaveformViewParams, TableRecordRoundTrip) {
  Table mod(kEventTableType);
  TArrayViewParams& p = mod.params();
  EXPECT_EQ(p.mVerticalScrollBar, 1);
  EXPECT_EQ(p.mModeBoxSwitch, 1);
  p.mQuantizeDrawValues = 0;
  p.mTableSetting = 3;
  // Only as many level factors are stored as there are levels: with 2 the grid ends after the
  // factors 1 and 2, where a default grid writes four.
  p.mRowGrid.mLevelCount = 2;
  p.mRowGrid.mEnabled = 1;
  p.mRowRange.mStoredAnchor = 4.0f;
  p.mXUnits.SetSampleRate(44100.0f);
  p.mXUnits.SetUnits(TParamUnitsParams::kMilliseconds);
  p.mYRange.mStoredSpan = 2.0f;
  p.SetDisplayStyle(TWaveformViewParams::k2D);
  const std::vector<uint8_t> bytes = Written(p);
  // The table's own fields follow the whole waveform part: quantize 0, setting 3, the row grid,
  // then the row range with its anchor of 4.
  const Words tail = Words().i(0).i(3).i(1).f(1.0f).f(0.0f).i(2).i(1).i(2).i(1).i(0).f(4.0f).f(0.5f).i(0).f(100000000.0f);
  // Without this check the subtraction from end() below could point before the start of a short
  // record.
  ASSERT_GT(bytes.size(), tail.bytes.size());
  EXPECT_TRUE(std::equal(tail.bytes.begin(), tail.bytes.end(), bytes.end() - static_cast<long>(tail.bytes.size())));
  Table back(kEventTableType);
  Words words;
  words.bytes = bytes;
  ASSERT_TRUE(back.Read(words, 349));
  const TArrayViewParams& b = back.params();
  EXPECT_EQ(b.mTableSetting, 3);
  EXPECT_EQ(b.mQuantizeDrawValues, 0);
  EXPECT_EQ(b.mRowGrid.mLevelCount, 2);
  EXPECT_EQ(b.mRowRange.mStoredAnchor, 4.0f);
  EXPECT_EQ(b.mXUnits.GetUnits(), 2);
  EXPECT_EQ(b.mXUnits.GetSampleRate(), 44100.0f);
  EXPECT_EQ(b.mYRange.mStoredSpan, 2.0f);
  EXPECT_EQ(b.GetDisplayStyle(), TWaveformViewParams::k2D);
  // Writing the record again and comparing bytes also covers the stored fields that have no check
  // of their own above.
  EXPECT_EQ(Written(back.params()), bytes);
}

TEST(WaveformViewParams, EditModesAndDisplayStyles) {
  Waveform wave(kSamplerType);
  TWaveformViewParams& w = wave.params();
  w.ChangeEditMode(9);
  EXPECT_EQ(w.GetEditMode(), 1);
  Table table(kEventTableType);
  TArrayViewParams& t = table.params();
  // A waveform only alternates between Select and Control, and Draw leads into Select. A table
  // goes round Select, Draw, Control.
  const std::pair<int32_t, int32_t> waveCycle[] = {{2, 6}, {6, 2}, {1, 2}};
  const std::pair<int32_t, int32_t> tableCycle[] = {{2, 1}, {1, 6}, {6, 2}, {0, 2}};
  for (auto [from, to] : waveCycle) {
    w.ChangeEditMode(from);
    w.CycleEditMode();
    EXPECT_EQ(w.GetEditMode(), to) << from;
  }
  for (auto [from, to] : tableCycle) {
    t.ChangeEditMode(from);
    t.CycleEditMode();
    EXPECT_EQ(t.GetEditMode(), to) << from;
  }
  EXPECT_EQ(wave.data->masks.back(), 0x7FFFFFFFu);
  // Cleared first, so that the 1 seen below must come from the style change.
  w.SetChangeFlag(3, 0);
  w.SetDisplayStyle(TWaveformViewParams::k2D);  // 1 -> 3 keeps 1
  EXPECT_EQ(w.GetPreviousDisplayStyle(), 1);
  EXPECT_EQ(w.GetChangeFlag(3), 1);
  EXPECT_EQ(wave.m.mParamsChanged, 1);
  w.SetDisplayStyle(TWaveformViewParams::k2DWaveform);  // both 2-D
  EXPECT_EQ(w.GetPreviousDisplayStyle(), 1);
  // Going from style 4 to 0 crosses from 2-D to 1-D, so 4 becomes the previous style. The switch
  // between the two 2-D styles above crossed nothing and left it at 1.
  w.SetDisplayStyle(7);
  EXPECT_EQ(w.GetDisplayStyle(), 0);
  EXPECT_EQ(w.GetPreviousDisplayStyle(), 4);
  EXPECT_EQ(t.GetVerticalGrid().mLevelFactor[1], 2);
}

TEST(WaveformViewParams, SelectionsAreLimitedAndShownByMode) {
  Waveform wave(kSamplerType);
  TWaveformViewParams& w = wave.params();
  // The end stays where it was asked for: -5 + 20 = 15, so cutting the start to 0 leaves a length
  // of 15.
  w.SetSelection(-5, 20);
  EXPECT_EQ(w.GetSelectionStart(), 0);
  EXPECT_EQ(w.GetSelectionLength(), 15);
  w.SetSelection(10, -3);
  EXPECT_EQ(w.GetSelectionLength(), 0);
  w.SetSelection(10, 4);
  EXPECT_FALSE(w.IsSelectionShown());  // edit mode 6
  w.ChangeEditMode(2);
  EXPECT_TRUE(w.IsSelectionShown());
  w.mSelectionDisplay = 0;
  EXPECT_FALSE(w.IsSelectionShown());

  Table table(kEventTableType);
  TArrayViewParams& t = table.params();
  table.GiveTable(100, 3);
  t.ChangeEditMode(1);
  t.SetSelection(5, 5);
  EXPECT_EQ(t.GetSelectionLength(), 0);  // only in Select mode
  t.ChangeEditMode(2);
  struct Case {
    int32_t start, length, keptStart, keptLength;
  };
  // With 100 columns, 90 + 20 is cut at the end to 10, and a start of 120 moves to 100 with
  // nothing left. In the last case start + length exceeds 32 bits, so the limit has to hold
  // without relying on that sum: 100 - 99 leaves 1.
  for (Case c : {Case{90, 20, 90, 10}, Case{120, 5, 100, 0}, Case{-5, 20, 0, 15}, Case{99, 0x7FFFFFFF, 99, 1}}) {
    t.SetSelection(c.start, c.length);
    EXPECT_EQ(t.GetSelectionStart(), c.keptStart) << c.start;
    EXPECT_EQ(t.GetSelectionLength(), c.keptLength) << c.start;
  }
  t.SetRowSelection(1, 5);
  EXPECT_EQ(t.GetRowSelectionLength(), 2);
  t.SetSelection(10, 5);
  t.ExtendSelection(3);
  EXPECT_EQ(t.GetSelectionLength(), 8);
  // A smaller table: the selections are limited again.
  table.GiveTable(12, 2);
  // The selection 10 to 18 against 12 columns leaves 2, and the row selection from 1 against 2
  // rows leaves 1. The starts still fit and do not move.
  t.ReapplySelections();
  EXPECT_EQ(t.GetSelectionLength(), 2);
  EXPECT_EQ(t.GetRowSelectionLength(), 1);
  // 1-D styles show the selection on the row at the row anchor only.
  t.mRowRange.mAnchor = 1.0f;
  // The row selection is now row 1 alone, so an anchor of 1 lies in it and an anchor of 0 does
  // not.
  EXPECT_TRUE(t.IsSelectionShown());
  t.mRowRange.mAnchor = 0.0f;
  EXPECT_FALSE(t.IsSelectionShown());
  t.SetDisplayStyle(TWaveformViewParams::k2D);
  EXPECT_TRUE(t.IsSelectionShown());
}

TEST(WaveformViewParams, RowStepsWrapAndZoomsFollowTheSelection) {
  Table table(kEventTableType);
  TArrayViewParams& t = table.params();
  table.GiveTable(10, 3);
  // With 3 rows the steps run 2, 0, 2, 1. They act on the stored anchor, not on the current one.
  t.mRowRange.mStoredAnchor = 2.0f;
  t.StepRow(1);
  EXPECT_EQ(t.mRowRange.mStoredAnchor, 0.0f);
  t.StepRow(-1);
  EXPECT_EQ(t.mRowRange.mStoredAnchor, 2.0f);
  t.StepRow(-1);
  EXPECT_EQ(t.mRowRange.mStoredAnchor, 1.0f);

  Waveform wave(kSamplerType);
  TWaveformViewParams& w = wave.params();
  w.SetSelection(1000, 500);
  w.ZoomToSelection();
  // Auto has to go off, since an automatic range follows the data and would ignore the stored
  // values. The anchor is the middle of the selection: 1000 + 500 / 2 = 1250.
  EXPECT_EQ(w.mXRange.mAuto, 0);
  EXPECT_EQ(w.mXRange.mStoredAnchor, 1250.0f);
  EXPECT_EQ(w.mXRange.mStoredSpan, 500.0f);
  // A selection narrower than the smallest span is shown with that span instead, here 800 for 500
  // positions.
  w.mXRange.mSpanMin = 800.0f;
  w.ZoomToSelection();
  EXPECT_EQ(w.mXRange.mStoredSpan, 800.0f);
  w.ShowAll();
  EXPECT_EQ(w.mXRange.mStoredSpan, 100000000.0f);
  EXPECT_EQ(w.mXRange.mStoredAnchor, -50000000.0f);  // lower bound + half the widest span

  t.ChangeEditMode(2);
  t.SetDisplayStyle(TWaveformViewParams::k2D);
  t.SetSelection(2, 4);
  t.SetRowSelection(1, 2);
  t.ZoomToSelection();
  // Rows 1 and 2 cover 1.0 to 3.0, which gives the middle 2 and the span 2.
  EXPECT_EQ(t.mRowRange.mStoredAnchor, 2.0f);
  EXPECT_EQ(t.mRowRange.mStoredSpan, 2.0f);
  t.ShowAll();
  EXPECT_EQ(t.mRowRange.mStoredSpan, 100000000.0f);
  EXPECT_EQ(t.mYRange.mAuto, 1);  // the 2-D styles reset the rows, not the values
}

TEST(WaveformViewParams, DisplayRectSizesCachesAndIsBounded) {
  Table table(kEventTableType);
  TArrayViewParams& t = table.params();
  // The colour is set before the rectangle because sizing the strips also fills them with it, as
  // the pixel check below shows.
  t.SetColor(2, 0xFF123456u);
  t.SetDisplayRect(10, 20, 310, 120);
  EXPECT_EQ(t.mColumnCache.count, 300);
  // Entries start at the middle row, 100 / 2.
  EXPECT_EQ(t.mColumnCache.entries[299].y0, 50);
  EXPECT_EQ(t.mColumnCache.lastRow, 99.0f);
  // The pictures get the new height beyond the 300 columns in use, up to the last one.
  EXPECT_EQ(t.GetColumnPicture(2047)->height(), 100);
  EXPECT_EQ(t.GetStripPicture(0).width(), 300);
  EXPECT_EQ(t.GetStripPicture(0).height(), 11);
  EXPECT_EQ(t.GetStripPicture(1).pixel(5, 99), 0xFF123456u);
  EXPECT_EQ(t.mXRange.mPixels, 300);
  EXPECT_EQ(t.mXRange.mAnchorPixel, 150.0f);
  // Values run from pixel 0 to the last row, so their range has height - 1 pixels. Table rows fill
  // areas, so the row range has the full 100.
  EXPECT_EQ(t.mYRange.mPixels, 99);
  EXPECT_EQ(t.mRowRange.mPixels, 100);
  EXPECT_EQ(t.mXRange.mPixelsPerUnit, 300.0f);
  EXPECT_EQ(t.mXGridCache.positions.size(), 300u);
  EXPECT_EQ(t.mYGridCache.levels.size(), 100u);
  // A damaged size from a file cannot ask for more than the display holds.
  t.SetDisplayRect(0, 0, 0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_EQ(t.mColumnCache.count, 2048);
  EXPECT_EQ(t.mColumnCache.height, 2048);
  EXPECT_EQ(t.GetColumnPicture(0)->height(), 2048);
  // Here right - left would be -2147483747, just below what 32 bits hold. The width must come out
  // as 0, not wrap round to a huge positive one.
  t.SetDisplayRect(100, 100, -0x7FFFFFFF, 0);
  EXPECT_EQ(t.mColumnCache.count, 0);
  // Strip 2 takes the width and strip 3 the height; the other dimension is not passed in.
  t.SizeAxisPictures(40, 30);
  EXPECT_EQ(t.GetStripPicture(2).width(), 40);
  EXPECT_EQ(t.GetStripPicture(3).height(), 30);
}

TEST(WaveformViewParams, RedrawsReachTheViewsOfBothPanels) {
  Waveform wave(kSamplerType);
  TWaveformViewParams& w = wave.params();
  RecordingView a(&wave.m), b(&wave.m);
  wave.panel(1).AttachView(&a);
  wave.panel(2).AttachView(&b);
  // Both marks are cleared so that RedrawViews has to set them again.
  w.mXGrid.SetChanged(false);
  w.mYGridCache.dirty = 0;
  w.RedrawViews();
  w.InvalidateViewBitmaps();
  EXPECT_EQ(a.refreshes, (std::vector<uint32_t>{0xFFFFFFFFu, 0x12u}));
  EXPECT_EQ(b.refreshes, a.refreshes);
  EXPECT_EQ(w.mXGrid.mChanged, 1);
  EXPECT_EQ(w.mYGridCache.dirty, 1);
  w.SetHorizontalScrollBar(1);  // unchanged: nothing
  w.SetPositionLine(1);
  w.SetReadPositionDisplay(2);
  // Only the two setters that changed a value report: the position line with 0x80000000, the read
  // position display with 16.
  EXPECT_EQ(wave.data->masks, (std::vector<uint32_t>{0x80000000u, 16u}));
  // The picture is shared by count: the first release leaves one client and the pixels, the second
  // frees them, and the third finds the count at 0 and must not take it below.
  w.mWaveformPictureClients = 2;
  w.GetWaveformPicture().setSize(4, 4, true);
  w.ReleaseWaveformPicture();
  EXPECT_EQ(w.GetWaveformPicture().width(), 4);
  w.ReleaseWaveformPicture();
  w.ReleaseWaveformPicture();
  EXPECT_EQ(w.mWaveformPictureClients, 0);
  EXPECT_EQ(w.GetWaveformPicture().width(), 0);
}

TEST(WaveformViewParams, TableTextsBarsAndWhatTheViewsShow) {
  Table table(kEventTableType);
  TArrayViewParams& t = table.params();
  EXPECT_EQ(t.FormatXValue(3.0f).ToStd(), "?");
  EXPECT_EQ(t.GetXLabelSpacing(), 32);
  EXPECT_EQ(t.GetXBarColor(), 0xFFA0A0A0u);
  table.GiveTable(100, 4);
  table.table.mXUnits.SetSampleRate(1000.0f);
  table.table.mXUnits.SetUnits(TParamUnitsParams::kMilliseconds);
  // The units are the table's own, not the record's: at 1000 Hz one column is one millisecond.
  EXPECT_EQ(t.FormatXValue(250.0f).ToStd(), "250.0 ms");
  EXPECT_EQ(t.GetXLabelSpacing(), 40);
  t.mXRange.mAuto = 0;
  EXPECT_EQ(t.GetXBarColor(), 0xFFC0C0C0u);
  t.SetDisplayStyle(TWaveformViewParams::k2D);
  // In a 2-D style the vertical bar stands for the rows, so its colour follows the row range's
  // auto switch. The value range is still automatic here.
  t.mRowRange.mAuto = 0;
  EXPECT_EQ(t.GetYBarColor(), 0xFFC0C0C0u);

  Waveform wave(kSamplerType);
  const std::pair<int32_t, int32_t> spacings[] = {{0, 28}, {1, 24}, {2, 48}, {3, 32}, {4, 12}, {8, 32}};
  for (auto [units, pixels] : spacings) {
    wave.params().mXUnits.SetSampleRate(48000.0f);
    wave.params().mXUnits.SetUnits(units);
    EXPECT_EQ(wave.params().GetXLabelSpacing(), pixels) << units;
  }

  // Select all takes what the views show: the common width, 100 when the panels differ.
  t.ChangeEditMode(2);
  t.SetDisplayStyle(TWaveformViewParams::kLine);
  // With the anchor at pixel 0 and one pixel per column, pixel x shows column 10 + x, so 50 pixels
  // select 10 to 60. A 1-D style shows one row, and the anchor 2.7 is cut down to row 2.
  t.mXRange.mAnchor = 10.0f;
  t.mXRange.mAnchorPixel = 0.0f;
  t.mXRange.mPixelsPerUnit = 1.0f;
  t.mRowRange.mAnchor = 2.7f;
  table.panel(1).SetRect(TRect(0, 0, 50, 20), false);
  table.panel(2).SetRect(TRect(8, 8, 58, 28), false);
  t.SelectAll();
  EXPECT_EQ(t.GetSelectionStart(), 10);
  EXPECT_EQ(t.GetSelectionLength(), 50);
  EXPECT_EQ(t.GetRowSelectionStart(), 2);
  EXPECT_EQ(t.GetRowSelectionLength(), 1);
  // The widths are now 50 and 32, so 100 pixels are assumed. They reach from 10 to 110, and the
  // table's 100 columns cut that to 90.
  table.panel(2).SetRect(TRect(8, 8, 40, 28), false);
  t.SelectAllX();
  EXPECT_EQ(t.GetSelectionLength(), 90);

  // Lookups: one table column per pixel column, or eight per column in 2D Waveform.
  t.SizeLookupTables(3, 2);
  // The lookups are filled from the current range values, so these are set before the fill. At 0.5
  // pixels per column, pixels 0, 1 and 2 show columns 0, 2 and 4.
  t.mXRange.mAnchor = 0.0f;
  t.mXRange.mPixelsPerUnit = 0.5f;
  t.mRowRange.mAnchor = 1.0f;
  t.mRowRange.mPixelsPerUnit = 1.0f;
  t.FillLookupTables();
  EXPECT_EQ(std::vector<int32_t>(t.GetColumnLookup().begin(), t.GetColumnLookup().begin() + 3), (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(t.GetRowLookup(), (std::vector<int32_t>{1, 2}));
  t.SetDisplayStyle(TWaveformViewParams::k2DWaveform);
  t.FillLookupTables();
  // Entry i stands for pixel i / 8. Entry 4 is pixel 0.5, hence column 1; entry 23 is pixel 2.875,
  // and 2.875 / 0.5 = 5.75 is cut down to 5.
  EXPECT_EQ(t.GetColumnLookup()[4], 1);   // pixel 0.5
  EXPECT_EQ(t.GetColumnLookup()[23], 5);  // pixel 2.875
  Table copy(kEventTableType);
  t.mTitleStyle = 0;
  // The copy takes over the 3 × 8 = 24 lookup entries and the selection, which stays 90 although
  // the target module has no table to limit it by. The title style is left out: the target keeps
  // its 2.
  copy.params().CopyArrayFrom(t);
  EXPECT_EQ(copy.params().GetColumnLookup().size(), 24u);
  EXPECT_EQ(copy.params().GetSelectionLength(), 90);
  EXPECT_EQ(copy.params().mTitleStyle, 2);
}

}  // namespace
