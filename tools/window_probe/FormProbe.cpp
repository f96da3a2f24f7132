// form_probe: a test form of the program in a main window, with the controls' notifications
// printed on standard output, one a line ("control ID event E value V"), for the display tests.
//
//   form_probe fields|menus|lists|matrix|browse [--input FILE]
//
// "fields" is form 902 with its three-line text field made multi-line. "menus" is form 904 (a
// button menu) in a main window with a menu bar (File: New 301, Save 302; Edit: Undo 401), where
// a right press opens a context menu (Cut 501, Copy 502, More: Alpha 511, Beta 512); the
// commands the window hears print as "command ID", and each menu window that opens prints
// "menu LEVEL at X Y" (its screen position) on standard error. "lists" is form 903 with its list
// and tree filled; a list's notification carries its selected rows ("NAME=VALUE" each), a tree's
// the number of its visible items, and the points the display test aims at print on standard
// error as "point NAME X Y". "matrix" is form 905 with its sample-map matrix over a map of two
// small WAV entries (keys 36..47, velocities 0..63, selected; keys 48..59, velocities 64..127),
// the matrix answering the mouse and keys itself; typing "d" offers a drop over key 60 of the
// keyboard strip, "z" zooms to 0.5, 0.5 and, on a display, "w" pushes a drop of a third small WAV
// file (not in the map) into the display library's queue at the pointer. The matrix's drop and
// drag notifications carry the
// zone of their entry ("KL..KH/VL..VH"), its input notifications the current entry and, for the
// keyboard strip, the key and velocity ("entry N key K velocity V"); the points the display test
// aims at print as for "lists". "browse" is form 911: the browser's tree over a fixture structure
// (Ensemble: Lead with Oscillator and Filter, Bass; Macros), the preview of a strip of six 10 x 40
// frames, and the border between them following mover 2 while it is dragged (mover 4 below the
// preview following its left edge); the points the test
// aims at (the first node's expander, the mover's middle) print as for "lists". On a
// display the probe runs
// until its window is closed. With the headless backend (QUORBEL_HEADLESS=1) the input
// file's lines are posted to the window after its first paint, each followed by one timer tick:
//   press X Y | release X Y | move X Y   the left button, coordinates of the window's surface
//   rpress X Y | rrelease X Y            the right button
//   press X Y shift | release X Y shift  the left button with Shift held
//   text STRING                          each character as its key pressed, typed and released
//   key Return|Escape|Tab                one key pressed and released
//   key Tab shift                        Tab with Shift held
//   drop X Y                             the matrix scene's third WAV file dropped at X, Y
//   picture FILE.tga                     the window's surface as it is now
// A line ending in "@N" goes to the window of the open menu of level N (0 the outermost).
// and the probe ends after the last one. Exit status 0, 1 when a picture cannot be written, 2 for
// bad arguments or input.
#include <unistd.h>

#ifdef QUORBEL_FORM_PROBE_SDL
#include <SDL.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/FileTypeTable.h"
#include "app/shell/FormLibrary.h"
#include "app/controls/BrowserTreeControl.h"
#include "app/controls/MoverControl.h"
#include "app/controls/PicturePreviewControl.h"
#include "app/program/WavWriter.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "audiofiles/AudioFileUtils.h"
#include "panel/MatrixMappingControl.h"
#include "platform/EventSource.h"
#include "platform/PictureStream.h"
#include "platform/TimerService.h"
#include "platform/WindowBackend.h"
#include "pxg/App.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Control.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/ListControl.h"
#include "pxg/MenuPresenter.h"
#include "pxg/Selector.h"
#include "pxg/TextEdit.h"
#include "pxg/TreeControl.h"
#include "pxg/ValueEdit.h"
#include "pxg/ViewFormFill.h"
#include "pxg/Window.h"
#include "tools/form_viewer/FormToolModule.h"
#include "tools/form_viewer/ScriptedInput.h"
#include "wka/Application.h"
#include "wka/DragDrop.h"
#include "wka/Init.h"
#include "wka/Menu.h"
#include "wka/Module.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace {

std::string gScene;
std::string gInput;
std::string gDropFile;  // the matrix scene's WAV file for drops, once its fixture is made
int gStatus = 2;

bool ParseInt(const std::string& text, long long& out) { return tools::ParseInt(text, -16384, 16384, out); }

// One input line: the messages it posts (window 0 stands for the probe's window), or a picture.
struct Step {
  std::vector<platform::SystemMessage> messages;
  std::string picture;
  int level = -1;  // the menu level whose window it goes to, -1 for the probe's window
  bool drop = false;  // the drop file dropped at the point of messages[0]
};

bool ParseStep(const std::string& line, Step& step) {
  std::string word;
  std::vector<std::string> args;
  tools::SplitInputLine(line, word, args);
  long long level = 0;
  if (!args.empty() && args.back().size() > 1 && args.back()[0] == '@') {
    if (!ParseInt(args.back().substr(1), level) || level < 0) return false;
    step.level = static_cast<int>(level);
    args.pop_back();
  }
  std::uint32_t modifiers = 0;
  if ((word == "press" || word == "release") && args.size() == 3 && args.back() == "shift") {
    modifiers = platform::kModifierShift;
    args.pop_back();
  }
  long long x = 0, y = 0;
  const bool point = args.size() == 2 && ParseInt(args[0], x) && ParseInt(args[1], y);
  if ((word == "press" || word == "release" || word == "rpress" || word == "rrelease") && point) {
    platform::SystemMessage m = tools::ButtonMessage(
        static_cast<int>(x), static_cast<int>(y),
        word == "rpress" || word == "rrelease" ? VM::WKA::kMouseButtonRight : VM::WKA::kMouseButtonLeft,
        word == "press" || word == "rpress" ? VM::WKA::kMousePress : VM::WKA::kMouseRelease);
    m.input.modifiers = modifiers;
    step.messages.push_back(m);
    return true;
  }
  if (word == "move" && point) {
    step.messages.push_back(tools::MoveMessage(static_cast<int>(x), static_cast<int>(y)));
    return true;
  }
  if (word == "drop" && point) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.code = VM::WKA::kMsgDropFiles;
    m.input.x = static_cast<int>(x);
    m.input.y = static_cast<int>(y);
    step.messages.push_back(m);
    step.drop = true;
    return true;
  }
  if (word == "text" && args.size() == 1) {
    for (char c : args[0]) {
      if (!std::islower(static_cast<unsigned char>(c))) return false;
      const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      tools::AddKey(step.messages, upper, tools::LetterScanCode(upper), c);
    }
    return true;
  }
  if (word == "key" && args.size() == 2 && args[0] == "Tab" && args[1] == "shift") {
    const std::size_t first = step.messages.size();
    tools::AddKey(step.messages, 9, 15, 9);
    for (std::size_t i = first; i < step.messages.size(); ++i) step.messages[i].input.modifiers = platform::kModifierShift;
    return true;
  }
  if (word == "key" && args.size() == 1) {
    if (args[0] == "Return")
      tools::AddKey(step.messages, 13, 28, 13);
    else if (args[0] == "Escape")
      tools::AddKey(step.messages, 27, 1, 27);
    else if (args[0] == "Tab")
      tools::AddKey(step.messages, 9, 15, 9);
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

// The probe's run: a step's picture written before its messages are posted, a step for a menu
// posted to that menu's window.
class ScriptedSource : public tools::ScriptedSource {
 public:
  explicit ScriptedSource(std::vector<Step> steps)
      : tools::ScriptedSource(steps.size(), true), steps_(std::move(steps)) {}  // the first paint first

  void setWindow(std::uint32_t window) { window_ = window; }

 private:
  bool runStep(std::size_t index) override {
    const Step& step = steps_[index];
    std::uint32_t target = window_;
    if (step.level >= 0) {
      const VM::PXG::FormMenuPresenter* menus = VM::PXG::InstalledMenuPresenter();
      target = menus != nullptr ? menus->levelWindow(static_cast<size_t>(step.level)) : 0;
      if (target == 0) {
        std::cerr << "form_probe: no menu of level " << step.level << " is open\n";
        return false;
      }
    }
    if (!step.picture.empty()) {
      VM::WKA::Picture copy;
      const bool have = tools::CopySurface(target, copy);
      if (!tools::WritePictureFile("form_probe", have ? &copy : nullptr, step.picture)) setFailed();
    }
    std::vector<platform::SystemMessage> messages = step.messages;
    if (step.drop) {
      if (gDropFile.empty()) {
        std::cerr << "form_probe: a drop needs the matrix scene\n";
        return false;
      }
      messages[0].files = std::make_shared<const std::vector<std::string>>(1, gDropFile);
    }
    postTo(target, messages);
    return true;
  }

  std::vector<Step> steps_;
  std::uint32_t window_ = 0;
};

// Prints each notification of the form's controls with the control's value after it.
class Printer : public VM::PXG::ControlListener {
 public:
  explicit Printer(VM::PXG::Form* form) : mForm(form) {}
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override {
    if (mStopped) return false;
    std::string value;
    VM::PXG::Control* control = mForm->getControl(controlId);
    if (auto* button = dynamic_cast<VM::PXG::ButtonMenuControl*>(control)) {
      const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
      const auto* choice = report != nullptr && report->eventId == VM::PXG::kEventMenuChoice
                               ? static_cast<const VM::PXG::PopupMenuChoice*>(report->eventRecord)
                               : nullptr;
      value = button->look().text() + " index " + std::to_string(choice != nullptr ? choice->index : -1);
    } else if (auto* text = dynamic_cast<VM::PXG::TextEditControl*>(control)) {
      value = text->getText();
    } else if (auto* number = dynamic_cast<VM::PXG::ValueEditControl*>(control)) {
      value = std::to_string(static_cast<int>(number->value()));
    } else if (auto* selector = dynamic_cast<VM::PXG::SelectorControl*>(control)) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.2f", selector->getValue());
      value = buffer;
    } else if (auto* list = dynamic_cast<VM::PXG::ListControl*>(control)) {
      std::vector<VM::PXG::ListRow*> rows;
      list->getSelectedRows(rows);
      for (const VM::PXG::ListRow* row : rows) value += (value.empty() ? "" : ",") + row->text[0] + "=" + row->text[1];
    } else if (auto* tree = dynamic_cast<VM::PXG::TreeControl*>(control)) {
      value = std::to_string(tree->visibleItems().size());
    } else if (auto* matrix = dynamic_cast<MatrixMappingControl*>(control)) {
      if (eventId == MatrixMappingControl::kEventDropped || eventId == MatrixMappingControl::kEventZoneDragged) {
        const auto* record = static_cast<const MatrixEventRecord*>(data);
        int32_t entry = record != nullptr ? record->mEntry : -1;
        // A drop names no entry: the map's count and its last entry, the one the drop added.
        const TAudioFileMap* map = matrix->GetMap();
        if (entry < 0 && eventId == MatrixMappingControl::kEventDropped && map != nullptr) {
          entry = map->GetNumEntries() - 1;
          value = "entries " + std::to_string(map->GetNumEntries()) + " last ";
        }
        if (const TAudioFileMapEntry* e = matrix->GetMapEntry(entry))
          value += std::to_string(e->mKeyLow) + ".." + std::to_string(e->mKeyHigh) + "/" + std::to_string(e->mVelLow) +
                   ".." + std::to_string(e->mVelHigh);
      } else if (const auto* record = static_cast<const MatrixInputRecord*>(data)) {
        // The input notifications: the current entry, and the key and velocity of the strip.
        value = "entry " + std::to_string(record->mEntry);
        if (eventId == MatrixMappingControl::kNotifyKeyDown || eventId == MatrixMappingControl::kNotifyKeyUp)
          value += " key " + std::to_string(record->mKey) + " velocity " + std::to_string(record->mVelocity);
      }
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

using FormWindow = VM::PXG::Window<VM::WKA::MainWindow>;

// The probe's window: the commands it hears printed, a right press opening the context menu.
class ProbeWindow : public FormWindow {
 public:
  bool onEvent(int id, void* data) override {
    if (id == VM::WKA::kEventCommand && data != nullptr) {
      std::printf("command %d\n", static_cast<VM::WKA::CommandEvent*>(data)->id);
      std::fflush(stdout);
      return true;
    }
    if (matrix_ != nullptr && data != nullptr && driveMatrix(id, data)) return true;
    const bool handled = FormWindow::onEvent(id, data);
    if (id == VM::WKA::kEventMouseButton && data != nullptr && context_ != nullptr) {
      const auto* e = static_cast<const VM::WKA::MouseButtonEvent*>(data);
      if (e->button == VM::WKA::kMouseButtonRight && e->action == VM::WKA::kMousePress) {
        VM::WKA::Point at(e->x, e->y);
        clientToScreen(at);
        const TPoint point(at.mX, at.mY);
        context_->track(this, this, true, &point);
        return true;
      }
    }
    return handled;
  }
  VM::WKA::HPopupMenu* context_ = nullptr;
  MatrixMappingControl* matrix_ = nullptr;  // the matrix scene's, in the window's form

 private:
  // The probe's own keys for the matrix; the form sits at the window's origin, so client pixels
  // are the form's coordinates.
  bool driveMatrix(int id, void* data) {
    MatrixMappingControl& m = *matrix_;
    if (id == VM::WKA::kEventChar) {
      const char c = static_cast<char>(static_cast<const VM::WKA::CharEvent*>(data)->character);
      if (c == 'd') {
        TRect upper, lower;
        m.GetKeyRects(60, upper, lower);
        m.PrepareDrop(1, (lower.mLeft + lower.mRight) / 2, (lower.mTop + lower.mBottom) / 2);
        return true;
      }
      if (c == 'z') {
        m.SetZoom(0.5f, 0.5f, true);
        return true;
      }
#ifdef QUORBEL_FORM_PROBE_SDL
      if (c == 'w' && !gDropFile.empty()) {
        // As the desktop drops a file: into the display library's queue, onto the window under
        // the pointer, which the drop then reaches at the pointer's place.
        SDL_Window* focus = SDL_GetMouseFocus();
        const Uint32 window = focus != nullptr ? SDL_GetWindowID(focus) : 0;
        for (Uint32 type : {SDL_DROPBEGIN, SDL_DROPFILE, SDL_DROPCOMPLETE}) {
          SDL_Event e{};
          e.type = type;
          e.drop.windowID = window;
          e.drop.file = type == SDL_DROPFILE ? SDL_strdup(gDropFile.c_str()) : nullptr;
          SDL_PushEvent(&e);
        }
        return true;
      }
#endif
    }
    return false;
  }
};

// The matrix scene's map: two WAV files written into a folder of its own, removed with it.
class MatrixFixture {
 public:
  ~MatrixFixture() {
    map_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    if (registered_) {
      app::UnregisterDataTypeIds();
      app::UnregisterFileTypes();
    }
  }
  bool make(MatrixMappingControl& matrix) {
    std::string pattern = (std::filesystem::temp_directory_path() / "form_probe_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return false;
    dir_ = pattern;
    // Dropped files are typed by the program's table and reach the windows as its file drags.
    app::RegisterFileTypes();
    app::RegisterDataTypeIds();
    registered_ = true;
    InstallAudioFileFactory();
    map_ = std::make_unique<TAudioFileMap>(nullptr, false);
    std::vector<float> samples(400);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>((i % 40) / 40.0 - 0.5);
    const struct {
      const char* name;
      int32_t kl, kh, vl, vh;
    } zones[] = {{"kick.wav", 36, 47, 0, 63}, {"snare.wav", 48, 59, 64, 127}};
    for (const auto& z : zones) {
      const std::string path = dir_ + "/" + z.name;
      std::string error;
      if (!app::WriteWavFile(path, samples, 1, 44100, app::WavSampleFormat::kPcm16, error)) return false;
      if (map_->AddAudioFileAt(VM::QB::FileName(path), z.kl, z.kh, z.vl, z.vh, z.kl) == nullptr) return false;
    }
    map_->GetEntry(0)->mSelected = 1;
    map_->mCurrentIndex = 0;
    matrix.SetMap(map_.get());
    const std::string drop = dir_ + "/tom.wav";
    std::string error;
    if (!app::WriteWavFile(drop, samples, 1, 44100, app::WavSampleFormat::kPcm16, error)) return false;
    gDropFile = drop;
    return true;
  }

 private:
  std::string dir_;
  std::unique_ptr<TAudioFileMap> map_;
  bool registered_ = false;
};

// The browse scene's owner of form 911: the tree filled, the preview given its strip, and the
// border between tree and preview moved with mover 2 as a browser moves its splitter.
class BrowseScene : public VM::PXG::ControlListener {
 public:
  bool make(VM::PXG::Form& form) {
    tree_ = dynamic_cast<BrowserTreeControl*>(form.getControl(1));
    mover_ = dynamic_cast<MoverControl*>(form.getControl(2));
    preview_ = dynamic_cast<PicturePreviewControl*>(form.getControl(3));
    lower_ = form.getControl(4);
    if (tree_ == nullptr || mover_ == nullptr || preview_ == nullptr) return false;
    tree_->setShowRoot(false);
    tree_->setFont(1);
    BrowserTreeControl::Node* ensemble = tree_->AddBrowserNode(nullptr, "Ensemble");
    BrowserTreeControl::Node* lead = tree_->AddBrowserNode(ensemble, "Lead");
    tree_->AddBrowserNode(lead, "Oscillator");
    tree_->AddBrowserNode(lead, "Filter");
    tree_->AddBrowserNode(ensemble, "Bass");
    tree_->AddBrowserNode(nullptr, "Macros");
    tree_->updateLayout();
    // Six frames side by side, each of its own shade, so the grid shows where each one went.
    constexpr int32_t kFrames = 6, kWidth = 10, kHeight = 40;
    if (!strip_.setSize(kFrames * kWidth, kHeight, true)) return false;
    for (int32_t f = 0; f < kFrames; ++f) {
      const uint32_t shade = static_cast<uint32_t>(0x30 + f * 0x24);
      strip_.fillRect(f * kWidth, 0, kWidth, kHeight, 0xFF000000u | (shade << 16) | 0x4080u);
    }
    strip_.setFramesSideBySide(true);
    strip_.setFrameCount(kFrames);
    preview_->setPicture(&strip_);
    preview_->invalidate(0);
    mover_->addListener(this);
    const TRect& t = tree_->rect();
    std::fprintf(stderr, "point expander %d %d\n", tree_->pane().mLeft + 4 + 2, tree_->pane().mTop + 2);
    const TRect& m = mover_->rect();
    std::fprintf(stderr, "point mover %d %d\n", (m.mLeft + m.mRight) / 2, (t.mTop + t.mBottom) / 2);
    return true;
  }
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override {
    if (controlId != 2 || eventId != VM::PXG::kEventValuePair || data == nullptr) return false;
    const auto* forwarded = static_cast<const ForwardedInputEvent*>(data);
    if (forwarded->eventId != VM::PXG::kEventMouseMove || forwarded->data == nullptr) return false;
    const int32_t x = static_cast<const VM::PXG::MousePointRecord*>(forwarded->data)->x;
    // The mover stays 8 wide, centred on the pointer, and leaves the tree and preview 40 each.
    TRect m = mover_->rect(), t = tree_->rect(), p = preview_->rect();
    const int32_t half = m.Width() / 2;
    const int32_t centre = std::clamp(x, t.mLeft + 40 + half, p.mRight - 40 - half - 4);
    m.mLeft = centre - half;
    m.mRight = m.mLeft + 2 * half;
    t.mRight = m.mLeft - 4;
    p.mLeft = m.mRight + 4;
    tree_->setRect(t);
    mover_->setRect(m);
    preview_->setRect(p);
    if (lower_ != nullptr) {  // the handle below the preview keeps its width
      TRect l = lower_->rect();
      l.mLeft = p.mLeft;
      lower_->setRect(l);
    }
    return true;
  }

 private:
  BrowserTreeControl* tree_ = nullptr;
  MoverControl* mover_ = nullptr;
  PicturePreviewControl* preview_ = nullptr;
  VM::PXG::Control* lower_ = nullptr;
  VM::WKA::Picture strip_;
};

// Prints the points the matrix test aims at: the right edge of the first zone at its middle,
// and the lower part of key 60 of the keyboard strip.
void PrintMatrixPoints(MatrixMappingControl& matrix) {
  matrix.updateLayout();
  const TRect zone = matrix.GetZoneRect(*matrix.GetMapEntry(0));
  std::fprintf(stderr, "point edge %d %d\n", zone.mRight, (zone.mTop + zone.mBottom) / 2);
  TRect upper, lower;
  matrix.GetKeyRects(60, upper, lower);
  std::fprintf(stderr, "point key60 %d %d\n", (lower.mLeft + lower.mRight) / 2, (lower.mTop + lower.mBottom) / 2);
  matrix.GetKeyRects(48, upper, lower);
  std::fprintf(stderr, "point key48 %d %d\n", (lower.mLeft + lower.mRight) / 2, (lower.mTop + lower.mBottom) / 2);
}

// Prints where each menu window opens, polled on every timer tick.
class MenuWatch : public platform::EventTarget {
 public:
  bool onEvent(int id, void*) override {
    if (id != platform::kTimerEvent) return false;
    const VM::PXG::FormMenuPresenter* menus = VM::PXG::InstalledMenuPresenter();
    std::vector<std::uint32_t> now;
    for (size_t i = 0; menus != nullptr && i < menus->levelCount(); ++i) now.push_back(menus->levelWindow(i));
    for (size_t i = 0; i < now.size(); ++i) {
      if (i < shown_.size() && shown_[i] == now[i]) continue;
      const TRect r = platform::windowBackend().outerRect(now[i]);
      std::fprintf(stderr, "menu %zu at %d %d\n", i, r.mLeft, r.mTop);
    }
    shown_ = now;
    if (button_ != nullptr && button_->look().text() != caption_) {
      caption_ = button_->look().text();
      std::printf("caption %s\n", caption_.c_str());
      std::fflush(stdout);
    }
    return true;
  }
  VM::PXG::ButtonMenuControl* button_ = nullptr;  // its caption's changes printed

 private:
  std::vector<std::uint32_t> shown_;
  std::string caption_ = "Off";
};

// Fills form 903's list and tree and prints the points the display test aims at: the title of
// column 0, rows 2 and 5, the divider of column 1, the second tree item's expander, the cell of
// row 5 in column 1 once that column is 30 pixels wider, and row 8.
bool FillLists(VM::PXG::Form& form) {
  auto* list = dynamic_cast<VM::PXG::ListControl*>(form.getControl(1));
  auto* tree = dynamic_cast<VM::PXG::TreeControl*>(form.getControl(2));
  if (list == nullptr || tree == nullptr) {
    std::cerr << "form_probe: form 903 has no list and tree\n";
    return false;
  }
  VM::PXG::FillViewForm(*list, *tree);
  auto point = [](const char* name, int x, int y) { std::fprintf(stderr, "point %s %d %d\n", name, x, y); };
  auto centre = [&](const char* name, const TRect& r) {
    point(name, (r.mLeft + r.mRight) / 2, (r.mTop + r.mBottom) / 2);
  };
  point("title", list->getCellRect(0, 0).mLeft + 20, list->pane().mTop + 2);
  centre("row2", list->getCellRect(2, 0));
  centre("row5", list->getCellRect(5, 0));
  point("divider", list->getCellRect(0, 1).mRight, list->pane().mTop + 2);
  point("expander", tree->pane().mLeft + 4 + 2, tree->pane().mTop + tree->rowHeight() + 2);
  TRect cell = list->getCellRect(5, 1);
  cell.mRight += 30;
  centre("cell", cell);
  centre("row8", list->getCellRect(8, 0));
  return true;
}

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
    if (!gInput.empty() && !tools::ReadSteps("form_probe", ParseStep, gInput, steps)) return true;
    const bool menus = gScene == "menus";
    const bool lists = gScene == "lists";
    const bool matrixScene = gScene == "matrix";
    const bool browse = gScene == "browse";
    const uint32_t formId = menus ? 904 : lists ? 903 : matrixScene ? 905 : browse ? 911 : 902;
    auto form = std::make_unique<VM::PXG::Form>();
    form->setResourceProvider(&resourceProvider());
    if (!form->load(formId)) {
      std::cerr << "form_probe: form " << formId << " does not load\n";
      return true;
    }
    if (auto* lines = dynamic_cast<VM::PXG::TextEditControl*>(form->getControl(5))) lines->setMultiLine(true);
    if (lists && !FillLists(*form)) return true;
    MatrixMappingControl* matrix = nullptr;
    if (matrixScene) {
      matrix = dynamic_cast<MatrixMappingControl*>(form->getControl(1));
      if (matrix == nullptr || !matrixFixture_.make(*matrix)) {
        std::cerr << "form_probe: form 905 has no matrix, or its map cannot be made\n";
        return true;
      }
      PrintMatrixPoints(*matrix);
    }
    if (browse && !browse_.make(*form)) {
      std::cerr << "form_probe: form 911 has no tree, mover and preview\n";
      return true;
    }
    printer_ = std::make_unique<Printer>(form.get());
    watch_.button_ = dynamic_cast<VM::PXG::ButtonMenuControl*>(form->getControl(20));
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 20u}) {
      if (VM::PXG::Control* control = form->getControl(id)) control->addListener(printer_.get());
    }
    if (headless) {
      source_ = std::make_unique<ScriptedSource>(std::move(steps));
      previous_ = platform::setEventSource(source_.get());
    }
    window_ = std::make_unique<ProbeWindow>();
    window_->matrix_ = matrix;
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
    if (matrixScene) window_->acceptDrop(static_cast<int>(VM::WKA::kDragTypeFiles));
    if (menus) {
      bar_.create();
      file_.create();
      file_.insertItem(-1, "&New", 301, 0, 0);
      file_.insertItem(-1, "&Save", 302, 0, 0);
      edit_.create();
      edit_.insertItem(-1, "&Undo", 401, 0, 0);
      bar_.insertSubMenu(-1, "&File", file_);
      bar_.insertSubMenu(-1, "&Edit", edit_);
      window_->impl->setMenu(bar_);
      more_.create();
      more_.insertItem(-1, "Alpha", 511, 0, 0);
      more_.insertItem(-1, "Beta", 512, 0, 0);
      context_.create();
      context_.insertItem(-1, "Cut", 501, 0, 0);
      context_.insertItem(-1, "Copy", 502, 0, 0);
      context_.insertSubMenu(-1, "More", more_);
      window_->context_ = &context_;
      watch_.startTimer(&watchTimer_, 0, 0);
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
    if (watchTimer_ != nullptr) watch_.stopTimer(watchTimer_);
    window_.reset();
    if (source_) {
      platform::setEventSource(previous_);
      source_.reset();
    }
    VM::PXG::App::exit(initResult);
  }

 private:
  std::unique_ptr<Printer> printer_;
  MatrixFixture matrixFixture_;  // outlives the window and its matrix
  BrowseScene browse_;           // outlives the window and its form
  VM::WKA::HMenuBar bar_;  // the window's bar: destroyed by the window
  VM::WKA::HMenu file_, edit_, more_;
  VM::WKA::HPopupMenu context_;
  MenuWatch watch_;
  platform::TimerEntry* watchTimer_ = nullptr;
  std::unique_ptr<ProbeWindow> window_;
  std::unique_ptr<ScriptedSource> source_;
  platform::EventSource* previous_ = nullptr;
};

tools::FormToolModule<ProbeApp> gModule;

}  // namespace

int main(int argc, char** argv) {
  bool ok = argc >= 2 && (std::string(argv[1]) == "fields" || std::string(argv[1]) == "menus" ||
                          std::string(argv[1]) == "lists" || std::string(argv[1]) == "matrix" ||
                          std::string(argv[1]) == "browse");
  if (ok) gScene = argv[1];
  for (int i = 2; ok && i < argc; ++i) {
    if (std::string(argv[i]) == "--input" && i + 1 < argc)
      gInput = argv[++i];
    else
      ok = false;
  }
  if (!ok) {
    std::cerr << "usage: form_probe fields|menus|lists|matrix [--input FILE]\n";
    return 2;
  }
  VM::WKA::SetInstance(platform::instanceModule());
  VM::WKA::RunApplication();
  return gStatus;
}
