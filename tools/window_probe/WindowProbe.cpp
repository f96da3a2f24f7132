// Opens a 320 x 200 main window on the display, paints one fixed picture into it, takes a
// screenshot with xwd after the first exposure and compares the client area with the surface
// the headless backend paints for the same window. Exit code 0 when every RGB value matches.
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/SdlWindowBackend.h"
#include "platform/TimerService.h"
#include "platform/WindowBackend.h"
#include "wka/GraphicsContext.h"
#include "wka/Window.h"
#include "tools/window_probe/XwdImage.h"

namespace {

using VM::WKA::Picture;

// Checks that the SDL backend shows on a real screen what the headless backend holds for the same
// window. main builds one picture and passes it through two windows with the same parameters:
// first under a temporarily installed headless backend, whose surface is copied into a vector,
// then under SDL, whose pixels come back in a dump of the whole screen. The second window's
// messages must be pumped until it has painted, before the dump is taken. The window operations
// are tried only when no pixel differs, since they end by destroying the window.
constexpr int kWidth = 320, kHeight = 200;

// The fixed picture: filled and blended rectangles, lines, a transparent copy and a nine-piece
// frame.
void MakePicture(Picture& p) {
  p.setSize(kWidth, kHeight, true);
  p.fill(0xFF203040u);
  p.fillRect(10, 10, 100, 60, 0xFFC03020u);
  p.fillRect(60, 40, 100, 60, 0x8020C0F0u);
  // Each line falls 20 + 4 * i pixels over its 110, and its green drops by 0x11. The last, i = 9,
  // runs from (200, 82) to (310, 138) in 0xFFFF6600, so the subtraction never borrows from red.
  for (int i = 0; i < 10; ++i) p.drawLine(200, 10 + i * 8, 310, 30 + i * 12, 0xFFFFFF00u - i * 0x1100u);
  Picture sprite;
  sprite.setSize(40, 40, true);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      // Alpha rises with x and red with y, both at most 39 * 6 = 234, so neither spills out of its
      // byte. Pixel (10, 20) becomes 0x3C78FF80.
      sprite.pixels()[y * 40 + x] = (static_cast<std::uint32_t>(x * 6) << 24) | 0x00FF80u | (y * 6u << 16);
    }
  }
  sprite.setTransparent(true);
  p.copyArea(20, 120, 40, 40, sprite, 0, 0);
  Picture frame;
  frame.setSize(12, 12, true);
  frame.fill(0xFF808080u);
  frame.fillRect(4, 4, 4, 4, 0xFF10E010u);
  frame.fillRect(0, 0, 4, 4, 0xFFE0E0E0u);
  frame.setTopBottomBorders(true);
  frame.setLeftRightBorders(true);
  // Borders of 4 on all sides split the 12 x 12 picture into nine 4 x 4 pieces.
  frame.setTopBorder(4);
  frame.setBottomBorder(4);
  frame.setLeftBorder(4);
  frame.setRightBorder(4);
  p.drawPicture(TRect(120, 110, 300, 190), frame, 0);
}

struct ProbeWindow : VM::WKA::MainWindow {
  bool onEvent(int id, void* data) override {
    if (id == VM::WKA::kEventPaint) {
      // The pointer is used unchecked, so it must be set before the first paint can arrive.
      static_cast<VM::WKA::PaintEvent*>(data)->context->blitPicture(*picture);
      painted = true;
      return true;
    }
    if (id == VM::WKA::kEventResized) ++resized;
    return VM::WKA::MainWindow::onEvent(id, data);
  }
  const Picture* picture = nullptr;
  // Set at the first paint and never cleared.
  bool painted = false;
  int resized = 0;
};

void FillParams(VM::WKA::WindowParams& p) {
  p.flags |= VM::WKA::WindowParams::kSize | VM::WKA::WindowParams::kPosition |
             VM::WKA::WindowParams::kClientSize | VM::WKA::WindowParams::kClientPosition;
  p.left = 40;
  p.top = 30;
  p.right = p.left + kWidth;
  p.bottom = p.top + kHeight;
  p.setTitle("Window probe");
}

// Counts timer ticks: the bounded wait.
struct Ticks : platform::EventTarget {
  bool onEvent(int id, void*) override {
    if (id == 2) ++count;
    return true;
  }
  int count = 0;
};

// Pumps messages until the window has painted and a few ticks passed, or the time is up.
bool WaitForPaint(ProbeWindow& window, Ticks& ticks) {
  platform::SystemMessage message;
  int paintedAt = -1;
  // Three ticks must follow the paint and the wait stops at 125, so a first paint seen at tick 122
  // still succeeds and one at 123 does not.
  while (ticks.count < 125 && platform::eventSource().getMessage(message)) {
    if (message.kind == platform::SystemMessage::kTimer) {
      // The tick count that bounds this loop advances through these timer messages, so they must
      // be passed on.
      platform::guiTimers().onDriverMessage(message.id, static_cast<int>(message.value));
    } else if (message.kind == platform::SystemMessage::kWindow) {
      VM::WKA::DispatchWindowMessage(message);
    }
    if (window.painted && paintedAt < 0) paintedAt = ticks.count;
    if (paintedAt >= 0 && ticks.count >= paintedAt + 3) return true;
  }
  return false;
}

// The operations SDL can report at once, as the headless table checks them.
bool CheckOperations(ProbeWindow& window) {
  bool ok = true;
  // Reports a failure and goes on, so one run names each operation that failed.
  auto expect = [&ok](bool condition, const char* what) {
    if (!condition) std::fprintf(stderr, "operation on SDL: %s\n", what);
    ok = ok && condition;
  };
  // Cleared so that resizes counted before this point do not spoil the check for exactly one.
  window.resized = 0;
  window.setSize(VM::WKA::Size{200, 120}, true);
  VM::WKA::Size size;
  window.getSize(size, true);
  expect(size.width == 200 && size.height == 120, "setSize gives the client size");
  // No messages are pumped after setSize, so the resize has to arrive within the call itself.
  expect(window.resized == 1, "setSize delivers one resize");
  TRect work;
  VM::WKA::GetWorkArea(work);
  window.setPosition(VM::WKA::Point(50000, 50000), false);
  VM::WKA::Point p;
  window.getPosition(p, false);
  // With a work area ending at (1920, 1080) the window must land at (1916, 1076).
  expect(p.mX == work.mRight - 4 && p.mY == work.mBottom - 4, "setPosition keeps inside the work area");
  window.show(false);
  expect(!window.isVisible(), "hide");
  window.destroy();
  expect(window.impl == nullptr && window.getWindowHandle() == 0, "destroy frees the implementation");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wka_window_probe XWD\n");
    return 2;
  }
  Picture picture;
  MakePicture(picture);

  // The headless backend's picture of the window.
  std::vector<std::uint32_t> expected;
  {
    platform::HeadlessWindowBackend headless;
    platform::HeadlessEventSource source;
    // The previous backend and source are kept to be put back below, before the headless ones go
    // out of scope.
    platform::WindowBackend* oldBackend = platform::setWindowBackend(&headless);
    platform::EventSource* oldSource = platform::setEventSource(&source);
    ProbeWindow window;
    window.picture = &picture;
    VM::WKA::WindowParams params;
    FillParams(params);
    window.create(params);
    window.show(true);
    platform::SystemMessage message;
    while (source.getMessage(message)) VM::WKA::DispatchWindowMessage(message);
    const Picture* surface = headless.surface(window.getWindowHandle());
    // The width must match exactly, because the pixels are copied below as one run without a row
    // stride.
    if (!window.painted || surface == nullptr || surface->width() != kWidth) {
      std::fprintf(stderr, "the headless window did not paint\n");
      return 1;
    }
    expected.assign(surface->pixels(), surface->pixels() + kWidth * kHeight);
    window.destroy();
    platform::setWindowBackend(oldBackend);
    platform::setEventSource(oldSource);
  }

  if (!platform::StartSdlWindows()) {
    std::fprintf(stderr, "SDL2 cannot open the display\n");
    return 1;
  }
  int status = 1;
  {
    ProbeWindow window;
    window.picture = &picture;
    VM::WKA::WindowParams params;
    FillParams(params);
    Ticks ticks;
    platform::TimerEntry* timer = nullptr;
    ticks.startTimer(&timer, 40, 0);
    if (!window.create(params)) {
      std::fprintf(stderr, "no window\n");
    } else {
      window.show(true);
      if (!WaitForPaint(window, ticks)) {
        std::fprintf(stderr, "no exposure within the wait\n");
      } else {
        VM::WKA::Rect client;
        window.getRect(client, true);
        // With -root the dump holds the whole screen, so the client area is found in it by its
        // screen position.
        const std::string command = std::string(argv[1]) + " -root -silent";
        probe::XwdImage shot;
        const bool read = probe::RunXwd(command, shot);
        const int width = shot.width, height = shot.height;
        const std::vector<std::uint32_t>& screen = shot.pixels;
        if (!read) {
          std::fprintf(stderr, "cannot read the screenshot\n");
        } else if (client.mLeft < 0 || client.mTop < 0 || client.mLeft + kWidth > width ||
                   client.mTop + kHeight > height) {
          std::fprintf(stderr, "the client area lies outside the screen\n");
        } else {
          int wrong = 0;
          for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
              const std::uint32_t want = expected[static_cast<std::size_t>(y) * kWidth + x] & 0xFFFFFFu;
              // With the client area at (40, 30) on a screen 1024 wide, pixel (5, 2) is at 32 *
              // 1024 + 45 = 32813.
              const std::uint32_t got = screen[static_cast<std::size_t>(client.mTop + y) * width + client.mLeft + x];
              // The counter rises only on a mismatch; all are counted but just the first five
              // printed.
              if (want != got && wrong++ < 5) {
                std::fprintf(stderr, "pixel (%d, %d): %06X on screen, %06X headless\n", x, y, got, want);
              }
            }
          }
          std::printf("%d of %d pixels differ\n", wrong, kWidth * kHeight);
          status = wrong == 0 && CheckOperations(window) ? 0 : 1;
        }
      }
    }
    // Stopped while its target, ticks, still exists.
    ticks.stopTimer(timer);
  }
  platform::StopSdlWindows();
  return status;
}
