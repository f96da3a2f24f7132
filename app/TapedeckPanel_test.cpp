// A tapedeck on the ensemble's panel in the window run: the program opens a file whose first
// instrument holds a Tapedeck 1-Ch with a 2-second WAV file; its view in the instrument's frame
// shows the recording, the horizontal bar's right end dragged 20 pixels left zooms in, a drag in
// the body selects, and "Cut Data" shortens the recording by the selection.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/DialogTestSupport.h"
#include "app/MainModule.h"
#include "app/ProgramAudio.h"
#include "app/QuorbelMainWindow.h"
#include "app/WindowRun.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/RecordBuffer.h"
#include "panel/CtrlViewData.h"
#include "panel/EnsemblePanelView.h"
#include "panel/InstrView.h"
#include "panel/TapedeckView.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "qb/FileName.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/WindowEvents.h"

namespace {

constexpr int32_t kTapedeckMono = 440;
constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 2 * kRate;

class TapedeckPanel : public ::testing::Test {
 protected:
  static TRect DeckRect() { return TRect(120, 24, 320, 128); }

  void SetUp() override {
    const char* argv[] = {"quorbel", "--help"};
    VM::WKA::SetProcessArguments(2, argv);
    ASSERT_TRUE(app::TheMainModule().init());
    application = static_cast<VM::PXG::App*>(VM::WKA::Application::getInstance());
    ASSERT_NE(application, nullptr);
    MakeFile();
    if (HasFatalFailure()) return;
    previous = platform::setEventSource(&source);
    std::ostringstream err;
    window = app::StartWindowRun({"--device", "File", file}, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    ensemble = app::GetProgramRoot().GetEnsemble();
    ASSERT_NE(ensemble, nullptr);
  }
  void TearDown() override {
    window.reset();
    app::StopRootAudio();
    platform::setEventSource(previous);
    app::TheMainModule().exit(true);
  }

  // The demo with a Tapedeck 1-Ch named "Tape" in its first instrument, holding the WAV file.
  void MakeFile() {
    std::string pcm;
    for (int32_t i = 0; i < kFrames; ++i) {
      const int16_t v = static_cast<int16_t>((i % 200) * 100 - 10000);
      pcm += static_cast<char>(v & 0xFF);
      pcm += static_cast<char>((v >> 8) & 0xFF);
    }
    const std::string wav = folder.path() + "/two seconds.wav";
    audiofiles_test::WriteFile(wav, audiofiles_test::Wav(1, 1, kRate, 16, pcm).b);
    TEnsemble made(nullptr);
    ASSERT_TRUE(LoadEnsembleFile(&made, VM::QB::FileName(QUORBEL_SOURCE_DIR "/resources/demo.ens")));
    TSModul* top = made.GetRootModule();
    TSModul* ins = nullptr;
    for (int32_t i = 0; i < top->mNumChildren && ins == nullptr; ++i)
      if (top->mppChild[i]->mType == kTypeInstrument) ins = top->mppChild[i];
    ASSERT_NE(ins, nullptr);
    instrument = ins->mName.ToStd();
    TSModul* deck = TSModul::CreateByType(ins, kTapedeckMono, 1);
    ASSERT_NE(deck, nullptr);
    ASSERT_TRUE(ins->InsertChildModule(deck));
    deck->SetName(TStr("Tape"));
    deck->CreateTypeMemory();
    ASSERT_NE(deck->mpRecordBuffer, nullptr);
    deck->mpRecordBuffer->Load(VM::QB::FileName(wav));
    ASSERT_EQ(deck->mpRecordBuffer->GetRecordedFrames(), kFrames);
    for (int32_t p : {1, 2}) {
      CtrlViewData* d = ViewDataOf(deck, p);
      ASSERT_NE(d, nullptr);
      d->SetRect(DeckRect(), false);
    }
    file = folder.path() + "/tapedeck.ens";
    ASSERT_TRUE(SaveToFile(top, VM::QB::FileName(file)));
  }

  TapedeckView* DeckView() {
    EnsemblePanelView* panel = dynamic_cast<InstrData*>(ensemble->GetRootModule()->mpCtrlData)->GetPanelWindow();
    for (const PanelRow& row : panel->Rows().Rows())
      for (const PanelRowEntry& e : row.mFrames)
        if (e.mpModule->mName.ToStd() == instrument)
          if (auto* d = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData))
            for (QuorbelPXGControlBase* c : d->FindLayoutFrame()->Children())
              if (c->GetModule() != nullptr && c->GetModule()->mName.ToStd() == "Tape") return dynamic_cast<TapedeckView*>(c);
    return nullptr;
  }
  static VM::WKA::MouseButtonEvent Button(const TPoint& p, int action) {
    return VM::WKA::MouseButtonEvent{p.mX, p.mY, 0, VM::WKA::kMouseButtonLeft, action};
  }
  // A press at `from`, a drag to `to` and the release there, in view coordinates.
  static void Gesture(TapedeckView& view, const TPoint& from, const TPoint& to) {
    auto press = Button(from, VM::WKA::kMousePress);
    view.OnMouseDown(press);
    VM::WKA::MouseMoveEvent move{to.mX, to.mY, 0};
    view.OnMouseDrag(move);
    auto release = Button(to, VM::WKA::kMouseRelease);
    view.OnMouseUp(release);
  }

  const VM::QB::testing::TempFolder folder;
  std::string file, instrument;
  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  app::test::StepSource source;
  platform::EventSource* previous = nullptr;
  TEnsemble* ensemble = nullptr;
};

TEST_F(TapedeckPanel, ZoomSelectAndCutTheRecordingOnTheLockedPanel) {
  TapedeckView* view = DeckView();
  ASSERT_NE(view, nullptr);
  TSModul* deck = view->GetModule();
  ASSERT_TRUE(view->IsPanelLocked());
  ASSERT_TRUE(view->HasData());
  EXPECT_EQ(view->GetLength(), kFrames);
  TWaveformViewParams& params = *view->GetParams();
  EXPECT_EQ(params.GetEditMode(), TWaveformViewParams::kEditSelect);
  EXPECT_EQ(params.GetTitle().ToStd(), "two seconds.wav");
  // The horizontal bar's right end, 20 pixels to the left.
  const TRect bar = view->GetHScrollRect();
  const int32_t width = bar.Width();
  view->CalcXBar();
  ASSERT_EQ(view->GetHBarEnd(1), width);
  const TPoint end(bar.mLeft + width - 3, bar.mTop + 3);
  Gesture(*view, end, TPoint(end.mX - 20, end.mY));
  EXPECT_EQ(params.mXRange.mAuto, 0);
  EXPECT_NEAR(params.mXRange.mStoredSpan, kFrames * (1.0 - 20.0 / width), 1.0);
  view->OnTimerTick();
  EXPECT_NEAR(view->ScreenToPosition(0), 0.0, 1.0);
  // A drag over a quarter of the body selects (snapped to the grid when it has a level).
  params.mSnapSelection = 0;
  const TRect body = view->GetBodyRect();
  const TPoint a(body.mLeft + body.Width() / 4, body.mTop + 10), b(body.mLeft + body.Width() / 2, body.mTop + 10);
  Gesture(*view, a, b);
  const int32_t start = params.GetSelectionStart(), length = params.GetSelectionLength();
  EXPECT_NEAR(start, view->ScreenToPosition(body.Width() / 4), 1.0);
  EXPECT_GT(length, kFrames / 8);
  // "Cut Data" of the context menu.
  int32_t enabled = 0;
  ASSERT_TRUE(view->HandleCommand(TapedeckView::kCmdCut, 1, &enabled));
  ASSERT_EQ(enabled, 1);
  ASSERT_TRUE(view->HandleCommand(TapedeckView::kCmdCut, 0, nullptr));
  EXPECT_EQ(deck->mpRecordBuffer->GetRecordedFrames(), kFrames - length);
  EXPECT_EQ(params.GetSelectionLength(), 0);
  ASSERT_NE(ensemble->GetAudioClipboard(), nullptr);
  EXPECT_EQ(ensemble->GetAudioClipboard()->GetNumFrames(), length);
  // The next tick shows the shorter recording.
  view->OnTimerTick();
  EXPECT_EQ(view->GetLength(), kFrames - length);
}

}  // namespace
