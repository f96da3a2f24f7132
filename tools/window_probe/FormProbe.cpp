// form_probe: a test form of the program in a main window, with the controls' notifications
// printed on standard output, one a line ("control ID event E value V"), for the display tests.
//
//   form_probe fields [--input FILE]
//
// "fields" is form 902 with its three-line text field made multi-line. On a display the probe
// runs until its window is closed. With the headless backend (QUORBEL_HEADLESS=1) the input
// file's lines are posted to the window after its first paint, each followed by one timer tick:
//   press X Y | release X Y | move X Y   the left button, client coordinates
//   text STRING                          each character as its key pressed, typed and released
//   key Return|Escape|Tab                one key pressed and released
//   picture FILE.tga                     the window's client area as it is now
// and the probe ends after the last one. Exit status 0, 1 when a picture cannot be written, 2 for
// bad arguments or input.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/FormLibrary.h"
#include "platform/EventSource.h"
#include "platform/PictureStream.h"
#include "platform/TimerService.h"
#include "platform/WindowBackend.h"
#include "pxg/App.h"
#include "pxg/Control.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Selector.h"
#include "pxg/TextEdit.h"
#include "pxg/ValueEdit.h"
#include "pxg/Window.h"
#include "wka/Init.h"
#include "wka/Module.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace {

std::string gScene;
std::string gInput;
int gStatus = 2;

bool ParseInt(const std::string& text, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return end != nullptr && *end == '\0' && out >= -16384 && out <= 16384;
}

// One input line: the messages it posts (window 0 stands for the probe's window), or a picture.
struct Step {
  std::vector<platform::SystemMessage> messages;
  std::string picture;
};

platform::SystemMessage Message(int code) {
  platform::SystemMessage m;
  m.kind = platform::SystemMessage::kWindow;
  m.code = code;
  return m;
}

void AddKey(Step& step, int virtualKey, int scanCode, int character) {
  platform::SystemMessage down = Message(VM::WKA::kMsgKeyDown);
  down.input.virtualKey = virtualKey;
  down.input.scanCode = scanCode;
  step.messages.push_back(down);
  if (character != 0) {
    platform::SystemMessage typed = Message(VM::WKA::kMsgChar);
    typed.value = character;
    step.messages.push_back(typed);
  }
  platform::SystemMessage up = down;
  up.code = VM::WKA::kMsgKeyUp;
  step.messages.push_back(up);
}

constexpr int kLetterScans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

bool ParseStep(const std::string& line, Step& step) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  std::vector<std::string> args;
  for (std::string a; in >> a;) args.push_back(a);
  long long x = 0, y = 0;
  const bool point = args.size() == 2 && ParseInt(args[0], x) && ParseInt(args[1], y);
  if ((word == "press" || word == "release") && point) {
    platform::SystemMessage m = Message(VM::WKA::kMsgMouseButton);
    m.input.x = static_cast<int>(x);
    m.input.y = static_cast<int>(y);
    m.input.button = VM::WKA::kMouseButtonLeft;
    m.input.action = word == "press" ? VM::WKA::kMousePress : VM::WKA::kMouseRelease;
    step.messages.push_back(m);
    return true;
  }
  if (word == "move" && point) {
    platform::SystemMessage m = Message(VM::WKA::kMsgMouseMove);
    m.input.x = static_cast<int>(x);
    m.input.y = static_cast<int>(y);
    step.messages.push_back(m);
    return true;
  }
  if (word == "text" && args.size() == 1) {
    for (char c : args[0]) {
      if (!std::islower(static_cast<unsigned char>(c))) return false;
      AddKey(step, std::toupper(static_cast<unsigned char>(c)), kLetterScans[c - 'a'], c);
    }
    return true;
  }
  if (word == "key" && args.size() == 1) {
    if (args[0] == "Return")
      AddKey(step, 13, 28, 13);
    else if (args[0] == "Escape")
      AddKey(step, 27, 1, 27);
    else if (args[0] == "Tab")
      AddKey(step, 9, 15, 9);
    else
      return false;
    return true;
  }
  if (word == "picture" && args.size() == 1) {
    step.picture = args[0];
    return true;
  }
  return false;
}

bool ReadSteps(const std::string& path, std::vector<Step>& steps) {
  std::ifstream file(path);
  if (!file) {
    std::cerr << "form_probe: cannot read " << path << "\n";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    Step step;
    if (!ParseStep(line, step)) {
      std::cerr << "form_probe: " << path << ":" << number << ": not an input line: " << line << "\n";
      return false;
    }
    steps.push_back(std::move(step));
  }
  return true;
}

bool WritePicture(std::uint32_t window, const std::string& path) {
  const VM::WKA::Picture* surface = window != 0 ? platform::windowBackend().surface(window) : nullptr;
  std::vector<std::uint8_t> bytes;
  VM::WKA::BytePictureStream stream(&bytes);
  VM::WKA::Picture copy;
  if (surface != nullptr) {
    copy.setSize(surface->width(), surface->height(), true);
    const std::size_t n = static_cast<std::size_t>(surface->width()) * static_cast<std::size_t>(surface->height());
    if (n > 0) std::memcpy(copy.pixels(), surface->pixels(), n * sizeof(std::uint32_t));
  }
  std::ofstream file(path, std::ios::binary);
  if (surface == nullptr || copy.writeTGA(stream) == 0 || !file ||
      !file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    std::cerr << "form_probe: cannot write " << path << "\n";
    return false;
  }
  return true;
}

// The headless run: posted messages first; when none is left the timer ticks once after each
// step (so the window paints), then the next step runs; after the last the run ends.
class ScriptedSource : public platform::HeadlessEventSource {
 public:
  explicit ScriptedSource(std::vector<Step> steps) : steps_(std::move(steps)) {}

  bool getMessage(platform::SystemMessage& out) override {
    for (;;) {
      bool quit = false;
      if (posted_.take(out, quit)) return true;
      if (quit || finished_) return false;
      if (tickDue_ && platform::guiTimers().driverId() != 0) {
        tickDue_ = false;
        out = platform::SystemMessage();
        out.kind = platform::SystemMessage::kTimer;
        out.id = platform::guiTimers().driverId();
        out.value = platform::kTimerPeriodMs;
        return true;
      }
      tickDue_ = false;
      if (next_ >= steps_.size()) {
        finished_ = true;
        return false;
      }
      const Step& step = steps_[next_++];
      if (!step.picture.empty() && !WritePicture(window_, step.picture)) failed_ = true;
      for (platform::SystemMessage m : step.messages) {
        if (m.id == 0) m.id = window_;
        if (m.code == VM::WKA::kMsgMouseButton) {
          const std::uint32_t bit = static_cast<std::uint32_t>(m.input.button);
          setMouseButtons(m.input.action == VM::WKA::kMouseRelease ? mouseButtons() & ~bit : mouseButtons() | bit);
        }
        posted_.post(m);
      }
      tickDue_ = true;
    }
  }
  void post(const platform::SystemMessage& message) override { posted_.post(message); }
  void postQuit(int) override { posted_.postQuit(); }

  void setWindow(std::uint32_t window) { window_ = window; }
  bool failed() const { return failed_; }

 private:
  platform::PostedMessages posted_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  bool tickDue_ = true;  // the first paint before the first step
  bool finished_ = false;
  bool failed_ = false;
  std::uint32_t window_ = 0;
};

// Prints each notification of the form's controls with the control's value after it.
class Printer : public VM::PXG::ControlListener {
 public:
  explicit Printer(VM::PXG::Form* form) : mForm(form) {}
  bool onControlEvent(uint32_t controlId, int eventId, void*) override {
    if (mStopped) return false;
    std::string value;
    VM::PXG::Control* control = mForm->getControl(controlId);
    if (auto* text = dynamic_cast<VM::PXG::TextEditControl*>(control)) {
      value = text->getText();
    } else if (auto* number = dynamic_cast<VM::PXG::ValueEditControl*>(control)) {
      value = std::to_string(static_cast<int>(number->value()));
    } else if (auto* selector = dynamic_cast<VM::PXG::SelectorControl*>(control)) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.2f", selector->getValue());
      value = buffer;
    }
    std::printf("control %u event %d value %s\n", controlId, eventId, value.c_str());
    std::fflush(stdout);
    return false;
  }
  // What the window's destruction at the end reports is left out: a probe killed never says it.
  void stop() { mStopped = true; }

 private:
  VM::PXG::Form* mForm;
  bool mStopped = false;
};

class ProbeApp : public VM::PXG::App {
 public:
  bool init() override {
    VM::PXG::App::init();
    requestQuit();
    const bool headless = platform::windowBackend().headless();
    if (!headless && !gInput.empty()) {
      std::cerr << "form_probe: --input needs the headless backend (QUORBEL_HEADLESS=1)\n";
      return true;
    }
    std::vector<Step> steps;
    if (!gInput.empty() && !ReadSteps(gInput, steps)) return true;
    auto form = std::make_unique<VM::PXG::Form>();
    form->setResourceProvider(&resourceProvider());
    if (!form->load(902)) {
      std::cerr << "form_probe: form 902 does not load\n";
      return true;
    }
    if (auto* lines = dynamic_cast<VM::PXG::TextEditControl*>(form->getControl(5))) lines->setMultiLine(true);
    printer_ = std::make_unique<Printer>(form.get());
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u}) {
      if (VM::PXG::Control* control = form->getControl(id)) control->addListener(printer_.get());
    }
    if (headless) {
      source_ = std::make_unique<ScriptedSource>(std::move(steps));
      previous_ = platform::setEventSource(source_.get());
    }
    window_ = std::make_unique<VM::PXG::Window<VM::WKA::MainWindow>>();
    window_->setResourceProvider(&resourceProvider());
    window_->formManager()->setOwnsForms(true);
    window_->formManager()->addFormBelow(form.release(), true);
    VM::WKA::WindowParams params;
    params.setTitle("Form probe");
    if (!window_->create(params)) {
      std::cerr << "form_probe: the window cannot be made\n";
      gStatus = 1;
      return true;
    }
    window_->show(true);
    if (source_) source_->setWindow(window_->getWindowHandle());
    gStatus = 0;
    quitRequested = false;  // the loop runs until the window is closed
    return true;
  }

  void exit(bool initResult) override {
    if (source_ && source_->failed()) gStatus = 1;
    if (printer_) printer_->stop();
    window_.reset();
    if (source_) {
      platform::setEventSource(previous_);
      source_.reset();
    }
    VM::PXG::App::exit(initResult);
  }

 private:
  std::unique_ptr<Printer> printer_;
  std::unique_ptr<VM::PXG::Window<VM::WKA::MainWindow>> window_;
  std::unique_ptr<ScriptedSource> source_;
  platform::EventSource* previous_ = nullptr;
};

class ProbeModule : public VM::WKA::AppModule {
 public:
  bool init() override {
    platform::SelectWindowBackend();
    if (!VM::WKA::Init_WKA(VM::WKA::kLibraryVersion, VM::WKA::kLibraryBuild)) return false;
    if (!app::StartFormLibrary()) return false;
    return installApplication(new ProbeApp());
  }
  void exit(bool) override {
    destroyApplication();
    VM::PXG::Exit_PXG();
    VM::WKA::Exit_WKA();
    platform::ReleaseWindowBackend();
  }
};

ProbeModule gModule;

}  // namespace

int main(int argc, char** argv) {
  bool ok = argc >= 2 && std::string(argv[1]) == "fields";
  if (ok) gScene = argv[1];
  for (int i = 2; ok && i < argc; ++i) {
    if (std::string(argv[i]) == "--input" && i + 1 < argc)
      gInput = argv[++i];
    else
      ok = false;
  }
  if (!ok) {
    std::cerr << "usage: form_probe fields [--input FILE]\n";
    return 2;
  }
  VM::WKA::SetInstance(platform::instanceModule());
  VM::WKA::RunApplication();
  return gStatus;
}
