// The table view: the panel view of the Audio Table and Event Table modules, a waveform view
// whose data is the module's table. The 1-D styles draw the current row as a trace over the
// columns; the 2-D styles draw the whole table, columns across and rows down, as coloured cells
// or as one waveform band per row. The mouse draws, selects, and shifts (Shift), adds to (Ctrl)
// or scales (Shift+Ctrl) a selected block; copy, cut, paste and trim go through the ensemble's
// clipboard, and every edit first takes the one undo copy of the tables.
#pragma once

#include <cstdint>
#include <vector>

#include "panel/WaveformView.h"

class TArrayModParams;
class TArrayViewParams;
class TRealArray;

class ArrayView : public WaveformView {
 public:
  // A position marker in body pixels: the drawn and the new place; -1 for none.
  struct Marker {
    int32_t lastX = -1, lastY = -1, x = -1, y = -1;
  };

  explicit ArrayView(CtrlViewData* data);
  ~ArrayView() override;

  // ---- the table's own operations (each returns 1, doing nothing without a table)
  virtual int32_t DrawPress1D(const TPoint& p, uint32_t modifiers);
  virtual int32_t DrawPress2D(const TPoint& p, uint32_t modifiers);
  virtual int32_t DrawDrag1D(const TPoint& p, uint32_t modifiers);
  virtual int32_t DrawDrag2D(const TPoint& p, uint32_t modifiers);
  virtual int32_t DrawRelease1D(const TPoint& p, uint32_t modifiers);
  virtual int32_t DrawRelease2D(const TPoint& p, uint32_t modifiers);
  virtual int32_t SelectAllOnDoubleClick();
  virtual int32_t ScalePress(const TPoint& p);
  // The module's read and write positions for a voice (-1: the instrument's newest), in cells.
  virtual int32_t GetMarkerPositions(float& readX, float& readY, float& writeX, float& writeY, int32_t voice) = 0;
  // The row range fitted to the table; whether anything changed.
  virtual int32_t FitRows();

  bool OnKey(void* data) override;
  bool HandleCommand(int32_t id, int32_t mode, int32_t* value) override;
  void ShowDefaultTitle() override;
  void ShowRangesInTitle() override;
  void ShowSelectionInTitle() override;
  // "Pos = [column, row], Value = value".
  void ShowPositionStatus(float column, float row, float value);
  // The clipboard edits of the selection rectangle.
  bool Copy();
  bool Cut();
  bool Paste();
  bool Trim();

  void UpdateLayout() override;
  void OnTimerTick() override;
  void AddMarkerRegion(VM::QB::Region& region) override;
  bool OnBodyDoubleClick(const TPoint& p, uint32_t modifiers) override;
  bool SelectMouseDown(const TPoint& p, uint32_t modifiers) override;
  bool SelectMouseDrag(const TPoint& p, uint32_t modifiers) override;
  bool SelectMouseUp(const TPoint& p, uint32_t modifiers) override;
  bool DrawMouseDown(const TPoint& p, uint32_t modifiers) override;
  bool DrawMouseDrag(const TPoint& p, uint32_t modifiers) override;
  bool DrawMouseUp(const TPoint& p, uint32_t modifiers) override;
  bool RotateMouseDown(const TPoint& p) override;
  bool RotateMouseDrag(const TPoint& p) override;
  bool RotateMouseUp(const TPoint& p) override;
  bool AddMouseDown(const TPoint& p) override;
  bool AddMouseDrag(const TPoint& p) override;
  bool AddMouseUp(const TPoint& p) override;
  bool ControlMouseDown(const TPoint&, uint32_t) override { return true; }
  bool ControlMouseDrag(const TPoint&, uint32_t) override { return true; }
  bool ControlMouseUp(const TPoint&, uint32_t) override { return true; }
  bool ScaleMouseDrag(const TPoint& p) override;
  bool ScaleMouseUp(const TPoint& p) override;
  bool OnYAxisDoubleClick(const TPoint& p, uint32_t modifiers) override;
  void DragYRange(float fraction) override;
  void CalcYBar() override;
  void DrawPositionMarkers(IDrawContext& dc, const TRect& clip) override;
  bool UpdatePositionMarkers() override;
  void CommitPositionMarkers() override;
  void RedrawPicture() override;
  void ComputeColumns() override;
  bool HasData() override;
  int32_t GetLength() override;
  float GetSampleRate() override;
  float GetZeroValue() override;
  float GetMaxValue() override;
  float GetMinValue() override;
  bool UpdateRanges() override;
  bool ComputeYGrid() override;
  // The table's value-unit code (the unit of FormatValue).
  int32_t GetValueUnit();

  bool SetRowAnchor(float v);
  bool SetRowSpan(float v);
  TArrayViewParams* GetArrayParams() const { return mpArrayParams; }
  TRealArray* GetTable() const;
  const std::vector<Marker>& GetReadMarkers() const { return mReadMarkers; }
  const std::vector<Marker>& GetWriteMarkers() const { return mWriteMarkers; }
  // The marker's rectangle in body pixels; false when it lies wholly outside the picture.
  bool GetMarkerRect(int32_t x, int32_t y, TRect& out) const;

 protected:
  TArrayModParams* ModParams() const;
  bool Clamped() const;
  // Whether the module's index mode steps columns (rows): positions truncated to whole cells.
  bool SteppedColumns() const;
  bool SteppedRows() const;
  bool TwoD() const;
  int32_t Rows() const;
  int32_t Columns() const;
  // Body coordinates of a view point.
  double ColumnCoord(const TPoint& p) const;
  double RowCoord(const TPoint& p) const;
  float ValueAtHeight(const TPoint& p);
  void StoreCell(int32_t column, int32_t row, float value);
  // The 1-D column of a pointer: nearest or floor by the index mode, clamped by the clamp flag.
  int32_t Column1D(const TPoint& p) const;
  void Floor2D(const TPoint& p, int32_t& column, int32_t& row) const;
  int32_t SelectionRow(const TPoint& p) const;
  void StoreUndo();
  void ResizeMarkerLists(int32_t count);
  void Redraw2D();
  void Redraw2DWaveform();
  void DrawSelection2D();
  void DrawGrids2D();
  TStr FormatColumn(float column);
  TStr FormatRow(float row);
  void SetStyle(int32_t style);

  TArrayViewParams* mpArrayParams = nullptr;  // the module's record, counted by the view data
  std::vector<Marker> mReadMarkers, mWriteMarkers;
  int32_t mMarkerCount = 0;
  int32_t mDrawAnchorColumn = 0, mDrawAnchorRow = 0;
  float mDrawAnchorValue = 0.0f;
  float mCurrentDrawRow = 0.0f;
  float mAddAmount = 0.0f, mAppliedAddAmount = 0.0f;
  int32_t mRotationX = 0, mRotationY = 0;
  int32_t mBusy = 0;

  // The copy of the selection a Scale drag restores from at each step; shared by all views.
  static TRealArray* sScaleSource;
};

// The views of the two table modules: the same view, each of its own type.
class AudioArrayViewData;
class EventArrayViewData;

class AudioArrayView : public ArrayView {
 public:
  explicit AudioArrayView(AudioArrayViewData* data);
  int32_t GetMarkerPositions(float& readX, float& readY, float& writeX, float& writeY, int32_t voice) override;
};

class EventArrayView : public ArrayView {
 public:
  explicit EventArrayView(EventArrayViewData* data);
  int32_t GetMarkerPositions(float& readX, float& readY, float& writeX, float& writeY, int32_t voice) override;
};

// The read and write positions of a table module for a voice, in table cells: the module's
// inputs 0 to 3 from its table's units, mapped into the table by its index mode and clamp flag.
// Voice -1 is the instrument's newest voice. False without a table.
bool TableMarkerPositions(TSModul* module, int32_t voice, float& readX, float& readY, float& writeX, float& writeY);

// Opens the modal dialog "Processing Table Data" for the table module; it ends with Close.
void RunTableProcessingDialog(TSModul* module);
