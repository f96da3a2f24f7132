// TSModul: one module of the structure tree, its owned objects, flags, tree walks and set-ups.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/TStr.h"
#include "qb/RelaxedAtomic.h"
#include "structure/EngineTypes.h"
#include "structure/GrainProps.h"
#include "structure/ModuleFlags.h"
#include "structure/ReceiveSendList.h"

class TEnsemble;
class TInstr;
class TInPort;
class TOutPort;
struct TModulMem;
class TCtrlParam;
class ICtrlData;
class ModViewData;
class IFileName;
class TAudioFileMap;
class TAudioFileMapEntry;
class TRealArray;
class TArrayModParams;
class IDelayBuffer;
class IRecordBuffer;
class TMultiChannelBuffer;
class THDStreaming;
class ModuleDefinition;
struct ModuleTypeDescriptor;

// Which of a module's two fan-out busy marks this thread uses: kAudioEventLane while it runs
// an engine block, kGuiEventLane otherwise. The audio thread and the GUI thread both raise
// events into the same modules; each keeps its own mark, so a fan-out the GUI raises while a
// block runs (the values sent again after a rebuild) neither reads the block's marks as an
// event loop, dropping the event, nor clears them.
inline constexpr uint8_t kGuiEventLane = 0;
inline constexpr uint8_t kAudioEventLane = 1;
inline thread_local uint8_t tEventLane = kGuiEventLane;

// What the module reaches through others, and what it leaves to them:
//   ports and definitions     the input refresh and the signal-mode recomputation do nothing
//                             here; RemoveFreeGrowingInput removes through the hook the
//                             structure commands install.
//   engine                    ResetEventState clears the module's own event marks only. Memory
//                             operations go through IModuleMemoryService (ModuleServices.h).
//   control parameters        made by CreateByType through ICtrlModuleOps; ids read through
//                             ICtrlParamService; the value path runs through ICtrlModuleOps;
//                             SetRemoteType re-registers the module's MIDI sources.
//   control data, views       ICtrlData comes from the installed factory (ICtrlData.h);
//                             ApplyProtected redraws views through the ensemble's owner;
//                             UpdateStructureItem and RefreshStructureWindow do nothing.
//   sample, delay, tapedeck   the sample map comes from ISampleMapService, the delay buffers
//                             and tapes from IModuleBufferService (ModuleServices.h);
//                             InitSampleVoices runs the installed sample-voice set-up; the
//                             grain properties come with the module's memory heap.
//   control-rate routines A to D come from the engine's lookup (ModuleServices.h); the learn
//   and soft-takeover setters go through ICtrlModuleOps. The voices of buffer modules are bound
//   to their buffers by InitBufferVoices, through the family set-up of the module buffer
//   service, which also overwrites a tape deck's file.

// Type ids the structure code tests by number.
enum ModuleTypeId : int32_t {
  kTypeMacro = 4,
  kTypeIn = 5,
  kTypeOut = 6,
  kTypeInstrument = 9,
  kTypeSend = 11,
  kTypeReceive = 12,
  kTypeButton = 22,
  kTypeXY = 25,
  kTypeMultiPicture = 33,
  kTypeSingleTriggerGate = 53,
  kTypeConstant = 100,
  kTypeNoise = 204,
  kTypeRandom = 205,
  kTypeGeiger = 206,
  kTypeRampOsc = 207,
  kTypeSaturator2 = 361,
  kTypeSpread = 463,
  kTypeAudioIn = 500,
  kTypeAudioOut = 501,
  kTypeVoiceSpreader = 520,
};

// Signal mode of a module.
enum SignalMode : int32_t {
  kSignalUndecided = 0,
  kSignalEvent = 1,
  kSignalAudio = 2,
};

// The version of the module record that new modules carry.
constexpr int32_t kCurrentModuleRecordVersion = 349;
// Most children of a Macro or an Instrument.
constexpr int32_t kMaxChildren = 128;
// The generator state word that the Noise, Random and Geiger kernels start from.
constexpr uint32_t kNoiseSeed = 0xAFAA5505u;
// Offset between module ids and snapshot indexes.
constexpr int32_t kSnapshotIdBase = 10000;

// The rate factor of a module type at sample rate R and control rate C (both positive).
// Computed in double and rounded to float once.
float ComputeRateFactor(int32_t typeId, int32_t sampleRate, int32_t controlRate);

class TSModul {
 public:
  // ---- construction and life cycle ----

  // Takes the module id from the ensemble (TakeModuleId(flag)); clears the event busy and
  // pending bytes and copies the loop guard from the parent (true without a parent).
  // A null ensemble gives id 0 (free-standing modules of tests and of the reader's scratch).
  TSModul(TEnsemble* ensemble, TSModul* parent, int32_t flag);
  // Deletes the children, the ports and every owned object.
  virtual ~TSModul();
  TSModul(const TSModul&) = delete;
  TSModul& operator=(const TSModul&) = delete;

  // Root set-up: name "Ensemble", its info text, type 9, instrument and control data.
  void SetupTopLevel();
  // Back to an empty top level: deletes every child without undo, resets name, info and
  // flags, then the root set-up again.
  void ResetToEmpty();

  // A new module of the type below parent (still to be inserted); null for a type without a
  // descriptor or when an allocation fails.
  static TSModul* CreateByType(TSModul* parent, int32_t typeId, int32_t flag);
  // CreateByType with this module as parent; position is not used (ModuleAccessors.cpp).
  TSModul* CreateChild(int32_t typeId, int32_t flag, void* position);

  // ---- tree ----

  // Appends the child, registers its subtree with the instrument, marks the first changed
  // module and sets the rate factor. False when the child is null, is this module or one of
  // its ancestors, is already another module's child, or this module is full.
  bool InsertChildModule(TSModul* child);
  // InsertChildModule with the child placed at index (clamped to 0..mNumChildren).
  bool InsertChildModuleAt(TSModul* child, int32_t index);
  // InsertChildModule, then the structure item's update result, else 0 (ModuleAccessors.cpp).
  int32_t InsertChild(TSModul* child);
  // Takes the child out of the tree, keeping the object: reverse registration, wires of the
  // subtree disconnected, memory of the subtree handed to the release lists. False when the
  // module is not a child of this one.
  bool DetachChild(TSModul* child);
  // Detaches and deletes the child and its subtree at once, without undo. release: hand memory
  // to the ensemble's deferred lists (else it is freed here); refresh: refresh the views.
  void DeleteChild(TSModul* child, int32_t release, int32_t refresh);
  // Index of a child, -1 when it is none of this module's.
  int32_t IndexOfChild(const TSModul* child) const;
  // Registration hooks for the module and its subtree (insertion), and their reverse.
  void RegisterSubtree();
  void UnregisterSubtree();
  // Whether the module belongs to its ensemble's tree (the root is among its ancestors).
  bool IsInEnsembleTree() const;
  // Stores this module as the ensemble's first changed module when none is stored.
  void MarkFirstChanged();
  // Appends release records for the root's instrument object and memory.
  void ScheduleRootRelease();
  // Clears mpMem of the module and its subtree, handing each memory to the release lists
  // (release true) or freeing it at once.
  void ReleaseMemorySubtree(bool release);

  // ---- queries and walks ----
  TSModul* FindByCtrlId(int32_t id);
  TSModul* FindByType(int32_t type);
  TSModul* FindMultiVoiceInstrument(TSModul* after);
  // Fills `out` with the target's name and its ancestors' names up to start (this module).
  bool CollectNames(std::vector<TStr>& out, const TSModul* target) const;
  TSModul* GetSingleSelected();
  TInstr* GetSelectionInstrument();
  void DeselectAll();
  // Number of control parameters below this module (XY and Multi Picture count 2).
  int32_t CountControlsBelow() const;
  // Depth-first pre-order walk of the subtree; fn(module) answers false to stop. Answers false
  // when stopped. It follows only children whose parent is the module and stops at depth
  // kMaxWalkDepth, so a damaged tree cannot make it endless.
  template <typename Fn>
  bool Walk(Fn&& fn);
  // Number of modules in the subtree, this one included.
  int32_t CountSubtree() const;

  TStr GetTypeName() const;
  const ModuleTypeDescriptor* GetTypeDescriptor() const;  // ModuleAccessors.cpp
  ModuleDefinition* GetDefinition() const;                // ModuleAccessors.cpp
  bool IsRootModule() const;                              // ModuleAccessors.cpp
  bool IsStructureParent() const { return mType == kTypeMacro || mType == kTypeInstrument; }
  bool IsSampleModule() const { return mType >= 220 && mType <= 227; }
  bool IsTerminal() const {
    return mType == kTypeIn || mType == kTypeOut || mType == kTypeSend || mType == kTypeReceive;
  }
  bool IsVoiceSpreader() const;                           // ModuleAccessors.cpp
  bool IsAudio() const;                                   // ModuleAccessors.cpp
  bool IsEventMode() const;                               // ModuleAccessors.cpp
  bool IsEvent() const { return mSignalMode == kSignalEvent; }
  static bool TypeHasCtrlParam(int32_t type);
  static bool TypeHasSecondCtrlParam(int32_t type) { return type == kTypeXY || type == kTypeMultiPicture; }
  static bool TypeIsMidiControllable(int32_t type);
  static bool TypeHasSnapValue(int32_t type);
  bool HasCtrlParam() const { return TypeHasCtrlParam(mType); }
  bool IsMidiControllable() const { return TypeIsMidiControllable(mType); }
  bool HasSnapValue() const { return TypeHasSnapValue(mType); }
  bool IsSnapStored() const { return HasSnapValue() && !mNoSnapshot; }
  int32_t GetSnapshotIndex() const;                       // ModuleAccessors.cpp
  // Sink tests of the activity pass.
  bool IsSink() const;
  bool ReachesSink();
  bool Activate(bool checkOnly);
  // The instrument's voice count (1 without an instrument).
  int32_t GetInstrumentVoices() const;

  // ---- flags ----
  bool IsMuted() const { return mFlags.Test(kFlagByte1, kFlag1Muted); }
  // Muted for the engine: the stored mute or the transient engine mark.
  bool IsMutedForEngine() const { return IsMuted() || mEngineMuted != 0; }
  bool IsPortsActive() const { return mFlags.Test(kFlagByte1, kFlag1Active); }
  bool IsInactive() const { return mFlags.Test(kFlagByte1, kFlag1Inactive); }
  void SetInactive(bool on) { mFlags.Set(kFlagByte1, kFlag1Inactive, on); }
  bool IsRemote() const { return mFlags.Test(kFlagByte1, kFlag1Remote); }
  int32_t GetRemoteType() const { return mFlags.Field(kFlagByte1, kFlag1RemoteTypeMask, kFlag1RemoteTypeShift); }
  int32_t GetModeBits() const { return mFlags.Field(kFlagByte2, kFlag2ModeMask, 0); }
  int32_t GetCurve() const { return GetModeBits(); }
  int32_t GetLaw() const { return GetModeBits(); }
  int32_t GetQuality() const { return GetModeBits(); }
  bool GetWrapBit() const { return mFlags.Test(kFlagByte2, kFlag2Wrap); }
  bool IsPanelToMidi() const { return mFlags.Test(kFlagByte2, kFlag2PanelToMidi); }
  bool IsIncremental() const { return mFlags.Test(kFlagByte3, kFlag3Incremental); }
  bool IsRemoteToMidi() const { return mFlags.Test(kFlagByte3, kFlag3RemoteToMidi); }
  bool IsAutoVoiceReduction() const { return mFlags.Test(kFlagByte3, kFlag3VoiceReduction); }
  bool IsSolo() const { return mFlags.Test(kFlagByte3, kFlag3Solo); }
  bool IsMonophonic() const { return mFlags.Test(kFlagByte3, kFlag3Monophonic); }
  bool IsNotProcessed() const { return mFlags.Test(kFlagByte4, kFlag4NotProcessed); }
  void SetNotProcessed(bool on) { mFlags.Set(kFlagByte4, kFlag4NotProcessed, on); }
  bool HasEventMark() const { return mFlags.Test(kFlagByte4, kFlag4EventMark); }
  void SetEventMark(bool on) { mFlags.Set(kFlagByte4, kFlag4EventMark, on); }
  bool IsDeviceOutput() const { return mFlags.Test(kFlagByte4, kFlag4DeviceOutput); }
  void SetDeviceOutput(bool on) { mFlags.Set(kFlagByte4, kFlag4DeviceOutput, on); }
  // The engine's transient mute mark (never stored).
  void SetEngineMuted(bool on) { mEngineMuted = on ? 1 : 0; }

  // ---- setters ----
  void SetModeBits(int32_t v, bool notify);
  void SetCurve(int32_t v, bool notify) { SetModeBits(v, notify); }
  void SetLaw(int32_t v, bool notify) { SetModeBits(v, notify); }
  void SetWrapBit(int32_t b, bool notify);
  void SetWrap(int32_t b, bool notify) { SetWrapBit(b, notify); }
  void ApplyModeChange(int32_t which);
  // After a port change: every input takes its routine id from the definition again (a changed
  // one releases its event routine and marks the input for binding), every output its value
  // cell; the structure item is updated.
  void RebuildPorts();
  // Removes the growing group of a free growing input directly, without undo, when the group
  // removal rule allows it (through the hook the commands install, PortBinding.h).
  bool RemoveFreeGrowingInput(TInPort* input);
  void SetMuted(bool muted);
  void SetPortsActive(bool active);
  void SetSolo(bool solo);
  // The remote setters move the module between the instrument's MIDI tables (a change only).
  bool SetRemote(bool on);
  void SetRemoteType(int32_t type);
  // Enters the module's memory into its instrument's MIDI tables unless it is there already
  // (after the engine built the memory, and when the ports are activated).
  void RegisterMidiSources();
  // Enters it again after a remote setting changed.
  void ReregisterMidiSources();
  void SetIncremental(bool on);
  void SetRemoteToMidi(bool on);
  void SetPanelToMidi(bool on);
  void SetAutoVoiceReduction(bool on);
  // Sets the loop guard of this module and of every module below it.
  void SetEventLoopsDisabled(bool disabled);
  void SetEventLoopGuard(bool disabled) { SetEventLoopsDisabled(disabled); }
  void SetQuality(int32_t quality);
  void SuspendSamplePlayback();
  void ResumeSamplePlayback();
  // The sample modules' "AKAI Import": the import dialog through the installed hook.
  void ImportSamples();
  void ReapplyQuality();                                  // ModuleAccessors.cpp
  void SetPolyphonyMode(int32_t mode);                    // ModuleAccessors.cpp
  void ApplyMonoSwitch();                                 // ModuleAccessors.cpp
  // The mono switch body: set 3.4, update the module, turn polyphonic ports monophonic.
  void DoMonoSwitch();
  // A module of the structure tells the root controller of its new name.
  void SetName(const TStr& name);
  void SetInfo(const TStr& info) { mInfo = info; }
  void ApplyProtected(bool on);
  // Each module of the subtree gets fresh panel data of its kind.
  void ResetViewData();
  // Asks the panel data to open the panel window: panel B for the root, panel A otherwise.
  void OpenPanel(int32_t unused);
  // Whether the module's view data of that panel (1 A, 2 B) is not hidden.
  bool IsShownOnPanel(int32_t panel) const;
  // Type 9 with panel data: the nine panel placements of the current screen set.
  void ResetPanelPlacements();
  // The root module's panel window: placement stored into, or recalled from, layout `layout`.
  void StoreRootPanelLayout(int32_t layout);
  void RecallLayout(int32_t layout, int32_t withSize);
  // Marks the module selected and, inside the structure, makes it the root controller's current
  // object (without showing the properties window) and its instrument the current one.
  void Select();
  void Deselect();
  // Audio In and Audio Out open the device setup; any other module becomes the current object
  // of the properties window, which is shown with show.
  void ShowProperties(bool show);

  // ---- engine-facing per-module set-ups ----
  void UpdateRateFactor();
  void UpdateRateCoefficient() { UpdateRateFactor(); }
  // UpdateRateFactor for this module and every module below it.
  void OnControlRateChangedAll();
  void InitVoiceState();
  void InitModuleState() { InitVoiceState(); }
  // InitVoiceState for the subtree, with the ensemble's bulk-update count raised.
  void InitVoiceStateAll();
  void InitVoices();
  // Sample players (220 to 227): the type's voice set-up for every voice slot of the memory (the
  // staged payload during a rebuild); with update the engine chooses the module's kernel again.
  void InitSampleVoices(bool update);
  // The map editor should show the map's current entry (one atomic store: audio thread too).
  void NotifyMapEditor() { mMapEditorPending.store(true, std::memory_order_release); }
  void InitBufferVoices(bool refresh);
  void InitDelayVoices(bool refresh) { InitBufferVoices(refresh); }
  // Creates the type memory that is missing (delay buffer, tape, block buffers, disk stream).
  void CreateTypeMemory();
  void EnsureDelayBuffer() { CreateTypeMemory(); }
  // The buffers of this module and every module below it follow the ensemble's sample rate.
  void ResetBuffersAll();
  // Tape decks (440, 441).
  bool IsTapedeck() const { return mType == 440 || mType == 441; }
  void StopTapedeck();
  void UpdateTapedeck(bool keep);
  void ReinitTapedeckMode();
  // Clears this thread's busy marks and the pending loop reports, for the whole subtree.
  void ResetEventState();
  // Removes every fan-out pair (routine, mem) of this module and of every module below it.
  int32_t RemoveEventDestination(EventRoutine routine, TModulMem* mem);
  // Removes every fan-out pair aimed at mem, in this module and every module below it.
  int32_t RemoveDestinationMemory(TModulMem* mem);
  float GetInputValue(int32_t voice, int32_t input) const;  // ModuleAccessors.cpp
  float GetCurrentInputValue(int32_t input) const;          // ModuleAccessors.cpp

  // ---- view-facing operations ----
  // Passes the refresh mask to the views of both panels. Inside an engine block (a MIDI
  // controller moving a panel control) the views are the GUI thread's: the mask is kept in the
  // module and the ensemble's timer refreshes them (RunDeferredViewWork).
  void UpdateViews(uint32_t mask);
  // Inside an engine block: the instrument's snapshots are marked modified by the ensemble's
  // timer (RunDeferredViewWork).
  void DeferSnapshotsModified();
  // GUI thread: what blocks asked of this module's views since the last call.
  void RunDeferredViewWork();
  void UpdateStructureItem(int32_t mask);
  void RefreshStructureWindow();

  // ---- control values, automation, snapshots, internal MIDI and per-type operations ----
  // Control-parameter words and flags (ModuleAccessorsCtrl.cpp).
  int32_t GetCtrlValueWord() const;
  void SetCtrlValueWord(int32_t value);
  int32_t GetCtrl2ValueWord() const;
  int32_t SetCtrlAuxWord(int32_t value);
  int32_t GetCtrlLimit() const;
  void SetCtrlFlag(bool on);
  bool GetCtrlFlag() const;
  void SetCtrl2Flag(bool on);
  bool GetCtrl2Flag() const;
  // The first control parameter's mode word (non-zero: a graduated lamp); 0 without one.
  int32_t GetCtrlMode() const;
  int32_t GetCtrlNumberX() const;
  void SetCtrlNumberX(int32_t number);
  int32_t GetCtrlNumberY() const;
  void SetCtrlNumberY(int32_t number);
  void SetLearn(bool on);
  void SetLearnY(bool on);
  void SetSoftTakeover(bool on);
  // Value path of the control parameters (ModuleAccessorsCtrl.cpp, through ICtrlModuleOps).
  void SetCtrlStep(int32_t step, bool rebuild = true, bool force = false);
  void SetCtrlStepY(int32_t step);
  // The step that moving by delta would give, not sent; 0 without a parameter.
  int32_t StepCtrl(int32_t delta);
  int32_t StepCtrlY(int32_t delta);
  int32_t GetCtrlStep() const;
  int32_t GetCtrlStepY() const;
  int32_t StepCtrlStep(int32_t delta) { return StepCtrl(delta); }
  int32_t StepCtrlStepY(int32_t delta) { return StepCtrlY(delta); }
  void SetCtrlFrom(float value);
  void SetCtrlTo(float value);
  void SetCtrlStepSize(float value);
  void SetCtrlNoSnapshot(bool on);
  float GetCtrlValue() const;
  float GetCtrlValueY() const;
  // The panel views' names of SetCtrlStep and SetCtrlStepY.
  void SetCtrlPosition(int32_t step, bool rebuild, bool force) { SetCtrlStep(step, rebuild, force); }
  void SetCtrlPositionY(int32_t step) { SetCtrlStepY(step); }
  // Fields of the first control parameter (defaults without one).
  float GetCtrlFrom() const;    // 0.0 without
  float GetCtrlTo() const;      // 1.0 without
  int32_t GetCtrlSteps() const;  // 0 without
  int32_t GetCtrlNumSteps() const { return GetCtrlSteps(); }
  int32_t GetCtrlAutomationId() const;
  bool GetCtrlNotAutomatable() const;
  bool GetCtrlSoftTakeover() const;
  bool GetSoftTakeover() const { return GetCtrlSoftTakeover(); }
  bool GetCtrlNoSnapshot() const;
  bool GetCtrlNoRandomize() const;
  // Automation, snapshots, banks.
  TStr GetSnapshotName(TStr& out, int32_t index) const;     // ModuleAccessorsCtrl.cpp
  void ChangeAutomationId(int32_t id, bool second);         // ModuleAccessorsCtrl.cpp
  // Bank-array walks over the children (macros entered, instruments not): every child with a
  // snapshot value allocates, deletes or selects the bank's array of its control parameters
  // (XY both). Bodies by the snapshot code (SnapshotOperations.h).
  void AddBankArrays(int32_t bank, bool undoable);
  void DeleteBankArrays(int32_t bank);
  void SelectBankArrays(int32_t bank, bool undoable);
  // The learn modes of the ensemble's connection tables (ModuleAccessorsCtrl.cpp).
  void SetSenderLearnMode(bool on);
  bool IsSenderLearnMode() const;
  void SetReceiverLearnMode(bool on);
  bool IsReceiverLearnMode() const;
  void SetSenderLearnModus(bool on) { SetSenderLearnMode(on); }
  void SetReceiverLearnModus(bool on) { SetReceiverLearnMode(on); }
  // Internal MIDI from another instrument, on an instrument module (kind 0 note off, 1 note on,
  // 2 poly aftertouch, 3 control change, 4 program change, 5 channel aftertouch, 6 pitch bend;
  // value 0..1). Nothing reaches an instrument whose MIDI In Active is off.
  void ReceiveInternalMidi(int32_t kind, int32_t number, float value);
  // Value path and engine-facing per-type operations.
  // Writes value cell `cell` of voice 0 and fans the value out on output `output`.
  void SetEventOutput(int32_t output, int32_t cell, float value);
  void RefreshOutputs();
  void OnTableChanged();
  void LoadTableData();
  // Ramp Osc: its state block (made once, zeroed) in cell 3 of every voice of the memory being
  // built, and the phase factor for the ensemble's sample rate. Runs with the rate factor.
  static constexpr size_t kRampOscStateBytes = 8192;
  static constexpr int32_t kRampOscStateCell = 3;
  void InitRampOsc();
  Kernel GetControlRateRoutineA() const;
  Kernel GetControlRateRoutineB() const;
  Kernel GetControlRateRoutineC() const;
  // The fourth choice, for panel views: none for a muted module or one whose outputs reach no
  // consumer, else the lookup's routine of the fourth list (no type has one there).
  Kernel GetControlRateRoutineD() const;
  GraphRoutine GetGraphRoutine() const;
  void OverwriteTapedeckFile();
  // Small answers of the module's own fields.
  int32_t GetButtonMode() const { return mButtonMode; }
  // Appends every instrument module of the subtree (type 9 with an instrument) to out.
  void CollectInstruments(std::vector<TSModul*>& out);

  // Depth limit of every recursive walk: deeper than any valid file (nesting <= 32) allows.
  static constexpr int32_t kMaxWalkDepth = 64;

  // ---- fields: identity, tree and owned objects ----
  TEnsemble* mpEnsemble = nullptr;     // owning ensemble
  TSModul* mpParent = nullptr;         // parent; null at the root
  TSModul** mppChild = nullptr;        // owned children
  int32_t mNumChildren = 0;            // number of children
  int32_t mChildCapacity = 0;          // room in mppChild
  TInPort** mppInPort = nullptr;       // owned inputs
  int32_t mNumInPorts = 0;             // number of inputs
  TOutPort** mppOutPort = nullptr;     // owned outputs
  int32_t mNumOutPorts = 0;            // number of outputs
  int32_t mType = 0;                   // type id 4..523 (0 for unmapped old codes)
  int32_t mId = 0;                     // module id; snapshot index = mId - 10000
  TStr mName;                          // name (terminal: the parent port's label)
  TStr mInfo;                          // info text
  int32_t mTerminalIndex = -1;         // In, Out, Send, Receive: index of the parent port
  TStr mReceiveSendName;               // Receive: name of the Send it listens to
  TSModul* mpSelectedSend = nullptr;   // Receive: the selected Send (not owned)
  TReceiveSendList mSendList;          // Receive: the Sends it offers
  const TStr& GetSendName() const { return mReceiveSendName; }
  TInstr* mpInstr = nullptr;           // instrument holding the module (an instrument's own)
  bool mOwnsInstr = false;             // true for an instrument module
  TModulMem* mpMem = nullptr;          // module memory; null until the engine builds it
  TCtrlParam* mpCtrlParam = nullptr;   // first control parameter, owned
  TCtrlParam* mpCtrlParam2 = nullptr;  // second control parameter (XY, Multi Picture), owned
  ICtrlData* mpCtrlData = nullptr;     // panel data, owned
  ModViewData* mpModViewData = nullptr;  // box in the parent's structure view, owned
  void* mpStructureItem = nullptr;     // view object of the box, not owned
  int32_t mSignalMode = kSignalUndecided;  // 1 event, 2 audio
  int32_t mMinPortGroups = 0;          // own minimum number of port groups
  int32_t mRecordVersion = kCurrentModuleRecordVersion;  // version of the record read from
  int32_t mFileVersion = 0;            // structure-file version of the record
  int32_t mCurrentSnapshot = 0;        // instrument: current-snapshot word
  int32_t mButtonMode = 1;             // Button: 1 trigger, 2 gate, 3 toggle
  int32_t mSnapshotMode = 0;           // 0, 1, 2
  uint8_t mNoSnapshot = 0;             // value not stored in snapshots
  IFileName* mpFileName = nullptr;     // file after an open or save
  TAudioFileMap* mpSampleMap = nullptr;  // 220..227
  // Entry the views show (not owned); the sample voices store it from the audio thread.
  std::atomic<TAudioFileMapEntry*> mpDisplayedEntry{nullptr};
  // Set when a voice changed the map's current entry; the map editor clears it when it shows it.
  std::atomic<bool> mMapEditorPending{false};
  TRealArray* mpTable = nullptr;       // 208, 421 (may be null)
  TArrayModParams* mpArrayModParams = nullptr;  // 208, 421, owned
  void* mpViewParams[5] = {};          // base, XY, picture, waveform, table view records
  float mLength = 0.0f;                // ms for delays, s for tapedecks
  IDelayBuffer* mpDelayBuffer = nullptr;  // 26, 340..344, owned
  IRecordBuffer* mpRecordBuffer = nullptr;  // 440, 441, owned
  TMultiChannelBuffer* mpChannelBuffer[2] = {};  // 440, 441, owned
  THDStreaming* mpStream = nullptr;    // 440, 441, owned
  std::unique_ptr<uint8_t[]> mpRampOscState;  // 207: the state block every voice's cell 3 points at
  double mPhaseFactor = 0.0;           // 207: 2^48 / the ensemble's sample rate
  TGrainProps* mpGrainProps = nullptr;  // 225, 344, owned
  int32_t mStoredQuality = 0;          // quality saved by SuspendSamplePlayback
  uint8_t mWaitingForSamples = 0;      // sample data pending
  VM::QB::RelaxedAtomic<uint8_t> mSelected = 0;  // selected (not stored; read by MIDI learn)
  uint8_t mEventLoopsDisabled = 1;     // event-loop guard
  uint8_t mEventBusy[2] = {0, 0};      // fan-out busy, one mark per event lane
  uint8_t mEventLoopReported = 0;      // loop report pending
  uint8_t mViewsChanged = 0;           // view refresh pending
  uint8_t mDeferredViews = 0;          // blocks asked for a view refresh (mDeferredViewMask)
  uint8_t mDeferredModified = 0;       // blocks changed a value kept in the snapshots
  uint32_t mDeferredViewMask = 0;      // the refresh masks blocks asked for, or-ed
  uint8_t mParamsChanged = 0;          // view parameters changed
  uint8_t mEngineMuted = 0;            // transient engine mute mark, never stored
  uint8_t mVisitMark = 0;              // per-search visited mark of Activate/ReachesSink
  ModuleFlags mFlags;                  // the four stored flag bytes

 private:
  bool GrowChildren();
  // The fixed ports of the type and the minimum number of port groups.
  void BuildInitialPorts();
  bool Detach(TSModul* child, bool release);
  void CreateOwnInstrument();
  void ReleaseOwnInstrument();
  void DeleteOwnedObjects();
  bool ReachesSinkVisit(int32_t depth);
  bool ActivateCheck(int32_t depth);
  void ClearVisitMarks();
  template <typename Fn>
  bool WalkDepth(Fn& fn, int32_t depth);
};

template <typename Fn>
bool TSModul::Walk(Fn&& fn) {
  return WalkDepth(fn, 0);
}

template <typename Fn>
bool TSModul::WalkDepth(Fn& fn, int32_t depth) {
  if (depth > kMaxWalkDepth) return true;
  if (!fn(this)) return false;
  for (int32_t i = 0; i < mNumChildren; ++i) {
    TSModul* c = mppChild[i];
    // An entry whose parent is another module is damage (the tree never holds one): skip it.
    if (c != nullptr && c->mpParent == this && !c->WalkDepth(fn, depth + 1)) return false;
  }
  return true;
}
