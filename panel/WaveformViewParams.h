// The view parameters of the waveform views (samplers, tapedecks) and of the table views: what
// is shown, the edit mode and display style, the horizontal units, two grids and two ranges,
// the selection, and the caches and pictures the views redraw from. The table record adds a row
// axis with its grid, draw settings, lookup tables and a colour ramp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "audiofiles/ParamUnits.h"
#include "panel/GridParams.h"
#include "panel/ViewParams.h"
#include "platform/Picture.h"

class TRealArray;

class TWaveformViewParams : public TCtrlViewParams {
 public:
  static constexpr int32_t kSlot = kViewParamsWaveform;
  // The display has at most this many pixel columns; a body is at most this high too.
  static constexpr int32_t kMaxColumns = 2048;
  static constexpr int32_t kMaxBodyHeight = 2048;
  enum EditMode : int32_t { kEditNone = 0, kEditDraw, kEditSelect, kEditAdd, kEditRotate, kEditScale, kEditControl };
  enum DisplayStyle : int32_t { kPixel = 0, kLine, kFillLine, k2D, k2DWaveform, kFill, kStyleCount };

  struct ColumnEntry {
    int32_t y0 = 0, y1 = 0, flag = 0;
  };
  struct ColumnCache {
    std::vector<ColumnEntry> entries;
    int32_t count = 0;
    int32_t height = 0;
    float lastRow = 0.0f;  // height - 1
  };
  struct GridCache {
    int32_t count = 0;
    std::vector<int32_t> positions, levels;
    int32_t dirty = 1;
    int32_t hasLines = 0;
    uint32_t lineColour = 0xFF606060u;
    uint32_t levelColour[4] = {0x30C0C0C0u, 0x70C0C0C0u, 0xA0C0C0C0u, 0xE0C0C0C0u};
  };

  explicit TWaveformViewParams(TSModul* owner);
  ~TWaveformViewParams() override;

  void Write(TInOut& stream) override;
  void Read(TInOut& stream, int32_t fileVersion) override;
  int32_t GetXLabelSpacing() override;

  virtual void CopyWaveformFrom(const TWaveformViewParams& other);
  // Modes from 7 on become Draw.
  virtual void ChangeEditMode(int32_t mode);
  virtual TGridParams& GetVerticalGrid() { return mYGrid; }
  virtual uint32_t GetXBarColor();
  virtual uint32_t GetYBarColor();
  virtual void ZoomToSelection();
  // A negative start shortens the selection; a negative length is 0.
  virtual void SetSelection(int32_t start, int32_t length);
  virtual void SetRowSelection(int32_t start, int32_t length);
  // Both panels' views redraw everything; grids and grid caches count as changed.
  virtual void RedrawViews();
  // Both panels' views redraw their display data.
  virtual void InvalidateViewBitmaps();
  virtual bool IsSelectionShown();
  virtual void CycleEditMode();
  virtual TStr FormatXValue(float value);
  virtual void ShowAllX();
  virtual void ShowAllY();
  virtual void ShowAll();
  // Sizes the column pictures, strips, caches and ranges for a body rectangle; the body is
  // limited to kMaxColumns × kMaxBodyHeight.
  virtual void SetDisplayRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // Styles from 6 on become Pixel; a change between 1-D and 2-D keeps the old style as the
  // previous one.
  void SetDisplayStyle(int32_t style);
  void SetReadPositionDisplay(int32_t value);
  void SetWritePositionDisplay(int32_t value);
  void SetHorizontalScrollBar(int32_t value);
  void SetVerticalScrollBar(int32_t value);
  void SetPositionLine(int32_t value);
  int32_t GetModeBoxSwitch() const { return mTitleStyle != 0 ? mModeBoxSwitch : 0; }
  int32_t GetSelectionDisplay() const { return mSelectionDisplay; }
  void SetChangeFlag(int32_t i, int32_t value);
  int32_t GetChangeFlag(int32_t i) const { return i >= 0 && i < 4 ? mChangeFlag[i] : 0; }
  static bool IsTwoDStyle(int32_t style) { return style == k2D || style == k2DWaveform; }
  bool HasTwoDStyle() const { return IsTwoDStyle(mDisplayStyle); }
  void SizeAxisPictures(int32_t width, int32_t height);
  void ReleaseWaveformPicture();
  int32_t GetSelectionStart() const { return mSelectionStart; }
  int32_t GetSelectionLength() const { return mSelectionLength; }
  int32_t GetRowSelectionStart() const { return mRowSelectionStart; }
  int32_t GetRowSelectionLength() const { return mRowSelectionLength; }
  int32_t GetEditMode() const { return mEditMode; }
  void SetEditMode(int32_t mode) { mEditMode = mode; }
  int32_t GetDisplayStyle() const { return mDisplayStyle; }
  int32_t GetPreviousDisplayStyle() const { return mPreviousDisplayStyle; }
  VM::WKA::Picture* GetColumnPicture(int32_t i) const { return i >= 0 && i < kMaxColumns ? mColumnPicture[i].get() : nullptr; }
  VM::WKA::Picture& GetStripPicture(int32_t i) { return mStrip[i]; }
  VM::WKA::Picture& GetWaveformPicture() { return mWaveformPicture; }

  int32_t mReadPositionDisplay = 1;
  int32_t mWritePositionDisplay = 1;
  int32_t mLoopDisplay = 1;
  int32_t mSelectionDisplay = 1;
  int32_t mSnapSelection = 1;
  TParamUnitsParams mXUnits;
  TGridParams mXGrid;
  TGridParams mYGrid;
  TAxisRangeParams mXRange;
  TAxisRangeParams mYRange;
  int32_t mHorizontalScrollBar = 1;
  int32_t mVerticalScrollBar = 0;
  int32_t mPositionLine = 0;
  int32_t mDisplayOption1 = 0;
  int32_t mModeBoxSwitch = 0;
  int32_t mGripMarks = 0;
  int32_t mTitleStyle = 2;
  int32_t mDisplayOption2 = 0;
  ColumnCache mColumnCache;
  GridCache mXGridCache;
  GridCache mYGridCache;
  uint32_t mManualBarColour = 0xFFC0C0C0u;
  uint32_t mAutoBarColour = 0xFFA0A0A0u;
  int32_t mStripSize[4] = {11, 11, 11, 11};
  int32_t mLayoutCounter = 0;
  std::vector<std::array<int32_t, 2>> mColumnPairs;
  int32_t mDrawModifier = 0;  // 0 none, 1 Ctrl, 2 Shift
  int32_t mWaveformPictureClients = 0;

 protected:
  // The selection limited as every record limits it.
  static void Normalise(int32_t& start, int32_t& length);
  // Every view of both panels, refreshed with the mask.
  void RefreshAllViews(uint32_t mask);

  int32_t mSelectionStart = 0, mSelectionLength = 0;
  int32_t mRowSelectionStart = 0, mRowSelectionLength = 0;
  int32_t mEditMode = kEditControl;
  int32_t mDisplayStyle = kLine;
  int32_t mPreviousDisplayStyle = k2DWaveform;
  int32_t mChangeFlag[4] = {1, 1, 1, 1};  // 0 X anchor, 1 X span, 3 display style
  std::unique_ptr<VM::WKA::Picture> mColumnPicture[kMaxColumns];
  VM::WKA::Picture mStrip[4];
  VM::WKA::Picture mWaveformPicture;
};

class TArrayViewParams : public TWaveformViewParams {
 public:
  static constexpr int32_t kSlot = kViewParamsTable;
  static constexpr int32_t kRampSize = 513;
  static constexpr int32_t kMaxSubColumns = 8;

  explicit TArrayViewParams(TSModul* owner);

  void Write(TInOut& stream) override;
  void Read(TInOut& stream, int32_t fileVersion) override;
  int32_t GetXLabelSpacing() override;
  TGridParams& GetVerticalGrid() override { return HasTwoDStyle() ? mRowGrid : mYGrid; }
  uint32_t GetXBarColor() override;
  uint32_t GetYBarColor() override;
  void ZoomToSelection() override;
  // Only in Select mode, limited to the table's columns (rows).
  void SetSelection(int32_t start, int32_t length) override;
  void SetRowSelection(int32_t start, int32_t length) override;
  bool IsSelectionShown() override;
  void CycleEditMode() override;
  // In the table's own units; "?" without a table.
  TStr FormatXValue(float value) override;
  void ShowAll() override;
  void SetDisplayRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;

  virtual void CopyArrayFrom(const TArrayViewParams& other);
  virtual void ShowAllRows();
  virtual void SelectAll();
  // What the views show of the columns (rows).
  virtual void SelectAllX();
  virtual void SelectAllY();

  void SizeLookupTables(int32_t columns, int32_t rows);
  void FillLookupTables();
  void ExtendSelection(int32_t n);
  void ExtendRowSelection(int32_t n);
  // The next (n > 0) or previous row, wrapping around the table.
  void StepRow(int32_t n);
  // The selections limited again to a changed table.
  void ReapplySelections();
  // The ramp between the instrument's two ramp colours and its end colour.
  void BuildColorRamp();

  const std::vector<int32_t>& GetColumnLookup() const { return mColumnLookup; }
  const std::vector<int32_t>& GetRowLookup() const { return mRowLookup; }
  uint32_t GetRampColour(int32_t i) const { return i >= 0 && i < kRampSize ? mRamp[i] : mRampEnd; }
  uint32_t GetRampEndColour() const { return mRampEnd; }

  int32_t mQuantizeDrawValues = 1;
  int32_t mTableSetting = 0;
  TAxisRangeParams mRowRange;
  TGridParams mRowGrid;
  float m2DDrawValue = 0.0f;
  int32_t mSubColumns = kMaxSubColumns;
  int32_t mReserved = 0;
  // The body height the views last laid out, and that height times the height factor.
  int32_t mBodyHeight = 0;
  float mHeightFactor = 1.0f;
  float mDerivedHeight = 0.0f;

 private:
  TRealArray* Table() const;
  int32_t TableColumns() const;
  int32_t TableRows() const;
  // The selection limited to a table axis of `count` entries.
  static void LimitToTable(int32_t& start, int32_t& length, int32_t count);
  // First and length of what `span` pixels of the range show.
  static void VisibleRange(const TAxisRangeParams& range, int32_t pixels, int32_t& first, int32_t& length);
  // The common width (height) of both panels' view data, 100 when they differ.
  int32_t ViewExtent(bool width) const;

  std::vector<int32_t> mColumnLookup, mRowLookup;
  int32_t mLookupColumns = 0, mLookupRows = 0;
  std::array<uint32_t, kRampSize> mRamp{};
  uint32_t mRampEnd = 0;
};

// Installs the table views' notices: a table's clients have their table record redraw its views
// and take the table's path as its title. InstallPanelData calls it at start-up.
void InstallTableViewNotice();
