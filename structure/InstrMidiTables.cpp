// The instrument's MIDI tables: which modules react to which kind of MIDI message and with
// which routine, their registration by module type and remote settings, and the calls of the
// list and controller entries.
//
// The tables are plain arrays shared with the audio thread without a lock: an entry is written
// before the count is raised, and removal moves later entries forward before the count drops.
#include <algorithm>
#include <cmath>

#include "base/MessageBox.h"
#include "base/TMessage.h"
#include "structure/InstrModuleAccess.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

constexpr unsigned kMessageRemoteTableFull = 20012;
constexpr unsigned kMessageMidiTableFull = 20013;

// Module types of the MIDI sources and of the modules kept in the instrument's lists.
constexpr int32_t kTypeNotePitch = 50;
constexpr int32_t kTypePitchBend = 51;
constexpr int32_t kTypeGate = 52;
constexpr int32_t kTypeSelectedGate = 54;
constexpr int32_t kTypeOnVelocity = 55;
constexpr int32_t kTypeOffVelocity = 56;
constexpr int32_t kTypeController = 57;
constexpr int32_t kTypeChannelAt = 58;
constexpr int32_t kTypePolyAt = 59;
constexpr int32_t kTypeSelPolyAt = 60;
constexpr int32_t kTypeProgramChange = 61;
constexpr int32_t kTypeStartStop = 62;
constexpr int32_t kTypeMaster = 454;
constexpr int32_t kTypeVoiceInfo = 456;
constexpr int32_t kTypeTuning = 457;
constexpr int32_t kTypeNoteRange = 459;
constexpr int32_t kTypeMidiChannel = 460;
constexpr int32_t kTypeSnapshot = 461;
constexpr int32_t kTypeSnapValue = 464;

// Remote types of panel controls.
constexpr int32_t kRemoteController = 0;
constexpr int32_t kRemotePolyAftertouch = 1;
constexpr int32_t kRemoteNote = 2;

// Shared by all instruments. A null routine switches off its kind of module, so each one is tested
// before it is used.
MidiSourceRoutines gRoutines;

// Index of the handler array of a source table, -1 for the lists without handlers.
int HandlerSlot(int table) {
  // The slots number the rows of mHandlers. Tables without a slot hold only the module memories;
  // their messages go to the one routine in gRoutines.
  switch (table) {
    case TInstr::kNoteOnSources: return 0;
    case TInstr::kNoteOffSources: return 1;
    case TInstr::kControllerSources: return 2;
    case TInstr::kPolyAtSources: return 3;
    default: return -1;
  }
}

// Panel controls that take MIDI remote (the types TSModul::SetRemote accepts).
bool IsRemotePanelControl(int32_t t) {
  return t == 12 || t == 20 || t == 22 || t == 23 || t == 24 || t == 25 || t == 33;
}

int InfoListOf(int32_t type) {
  switch (type) {
    case kTypeNoteRange: return TInstr::kNoteRangeInfo;
    case kTypeMidiChannel: return TInstr::kMidiChannelInfo;
    case kTypeTuning: return TInstr::kTuningInfo;
    case kTypeVoiceInfo: return TInstr::kVoiceInfo;
    default: return -1;
  }
}

}  // namespace

// Handlers already stored in the tables are not replaced, so modules registered earlier keep their
// old ones. Pitch bend, channel aftertouch and program change look their routine up at each
// message and follow at once.
void InstallMidiSourceRoutines(const MidiSourceRoutines& routines) { gRoutines = routines; }
const MidiSourceRoutines& GetMidiSourceRoutines() { return gRoutines; }

// ---------------------------------------------------------------------------------------------
// Entries

bool TInstr::AddSource(int table, TModulMem* mem, MidiSourceHandler handler) {
  // Appends without looking for duplicates and without a message when the table is full;
  // EnterOrReport adds the message, and RegisterMidiModule removes old entries first.
  if (table < 0 || table >= kSourceTables) return false;
  const int32_t count = SourceCount(table);
  if (count >= kSourceEntries) return false;
  mSources[table][count] = mem;
  if (const int slot = HandlerSlot(table); slot >= 0) mHandlers[slot][count] = handler;
  // The release order keeps the writes of the entry and its handler ahead of the new count.
  mSourceCount[table].store(count + 1, std::memory_order_release);
  return true;
}

void TInstr::RemoveSource(int table, TModulMem* mem) {
  if (table < 0 || table >= kSourceTables) return;
  const int32_t count = SourceCount(table);
  const int slot = HandlerSlot(table);
  for (int32_t e = 0; e < count; ++e) {
    // Only the first match is removed, and the order of the rest is kept: taking A out of A, B, C
    // leaves B, C with a null behind them.
    if (mSources[table][e] != mem) continue;
    for (int32_t k = e + 1; k < count; ++k) {
      mSources[table][k - 1] = mSources[table][k];
      if (slot >= 0) mHandlers[slot][k - 1] = mHandlers[slot][k];
    }
    mSourceCount[table].store(count - 1, std::memory_order_release);
    // The vacated last place is cleared only after the count has dropped, so it is outside the
    // counted range when it becomes null.
    mSources[table][count - 1] = nullptr;
    if (slot >= 0) mHandlers[slot][count - 1] = nullptr;
    // There is room again, so the next overflow of this table may be reported once more.
    mTableFull[table] = 0;
    return;
  }
}

int32_t TInstr::GetSourceCount(int table) const {
  return table >= 0 && table < kSourceTables ? SourceCount(table) : 0;
}

TModulMem* TInstr::GetSource(int table, int32_t i) const {
  if (table < 0 || table >= kSourceTables || i < 0 || i >= SourceCount(table)) return nullptr;
  return mSources[table][i];
}

MidiSourceHandler TInstr::GetSourceHandler(int table, int32_t i) const {
  // HandlerSlot answers -1 for an unknown table too, so the table number needs no range check of
  // its own.
  const int slot = HandlerSlot(table);
  if (slot < 0 || i < 0 || i >= SourceCount(table)) return nullptr;
  return mHandlers[slot][i];
}

bool TInstr::IsTableFullReported(int table) const {
  return table >= 0 && table < kSourceTables && mTableFull[table] != 0;
}

// Enters a module at the end or the front of a table. On a full table it returns false and shows
// the message once, until RemoveSource resets the mark; otherwise every further module would raise
// it again. The table number is not checked here, so callers pass one of the table constants.
bool TInstr::EnterOrReport(int table, TModulMem* mem, MidiSourceHandler handler, bool atFront) {
  const int32_t count = SourceCount(table);
  if (count >= kSourceEntries) {
    if (mTableFull[table] == 0) {
      mTableFull[table] = 1;
      TMessage message(static_cast<int>(kMessageMidiTableFull));
      message.SetArg(1, TStr("128"));
      ShowMessage(message, kButtonsOk);
    }
    return false;
  }
  if (!atFront || count == 0) return AddSource(table, mem, handler);
  // Every entry moves back by one, from the end, before the new first entry is written.
  const int slot = HandlerSlot(table);
  // The check above leaves one free place, so index count is still inside the array. Putting X
  // before A, B copies B to 2, then A to 1, and X goes to 0; going upwards would overwrite B with
  // A.
  for (int32_t k = count; k > 0; --k) {
    mSources[table][k] = mSources[table][k - 1];
    if (slot >= 0) mHandlers[slot][k] = mHandlers[slot][k - 1];
  }
  mSources[table][0] = mem;
  if (slot >= 0) mHandlers[slot][0] = handler;
  mSourceCount[table].store(count + 1, std::memory_order_release);
  return true;
}

// With atFront the module lands ahead of all present entries, so of several modules entered this
// way the last one registered stands first.
bool TInstr::AddNoteOnHandler(TModulMem* mem, MidiSourceHandler handler, bool atFront) {
  return EnterOrReport(kNoteOnSources, mem, handler, atFront);
}
bool TInstr::AddNoteOffHandler(TModulMem* mem, MidiSourceHandler handler) {
  return EnterOrReport(kNoteOffSources, mem, handler, false);
}
bool TInstr::AddPolyAtHandler(TModulMem* mem, MidiSourceHandler handler) {
  return EnterOrReport(kPolyAtSources, mem, handler, false);
}
bool TInstr::AddControllerHandler(TModulMem* mem, MidiSourceHandler handler) {
  return EnterOrReport(kControllerSources, mem, handler, false);
}
bool TInstr::AddPitchBendModule(TModulMem* mem) { return EnterOrReport(kPitchBendSources, mem, nullptr, false); }
bool TInstr::AddChannelAtModule(TModulMem* mem) { return EnterOrReport(kChannelAtSources, mem, nullptr, false); }
bool TInstr::AddProgramChangeModule(TModulMem* mem) {
  return EnterOrReport(kProgramSources, mem, nullptr, false);
}

// ---------------------------------------------------------------------------------------------
// Snapshot-stored controls

TModulMem* TInstr::GetSnapshotControl(int32_t i) const {
  if (i < 0 || i >= mNumSnapshotControls) return nullptr;
  // The list is split into blocks of kSnapshotListGrowth entries: the quotient picks the block,
  // the remainder the place in it. Index kSnapshotListGrowth + 3 is place 3 of block 1.
  return mSnapshotBlocks[i / kSnapshotListGrowth][i % kSnapshotListGrowth];
}

void TInstr::AddSnapshotControl(TSModul* module) {
  if (module == nullptr || module->mpMem == nullptr) return;
  const bool snapshotModule = module->mType == kTypeSnapshot;
  // A Snapshot module always qualifies; any other needs the installed routine to confirm it, so
  // without that routine it is left out.
  if (!snapshotModule && (gRoutines.hasCurrentBankArray == nullptr || !gRoutines.hasCurrentBankArray(module)))
    return;
  // A memory is listed once, so repeated calls for the same module change nothing.
  for (int32_t i = 0; i < mNumSnapshotControls; ++i)
    if (GetSnapshotControl(i) == module->mpMem) return;
  const int32_t n = mNumSnapshotControls;
  const int32_t block = n / kSnapshotListGrowth;
  // When all blocks are in use the module is left out without a message.
  if (block >= kSnapshotListBlocks) return;
  // A block is allocated when its first entry arrives and is not moved when the list grows, so
  // earlier entries stay where they are.
  if (!mSnapshotBlocks[block]) mSnapshotBlocks[block] = std::make_unique<TModulMem*[]>(kSnapshotListGrowth);
  mSnapshotBlocks[block][n % kSnapshotListGrowth] = module->mpMem;
  mNumSnapshotControls = n + 1;
}

void TInstr::RemoveSnapshotControl(TModulMem* mem) {
  for (int32_t i = 0; i < mNumSnapshotControls; ++i) {
    if (GetSnapshotControl(i) != mem) continue;
    // Later entries move up by one, also across block borders, which keeps the list dense and in
    // order. Blocks that become empty stay allocated for later entries.
    for (int32_t k = i + 1; k < mNumSnapshotControls; ++k)
      mSnapshotBlocks[(k - 1) / kSnapshotListGrowth][(k - 1) % kSnapshotListGrowth] = GetSnapshotControl(k);
    --mNumSnapshotControls;
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Registration

TInstr* TInstr::RootInstr() {
  // Master modules are kept in the root instrument's list. While there is no ensemble or no root
  // module with an instrument, this instrument serves as its own root.
  if (mpEnsemble != nullptr && mpEnsemble->GetRootModule() != nullptr)
    if (TInstr* r = mpEnsemble->GetRootModule()->mpInstr) return r;
  return this;
}

// Searches this instrument's own lists only. Master modules are entered with the root instrument,
// so the question about them belongs there.
bool TInstr::IsMidiRegistered(const TModulMem* mem) const {
  if (mem == nullptr) return false;
  for (int t = 0; t < kSourceTables; ++t)
    for (int32_t e = 0; e < SourceCount(t); ++e)
      if (mSources[t][e] == mem) return true;
  for (int32_t i = 0; i < mNumSnapshotControls; ++i)
    if (GetSnapshotControl(i) == mem) return true;
  for (const auto& list : mInfo)
    if (std::find(list.begin(), list.end(), mem) != list.end()) return true;
  return std::find(mStartStop.begin(), mStartStop.end(), mem) != mStartStop.end();
}

void TInstr::RegisterMidiModule(TSModul* module) {
  if (module == nullptr || module->mpMem == nullptr) return;
  TModulMem* mem = module->mpMem;
  // Removing first makes this callable again after a module's settings change: it leaves no second
  // entry and none in a table that no longer fits. The module loses its old position and is
  // entered anew. Passing false keeps the side effects of a real unregistration away.
  RemoveMidiEntries(mem, false);
  const MidiSourceRoutines& r = gRoutines;
  const int32_t type = module->mType;

  if (IsRemotePanelControl(type)) {
    if (module->IsRemote() && r.panel != nullptr) {
      switch (module->GetRemoteType()) {
        case kRemoteController:
          // Checked here and entered with AddSource, which bypasses the once-only report of
          // EnterOrReport and leaves its mark untouched.
          if (SourceCount(kControllerSources) >= kSourceEntries) {
            // A panel control learns of a full controller table every time, by name.
            TMessage message(static_cast<int>(kMessageRemoteTableFull));
            message.SetArg(1, TStr("128"));
            message.SetArg(2, TStr("MIDI controller messages"));
            message.SetArg(3, module->mName);
            ShowMessage(message, kButtonsOk);
            // The control got no entry and would receive no controller messages, so its remote
            // setting is turned off to match.
            module->SetRemote(false);
          } else {
            AddSource(kControllerSources, mem, r.panel);
          }
          break;
        case kRemotePolyAftertouch:
          AddPolyAtHandler(mem, r.panel);
          break;
        case kRemoteNote:
          // The note-off entry is made only if the note-on entry was, so a full note-on table
          // leaves the control in neither.
          if (AddNoteOnHandler(mem, r.panel)) AddNoteOffHandler(mem, r.panel);
          break;
        default:
          break;
      }
    }
    // Runs whether or not the control is remote: being stored in snapshots does not depend on
    // MIDI.
    AddSnapshotControl(module);
    return;
  }

  switch (type) {
    case kTypeSnapshot:
    case kTypeSnapValue:
      AddSnapshotControl(module);
      break;
    case kTypeNotePitch:
      // Entered at the front, as Spread is below, so that both stand in the table ahead of the
      // velocity and gate modules, which are appended.
      if (r.notePitch) AddNoteOnHandler(mem, r.notePitch, true);
      break;
    case kTypeSpread:
      if (r.spread) AddNoteOnHandler(mem, r.spread, true);
      break;
    case kTypeOnVelocity:
      if (r.onVelocity) AddNoteOnHandler(mem, r.onVelocity);
      break;
    case kTypeGate:
    case kTypeSingleTriggerGate:
    case kTypeSelectedGate: {
      // The three gate types differ only in their routine, and the same one serves note on and
      // note off.
      const MidiSourceHandler h = type == kTypeGate ? r.gate
                                  : type == kTypeSingleTriggerGate ? r.singleTriggerGate
                                                                   : r.selectedGate;
      if (h != nullptr && AddNoteOnHandler(mem, h)) AddNoteOffHandler(mem, h);
      break;
    }
    case kTypeOffVelocity:
      if (r.offVelocity) AddNoteOffHandler(mem, r.offVelocity);
      break;
    case kTypeController:
      if (r.controller == nullptr) break;
      // A full table turns the module's remote setting off and also skips its snapshot entry.
      if (!AddControllerHandler(mem, r.controller)) {
        module->SetRemote(false);
        break;
      }
      if (!module->mNoSnapshot) AddSnapshotControl(module);
      break;
    case kTypePolyAt:
      if (r.polyAftertouch) AddPolyAtHandler(mem, r.polyAftertouch);
      break;
    case kTypeSelPolyAt:
      if (r.selectedPolyAftertouch == nullptr) break;
      // The snapshot entry depends on the table entry: a module that found no room, or is marked
      // mNoSnapshot, is not listed.
      if (AddPolyAtHandler(mem, r.selectedPolyAftertouch) && !module->mNoSnapshot) AddSnapshotControl(module);
      break;
    case kTypePitchBend:
      // The table stores no handler for this kind; the test merely avoids entries that PitchBend
      // could not serve.
      if (r.pitchBend) AddPitchBendModule(mem);
      break;
    case kTypeChannelAt:
      if (r.channelAftertouch) AddChannelAtModule(mem);
      break;
    case kTypeProgramChange:
      if (r.programChange) AddProgramChangeModule(mem);
      break;
    case kTypeStartStop:
      // The engine's list keeps no duplicates of its own.
      if (std::find(mStartStop.begin(), mStartStop.end(), mem) == mStartStop.end() && RegisterStartStopModule(mem))
        mStartStop.push_back(mem);
      break;
    case kTypeMaster:
      // Every instrument's Master modules meet in the root's list; RemoveMidiEntries looks for
      // them there as well.
      RootInstr()->AddInfo(kMasterInfo, mem);
      break;
    default:
      // Types without an info list give -1 and are ignored, so any module may be passed in.
      if (const int list = InfoListOf(type); list >= 0) AddInfo(list, mem);
      break;
  }
}

void TInstr::UnregisterMidiModule(TModulMem* mem) {
  if (mem == nullptr) return;
  RemoveMidiEntries(mem, true);
}

void TInstr::RemoveMidiEntries(TModulMem* mem, bool effects) {
  // Done only for a real unregistration and before the entries go; a memory without an owner
  // module is skipped.
  if (effects && gRoutines.clearLastRemote != nullptr)
    if (TSModul* owner = GetInstrModuleAccess().GetOwner(mem)) gRoutines.clearLastRemote(owner);
  // All tables are searched whatever the module's type, because its remote type may have changed
  // since it was entered: a control switched from note to controller still has entries in both
  // note tables.
  for (int t = 0; t < kSourceTables; ++t) RemoveSource(t, mem);
  RemoveSnapshotControl(mem);
  // A start/stop memory stays in the engine's list (which drops memories that leave the
  // tree); only an unregistration lets it be handed over again.
  if (effects) mStartStop.erase(std::remove(mStartStop.begin(), mStartStop.end(), mem), mStartStop.end());
  // The Master list is left out because its entries are in the root instrument, handled below.
  for (int list = 0; list < kInfoLists; ++list)
    if (list != kMasterInfo) RemoveInfo(list, mem);
  TInstr* root = RootInstr();
  auto& masters = root->mInfo[kMasterInfo];
  if (auto it = std::find(masters.begin(), masters.end(), mem); it != masters.end()) {
    masters.erase(it);
    // Only the unregistration of the last Master counts as emptying the list. When a sole Master
    // is registered again, the list is empty for a moment, but effects is false and the entry
    // returns at once.
    if (effects && masters.empty()) {
      if (gRoutines.masterListEmptied != nullptr) gRoutines.masterListEmptied(*root);
      root->RefreshMasterInfo();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Messages into the tables (audio thread)

void TInstr::ControlChange(int32_t number, float value) {
  // The count is read once, so an entry appended during the loop waits for the next message.
  // Handlers get every controller number and must pick out their own; the 2 below is the slot
  // HandlerSlot gives this table.
  const int32_t n = SourceCount(kControllerSources);
  for (int32_t e = 0; e < n; ++e)
    if (MidiSourceHandler h = mHandlers[2][e]) h(mSources[kControllerSources][e], number, value, 0, 0);
}

void TInstr::PitchBend(int32_t lsb, float high) {
  // The routine is looked up at the time of the message, because this table keeps no handlers.
  if (gRoutines.pitchBend == nullptr) return;
  const int32_t n = SourceCount(kPitchBendSources);
  for (int32_t e = 0; e < n; ++e) gRoutines.pitchBend(mSources[kPitchBendSources][e], lsb, high);
}

void TInstr::ChannelAftertouch(int32_t pressure) {
  if (gRoutines.channelAftertouch == nullptr) return;
  const int32_t n = SourceCount(kChannelAtSources);
  for (int32_t e = 0; e < n; ++e) gRoutines.channelAftertouch(mSources[kChannelAtSources][e], pressure);
}

void TInstr::ProgramChange(int32_t program) {
  if (gRoutines.programChange == nullptr) return;
  const int32_t n = SourceCount(kProgramSources);
  for (int32_t e = 0; e < n; ++e) gRoutines.programChange(mSources[kProgramSources][e], program);
}

// A little under 1/127, so that a data byte of 1 still counts as a note on.
constexpr float kInternalNoteOnThreshold = 0.007873999886214733f;

void TSModul::ReceiveInternalMidi(int32_t kind, int32_t number, float value) {
  TInstr* instr = mpInstr;
  // Only the instrument's own module takes these messages. Another module inside it has the same
  // mpInstr but fails the GetModule test, and an instrument with MIDI in switched off ignores
  // them.
  if (instr == nullptr || instr->GetModule() != this || instr->GetMidiInActive() == 0) return;
  // NaN needs its own test because std::clamp would pass it through. The number is handed on as it
  // comes, without a limit.
  const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  switch (kind) {
    case 0:
      instr->NoteOff(number, 0.0f);
      break;
    case 1:
      // A note on with almost no velocity acts as a note off: 0.005 releases the note, while
      // 1/127, about 0.0078740157, lies just above the limit and plays it.
      if (v < kInternalNoteOnThreshold)
        instr->NoteOff(number, 0.0f);
      else
        instr->NoteOn(number, v);
      break;
    case 2:
      // The instrument's note shift is added here, before the call: number 60 with a shift of 12
      // arrives as 72. Without poly aftertouch sources the call is spared.
      if (instr->GetSourceCount(TInstr::kPolyAtSources) > 0) instr->PolyAftertouch(number + instr->GetNoteShift(), v);
      break;
    case 3:
      instr->ControlChange(number, v);
      break;
    case 4:
      instr->ProgramChange(number);
      // The Program Change modules get the number first; the snapshot is recalled afterwards, and
      // only if the instrument allows recall by MIDI.
      if (instr->GetRecallByMidi() != 0) instr->RecallSnapshot(number);
      break;
    case 5:
      instr->ChannelAftertouch(number);
      break;
    case 6:
      // The whole bend travels in the float, 0 to 1 after the clamp, so the low part is 0.
      instr->PitchBend(0, v);
      break;
    default:
      break;
  }
}

// Serves the tables whose message fits one number and one value. Channel aftertouch and program
// change ignore value; the note and poly aftertouch tables fall to the default and nothing is
// called.
void TInstr::CallSources(int table, int32_t data1, float value) {
  switch (table) {
    case kPitchBendSources: PitchBend(data1, value); break;
    case kControllerSources: ControlChange(data1, value); break;
    case kChannelAtSources: ChannelAftertouch(data1); break;
    case kProgramSources: ProgramChange(data1); break;
    default: break;
  }
}
