// The run-time companion of an instrument module: voices and their allocation, MIDI reception
// settings, MIDI source tables, tuning, snapshot banks, the panel colour scheme and the
// registries of panel controls, sends, receives and automation ids.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/TShared.h"
#include "base/TStr.h"
#include "qb/RelaxedAtomic.h"

class TEnsemble;
class TInstr;
class TSModul;
class TSnapBank;
class TInOut;
class IBmp;
struct TModulMem;
namespace VM::QB {
class FileName;
}

// Reached through others:
// - the MIDI source handlers belong to the control code, which installs them at start-up
//   (InstallMidiSourceRoutines); without them RegisterMidiModule enters no module.
// - snapshot master, current instrument: through the root controller (IEnsembleOwner).
// - StepMorph, the source-table builder and the info-module refresh belong to the snapshot and
//   control code; the tables and lists exist here and are filled through AddSource/AddInfo.
// - module, control-parameter and memory queries go through IInstrModuleAccess.

// A MIDI source handler: (memory, note or controller, value, voice, unison index).
using MidiSourceHandler = void (*)(TModulMem*, int32_t, float, int32_t, int32_t);

// The routines of the MIDI source modules and of panel controls under MIDI remote, installed
// by the control code at start-up. A null handler keeps its modules out of the tables.
struct MidiSourceRoutines {
  MidiSourceHandler notePitch = nullptr;        // NotePitch: note-on table, at the front
  MidiSourceHandler spread = nullptr;           // Spread: note-on table, at the front
  MidiSourceHandler onVelocity = nullptr;       // On. Vel: note-on table
  MidiSourceHandler offVelocity = nullptr;      // Off Vel.: note-off table
  MidiSourceHandler gate = nullptr;             // Gate: note-on and note-off tables
  MidiSourceHandler singleTriggerGate = nullptr;  // ST Gate: note-on and note-off tables
  MidiSourceHandler selectedGate = nullptr;     // Sel. Gate: note-on and note-off tables
  MidiSourceHandler controller = nullptr;       // Controller: controller table
  MidiSourceHandler polyAftertouch = nullptr;   // Poly AT: poly aftertouch table
  MidiSourceHandler selectedPolyAftertouch = nullptr;  // SelPolyAT: poly aftertouch table
  MidiSourceHandler panel = nullptr;            // panel controls under MIDI remote
  // The list handlers: pitch bend (low data byte, high data byte / 127), channel aftertouch
  // (pressure byte), program change (program number).
  void (*pitchBend)(TModulMem*, int32_t lsb, float high) = nullptr;
  void (*channelAftertouch)(TModulMem*, int32_t pressure) = nullptr;
  void (*programChange)(TModulMem*, int32_t program) = nullptr;
  // Control-parameter answers the registration needs: whether the module's first control
  // parameter has a current bank array (null: none has), and clearing its last remote value.
  bool (*hasCurrentBankArray)(const TSModul*) = nullptr;
  void (*clearLastRemote)(TSModul*) = nullptr;
  // The root instrument's Master list became empty: master level and gain back to level 0.
  void (*masterListEmptied)(TInstr& root) = nullptr;
};
// GUI thread, at start-up (before any module registers).
void InstallMidiSourceRoutines(const MidiSourceRoutines& routines);
const MidiSourceRoutines& GetMidiSourceRoutines();

class TInstr {
 public:
  // The instrument panel's lock: non-zero is play mode (values change), 0 edit mode.
  int32_t GetPanelLock() const { return mPanelLock; }
  void SetPanelLock(int32_t lock) { mPanelLock = lock; }
  static constexpr int kMaxVoices = 1024;
  static constexpr int kBanks = 16;
  static constexpr int kMapEntries = 128;
  static constexpr int kSourceTables = 7;
  static constexpr int kSourceEntries = 128;
  static constexpr int kColourCells = 32;
  static constexpr int kReleasedBase = -300;  // note code of a voice never used; -300 - n released
  static constexpr int32_t kRecordVersion = 13;

  // MIDI source tables, in record order.
  enum SourceTable : int {
    kNoteOnSources = 0,
    kNoteOffSources = 1,
    kPolyAtSources = 2,
    kPitchBendSources = 3,
    kControllerSources = 4,
    kChannelAtSources = 5,
    kProgramSources = 6,
  };
  // Growth of the snapshot-stored control list.
  static constexpr int32_t kSnapshotListGrowth = 1000;
  static constexpr int32_t kSnapshotListBlocks = 1024;
  // Information-module lists.
  enum InfoList : int { kTuningInfo = 0, kNoteRangeInfo, kMidiChannelInfo, kVoiceInfo, kMasterInfo, kInfoLists };
  // Voice assign mode bits.
  static constexpr int32_t kAssignReuseSameNote = 1;
  static constexpr int32_t kAssignLastFreed = 2;
  static constexpr int32_t kAssignNearestNote = 4;

  // Builds the instrument of an instrument module (the module's ensemble comes from it).
  explicit TInstr(TSModul* module);
  // The same with the ensemble given (a module outside any tree; tests).
  TInstr(TSModul* module, TEnsemble* ensemble);
  virtual ~TInstr();
  TInstr(const TInstr&) = delete;
  TInstr& operator=(const TInstr&) = delete;

  TEnsemble* GetEnsemble() const { return mpEnsemble; }
  TSModul* GetModule() const { return mpModule; }
  bool IsRootInstrument() const;

  // ---- Notes, pedals, aftertouch (audio thread) ----
  void NoteOn(int32_t note, float velocity);
  void NoteOff(int32_t note, float releaseValue);
  void SustainOn();
  void SustainOff();
  void HoldOn();
  void HoldOff();
  void PolyAftertouch(int32_t note, float value);
  // Silences and rebuilds the voice ring (call with audio suspended, or from the audio thread).
  void ResetVoices(bool release);
  float NextRandom();

  // Voice allocator and the voice order (see the ring invariants in the .cpp).
  int32_t AllocateVoice(int32_t unisonStep, int32_t hint, int32_t note);
  // Takes voice v out of the order and puts it right after voice a (nothing when v == a).
  void MoveVoiceAfter(int32_t a, int32_t v);
  // Puts v at the end of the released voices: after the last touched voice, or right before
  // the head (which v becomes) when none is; v is the last touched voice afterwards.
  void TouchVoice(int32_t v);
  // The note sources of a voice: every note-on (note-off) source routine in list order with
  // (memory, the voice's note, value, voice, the voice's unison index).
  void CallNoteOnSources(int32_t voice, float velocity);
  void CallNoteOffSources(int32_t voice, float value);
  // Calls the selected-note gate routine of every note-off source that has it with
  // (memory, note, 0.0), so that a gate selected on that note closes.
  void ReleaseSelectedGates(int32_t note);

  // Voice state read-outs.
  int32_t GetVoiceNote(int32_t v) const { return InRange(v) ? mNote[v] : kReleasedBase; }
  int32_t GetVoiceUnison(int32_t v) const { return InRange(v) ? mUnison[v] : 0; }
  bool IsVoiceSustained(int32_t v) const { return InRange(v) && mSustained[v] != 0; }
  bool IsVoiceHeld(int32_t v) const { return InRange(v) && mHeld[v] != 0; }
  int32_t GetNextVoice(int32_t v) const { return InRange(v) ? mNext[v] : -1; }
  int32_t GetPrevVoice(int32_t v) const { return InRange(v) ? mPrev[v].load() : -1; }
  int32_t GetNewestVoice() const { return mPrev[mHead]; }
  int32_t GetHead() const { return mHead; }
  int32_t GetLastTouched() const { return mLastFree; }
  int32_t GetNoteOnStart() const { return mNoteOnStart; }
  bool IsSustainDown() const { return mSustainDown != 0; }

  // ---- Settings ----
  int32_t GetVoiceCount() const { return mVoiceCount; }
  int32_t GetMaxUnison() const { return mMaxUnison; }
  int32_t GetMinUnison() const { return mMinUnison; }
  // A negative value leaves that count; counts are clamped (1..1024, 0 gives 1, unison within
  // the voices); a change of the voice count rebuilds the voice ring with audio suspended and
  // brings the engine up to date, so the instrument's modules get memories for the new count.
  // The Voice Info modules and the instrument's views refresh.
  void SetVoiceCounts(int32_t voices, int32_t maxUnison, int32_t minUnison);
  // The same clamping and ring rebuild without engine work or refreshes, for callers that
  // bring the engine up to date themselves (loading, rebuild passes); true when a count changed.
  bool StoreVoiceCounts(int32_t voices, int32_t maxUnison, int32_t minUnison);
  // Applies the voice counts read with the record (after the structure is built).
  void ApplyStoredVoiceCounts(bool apply);
  int32_t GetPendingVoiceCount(int i) const { return mPendingCounts[i]; }
  int32_t GetPackedVoiceCounts() const { return mPackedCounts; }
  int32_t GetLowerNote() const { return mLowerNote; }
  int32_t GetUpperNote() const { return mUpperNote; }
  void SetLowerNote(int32_t n);
  void SetUpperNote(int32_t n);
  int32_t GetNoteShift() const { return mNoteShift; }
  void SetNoteShift(int32_t n);
  float GetUnisonSpread() const { return mUnisonSpread; }
  void SetUnisonSpread(float s);
  int32_t GetSustainController() const { return mSustainCtrl; }
  void SetSustainController(int32_t c) { mSustainCtrl = c; }
  int32_t GetHoldController() const { return mHoldCtrl; }
  void SetHoldController(int32_t c) { mHoldCtrl = c; }
  int32_t GetMorphController() const { return mMorphCtrl; }
  void SetMorphController(int32_t c) { mMorphCtrl = c; }
  int32_t GetReceiveChannel() const { return mReceiveChannel; }
  int32_t GetSendChannel() const { return mSendChannel; }
  void SetReceiveChannel(int32_t channel1to16);  // stored 0-based; re-registers on change
  void SetSendChannel(int32_t channel1to16);
  float GetTune() const { return mTune; }
  float GetEffectiveTune() const { return mEffectiveTune; }
  void SetTune(float semitones, bool recomputeOnly);
  // The effective tuning as a snapshot stored it (no recomputation from the parent).
  void SetEffectiveTuneValue(float semitones) { mEffectiveTune = semitones; }
  int32_t GetVoiceAssignMode() const { return mAssignMode; }
  void SetVoiceAssignMode(int32_t m) { mAssignMode = m; }
  int32_t GetRecallByMidi() const { return mRecallByMidi; }
  void SetRecallByMidi(int32_t v) { mRecallByMidi = v; }
  int32_t GetRecallByParent() const { return mRecallByParent; }
  void SetRecallByParent(int32_t v) { mRecallByParent = v; }
  int32_t GetStoreByParent() const { return mStoreByParent; }
  void SetStoreByParent(int32_t v) { mStoreByParent = v; }
  int32_t GetOnlyIfChanged() const { return mOnlyIfChanged; }
  void SetOnlyIfChanged(int32_t v) { mOnlyIfChanged = v; }
  int32_t GetLegacyInternalMidi() const { return mLegacyInternalMidi; }
  void SetLegacyInternalMidi(int32_t v) { mLegacyInternalMidi = v; }
  int32_t GetIncremental() const { return mIncremental; }
  void SetIncremental(int32_t v) { mIncremental = v; }
  int32_t GetPanelToMidi() const { return mPanelToMidi; }
  void SetPanelToMidi(int32_t v) { mPanelToMidi = v; }
  int32_t GetRemoteToMidi() const { return mRemoteToMidi; }
  void SetRemoteToMidi(int32_t v) { mRemoteToMidi = v; }
  int32_t GetSoftTakeover() const { return mSoftTakeover; }
  void SetSoftTakeover(int32_t v) { mSoftTakeover = v; }
  int32_t GetMidiInActive() const { return mMidiInActive; }
  void SetMidiInActive(int32_t v) { mMidiInActive = v; }
  int32_t GetMidiOutActive() const { return mMidiOutActive; }
  void SetMidiOutActive(int32_t v) { mMidiOutActive = v; }
  int32_t GetMidiInPort() const { return mMidiInPort; }
  int32_t GetAllMidiInPorts() const { return mAllMidiIn; }
  void SetMidiInPort(int32_t port, int32_t all) { mMidiInPort = port; mAllMidiIn = all; }
  void SetMidiOutPort(int32_t port, int32_t all) { mMidiOutPort = port; mAllMidiOut = all; }
  // The stored output port index and the all-ports field, as the property commands write them.
  int32_t GetMidiOutPortField() const { return mMidiOutPort; }
  int32_t GetAllMidiOutPorts() const { return mAllMidiOut; }
  // The property pages' accessors: channels shown from 1, the own tune written with the
  // effective tunes below, the voice counts one at a time (-1 leaves the other two), the
  // snapshot switches as booleans.
  int32_t GetReceiveChannelDisplay() const { return mReceiveChannel + 1; }
  int32_t GetSendChannelDisplay() const { return mSendChannel + 1; }
  void SetTuneValue(float semitones) { SetTune(semitones, false); }
  int32_t GetMinUnisonVoices() const { return mMinUnison; }
  void SetVoiceNumber(int32_t n) { SetVoiceCounts(n, -1, -1); }
  void SetUnisonVoiceNumber(int32_t n) { SetVoiceCounts(-1, n, -1); }
  void SetMinUnisonVoiceNumber(int32_t n) { SetVoiceCounts(-1, -1, n); }
  void SetSnapRecallByParent(bool on) { mRecallByParent = on ? 1 : 0; }
  void SetSnapOnlyIfChanged(bool on) { mOnlyIfChanged = on ? 1 : 0; }
  // The port filter of incoming MIDI (audio thread): receiving is on and the event comes from
  // any port when all are chosen, from port 0, or from the chosen port.
  bool AcceptsMidiPort(int32_t port) const;
  // The texts of the port selection: "inactive", "All", the chosen port's name, or "None".
  TStr GetReceivePortText() const;
  TStr GetSendPortText() const;
  // The instrument-wide MIDI switches, each one undoable group ("All " or "None " and the
  // label) over the instrument's flag and its panel controls' flags (bodies by the control
  // code, InstrMidiSwitches.h).
  void SetIncrementalAll(bool on);
  void SetPanelToMidiAll(bool on);
  void SetRemoteToMidiAll(bool on);
  void SetMidiInActiveAll(bool on);
  void SetSoftTakeoverAll(bool on);
  // -1 all output ports, else the chosen port (0 or more), else -2 (none chosen).
  int32_t GetMidiOutPort() const;
  bool IsInternalMidiSendOn() const;
  void SetMasterTune(float semitones);
  float GetMasterTune() const;
  // The ensemble's master level in dB and the engine's output gain from it (on the ensemble's
  // own instrument). Nothing changes for NaN, for an unchanged level or without an engine.
  void SetMasterLevel(float decibels);
  float GetMasterLevel() const;
  // Two integer settings whose change needs an engine rebuild: stored, then the ensemble is
  // asked for a deferred rebuild. Kept for the session only (no file stores them).
  static constexpr int kRebuildSettings = 2;
  void SetRebuildSetting(int which, int32_t value);
  int32_t GetRebuildSetting(int which) const {
    return which >= 0 && which < kRebuildSettings ? mRebuildSettings[which] : 0;
  }
  // The state of the instrument's random generator (NextRandom continues from it).
  void SetRandomSeed(uint32_t seed) { mRandom = seed; }
  uint32_t GetRandomSeed() const { return mRandom; }

  void SetMidiActivity(bool on) { mMidiActivity = on ? 1 : 0; }
  void ClearMidiActivity() { mMidiActivity = 0; }
  bool GetMidiActivity() const { return mMidiActivity != 0; }
  void SetCurrentSnapshot(int32_t n);
  int32_t GetCurrentSnapshot() const;
  void SetSnapshotNumber(int32_t n) { mSnapWords[1] = n; mSnapWords[2] = 0; }
  int32_t GetSnapshotMark() const { return mSnapWords[0]; }
  int32_t GetSnapshotNumber() const { return mSnapWords[1]; }
  float GetMorphTime() const;
  void SetLoadedSnapshot(int32_t n) { mLoadedSnapshot = n; }
  int32_t GetLoadedSnapshot() const { return mLoadedSnapshot; }
  bool GetPanelFlag() const { return mPanelFlag != 0; }
  bool RegisterStartStopModule(TModulMem* mem);
  int32_t GetRecordVersion() const { return kRecordVersion; }
  void SetModuleNumberCounter(int32_t n) { mModuleNumber = n; }
  int32_t TakeModuleNumber(bool advance);
  const TStr& GetText() const { return mText; }
  void SetStateWord(int32_t w) { mStateWord = w; }
  int32_t GetStateWord() const { return mStateWord; }

  // Morph state (stored in the record; driven by the snapshot code).
  // Position, target and step are written by the morph tick (audio thread) and by whoever sets
  // a target: atomic, the step stored after the target and read before it.
  float GetMorphPosition() const { return mMorphPos.load(std::memory_order_acquire); }
  void SetMorphPositionValue(float p) { mMorphPos.store(p, std::memory_order_release); }
  int32_t GetMorphRef(int i) const { return mMorphRef[i & 1]; }
  void SetMorphRef(int i, int32_t ref) { mMorphRef[i & 1] = ref; }
  int32_t GetMorphValue() const { return mMorphValue; }
  void SetMorphValue(int32_t v) { mMorphValue = v; }
  int32_t GetMorphWord() const { return mMorphWord; }
  void SetMorphWord(int32_t v) { mMorphWord = v; }
  // One control-rate morph step (MorphStep); true when the morph reached its target now.
  bool StepMorph();

  // ---- Snapshot store and recall (bodies by the snapshot code, SnapshotOperations.h) ----
  // Stores the current state into the slot (undoable as the group "Store Snapshot"); childMode
  // 0 current, 1 append, 2 insert at the slot for the children that store by parent. Answers
  // the slot used, or -1.
  int32_t StoreSnapshot(int32_t slot, const TStr& name, bool undoable, int32_t childMode);
  void StoreSnapshotValues(int32_t slot);
  // A program change: slots outside 0..127 do nothing (any thread).
  void RecallSnapshot(int32_t slot);
  // Sends the slot's stored values; true when an engine rebuild is needed.
  bool ApplySnapshot(int32_t slot, bool fromParent);
  bool ApplyDefaults(bool fromParent);
  void CompareSnapshot(bool on);
  void KeepUneditedState();
  void MarkSnapshotsModified();
  bool SnapshotDiffers(int32_t slot);
  void SetMorphTarget(float target, bool immediate);
  // ---- Morph and random (bodies by the snapshot code) ----
  void SetMorphTime(float seconds);
  void SetMorphSourceA(int32_t bank, int32_t slot);
  void SetMorphSourceB(int32_t bank, int32_t slot);
  bool MorphStep();
  int32_t ApplyMorph();
  // True when a switch-like control changed the structure (a rebuild is needed).
  bool SwitchMorphEnd(bool fromParent, bool takeA);
  void SetRandomAmount(int32_t percent, bool fromParent);
  // True when a Receive or Switch moved (a rebuild is needed).
  bool RandomizeValues(bool fromParent);
  bool RandomMorph(bool fromParent);
  // The random amount 0..100 as stored (no child walk).
  int32_t GetRandomAmount() const { return mRandomAmount.load(std::memory_order_relaxed); }
  void SetRandomAmountValue(int32_t a) { mRandomAmount.store(a, std::memory_order_relaxed); }
  // Bank operations: CreateBank answers the new bank number or -1; CreateNewBank creates and
  // selects one ("No free bank in instrument."); DeleteBank refuses the last bank.
  int32_t CreateBank(bool undoable);
  void CreateNewBank();
  void DeleteBank(int32_t bank);
  void SelectBank(int32_t bank, bool undoable);
  void SetBankName(const TStr& name);
  // Group "Clone Bank": a new bank with the current bank's used slots, made current.
  void CloneBank();

  // ---- Snapshot slot editing ----
  // First free slot of the current bank from 0; 129 when it is full.
  int32_t FirstFreeSlot() const;
  // Over the banks in bank order up to the first missing one: the first free slot of the first
  // bank that has one (FindFreeSlotAnyBank) or that bank's number (FindBankWithFreeSlot); -1
  // when no bank exists or the fewer than 16 banks are full, -2 when all 16 banks are full.
  int32_t FindFreeSlotAnyBank() const;
  int32_t FindBankWithFreeSlot() const;
  // Decides the store mode (mStoreMode, also answered) for a store, append or insert at slot;
  // a full bank asks what to do and may change the slot.
  int32_t PrepareStoreSlot(int32_t& slot, bool insert);
  // Group "Insert Snapshot" / "Append Snapshot" in the mode PrepareStoreSlot left; the slot
  // stored, or 0 when nothing was.
  int32_t InsertSnapshot(int32_t slot, const TStr& name);
  int32_t AppendSnapshot(int32_t slot, const TStr& name);
  void CopySnapshot(int32_t sourceBank, int32_t sourceSlot, int32_t targetBank, int32_t targetSlot);
  // A free slot or a missing bank is left alone.
  void DeleteSnapshot(int32_t bank, int32_t slot);
  // Group "Compress SnapShots": the used slots move down to close the gaps; true when any moved.
  bool CompressSnapshots();
  // Group "Init Snapshots": every used slot of the current bank is deleted.
  void InitSnapshots();
  // False for a slot outside 0..127.
  bool RenameSnapshot(int32_t slot, const TStr& name);
  // Used slot: its name; free slot 0..127: "<empty>"; any other slot: empty.
  TStr GetSnapshotName(int32_t slot) const;
  // The proposal for the next snapshot's name, from the last stored or recalled one.
  TStr NextSnapshotName() const;
  // GUI thread: the Snapshot module's store, not undoable. A bank (0 .. 15) that does not exist
  // is created (with tempo for the root instrument) and gets its value arrays; the bank is
  // selected and the user slot stored under the proposed name. Nothing for a slot or bank
  // outside the ranges or an instrument without a module.
  void StoreSnapshotInBank(int32_t bank, int32_t slot);
  // The items of the snapshot menu: one per used slot of the current bank.
  struct SnapshotMenuItem {
    TStr text;
    int32_t data = 0;  // the slot
    bool current = false;
  };
  bool FillSnapshotMenu(std::vector<SnapshotMenuItem>& items) const;
  // The legacy identifier table of old snapshot files: (identifier, module), a module once.
  void AddLegacyCtrlId(int32_t identifier, TSModul* module);
  const std::vector<std::pair<int32_t, TSModul*>>& LegacyCtrlIds() const { return mLegacyCtrlIds; }

  // ---- Snapshot files (".ssf") of the current bank ----
  void WriteSnapshots(TInOut& stream, bool withHeader);
  // Reads into the current bank from firstSlot on (or into a new bank); the file's entry count.
  // A damaged file throws and leaves the instrument as it was.
  int32_t ReadSnapshots(TInOut& stream, int32_t firstSlot, bool withHeader);
  // Opens the file and reads it from the first free slot on / writes the current bank; errors
  // pass to the caller after the file is closed.
  void OpenSnapshots(const VM::QB::FileName& name);
  void SaveSnapshots(const VM::QB::FileName& name);
  // The same through the file dialogs ("Open Snapshots", "Save Snapshots").
  void OpenSnapshots();
  void SaveSnapshots();
  // The base name a save proposes: instrument name, blank, bank name (or whichever is there).
  TStr ProposeSnapshotFileName() const;
  bool IsParentRecallTableEmpty(int32_t parentBank) const;
  int32_t CountParentRecallTables() const;
  // Store modes of the slot decision.
  enum StoreMode : int32_t { kStoreNextBank = 0, kStoreNewBank = 1, kStoreDropLast = 2, kStoreAsRequested = 3, kStoreCancel = 4 };
  // Morph sides.
  static constexpr int32_t kMorphSideA = 1;
  static constexpr int32_t kMorphSideB = 3;

  // Snapshot state (kept here, driven by the snapshot code).
  std::atomic<int32_t> mSnapBusy{0};     // re-entry guard of store, apply and morph
  // The last stored or recalled snapshot. A recall may run on the audio thread: it publishes
  // only the bank and slot (one word, nothing allocated); the name is taken from the bank on
  // the GUI thread when it is read.
  int32_t GetLastSlot() const { return mLastSlot.load(std::memory_order_acquire); }
  // GUI thread: a store (or its undo) names the last snapshot itself.
  void SetLastSnapshot(int32_t slot, const TStr& name);
  // Any thread: the recalled slot of the bank; its name follows when the GUI thread reads it.
  void PublishLastRecall(int32_t bank, int32_t slot);
  // GUI thread: the last snapshot's name (a published recall is named first).
  const TStr& GetLastSnapshotName() const;
  int32_t mStoreMode = kStoreAsRequested;
  int32_t mUneditedKept = 0;             // slot 128 holds the state before the first edit
  int32_t mCompare = 0;                  // compare active (slot 129 holds the edited state)
  int32_t mEdited = 0;                   // edited since the last store
  int32_t mModifiedShown = 0;            // the current snapshot is shown as modified
  int32_t mRecallCounter = 0;            // recalls since the last reset
  int32_t mMorphSide = kMorphSideA;
  float GetMorphTarget() const { return mMorphTarget.load(std::memory_order_acquire); }
  float GetMorphStep() const { return mMorphStep.load(std::memory_order_acquire); }
  void SetMorphTargetValue(float t) { mMorphTarget.store(t, std::memory_order_release); }
  void SetMorphStepValue(float s) { mMorphStep.store(s, std::memory_order_release); }
  // The tick ends a morph only when nobody set a new step since it read `expected`.
  bool EndMorphStep(float expected) {
    return mMorphStep.compare_exchange_strong(expected, 0.0f, std::memory_order_acq_rel);
  }
  // Snapshot-list changes. NotifySnapshotListeners only raises the change count, so any thread
  // may call it (the audio thread does, from snapshot kernels and program-change recalls);
  // DeliverSnapshotNotices, on the GUI thread, tells the change notifier's subscribers once when
  // the count moved since its last call.
  void NotifySnapshotListeners() { mSnapshotChanges.fetch_add(1, std::memory_order_relaxed); }
  // GUI thread only. True when the subscribers were told.
  bool DeliverSnapshotNotices();
  // GUI thread only: a change made there (a store, a bank file read) is told at once.
  void NotifySnapshotListenersNow() {
    NotifySnapshotListeners();
    DeliverSnapshotNotices();
  }
  uint32_t GetSnapshotChangeCount() const { return mSnapshotChanges.load(std::memory_order_relaxed); }

  // ---- Snapshot banks ----
  // The bank table's entries, taken out and put back by the bank commands (no view refresh).
  std::unique_ptr<TSnapBank> TakeBank(int32_t slot);
  void PutBank(int32_t slot, std::unique_ptr<TSnapBank> bank);
  std::unique_ptr<int32_t[]> TakeParentMap(int32_t slot);
  void PutParentMap(int32_t slot, std::unique_ptr<int32_t[]> map);
  int32_t GetBankCount() const { return mBankCount; }
  TSnapBank* GetBank(int32_t slot) const;
  TSnapBank* GetCurrentBank() const { return mpCurrentBank; }
  // Creates bank `slot` when absent; answers it (null for a slot outside 0..15).
  TSnapBank* EnsureBank(int32_t slot);
  bool SelectCurrentBank(int32_t slot);  // false when the slot holds no bank
  int32_t* GetParentMap(int32_t slot) const;
  int32_t* EnsureParentMap(int32_t slot);
  int32_t GetLastUsedSnapshot() const;
  int32_t CountUsedSnapshots() const;
  TStr GetCurrentBankName() const;
  // The number (0..15) of the current bank; -1 when there is none.
  int32_t GetCurrentBankNumber() const;
  std::vector<std::pair<int32_t, int32_t>>& Pairs() { return mPairs; }

  // ---- MIDI source tables and info lists (GUI thread) ----
  bool AddSource(int table, TModulMem* mem, MidiSourceHandler handler);  // false when full
  void RemoveSource(int table, TModulMem* mem);
  int32_t GetSourceCount(int table) const;
  TModulMem* GetSource(int table, int32_t i) const;
  MidiSourceHandler GetSourceHandler(int table, int32_t i) const;
  // Enters the module's memory into the tables its type and remote settings call for (a module
  // without memory enters none). A full table refuses it: message 20013 the first time, or
  // 20012 every time for a panel control refused by the controller table (whose remote is then
  // switched off). Entries it already has are taken out first, so calling it again is safe.
  void RegisterMidiModule(TSModul* module);
  // Removes the memory from every table and list (the first occurrence of each).
  void UnregisterMidiModule(TModulMem* mem);
  // Whether the memory is in any table or list of this instrument.
  bool IsMidiRegistered(const TModulMem* mem) const;
  // The four handler tables (at the front: all other entries move back by one). False when
  // the table is full; the first refusal since the table last lost an entry shows 20013.
  bool AddNoteOnHandler(TModulMem* mem, MidiSourceHandler handler, bool atFront = false);
  bool AddNoteOffHandler(TModulMem* mem, MidiSourceHandler handler);
  bool AddPolyAtHandler(TModulMem* mem, MidiSourceHandler handler);
  bool AddControllerHandler(TModulMem* mem, MidiSourceHandler handler);
  bool AddPitchBendModule(TModulMem* mem);
  bool AddChannelAtModule(TModulMem* mem);
  bool AddProgramChangeModule(TModulMem* mem);
  // Offers a control to the snapshot-stored list: entered once, when its control parameter has
  // a current bank array or it is a Snapshot module.
  void AddSnapshotControl(TSModul* module);
  int32_t GetSnapshotControlCount() const { return mNumSnapshotControls; }
  TModulMem* GetSnapshotControl(int32_t i) const;
  bool IsTableFullReported(int table) const;
  // MIDI messages into the tables (audio thread). ControlChange calls every controller-table
  // entry; the list calls pass the data byte (pitch bend: low byte, high byte / 127).
  void ControlChange(int32_t number, float value);
  void PitchBend(int32_t lsb, float high);
  void ChannelAftertouch(int32_t pressure);
  void ProgramChange(int32_t program);
  // The dispatch's source call: table kPitchBendSources, kControllerSources, kChannelAtSources
  // or kProgramSources with the first data byte and data 2 / 127.
  void CallSources(int table, int32_t data1, float value);
  const std::vector<TModulMem*>& GetInfoList(int list) const { return mInfo[list]; }
  void AddInfo(int list, TModulMem* mem);
  void RemoveInfo(int list, TModulMem* mem);
  void RefreshTuningInfo();
  void RefreshNoteRangeInfo();
  void RefreshMidiChannelInfo();
  void RefreshVoiceInfo();
  void RefreshMasterInfo();
  void RefreshTuningInfo(int) { RefreshTuningInfo(); }
  void RefreshMidiChannelInfo(int) { RefreshMidiChannelInfo(); }
  void RefreshVoiceInfo(int) { RefreshVoiceInfo(); }
  void RefreshMasterInfo(int) { RefreshMasterInfo(); }

  // ---- Instrument record (structure files) ----
  // The structure-file version of the instrument module decides which groups are present.
  void WriteRecord(TInOut& stream) const;
  // Reads into a staging copy and applies only a complete, valid record; a damaged record
  // throws message 20003 and leaves the instrument unchanged.
  void ReadRecord(TInOut& stream, int32_t structureVersion);
  // The top-level instrument fields of ensemble headers before file version 100: packed voice
  // counts, lower and upper note, sustain and hold controller; note shift and recall by MIDI
  // (when present); the first receive channel (-1 none).
  void ReadOldHeaderFields(const int32_t words[5], bool hasShift, int32_t noteShift, int32_t recallByMidi,
                           int32_t firstChannel);

  // ---- Panel colours and pictures ----
  void CreateColourCells();
  void FreeColourCells();
  void DerivePanelColours();
  // The colours the panel frames draw with, derived again from the instrument's scheme.
  void UpdatePanelColours() { DerivePanelColours(); }
  uint32_t GetColour(int cell) const;
  // The cell itself, for views that keep a reference to a scheme colour and read it whenever they
  // draw; null outside 0..31 or before the cells exist.
  uint32_t* GetColourCell(int cell) const { return cell >= 0 && cell < kColourCells ? mColours[cell].get() : nullptr; }
  void SetColour(int cell, uint32_t argb);
  IBmp* GetBackgroundTile() const { return mpTile.get(); }
  // The panel picture: a shared picture (SharedPicture.h) the instrument is a client of, or null.
  IBmp* GetPanelPicture() const { return mpPicture; }
  // Registers with the new picture (a shared one) and releases the old one.
  void SetPanelPicture(IBmp* picture);
  const std::array<int32_t, 19>& ColourWords() const { return mColourWords; }

  // ---- Registries ----
  void AddPanelControl(TSModul* module);
  void RemovePanelControl(TSModul* module);
  int32_t GetPanelControlCount() const { return mNumPanelControls; }
  TSModul* GetPanelControl(int32_t i) const;
  void RegisterSend(TSModul* module);
  void UnregisterSend(TSModul* module);
  bool IsSendRegistered(const TSModul* module) const;
  bool IsSendNameUsed(const TStr& name) const;
  TStr MakeUniqueSendName(const TStr& base) const;
  int32_t CountSends(bool eventOnly) const;
  TSModul* FindSendByName(const TStr& name) const;
  TSModul* GetSendAt(int32_t n) const;
  void RegisterReceive(TSModul* module);
  void UnregisterReceive(TSModul* module);
  bool IsReceiveRegistered(const TSModul* module) const;
  TSModul* FindReceiveByName(const TStr& sendName, int32_t n) const;
  TSModul* GetReceiveAt(int32_t n) const;
  void FillReceiveSendList(TSModul* receive, int32_t flag);
  void RegisterAutomation(TSModul* module);
  void UnregisterAutomation(TSModul* module);
  void ChangeAutomationId(TSModul* module, int32_t newId, bool second);
  bool SetMaxAutomationIds(int32_t n);
  // The count alone; the ranges keep their places.
  void SetMaxAutomationIdsOnly(int32_t n);
  int32_t GetMaxAutomationIds() const { return mMaxAutomationIds; }
  void SetBaseAutomationId(int32_t id) { mBaseAutomationId = id; }
  int32_t GetBaseAutomationId() const { return mBaseAutomationId; }
  void ClearLastAutomationId() { mLastAutomationId = 0; }
  // Puts back the counter an undone step had raised.
  void SetLastAutomationId(int32_t id) { mLastAutomationId = id; }
  int32_t GetLastAutomationId() const { return mLastAutomationId; }
  int32_t GetLastSendId() const { return mLastSendId; }
  void SetHideNameInAutomation(bool hide) { mHideName = hide ? 1 : 0; }
  bool GetHideNameInAutomation() const { return mHideName != 0; }
  // Automation id -> (id, module, which parameter).
  struct AutomationEntry {
    int32_t id;
    TSModul* module;
    int32_t which;
  };
  const std::map<int32_t, AutomationEntry>& AutomationMap() const { return mAutomation; }
  TShared* GetChangeNotifier() { return &mChangeNotifier; }
  TSharedBoolean& GetSharedFlag() { return mSharedFlag; }

 private:
  bool InRange(int32_t v) const { return v >= 0 && v < mVoiceCount; }
  bool EnterOrReport(int table, TModulMem* mem, MidiSourceHandler handler, bool atFront);
  void RemoveSnapshotControl(TModulMem* mem);
  // Takes the memory out of every table and list; with effects, also clears the control's last
  // remote value and resets the master level when the Master list empties.
  void RemoveMidiEntries(TModulMem* mem, bool effects);
  int32_t SourceCount(int table) const { return mSourceCount[table].load(std::memory_order_acquire); }
  TInstr* RootInstr();
  void Init(TSModul* module, TEnsemble* ensemble);
  void Release();
  // The effective tuning from the own one and the enclosing instrument's; refreshes the Tuning
  // modules on a change.
  void RecomputeEffectiveTune();
  void ReleaseVoice(int32_t voice, float value);
  void RefreshInfo(int list);
  void RefreshInfoList(const std::vector<TModulMem*>& list);
  bool IsAutomationClient(const TSModul* module) const;

  TEnsemble* mpEnsemble = nullptr;   // owning ensemble, not owned
  TSModul* mpModule = nullptr;       // the instrument module, not owned
  int32_t mPanelLock = 1;           // the instrument's panel: non-zero play mode
  int32_t mVoiceCount = 1;           // "Voice Number"
  int32_t mMaxUnison = 1;            // "Unison Voice Number"
  int32_t mMinUnison = 1;            // "Min Unison Voice Number"
  int32_t mLowerNote = 0;
  int32_t mUpperNote = 127;
  int32_t mNoteShift = 0;
  int32_t mSustainCtrl = 64;
  int32_t mHoldCtrl = 66;
  int32_t mMorphCtrl = -1;
  int32_t mReceiveChannel = 0;       // 0..15
  int32_t mSendChannel = 0;          // 0..15
  VM::QB::RelaxedAtomic<float> mEffectiveTune = 0.0f;  // own tune plus the parent's (read by the audio thread)
  float mTune = 0.0f;
  float mUnisonSpread = 0.05f;
  int32_t mLegacyInternalMidi = 0;
  int32_t mAssignMode = 0;           // voice assign mode bits
  int32_t mRecallByMidi = 0;
  int32_t mRecallByParent = 0;
  int32_t mStoreByParent = 0;
  int32_t mOnlyIfChanged = 0;
  int32_t mBankCount = 1;
  TSnapBank* mpCurrentBank = nullptr;            // one of mBanks
  std::array<std::unique_ptr<TSnapBank>, kBanks> mBanks;
  std::array<std::unique_ptr<int32_t[]>, kBanks> mParentMaps;  // 128 snapshot numbers each
  std::atomic<uint32_t> mSnapshotChanges{0};    // snapshot listener notifications
  std::atomic<int32_t> mLastSlot{-1};            // last stored or recalled slot
  // Bank * 256 + slot of a recall whose name the GUI thread has not taken yet (-1: none).
  mutable std::atomic<int32_t> mLastRecall{-1};
  mutable TStr mLastName;                        // GUI thread
  uint32_t mDeliveredChanges = 0;                // GUI thread: the count last delivered
  TShared mChangeNotifier;                       // stands for the snapshot list
  TSharedBoolean mSharedFlag;                    // false from construction
  int32_t mNoteOnStart = 0;          // ring head at the last note-on
  // Raised (release) only after an entry is written; the audio thread reads it (acquire).
  std::array<std::atomic<int32_t>, kSourceTables> mSourceCount{};
  int32_t mLoadedSnapshot = 0;
  TStr mText;
  int32_t mSnapshotState = 3;
  std::atomic<float> mMorphPos{0.0f};
  std::atomic<float> mMorphTarget{0.0f};
  std::atomic<float> mMorphStep{0.0f};
  std::atomic<int32_t> mRandomAmount{0};
  int32_t mMorphRef[2] = {-1, -1};   // bank * 256 + slot, -1 none
  int32_t mMorphValue = 100;
  int32_t mMorphWord = 0;
  std::array<int32_t, kSourceTables> mTableFull{};
  std::array<std::array<TModulMem*, kSourceEntries>, kSourceTables> mSources{};
  std::array<std::array<MidiSourceHandler, kSourceEntries>, 4> mHandlers{};  // on, off, ctrl, poly AT
  std::array<std::vector<TModulMem*>, kInfoLists> mInfo;
  // Snapshot-stored controls in blocks of kSnapshotListGrowth entries that never move, so the
  // audio thread may read the list while it grows.
  std::array<std::unique_ptr<TModulMem*[]>, kSnapshotListBlocks> mSnapshotBlocks;
  int32_t mNumSnapshotControls = 0;
  std::vector<TModulMem*> mStartStop;  // memories handed to the engine's start/stop list
  int32_t mSustainDown = 0;
  int32_t mIncremental = 0;
  int32_t mPanelToMidi = 0;
  int32_t mRemoteToMidi = 0;
  int32_t mSoftTakeover = 0;
  int32_t mMidiInActive = 1;
  int32_t mMidiInPort = -1;
  int32_t mAllMidiIn = 1;
  int32_t mMidiOutActive = 1;
  int32_t mMidiOutPort = -1;
  int32_t mAllMidiOut = 1;
  uint32_t mRandom = 0xAFAA5505u;
  std::array<int32_t, kRebuildSettings> mRebuildSettings{};
  // Panel colours and pictures.
  std::array<std::unique_ptr<uint32_t>, kColourCells> mColours;  // ARGB cells
  std::unique_ptr<IBmp> mpTile;      // 64 x 64 background tile
  IBmp* mpPicture = nullptr;         // shared panel picture (this instrument a client), or null
  int32_t mPackedCounts = 0;         // voice counts of records older than version 10
  std::array<int32_t, 3> mPendingCounts{};  // voice counts read with the record
  // Voice ring.
  std::array<int32_t, kMaxVoices> mNext;
  // The audio thread moves voices in the ring while the GUI reads the newest voice.
  std::array<VM::QB::RelaxedAtomic<int32_t>, kMaxVoices> mPrev;
  std::array<int32_t, kMaxVoices> mNote;
  std::array<int32_t, kMaxVoices> mUnison;
  std::array<int32_t, kMaxVoices> mSustained;
  std::array<int32_t, kMaxVoices> mHeld;
  int32_t mLastFree = 0;             // last touched: last voice of the free segment, -1 none free
  VM::QB::RelaxedAtomic<int32_t> mHead = 0;  // first voice of the free segment
  // Registries.
  int32_t mNumPanelControls = 0;
  std::vector<TSModul*> mPanelControls;  // capacity grows by 1000
  std::array<int32_t, 7> mSnapWords{};   // snapshot-operation state (mark, number, ...)
  uint8_t mMidiActivity = 0;
  uint8_t mPanelFlag = 1;
  int32_t mStateWord = 0;
  std::array<int32_t, 19> mColourWords{};  // cleared with every colour derivation
  int32_t mMaxAutomationIds = 100;
  int32_t mBaseAutomationId = -1;
  int32_t mLastAutomationId = 0;
  int32_t mLastSendId = 0;
  uint8_t mHideName = 1;
  int32_t mModuleNumber = 10000;
  std::vector<std::pair<int32_t, int32_t>> mPairs;
  std::vector<std::pair<int32_t, TSModul*>> mLegacyCtrlIds;  // old snapshot files' identifiers
  std::map<int32_t, AutomationEntry> mAutomation;
  std::map<int32_t, TSModul*> mSends;    // send id -> Send module
  std::vector<TSModul*> mReceives;       // Receive modules in registration order
};
