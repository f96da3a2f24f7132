// Switch, list, snapshot, receive, button and text modules on a panel of the running program:
// the views their panel data make, the entry controls of each style, the steps each gesture sends into the module's value
// path, what the controls show of the step, and the records of lists, texts and their view data.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/Startup.h"
#include "base/MessageError.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "io/TInOut.h"
#include "panel/ButtonView.h"
#include "panel/PanelEntryControls.h"
#include "panel/PanelTestSupport.h"
#include "panel/SwitchView.h"
#include "panel/TextView.h"
#include "panel/ViewParamsTestSupport.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/ListControl.h"
#include "pxg/PopupMenu.h"
#include "structure/Port.h"
#include "structure/CtrlModuleOps.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/PortBlocks.h"

namespace {

using view_params_test::Words;

// These type numbers go to TSModul::CreateByType through Add; the text modules use the named kType
// constants instead.
constexpr int32_t kSwitch = 24, kList = 23, kButton = 22, kSnapshot = 461, kReceive = 12, kSend = 11;

// The installed value path with every step a view sends recorded.
class RecordedSteps final : public ICtrlModuleOps {
 public:
  // The initializer takes the installed operations before the body replaces them. In the other
  // order mReal would refer to this object and each call would recurse without end.
  RecordedSteps() : mReal(GetCtrlModuleOps()) { SetCtrlModuleOps(this); }
  // Puts the former operations back, so two recorders alive at once must end in the reverse order
  // of their making.
  ~RecordedSteps() override { SetCtrlModuleOps(&mReal); }
  // Steps in the order sent, repeats included; a test clears it between gestures.
  std::vector<int32_t> sent;

  TCtrlParam* CreateCtrlParam(TSModul* m, int which) override { return mReal.CreateCtrlParam(m, which); }
  void SetCtrlStep(TSModul* m, int32_t step, bool rebuild, bool force) override {
    // Noted before the call goes on, so the list holds the step the view asked for even where the
    // module ends up at another one.
    sent.push_back(step);
    mReal.SetCtrlStep(m, step, rebuild, force);
  }
  void SetCtrlStepY(TSModul* m, int32_t step) override { mReal.SetCtrlStepY(m, step); }
  int32_t StepCtrl(TSModul* m, int32_t delta, bool second) override { return mReal.StepCtrl(m, delta, second); }
  int32_t GetCtrlStep(const TSModul* m, bool second) const override { return mReal.GetCtrlStep(m, second); }
  void SetCtrlFrom(TSModul* m, float v) override { mReal.SetCtrlFrom(m, v); }
  void SetCtrlTo(TSModul* m, float v) override { mReal.SetCtrlTo(m, v); }
  void SetCtrlStepSize(TSModul* m, float v) override { mReal.SetCtrlStepSize(m, v); }
  void SetCtrlNoSnapshot(TSModul* m, bool on) override { mReal.SetCtrlNoSnapshot(m, on); }
  float GetCtrlValue(const TSModul* m, bool second) const override { return mReal.GetCtrlValue(m, second); }
  void SetValueAndSend(TModulMem* mem, float p, int32_t flags, bool force) override {
    mReal.SetValueAndSend(mem, p, flags, force);
  }
  void SetEventOutput(TSModul* m, int32_t output, int32_t cell, float value) override {
    mReal.SetEventOutput(m, output, cell, value);
  }
  void RefreshOutputs(TSModul* m) override { mReal.RefreshOutputs(m); }
  float GetCtrlFrom(const TSModul* m) const override { return mReal.GetCtrlFrom(m); }
  float GetCtrlTo(const TSModul* m) const override { return mReal.GetCtrlTo(m); }
  int32_t GetCtrlSteps(const TSModul* m) const override { return mReal.GetCtrlSteps(m); }
  int32_t GetCtrlAutomationId(const TSModul* m) const override { return mReal.GetCtrlAutomationId(m); }
  bool GetCtrlNotAutomatable(const TSModul* m) const override { return mReal.GetCtrlNotAutomatable(m); }
  bool GetCtrlSoftTakeover(const TSModul* m) const override { return mReal.GetCtrlSoftTakeover(m); }
  bool GetCtrlNoSnapshot(const TSModul* m) const override { return mReal.GetCtrlNoSnapshot(m); }
  bool GetCtrlNoRandomize(const TSModul* m) const override { return mReal.GetCtrlNoRandomize(m); }

 private:
  // A reference, not a copy: the operations found at construction must outlive the recorder.
  ICtrlModuleOps& mReal;
};

// A drawing context that keeps the frames of the pictures drawn and nothing else.
class FrameRecorder final : public IDrawContext {
 public:
  // One number for each DrawPicture call, in drawing order. DrawPictureInRect leaves no trace, and
  // nothing clears the list, so each drawing under test takes a fresh recorder.
  std::vector<int> frames;
  TPoint& GetOrigin(TPoint& out) override { return out = TPoint(); }
  void SetOrigin(const TPoint&) override {}
  void DrawPicture(const VM::WKA::Picture&, const TPoint&, int frame, const TRect*) override { frames.push_back(frame); }
  void MoveTo(int, int) override {}
  void LineTo(int, int, const uint32_t&) override {}
  void FillRect(const TRect&, const uint32_t&) override {}
  void DrawPictureInRect(const TRect&, const VM::WKA::Picture&, int, const TRect*) override {}
  void DrawText(const TPoint&, const TRect&, const VM::PXG::FontRef&, const uint32_t*, const TStr&) override {}
  void DrawTextRight(const TPoint&, const TRect&, const VM::PXG::FontRef&, const uint32_t*, const TStr&) override {}
  void DrawTextCentered(int, const TRect&, const VM::PXG::FontRef&, const uint32_t*, const TStr&) override {}
};

// A left-button event at the point; the action tells press, release and double click apart.
VM::WKA::MouseButtonEvent Mouse(TPoint p, int32_t action) {
  return VM::WKA::MouseButtonEvent{p.mX, p.mY, 0, VM::WKA::kMouseButtonLeft, action};
}

// The bytes the data write for themselves, cut to the used size so that spare buffer space does
// not enter a comparison. They are copied out because the file and its buffer end with this
// function.
std::vector<uint8_t> Written(ICtrlData& data) {
  MemoryFile out;
  out.openOwned(2, 256, 256);
  data.Write(out);
  return std::vector<uint8_t>(out.data(), out.data() + out.usedSize());
}

// The bytes come by value, which gives the file a writable buffer that lives until the read is
// over. An exception from Read passes through to the caller, as the tests of damaged records need.
// Whether every byte was read is not checked here; tests that care open their own file and compare
// tell().
void ReadInto(ICtrlData& data, std::vector<uint8_t> bytes, int32_t fileVersion) {
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  data.Read(in, fileVersion);
}

class SwitchTextViews : public ::testing::Test {
 protected:
  // Runs before every test, so it relies on StartProgram accepting repeated calls. The ensemble
  // comes last because its modules need the kernels and services installed by then.
  void SetUp() override {
    app::StartProgram();
    ASSERT_TRUE(VM::QB::InitRegions());
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  // Makes a module of the type in the root module and has the engine take up the change before the
  // test uses it. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  TSModul* Add(int32_t type) {
    TSModul* m = TSModul::CreateByType(ensemble->GetRootModule(), type, 1);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(ensemble->GetRootModule()->InsertChildModule(m));
    GetAudioEngine(ensemble.get())->UpdateAfterChange(ensemble->GetRootModule());
    return m;
  }
  // A Switch with `inputs` inputs named A, B, C, ...
  TSModul* AddSwitch(int32_t inputs) {
    TSModul* m = Add(kSwitch);
    // The guard ends the loop after eight rounds, so a command that adds no input leads to the
    // failed count check below and not to an endless loop.
    for (int guard = 0; m->mNumInPorts < inputs && guard < 8; ++guard) {
      RunCommandDirect(PortBlockCreateCommand::ForNewGroup(m, 1));
    }
    for (int guard = 0; m->mNumInPorts > inputs && guard < 8; ++guard) {
      // Takes the last input each time, so the ones before it keep their places.
      m->RemoveFreeGrowingInput(m->mppInPort[m->mNumInPorts - 1]);
    }
    EXPECT_EQ(m->mNumInPorts, inputs);
    // Letters follow the input index, so input 2 is "C"; the tests recognise entries by these
    // names.
    for (int32_t i = 0; i < m->mNumInPorts; ++i) m->mppInPort[i]->SetName(TStr(std::string(1, char('A' + i)).c_str()));
    // Add updated the engine before the inputs were grown or removed, so it is told again.
    GetAudioEngine(ensemble.get())->UpdateAfterChange(ensemble->GetRootModule());
    return m;
  }
  // The module's view on the test panel (panel A) in the style.
  template <class V = SwitchView>
  V* Show(TSModul* m, uint32_t flags) {
    // Builds the view anew on each call. A view pointer from an earlier Show of the same module is
    // dead afterwards, which is why the tests assign the result to v again.
    CtrlViewData* d = ViewDataOf(m, 1);
    d->DestroyViews();
    // The tests' expected rectangles for switch views are worked out from this 96 by 64 area.
    d->SetRect(TRect(0, 0, 96, 64), false);
    // Replaces all flags, not just the style: a bit such as kViewValueBoxHidden is gone unless the
    // caller passes it. It is set before CreateViews so that the view starts out in the wanted
    // style.
    d->SetFlags(flags);
    d->CreateViews(&panel, 1);
    // The cast gives null when the module made a view of another class, and the check below
    // reports it.
    auto* v = dynamic_cast<V*>(d->GetFirstView());
    EXPECT_NE(v, nullptr);
    return v;
  }
  std::unique_ptr<TEnsemble> ensemble;
  panel_test::TestPanel panel;
};

TEST_F(SwitchTextViews, EachKindGetsItsViewDataAndView) {
  struct Case {
    int32_t type;
    int32_t version;
    TPoint size;
    uint32_t style;
  };
  const Case cases[] = {
      {kSwitch, 1, {96, 64}, kSwitchStyleButtons},
      {kList, 2, {50, 50}, kSwitchStyleList},
      {kTypeTextModule, 2, {128, 12}, kTextCentre},
      {kTypeMultiTextModule, 2, {128, 12}, kTextCentre},
  };
  for (const Case& c : cases) {
    TSModul* m = Add(c.type);
    ASSERT_NE(m->mpCtrlData, nullptr) << c.type;
    EXPECT_EQ(m->mpCtrlData->GetVersion(), c.version) << c.type;
    // Panel 2 is asked here, while Show works on panel 1, so the defaults of the second panel are
    // covered too.
    CtrlViewData* d = ViewDataOf(m, 2);
    EXPECT_EQ(d->GetSize(), c.size) << c.type;
    // The mask cuts out the style field, since the flags also carry bits such as the hidden value
    // box.
    EXPECT_EQ(d->GetFlags() & kViewStyleMask, c.style) << c.type;
    // Comes after the size check because it overwrites the default size.
    d->SetRect(TRect(0, 0, 50, 50), false);
    d->CreateViews(&panel, 2);
    EXPECT_NE(d->GetFirstView(), nullptr) << c.type;
    d->DestroyViews();
  }
  // A fresh Switch is needed to see the default flag.
  EXPECT_NE(ViewDataOf(Add(kSwitch), 1)->GetFlags() & kViewValueBoxHidden, 0u);
}

TEST_F(SwitchTextViews, EachStyleMakesItsEntryControlsAndDropsTheOthers) {
  TSModul* m = AddSwitch(4);
  SwitchView* v = Show(m, kSwitchStyleMenu);
  ASSERT_NE(v->GetMenu(), nullptr);
  // This reference belongs to the menu control, which the change of style below drops, so it must
  // not be used after that.
  const VM::PXG::PopupMenu& menu = v->GetMenu()->menu();
  ASSERT_EQ(menu.itemCount(), 4);  // no Off: a four-input switch always selects
  EXPECT_EQ(menu.item(1)->text, "B");
  // An item's user value is its entry index, so the fourth item carries 3.
  EXPECT_EQ(menu.item(3)->userValue, 3);
  EXPECT_EQ(v->GetMenu()->rect(), TRect(0, 0, 96, 16));  // fitted to its frame's height

  // Changes the style of a living view: the old style bits are cleared before the new ones are
  // set, since both together would name another style. The view stays the same object and swaps
  // its entry controls, so v remains valid.
  ViewDataOf(m, 1)->SetFlags((ViewDataOf(m, 1)->GetFlags() & ~kViewStyleMask) | kSwitchStyleList);
  EXPECT_EQ(v->GetMenu(), nullptr);
  ASSERT_NE(v->GetList(), nullptr);
  ASSERT_EQ(v->GetList()->rowCount(), 4u);
  EXPECT_EQ(v->GetList()->row(2)->text[0], "C");
  EXPECT_EQ(v->GetList()->rect(), TRect(0, 0, 96, 64));

  ViewDataOf(m, 1)->SetFlags((ViewDataOf(m, 1)->GetFlags() & ~kViewStyleMask) | kSwitchStyleSpin);
  EXPECT_EQ(v->GetList(), nullptr);
  ASSERT_NE(v->GetSpin(), nullptr);
  // Laid out from the right: the field takes 0 to 67, the up arrow 67 to 81 and the down arrow 81
  // to 95, which makes 67 + 14 + 14 = 95 of the 96 columns.
  EXPECT_EQ(v->GetStepDown()->rect(), TRect(81, 0, 95, 17));
  EXPECT_EQ(v->GetStepUp()->rect(), TRect(67, 0, 81, 17));
  EXPECT_EQ(v->GetSpin()->rect(), TRect(0, 0, 67, 16));

  // With the style field empty the view falls back to rows of buttons, one for each of the four
  // inputs.
  ViewDataOf(m, 1)->SetFlags(ViewDataOf(m, 1)->GetFlags() & ~kViewStyleMask);
  EXPECT_EQ(v->GetSpin(), nullptr);
  EXPECT_EQ(v->GetStepUp(), nullptr);
  EXPECT_EQ(v->GetNumRows(), 4);
}

TEST_F(SwitchTextViews, EntryControlsSendTheirStepsAndShowTheStep) {
  TSModul* m = AddSwitch(4);
  // n = 4 entries: the k-th is step 4 - k.
  SwitchView* v = Show(m, kSwitchStyleMenu);
  // The menu reports an entry index, not a step: entry 1 of 4 gives step 4 - 1 = 3. The menu must
  // then show entry 1 as current, so the way back from step to entry is checked as well.
  VM::PXG::SwitchReport chosen{VM::PXG::kEventMenuChoice, nullptr, 1};
  EXPECT_TRUE(v->onControlEvent(SwitchViewBase::kMenuId, VM::PXG::kEventSwitch, &chosen));
  EXPECT_EQ(m->GetCtrlStep(), 3);
  EXPECT_EQ(v->GetMenu()->menu().currentIndex(), 1);

  v = Show(m, kSwitchStyleList);
  // Row 2 of 4 gives step 4 - 2 = 2.
  VM::PXG::ListEvent row{VM::PXG::kListSelected, nullptr, 2, 0, 0, 0};
  EXPECT_TRUE(v->onControlEvent(SwitchViewBase::kListId, VM::PXG::kListSelected, &row));
  EXPECT_EQ(m->GetCtrlStep(), 2);
  EXPECT_TRUE(v->GetList()->row(2)->selected);

  v = Show(m, kSwitchStyleSpin);
  // Unlike the menu and the list, the spin field reports the step itself: 4 is the top step, which
  // is entry 4 - 4 = 0, named "A".
  VM::PXG::SwitchReport spun{VM::PXG::kEventMouseMove, nullptr, 4};
  EXPECT_TRUE(v->onControlEvent(SwitchViewBase::kSpinId, VM::PXG::kEventSwitch, &spun));
  EXPECT_EQ(m->GetCtrlStep(), 4);
  EXPECT_EQ(v->GetSpin()->look().text(), "A");
  // One report serves both arrows; the control id says which way to go. Down leads from 4 to 3,
  // which is entry 1, "B".
  VM::PXG::SwitchReport press{VM::PXG::kEventMouseButton, nullptr, 0};
  EXPECT_TRUE(v->onControlEvent(SwitchViewBase::kStepDownId, VM::PXG::kEventSwitch, &press));
  EXPECT_EQ(m->GetCtrlStep(), 3);
  EXPECT_EQ(v->GetSpin()->look().text(), "B");
  // Two presses from step 3: the first reaches 4 and the second finds no higher step.
  v->onControlEvent(SwitchViewBase::kStepUpId, VM::PXG::kEventSwitch, &press);
  v->onControlEvent(SwitchViewBase::kStepUpId, VM::PXG::kEventSwitch, &press);
  EXPECT_EQ(m->GetCtrlStep(), 4);  // held at the top

  // Step 0 of a switch without Off is not sent; a negative step nor another control's report.
  VM::PXG::SwitchReport off{VM::PXG::kEventMouseMove, nullptr, 0};
  // The report counts as handled although the step stays at 4, so the return value does not tell
  // whether a step was sent.
  EXPECT_TRUE(v->onControlEvent(SwitchViewBase::kSpinId, VM::PXG::kEventSwitch, &off));
  EXPECT_EQ(m->GetCtrlStep(), 4);
  // The right control with the wrong event code is turned down, and so is an id that is none of
  // the view's controls below.
  EXPECT_FALSE(v->onControlEvent(SwitchViewBase::kSpinId, VM::PXG::kEventMouseButton, &off));
  EXPECT_FALSE(v->onControlEvent(9, VM::PXG::kEventSwitch, &spun));
}

TEST_F(SwitchTextViews, AHeldSpinArrowRepeatsAfterItsDelayAndStopsAtTheEnds) {
  TSModul* m = AddSwitch(5);
  // Starting at 1 of 5 leaves four steps upwards: one for the press and three for the repeats
  // before the top is reached.
  m->SetCtrlPosition(1, true, true);
  SwitchView* v = Show(m, kSwitchStyleSpin);
  ASSERT_NE(v->GetStepUp(), nullptr);
  // On a form, whose ticks reach the arrows on the view's hosted form.
  VM::PXG::ResourceProvider provider;
  // Declared after the provider, so it is destroyed first and its controls never outlive the
  // resources.
  VM::PXG::Form outer;
  outer.setResourceProvider(&provider);
  outer.setSize(TPoint(200, 100));
  outer.open();
  VM::PXG::Control* hosting = v->GetPXGControl();
  // The id is what removeControl uses at the end to take the control off again.
  hosting->setId(1);
  outer.addControl(hosting);
  VM::PXG::Control& up = *v->GetStepUp();
  EXPECT_NE(up.container(), nullptr);
  // The last field is the action: 1 here for the press and 2 in the release record below.
  VM::PXG::MouseEventRecord press{2, 2, 0, 1, 1};
  ASSERT_TRUE(up.onEvent(VM::PXG::kEventMouseButton, &press));
  // Steps after each form tick: the press steps at once, the 22nd tick repeats, then every
  // second tick, held at the top step.
  std::vector<int32_t> steps{m->GetCtrlStep()};
  uint32_t tick[1] = {VM::PXG::kEventTimerTick};
  for (int t = 1; t <= 28; ++t) {
    outer.onEvent(VM::PXG::kEventTimerTick, tick);
    // Samples on both sides of each expected change: nothing yet at tick 21, a step at 22, none at
    // 23, steps at 24 and 26, and at 28 still 5 because the top is reached.
    if (t == 21 || t == 22 || t == 23 || t == 24 || t == 26 || t == 28) steps.push_back(m->GetCtrlStep());
  }
  EXPECT_EQ(steps, (std::vector<int32_t>{2, 2, 3, 3, 4, 5, 5}));
  VM::PXG::MouseEventRecord release{2, 2, 0, 1, 2};
  // Ends the hold; otherwise this arrow would go on repeating under the ticks sent for the other
  // one.
  up.onEvent(VM::PXG::kEventMouseButton, &release);
  // A short press on the other arrow steps once: its release stops the repeat.
  ASSERT_NE(v->GetStepDown(), nullptr);
  v->GetStepDown()->onEvent(VM::PXG::kEventMouseButton, &press);
  v->GetStepDown()->onEvent(VM::PXG::kEventMouseButton, &release);
  // Thirty ticks go past the 22 after which a held arrow starts to repeat, so a repeat left
  // running would move the step below 4.
  for (int t = 0; t < 30; ++t) outer.onEvent(VM::PXG::kEventTimerTick, tick);
  EXPECT_EQ(m->GetCtrlStep(), 4);
  // The view goes while the resources its arrows took are still there.
  outer.removeControl(hosting->id());
  ViewDataOf(m, 1)->DestroyViews();
}

TEST_F(SwitchTextViews, AMenuAtStepZeroWithoutOffReadsOff) {
  TSModul* m = AddSwitch(3);
  // Step 0 has no entry here: by the rule entry = n - step it would be 3 - 0 = 3, while the
  // entries end at 2. The menu and the list therefore have no current entry, and the menu's text
  // falls back to "Off".
  m->SetCtrlPosition(0, true, true);
  ASSERT_EQ(m->GetCtrlStep(), 0);
  SwitchView* v = Show(m, kSwitchStyleMenu);
  EXPECT_EQ(v->GetMenu()->menu().currentIndex(), -1);
  EXPECT_EQ(v->GetMenu()->look().text(), "Off");
  v = Show(m, kSwitchStyleList);
  EXPECT_EQ(v->GetList()->getSelectedRow(), -1);
}

TEST_F(SwitchTextViews, ButtonRowsAndTheToggleButtonSendTheirSteps) {
  struct Case {
    const char* name;
    int32_t inputs;
    uint32_t flags;
    int32_t before;
    int32_t y;  // press row, from the top of the rows
    int32_t after;
    bool off = false;  // the control has an Off position
  };
  // Rows are 15 high and count from the top, so y = 2 * 15 + 2 = 32 lies in row 2, which is step 3
  // - 2 = 1. The toggle button knows two ends: steps 0 and 1 go to n, and steps 2 and above go to
  // 1.
  const Case cases[] = {
      {"one input toggles on", 1, 0, 0, 2, 1},
      {"one input toggles off", 1, 0, 1, 2, 0},
      {"toggle button from 1 goes to 3", 3, kSwitchOneButton, 1, 2, 3},
      {"toggle button from 0 goes to 3", 3, kSwitchOneButton, 0, 2, 3},
      {"toggle button from 2 goes to 1", 3, kSwitchOneButton, 2, 2, 1},
      {"toggle button from 3 goes to 1", 3, kSwitchOneButton, 3, 2, 1},
      {"top row is step n", 3, 0, 1, 2, 3},
      {"bottom row is step 1", 3, 0, 3, 2 * 15 + 2, 1},
      {"the lit row without Off sends nothing", 3, 0, 2, 15 + 2, 2},
      {"the lit row with Off sends 0", 3, 0, 2, 15 + 2, 0, true},
      {"a single input with Off toggles off", 1, 0, 1, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new module for each case, so no step or setting carries over from the one before.
    TSModul* m = AddSwitch(c.inputs);
    // Set before the step and the view, as it decides whether a press on the lit row sends 0 or
    // nothing. AddSwitch leaves the input names and count alone afterwards.
    m->mpCtrlParam->mSwitchLike = c.off ? 1 : 0;
    m->SetCtrlPosition(c.before, true, true);
    ASSERT_EQ(m->GetCtrlStep(), c.before);
    SwitchView* v = Show(m, kSwitchStyleButtons | c.flags);
    const TRect rows = v->GetControlRect();
    // Measured from the control rectangle, which starts right of the names, so the press lands on
    // a button.
    VM::WKA::MouseButtonEvent press{rows.mLeft + 2, rows.mTop + c.y, 0, 1, 1};
    EXPECT_TRUE(v->OnMouseDown(press));
    EXPECT_TRUE(v->IsPressed());
    // Checked while the button is still down: the step goes out with the press, not with the
    // release.
    EXPECT_EQ(m->GetCtrlStep(), c.after);
    VM::WKA::MouseButtonEvent release{press.x, press.y, 0, 1, 2};
    v->OnMouseUp(release);
    EXPECT_FALSE(v->IsPressed());
  }
  // The names stand left of the buttons and a press on a name picks its row.
  TSModul* m = AddSwitch(3);
  SwitchView* v = Show(m, kSwitchStyleButtons);
  EXPECT_GT(v->GetControlRect().mLeft, 0);
  // x = 1 lies left of the buttons, and y = 2 is in the top row, so the step is 3 - 0 = 3.
  VM::WKA::MouseButtonEvent onName{1, 2, 0, 1, 1};
  v->OnMouseDown(onName);
  EXPECT_EQ(m->GetCtrlStep(), 3);
  // Lit rows: the row of the step; one button lights for steps above 1.
  EXPECT_TRUE(v->IsRowLit(0, 3));
  EXPECT_FALSE(v->IsRowLit(1, 3));
  v = Show(m, kSwitchStyleButtons | kSwitchOneButton);
  EXPECT_EQ(v->GetNumRows(), 1);
  EXPECT_TRUE(v->IsRowLit(0, 2));
  EXPECT_FALSE(v->IsRowLit(0, 1));
}

TEST_F(SwitchTextViews, ListEntriesAreTheModulesEntriesAndKeptInItsRecord) {
  TSModul* m = Add(kList);
  auto* data = dynamic_cast<ListCtrlData*>(m->mpCtrlData);
  ASSERT_NE(data, nullptr);
  // AddEntry answers the index of the new entry. With true the entry gets a name and a value
  // counted from 1, so index 1 has the value 2; with false its name is empty.
  EXPECT_EQ(data->AddEntry(true), 0);
  EXPECT_EQ(data->AddEntry(true), 1);
  data->AddEntry(false);
  EXPECT_EQ(data->GetEntryName(0).ToStd(), "Entry 1");
  EXPECT_EQ(data->GetEntryValue(1), 2.0f);
  EXPECT_EQ(data->GetEntryName(2).ToStd(), "");
  // An index past the end answers an empty name and does not fail.
  EXPECT_EQ(data->GetEntryName(7).ToStd(), "");
  data->SetEntry(2, "Third", 0.5f);
  // The control parameter counts the entries the panel data keep.
  ASSERT_NE(m->mpCtrlParam, nullptr);
  EXPECT_EQ(m->mpCtrlParam->GetEntryCount(), 3);
  ListView* v = Show<ListView>(m, kSwitchStyleList);
  ASSERT_NE(v->GetList(), nullptr);
  EXPECT_EQ(v->GetList()->rowCount(), 3u);
  EXPECT_EQ(v->GetList()->row(2)->text[0], "Third");

  const std::vector<uint8_t> bytes = Written(*data);
  // A second data object on the same module, so what it holds after the read comes from the bytes
  // and not from the entries added above.
  ListCtrlData back(m);
  ReadInto(back, bytes, 349);
  ASSERT_EQ(back.GetEntryCount(), 3);
  EXPECT_EQ(back.GetEntryName(2).ToStd(), "Third");
  EXPECT_EQ(back.GetEntryValue(2), 0.5f);
  // Writing the copy again must give the same bytes, which also covers the fields that are not
  // compared one by one.
  EXPECT_EQ(Written(back), bytes);

  // A record of version 1 carries no entries; a damaged count is refused.
  const Words base = Words().i(3).i(0).i(0).i(0).i(0).i(0).i(50).i(50);
  // The object still holds three entries here, so a record without a list must empty it and not
  // leave it alone.
  ReadInto(back, Words().i(1).i(2).w(base).w(base).bytes, 349);
  EXPECT_EQ(back.GetEntryCount(), 0);
  ReadInto(back, Words().i(2).i(2).w(base).w(base).i(0).bytes, 349);
  EXPECT_EQ(back.GetEntryCount(), 0);
  // Three ways to be wrong: a negative count, one far beyond the bytes at hand, and a believable 2
  // followed by a single name without its value.
  for (int32_t count : {-1, 1 << 30, 2}) {
    EXPECT_THROW(ReadInto(back, Words().i(2).i(2).w(base).w(base).i(count).s("x").bytes, 349), TMessageError)
        << count;
  }
}

TEST_F(SwitchTextViews, OlderSwitchRecordsTakeTheirRowSize) {
  struct Case {
    uint32_t flags;
    int32_t version;
    TPoint size;
  };
  // Every record stores 70 by 30. Button rows of version 2 ignore that and take a size that
  // follows from the low flag bits; the menu style and version 3 keep the stored size.
  const Case cases[] = {
      {kSwitchStyleButtons, 2, {48, 16}},
      {kSwitchStyleButtons | 2, 2, {38, 12}},
      {kSwitchStyleMenu, 2, {70, 30}},
      {kSwitchStyleButtons, 3, {70, 30}},
  };
  for (const Case& c : cases) {
    TSModul* m = AddSwitch(2);
    // The version under test is that of the view record; the control record around it stays at
    // version 1.
    const Words base = Words().i(c.version).u(c.flags).i(0).i(0).i(0).i(0).i(70).i(30);
    ReadInto(*m->mpCtrlData, Words().i(1).i(2).w(base).w(base).bytes, 349);
    EXPECT_EQ(ViewDataOf(m, 1)->GetSize(), c.size) << c.flags << " v" << c.version;
  }
  // The view data work without a module, so the size classes can be checked on their own.
  SwitchViewData d;
  d.SetSizeClass(2);
  EXPECT_EQ(d.GetSize(), TPoint(64, 48));
  EXPECT_EQ(d.GetSizeClass(), 2);
  // One pixel wider than class 2's 64 by 48, so the class is no longer 2.
  d.SetSize(65, 48);
  EXPECT_EQ(d.GetSizeClass(), 6);
}

// A plain TEST, since the function needs neither the program nor an ensemble.
TEST(MultiText, TheInputPicksATextWithinTheList) {
  struct Case {
    float value;
    int32_t count, index;
  };
  // The value is cut to a whole number and held within the list: 0.99 gives 0, 1.5 gives 1, and 7
  // of 3 texts gives the last index, 2. An empty list gives -1 whatever the value.
  const Case cases[] = {{-5.0f, 3, 0}, {0.0f, 3, 0}, {0.99f, 3, 0}, {2.0f, 3, 2}, {7.0f, 3, 2},
                        {1.5f, 3, 1},  {-1.0f, 0, -1}, {3.0f, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(IndexOfInputValue(c.value, c.count), c.index) << c.value << " of " << c.count;
}

TEST_F(SwitchTextViews, TextFieldsShowTheTextAndGoWithTheValueBox) {
  TSModul* text = Add(kTypeTextModule);
  // A text module shows its info text, so this is what the field must display.
  text->SetInfo("Hello panel");
  TextView* v = Show<TextView>(text, kTextFrame | kTextCentre);
  ASSERT_NE(v->GetTextField(), nullptr);
  EXPECT_EQ(v->GetTextField()->getText(), "Hello panel");
  // The field is 128 by 12, not the area Show set. The frame adds 2 on each side: the field runs
  // from 2 to 130, and the whole view is 132 by 16.
  EXPECT_EQ(v->GetControlRect(), TRect(2, 2, 130, 14));
  EXPECT_EQ(v->GetBoundsRect(), TRect(0, 0, 132, 16));
  // Setting the bit on the living view removes the field, so a pointer to it must be fetched again
  // after a change of flags.
  ViewDataOf(text, 1)->SetFlags(ViewDataOf(text, 1)->GetFlags() | kViewValueBoxHidden);
  EXPECT_EQ(v->GetTextField(), nullptr);

  TSModul* multi = Add(kTypeMultiTextModule);
  auto* data = dynamic_cast<TextCtrlData*>(multi->mpCtrlData);
  ASSERT_NE(data, nullptr);
  v = Show<TextView>(multi, kTextFlat);
  EXPECT_EQ(v->GetTextField()->getText(), "");  // no texts: an empty field
  // AddText answers the index of the new text, which SetText takes.
  data->SetText(data->AddText(), "one");
  data->SetText(data->AddText(), "two");
  // The texts went straight into the data, so the view is asked to take up its value again.
  v->Refresh(kRefreshValue);
  EXPECT_EQ(v->GetTextField()->getText(), "one");
  // The flat frame is 1 wide: 1 + 128 = 129 and 1 + 12 = 13.
  EXPECT_EQ(v->GetControlRect(), TRect(1, 1, 129, 13));
  // Unlike a list's entries, the texts do not count as entries of the control parameter; a module
  // without a parameter passes too.
  EXPECT_EQ(multi->mpCtrlParam != nullptr ? multi->mpCtrlParam->GetEntryCount() : 0, 0);

  const std::vector<uint8_t> bytes = Written(*data);
  TextCtrlData back(multi);
  ReadInto(back, bytes, 349);
  ASSERT_EQ(back.GetTextCount(), 2);
  EXPECT_EQ(back.GetText(1).ToStd(), "two");
  EXPECT_EQ(back.GetText(2).ToStd(), "");
  EXPECT_EQ(Written(back), bytes);
  const Words base = Words().i(3).i(0).i(0).i(0).i(0).i(0).i(128).i(12);
  // Damaged lists are refused and leave the texts as they were.
  for (const Words& tail : {Words().i(1 << 30), Words().i(-1), Words().i(2).s("one"), Words().i(1).i(40)}) {
    // The four tails are a huge count, a negative count, two texts announced but one present, and
    // a text of length 40 without its characters. The object is not reset between them, so each
    // failed read must leave both texts in place.
    EXPECT_THROW(ReadInto(back, Words().i(2).i(2).w(base).w(base).w(tail).bytes, 349), TMessageError);
    EXPECT_EQ(back.GetTextCount(), 2);
    EXPECT_EQ(back.GetText(1).ToStd(), "two");
  }
}

TEST_F(SwitchTextViews, OlderTextRecordsSetFrameAndAlignmentOfBothPanels) {
  TSModul* m = Add(kTypeTextModule);
  // Panel A of stored version 2: four ignored words, frame code 2 (flat), alignment 2 (right),
  // two ignored words; panel B's record carries nothing more.
  const Words a = Words().i(2).u(kTextFrame | kTextCentre).i(0).i(0).i(8).i(8).i(128).i(12);
  // Both base records say framed and centred, so the flat and right-aligned result below can only
  // come from the extra words after panel A's record.
  const Words b = Words().i(2).u(kTextFrame | kTextCentre).i(0).i(0).i(8).i(8).i(128).i(12);
  const Words block = Words().i(2).i(2).w(a).repeat(9, 4).i(2).i(2).repeat(9, 2).w(b);
  MemoryFile in;
  // A copy, because the block is const and the file takes a writable buffer; it must live as long
  // as the file reads from it.
  std::vector<uint8_t> bytes = block.bytes;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  m->mpCtrlData->Read(in, 320);
  // All words must be used up, the ignored ones too: if one were left unread, panel B's record
  // would be read from the wrong place.
  EXPECT_EQ(in.tell(), bytes.size());
  for (int32_t panel : {1, 2}) {
    EXPECT_EQ(ViewDataOf(m, panel)->GetFlags() & kTextFrameMask, kTextFlat) << panel;
    EXPECT_EQ(ViewDataOf(m, panel)->GetFlags() & kViewStyleMask, kTextRight) << panel;
  }
  // Version 3 records carry nothing after the base record.
  const Words now = Words().i(3).u(kTextTransparent | kTextLeft).i(0).i(0).i(8).i(8).i(128).i(12);
  // This replaces the buffer the first file points to, so that file must not be used any more and
  // a new one is opened.
  bytes = Words().i(2).i(2).w(now).w(now).bytes;
  MemoryFile again;
  again.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  m->mpCtrlData->Read(again, 349);
  EXPECT_EQ(again.tell(), bytes.size());
  EXPECT_EQ(ViewDataOf(m, 1)->GetFlags() & kTextFrameMask, kTextTransparent);
}

TEST_F(SwitchTextViews, NewSelectorsAndButtonsTakeTheirKindsDefaults) {
  struct Case {
    int32_t type;
    int32_t version;
    TPoint size;
    uint32_t style;
  };
  const Case cases[] = {
      {kSnapshot, 1, {50, 50}, kSwitchStyleMenu},
      {kReceive, 3, {50, 50}, kSwitchStyleList},
      {kList, 2, {50, 50}, kSwitchStyleList},
      {kButton, 1, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    TSModul* m = Add(c.type);
    ASSERT_NE(m->mpCtrlData, nullptr) << c.type;
    EXPECT_EQ(m->mpCtrlData->GetVersion(), c.version) << c.type;
    CtrlViewData* d = ViewDataOf(m, 1);
    EXPECT_EQ(d->GetSize(), c.size) << c.type;
    EXPECT_EQ(d->GetFlags() & kViewStyleMask, c.style) << c.type;
    EXPECT_NE(d->GetFlags() & kViewValueBoxHidden, 0u) << c.type;
    // Round trip of the control data.
    const std::vector<uint8_t> bytes = Written(*m->mpCtrlData);
    // Read back into the same object: a second write must give the same bytes, so reading adds or
    // loses nothing.
    ReadInto(*m->mpCtrlData, bytes, 349);
    EXPECT_EQ(Written(*m->mpCtrlData), bytes) << c.type;
  }
  // A new button shows no value box: its view lays out none.
  ButtonView* v = Show<ButtonView>(Add(kButton), 0x100);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->GetValueRect().IsEmpty());
  EXPECT_FALSE(v->GetControlRect().IsEmpty());
}

TEST_F(SwitchTextViews, AButtonSendsPressAndReleaseOnItsPictureOnly) {
  TSModul* m = Add(kButton);
  m->mButtonMode = kButtonTrigger;
  // Passes the hidden value box explicitly, since Show drops the default flags.
  ButtonView* v = Show<ButtonView>(m, kViewValueBoxHidden);
  const TRect picture = v->GetControlRect();
  // Stops the test here if there is no picture, because the press points below are computed from
  // it.
  ASSERT_FALSE(picture.IsEmpty());
  const TPoint on(picture.mLeft + 2, picture.mTop + 2);
  // Made after the view, so that nothing sent while the view was set up is in the list. It is also
  // destroyed before the ensemble, which then ends with the real operations installed.
  RecordedSteps steps;

  // A press on the label sends nothing.
  const TRect label = v->GetLabelRect();
  // Depending on the layout the label may be empty or begin inside the picture; then there is no
  // point that is on the label alone, and the check is left out.
  if (!label.IsEmpty() && !picture.Contains(label.TopLeft())) {
    auto press = Mouse(label.TopLeft(), VM::WKA::kMousePress);
    v->OnMouseDown(press);
    EXPECT_TRUE(steps.sent.empty());
  }
  auto outside = Mouse(TPoint(picture.mRight + 40, picture.mBottom + 40), VM::WKA::kMousePress);
  v->OnMouseDown(outside);
  EXPECT_TRUE(steps.sent.empty());

  // Press and release, then a double click: press, release, press, release; the last button
  // release finds the button released.
  auto press = Mouse(on, VM::WKA::kMousePress);
  auto release = Mouse(on, VM::WKA::kMouseRelease);
  auto dbl = Mouse(on, VM::WKA::kMouseDoubleClick);
  EXPECT_TRUE(v->OnMouseDown(press));
  EXPECT_TRUE(v->IsPressed());
  EXPECT_TRUE(v->OnMouseUp(release));
  // A double click sends a whole press and release, 64 and 0, by itself. The release that follows
  // therefore adds nothing, and four steps remain.
  EXPECT_TRUE(v->OnDoubleClick(dbl));
  v->OnMouseUp(release);
  EXPECT_EQ(steps.sent, (std::vector<int32_t>{64, 0, 64, 0}));

  // The end of a drag releases a held button once.
  steps.sent.clear();
  v->OnMouseDown(press);
  EXPECT_TRUE(v->EndDrag());
  // The second call still answers true but sends nothing, since the button is up by then.
  EXPECT_TRUE(v->EndDrag());
  EXPECT_EQ(steps.sent, (std::vector<int32_t>{64, 0}));
}

TEST_F(SwitchTextViews, AButtonShowsTheFrameOfItsModeStepAndPress) {
  struct Case {
    int32_t mode;
    int32_t step;
    bool held;
    int frame;  // -1: no picture
  };
  // The frame is 1 for a lit button plus 2 while held, so a held toggle at 64 shows 1 + 2 = 3. A
  // trigger is not lit by its step, and mode 0 draws nothing.
  const Case cases[] = {
      {kButtonTrigger, 0, false, 0}, {kButtonTrigger, 64, false, 0}, {kButtonTrigger, 0, true, 2},
      {kButtonGate, 0, false, 0},    {kButtonGate, 64, false, 1},    {kButtonToggle, 64, false, 1},
      {kButtonToggle, 64, true, 3},  {kButtonToggle, 0, true, 2},    {0, 64, false, -1},
  };
  for (const Case& c : cases) {
    TSModul* m = Add(kButton);
    m->mButtonMode = kButtonGate;  // a gate takes the step as it is given
    m->SetCtrlPosition(c.step, true, true);
    // Compares only on which side of 64 the step lies, which is what lights the button.
    ASSERT_EQ(m->GetCtrlStep() >= 64, c.step >= 64);
    // Set after the step, so that the tested mode cannot change the step on its way in.
    m->mButtonMode = c.mode;
    ButtonView* v = Show<ButtonView>(m, kViewValueBoxHidden);
    if (c.held) {
      // Held: the frame while the press lasts (the press sends 64 for every mode but a toggle's
      // flip, so the step is set back for the picture).
      auto press = Mouse(v->GetControlRect().TopLeft(), VM::WKA::kMousePress);
      v->OnMouseDown(press);
      m->mButtonMode = kButtonGate;
      m->SetCtrlPosition(c.step, true, true);
      m->mButtonMode = c.mode;
    }
    FrameRecorder dc;
    v->Draw(dc, v->GetBoundsRect());
    // Exactly one picture is expected, or none at all for -1; a second picture drawn would fail as
    // well.
    const std::vector<int> expected = c.frame >= 0 ? std::vector<int>{c.frame} : std::vector<int>{};
    EXPECT_EQ(dc.frames, expected) << "mode " << c.mode << " step " << c.step << " held " << c.held;
  }
}

TEST_F(SwitchTextViews, ASnapshotSelectorOffersTheUsedSlotsOfItsBank) {
  TSModul* m = Add(kSnapshot);
  ASSERT_NE(m->mpInstr, nullptr);
  // StoreSnapshot answers the slot it used, so these checks make sure that slots 3 and 7 are the
  // ones filled.
  ASSERT_EQ(m->mpInstr->StoreSnapshot(3, "Soft", false, 0), 3);
  ASSERT_EQ(m->mpInstr->StoreSnapshot(7, "Loud", false, 0), 7);
  ASSERT_TRUE(m->mpInstr->RenameSnapshot(3, "Soft"));
  ASSERT_TRUE(m->mpInstr->RenameSnapshot(7, "Loud"));
  auto* v = Show<SnapView>(m, kSwitchStyleMenu);
  ASSERT_NE(v, nullptr);
  // Entries are numbered without the gaps between slots: slot 3 is entry 0 and slot 7 is entry 1.
  EXPECT_EQ(v->GetNumEntries(), 2);
  EXPECT_EQ(v->GetEntryName(0).ToStd(), "Soft");
  EXPECT_EQ(v->GetEntryName(1).ToStd(), "Loud");
  // Past the used slots: no entry's name (slot 0's would name a wrong entry).
  EXPECT_EQ(v->GetEntryName(2).ToStd(), "");
  EXPECT_EQ(v->GetEntryName(-1).ToStd(), "");
  ASSERT_NE(v->GetMenu(), nullptr);
  // At least two, so further items after the used slots would not fail the test.
  ASSERT_GE(v->GetMenu()->menu().itemCount(), 2);
  EXPECT_EQ(v->GetMenu()->menu().item(1)->text, "Loud");
}

class ReceiveViews : public SwitchTextViews {
 protected:
  // A Send named `name`, audio or event rate.
  TSModul* AddSend(const char* name, bool audio) {
    TSModul* s = Add(kSend);
    s->SetName(name);
    s->mSignalMode = audio ? kSignalAudio : kSignalEvent;
    return s;
  }
  // Writes each name followed by + when usable and - when not, such as "A+Q-C+". The kind does not
  // appear, so tests that care about it check it on its own.
  std::string Names(const TReceiveSendList& list) {
    std::string out;
    for (int32_t i = 0; i < list.size(); ++i) out += list.at(i).name.ToStd() + (list.at(i).enabled ? "+" : "-");
    return out;
  }
};

TEST_F(ReceiveViews, SendListOperationsChangeTheListAsTheyShould) {
  using Data = ReceiveTerminalCtrlData;
  struct Case {
    const char* name;
    std::function<int32_t(Data&)> op;  // its answer, where it has one
    int32_t answer;
    const char* after;
  };
  // Kind 1 is an offered entry and kind 0 one that is listed only, so A and C make two usable
  // offered entries. Appending a present name answers the last index, 2, not that name's own.
  // FindSend answers 0 for an unknown name as well as for the first entry, so HasSend is what
  // tells them apart.
  const Case cases[] = {
      {"append a new name", [](Data& d) { return d.AppendSend(1, "D"); }, 3, "A+B+C+D+"},
      {"append a present name adds nothing", [](Data& d) { return d.AppendSend(0, "A"); }, 2, "A+B+C+"},
      {"insert at the front", [](Data& d) { return int32_t(d.InsertSend(0, 1, "Z")); }, 1, "Z+A+B+C+"},
      {"insert at the size appends", [](Data& d) { return int32_t(d.InsertSend(3, 1, "Z")); }, 1, "A+B+C+Z+"},
      {"insert beyond the size", [](Data& d) { return int32_t(d.InsertSend(4, 1, "Z")); }, 0, "A+B+C+"},
      {"insert a present name", [](Data& d) { return int32_t(d.InsertSend(1, 1, "C")); }, 0, "A+B+C+"},
      {"remove at an index", [](Data& d) { return d.RemoveSendAt(1), 0; }, 0, "A+C+"},
      {"remove out of range", [](Data& d) { return d.RemoveSendAt(3), d.RemoveSendAt(-1), 0; }, 0, "A+B+C+"},
      {"remove by name", [](Data& d) { return d.RemoveSend("C"), d.RemoveSend("Q"), 0; }, 0, "A+B+"},
      {"rename keeps place, kind and mark",
       [](Data& d) { return d.SetEnabledAt(1, false), d.RenameSendAt(1, "Q"), d.Sends().at(1).kind; }, 0, "A+Q-C+"},
      {"rename to another entry's name is refused", [](Data& d) { return d.RenameSendAt(2, "A"), 0; }, 0,
       "A+B+C+"},
      {"rename out of range", [](Data& d) { return d.RenameSendAt(5, "X"), 0; }, 0, "A+B+C+"},
      {"mark an entry unusable", [](Data& d) { return d.SetEnabledAt(0, false), d.CountEnabledSends(); }, 1,
       "A-B+C+"},
      {"usable offered entries", [](Data& d) { return d.CountEnabledSends(); }, 2, "A+B+C+"},
      {"find a name", [](Data& d) { return d.FindSend("C"); }, 2, "A+B+C+"},
      {"find a missing name answers 0", [](Data& d) { return d.FindSend("Q"); }, 0, "A+B+C+"},
      {"names compare byte-exact", [](Data& d) { return int32_t(d.HasSend("a")); }, 0, "A+B+C+"},
  };
  TSModul* r = Add(kReceive);
  auto* data = dynamic_cast<Data*>(r->mpCtrlData);
  ASSERT_NE(data, nullptr);
  for (const Case& c : cases) {
    // {A on, B kind 0, C on}
    data->Sends().Clear();
    data->AppendSend(1, "A");
    data->AppendSend(0, "B");
    data->AppendSend(1, "C");
    EXPECT_EQ(c.op(*data), c.answer) << c.name;
    EXPECT_EQ(Names(data->Sends()), c.after) << c.name;
  }
  // The n-th usable offered entry skips those listed only and those not usable.
  data->Sends().Clear();
  data->AppendSend(1, "A");
  data->AppendSend(0, "B");
  data->AppendSend(1, "C");
  // Counted over offered, usable entries alone: A is number 0 and C number 1, with B passed over.
  EXPECT_EQ(data->GetEnabledSend(1).ToStd(), "C");
  EXPECT_EQ(data->GetEnabledSend(2).ToStd(), "");
  int32_t index = -1, n = -1;
  // The way from number to list index: number 1 is C at index 2.
  EXPECT_TRUE(data->FindEnabledSend(1, index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(data->FindEnabledSend(2, index));
  // The way back from list index to number. It fails for B, which is listed only, and for an index
  // beyond the list.
  EXPECT_TRUE(data->GetEnabledOrdinal(2, n));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(data->GetEnabledOrdinal(1, n));
  EXPECT_FALSE(data->GetEnabledOrdinal(7, n));
  // With A unusable the numbers move up, and C becomes number 0.
  data->SetEnabledAt(0, false);
  EXPECT_EQ(data->GetEnabledSend(0).ToStd(), "C");
  EXPECT_TRUE(data->GetEnabledOrdinal(2, n));
  EXPECT_EQ(n, 0);
}

TEST_F(ReceiveViews, TheViewOffersTheUsableSendsAndAnAudioSendIsNotForAnEventReceive) {
  TSModul* r = Add(kReceive);
  r->mSignalMode = kSignalEvent;
  auto* data = dynamic_cast<ReceiveTerminalCtrlData*>(r->mpCtrlData);
  ASSERT_NE(data, nullptr);
  AddSend("Wave", true);
  AddSend("Level", false);
  TReceiveSendList& list = data->Sends();
  list.Clear();
  data->AppendSend(1, "Wave");
  data->AppendSend(0, "Hidden");
  data->AppendSend(1, "Level");
  data->AppendSend(1, "Nowhere");  // names no Send: stays usable
  auto* v = Show<ReceiveTerminalView>(r, kSwitchStyleList);
  ASSERT_NE(v, nullptr);
  // Before the update every mark is still set, so only the kind hides an entry: Wave, Level and
  // Nowhere remain.
  EXPECT_EQ(v->GetNumVisibleEntries(), 3);

  // Compares the entries with the Sends in the ensemble: Wave is audio and this receive takes
  // events, so its mark goes. Hidden keeps its mark, since its kind alone keeps it out of view.
  data->UpdateEnabledSends();
  EXPECT_EQ(Names(list), "Wave-Hidden+Level+Nowhere+");
  EXPECT_EQ(v->GetNumEntries(), 4);
  EXPECT_EQ(v->GetNumVisibleEntries(), 2);
  EXPECT_FALSE(v->IsEntryVisible(0));
  EXPECT_FALSE(v->IsEntryVisible(1));
  // Visible entries have their own numbering: the first visible one is entry 2 of the list.
  EXPECT_EQ(v->GetEntryName(v->VisibleEntryIndex(0)).ToStd(), "Level");
  // The view was laid out again with the new entries.
  ASSERT_NE(v->GetList(), nullptr);
  EXPECT_EQ(v->GetList()->rowCount(), 2u);
  EXPECT_EQ(v->GetList()->row(1)->text[0], "Nowhere");
}

TEST_F(ReceiveViews, SendListRecordsReadBackAndOlderOnesTakeDefaults) {
  TSModul* r = Add(kReceive);
  auto* data = dynamic_cast<ReceiveTerminalCtrlData*>(r->mpCtrlData);
  ASSERT_NE(data, nullptr);
  TReceiveSendList& list = data->Sends();
  list.Clear();
  data->AppendSend(1, "A");
  data->AppendSend(0, "B");
  data->AppendSend(1, "C");
  list.SetEnabledAt(2, false);
  const std::vector<uint8_t> bytes = Written(*data);
  // Emptied first, so that what is found after the read comes from the bytes.
  list.Clear();
  ReadInto(*data, bytes, 349);
  EXPECT_EQ(Names(list), "A+B+C-");
  EXPECT_EQ(list.at(1).kind, 0);
  EXPECT_EQ(Written(*data), bytes);

  const Words base = Words().i(3).u(kViewValueBoxHidden | kSwitchStyleList).i(0).i(0).i(0).i(0).i(50).i(50);
  struct Case {
    const char* name;
    Words record;
    int32_t fileVersion;
    const char* after;
  };
  // A version 3 entry is kind, name and mark, while version 2 ends after the name. In the
  // duplicate case the third entry's mark is read and discarded with it, so the entries after it
  // would still be read from the right place.
  const Case cases[] = {
      {"version 2 leaves every entry usable", Words().i(2).i(2).w(base).w(base).i(2).i(1).s("A").i(1).s("B"), 349,
       "A+B+"},
      {"version 1 carries no list", Words().i(1).i(2).w(base).w(base), 349, ""},
      {"files of 335 and below carry nothing", Words(), 335, "Old+"},
      // The duplicate's mark (0) belongs to the dropped entry: B keeps its own.
      {"a duplicate name is dropped with its mark",
       Words().i(3).i(2).w(base).w(base).i(3).i(1).s("A").i(1).i(1).s("B").i(1).i(1).s("A").i(0), 349, "A+B+"},
  };
  for (const Case& c : cases) {
    list.Clear();
    // A leftover entry tells two outcomes apart: version 1 empties the list, while a file of
    // version 335 does not touch it.
    data->AppendSend(1, "Old");
    MemoryFile in;
    std::vector<uint8_t> record = c.record.bytes;
    in.openBuffer(1, record.data(), static_cast<unsigned>(record.size()));
    data->Read(in, c.fileVersion);
    // The read must end exactly at the end of the record; for the empty record of file version 335
    // that means no byte is taken.
    EXPECT_EQ(in.tell(), record.size()) << c.name;
    EXPECT_EQ(Names(list), c.after) << c.name;
  }
}

TEST_F(SwitchTextViews, DamagedListsAreRefusedAndLeaveTheListAsItWas) {
  TSModul* r = Add(kReceive);
  auto* receive = dynamic_cast<ReceiveTerminalCtrlData*>(r->mpCtrlData);
  ASSERT_NE(receive, nullptr);
  TSModul* l = Add(kList);
  auto* entries = dynamic_cast<ListCtrlData*>(l->mpCtrlData);
  ASSERT_NE(entries, nullptr);
  const Words base = Words().i(3).i(0).i(0).i(0).i(0).i(0).i(50).i(50);
  struct Case {
    const char* name;
    Words tail;  // after the two view data records
  };
  const Case receiveCases[] = {
      {"negative count", Words().i(-1)},
      {"huge count", Words().i(1 << 30)},
      {"more entries than bytes", Words().i(1000).i(1).s("A").i(1)},
      {"short string", Words().i(1).i(1).i(50).i(0x6261)},
      {"missing mark", Words().i(1).i(1).s("A")},
  };
  // A known entry stands in the list before each read. It must be the only one afterwards, even
  // where part of the record could be read, so a reader has to complete the new list before it
  // replaces the old one.
  for (const Case& c : receiveCases) {
    receive->Sends().Clear();
    receive->AppendSend(1, "Kept");
    EXPECT_THROW(ReadInto(*receive, Words().i(3).i(2).w(base).w(base).w(c.tail).bytes, 349), TMessageError) << c.name;
    EXPECT_EQ(receive->Sends().size(), 1) << c.name;
    EXPECT_EQ(receive->Sends().at(0).name.ToStd(), "Kept") << c.name;
  }
  // A list entry is a name and a value, without the kind and mark of a send, and its record is
  // version 2. The short string announces 50 characters and brings one word.
  const Case listCases[] = {
      {"negative count", Words().i(-1)},
      {"huge count", Words().i(1 << 30)},
      {"more entries than bytes", Words().i(1000).s("A").i(0)},
      {"short string", Words().i(1).i(50).i(0x6261)},
  };
  for (const Case& c : listCases) {
    entries->ClearEntries();
    // One default entry to be kept; the count alone is compared, so a failed read must neither add
    // to the list nor empty it.
    entries->AddEntry(true);
    EXPECT_THROW(ReadInto(*entries, Words().i(2).i(2).w(base).w(base).w(c.tail).bytes, 349), TMessageError) << c.name;
    EXPECT_EQ(entries->GetEntryCount(), 1) << c.name;
  }
}

}  // namespace
