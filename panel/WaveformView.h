// The waveform view: one-dimensional data (a sample, a recording, a table row) drawn as a trace
// over positions with a value axis, the base of the sampler, tapedeck and table views. What is
// visible follows the data or the user's zoom and scroll on two scroll bars; the trace is
// computed into the shared waveform picture of the module's view parameters only when something
// changed, and every paint blits that picture and draws the light decorations on top. All
// settings live in the module's TWaveformViewParams, shared by the views of both panels.
#pragma once

#include <array>
#include <cstdint>

#include "panel/Base2DView.h"
#include "panel/WaveformViewParams.h"

class IAudioBuf;

class WaveformView : public Base2DView {
 public:
  // Refresh masks of the marker columns and of the two scroll-bar drags.
  static constexpr uint32_t kMarkerArea = 0x200u, kXRangeDragged = 0x20u, kYRangeDragged = 0x40u;
  // Pressing this close to a range bar's end resizes the range instead of moving it.
  static constexpr int32_t kBarEndZone = 7;
  enum ColourIndex { kTrace, kFill, kLoop, kBackground, kSelection, kReadMarker, kWriteMarker, kBarBackground,
                     kBarLight, kBarDark, kColourTotal };

  explicit WaveformView(CtrlViewData* data);
  ~WaveformView() override;

  // The full refresh of layout and state; the panel's layout pass runs it.
  void UpdateLayout() override;
  void UpdateDisplay();
  // A refresh without flags is the data's change notice: the trace is computed again.
  void Refresh(uint32_t flags) override;
  void Draw(IDrawContext& dc, const TRect& clip) override;
  bool OnMouseDown(VM::WKA::MouseButtonEvent& e) override;
  bool OnMouseUp(VM::WKA::MouseButtonEvent& e) override;
  bool OnDoubleClick(VM::WKA::MouseButtonEvent& e) override;
  bool OnMouseDrag(VM::WKA::MouseMoveEvent& e) override;
  bool OnKey(void* data) override;
  bool OnFocusLost() override;
  // Show All (4038) and the read and write position lines (4065, 4066).
  bool HandleCommand(int32_t id, int32_t mode, int32_t* value) override;

  bool isVisible() const override;
  bool getCoveredRegion(VM::QB::Region& region) override;
  // The moved marker columns (0x200 alone) join the base's title, body and frame areas.
  uint32_t ExtraAreaFlags() const override { return kMarkerArea; }
  void AddExtraArea(VM::QB::Region& region, uint32_t) override { AddMarkerRegion(region); }
  void OnTimerTick() override;

  // The title line shows what the derived view shows (a sample's name); nothing here.
  virtual void ShowDefaultTitle() {}
  virtual void ShowRangesInTitle();
  virtual void ShowSelectionInTitle();

  virtual void AddMarkerRegion(VM::QB::Region& region);
  // ---- the body's handlers by edit mode
  virtual bool OnBodyMouseDown(const TPoint& p, uint32_t modifiers);
  virtual bool OnBodyMouseDrag(const TPoint& p, uint32_t modifiers);
  virtual bool OnBodyMouseUp(const TPoint& p, uint32_t modifiers);
  virtual bool OnBodyDoubleClick(const TPoint& p, uint32_t modifiers);
  virtual bool SelectMouseDown(const TPoint& p, uint32_t modifiers);
  virtual bool SelectMouseDrag(const TPoint& p, uint32_t modifiers);
  virtual bool SelectMouseUp(const TPoint& p, uint32_t modifiers);
  virtual bool DrawMouseDown(const TPoint&, uint32_t) { return false; }
  virtual bool DrawMouseDrag(const TPoint&, uint32_t) { return false; }
  virtual bool DrawMouseUp(const TPoint&, uint32_t) { return false; }
  virtual bool RotateMouseDown(const TPoint&) { return false; }
  virtual bool RotateMouseDrag(const TPoint&) { return false; }
  virtual bool RotateMouseUp(const TPoint&) { return false; }
  virtual bool AddMouseDown(const TPoint&) { return false; }
  virtual bool AddMouseDrag(const TPoint&) { return false; }
  virtual bool AddMouseUp(const TPoint&) { return false; }
  virtual bool ControlMouseDown(const TPoint&, uint32_t) { return false; }
  virtual bool ControlMouseDrag(const TPoint&, uint32_t) { return false; }
  virtual bool ControlMouseUp(const TPoint&, uint32_t) { return false; }
  virtual bool ScaleMouseDrag(const TPoint&) { return false; }
  virtual bool ScaleMouseUp(const TPoint&) { return false; }
  virtual bool OnTitleDoubleClick(const TPoint&, uint32_t) { return false; }
  // ---- the scroll bars
  virtual bool OnXAxisMouseDown(const TPoint& p, uint32_t modifiers);
  virtual bool OnXAxisMouseDrag(const TPoint& p);
  virtual bool OnXAxisDoubleClick(const TPoint& p, uint32_t modifiers);
  virtual bool OnYAxisMouseDown(const TPoint& p, uint32_t modifiers);
  virtual bool OnYAxisMouseDrag(const TPoint& p);
  virtual bool OnYAxisDoubleClick(const TPoint& p, uint32_t modifiers);
  // Moves (drag state 1) or resizes (state 2) the stored range by a fraction of the bar.
  virtual void DragXRange(float fraction);
  virtual void DragYRange(float fraction);
  virtual void CalcXBar();
  virtual void CalcYBar();
  // ---- positions and drawing
  virtual void DrawPositionMarkers(IDrawContext& dc, const TRect& clip);
  virtual bool UpdatePositionMarkers();
  virtual void CommitPositionMarkers();
  virtual void DrawColumns(int32_t first, int32_t last);
  virtual void RedrawPicture();
  // ---- the data
  virtual IAudioBuf* GetAudioBuffer() { return nullptr; }
  // Fills the column cache from the data: at most 8 reads per body column.
  virtual void ComputeColumns();
  virtual bool HasData() = 0;
  virtual bool PollDataChanged() { return false; }
  // The data index under a view point, 0 .. length - 1.
  virtual int32_t ScreenToIndex(const TPoint& p);
  virtual int32_t GetLength() = 0;
  virtual float GetSampleRate() = 0;
  virtual float GetZeroValue() { return 0.0f; }
  virtual float GetMaxValue() { return 1.0f; }
  virtual float GetMinValue() { return -1.0f; }
  // Bounds, anchors, spans, loop and selection columns; whether anything changed.
  virtual bool UpdateRanges();
  // The module's read position in frames (-1 without one), its write position while it
  // records (-1 otherwise), its loop's start and end (-1e6 both without a loop).
  virtual float GetReadPosition() { return -1.0f; }
  virtual float GetWritePosition() { return -1.0f; }
  virtual void GetLoopRange(float& start, float& end) { start = end = -1.0e6f; }
  // The value in a unit: 0 "%.6g", 1 note name, 2 percent of the value span, 3 rounded, 4
  // truncated, 5 milliseconds, 6 seconds, 7 empty, other "?".
  virtual TStr FormatValue(float value, int32_t unit);
  virtual bool ComputeXGrid();
  virtual bool ComputeYGrid();

  // The range setters; each answers whether the value changed.
  bool SetXAnchor(float v);
  bool SetXSpan(float v);
  bool SetYAnchor(float v);
  bool SetYSpan(float v);
  void FitX();
  void FitY();
  float ValueSpan() { return GetMaxValue() - GetMinValue(); }
  // The position at body x (from the body's left edge).
  double ScreenToPosition(double x) const;
  // The value at height d above the bottom row, within the value bounds.
  float ScreenYToValue(double d);

  TWaveformViewParams* GetParams() const { return mpParams; }
  const TRect& GetHScrollRect() const { return mHScrollRect; }
  const TRect& GetVScrollRect() const { return mVScrollRect; }
  const TRect& GetPositionLineRect() const { return mPositionLineRect; }
  const TRect& GetModeBoxRect() const { return mModeBoxRect; }
  int32_t GetHBarEnd(int32_t i) const { return mHBarEnds[i]; }
  int32_t GetVBarEnd(int32_t i) const { return mVBarEnds[i]; }
  int32_t GetMarkerColumn(int32_t i) const { return mMarkerColumns[i]; }
  int32_t GetSelectionColumn(int32_t i) const { return mSelectionColumns[i]; }
  int32_t GetLoopColumn(int32_t i) const { return mLoopColumns[i]; }
  int32_t GetLabelLevel() const { return mLabelLevel; }
  bool IsPictureDirty() const { return mPictureDirty; }
  uint32_t GetViewColour(int32_t i) const { return mColour[i]; }

 protected:
  bool BodyHidden() const { return (ViewFlags() & kViewControlHidden) != 0; }
  bool TitleHidden() const { return (ViewFlags() & kViewValueBoxHidden) != 0; }
  bool SmallStyle() const { return (ViewFlags() & 6u) == 4u; }
  // A point (view coordinates) as body x.
  int32_t BodyX(const TPoint& p) const { return p.mX - mBodyRect.mLeft; }
  // Body column of a position on the X range (truncated, kept inside the int32 range).
  int32_t ColumnOf(double position) const;
  // Body row of a value (the row of the height, 0 at the top).
  int32_t RowOf(float value) const;

  // The layout steps.
  void UpdateLook();
  void LayoutTitle();
  void CalcLayout();
  void PlaceLabelAndFrame();
  void SetColours();

  void DrawTitle(IDrawContext& dc, const TRect& clip);
  void DrawModeBox(IDrawContext& dc);
  void DrawPositionLine(IDrawContext& dc);
  void DrawXAxis(IDrawContext& dc);
  void DrawYAxis(IDrawContext& dc);
  void DrawBarTrack(VM::WKA::Picture& pic) const;
  void RenderXAxisPicture();
  void RenderYAxisPicture();
  void DrawFrames(IDrawContext& dc, const TRect& clip, int32_t style);
  // Neighbouring columns are made to touch, so that the trace has no gaps.
  void JoinColumns(int32_t extra);

  CtrlViewData* mpData;              // not owned
  TWaveformViewParams* mpParams;     // shared record, counted by the view data
  bool mHasModeBox = false;
  std::array<int32_t, 2> mMarkerColumns{-1, -1}, mDrawnMarkerColumns{-1, -1};
  std::array<int32_t, 2> mLoopColumns{-1, -1}, mSelectionColumns{-1, -1};
  int32_t mLastColumn = -1, mLastRow = -1;
  std::array<uint32_t, kColourTotal> mColour{};
  TPoint mPressPoint{-1000, -1000};
  TPoint mLastPoint;
  int32_t mSelectionAnchor = 0;
  TRect mHScrollRect, mVScrollRect, mPositionLineRect, mModeBoxRect;
  std::array<int32_t, 2> mHBarEnds{0, 0}, mVBarEnds{0, 0};
  int32_t mHBarWidth = 0, mHBarOffset = 0, mVBarHeight = 0, mVBarOffset = 0;
  int32_t mHDragState = 0, mVDragState = 0;
  float mHResizeEnd = 1.0f, mVResizeEnd = 1.0f;
  int32_t mLabelLevel = 5;
  bool mPictureDirty = false;
};

// The settings the sampler and tapedeck views start with, whatever the stored record said: both
// ranges follow the data, no write position line, the Line style, the edit mode, milliseconds.
void StartWaveformViewSettings(TWaveformViewParams* params, int32_t editMode);
