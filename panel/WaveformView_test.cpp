// The waveform view over a tapedeck's recording: ranges that follow the data, the scroll bars'
// drags and zones, texts, the column cache, rendered traces, refresh regions, selections with
// snapping, position markers, and the clipboard edits of the recording.
#include "panel/WaveformView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audiofiles/AudioBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/ModuleBuffers.h"
#include "audiofiles/RecordBuffer.h"
#include "panel/PanelTestSupport.h"
#include "panel/ParamsViewData.h"
#include "panel/SamplerView.h"
#include "panel/TapedeckView.h"
#include "pxg/Form.h"
#include "qb/Region.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "wka/KeyCodes.h"

namespace {

// The identifying value of frame i of the test tapes.
float FrameValue(int32_t i) { return static_cast<float>(i + 1) / 32768.0f; }
// The value a 16-bit tape gives back for v.
float Stored(float v) {
  TAudioBuf one(0, 1, 16, 1, 1000, 1, 0);
  one.SetSample(0, v, 0);
  return one.GetSample(0, 0);
}

// A tapedeck view whose module positions the test sets and whose refreshes it records.
class TestDeckView : public TapedeckView {
 public:
  using TapedeckView::TapedeckView;
  float GetReadPosition() override { return readPosition; }
  float GetWritePosition() override { return writePosition; }
  void Refresh(uint32_t flags) override {
    refreshes.push_back(flags);
    TapedeckView::Refresh(flags);
  }
  void SetColours(uint32_t trace, uint32_t fill, uint32_t background) {
    mColour[kTrace] = trace;
    mColour[kFill] = fill;
    mColour[kBackground] = background;
  }
  using WaveformView::ColumnOf;
  float readPosition = -1.0f, writePosition = -1.0f;
  std::vector<uint32_t> refreshes;
};

// A tape deck (not in any instrument) with a tape of `frames` frames at `rate`, every one
// recorded, and one view of `width` × `height` on panel A.
class Deck {
 public:
  Deck(int32_t channels, int32_t frames, int32_t width = 500, int32_t height = 101, int32_t rate = 1000) {
    InstallModuleBuffers();
    module.mType = channels == 1 ? 440 : 441;
    data = new CtrlData<TapedeckViewData>(&module);
    module.mpCtrlData = data;
    module.mpRecordBuffer = new TRecordBuffer(&module, channels);
    IAudioBuf* tape = module.mpRecordBuffer->GetAudioBuf();
    tape->SetFormat(0, 1, 16, channels, rate, frames, 16);
    for (int32_t i = 0; i < frames; ++i)
      for (int32_t c = 0; c < channels; ++c) tape->SetSample(i, c == 0 ? FrameValue(i) : -FrameValue(i), c);
    module.mpRecordBuffer->SetRecordedFrames(frames);
    data->GetViewData(1)->SetSize(width, height);
    MakeView();
  }
  // The view of panel A, on the form and in the panel.
  void MakeView() {
    view = new TestDeckView(data->GetViewData(1));
    data->GetViewData(1)->AttachView(view);
    view->VM::PXG::Control::attach(&form);
    panel.AddControl(view, false);
    view->UpdateLayout();
  }
  ~Deck() {
    view->VM::PXG::Control::detach();
    data->DestroyAllViews();
  }
  TWaveformViewParams& params() { return *view->GetParams(); }
  IRecordBuffer& tape() { return *module.mpRecordBuffer; }
  float Frame(int32_t i, int32_t c = 0) { return tape().GetAudioBuf()->GetSample(i, c); }
  // A point in the body at body column x.
  TPoint Body(int32_t x) const { return TPoint(view->GetBodyRect().mLeft + x, view->GetBodyRect().mTop + 5); }

  TEnsemble ensemble{nullptr};
  TSModul module{&ensemble, nullptr, 0};
  CtrlData<TapedeckViewData>* data;
  TestDeckView* view;
  VM::PXG::Form form;
  panel_test::TestPanel panel;
};

class WaveformViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(VM::QB::InitRegions()); }
};

TEST_F(WaveformViewTest, AutoRangesShowTheWholeRecordingAndTheBarCoversTheWholeStrip) {
  Deck deck(1, 1000);
  const TAxisRangeParams& x = deck.params().mXRange;
  EXPECT_EQ(deck.view->GetBodyRect().Width(), 500);
  EXPECT_FLOAT_EQ(x.mAnchor, 500.0f);
  EXPECT_FLOAT_EQ(x.mSpan, 1000.0f);
  EXPECT_FLOAT_EQ(x.mPixelsPerUnit, 0.5f);
  deck.view->CalcXBar();
  EXPECT_EQ(deck.view->GetHBarEnd(0), 0);
  EXPECT_EQ(deck.view->GetHBarEnd(1), deck.view->GetHScrollRect().Width());
  // The tapedeck starts in Select mode with time in milliseconds and no write position line.
  EXPECT_EQ(deck.params().GetEditMode(), TWaveformViewParams::kEditSelect);
  EXPECT_EQ(deck.params().mXUnits.GetUnits(), TParamUnitsParams::kMilliseconds);
  EXPECT_EQ(deck.params().mWritePositionDisplay, 0);
}

TEST_F(WaveformViewTest, AnEmptyBodyComputesNothingAndDoesNotDivideByZero) {
  Deck deck(1, 1000, 0, 0);
  EXPECT_TRUE(deck.view->GetBodyRect().IsEmpty());
  deck.view->readPosition = 10.0f;
  EXPECT_FALSE(deck.view->UpdateRanges());
  EXPECT_FALSE(deck.view->UpdatePositionMarkers());
  deck.view->OnTimerTick();
  EXPECT_EQ(deck.view->GetMarkerColumn(0), -1);
  EXPECT_FALSE(deck.view->GetFrameRect().IsEmpty());
}

TEST_F(WaveformViewTest, DraggingTheHorizontalBarMovesAndResizesTheStoredRange) {
  struct Case {
    const char* name;
    int32_t state;
    float end, fraction;
    int32_t keepInside;
    float anchor, span;
  };
  const Case cases[] = {
      {"move right a tenth", 1, 1.0f, 0.1f, 0, 600.0f, 1000.0f},
      // The right end moves, the left end stays at 0.
      {"right end left", 2, 1.0f, -0.2f, 0, 400.0f, 800.0f},
      {"left end right", 2, -1.0f, 0.1f, 0, 550.0f, 900.0f},
      // Never below one position.
      {"right end past the left", 2, 1.0f, -2.0f, 0, 0.5f, 1.0f},
      // With keep inside the range stops where its right end meets the length.
      {"move beyond the end kept inside", 1, 1.0f, 0.5f, 1, 500.0f, 1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deck deck(1, 1000);
    TAxisRangeParams& x = deck.params().mXRange;
    x.mKeepInside = c.keepInside;
    // A press sets the drag state and the end.
    const TRect bar = deck.view->GetHScrollRect();
    const int32_t at = c.state == 1 ? 250 : c.end > 0.0f ? 497 : 2;
    deck.view->OnXAxisMouseDown(TPoint(bar.mLeft + at, bar.mTop + 2), 0);
    deck.view->DragXRange(c.fraction);
    EXPECT_EQ(x.mAuto, 0);
    EXPECT_FLOAT_EQ(x.mStoredAnchor, c.anchor);
    EXPECT_FLOAT_EQ(x.mStoredSpan, c.span);
    // The next tick shows the stored range.
    deck.view->OnTimerTick();
    EXPECT_FLOAT_EQ(x.mSpan, c.span);
  }
}

TEST_F(WaveformViewTest, ADoubleClickOnTheBarFollowsTheDataAgain) {
  Deck deck(1, 1000);
  const TRect bar = deck.view->GetHScrollRect();
  deck.view->OnXAxisMouseDown(TPoint(bar.mLeft + 250, bar.mTop + 2), 0);
  deck.view->DragXRange(0.1f);
  deck.view->OnTimerTick();
  EXPECT_FLOAT_EQ(deck.params().mXRange.mAnchor, 600.0f);
  deck.view->OnXAxisDoubleClick(TPoint(bar.mLeft + 250, bar.mTop + 2), 0);
  deck.view->OnTimerTick();
  EXPECT_FLOAT_EQ(deck.params().mXRange.mAnchor, 500.0f);
  EXPECT_FLOAT_EQ(deck.params().mXRange.mSpan, 1000.0f);
}

TEST_F(WaveformViewTest, BarPressZonesResizeFromTheRightEndFirst) {
  Deck deck(1, 1000);
  TAxisRangeParams& x = deck.params().mXRange;
  x.mAuto = 0;
  x.mStoredAnchor = 500.0f;
  // 20 positions are 10 bar pixels: both 7-pixel zones overlap.
  x.mStoredSpan = 20.0f;
  deck.view->OnTimerTick();
  deck.view->CalcXBar();
  const int32_t left = deck.view->GetHBarEnd(0), right = deck.view->GetHBarEnd(1);
  ASSERT_EQ(right - left, 10);
  const TRect bar = deck.view->GetHScrollRect();
  // In the overlap the right end wins.
  deck.view->OnXAxisMouseDown(TPoint(bar.mLeft + left + 4, bar.mTop + 2), 0);
  deck.view->DragXRange(0.01f);
  EXPECT_FLOAT_EQ(x.mStoredSpan, 30.0f);
  EXPECT_FLOAT_EQ(x.mStoredAnchor - 0.5f * x.mStoredSpan, 490.0f);  // the left end stays
  // Left of the bar: a move.
  deck.view->OnTimerTick();
  deck.view->OnXAxisMouseDown(TPoint(bar.mLeft + 10, bar.mTop + 2), 0);
  deck.view->DragXRange(0.01f);
  EXPECT_FLOAT_EQ(x.mStoredSpan, 30.0f);
  EXPECT_FLOAT_EQ(x.mStoredAnchor, 515.0f);
}

TEST_F(WaveformViewTest, FormatValueTable) {
  Deck deck(1, 1000);
  struct Case {
    float value;
    int32_t unit;
    const char* text;
  };
  const Case cases[] = {
      {60.0f, 1, "C3"},     {-2.0f, 1, "B-3"},     {0.25f, 2, "12.5 %"}, {2.5f, 3, "3"},  {2.9f, 4, "2"},
      {500.0f, 5, "500 ms"}, {1000.0f, 6, "1 s"}, {7.0f, 7, ""},        {1.0f, 9, "?"}, {0.125f, 0, "0.125"},
  };
  for (const Case& c : cases) EXPECT_EQ(deck.view->FormatValue(c.value, c.unit).ToStd(), c.text) << c.unit;
  deck.tape().GetAudioBuf()->SetSampleRate(44100);
  EXPECT_EQ(deck.view->FormatValue(44100.0f, 6).ToStd(), "1 s");
}

TEST_F(WaveformViewTest, TheTitleAfterADragShowsBothRangesTheHigherValueFirst) {
  Deck deck(1, 1000);
  const TRect bar = deck.view->GetHScrollRect();
  deck.view->OnXAxisMouseDown(TPoint(bar.mLeft + 250, bar.mTop + 2), 0);
  VM::WKA::MouseMoveEvent drag{bar.mLeft + 300, bar.mTop + 2, 0};
  deck.view->OnXAxisMouseDrag(TPoint(drag.x, drag.y));
  EXPECT_EQ(deck.params().GetTitle().ToStd(), "View Range = [100.0 ms - 1100.0 ms] Value Range = [1 - -1]");
}

TEST_F(WaveformViewTest, EightOfTenSamplesAreReadPerColumnAndOneWhenZoomedIn) {
  // 1000 frames in 100 columns: column 0 reads frames 0, 1, 2, 3, 5, 6, 7 and 8.
  for (const auto& [spike, seen] : {std::pair{8, true}, std::pair{9, false}}) {
    Deck deck(1, 1000, 100, 101);
    deck.tape().GetAudioBuf()->Clear();
    deck.tape().GetAudioBuf()->SetSample(spike, 0.5f, 0);
    deck.view->ComputeColumns();
    EXPECT_EQ(deck.params().mColumnCache.entries[0].y1, seen ? 75 : 50) << spike;
  }
  // 25 frames in 100 columns: a frame spans four columns; neighbours join the step.
  Deck deck(1, 25, 100, 101);
  deck.tape().GetAudioBuf()->Clear();
  deck.tape().GetAudioBuf()->SetSample(2, 0.5f, 0);
  deck.view->ComputeColumns();
  const std::vector<int32_t> y0{50, 50, 50, 75, 75, 75, 50, 50}, y1{50, 50, 75, 75, 75, 75, 75, 50};
  for (int32_t c = 6; c <= 13; ++c) {
    const auto& e = deck.params().mColumnCache.entries[static_cast<size_t>(c)];
    EXPECT_EQ(e.y0, y0[static_cast<size_t>(c - 6)]) << c;
    EXPECT_EQ(e.y1, y1[static_cast<size_t>(c - 6)]) << c;
    EXPECT_EQ(e.flag, 0) << c;
  }
}

TEST_F(WaveformViewTest, RenderedTracesPerStyle) {
  constexpr uint32_t T = 0xFF0000FFu, F = 0xFF00FF00u, B = 0xFF101010u;
  struct Pixel {
    int32_t x, y;
    uint32_t colour;
  };
  struct Case {
    const char* name;
    int32_t style;
    std::vector<Pixel> pixels;
  };
  // Columns: 0, 0.3, then three above the visible range, 0, three below it, 0. Zero is row 5.
  const Case cases[] = {
      // Column 1 is joined down to column 0's zero: rows 2 to 5.
      {"line", TWaveformViewParams::kLine, {{1, 2, T}, {1, 5, T}, {1, 6, B}, {2, 0, T}, {3, 0, B}, {3, 5, B}, {7, 10, B}, {7, 5, B}}},
      {"pixel", TWaveformViewParams::kPixel, {{1, 2, T}, {1, 6, B}, {3, 1, B}}},
      {"fill", TWaveformViewParams::kFill, {{1, 2, F}, {1, 5, F}, {1, 6, B}, {3, 0, F}, {3, 5, F}, {3, 6, B}, {7, 5, F}, {7, 10, F}, {7, 4, B}}},
      // Column 2 joins the top: filled from the trace to zero, the trace over it.
      {"fill and line", TWaveformViewParams::kFillLine, {{1, 4, T}, {2, 1, T}, {2, 4, F}, {3, 0, F}, {3, 6, B}, {7, 10, F}}},
  };
  const float samples[10] = {0.0f, 0.3f, 0.8f, 0.8f, 0.8f, 0.0f, -0.8f, -0.8f, -0.8f, 0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deck deck(1, 10, 10, 11);
    for (int32_t i = 0; i < 10; ++i) deck.tape().GetAudioBuf()->SetSample(i, samples[i], 0);
    TAxisRangeParams& y = deck.params().mYRange;
    y.mAuto = 0;
    y.mStoredAnchor = 0.0f;
    y.mStoredSpan = 1.0f;
    deck.params().SetDisplayStyle(c.style);
    deck.view->UpdateRanges();
    deck.view->ComputeColumns();
    EXPECT_EQ(deck.params().mColumnCache.entries[3].flag, 1);
    EXPECT_EQ(deck.params().mColumnCache.entries[7].flag, -1);
    deck.view->SetColours(T, F, B);
    deck.view->RedrawPicture();
    const VM::WKA::Picture& picture = deck.params().GetWaveformPicture();
    for (const Pixel& p : c.pixels) EXPECT_EQ(picture.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

TEST_F(WaveformViewTest, OnlyTheVisiblePartOfASelectionIsHighlighted) {
  constexpr uint32_t B = 0xFF101010u;
  struct Case {
    const char* name;
    int32_t start, length;
    bool first, beyond;  // column 0 and column 60 highlighted
  };
  // Positions 450 to 550 are visible, one per column.
  const Case cases[] = {{"left of the view", 100, 200, false, false}, {"reaching in", 400, 100, true, false},
                        {"across", 440, 200, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deck deck(1, 1000, 100, 11);
    TAxisRangeParams& x = deck.params().mXRange;
    x.mAuto = 0;
    x.mStoredAnchor = 500.0f;
    x.mStoredSpan = 100.0f;
    deck.params().SetSelection(c.start, c.length);
    deck.view->UpdateRanges();
    deck.view->SetColours(0xFF0000FFu, 0xFF00FF00u, B);
    deck.view->RedrawPicture();
    const VM::WKA::Picture& picture = deck.params().GetWaveformPicture();
    EXPECT_EQ(picture.pixel(0, 1) != B, c.first);
    EXPECT_EQ(picture.pixel(60, 1) != B, c.beyond);
  }
}

TEST_F(WaveformViewTest, UpdateRegionByMask) {
  Deck deck(1, 1000);
  TestDeckView& v = *deck.view;
  auto box = [](const TRect& r) { return VM::QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mBottom}; };
  struct Case {
    uint32_t mask;
    bool any;
    VM::QB::RegionRect expected;
  };
  const Case cases[] = {
      {0x2u, true, box(v.GetTitleRect())},   {0x4u, true, box(v.GetBodyRect())}, {0x14u, true, box(v.GetFrameRect())},
      {0x10u, true, box(v.GetFrameRect())},  {0x20u, false, {}},                  {0x40u, false, {}},
      {0x200u, false, {}},  // no marker moved
  };
  for (const Case& c : cases) {
    VM::QB::Region region;
    EXPECT_EQ(v.getUpdateRegion(region, c.mask), c.any) << std::hex << c.mask;
    if (c.any) {
      EXPECT_EQ(region.box(), c.expected) << std::hex << c.mask;
    }
  }
}

TEST_F(WaveformViewTest, AMovedMarkerRepaintsTwoOnePixelColumnsAndAQuietTickNothing) {
  Deck deck(1, 1000);
  TestDeckView& v = *deck.view;
  v.readPosition = 20.0f;  // column 10
  v.OnTimerTick();
  v.CommitPositionMarkers();
  v.OnTimerTick();
  v.refreshes.clear();
  v.OnTimerTick();
  EXPECT_TRUE(v.refreshes.empty());
  v.readPosition = 40.0f;  // column 20
  v.OnTimerTick();
  ASSERT_EQ(v.refreshes, std::vector<uint32_t>{WaveformView::kMarkerArea});
  VM::QB::Region region;
  ASSERT_TRUE(v.getUpdateRegion(region, WaveformView::kMarkerArea));
  const TRect body = v.GetBodyRect();
  std::vector<VM::QB::RegionRect> rects = region.rects();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (VM::QB::RegionRect{body.mLeft + 10, body.mTop, body.mLeft + 11, body.mBottom}));
  EXPECT_EQ(rects[1], (VM::QB::RegionRect{body.mLeft + 20, body.mTop, body.mLeft + 21, body.mBottom}));
  // The parameters-changed flag alone redraws the body.
  v.CommitPositionMarkers();
  v.refreshes.clear();
  deck.module.mParamsChanged = 1;
  v.OnTimerTick();
  EXPECT_EQ(v.refreshes, std::vector<uint32_t>{WaveformView::kBodyArea});
  EXPECT_EQ(deck.module.mParamsChanged, 0);
}

TEST_F(WaveformViewTest, RecordingIsFollowedByTheTraceAndTheWriteMarker) {
  Deck deck(1, 1000);
  deck.tape().SetRecordedFrames(0);
  deck.params().SetWritePositionDisplay(1);
  deck.tape().GetAudioBuf()->Clear();
  TestDeckView& v = *deck.view;
  v.OnTimerTick();
  EXPECT_EQ(v.GetLength(), 0);
  // The deck records 400 frames of 0.5.
  for (int32_t i = 0; i < 400; ++i) deck.tape().GetAudioBuf()->SetSample(i, 0.5f, 0);
  v.writePosition = 400.0f;
  v.OnTimerTick();
  EXPECT_EQ(v.GetLength(), 400);
  EXPECT_EQ(v.GetMarkerColumn(1), v.ColumnOf(400.0));
  EXPECT_EQ(deck.params().mColumnCache.entries[100].y1, 75);
  v.writePosition = 500.0f;
  v.OnTimerTick();
  EXPECT_EQ(v.GetMarkerColumn(1), v.ColumnOf(500.0));
}

TEST_F(WaveformViewTest, SelectionSnapsToTheGrid) {
  Deck deck(1, 1000);
  TGridParams& grid = deck.params().mXGrid;
  grid.mEnabled = 1;
  grid.SetStep(100.0f);  // level 0: 100 frames (the scale is 1 at 1000 Hz), 50 pixels
  TestDeckView& v = *deck.view;
  v.OnTimerTick();
  ASSERT_EQ(grid.FindFinestLevel(deck.params().mXRange), 0);
  v.SelectMouseDown(deck.Body(125), 0);  // position 250
  EXPECT_EQ(deck.params().GetSelectionStart(), 200);
  EXPECT_EQ(deck.params().GetSelectionLength(), 0);
  v.SelectMouseDrag(deck.Body(210), 0);  // 420
  EXPECT_EQ(deck.params().GetSelectionStart(), 200);
  EXPECT_EQ(deck.params().GetSelectionLength(), 300);
  v.SelectMouseDrag(deck.Body(65), 0);  // 130
  EXPECT_EQ(deck.params().GetSelectionStart(), 100);
  EXPECT_EQ(deck.params().GetSelectionLength(), 200);
  EXPECT_EQ(deck.params().GetTitle().ToStd(), "Selection = [100.0 ms - 300.0 ms]");
  // Without snapping a drag back onto the anchor selects one position; beyond the edges the
  // selection stops at the data.
  deck.params().mSnapSelection = 0;
  v.SelectMouseDown(deck.Body(125), 0);
  v.SelectMouseDrag(deck.Body(125), 0);
  EXPECT_EQ(deck.params().GetSelectionStart(), 250);
  EXPECT_EQ(deck.params().GetSelectionLength(), 1);
  v.SelectMouseDrag(TPoint(v.GetBodyRect().mRight + 50, v.GetBodyRect().mTop + 5), 0);
  EXPECT_EQ(deck.params().GetSelectionLength(), 750);
  v.SelectMouseDrag(TPoint(v.GetBodyRect().mLeft - 50, v.GetBodyRect().mTop + 5), 0);
  EXPECT_EQ(deck.params().GetSelectionStart(), 0);
  EXPECT_EQ(deck.params().GetSelectionLength(), 250);
}

TEST_F(WaveformViewTest, PressDragAndReleaseOnALockedPanelSelectAndEndWithTheDefaultTitle) {
  Deck deck(1, 1000);
  deck.params().mSnapSelection = 0;
  TestDeckView& v = *deck.view;
  const TPoint a = deck.Body(50), b = deck.Body(100);
  VM::WKA::MouseButtonEvent down{a.mX, a.mY, 0, VM::WKA::kMouseButtonLeft, 0};
  VM::WKA::MouseMoveEvent move{b.mX, b.mY, 0};
  VM::WKA::MouseButtonEvent up{b.mX, b.mY, 0, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease};
  v.OnMouseDown(down);
  EXPECT_TRUE(v.OnMouseDrag(move));
  EXPECT_TRUE(v.OnMouseUp(up));
  EXPECT_EQ(deck.params().GetSelectionStart(), 100);
  EXPECT_EQ(deck.params().GetSelectionLength(), 100);
  EXPECT_NE(deck.params().GetTitle().ToStd().find(".wav"), std::string::npos);
  // A press on an unlocked panel reaches the panel control only.
  deck.ensemble.SetPanelLock(0);
  deck.params().SetSelection(0, 0);
  v.OnMouseDown(down);
  v.OnMouseDrag(move);
  EXPECT_EQ(deck.params().GetSelectionLength(), 0);
}

TEST_F(WaveformViewTest, GripMarksNeedABarWiderThanTwelvePixels) {
  for (const auto& [span, grips] : {std::pair{24.0f, false}, std::pair{28.0f, true}}) {
    Deck deck(1, 1000);
    TAxisRangeParams& x = deck.params().mXRange;
    x.mAuto = 0;
    x.mStoredAnchor = 500.0f;
    x.mStoredSpan = span;
    deck.params().mGripMarks = 1;
    deck.view->OnTimerTick();
    deck.view->CalcXBar();
    const int32_t left = deck.view->GetHBarEnd(0);
    VM::WKA::Picture target;
    ASSERT_TRUE(target.setSize(600, 200, true));
    PXGDrawContext dc(target);
    deck.view->Draw(dc, deck.view->GetFrameRect());
    const VM::WKA::Picture& strip = deck.params().GetStripPicture(2);
    const int32_t m = strip.height() / 2;
    ASSERT_EQ(deck.view->GetHBarEnd(1) - left, grips ? 14 : 12);
    EXPECT_EQ(strip.pixel(left + 3, m) == 0xFF000000u, grips) << span;
    EXPECT_EQ(strip.pixel(deck.view->GetHBarEnd(1) - 4, m) == 0xFF000000u, grips) << span;
    // The bar shows the range is stored (not following the data).
    EXPECT_EQ(strip.pixel(left + 6, 2), deck.params().mManualBarColour) << span;
  }
}

// The body's frames (outline and bevel, frame style 3) reach up into the title line's bottom
// rows: the title is drawn over them, so it keeps all its rows, and a repaint of the title alone
// shows the same pixels as one of the whole view.
TEST_F(WaveformViewTest, TheTitleLineKeepsItsRowsUnderTheBodysFrames) {
  Deck deck(1, 1000);
  ASSERT_EQ(deck.params().mModeWord, 3);
  deck.view->OnTimerTick();
  deck.params().SetTitle(TStr("Tape"));
  const TRect title = deck.view->GetTitleRect();
  ASSERT_EQ(title.Height(), 11);
  ASSERT_EQ(deck.view->GetBodyRect().mTop - title.mBottom, 1);  // the frames lie in the title's rows
  auto drawn = [&](const TRect& clip) {
    auto target = std::make_unique<VM::WKA::Picture>();
    EXPECT_TRUE(target->setSize(600, 200, true));
    target->fill(0xFF123456u);
    PXGDrawContext dc(*target);
    deck.view->Draw(dc, clip);
    return target;
  };
  const auto whole = drawn(deck.view->GetFrameRect());
  const auto alone = drawn(title);
  const uint32_t grey = SharedGreyColor;
  for (int32_t y = title.mTop; y < title.mBottom; ++y) {
    for (int32_t x = title.mLeft; x < title.mRight; ++x) {
      ASSERT_EQ(whole->pixel(x, y), alone->pixel(x, y)) << x << "," << y;
      // Right of the short text the line is the title's grey on every row.
      if (x >= title.mLeft + 60) {
        ASSERT_EQ(whole->pixel(x, y), grey) << x << "," << y;
      }
    }
  }
}

// ---- the clipboard edits of the recording

TEST_F(WaveformViewTest, ClipboardEditsOfTheRecording) {
  enum Op { kCopy, kCut, kPaste, kTrim };
  struct Case {
    const char* name;
    Op op;
    int32_t frames, start, length;
    int32_t clipFrames;  // the clipboard before (Paste; frame i holds FrameValue(5000 + i))
    int32_t recorded, selStart, selLength;
    std::vector<std::pair<int32_t, int32_t>> tape;  // frame -> source frame, -1 silence
    std::vector<std::pair<int32_t, int32_t>> clip;  // clipboard frame -> source frame, -1 silence
  };
  const Case cases[] = {
      {"copy past the end", kCopy, 1500, 1000, 1000, 0, 1500, 1000, 1000, {{1000, 1000}}, {{0, 1000}, {499, 1499}, {500, -1}, {999, -1}}},
      {"cut", kCut, 1000, 200, 100, 0, 900, 200, 0, {{199, 199}, {200, 300}, {899, 999}, {900, -1}}, {{0, 200}, {99, 299}}},
      {"paste repeats a short clipboard", kPaste, 1000, 100, 250, 100, 1000, 100, 250,
       {{99, 99}, {100, 5000}, {199, 5099}, {200, 5000}, {349, 5049}, {350, 350}}, {}},
      {"trim", kTrim, 1000, 300, 200, 0, 200, 0, 200, {{0, 300}, {199, 499}, {200, -1}}, {}},
      {"empty clipboard pastes nothing", kPaste, 1000, 100, 250, -1, 1000, 100, 250, {{100, 100}}, {}},
      {"selection beyond the recording", kTrim, 1000, 1000, 10, 0, 1000, 1000, 10, {{0, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deck deck(1, c.frames);
    if (c.clipFrames != 0) {
      IAudioBuf* clip = CreateAudioBuf(0, 1, 16, 1, 1000, std::max(c.clipFrames, 0), 10);
      for (int32_t i = 0; i < c.clipFrames; ++i) clip->SetSample(i, FrameValue(5000 + i), 0);
      deck.ensemble.SetAudioClipboard(clip);
    }
    deck.params().SetSelection(c.start, c.length);
    TapedeckView& v = *deck.view;
    switch (c.op) {
      case kCopy: v.Copy(); break;
      case kCut: v.Cut(); break;
      case kPaste: v.Paste(); break;
      case kTrim: v.Trim(); break;
    }
    EXPECT_EQ(deck.tape().GetRecordedFrames(), c.recorded);
    EXPECT_EQ(deck.params().GetSelectionStart(), c.selStart);
    EXPECT_EQ(deck.params().GetSelectionLength(), c.selLength);
    for (const auto& [frame, source] : c.tape)
      EXPECT_EQ(deck.Frame(frame), source < 0 ? 0.0f : Stored(FrameValue(source))) << "tape frame " << frame;
    IAudioBuf* clip = deck.ensemble.GetAudioClipboard();
    if (!c.clip.empty()) {
      ASSERT_NE(clip, nullptr);
      EXPECT_EQ(clip->GetNumFrames(), c.length);
      for (const auto& [frame, source] : c.clip)
        EXPECT_EQ(clip->GetSample(frame, 0), source < 0 ? 0.0f : Stored(FrameValue(source))) << "clip frame " << frame;
    }
  }
}

TEST_F(WaveformViewTest, AStereoClipboardPastesItsFirstChannelIntoAMonoRecording) {
  Deck deck(1, 100);
  IAudioBuf* clip = CreateAudioBuf(0, 1, 16, 2, 1000, 10, 10);
  for (int32_t i = 0; i < 10; ++i) {
    clip->SetSample(i, 0.25f, 0);
    clip->SetSample(i, -0.25f, 1);
  }
  deck.ensemble.SetAudioClipboard(clip);
  deck.params().SetSelection(10, 20);
  ASSERT_TRUE(deck.view->Paste());
  EXPECT_EQ(deck.Frame(10), Stored(0.25f));
  EXPECT_EQ(deck.Frame(29), Stored(0.25f));
  EXPECT_EQ(deck.Frame(30), Stored(FrameValue(30)));
  EXPECT_EQ(deck.tape().GetAudioBuf()->GetNumChannels(), 1);
}

TEST_F(WaveformViewTest, TheViewMenuCommandsEditTheRecording) {
  Deck deck(2, 1000);
  TapedeckView& v = *deck.view;
  int32_t enabled = 1;
  // Nothing selected: the edits are disabled.
  ASSERT_TRUE(v.HandleCommand(TapedeckView::kCmdCut, 1, &enabled));
  EXPECT_EQ(enabled, 0);
  deck.params().SetSelection(100, 50);
  ASSERT_TRUE(v.HandleCommand(TapedeckView::kCmdCut, 1, &enabled));
  EXPECT_EQ(enabled, 1);
  ASSERT_TRUE(v.HandleCommand(TapedeckView::kCmdPaste, 1, &enabled));
  EXPECT_EQ(enabled, 0);  // an empty clipboard
  ASSERT_TRUE(v.HandleCommand(TapedeckView::kCmdCut, 0, nullptr));
  EXPECT_EQ(deck.tape().GetRecordedFrames(), 950);
  EXPECT_EQ(deck.Frame(100, 1), Stored(-FrameValue(150)));
  ASSERT_NE(deck.ensemble.GetAudioClipboard(), nullptr);
  EXPECT_EQ(deck.ensemble.GetAudioClipboard()->GetNumChannels(), 2);
}

TEST_F(WaveformViewTest, TitlesAndTheTabKeyOfTheTapedeck) {
  Deck deck(1, 100);
  EXPECT_NE(deck.params().GetTitle().ToStd().find(".wav"), std::string::npos);
  // Tab on a locked panel switches a selected deck between Select and Control.
  deck.module.mSelected = 1;
  uint32_t tab = static_cast<uint32_t>(VM::WKA::KeyCode::kTab);
  EXPECT_FALSE(deck.view->OnKey(&tab));
  EXPECT_EQ(deck.params().GetEditMode(), TWaveformViewParams::kEditControl);
  deck.view->OnKey(&tab);
  EXPECT_EQ(deck.params().GetEditMode(), TWaveformViewParams::kEditSelect);
  // Without a tape.
  deck.data->DestroyAllViews();
  delete deck.module.mpRecordBuffer;
  deck.module.mpRecordBuffer = nullptr;
  deck.MakeView();
  EXPECT_EQ(deck.params().GetTitle().ToStd(), "No buffer!");
  EXPECT_FALSE(deck.view->HasData());
  EXPECT_FALSE(deck.view->Copy());
}

}  // namespace

// ---- the sampler view

namespace {

// A sampler module with a sample map of its own and the view of panel A.
class Sampler {
 public:
  Sampler() {
    module.mType = 220;
    data = new CtrlData<SamplerViewData>(&module);
    module.mpCtrlData = data;
    module.mpSampleMap = new TAudioFileMap(&module, false);
    data->GetViewData(1)->SetSize(100, 51);
    // The record said otherwise: the view starts on its own settings.
    TWaveformViewParams* params = FindViewParams<TWaveformViewParams>(&module);
    params->SetDisplayStyle(TWaveformViewParams::kFill);
    params->SetEditMode(TWaveformViewParams::kEditSelect);
    view = new SamplerView(data->GetViewData(1));
    data->GetViewData(1)->AttachView(view);
    view->UpdateLayout();
  }
  ~Sampler() {
    data->DestroyAllViews();
    module.mpDisplayedEntry.store(nullptr);
    delete module.mpSampleMap;
    module.mpSampleMap = nullptr;
  }
  TAudioFileMapEntry* Add(const std::string& name, int32_t rate, int32_t frames) {
    auto* entry = new TAudioFileMapEntry(module.mpSampleMap);
    TAudioBuf source(0, 1, 16, 1, rate, frames, 0);
    entry->SetSampleData(VM::QB::FileName("/samples/" + name), &source);
    module.mpSampleMap->AddEntry(entry);
    return entry;
  }
  TWaveformViewParams& params() { return *view->GetParams(); }

  TEnsemble ensemble{nullptr};
  TSModul module{&ensemble, nullptr, 0};
  CtrlData<SamplerViewData>* data;
  SamplerView* view;
};

}  // namespace

TEST_F(WaveformViewTest, TheSamplerViewFollowsThePlayedSampleItsNameAndItsRate) {
  Sampler s;
  EXPECT_EQ(s.params().GetEditMode(), TWaveformViewParams::kEditNone);
  EXPECT_EQ(s.params().GetDisplayStyle(), TWaveformViewParams::kLine);
  // Without a sample: no data, length 0, 44100 Hz.
  EXPECT_FALSE(s.view->HasData());
  EXPECT_EQ(s.view->GetLength(), 0);
  EXPECT_EQ(s.view->GetSampleRate(), 44100.0f);
  // One sample: the map's name only.
  TAudioFileMapEntry* kick = s.Add("kick.wav", 1000, 300);
  s.module.mpDisplayedEntry.store(kick);
  s.view->OnTimerTick();
  EXPECT_EQ(s.params().GetTitle().ToStd(), "kick.wav - ");
  EXPECT_EQ(s.view->GetLength(), 300);
  EXPECT_FLOAT_EQ(s.params().mXRange.mSpan, 300.0f);
  EXPECT_EQ(s.params().mXUnits.GetSampleRate(), 1000.0f);
  // Its loop shows as two columns: 300 frames in 100 columns.
  EXPECT_LT(s.view->GetLoopColumn(0), 0);
  kick->SetLoop(61, 150);
  s.module.mpDisplayedEntry.store(kick);  // the loop's change set the voices up again
  s.view->OnTimerTick();
  EXPECT_EQ(s.view->GetLoopColumn(0), 20);
  EXPECT_EQ(s.view->GetLoopColumn(1), 70);
  // Two samples: the played one's name follows; its rate is the millisecond scale at the next tick.
  TAudioFileMapEntry* snare = s.Add("snare.wav", 2000, 50);
  s.module.mpDisplayedEntry.store(snare);
  EXPECT_EQ(s.params().mXUnits.GetSampleRate(), 1000.0f);
  s.view->OnTimerTick();
  EXPECT_EQ(s.params().GetTitle().ToStd(), "untitled Map - snare.wav");
  EXPECT_EQ(s.params().mXUnits.GetSampleRate(), 2000.0f);
  EXPECT_EQ(s.view->GetLength(), 50);
  EXPECT_FLOAT_EQ(s.params().mXRange.mSpan, 50.0f);
}
