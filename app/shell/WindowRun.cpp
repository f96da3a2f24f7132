// The program's desktop run.
#include "app/shell/WindowRun.h"

#include "app/program/EnsemblePlayer.h"
#include "app/shell/MainMenu.h"
#include "app/program/PhraseHooks.h"
#include "app/program/PlaybackFiles.h"
#include "app/program/Program.h"
#include "app/program/ProgramAudio.h"
#include "app/program/ProgramRun.h"
#include "app/shell/QuorbelEventTarget.h"
#include "app/dialogs/SnapshotMainForm.h"
#include "app/shell/SplashScreen.h"
#include "app/shell/Startup.h"
#include "app/shell/ToolWindows.h"
#include "app/shell/ToolboxForm.h"
#include "audiofiles/AudioEngineDecks.h"
#include "audiofiles/FilePlaybackHooks.h"
#include "engine/TAudioEngine.h"
#include "control/PanelArea.h"
#include "control/Toolbox.h"
#include "control/MainWindowPlacement.h"
#include "platform/WindowBackend.h"
#include "qb/Diagnostics.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "wka/Application.h"
#include "xj/BridgeEngine.h"

namespace app {
namespace {

// The window run's block processing of the MIDI file player and the Player's and the Recorder's
// decks, for an ensemble the player below cannot prepare (no Audio Out). It holds no object of
// its own.
FilePlaybackHooks gWindowRunFiles;

// What the window run plays and records: the demo phrase at its times from the first block on
// (unless a MIDI file plays on the transport), in front of the MIDI input and the files' hooks,
// and the Recorder's file of --record. Made by the start-up, ended by EndWindowRun once audio has
// stopped.
struct WindowRunSound {
  explicit WindowRunSound(TEnsemble& ensemble) : files(ensemble) {}
  EnsemblePlayer player;
  std::unique_ptr<PhraseHooks> phrase;
  PlaybackFiles files;
};
std::unique_ptr<WindowRunSound> gWindowRunSound;

bool StartWindowRunSound(TEnsemble& ensemble, const MidiFile& phrase, const std::string& midiPath,
                         const std::string& recordPath, std::string& error) {
  TAudioEngine* engine = GetAudioEngine(&ensemble);
  if (engine == nullptr) return true;
  // The loaded modules get their memories; the Player plays into the ensemble's Audio In.
  GetProgramRoot().BuildEngineAfterLoad();
  auto sound = std::make_unique<WindowRunSound>(ensemble);
  // Before the engine takes the hooks below: a file that does not load leaves nothing behind.
  if (!midiPath.empty() && !sound->files.PlayMidiFile(midiPath, error)) return false;
  const auto rate = static_cast<int32_t>(GetProgramBridge().GetBridgeEngine().getSampleRate());
  sound->phrase = std::make_unique<PhraseHooks>(sound->player, phrase.events, rate, PhraseHooks::Timing::kExactFrame);
  std::string unprepared;
  if (!sound->player.Prepare(ensemble, rate, unprepared, sound->phrase.get())) {
    // Nothing to play the phrase into: the files' hooks alone.
    gWindowRunFiles.Attach(ensemble.GetMidiFilePlayer(), dynamic_cast<AudioEngineDecks*>(engine->GetDecks()));
    engine->SetHooks(&gWindowRunFiles);
    sound->phrase.reset();
  }
  if (!sound->files.Start(recordPath, error)) return false;
  gWindowRunSound = std::move(sound);
  return true;
}

}  // namespace

std::unique_ptr<QuorbelMainWindow> StartWindowRun(const std::vector<std::string>& args,
                                                  VM::PXG::ResourceProvider& resources, std::ostream& err) {
  DeviceRequest request;
  std::string error, recordPath, midiPath;
  if (!ReadDeviceSwitches(args, request, error) || !ReadRecordSwitch(args, recordPath, error) ||
      !ReadMidiSwitch(args, midiPath, error)) {
    err << "quorbel: " << error << "\n";
    return nullptr;
  }
  // A MIDI file plays on the transport, as in a run without the window; else the demo phrase.
  MidiFile phrase;
  if (midiPath.empty() && !ReadDemoPhrase(phrase, error)) {
    err << "quorbel: " << error << "\n";
    return nullptr;
  }
  EndWindowRun();
  if (!StartProgram()) {
    err << "quorbel: the general library could not be started\n";
    return nullptr;
  }
  bool settingsFailed = false;
  const int chosen = ChooseProgramDevice(request, error, err, &settingsFailed);
  if (chosen != 0) {
    err << "quorbel: " << error << (chosen == 2 ? "; --list-devices shows them" : "") << "\n";
    StopRootAudio();
    return nullptr;
  }
  TQuorbel& root = GetProgramRoot();
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  VM::WKA::HMenu menu;
  root.LoadRecentEnsembles();
  if (menu.create() && BuildMainMenu(menu, root.GetRecentFiles()) && application != nullptr) application->setMenuBar(menu);
  auto window = std::make_unique<QuorbelMainWindow>(&root, &resources);
  if (!window->create()) {
    err << "quorbel: the main window cannot be made\n";
    StopRootAudio();
    return nullptr;
  }
  root.SetMainMenu(menu.getHandle());
  // The File menu follows the recent ensembles while the program runs.
  SetRecentMenuRoutine(&RefreshRecentMenu);
  if (TEnsemble* ensemble = root.GetEnsemble()) {
    TWndProperty& record = ensemble->MainWindowRecord(0);
    const TRect area = platform::windowBackend().workArea();
    LoadMainWindowPlacement(record, area.mRight - area.mLeft, area.mBottom - area.mTop);
    window->applyPlacement(record);
  }
  window->show(true);
  // The start-up window shows while the root controller starts; it goes on either path.
  auto splash = std::make_unique<SplashScreen>(&resources, window.get());
  if (!splash->show()) err << "quorbel: the start-up picture (form 28) cannot be shown\n";

  const StartUpCommandLine line = ReadStartUpCommandLine(args);
  auto load = [&line](TEnsemble&, std::string& e) { return LoadStartUpEnsemble(line.file, e); };
  auto prepare = [&err, &phrase, &midiPath, &recordPath](TEnsemble& ensemble, std::string& e) {
    // The run listens to OSC when it did at the end of the last run.
    if (!StartOscFromSettings(ensemble)) err << "quorbel: OSC could not open its network port\n";
    return StartWindowRunSound(ensemble, phrase, midiPath, recordPath, e);
  };
  // The root controller makes the toolbox of this window and the floating tool windows beside it
  // at its start-up.
  SetToolboxMaker(&MakeToolbox);
  SetToolWindowOwner(window.get());
  SetShellWindowsMaker(MakeShellToolWindows);
  // The snapshot window: a page of the main window's tool pane.
  SetSnapshotWindowMaker(MakeSnapshotWindow);
  const bool started = StartUpProgramRoot(load, prepare, error);
  SetSnapshotWindowMaker(nullptr);
  SetShellWindowsMaker(nullptr);
  SetToolboxMaker(nullptr);
  splash.reset();
  if (!started) {
    root.SetShellWindows(nullptr);
    root.SetSnapshotWindow(nullptr);
    SetToolWindowOwner(nullptr);
    StopRootAudio();
    EndWindowRun();
    window->destroy();
    err << "quorbel: " << error << "\n";
    return nullptr;
  }
  // The loaded ensemble's panel joins the main window's view area; layout 0, the ensemble's own,
  // then shows the toolbox and places the panel.
  RefreshPanelArea(root);
  root.RecallWindowLayout(0, 0);
  // Stored device settings that did not open (or none yet): the user chooses in the audio setup,
  // over the shown main window; the run goes on with a playing device whatever the answer.
  if (settingsFailed) {
    root.ShowAudioSetup();
    if (!KeepDevicePlaying(error)) {
      err << "quorbel: " << error << "\n";
    } else if (const std::string stored = StoredDeviceName(); !stored.empty() && stored != ChosenDeviceName()) {
      // The stored device stays out and another one plays: the window says so, as a device that
      // fails to start does.
      const std::string text = "Could not open " + stored + " output device !\nThe audio plays on " +
                               ChosenDeviceName() + (IsFileDeviceChosen() ? ", which is not heard." : ".");
      err << "quorbel: " << stored << ": the device does not open; playing on " << ChosenDeviceName() << "\n";
      VM::QB::MessageBox(text.c_str(), VM::QB::kButtonsOk, VM::QB::kAnswerNone);
    }
  }
  return window;
}

void EndWindowRun() {
  if (!gWindowRunSound) return;
  StopRootAudio();
  gWindowRunSound->files.Finish();
  gWindowRunSound.reset();
}

}  // namespace app
