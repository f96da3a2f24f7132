// waveforms_shot: the headless pictures of the program's main window with the waveform views'
// ensemble (the sample tool's waveforms.ens, its sampler played by one note of --midi) as the
// window run opens it from the same switches and settings folder, for the display test that
// drives the tapedeck on a display and compares screenshots with them:
//
//   waveforms_shot FOLDER FILE.ens [SWITCH...]
//     FOLDER/first.tga   the window once its panel stands still (the note played)
//     FOLDER/zoomed.tga  after the tapedeck's horizontal bar was pressed 3 pixels inside its right
//                        end and dragged 20 pixels left, once the panel stands still again
//     FOLDER/cut.tga     after a drag over a quarter of the tapedeck's body and "Cut Data" chosen
//                        from its context menu, once the panel stands still again
//   Standard output: "panel Y" (the top of the panel window's frames; the toolbox above follows
//   the audio), "end X Y", "endto X Y", "from X Y" and "to X Y" (the drags' presses and
//   releases in surface pixels of the window; the context menu opens at "to"), "cut X Y" (the
//   menu item in pixels of the menu's window) and "frames BEFORE AFTER SELECTED" (the recording's
//   length before and after the cut and the selection's).
//
// The input reaches the window as posted window messages, as on a display. Exit status 0; 1 when
// the run does not start, a view is missing, the panel does not settle, the menu has no "Cut
// Data" or a picture cannot be written; 2 for bad arguments.
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/WindowRun.h"
#include "audiofiles/RecordBuffer.h"
#include "control/TQuorbel.h"
#include "panel/EnsemblePanelView.h"
#include "panel/InstrView.h"
#include "panel/TapedeckView.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "pxg/MenuPresenter.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/PanelRunViews.h"
#include "tools/window_probe/WindowRunShot.h"
#include "wka/WindowEvents.h"

namespace {

using window_probe::ViewOnSurface;

// The run's input: a batch of messages a step, each followed by a tick of the window's timer,
// the steps 40 ms apart as the display's timer ticks; between the gestures the panel is waited
// for until it has not changed for 25 ticks (a second), at most 10 seconds, and written.
class WaveformsSource : public tools::ScriptedSource {
 public:
  WaveformsSource() : tools::ScriptedSource(100000, true) {}

  std::uint32_t window = 0;
  std::string folder;
  int32_t top = 0;
  TPoint end, endTo, from, to, cut;
  TapedeckView* tape = nullptr;
  int32_t framesBefore = -1, framesAfter = -1, selected = -1;

 private:
  enum Phase { kFirst, kZoom, kZoomed, kSelect, kMenu, kCut, kDone };
  using Batch = std::vector<platform::SystemMessage>;

  bool Settled(const char* name) {
    VM::WKA::Picture now;
    if (!tools::CopySurface(window, now)) return Fail("the window has no surface");
    const bool same = last_.width() == now.width() && last_.height() == now.height() && now.pixels() != nullptr &&
                      std::memcmp(last_.pixels() + static_cast<size_t>(top) * now.width(),
                                  now.pixels() + static_cast<size_t>(top) * now.width(),
                                  static_cast<size_t>(now.height() - top) * now.width() * sizeof(uint32_t)) == 0;
    still_ = same ? still_ + 1 : 0;
    last_.setSize(now.width(), now.height(), true);
    if (now.pixels() != nullptr)
      std::memcpy(last_.pixels(), now.pixels(), static_cast<size_t>(now.width()) * now.height() * sizeof(uint32_t));
    if (++waited_ > 250) return Fail("the panel does not stand still");
    if (still_ < 25) return false;
    still_ = 0;
    waited_ = 0;
    if (!tools::WritePictureFile("waveforms_shot", &now, folder + "/" + name)) setFailed();
    return true;
  }
  bool Fail(const char* why) {
    std::cerr << "waveforms_shot: " << why << "\n";
    setFailed();
    platform::eventSource().postQuit(0);
    phase_ = kDone;
    return false;
  }
  static Batch Press(TPoint p, int button) {
    return {tools::MoveMessage(p.mX, p.mY), tools::ButtonMessage(p.mX, p.mY, button, VM::WKA::kMousePress)};
  }
  static Batch Release(TPoint p, int button) { return {tools::ButtonMessage(p.mX, p.mY, button, VM::WKA::kMouseRelease)}; }
  void Queue(std::vector<Batch> batches) { batches_ = std::move(batches); }

  bool runStep(std::size_t) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    if (!batches_.empty()) {
      postTo(window, batches_.front());
      batches_.erase(batches_.begin());
      return true;
    }
    using VM::WKA::kMouseButtonLeft;
    using VM::WKA::kMouseButtonRight;
    switch (phase_) {
      case kFirst:
        if (!Settled("first.tga")) return !failed();
        framesBefore = tape->GetModule()->mpRecordBuffer->GetRecordedFrames();
        Queue({Press(end, kMouseButtonLeft), {tools::MoveMessage(endTo.mX, endTo.mY)}, Release(endTo, kMouseButtonLeft)});
        phase_ = kZoom;
        return true;
      case kZoom:
        if (!Settled("zoomed.tga")) return !failed();
        Queue({Press(from, kMouseButtonLeft), {tools::MoveMessage(to.mX, to.mY)}, Release(to, kMouseButtonLeft),
               Press(to, kMouseButtonRight), Release(to, kMouseButtonRight), {}});
        phase_ = kMenu;
        return true;
      case kMenu: {
        selected = tape->GetParams() != nullptr ? tape->GetParams()->GetSelectionLength() : -1;
        const VM::PXG::FormMenuPresenter* menus = VM::PXG::InstalledMenuPresenter();
        const std::uint32_t menu = menus != nullptr ? menus->levelWindow(0) : 0;
        const VM::PXG::MenuListControl* list = menus != nullptr ? menus->levelList(0) : nullptr;
        int index = -1;
        for (int r = 0; list != nullptr && list->row(r) != nullptr; ++r)
          if (list->row(r)->id == TapedeckView::kCmdCut && !list->row(r)->greyed) index = r;
        if (menu == 0 || index < 0) return Fail("the right click on the tapedeck opens no menu with Cut Data enabled");
        const TRect& area = list->itemArea();
        cut = TPoint(list->rect().mLeft + area.mLeft + 20,
                     list->rect().mTop + area.mTop + list->scrollY() + index * list->rowHeight() + list->rowHeight() / 2);
        postTo(menu, {tools::MoveMessage(cut.mX, cut.mY), tools::ButtonMessage(cut.mX, cut.mY, kMouseButtonLeft, VM::WKA::kMousePress),
                      tools::ButtonMessage(cut.mX, cut.mY, kMouseButtonLeft, VM::WKA::kMouseRelease)});
        phase_ = kCut;
        return true;
      }
      case kCut:
        if (!Settled("cut.tga")) return !failed();
        framesAfter = tape->GetModule()->mpRecordBuffer->GetRecordedFrames();
        phase_ = kDone;
        platform::eventSource().postQuit(0);
        return true;
      default:
        return true;
    }
  }

  Phase phase_ = kFirst;
  std::vector<Batch> batches_;
  VM::WKA::Picture last_;
  int still_ = 0, waited_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  window_probe::ToolRun run(argc, argv, 2, "waveforms_shot", "FOLDER FILE.ens [SWITCH...]", 2);
  if (run.application == nullptr) return run.status;
  WaveformsSource source;
  source.folder = argv[1];
  platform::EventSource* previous = nullptr;
  int status = 1;
  {
    std::unique_ptr<app::QuorbelMainWindow>& window = run.window;
    EnsemblePanelView* panel = window != nullptr ? window_probe::ProgramPanel(app::GetProgramRoot().GetEnsemble()) : nullptr;
    TapedeckView* tape = panel != nullptr ? window_probe::FindPanelView<TapedeckView>(*panel, "Tape", "Waves") : nullptr;
    if (window != nullptr && (tape == nullptr || !tape->HasData() || panel->RootFrame() == nullptr))
      std::cerr << "waveforms_shot: the panel shows no tapedeck \"Tape\" with a recording in \"Waves\"\n";
    if (tape != nullptr && tape->HasData() && panel->RootFrame() != nullptr) {
      const int32_t band = window_probe::SurfaceBand(*window);
      source.top = window_probe::OnSurface(*panel->RootFrame()->GetPXGControl(), TPoint(0, 0), band).mY;
      // The bar's right end: 3 pixels inside it, then 20 pixels to the left.
      const TRect bar = tape->GetHScrollRect();
      source.end = ViewOnSurface(*tape, TPoint(bar.mRight - 3, bar.mTop + 3), band);
      source.endTo = TPoint(source.end.mX - 20, source.end.mY);
      // A quarter of the body from its quarter on.
      const TRect body = tape->GetBodyRect();
      source.from = ViewOnSurface(*tape, TPoint(body.mLeft + body.Width() / 4, body.mTop + 10), band);
      source.to = ViewOnSurface(*tape, TPoint(body.mLeft + body.Width() / 2, body.mTop + 10), band);
      source.tape = tape;
      source.window = window->getWindowHandle();
      window_probe::DispatchPosted();
      previous = platform::setEventSource(&source);
      VM::WKA::messageLoop(run.application);
      std::cout << "panel " << source.top << "\n"
                << "end " << source.end.mX << " " << source.end.mY << "\n"
                << "endto " << source.endTo.mX << " " << source.endTo.mY << "\n"
                << "from " << source.from.mX << " " << source.from.mY << "\n"
                << "to " << source.to.mX << " " << source.to.mY << "\n"
                << "cut " << source.cut.mX << " " << source.cut.mY << "\n"
                << "frames " << source.framesBefore << " " << source.framesAfter << " " << source.selected << "\n";
      if (!source.failed() && source.framesAfter >= 0) status = 0;
    }
  }
  run.window.reset();
  if (previous != nullptr) platform::setEventSource(previous);
  return status;
}
