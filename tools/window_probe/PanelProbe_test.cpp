// A test program, run only by its CTest test (it builds on the panel test support).
// Opens a 400 x 300 panel window on the display: a form holding three panel controls in a panel
// container, each painted through the drawing context (a fill, a tinted picture, a label in
// panel font 11, a frame when selected). xdotool clicks the first, Shift-clicks the second,
// presses the first at x = 1 (mod 4) and drags it 9 pixels right, so both move by 8. The same
// window runs first on the headless backend with the same input posted through the framework;
// the screenshot's client area must equal the headless surface in every RGB value, and both runs
// must end in the same state. Exit code 0 when they do.
//
// With "--faders ENSEMBLE" it shows instead the panel-B views of the faders of the ensemble's
// first instrument in a panel container of a 400 x 300 window, each view laid out and drawn by
// itself (label, tracks, handle, value box). xdotool drags the Cutoff fader 30 pixels up, the
// Resonance fader 20 up, and presses Up twice and Down once; Cutoff's step must rise by 30,
// Resonance's by 21, and the client area must equal the headless picture of the same window
// before and after the input.
//
// With "--switches" it shows four Switch modules with four inputs, one in each style (menu,
// spin, list and buttons), and a Text module, made in the running program. xdotool opens the
// menu and picks its second entry, drags the spin 48 pixels up, clicks the list's third row and
// the fourth button; each module's step must follow, and the client area must equal the headless
// picture of the same window before and after the input.
// With "--view" it opens a main window with the main window's form manager, whose view area
// shows one scrollable view window holding three of the panel controls. xdotool presses on the
// background and drags a rubber band over the first two, stopping with the button held: the
// client area (band drawn, two controls selected) must equal the headless picture after the same
// input; after the release both stay selected and the band is gone, on both sides alike.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/OneWindowFormManager.h"
#include "app/shell/Startup.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "control/TCtrlParam.h"
#include "panel/BitmapView.h"
#include "panel/ControlBase.h"
#include "panel/MacroView.h"
#include "panel/ViewParams.h"
#include "panel/CtrlViewData.h"
#include "panel/FaderView.h"
#include "panel/DrawContext.h"
#include "panel/PanelControls.h"
#include "panel/PanelFonts.h"
#include "panel/PanelSubForm.h"
#include "panel/PanelEntryControls.h"
#include "panel/PanelTestSupport.h"
#include "panel/SwitchView.h"
#include "panel/TapedeckView.h"
#include "panel/TextView.h"
#include "panel/WindowView.h"
#include "platform/EventSource.h"
#include "platform/SdlWindowBackend.h"
#include "platform/TimerService.h"
#include "platform/WindowBackend.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/Window.h"
#include "audiofiles/RecordBuffer.h"
#include "qb/FileName.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/Port.h"
#include "structure/TSModul.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/PortBlocks.h"
#include "structure/files/StructureFiles.h"
#include "structure/ui-records/IBmp.h"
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
  enum Kind { kMove, kPress, kRelease, kKey } kind;
  int x, y;
  bool shift;
  int virtualKey = 0, scanCode = 0;  // keys
  const char* keyName = nullptr;     // the key's name for xdotool
  int menuItem = -1;                 // a point on this item of the open menu, found when the step runs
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

// Opens the window with its 400 x 300 client area at (40, 30).
bool OpenWindow(VM::PXG::Window<VM::WKA::MainWindow>& window, const char* title) {
  VM::WKA::WindowParams params;
  params.flags |= VM::WKA::WindowParams::kSize | VM::WKA::WindowParams::kPosition |
                  VM::WKA::WindowParams::kClientSize | VM::WKA::WindowParams::kClientPosition;
  params.left = 40;
  params.top = 30;
  params.right = params.left + kWidth;
  params.bottom = params.top + kHeight;
  params.setTitle(title);
  if (!window.create(params)) return false;
  window.show(true);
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
  bool Open() { return OpenWindow(window, kTitle); }
  // "selected x y" for each control.
  std::string State() const {
    std::string s;
    for (const ProbeControl* c : controls) {
      s += (c->selected ? "selected " : "free ") + std::to_string(c->rect().mLeft) + " " +
           std::to_string(c->rect().mTop) + "; ";
    }
    return s;
  }

  const char* Title() const { return kTitle; }
  std::vector<Step> Script() const { return ::Script(); }
  std::vector<Step> Finish() const { return {}; }

  VM::PXG::Window<VM::WKA::MainWindow> window;
  panel_test::TestPanel panel;
  ProbeControl* controls[3] = {};
};

constexpr const char* kFaderTitle = "Fader probe";

// The fader window: the panel-B views of the faders of the ensemble's first instrument, in a
// panel container on one form. The scene owns the ensemble it loads.
class FaderScene {
 public:
  FaderScene(VM::PXG::ResourceProvider* provider, const std::string& ensembleFile) : ensemble(new TEnsemble(nullptr)) {
    window.setResourceProvider(provider);
    window.formManager()->setOwnsForms(true);
    auto* form = new VM::PXG::Form();
    form->setSize({kWidth, kHeight});
    window.formManager()->addFormBelow(form, true);
    form->setBackgroundColour(kPanelColour);  // opens the form
    if (!LoadEnsembleFile(ensemble.get(), VM::QB::FileName(ensembleFile.c_str()))) return;
    TSModul* root = ensemble->GetRootModule();
    if (TAudioEngine* engine = GetAudioEngine(ensemble.get())) engine->UpdateAfterChange(root);
    TSModul* instrument = nullptr;
    for (int32_t i = 0; i < root->mNumChildren && instrument == nullptr; ++i)
      if (root->mppChild[i]->mType == kTypeInstrument) instrument = root->mppChild[i];
    if (instrument == nullptr) return;
    for (int32_t i = 0; i < instrument->mNumChildren; ++i) {
      TSModul* m = instrument->mppChild[i];
      CtrlViewData* d = ViewDataOf(m, 2);
      if (d == nullptr) continue;
      d->CreateViews(&panel, 2);
      auto* view = dynamic_cast<FaderView*>(d->GetFirstView());
      if (view == nullptr) continue;
      view->setId(static_cast<uint32_t>(views.size() + 1));
      form->addControl(view);  // the form owns it
      views.push_back(view);
      if (m->mName == TStr("Cutoff")) cutoff = view;
      if (m->mName == TStr("Resonance")) resonance = view;
    }
  }
  ~FaderScene() {
    for (FaderView* v : views) panel.RemoveControl(v, false);
  }
  bool Open() { return cutoff != nullptr && resonance != nullptr && OpenWindow(window, kFaderTitle); }
  const char* Title() const { return kFaderTitle; }
  std::vector<Step> Finish() const { return {}; }
  std::string State() const {
    if (cutoff == nullptr || resonance == nullptr) return "no Cutoff or Resonance";
    return "Cutoff step " + std::to_string(CutoffStep()) + ", Resonance step " + std::to_string(ResonanceStep());
  }
  int32_t CutoffStep() const { return cutoff != nullptr ? cutoff->GetModule()->GetCtrlStep() : -1; }
  int32_t ResonanceStep() const { return resonance != nullptr ? resonance->GetModule()->GetCtrlStep() : -1; }
  // Cutoff dragged 30 pixels up in three moves; Resonance (whose value steps are finer than a
  // pixel of its track) dragged 20 up, then Up, Up and Down.
  std::vector<Step> Script() const {
    std::vector<Step> steps;
    if (cutoff == nullptr || resonance == nullptr) return steps;
    auto drag = [&steps](FaderView* view, int pixels, int moves) {
      const TRect c = view->GetControlRect();
      const TPoint p = view->GetPosition();
      const int x = p.mX + (c.mLeft + c.mRight) / 2, y = p.mY + (c.mTop + c.mBottom) / 2;
      steps.push_back({Step::kMove, x, y, false});
      steps.push_back({Step::kPress, x, y, false});
      for (int i = 1; i <= moves; ++i) steps.push_back({Step::kMove, x, y - pixels * i / moves, false});
      steps.push_back({Step::kRelease, x, y - pixels, false});
    };
    drag(cutoff, 30, 3);
    drag(resonance, 20, 2);
    const Step up{Step::kKey, 0, 0, false, 38, 72, "Up"}, down{Step::kKey, 0, 0, false, 40, 80, "Down"};
    steps.insert(steps.end(), {up, up, down});
    return steps;
  }

  std::unique_ptr<TEnsemble> ensemble;  // goes last: the views leave its view data first
  VM::PXG::Window<VM::WKA::MainWindow> window;
  panel_test::TestPanel panel;
  std::vector<FaderView*> views;  // owned by the form
  FaderView* cutoff = nullptr;
  FaderView* resonance = nullptr;
};

constexpr const char* kSwitchTitle = "Switch probe";

// The switch window: four Switch modules of four inputs (A to D), the buttons at step 4 and the
// others at step 1, each shown on
// panel A in one style without its label, and a Text module, in a panel container on one form.
class SwitchScene {
 public:
  static constexpr int32_t kSwitchType = 24;
  SwitchScene(VM::PXG::ResourceProvider* provider) : ensemble(new TEnsemble(nullptr)) {
    window.setResourceProvider(provider);
    window.formManager()->setOwnsForms(true);
    auto* form = new VM::PXG::Form();
    form->setSize({kWidth, kHeight});
    window.formManager()->addFormBelow(form, true);
    form->setBackgroundColour(kPanelColour);  // opens the form
    TSModul* root = ensemble->GetRootModule();
    const uint32_t styles[4] = {kSwitchStyleMenu, kSwitchStyleSpin, kSwitchStyleList, kSwitchStyleButtons};
    const TPoint places[4] = {{20, 20}, {160, 140}, {20, 100}, {160, 20}};
    for (int i = 0; i < 4; ++i) {
      TSModul* m = TSModul::CreateByType(root, kSwitchType, 1);
      if (m == nullptr || !root->InsertChildModule(m)) return;
      for (int guard = 0; m->mNumInPorts < 4 && guard < 8; ++guard) RunCommandDirect(PortBlockCreateCommand::ForNewGroup(m, 1));
      if (m->mNumInPorts != 4) return;
      for (int32_t k = 0; k < 4; ++k) m->mppInPort[k]->SetName(TStr(std::string(1, char('A' + k)).c_str()));
      modules[i] = m;
    }
    text = TSModul::CreateByType(root, kTypeTextModule, 1);
    if (text == nullptr || !root->InsertChildModule(text)) return;
    text->SetInfo("Panel text");
    // A light first colour and a dark second one, as a scheme of the settings would give them.
    if (TInstr* instr = root->mpInstr) {
      instr->SetColour(0, 0xFFB8C8E0u);
      instr->SetColour(9, 0xFF305080u);
      instr->DerivePanelColours();
    }
    if (TAudioEngine* engine = GetAudioEngine(ensemble.get())) engine->UpdateAfterChange(root);
    for (int i = 0; i < 4; ++i) {
      modules[i]->SetCtrlPosition(i == 3 ? 4 : 1, true, true);
      CtrlViewData* d = ViewDataOf(modules[i], 1);
      d->SetRect(TRect(places[i].mX, places[i].mY, places[i].mX + 96, places[i].mY + 64), false);
      d->SetFlags((d->GetFlags() & ~kViewStyleMask) | styles[i] | kViewLabelHidden);
      views[i] = Place<SwitchView>(d, form);
    }
    CtrlViewData* t = ViewDataOf(text, 1);
    t->SetRect(TRect(20, 200, 148, 212), false);
    t->SetFlags(t->GetFlags() | kViewLabelHidden);
    textView = Place<TextView>(t, form);
  }
  ~SwitchScene() {
    if (QuorbelPanelMenu* menu = views[0] != nullptr ? views[0]->GetMenu() : nullptr) {
      if (menu->menu().isOpen()) menu->menu().close(true);
    }
    for (SwitchView* v : views)
      if (v != nullptr) panel.RemoveControl(v, false);
    if (textView != nullptr) panel.RemoveControl(textView, false);
  }
  bool Open() {
    for (SwitchView* v : views)
      if (v == nullptr) return false;
    return textView != nullptr && OpenWindow(window, kSwitchTitle);
  }
  const char* Title() const { return kSwitchTitle; }
  std::string State() const {
    std::string s;
    for (TSModul* m : modules) s += (m != nullptr ? std::to_string(m->GetCtrlStep()) : std::string("-")) + " ";
    return s;
  }
  std::vector<Step> Finish() const { return {}; }
  std::vector<Step> Script() const {
    std::vector<Step> steps;
    auto click = [&steps](int x, int y) {
      steps.push_back({Step::kMove, x, y, false});
      steps.push_back({Step::kPress, x, y, false});
      steps.push_back({Step::kRelease, x, y, false});
    };
    // The menu: open it, then the second entry.
    const TPoint m = views[0]->GetPosition();
    click(m.mX + 30, m.mY + 8);
    Step item{Step::kMove, 0, 0, false};
    item.menuItem = 1;
    steps.push_back(item);
    item.kind = Step::kPress;
    steps.push_back(item);
    item.kind = Step::kRelease;
    steps.push_back(item);
    // The spin: a pixel a step of the switch's 127, so 48 pixels up go from entry 1 to entry 3.
    const TPoint sp = views[1]->GetPosition();
    const int sx = sp.mX + 20, sy = sp.mY + 8;
    steps.push_back({Step::kMove, sx, sy, false});
    steps.push_back({Step::kPress, sx, sy, false});
    for (int dy = 12; dy <= 48; dy += 12) steps.push_back({Step::kMove, sx, sy - dy, false});
    steps.push_back({Step::kRelease, sx, sy - 48, false});
    // The list's third row.
    QuorbelPanelList* list = views[2]->GetList();
    const TRect cell = list->getCellRect(2, 0);
    const TPoint lp = views[2]->GetPosition();
    click(lp.mX + cell.mLeft + 4, lp.mY + (cell.mTop + cell.mBottom) / 2);
    // The fourth button: the bottom row.
    const TRect rows = views[3]->GetControlRect();
    const TPoint bp = views[3]->GetPosition();
    click(bp.mX + rows.mLeft + rows.Width() / 2, bp.mY + rows.mTop + 3 * views[3]->GetRowPitch() + 6);
    return steps;
  }
  // The point of a menu item, in the window's client area, once the menu is open.
  Step ResolveStep(const Step& step) const {
    Step s = step;
    if (step.menuItem < 0) return s;
    const VM::PXG::PopupMenu* menu = VM::PXG::PopupMenu::openMenu();
    if (menu == nullptr) return s;
    TRect area = menu->itemArea();
    if (!menu->inOverlay()) {
      const TPoint p = views[0]->GetPosition();
      area.Offset(p);
    }
    s.x = (area.mLeft + area.mRight) / 2;
    s.y = area.mTop + step.menuItem * menu->rowHeight() + menu->rowHeight() / 2 - menu->scrollY();
    return s;
  }

  std::unique_ptr<TEnsemble> ensemble;  // goes last: the views leave its view data first
  VM::PXG::Window<VM::WKA::MainWindow> window;
  panel_test::TestPanel panel;
  TSModul* modules[4] = {};
  TSModul* text = nullptr;
  SwitchView* views[4] = {};  // owned by the form
  TextView* textView = nullptr;

 private:
  template <class V>
  V* Place(CtrlViewData* d, VM::PXG::Form* form) {
    d->CreateViews(&panel, 1);
    auto* view = dynamic_cast<V*>(d->GetFirstView());
    if (view == nullptr) return nullptr;
    view->setId(static_cast<uint32_t>(++placed));
    form->addControl(view);  // the form owns it
    static_cast<CtrlView*>(view)->UpdateLayout();  // the entry controls go onto the hosted form
    return view;
  }
  int placed = 0;
};

constexpr const char* kTapedeckTitle = "Tapedeck probe";

// The tapedeck window: a Tapedeck 1-Ch holding a 2-second WAV file (a 200-frame saw at 44100 Hz)
// that the run writes, its panel-A view of 300 x 100 in a panel container on one form.
class TapedeckScene {
 public:
  static constexpr int32_t kTapedeckType = 440;
  TapedeckScene(VM::PXG::ResourceProvider* provider, const std::string& wav) : ensemble(new TEnsemble(nullptr)) {
    window.setResourceProvider(provider);
    window.formManager()->setOwnsForms(true);
    auto* form = new VM::PXG::Form();
    form->setSize({kWidth, kHeight});
    window.formManager()->addFormBelow(form, true);
    form->setBackgroundColour(kPanelColour);  // opens the form
    TSModul* root = ensemble->GetRootModule();
    deck = TSModul::CreateByType(root, kTapedeckType, 1);
    if (deck == nullptr || !root->InsertChildModule(deck)) return;
    deck->CreateTypeMemory();
    if (deck->mpRecordBuffer == nullptr) return;
    deck->mpRecordBuffer->Load(VM::QB::FileName(wav));
    CtrlViewData* d = ViewDataOf(deck, 1);
    d->SetSize(300, 100);
    d->SetRect(TRect(20, 20, 320, 120), false);
    d->SetFlags(d->GetFlags() | kViewLabelHidden);
    d->CreateViews(&panel, 1);
    view = dynamic_cast<TapedeckView*>(d->GetFirstView());
    if (view == nullptr) return;
    view->setId(1);
    form->addControl(view);  // the form owns it
    view->GetParams()->mSnapSelection = 0;
  }
  ~TapedeckScene() {
    if (view != nullptr) panel.RemoveControl(view, false);
  }
  bool Open() { return view != nullptr && view->HasData() && OpenWindow(window, kTapedeckTitle); }
  const char* Title() const { return kTapedeckTitle; }
  // The stored span of the view and the selection.
  std::string State() const {
    if (view == nullptr) return "no view";
    const TWaveformViewParams& p = *view->GetParams();
    return "span " + std::to_string(std::llround(p.mXRange.mStoredSpan)) + ", selection " +
           std::to_string(p.GetSelectionStart()) + " + " + std::to_string(p.GetSelectionLength());
  }
  // A press at `from` (view coordinates), `moves` moves by (dx, 0) in even steps, the release.
  std::vector<Step> Drag(const TPoint& from, int dx, int moves) const {
    const TPoint at = view->GetPosition();
    const int x = at.mX + from.mX, y = at.mY + from.mY;
    std::vector<Step> steps{{Step::kMove, x, y, false}, {Step::kPress, x, y, false}};
    for (int i = 1; i <= moves; ++i) steps.push_back({Step::kMove, x + dx * i / moves, y, false});
    steps.push_back({Step::kRelease, x + dx, y, false});
    return steps;
  }
  // The horizontal bar's right end 20 pixels to the left.
  std::vector<Step> Script() const {
    const TRect bar = view->GetHScrollRect();
    return Drag(TPoint(bar.mRight - 3, bar.mTop + 5), -20, 2);
  }
  // A selection over a third of the body.
  std::vector<Step> Finish() const {
    const TRect body = view->GetBodyRect();
    return Drag(TPoint(body.mLeft + 60, body.mTop + 40), 100, 4);
  }

  std::unique_ptr<TEnsemble> ensemble;  // goes last: the views leave its view data first
  VM::PXG::Window<VM::WKA::MainWindow> window;
  panel_test::TestPanel panel;
  TSModul* deck = nullptr;
  TapedeckView* view = nullptr;  // owned by the form
};

constexpr const char* kDecorTitle = "Decor probe";

// The decoration window, made in the running program: a macro in the title-bar style holding a
// fader, over a background picture; a Multi Picture of four frames (the pad); and a Multi Text of
// three texts picked by a fader ("Choice", 0 to 2) it is wired to, on panel A in play mode.
class DecorScene {
 public:
  DecorScene(VM::PXG::ResourceProvider* provider) : ensemble(new TEnsemble(nullptr)) {
    window.setResourceProvider(provider);
    window.formManager()->setOwnsForms(true);
    auto* form = new VM::PXG::Form();
    form->setSize({kWidth, kHeight});
    window.formManager()->addFormBelow(form, true);
    form->setBackgroundColour(kPanelColour);  // opens the form
    TSModul* root = ensemble->GetRootModule();
    macro = Add(root, kTypeMacro);
    TSModul* level = Add(macro, kTypeFaderModule);
    pad = Add(root, kTypeMultiPicture);
    texts = Add(root, kTypeMultiTextModule);
    choice = Add(root, kTypeFaderModule);
    if (macro == nullptr || level == nullptr || pad == nullptr || texts == nullptr || choice == nullptr) return;
    macro->SetName(TStr("Title"));
    choice->SetName(TStr("Choice"));
    if (TCtrlParam* c = choice->mpCtrlParam) {
      c->SetFrom(0.0f);
      c->SetTo(2.0f);
    }
    if (texts->mppInPort[0]->Connect(choice->mppOutPort[0]) != 0) return;
    if (auto* list = dynamic_cast<TextCtrlData*>(texts->mpCtrlData))
      for (const char* t : {"First", "Second", "Third"}) list->SetText(list->AddText(), TStr(t));
    if (TAudioEngine* engine = GetAudioEngine(ensemble.get())) engine->UpdateAfterChange(root);
    ensemble->SetPanelLock(1);
    if (auto* data = dynamic_cast<MacroData*>(macro->mpCtrlData)) data->SetPicture(Picture(64, 64, 1, 0xFF607080u));
    if (auto* params = FindViewParams<TBitmapCtrlViewParams>(pad)) params->SetPicture(Picture(32, 32, 4, 0xFFC03030u));
    ViewDataOf(level, 1)->SetRect(TRect(8, 16, 8, 16), false);
    Setup(macro, TRect(20, 20, 20, 20), kMacroTitleBar);
    Setup(pad, TRect(200, 20, 200, 20), kViewLabelHidden);
    Setup(texts, TRect(20, 200, 148, 212), kTextFrame | kTextCentre | kViewLabelHidden);
    Setup(choice, TRect(200, 120, 200, 120), ViewDataOf(choice, 1)->GetFlags());
    macroView = Place<MacroView>(macro, form);
    padView = Place<BitmapView>(pad, form);
    textView = Place<TextView>(texts, form);
    choiceView = Place<FaderView>(choice, form);
  }
  ~DecorScene() {
    for (QuorbelPXGControlBase* v : std::vector<QuorbelPXGControlBase*>{macroView, padView, textView, choiceView})
      if (v != nullptr) panel.RemoveControl(v, false);
  }
  bool Open() {
    return macroView != nullptr && padView != nullptr && textView != nullptr && choiceView != nullptr &&
           OpenWindow(window, kDecorTitle);
  }
  const char* Title() const { return kDecorTitle; }
  std::string State() const {
    if (pad == nullptr || textView == nullptr) return "no scene";
    return "pad " + std::to_string(pad->GetCtrlStep()) + " " + std::to_string(pad->GetCtrlStepY()) + ", text " +
           std::to_string(textView->GetCurrentIndex());
  }
  // A click at the pad's top-right pixel, then the Choice fader dragged to its top.
  std::vector<Step> Script() const {
    std::vector<Step> steps;
    const TPoint p = padView->GetPosition();
    const TRect a = padView->GetControlRect();
    const int px = p.mX + a.mRight - 1, py = p.mY + a.mTop;
    steps.push_back({Step::kMove, px, py, false});
    steps.push_back({Step::kPress, px, py, false});
    steps.push_back({Step::kRelease, px, py, false});
    return steps;
  }
  std::vector<Step> Finish() const {
    std::vector<Step> steps;
    const TPoint p = choiceView->GetPosition();
    const TRect c = choiceView->GetControlRect();
    const int x = p.mX + (c.mLeft + c.mRight) / 2, y = p.mY + c.mBottom - 2;
    steps.push_back({Step::kMove, x, y, false});
    steps.push_back({Step::kPress, x, y, false});
    // Up to the window's top row: more pixels than the fader has steps.
    for (int to = y - 50; to > 2; to -= 50) steps.push_back({Step::kMove, x, to, false});
    steps.push_back({Step::kMove, x, 2, false});
    steps.push_back({Step::kRelease, x, 2, false});
    return steps;
  }

  std::unique_ptr<TEnsemble> ensemble;  // goes last: the views leave its view data first
  VM::PXG::Window<VM::WKA::MainWindow> window;
  panel_test::TestPanel panel;
  TSModul* macro = nullptr;
  TSModul* pad = nullptr;
  TSModul* texts = nullptr;
  TSModul* choice = nullptr;
  MacroView* macroView = nullptr;  // the views are owned by the form
  BitmapView* padView = nullptr;
  TextView* textView = nullptr;
  FaderView* choiceView = nullptr;

 private:
  TSModul* Add(TSModul* parent, int32_t type) {
    TSModul* m = TSModul::CreateByType(parent, type, 1);
    if (m == nullptr || !parent->InsertChildModule(m)) return nullptr;
    return m;
  }
  // A shared picture of `frames` frames of w x h stacked top to bottom, each a shade darker,
  // with a light border; the module taking it becomes its client.
  static IBmp* Picture(int32_t w, int32_t h, uint32_t frames, uint32_t colour) {
    auto picture = std::make_unique<IBmp>();
    picture->setSize(w, h * static_cast<int32_t>(frames), true);
    for (uint32_t k = 0; k < frames; ++k) {
      const int32_t top = h * static_cast<int32_t>(k);
      picture->fillRect(0, top, w, h, 0xFFE0E0E0u);
      picture->fillRect(2, top + 2, w - 4, h - 4, colour - 0x00202020u * k);
    }
    picture->setFrameCount(frames);
    IBmp* p = picture.get();
    new TSharedPicture(std::move(picture), TStr("probe.tga"));
    return p;
  }
  void Setup(TSModul* m, const TRect& r, uint32_t flags) {
    CtrlViewData* d = ViewDataOf(m, 1);
    d->SetRect(r, false);
    d->SetFlags(flags);
  }
  template <class V>
  V* Place(TSModul* m, VM::PXG::Form* form) {
    CtrlViewData* d = ViewDataOf(m, 1);
    d->CreateViews(&panel, 1);
    auto* view = dynamic_cast<V*>(d->GetFirstView());
    if (view == nullptr) return nullptr;
    view->setId(static_cast<uint32_t>(++placed));
    form->addControl(view);  // the form owns it
    static_cast<CtrlView*>(view)->UpdateLayout();
    return view;
  }
  int placed = 0;
};

Step Resolve(const SwitchScene& scene, const Step& step) { return scene.ResolveStep(step); }

// A step whose point is found when it runs (the scenes without such steps keep theirs).
template <class SceneT>
Step Resolve(const SceneT&, const Step& step) {
  return step;
}
constexpr const char* kViewTitle = "View probe";

// A control of the view window: it repaints itself when its selection changes, as the panel
// views do through their modules.
class ProbeWindowControl : public ProbeControl {
 public:
  using ProbeControl::ProbeControl;
  void Select(bool select, bool clearOthers) override {
    if (select != selected) invalidate(0);
    ProbeControl::Select(select, clearOthers);
  }
};

// The view window of the probe: no menus of its own.
class ProbeWindowView : public WindowView {
 public:
  using WindowView::WindowView;
  bool OnRightButtonDown(const VM::PXG::MouseEventRecord&) override { return true; }
};

// The main window with its form manager, the view window in its view area and the three controls
// in the view window.
class ViewScene {
 public:
  ViewScene(VM::PXG::ResourceProvider* provider, const VM::WKA::Picture* picture) {
    mPreviousRoot = GetRootController();
    SetRootController(&root);
    window.setResourceProvider(provider);
    manager = app::OneWindowFormManager::attach(window, &root, TRect(0, 0, kWidth, kHeight));
    view = new ProbeWindowView(nullptr);  // the view area owns it
    view->setResourceProvider(provider);
    view->setBackgroundColour(kPanelColour);
    view->BeginUpdate();
    for (int i = 0; i < 3; ++i) {
      auto* c = new ProbeWindowControl(nullptr);  // the view window's form owns it
      c->setRect(kControls[i].rect);
      c->colour = kControls[i].colour;
      c->label = kControls[i].label;
      c->picture = picture;
      view->AddControl(c, false);
      controls[i] = c;
    }
    view->EnableAutoFit();
    view->AddToMainWindow();
    view->EndUpdate();
  }
  ~ViewScene() {
    view->RemoveFromMainWindow();
    window.destroy();
    SetRootController(mPreviousRoot);
  }
  bool Open() {
    if (manager->currentView() != view) {
      std::fprintf(stderr, "the view area does not show the view window\n");
      return false;
    }
    return OpenWindow(window, kViewTitle);
  }
  const char* Title() const { return kViewTitle; }
  // "selected x y" for each control, then whether the band is drawn.
  std::string State() const {
    std::string s;
    for (const ProbeWindowControl* c : controls) {
      s += (c->selected ? "selected " : "free ") + std::to_string(c->rect().mLeft) + " " +
           std::to_string(c->rect().mTop) + "; ";
    }
    return s + (view->RubberBandShown() ? "band" : "no band");
  }
  // Pressed on the background, dragged over the first two controls, the button held.
  std::vector<Step> Script() const {
    return {{Step::kMove, 10, 130, false}, {Step::kPress, 10, 130, false}, {Step::kMove, 100, 90, false},
            {Step::kMove, 200, 60, false}, {Step::kMove, 240, 50, false}};
  }
  std::vector<Step> Finish() const { return {{Step::kRelease, 240, 50, false}}; }

  TQuorbel root;
  VM::PXG::Window<VM::WKA::MainWindow> window;
  app::OneWindowFormManager* manager = nullptr;  // owned by the window
  ProbeWindowView* view = nullptr;
  ProbeWindowControl* controls[3] = {};

 private:
  TQuorbel* mPreviousRoot = nullptr;
};

// Posts one step to the headless source as the backend would deliver it.
void PostStep(platform::HeadlessEventSource& source, uint32_t window, const Step& step) {
  platform::SystemMessage m;
  m.kind = platform::SystemMessage::kWindow;
  m.id = window;
  if (step.kind == Step::kKey) {
    m.code = VM::WKA::kMsgKeyDown;
    m.input.virtualKey = step.virtualKey;
    m.input.scanCode = step.scanCode;
    source.post(m);
    m.code = VM::WKA::kMsgKeyUp;
    source.post(m);
    return;
  }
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
    case Step::kKey: return Run({xdotool, "key", step.keyName});
  }
  return false;
}

struct Outcome {
  std::vector<std::uint32_t> before;  // 0xRRGGBB, kWidth x kHeight, before the input
  std::vector<std::uint32_t> pixels;  // the same after it
  std::string state;
  std::vector<std::uint32_t> finished;  // after the scene's finishing steps, when it has some
  std::string finishedState;
  int32_t cutoffFrom = -1, cutoffTo = -1, resonanceFrom = -1, resonanceTo = -1;  // the fader scene's steps
};

template <class SceneT>
void NoteSteps(const SceneT&, Outcome&, bool) {}
void NoteSteps(const FaderScene& scene, Outcome& out, bool start) {
  (start ? out.cutoffFrom : out.cutoffTo) = scene.CutoffStep();
  (start ? out.resonanceFrom : out.resonanceTo) = scene.ResonanceStep();
}

bool CopySurface(const VM::WKA::Picture* surface, std::vector<std::uint32_t>& out) {
  if (surface == nullptr || surface->width() != kWidth || surface->height() != kHeight) return false;
  out.clear();
  for (int i = 0; i < kWidth * kHeight; ++i) out.push_back(surface->pixels()[i] & 0xFFFFFFu);
  return true;
}

// The headless run: the input posted through the framework, the surface read before and after.
template <class SceneT, class Make>
bool RunHeadless(Make make, Outcome& out) {
  platform::HeadlessWindowBackend headless;
  platform::HeadlessEventSource source;
  platform::WindowBackend* oldBackend = platform::setWindowBackend(&headless);
  platform::EventSource* oldSource = platform::setEventSource(&source);
  bool ok = false;
  {
    Ticks ticks;
    platform::TimerEntry* timer = nullptr;
    ticks.startTimer(&timer, 40, 0);
    std::unique_ptr<SceneT> scene = make();
    if (scene->Open() && Pump(ticks, 5)) {
      ok = CopySurface(headless.surface(scene->window.getWindowHandle()), out.before);
      NoteSteps(*scene, out, true);
      for (const Step& planned : scene->Script()) {
        PostStep(source, scene->window.getWindowHandle(), Resolve(*scene, planned));
        ok = ok && Pump(ticks, 3);

      }
      ok = ok && Pump(ticks, 5) && CopySurface(headless.surface(scene->window.getWindowHandle()), out.pixels);
      if (!ok) {
        std::fprintf(stderr, "the headless window did not paint\n");
      } else {
        out.state = scene->State();
        NoteSteps(*scene, out, false);
        const std::vector<Step> finish = scene->Finish();
        for (const Step& step : finish) {
          PostStep(source, scene->window.getWindowHandle(), step);
          ok = ok && Pump(ticks, 3);
        }
        if (!finish.empty()) {
          ok = ok && Pump(ticks, 5) && CopySurface(headless.surface(scene->window.getWindowHandle()), out.finished);
          out.finishedState = scene->State();
        }
      }
    }
    ticks.stopTimer(timer);
  }
  platform::setWindowBackend(oldBackend);
  platform::setEventSource(oldSource);
  return ok;
}

// Gives the window the keyboard focus (Shift goes to it), trying for about two seconds.
bool Focus(Ticks& ticks, const std::string& xdotool, const char* title) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (Run({xdotool, "search", "--onlyvisible", "--name", std::string("^") + title + "$", "windowfocus", "--sync"})) return true;
    if (!Pump(ticks, 5)) return false;
  }
  return false;
}

// The screenshot's client area.
bool Shoot(const std::string& xwd, const VM::WKA::Rect& client, std::vector<std::uint32_t>& out) {
  probe::XwdImage shot;
  if (!probe::RunXwd(xwd + " -root -silent", shot)) {
    std::fprintf(stderr, "cannot read the screenshot\n");
    return false;
  }
  if (client.mLeft < 0 || client.mTop < 0 || client.mLeft + kWidth > shot.width || client.mTop + kHeight > shot.height) {
    std::fprintf(stderr, "the client area lies outside the screen\n");
    return false;
  }
  out.clear();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      out.push_back(shot.pixels[static_cast<std::size_t>(client.mTop + y) * shot.width + client.mLeft + x]);
  return true;
}

// The run on the display: xdotool's input, the screenshots before and after it.
template <class SceneT, class Make>
bool RunOnDisplay(Make make, const std::string& xdotool, const std::string& xwd, Outcome& out) {
  Ticks ticks;
  platform::TimerEntry* timer = nullptr;
  ticks.startTimer(&timer, 40, 0);
  bool ok = false;
  {
    std::unique_ptr<SceneT> scene = make();
    if (!scene->Open()) {
      std::fprintf(stderr, "no window\n");
    } else if (!Pump(ticks, 15) || !Focus(ticks, xdotool, scene->Title())) {
      std::fprintf(stderr, "the window did not show or take the focus\n");
    } else {
      VM::WKA::Rect client;
      scene->window.getRect(client, true);
      ok = Pump(ticks, 5) && Shoot(xwd, client, out.before);
      NoteSteps(*scene, out, true);
      for (const Step& planned : scene->Script()) {
        if (!ok) break;
        if (!XdotoolStep(xdotool, client, Resolve(*scene, planned))) {
          std::fprintf(stderr, "xdotool failed\n");
          ok = false;
          break;
        }
        ok = Pump(ticks, 3);
      }
      ok = ok && Pump(ticks, 10);
      if (!ok) {
        std::fprintf(stderr, "the window stopped answering\n");
      } else if (Shoot(xwd, client, out.pixels)) {
        out.state = scene->State();
        NoteSteps(*scene, out, false);
        const std::vector<Step> finish = scene->Finish();
        for (const Step& step : finish) {
          if (!ok) break;
          ok = XdotoolStep(xdotool, client, step) && Pump(ticks, 3);
        }
        if (!finish.empty()) {
          ok = ok && Pump(ticks, 10) && Shoot(xwd, client, out.finished);
          out.finishedState = scene->State();
          if (!ok) std::fprintf(stderr, "the finishing steps failed\n");
        }
      } else {
        ok = false;
      }
    }
  }
  ticks.stopTimer(timer);
  return ok;
}

// Counts the pixels where the screen and the headless picture differ, naming the first few.
int Differences(const char* when, const std::vector<std::uint32_t>& shown, const std::vector<std::uint32_t>& headless) {
  int wrong = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    if (headless[i] != shown[i] && wrong++ < 5) {
      std::fprintf(stderr, "%s, pixel (%d, %d): %06X on screen, %06X headless\n", when, i % kWidth, i / kWidth,
                   shown[i], headless[i]);
    }
  }
  std::printf("%s: %d of %d pixels differ\n", when, wrong, kWidth * kHeight);
  return wrong;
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

// The tinted picture the control scenes show, taken for `client` (ReleaseTintedPictures gives it
// back); null, saying so, when there is none.
const IBmp* SceneTintedPicture(int* client) {
  const IBmp* tinted = GetTintedPicture(kTintedPictureId, client, 0xFFE0C040u, 0xFF4060E0u);
  if (tinted != nullptr && tinted->width() != 0) return tinted;
  std::fprintf(stderr, "no tinted picture\n");
  return nullptr;
}

// The scene made by `make` run headless and on the display, each into its outcome; false (saying
// that the headless window of `what` did not run, when it did not) when either run fails.
template <class SceneT, class Make>
bool RunBothSides(Make make, const std::string& what, const std::string& xdotool, const std::string& xwd,
                  Outcome& headless, Outcome& shown) {
  if (!RunHeadless<SceneT>(make, headless)) {
    std::fprintf(stderr, "the headless %s window did not run\n", what.c_str());
    return false;
  }
  return RunOnDisplay<SceneT>(make, xdotool, xwd, shown);
}

// The three controls: selected, moved by 8 and drawn as on the headless surface.
int RunControlsScene(VM::PXG::ResourceProvider& provider, const std::string& xdotool, const std::string& xwd) {
  int client = 0;
  const IBmp* tinted = SceneTintedPicture(&client);
  Outcome headless, shown;
  int status = 1;
  auto make = [&]() { return std::make_unique<Scene>(&provider, tinted); };
  if (tinted != nullptr && RunBothSides<Scene>(make, "controls", xdotool, xwd, headless, shown)) {
    const std::string want = "selected 28 20; selected 188 20; free 20 160; ";
    const int wrong = Differences("after the input", shown.pixels, headless.pixels);
    std::printf("headless: %s\nscreen:   %s\n", headless.state.c_str(), shown.state.c_str());
    // The picture at (6, 6) to (46, 30) and the label from (6, 64) of the first control.
    const bool drew = DrewInside(headless, TRect(34, 26, 74, 50)) && DrewInside(headless, TRect(34, 84, 100, 99));
    if (!drew) std::fprintf(stderr, "the tinted picture or the label is missing\n");
    status = wrong == 0 && drew && headless.state == want && shown.state == want ? 0 : 1;
  }
  ReleaseTintedPictures(&client);
  return status;
}

// The view window: the band over the first two controls with the button held, on screen as on
// the headless picture; after the release both stay selected and the band is gone.
int RunViewScene(VM::PXG::ResourceProvider& provider, const std::string& xdotool, const std::string& xwd) {
  int client = 0;
  const IBmp* tinted = SceneTintedPicture(&client);
  Outcome headless, shown;
  int status = 1;
  auto make = [&]() { return std::make_unique<ViewScene>(&provider, tinted); };
  if (tinted != nullptr && RunBothSides<ViewScene>(make, "view", xdotool, xwd, headless, shown)) {
    const std::string held = "selected 20 20; selected 180 20; free 20 160; band";
    const std::string released = "selected 20 20; selected 180 20; free 20 160; no band";
    const int wrongHeld = Differences("with the button held", shown.pixels, headless.pixels);
    const int wrongReleased = Differences("after the release", shown.finished, headless.finished);
    std::printf("headless: %s / %s\nscreen:   %s / %s\n", headless.state.c_str(), headless.finishedState.c_str(),
                shown.state.c_str(), shown.finishedState.c_str());
    // The band showed: the picture with the button held is not the one after the release.
    const bool band = headless.pixels != headless.finished;
    if (!band) std::fprintf(stderr, "no band was drawn\n");
    status = wrongHeld == 0 && wrongReleased == 0 && band && headless.state == held && shown.state == held &&
                     headless.finishedState == released && shown.finishedState == released
                 ? 0
                 : 1;
  }
  ReleaseTintedPictures(&client);
  return status;
}

// The demo's faders: Cutoff up by 30, Resonance up by 21, the same pictures on both sides.
int RunFaderScene(VM::PXG::ResourceProvider& provider, const std::string& xdotool, const std::string& xwd,
                  const std::string& ensembleFile) {
  Outcome headless, shown;
  auto make = [&]() { return std::make_unique<FaderScene>(&provider, ensembleFile); };
  if (!RunBothSides<FaderScene>(make, "fader (no Cutoff fader in " + ensembleFile + "?)", xdotool, xwd, headless, shown))
    return 1;
  const int before = Differences("before the input", shown.before, headless.before);
  const int after = Differences("after the input", shown.pixels, headless.pixels);
  std::printf("headless: %s (from %d, %d)\nscreen:   %s (from %d, %d)\n", headless.state.c_str(), headless.cutoffFrom,
              headless.resonanceFrom, shown.state.c_str(), shown.cutoffFrom, shown.resonanceFrom);
  bool stepped = headless.state == shown.state && headless.cutoffFrom == shown.cutoffFrom &&
                 headless.resonanceFrom == shown.resonanceFrom;
  for (const Outcome* o : {&headless, &shown})
    stepped = stepped && o->cutoffTo == o->cutoffFrom + 30 && o->resonanceTo == o->resonanceFrom + 21;
  if (!stepped) std::fprintf(stderr, "Cutoff did not rise by 30 steps or Resonance by 21\n");
  // The Resonance handle moved: the pictures before and after differ.
  const bool moved = headless.before != headless.pixels;
  if (!moved) std::fprintf(stderr, "the faders look the same after the input\n");
  return before == 0 && after == 0 && stepped && moved ? 0 : 1;
}

// The switches: menu, spin, list and buttons each send their step, the same pictures on both
// sides before and after.
int RunSwitchScene(VM::PXG::ResourceProvider& provider, const std::string& xdotool, const std::string& xwd) {
  QuorbelPXGSubForm::registerType();  // as the program does at start-up
  Outcome headless, shown;
  auto make = [&]() { return std::make_unique<SwitchScene>(&provider); };
  if (!RunBothSides<SwitchScene>(make, "switch", xdotool, xwd, headless, shown)) return 1;
  const int before = Differences("before the input", shown.before, headless.before);
  const int after = Differences("after the input", shown.pixels, headless.pixels);
  // From step 1: the menu's second entry is step 3, the spin 48 pixels up step 3, the list's third
  // row step 2; from step 4 the fourth button is step 1.
  const std::string want = "3 3 2 1 ";
  std::printf("headless: %s\nscreen:   %s\n", headless.state.c_str(), shown.state.c_str());
  if (headless.state != want || shown.state != want) std::fprintf(stderr, "the steps are not %s\n", want.c_str());
  // The controls show the new entries: the pictures before and after differ.
  const bool changed = headless.before != headless.pixels;
  if (!changed) std::fprintf(stderr, "the switches look the same after the input\n");
  return before == 0 && after == 0 && changed && headless.state == want && shown.state == want ? 0 : 1;
}

// A 2-second mono WAV file at 44100 Hz: a saw of 200 frames.
bool WriteTapeFile(const std::string& path) {
  constexpr uint32_t rate = 44100, frames = 2 * rate;
  std::string data;
  for (uint32_t i = 0; i < frames; ++i) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int32_t>(i % 200) * 200 - 20000));
    data += static_cast<char>(v & 0xFF);
    data += static_cast<char>(v >> 8);
  }
  auto u32 = [](uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)}; };
  auto u16 = [](uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  const std::string wav = "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                          u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(wav.data(), 1, wav.size(), f) == wav.size();
  return std::fclose(f) == 0 && written;
}

// The tapedeck: the bar's right end dragged 20 pixels left zooms in, a drag in the body selects;
// the same pictures on both sides after each gesture.
int RunTapedeckScene(VM::PXG::ResourceProvider& provider, const std::string& xdotool, const std::string& xwd) {
  char folder[] = "/tmp/tapedeckprobeXXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string wav = std::string(folder) + "/two seconds.wav";
  int status = 1;
  if (WriteTapeFile(wav)) {
    Outcome headless, shown;
    auto make = [&]() { return std::make_unique<TapedeckScene>(&provider, wav); };
    if (RunBothSides<TapedeckScene>(make, "tapedeck", xdotool, xwd, headless, shown)) {
      const int before = Differences("before the input", shown.before, headless.before);
      const int zoomed = Differences("after the bar's drag", shown.pixels, headless.pixels);
      const int selected = Differences("after the selection", shown.finished, headless.finished);
      std::printf("headless: %s / %s\nscreen:   %s / %s\n", headless.state.c_str(), headless.finishedState.c_str(),
                  shown.state.c_str(), shown.finishedState.c_str());
      // 20 of the bar's 300 pixels: the span is 14/15 of the 88200 frames; the selection covers
      // 100 of the body's 300 columns of that span.
      const bool zoom = headless.state == "span 82320, selection 0 + 0" && shown.state == headless.state;
      const bool selection = headless.finishedState.find("selection 0 + 0") == std::string::npos &&
                             shown.finishedState == headless.finishedState;
      const bool changed = headless.before != headless.pixels && headless.pixels != headless.finished;
      if (!zoom || !selection) std::fprintf(stderr, "the range or the selection did not follow the input\n");
      if (!changed) std::fprintf(stderr, "the view looks the same after the input\n");
      status = before == 0 && zoomed == 0 && selected == 0 && zoom && selection && changed ? 0 : 1;
    }
  }
  std::remove(wav.c_str());
  rmdir(folder);
  return status;
}

// The decorations: the pad clicked at its top-right pixel and the Choice fader dragged to its
// top, the same pictures on both sides at the start, after the click and after the drag.
int RunDecorScene(VM::PXG::ResourceProvider& provider, const std::string& xdotool, const std::string& xwd) {
  QuorbelPXGSubForm::registerType();  // as the program does at start-up
  Outcome headless, shown;
  auto make = [&]() { return std::make_unique<DecorScene>(&provider); };
  if (!RunBothSides<DecorScene>(make, "decor", xdotool, xwd, headless, shown)) return 1;
  const int before = Differences("at the start", shown.before, headless.before);
  const int clicked = Differences("after the click", shown.pixels, headless.pixels);
  const int dragged = Differences("after the drag", shown.finished, headless.finished);
  const std::string wantClicked = "pad 127 127, text 0", wantDragged = "pad 127 127, text 2";
  std::printf("headless: %s / %s\nscreen:   %s / %s\n", headless.state.c_str(), headless.finishedState.c_str(),
              shown.state.c_str(), shown.finishedState.c_str());
  const bool states = headless.state == wantClicked && shown.state == wantClicked &&
                      headless.finishedState == wantDragged && shown.finishedState == wantDragged;
  if (!states) std::fprintf(stderr, "the states are not %s / %s\n", wantClicked.c_str(), wantDragged.c_str());
  // The text changed with the drag: the pictures after the click and after the drag differ.
  const bool changed = headless.pixels != headless.finished;
  if (!changed) std::fprintf(stderr, "the text looks the same after the drag\n");
  return before == 0 && clicked == 0 && dragged == 0 && states && changed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool faders = argc == 5 && std::string(argv[3]) == "--faders";
  const bool switches = argc == 4 && std::string(argv[3]) == "--switches";
  const bool viewWindow = argc == 4 && std::string(argv[3]) == "--view";
  const bool tapedeck = argc == 4 && std::string(argv[3]) == "--tapedeck";
  const bool decor = argc == 4 && std::string(argv[3]) == "--decor";
  if (argc != 3 && !faders && !switches && !viewWindow && !tapedeck && !decor) {
    std::fprintf(stderr, "usage: panel_window_probe XDOTOOL XWD [--faders ENSEMBLE | --switches | --view | --tapedeck | --decor]\n");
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
    const bool program = faders || switches || tapedeck || decor;
    const bool started = !program || app::StartProgram();
    if (!started) std::fprintf(stderr, "the program's services did not start\n");
    if (started) {
      VM::PXG::ResourceProvider provider;
      if (!provider.open(1, 1)) std::fprintf(stderr, "the pictures and fonts of set 1 cannot be opened\n");
      InitPanelFonts(provider.fontManager());
      if (faders) {
        status = RunFaderScene(provider, argv[1], argv[2], argv[4]);
      } else if (switches) {
        status = RunSwitchScene(provider, argv[1], argv[2]);
      } else if (decor) {
        status = RunDecorScene(provider, argv[1], argv[2]);
      } else if (viewWindow) {
        status = RunViewScene(provider, argv[1], argv[2]);
      } else if (tapedeck) {
        status = RunTapedeckScene(provider, argv[1], argv[2]);
      } else {
        status = RunControlsScene(provider, argv[1], argv[2]);
      }
      ReleasePanelFonts(provider.fontManager());
      provider.close();
    }
    ExitSharedPictures();
    if (program && started) app::StopProgram();
    VM::PXG::Exit_PXG();
    VM::WKA::Exit_WKA();
  }
  platform::StopSdlWindows();
  return status;
}
