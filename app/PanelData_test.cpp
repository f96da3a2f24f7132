// Panel data of control modules in the running program: every fader gets its view data, the
// module record keeps them, damaged records are refused, the copy command undoes, and a drag on
// a fader view moves the module's value through the value path.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/Startup.h"
#include "base/MessageError.h"
#include "engine/TAudioEngine.h"
#include "io/TInOut.h"
#include "panel/CtrlDataCommands.h"
#include "panel/CtrlViewData.h"
#include "panel/FaderView.h"
#include "panel/PanelData.h"
#include "panel/PanelTestSupport.h"
#include "pxg/Form.h"
#include "qb/Region.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/files/StructureFiles.h"
#include "wka/KeyCodes.h"

namespace {

// Type numbers as CreateByType takes them. Fader and knob share one view-data class and differ by
// style; the third type stands for modules that get no panel data.
constexpr int32_t kFader = 20;
constexpr int32_t kKnob = 21;
constexpr int32_t kSawtooth = 170;

class PanelData : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  // Inserts the new module under the root, so children are numbered in the order of the calls. The
  // insertion is checked with EXPECT because a function that returns a value cannot use ASSERT.
  TSModul* Add(int32_t type, const char* name) {
    TSModul* m = TSModul::CreateByType(ensemble->GetRootModule(), type, 1);
    m->mName = name;
    EXPECT_TRUE(ensemble->GetRootModule()->InsertChildModule(m));
    return m;
  }
  // Writes the structure into a growing memory file and copies out its used bytes, so the result
  // outlives the file and a test can damage it freely.
  std::vector<uint8_t> Save() {
    MemoryFile file;
    file.openOwned(3, 4096, 4096);
    WriteEnsembleStructure(ensemble.get(), file);
    return std::vector<uint8_t>(file.data(), file.data() + file.usedSize());
  }
  // The bytes come by value: the memory file takes a writable pointer, and a caller that loads the
  // same vector again must find it unchanged. A TMessageError from the reader passes through to
  // the caller.
  static void Load(TEnsemble* into, std::vector<uint8_t> bytes) {
    MemoryFile in;
    in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    ReadEnsembleStructure(into, in);
  }
  std::unique_ptr<TEnsemble> ensemble;
};

// For faders and knobs only: the cast is unchecked, and a module without panel data has a null
// mpCtrlData, which would be dereferenced here. Panel 1 is named A and panel 2 is named B in the
// copy command's text.
FaderViewData& ViewData(TSModul* m, int32_t panel) {
  return *static_cast<FaderViewData*>(m->mpCtrlData->GetViewData(panel));
}

TEST_F(PanelData, FadersAndKnobsGetViewDataOfTheirStyleOthersNone) {
  TSModul* fader = Add(kFader, "Cutoff");
  TSModul* knob = Add(kKnob, "Res");
  TSModul* saw = Add(kSawtooth, "Saw");
  ASSERT_NE(fader->mpCtrlData, nullptr);
  ASSERT_NE(knob->mpCtrlData, nullptr);
  EXPECT_EQ(saw->mpCtrlData, nullptr);
  for (int32_t panel : {1, 2}) {
    EXPECT_EQ(ViewData(fader, panel).GetPanel(), panel);
    EXPECT_TRUE(ViewData(fader, panel).IsFader());
    EXPECT_FALSE(ViewData(knob, panel).IsFader());
    // A fresh module starts with width 91, which is 6 * 15 + 1 and so already a width that
    // snapping keeps, and with height 0.
    EXPECT_EQ(ViewData(fader, panel).GetSize(), TPoint(91, 0));
  }
  EXPECT_EQ(CreateCtrlData(nullptr), nullptr);
}

TEST_F(PanelData, FaderWidthsSnapDownToSixKPlusOne) {
  TSModul* fader = Add(kFader, "F");
  // Pairs of given and kept width. The kept one is the largest 6k + 1 not above the given: 96
  // falls to 6 * 15 + 1 = 91, while 97 = 6 * 16 + 1 stays. Width 0 is raised to 1, the smallest.
  // The height passes through unchanged.
  const std::pair<int32_t, int32_t> cases[] = {{91, 91}, {92, 91}, {96, 91}, {97, 97}, {1, 1}, {0, 1}};
  for (auto [given, kept] : cases) {
    ViewData(fader, 1).SetSize(given, 40);
    EXPECT_EQ(ViewData(fader, 1).GetSize(), TPoint(kept, 40)) << given;
  }
}

TEST_F(PanelData, ViewDataRoundTripThroughTheEnsembleFile) {
  TSModul* fader = Add(kFader, "Cutoff");
  TSModul* knob = Add(kKnob, "Res");
  ViewData(fader, 1).SetRect(TRect(8, 12, 40, 120), false);
  // 19 is 6 * 3 + 1, so snapping leaves it alone and the comparison after loading sees a width
  // other than the default 91.
  ViewData(fader, 1).SetSize(19, 91);
  ViewData(fader, 2).SetFlags(0x10000u | kViewLabelHidden | 4u);
  ViewData(fader, 2).SetRect(TRect(-4, 0, 100, 30), false);
  ViewData(knob, 2).SetFlags(kViewHidden);
  auto loaded = std::make_unique<TEnsemble>(nullptr);
  Load(loaded.get(), Save());
  TSModul* root = loaded->GetRootModule();
  ASSERT_EQ(root->mNumChildren, 2);
  // Children are compared by index, so the file must keep their order: 0 is the fader, 1 the knob.
  for (int32_t i = 0; i < 2; ++i) {
    TSModul* was = ensemble->GetRootModule()->mppChild[i];
    TSModul* now = root->mppChild[i];
    ASSERT_NE(now->mpCtrlData, nullptr);
    // Two versions are stored: 1 for the control-data record as a whole, and 2 for each view-data
    // record inside it.
    EXPECT_EQ(static_cast<CtrlData<FaderViewData>*>(now->mpCtrlData)->GetStoredVersion(), 1);
    for (int32_t panel : {1, 2}) {
      EXPECT_EQ(ViewData(now, panel).GetFlags(), ViewData(was, panel).GetFlags());
      EXPECT_EQ(ViewData(now, panel).GetRect(), ViewData(was, panel).GetRect());
      EXPECT_EQ(ViewData(now, panel).GetSize(), ViewData(was, panel).GetSize());
      EXPECT_EQ(ViewData(now, panel).GetStoredVersion(), 2);
    }
  }
  // The knob was hidden on panel 2 alone, so a flag read into the wrong panel's record would show
  // up here.
  EXPECT_FALSE(root->mppChild[1]->IsShownOnPanel(2));
  EXPECT_TRUE(root->mppChild[1]->IsShownOnPanel(1));
}

// A control-data record alone: header (version, count) and view-data records.
TEST_F(PanelData, RecordVersionsAndCounts) {
  TSModul* fader = Add(kFader, "F");
  struct Case {
    int32_t fileVersion;
    std::vector<int32_t> words;
    bool refused;
    TRect panelA, panelB;
  };
  // One view-data record is eight words: version 2, flags, left, top, right, bottom, width,
  // height. The two records differ in their rectangles alone, which tells the panels apart after
  // reading.
  const std::vector<int32_t> a = {2, 0x10000, 1, 2, 3, 4, 91, 0};
  const std::vector<int32_t> b = {2, 0x10000, 5, 6, 7, 8, 91, 0};
  auto join = [](std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // A count below two is accepted, and the panels without a record keep their defaults. Counts of
  // 3 and -1 are refused, and so is a second record that ends after two of its eight words. At
  // file version 312 the two records in the buffer have no effect on the rectangles.
  const Case cases[] = {
      {349, join({{1, 2}, a, b}), false, TRect(1, 2, 3, 4), TRect(5, 6, 7, 8)},
      {349, join({{1, 1}, a}), false, TRect(1, 2, 3, 4), TRect()},
      {349, {1, 0}, false, TRect(), TRect()},
      {312, join({a, b}), false, TRect(), TRect()},  // older files keep the defaults
      {349, join({{1, 3}, a, b, b}), true, TRect(), TRect()},
      {349, join({{1, -1}}), true, TRect(), TRect()},
      {349, join({{1, 2}, a, {2, 0}}), true, TRect(), TRect()},  // truncated
  };
  for (const Case& c : cases) {
    auto data = std::unique_ptr<ICtrlData>(CreateCtrlData(fader));
    MemoryFile in;
    // A copy, since the cases are const and the memory file wants a writable buffer. Its size is
    // given in bytes: the first case has 2 + 8 + 8 = 18 words, hence 72 bytes.
    std::vector<int32_t> words = c.words;
    in.openBuffer(1, words.data(), static_cast<unsigned>(words.size() * 4));
    if (c.refused) {
      try {
        data->Read(in, c.fileVersion);
        // Reached only when Read returns without throwing, so a damaged record that is accepted
        // fails the test.
        ADD_FAILURE() << "accepted " << words.size() << " words";
      } catch (const TMessageError& e) {
        EXPECT_EQ(e.Id(), 20003u);
      }
      continue;
    }
    data->Read(in, c.fileVersion);
    EXPECT_EQ(data->GetViewData(1)->GetRect(), c.panelA);
    EXPECT_EQ(data->GetViewData(2)->GetRect(), c.panelB);
    EXPECT_EQ(data->GetViewData(1)->GetSize(), TPoint(91, 0));
  }
}

TEST_F(PanelData, ADamagedPanelRecordLeavesTheEnsembleAsItWas) {
  TSModul* fader = Add(kFader, "Cutoff");
  ViewData(fader, 1).SetRect(TRect(1, 2, 3, 4), false);
  std::vector<uint8_t> bytes = Save();
  // The view-data count follows the control-data version 1 and precedes the first record.
  const std::vector<uint8_t> marker = {1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
  // The marker is five little-endian words: control-data version 1, count 2, record version 2,
  // flags 0x10000 and left edge 1. The last one comes from the rectangle set above, so changing
  // that rectangle means changing the marker.
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  auto target = std::make_unique<TEnsemble>(nullptr);
  TSModul* kept = TSModul::CreateByType(target->GetRootModule(), kKnob, 1);
  kept->mName = "Kept";
  ASSERT_TRUE(target->GetRootModule()->InsertChildModule(kept));
  std::vector<uint8_t> counted = bytes;
  // Offset 4 is the low byte of the count, which goes from 2 to 3, one more than the two panels.
  counted[(at - bytes.begin()) + 4] = 3;
  // Twelve bytes keep the version, the count and the first record's version; the file ends just
  // before that record's flags.
  std::vector<uint8_t> truncated(bytes.begin(), at + 12);
  // Both damaged files go into the same target, so the first refusal must leave it fit for another
  // load.
  for (const auto& damaged : {counted, truncated}) {
    try {
      Load(target.get(), damaged);
      ADD_FAILURE() << "damaged file accepted";
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), 20003u);
    }
    ASSERT_EQ(target->GetRootModule()->mNumChildren, 1);
    // Compares the pointer, not the name: the very same module must still be there, not an equal
    // one built anew.
    EXPECT_EQ(target->GetRootModule()->mppChild[0], kept);
  }
}

TEST_F(PanelData, CopyFromKeepsThePlaceUnlessAskedAndTheCopyCommandUndoes) {
  TSModul* fader = Add(kFader, "Cutoff");
  ViewData(fader, 1).SetRect(TRect(0, 0, 20, 100), false);
  ViewData(fader, 1).SetFlags(0x10000u | kViewHidden);
  ViewData(fader, 2).SetRect(TRect(40, 8, 60, 50), false);
  CommandHistory* history = GetCommandHistory(ensemble.get());
  ASSERT_NE(history, nullptr);
  // Copies from panel 1 to panel 2. The final false keeps the target's own place, so only the
  // flags and the extent come across: the source is 20 by 100, and at (40, 8) that gives (40, 8,
  // 60, 108).
  auto* cmd = new CtrlDataCopyCmd(fader, 1, 2, false);
  EXPECT_EQ(cmd->getName().ToStd(), "Appearance 'Cutoff' Panel A->B");
  history->execute(cmd);
  EXPECT_FALSE(ViewData(fader, 2).IsVisible());
  EXPECT_EQ(ViewData(fader, 2).GetRect(), TRect(40, 8, 60, 108));  // own place, copied extent
  history->undo();
  EXPECT_TRUE(ViewData(fader, 2).IsVisible());
  EXPECT_EQ(ViewData(fader, 2).GetRect(), TRect(40, 8, 60, 50));
  history->redo();
  EXPECT_FALSE(ViewData(fader, 2).IsVisible());
  // This command is built for its name alone and never executed, so the panels stay as the redo
  // left them.
  EXPECT_EQ(CtrlDataCopyCmd(fader, 2, 1, false).getName().ToStd(), "Appearance 'Cutoff' Panel B->A");
}

TEST_F(PanelData, HidingDestroysTheViewsAndOtherFlagsRefreshThem) {
  TSModul* fader = Add(kFader, "Cutoff");
  panel_test::TestPanel panel;
  CtrlViewData& d = ViewData(fader, 1);
  d.SetRect(TRect(8, 8, 32, 132), false);
  d.CreateViews(&panel, 1);
  // The repeated call must add nothing: the panel still holds the two views of the first call, not
  // four.
  d.CreateViews(&panel, 1);
  ASSERT_NE(d.GetSecondView(), nullptr);
  EXPECT_EQ(panel.Children().size(), 2u);
  EXPECT_EQ(d.GetFirstView()->GetRect(), TRect(8, 8, 32, 132));
  // A flag change that leaves the view visible keeps the views; setting the hidden mark, as below,
  // removes both from the panel.
  d.SetFlags(d.GetFlags() | kViewLabelHidden);
  EXPECT_NE(d.GetFirstView(), nullptr);
  d.SetFlags(d.GetFlags() | kViewHidden);
  EXPECT_EQ(d.GetFirstView(), nullptr);
  EXPECT_EQ(d.GetSecondView(), nullptr);
  EXPECT_TRUE(panel.Children().empty());
  EXPECT_FALSE(fader->IsShownOnPanel(1));
  d.SetFlags(d.GetFlags() & ~kViewHidden);
  EXPECT_EQ(d.GetFirstView(), nullptr);  // clearing the mark makes no view
  d.CreateViews(&panel, 1);
  ASSERT_NE(d.GetFirstView(), nullptr);
  // A module going away takes its views out of the panel.
  ensemble->GetRootModule()->DeleteChild(fader, 1, 0);
  EXPECT_TRUE(panel.Children().empty());
}

// Drags on a fader view put on a form, through the form's own event dispatch.
class FaderDrag : public PanelData {
 protected:
  void SetUp() override {
    PanelData::SetUp();
    ASSERT_TRUE(VM::QB::InitRegions());
    form.setSize(TPoint(400, 300));
    form.open();
  }
  // Shows the module on panel 2. The style replaces all the flags, 0 for a knob and 0x10000 for a
  // fader, and is set before the views are made. Only the first view joins the form, which is what
  // lets it receive the form's events and makes the form delete it.
  FaderView* Show(TSModul* m, const TRect& r, uint32_t style) {
    CtrlViewData& d = ViewData(m, 2);
    d.SetRect(r, false);
    d.SetFlags(style);
    d.CreateViews(&panel, 2);
    auto* view = static_cast<FaderView*>(d.GetFirstView());
    form.addControl(view);
    return view;
  }
  // The engine gives the modules their memory, which the value path writes.
  void Build() {
    // Call this after adding the modules and before SetCtrlPosition. The test that only changes
    // the selection does without it.
    TAudioEngine* engine = GetAudioEngine(ensemble.get());
    ASSERT_NE(engine, nullptr);
    engine->UpdateAfterChange(ensemble->GetRootModule());
  }
  // Action 1 is a press and 2 a release. The third field holds the modifier bits, here none, so a
  // test that needs Shift builds its own event.
  void Button(int x, int y, int action) {
    VM::WKA::MouseButtonEvent e{x, y, 0, 1, action};
    form.onEvent(VM::PXG::kEventMouseButton, &e);
  }
  void Move(int x, int y) {
    VM::WKA::MouseMoveEvent e{x, y, 0};
    form.onEvent(VM::PXG::kEventMouseMove, &e);
  }
  // Declared before the form and so destroyed after it; both go before the base fixture's
  // ensemble, whose view data the views must still find when they leave.
  panel_test::TestPanel panel;
  VM::PXG::Form form;  // goes first: it deletes the views, which leave their view data
};

TEST_F(FaderDrag, PlayModeDragsStepOnePixelPerStepAndEditModeMovesTheView) {
  struct Case {
    const char* name;
    uint32_t style;
    TRect rect;
    int32_t start;
    std::vector<TPoint> path;  // press at the first point, moves through the rest
    std::vector<int32_t> sent;
  };
  // One pixel is one step, counted from the value at the press: 180 to 53 is 127 pixels up and
  // takes 0 to 127, and from 10 a move of 30 gives 40. Values are held to 0..127, so 120 + 50 ends
  // at 127 and the next move changes nothing. The last case has the same style as the upright
  // ones; its rectangle, wider than high, makes it follow x instead of y.
  const Case cases[] = {
      {"knob sweeps its range in 127 px", 0, TRect(100, 20, 140, 200), 0, {{110, 180}, {110, 53}}, {127}},
      {"upright fader up 30", 0x10000, TRect(100, 20, 120, 200), 10, {{110, 150}, {110, 120}}, {40}},
      {"beyond the top once", 0x10000, TRect(100, 20, 120, 200), 120, {{110, 150}, {110, 100}, {110, 60}}, {127}},
      {"beyond the bottom once", 0x10000, TRect(100, 20, 120, 200), 5, {{110, 30}, {110, 60}, {110, 90}}, {0}},
      {"return to the same step", 0x10000, TRect(100, 20, 120, 200), 64, {{110, 100}, {110, 90}, {110, 100}}, {74, 64}},
      {"lying fader to the right", 0x10000, TRect(100, 20, 300, 40), 10, {{110, 30}, {130, 30}}, {30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing removes the faders of earlier cases, so their views lie under the new one at
    // overlapping places, and the press must reach the view added last.
    TSModul* fader = Add(kFader, "Cutoff");
    Build();
    fader->SetCtrlPosition(c.start, true, true);
    ASSERT_EQ(fader->GetCtrlStep(), c.start);
    FaderView* view = Show(fader, c.rect, c.style);
    ASSERT_NE(view, nullptr);
    std::vector<int32_t> sent;
    int32_t last = fader->GetCtrlStep();
    Button(c.path[0].mX, c.path[0].mY, 1);
    for (size_t i = 1; i < c.path.size(); ++i) {
      Move(c.path[i].mX, c.path[i].mY);
      // Notes a step only when it differs from the one before. Moving on past an end therefore
      // adds no entry, while coming back to 64 after 74 does.
      if (fader->GetCtrlStep() != last) sent.push_back(last = fader->GetCtrlStep());
    }
    Button(c.path.back().mX, c.path.back().mY, 2);
    EXPECT_EQ(sent, c.sent);
    EXPECT_FALSE(view->HasValueDrag());
  }
  // Edit mode: the same press and move shifts the view on the grid, never the value.
  ensemble->SetPanelLock(0);
  TSModul* fader = Add(kFader, "Edit");
  Build();
  fader->SetCtrlPosition(50, true, true);
  FaderView* view = Show(fader, TRect(200, 20, 220, 200), 0x10000);
  Button(210, 100, 1);
  Move(210, 60);
  Button(210, 60, 2);
  EXPECT_EQ(fader->GetCtrlStep(), 50);
  // The pointer went from y 100 to 60, 40 pixels up, so the top goes from 20 to -20: a view may
  // leave the panel's upper edge.
  EXPECT_EQ(view->GetRect().mTop, -20);
  EXPECT_EQ(ViewData(fader, 2).GetRect().mTop, -20);  // the view data follows the view
}

TEST_F(FaderDrag, ShiftClickInEditModeDeselectsOneViewOnly) {
  ensemble->SetPanelLock(0);
  TSModul* a = Add(kFader, "A");
  TSModul* b = Add(kFader, "B");
  Show(a, TRect(100, 20, 120, 200), 0x10000);
  Show(b, TRect(200, 20, 220, 200), 0x10000);
  a->Select();
  b->Select();
  // The point lies inside A's view (x 100 to 120) and well clear of B's, which starts at 200.
  VM::WKA::MouseButtonEvent press{110, 100, VM::WKA::kShiftBit, 1, 1};
  form.onEvent(VM::PXG::kEventMouseButton, &press);
  Button(110, 100, 2);
  EXPECT_EQ(a->mSelected, 0);
  EXPECT_NE(b->mSelected, 0);
}

TEST_F(PanelData, ResetViewDataGivesEveryModuleItsDefaults) {
  TSModul* fader = Add(kFader, "F");
  ViewData(fader, 1).SetRect(TRect(4, 4, 8, 8), false);
  ViewData(fader, 2).SetFlags(kViewHidden | 0x10000u);
  ensemble->GetRootModule()->ResetViewData();
  ASSERT_NE(fader->mpCtrlData, nullptr);
  // The view data is fetched again after the reset instead of being held across it, so the check
  // does not depend on the old objects surviving.
  EXPECT_EQ(ViewData(fader, 1).GetRect(), TRect());
  EXPECT_TRUE(ViewData(fader, 2).IsVisible());
}

TEST_F(FaderDrag, ArrowsStepTheValueWhenLockedAndMoveTheSelectionInEditMode) {
  TSModul* fader = Add(kFader, "Cutoff");
  Build();
  fader->SetCtrlPosition(64, true, true);
  FaderView* view = Show(fader, TRect(100, 20, 120, 200), 0x10000);
  // Hands the key straight to the view, past the form; the result tells whether the view used the
  // key.
  auto key = [&](uint32_t word) { return view->OnEvent(kEventKeyDown, &word); };
  struct Case {
    uint32_t word;
    int32_t step;
  };
  // The cases build on each other: 64 goes to 65, 66, 65 and back to 64. Up and right add a step,
  // down and left take one away.
  for (Case c : {Case{VM::WKA::KeyCode::kUp, 65}, Case{VM::WKA::KeyCode::kRight, 66},
                 Case{VM::WKA::KeyCode::kDown, 65}, Case{VM::WKA::KeyCode::kLeft, 64}}) {
    EXPECT_TRUE(key(c.word));
    EXPECT_EQ(fader->GetCtrlStep(), c.step);
  }
  EXPECT_EQ(view->GetRect(), TRect(100, 20, 120, 200));
  ensemble->SetPanelLock(0);
  EXPECT_FALSE(key(VM::WKA::KeyCode::kUp));  // not selected: nothing moves
  fader->Select();
  EXPECT_TRUE(key(VM::WKA::KeyCode::kRight));
  // A plain arrow moves the selected view by 4 pixels; with Ctrl, as below, it moves by 40, from
  // top 20 to 60.
  EXPECT_EQ(view->GetRect(), TRect(104, 20, 124, 200));
  EXPECT_TRUE(key(VM::WKA::KeyCode::kDown | VM::WKA::kCtrlBit));
  EXPECT_EQ(view->GetRect(), TRect(104, 60, 124, 240));
  EXPECT_EQ(ViewData(fader, 2).GetRect(), TRect(104, 60, 124, 240));
  // Still the value the four play-mode keys ended on: in edit mode the arrows moved the view and
  // left the value alone.
  EXPECT_EQ(fader->GetCtrlStep(), 64);
}

}  // namespace
