// The table view over small tables: gestures (mode, modifiers, points) give cells and titles,
// keys give ranges and selections, the clipboard gives cells and sizes, and the 2-D pictures.
#include "panel/ArrayView.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "audiofiles/AudioBuf.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/ModuleBuffers.h"
#include "audiofiles/RealArray.h"
#include "panel/PanelTestSupport.h"
#include "panel/ParamsViewData.h"
#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "platform/ScriptedFileChooser.h"
#include "pxg/Form.h"
#include "qb/ProgramFileTypes.h"
#include "qb/Region.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/CtrlModuleOps.h"
#include "structure/ModuleServices.h"
#include "structure/TSModul.h"
#include "wka/FileDialog.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace {

constexpr uint32_t kShift = VM::WKA::kShiftBit, kCtrl = VM::WKA::kCtrlBit;

// An Event Table module (in no instrument) with a w × h table of zeros and one view on panel A
// whose body is `width` × `height` pixels; the table's columns (rows) fill the body.
class Table {
 public:
  Table(int32_t w, int32_t h, int32_t style, int32_t width = 80, int32_t height = 101, int32_t type = 421) {
    // As at the program's start: the ensemble then lets go of the tables and audio on its
    // clipboard.
    InstallTableServices();
    InstallModuleBuffers();
    module.mType = type;
    module.mpInstr = &instr;
    // A ramp from blue to red, and green for the cells outside or at the fill value.
    *instr.GetColourCell(29) = 0xFF0000FFu;
    *instr.GetColourCell(30) = 0xFFFF0000u;
    *instr.GetColourCell(31) = 0xFF00FF00u;
    data = new CtrlData<EventArrayViewData>(&module);
    module.mpCtrlData = data;
    table = new TRealArray(&ensemble);
    table->Resize(w, h);
    table->SetPath(TStr("t.vtf"));
    table->AttachTo(&module);
    data->GetViewData(1)->SetSize(width, height);
    params().SetDisplayStyle(style);
    params().mSnapSelection = 0;
    view = dynamic_cast<ArrayView*>(data->GetViewData(1)->CreateView());
    data->GetViewData(1)->AttachView(view);
    view->VM::PXG::Control::attach(&form);
    panel.AddControl(view, false);
    view->UpdateLayout();
  }
  ~Table() {
    view->VM::PXG::Control::detach();
    data->DestroyAllViews();
  }
  TArrayViewParams& params() { return *FindViewParams<TArrayViewParams>(&module); }
  TPoint At(int32_t x, int32_t y) const { return TPoint(view->GetBodyRect().mLeft + x, view->GetBodyRect().mTop + y); }
  void Press(int32_t x, int32_t y, uint32_t mods = 0) {
    const TPoint p = At(x, y);
    VM::WKA::MouseButtonEvent e{p.mX, p.mY, mods, VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress};
    view->OnMouseDown(e);
  }
  void Drag(int32_t x, int32_t y, uint32_t mods = 0) {
    const TPoint p = At(x, y);
    VM::WKA::MouseMoveEvent e{p.mX, p.mY, mods};
    view->OnMouseDrag(e);
  }
  void Release(int32_t x, int32_t y, uint32_t mods = 0) {
    const TPoint p = At(x, y);
    VM::WKA::MouseButtonEvent e{p.mX, p.mY, mods, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease};
    view->OnMouseUp(e);
  }
  void Gesture(std::vector<TPoint> points, uint32_t mods = 0) {
    Press(points.front().mX, points.front().mY, mods);
    for (size_t i = 1; i < points.size(); ++i) Drag(points[i].mX, points[i].mY, mods);
    Release(points.back().mX, points.back().mY, mods);
  }
  bool Key(uint32_t code) {
    module.mSelected = 1;
    return view->OnKey(&code);
  }
  std::vector<float> Row(int32_t r) const {
    std::vector<float> v;
    for (int32_t c = 0; c < table->mWidth; ++c) v.push_back(table->At(c, r));
    return v;
  }
  std::string Title() { return params().GetTitle().ToStd(); }
  void Select(int32_t x, int32_t w, int32_t y, int32_t h) {
    params().SetEditMode(TWaveformViewParams::kEditSelect);
    params().SetSelection(x, w);
    params().SetRowSelection(y, h);
  }
  bool Command(int32_t id) { return view->HandleCommand(id, 0, nullptr); }
  bool Enabled(int32_t id) {
    int32_t v = 0;
    view->HandleCommand(id, 1, &v);
    return v != 0;
  }

  TEnsemble ensemble{nullptr};
  TSModul instrument{&ensemble, nullptr, 0};
  TInstr instr{&instrument, &ensemble};
  TSModul module{&ensemble, nullptr, 0};
  CtrlData<EventArrayViewData>* data;
  TRealArray* table;
  ArrayView* view;
  VM::PXG::Form form;
  panel_test::TestPanel panel;
};

class ArrayViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(VM::QB::InitRegions()); }
};

TEST_F(ArrayViewTest, TheViewDataMakeTheirOwnViewsWithTheModeBoxAndTheTableName) {
  Table t(8, 1, TWaveformViewParams::kLine);
  EXPECT_NE(dynamic_cast<EventArrayView*>(t.view), nullptr);
  EXPECT_FALSE(t.view->GetModeBoxRect().IsEmpty());
  EXPECT_EQ(t.Title(), "t.vtf");
  EXPECT_NE(t.module.mpArrayModParams, nullptr);
  TEnsemble e(nullptr);
  TSModul audio(&e, nullptr, 0);
  audio.mType = 208;
  CtrlData<AudioArrayViewData> d(&audio);
  for (int32_t panel : {1, 2}) {
    EXPECT_EQ(d.GetViewData(panel)->GetSize().mX, 384);
    EXPECT_EQ(d.GetViewData(panel)->GetSize().mY, 128);
  }
  std::unique_ptr<CtrlView> v(d.GetViewData(1)->CreateView());
  EXPECT_NE(dynamic_cast<AudioArrayView*>(v.get()), nullptr);
  v.reset();
  delete audio.mpArrayModParams;
  audio.mpArrayModParams = nullptr;
}

// Body x / 10 is the column, (100 - y) / 100 the value of a height.
TEST_F(ArrayViewTest, DrawingARowWithTheModifiersGivesCellsAndTitles) {
  struct Case {
    uint32_t mods;
    std::vector<float> row;
  };
  const Case cases[] = {
      // A plain stroke from column 1 at 0.8 to column 4 at 0.2: a line through the columns.
      {0, {0, 0.8f, 0.6f, 0.4f, 0.2f, 0, 0, 0}},
      // Ctrl draws at the press value.
      {kCtrl, {0, 0.8f, 0.8f, 0.8f, 0.8f, 0, 0, 0}},
      // Shift writes the press cell and the line at the release only.
      {kShift, {0, 0.8f, 0.6f, 0.4f, 0.2f, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Table t(8, 1, TWaveformViewParams::kLine);
    t.params().SetEditMode(TWaveformViewParams::kEditDraw);
    t.Press(12, 20, c.mods);
    if (c.mods == kShift) {
      t.Drag(35, 50, c.mods);
      EXPECT_EQ(t.Row(0), (std::vector<float>{0, 0.8f, 0, 0, 0, 0, 0, 0}));
      EXPECT_EQ(t.Title(), "Pos = [4], Value = 0.5");
    } else {
      t.Drag(33, 60, c.mods);
    }
    t.Drag(44, 80, c.mods);
    t.Release(44, 80, c.mods);
    const std::vector<float> row = t.Row(0);
    for (size_t i = 0; i < row.size(); ++i) EXPECT_NEAR(row[i], c.row[i], 1e-5) << c.mods << " column " << i;
    EXPECT_EQ(t.Title(), "t.vtf");
    EXPECT_EQ(t.params().mDrawModifier, 0);
  }
}

TEST_F(ArrayViewTest, DrawingLeftOfTheFirstColumnWrapsUnlessClamped) {
  for (int32_t clamp : {0, 1}) {
    Table t(8, 1, TWaveformViewParams::kLine);
    t.module.mpArrayModParams->mRangeMode = clamp;
    t.params().mXRange.mAuto = 0;
    t.params().mXRange.mStoredAnchor = 2.0f;  // column 0 at body x 20
    t.params().mXRange.mStoredSpan = 8.0f;
    t.view->UpdateRanges();
    t.params().SetEditMode(TWaveformViewParams::kEditDraw);
    t.Gesture({{5, 50}});
    EXPECT_NEAR(t.table->At(clamp != 0 ? 0 : 6, 0), 0.5f, 1e-5) << clamp;
  }
}

// 8 × 8 cells of 10 × 10 pixels.
TEST_F(ArrayViewTest, DrawingTheWholeTable) {
  Table t(8, 8, TWaveformViewParams::k2D, 80, 80);
  t.params().SetEditMode(TWaveformViewParams::kEditDraw);
  t.params().m2DDrawValue = 0.5f;
  // A diagonal stroke writes every cell on the way.
  t.Gesture({{5, 5}, {35, 35}});
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(t.table->At(i, i), 0.5f) << i;
  EXPECT_EQ(t.table->At(1, 0), 0.0f);
  // Ctrl picks the draw value from the cell and writes nothing.
  t.table->At(6, 6) = 0.25f;
  t.Press(65, 65, kCtrl);
  EXPECT_EQ(t.params().m2DDrawValue, 0.25f);
  EXPECT_EQ(t.Title(), "New Draw Value = 0.250000");
  t.Release(65, 65, kCtrl);
  // 2D Waveform: the value of the height within the row band; the stroke stays in its row.
  t.params().SetDisplayStyle(TWaveformViewParams::k2DWaveform);
  t.view->UpdateLayout();
  t.Gesture({{5, 12}, {25, 35}, {45, 75}});
  EXPECT_NEAR(t.table->At(0, 1), 0.8f, 1e-5);
  EXPECT_NEAR(t.table->At(1, 1), 0.4f, 1e-5);
  EXPECT_NEAR(t.table->At(4, 1), 0.0f, 1e-5);
  EXPECT_EQ(t.table->At(4, 7), 0.0f);
}

TEST_F(ArrayViewTest, SelectingARectangleAndTheRegionGestures) {
  Table t(8, 8, TWaveformViewParams::k2D, 80, 80);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 8; ++c) t.table->At(c, r) = static_cast<float>(r * 8 + c) / 100.0f;
  t.params().SetEditMode(TWaveformViewParams::kEditSelect);
  t.Gesture({{15, 25}, {55, 35}});
  EXPECT_EQ(t.params().GetSelectionStart(), 1);
  EXPECT_EQ(t.params().GetSelectionLength(), 4);
  EXPECT_EQ(t.params().GetRowSelectionStart(), 2);
  EXPECT_EQ(t.params().GetRowSelectionLength(), 2);
  EXPECT_EQ(t.Title(), "Select X Range = [1 - 5] Y Range = [2 - 4]");
  // Shift-drag one cell right: the block rotates in itself.
  const std::vector<float> before = t.Row(2);
  t.Gesture({{20, 30}, {30, 30}}, kShift);
  EXPECT_EQ(t.Row(2), (std::vector<float>{before[0], before[4], before[1], before[2], before[3], before[5], before[6], before[7]}));
  EXPECT_EQ(t.params().GetEditMode(), TWaveformViewParams::kEditSelect);
  // Undo restores, a second undo swaps back.
  ASSERT_TRUE(t.Enabled(4020));
  t.Command(4020);
  EXPECT_EQ(t.Row(2), before);
  t.Command(4020);
  EXPECT_NE(t.Row(2), before);
  t.Command(4020);
  // A Scale drag that comes back to its press height leaves the block as it was.
  t.Press(20, 30, kShift | kCtrl);
  EXPECT_EQ(t.params().GetEditMode(), TWaveformViewParams::kEditScale);
  t.Drag(20, 10, kShift | kCtrl);
  EXPECT_EQ(t.Title(), "Scale Amount =  120 %");
  EXPECT_NEAR(t.table->At(1, 2), before[1] * 1.2f, 1e-6);
  t.Release(20, 30, kShift | kCtrl);
  EXPECT_EQ(t.Row(2), before);
  // Ctrl-drag adds: 10 pixels up are an eighth of the value range (0 .. 1 over 79 pixels).
  t.Gesture({{20, 30}, {20, 20}}, kCtrl);
  EXPECT_NEAR(t.table->At(1, 2), before[1] + 10.0f / 79.0f, 1e-5);
  EXPECT_NEAR(t.table->At(0, 2), before[0], 1e-6);
  // A one-column block never rotates along X.
  t.Select(3, 1, 0, 8);
  const std::vector<float> row0 = t.Row(0);
  t.Gesture({{35, 5}, {65, 5}}, kShift);
  EXPECT_EQ(t.Row(0), row0);
  // Double click selects what is shown.
  t.params().SetSelection(0, 0);
  t.view->OnBodyDoubleClick(t.At(5, 5), 0);
  EXPECT_EQ(t.params().GetSelectionLength(), 8);
  EXPECT_EQ(t.params().GetRowSelectionLength(), 8);
}

TEST_F(ArrayViewTest, OneRowTablesShowNoRowInTheirTitles) {
  Table t(8, 1, TWaveformViewParams::kLine);
  t.params().SetEditMode(TWaveformViewParams::kEditSelect);
  t.Gesture({{15, 5}, {55, 5}});
  EXPECT_EQ(t.Title(), "Select X Range = [1 - 5] ");
  t.view->ShowRangesInTitle();
  EXPECT_EQ(t.Title(), "X Range = [0 - 8]  Value Range = [0 - 1]");
  t.view->ShowPositionStatus(3.0f, 0.0f, 0.5f);
  EXPECT_EQ(t.Title(), "Pos = [3], Value = 0.5");
  Table two(8, 4, TWaveformViewParams::kLine);
  two.view->ShowPositionStatus(3.0f, 2.0f, 0.5f);
  EXPECT_EQ(two.Title(), "Pos = [3, 2], Value = 0.5");
  two.view->ShowRangesInTitle();
  EXPECT_EQ(two.Title(), "X Range = [0 - 8] Y Pos = 0 Value Range = [0 - 1]");
}

TEST_F(ArrayViewTest, KeysMoveRangesRowsAndTheSelection) {
  Table t(8, 4, TWaveformViewParams::kLine);
  // Page Down on the last row shows row 0; Page Up from row 0 the last row.
  EXPECT_FALSE(t.Key(VM::WKA::KeyCode::kPageUp));
  EXPECT_EQ(t.params().mRowRange.mAnchor, 3.0f);
  EXPECT_EQ(t.Title(), "X Range = [0 - 8] Y Pos = 3 Value Range = [0 - 1]");
  t.Key(VM::WKA::KeyCode::kPageDown);
  EXPECT_EQ(t.params().mRowRange.mAnchor, 0.0f);
  // Shift+Left zooms in (from show-all it only clears show-all), Right scrolls a quarter span.
  t.Key(VM::WKA::KeyCode::kLeft | kShift);
  t.Key(VM::WKA::KeyCode::kLeft | kShift);
  EXPECT_EQ(t.params().mXRange.mSpan, 4.0f);
  const float anchor = t.params().mXRange.mAnchor;
  t.Key(VM::WKA::KeyCode::kRight);
  EXPECT_EQ(t.params().mXRange.mAnchor, anchor + 1.0f);
  // Selection keys act in Select mode: Shift+Ctrl moves it, Ctrl extends it.
  t.Select(1, 2, 0, 1);
  t.Key(VM::WKA::KeyCode::kRight | kShift | kCtrl);
  t.Key(VM::WKA::KeyCode::kRight | kCtrl);
  EXPECT_EQ(t.params().GetSelectionStart(), 2);
  EXPECT_EQ(t.params().GetSelectionLength(), 3);
  // Tab cycles Select, Draw, Control.
  t.Key(VM::WKA::KeyCode::kTab);
  EXPECT_EQ(t.params().GetEditMode(), TWaveformViewParams::kEditDraw);
  t.Key(VM::WKA::KeyCode::kTab);
  EXPECT_EQ(t.params().GetEditMode(), TWaveformViewParams::kEditControl);
}

TEST_F(ArrayViewTest, CopyCutPasteAndTrimThroughTheClipboard) {
  Table t(8, 2, TWaveformViewParams::k2D, 80, 20);
  for (int32_t c = 0; c < 8; ++c) {
    t.table->At(c, 0) = static_cast<float>(c);
    t.table->At(c, 1) = static_cast<float>(10 + c);
  }
  t.table->mFillValue = -1.0f;
  EXPECT_FALSE(t.Enabled(4027));
  // Cut fills with the fill value; the clipboard holds the block.
  t.Select(2, 3, 0, 2);
  t.Command(4026);
  EXPECT_EQ(t.Row(0), (std::vector<float>{0, 1, -1, -1, -1, 5, 6, 7}));
  const TRealArray* clip = t.ensemble.GetTableClipboard();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->mWidth, 3);
  EXPECT_EQ(clip->mHeight, 2);
  EXPECT_TRUE(clip->GetPath().IsEmpty());
  // Paste into a one-column selection writes one column.
  t.Select(6, 1, 0, 2);
  ASSERT_TRUE(t.Enabled(4027));
  t.Command(4027);
  EXPECT_EQ(t.Row(0), (std::vector<float>{0, 1, -1, -1, -1, 5, 2, 7}));
  EXPECT_EQ(t.Row(1), (std::vector<float>{10, 11, -1, -1, -1, 15, 12, 17}));
  // An empty X selection pastes to the end of the table or of the clipboard.
  t.Select(6, 0, 1, 1);
  t.Command(4027);
  EXPECT_EQ(t.Row(1), (std::vector<float>{10, 11, -1, -1, -1, 15, 2, 3}));
  // Trim keeps the selected block and selects the whole table.
  t.Select(1, 3, 1, 1);
  const TStr trimmedFrom = t.params().GetTitle();
  t.Command(4021);
  // The title follows: the whole of the trimmed table, not the range trimmed to.
  EXPECT_NE(t.params().GetTitle().ToStd(), trimmedFrom.ToStd());
  EXPECT_EQ(t.params().GetTitle().ToStd().rfind("Select X Range = [", 0), 0u) << t.params().GetTitle().ToStd();
  EXPECT_EQ(t.table->mWidth, 3);
  EXPECT_EQ(t.table->mHeight, 1);
  EXPECT_EQ(t.Row(0), (std::vector<float>{11, -1, -1}));
  EXPECT_EQ(t.params().GetSelectionLength(), 3);
  // Undo takes the table back to its size before the trim.
  t.Command(4020);
  EXPECT_EQ(t.table->mWidth, 8);
  EXPECT_EQ(t.table->mHeight, 2);
}

TEST_F(ArrayViewTest, UndoIsForTheTableEditedLast) {
  Table t(4, 1, TWaveformViewParams::kLine);
  auto* b = new TRealArray(&t.ensemble);
  b->Resize(4, 1);
  TSModul other(&t.ensemble, nullptr, 0);
  other.mType = 421;
  b->AttachTo(&other);
  t.params().SetEditMode(TWaveformViewParams::kEditDraw);
  t.Gesture({{5, 5}});
  EXPECT_TRUE(t.Enabled(4020));
  b->StoreUndoCopy();
  EXPECT_FALSE(t.Enabled(4020));
  b->ReleaseFromModule(&other);
  delete other.mpArrayModParams;
  other.mpArrayModParams = nullptr;
}

TEST_F(ArrayViewTest, PastingIntoAModuleWithoutATable) {
  Table t(4, 1, TWaveformViewParams::kLine);
  t.table->ReleaseFromModule(&t.module);
  ASSERT_EQ(t.module.mpTable, nullptr);
  // Without a table every gesture does nothing.
  t.params().SetEditMode(TWaveformViewParams::kEditDraw);
  t.Gesture({{5, 5}, {30, 30}});
  auto* audio = new TAudioBuf(1, 0, 32, 2, 1000, 5, 0);
  for (int32_t i = 0; i < 5; ++i) {
    audio->SetSample(i, 0.1f * static_cast<float>(i), 0);
    audio->SetSample(i, -0.1f * static_cast<float>(i), 1);
  }
  t.ensemble.SetAudioClipboard(audio);
  t.Command(4027);
  TRealArray* made = t.module.mpTable;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->mWidth, 5);
  EXPECT_EQ(made->mHeight, 2);
  EXPECT_EQ(made->mMinValue, -1.0f);
  EXPECT_EQ(made->mMaxValue, 1.0f);
  EXPECT_NEAR(made->At(3, 1), -0.3f, 1e-6);
  EXPECT_EQ(made->mXUnits.GetUnits(), TParamUnitsParams::kMilliseconds);
  EXPECT_TRUE(made->GetPath().IsEmpty());
  EXPECT_EQ(t.module.mpArrayModParams->mStoreFlag, 1);
}

TEST_F(ArrayViewTest, TheCellsPictureAndTheRowAxis) {
  Table t(4, 2, TWaveformViewParams::k2D, 40, 20);
  t.table->mFillValue = 0.5f;
  t.table->At(0, 0) = 0.5f;  // the fill value: the extra colour
  t.table->At(1, 0) = 1.0f;  // the maximum: the ramp's last colour
  t.table->At(2, 0) = 0.0f;
  t.table->mChanged = 1;
  t.view->OnTimerTick();
  const VM::WKA::Picture& pic = t.params().GetWaveformPicture();
  const TArrayViewParams& p = t.params();
  EXPECT_EQ(p.GetRampEndColour(), 0xFF00FF00u);
  EXPECT_EQ(pic.pixel(5, 5), p.GetRampEndColour());
  EXPECT_EQ(pic.pixel(15, 5), p.GetRampColour(512));
  EXPECT_EQ(pic.pixel(25, 5), p.GetRampColour(0));
  // A table of one row: the row bar's thumb covers the bar and its drag shows everything.
  Table one(4, 1, TWaveformViewParams::k2D, 40, 20);
  one.view->CalcYBar();
  EXPECT_EQ(one.view->GetVBarEnd(1) - one.view->GetVBarEnd(0), one.view->GetVScrollRect().Height());
  one.params().mRowRange.mAuto = 0;
  one.view->DragYRange(0.25f);
  EXPECT_EQ(one.params().mRowRange.mAuto, 1);
}

TEST_F(ArrayViewTest, AWrapAroundTableZoomedOutRepeats) {
  Table t(4, 1, TWaveformViewParams::k2D, 80, 10);
  for (int32_t c = 0; c < 4; ++c) t.table->At(c, 0) = 0.25f * static_cast<float>(c + 1);
  TAxisRangeParams& x = t.params().mXRange;
  x.mAuto = 0;
  x.mStoredAnchor = 4.0f;
  x.mStoredSpan = 8.0f;  // columns 0 .. 8 over 80 pixels
  t.view->UpdateLayout();
  const VM::WKA::Picture& pic = t.params().GetWaveformPicture();
  EXPECT_EQ(pic.pixel(15, 5), pic.pixel(55, 5));
  EXPECT_NE(pic.pixel(15, 5), pic.pixel(25, 5));
  EXPECT_EQ(t.params().GetChangeFlag(3), 0);
}

// Input values of four voices (voice v, input i: v * 100 + i + fraction), and the event outputs.
class FakeModule : public IModuleMemoryService, public ICtrlModuleOps {
 public:
  int32_t GetNumVoices(const TModulMem*) const override { return 4; }
  float GetInputValue(const TModulMem*, int32_t voice, int32_t input) const override {
    return input == 0 ? x[voice] : static_cast<float>(voice * 100 + input);
  }
  void SetEventOutput(TSModul*, int32_t output, int32_t, float value) override { outputs.emplace_back(output, value); }
  float x[4] = {1.5f, 10.0f, -1.0f, 3.0f};
  std::vector<std::pair<int32_t, float>> outputs;
};

TEST_F(ArrayViewTest, MarkerPositionsWrapOrClampAndTheOutputsFollowTheRanges) {
  FakeModule fake;
  SetModuleMemoryService(&fake);
  SetCtrlModuleOps(&fake);
  {
    Table t(8, 4, TWaveformViewParams::kLine);
    alignas(16) static unsigned char memory[64];
    t.module.mpMem = reinterpret_cast<TModulMem*>(memory);
    float rx = 0, ry = 0, wx = 0, wy = 0;
    // Past the width: wrapped without the clamp flag, the last column with it.
    ASSERT_TRUE(TableMarkerPositions(&t.module, 1, rx, ry, wx, wy));
    EXPECT_EQ(rx, 2.0f);
    EXPECT_EQ(ry, 1.0f);  // 101 rows wrapped into 4
    t.module.mpArrayModParams->mRangeMode = 1;
    TableMarkerPositions(&t.module, 1, rx, ry, wx, wy);
    EXPECT_EQ(rx, 7.0f);
    EXPECT_EQ(wy, 3.0f);
    t.module.mpArrayModParams->mRangeMode = 0;
    // Voice -1 is the voice of the instrument's last note.
    t.instr.StoreVoiceCounts(4, 1, 1);
    t.instr.NoteOn(60, 1.0f);
    t.instr.NoteOn(62, 1.0f);
    const int32_t newest = t.instr.GetNewestVoice();
    ASSERT_GT(newest, 0);
    float nx = 0, ny = 0;
    TableMarkerPositions(&t.module, newest, nx, ny, wx, wy);
    TableMarkerPositions(&t.module, -1, rx, ry, wx, wy);
    EXPECT_EQ(rx, nx);
    EXPECT_EQ(ry, ny);
    // The outputs of the changed ranges, in the table's units; output 10 is 0 in a 1-D style.
    fake.outputs.clear();
    for (int32_t i = 0; i < 4; ++i) t.params().SetChangeFlag(i, 1);
    t.view->UpdateRanges();
    ASSERT_EQ(fake.outputs.size(), 4u);
    EXPECT_EQ(fake.outputs[0], (std::pair<int32_t, float>{7, 4.0f}));
    EXPECT_EQ(fake.outputs[1], (std::pair<int32_t, float>{8, 8.0f}));
    EXPECT_EQ(fake.outputs[3], (std::pair<int32_t, float>{10, 0.0f}));
    t.module.mpMem = nullptr;
  }
  SetCtrlModuleOps(nullptr);
  SetModuleMemoryService(nullptr);
}

// The commands that act on the selected area are offered only while there is one: chosen from the
// context menu with none, they change nothing and keep no undo copy.
TEST_F(ArrayViewTest, TheSelectionCommandsNeedASelection) {
  Table t(4, 2, TWaveformViewParams::k2D, 80, 20);
  for (int32_t c = 0; c < 4; ++c) t.table->At(c, 0) = static_cast<float>(c);
  t.Select(0, 2, 0, 1);
  t.Command(4025);
  ASSERT_NE(t.ensemble.GetTableClipboard(), nullptr);
  const int32_t needSelection[] = {4021, 4022, 4023, 4025, 4026, 4027, 4028, 4029, 4030, 4031, 4032, 4039};
  for (const auto& [name, w, h] : {std::tuple{"selected", 2, 1}, std::tuple{"no columns", 0, 1},
                                   std::tuple{"no rows", 2, 0}}) {
    SCOPED_TRACE(name);
    t.Select(0, w, 0, h);
    for (int32_t id : needSelection) EXPECT_EQ(t.Enabled(id), w > 0 && h > 0) << id;
  }
  t.Select(0, 0, 0, 0);
  for (int32_t id : {4021, 4026, 4027, 4028, 4029, 4022, 4023}) {
    t.panel.menuChoice = id;
    t.view->ShowContextMenu();
  }
  EXPECT_EQ(t.Row(0), (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(t.table->mWidth, 4);
  EXPECT_EQ(t.table->mHeight, 2);
  EXPECT_FALSE(t.Enabled(4020)) << "nothing was stored to undo";
}

// ---- the table file commands

using ScriptedChooser = platform::test::ScriptedFileChooser;

class TableFileCommands : public ArrayViewTest {
 protected:
  void SetUp() override {
    ArrayViewTest::SetUp();
    previous = platform::SetFileChooser(&chooser);
    VM::WKA::ForgetRememberedFolders();
  }
  void TearDown() override {
    platform::SetFileChooser(previous);
    VM::WKA::ForgetRememberedFolders();
  }
  std::string Path(const std::string& name) const { return folder.path() + "/" + name; }
  // A table file of a w × 1 table holding `values`.
  std::string WriteTable(const std::string& name, const std::vector<float>& values, int32_t rows = 1) {
    TEnsemble e(nullptr);
    TRealArray source(&e);
    EXPECT_EQ(source.Resize(static_cast<int32_t>(values.size()) / rows, rows), 0);
    std::copy(values.begin(), values.end(), source.mpData);
    EXPECT_EQ(source.SaveToFile(TStr::FromStd(Path(name))), 0);
    return Path(name);
  }
  // The cells of a table file, read by a table of its own.
  static std::vector<float> ReadCells(const std::string& path) {
    TEnsemble e(nullptr);
    TRealArray* read = TRealArray::GetOrCreateFromFile(TStr::FromStd(path), nullptr, &e);
    if (read == nullptr) return {};
    std::vector<float> cells(read->mpData, read->mpData + read->mWidth * read->mHeight);
    delete read;
    return cells;
  }
  // The view's context menu, the user picking `id` when it is enabled.
  static void Choose(Table& t, int32_t id) {
    t.panel.menuChoice = id;
    ASSERT_TRUE(t.view->ShowContextMenu());
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& r : boxes.shown) texts.push_back(r.text);
    boxes.shown.clear();
    return texts;
  }

  const VM::QB::testing::TempFolder folder;
  ScriptedChooser chooser;
  platform::FileChooser* previous = nullptr;
  platform::RecordingMessageBoxSink boxes;
  platform::ScopedMessageBoxSink scoped{&boxes};
};

// Save As, an edit, Save, another edit, Reload, and Load Data into Table chosen from the view's
// context menu, against the files on disk and the cells.
TEST_F(TableFileCommands, TheContextMenuSavesEditsReloadsAndLoadsTheTable) {
  Table t(4, 1, TWaveformViewParams::kLine);
  t.table->SetPath(TStr());
  for (int32_t c = 0; c < 4; ++c) t.table->At(c, 0) = static_cast<float>(c + 1);
  const std::string saved = Path("saved.vtf");
  chooser.answers = {saved};
  Choose(t, 4055);
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].title, "Save Table Data");
  EXPECT_EQ(ReadCells(saved), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(t.table->GetPath().ToStd(), saved);
  EXPECT_EQ(t.table->mUnsaved, 0);
  // Save is offered once the table was edited, and writes it to its file.
  EXPECT_FALSE(t.Enabled(4053));
  t.Select(0, 4, 0, 1);
  t.Command(4028);
  EXPECT_EQ(t.Row(0), (std::vector<float>{4, 3, 2, 1}));
  ASSERT_TRUE(t.Enabled(4053));
  Choose(t, 4053);
  EXPECT_EQ(ReadCells(saved), (std::vector<float>{4, 3, 2, 1}));
  EXPECT_EQ(t.table->mUnsaved, 0);
  EXPECT_FALSE(t.Enabled(4053));
  // An edit drawn with the mouse is undone by Reload.
  t.params().SetEditMode(TWaveformViewParams::kEditDraw);
  t.Gesture({{5, 0}});
  EXPECT_EQ(t.Row(0)[0], 1.0f);
  EXPECT_TRUE(t.Enabled(4053));
  Choose(t, 4054);
  EXPECT_EQ(t.Row(0), (std::vector<float>{4, 3, 2, 1}));
  EXPECT_EQ(t.table->mUnsaved, 0);
  // Load Data into Table makes the chosen file's table the module's.
  const std::string other = WriteTable("other.vtf", {7, 8, 9, 10, 11, 12}, 2);
  chooser.answers = {other};
  Choose(t, 4052);
  ASSERT_EQ(chooser.asked.size(), 2u);
  EXPECT_EQ(chooser.asked[1].title, "Open Table File");
  ASSERT_NE(t.module.mpTable, nullptr);
  t.table = t.module.mpTable;
  EXPECT_EQ(t.table->GetPath().ToStd(), other);
  EXPECT_EQ(t.table->mWidth, 3);
  EXPECT_EQ(t.table->mHeight, 2);
  EXPECT_EQ(t.Row(1), (std::vector<float>{10, 11, 12}));
  EXPECT_FALSE(t.Enabled(4053));
  // Loading the table's own file after an edit reads the file again.
  t.Select(0, 3, 0, 2);
  t.Command(4028);
  EXPECT_EQ(t.Row(1), (std::vector<float>{12, 11, 10}));
  chooser.answers = {other};
  Choose(t, 4052);
  EXPECT_EQ(t.module.mpTable, t.table);
  EXPECT_EQ(t.Row(1), (std::vector<float>{10, 11, 12}));
  EXPECT_EQ(t.table->mUnsaved, 0);
  EXPECT_TRUE(Messages().empty());
}

// Load Data into Table offers text files too; a table read from a WAV file is offered for Save
// Table Data As as a table file beside it, never as the WAV file it came from.
TEST_F(TableFileCommands, ATableFromAnAudioFileIsNeverProposedOverIt) {
  VM::QB::RegisterBuiltinFileTypes();
  VM::QB::RegisterProgramFileTypes();
  InstallAudioFileFactory();
  Table t(4, 1, TWaveformViewParams::kLine);
  const std::string wav = Path("source.wav");
  std::string pcm;
  for (int i = 0; i < 16; ++i) pcm += std::string{static_cast<char>(i * 9), static_cast<char>(i)};
  audiofiles_test::WriteFile(wav, audiofiles_test::Wav(1, 1, 44100, 16, pcm).b);
  const std::string before = audiofiles_test::ReadFile(wav);
  chooser.answers = {wav};
  Choose(t, 4052);
  ASSERT_EQ(chooser.asked.size(), 1u);
  bool text = false;
  for (const auto& [label, pattern] : chooser.asked[0].filters) text = text || pattern.find("*.txt") != std::string::npos;
  EXPECT_TRUE(text) << "no filter of text files";
  ASSERT_NE(t.module.mpTable, nullptr);
  t.table = t.module.mpTable;
  ASSERT_EQ(t.table->GetPath().ToStd(), wav);
  chooser.answers = {};
  Choose(t, 4055);
  ASSERT_EQ(chooser.asked.size(), 2u);
  const auto& save = chooser.asked[1];
  EXPECT_EQ(save.initialName, "source.zir");
  EXPECT_TRUE(std::filesystem::equivalent(save.initialFolder, folder.path())) << save.initialFolder;
  EXPECT_EQ(audiofiles_test::ReadFile(wav), before);
}

// The load into the selected area (4024): a table file's cells and an audio file's samples fill
// the selection; undo takes the table back.
TEST_F(TableFileCommands, LoadingIntoTheSelectionKeepsAnUndoCopy) {
  Table t(5, 2, TWaveformViewParams::k2D, 80, 20);
  const std::string small = WriteTable("small.vtf", {7, 8, 9, 10});
  t.Select(1, 2, 1, 1);
  chooser.answers = {small};
  ASSERT_TRUE(t.Enabled(4024));
  t.Command(4024);
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].title, "Open Table File");
  EXPECT_EQ(t.Row(0), (std::vector<float>{0, 0, 0, 0, 0}));
  EXPECT_EQ(t.Row(1), (std::vector<float>{0, 7, 8, 0, 0}));
  EXPECT_EQ(t.table->mUnsaved, 1);
  t.Command(4020);
  EXPECT_EQ(t.Row(1), (std::vector<float>{0, 0, 0, 0, 0}));
}

// What a user can get wrong: files that cannot be read, a table without a file, a folder that
// cannot be written, a name of no table type and cancelled dialogs. Each shows its message (or
// none for a cancel) and leaves the table and its file name as they were.
TEST_F(TableFileCommands, FailuresAndCancelsLeaveTheTable) {
  Table t(3, 1, TWaveformViewParams::kLine);
  for (int32_t c = 0; c < 3; ++c) t.table->At(c, 0) = static_cast<float>(c + 1);
  {
    std::ofstream(Path("broken.vtf")) << "no table";
    std::ofstream(Path("plain")) << "a file, no folder";
  }
  const std::vector<float> cells{1, 2, 3};
  struct Case {
    const char* name;
    int32_t id;
    bool unnamed;
    std::string answer;      // the chooser's answer ("" cancels, none asked for reload)
    std::string message;     // part of the message shown, "" none
  };
  const Case cases[] = {
      {"load a missing file", 4052, false, Path("missing.vtf"), "missing.vtf"},
      {"load a damaged file", 4052, false, Path("broken.vtf"), "broken.vtf"},
      {"load cancelled", 4052, false, "", ""},
      {"load into the selection from a missing file", 4024, false, Path("missing.vtf"), "missing.vtf"},
      {"load into the selection cancelled", 4024, false, "", ""},
      {"reload an unnamed table", 4054, true, "-", "Can't reload an unnamed file!"},
      {"reload a file that is gone", 4054, false, "-", "gone.vtf"},
      {"save into a file's name", 4055, false, Path("plain/x.vtf"), "plain/x.vtf"},
      {"save as a name of no table type", 4055, false, Path("x.dat"), "unknown file format"},
      {"save as cancelled", 4055, false, "", ""},
      {"save into a folder that cannot be made", 4053, false, "-", "plain/kept.vtf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.unnamed ? std::string() : c.id == 4053 ? Path("plain/kept.vtf") : Path("gone.vtf");
    t.table->SetPath(TStr::FromStd(name));
    t.table->mUnsaved = 1;
    t.Select(0, 3, 0, 1);
    chooser.asked.clear();
    chooser.answers.clear();
    if (c.answer != "-") chooser.answers = {c.answer};
    TRealArray* before = t.module.mpTable;
    t.Command(c.id);
    EXPECT_EQ(chooser.asked.size(), c.answer == "-" ? 0u : 1u);
    const std::vector<std::string> shown = Messages();
    if (c.message.empty()) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_FALSE(shown.empty());
      EXPECT_NE(shown.back().find(c.message), std::string::npos) << shown.back();
    }
    EXPECT_EQ(t.module.mpTable, before);
    EXPECT_EQ(t.Row(0), cells);
    EXPECT_EQ(t.table->GetPath().ToStd(), name);
    EXPECT_EQ(t.table->mUnsaved, 1);
  }
  EXPECT_FALSE(std::filesystem::exists(Path("x.dat")));
  // From the context menu the unnamed table's reload cannot be chosen.
  t.table->SetPath(TStr());
  Choose(t, 4054);
  EXPECT_TRUE(Messages().empty());
}

// The file commands' enable rules (mode 1) over the table's name, modified mark and selection.
TEST_F(TableFileCommands, WhichFileCommandsAreEnabled) {
  Table t(3, 2, TWaveformViewParams::k2D, 80, 20);
  struct Case {
    const char* name;
    bool table, named, modified, selected;
    bool load, save, reload, saveAs, loadRegion;
  };
  const Case cases[] = {
      {"no table", false, false, false, false, true, false, false, false, false},
      {"unnamed, saved", true, false, false, false, true, false, false, true, false},
      {"unnamed, modified", true, false, true, true, true, false, false, true, true},
      {"named, saved", true, true, false, false, true, false, true, true, false},
      {"named, modified", true, true, true, false, true, true, true, true, false},
      {"named, selected", true, true, false, true, true, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.table) {
      TRealArray* table = t.module.mpTable;
      t.module.mpTable = nullptr;
      EXPECT_EQ(t.Enabled(4052), c.load);
      EXPECT_EQ(t.Enabled(4053), c.save);
      EXPECT_EQ(t.Enabled(4054), c.reload);
      EXPECT_EQ(t.Enabled(4055), c.saveAs);
      EXPECT_EQ(t.Enabled(4024), c.loadRegion);
      t.module.mpTable = table;
      continue;
    }
    t.table->SetPath(TStr(c.named ? "t.vtf" : ""));
    t.table->mUnsaved = c.modified ? 1 : 0;
    if (c.selected) t.Select(0, 2, 0, 1);
    else t.Select(0, 0, 0, 0);
    EXPECT_EQ(t.Enabled(4052), c.load);
    EXPECT_EQ(t.Enabled(4053), c.save);
    EXPECT_EQ(t.Enabled(4054), c.reload);
    EXPECT_EQ(t.Enabled(4055), c.saveAs);
    EXPECT_EQ(t.Enabled(4024), c.loadRegion);
  }
}

}  // namespace
