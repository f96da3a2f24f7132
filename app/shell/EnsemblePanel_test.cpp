// The ensemble's panel in the window run: the demo's panel window joins the main window with the
// root's frame on top and the instrument's frame in a row below; frames are picked by their top
// strip, stay at least 100 wide, leave their row only beyond a 20-pixel drag, and the window's
// placement record follows the open and the close. A frame copies its panels; a band, a move,
// its undo and Delete work on the demo's panel; "Open Instrument" reads the chosen file. A file
// with a Switch and a Text module in an instrument opens with their views in the instrument's
// frame, and a click on a Switch button sets the module's step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/MainModule.h"
#include "app/shell/MainModuleTestSupport.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/shell/WindowRun.h"
#include "control/InstrumentMenu.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "panel/EnsemblePanelView.h"
#include "panel/CtrlViewData.h"
#include "panel/FaderView.h"
#include "panel/InstrView.h"
#include "panel/PanelEntryControls.h"
#include "panel/SwitchView.h"
#include "panel/TextView.h"
#include "platform/EventSource.h"
#include "platform/Launch.h"
#include "platform/WindowBackend.h"
#include "pxg/App.h"
#include "qb/FileName.h"
#include "qb/SettingFunctions.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/Port.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/PortBlocks.h"
#include "structure/files/StructureFiles.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/FileDialog.h"
#include "wka/WindowEvents.h"

namespace {

class EnsemblePanel : public ::testing::Test {
 protected:
  void SetUp() override {
    application = app::test::StartMainModule();
    ASSERT_NE(application, nullptr);
    Prepare();
    if (HasFatalFailure()) return;
    previous = platform::setEventSource(&source);
    std::ostringstream err;
    window = app::StartWindowRun(arguments, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    ensemble = app::GetProgramRoot().GetEnsemble();
    ASSERT_NE(ensemble, nullptr);
    root = ensemble->GetRootModule();
    data = dynamic_cast<InstrData*>(root->mpCtrlData);
    ASSERT_NE(data, nullptr);
    panel = data->GetPanelWindow();
    ASSERT_NE(panel, nullptr);
  }
  // Runs after the program's start, before the window run: room for a file the run opens.
  virtual void Prepare() {}
  void TearDown() override {
    window.reset();
    app::StopRootAudio();
    platform::setEventSource(previous);
    app::TheMainModule().exit(true);
  }
  // The first instrument frame in the rows.
  InstrView* FirstFrame() {
    for (const PanelRow& row : panel->Rows().Rows())
      for (const PanelRowEntry& e : row.mFrames)
        if (auto* d = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData)) return d->FindLayoutFrame();
    return nullptr;
  }
  static VM::WKA::MouseButtonEvent Button(int x, int y, int action) {
    return VM::WKA::MouseButtonEvent{x, y, 0, VM::WKA::kMouseButtonLeft, action};
  }
  // Presses the frame's top strip, drags by (dx, dy) and releases there.
  static void Drag(InstrView* frame, int dx, int dy) {
    auto press = Button(20, 1, VM::WKA::kMousePress);
    frame->OnMouseDown(press);
    VM::WKA::MouseMoveEvent move{20 + dx, 1 + dy, 0};
    frame->OnMouseDrag(move);
    auto release = Button(20 + dx, 1 + dy, VM::WKA::kMouseRelease);
    frame->OnMouseUp(release);
  }

  std::vector<std::string> arguments{"--device", "File"};
  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  app::test::StepSource source;
  platform::EventSource* previous = nullptr;
  TEnsemble* ensemble = nullptr;
  TSModul* root = nullptr;
  InstrData* data = nullptr;
  EnsemblePanelView* panel = nullptr;
};

TEST_F(EnsemblePanel, TheDemosPanelOpensWithTheRootOnTopAndTheInstrumentsInRowsBelow) {
  EXPECT_EQ(panel->Title(), root->mName.ToStd() + " - Panel");
  ASSERT_NE(panel->RootFrame(), nullptr);
  // The demo's loose modules (Volume) were wrapped into "Master": the root shows no control.
  const TRect top = panel->RootFrame()->QuorbelPXGControlBase::GetRect();
  EXPECT_EQ(top.TopLeft(), TPoint(4, 4));
  ASSERT_EQ(panel->Rows().RowCount(), 2);
  int32_t y = top.mBottom + 4, number = 0;
  bool volumeShown = false;
  for (const PanelRow& row : panel->Rows().Rows()) {
    ASSERT_EQ(row.mFrameCount, 1);
    TSModul* m = row.mFrames.front().mpModule;
    auto* d = dynamic_cast<InstrData*>(m->mpCtrlData);
    InstrView* frame = d->FindLayoutFrame();
    ASSERT_NE(frame, nullptr);
    const TRect r = frame->QuorbelPXGControlBase::GetRect();
    EXPECT_EQ(r.TopLeft(), TPoint(4, y)) << m->mName.ToStd();
    EXPECT_GE(r.Width(), 100);
    // Rows end flush with the widest row, and the root's frame spans them.
    EXPECT_EQ(r.mRight, top.mRight);
    EXPECT_FALSE(frame->Children().empty()) << m->mName.ToStd();
    for (QuorbelPXGControlBase* c : frame->Children())
      if (c->GetModule() != nullptr && c->GetModule()->mName.ToStd() == "Volume") volumeShown = true;
    EXPECT_EQ(d->LayoutNumber(), number++);
    y = r.mBottom + 4;
  }
  EXPECT_TRUE(volumeShown);
}

TEST_F(EnsemblePanel, PlacementRecordsFollowTheOpenAndTheClose) {
  const int g = ensemble->GetCurrentLayoutSet();
  const PanelProperty& current = data->Placement(g, 0);
  EXPECT_EQ(current.GetPresent(), 1);
  EXPECT_EQ(current.GetPos(), TPoint(50, 50));
  EXPECT_EQ(current.GetRect(), TRect(0, 0, 450, 300));
  EXPECT_FALSE(current.IsValid());
  // A second request only shows the same window again.
  root->OpenPanel(0);
  EXPECT_EQ(data->GetPanelWindow(), panel);
  panel->close();
  EXPECT_TRUE(data->Placement(g, 0).IsValid());
  EXPECT_EQ(data->GetPanelWindow(), nullptr);
}

// The window layouts reach the panel: storing layout 3 keeps the panel's scroll origin and
// visible size in its record 3, and recalling it with the size gives the size back.
TEST_F(EnsemblePanel, WindowLayoutsKeepAndRecallThePanelsPlacement) {
  TQuorbel& q = app::GetProgramRoot();
  const int g = ensemble->GetCurrentLayoutSet();
  const TPoint origin = panel->scrollOrigin(), size = panel->ScrollableForm::getSize();
  q.StoreWindowLayout(3);
  const PanelProperty& stored = data->Placement(g, 3);
  EXPECT_TRUE(stored.IsValid());
  EXPECT_EQ(stored.GetRect(), TRect(origin.mX, origin.mY, origin.mX + size.mX, origin.mY + size.mY));
  panel->resize(TPoint(size.mX - 40, size.mY - 30));
  ASSERT_NE(panel->ScrollableForm::getSize(), size);
  q.RecallWindowLayout(3, 1);
  EXPECT_EQ(panel->ScrollableForm::getSize(), size);
}

// Collapsing a frame on the demo's panel: its controls go, its row shrinks to nothing and the row
// below moves up by the frame's height; expanding it brings both back.
TEST_F(EnsemblePanel, ACollapsedFrameHidesItsControlsAndItsRowShrinks) {
  ASSERT_EQ(panel->Rows().RowCount(), 2);
  auto* first = dynamic_cast<InstrData*>(panel->Rows().Rows().front().mFrames.front().mpModule->mpCtrlData);
  auto* second = dynamic_cast<InstrData*>(panel->Rows().Rows().back().mFrames.front().mpModule->mpCtrlData);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const TRect a = first->GetFrameRect(), b = second->GetFrameRect();
  const size_t shown = first->FindLayoutFrame()->Children().size();
  ASSERT_GT(shown, 0u);
  first->SetFrameCollapsed(true);
  EXPECT_TRUE(first->FindLayoutFrame()->Children().empty());
  EXPECT_TRUE(panel->Rows().Rows().front().mCollapsed);
  EXPECT_EQ(second->GetFrameRect().mTop, b.mTop - a.Height());
  first->SetFrameCollapsed(false);
  EXPECT_EQ(first->FindLayoutFrame()->Children().size(), shown);
  EXPECT_EQ(first->GetFrameRect(), a);
  EXPECT_EQ(second->GetFrameRect(), b);
}

TEST_F(EnsemblePanel, FramesArePickedByTheirTopStripAndStayAtLeast100Wide) {
  InstrView* frame = FirstFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->HitTest(HitSelect, TPoint(30, 1), true));
  EXPECT_FALSE(frame->HitTest(HitSelect, TPoint(30, 20), true));
  EXPECT_TRUE(frame->HitTest(HitContextClick, TPoint(30, 20), true));
  EXPECT_FALSE(frame->IntersectsRect(TRect(-1000, -1000, 1000, 1000)));
  // The root's frame is not moved by its strip while the automatic layout is on.
  EXPECT_FALSE(panel->RootFrame()->HitTest(HitMove, TPoint(30, -1), true));
  // Without the automatic layout frames keep what they are given, at least 100 wide.
  ensemble->SetPanelOption(0);
  frame->SetRect(TRect(300, 300, 360, 340));
  EXPECT_EQ(frame->QuorbelPXGControlBase::GetRect(), TRect(300, 300, 400, 340));
  panel->RootFrame()->SetRect(TRect(4, 4, 64, 40));
  EXPECT_EQ(panel->RootFrame()->QuorbelPXGControlBase::GetRect(), TRect(4, 4, 64, 40));
}

TEST_F(EnsemblePanel, AFrameLeavesItsRowOnlyBeyondTwentyPixels) {
  InstrView* frame = FirstFrame();
  ASSERT_NE(frame, nullptr);
  ensemble->SetProtectedFlag(0);
  const TRect slot = frame->QuorbelPXGControlBase::GetRect();
  auto* instrData = dynamic_cast<InstrData*>(frame->GetModule()->mpCtrlData);
  Drag(frame, 20, 20);
  EXPECT_TRUE(frame->InRowLayout());
  EXPECT_EQ(frame->QuorbelPXGControlBase::GetRect(), slot);
  EXPECT_EQ(instrData->LayoutRow(), 0);
  // 21 pixels take it out; released below the row it goes into the row it lands in.
  auto press = Button(20, 1, VM::WKA::kMousePress);
  frame->OnMouseDown(press);
  VM::WKA::MouseMoveEvent move{41, 22, 0};
  frame->OnMouseDrag(move);
  EXPECT_FALSE(frame->InRowLayout());
  EXPECT_EQ(panel->Rows().RowCount(), 1);  // its row went
  EXPECT_EQ(instrData->LayoutNumber(), -1);
  auto release = Button(41, 22, VM::WKA::kMouseRelease);
  frame->OnMouseUp(release);
  EXPECT_TRUE(frame->InRowLayout());
  // Released over the other frame's row, it joins that row.
  ASSERT_EQ(panel->Rows().RowCount(), 1);
  EXPECT_EQ(panel->Rows().Rows().front().mFrameCount, 2);
  EXPECT_GE(instrData->LayoutNumber(), 0);
  EXPECT_GE(instrData->LayoutRow(), 0);
  const TRect now = frame->QuorbelPXGControlBase::GetRect();
  EXPECT_EQ(now.mTop, 8);
}

// A frame dragged out of its row whose window loses the mouse (its focus goes) goes back into
// the rows; the pointer moving afterwards, no button held, moves it no more.
TEST_F(EnsemblePanel, AFrameDragEndsWhenTheWindowLosesTheMouse) {
  InstrView* frame = FirstFrame();
  ASSERT_NE(frame, nullptr);
  ensemble->SetProtectedFlag(0);
  const auto framesInRows = [this] {
    int n = 0;
    for (const PanelRow& row : panel->Rows().Rows()) n += row.mFrameCount;
    return n;
  };
  const int frames = framesInRows();
  auto press = Button(20, 1, VM::WKA::kMousePress);
  frame->OnMouseDown(press);
  ASSERT_TRUE(frame->GetPXGControl()->hasCapture());
  VM::WKA::MouseMoveEvent move{41, 60, 0};
  frame->OnMouseDrag(move);
  ASSERT_FALSE(frame->InRowLayout());
  VM::WKA::WindowProc(window->getWindowHandle(), VM::WKA::kMsgFocusLost, 0);
  EXPECT_TRUE(frame->InRowLayout());
  EXPECT_FALSE(frame->GetPXGControl()->hasCapture());
  EXPECT_EQ(framesInRows(), frames);
  const TRect placed = frame->QuorbelPXGControlBase::GetRect();
  VM::WKA::MouseMoveEvent later{200, 200, 0};
  frame->OnMouseDrag(later);
  EXPECT_EQ(frame->QuorbelPXGControlBase::GetRect(), placed);
}

// A frame's own commands are all enabled and never checked; 4098 copies the panel the frame shows
// onto the other one as one undo step, 4099 the other way; 4096 selects every module of the
// instrument.
TEST_F(EnsemblePanel, AFramesCommandsCopyItsPanelAndSelectAll) {
  InstrView* frame = nullptr;
  for (const PanelRow& row : panel->Rows().Rows())
    for (const PanelRowEntry& e : row.mFrames)
      if (e.mpModule->mName.ToStd() == "Demo Synth") frame = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData)->FindLayoutFrame();
  ASSERT_NE(frame, nullptr);
  TSModul* instrument = frame->GetModule();
  for (int32_t id = 4096; id <= 4099; ++id) {
    int32_t value = -1;
    EXPECT_TRUE(frame->HandleCommand(id, 1, &value));
    EXPECT_EQ(value, 1) << id;
    EXPECT_TRUE(frame->HandleCommand(id, 2, &value));
    EXPECT_EQ(value, 0) << id;
  }
  ASSERT_NE(frame->GetInstrViewData(), nullptr);
  const int32_t shown = (frame->GetInstrViewData()->GetPanel() & 0x7FFFFFFF) == 1 ? 1 : 2, other = 3 - shown;
  std::vector<TSModul*> controls;
  for (int32_t i = 0; i < instrument->mNumChildren; ++i)
    if (ViewDataOf(instrument->mppChild[i], 1) != nullptr && ViewDataOf(instrument->mppChild[i], 2) != nullptr)
      controls.push_back(instrument->mppChild[i]);
  ASSERT_FALSE(controls.empty());
  CommandHistory* history = GetCommandHistory(ensemble);
  // The hidden panel's copy of the rightmost control is moved further right (the frame's content
  // keeps its top-left corner); 4098 brings it back to the shown one, 4099 takes the shown panel
  // there; undo takes either back.
  TSModul* moved = controls.front();
  for (TSModul* m : controls)
    if (ViewDataOf(m, shown)->GetRect().mLeft > ViewDataOf(moved, shown)->GetRect().mLeft) moved = m;
  const TRect home = ViewDataOf(moved, shown)->GetRect();
  const TRect away(home.mLeft + 24, home.mTop, home.mRight + 24, home.mBottom);
  for (const int32_t id : {4098, 4099}) {
    SCOPED_TRACE(id);
    ViewDataOf(moved, other)->SetRect(away, false);
    frame->HandleCommand(id, 0, nullptr);
    const TRect both = id == 4098 ? home : away;
    EXPECT_EQ(ViewDataOf(moved, shown)->GetRect(), both);
    EXPECT_EQ(ViewDataOf(moved, other)->GetRect(), both);
    for (QuorbelPXGControlBase* c : frame->Children())
      if (c->GetModule() == moved) {
        EXPECT_EQ(c->GetRect().TopLeft(), both.TopLeft());
      }
    EXPECT_EQ(history->getGroupDepth(), 0);
    history->undo();
    EXPECT_EQ(ViewDataOf(moved, shown)->GetRect(), home);
    EXPECT_EQ(ViewDataOf(moved, other)->GetRect(), away);
  }
  root->DeselectAll();
  frame->HandleCommand(4096, 0, nullptr);
  for (int32_t i = 0; i < instrument->mNumChildren; ++i) EXPECT_NE(instrument->mppChild[i]->mSelected, 0) << i;
}

// The demo's panel in edit mode, driven by the main window's own messages: a rubber band from
// the background over the synth's frame selects the faders it touches (never the frame), a drag
// of one of them moves the three as one "Move Module" step.
TEST_F(EnsemblePanel, TheBandSelectsFadersInAFrameThatMoveAsOneStep) {
  InstrView* synth = nullptr;
  for (const PanelRow& row : panel->Rows().Rows())
    for (const PanelRowEntry& e : row.mFrames)
      if (e.mpModule->mName.ToStd() == "Demo Synth")
        synth = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData)->FindLayoutFrame();
  ASSERT_NE(synth, nullptr);
  TSModul* instrument = synth->GetModule();
  // The demo opens locked (and unprotected); edit mode is the ensemble's and the instrument's
  // panels unlocked.
  EXPECT_FALSE(ensemble->IsProtected());
  ensemble->SetProtectedFlag(0);
  ensemble->SetPanelLock(0);
  instrument->mpInstr->SetPanelLock(0);
  std::vector<QuorbelPXGControlBase*> faders;
  for (QuorbelPXGControlBase* c : synth->Children())
    if (dynamic_cast<FaderViewBase*>(c) != nullptr) faders.push_back(c);
  ASSERT_EQ(faders.size(), 8u);
  std::sort(faders.begin(), faders.end(), [](auto* a, auto* b) { return a->GetRect().mLeft < b->GetRect().mLeft; });
  const std::vector<TSModul*> last{faders[5]->GetModule(), faders[6]->GetModule(), faders[7]->GetModule()};
  std::vector<TRect> before;
  for (QuorbelPXGControlBase* c : faders) before.push_back(c->GetRect());

  // Points of the frame's content in coordinates of the window's surface (the bar's band on top).
  const VM::WKA::Picture* surface = platform::windowBackend().surface(window->getWindowHandle());
  ASSERT_NE(surface, nullptr);
  VM::WKA::Size client;
  window->getSize(client, true);
  const int32_t band = surface->height() - client.height;
  auto at = [&](TPoint framePoint) {
    const TPoint frame = synth->QuorbelPXGControlBase::GetPosition(), scroll = panel->scrollOrigin();
    TPoint p(framePoint.mX + frame.mX - scroll.mX, framePoint.mY + frame.mY - scroll.mY);
    panel->pointToWindow(p);
    return TPoint(p.mX, p.mY + band);
  };
  auto message = [&](int code, TPoint p, int button = 0, int action = 0) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = window->getWindowHandle();
    m.code = code;
    m.input.x = p.mX;
    m.input.y = p.mY;
    m.input.button = button;
    m.input.action = action;
    source.post(m);
  };
  auto run = [&](std::vector<std::function<void()>> steps) {
    source.setSteps(std::move(steps));
    application->quitRequested = false;
    VM::WKA::messageLoop(application);
  };
  auto selected = [&] {
    std::vector<TSModul*> out;
    for (QuorbelPXGControlBase* c : synth->Children())
      if (c->IsSelected()) out.push_back(c->GetModule());
    return out;
  };
  auto sorted = [](std::vector<TSModul*> v) {
    std::sort(v.begin(), v.end());
    return v;
  };

  // The band: from the background right of the frame to just left of the sixth fader, taking
  // in the last three whole.
  const TPoint from = at(TPoint(synth->QuorbelPXGControlBase::GetRect().Width() + 40, before[5].mTop - 4));
  const TPoint to = at(TPoint(before[5].mLeft - 2, before[5].mBottom + 4));
  run({[&] { message(VM::WKA::kMsgMouseMove, from); },
       [&] { message(VM::WKA::kMsgMouseButton, from, 1, 1); },
       [&] { message(VM::WKA::kMsgMouseMove, to); },
       [&] {
         EXPECT_TRUE(panel->RubberBandShown());
         message(VM::WKA::kMsgMouseButton, to, 1, 2);
       }});
  EXPECT_FALSE(panel->RubberBandShown());
  EXPECT_EQ(sorted(selected()), sorted(last));
  EXPECT_FALSE(synth->IsSelected());

  // One of them dragged by (8, 4): all three move, as one step.
  CommandHistory* history = GetCommandHistory(ensemble);
  ASSERT_NE(history, nullptr);
  const TRect area = dynamic_cast<CtrlView*>(faders[6])->GetControlRect();
  const TPoint grip =
      at(TPoint(before[6].mLeft + (area.mLeft + area.mRight) / 2, before[6].mTop + (area.mTop + area.mBottom) / 2));
  const TPoint dropped(grip.mX + 8, grip.mY + 4);
  run({[&] { message(VM::WKA::kMsgMouseMove, grip); },
       [&] { message(VM::WKA::kMsgMouseButton, grip, 1, 1); },
       [&] { message(VM::WKA::kMsgMouseMove, TPoint(grip.mX + 4, grip.mY + 2)); },
       [&] { message(VM::WKA::kMsgMouseMove, dropped); },
       [&] { message(VM::WKA::kMsgMouseButton, dropped, 1, 2); }});
  for (size_t i = 0; i < faders.size(); ++i) {
    const TRect now = faders[i]->GetRect();
    if (i >= 5) {
      EXPECT_NE(now.TopLeft(), before[i].TopLeft()) << i;
      EXPECT_EQ(now.mLeft - before[i].mLeft, faders[5]->GetRect().mLeft - before[5].mLeft) << i;
      EXPECT_EQ(now.mTop - before[i].mTop, faders[5]->GetRect().mTop - before[5].mTop) << i;
    } else {
      EXPECT_EQ(now, before[i]) << i;
    }
  }
  EXPECT_EQ(history->getUndoName().ToStd(), "Move Module");
  EXPECT_EQ(history->getGroupDepth(), 0);
  EXPECT_EQ(sorted(selected()), sorted(last));

  // Undo puts the three back where they were.
  history->undo();
  for (size_t i = 0; i < faders.size(); ++i) EXPECT_EQ(faders[i]->GetRect(), before[i]) << i;

  // The Delete key takes the three selected faders away as one step; undo brings them back.
  auto children = [&] {
    std::vector<TSModul*> out;
    for (int32_t i = 0; i < instrument->mNumChildren; ++i) out.push_back(instrument->mppChild[i]);
    return sorted(out);
  };
  const std::vector<TSModul*> all = children();
  auto key = [&](int code) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = window->getWindowHandle();
    m.code = code;
    m.input.virtualKey = 46;
    m.input.scanCode = 83;
    source.post(m);
  };
  run({[&] { key(VM::WKA::kMsgKeyDown); }, [&] { key(VM::WKA::kMsgKeyUp); }});
  std::vector<TSModul*> left = all;
  for (TSModul* m : last) left.erase(std::find(left.begin(), left.end(), m));
  EXPECT_EQ(children(), left);
  EXPECT_EQ(history->getUndoName().ToStd(), "Delete Controls");
  history->undo();
  EXPECT_EQ(children(), all);
  int32_t shown = 0;
  for (QuorbelPXGControlBase* c : synth->Children())
    if (dynamic_cast<FaderViewBase*>(c) != nullptr) ++shown;
  EXPECT_EQ(shown, 8);
}

// A chooser that records what it is asked and answers a file, or a cancel when it has none.
class ScriptedChooser : public platform::FileChooser {
 public:
  std::optional<platform::FileChoice> chooseOpenFile(const platform::FileChooserRequest& request) override {
    requests.push_back(request);
    if (answer.empty()) return std::nullopt;
    return platform::FileChoice{answer, 1};
  }
  std::vector<platform::FileChooserRequest> requests;
  std::string answer;
};

// The panel's "Open Instrument" reads the chosen instrument file into the ensemble and makes it
// the current instrument; a cancel changes nothing; the next dialog starts in the folder of the
// file chosen last. The temporary snapshot command toggles the current instrument's compare.
TEST_F(EnsemblePanel, OpenInstrumentReadsTheChosenFileAndMakesItCurrent) {
  const VM::QB::testing::TempFolder folder;
  TSModul* synth = nullptr;
  for (int32_t i = 0; i < root->mNumChildren; ++i)
    if (root->mppChild[i]->mType == kTypeInstrument && synth == nullptr) synth = root->mppChild[i];
  ASSERT_NE(synth, nullptr);
  const std::string file = folder.path() + "Synth.ism";
  ASSERT_TRUE(SaveToFile(synth, VM::QB::FileName(file)));
  ScriptedChooser chooser;
  platform::FileChooser* previousChooser = platform::SetFileChooser(&chooser);
  const int32_t count = root->mNumChildren;
  int32_t enabled = 0;
  EXPECT_TRUE(panel->HandleCommand(3102, 1, &enabled));
  EXPECT_EQ(enabled, 1);
  // The command as the main window receives a chosen menu item: it reaches the panel it shows.
  auto command = [&](int32_t id) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = window->getWindowHandle();
    m.code = VM::WKA::kMsgCommand;
    m.value = id;
    source.setSteps({[&] { source.post(m); }});
    application->quitRequested = false;
    VM::WKA::messageLoop(application);
  };

  command(3102);
  EXPECT_EQ(root->mNumChildren, count);
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].title, "Open Instrument");
  ASSERT_FALSE(chooser.requests[0].filters.empty());
  EXPECT_NE(chooser.requests[0].filters[0].second.find("*.ism"), std::string::npos);

  chooser.answer = file;
  command(3102);
  ASSERT_EQ(root->mNumChildren, count + 1);
  TSModul* added = root->mppChild[count];
  EXPECT_EQ(added->mType, kTypeInstrument);
  EXPECT_EQ(added->mName, synth->mName);
  EXPECT_EQ(app::GetProgramRoot().GetCurrentInstr(), added->mpInstr);
  EXPECT_EQ(GetCommandHistory(ensemble)->getUndoName().ToStd(), "Open Instrument");

  chooser.answer.clear();
  command(3102);
  ASSERT_EQ(chooser.requests.size(), 3u);
  EXPECT_EQ(chooser.requests[2].initialFolder + "/", folder.path());
  platform::SetFileChooser(previousChooser);
  VM::WKA::ForgetRememberedFolders();

  TInstr* current = app::GetProgramRoot().GetCurrentInstr();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->mCompare, 0);
  command(3004);
  EXPECT_EQ(current->mCompare, 1);
  command(3004);
  EXPECT_EQ(current->mCompare, 0);
}

// The panel's insert commands add to the module the panel shows: a module type to the ensemble's
// top from its window and to an instrument from its frame, one undo step each; an entry of the
// instrument menu run on the panel opens its file into the ensemble, and an id no entry
// carries changes nothing.
TEST_F(EnsemblePanel, InsertCommandsAddAModuleOrAListedInstrumentToThePanelsModule) {
  constexpr int32_t kConstant = 100;
  TQuorbel& program = app::GetProgramRoot();
  const int32_t count = root->mNumChildren;
  EXPECT_TRUE(panel->HandleCommand(TQuorbel::kInsertModuleFirst + kConstant, 0, nullptr));
  ASSERT_EQ(root->mNumChildren, count + 1);
  EXPECT_EQ(root->mppChild[count]->mType, kConstant);
  EXPECT_EQ(GetCommandHistory(ensemble)->getUndoName().ToStd(), "Insert Module");
  program.Undo();
  ASSERT_EQ(root->mNumChildren, count);

  InstrView* frame = FirstFrame();
  ASSERT_NE(frame, nullptr);
  TSModul* synth = frame->GetModule();
  const int32_t inside = synth->mNumChildren;
  EXPECT_TRUE(frame->HandleCommand(TQuorbel::kInsertModuleFirst + kConstant, 0, nullptr));
  ASSERT_EQ(synth->mNumChildren, inside + 1);
  EXPECT_EQ(synth->mppChild[inside]->mType, kConstant);
  program.Undo();
  ASSERT_EQ(synth->mNumChildren, inside);

  const VM::QB::testing::TempFolder folder;
  ASSERT_TRUE(SaveToFile(synth, VM::QB::FileName(folder.path() + "Synth.ism")));
  WriteSettingString(TStr(kInstrumentFolderSetting), TStr::FromStd(folder.path()));
  ASSERT_TRUE(RebuildInstrumentMenu());
  ASSERT_EQ(GetInstrumentMenu().GetChildren().size(), 1u);
  const int32_t id = GetInstrumentMenu().GetChildren()[0]->GetCommandId();
  EXPECT_FALSE(panel->HandleCommand(id + 1, 0, nullptr));
  EXPECT_EQ(root->mNumChildren, count);
  EXPECT_TRUE(panel->HandleCommand(id, 0, nullptr));
  ASSERT_EQ(root->mNumChildren, count + 1);
  EXPECT_EQ(root->mppChild[count]->mType, kTypeInstrument);
  EXPECT_EQ(root->mppChild[count]->mName, synth->mName);
  EXPECT_EQ(GetCommandHistory(ensemble)->getUndoName().ToStd(), "Open Instrument");
  GetInstrumentMenu().Clear();
}

// The program opens a file the test makes from the demo: its first instrument gets a Switch of
// four inputs (A to D) in buttons style at step 4 and a Text module, placed on both panels.
class EnsemblePanelFile : public EnsemblePanel {
 protected:
  static constexpr int32_t kSwitchType = 24;
  static TRect SwitchRect() { return TRect(120, 24, 216, 88); }
  static TRect TextRect() { return TRect(120, 96, 248, 108); }
  void Prepare() override {
    {
      TEnsemble made(nullptr);
      ASSERT_TRUE(LoadEnsembleFile(&made, VM::QB::FileName(QUORBEL_SOURCE_DIR "/resources/demo.ens")));
      TSModul* top = made.GetRootModule();
      TSModul* ins = nullptr;
      for (int32_t i = 0; i < top->mNumChildren && ins == nullptr; ++i)
        if (top->mppChild[i]->mType == kTypeInstrument) ins = top->mppChild[i];
      ASSERT_NE(ins, nullptr);
      instrument = ins->mName.ToStd();
      TSModul* s = TSModul::CreateByType(ins, kSwitchType, 1);
      ASSERT_NE(s, nullptr);
      ASSERT_TRUE(ins->InsertChildModule(s));
      for (int guard = 0; s->mNumInPorts < 4 && guard < 8; ++guard) RunCommandDirect(PortBlockCreateCommand::ForNewGroup(s, 1));
      ASSERT_EQ(s->mNumInPorts, 4);
      for (int32_t k = 0; k < 4; ++k) s->mppInPort[k]->SetName(TStr(std::string(1, char('A' + k)).c_str()));
      s->SetName(TStr("Pick"));
      TSModul* t = TSModul::CreateByType(ins, kTypeTextModule, 1);
      ASSERT_NE(t, nullptr);
      ASSERT_TRUE(ins->InsertChildModule(t));
      t->SetName(TStr("Note"));
      t->SetInfo("Panel text");
      if (TAudioEngine* engine = GetAudioEngine(&made)) engine->UpdateAfterChange(top);
      s->SetCtrlPosition(4, true, true);
      for (int32_t p : {1, 2}) {
        CtrlViewData* d = ViewDataOf(s, p);
        ASSERT_NE(d, nullptr);
        d->SetRect(SwitchRect(), false);
        d->SetFlags((d->GetFlags() & ~kViewStyleMask) | kSwitchStyleButtons);
        ASSERT_NE(ViewDataOf(t, p), nullptr);
        ViewDataOf(t, p)->SetRect(TextRect(), false);
      }
      file = folder.path() + "/switches.ens";
      ASSERT_TRUE(SaveToFile(top, VM::QB::FileName(file)));
    }
    arguments.push_back(file);
  }
  // The view of the named module among the frame's children.
  template <class V>
  V* ViewOf(InstrView* frame, const std::string& name) {
    for (QuorbelPXGControlBase* c : frame->Children())
      if (c->GetModule() != nullptr && c->GetModule()->mName.ToStd() == name) return dynamic_cast<V*>(c);
    return nullptr;
  }
  InstrView* FrameOf(const std::string& name) {
    for (const PanelRow& row : panel->Rows().Rows())
      for (const PanelRowEntry& e : row.mFrames)
        if (e.mpModule->mName.ToStd() == name)
          if (auto* d = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData)) return d->FindLayoutFrame();
    return nullptr;
  }

  const VM::QB::testing::TempFolder folder;
  std::string file, instrument;
};

TEST_F(EnsemblePanelFile, SwitchAndTextViewsStandInTheFrameAndAButtonClickSetsTheStep) {
  InstrView* frame = FrameOf(instrument);
  ASSERT_NE(frame, nullptr) << instrument;
  auto* sw = ViewOf<SwitchView>(frame, "Pick");
  auto* text = ViewOf<TextView>(frame, "Note");
  ASSERT_NE(sw, nullptr);
  ASSERT_NE(text, nullptr);
  // The views stand where the file places them in the frame, sized by their own layout.
  EXPECT_EQ(sw->QuorbelPXGControlBase::GetRect().TopLeft(), SwitchRect().TopLeft());
  EXPECT_EQ(text->QuorbelPXGControlBase::GetRect().TopLeft(), TextRect().TopLeft());
  ASSERT_NE(text->GetTextField(), nullptr);
  EXPECT_EQ(text->GetTextField()->getText(), "Panel text");
  TSModul* module = sw->GetModule();
  ASSERT_NE(module->mpMem, nullptr);  // the run built the loaded modules' memories
  EXPECT_EQ(sw->GetNumRows(), 4);
  ASSERT_EQ(module->GetCtrlStep(), 4);
  // The bottom button is step 1; the press lights it and the release lets the button go.
  const TRect rows = sw->GetControlRect();
  VM::WKA::MouseButtonEvent press = Button(rows.mLeft + 2, rows.mTop + 3 * sw->GetRowPitch() + 2, VM::WKA::kMousePress);
  EXPECT_TRUE(sw->OnMouseDown(press));
  EXPECT_EQ(module->GetCtrlStep(), 1);
  VM::WKA::MouseButtonEvent release = Button(press.x, press.y, VM::WKA::kMouseRelease);
  sw->OnMouseUp(release);
  EXPECT_FALSE(sw->IsPressed());
  EXPECT_EQ(module->GetCtrlStep(), 1);
}

}  // namespace
