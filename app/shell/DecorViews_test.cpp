// Macro frames, pictures and their records on a panel of the running program: where a macro
// frame can be grabbed, what a frame style and a background picture show, how a move inside a
// frame undoes, how a Multi Picture turns presses and drags into its outputs and picks its frame,
// and how the records of macros and pictures read by file version.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/Startup.h"
#include "base/MessageError.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "io/TInOut.h"
#include "panel/BitmapView.h"
#include "panel/MacroView.h"
#include "panel/PanelFonts.h"
#include "panel/PanelTestSupport.h"
#include "panel/ParamsViewData.h"
#include "panel/ViewParams.h"
#include "panel/ViewParamsTestSupport.h"
#include "pxg/App.h"
#include "structure/TInstr.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/ui-records/SharedPicture.h"

namespace {

using view_params_test::Words;

std::vector<uint8_t> Written(ICtrlData& data) {
  MemoryFile out;
  out.openOwned(2, 256, 256);
  data.Write(out);
  return std::vector<uint8_t>(out.data(), out.data() + out.usedSize());
}

// Reads the bytes and answers how many were taken.
size_t ReadInto(ICtrlData& data, std::vector<uint8_t> bytes, int32_t fileVersion) {
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  data.Read(in, fileVersion);
  return in.tell();
}

// A shared picture of one colour with `frames` frames stacked top to bottom, each w x h; the
// registry destroys it when its last client leaves.
IBmp* SharedPicture(int32_t w, int32_t h, uint32_t colour, bool transparent, uint32_t frames = 1) {
  auto picture = std::make_unique<IBmp>();
  picture->setSize(w, h * static_cast<int32_t>(frames), true);
  picture->fillRect(0, 0, w, h * static_cast<int32_t>(frames), colour);
  picture->setFrameCount(frames);
  picture->setTransparent(transparent);
  IBmp* p = picture.get();
  new TSharedPicture(std::move(picture), TStr("test.tga"));
  return p;
}

const Words kEmptyViewRecord = Words().i(2).i(0).i(0).i(0).i(0).i(0).i(0).i(0);

class DecorViews : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    ASSERT_TRUE(VM::QB::InitRegions());
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  TSModul* Add(int32_t type, TSModul* parent = nullptr) {
    if (parent == nullptr) parent = ensemble->GetRootModule();
    TSModul* m = TSModul::CreateByType(parent, type, 1);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(parent->InsertChildModule(m));
    GetAudioEngine(ensemble.get())->UpdateAfterChange(ensemble->GetRootModule());
    return m;
  }
  // A macro in the style holding a fader at (40, 40) on panel A, shown on the test panel.
  MacroView* ShowMacro(uint32_t style) {
    macro = Add(kTypeMacro);
    fader = Add(kTypeFaderModule, macro);
    ViewDataOf(fader, 1)->SetRect(TRect(40, 40, 40, 40), false);
    CtrlViewData* d = ViewDataOf(macro, 1);
    d->SetRect(TRect(20, 20, 20, 20), false);
    d->SetFlags((d->GetFlags() & ~kViewStyleMask) | style);
    d->CreateViews(&panel, 1);
    auto* v = dynamic_cast<MacroView*>(d->GetFirstView());
    EXPECT_NE(v, nullptr);
    return v;
  }
  CtrlView* FaderView() const { return ViewDataOf(fader, 1)->GetFirstView(); }
  // The module's picture view on panel A with the flags.
  BitmapView* ShowPicture(TSModul* m, uint32_t flags) {
    CtrlViewData* d = ViewDataOf(m, 1);
    d->DestroyViews();
    d->SetRect(TRect(0, 0, 0, 0), false);
    d->SetFlags(flags);
    d->CreateViews(&panel, 1);
    auto* v = dynamic_cast<BitmapView*>(d->GetFirstView());
    EXPECT_NE(v, nullptr);
    return v;
  }
  static VM::WKA::MouseButtonEvent Button(int x, int y, int action) {
    return VM::WKA::MouseButtonEvent{x, y, 0, VM::WKA::kMouseButtonLeft, action};
  }
  std::unique_ptr<TEnsemble> ensemble;
  panel_test::TestPanel panel;
  TSModul* macro = nullptr;
  TSModul* fader = nullptr;
};

// ---- macros

TEST_F(DecorViews, MacroFramesAreGrabbedByTheirBorderOnly) {
  struct Case {
    uint32_t style;
    int x, y;  // from the frame's top-left; negative counts from the right or bottom edge
    bool selects;
  };
  const Case cases[] = {
      {kMacroEngraved, 3, 30, true},      // 3 px inside the left edge
      {kMacroEngraved, 20, 20, false},    // inside the content
      {kMacroEngraved, 30, 14, false},    // below the engraved top margin
      {kMacroEngraved, 30, -8, true},     // on the bottom margin
      {kMacroEngraved, -8, 30, false},    // the width less the right margin
      {kMacroEngraved, -7, 30, true},
      {kMacroEngraved, -3, 30, true},
      {kMacroTitleBar, 30, 14, true},     // still in the title bar
      {kMacroTitleBar, 20, 20, false},
      {kMacroNoFrame, 0, 0, false},       // never grabbed
      {kMacroNoFrame, 3, 30, false},
      {0x30000u, 3, 30, false},           // an unknown style has no frame
  };
  for (const Case& c : cases) {
    MacroView* v = ShowMacro(c.style);
    ASSERT_NE(v, nullptr);
    const TPoint size = v->QuorbelPXGControlBase::GetSize();
    const TPoint p(c.x < 0 ? size.mX + c.x : c.x, c.y < 0 ? size.mY + c.y : c.y);
    EXPECT_EQ(v->HitTest(HitSelect, p, true), c.selects) << std::hex << c.style << std::dec << " at " << p.mX << "," << p.mY;
    EXPECT_EQ(v->HitTest(HitMove, p, true), c.selects) << c.style;
  }
}

TEST_F(DecorViews, TheStyleGivesTheMarginsAndTheLabel) {
  MacroView* v = ShowMacro(kMacroEngraved);
  const TRect frame = v->QuorbelPXGControlBase::GetRect();
  const TRect child = FaderView()->QuorbelPXGControlBase::GetRect();
  // The fader keeps its place on the panel; the frame wraps it with the style's margins.
  EXPECT_EQ(TPoint(frame.mLeft + child.mLeft, frame.mTop + child.mTop), TPoint(60, 60));
  EXPECT_EQ(child.TopLeft(), TPoint(8, 12));
  EXPECT_EQ(v->GetLabelRect().mLeft, 5);
  EXPECT_EQ(v->GetLabelRect().mBottom, 12);
  // A click 20 pixels inside the frame lies on the fader.
  EXPECT_TRUE(FaderView()->HitTest(HitAll, TPoint(20, 20), false));

  ViewDataOf(macro, 1)->SetFlags(kMacroTitleBar);
  EXPECT_EQ(FaderView()->QuorbelPXGControlBase::GetRect().TopLeft(), TPoint(8, 16));
  const int32_t w = v->QuorbelPXGControlBase::GetSize().mX;
  EXPECT_EQ(v->GetLabelRect(), TRect(1, 1, w - 2, 12));
  ViewDataOf(macro, 1)->SetFlags(kMacroNoFrame);
  EXPECT_EQ(FaderView()->QuorbelPXGControlBase::GetRect().TopLeft(), TPoint(0, 0));

  // Without a frame the macro is neither double-clicked nor caught by a rubber band.
  auto click = Button(2, 2, VM::WKA::kMouseDoubleClick);
  EXPECT_FALSE(v->OnDoubleClick(click));
  EXPECT_FALSE(v->IntersectsRect(TRect(-1000, -1000, 1000, 1000)));
  ViewDataOf(macro, 1)->SetFlags(kMacroEngraved);
  EXPECT_TRUE(v->IntersectsRect(TRect(-1000, -1000, 1000, 1000)));
}

// A title-bar macro writes its name in the instrument's title colour, in its selected title
// colour while the macro is selected.
TEST_F(DecorViews, TheTitleIsInTheInstrumentsTitleColours) {
  VM::PXG::ResourceProvider fonts;
  ASSERT_TRUE(fonts.open(VM::PXG::App::kResourceSet, VM::PXG::App::kResourceSet));
  InitPanelFonts(fonts.fontManager());
  MacroView* v = ShowMacro(kMacroTitleBar);
  macro->mName = "Title";
  TInstr* instr = macro->mpInstr;
  ASSERT_NE(instr, nullptr);
  if (instr->GetColourCell(0) == nullptr) instr->CreateColourCells();
  const uint32_t plain = 0xFF1060A0u, picked = 0xFFA01060u;
  instr->SetColour(20, plain);   // the title colour
  instr->SetColour(14, picked);  // the selected title colour
  v->UpdateLayout();
  const TPoint size = v->QuorbelPXGControlBase::GetSize();
  auto count = [&](uint32_t colour) {
    VM::WKA::Picture target;
    target.setSize(size.mX, size.mY, true);
    target.fill(0xFFFFFFFFu);
    {
      PXGDrawContext dc(target);
      v->Draw(dc, TRect(0, 0, size.mX, size.mY));
    }
    int n = 0;
    const TRect l = v->GetLabelRect();
    for (int y = l.mTop; y < l.mBottom; ++y)
      for (int x = l.mLeft; x < l.mRight; ++x) n += target.pixel(x, y) == colour;
    return n;
  };
  EXPECT_GT(count(plain), 10);
  EXPECT_EQ(count(picked), 0);
  v->Select(true, false);
  EXPECT_GT(count(picked), 10);
  EXPECT_EQ(count(plain), 0);
  ReleasePanelFonts(fonts.fontManager());
}

TEST_F(DecorViews, TheBackgroundPictureShowsInPlayModeOnly) {
  MacroView* v = ShowMacro(kMacroEngraved);
  auto* data = dynamic_cast<MacroData*>(macro->mpCtrlData);
  ASSERT_NE(data, nullptr);
  IBmp* picture = SharedPicture(200, 200, 0xFF00FF00u, false);
  data->SetPicture(picture);
  EXPECT_EQ(FindSharedPicture(picture)->ClientCount(), 1u);
  const TPoint size = v->QuorbelPXGControlBase::GetSize();
  auto at = [&](int x) {
    VM::WKA::Picture target;
    target.setSize(size.mX, size.mY, true);
    target.fillRect(0, 0, size.mX, size.mY, 0xFF123456u);
    {
      PXGDrawContext dc(target);
      v->Draw(dc, TRect(0, 0, size.mX, size.mY));
    }
    return target.pixel(x, size.mY / 2);
  };
  ensemble->SetPanelLock(0);
  EXPECT_EQ(at(3), 0xFF123456u);
  EXPECT_NE(at(0), 0xFF00FF00u);
  EXPECT_TRUE(v->isTransparent());
  VM::QB::Region stale(VM::QB::RegionRect{0, 0, 500, 500});
  EXPECT_FALSE(v->getOpaqueRegion(stale));  // the frame covers nothing in edit mode
  ensemble->SetPanelLock(1);
  EXPECT_EQ(at(3), 0xFF00FF00u);
  EXPECT_EQ(at(0), 0xFF00FF00u);  // no frame line over the picture
  EXPECT_FALSE(v->isTransparent());
  VM::QB::Region region;
  ASSERT_TRUE(v->getOpaqueRegion(region));
  const TRect r = v->QuorbelPXGControlBase::GetRect();
  EXPECT_EQ(region.testRect(VM::QB::RegionRect{r.mLeft, r.mTop, r.mRight, r.mBottom}), VM::QB::kRectInside);
  // A picture that keeps its frame lines shows them.
  data->SetPictureHidesFrame(false);
  EXPECT_NE(at(0), 0xFF00FF00u);
  data->SetPicture(nullptr);
  EXPECT_EQ(FindSharedPicture(picture), nullptr);  // its last client left
}

TEST_F(DecorViews, AMoveInsideAMacroUndoesInOneStep) {
  ShowMacro(kMacroEngraved);
  CommandHistory* history = GetCommandHistory(ensemble.get());
  ASSERT_NE(history, nullptr);
  const int32_t before = history->countSteps();
  // Where the fader stands on the panel: the frame's place and the fader's place in it.
  auto shown = [&] {
    const TPoint f = ViewDataOf(macro, 1)->GetRect().TopLeft(), c = ViewDataOf(fader, 1)->GetRect().TopLeft();
    return TPoint(f.mX + c.mX, f.mY + c.mY);
  };
  const TPoint start = shown();
  fader->Select();
  panel.DragSelectionBy(TPoint(8, 4), false);
  panel.EndDrag();
  EXPECT_EQ(shown(), TPoint(start.mX + 8, start.mY + 4));
  EXPECT_EQ(history->countSteps(), before + 1);
  history->undo();
  EXPECT_EQ(shown(), start);
  EXPECT_EQ(ViewDataOf(fader, 1)->GetFirstView()->QuorbelPXGControlBase::GetRect().TopLeft(),
            ViewDataOf(fader, 1)->GetRect().TopLeft());
}

TEST_F(DecorViews, ACopiedPanelRebuildsTheMacrosFrames) {
  ShowMacro(kMacroEngraved);
  CtrlViewData* b = ViewDataOf(macro, 2);
  b->SetRect(TRect(100, 100, 100, 100), false);
  b->CreateViews(&panel, 2);
  auto* frameB = dynamic_cast<MacroView*>(b->GetFirstView());
  ASSERT_NE(frameB, nullptr);
  ViewDataOf(fader, 1)->SetFlags(ViewDataOf(fader, 1)->GetFlags() | kViewLabelHidden);
  auto* data = dynamic_cast<MacroData*>(macro->mpCtrlData);
  data->CopyPanel(1, 2, false, false);
  // Panel B's frame holds a new view of the fader made from panel A's settings.
  ASSERT_EQ(frameB->Children().size(), 1u);
  CtrlView* shown = ViewDataOf(fader, 2)->GetFirstView();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetOwner(), static_cast<QuorbelPXGControlContainer*>(frameB));
  EXPECT_NE(ViewDataOf(fader, 2)->GetFlags() & kViewLabelHidden, 0u);
  EXPECT_EQ(shown->QuorbelPXGControlBase::GetRect().TopLeft(), TPoint(8, 12));
}

TEST_F(DecorViews, MacroRecordsByVersion) {
  TSModul* m = Add(kTypeMacro);
  auto* data = dynamic_cast<MacroData*>(m->mpCtrlData);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetVersion(), 2);
  // A new macro: version, count, two view records, no picture, frame 0, hides the frame.
  const std::vector<uint8_t> fresh = Words().i(2).i(2).w(kEmptyViewRecord).w(kEmptyViewRecord).i(0).i(0).i(1).bytes;
  EXPECT_EQ(Written(*data), fresh);

  const Words styled = Words().i(2).u(kMacroTitleBar).i(8).i(8).i(60).i(60).i(0).i(0);
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t fileVersion;
    bool hides;
    int32_t frame;
    uint32_t style;
  };
  const Case cases[] = {
      {Words().i(2).i(2).w(styled).w(styled).i(0).i(3).i(0).bytes, 349, false, 3, kMacroTitleBar},
      // Version 1 records end after the view data.
      {Words().i(1).i(2).w(styled).w(styled).bytes, 349, true, 0, kMacroTitleBar},
      // Files before 313 hold nothing.
      {{}, 312, true, 0, 0},
  };
  for (const Case& c : cases) {
    MacroData back(m);
    EXPECT_EQ(ReadInto(back, c.bytes, c.fileVersion), c.bytes.size());
    EXPECT_EQ(back.GetPicture(), nullptr);
    EXPECT_EQ(back.PictureHidesFrame(), c.hides);
    EXPECT_EQ(back.GetPictureFrame(), c.frame);
    EXPECT_EQ(back.GetViewData(2)->GetFlags(), c.style);
  }

  // A picture reference in the record comes back as a shared picture with the module as client.
  IBmp* picture = SharedPicture(4, 4, 0xFFFF0000u, false);
  data->SetPicture(picture);
  data->SetPictureFrame(1);
  ClearPictureWrittenFlags();
  const std::vector<uint8_t> withPicture = Written(*data);
  data->SetPicture(nullptr);
  ClearPictureWrittenFlags();
  EXPECT_EQ(ReadInto(*data, withPicture, 349), withPicture.size());
  ASSERT_NE(data->GetPicture(), nullptr);
  EXPECT_EQ(data->GetPicture()->width(), 4);
  EXPECT_EQ(data->GetPictureFrame(), 1);
  data->SetPicture(nullptr);
}

TEST_F(DecorViews, DamagedMacroRecordsAreRefusedAndChangeNothing) {
  TSModul* m = Add(kTypeMacro);
  ViewDataOf(m, 1)->SetRect(TRect(4, 4, 40, 40), false);
  auto* data = dynamic_cast<MacroData*>(m->mpCtrlData);
  const std::vector<uint8_t> before = Written(*data);
  const Words moved = Words().i(2).i(0).i(80).i(80).i(90).i(90).i(0).i(0);
  const std::vector<uint8_t> damaged[] = {
      Words().i(2).i(3).w(moved).w(moved).w(moved).i(0).i(0).i(1).bytes,   // three view records
      Words().i(2).i(-1).bytes,                                             // a negative count
      Words().i(2).i(2).w(moved).w(moved).i(1).i(5).bytes,                  // a cut picture record
      Words().i(2).i(2).w(moved).w(moved).i(0).i(0).bytes,                  // no hides word
  };
  for (const auto& bytes : damaged) {
    EXPECT_THROW(ReadInto(*data, bytes, 349), TMessageError);
    EXPECT_EQ(Written(*data), before);
  }
}

// ---- pictures

TEST_F(DecorViews, AMultiPictureShowsTheFrameItsInputPicks) {
  TSModul* m = Add(kTypeMultiPicture);
  ASSERT_NE(m->mpMem, nullptr);
  auto* params = FindViewParams<TBitmapCtrlViewParams>(m);
  ASSERT_NE(params, nullptr);
  params->SetPicture(SharedPicture(8, 8, 0xFF0000FFu, false, 10));
  BitmapView* v = ShowPicture(m, kViewLabelHidden);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetControlRect(), TRect(0, 0, 8, 8));  // sized to one frame
  float sel = 0.0f;
  float* link = m->mpMem->mppIn[0];
  m->mpMem->mppIn[0] = &sel;
  const std::pair<float, int32_t> cases[] = {{2.7f, 2}, {-1.0f, 0}, {99.0f, 9}, {9.99f, 9}, {0.5f, 0}};
  for (const auto& [input, frame] : cases) {
    sel = input;
    v->onEvent(VM::PXG::kEventTimerTick, nullptr);
    EXPECT_EQ(v->GetFrame(), frame) << input;
  }
  m->mpMem->mppIn[0] = link;
  params->SetPicture(nullptr);

  // A Picture shows the record's frame.
  TSModul* still = Add(kTypePictureModule);
  auto* stillParams = FindViewParams<TBitmapCtrlViewParams>(still);
  stillParams->mFrameSetting = 3;
  BitmapView* sv = ShowPicture(still, kPictureFramed);
  EXPECT_EQ(sv->GetFrame(), 3);
  EXPECT_EQ(sv->GetBoundsRect().Width(), sv->GetControlRect().Width() + 4);
}

TEST_F(DecorViews, PadsLieOverMacroFramesAndPicturesUnderThem) {
  // Layers: a Picture 1, a macro frame 2, a Multi Picture 3.
  EXPECT_EQ(ShowMacro(kMacroEngraved)->GetPXGControl()->layer(), 2u);
  EXPECT_EQ(ShowPicture(Add(kTypePictureModule), 0)->GetPXGControl()->layer(), 1u);
  EXPECT_EQ(ShowPicture(Add(kTypeMultiPicture), 0)->GetPXGControl()->layer(), 3u);
}

TEST_F(DecorViews, PressesAndDragsOnAMultiPictureDriveItsOutputs) {
  struct Step {
    int x, y, action;  // action: press, move, release
  };
  struct Case {
    const char* name;
    bool relative;
    uint32_t flags;
    std::vector<Step> steps;
    int32_t stepX, stepY;  // steps of the X and Y parameters afterwards (of 127)
    float button;
  };
  const int kPress = VM::WKA::kMousePress, kMove = -1, kRelease = VM::WKA::kMouseRelease;
  const Case cases[] = {
      {"bottom-left", false, kViewLabelHidden, {{0, 31, kPress}}, 0, 0, 1.0f},
      {"top-right", false, kViewLabelHidden, {{31, 0, kPress}}, 127, 127, 1.0f},
      {"released", false, kViewLabelHidden, {{31, 0, kPress}, {0, 31, kMove}, {0, 31, kRelease}}, 0, 0, 0.0f},
      {"beyond the edges", false, kViewLabelHidden, {{-50, 80, kPress}}, 0, 0, 1.0f},
      {"relative press", true, kViewLabelHidden, {{10, 10, kPress}}, 64, 64, 1.0f},
      {"relative drag", true, kViewLabelHidden, {{10, 10, kPress}, {20, 10, kMove}}, 74, 64, 1.0f},
      {"relative up", true, kViewLabelHidden, {{10, 10, kPress}, {10, 5, kMove}}, 64, 69, 1.0f},
  };
  ensemble->SetPanelLock(1);
  for (const Case& c : cases) {
    TSModul* m = Add(kTypeMultiPicture);
    ASSERT_NE(m->mpCtrlParam2, nullptr);
    m->SetCtrlPosition(64, true, true);
    m->SetCtrlPositionY(64);
    FindViewParams<TBitmapCtrlViewParams>(m)->mFlag = c.relative;
    BitmapView* v = ShowPicture(m, c.flags);
    for (const Step& s : c.steps) {
      if (s.action == kMove) {
        VM::WKA::MouseMoveEvent e{s.x, s.y, 0};
        EXPECT_TRUE(v->OnMouseDrag(e)) << c.name;
      } else {
        auto e = Button(s.x, s.y, s.action);
        EXPECT_TRUE(s.action == kPress ? v->OnMouseDown(e) : v->OnMouseUp(e)) << c.name;
      }
    }
    EXPECT_EQ(m->GetCtrlStep(), c.stepX) << c.name;
    EXPECT_EQ(m->GetCtrlStepY(), c.stepY) << c.name;
    EXPECT_EQ(m->mpMem->GetCellValue(2), c.button) << c.name;
  }
}

TEST_F(DecorViews, LabelPressesClampAndPicturesAndEditModeIgnoreThem) {
  ensemble->SetPanelLock(1);
  TSModul* m = Add(kTypeMultiPicture);
  BitmapView* v = ShowPicture(m, 0);
  // Above the picture (on its label) and right of it.
  auto press = Button(v->GetControlRect().mRight + 40, v->GetControlRect().mTop - 1, VM::WKA::kMousePress);
  EXPECT_TRUE(v->OnMouseDown(press));
  EXPECT_EQ(m->GetCtrlStep(), 127);
  EXPECT_EQ(m->GetCtrlStepY(), 127);
  v->EndDrag();
  EXPECT_EQ(m->mpMem->GetCellValue(2), 0.0f);
  EXPECT_FALSE(v->IsHeld());

  // A control area one pixel wide maps every press to 0 rather than dividing by zero.
  ViewDataOf(m, 1)->SetSize(1, 1);
  v = ShowPicture(m, kViewLabelHidden);
  auto one = Button(0, 0, VM::WKA::kMousePress);
  v->OnMouseDown(one);
  EXPECT_EQ(m->GetCtrlStep(), 0);
  EXPECT_EQ(m->GetCtrlStepY(), 0);
  auto up = Button(0, 0, VM::WKA::kMouseRelease);
  v->OnMouseUp(up);
  EXPECT_EQ(m->mpMem->GetCellValue(2), 0.0f);

  TSModul* still = Add(kTypePictureModule);
  BitmapView* sv = ShowPicture(still, kViewLabelHidden);
  auto onPicture = Button(4, 4, VM::WKA::kMousePress);
  sv->OnMouseDown(onPicture);
  EXPECT_FALSE(sv->IsHeld());

  ensemble->SetPanelLock(0);
  v = ShowPicture(m, kViewLabelHidden);
  auto inEdit = Button(0, 0, VM::WKA::kMousePress);
  v->OnMouseDown(inEdit);
  EXPECT_FALSE(v->IsHeld());
  EXPECT_EQ(m->mpMem->GetCellValue(2), 0.0f);
}

TEST_F(DecorViews, PictureRecordsByVersion) {
  TSModul* m = Add(kTypeMultiPicture);
  // Panel B reads its base record only; rectangles of files before 331 move by 4.
  struct Case {
    int32_t fileVersion;
    TRect rect;
  };
  const Case cases[] = {{330, TRect(14, 24, 46, 56)}, {331, TRect(10, 20, 42, 52)}, {349, TRect(10, 20, 42, 52)}};
  for (const Case& c : cases) {
    const Words b = Words().i(2).i(0).i(10).i(20).i(42).i(52).i(32).i(32);
    std::vector<uint8_t> bytes = b.bytes;
    MemoryFile in;
    in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    ViewDataOf(m, 2)->Read(in, c.fileVersion);
    EXPECT_EQ(in.tell(), bytes.size()) << c.fileVersion;
    EXPECT_EQ(ViewDataOf(m, 2)->GetRect(), c.rect) << c.fileVersion;
  }
  // Panel A carries the shared record: frame setting and relative flag come back.
  auto* params = FindViewParams<TBitmapCtrlViewParams>(m);
  params->mFrameSetting = 2;
  params->mFlag = true;
  const std::vector<uint8_t> bytes = Written(*m->mpCtrlData);
  params->mFrameSetting = 0;
  params->mFlag = false;
  EXPECT_EQ(ReadInto(*m->mpCtrlData, bytes, 349), bytes.size());
  EXPECT_EQ(params->mFrameSetting, 2);
  EXPECT_TRUE(params->mFlag);
  // A copy between the panels reads no record into the shared one.
  params->mFrameSetting = 5;
  ViewDataOf(m, 1)->CopyFrom(*ViewDataOf(m, 2), true);
  EXPECT_EQ(params->mFrameSetting, 5);
}

}  // namespace
