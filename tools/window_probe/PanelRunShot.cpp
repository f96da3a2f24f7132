// panel_run_shot: the headless pictures of the program's main window with the ensemble's panel,
// as the window run opens it from the same switches and settings folder, for the display test
// that plays the demo and compares screenshots of the running program with them:
//
//   panel_run_shot pictures FOLDER [SWITCH...]
//     FOLDER/first.tga    the window's surface after the first paint
//     FOLDER/volume0.tga  after Volume's handle was dragged to below the fader's bottom
//     FOLDER/menu.tga     the context menu's window after a right click on Cutoff
//   Standard output: "volume X Y", "bottom X Y" and "cutoff X Y" (the press, the end of the drag
//   and the right click, in surface coordinates of the window), "frame X Y" (the first instrument's
//   frame's top strip, where it is picked), "band N" (the menu bar's rows above the client area), "volumeview", "cutoffview", "meter" and "framerect LEFT TOP RIGHT
//   BOTTOM" (Volume's, Cutoff's and the level meter's views and that frame, on the surface), "volumecontrol"
//   (Volume's view below its label), "steps FROM TO" (Volume's step
//   before and after the drag), "menu learn" when the menu holds "MIDI Learn" (and "learnitem X Y",
//   the item's middle in the menu's window) and "area LEFT TOP
//   RIGHT BOTTOM", the window's view area below the toolbox (whose load and level displays
//   follow the audio), "still LEFT TOP RIGHT BOTTOM", the part of it right of the level meter
//   "Lvl" (which follows the phrase), and "lit N", the meter's lit segments in the picture after
//   the drag, taken once they have gone dark (at most 10 s).
//
//   panel_run_shot levels FILE.wav FRAMES
//     The 16-bit stereo WAV file's quiet end (its frames from the last one with a sample above
//     one step on). Standard output: "frames N" (the file's), "quiet FROM" (where the quiet end
//     begins), "before DB" (the RMS of the FRAMES frames before it) and "after DB" (of the quiet
//     end), both channels, in dB of full scale; -200 for silence.
//
//   panel_run_shot texts [SWITCH...]
//     The window run's panel without input, each shown view of every frame on a line:
//     "view NAME LEFT TOP RIGHT BOTTOM" (the view's control area), "label NAME L T R B PANEL
//     DOTS" (its label area and the colours, 0xRRGGBB, it is drawn over: the panel colour and
//     the background tile's dots) and "value NAME L T R B FILL" (the value box's text area and
//     its fill), in surface coordinates of the window; names with "_" for blanks.
//
//   panel_run_shot readable SHOT.xwd TEXTS
//     Measures the screenshot of the running program against the lines of `texts`: every label
//     and value text drawn (pixels other than its background colours), each of them at least 100
//     from its background in luminance (0.299 R + 0.587 G + 0.114 B), the label's most frequent
//     colour the panel colour, and every label and value box inside its own column (between the
//     middles of its control area and its neighbours' in the same row of the same frame). Exit status 0
//     when all hold; 1 with the failures on standard error.
//
// The input reaches the window as posted window messages, as on a display. Exit status 0; 1 when
// the run does not start, the input misses its target or a file cannot be written or read; 2 for
// bad arguments.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/shell/MainModule.h"
#include "app/program/ProgramAudio.h"
#include "app/shell/WindowRun.h"
#include "control/TQuorbel.h"
#include "panel/CtrlView.h"
#include "panel/EnsemblePanelView.h"
#include "panel/FaderView.h"
#include "panel/InstrView.h"
#include "panel/MeterView.h"
#include "platform/EventSource.h"
#include "pxg/App.h"
#include "pxg/MenuPresenter.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/ui-records/IBmp.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "tools/window_probe/PanelRunViews.h"
#include "tools/window_probe/RecordedWav.h"
#include "tools/window_probe/WindowRunShot.h"
#include "tools/window_probe/XwdImage.h"
#include "platform/Picture.h"

namespace {

// The run's input, one step after the other, each followed by a tick of the window's timer.
class PanelRunSource : public tools::ScriptedSource {
 public:
  static constexpr std::size_t kLastStep = 8;
  static constexpr int kMaxWaits = 250;
  PanelRunSource() : tools::ScriptedSource(kLastStep + kMaxWaits + 1, true) {}

  std::uint32_t window = 0;
  std::string folder;
  TPoint volume, bottom, cutoff, learnItem;
  TRect area, still;
  TSModul* volumeModule = nullptr;
  MeterView* meter = nullptr;
  int32_t stepBefore = -1, stepAfter = -1, litAfter = -1;
  int waits = 0;
  bool darkSeen = false;
  bool learn = false;

 private:
  bool Picture(std::uint32_t target, const char* name) {
    VM::WKA::Picture copy;
    const bool have = target != 0 && tools::CopySurface(target, copy);
    return tools::WritePictureFile("panel_run_shot", have ? &copy : nullptr, folder + "/" + name);
  }
  bool runStep(std::size_t step) override {
    // Step 3 may come again while it waits: the steps after it move on by as many.
    const std::size_t index = step >= 3 ? step - static_cast<std::size_t>(waits) : step;
    if (index >= kLastStep) {
      platform::eventSource().postQuit(0);
      return true;
    }
    using VM::WKA::kMouseButtonLeft;
    using VM::WKA::kMouseButtonRight;
    using VM::WKA::kMousePress;
    using VM::WKA::kMouseRelease;
    switch (index) {
      case 0:
        stepBefore = volumeModule->GetCtrlStep();
        if (!Picture(window, "first.tga")) return false;
        postTo(window, window_probe::PressAt(volume, VM::WKA::kMouseButtonLeft));
        return true;
      case 1:
        postTo(window, {tools::MoveMessage(bottom.mX, bottom.mY)});
        return true;
      case 2:
        postTo(window, window_probe::ReleaseAt(bottom, VM::WKA::kMouseButtonLeft));
        return true;
      case 3:
        // The level meter falls dark in real time once Volume is at 0: this step comes again,
        // 40 ms later and after the source's tick painted, until the meter has shown 0 lit
        // segments for a tick (at most 10 s, as the display is waited for).
        litAfter = meter != nullptr ? meter->GetLit() : -1;
        if (meter != nullptr && (litAfter > 0 || !darkSeen) && waits < kMaxWaits) {
          darkSeen = litAfter == 0;
          ++waits;
          std::this_thread::sleep_for(std::chrono::milliseconds(40));
          return true;
        }
        stepAfter = volumeModule->GetCtrlStep();
        if (!Picture(window, "volume0.tga")) return false;
        postTo(window, window_probe::PressAt(cutoff, VM::WKA::kMouseButtonRight));
        return true;
      case 4:
        postTo(window, window_probe::ReleaseAt(cutoff, VM::WKA::kMouseButtonRight));
        return true;
      case 5:
        return true;  // the menu's window paints
      case 6: {
        const VM::PXG::FormMenuPresenter* menus = VM::PXG::InstalledMenuPresenter();
        const std::uint32_t menu = menus != nullptr ? menus->levelWindow(0) : 0;
        if (menu == 0) {
          std::cerr << "panel_run_shot: the right click on Cutoff opens no menu\n";
          return false;
        }
        if (const VM::PXG::MenuListControl* list = menus->levelList(0))
          for (int r = 0; list->row(r) != nullptr; ++r)
            if (list->row(r)->id == CtrlView::kCmdMidiLearn) {
              learn = true;
              // The item's middle in the menu window.
              const TRect& area = list->itemArea();
              learnItem = TPoint(list->rect().mLeft + (area.mLeft + area.mRight) / 2,
                                 list->rect().mTop + area.mTop + r * list->rowHeight() + list->rowHeight() / 2);
            }
        if (!Picture(menu, "menu.tga")) return false;
        std::vector<platform::SystemMessage> escape;
        tools::AddKey(escape, 27, 1, 27);
        postTo(menu, escape);
        return true;
      }
      default:
        return true;
    }
  }
};

int Pictures(const std::string& folder, const std::vector<std::string>& args) {
  VM::PXG::App* application = window_probe::StartProgramModule("panel_run_shot");
  if (application == nullptr) return 1;
  PanelRunSource source;
  source.folder = folder;
  platform::EventSource* previous = nullptr;
  int status = 1;
  {
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    TEnsemble* ensemble = window != nullptr ? app::GetProgramRoot().GetEnsemble() : nullptr;
    auto* data = ensemble != nullptr ? dynamic_cast<InstrData*>(ensemble->GetRootModule()->mpCtrlData) : nullptr;
    EnsemblePanelView* panel = data != nullptr ? data->GetPanelWindow() : nullptr;
    auto* volume = panel != nullptr ? window_probe::FindPanelView<FaderViewBase>(*panel, "Volume") : nullptr;
    CtrlView* cutoff = panel != nullptr ? window_probe::FindPanelView<CtrlView>(*panel, "Cutoff") : nullptr;
    source.meter = panel != nullptr ? window_probe::FindPanelView<MeterView>(*panel, "Lvl") : nullptr;
    if (window != nullptr && (volume == nullptr || cutoff == nullptr))
      std::cerr << "panel_run_shot: the panel shows no Volume or no Cutoff\n";
    std::vector<std::pair<std::string, TRect>> views;
    InstrView* frame = nullptr;
    TPoint frameStrip;
    if (volume != nullptr && cutoff != nullptr) {
      VM::WKA::Size client;
      window->getSize(client, true);
      VM::WKA::Picture surface;
      const int32_t band = tools::CopySurface(window->getWindowHandle(), surface) ? surface.height() - client.height : 0;
      const TRect area = volume->GetControlRect();
      const TPoint handle = window_probe::HandleMiddle(*volume);
      source.volume = window_probe::ViewOnSurface(*volume, handle, band);
      source.bottom = window_probe::ViewOnSurface(*volume, TPoint(handle.mX, area.mBottom + 40), band);
      const TRect c = cutoff->GetControlRect();
      source.cutoff = window_probe::ViewOnSurface(*cutoff, TPoint((c.mLeft + c.mRight) / 2, (c.mTop + c.mBottom) / 2), band);
      TPoint origin(0, 0);
      panel->pointToWindow(origin);
      source.area = TRect(0, origin.mY + band, client.width, client.height + band);
      source.volumeModule = volume->GetModule();
      // The view area right of the level meter, which follows the phrase while it plays.
      if (source.meter != nullptr) {
        const TPoint right = window_probe::ViewOnSurface(*source.meter, TPoint(source.meter->GetBoundsRect().mRight, 0), band);
        source.still = TRect(right.mX, source.area.mTop, source.area.mRight, source.area.mBottom);
      }
      // The rectangles and points the gesture test aims at: Volume's and the meter's views, the
      // first instrument's frame and its top strip, where it is picked.
      const auto viewRect = [band](CtrlView& view) {
        VM::PXG::Control& c = *view.GetPXGControl();
        const TPoint a = window_probe::OnSurface(c, TPoint(0, 0), band);
        return TRect(a.mX, a.mY, a.mX + c.rect().Width(), a.mY + c.rect().Height());
      };
      views.push_back({"volumeview", viewRect(*volume)});
      views.push_back({"cutoffview", viewRect(*cutoff)});
      // Below its label, which marks the selection a press makes.
      TRect below = viewRect(*volume);
      below.mTop += volume->GetControlRect().mTop;
      views.push_back({"volumecontrol", below});
      if (source.meter != nullptr) views.push_back({"meter", viewRect(*source.meter)});
      for (const PanelRow& row : panel->Rows().Rows())
        for (const PanelRowEntry& e : row.mFrames)
          if (auto* d = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData);
              d != nullptr && frame == nullptr && e.mpModule != ensemble->GetRootModule())
            frame = d->FindLayoutFrame();
      if (frame != nullptr) {
        views.push_back({"framerect", viewRect(*frame)});
        frameStrip = window_probe::ViewOnSurface(*frame, TPoint(30, 2), band);
      }
      source.window = window->getWindowHandle();
      // What the start-up posted goes first; the steps follow the first paint.
      window_probe::DispatchPosted();
      previous = platform::setEventSource(&source);
      VM::WKA::messageLoop(application);
      std::cout << "volume " << source.volume.mX << " " << source.volume.mY << "\n"
                << "bottom " << source.bottom.mX << " " << source.bottom.mY << "\n"
                << "cutoff " << source.cutoff.mX << " " << source.cutoff.mY << "\n"
                << "area " << source.area.mLeft << " " << source.area.mTop << " " << source.area.mRight << " "
                << source.area.mBottom << "\n"
                << "steps " << source.stepBefore << " " << source.stepAfter << "\n"
                << "lit " << source.litAfter << "\n"
                << "still " << source.still.mLeft << " " << source.still.mTop << " " << source.still.mRight << " "
                << source.still.mBottom << "\n";
      if (source.learn)
        std::cout << "menu learn\n"
                  << "learnitem " << source.learnItem.mX << " " << source.learnItem.mY << "\n";
      for (const auto& [name, r] : views)
        std::cout << name << " " << r.mLeft << " " << r.mTop << " " << r.mRight << " " << r.mBottom << "\n";
      if (frame != nullptr) std::cout << "frame " << frameStrip.mX << " " << frameStrip.mY << "\n";
      std::cout << "band " << band << "\n";
      if (!source.failed()) status = 0;
    }
  }
  if (previous != nullptr) platform::setEventSource(previous);
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}

std::string Hex(uint32_t argb) {
  char text[16];
  std::snprintf(text, sizeof text, "%06x", argb & 0xFFFFFFu);
  return text;
}

std::string Underscored(std::string name) {
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

int Texts(const std::vector<std::string>& args) {
  VM::PXG::App* application = window_probe::StartProgramModule("panel_run_shot");
  if (application == nullptr) return 1;
  int status = 1;
  {
    auto window = app::StartWindowRun(args, application->resourceProvider(), std::cerr);
    TEnsemble* ensemble = window != nullptr ? app::GetProgramRoot().GetEnsemble() : nullptr;
    EnsemblePanelView* panel = window_probe::ProgramPanel(ensemble);
    if (panel != nullptr) {
      const int32_t band = window_probe::SurfaceBand(*window);
      std::vector<InstrView*> frames = {panel->RootFrame()};
      for (const PanelRow& row : panel->Rows().Rows())
        for (const PanelRowEntry& e : row.mFrames)
          if (auto* d = dynamic_cast<InstrData*>(e.mpModule->mpCtrlData)) frames.push_back(d->FindLayoutFrame());
      int frameIndex = 0;
      for (InstrView* frame : frames) {
        if (frame == nullptr) continue;
        ++frameIndex;
        for (QuorbelPXGControlBase* c : frame->Children()) {
          auto* view = dynamic_cast<CtrlView*>(c);
          if (view == nullptr || view->GetModule() == nullptr || dynamic_cast<InstrView*>(view) != nullptr) continue;
          const std::string name = std::to_string(frameIndex) + ":" + Underscored(view->GetModule()->mName.ToStd());
          const auto onSurface = [&](const TRect& r) {
            const TPoint a = window_probe::ViewOnSurface(*view, r.TopLeft(), band);
            std::ostringstream o;
            o << a.mX << " " << a.mY << " " << a.mX + r.Width() << " " << a.mY + r.Height();
            return o.str();
          };
          const uint32_t paper = view->Colour(1, 0);
          const uint32_t dots = (static_cast<uint32_t>(((paper >> 16) & 0xFF) * 0.75) << 16) |
                                (static_cast<uint32_t>(((paper >> 8) & 0xFF) * 0.75) << 8) |
                                static_cast<uint32_t>((paper & 0xFF) * 0.75);
          if (!view->GetControlRect().IsEmpty()) std::cout << "view " << name << " " << onSurface(view->GetControlRect()) << "\n";
          if (!view->GetLabelRect().IsEmpty())
            std::cout << "label " << name << " " << onSurface(view->GetLabelRect()) << " " << Hex(paper) << " "
                      << Hex(dots) << "\n";
          const TRect& v = view->GetValueRect();
          if (!v.IsEmpty())
            std::cout << "value " << name << " " << onSurface(TRect(v.mLeft + 2, v.mTop + 2, v.mRight - 2, v.mBottom - 2))
                      << " " << Hex(view->Colour(1, 5)) << "\n";
        }
      }
      status = 0;
    } else {
      std::cerr << "panel_run_shot: the window run shows no panel\n";
    }
  }
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  return status;
}

double Luminance(uint32_t rgb) {
  return 0.299 * ((rgb >> 16) & 0xFF) + 0.587 * ((rgb >> 8) & 0xFF) + 0.114 * (rgb & 0xFF);
}

int Readable(const std::string& shotPath, const std::string& textsPath) {
  std::ifstream shotFile(shotPath, std::ios::binary);
  const std::vector<std::uint8_t> dump((std::istreambuf_iterator<char>(shotFile)), {});
  probe::XwdImage shot;
  if (!probe::ReadXwd(dump, shot)) {
    std::cerr << "panel_run_shot: " << shotPath << " is no screenshot\n";
    return 1;
  }
  std::ifstream texts(textsPath);
  struct Column {
    std::string name;
    int left, top, right, bottom;
  };
  std::map<std::string, std::vector<Column>> views;  // by frame
  std::vector<std::pair<std::string, Column>> values;
  int failures = 0, measured = 0;
  std::string line;
  while (std::getline(texts, line)) {
    std::istringstream in(line);
    std::string kind, name;
    int l = 0, t = 0, r = 0, b = 0;
    if (!(in >> kind >> name >> l >> t >> r >> b)) continue;
    const std::string frame = name.substr(0, name.find(':'));
    if (kind == "view") {
      views[frame].push_back({name, l, t, r, b});
      continue;
    }
    if (kind != "label" && kind != "value") continue;
    std::string a, c;
    in >> a >> c;
    const uint32_t paper = static_cast<uint32_t>(std::stoul(a, nullptr, 16));
    const uint32_t dots = kind == "label" ? static_cast<uint32_t>(std::stoul(c, nullptr, 16)) : paper;
    values.push_back({frame, {name + " " + kind, l, t, r, b}});
    std::map<uint32_t, int> counts;
    int ink = 0;
    double nearest = 1000.0;
    for (int y = std::max(0, t); y < std::min(b, shot.height); ++y)
      for (int x = std::max(0, l); x < std::min(r, shot.width); ++x) {
        const uint32_t p = shot.pixels[static_cast<size_t>(y) * shot.width + x] & 0xFFFFFFu;
        ++counts[p];
        if (p == paper || p == dots) continue;
        ++ink;
        nearest = std::min(nearest, std::abs(Luminance(p) - Luminance(paper)));
      }
    ++measured;
    uint32_t most = 0;
    int mostCount = -1;
    for (const auto& [colour, n] : counts)
      if (n > mostCount) most = colour, mostCount = n;
    if (kind == "label" && most != paper) {
      std::cerr << "panel_run_shot: " << name << "'s label stands on " << Hex(most) << ", not the panel colour "
                << Hex(paper) << "\n";
      ++failures;
    }
    if (ink < 3) {
      std::cerr << "panel_run_shot: " << name << "'s " << kind << " shows no text (" << ink << " pixels)\n";
      ++failures;
    } else if (nearest < 100.0) {
      std::cerr << "panel_run_shot: " << name << "'s " << kind << " has pixels " << nearest
                << " from its background " << Hex(paper) << " in luminance\n";
      ++failures;
    }
  }
  // Each label and value box between the middles of its view's control area and its neighbours'
  // in the same row of its frame.
  for (const auto& [frame, value] : values) {
    const std::vector<Column>& row = views[frame];
    const Column* own = nullptr;
    for (const Column& c : row)
      if (value.name.rfind(c.name + " ", 0) == 0) own = &c;
    if (own == nullptr) continue;
    const int middle = (own->left + own->right) / 2;
    for (const Column& c : row) {
      if (&c == own || c.bottom <= own->top || c.top >= own->bottom) continue;
      const int other = (c.left + c.right) / 2;
      const int border = (middle + other) / 2;
      if ((other > middle && value.right > border) || (other < middle && value.left < border) || other == middle) {
        std::cerr << "panel_run_shot: " << value.name << " (" << value.left << " to " << value.right
                  << ") reaches into " << c.name << "'s column (border at " << border << ")\n";
        ++failures;
      }
    }
  }
  if (measured == 0) {
    std::cerr << "panel_run_shot: " << textsPath << " names no texts\n";
    return 1;
  }
  std::cout << measured << " texts measured, " << failures << " failures\n";
  return failures == 0 ? 0 : 1;
}

int Levels(const std::string& path, size_t window) {
  const std::vector<int16_t> samples = window_probe::WavSamples16(path);
  const size_t frames = samples.size() / 2;
  // The quiet end: the frames after the last one with a sample above one step.
  size_t quiet = frames;
  while (quiet > 0 && std::abs(samples[2 * quiet - 2]) <= 1 && std::abs(samples[2 * quiet - 1]) <= 1) --quiet;
  if (frames == 0 || quiet == 0) {
    std::cerr << "panel_run_shot: " << path << " holds no sound\n";
    return 1;
  }
  std::cout << "frames " << frames << "\nquiet " << quiet << "\nbefore "
            << window_probe::Level(samples, quiet > window ? quiet - window : 0, quiet) << "\nafter "
            << window_probe::Level(samples, quiet, frames)
            << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (mode == "pictures" && argc >= 3) return Pictures(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (mode == "texts") return Texts(std::vector<std::string>(argv + 2, argv + argc));
  if (mode == "readable" && argc == 4) return Readable(argv[2], argv[3]);
  if (mode == "levels" && argc == 4 && std::atoll(argv[3]) > 0)
    return Levels(argv[2], static_cast<size_t>(std::atoll(argv[3])));
  std::cerr << "usage: panel_run_shot pictures FOLDER [SWITCH...] | texts [SWITCH...] | readable SHOT.xwd TEXTS | "
               "levels FILE.wav FRAMES\n";
  return 2;
}
