// form_viewer: shows one form description of the program in a window, so that authors of forms
// see what they wrote. Not part of the program; the form library starts as the program starts it.
//
//   form_viewer ID[,ID...] [--size WxH] [--set S] [--dialog] [--input FILE] [--picture FILE.tga]
//               [--sample FILE.wav [--loop START,END]]
//
// The form goes into a main window titled "Form ID" (a modal dialog with --dialog) and the loop
// runs until it is closed. With --size the window holds a scrollable form of that visible size
// whose one sub-form control hosts the form, so a larger form scrolls. Several ids become the
// pages of a stacked form, the first one shown; Page Down and Page Up show the next and the
// previous. With the headless backend (QUORBEL_HEADLESS=1) the input file's lines
// (press X Y, release X Y, click X Y, move X Y, wheel X Y N, key NAME) are posted to the window
// after its first paint, each followed by one timer tick; --picture then writes the client area
// as a TGA file and the viewer ends. With --sample the waveform displays of the forms show that
// audio file (its loop set to START,END and switched on with --loop), and the viewer prints the
// sample's loop and markers when it ends ("loop START END markers START END"). Exit status 0, 2
// for a form that does not load, a sample that does not load or bad arguments.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/FormLibrary.h"
#include "app/dialogs/WaveLoopControl.h"
#include "app/controls/BrowserTreeControl.h"
#include "app/controls/PicturePreviewControl.h"
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/AudioFileUtils.h"
#include "platform/EventSource.h"
#include "platform/PictureStream.h"
#include "platform/Resource.h"
#include "platform/TimerService.h"
#include "platform/WindowBackend.h"
#include "platform/WindowMessages.h"
#include "pxg/App.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/ScrollableForm.h"
#include "pxg/StackedForm.h"
#include "pxg/SubFormControl.h"
#include "pxg/Window.h"
#include "tools/form_viewer/FormToolModule.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "wka/Init.h"
#include "wka/KeyCodes.h"
#include "wka/Module.h"
#include "wka/Window.h"

namespace {

struct Options {
  std::vector<std::uint32_t> ids;
  std::string idText;  // as given: the window's title
  TPoint size{0, 0};   // the visible size of --size; 0 x 0 without
  std::uint32_t set = 1;
  bool dialog = false;
  std::string input;
  std::string picture;
  std::string sample;
  bool loop = false;
  std::int32_t loopStart = 0, loopEnd = 0;
};

Options gOptions;
int gStatus = 2;

using tools::ParseInt;

// WxH with both sides 1 to 16384.
bool ParseSize(const std::string& text, TPoint& out) {
  const std::size_t x = text.find('x');
  long long w = 0, h = 0;
  if (x == std::string::npos || !ParseInt(text.substr(0, x), 1, 16384, w) || !ParseInt(text.substr(x + 1), 1, 16384, h))
    return false;
  out = TPoint(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
  return true;
}

// ID or ID,ID,...: each a form id.
bool ParseIds(const std::string& text, std::vector<std::uint32_t>& out) {
  std::vector<std::uint32_t> ids;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    long long value = 0;
    if (!ParseInt(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), 0, 0xFFFFFFFF, value))
      return false;
    ids.push_back(static_cast<std::uint32_t>(value));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  out = std::move(ids);
  return true;
}

// False for bad arguments; `error` then says what was wrong (empty: the usage line).
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  bool haveId = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long long value = 0;
    if (arg == "--size" && i + 1 < argc) {
      if (!ParseSize(argv[i + 1], options.size)) {
        error = std::string("form_viewer: --size takes WIDTHxHEIGHT, each 1 to 16384, not ") + argv[i + 1];
        return false;
      }
      ++i;
    } else if (arg == "--set" && i + 1 < argc && ParseInt(argv[i + 1], 1, 0xFFFFFFFF, value)) {
      options.set = static_cast<std::uint32_t>(value);
      ++i;
    } else if (arg == "--dialog") {
      options.dialog = true;
    } else if (arg == "--input" && i + 1 < argc) {
      options.input = argv[++i];
    } else if (arg == "--picture" && i + 1 < argc) {
      options.picture = argv[++i];
    } else if (arg == "--sample" && i + 1 < argc) {
      options.sample = argv[++i];
    } else if (arg == "--loop" && i + 1 < argc) {
      const std::string text = argv[++i];
      const std::size_t comma = text.find(',');
      long long start = 0, end = 0;
      if (comma == std::string::npos || !ParseInt(text.substr(0, comma), 0, 0x7FFFFFFF, start) ||
          !ParseInt(text.substr(comma + 1), 0, 0x7FFFFFFF, end)) {
        error = "form_viewer: --loop takes START,END frames, not " + text;
        return false;
      }
      options.loop = true;
      options.loopStart = static_cast<std::int32_t>(start);
      options.loopEnd = static_cast<std::int32_t>(end);
    } else if (!haveId && ParseIds(arg, options.ids)) {
      options.idText = arg;
      haveId = true;
    } else {
      return false;
    }
  }
  if (!haveId) return false;
  if (options.loop && options.sample.empty()) {
    error = "form_viewer: --loop needs --sample";
    return false;
  }
  if (options.ids.size() > VM::PXG::FormContainer::kMaxForms) {
    error = "form_viewer: at most " + std::to_string(VM::PXG::FormContainer::kMaxForms) + " pages";
    return false;
  }
  for (std::size_t i = 0; i < options.ids.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (options.ids[i] == options.ids[j]) {
        error = "form_viewer: form " + std::to_string(options.ids[i]) + " is named twice";
        return false;
      }
    }
  }
  if (options.size.mX > 0 && options.ids.size() > 1) {
    error = "form_viewer: --size takes one form, not pages";
    return false;
  }
  return true;
}

// The keys the input file names: virtual key and scan code.
struct NamedKey {
  const char* name;
  int virtualKey;
  int scanCode;
};
constexpr NamedKey kKeys[] = {
    {"Escape", 27, 1}, {"Return", 13, 28}, {"Space", 32, 57}, {"Tab", 9, 15},    {"BackSpace", 8, 14},
    {"Delete", 46, 83}, {"Home", 36, 71},  {"End", 35, 79},   {"Up", 38, 72},    {"Down", 40, 80},
    {"Left", 37, 75},  {"Right", 39, 77},  {"PageUp", 33, 73}, {"PageDown", 34, 81},
};
bool KeyOf(const std::string& name, platform::InputRecord& key) {
  for (const NamedKey& k : kKeys) {
    if (name == k.name) {
      key.virtualKey = k.virtualKey;
      key.scanCode = k.scanCode;
      return true;
    }
  }
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
    key.virtualKey = name[0];
    key.scanCode = tools::LetterScanCode(name[0]);
    return true;
  }
  return false;
}

// One line of the input file: the messages it posts (before one timer tick).
using Step = std::vector<platform::SystemMessage>;

bool ParseStep(const std::string& line, Step& step) {
  std::string word;
  std::vector<std::string> args;
  tools::SplitInputLine(line, word, args);
  long long x = 0, y = 0, n = 0;
  auto point = [&](std::size_t count) {
    return args.size() == count && ParseInt(args[0], -16384, 16384, x) && ParseInt(args[1], -16384, 16384, y);
  };
  auto button = [&](int action) {
    step.push_back(tools::ButtonMessage(static_cast<int>(x), static_cast<int>(y), VM::WKA::kMouseButtonLeft, action));
  };
  if ((word == "press" || word == "release" || word == "click") && point(2)) {
    if (word != "release") button(VM::WKA::kMousePress);
    if (word != "press") button(VM::WKA::kMouseRelease);
    return true;
  }
  if (word == "move" && point(2)) {
    step.push_back(tools::MoveMessage(static_cast<int>(x), static_cast<int>(y)));
    return true;
  }
  if (word == "wheel" && point(3) && ParseInt(args[2], -1000, 1000, n)) {
    platform::SystemMessage m = tools::InputMessage(VM::WKA::kMsgMouseWheel);
    m.input.x = static_cast<int>(x);
    m.input.y = static_cast<int>(y);
    m.input.delta = static_cast<int>(n) * 120;
    step.push_back(m);
    return true;
  }
  if (word == "key" && args.size() == 1) {
    platform::InputRecord key;
    if (!KeyOf(args[0], key)) return false;
    tools::AddKey(step, key.virtualKey, key.scanCode, 0);
    return true;
  }
  return false;
}

// The viewer's run: the client area kept whenever no message is left, and written after the
// last step.
class ScriptedSource : public tools::ScriptedSource {
 public:
  ScriptedSource(std::vector<Step> steps, std::string picture)
      : tools::ScriptedSource(steps.size(), false), steps_(std::move(steps)), picture_(std::move(picture)) {}

  void setWindow(VM::WKA::WindowBase* window) { window_ = window; }

 private:
  std::uint32_t windowHandle() const { return window_ != nullptr ? window_->getWindowHandle() : 0; }

  void onIdle() override {
    if (tools::CopySurface(windowHandle(), kept_)) haveKept_ = true;
  }
  bool runStep(std::size_t index) override {
    postTo(windowHandle(), steps_[index]);
    return true;
  }
  void onEnd() override {
    if (!picture_.empty() && !tools::WritePictureFile("form_viewer", haveKept_ ? &kept_ : nullptr, picture_))
      setFailed();
  }

  std::vector<Step> steps_;
  std::string picture_;
  VM::WKA::WindowBase* window_ = nullptr;
  VM::WKA::Picture kept_;
  bool haveKept_ = false;
};

// The pages of several forms: Page Down and Page Up, when no control of the page used them, show
// the next and the previous form of the list (none past either end).
class ViewerPages : public VM::PXG::StackedForm {
 public:
  explicit ViewerPages(std::vector<std::uint32_t> ids) : ids_(std::move(ids)) {}

  bool onEvent(int id, void* data) override {
    if (VM::PXG::StackedForm::onEvent(id, data)) return true;
    if (id != VM::WKA::kEventKeyDown || data == nullptr || currentPage() == nullptr) return false;
    const int code = static_cast<const VM::WKA::KeyDownEvent*>(data)->code & 0xFFFF;
    const int step = code == VM::WKA::KeyCode::kPageDown ? 1 : code == VM::WKA::KeyCode::kPageUp ? -1 : 0;
    if (step == 0) return false;
    const auto now = std::find(ids_.begin(), ids_.end(), static_cast<std::uint32_t>(currentPage()->descriptionId()));
    if (now == ids_.end()) return false;
    const std::ptrdiff_t next = (now - ids_.begin()) + step;
    if (next >= 0 && next < static_cast<std::ptrdiff_t>(ids_.size()))
      showPageById(static_cast<std::int32_t>(ids_[static_cast<std::size_t>(next)]));
    return true;
  }

 private:
  std::vector<std::uint32_t> ids_;
};

// Where a scrollable form or the stacked form shows no form.
constexpr std::uint32_t kViewerBackground = 0xFF808080u;

// The viewer's application: the program's resource set, the form in its window.
class ViewerApp : public VM::PXG::App {
 public:
  bool init() override {
    VM::PXG::App::init();
    requestQuit();  // a dialog has run by the time init returns; a main window's close quits
    const bool headless = platform::windowBackend().headless();
    if (!headless && (!gOptions.input.empty() || !gOptions.picture.empty())) {
      std::cerr << "form_viewer: --input and --picture need the headless backend (QUORBEL_HEADLESS=1)\n";
      return true;
    }
    std::vector<Step> steps;
    if (!gOptions.input.empty() && !tools::ReadSteps("form_viewer", ParseStep, gOptions.input, steps)) return true;
    VM::PXG::ResourceProvider* provider = &resourceProvider();
    if (gOptions.set != kResourceSet) {
      own_.open(gOptions.set, gOptions.set);
      provider = &own_;
    }
    std::vector<std::unique_ptr<VM::PXG::Form>> loaded;
    for (std::uint32_t id : gOptions.ids) {
      auto form = std::make_unique<VM::PXG::Form>();
      form->setResourceProvider(provider);
      if (!provider->isOpen() || !form->load(id)) {
        std::cout << "no form " << id << " in set " << gOptions.set << "\n";
        return true;
      }
      loaded.push_back(std::move(form));
    }
    if (!gOptions.sample.empty() && !showSample(loaded)) return true;
    fillBrowsing(loaded);
    std::unique_ptr<VM::PXG::Form> form;
    if (gOptions.size.mX > 0)
      form = scrolled(provider, gOptions.ids.front());
    else if (loaded.size() > 1)
      form = pages(provider, loaded);
    else
      form = std::move(loaded.front());
    if (headless) {
      source_ = std::make_unique<ScriptedSource>(std::move(steps), gOptions.picture);
      previous_ = platform::setEventSource(source_.get());
    }
    VM::WKA::WindowParams params;
    params.setTitle(("Form " + gOptions.idText).c_str());
    if (gOptions.dialog) {
      VM::PXG::Dialog dialog;
      dialog.setResourceProvider(provider);
      dialog.formManager()->setOwnsForms(true);
      dialog.formManager()->addFormBelow(form.release(), true);
      if (source_) source_->setWindow(&dialog);
      gStatus = dialog.open(params, VM::WKA::kDialogModal) ? 0 : 1;
      if (source_) source_->setWindow(nullptr);
    } else {
      window_ = std::make_unique<VM::PXG::Window<VM::WKA::MainWindow>>();
      window_->setResourceProvider(provider);
      window_->formManager()->setOwnsForms(true);
      window_->formManager()->addFormBelow(form.release(), true);
      if (!window_->create(params)) {
        std::cerr << "form_viewer: the window cannot be made\n";
        gStatus = 1;
        return true;
      }
      window_->show(true);
      if (source_) source_->setWindow(window_.get());
      gStatus = 0;
      quitRequested = false;  // the loop runs until the window is closed
    }
    return true;
  }

  void exit(bool initResult) override {
    if (source_ && source_->failed()) gStatus = 1;
    window_.reset();
    if (sample_) {
      std::cout << "loop " << sample_->mLoopStart << " " << sample_->mLoopEnd << " markers " << sample_->mSampleStart
                << " " << sample_->mSampleEnd << std::endl;
      sample_.reset();
    }
    if (source_) {
      platform::setEventSource(previous_);
      source_.reset();
    }
    own_.close();
    VM::PXG::App::exit(initResult);
  }

 private:
  // A scrollable form of the visible size, holding a sub-form control that hosts the form; its
  // content is the control, which a fixed-size form sizes.
  static std::unique_ptr<VM::PXG::Form> scrolled(VM::PXG::ResourceProvider* provider, std::uint32_t id) {
    auto scroll = std::make_unique<VM::PXG::ScrollableForm>();
    scroll->setResourceProvider(provider);
    scroll->setBackgroundFillMode(VM::PXG::Background::kColour);
    scroll->setBackgroundColour(kViewerBackground);
    scroll->open();
    scroll->resize(gOptions.size);
    auto* host = new VM::PXG::SubFormControl();
    host->setId(1);
    host->setFormId(id);
    host->setRect(TRect(0, 0, gOptions.size.mX, gOptions.size.mY));
    scroll->addControl(host);
    const TRect content = host->rect();
    scroll->setSize({content.Width(), content.Height()});
    return scroll;
  }

  // The loaded forms as the pages of a stacked form, the first one shown.
  static std::unique_ptr<VM::PXG::Form> pages(VM::PXG::ResourceProvider* provider,
                                              std::vector<std::unique_ptr<VM::PXG::Form>>& loaded) {
    auto stacked = std::make_unique<ViewerPages>(gOptions.ids);
    stacked->setResourceProvider(provider);
    stacked->setOwnsForms(true);
    stacked->setBackgroundFillMode(VM::PXG::Background::kColour);
    stacked->setBackgroundColour(kViewerBackground);
    for (std::size_t i = 0; i < loaded.size(); ++i) stacked->addFormBelow(loaded[i].release(), i == 0);
    stacked->open();
    return stacked;
  }

  // Loads the sample and hands it to every waveform display of the forms; false (with a message)
  // when the file gives no data.
  bool showSample(const std::vector<std::unique_ptr<VM::PXG::Form>>& forms) {
    InstallAudioFileFactory();
    sample_ = std::make_unique<TAudioFileMapEntry>(nullptr);
    try {
      sample_->SetSampleFile(VM::QB::FileName(gOptions.sample));
    } catch (...) {
    }
    if (sample_->mpBuffer == nullptr || !sample_->mpBuffer->HasData()) {
      std::cout << "no sample data in " << gOptions.sample << "\n";
      sample_.reset();
      return false;
    }
    if (gOptions.loop) {
      sample_->mLoopStart = gOptions.loopStart;
      sample_->mLoopEnd = gOptions.loopEnd;
      sample_->mLoopOn = 1;
    }
    for (const auto& form : forms)
      for (VM::PXG::Control* control : form->controls())
        if (auto* wave = dynamic_cast<app::WaveLoopControl*>(control)) wave->setEntry(sample_.get(), true);
    return true;
  }

  // The browser's tree gets a small fixed structure and every picture preview a strip of six
  // 10 x 40 frames, so the form shows what the browser would.
  void fillBrowsing(const std::vector<std::unique_ptr<VM::PXG::Form>>& forms) {
    for (const auto& form : forms)
      for (VM::PXG::Control* control : form->controls()) {
        if (auto* tree = dynamic_cast<BrowserTreeControl*>(control)) {
          auto* disk = tree->AddBrowserNode(nullptr, "Disk");
          auto* sounds = tree->AddBrowserNode(disk, "Sounds");
          tree->AddBrowserNode(sounds, "Bass.wav");
          tree->AddBrowserNode(sounds, "Pad.wav");
          tree->AddBrowserNode(disk, "Ensembles");
          tree->AddBrowserNode(nullptr, "Structure");
          tree->invalidate(0);
        }
        if (auto* preview = dynamic_cast<PicturePreviewControl*>(control)) {
          if (!strip_) {
            strip_ = std::make_unique<VM::WKA::Picture>();
            strip_->setSize(60, 40, true);
            for (int32_t frame = 0; frame < 6; ++frame)
              strip_->fillRect(frame * 10, 0, 10, 40, 0xFF000000u | static_cast<uint32_t>(0x204060 + frame * 0x281808));
            strip_->setFramesSideBySide(true);
            strip_->setFrameCount(6);
          }
          preview->setPicture(strip_.get());
          preview->invalidate(0);
        }
      }
  }

  std::unique_ptr<VM::WKA::Picture> strip_;
  std::unique_ptr<TAudioFileMapEntry> sample_;
  VM::PXG::ResourceProvider own_;  // another set than the program's
  std::unique_ptr<VM::PXG::Window<VM::WKA::MainWindow>> window_;
  std::unique_ptr<ScriptedSource> source_;
  platform::EventSource* previous_ = nullptr;
};

tools::FormToolModule<ViewerApp> gModule;

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!ParseOptions(argc, argv, gOptions, error)) {
    if (!error.empty())
      std::cerr << error << "\n";
    else
      std::cerr << "usage: form_viewer ID[,ID...] [--size WxH] [--set S] [--dialog] [--input FILE] [--picture FILE.tga]"
                   " [--sample FILE.wav [--loop START,END]]\n";
    return 2;
  }
  VM::WKA::SetInstance(platform::instanceModule());
  VM::WKA::RunApplication();
  return gStatus;
}
