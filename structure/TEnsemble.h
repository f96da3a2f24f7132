// The ensemble: the object one loaded patch lives in. It owns the root module, the engine, the
// history, the connection tables, the module heap, the memory stream, the window records and
// the per-ensemble settings, runs the 40 ms timer and keeps the deferred release lists.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/TStr.h"
#include "platform/TimerService.h"
#include "qb/RelaxedAtomic.h"
#include "structure/EnsembleServices.h"
#include "structure/MidiDispatch.h"
#include "structure/SnapshotStoreQueue.h"
#include "structure/ui-records/WindowRecords.h"

class TSModul;
class TInstr;
class TOutPort;
class THeap;
class TInOut;
class MemoryFile;
class ICommandHistory;
class TConnectionManager;
struct TModulMem;
class TMFPlayer;
class TOSCPortManager;
class TAkaiDevice;
class TRealArray;

// What the sampler-disc import keeps between its openings: the drive set with its chosen drive
// (owned; deleted with the ensemble through the deleteDiscDevice hook) and the selected indices.
struct AkaiImportState {
  TAkaiDevice* device = nullptr;
  int32_t partition = 0;
  int32_t volume = 0;
  int32_t program = 0;
  int32_t sample = 0;
};
class IAudioBuf;

// Made through what the program installs at start-up:
// - engine: created through EnsembleHooks::createEngine (IAudioEngine); null without it.
// - recorder deck, MIDI file player, OSC port manager, disc library and device tree, table and
//   audio clipboards: created and released through EnsembleHooks; null without them.
// - root controller: IEnsembleOwner; a null owner is allowed (tests, tools).
// - command history: ICommandHistory from the installed factory (records nothing without one).
// - internal and OSC connections: TConnectionManager (its own header).
// - automation-id reassignment and the processing of the three upgrade lists live in the
//   registries and the structure builder; the lists are kept here.
// - no OSC realtime broadcast is sent from here: realtime bytes go to the MIDI output only.

// One record of an upgrade list (merge, value, step filter), made by the old-file reader.
struct UpgradeRecord {
  virtual ~UpgradeRecord() = default;
};

enum : int { kLoadingEnsembleFile = 0, kLoadingInstrumentFile = 1 };

class TEnsemble : public platform::EventTarget {
 public:
  static constexpr int32_t kFileVersion = 349;
  static constexpr int32_t kVersionWord = 0x00115D00;  // version 349, secondary 1, count 0
  static constexpr int kMaxOutPorts = 32;
  static constexpr int kChannelSlots = 32;
  static constexpr int kMaxInstrPerChannel = 31;
  static constexpr int kHeaderTableSize = 130;
  static constexpr int kHeaderTableStored = 128;
  static constexpr int kLayouts = 9;
  static constexpr int kLayoutSets = 4;
  static constexpr int kTimerMs = 40;
  static constexpr int kTimerPriority = 5;

  // The records of one layout set, per layout 0..8.
  struct LayoutSet {
    std::array<BrowserProperty, kLayouts> browser;
    std::array<SnapViewProperty, kLayouts> snapshot;
    std::array<TToolWndProperty, kLayouts> playerBox;
    std::array<TToolWndProperty, kLayouts> recorderBox;
    std::array<TToolWndProperty, kLayouts> ctrlBox;
    std::array<TToolWndProperty, kLayouts> modPrpWnd;
  };

  explicit TEnsemble(IEnsembleOwner* owner);
  ~TEnsemble() override;
  TEnsemble(const TEnsemble&) = delete;
  TEnsemble& operator=(const TEnsemble&) = delete;

  // ---- Timer (GUI thread) ----
  void StartTimer(int ms);
  void StopTimer();
  bool IsTimerRunning() const { return mTimer != nullptr; }
  platform::TimerEntry* GetTimerHandle() const { return mTimer; }
  bool onEvent(int id, void* data) override;
  void OnTimerTick();
  void RequestRebuild(int32_t flag) { mRebuildRequest = flag; }
  int32_t GetRebuildRequest() const { return mRebuildRequest; }
  // Any thread (the Snapshot module's Store handler): queues a store of the user slot into the
  // bank (0 .. 15) of the instrument, run by RunSnapshotStores. False when the queue is full
  // (the request is dropped and counted) or the instrument has no module.
  bool RequestSnapshotStore(TInstr& instr, int32_t bank, int32_t slot);
  // GUI thread (timer): runs the queued stores in order; a request whose instrument has left
  // the structure since is skipped.
  void RunSnapshotStores();
  uint32_t GetDroppedSnapshotStores() const { return mSnapshotStores.GetDroppedCount(); }

  // ---- Structure and history ----
  void Clear();
  void Undo();
  void Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  void SetModified(bool modified);
  bool IsModified() const { return mModified; }
  void NotifyChanged();
  void MarkSaved();
  ICommandHistory* GetHistory() const { return mpHistory.get(); }
  MemoryFile* GetMemoryFile() const { return mpMemoryFile.get(); }
  bool ResetMemoryFile();
  void CloseMemoryFile();
  int32_t GetMemoryReadPosition() const { return mMemoryReadPos; }
  void SetMemoryReadPosition(int32_t pos) { mMemoryReadPos = pos; }

  void ClearFileStage() { mFileStage = 0; }
  void SetHeaderStage() { mFileStage = 1; }
  void SetRecordStage() { mFileStage = 2; }
  bool HasHeaderStage() const { return mFileStage >= 1; }
  bool HasRecordStage() const { return mFileStage >= 2; }
  int32_t GetFileStage() const { return mFileStage; }
  void SetPartialWrite(int32_t flag) { mPartialWrite = flag; }
  int32_t IsPartialWrite() const { return mPartialWrite; }
  int32_t IsUndoRunning() const { return mUndoRunning; }
  bool IsClearing() const { return mClearing != 0; }
  void SetNextModuleId(int32_t id) { mNextModuleId = id; }
  int32_t GetNextModuleId() const { return mNextModuleId; }
  int32_t TakeModuleId(bool advance);
  // Load-state words: word kLoadingEnsembleFile is set while an ensemble file is read, word
  // kLoadingInstrumentFile while an instrument file is read (the structure files set them).
  void ResetLoadState() { mLoadState = {0, 0}; }
  std::array<int32_t, 2>& LoadState() { return mLoadState; }

  // ---- Ensemble header (structure files; throws message 20003 / 20004) ----
  void WriteHeader(TInOut& stream) const;
  void ReadHeader(TInOut& stream);

  // ---- Tree, engine and owned objects ----
  TSModul* GetRootModule() const { return mpRoot; }
  IAudioEngine* GetEngine() const { return mpEngine.get(); }
  IEnsembleOwner* GetOwner() const { return mpOwner; }
  THeap* GetModuleHeap() const { return mpHeap; }
  TConnectionManager* GetConnections() const { return mpConnections.get(); }
  IRecordDeck* GetRecordDeck() const { return mpRecordDeck.get(); }
  IPlayDeck* GetPlayDeck() const { return mpPlayDeck.get(); }
  virtual TMFPlayer* GetMidiFilePlayer() const { return mpMidiFilePlayer; }
  TOSCPortManager* GetOscPortManager() const { return mpOscPortManager; }
  TSModul* GetFirstChangedModule() const { return mpFirstChanged; }
  void SetFirstChangedModule(TSModul* module) { mpFirstChanged = module; }
  // Marks the module as first changed when none is stored.
  void MarkFirstChanged(TSModul* module) { if (mpFirstChanged == nullptr) mpFirstChanged = module; }
  TSModul* GetAudioInModule() const { return mpAudioIn; }
  TSModul* GetAudioOutModule() const { return mpAudioOut; }
  void SetAudioInModule(TSModul* module) { mpAudioIn = module; }
  void SetAudioOutModule(TSModul* module) { mpAudioOut = module; }
  void SetListeningLink(TOutPort* first, TOutPort* second) { mpListen[0] = first; mpListen[1] = second; }
  TOutPort* GetListeningOutput(int i) const { return (i == 0 || i == 1) ? mpListen[i] : nullptr; }

  // Recall depth: snapshot recall, voice-update passes and engine rebuilds raise it around the
  // values they send again. A raise covers the sends of the thread that made it: events another
  // thread handles meanwhile (the audio thread's notes) are live and act. Raise and lower on
  // the same thread.
  void RaiseBulkUpdate();
  void LowerBulkUpdate();
  int32_t GetRecallDepth() const;

  // ---- Deferred work lists (GUI thread; the engine empties the first three after publishing) ----
  // Module memory to free through the heap; the module pointer is never dereferenced.
  void AddModuleMemoryRelease(TSModul* module, TModulMem* mem);
  // An object the audio thread may still use; the action clears its back reference and deletes it.
  void AddOwnerObjectRelease(std::function<void()> release);
  // Module memory to free, and an optional action run afterwards (the object's first operation).
  void AddModuleMemoryFree(TModulMem* mem, std::function<void()> then);
  void ReleaseModuleMemoryReleases();
  void ReleaseOwnerObjectReleases();
  void ReleaseModuleMemoryFrees();
  size_t CountModuleMemoryReleases() const { return mMemReleases.size(); }
  size_t CountOwnerObjectReleases() const { return mObjReleases.size(); }
  size_t CountModuleMemoryFrees() const { return mMemFrees.size(); }
  std::vector<std::unique_ptr<UpgradeRecord>>& MergeUpgrades() { return mMergeUpgrades; }
  std::vector<std::unique_ptr<UpgradeRecord>>& ValueUpgrades() { return mValueUpgrades; }
  std::vector<std::unique_ptr<UpgradeRecord>>& StepFilterUpgrades() { return mStepFilterUpgrades; }

  // ---- Sample rate ----
  int32_t GetSampleRate() const { return mSampleRate; }
  // Stores the rate; with applyToEngine the engine follows, else the device is asked for it.
  void SetSampleRate(int32_t rate, bool applyToEngine);
  // Stores the rate only (module code that repairs an unset rate).
  void SetSampleRate(int32_t rate) { mSampleRate = rate; }
  void ApplySampleRateToEngine();

  // ---- Small accessors ----
  int32_t GetMidiLearn() const { return mMidiLearn; }
  void SetMidiLearn(int32_t on) { mMidiLearn = on; }
  bool IsProtected() const { return mProtected != 0; }
  void SetProtectedFlag(int32_t flag) { mProtected = flag; }
  // Stores the flag; unprotecting redraws the panel views of every module (they show the
  // controls again), then the snapshot window and the toolbox are refreshed.
  void SetProtected(bool on);
  // The root panel's lock: non-zero is play mode (values change), 0 edit mode.
  int32_t GetPanelLock() const { return mPanelLock; }
  void SetPanelLock(int32_t lock) { mPanelLock = lock; }
  int32_t GetPanelOption() const { return mPanelOption; }
  // The panel window lays the instruments' frames out in rows.
  bool IsAutoPanelLayout() const { return mPanelOption != 0; }
  void SetPanelOption(int32_t v) { mPanelOption = v; }
  TAkaiDevice** GetDiscDeviceSlot() { return &mAkaiImportState.device; }
  AkaiImportState& GetAkaiImportState() { return mAkaiImportState; }
  void SetMidiInActivity() { mMidiInActivity.store(1, std::memory_order_relaxed); }
  bool TestAndClearMidiInActivity() { return mMidiInActivity.exchange(0, std::memory_order_relaxed) != 0; }
  float GetMorphTime() const { return mMorphTime; }
  void SetMorphTime(float seconds);
  int32_t GetSetBpmBySnapshot() const { return mSetBpmBySnapshot; }
  void SetSetBpmBySnapshot(int32_t v) { mSetBpmBySnapshot = v; }
  int32_t GetQwertyChannel() const { return mQwertyChannel; }
  void SetQwertyChannel(int32_t c) { mQwertyChannel = c; }
  const TStr& GetPlayerFileName() const { return mPlayerFile; }
  void SetPlayerFileName(const TStr& name) { mPlayerFile = name; }
  const TStr& GetRecorderFileName() const { return mRecorderFile; }
  void SetRecorderFileName(const TStr& name) { mRecorderFile = name; }
  int32_t GetUndoHeaderWord() const { return mUndoWord; }
  void SetUndoHeaderWord(int32_t w) { mUndoWord = w; }
  void SetUndoRunning(int32_t flag) { mUndoRunning = flag; }
  std::array<uint32_t, kHeaderTableSize>& HeaderTable() { return mHeaderTable; }
  const std::array<uint32_t, kHeaderTableSize>& HeaderTable() const { return mHeaderTable; }

  // MIDI output ports (indexes of open device ports, at most 32).
  void ClearOutPorts() { mNumOutPorts = 0; }
  bool AddOutPort(int32_t port);
  int32_t GetOutPortCount() const { return mNumOutPorts; }
  int32_t GetOutPort(int32_t i) const { return (i >= 0 && i < mNumOutPorts) ? mOutPorts[i] : -1; }

  // Sample-data objects enter and leave the list themselves.
  void AddSampleData(ISampleDataEntry* entry);
  void RemoveSampleData(ISampleDataEntry* entry);
  const std::vector<ISampleDataEntry*>& GetSampleDataList() const { return mSampleData; }
  // The list itself, for the shared sample buffers that register and unregister in it.
  std::vector<ISampleDataEntry*>& GetSampleDataRegistry() { return mSampleData; }

  // Event-loop module: written by the event fan-out on any thread, reported by the timer.
  void SetEventLoopModule(TSModul* module) { mpEventLoopModule.store(module, std::memory_order_release); }
  TSModul* GetEventLoopModule() const { return mpEventLoopModule.load(std::memory_order_acquire); }

  // Deferred view work: a block marks that some module keeps view work for the GUI thread;
  // the timer then walks the tree once.
  void NoteDeferredViewWork() { mDeferredViewWork.store(true, std::memory_order_release); }
  void RunDeferredViewWork();

  // ---- Clipboard (a table and an audio buffer exclude each other) ----
  void SetTableClipboard(TRealArray* table);
  void SetAudioClipboard(IAudioBuf* buffer);
  TRealArray* GetTableClipboard() const { return mpTableClip; }

  // ---- Shared tables: every table of the ensemble in creation order, and its one undo copy ----
  std::vector<TRealArray*>& TableList() { return mTables; }
  TRealArray* mpTableUndo = nullptr;       // the undo copy (listed too)
  TRealArray* mpTableUndoOwner = nullptr;  // the table whose earlier state the copy holds
  IAudioBuf* GetAudioClipboard() const { return mpAudioClip; }

  // ---- Automation ----
  std::vector<std::pair<int32_t, TInstr*>>& AutomationList() { return mAutomation; }
  void InvalidateAutomationCount() { mAutomationCount = -1; }
  int32_t GetAutomationParameterCount();
  // The ranges of automation ids, one per instrument (not the root's), in parameter order.
  // Adds the instrument's range: at its requested base when that range is free (in base
  // order), else after the last range; an instrument already listed or the root instrument is
  // ignored.
  void AddAutomationRange(TInstr* instrument);
  // From the instrument's entry on, every range starts where the one before it ends; the
  // instrument's own range starts at its requested base (takeRequested) or stays.
  void RepackAutomationRanges(TInstr* instrument, bool takeRequested);
  // Drops the instrument's range; the later ranges move down by its count.
  void RemoveAutomationRange(TInstr* instrument);
  // Drops the instrument's range and leaves the others in place (a module taken out of the
  // tree that an undo may put back at the same base).
  void ForgetAutomationRange(TInstr* instrument);
  // The two instruments exchange places; the one moving forward takes the earlier base.
  void SwapAutomationRanges(TInstr* a, TInstr* b);
  // The instrument's range entry (-1: not listed).
  int32_t FindAutomationRange(const TInstr* instrument) const;

  // ---- Overload ----
  void ReduceVoicesAfterOverload();
  TSModul* GetOverloadCursor() const { return mpOverloadCursor; }
  // A module is being deleted: forget every reference the ensemble keeps to it.
  void ForgetModule(TSModul* module);

  // ---- MIDI (see TMidiDispatch; the ensemble owns its dispatch) ----
  TMidiDispatch& GetMidiDispatch() { return mMidi; }
  // Every incoming MIDI message: block processing (audio thread), file player, keyboard.
  void DispatchMidi(int32_t port, int32_t type, int32_t channel, int32_t data1, int32_t data2) {
    mMidi.DispatchMidi(port, type, channel, data1, data2);
  }
  virtual void SendController(int32_t port, int32_t channel, int32_t controller, int32_t value) {
    mMidi.SendController(port, channel, controller, value);
  }
  virtual void SendProgramChange(int32_t port, int32_t channel, int32_t program) {
    mMidi.SendProgramChange(port, channel, program);
  }
  virtual void SendPitchBend(int32_t port, int32_t channel, int32_t lsb, int32_t msb) {
    mMidi.SendPitchBend(port, channel, lsb, msb);
  }
  virtual void SendNoteOn(int32_t port, int32_t channel, int32_t note, int32_t velocity) {
    mMidi.SendNoteOn(port, channel, note, velocity);
  }
  virtual void SendNoteOff(int32_t port, int32_t channel, int32_t note, int32_t velocity) {
    mMidi.SendNoteOff(port, channel, note, velocity);
  }
  virtual void SendPolyAftertouch(int32_t port, int32_t channel, int32_t note, int32_t pressure) {
    mMidi.SendPolyAftertouch(port, channel, note, pressure);
  }
  virtual void SendChannelAftertouch(int32_t port, int32_t channel, int32_t pressure) {
    mMidi.SendChannelAftertouch(port, channel, pressure);
  }
  virtual void SendRealtime(int32_t port, int32_t byte) { mMidi.SendRealtime(port, byte); }
  virtual void SendSongPosition(int32_t port, float clocks) { mMidi.SendSongPosition(port, clocks); }
  // A MIDI realtime byte to the other instances on the network, while the OSC port runs.
  virtual void SendRealtimeOsc(int32_t value);
  virtual void SendMidi(int32_t port, int32_t type, int32_t channel, int32_t data1, int32_t data2) {
    mMidi.SendMidi(port, type, channel, data1, data2);
  }
  // Computer keyboard (GUI thread); modifiers are kKeyShift, kKeyCtrl, kKeyAlt.
  virtual void QwertyNote(int32_t note, int32_t velocity) { mMidi.QwertyNote(note, velocity); }
  virtual bool QwertyKey(int32_t key, int32_t modifiers, bool down) { return mMidi.QwertyKey(key, modifiers, down); }
  // The root controller's MIDI-file flags (0 without an owner).
  int32_t IsMidiFilePlaying() const { return mpOwner != nullptr ? mpOwner->IsMidiFilePlaying() : 0; }
  int32_t IsMidiFileLoaded() const { return mpOwner != nullptr ? mpOwner->IsMidiFileLoaded() : 0; }

  // ---- Channel tables (instrument order = delivery order) ----
  virtual void AddInstrToChannel(TInstr* instrument, int32_t channel);
  virtual void RemoveInstrFromChannel(TInstr* instrument, int32_t channel);
  int32_t GetChannelCount(int32_t channel) const;
  TInstr* GetChannelInstr(int32_t channel, int32_t i) const;

  // ---- Morphing (audio thread, once per control tick) ----
  void StepMorphs();

  // ---- Window records ----
  TWndProperty& MainWindowRecord(int layout) { return mMainWindows[layout]; }
  const TWndProperty& MainWindowRecord(int layout) const { return mMainWindows[layout]; }
  LayoutSet& GetLayoutSet(int set) { return mLayoutSets[set]; }
  const LayoutSet& GetLayoutSet(int set) const { return mLayoutSets[set]; }
  int32_t GetCurrentLayoutSet() const { return mCurrentSet; }
  void SetCurrentLayoutSet(int32_t set) { if (set >= 0 && set < kLayoutSets) mCurrentSet = set; }
  BrowserProperty& CurrentBrowser() { return mCurBrowser; }
  SnapViewProperty& CurrentSnapshotWindow() { return mCurSnapshot; }
  TToolWndProperty& CurrentPlayerBox() { return mCurPlayerBox; }
  TToolWndProperty& CurrentRecorderBox() { return mCurRecorderBox; }
  TToolWndProperty& CurrentCtrlBox() { return mCurCtrlBox; }
  TToolWndProperty& CurrentModPrpWnd() { return mCurModPrpWnd; }
  void ResetMainWindowDefaults(int layout);
  void ResetToolWindowDefaults(int layout);
  void ResetBrowserDefaults(int layout);
  void ResetSnapshotWindowDefaults(int layout);

 private:
  struct MemRelease { TSModul* module; TModulMem* mem; };
  struct MemFree { TModulMem* mem; std::function<void()> then; };

  // Default placements, applied to any record.
  static void DefaultMainRecord(TWndProperty& r);
  static void DefaultToolRecords(TToolWndProperty& ctrl, TToolWndProperty& recorder, TToolWndProperty& player,
                                 TToolWndProperty& modPrp);
  static void DefaultBrowserRecord(BrowserProperty& r);
  static void DefaultSnapshotRecord(SnapViewProperty& r);

  void InitChannelTables();
  void FreeChannelTables();
  void Teardown();
  void ShowEventLoopWarning(TSModul* module);

  std::array<int32_t, 2> mLoadState{0, 0};           // load-state words
  float mMorphTime = 1.0f;                           // seconds per snapshot morph
  std::array<int32_t, kMaxOutPorts> mOutPorts;       // MIDI output port ids, -1 unused
  int32_t mNumOutPorts = 0;
  std::vector<MemRelease> mMemReleases;              // module-memory releases
  std::vector<std::function<void()>> mObjReleases;   // owner-object releases
  std::vector<MemFree> mMemFrees;                    // module-memory frees
  std::vector<std::unique_ptr<UpgradeRecord>> mMergeUpgrades;
  std::vector<std::unique_ptr<UpgradeRecord>> mValueUpgrades;
  std::vector<std::unique_ptr<UpgradeRecord>> mStepFilterUpgrades;
  IEnsembleOwner* mpOwner = nullptr;                 // root controller, not owned
  THeap* mpHeap = nullptr;                           // module heap, owned
  TSModul* mpRoot = nullptr;                         // root module, owned
  TSModul* mpAudioIn = nullptr;                      // Audio In module (engine sets it)
  TSModul* mpAudioOut = nullptr;                     // Audio Out module (engine sets it)
  TStr mPlayerFile;                                  // player file name as read
  TStr mRecorderFile;                                // recorder file name as read
  std::unique_ptr<IRecordDeck> mpRecordDeck;         // recorder deck
  std::unique_ptr<IPlayDeck> mpPlayDeck;             // player deck
  TMFPlayer* mpMidiFilePlayer = nullptr;             // MIDI file player, owned through hooks
  std::vector<ISampleDataEntry*> mSampleData;        // sample-data list, not owned
  TSModul* mpFirstChanged = nullptr;                 // where the next structure pass starts
  int32_t mTickCounter = 0;                          // 0..2, recorder-deck update
  std::array<TWndProperty, kLayouts> mMainWindows;   // main-window records
  int32_t mCurrentSet = 0;                           // current layout set 0..3
  std::array<LayoutSet, kLayoutSets> mLayoutSets;    // 216 layout records
  BrowserProperty mCurBrowser;                       // current window records
  SnapViewProperty mCurSnapshot;
  TToolWndProperty mCurPlayerBox{"PlayerBox"};
  TToolWndProperty mCurRecorderBox{"RecorderBox"};
  TToolWndProperty mCurCtrlBox{"CtrlBox"};
  TToolWndProperty mCurModPrpWnd{"ModPrpWnd"};
  std::unique_ptr<TConnectionManager> mpConnections; // connection tables
  std::atomic<int32_t> mRecallDepth{0};              // raises beyond the threads' own slots
  TOutPort* mpListen[2] = {nullptr, nullptr};        // listening link
  int32_t mSetBpmBySnapshot = 0;                     // tempo follows recalled snapshots
  std::atomic<uint8_t> mMidiInActivity{0};           // set by the dispatch
  AkaiImportState mAkaiImportState;                  // disc device tree, owned, and selections
  std::array<int32_t, 16> mChannelCount{};           // instruments per channel
  std::array<std::unique_ptr<TInstr*[]>, 16> mChannels;  // 32 references per channel
  VM::QB::RelaxedAtomic<int32_t> mMidiLearn = 0;  // switched by the GUI, read by the MIDI dispatch
  int32_t mRebuildRequest = 0;
  int32_t mProtected = 0;
  int32_t mFileStage = 0;                            // 0 none, 1 header read, 2 records
  std::unique_ptr<IAudioEngine> mpEngine;            // engine
  std::unique_ptr<ICommandHistory> mpHistory;        // command history
  bool mModified = false;
  std::unique_ptr<MemoryFile> mpMemoryFile;          // memory stream for undo and rebuilds
  int32_t mMemoryReadPos = 0;
  std::array<uint32_t, kHeaderTableSize> mHeaderTable;  // float bits, -1.0 each
  int32_t mUndoRunning = 0;
  int32_t mPartialWrite = 0;
  uint8_t mClearing = 0;
  int32_t mUndoWord = 0;
  int32_t mNextModuleId = 0;
  TSModul* mpOverloadCursor = nullptr;               // instrument reduced last
  int32_t mSampleRate = 44100;
  TOSCPortManager* mpOscPortManager = nullptr;       // owned through hooks
  platform::TimerEntry* mTimer = nullptr;            // 40 ms timer
  TMidiDispatch mMidi{*this};                        // MIDI dispatch and output, last message
  TSnapshotStoreQueue mSnapshotStores;               // stores asked for by Snapshot modules
  int32_t mQwertyChannel = 1;                        // 0 off, 1..16, 17 all
  std::vector<std::pair<int32_t, TInstr*>> mAutomation;  // automation list
  int32_t mAutomationCount = -1;                     // cached parameter count
  int32_t mPanelLock = 1;  // root panel: a new ensemble starts in play mode
  int32_t mPanelOption = 1;
  TRealArray* mpTableClip = nullptr;                 // table clipboard, owned
  std::vector<TRealArray*> mTables;                  // shared tables; each removes itself
  IAudioBuf* mpAudioClip = nullptr;                  // audio clipboard, counted reference
  std::atomic<TSModul*> mpEventLoopModule{nullptr};  // module of the last event loop
  std::atomic<bool> mDeferredViewWork{false};        // some module keeps view work from a block
};
