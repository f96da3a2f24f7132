// The window run's main window without a display: made through the window run's start-up with
// the file device, its client area, its menu bar, and File > Exit ending the loop with the
// placement stored.
#include "app/shell/MainModuleTestSupport.h"
#include "app/shell/QuorbelMainWindow.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/shell/MainModule.h"
#include "app/shell/QuorbelEventTarget.h"
#include "app/shell/SplashScreen.h"
#include "app/shell/WindowRun.h"
#include "platform/WindowBackend.h"
#include "control/MainWindowPlacement.h"
#include "control/TQuorbel.h"
#include "engine/TModulMem.h"
#include "app/program/ProgramAudio.h"
#include "pxg/App.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "wka/Menu.h"
#include "wka/DragDrop.h"
#include "qb/TempFolderTestSupport.h"
#include <fstream>
#include "wka/Window.h"
#include "engine/TAudioEngine.h"
#include "platform/EventSource.h"
#include "app/shell/OneWindowFormManager.h"
#include "app/shell/ToolboxForm.h"
#include "control/SnapshotWindow.h"
#include "pxg/Switch.h"
#include "pxg/ValueEdit.h"
#include "app/shell/Startup.h"
#include "platform/ReplacementCountTestSupport.h"
#include "platform/SettingsFile.h"
#include "qb/Settings.h"

namespace {

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's module with an application installed (its own run is the usage text).
    application = app::test::StartMainModule();
    ASSERT_NE(application, nullptr);
    application->quitRequested = false;
  }
  void TearDown() override {
    if (exited) return;
    window.reset();
    app::StopRootAudio();
    app::TheMainModule().exit(true);
    exited = true;
  }

  // A key message of the display for the main window, dispatched as the message loop does.
  void key(int virtualKey, std::uint32_t modifiers = 0, bool keypad = false, bool repeat = false, int scanCode = 0) {
    platform::SystemMessage m;
    m.kind = platform::SystemMessage::kWindow;
    m.id = window->getWindowHandle();
    m.code = VM::WKA::kMsgKeyDown;
    m.input.virtualKey = virtualKey;
    m.input.modifiers = modifiers;
    m.input.keypad = keypad;
    m.input.repeat = repeat;
    m.input.scanCode = scanCode;
    deliver(m);
    m.code = VM::WKA::kMsgKeyUp;
    deliver(m);
  }
  // Posts the message and dispatches what the loop takes up to and with it (the messages posted
  // before it, such as a paint, go first).
  static void deliver(const platform::SystemMessage& m) {
    platform::eventSource().post(m);
    platform::SystemMessage taken;
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(platform::eventSource().getMessage(taken));
      VM::WKA::DispatchSystemMessage(taken);
      if (taken.kind == m.kind && taken.code == m.code && taken.id == m.id) return;
    }
    FAIL() << "the message was not taken";
  }

  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  bool exited = false;
};

TEST_F(WindowRun, TheMainWindowHasItsClientSizeAndMenuAndExitStoresThePlacement) {
  WriteSettingPoint(TStr("MainWindowPos"), TPoint{30, 40});
  WriteSettingInt(TStr("MainWindowShowMode"), kShowNormal);
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  EXPECT_EQ(application->getMainWindow(), window.get());
  VM::WKA::Size client;
  window->getSize(client, true);
  // The view area keeps its size; the toolbox (32 high) sits above it.
  EXPECT_EQ(client.width, kMainClientWidth);
  EXPECT_EQ(client.height, kMainClientHeight + 32);
  VM::WKA::Point outer;
  window->getPosition(outer, false);
  EXPECT_EQ(outer.mX, 30);
  EXPECT_EQ(outer.mY, 40);
  // The application's menu bar is the window's, and the root controller knows it.
  const VM::WKA::HMenu bar = application->getMenuBar();
  ASSERT_NE(bar.getHandle(), 0u);
  EXPECT_EQ(app::GetProgramRoot().GetMainMenu(), bar.getHandle());
  std::string exitText;
  bar.getItemTextDeep(VM::WKA::kCommandQuit, exitText);
  EXPECT_EQ(exitText, "E&xit");

  // File > Exit: the placement is kept, the window goes and the loop ends.
  WriteSettingPoint(TStr("MainWindowPos"), TPoint{-7, -7});
  std::int32_t command = VM::WKA::kCommandQuit;
  EXPECT_TRUE(application->sendEvent(VM::WKA::kEventCommand, &command));
  ASSERT_TRUE(application->isQuitRequested());
  EXPECT_EQ(application->getMainWindow(), nullptr);
  VM::WKA::messageLoop(application);
  const TPoint kept = ReadSettingPoint(TStr("MainWindowPos"), TPoint{-1, -1});
  EXPECT_EQ(kept.mX, 30);
  EXPECT_EQ(kept.mY, 40);
  EXPECT_EQ(ReadSettingNumber(TStr("MainWindowShowMode"), -1), kShowNormal);
}

// A place stored on a larger screen comes back with the whole window on this one, not only its
// top-left corner.
TEST_F(WindowRun, AStoredPlaceBeyondTheScreenKeepsTheWholeWindowOnIt) {
  auto* backend = dynamic_cast<platform::HeadlessWindowBackend*>(&platform::windowBackend());
  ASSERT_NE(backend, nullptr);
  const TRect area = backend->workArea();
  backend->setWorkArea(TRect(0, 0, 1024, 768));
  WriteSettingPoint(TStr("MainWindowPos"), TPoint{1000, 700});
  WriteSettingInt(TStr("MainWindowShowMode"), kShowNormal);
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  backend->setWorkArea(area);
  ASSERT_NE(window, nullptr) << err.str();
  VM::WKA::Point outer;
  window->getPosition(outer, false);
  VM::WKA::Size size;
  window->getSize(size, false);
  EXPECT_EQ(outer.mX + size.width, 1024);
  // The window as placed ended at the screen's bottom; the toolbox (32 high) came below later.
  EXPECT_EQ(outer.mY + size.height - 32, 768);
}

// The Player, the Recorder and the snapshot window shown at the last exit show again at the start,
// the boxes at their stored places; what was not shown stays closed.
TEST_F(WindowRun, ToolWindowsShownAtTheLastExitReopen) {
  WriteSettingInt(TStr("PlayerBox WndProp Visible"), 1);
  WriteSettingInt(TStr("PlayerBox WndProp PosX"), 120);
  WriteSettingInt(TStr("PlayerBox WndProp PosY"), 130);
  WriteSettingInt(TStr("RecorderBox WndProp Visible"), 0);
  WriteSettingInt(TStr("SnapShot WndProp Visible"), 1);
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  TQuorbel& root = app::GetProgramRoot();
  EXPECT_TRUE(root.IsPlayerBoxShown());
  EXPECT_FALSE(root.IsRecorderBoxShown());
  ASSERT_NE(root.GetSnapshotWindow(), nullptr);
  EXPECT_TRUE(root.GetSnapshotWindow()->IsShown());
  root.StoreToolWindowLayout(-1);
  EXPECT_EQ(root.GetEnsemble()->CurrentPlayerBox().GetPos(), (TPoint{120, 130}));
}

TEST_F(WindowRun, TheStartUpPictureIsCentredOnTheWorkAreaAndGoesAfterTheStartUp) {
  auto* backend = dynamic_cast<platform::HeadlessWindowBackend*>(&platform::windowBackend());
  ASSERT_NE(backend, nullptr);
  const TRect area = backend->workArea();
  backend->setWorkArea(TRect(0, 0, 1024, 768));
  {
    app::SplashScreen splash(&application->resourceProvider(), nullptr);
    ASSERT_TRUE(splash.show());
    VM::WKA::Point at;
    splash.getPosition(at, false);
    EXPECT_EQ(at.mX, 278);
    EXPECT_EQ(at.mY, 221);
    VM::WKA::Size client;
    splash.getSize(client, true);
    EXPECT_EQ(client.width, 468);
    EXPECT_EQ(client.height, 326);
    EXPECT_NE(splash.getWindowHandle(), 0u);
  }
  backend->setWorkArea(area);
  // Without its form (a resource set that is not open) the picture shows nothing.
  {
    VM::PXG::ResourceProvider closed;
    app::SplashScreen splash(&closed, nullptr);
    EXPECT_FALSE(splash.show());
    EXPECT_EQ(splash.getWindowHandle(), 0u);
  }
  // The window run's start-up leaves only the main window.
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  EXPECT_EQ(err.str().find("start-up picture"), std::string::npos) << err.str();
  EXPECT_TRUE(VM::WKA::ChildWindowImpls(window.get()).empty());
}

TEST_F(WindowRun, AFailedStartUpLeavesNoWindowAndSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--device", "NoSuchDevice"}, "NoSuchDevice"},
      {{"--rate"}, "--rate needs a value"}, {{"--latency", "0"}, "--latency needs a whole number"},
      {{"--device", "File", "--midi"}, "--midi needs a file name"},
      {{"--device", "File", "--midi", "/nonexistent/one note.mid"},
       "quorbel: /nonexistent/one note.mid: the file does not exist\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::ostringstream err;
    EXPECT_EQ(app::StartWindowRun(c.args, application->resourceProvider(), err), nullptr);
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    EXPECT_EQ(application->getMainWindow(), nullptr);
  }
}

// The keys no window takes reach the application: Space, Ctrl+Space, keypad 0 and Shift+F5 from
// the display's key messages to the root controller's transport and audio.
TEST_F(WindowRun, KeysRunTheTransportAndAudioOnTheirFirstPress) {
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  TQuorbel& root = app::GetProgramRoot();
  TAudioEngine& engine = *GetAudioEngine(root.GetEnsemble());
  // Transport calls act at once while audio is suspended.
  root.SuspendAudio();
  constexpr int kSpace = 0x20, kNumpad0 = 0x60, kF5 = 0x74;
  using platform::kModifierControl;
  using platform::kModifierShift;

  key(kSpace);
  EXPECT_TRUE(engine.IsRunning());
  // Ctrl+Space stops a running transport where it is.
  engine.SetSongPosition(96.0);
  key(kSpace, kModifierControl);
  EXPECT_FALSE(engine.IsRunning());
  EXPECT_DOUBLE_EQ(engine.GetSongPosition(), 96.0);
  // A held Space repeats: the repeats do not start it again.
  key(kSpace, 0, false, true);
  EXPECT_FALSE(engine.IsRunning());
  // Ctrl+Space on a stopped transport rewinds it.
  key(kSpace, kModifierControl);
  EXPECT_FALSE(engine.IsRunning());
  EXPECT_DOUBLE_EQ(engine.GetSongPosition(), 0.0);
  // Space on a running transport starts it again from the song start.
  key(kSpace);
  engine.SetSongPosition(48.0);
  key(kSpace);
  EXPECT_TRUE(engine.IsRunning());
  EXPECT_DOUBLE_EQ(engine.GetSongPosition(), 0.0);

  // Keypad 0 toggles audio whatever modifiers are held; a repeat does nothing.
  key(kNumpad0, kModifierControl, true);
  EXPECT_TRUE(root.IsAudioRunning());
  key(kNumpad0, 0, true, true);
  EXPECT_TRUE(root.IsAudioRunning());
  key(kNumpad0, 0, true);
  EXPECT_FALSE(root.IsAudioRunning());
  // With Num Lock off the key comes as the keypad's Insert: its physical key still toggles.
  constexpr int kInsert = 0x2D, kKeypad0ScanCode = 0x52 + 128;
  key(kInsert, kModifierControl, true, false, kKeypad0ScanCode);
  EXPECT_TRUE(root.IsAudioRunning());
  key(kInsert, 0, true, false, kKeypad0ScanCode);
  EXPECT_FALSE(root.IsAudioRunning());

  // Shift+F5 without a browser changes nothing.
  key(kF5, kModifierShift);
  EXPECT_FALSE(root.IsAudioRunning());
  EXPECT_TRUE(engine.IsRunning());
}

// The menu's commands reach the root controller, and the items show its states when a menu opens.
TEST_F(WindowRun, MenuCommandsRunInTheRootControllerAndTheItemsShowItsState) {
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  TEnsemble& ensemble = *app::GetProgramRoot().GetEnsemble();
  ASSERT_EQ(ensemble.GetMidiLearn(), 0);
  constexpr std::int32_t kMidiLearn = 1228;
  VM::WKA::CommandEvent command{kMidiLearn};
  EXPECT_TRUE(application->sendEvent(VM::WKA::kEventCommand, &command));
  EXPECT_NE(ensemble.GetMidiLearn(), 0);
  const VM::WKA::HMenu bar = application->getMenuBar();
  VM::WKA::HMenu menu;
  int position = -1;
  ASSERT_TRUE(bar.findItemDeep(kMidiLearn, menu, position));
  auto send = [this](int id, void* data) { return application->sendEvent(id, data); };
  VM::WKA::UpdateMenuItems(menu, send, false);
  EXPECT_TRUE(menu.isItemChecked(position));
  EXPECT_TRUE(application->sendEvent(VM::WKA::kEventCommand, &command));
  VM::WKA::UpdateMenuItems(menu, send, false);
  EXPECT_FALSE(menu.isItemChecked(position));

  // The audio and hints items say what choosing them does.
  TQuorbel& root = app::GetProgramRoot();
  auto textOf = [&](std::int32_t id) {
    VM::WKA::HMenu holder;
    int at = -1;
    EXPECT_TRUE(bar.findItemDeep(id, holder, at));
    VM::WKA::UpdateMenuItems(holder, send, false);
    std::string text;
    bar.getItemTextDeep(id, text);
    return text.substr(0, text.find('\t'));
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(textOf(1200), root.IsAudioRunning() ? "Stop &Audio" : "Run &Audio");
    EXPECT_EQ(textOf(1253), root.GetShowHints() ? "Hide &Hints" : "Show &Hints");
    for (std::int32_t id : {1200, 1253}) {
      VM::WKA::CommandEvent toggle{id};
      EXPECT_TRUE(application->sendEvent(VM::WKA::kEventCommand, &toggle));
    }
  }
  WriteSettingInt(TStr("ShowHints"), 0);
}

// Files dropped from the desktop: a text file alone does nothing; a list that holds an ensemble
// opens it.
TEST_F(WindowRun, ADroppedListWithAnEnsembleOpensIt) {
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  TQuorbel& root = app::GetProgramRoot();
  const VM::QB::testing::TempFolder folder;
  const std::string text = folder / "notes.txt";
  std::ofstream(text) << "notes";
  const std::string demo = std::string(QUORBEL_SOURCE_DIR) + "/resources/demo.ens";
  const std::string before = root.GetEnsembleFile().path();
  VM::WKA::dropFiles(window.get(), {text}, VM::WKA::Point(100, 100));
  EXPECT_EQ(root.GetEnsembleFile().path(), before);
  VM::WKA::dropFiles(window.get(), {text, demo}, VM::WKA::Point(100, 100));
  EXPECT_EQ(root.GetEnsembleFile().path(), demo);
  EXPECT_NE(root.GetEnsemble()->GetRootModule(), nullptr);
}


// The bar's items take the root controller's states, whatever the panel in the window answers
// for the same ids: Settings > MIDI Learn is enabled with no control selected, and protection
// and the kernel choice show their texts.
TEST_F(WindowRun, TheMenuBarsItemsTakeTheRootControllersStates) {
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  TQuorbel& root = app::GetProgramRoot();
  ASSERT_NE(root.GetEnsemble(), nullptr);
  root.GetEnsemble()->GetRootModule()->DeselectAll();
  const VM::WKA::HMenu bar = application->getMenuBar();
  auto update = [&](std::int32_t id) {
    VM::WKA::HMenu holder;
    int at = -1;
    EXPECT_TRUE(bar.findItemDeep(id, holder, at)) << id;
    VM::WKA::UpdateMenuItems(holder, [this](int event, void* data) { return window->sendEvent(event, data); }, false);
    std::string text;
    bar.getItemTextDeep(id, text);
    return std::pair{holder.isItemEnabled(at), text};
  };
  EXPECT_TRUE(update(1228).first);
  EXPECT_EQ(update(1234).second, root.GetEnsemble()->IsProtected() ? "Set Unprotected" : "Set Protected");
  EXPECT_EQ(update(1329).second, AreVectorKernelsEnabled() ? "Optimization Off" : "Optimization On");
}

// The Edit menu names what undo and redo take back and keeps their shortcuts; an opened file that
// is no ensemble is not taken; an ensemble opened during the run heads the File menu at once.
TEST_F(WindowRun, UndoItemsNameTheirStepAndTheRecentListFollowsTheRun) {
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  TQuorbel& root = app::GetProgramRoot();
  const VM::WKA::HMenu bar = application->getMenuBar();
  auto send = [this](int id, void* data) { return application->sendEvent(id, data); };
  auto textOf = [&](std::int32_t id) {
    VM::WKA::HMenu holder;
    int at = -1;
    EXPECT_TRUE(bar.findItemDeep(id, holder, at)) << id;
    VM::WKA::UpdateMenuItems(holder, send, false);
    std::string text;
    bar.getItemTextDeep(id, text);
    return text;
  };
  std::string edit;
  bar.getItemText(1, edit);
  EXPECT_EQ(edit, "&Edit");
  EXPECT_EQ(textOf(1050), "&Undo\tCtrl+Z");
  VM::WKA::CommandEvent insert{TQuorbel::kInsertModuleFirst + 100};
  EXPECT_TRUE(application->sendEvent(VM::WKA::kEventCommand, &insert));
  EXPECT_EQ(textOf(1050), "&Undo Insert Module\tCtrl+Z");
  EXPECT_EQ(textOf(1051), "&Redo\tCtrl+Y");
  EXPECT_EQ(textOf(1303).substr(0, 12), root.IsToolboxShown() ? "Hide Toolbox" : "Show Toolbox");

  const VM::QB::testing::TempFolder folder;
  const std::string text = folder / "notes.txt";
  std::ofstream(text) << "notes";
  VM::QB::FileName notes(text);
  EXPECT_FALSE(application->sendEvent(app::kEventOpenFile, &notes));
  const std::string demo = std::string(QUORBEL_SOURCE_DIR) + "/resources/demo.ens";
  VM::QB::FileName file(demo);
  EXPECT_TRUE(application->sendEvent(app::kEventOpenFile, &file));
  EXPECT_EQ(root.GetEnsembleFile().path(), demo);
  std::string first;
  bar.getItemTextDeep(1021, first);
  EXPECT_EQ(first, "1 " + demo);
  VM::WKA::HMenu fileMenu = bar.getSubMenu(0);
  std::string exitText;
  fileMenu.getItemText(fileMenu.getItemCount() - 1, exitText);
  EXPECT_EQ(exitText, "E&xit");
}

// The default ensemble is the one the program carries: after an opened file it comes back with
// its modules, and the file name no longer names the opened file.
TEST_F(WindowRun, TheDefaultEnsembleReplacesAnOpenedFile) {
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  TQuorbel& root = app::GetProgramRoot();
  const int32_t carried = root.GetEnsemble()->GetRootModule()->mNumChildren;
  ASSERT_GT(carried, 0);
  const VM::QB::testing::TempFolder folder;
  TEnsemble empty(nullptr);
  const std::string file = folder / "empty.ens";
  ASSERT_TRUE(SaveToFile(empty.GetRootModule(), VM::QB::FileName(file)));
  root.OpenEnsemble(VM::QB::FileName(file));
  ASSERT_EQ(root.GetEnsemble()->GetRootModule()->mNumChildren, empty.GetRootModule()->mNumChildren);
  root.OpenDefaultEnsemble();
  EXPECT_EQ(root.GetEnsemble()->GetRootModule()->mNumChildren, carried);
  EXPECT_NE(root.GetEnsembleFile().path(), file);
}

// A new ensemble replaces the playing one: "Untitled Ensemble" at 44100 Hz and a 400 Hz control
// rate without the old master tuning, one Audio In and one Audio Out that the engine plays
// through, nothing to undo, unmodified.
TEST_F(WindowRun, ANewEnsembleHasOnlyTheAudioTerminalsAndNothingToUndo) {
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  TQuorbel& root = app::GetProgramRoot();
  TEnsemble* ensemble = root.GetEnsemble();
  ASSERT_GT(ensemble->GetRootModule()->mNumChildren, 2);
  TAudioEngine* engine = GetAudioEngine(ensemble);
  ASSERT_NE(engine, nullptr);
  engine->SetControlRate(1600);
  ensemble->GetRootModule()->mpInstr->SetMasterTune(12.0f);
  ASSERT_NE(engine->GetMasterFactor(), 1.0f);
  root.NewEnsemble();
  TSModul* top = ensemble->GetRootModule();
  ASSERT_EQ(top->mNumChildren, 2);
  EXPECT_EQ(top->mppChild[0]->mType, kTypeAudioIn);
  EXPECT_EQ(top->mppChild[1]->mType, kTypeAudioOut);
  EXPECT_EQ(ensemble->GetSampleRate(), 44100);
  EXPECT_EQ(engine->GetControlRate(), 400);
  EXPECT_EQ(engine->GetMasterTune(), 0.0f);
  EXPECT_EQ(engine->GetMasterFactor(), 1.0f);
  EXPECT_EQ(root.GetEnsembleFile().name(), "Untitled Ensemble");
  EXPECT_FALSE(ensemble->CanUndo());
  EXPECT_FALSE(ensemble->IsModified());
  EXPECT_TRUE(root.IsAudioRunning());
}

// The window run shows the toolbox above the view area; keypad 0 and its audio switch stop and
// start the device, the third rate item plays at a quarter of the device rate, and File > Exit
// leaves the toolbox and hints choices stored.
TEST_F(WindowRun, TheToolboxShowsAndSwitchesTheRunningProgram) {
  WriteSettingInt(TStr("ShowHints"), 0);
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  TQuorbel& root = app::GetProgramRoot();
  auto* toolbox = dynamic_cast<app::ToolboxForm*>(root.GetToolbox());
  ASSERT_NE(toolbox, nullptr);
  EXPECT_TRUE(toolbox->isShown());
  auto* manager = dynamic_cast<app::OneWindowFormManager*>(window->formManager());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->topBar(), toolbox);
  auto* audio = dynamic_cast<VM::PXG::SwitchControl*>(toolbox->getControl(20));
  auto* load = dynamic_cast<VM::PXG::ValueEditControl*>(toolbox->getControl(37));
  ASSERT_TRUE(audio != nullptr && load != nullptr);
  ASSERT_TRUE(root.IsAudioRunning());
  toolbox->refreshDisplays();
  EXPECT_EQ(audio->value(), 1u);
  EXPECT_NE(load->text(), "Off");

  key(0x60, 0, true);
  EXPECT_FALSE(root.IsAudioRunning());
  toolbox->refreshDisplays();
  EXPECT_EQ(audio->value(), 0u);
  EXPECT_EQ(load->text(), "Off");
  VM::PXG::SwitchReport press{0, nullptr, 0};
  EXPECT_TRUE(toolbox->onControlEvent(20, 100001, &press));
  EXPECT_TRUE(root.IsAudioRunning());

  const int32_t device = root.GetRateSettings().at(5);
  VM::PXG::SwitchReport third{0, nullptr, 2};
  EXPECT_TRUE(toolbox->onControlEvent(72, 100001, &third));
  EXPECT_EQ(root.GetEnsemble()->GetSampleRate(), device / 2);
  EXPECT_TRUE(toolbox->onControlEvent(15, 100001, &press));

  std::int32_t command = VM::WKA::kCommandQuit;
  EXPECT_TRUE(application->sendEvent(VM::WKA::kEventCommand, &command));
  VM::WKA::messageLoop(application);
  EXPECT_EQ(root.GetToolbox(), nullptr);
  EXPECT_EQ(ReadSettingInt(TStr("ShowToolbar"), -1), 1);
  EXPECT_EQ(ReadSettingInt(TStr("ShowHints"), -1), 1);
}

// File > Exit and the program's shutdown store the window placements, the recent list and the
// ensemble's own choices into the settings file with one replacement of it.
TEST_F(WindowRun, TheExitReplacesTheSettingsFileOnceWithEverythingItStores) {
  WriteSettingPoint(TStr("MainWindowPos"), TPoint{30, 40});
  WriteSettingInt(TStr("MainWindowShowMode"), kShowNormal);
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  WriteSettingPoint(TStr("MainWindowPos"), TPoint{-7, -7});
  WriteSettingInt(TStr("OscWasRunning"), 7);
  auto* store = dynamic_cast<VM::QB::RegistrySettings*>(VM::QB::gSettings);
  ASSERT_TRUE(store != nullptr && store->userFile() != nullptr);
  platform::testing::ReplacementCount replaced(store->userFile()->path());
  ASSERT_TRUE(replaced.watching());

  std::int32_t command = VM::WKA::kCommandQuit;
  EXPECT_TRUE(application->sendEvent(VM::WKA::kEventCommand, &command));
  VM::WKA::messageLoop(application);
  window.reset();
  app::StopRootAudio();
  app::TheMainModule().exit(true);
  exited = true;
  EXPECT_EQ(replaced.count(), 1);

  VM::QB::CreateSettings(app::kApplicationName, "");
  const TPoint kept = ReadSettingPoint(TStr("MainWindowPos"), TPoint{-1, -1});
  EXPECT_EQ(kept.mX, 30);
  EXPECT_EQ(kept.mY, 40);
  EXPECT_EQ(ReadSettingInt(TStr("ShowToolbar"), -1), 1);
  EXPECT_EQ(ReadSettingInt(TStr("OscWasRunning"), -1), 0);  // stored as the ensemble went
  VM::QB::ReleaseSettings();
}

}  // namespace


// The snapshot window is a page of the main window's tool pane: Shift+F6 and View > Snapshots
// (command 1261) show it, for the ensemble's first instrument.
TEST_F(WindowRun, ShiftF6AndTheViewCommandShowTheSnapshotPane) {
  std::ostringstream err;
  window = app::StartWindowRun({"--device", "File"}, application->resourceProvider(), err);
  ASSERT_NE(window, nullptr) << err.str();
  TQuorbel& root = app::GetProgramRoot();
  auto* manager = dynamic_cast<app::OneWindowFormManager*>(root.GetMainWindowAreas());
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(root.GetSnapshotWindow(), nullptr);
  EXPECT_FALSE(manager->isSnapshotPaneShown());
  constexpr int kF6 = 0x75;
  key(kF6, platform::kModifierShift);
  EXPECT_TRUE(manager->isSnapshotPaneShown());
  EXPECT_NE(root.GetSnapshotWindow()->GetInstrument(), nullptr);
  manager->showToolPane(false);
  EXPECT_TRUE(root.HandleCommandEvent(TQuorbel::kEventExecute, 1261));
  EXPECT_TRUE(manager->isSnapshotPaneShown());
}
