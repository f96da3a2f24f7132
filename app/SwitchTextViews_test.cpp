// Switch, list and text modules on a panel of the running program: the views their panel data
// make, the entry controls of each style, the steps each gesture sends into the module's value
// path, what the controls show of the step, and the records of lists, texts and their view data.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "base/MessageError.h"
#include "control/TCtrlParam.h"
#include "engine/TAudioEngine.h"
#include "io/TInOut.h"
#include "panel/PanelEntryControls.h"
#include "panel/PanelTestSupport.h"
#include "panel/SwitchView.h"
#include "panel/TextView.h"
#include "panel/ViewParamsTestSupport.h"
#include "pxg/ListControl.h"
#include "pxg/PopupMenu.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/PortBlocks.h"

namespace {

using view_params_test::Words;

// Builds modules in a fresh ensemble, makes their views on a test panel, and checks what passes
// between view and module. Gestures and control reports go in through the view's event methods and
// come out as the module's step, while flag changes on the view data come out as entry controls
// made or dropped. Record tests feed hand-built word sequences to the same panel data and compare
// sizes, flags and bytes. An entry list of n counts downwards: the first entry is step n and the
// last is step 1. Start-up must have run before the first ensemble is made.
constexpr int32_t kSwitch = 24, kList = 23;

// Copies only the used part of the memory file, so two results can be compared byte for byte
// without spare capacity getting in.
std::vector<uint8_t> Written(ICtrlData& data) {
  MemoryFile out;
  out.openOwned(2, 256, 256);
  data.Write(out);
  return std::vector<uint8_t>(out.data(), out.data() + out.usedSize());
}

// Takes the bytes by value because openBuffer needs a writable pointer; the copy lives until Read
// has returned. The file version is separate from the version numbers stored inside the record.
void ReadInto(ICtrlData& data, std::vector<uint8_t> bytes, int32_t fileVersion) {
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  data.Read(in, fileVersion);
}

class SwitchTextViews : public ::testing::Test {
 protected:
  // Start-up precedes the ensemble so that the engine and the registrations are in place when
  // modules are created. It takes effect once per process, whereas the ensemble is new for each
  // test.
  void SetUp() override {
    app::StartProgram();
    ASSERT_TRUE(VM::QB::InitRegions());
    ensemble = std::make_unique<TEnsemble>(nullptr);
  }
  // Inserts the module before updating the engine, so the update covers a structure that already
  // contains it. The checks are EXPECT because ASSERT needs a function returning void; a failure
  // is reported and the function carries on.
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
    // Adds one port group per pass. The guard ends the loop after eight passes, so a command that
    // adds no port makes the count check below fail instead of hanging the test.
    for (int guard = 0; m->mNumInPorts < inputs && guard < 8; ++guard) {
      RunCommandDirect(PortBlockCreateCommand::ForNewGroup(m, 1));
    }
    // Trims from the last port backwards when the module starts with, or grew to, more inputs than
    // wanted. AddSwitch(1) depends on this if a new switch has two.
    for (int guard = 0; m->mNumInPorts > inputs && guard < 8; ++guard) {
      m->RemoveFreeGrowingInput(m->mppInPort[m->mNumInPorts - 1]);
    }
    EXPECT_EQ(m->mNumInPorts, inputs);
    // The names become the entry texts the tests look for: input 0 is "A", input 3 is "D".
    for (int32_t i = 0; i < m->mNumInPorts; ++i) m->mppInPort[i]->SetName(TStr(std::string(1, char('A' + i)).c_str()));
    // The ports changed after Add's own update, so the engine is brought up to date again.
    GetAudioEngine(ensemble.get())->UpdateAfterChange(ensemble->GetRootModule());
    return m;
  }
  // The module's view on the test panel (panel A) in the style.
  template <class V = SwitchView>
  V* Show(TSModul* m, uint32_t flags) {
    // Works on panel 1. Dropping the earlier views first makes GetFirstView return the new one,
    // which lets a test call Show repeatedly on one module; a view pointer from an earlier call
    // must not be used afterwards.
    CtrlViewData* d = ViewDataOf(m, 1);
    d->DestroyViews();
    d->SetRect(TRect(0, 0, 96, 64), false);
    // Replaces the whole flag word, so the hidden value box that a new Switch starts with is
    // cleared unless the caller passes that flag. Set before CreateViews so that the view starts
    // out in the wanted style.
    d->SetFlags(flags);
    d->CreateViews(&panel, 1);
    auto* v = dynamic_cast<V*>(d->GetFirstView());
    EXPECT_NE(v, nullptr);
    return v;
  }
  // Declared before the panel and therefore destroyed after it.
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
    CtrlViewData* d = ViewDataOf(m, 2);
    EXPECT_EQ(d->GetSize(), c.size) << c.type;
    EXPECT_EQ(d->GetFlags() & kViewStyleMask, c.style) << c.type;
    // Comes after the size check because it overwrites the default size that the table expects.
    d->SetRect(TRect(0, 0, 50, 50), false);
    d->CreateViews(&panel, 2);
    EXPECT_NE(d->GetFirstView(), nullptr) << c.type;
    d->DestroyViews();
  }
  // Panel 1 starts with the value box hidden, which is why Show has to write the flags before
  // entry controls can be expected.
  EXPECT_NE(ViewDataOf(Add(kSwitch), 1)->GetFlags() & kViewValueBoxHidden, 0u);
}

TEST_F(SwitchTextViews, EachStyleMakesItsEntryControlsAndDropsTheOthers) {
  TSModul* m = AddSwitch(4);
  SwitchView* v = Show(m, kSwitchStyleMenu);
  ASSERT_NE(v->GetMenu(), nullptr);
  const VM::PXG::PopupMenu& menu = v->GetMenu()->menu();
  ASSERT_EQ(menu.itemCount(), 4);  // no Off: a four-input switch always selects
  EXPECT_EQ(menu.item(1)->text, "B");
  EXPECT_EQ(menu.item(3)->userValue, 3);
  EXPECT_EQ(v->GetMenu()->rect(), TRect(0, 0, 96, 16));  // fitted to its frame's height

  // Only the style bits change and the same view stays in use, so this covers switching controls
  // on a live view rather than creating a new one.
  ViewDataOf(m, 1)->SetFlags((ViewDataOf(m, 1)->GetFlags() & ~kViewStyleMask) | kSwitchStyleList);
  EXPECT_EQ(v->GetMenu(), nullptr);
  ASSERT_NE(v->GetList(), nullptr);
  ASSERT_EQ(v->GetList()->rowCount(), 4u);
  EXPECT_EQ(v->GetList()->row(2)->text[0], "C");
  EXPECT_EQ(v->GetList()->rect(), TRect(0, 0, 96, 64));

  ViewDataOf(m, 1)->SetFlags((ViewDataOf(m, 1)->GetFlags() & ~kViewStyleMask) | kSwitchStyleSpin);
  EXPECT_EQ(v->GetList(), nullptr);
  ASSERT_NE(v->GetSpin(), nullptr);
  // In a 96-pixel-wide view the two step buttons are 14 wide each, 67 to 81 for up and 81 to 95
  // for down, and the text field gets the 67 pixels left of them.
  EXPECT_EQ(v->GetStepDown()->rect(), TRect(81, 0, 95, 17));
  EXPECT_EQ(v->GetStepUp()->rect(), TRect(67, 0, 81, 17));
  EXPECT_EQ(v->GetSpin()->rect(), TRect(0, 0, 67, 16));

  // Clearing the style bits gives the button style, which draws its four rows itself and needs no
  // entry control.
  ViewDataOf(m, 1)->SetFlags(ViewDataOf(m, 1)->GetFlags() & ~kViewStyleMask);
  EXPECT_EQ(v->GetSpin(), nullptr);
  EXPECT_EQ(v->GetStepUp(), nullptr);
  EXPECT_EQ(v->GetNumRows(), 4);
}

TEST_F(SwitchTextViews, EntryControlsSendTheirStepsAndShowTheStep) {
  TSModul* m = AddSwitch(4);
  // n = 4 entries: the k-th is step 4 - k.
  SwitchView* v = Show(m, kSwitchStyleMenu);
  // The menu reports an entry index: 1 is the second entry, so the step is 4 - 1 = 3.
  VM::PXG::SwitchReport chosen{VM::PXG::kEventMenuChoice, nullptr, 1};
  EXPECT_TRUE(v->onControlEvent(SwitchViewBase::kMenuId, VM::PXG::kEventSwitch, &chosen));
  EXPECT_EQ(m->GetCtrlStep(), 3);
  EXPECT_EQ(v->GetMenu()->menu().currentIndex(), 1);

  v = Show(m, kSwitchStyleList);
  // The list reports a row: row 2 gives step 4 - 2 = 2.
  VM::PXG::ListEvent row{VM::PXG::kListSelected, nullptr, 2, 0, 0, 0};
  EXPECT_TRUE(v->onControlEvent(SwitchViewBase::kListId, VM::PXG::kListSelected, &row));
  EXPECT_EQ(m->GetCtrlStep(), 2);
  EXPECT_TRUE(v->GetList()->row(2)->selected);

  v = Show(m, kSwitchStyleSpin);
  // The spin control reports the step itself, not an index, so 4 selects step 4, which is entry 0
  // and reads "A".
  VM::PXG::SwitchReport spun{VM::PXG::kEventMouseMove, nullptr, 4};
  EXPECT_TRUE(v->onControlEvent(SwitchViewBase::kSpinId, VM::PXG::kEventSwitch, &spun));
  EXPECT_EQ(m->GetCtrlStep(), 4);
  EXPECT_EQ(v->GetSpin()->look().text(), "A");
  // The step buttons are told apart by control id alone; the same report serves for both
  // directions. Down goes from 4 to 3, which is entry 1, "B".
  VM::PXG::SwitchReport press{VM::PXG::kEventMouseButton, nullptr, 0};
  EXPECT_TRUE(v->onControlEvent(SwitchViewBase::kStepDownId, VM::PXG::kEventSwitch, &press));
  EXPECT_EQ(m->GetCtrlStep(), 3);
  EXPECT_EQ(v->GetSpin()->look().text(), "B");
  // Two presses from step 3: the first reaches 4, the second has nowhere to go.
  v->onControlEvent(SwitchViewBase::kStepUpId, VM::PXG::kEventSwitch, &press);
  v->onControlEvent(SwitchViewBase::kStepUpId, VM::PXG::kEventSwitch, &press);
  EXPECT_EQ(m->GetCtrlStep(), 4);  // held at the top

  // Step 0 of a switch without Off is not sent; a negative step nor another control's report.
  VM::PXG::SwitchReport off{VM::PXG::kEventMouseMove, nullptr, 0};
  // The return value says that the report was recognised, not that a step was sent: this one is
  // accepted while the step stays at 4.
  EXPECT_TRUE(v->onControlEvent(SwitchViewBase::kSpinId, VM::PXG::kEventSwitch, &off));
  EXPECT_EQ(m->GetCtrlStep(), 4);
  // The control id is right here but the event code is not, and in the next check it is the id
  // that is unknown; either mismatch returns false.
  EXPECT_FALSE(v->onControlEvent(SwitchViewBase::kSpinId, VM::PXG::kEventMouseButton, &off));
  EXPECT_FALSE(v->onControlEvent(9, VM::PXG::kEventSwitch, &spun));
}

TEST_F(SwitchTextViews, AMenuAtStepZeroWithoutOffReadsOff) {
  TSModul* m = AddSwitch(3);
  // Steps of the three entries run from 3 down to 1, so step 0 would need index 3 - 0 = 3, one
  // past the last entry. Menu and list therefore show no selection, index -1.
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
  };
  // Rows are 15 pixels high, so y = 2 * 15 + 2 = 32 falls in the third row, step 3 - 2 = 1. The
  // toggle button goes by the current step: 0 and 1 lead to the top step, 2 and 3 lead back to 1.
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new switch for each case keeps the step of one case from reaching the next.
    TSModul* m = AddSwitch(c.inputs);
    m->SetCtrlPosition(c.before, true, true);
    ASSERT_EQ(m->GetCtrlStep(), c.before);
    SwitchView* v = Show(m, kSwitchStyleButtons | c.flags);
    const TRect rows = v->GetControlRect();
    VM::WKA::MouseButtonEvent press{rows.mLeft + 2, rows.mTop + c.y, 0, 1, 1};
    EXPECT_TRUE(v->OnMouseDown(press));
    EXPECT_TRUE(v->IsPressed());
    // Checked before the release, since the step is sent on the press.
    EXPECT_EQ(m->GetCtrlStep(), c.after);
    VM::WKA::MouseButtonEvent release{press.x, press.y, 0, 1, 2};
    v->OnMouseUp(release);
    EXPECT_FALSE(v->IsPressed());
  }
  // The names stand left of the buttons and a press on a name picks its row.
  TSModul* m = AddSwitch(3);
  SwitchView* v = Show(m, kSwitchStyleButtons);
  EXPECT_GT(v->GetControlRect().mLeft, 0);
  // x = 1 lies outside the button area's left edge when names take up room there; y = 2 is still
  // the top row, hence step 3.
  VM::WKA::MouseButtonEvent onName{1, 2, 0, 1, 1};
  v->OnMouseDown(onName);
  EXPECT_EQ(m->GetCtrlStep(), 3);
  // Lit rows: the row of the step; one button lights for steps above 1.
  EXPECT_TRUE(v->IsRowLit(0, 3));
  EXPECT_FALSE(v->IsRowLit(1, 3));
  v = Show(m, kSwitchStyleButtons | kSwitchOneButton);
  EXPECT_EQ(v->GetNumRows(), 1);
  // With a single button the row number no longer stands for a step: the button is lit at step 2
  // and dark at step 1.
  EXPECT_TRUE(v->IsRowLit(0, 2));
  EXPECT_FALSE(v->IsRowLit(0, 1));
}

TEST_F(SwitchTextViews, ListEntriesAreTheModulesEntriesAndKeptInItsRecord) {
  TSModul* m = Add(kList);
  auto* data = dynamic_cast<ListCtrlData*>(m->mpCtrlData);
  ASSERT_NE(data, nullptr);
  // AddEntry returns the new index. With true the entry gets a default name and value, numbered
  // from one, so index 1 has the value 2; with false its name stays empty.
  EXPECT_EQ(data->AddEntry(true), 0);
  EXPECT_EQ(data->AddEntry(true), 1);
  data->AddEntry(false);
  EXPECT_EQ(data->GetEntryName(0).ToStd(), "Entry 1");
  EXPECT_EQ(data->GetEntryValue(1), 2.0f);
  EXPECT_EQ(data->GetEntryName(2).ToStd(), "");
  // An index past the end yields an empty name instead of failing.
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
  // A second data object on the same module; the module keeps its own, so the two can be compared.
  ListCtrlData back(m);
  ReadInto(back, bytes, 349);
  ASSERT_EQ(back.GetEntryCount(), 3);
  EXPECT_EQ(back.GetEntryName(2).ToStd(), "Third");
  EXPECT_EQ(back.GetEntryValue(2), 0.5f);
  // Writing the copy again must give the same bytes, which also covers fields that have no check
  // of their own.
  EXPECT_EQ(Written(back), bytes);

  // A record of version 1 carries no entries; a damaged count is refused.
  const Words base = Words().i(3).i(0).i(0).i(0).i(0).i(0).i(50).i(50);
  // The three entries from the previous read are still in the object, so a count of zero shows
  // that reading replaces the list rather than adding to it.
  ReadInto(back, Words().i(1).i(2).w(base).w(base).bytes, 349);
  EXPECT_EQ(back.GetEntryCount(), 0);
  ReadInto(back, Words().i(2).i(2).w(base).w(base).i(0).bytes, 349);
  EXPECT_EQ(back.GetEntryCount(), 0);
  // Three bad counts: negative, far beyond what the remaining bytes can hold, and 2 with only a
  // single string following.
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
  // Each record stores 70 by 30. A version 2 record in button style takes its size from the low
  // flag bits instead; the menu style and version 3 keep the stored size.
  const Case cases[] = {
      {kSwitchStyleButtons, 2, {48, 16}},
      {kSwitchStyleButtons | 2, 2, {38, 12}},
      {kSwitchStyleMenu, 2, {70, 30}},
      {kSwitchStyleButtons, 3, {70, 30}},
  };
  for (const Case& c : cases) {
    TSModul* m = AddSwitch(2);
    const Words base = Words().i(c.version).u(c.flags).i(0).i(0).i(0).i(0).i(70).i(30);
    // The file version is the same for every case, so the view record's own version makes the
    // difference.
    ReadInto(*m->mpCtrlData, Words().i(1).i(2).w(base).w(base).bytes, 349);
    EXPECT_EQ(ViewDataOf(m, 1)->GetSize(), c.size) << c.flags << " v" << c.version;
  }
  SwitchViewData d;
  d.SetSizeClass(2);
  EXPECT_EQ(d.GetSize(), TPoint(64, 48));
  EXPECT_EQ(d.GetSizeClass(), 2);
  // One pixel wider than class 2 matches that class no longer, and the size class reads 6.
  d.SetSize(65, 48);
  EXPECT_EQ(d.GetSizeClass(), 6);
}

TEST(MultiText, TheInputPicksATextWithinTheList) {
  struct Case {
    float value;
    int32_t count, index;
  };
  // Fractions are cut off, not rounded (1.5 gives 1), and the result is held within 0 to count -
  // 1, so 7 of 3 gives 2. An empty list has no valid index and gives -1.
  const Case cases[] = {{-5.0f, 3, 0}, {0.0f, 3, 0}, {0.99f, 3, 0}, {2.0f, 3, 2}, {7.0f, 3, 2},
                        {1.5f, 3, 1},  {-1.0f, 0, -1}, {3.0f, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(IndexOfInputValue(c.value, c.count), c.index) << c.value << " of " << c.count;
}

TEST_F(SwitchTextViews, TextFieldsShowTheTextAndGoWithTheValueBox) {
  TSModul* text = Add(kTypeTextModule);
  text->SetInfo("Hello panel");
  TextView* v = Show<TextView>(text, kTextFrame | kTextCentre);
  ASSERT_NE(v->GetTextField(), nullptr);
  EXPECT_EQ(v->GetTextField()->getText(), "Hello panel");
  // The text area is 128 by 12. This frame adds 2 pixels on each side, making the bounds 132 by
  // 16; the flat style further down adds 1.
  EXPECT_EQ(v->GetControlRect(), TRect(2, 2, 130, 14));
  EXPECT_EQ(v->GetBoundsRect(), TRect(0, 0, 132, 16));
  ViewDataOf(text, 1)->SetFlags(ViewDataOf(text, 1)->GetFlags() | kViewValueBoxHidden);
  EXPECT_EQ(v->GetTextField(), nullptr);

  TSModul* multi = Add(kTypeMultiTextModule);
  auto* data = dynamic_cast<TextCtrlData*>(multi->mpCtrlData);
  ASSERT_NE(data, nullptr);
  v = Show<TextView>(multi, kTextFlat);
  EXPECT_EQ(v->GetTextField()->getText(), "");  // no texts: an empty field
  data->SetText(data->AddText(), "one");
  data->SetText(data->AddText(), "two");
  // Adding texts does not by itself promise a new display; the refresh makes the view read the
  // current text again.
  v->Refresh(kRefreshValue);
  EXPECT_EQ(v->GetTextField()->getText(), "one");
  EXPECT_EQ(v->GetControlRect(), TRect(1, 1, 129, 13));
  // Texts are not selectable entries: the count is 0 whether or not the module has a control
  // parameter.
  EXPECT_EQ(multi->mpCtrlParam != nullptr ? multi->mpCtrlParam->GetEntryCount() : 0, 0);

  const std::vector<uint8_t> bytes = Written(*data);
  TextCtrlData back(multi);
  ReadInto(back, bytes, 349);
  ASSERT_EQ(back.GetTextCount(), 2);
  EXPECT_EQ(back.GetText(1).ToStd(), "two");
  EXPECT_EQ(back.GetText(2).ToStd(), "");
  EXPECT_EQ(Written(back), bytes);
  const Words base = Words().i(3).i(0).i(0).i(0).i(0).i(0).i(128).i(12);
  EXPECT_THROW(ReadInto(back, Words().i(2).i(2).w(base).w(base).i(1 << 30).bytes, 349), TMessageError);
}

TEST_F(SwitchTextViews, OlderTextRecordsSetFrameAndAlignmentOfBothPanels) {
  TSModul* m = Add(kTypeTextModule);
  // Panel A of stored version 2: four ignored words, frame code 2 (flat), alignment 2 (right),
  // two ignored words; panel B's record carries nothing more.
  const Words a = Words().i(2).u(kTextFrame | kTextCentre).i(0).i(0).i(8).i(8).i(128).i(12);
  const Words b = Words().i(2).u(kTextFrame | kTextCentre).i(0).i(0).i(8).i(8).i(128).i(12);
  // The nines are filler for the ignored words. The two 2s between them are frame and alignment,
  // which contradict the framed, centred flags in both base records, so the checks can tell which
  // source won.
  const Words block = Words().i(2).i(2).w(a).repeat(9, 4).i(2).i(2).repeat(9, 2).w(b);
  MemoryFile in;
  std::vector<uint8_t> bytes = block.bytes;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  m->mpCtrlData->Read(in, 320);
  // Reaching the exact end shows that the extra words were consumed after panel A and that none
  // were expected after panel B.
  EXPECT_EQ(in.tell(), bytes.size());
  for (int32_t panel : {1, 2}) {
    EXPECT_EQ(ViewDataOf(m, panel)->GetFlags() & kTextFrameMask, kTextFlat) << panel;
    EXPECT_EQ(ViewDataOf(m, panel)->GetFlags() & kViewStyleMask, kTextRight) << panel;
  }
  // Version 3 records carry nothing after the base record.
  const Words now = Words().i(3).u(kTextTransparent | kTextLeft).i(0).i(0).i(8).i(8).i(128).i(12);
  // Reassigning the vector replaces the storage the first memory file was opened on, so that file
  // is not used again and a second one is opened.
  bytes = Words().i(2).i(2).w(now).w(now).bytes;
  MemoryFile again;
  again.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  m->mpCtrlData->Read(again, 349);
  EXPECT_EQ(again.tell(), bytes.size());
  EXPECT_EQ(ViewDataOf(m, 1)->GetFlags() & kTextFrameMask, kTextTransparent);
}

}  // namespace
