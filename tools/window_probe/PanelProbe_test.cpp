// A test program, run only by its CTest test (it builds on the panel test support).
// Opens a 400 x 300 panel window on the display: a form holding three panel controls in a panel
// container, each painted through the drawing context (a fill, a tinted picture, a label in
// panel font 11, a frame when selected). xdotool clicks the first, Shift-clicks the second,
// presses the first at x = 1 (mod 4) and drags it 9 pixels right, so both move by 8. The same
// window runs first on the headless backend with the same input posted through the framework;
// the screenshot's client area must equal the headless surface in every RGB value, and both runs
// must end in the same state. Exit code 0 when they do.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "panel/ControlBase.h"
#include "panel/DrawContext.h"
#include "panel/PanelControls.h"
#include "panel/PanelFonts.h"
#include "panel/PanelTestSupport.h"
#include "platform/EventSource.h"
#include "platform/SdlWindowBackend.h"
#include "platform/TimerService.h"
#include "platform/WindowBackend.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Window.h"
#include "structure/ui-records/SharedPicture.h"
#include "tools/window_probe/XwdImage.h"
#include "wka/Init.h"
#include "wka/KeyCodes.h"
#include "wka/Module.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

extern char** environ;

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr uint32_t kPanelColour = 0xFF30343Cu;
constexpr uint32_t kFrameColour = 0xFFFFE000u;
constexpr int32_t kTintedPictureId = 28;  // the nine-piece frame of the program's pictures
constexpr const char* kTitle = "Panel probe";

// A panel control drawing a fill, the tinted picture, its label and, when selected, a frame.
class ProbeView : public panel_test::TestView {
 public:
  explicit ProbeView(TSModul* module) : TestView(module) {}
  void Draw(IDrawContext& dc, const TRect&) override {
    const TPoint s = GetSize();
    dc.FillRect(TRect(0, 0, s.mX, s.mY), colour);
    if (picture != nullptr) dc.DrawPictureInRect(TRect(6, 6, 46, 30), *picture, 0, nullptr);
    dc.DrawText(TPoint(6, s.mY - 16), TRect(0, 0, 0, 0), gPanelFont11, &SharedBlackColor, label);
    if (selected) {
      dc.MoveTo(0, 0);
      dc.LineTo(s.mX - 1, 0, kFrameColour);
      dc.LineTo(s.mX - 1, s.mY - 1, kFrameColour);
      dc.LineTo(0, s.mY - 1, kFrameColour);
      dc.LineTo(0, 0, kFrameColour);
    }
  }
  const VM::WKA::Picture* picture = nullptr;
  TStr label;
};
using ProbeControl = QuorbelPXGControl<ProbeView>;

struct ControlSpec {
  TRect rect;
  uint32_t colour;
  const char* label;
};
const ControlSpec kControls[3] = {
    {{20, 20, 140, 100}, 0xFF4080C0u, "First"},
    {{180, 20, 300, 100}, 0xFF40A060u, "Second"},
    {{20, 160, 140, 240}, 0xFFC06040u, "Third"},
};

// The input both runs get, in client coordinates of the window.
struct Step {
  enum Kind { kMove, kPress, kRelease } kind;
  int x, y;
  bool shift;
};
const std::vector<Step>& Script() {
  static const std::vector<Step> steps = {
      {Step::kMove, 60, 60, false},  {Step::kPress, 60, 60, false},   {Step::kRelease, 60, 60, false},
      {Step::kMove, 220, 60, false}, {Step::kPress, 220, 60, true},   {Step::kRelease, 220, 60, true},
      {Step::kMove, 41, 50, false},  {Step::kPress, 41, 50, false},   {Step::kMove, 50, 50, false},
      {Step::kRelease, 50, 50, false},
  };
  return steps;
}

// Runs a program to its end, ten seconds at most (then it is killed); true when it exited with 0.
bool Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  for (int waited = 0; waited < 1000; ++waited) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  std::fprintf(stderr, "%s did not end\n", argv[0]);
  return false;
}

// Counts timer ticks: the bounded waits.
struct Ticks : platform::EventTarget {
  bool onEvent(int id, void*) override {
    if (id == platform::kTimerEvent) ++count;
    return true;
  }
  int count = 0;
};

// Pumps messages for n ticks; false when the source ran dry first.
bool Pump(Ticks& ticks, int n) {
  const int until = ticks.count + n;
  platform::SystemMessage message;
  while (ticks.count < until) {
    if (!platform::eventSource().getMessage(message)) return false;
    if (message.kind == platform::SystemMessage::kTimer) {
      platform::guiTimers().onDriverMessage(message.id, static_cast<int>(message.value));
    } else if (message.kind == platform::SystemMessage::kWindow) {
      VM::WKA::DispatchWindowMessage(message);
    }
  }
  return true;
}

// The panel window: one form with the three controls in a panel container.
class Scene {
 public:
  Scene(VM::PXG::ResourceProvider* provider, const VM::WKA::Picture* picture) {
    window.setResourceProvider(provider);
    window.formManager()->setOwnsForms(true);
    auto* form = new VM::PXG::Form();
    form->setSize({kWidth, kHeight});
    window.formManager()->addFormBelow(form, true);
    form->setBackgroundColour(kPanelColour);  // opens the form
    for (int i = 0; i < 3; ++i) {
      auto* c = new ProbeControl(nullptr);  // the form owns it
      c->setId(static_cast<uint32_t>(i + 1));
      c->setRect(kControls[i].rect);
      c->colour = kControls[i].colour;
      c->label = kControls[i].label;
      c->picture = picture;
      form->addControl(c);
      panel.AddControl(c, false);
      controls[i] = c;
    }
  }
  ~Scene() {
    for (ProbeControl* c : controls) panel.RemoveControl(c, false);
  }
  bool Open() {
    VM::WKA::WindowParams params;
    params.flags |= VM::WKA::WindowParams::kSize | VM::WKA::WindowParams::kPosition |
                    VM::WKA::WindowParams::kClientSize | VM::WKA::WindowParams::kClientPosition;
    params.left = 40;
    params.top = 30;
    params.right = params.left + kWidth;
    params.bottom = params.top + kHeight;
    params.setTitle(kTitle);
    if (!window.create(params)) return false;
    window.show(true);
    return true;
  }
  // "selected x y" for each control.
  std::string State() const {
    std::string s;
    for (const ProbeControl* c : controls) {
      s += (c->selected ? "selected " : "free ") + std::to_string(c->rect().mLeft) + " " +
           std::to_string(c->rect().mTop) + "; ";
    }
    return s;
  }

  VM::PXG::Window<VM::WKA::MainWindow> window;
  panel_test::TestPanel panel;
  ProbeControl* controls[3] = {};
};

// Posts one step to the headless source as the backend would deliver it.
void PostStep(platform::HeadlessEventSource& source, uint32_t window, const Step& step) {
  platform::SystemMessage m;
  m.kind = platform::SystemMessage::kWindow;
  m.id = window;
  m.code = step.kind == Step::kMove ? VM::WKA::kMsgMouseMove : VM::WKA::kMsgMouseButton;
  m.input.x = step.x;
  m.input.y = step.y;
  m.input.modifiers = step.shift ? platform::kModifierShift : 0u;
  if (step.kind != Step::kMove) {
    m.input.button = VM::WKA::kMouseButtonLeft;
    m.input.action = step.kind == Step::kPress ? VM::WKA::kMousePress : VM::WKA::kMouseRelease;
    source.setMouseButtons(step.kind == Step::kPress ? 1u : 0u);
  }
  source.post(m);
}

// Has xdotool do one step on the real window.
bool XdotoolStep(const std::string& xdotool, const VM::WKA::Rect& client, const Step& step) {
  const std::string x = std::to_string(client.mLeft + step.x), y = std::to_string(client.mTop + step.y);
  switch (step.kind) {
    case Step::kMove: return Run({xdotool, "mousemove", "--sync", x, y});
    case Step::kPress:
      if (step.shift) return Run({xdotool, "keydown", "shift", "mousedown", "1"});
      return Run({xdotool, "mousedown", "1"});
    case Step::kRelease:
      if (step.shift) return Run({xdotool, "mouseup", "1", "keyup", "shift"});
      return Run({xdotool, "mouseup", "1"});
  }
  return false;
}

struct Outcome {
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, kWidth x kHeight
  std::string state;
};

// The headless run: the input posted through the framework, the surface read at the end.
bool RunHeadless(VM::PXG::ResourceProvider* provider, const VM::WKA::Picture* picture, Outcome& out) {
  platform::HeadlessWindowBackend headless;
  platform::HeadlessEventSource source;
  platform::WindowBackend* oldBackend = platform::setWindowBackend(&headless);
  platform::EventSource* oldSource = platform::setEventSource(&source);
  bool ok = false;
  {
    Ticks ticks;
    platform::TimerEntry* timer = nullptr;
    ticks.startTimer(&timer, 40, 0);
    Scene scene(provider, picture);
    if (scene.Open() && Pump(ticks, 5)) {
      ok = true;
      for (const Step& step : Script()) {
        PostStep(source, scene.window.getWindowHandle(), step);
        ok = ok && Pump(ticks, 3);
      }
      ok = ok && Pump(ticks, 5);
      const VM::WKA::Picture* surface = headless.surface(scene.window.getWindowHandle());
      if (!ok || surface == nullptr || surface->width() != kWidth || surface->height() != kHeight) {
        std::fprintf(stderr, "the headless window did not paint\n");
        ok = false;
      } else {
        for (int i = 0; i < kWidth * kHeight; ++i) out.pixels.push_back(surface->pixels()[i] & 0xFFFFFFu);
        out.state = scene.State();
      }
    }
    ticks.stopTimer(timer);
  }
  platform::setWindowBackend(oldBackend);
  platform::setEventSource(oldSource);
  return ok;
}

// Gives the window the keyboard focus (Shift goes to it), trying for about two seconds.
bool Focus(Ticks& ticks, const std::string& xdotool) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (Run({xdotool, "search", "--name", std::string("^") + kTitle + "$", "windowfocus", "--sync"})) return true;
    if (!Pump(ticks, 5)) return false;
  }
  return false;
}

// The run on the display: xdotool's input, then the screenshot's client area.
bool RunOnDisplay(VM::PXG::ResourceProvider* provider, const VM::WKA::Picture* picture, const std::string& xdotool,
                  const std::string& xwd, Outcome& out) {
  Ticks ticks;
  platform::TimerEntry* timer = nullptr;
  ticks.startTimer(&timer, 40, 0);
  bool ok = false;
  {
    Scene scene(provider, picture);
    if (!scene.Open()) {
      std::fprintf(stderr, "no window\n");
    } else if (!Pump(ticks, 15) || !Focus(ticks, xdotool)) {
      std::fprintf(stderr, "the window did not show or take the focus\n");
    } else {
      VM::WKA::Rect client;
      scene.window.getRect(client, true);
      ok = true;
      for (const Step& step : Script()) {
        if (!XdotoolStep(xdotool, client, step)) {
          std::fprintf(stderr, "xdotool failed\n");
          ok = false;
          break;
        }
        ok = Pump(ticks, 3);
      }
      ok = ok && Pump(ticks, 10);
      probe::XwdImage shot;
      if (!ok) {
        std::fprintf(stderr, "the window stopped answering\n");
      } else if (!probe::RunXwd(xwd + " -root -silent", shot)) {
        std::fprintf(stderr, "cannot read the screenshot\n");
        ok = false;
      } else if (client.mLeft < 0 || client.mTop < 0 || client.mLeft + kWidth > shot.width ||
                 client.mTop + kHeight > shot.height) {
        std::fprintf(stderr, "the client area lies outside the screen\n");
        ok = false;
      } else {
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x)
            out.pixels.push_back(shot.pixels[static_cast<std::size_t>(client.mTop + y) * shot.width + client.mLeft + x]);
        out.state = scene.State();
      }
    }
  }
  ticks.stopTimer(timer);
  return ok;
}

// Whether the area of the first control (moved to x 28) shows something besides its fill: the
// tinted picture or the label drew.
bool DrewInside(const Outcome& o, const TRect& area) {
  const uint32_t fill = kControls[0].colour & 0xFFFFFFu;
  int other = 0;
  for (int y = area.mTop; y < area.mBottom; ++y)
    for (int x = area.mLeft; x < area.mRight; ++x)
      if (o.pixels[static_cast<std::size_t>(y) * kWidth + x] != fill) ++other;
  return other > 0;
}

struct ProbeModule : VM::WKA::AppModule {
  bool init() override { return true; }
  void exit(bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: panel_window_probe XDOTOOL XWD\n");
    return 2;
  }
  ProbeModule module;
  VM::WKA::SetInstance(platform::instanceModule());
  if (!platform::StartSdlWindows()) {
    std::fprintf(stderr, "SDL2 cannot open the display\n");
    return 1;
  }
  int status = 1;
  if (VM::WKA::Init_WKA(VM::WKA::kLibraryVersion, VM::WKA::kLibraryBuild) &&
      VM::PXG::Init_PXG(VM::PXG::kLibraryVersion, VM::PXG::kLibraryBuild)) {
    {
      VM::PXG::ResourceProvider provider;
      if (!provider.open(1, 1)) std::fprintf(stderr, "the pictures and fonts of set 1 cannot be opened\n");
      InitPanelFonts(provider.fontManager());
      int client = 0;
      const IBmp* tinted = GetTintedPicture(kTintedPictureId, &client, 0xFFE0C040u, 0xFF4060E0u);
      Outcome headless, shown;
      if (tinted == nullptr || tinted->width() == 0) {
        std::fprintf(stderr, "no tinted picture\n");
      } else if (RunHeadless(&provider, tinted, headless) &&
                 RunOnDisplay(&provider, tinted, argv[1], argv[2], shown)) {
        const std::string want = "selected 28 20; selected 188 20; free 20 160; ";
        int wrong = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
          if (headless.pixels[i] != shown.pixels[i] && wrong++ < 5) {
            std::fprintf(stderr, "pixel (%d, %d): %06X on screen, %06X headless\n", i % kWidth, i / kWidth,
                         shown.pixels[i], headless.pixels[i]);
          }
        }
        std::printf("headless: %s\nscreen:   %s\n%d of %d pixels differ\n", headless.state.c_str(),
                    shown.state.c_str(), wrong, kWidth * kHeight);
        // The picture at (6, 6) to (46, 30) and the label from (6, 64) of the first control.
        const bool drew = DrewInside(headless, TRect(34, 26, 74, 50)) && DrewInside(headless, TRect(34, 84, 100, 99));
        if (!drew) std::fprintf(stderr, "the tinted picture or the label is missing\n");
        status = wrong == 0 && drew && headless.state == want && shown.state == want ? 0 : 1;
      }
      ReleaseTintedPictures(&client);
      ReleasePanelFonts(provider.fontManager());
      provider.close();
    }
    ExitSharedPictures();
    VM::PXG::Exit_PXG();
    VM::WKA::Exit_WKA();
  }
  platform::StopSdlWindows();
  return status;
}
