// The program's module and application in the framework's life cycle.
#include "app/shell/MainModule.h"

#include <cstdio>
#include <iostream>

#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/FolderSettings.h"
#include "app/dialogs/OscSettingsForm.h"
#include "app/browser/BrowserForm.h"
#include "app/controls/BrowserTreeControl.h"
#include "app/controls/MoverControl.h"
#include "app/controls/PicturePreviewControl.h"
#include "app/properties/SendReceivePages.h"
#include "app/shell/FormLibrary.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "app/shell/FileTypeTable.h"
#include "app/program/Program.h"
#include "app/program/ProgramAudio.h"
#include "app/program/ProgramRun.h"
#include "app/shell/QuorbelEventTarget.h"
#include "app/shell/WindowRun.h"
#include "app/shell/SharedResources.h"
#include "app/dialogs/WaveLoopControl.h"
#include "app/dialogs/AudioSetupDialog.h"
#include "xj/ImpBase.h"
#include "qb/Settings.h"
#include "structure/files/Backups.h"
#include "app/shell/Startup.h"
#include "pxg/Library.h"
#include "wka/Menu.h"
#include "base/TStr.h"
#include "panel/MatrixMappingControl.h"
#include "panel/PanelFonts.h"
#include "panel/ViewDrawing.h"
#include "panel/PanelSubForm.h"
#include "platform/WindowBackend.h"
#include "qb/ProgramCursors.h"
#include "wka/CommandLine.h"
#include "wka/Cursors.h"
#include "wka/DragDrop.h"
#include "wka/Init.h"
#include "wka/KeyCodes.h"
#include "wka/Menu.h"
#include "wka/WindowEvents.h"
#include "structure/MidiDispatch.h"
#include "structure/TEnsemble.h"

namespace app {
namespace {

// String-table id of the product name.
constexpr unsigned kProductNameId = 20000;

MainModule gMainModule;

// The root controller's commands the keys run, and the keys' framework codes.
constexpr std::int32_t kCommandRestartTransport = 1154, kCommandStopTransport = 1155, kCommandToggleAudio = 1200;
constexpr int kKeyF5 = VM::WKA::KeyCode::kF1 + 4, kKeyF6 = VM::WKA::KeyCode::kF1 + 5;

// The display went away under the window run: a message, then what can be kept without the
// display (the window's placement last, as reading it may need the display).
void OnDisplayLost() {
  std::fputs("quorbel: the display has gone away; the program ends\n", stderr);
  if (VM::QB::gSettings == nullptr) return;
  WriteBackupSettings();
  if (VM::WKA::Application* application = VM::WKA::Application::getInstance())
    if (auto* window = dynamic_cast<QuorbelMainWindow*>(application->getMainWindow()))
      if (window->root() != nullptr) KeepWindowPlacements(*window->root(), window);
  // The program ends without its shutdown: what a quit under way held is written now.
  VM::QB::gSettings->flush();
}

}  // namespace

bool QuorbelApp::init() {
  VM::PXG::App::init();
  LoadSettings(resourceProvider());
  if (ChooseProgramRun(args_, !platform::windowBackend().headless()) == ProgramRun::kHeadless) {
    status_ = RunProgram(args_, std::cout, std::cerr);
    requestQuit();
    return true;
  }
  stopSignals_ = std::make_unique<ScopedStopSignals>();
  fileSizeSignal_ = std::make_unique<ScopedFileSizeSignal>();
  platform::setDisplayLostHandler(OnDisplayLost);
  // A stop signal quits as File > Exit does. While a box is open (the start-up's questions among
  // them) the quit message ends its loop first, answered as Escape answers it, and then the run.
  stopWatch_ = std::make_unique<LoopWatch>([this] {
    if (!ScopedStopSignals::Requested() || isQuitRequested() || stopHandled_) return;
    // An open menu runs a loop of its own, which the quit would not end: it closes first, as
    // Escape closes it, and the next period quits from the loop the menu was opened in.
    if (VM::WKA::CancelMenuTracking()) return;
    stopHandled_ = true;
    if (!mainWindow_ || ModalDialogOwner() != mainWindow_.get()) {
      // A dialog or a box runs a loop of its own, which the quit command would not end: the
      // windows' places are kept now, as File > Exit keeps them, and the quit message ends every
      // loop.
      bool mayQuit = true;
      onEvent(VM::WKA::kEventMayQuit, &mayQuit);
      platform::eventSource().postQuit(0);
      return;
    }
    std::int32_t command = VM::WKA::kCommandQuit;
    sendEvent(VM::WKA::kEventCommand, &command);
  });
  // The About box and the work-folders dialog, shown over the main window.
  {
    TQuorbelSettingsDialogs dialogs;
    dialogs.about = &ShowAboutBox;
    dialogs.folders = &ShowFolderSettingsDialog;
    dialogs.oscSettings = &ShowOscSettingsWindow;
    SetSettingsDialogRoutines(dialogs);
  }
  mainWindow_ = StartWindowRun(args_, resourceProvider(), std::cerr);
  if (!mainWindow_) {
    stopWatch_.reset();
    stopSignals_.reset();
    status_ = 1;
    return false;
  }
  status_ = 0;
  return true;
}

bool QuorbelApp::onEvent(int id, void* data) {
  auto* window = dynamic_cast<QuorbelMainWindow*>(getMainWindow());
  TQuorbel* root = window != nullptr ? window->root() : nullptr;
  // The root controller's commands, item states and texts, files, and the quit request (before
  // the program quits, while the windows still exist, their placements are kept).
  if (root != nullptr && HandleRootEvent(*root, window, id, data)) return true;
  if (VM::PXG::App::onEvent(id, data)) return true;
  if (root == nullptr || data == nullptr || root->GetEnsemble() == nullptr) return false;
  return OnKey(*root, id, data);
}

bool QuorbelApp::OnKey(TQuorbel& root, int id, void* data) {
  constexpr std::uint32_t kModifiers = VM::WKA::kShiftBit | VM::WKA::kCtrlBit | VM::WKA::kAltBit;
  TEnsemble& ensemble = *root.GetEnsemble();
  auto command = [&root](std::int32_t commandId) {
    std::int32_t result = 0;
    root.HandleCommand(commandId, 0, &result);
    return true;
  };
  // A release ends the note its key's press started, also when a field took the keyboard since.
  if (id == VM::WKA::kEventKeyUp) {
    const auto* key = static_cast<const VM::WKA::KeyUpEvent*>(data);
    const std::uint32_t modifiers = static_cast<std::uint32_t>(key->code) & kModifiers;
    return ensemble.QwertyKey(key->physical & 0xFFFF, (modifiers & VM::WKA::kShiftBit) != 0 ? kKeyShift : 0, false);
  }
  // While a field holds the keyboard its keys are its own: no notes, no key commands.
  if (id != VM::WKA::kEventKeyDown || keyboardGrabbed) return false;
  const auto* key = static_cast<const VM::WKA::KeyDownEvent*>(data);
  // Held keys repeat: only the first press counts.
  if (key->first == 0) return false;
  const std::uint32_t modifiers = static_cast<std::uint32_t>(key->code) & kModifiers;
  const int code = key->code & 0xFFFF;
  const bool plain = modifiers == 0, shiftAlone = modifiers == VM::WKA::kShiftBit;
  if ((plain || shiftAlone) && ensemble.QwertyKey(key->physical & 0xFFFF, shiftAlone ? kKeyShift : 0, true))
    return true;
  // Keypad 0 toggles audio whatever modifiers are held, Num Lock too (off, the key's code is
  // Insert: its physical key decides); Space restarts the transport, Ctrl+Space stops it (and
  // rewinds a stopped one).
  if (code == VM::WKA::KeyCode::kNum0 || (key->physical & 0xFFFF) == VM::WKA::KeyCode::kNum0)
    return command(kCommandToggleAudio);
  if (code == VM::WKA::KeyCode::kSpace && plain) return command(kCommandRestartTransport);
  if (code == VM::WKA::KeyCode::kSpace && modifiers == VM::WKA::kCtrlBit) return command(kCommandStopTransport);
  if (shiftAlone && code == kKeyF5) return root.ShowBrowser(false), true;
  if (shiftAlone && code == kKeyF6) return root.ShowSnapshotWindow(false), true;
  return false;
}

void RegisterProgramControlTypes() {
  // The program's own control and form types, in this order: control "WaveLoopControl",
  // control "MatrixMappingControl", form type "QuorbelPXGSubForm", controls "Mover",
  // "BrowserTree" and "PicturePreview", form types "SubReceiveInt", "SubReceiveExt",
  // "SubMidiReceive" and "SubAutomation". Each type's line comes with the type.
  // -- the waveform display
  WaveLoopControl::registerClass();
  // --
  QuorbelPXGSubForm::registerType();
  // The sample-map editor's matrix.
  MatrixMappingControl::registerType();
  // -- the browser's splitter handle, its tree and the picture preview
  MoverControl::registerClass();
  BrowserTreeControl::registerClass();
  PicturePreviewControl::registerClass();
  // -- the send and receive sub-pages of the properties window
  RegisterSendReceiveFormTypes();
  // -- the audio setup dialog's lists
  VM::XJ::RegisterAudioSetupControlTypes();
  // --
}

void QuorbelApp::exit(bool initResult) {
  stopWatch_.reset();
  stopSignals_.reset();
  platform::setDisplayLostHandler(nullptr);
  SetSettingsDialogRoutines({});
  SetRecentMenuRoutine(nullptr);
  if (mainWindow_) {
    mainWindow_.reset();
    StopRootAudio();
  }
  EndWindowRun();
  SaveSettings(resourceProvider());
  // The panel fonts go back before the resource set closes.
  ReleasePanelFonts(resourceProvider().fontManager());
  VM::PXG::App::exit(initResult);
}

void QuorbelApp::LoadSettings(VM::PXG::ResourceProvider& resources) {
  SetUpSharedResources();
  // The shared panel fonts, from the form resources just opened.
  InitPanelFonts(resources.fontManager());
  // Form controls invalidated without flags redraw whole, as the panel views read it.
  SharedControlDefaultsInit();
}

void QuorbelApp::SaveSettings(VM::PXG::ResourceProvider&) {
  if (!AreSharedResourcesSetUp()) return;
  if (VM::QB::gSettings != nullptr) WriteBackupSettings();
  ReleaseSharedResources();
}

bool MainModule::init() {
  status_ = 1;
  // SDL2 when a display is there and nothing forces the headless backend.
  platform::SelectWindowBackend();
  // The general library, the settings store and the device bridge library first: everything
  // below may read a setting.
  if (!StartProgramWithoutDevices()) return false;
  if (!VM::WKA::Init_WKA(VM::WKA::kLibraryVersion, VM::WKA::kLibraryBuild)) return false;
  if (!StartFormLibrary()) return false;
  RegisterProgramControlTypes();
  // The bridge's setup dialog, for the main menu's audio settings.
  VM::XJ::SetAudioSetupHook(&VM::XJ::ShowAudioSetupDialog);
  RegisterFileTypes();
  // The browsers' shared records: favourites, disk roots, page owners.
  InitBrowserModule();
  LoadProgramCursors();
  RegisterDataTypeIds();
  VM::WKA::SetDragDropCursors(static_cast<const platform::NativeCursor*>(gDragAcceptCursor),
                              static_cast<const platform::NativeCursor*>(gDragRefuseCursor));
  const std::vector<std::string>& all = VM::WKA::ProcessArguments();
  std::vector<std::string> args(all.size() > 1 ? all.begin() + 1 : all.end(), all.end());
  auto* application = new QuorbelApp(std::move(args), status_);
  LoadResourceString(title_, kProductNameId);
  application->setTitle(title_.c_str());
  return installApplication(application);
}

void MainModule::exit(bool) {
  destroyApplication();
  VM::XJ::SetAudioSetupHook(nullptr);
  UnregisterDataTypeIds();
  ExitBrowserModule();
  UnregisterFileTypes();
  ReleaseProgramCursors();
  VM::PXG::Exit_PXG();
  VM::WKA::Exit_WKA();
  StopProgram();
  platform::ReleaseWindowBackend();
}

MainModule& TheMainModule() { return gMainModule; }

int RunMain(int argc, const char* const* argv) {
  VM::WKA::SetProcessArguments(argc, argv);
  VM::WKA::SetInstance(platform::instanceModule());
  VM::WKA::RunApplication();
  return gMainModule.status();
}

}  // namespace app
