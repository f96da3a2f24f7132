// selectors.ens loads through the program: its selecting controls keep their panel data and
// entries, and the Switch's step picks the sine that sounds. Opened by the window run, its
// controls stand in the instrument's frame and are played there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "app/shell/MainModule.h"
#include "app/program/MidiFileReader.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/QuorbelMainWindow.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "panel/EnsemblePanelView.h"
#include "panel/InstrView.h"
#include "panel/PanelEntryControls.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "pxg/ListControl.h"
#include "pxg/PopupMenu.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "panel/ButtonView.h"
#include "panel/SwitchView.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"
#include "tools/make_sample_ensembles/SelectorEnsembles.h"
#include "tools/make_sample_ensembles/SampleEnsemblesTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Checks selectors.ens once as a loaded structure and once in a running window. The first fixture
// loads the file, finds modules by name, compares their panel data and renders the sound, whose
// pitch is measured from zero crossings. The second writes the sample files itself, starts the
// window run on selectors.ens and keeps the instrument's frame, from which the test takes each
// view by its module's name. Mouse and control events are then handed straight to the views, and
// the module's step or the current snapshot shows whether they arrived.
TSModul* Named(TEnsemble& e, const char* name) {
  TSModul* found = nullptr;
  e.GetRootModule()->Walk([&](TSModul* m) {
    if (m->mName == TStr(name)) found = m;
    return found == nullptr;
  });
  return found;
}

// Rising zero crossings per second of the samples (one channel of interleaved stereo) from
// `from` seconds on.
double Frequency(const std::vector<float>& stereo, double from, int32_t rate) {
  // Frames are counted before doubling, so the index is even and stays on the first channel: 0.1 s
  // at 44100 is frame 4410, sample 8820.
  const size_t first = static_cast<size_t>(from * rate) * 2;
  int32_t crossings = 0;
  size_t firstCross = 0, lastCross = 0;
  // Starts one frame late because each sample is compared with the one two places before it.
  for (size_t i = first + 2; i < stereo.size(); i += 2) {
    if (stereo[i - 2] < 0.0f && stereo[i] >= 0.0f) {
      if (crossings == 0) firstCross = i;
      lastCross = i;
      ++crossings;
    }
  }
  // One crossing gives no interval to measure, and the division below would be by zero.
  if (crossings < 2) return 0.0;
  // n crossings enclose n - 1 periods, and halving the sample distance gives frames. Five
  // crossings 800 samples apart are 4 periods in 400 frames, which is 441 Hz at 44100.
  return (crossings - 1) / (static_cast<double>(lastCross - firstCross) / 2.0 / rate);
}

class SelectorEnsemble : public app::test::SampleEnsemblesTest {};

TEST_F(SelectorEnsemble, TheControlsComeBackWithTheirPanelDataAndTheSwitchPicksTheSine) {
  TEnsemble ensemble(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(&ensemble, VM::QB::FileName(dir_ + "/selectors.ens")));
  TSModul* button = Named(ensemble, "Push");
  TSModul* pick = Named(ensemble, "Pitch");
  TSModul* list = Named(ensemble, "Choice");
  TSModul* scenes = Named(ensemble, "Scenes");
  TSModul* listen = Named(ensemble, "Listen");
  // Stops the test at a missing module or missing control data, since the checks below dereference
  // both.
  for (TSModul* m : {button, pick, list, scenes, listen}) {
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->mpCtrlData, nullptr) << m->mName.ToStd();
  }
  EXPECT_NE(dynamic_cast<CtrlData<ButtonViewData>*>(button->mpCtrlData), nullptr);
  EXPECT_EQ(ViewDataOf(pick, 1)->GetFlags() & kViewStyleMask, kSwitchStyleButtons);
  EXPECT_EQ(ViewDataOf(list, 1)->GetFlags() & kViewStyleMask, kSwitchStyleList);
  EXPECT_EQ(ViewDataOf(scenes, 1)->GetFlags() & kViewStyleMask, kSwitchStyleMenu);
  EXPECT_EQ(list->mpCtrlData->GetEntryCount(), 3);
  ASSERT_NE(scenes->mpInstr, nullptr);
  // The selector reaches the snapshots through its own mpInstr, so the two counted here are those
  // the builder stored.
  EXPECT_EQ(scenes->mpInstr->CountUsedSnapshots(), 2);
  // The Receive offers its Sends; the audio-rate one is not usable by the event-rate Receive.
  const TReceiveSendList& sends = listen->mSendList;
  ASSERT_EQ(sends.size(), 2);
  // Both Sends stay in the list, but only one is enabled; GetEnabledSend(0) then indexes the
  // enabled ones alone.
  EXPECT_EQ(sends.CountEnabledSends(), 1);
  EXPECT_EQ(sends.GetEnabledSend(0).ToStd(), "Events");
  EXPECT_EQ(pick->GetCtrlStep(), 3);

  struct Case {
    int32_t step;
    float hz;
  };
  // Step 3 is the first input and step 1 the last, so the two renders should sound 440 and 880 Hz.
  // They lie an octave apart, and the 1% tolerance (4.4 and 8.8 Hz) cannot mistake one for the
  // other.
  for (const Case& c : {Case{3, app::kSelectorSineHz[0]}, Case{1, app::kSelectorSineHz[2]}}) {
    app::RenderResult result;
    std::string error;
    // Each pass renders half a second with its own step, set from the callback. Measuring from 0.1
    // s leaves the start of the sound out and about 0.4 s to count.
    ASSERT_TRUE(app::RenderEnsemble(ensemble, {}, 0.5, result, error, 44100, [&](std::string&) {
      pick->SetCtrlPosition(c.step, true, true);
      return true;
    })) << error;
    EXPECT_NEAR(Frequency(result.samples, 0.1, result.sampleRate), c.hz, c.hz * 0.01) << "step " << c.step;
  }
}

// The window run opens the file written by the tool; the views are found in the frame of
// "Selectors".
class SelectorPanel : public ::testing::Test {
 protected:
  // The order matters: the main module is initialised before the application is fetched, the files
  // are written before the window run opens one, and the test's event source is installed before
  // the run starts.
  void SetUp() override {
    const char* argv[] = {"quorbel", "--help"};
    VM::WKA::SetProcessArguments(2, argv);
    ASSERT_TRUE(app::TheMainModule().init());
    application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
    ASSERT_NE(application, nullptr);
    std::string pattern = (fs::temp_directory_path() / "selpanelXXXXXX").string();
    // mkdtemp writes the chosen name over the six X's in place, so it needs the string's own
    // writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::string error;
    ASSERT_TRUE(app::WriteSampleEnsembles(dir_, error)) << error;
    // The replaced source is kept so that TearDown can put it back.
    previous = platform::setEventSource(&source);
    std::ostringstream err;
    window = app::StartWindowRun({"--device", "File", dir_ + "/selectors.ens"}, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    TEnsemble* ensemble = app::GetProgramRoot().GetEnsemble();
    ASSERT_NE(ensemble, nullptr);
    auto* data = dynamic_cast<InstrData*>(ensemble->GetRootModule()->mpCtrlData);
    ASSERT_NE(data, nullptr);
    EnsemblePanelView* panel = data->GetPanelWindow();
    ASSERT_NE(panel, nullptr);
    // Walks the panel's rows for the entry whose module is "Selectors" and takes that module's
    // layout frame. Without a match, frame stays null and the assertion after the loop ends the
    // setup.
    for (const PanelRow& row : panel->Rows().Rows())
      for (const PanelRowEntry& e : row.mFrames)
        if (e.mpModule->mName.ToStd() == "Selectors")
          if (auto* d = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData)) frame = d->FindLayoutFrame();
    ASSERT_NE(frame, nullptr);
  }
  // The window goes first, while the event source and the application still exist. The old source
  // is restored before the fixture's own one is destroyed, and the directory is removed last.
  void TearDown() override {
    window.reset();
    app::StopRootAudio();
    platform::setEventSource(previous);
    app::TheMainModule().exit(true);
    fs::remove_all(dir_);
  }
  // Returns the frame's first child whose module has the name, cast to V. The result is null when
  // there is no such child, and also when it is a view of another class.
  template <class V>
  V* ViewOf(const std::string& name) {
    for (QuorbelPXGControlBase* c : frame->Children())
      if (c->GetModule() != nullptr && c->GetModule()->mName.ToStd() == name) return dynamic_cast<V*>(c);
    return nullptr;
  }

  std::string dir_;
  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  // Declared after window and so destroyed before it; TearDown therefore resets the window
  // explicitly instead of leaving it to the destructor.
  app::test::StepSource source;
  platform::EventSource* previous = nullptr;
  InstrView* frame = nullptr;
};

TEST_F(SelectorPanel, TheFramesSelectorsAreShownAndPlayedThere) {
  auto* push = ViewOf<ButtonView>("Push");
  auto* pitch = ViewOf<SwitchView>("Pitch");
  auto* choice = ViewOf<ListView>("Choice");
  auto* scenes = ViewOf<SnapView>("Scenes");
  auto* listen = ViewOf<ReceiveTerminalView>("Listen");
  // One null here means a view is missing from the frame or has an unexpected class.
  ASSERT_TRUE(push && pitch && choice && scenes && listen);

  // The Switch's bottom row is the 880 Hz sine, step 1.
  TSModul* sw = pitch->GetModule();
  ASSERT_NE(sw->mpMem, nullptr);
  ASSERT_EQ(pitch->GetNumRows(), 3);
  // The starting step is pinned to 3, so that reading 1 after the click proves the click changed
  // it.
  ASSERT_EQ(sw->GetCtrlStep(), 3);
  const TRect rows = pitch->GetControlRect();
  // The point lies 2 pixels inside the left edge and 3 above the bottom edge, which puts it in the
  // lowest of the three rows.
  VM::WKA::MouseButtonEvent press{rows.mLeft + 2, rows.mBottom - 3, 0, VM::WKA::kMouseButtonLeft, VM::WKA::kMousePress};
  EXPECT_TRUE(pitch->OnMouseDown(press));
  VM::WKA::MouseButtonEvent release{press.x, press.y, 0, VM::WKA::kMouseButtonLeft, VM::WKA::kMouseRelease};
  pitch->OnMouseUp(release);
  EXPECT_EQ(sw->GetCtrlStep(), 1);

  // The List's rows are its entries; choosing the second sends step 3 - 1.
  ASSERT_NE(choice->GetList(), nullptr);
  ASSERT_EQ(choice->GetList()->rowCount(), 3u);
  // Rows count from 0 but the entries' names from 1, so row 1 reads "Entry 2".
  EXPECT_EQ(choice->GetList()->row(1)->text[0], "Entry 2");
  VM::PXG::ListEvent row{VM::PXG::kListSelected, nullptr, 1, 0, 0, 0};
  EXPECT_TRUE(choice->onControlEvent(SwitchViewBase::kListId, VM::PXG::kListSelected, &row));
  EXPECT_EQ(choice->GetModule()->GetCtrlStep(), 2);

  // The Snapshot selector's menu names the two snapshots; the second recalls "Second".
  ASSERT_NE(scenes->GetMenu(), nullptr);
  const VM::PXG::PopupMenu& menu = scenes->GetMenu()->menu();
  // At least two items are asked for, not exactly two; only the first two are compared.
  ASSERT_GE(menu.itemCount(), 2);
  EXPECT_EQ(menu.item(0)->text, "First");
  EXPECT_EQ(menu.item(1)->text, "Second");
  // Item 1 of the two snapshots gives step 2 - 1 = 1, and item 0 below gives step 2.
  VM::PXG::SwitchReport chosen{VM::PXG::kEventMenuChoice, nullptr, 1};
  EXPECT_TRUE(scenes->onControlEvent(SwitchViewBase::kMenuId, VM::PXG::kEventSwitch, &chosen));
  EXPECT_EQ(scenes->GetModule()->GetCtrlStep(), 1);
  // Read now because the next choice changes the current snapshot; it is compared further down.
  const int32_t second = scenes->GetModule()->mpInstr->GetCurrentSnapshot();
  VM::PXG::SwitchReport first{VM::PXG::kEventMenuChoice, nullptr, 0};
  EXPECT_TRUE(scenes->onControlEvent(SwitchViewBase::kMenuId, VM::PXG::kEventSwitch, &first));
  EXPECT_EQ(scenes->GetModule()->GetCtrlStep(), 2);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(scenes->GetModule()->mpInstr->GetCurrentSnapshot(), 0);

  // The event-rate Receive offers only its event-rate Send; with a single entry it has an Off
  // position too.
  ASSERT_NE(listen->GetList(), nullptr);
  // The audio-rate "Wave" gets no row, so the two rows are the one enabled Send and, after it,
  // "Off".
  ASSERT_EQ(listen->GetList()->rowCount(), 2u);
  EXPECT_EQ(listen->GetList()->row(0)->text[0], "Events");
  EXPECT_EQ(listen->GetList()->row(1)->text[0], "Off");
}

}  // namespace
