// The root controller: owns the loaded ensemble, knows the audio bridge, and answers what the
// structure, the engine and the device blocks ask of the program as a whole (the ensemble's
// owner, its MIDI output, the block processing's MIDI input and channel glue).
//
// Threads: ProcessBlock and GetNextMidiEvent run on the audio thread; everything else on the
// GUI (control) thread. No lock of its own: the engine's bridge lock and the bridge's hold
// govern the hand-over.
//
// Attached from outside:
// - the tool windows and the main window come from the shell windows the window run makes
//   (SetShellWindowsMaker); without them (the headless program, the plug-in, tests) every window
//   forwarder does nothing;
// - the audio host (SetInstrumentHost) is attached by the plug-in; the standalone program has
//   none;
// - the root controller's own 40 ms timer of the GUI thread watches the overload flag;
// - the menu-item update routine (SetMenuUpdateRoutine) is set by the main window only while it
//   updates one item; otherwise a menu-update event answers through HandleCommand alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Progress.h"
#include "engine/BlockProcessing.h"
#include "platform/TimerService.h"
#include "qb/FileName.h"
#include "structure/EnsembleServices.h"
#include "structure/MidiDispatch.h"
#include "structure/commands/CommandHistory.h"
#include "xj/IInstrument.h"
#include "xj/MidiEvent.h"

class IInstrumentHost;
class IMainWindowAreas;
class IShellWindows;
class ISnapshotWindow;
class ITQuorbelToolForm;
class IToolbox;
class TAudioEngine;
class TEnsemble;
class TInOut;
class TSModul;
class TInPort;
class TOutPort;

namespace VM::XJ {
class ImpBase;
}

class TQuorbel final : public platform::EventTarget,
                       public IEnsembleOwner,
                       public IMidiOutput,
                       public VM::XJ::IInstrument {
 public:
  static constexpr int32_t kChannels = kEngineChannels;
  static constexpr int32_t kMaxMidiPorts = 32;
  static constexpr int32_t kStartControlRate = 400;

  TQuorbel();
  ~TQuorbel() override;
  TQuorbel(const TQuorbel&) = delete;
  TQuorbel& operator=(const TQuorbel&) = delete;

  // Creates the ensemble with this root controller as its owner (its MIDI output goes to the
  // bridge); true when it exists.
  bool CreateEnsemble();
  // Deletes the tool windows (none yet) and then the ensemble.
  void Close();

  // The root controller's start-up, the same for every run: the toolbox, the hints
  // ("ShowHints"), the kernels ("OptimizationOverride"), then startRoot, the rest of the start-up
  // (devices, ports, control rate, ensemble, engine). False without an ensemble or when startRoot
  // fails.
  bool StartUp(const std::function<bool()>& startRoot);
  // The main menu's handle (0: none); its sample-rate items follow the offered rates.
  void SetMainMenu(uint32_t menu) { mMainMenu = menu; }
  uint32_t GetMainMenu() const { return mMainMenu; }
  // Makes the toolbox with the program's maker (SetToolboxMaker), once; nothing without one.
  void CreateToolbox();
  // Closes the tool windows and deletes the ensemble (Close, unsaved); safe to run again.
  // Always true.
  bool Shutdown();

  // With a bridge, the overload timer runs (its tick is HandleOverload); without, it stops.
  void SetAudioBridge(VM::XJ::ImpBase* bridge);
  VM::XJ::ImpBase* GetAudioBridge() const { return mpBridge; }
  void SetHostContext(void* context) { mpHostContext = context; }
  void* GetHostContext() const { return mpHostContext; }

  TEnsemble* GetEnsemble() const { return mpEnsemble; }
  bool HasEnsemble() const { return mpEnsemble != nullptr; }
  const VM::QB::FileName& GetEnsembleFile() const { return mEnsembleFile; }
  void SetEnsembleFile(const VM::QB::FileName& file) { mEnsembleFile = file; }

  // The engine the device blocks run: the ensemble's, or (for a headless render of another
  // ensemble) the one the program hands in; null gives silent blocks. Control thread, while no
  // block runs (under the engine's bridge lock or with audio suspended).
  void SetBlockEngine(TAudioEngine* engine) { mBlockEngine.store(engine, std::memory_order_release); }
  TAudioEngine* GetBlockEngine() const { return mBlockEngine.load(std::memory_order_acquire); }

  // ---- audio thread ----
  // One block of the engine, under its bridge lock, only tried: a busy lock (a structure
  // change in progress) gives a silent block. With clipToUnit the engine clips the outputs to
  // the unit limit in its last pass over them (the bridge engine's clip, ImpBase::takeOutputClip).
  void ProcessBlock(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                    int32_t frames, bool clipToUnit = false);
  // The bridge's next MIDI input event of the current block (false without a bridge or
  // outside a block).
  bool GetNextMidiEvent(int32_t frame, VM::XJ::MidiEvent* event, int32_t* nextFrame);
  // Whether the audio thread is inside a block of the bridge (its MIDI input may be read).
  bool IsInBlock() const { return mInBlock.load(std::memory_order_acquire); }
  // Whether the calling thread is inside ProcessBlock of a root controller.
  static bool IsBlockThread();
  // Blocks that stayed silent because the engine was busy or absent.
  uint64_t GetSilentBlocks() const { return mSilentBlocks.load(std::memory_order_relaxed); }
  float* const* MapInputBuffers(float* const* buffers, int32_t count);
  float* const* MapOutputBuffers(float* const* buffers, int32_t count);

  // ---- the ensemble's MIDI output ----
  void SendMidi(const MidiEventRecord& record) override;

  // ---- IEnsembleOwner ----
  bool IsAudioRunning() const override;
  // Holds the bridge's processing and tells the engine and the ensemble's OSC port manager that
  // audio stopped; answers whether audio ran before.
  bool SuspendAudio() override;
  // Lets the bridge process again and tells the OSC port manager so; the engine hears that audio
  // runs when the device streams.
  bool ResumeAudio() override;
  // Inside a block (a snapshot recall that changes voice counts) both change the bridge's hold
  // without waiting on the block's own locks; the hold counts from the next block on, and the
  // engine hears nothing until the GUI thread acts.
  // An offered rate plays through its factor; another is asked of the device, and when the
  // device keeps its rate the nearest offered rate plays, with a message (QuorbelMenuCommands).
  void SetDeviceSampleRate(int32_t rate) override;
  // The toolbox's switches follow the state (while it is open).
  void UpdateToolbox() override;
  std::string GetMidiPortName(bool output, int32_t index) const override { return MidiPortName(output, index); }
  void SetTitle() override {}
  TInstr* GetSnapMaster() const override;
  void SetSnapMaster(TInstr* instrument) override;
  TInstr* GetCurrentInstr() const override { return mpCurrentInstr; }
  // A new current instrument is shown in the snapshot window when that follows the selection.
  void SetCurrentInstrument(TInstr* instrument) override;
  int32_t IsMidiFilePlaying() const override { return mMidiFile.playing.load(std::memory_order_acquire); }
  int32_t IsMidiFileLoaded() const override { return mMidiFile.loaded.load(std::memory_order_acquire); }
  const MidiFileSwitches* GetMidiFileSwitches() const override { return &mMidiFile; }

  // ---- processor overload ----
  // Audio thread, from the block processing's load comparison (about every 100 ms of audio):
  // the fifth excess in a row raises the overload flag (true); a comparison without excess
  // lowers the count and clears the flag. Nothing while the engine ignores overloads. Audio is
  // not suspended here: that would wait on the block's own locks.
  bool ReportOverload(bool excess);
  // GUI thread, the overload timer's tick: after an overload, audio is suspended, then
  // HandleProcessorOverload.
  void HandleOverload();
  // Every instrument that reduces its voices by itself and has more than one loses one voice,
  // the engine is rebuilt and audio resumes; when none can, audio stays off with message 20007.
  void HandleProcessorOverload();
  bool IsOverloaded() const { return mOverloaded.load(std::memory_order_acquire); }
  static constexpr int kOverloadTimerMs = platform::kTimerPeriodMs;
  static constexpr int kOverloadTimerPriority = 5;
  // Excesses in a row that are still borne; the next one suspends audio.
  static constexpr int32_t kOverloadExcesses = 4;
  bool onEvent(int id, void* data) override;
  // GUI thread, from the timer: every instrument whose snapshot list changed tells its
  // subscribers.
  void DeliverSnapshotNotices();

  // ---- small operations ----
  float GetCpuLoad() const;
  const std::vector<int32_t>& GetRateSettings() const { return mSampleRates; }
  bool GetSnapshotsFollowSelection() const { return mSnapshotsFollowSelection != 0; }
  void SetSnapshotsFollowSelection(bool on) { mSnapshotsFollowSelection = on ? 1 : 0; }
  // The browser's notifications, while the tool pane shows it (QuorbelShell.cpp): a module was
  // selected or deselected, a port got a new label, the structure changed (the page on show is
  // built again).
  void NotifySelected(TSModul* module);
  void NotifyDeselected(TSModul* module);
  void NotifyInPortChanged(TInPort* port);
  void NotifyOutPortChanged(TOutPort* port);
  void RefreshBrowserStructure();
  void OnModuleSelected(TSModul* module) override { NotifySelected(module); }
  void OnModuleDeselected(TSModul* module) override { NotifyDeselected(module); }
  void OnInPortRenamed(TInPort* port) override { NotifyInPortChanged(port); }
  void OnOutPortRenamed(TOutPort* port) override { NotifyOutPortChanged(port); }
  // Opens the browser, its pane brought to the front when front is set; nothing while there is
  // no browser.
  void ShowBrowser(bool front);
  // The browsers' Instruments and Macros pages read their folders again.
  void RefreshFolderBrowsers();
  // The Player's and the Recorder's floating boxes (commands 1258 and 1259): shown, toggled,
  // and the item texts of their commands ("Show Playerbox" / "Hide Playerbox" and the
  // Recorder's likewise; false for other ids).
  bool IsPlayerBoxShown() const;
  bool IsRecorderBoxShown() const;
  void TogglePlayerBox();
  void ToggleRecorderBox();
  bool GetDeckBoxItemText(int32_t id, std::string& text) const;
  void RefreshProperties(TSModul* module) override;

  // The bridge engine chose a new instrument rate: the offered rates (the rate times 1/4 ...
  // 4/1) and the ensemble's rate (truncated).
  void OnSampleRateChanged(float rate);
  // Ticks per second of the control rate (0 or less: 400).
  void SetControlRate(int32_t rate);

  // ---- ports and channels ----
  // The device choice (the setup dialog's place), then the Audio In/Out ports rebuilt for the
  // channel set and the MIDI output ports refreshed.
  void ShowAudioSetup();
  // The About box (command 30003) and the work-folders dialog (command 1264): the dialogs the
  // program installs (SetSettingsDialogRoutines); nothing without them.
  void ShowAbout();
  void ShowFolderSettings();
  // Command 1263: the OSC settings window the program installs (nothing without it).
  void ShowOscSettings();
  // The further tool form (the OSC settings window): owned, closed by Close (null: none).
  ITQuorbelToolForm* GetToolForm() const { return mpToolForm.get(); }
  void SetToolForm(std::unique_ptr<ITQuorbelToolForm> form);
  bool IsInputChannelConnected(int32_t channel) const { return IsChannelConnected(false, channel); }
  bool IsOutputChannelConnected(int32_t channel) const { return IsChannelConnected(true, channel); }
  void GetEnabledMidiPortNames(std::map<std::string, int32_t>& inputs, std::map<std::string, int32_t>& outputs) const;
  std::string GetMidiInPortName(int32_t index) const { return MidiPortName(false, index); }
  std::string GetMidiOutPortName(int32_t index) const { return MidiPortName(true, index); }
  void UpdateMidiOutPorts();
  void SetAudioChannelDisabled(bool output, int32_t channel, bool disabled);

  // ---- the instrument as a host sees it (QuorbelInstrument.cpp) ----
  // Pins are named by stereo pair; programs are the snapshot master's 128 slots; parameters
  // are the ensemble's automation ids. Host thread, one at a time; never the audio thread.
  int32_t canDo(const char* text) override;
  void getInputProperties(int32_t pin, VM::XJ::PinProperties& properties) override;
  void getOutputProperties(int32_t pin, VM::XJ::PinProperties& properties) override;
  int32_t getProgram(int32_t channel) override;
  void setProgram(int32_t channel, int32_t program) override;
  int32_t getProgramFlag(int32_t, int32_t) override { return 1; }
  void getProgramName(int32_t channel, int32_t program, int32_t maxLength, char* text) override;
  void setProgramName(int32_t channel, int32_t program, const char* text) override;
  int32_t reserved28() override { return 0; }
  int32_t getNumParameters(int32_t channel) override;
  void getParameterProperties(int32_t index, VM::XJ::ParameterProperties& properties) override;
  void getParameterText(int32_t index, int32_t channel, char* text) override;
  float getParameter(int32_t index, int32_t channel) override;
  void setParameter(int32_t index, float value, int32_t channel, int32_t) override;
  void getParameterName(int32_t index, int32_t maxLength, char* text) override;
  int32_t splitParameterIndex(int32_t index, int32_t* parameter, int32_t* channel) override;
  bool RefreshHook() { return true; }

  // The attached host (null: none); not owned.
  void SetInstrumentHost(IInstrumentHost* host) { mpInstrumentHost = host; }
  IInstrumentHost* GetInstrumentHost() const { return mpInstrumentHost; }
  // A control's value for host parameter `index` (from the value path).
  void NotifyHost(int32_t index, float value);
  // Host parameter `index` (-1: all) changed its meaning. This and the program notification
  // say nothing while the ensemble is busy (IsBusyForHost).
  void NotifyHostAutomationId(int32_t index, int32_t, int32_t);
  void NotifyHostProgram(int32_t sendChannel) override;
  // Whether the ensemble is loading, being cleared or rebuilding its engine (or is missing).
  bool IsBusyForHost();

  // ---- files (QuorbelFiles.cpp) ----
  // The file-operation states.
  static constexpr int32_t kFileIdle = 0, kFileLoading = 1, kFileSaving = 2, kFileOpeningInstrument = 3,
                           kFileOpeningMacro = 5;
  // Empties the ensemble and loads it again; a failed load leaves "Untitled Ensemble". A MIDI
  // file of the ensemble's base name is loaded with it. The open's errors are shown once.
  void OpenEnsemble(const VM::QB::FileName& file);
  // Opens the ensemble embedded in the program's resources (OpenEnsemble with no file name).
  // No menu or event of the program calls it.
  void OpenDefaultEnsemble() { OpenEnsemble(VM::QB::FileName()); }
  // Empties the ensemble into a new "Untitled Ensemble" at 44100 Hz and a 400 Hz control rate
  // with one Audio In and one Audio Out, window layout 0 recalled; nothing enters the history.
  // No menu or event of the program calls it.
  void NewEnsemble();
  // After a load (also a failed one): no module selected, the ensemble's protection applied to
  // its modules, MIDI learn off, the snapshot window emptied and the ensemble unmodified.
  void ResetAfterLoad();
  // The engine takes the loaded ensemble's first Audio In and Audio Out and builds its modules'
  // memories, so that the panel's controls and the audio act on the loaded modules.
  void BuildEngineAfterLoad();
  // Reads the ensemble: the named file, or the program's embedded ensemble when the name is
  // empty; the current structure goes only once the file has been read whole. keepDeviceRate (the batch converter) leaves the device
  // rate alone. Throws the reader's error; false without an ensemble or when reading failed.
  // `beforeReplace` runs once the file has been read whole, just before the structure is replaced.
  bool LoadEmbeddedEnsemble(const VM::QB::FileName& file, bool keepDeviceRate,
                            const std::function<void()>& beforeReplace = {});
  // Writes the whole ensemble to the file (the old file survives a failure); false when the
  // user cancelled or the write failed (shown).
  bool SaveEnsemble(const VM::QB::FileName& file);
  // Inserts an instrument or macro file below parent as one undoable group; the new module or
  // null (the reason shown once, nothing changed).
  TSModul* OpenStructureFile(TSModul* parent, const VM::QB::FileName& file);
  // Moves the loose top-level modules into a new last instrument "Master" (QuorbelWrap.cpp);
  // the wires that crossed run through its terminals, at most 40 each way. The history is
  // cleared.
  void WrapInMasterInstrument(TEnsemble* ensemble);
  // Loads a MIDI file into the ensemble's player and puts the transport at 0 (running again
  // when it ran). A failed load (shown) leaves the loaded switch clear.
  bool LoadMidiFile(const VM::QB::FileName& file);
  // Opening an ensemble: the player stands still until the MIDI file of the same folder and
  // base name, when there is one, is loaded after the ensemble file was read.
  void ClearMidiFileLoaded() { mMidiFile.loaded.store(0, std::memory_order_seq_cst); }
  void LoadMidiFileBeside(const VM::QB::FileName& ensembleFile);
  void SetCommandLinePath(const std::string& path) { mCommandLinePath = path; }
  const std::string& GetCommandLinePath() const { return mCommandLinePath; }
  int32_t GetFileOperation() const { return mFileOperation; }
  TProgressWorker& GetProgressWorker() { return mProgress; }
  // The recently opened ensembles, newest first (at most kMaxRecentFiles).
  static constexpr size_t kMaxRecentFiles = 8;
  const std::vector<std::string>& GetRecentFiles() const { return mRecentFiles; }
  void AddRecentFile(const std::string& path);

  // ---- the view windows' insert commands (QuorbelViewCommands.cpp) ----
  // Ids 5000 + type insert a module of the type into parent (as InsertModule below; the position
  // is not used) and answer true. Ids 8000 .. 11999 open the file of that file-menu entry into
  // parent (a macro refused at the ensemble's top); false for other ids and ids no entry carries.
  bool InsertModule(int32_t commandId, TSModul* parent, bool position);
  bool OpenStructureFromList(int32_t commandId, TSModul* parent);

  // ---- commands (QuorbelCommands.cpp) ----
  // Mode 0 runs the command (result 0), 1 asks whether it is enabled, 2 whether it is checked
  // (other modes: result 0). Answers 1 for the program-wide commands, 0 for any other id.
  int32_t HandleCommand(int32_t id, int32_t mode, int32_t* result);
  // The command events: 1200 runs an enabled command, 1201 updates its menu item. True when
  // the id is one of the program-wide commands.
  static constexpr int32_t kEventExecute = 1200, kEventMenuUpdate = 1201;
  bool HandleCommandEvent(int32_t event, int32_t id);
  // Plays the ensemble at entry index of the offered rates (the device rate times 1/4 .. 4/1).
  void SelectSampleRate(int32_t index);
  // The MIDI file commands 1156-1158: play from the song start or stop (the held notes end,
  // the transport keeps running), loop, ignore the file's tempo.
  void ToggleMidiFilePlay();
  void ToggleMidiFileLoop();
  void ToggleMidiFileIgnoreTempo();
  int32_t IsMidiFileLoop() const;
  int32_t IsMidiFileIgnoreTempo() const;
  // ---- stored window layouts (QuorbelLayouts.cpp) ----
  // The main window's areas (null: no main window); not owned.
  void SetMainWindowAreas(IMainWindowAreas* areas) { mpMainWindowAreas = areas; }
  IMainWindowAreas* GetMainWindowAreas() const { return mpMainWindowAreas; }
  // Whether stored layouts are applied to the tool windows ("Tool Windows Restore Window
  // Settings", off by default).
  bool RestoreWindowSettings() const;
  // Layout n of the current screen set: 0 is the one stored in the ensemble file, 1 to 8 the
  // numbered ones; n = -1 stores only the current records. Other numbers do nothing.
  void StoreToolWindowLayout(int32_t n);
  void StoreStructureViewLayout(int32_t n);
  void ApplyToolWindowLayout(int32_t n);
  // Applies tool-window layout n, shows the toolbox for layout 0, then lets the structure views
  // recall layout n.
  void RecallWindowLayout(int32_t n, int32_t flag);

  // ---- the floating tool windows and the main view area (QuorbelShell.cpp) ----
  // The tool windows the window run installed (null: none); owned.
  IShellWindows* GetShellWindows() const { return mpShellWindows.get(); }
  void SetShellWindows(std::unique_ptr<IShellWindows> windows);
  // The module or instrument the properties window shows (null: none).
  TSModul* GetPropertiesTarget() const { return mpPropertiesTarget; }

  // ---- the current object and the tool windows (QuorbelTargets.cpp) ----
  // Null does nothing. The object becomes the current one; a sample module goes to a shown map
  // editor; the properties window (shown, or with show) displays it, and with show is shown.
  void SetPropertiesTarget(TSModul* object, bool show) override;
  // Hides the shown properties window when object is the current one.
  void HidePropertiesFor(TSModul* object) override;
  // The map editor, only while it is shown: its module, and an entry selected in its map.
  void SetMapEditorModule(TSModul* module);
  void SetMapEditorSample(void* entry);
  // The same as SetMapEditorSample while the editor follows the selection.
  void UpdateMapEditorSample(void* entry);
  // The map editor's module changed its current entry on the audio thread: the following
  // editor selects it (from the GUI timer).
  void DeliverMapEditorNotice();
  void OnInstrumentRemoved(TSModul* module) override;
  void OnModuleRenamed(TSModul* module) override;
  // A subtree leaves the structure: the tool windows let go of what lies in it.
  void OnModulesLeaving(TSModul* subtree) override;
  void DetachWindows() override { ReleaseToolWindowTargets(); }
  void ShowDeviceSetup() override { ShowAudioSetup(); }

  // The snapshot window takes the instrument, then every instrument's panel views refresh
  // (flag 256).
  void RefreshSnapshotsAfterLoad(TInstr* instrument);
  // Shows the properties window for the module (the root module when null).
  void ShowProperties(TSModul* module);
  // Command 1230: hides a shown properties window, else shows it for the properties target.
  void ToggleProperties();
  // Opens entry n of the recent ensembles; nothing when n is not below their number.
  void OpenRecentEnsemble(int32_t n);
  // The recent ensembles as settings "Recent Ensemble 1" to "Recent Ensemble 8".
  void SaveRecentEnsembles() const;
  void LoadRecentEnsembles();
  // The main view area takes the current view's content size; nothing on a maximised window.
  void FitMainAreaToView();
  // The same, maximised or not (after an ensemble was opened).
  void ResizeMainArea();
  // Hides a shown map editor, else opens it for the properties target.
  void ToggleMapEditor();
  // Shows the map editor with the module (none unless it is a sample module).
  void OpenMapEditor(TSModul* module);
  // Layout n (1 to 8): the structure views' layout, then the tool windows'.
  void StoreWindowLayout(int32_t n);
  // Stores the current instrument's values as a new snapshot under the next name, in the first
  // free slot; nothing without a current instrument or its current snapshot.
  void StoreNewSnapshot();
  // Stores the current instrument's values into its current snapshot, keeping the snapshot's
  // name (one undo step); nothing without a current instrument or its current snapshot.
  void StoreCurrentSnapshot();
  // The temporary snapshot: on, the edited values go to the hidden slot 129 and slot 128 (the
  // state before the first edit) is recalled; off, slot 129 is recalled.
  void ToggleSnapshotCompare();
  // ---- the snapshot window (QuorbelSnapshotWindow.cpp) ----
  // The window the window run installed (null: none); owned.
  ISnapshotWindow* GetSnapshotWindow() const { return mpSnapshotForm.get(); }
  // The old window is closed before it goes.
  void SetSnapshotWindow(std::unique_ptr<ISnapshotWindow> window);
  // Refreshes the window when it is shown.
  void RefreshSnapshots() override;
  // Command 1261 and Shift+F6: the window's page shown in the tool pane.
  void ShowSnapshotWindow(bool front);
  // A hidden window is shown when open is set; a shown one is shown again with open and shows
  // the instrument. A hidden window with open clear is left alone.
  void ShowSnapshotsFor(TInstr* instrument, bool open);
  // The window's placement into the ensemble's current record, and back (only while it exists).
  void StoreSnapshotWindowPlacement();
  void RecallSnapshotWindowPlacement();

  // ---- the toolbox (TQuorbelToolbox.cpp)
  IToolbox* GetToolbox() const { return mpToolbox; }
  // Shows or hides the toolbox; without one, the main window's top bar.
  void ShowToolbox(bool show);
  bool IsToolboxShown() const;
  // Hides the toolbox when it is shown, else shows it when it exists.
  void ToggleToolbox();
  void ToggleAudio();
  void ToggleMidiLearn();
  // Switches between the vector and the scalar kernels: audio held while the engine lays out
  // its memory and kernels again for the other width.
  void ToggleOptimization();
  void ToggleHints();

  // ---- menu commands (QuorbelMenuCommands.cpp, QuorbelMenuTexts.cpp) ----
  // Command ids 5000 + module type insert a module from the structure and panel menus.
  static constexpr int32_t kInsertModuleFirst = 5000, kInsertModuleLast = 5999;
  // Inserts a module of type commandId - 5000 into parent as one undoable group "Insert Module"
  // (an In or Out terminal with its new last port, a Send or Receive with its send lists), made
  // the properties target without showing it. Refused with message 20040 past 128 children and
  // 20037 / 20197 past 40 inputs / outputs; nothing changes then. Always 1.
  int32_t InsertModule(int32_t commandId, TSModul* parent);
  // The ensemble's window records back to their defaults (all layouts of the current screen
  // set, the tool-window records marked changed), then layout 0 applied.
  void ResetWindowPositions();
  // Undoes / redoes the last group; the system beep when there is none.
  void Undo();
  void Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  // "OptimizationOverride" asks for vector kernels (the processor's features when absent).
  bool GetOptimizationSetting() const;
  void ApplyOptimizationMode();
  // "Tool Windows Restore Window Settings"; the older "Browser Restore Window Settings" moves to
  // it once.
  bool GetRestoreWindowSettings() const;
  // The text a menu item shows in the current state (without its shortcut, which the item
  // keeps): false for items whose text never changes.
  bool GetMenuItemText(int32_t id, std::string& text) const;
  // Before quitting: the tool windows that exist write their state into the ensemble's current
  // records, and the browser, snapshot, player and recorder records of the windows that exist
  // go to the settings.
  void KeepToolWindowPlacements();
  // Shows again, at their places, the player box, the recorder box and the snapshot window that
  // the settings keep as shown at the last exit.
  void ReopenToolWindows();
  // ---- the batch converter (QuorbelBatch.cpp) ----
  // A batch root controller loads and saves for the batch job and writes no settings.
  void SetBatchMode(bool on) { mBatchMode = on; }
  bool IsBatchMode() const override { return mBatchMode; }
  // The log: opened (created or truncated) unless one is open; each text is written and
  // flushed; closing flushes and lets go of it. A log that did not open takes nothing.
  void OpenBatchLog(const std::string& path);
  void WriteBatchLog(const std::string& text) override;
  void CloseBatchLog();
  bool IsBatchLogOpen() const;
  // The batch root controller writes into the program's log.
  void ShareBatchLog(const TQuorbel& other) { mpBatchLog = other.mpBatchLog; }
  // The batch-error flag: a file was not converted, or none was found.
  void SetBatchWarning() override { mBatchError.store(true); }
  bool GetBatchError() const { return mBatchError.load(); }
  void SetBatchError(bool on) { mBatchError.store(on); }
  // Command 1006: the batch dialog the window run installed, modal over the main window;
  // nothing without one.
  void OpenBatchDialog();

  bool IsProfiling() const { return mProfiling != 0; }
  bool GetShowHints() const { return mShowHints != 0; }
  int32_t GetEnsembleFlag() const { return mEnsembleFlag; }

 private:
  // The toolbox goes out of the main window and is deleted (safe to run again).
  void DeleteToolbox();
  void RebuildToolboxRates();
  void ToggleClock(bool own);
  // The body of a tool-window, layout or snapshot command of the table.
  void RunShellCommand(int32_t id);
  // The tool windows and the properties target let go of the ensemble's modules.
  void ReleaseToolWindowTargets();
  // Before a structure replaces the open one (an open or a new ensemble): the MIDI file, the
  // current instrument and the tool windows' targets let go, and the tree is cleared to an
  // empty top level. Needs an ensemble.
  void ClearStructure();
  // The current file becomes "Untitled Ensemble" in the folder of the one it replaces.
  void NameUntitled();
  bool IsChannelConnected(bool output, int32_t channel) const;
  std::string MidiPortName(bool output, int32_t index) const;
  // The MIDI device's port count of a direction, at most kMaxMidiPorts (0 without one).
  int32_t MidiPortCount(bool output) const;
  bool IsMidiPortEnabled(bool output, int32_t index) const;

  VM::XJ::ImpBase* mpBridge = nullptr;  // not owned
  IInstrumentHost* mpInstrumentHost = nullptr;  // not owned
  void* mpHostContext = nullptr;        // not owned
  TEnsemble* mpEnsemble = nullptr;      // owned
  TInstr* mpCurrentInstr = nullptr;
  TInstr* mpSnapMaster = nullptr;
  uint8_t mSnapshotsFollowSelection = 1;
  MidiFileSwitches mMidiFile;  // outlives the ensemble, whose player reads it
  int32_t mControlRate = kStartControlRate;
  VM::QB::FileName mEnsembleFile;
  std::string mCommandLinePath;
  int32_t mFileOperation = kFileIdle;
  int32_t mProfiling = 0;
  int32_t mShowHints = 1;
  int32_t mEnsembleFlag = 0;
  TProgressWorker mProgress;
  std::vector<std::string> mRecentFiles;
  std::vector<int32_t> mSampleRates;
  std::atomic<TAudioEngine*> mBlockEngine{nullptr};
  std::atomic<bool> mInBlock{false};
  // The overload guard's flag and excess count: written by the audio thread, read and cleared
  // by the GUI timer.
  std::atomic<bool> mOverloaded{false};
  std::atomic<int32_t> mOverloadCount{0};
  platform::TimerEntry* mOverloadTimer = nullptr;
  std::vector<TSModul*> mSnapshotInstruments;  // the instruments a tick delivers notices to
  uint32_t mMainMenu = 0;  // the main menu's handle (0: none)
  IMainWindowAreas* mpMainWindowAreas = nullptr;  // not owned
  IToolbox* mpToolbox = nullptr;                  // owned; deleted by Shutdown
  std::atomic<uint64_t> mSilentBlocks{0};
  std::unique_ptr<IShellWindows> mpShellWindows;
  // Carries the history's refresh flags to the properties window, the snapshot window and the
  // browser; installed at start-up.
  struct RefreshSink final : ICommandRefreshSink {
    explicit RefreshSink(TQuorbel& r) : root(r) {}
    void RefreshProperties() override { root.RefreshProperties(nullptr); }
    void RefreshSnapshotWindow() override { root.RefreshSnapshots(); }
    void RefreshBrowser() override { root.RefreshBrowserStructure(); }
    TQuorbel& root;
  };
  RefreshSink mRefreshSink{*this};
  TSModul* mpPropertiesTarget = nullptr;  // not owned
  // The snapshot window.
  std::unique_ptr<ISnapshotWindow> mpSnapshotForm;
  std::unique_ptr<ITQuorbelToolForm> mpToolForm;
  // The batch converter's state; the log is shared with the job's batch root controller.
  bool mBatchMode = false;
  std::shared_ptr<std::ofstream> mpBatchLog;
  std::atomic<bool> mBatchError{false};
};

// The offered rate nearest to rate: the first below the first, the last above the last, else the
// lower of the pair around it up to their midpoint (rounded down), the higher above it.
int32_t NearestOfferedRate(const std::vector<int32_t>& rates, int32_t rate);

// The program's root controller (null before the bridge made it and after it was deleted).
// The structure's build and binding hooks ask it about the device's channels.
TQuorbel* GetRootController();
void SetRootController(TQuorbel* root);

// What ShowAudioSetup runs where the bridge shows no setup dialog (a program without windows):
// the program's device choice (null: none). Installed at start-up.
using TQuorbelAudioSetup = void (*)(TQuorbel& root);
void SetAudioSetupRoutine(TQuorbelAudioSetup routine);
// The About box and the work-folders dialog, which the program's window library above this one
// installs at start-up (null: none).
struct TQuorbelSettingsDialogs {
  void (*about)(TQuorbel& root) = nullptr;
  void (*folders)(TQuorbel& root) = nullptr;
  void (*oscSettings)(TQuorbel& root) = nullptr;
};
// The root controller's further tool form: its window goes when the root controller closes.
class ITQuorbelToolForm {
 public:
  virtual ~ITQuorbelToolForm() = default;
  // Destroys the form's system window when it exists; safe to repeat.
  virtual void CloseWindow() = 0;
};
void SetSettingsDialogRoutines(const TQuorbelSettingsDialogs& routines);
// What relabels the main menu's sample-rate items after the offered rates changed (null: none).
// Installed at start-up by the program, whose menus lie above this library.
using TQuorbelRateMenuRoutine = void (*)(TQuorbel& root);
void SetRateMenuRoutine(TQuorbelRateMenuRoutine routine);
// What refreshes the main menu's recent ensembles after the list changed (null: none).
using TQuorbelRecentMenuRoutine = void (*)(TQuorbel& root);
void SetRecentMenuRoutine(TQuorbelRecentMenuRoutine routine);

// The operations of the ensemble's MIDI file player that the MIDI file commands use (the
// player's library lies above this one and installs them at start-up). Without them a file is
// taken as loaded and the loop and tempo switches stay off.
struct TQuorbelMidiFileRoutines {
  // Loads the file into the player: false (the reason shown) when it does not load.
  bool (*load)(TEnsemble& ensemble, const std::string& path) = nullptr;
  int32_t (*getLoop)(const TEnsemble& ensemble) = nullptr;
  void (*setLoop)(TEnsemble& ensemble, int32_t loop) = nullptr;
  int32_t (*getIgnoreTempo)(const TEnsemble& ensemble) = nullptr;
  void (*setIgnoreTempo)(TEnsemble& ensemble, int32_t ignore) = nullptr;
};
void SetMidiFileRoutines(const TQuorbelMidiFileRoutines& routines);

// Opens the program's embedded ensemble (resource "PM" 101) as a typed stream and runs read on
// it; false when there is none (the application module's resources are above this library).
using TQuorbelEmbeddedReader = bool (*)(const std::function<bool(TInOut&)>& read);
void SetEmbeddedEnsembleReader(TQuorbelEmbeddedReader reader);

// What a menu-item update does with the command's answers (the menus are the GUI's; null:
// nothing).
using TQuorbelMenuUpdate = void (*)(int32_t id, bool enabled, bool checked);
void SetMenuUpdateRoutine(TQuorbelMenuUpdate routine);

// The first module of the type below root, depth-first (null: none).
TSModul* FindFirstOfType(TSModul* root, int32_t type);

// Engine hooks that hand the block's MIDI input from the root controller's bridge to the
// ensemble: at frame 0 and again at each frame the bridge named as the next, until no event
// is due; and the load comparisons of the root controller's own blocks to its overload guard.
// Every hook also goes to the next hooks.
class RootMidiInput : public ChainedEngineHooks {
 public:
  explicit RootMidiInput(TQuorbel* root = nullptr) : mpRoot(root) {}
  // Not while a block runs.
  void SetRoot(TQuorbel* root) { mpRoot = root; }

  void BeginBlock(TAudioEngine& engine, int32_t frames) override;
  int32_t Frame(TAudioEngine& engine, int32_t frame) override;
  void ReportOverload(bool excess) override;

 private:
  TQuorbel* mpRoot;
  int32_t mNextFrame = 0;  // the frame the bridge named last (-1: none this block)
};
