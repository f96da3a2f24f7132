// Panel data of control modules in the running program: every fader gets its view data, the
// module record keeps them, damaged records are refused, the copy command undoes, and a drag on
// a fader view moves the module's value through the value path.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/shell/Startup.h"
#include "base/MessageError.h"
#include "engine/TAudioEngine.h"
#include "io/TInOut.h"
#include "panel/CtrlDataCommands.h"
#include "panel/CtrlViewData.h"
#include "panel/FaderView.h"
#include "panel/PanelControls.h"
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

// The tests build modules by these type numbers in a fresh ensemble, change their view data for
// panel 1 or 2, and read the result back from the data, a saved file, the command history or a
// view. The fixture holds the ensemble and the save and load helpers. The drag fixture adds a
// panel and a form, and there a module must be added, built by the engine and given its value
// before its view is shown and events are sent.
constexpr int32_t kFader = 20;
constexpr int32_t kKnob = 21;
constexpr int32_t kSawtooth = 170;

// Each test gets its own ensemble, so module pointers from Add belong to that ensemble's tree and
// are not deleted by the tests themselves.
class PanelData : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  // The name is set before insertion. A refused insertion is recorded as a failure but the module
  // is still returned, so the test runs on.
  TSModul* Add(int32_t type, const char* name) {
    TSModul* m = TSModul::CreateByType(ensemble->GetRootModule(), type, 1);
    m->mName = name;
    EXPECT_TRUE(ensemble->GetRootModule()->InsertChildModule(m));
    return m;
  }
  // Copies only the used part of the file, since the buffer behind it may be larger than what was
  // written.
  std::vector<uint8_t> Save() {
    MemoryFile file;
    file.openOwned(3, 4096, 4096);
    WriteEnsembleStructure(ensemble.get(), file);
    return std::vector<uint8_t>(file.data(), file.data() + file.usedSize());
  }
  // Takes the bytes by value because the memory file needs a writable buffer. The caller's vector
  // stays as it was, and the copy lives until the read ends or throws.
  static void Load(TEnsemble* into, std::vector<uint8_t> bytes) {
    MemoryFile in;
    in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
    ReadEnsembleStructure(into, in);
  }
  std::unique_ptr<TEnsemble> ensemble;
};

// The cast is unchecked and the control data is dereferenced at once, so the module must be one
// that has panel data: a fader or knob, not the sawtooth.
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
    // The default width 91 already has the form the width rule keeps: 6 * 15 + 1. The height
    // starts at 0.
    EXPECT_EQ(ViewData(fader, panel).GetSize(), TPoint(91, 0));
  }
  EXPECT_EQ(CreateCtrlData(nullptr), nullptr);
}

TEST_F(PanelData, FaderWidthsSnapDownToSixKPlusOne) {
  TSModul* fader = Add(kFader, "F");
  // The width kept is 6k + 1. For 96, k is 95 / 6 = 15, which gives 91; 97 gives k = 16 and stays
  // 97. Zero is the exception to snapping down: it is raised to the smallest width, 1. The height
  // passes through unchanged.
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
  // 19 is 6 * 3 + 1, so the width rule leaves it alone and the loaded size can be compared with
  // exactly what was set here.
  ViewData(fader, 1).SetSize(19, 91);
  ViewData(fader, 2).SetFlags(0x10000u | kViewLabelHidden | 4u);
  // A negative left edge checks that coordinates keep their sign in the file.
  ViewData(fader, 2).SetRect(TRect(-4, 0, 100, 30), false);
  ViewData(knob, 2).SetFlags(kViewHidden);
  auto loaded = std::make_unique<TEnsemble>(nullptr);
  Load(loaded.get(), Save());
  TSModul* root = loaded->GetRootModule();
  ASSERT_EQ(root->mNumChildren, 2);
  for (int32_t i = 0; i < 2; ++i) {
    // Children are paired by index, so this also relies on the file keeping the order of
    // insertion: fader first, knob second.
    TSModul* was = ensemble->GetRootModule()->mppChild[i];
    TSModul* now = root->mppChild[i];
    ASSERT_NE(now->mpCtrlData, nullptr);
    // Two versions are stored: 1 for the control data as a whole and 2 for each view-data record.
    // The hand-made records in the next test begin with the same numbers.
    EXPECT_EQ(static_cast<CtrlData<FaderViewData>*>(now->mpCtrlData)->GetStoredVersion(), 1);
    for (int32_t panel : {1, 2}) {
      EXPECT_EQ(ViewData(now, panel).GetFlags(), ViewData(was, panel).GetFlags());
      EXPECT_EQ(ViewData(now, panel).GetRect(), ViewData(was, panel).GetRect());
      EXPECT_EQ(ViewData(now, panel).GetSize(), ViewData(was, panel).GetSize());
      EXPECT_EQ(ViewData(now, panel).GetStoredVersion(), 2);
    }
  }
  // The knob was hidden on panel 2 only, so the mark must come back for that panel and leave panel
  // 1 showing.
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
  // One view-data record is eight 32-bit words: version 2, the flags, the rectangle as left, top,
  // right and bottom, then width and height.
  const std::vector<int32_t> a = {2, 0x10000, 1, 2, 3, 4, 91, 0};
  const std::vector<int32_t> b = {2, 0x10000, 5, 6, 7, 8, 91, 0};
  auto join = [](std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // With a count of 1 the second panel keeps its default, and with 0 both do. Counts of 3 and -1
  // are refused, and so is a second record that stops after two of its eight words. The file of
  // version 312 has no header, and its rectangles are not taken over.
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
    // New control data for every case, so that a rectangle read in one case cannot pass for the
    // result of the next.
    auto data = std::unique_ptr<ICtrlData>(CreateCtrlData(fader));
    MemoryFile in;
    std::vector<int32_t> words = c.words;
    // The size is given in bytes, four to a word. It marks where the input ends, which is what
    // makes the short record a truncated one.
    in.openBuffer(1, words.data(), static_cast<unsigned>(words.size() * 4));
    if (c.refused) {
      try {
        data->Read(in, c.fileVersion);
        ADD_FAILURE() << "accepted " << words.size() << " words";
      } catch (const TMessageError& e) {
        // A bad count and a truncated record raise the same error number.
        EXPECT_EQ(e.Id(), 20003u);
      }
      continue;
    }
    data->Read(in, c.fileVersion);
    EXPECT_EQ(data->GetViewData(1)->GetRect(), c.panelA);
    EXPECT_EQ(data->GetViewData(2)->GetRect(), c.panelB);
    // Holds for records that were read and for defaults alike, as the records carry the default
    // size.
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
  // flags 0x10000 and the left edge 1 set above. Including the flags and the edge makes a chance
  // match elsewhere in the file less likely.
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  auto target = std::make_unique<TEnsemble>(nullptr);
  TSModul* kept = TSModul::CreateByType(target->GetRootModule(), kKnob, 1);
  kept->mName = "Kept";
  ASSERT_TRUE(target->GetRootModule()->InsertChildModule(kept));
  std::vector<uint8_t> counted = bytes;
  // Byte 4 past the match is the low byte of the count, so 2 becomes 3. The offset is worked out
  // from the original vector because the iterator does not belong to the copy.
  counted[(at - bytes.begin()) + 4] = 3;
  // Keeps the two header words and the record's version, 12 bytes, and cuts the file off before
  // the flags.
  std::vector<uint8_t> truncated(bytes.begin(), at + 12);
  for (const auto& damaged : {counted, truncated}) {
    try {
      Load(target.get(), damaged);
      ADD_FAILURE() << "damaged file accepted";
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), 20003u);
    }
    ASSERT_EQ(target->GetRootModule()->mNumChildren, 1);
    // Comparing the pointer shows that the old module itself is still there, not an equal one
    // built again. The second damaged file is loaded into the same ensemble, so the first failure
    // must also leave it usable.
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
  // The arguments are the module, the source panel, the target panel and whether the place is
  // copied too. The test does not delete the command after handing it to the history, which needs
  // it for undo and redo.
  auto* cmd = new CtrlDataCopyCmd(fader, 1, 2, false);
  EXPECT_EQ(cmd->getName().ToStd(), "Appearance 'Cutoff' Panel A->B");
  history->execute(cmd);
  EXPECT_FALSE(ViewData(fader, 2).IsVisible());
  // The source is 20 by 100 and the target's corner is (40, 8), so the copy ends at 40 + 20 = 60
  // and 8 + 100 = 108.
  EXPECT_EQ(ViewData(fader, 2).GetRect(), TRect(40, 8, 60, 108));  // own place, copied extent
  history->undo();
  EXPECT_TRUE(ViewData(fader, 2).IsVisible());
  // Undo has to bring back the flags and the old bottom edge, 50, together.
  EXPECT_EQ(ViewData(fader, 2).GetRect(), TRect(40, 8, 60, 50));
  history->redo();
  EXPECT_FALSE(ViewData(fader, 2).IsVisible());
  // This command is built only to read its name and is not executed.
  EXPECT_EQ(CtrlDataCopyCmd(fader, 2, 1, false).getName().ToStd(), "Appearance 'Cutoff' Panel B->A");
}

TEST_F(PanelData, HidingDestroysTheViewsAndOtherFlagsRefreshThem) {
  TSModul* fader = Add(kFader, "Cutoff");
  panel_test::TestPanel panel;
  CtrlViewData& d = ViewData(fader, 1);
  d.SetRect(TRect(8, 8, 32, 132), false);
  d.CreateViews(&panel, 1);
  // The second call must add nothing: the panel still holds two children, the first and the second
  // view.
  d.CreateViews(&panel, 1);
  ASSERT_NE(d.GetSecondView(), nullptr);
  EXPECT_EQ(panel.Children().size(), 2u);
  EXPECT_EQ(d.GetFirstView()->GetPosition(), TPoint(8, 8));  // its size is the layout's
  d.SetFlags(d.GetFlags() | kViewLabelHidden);
  EXPECT_NE(d.GetFirstView(), nullptr);
  // The hidden mark takes both views out at once, while the label mark before it left the first
  // view in place.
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
  // Removing the module is enough to empty the panel. The fader pointer and the reference to its
  // view data are not used after that.
  EXPECT_TRUE(panel.Children().empty());
}

// Drags on a fader view put on a form, through the form's own event dispatch.
class FaderDrag : public PanelData {
 protected:
  void SetUp() override {
    // The base goes first because it creates the ensemble. If an assertion here fails, the test
    // body is not run.
    PanelData::SetUp();
    ASSERT_TRUE(VM::QB::InitRegions());
    form.setSize(TPoint(400, 300));
    form.open();
  }
  // The style replaces all flags and is set before the views are created, so they start out with
  // it. The view then joins the form as well, since the events are sent through the form.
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
    TAudioEngine* engine = GetAudioEngine(ensemble.get());
    ASSERT_NE(engine, nullptr);
    // Must run after a module is added and before its position is set, so each case that adds a
    // fader builds again.
    engine->UpdateAfterChange(ensemble->GetRootModule());
  }
  // Action 1 is the press and 2 the release. The third field holds the modifier keys, here none,
  // and a test that needs Shift makes its own event.
  void Button(int x, int y, int action) {
    VM::WKA::MouseButtonEvent e{x, y, 0, 1, action};
    form.onEvent(VM::PXG::kEventMouseButton, &e);
  }
  void Move(int x, int y) {
    VM::WKA::MouseMoveEvent e{x, y, 0};
    form.onEvent(VM::PXG::kEventMouseMove, &e);
  }
  // Members are destroyed in reverse order, so the panel outlives the form. The ensemble is in the
  // base class and goes after both, which keeps the view data alive while the form deletes the
  // views.
  panel_test::TestPanel panel;
  VM::PXG::Form form;  // goes first: it deletes the views, which leave their view data
};

// The middle of the view's control area in form coordinates.
TPoint ControlCentre(FaderView* view) {
  const TRect c = view->GetControlRect();
  const TPoint p = view->GetPosition();
  // The control's rectangle is relative to the view, so the view's position is added to its
  // middle.
  return TPoint(p.mX + (c.mLeft + c.mRight) / 2, p.mY + (c.mTop + c.mBottom) / 2);
}

TEST_F(FaderDrag, PlayModeDragsStepOnePixelPerStepAndEditModeMovesTheView) {
  struct Case {
    const char* name;
    uint32_t style;
    int32_t start;
    // Each point is an offset from the press, not from the point before it: {0, -10} followed by
    // {0, 0} goes up ten pixels and back.
    std::vector<TPoint> path;  // pointer travel from the press at the control's middle
    std::vector<int32_t> sent;
  };
  // One pixel is one step, limited to 0 and 127. From 120, a pull of 50 would give 170 and stops
  // at 127; going on to 90 changes nothing, so only one value is expected.
  const Case cases[] = {
      {"knob sweeps its range in 127 px", 0, 0, {{0, -127}}, {127}},
      {"upright fader up 30", 0x10000, 10, {{0, -30}}, {40}},
      {"beyond the top once", 0x10000, 120, {{0, -50}, {0, -90}}, {127}},
      {"beyond the bottom once", 0x10000, 5, {{0, 30}, {0, 60}, {0, 90}}, {0}},
      {"return to the same step", 0x10000, 64, {{0, -10}, {0, 0}}, {74, 64}},
      {"lying fader to the right", 0x10040, 10, {{20, 0}}, {30}},
      {"an upright fader ignores sideways travel", 0x10000, 10, {{40, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier faders stay on the form in the same rectangle, so each case relies on the newest
    // view receiving the press. The cases also rely on a new ensemble starting with its panel
    // locked.
    TSModul* fader = Add(kFader, "Cutoff");
    Build();
    fader->SetCtrlPosition(c.start, true, true);
    ASSERT_EQ(fader->GetCtrlStep(), c.start);
    FaderView* view = Show(fader, TRect(100, 20, 140, 200), c.style);
    ASSERT_NE(view, nullptr);
    const TPoint at = ControlCentre(view);
    std::vector<int32_t> sent;
    int32_t last = fader->GetCtrlStep();
    Button(at.mX, at.mY, 1);
    for (const TPoint& d : c.path) {
      Move(at.mX + d.mX, at.mY + d.mY);
      // Only a change of step is recorded, so a move that leaves the value at its limit adds no
      // entry.
      if (fader->GetCtrlStep() != last) sent.push_back(last = fader->GetCtrlStep());
    }
    // Released where the last move ended, so the release brings no travel of its own.
    Button(at.mX + c.path.back().mX, at.mY + c.path.back().mY, 2);
    EXPECT_EQ(sent, c.sent);
    EXPECT_FALSE(view->HasValueDrag());
    EXPECT_FALSE(view->hasCapture());
  }
  // Edit mode: the same press and move shifts the view on the grid, never the value.
  ensemble->SetPanelLock(0);
  TSModul* fader = Add(kFader, "Edit");
  Build();
  fader->SetCtrlPosition(50, true, true);
  // Placed at x 200, clear of the views left over from the cases above.
  FaderView* view = Show(fader, TRect(200, 20, 220, 200), 0x10000);
  const TPoint at = ControlCentre(view);
  Button(at.mX, at.mY, 1);
  Move(at.mX, at.mY - 40);
  Button(at.mX, at.mY - 40, 2);
  EXPECT_EQ(fader->GetCtrlStep(), 50);
  // 20 - 40 = -20: the view may go above the top edge and is not held at 0.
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
  const TPoint at = ControlCentre(static_cast<FaderView*>(ViewData(a, 2).GetFirstView()));
  // Made by hand because the helper sends no modifiers. The release that follows carries no Shift
  // and must not select the view again.
  VM::WKA::MouseButtonEvent press{at.mX, at.mY, VM::WKA::kShiftBit, 1, 1};
  form.onEvent(VM::PXG::kEventMouseButton, &press);
  Button(at.mX, at.mY, 2);
  EXPECT_EQ(a->mSelected, 0);
  EXPECT_NE(b->mSelected, 0);
}

TEST_F(PanelData, ResetViewDataGivesEveryModuleItsDefaults) {
  TSModul* fader = Add(kFader, "F");
  ViewData(fader, 1).SetRect(TRect(4, 4, 8, 8), false);
  ViewData(fader, 2).SetFlags(kViewHidden | 0x10000u);
  ensemble->GetRootModule()->ResetViewData();
  ASSERT_NE(fader->mpCtrlData, nullptr);
  // The view data is fetched again through the module after the reset, so the check does not
  // depend on the old objects having been kept.
  EXPECT_EQ(ViewData(fader, 1).GetRect(), TRect());
  EXPECT_TRUE(ViewData(fader, 2).IsVisible());
}

TEST_F(FaderDrag, KeysStepTheValueWhenLockedAndArrowsMoveTheSelectionInEditMode) {
  TSModul* fader = Add(kFader, "Cutoff");
  Build();
  fader->SetCtrlPosition(64, true, true);
  FaderView* view = Show(fader, TRect(100, 20, 120, 200), 0x10000);
  const TRect placed = view->GetRect();
  // Sends the key straight to the view, not through the form. The result tells whether the view
  // consumed it.
  auto key = [&](uint32_t word) { return view->OnEvent(kEventKeyDown, &word); };
  EXPECT_FALSE(key(VM::WKA::KeyCode::kUp));  // not selected: nothing changes
  EXPECT_EQ(fader->GetCtrlStep(), 64);
  fader->Select();
  struct Case {
    uint32_t word;
    int32_t step;
  };
  // The keys stay unconsumed, so every selected view of the panel takes them.
  for (Case c : {Case{VM::WKA::KeyCode::kUp, 65}, Case{VM::WKA::KeyCode::kRight, 66},
                 Case{VM::WKA::KeyCode::kDown, 65}, Case{VM::WKA::KeyCode::kLeft, 64},
                 Case{VM::WKA::KeyCode::kPageUp, 74}, Case{VM::WKA::KeyCode::kPageDown, 64},
                 Case{VM::WKA::KeyCode::kHome, fader->GetCtrlSteps()}, Case{VM::WKA::KeyCode::kEnd, 0}}) {
    // The steps build on each other from 64, so the order of the cases matters: arrows change the
    // value by 1 and the page keys by 10, Home goes to the top step and End to 0.
    EXPECT_FALSE(key(c.word));
    EXPECT_EQ(fader->GetCtrlStep(), c.step);
  }
  EXPECT_EQ(view->GetRect(), placed);
  ensemble->SetPanelLock(0);
  // End left the value at 0. It is set back to 64 so that the last check can tell whether an
  // edit-mode key changed it.
  fader->SetCtrlPosition(64, true, true);
  EXPECT_TRUE(key(VM::WKA::KeyCode::kRight));
  TRect moved = placed;
  moved.Offset(TPoint(4, 0));
  EXPECT_EQ(view->GetRect(), moved);
  // An arrow moves the view by 4 pixels, and with Ctrl by 40. The moves add up, so the expected
  // rectangle is carried along.
  EXPECT_TRUE(key(VM::WKA::KeyCode::kDown | VM::WKA::kCtrlBit));
  moved.Offset(TPoint(0, 40));
  EXPECT_EQ(view->GetRect(), moved);
  EXPECT_EQ(ViewData(fader, 2).GetRect(), moved);
  EXPECT_FALSE(key(VM::WKA::KeyCode::kHome));  // no value keys in edit mode
  EXPECT_EQ(fader->GetCtrlStep(), 64);
}


// An instrument's control data as CopyPanel sees it: one view data per panel, each with one
// view whose nested panel counts its rebuilds.
struct NestedView {
  void ShowNestedPanel() { ++shows; }
  void HideNestedPanel() { ++hides; }
  int shows = 0, hides = 0;
};
struct NestedViewData {
  // CopyPanel takes the view type as a template argument, so plain structs with the methods it
  // calls can stand in for real views.
  int32_t GetPanel() const { return panel; }
  NestedView* GetFirstView() { return &view; }
  NestedView* GetSecondView() { return nullptr; }
  int32_t panel;
  NestedView view;
};
struct NestedCtrlData {
  TSModul* GetModule() const { return module; }
  // Returns references into this object for panel 2 and for any other number, so the counters can
  // be read after a copy.
  NestedViewData* GetViewData(int32_t panel) { return panel == 2 ? &b : &a; }
  TSModul* module;
  // The module must stay the first member: the test initialises the struct with the module alone
  // and leaves both panels to these defaults.
  NestedViewData a{1, {}}, b{2, {}};
};

TEST_F(PanelData, CopyPanelIsOneUndoableGroupOverTheInstrumentsControls) {
  TSModul* synth = Add(kTypeInstrument, "Synth");
  TSModul* children[2] = {};
  for (int i = 0; i < 2; ++i) {
    children[i] = TSModul::CreateByType(synth, kFader, 1);
    ASSERT_TRUE(synth->InsertChildModule(children[i]));
    // The two children differ in place on both panels, so a mix-up between them would show. The
    // second sits at (32, 8, 56, 132) on panel A and (100, 4, 124, 128) on panel B.
    ViewData(children[i], 1).SetRect(TRect(8 + 24 * i, 8, 32 + 24 * i, 132), false);
    ViewData(children[i], 2).SetRect(TRect(100, 4 * i, 124, 4 * i + 124), false);
  }
  ViewData(children[1], 1).SetFlags(ViewData(children[1], 1).GetFlags() | kViewLabelHidden);
  CommandHistory* history = GetCommandHistory(ensemble.get());
  NestedCtrlData data{synth};
  // The last two arguments say whether the copy is recorded for undo and whether the instrument is
  // a nested one.
  CopyPanel<NestedView>(data, 1, 1, true, false);  // the same panel: nothing
  EXPECT_TRUE(history->getUndoName().IsEmpty());
  CopyPanel<NestedView>(data, 1, 2, true, true);  // a nested instrument: nothing
  EXPECT_TRUE(history->getUndoName().IsEmpty());

  CopyPanel<NestedView>(data, 1, 2, true, false);
  EXPECT_EQ(history->getUndoName().ToStd(), "Copy 'Synth' Panel 'A->B");
  for (TSModul* c : children) {
    EXPECT_EQ(ViewData(c, 2).GetRect(), ViewData(c, 1).GetRect());
    EXPECT_EQ(ViewData(c, 2).GetFlags(), ViewData(c, 1).GetFlags());
  }
  // Neither counter goes below zero, so a sum of 0 means that both are 0.
  EXPECT_EQ(data.a.view.hides + data.a.view.shows, 0);  // panel A's frame untouched
  // The target's frame is hidden and shown once for the whole copy, not once for each child.
  EXPECT_EQ(data.b.view.hides, 1);
  EXPECT_EQ(data.b.view.shows, 1);
  history->undo();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ViewData(children[i], 2).GetRect(), TRect(100, 4 * i, 124, 4 * i + 124));
  EXPECT_EQ(ViewData(children[1], 2).GetFlags() & kViewLabelHidden, 0u);
  // Undo rebuilds the frame as well, so each counter grows by one more.
  EXPECT_EQ(data.b.view.hides, 2);
  EXPECT_EQ(data.b.view.shows, 2);
  // A single undo empties the history, although two children were copied.
  EXPECT_TRUE(history->getUndoName().IsEmpty());  // one step
  history->redo();
  EXPECT_EQ(ViewData(children[0], 2).GetRect(), TRect(8, 8, 32, 132));

  // Directly (the ensemble-wide copy): B to A, nothing recorded.
  history->clear();
  CopyPanel<NestedView>(data, 2, 1, false, false);
  EXPECT_EQ(ViewData(children[1], 1).GetRect(), ViewData(children[1], 2).GetRect());
  EXPECT_TRUE(history->getUndoName().IsEmpty());
  // Panel A is the target for the first time here, so its counters go from 0 to 1 even though
  // nothing is recorded.
  EXPECT_EQ(data.a.view.hides, 1);
  EXPECT_EQ(data.a.view.shows, 1);
  // A module that is neither instrument nor macro copies nothing.
  NestedCtrlData plain{children[0]};
  // The module here is a fader, and the history was cleared before, so an empty undo name shows
  // that no group was opened.
  CopyPanel<NestedView>(plain, 1, 2, true, false);
  EXPECT_TRUE(history->getUndoName().IsEmpty());
}

}  // namespace
