// The instrument object: construction and release, the voice ring and its allocator, notes,
// pedals, aftertouch, settings, tuning, banks and MIDI source tables.
#include "structure/TInstr.h"

#include <algorithm>
#include <cmath>

#include "structure/EnsembleServices.h"
#include "structure/ui-records/IBmp.h"
#include "structure/InstrModuleAccess.h"
#include "structure/ui-records/SharedPicture.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/TSnapBank.h"

namespace {

// Module type whose handler PolyAftertouch calls once for each voice matching the note. Handlers
// of other types get a single call with voice 0 and unison 0.
constexpr int32_t kTypePolyAt = 59;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and release

TInstr::TInstr(TSModul* module) {
  // A null module gives a null ensemble too, so the instrument can exist detached from both; the
  // methods below test the two pointers for that reason.
  TEnsemble* ensemble = module ? GetInstrModuleAccess().GetEnsemble(module) : nullptr;
  Init(module, ensemble);
}

TInstr::TInstr(TSModul* module, TEnsemble* ensemble) { Init(module, ensemble); }

// The module and ensemble pointers go in first because IsRootInstrument compares them, and the
// first bank is built from its answer. Slot 0 is filled and selected here, so a new instrument
// starts with a current bank and a bank count of 1.
void TInstr::Init(TSModul* module, TEnsemble* ensemble) {
  mpModule = module;
  mpEnsemble = ensemble;
  if (mpEnsemble) mpEnsemble->AddInstrToChannel(this, 0);
  mPanelControls.reserve(1000);
  for (auto& c : mSourceCount) c.store(0);
  mTableFull.fill(0);
  ResetVoices(false);
  CreateColourCells();
  mpTile = std::make_unique<IBmp>();
  mpTile->setSize(64, 64, true);
  mpTile->setTopBottomBorders(true);
  mpTile->setLeftRightBorders(true);
  DerivePanelColours();
  mBanks[0] = std::make_unique<TSnapBank>(0, IsRootInstrument());
  mpCurrentBank = mBanks[0].get();
  mBankCount = 1;
}

// Release still calls into mpEnsemble, so the ensemble has to be alive when an instrument is
// destroyed.
TInstr::~TInstr() {
  Release();
  ReleaseTintedPictures(this);
  mPanelControls.clear();
  mAutomation.clear();
  mSends.clear();
  mReceives.clear();
  for (auto& list : mInfo) list.clear();
}

// Takes the instrument out of everything that points to it, then frees what it owns. mpModule and
// mpEnsemble keep their values, and the current bank becomes null, which the bank getters answer
// with -1, 0 or an empty name.
void TInstr::Release() {
  for (auto& table : mSources) table.fill(nullptr);
  for (auto& handlers : mHandlers) handlers.fill(nullptr);
  for (auto& c : mSourceCount) c.store(0);
  for (auto& block : mSnapshotBlocks) block.reset();
  mNumSnapshotControls = 0;
  if (mpEnsemble) {
    mpEnsemble->RemoveInstrFromChannel(this, mReceiveChannel);
    // The automation list must not keep this instrument.
    mpEnsemble->RemoveAutomationRange(this);
    if (IEnsembleOwner* owner = mpEnsemble->GetOwner()) {
      TSModul* root = mpEnsemble->GetRootModule();
      TInstr* rootInstr = root ? GetInstrModuleAccess().GetInstr(root) : nullptr;
      // When the root instrument itself goes, the owner is handed null instead of a pointer to the
      // object being released.
      if (rootInstr == this) rootInstr = nullptr;
      if (owner->GetCurrentInstr() == this && root) owner->SetCurrentInstrument(rootInstr);
      if (owner->GetSnapMaster() == this) owner->SetSnapMaster(rootInstr);
    }
  }
  FreeColourCells();
  ReleasePictureRef(mpPicture, this);
  mpPicture = nullptr;
  mpTile.reset();
  for (auto& bank : mBanks) bank.reset();
  for (auto& map : mParentMaps) map.reset();
  mpCurrentBank = nullptr;
  mBankCount = 0;
}

// False while either the module or the ensemble is absent, so a detached instrument does not count
// as the root.
bool TInstr::IsRootInstrument() const {
  return mpModule != nullptr && mpEnsemble != nullptr && mpEnsemble->GetRootModule() == mpModule;
}

// ---------------------------------------------------------------------------------------------
// Voice ring
//
// All voices 0 .. count-1 form one circular list. Forward from the head: the free voices
// (head .. last free, oldest freed first), then the busy voices, oldest first, ending at the
// voice before the head. With no voice free, last free is -1 and the head is the oldest busy.

void TInstr::ResetVoices(bool release) {
  // The note-off handlers read mNote and mUnison, so they have to run before the fills below wipe
  // both.
  if (release)
    for (int32_t v = 0; v < mVoiceCount; ++v) CallNoteOffSources(v, 0.0f);
  // A voice is free when its note is not above kReleasedBase. The bare base decodes as a released
  // note 0, so an unplayed voice looks like one that last played note 0.
  mNote.fill(kReleasedBase);
  mSustained.fill(0);
  mHeld.fill(0);
  mUnison.fill(0);
  const int32_t n = mVoiceCount;
  // Links the voices in index order and closes the circle. With 4 voices, mNext becomes 1, 2, 3, 0
  // and mPrev becomes 3, 0, 1, 2; voice 0 is the head, voice 3 the last free, so all are free.
  for (int32_t v = 0; v < n; ++v) {
    mPrev[v] = v == 0 ? n - 1 : v - 1;
    mNext[v] = v == n - 1 ? 0 : v + 1;
  }
  mLastFree = n - 1;
  mHead = 0;
  mSustainDown = 0;
}

// Unlinks a voice and inserts it behind another: in the ring 0 1 2 3, moving 2 after 0 gives 0 2 1
// 3. mHead and mLastFree are left alone, so the caller must adjust them when the voice sits on a
// segment boundary. A voice already in place, or an index out of range, changes nothing.
void TInstr::MoveVoiceAfter(int32_t after, int32_t voice) {
  if (after == voice || !InRange(after) || !InRange(voice) || mNext[after] == voice) return;
  mNext[mPrev[voice]] = mNext[voice];
  mPrev[mNext[voice]] = mPrev[voice];
  const int32_t n = mNext[after];
  mNext[after] = voice;
  mPrev[voice] = after;
  mNext[voice] = n;
  mPrev[n] = voice;
}

// Makes a busy voice the most recently freed one. It goes behind the last free voice, or, when
// none was free, directly before the old head, where it becomes both head and last free. The first
// branch does not move the head, so the voice must not be the head of the free segment.
void TInstr::TouchVoice(int32_t voice) {
  if (!InRange(voice)) return;
  if (mLastFree >= 0) {
    MoveVoiceAfter(mLastFree, voice);
  } else {
    MoveVoiceAfter(mPrev[mHead], voice);
    mHead = voice;
  }
  mLastFree = voice;
}

// Picks a voice for one unison step and places it directly before the hint in the ring. The choice
// runs from same note, through stealing when nothing is free, last freed and nearest note, to the
// head. Returns -1 when there are no voices, the hint is out of range, or the step may not steal.
int32_t TInstr::AllocateVoice(int32_t unisonStep, int32_t hint, int32_t note) {
  const int32_t n = mVoiceCount;
  if (n < 1 || !InRange(hint)) return -1;
  int32_t chosen = -1;

  if (mAssignMode & kAssignReuseSameNote) {
    // Matches a voice sounding this note as well as a released one that last played it, so the
    // choice may be busy even while others are free.
    for (int32_t v = 0; v < n && chosen < 0; ++v)
      if ((mNote[v] == note || mNote[v] == kReleasedBase - note) && mUnison[v] == unisonStep) chosen = v;
  }
  if (chosen < 0 && mLastFree < 0) {
    // Steal: backward from the voice before the hint over the voices still free for this
    // note (they sit together directly before the head); the largest unison index wins, the
    // oldest on a tie.
    int32_t best = -1;
    int32_t v = mPrev[hint];
    // The voices this note has already taken run from the hint up to the head. Starting before the
    // hint and looking at n - unisonStep voices leaves them out, so a note cannot steal from
    // itself.
    for (int32_t k = 0; k < n - unisonStep; ++k, v = mPrev[v])
      if (best < 0 || mUnison[v] >= mUnison[best]) best = v;
    // Steps below the minimum unison may steal any voice found. Later steps need a victim whose
    // unison index is at least their own: with a minimum of 1, step 2 cannot take a voice of index
    // 1, and the note goes on with fewer voices.
    if (best >= 0 && (unisonStep < mMinUnison || mUnison[best] >= unisonStep)) chosen = best;
    if (chosen < 0) return -1;
  }
  // Reaching this point without a choice means a free voice exists, because the stealing branch
  // either chose one or returned. mLastFree is therefore a valid index here.
  if (chosen < 0 && (mAssignMode & kAssignLastFreed)) chosen = mLastFree;
  if (chosen < 0 && (mAssignMode & kAssignNearestNote)) {
    int64_t bestCost = 0;
    for (int32_t v = 0; v < n; ++v) {
      const bool sounding = mNote[v] > kReleasedBase;
      const int64_t old = sounding ? mNote[v] : kReleasedBase - mNote[v];
      // Squared distance to the note played now or last, plus a penalty for sounding voices.
      // Within notes 0 to 127 the distance part is at most 16129, so a free voice beats a sounding
      // one: for note 60, a free voice that last played 64 costs 16, a sounding 60 costs 100000.
      // The lowest index wins a tie.
      const int64_t cost = (note - old) * (note - old) + (sounding ? 100000 : 0);
      if (chosen < 0 || cost < bestCost) {
        chosen = v;
        bestCost = cost;
      }
    }
  }
  if (chosen < 0) chosen = mHead;

  // Take the voice out of the free segment, or past the head when it is the oldest busy one.
  bool isFree = false;
  // Walks the free segment from the head to mLastFree to learn whether the chosen voice lies in
  // it, since the same-note choice may have found a busy one.
  if (mLastFree >= 0) {
    int32_t v = mHead;
    for (int32_t k = 0; k < n; ++k) {
      if (v == chosen) { isFree = true; break; }
      if (v == mLastFree) break;
      v = mNext[v];
    }
  }
  if (isFree) {
    // The boundaries must be corrected while the chosen voice still has its old neighbours; the
    // move below overwrites its links. Taking the single free voice leaves mLastFree at -1 and the
    // head on the oldest busy voice. A voice from the middle of the segment changes neither
    // boundary.
    if (chosen == mHead && chosen == mLastFree) {
      mLastFree = -1;
      mHead = mNext[chosen];
    } else if (chosen == mHead) {
      mHead = mNext[chosen];
    } else if (chosen == mLastFree) {
      mLastFree = mPrev[chosen];
    }
  } else if (mLastFree < 0 && chosen == mHead) {
    mHead = mNext[chosen];
  }
  // NoteOn passes the voice of the previous step as the hint, so a note's voices end up in reverse
  // step order before the head, the first step counting as the newest. A voice that was itself the
  // hint is in place once the head has moved past it.
  if (chosen != hint) MoveVoiceAfter(mPrev[hint], chosen);
  return chosen;
}

// The handlers get the note and unison index stored for the voice, so NoteOn writes both before
// calling this.
void TInstr::CallNoteOnSources(int32_t voice, float velocity) {
  if (!InRange(voice)) return;
  const int32_t n = SourceCount(kNoteOnSources);
  for (int32_t e = 0; e < n; ++e)
    if (MidiSourceHandler h = mHandlers[0][e])
      h(mSources[kNoteOnSources][e], mNote[voice], velocity, voice, mUnison[voice]);
}

// mNote must still hold the sounding note here, because the handlers are given that value
// unchanged.
void TInstr::CallNoteOffSources(int32_t voice, float value) {
  if (!InRange(voice)) return;
  const int32_t n = SourceCount(kNoteOffSources);
  for (int32_t e = 0; e < n; ++e)
    if (MidiSourceHandler h = mHandlers[1][e])
      h(mSources[kNoteOffSources][e], mNote[voice], value, voice, mUnison[voice]);
}

// Calls the selected-gate handlers among the note-off sources once per key release, whether or not
// a voice was playing the note, with voice and unison 0.
void TInstr::ReleaseSelectedGates(int32_t note) {
  const MidiSourceHandler selected = GetMidiSourceRoutines().selectedGate;
  if (selected == nullptr) return;
  const int32_t n = SourceCount(kNoteOffSources);
  for (int32_t e = 0; e < n; ++e)
    if (mHandlers[1][e] == selected) selected(mSources[kNoteOffSources][e], note, 0.0f, 0, 0);
}

// Tells the sources, moves the voice to the end of the free segment, then marks it released.
// Subtracting from kReleasedBase is its own inverse, so the old note can be recovered for reuse;
// but releasing a voice twice would turn it back into a sounding one, hence the checks in the
// callers.
void TInstr::ReleaseVoice(int32_t voice, float value) {
  const int32_t note = mNote[voice];
  CallNoteOffSources(voice, value);
  TouchVoice(voice);
  mNote[voice] = kReleasedBase - note;
}

// ---------------------------------------------------------------------------------------------
// Notes, pedals, aftertouch (audio thread)

void TInstr::NoteOn(int32_t note, float velocity) {
  // The allocation moves the head, so the starting position is saved first.
  mNoteOnStart = mHead;
  int32_t hint = mHead;
  for (int32_t i = 0; i < mMaxUnison; ++i) {
    const int32_t v = AllocateVoice(i, hint, note);
    // Unison voices already started keep playing when no further one can be had.
    if (v < 0) break;
    mNote[v] = note;
    // The steps after the first get descending indices: a maximum unison of 3 yields 0, 2, 1.
    // Stealing looks for the largest index, so the second voice of a note is given up before the
    // third, and the first goes last.
    mUnison[v] = i == 0 ? 0 : mMaxUnison - i;
    CallNoteOnSources(v, velocity);
    mSustained[v] = 0;
    mHeld[v] = 0;
    hint = v;
  }
}

void TInstr::NoteOff(int32_t note, float releaseValue) {
  for (int32_t v = 0; v < mVoiceCount; ++v) {
    if (mNote[v] != note) continue;
    // With the sustain pedal down the voice sounds on and is flagged for SustainOff. A voice kept
    // by hold alone stays unflagged, so HoldOff can release it.
    mSustained[v] = mSustainDown;
    if (!mSustainDown && !mHeld[v]) ReleaseVoice(v, releaseValue);
  }
  ReleaseSelectedGates(note);
}

void TInstr::SustainOn() { mSustainDown = 1; }

// A voice that both pedals keep loses this pedal's flag, so the other pedal's release frees it.
void TInstr::SustainOff() {
  mSustainDown = 0;
  for (int32_t v = 0; v < mVoiceCount; ++v) {
    if (!mSustained[v]) continue;
    mSustained[v] = 0;
    if (!mHeld[v] && mNote[v] > kReleasedBase) ReleaseVoice(v, 0.0f);
  }
}

// Marks the voices sounding at this moment. Notes started later have their mHeld cleared by NoteOn
// and are not kept by this pedal.
void TInstr::HoldOn() {
  for (int32_t v = 0; v < mVoiceCount; ++v)
    if (mNote[v] > kReleasedBase) mHeld[v] = 1;
}

void TInstr::HoldOff() {
  for (int32_t v = 0; v < mVoiceCount; ++v) {
    if (!mHeld[v]) continue;
    mHeld[v] = 0;
    // A voice that the sustain pedal also keeps is left to SustainOff, which finds mHeld cleared
    // and releases it.
    if (!mSustained[v] && mNote[v] > kReleasedBase) ReleaseVoice(v, 0.0f);
  }
}

void TInstr::PolyAftertouch(int32_t note, float value) {
  IInstrModuleAccess& access = GetInstrModuleAccess();
  const int32_t n = SourceCount(kPolyAtSources);
  for (int32_t e = 0; e < n; ++e) {
    TModulMem* mem = mSources[kPolyAtSources][e];
    TSModul* owner = access.GetOwner(mem);
    if (owner == nullptr) continue;
    MidiSourceHandler h = mHandlers[3][e];
    if (h != nullptr) {
      if (access.GetType(owner) == kTypePolyAt) {
        // Released voices that last played the note are included, so pressure still reaches a
        // voice after its key-off.
        for (int32_t v = 0; v < mVoiceCount; ++v)
          if (mNote[v] == note || mNote[v] == kReleasedBase - note) h(mem, note, value, v, mUnison[v]);
      } else {
        h(mem, note, value, 0, 0);
      }
    }
    // The internal send follows the source's owner and happens even when no handler is set for the
    // entry.
    if (access.HasCtrlParam(owner, 0) && access.IsInternalSendOn(owner)) access.SendInternal(owner, value);
  }
}

// Steps a 32-bit shift register whose new top bit is the exclusive or of bits 0, 5 and 13, then
// scales the low 16 bits to 0..1; 0x8000 gives about 0.5. A state of zero would reproduce itself
// for good, so mRandom has to start non-zero.
float TInstr::NextRandom() {
  const uint32_t x = mRandom;
  mRandom = (x >> 1) | (((x >> 5) ^ x ^ (x >> 13)) << 31);
  const float r = static_cast<float>(mRandom & 0xFFFFu) * 0.000030518f * 0.5f;
  return std::clamp(r, 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Settings

bool TInstr::StoreVoiceCounts(int32_t voices, int32_t maxUnison, int32_t minUnison) {
  // The limits are applied in order so that 1 <= minimum unison <= maximum unison <= voices holds.
  // Asking for 4 voices with unison 8 and minimum 6 stores 4, 4, 4, and lowering the voice count
  // alone can pull the unison counts down with it.
  const int32_t v = voices < 0 ? mVoiceCount : std::clamp(voices, 1, static_cast<int32_t>(kMaxVoices));
  int32_t mx = maxUnison < 0 ? mMaxUnison : std::max(maxUnison, 1);
  mx = std::min(mx, v);
  int32_t mn = minUnison < 0 ? mMinUnison : std::max(minUnison, 1);
  mn = std::min(mn, mx);
  if (v == mVoiceCount && mx == mMaxUnison && mn == mMinUnison) return false;
  if (v != mVoiceCount) {
    // The ring is rebuilt while the audio thread may allocate from it: hold audio meanwhile.
    IEnsembleOwner* owner = mpEnsemble ? mpEnsemble->GetOwner() : nullptr;
    const bool wasRunning = owner != nullptr && owner->IsAudioRunning();
    // Audio that was not running is not resumed afterwards either.
    if (wasRunning) owner->SuspendAudio();
    mVoiceCount = v;
    ResetVoices(false);
    if (wasRunning) owner->ResumeAudio();
  }
  mMaxUnison = mx;
  mMinUnison = mn;
  return true;
}

void TInstr::SetVoiceCounts(int32_t voices, int32_t maxUnison, int32_t minUnison) {
  const int32_t before = mVoiceCount;
  if (StoreVoiceCounts(voices, maxUnison, minUnison)) {
    // The modules take their voice count from the instrument when the engine binds them: the
    // rebuild gives every module of the instrument memories for the new count.
    if (mVoiceCount != before && mpEnsemble != nullptr && mpModule != nullptr) {
      mpEnsemble->MarkFirstChanged(mpModule);
      if (IAudioEngine* engine = mpEnsemble->GetEngine()) engine->UpdateAfterChange(mpModule);
    }
    RefreshVoiceInfo();
  }
  // The views are updated even if the request was clamped back to the counts already in use.
  if (mpModule) GetInstrModuleAccess().UpdateViews(mpModule, 0x100);
}

void TInstr::ApplyStoredVoiceCounts(bool apply) {
  int32_t voices, maxU, minU;
  if (mPendingCounts[0] > 0) {
    // The unison count serves as the minimum too unless the record kept a minimum of its own.
    voices = mPendingCounts[0];
    maxU = mPendingCounts[1];
    minU = mPendingCounts[2] > 0 ? mPendingCounts[2] : mPendingCounts[1];
  } else if (mPackedCounts != 0) {
    // Voices are in the low byte, maximum unison in the next, the minimum in the upper 16 bits:
    // 0x00020408 means 8 voices, unison 4, minimum 2.
    voices = mPackedCounts & 0xFF;
    maxU = (mPackedCounts >> 8) & 0xFF;
    minU = (mPackedCounts >> 16) & 0xFFFF;
    if (maxU == 0) maxU = 1;
    if (minU == 0) minU = 1;
  } else {
    return;  // nothing was read with the record
  }
  if (apply) {
    // The structure build that reads the record brings the engine up to date afterwards.
    if (StoreVoiceCounts(std::max(voices, 1), std::max(maxU, 1), std::max(minU, 1))) RefreshVoiceInfo();
  } else {
    // Takes over just the voice count; the ring and the unison limits are not touched on this
    // path.
    mVoiceCount = std::clamp(voices, 1, static_cast<int32_t>(kMaxVoices));
  }
}

void TInstr::SetLowerNote(int32_t n) {
  if (n == mLowerNote) return;
  mLowerNote = n;
  RefreshNoteRangeInfo();
}

void TInstr::SetUpperNote(int32_t n) {
  if (n == mUpperNote) return;
  mUpperNote = n;
  RefreshNoteRangeInfo();
}

void TInstr::SetNoteShift(int32_t n) {
  if (n == mNoteShift) return;
  mNoteShift = n;
  RefreshTuningInfo();
}

void TInstr::SetUnisonSpread(float s) {
  if (s == mUnisonSpread) return;
  mUnisonSpread = s;
  RefreshTuningInfo();
}

void TInstr::SetReceiveChannel(int32_t channel1to16) {
  const int32_t c = std::clamp(channel1to16, 1, 16) - 1;
  if (c != mReceiveChannel) {
    // The ensemble has to be given the old channel for removal, so this comes before
    // mReceiveChannel changes. Channels are 1 to 16 outside and 0 to 15 inside: a request for 20
    // is clamped to 16 and stored as 15.
    if (mpEnsemble) mpEnsemble->RemoveInstrFromChannel(this, mReceiveChannel);
    mReceiveChannel = c;
    if (mpEnsemble && mpEnsemble->GetOwner()) mpEnsemble->GetOwner()->UpdateToolbox();
    if (mpEnsemble) mpEnsemble->AddInstrToChannel(this, c);
    RefreshMidiChannelInfo();
  }
  if (mpModule) GetInstrModuleAccess().UpdateViews(mpModule, 0x100);
}

void TInstr::SetSendChannel(int32_t channel1to16) {
  const int32_t c = std::clamp(channel1to16, 1, 16) - 1;
  if (c == mSendChannel) return;
  mSendChannel = c;
  RefreshMidiChannelInfo();
}

// With recomputeOnly the instrument's own tune stays and the argument is ignored; the sum with the
// enclosing instruments is formed again.
void TInstr::SetTune(float semitones, bool recomputeOnly) {
  if (!recomputeOnly) mTune = semitones;
  const float before = mEffectiveTune;
  RecomputeEffectiveTune();
  if (mpModule == nullptr) return;
  // The instruments inside recompute theirs; the walk is depth first, so every enclosing
  // instrument has its new tuning before the ones it holds.
  mpModule->Walk([this](TSModul* m) {
    // Takes just the modules that an instrument names as its own, so each nested instrument is
    // recomputed from its own module.
    if (m != mpModule && m->mType == kTypeInstrument && m->mpInstr != nullptr && m->mpInstr != this &&
        m->mpInstr->GetModule() == m)
      m->mpInstr->RecomputeEffectiveTune();
    return true;
  });
  if (mEffectiveTune == before) return;
  if (IsRootInstrument())
    RefreshMasterInfo();
  else
    RefreshTuningInfo();
}

// Adds the parent's effective tune, which already contains everything further out: an own tune of
// 2 inside a parent at 3 gives 5. The test against this keeps an instrument from adding its own
// result to itself.
void TInstr::RecomputeEffectiveTune() {
  float parentTune = 0.0f;
  if (mpModule) {
    IInstrModuleAccess& access = GetInstrModuleAccess();
    if (TSModul* parent = access.GetParent(mpModule))
      if (TInstr* p = access.GetInstr(parent); p != nullptr && p != this) parentTune = p->GetEffectiveTune();
  }
  const float effective = mTune + parentTune;
  if (effective == mEffectiveTune) return;
  mEffectiveTune = effective;
  RefreshTuningInfo();
}

// -1 stands for all ports, -2 for none chosen; other results are a port index.
int32_t TInstr::GetMidiOutPort() const {
  if (mAllMidiOut) return -1;
  return mMidiOutPort >= 0 ? mMidiOutPort : -2;
}

bool TInstr::IsInternalMidiSendOn() const {
  if (mpModule == nullptr) return false;
  IInstrModuleAccess& access = GetInstrModuleAccess();
  return access.HasCtrlParam(mpModule, 0) && access.IsInternalSendOn(mpModule);
}

void TInstr::SetMasterTune(float semitones) {
  if (!std::isfinite(semitones)) return;
  IAudioEngine* engine = mpEnsemble ? mpEnsemble->GetEngine() : nullptr;
  if (engine == nullptr) return;
  engine->SetMasterTuneValue(semitones);
  const auto masterTuneFactor = GetEnsembleHooks().masterTuneFactor;
  float factor;
  // If the hook is absent or fails, the engine keeps its previous factor although the semitone
  // value has been stored.
  if (masterTuneFactor != nullptr && masterTuneFactor(semitones, &factor)) engine->SetMasterFactor(factor);
  RefreshMasterInfo();
}

void TInstr::SetMasterLevel(float decibels) {
  if (std::isnan(decibels)) return;
  IAudioEngine* engine = mpEnsemble ? mpEnsemble->GetEngine() : nullptr;
  if (engine == nullptr || decibels == engine->GetMasterLevel()) return;
  const auto levelGain = GetEnsembleHooks().masterLevelGain;
  float gain = 1.0f;
  // Without a gain nothing is stored, so level and gain in the engine change together.
  if (levelGain == nullptr || !levelGain(decibels, &gain)) return;
  engine->SetMasterLevelValue(decibels, gain);
  RefreshMasterInfo();
}

float TInstr::GetMasterLevel() const {
  IAudioEngine* engine = mpEnsemble ? mpEnsemble->GetEngine() : nullptr;
  return engine ? engine->GetMasterLevel() : 0.0f;
}

void TInstr::SetRebuildSetting(int which, int32_t value) {
  if (which < 0 || which >= kRebuildSettings) return;
  mRebuildSettings[which] = value;
  if (mpEnsemble) mpEnsemble->RequestRebuild(1);
}

float TInstr::GetMasterTune() const {
  IAudioEngine* engine = mpEnsemble ? mpEnsemble->GetEngine() : nullptr;
  return engine ? engine->GetMasterTune() : 0.0f;
}

void TInstr::SetCurrentSnapshot(int32_t n) {
  if (mpModule) GetInstrModuleAccess().SetCurrentSnapshot(mpModule, n);
}

int32_t TInstr::GetCurrentSnapshot() const {
  return mpModule ? GetInstrModuleAccess().GetCurrentSnapshot(mpModule) : 0;
}

float TInstr::GetMorphTime() const { return mpEnsemble ? mpEnsemble->GetMorphTime() : 1.0f; }

bool TInstr::RegisterStartStopModule(TModulMem* mem) {
  IAudioEngine* engine = mpEnsemble ? mpEnsemble->GetEngine() : nullptr;
  return engine != nullptr && engine->RegisterStartStopModule(mem);
}

int32_t TInstr::TakeModuleNumber(bool advance) {
  const int32_t n = mModuleNumber;
  if (advance) ++mModuleNumber;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Snapshot banks

TSnapBank* TInstr::GetBank(int32_t slot) const {
  return slot >= 0 && slot < kBanks ? mBanks[slot].get() : nullptr;
}

// Creating a bank does not select it; SelectCurrentBank does that.
TSnapBank* TInstr::EnsureBank(int32_t slot) {
  if (slot < 0 || slot >= kBanks) return nullptr;
  if (!mBanks[slot]) {
    mBanks[slot] = std::make_unique<TSnapBank>(slot, IsRootInstrument());
    ++mBankCount;
  }
  return mBanks[slot].get();
}

bool TInstr::SelectCurrentBank(int32_t slot) {
  TSnapBank* bank = GetBank(slot);
  if (bank == nullptr) return false;
  mpCurrentBank = bank;
  return true;
}

int32_t* TInstr::GetParentMap(int32_t slot) const {
  return slot >= 0 && slot < kBanks ? mParentMaps[slot].get() : nullptr;
}

int32_t* TInstr::EnsureParentMap(int32_t slot) {
  if (slot < 0 || slot >= kBanks) return nullptr;
  if (!mParentMaps[slot]) {
    // A new table recalls nothing: every entry is -1.
    mParentMaps[slot] = std::make_unique<int32_t[]>(kMapEntries);
    std::fill_n(mParentMaps[slot].get(), kMapEntries, -1);
  }
  return mParentMaps[slot].get();
}

// A table that was never created and one filled with -1 both count as empty, whereas
// CountParentRecallTables counts every allocated table, empty or not.
bool TInstr::IsParentRecallTableEmpty(int32_t parentBank) const {
  const int32_t* map = GetParentMap(parentBank);
  if (map == nullptr) return true;
  return std::all_of(map, map + kMapEntries, [](int32_t code) { return code == -1; });
}

int32_t TInstr::CountParentRecallTables() const {
  return static_cast<int32_t>(std::count_if(mParentMaps.begin(), mParentMaps.end(), [](const auto& m) { return m != nullptr; }));
}

void TInstr::SetBankName(const TStr& name) {
  if (mpCurrentBank != nullptr) mpCurrentBank->mName = name;
}

// Hands the bank to the caller. mpCurrentBank does not own its bank, so it is cleared if it points
// here; PutBank does not restore it, and the caller has to select a bank again.
std::unique_ptr<TSnapBank> TInstr::TakeBank(int32_t slot) {
  if (slot < 0 || slot >= kBanks || !mBanks[slot]) return nullptr;
  if (mpCurrentBank == mBanks[slot].get()) mpCurrentBank = nullptr;
  --mBankCount;
  return std::move(mBanks[slot]);
}

// An occupied slot is kept as it is, and the bank passed in is then destroyed on return, since the
// parameter owns it.
void TInstr::PutBank(int32_t slot, std::unique_ptr<TSnapBank> bank) {
  if (slot < 0 || slot >= kBanks || !bank || mBanks[slot]) return;
  mBanks[slot] = std::move(bank);
  ++mBankCount;
}

std::unique_ptr<int32_t[]> TInstr::TakeParentMap(int32_t slot) {
  if (slot < 0 || slot >= kBanks) return nullptr;
  return std::move(mParentMaps[slot]);
}

// Unlike PutBank this replaces a table already in the slot, and a null map empties it.
void TInstr::PutParentMap(int32_t slot, std::unique_ptr<int32_t[]> map) {
  if (slot < 0 || slot >= kBanks) return;
  mParentMaps[slot] = std::move(map);
}

int32_t TInstr::GetLastUsedSnapshot() const { return mpCurrentBank ? mpCurrentBank->GetLastUsed() : -1; }

int32_t TInstr::CountUsedSnapshots() const {
  if (mpCurrentBank == nullptr) return 0;
  int32_t n = 0;
  for (int i = 0; i < TSnapBank::kUserSlots; ++i)
    if (mpCurrentBank->mUsed[i] != 0) ++n;
  return n;
}

TStr TInstr::GetCurrentBankName() const { return mpCurrentBank ? mpCurrentBank->mName : TStr(); }

// ---------------------------------------------------------------------------------------------
// MIDI source tables and info lists

void TInstr::AddInfo(int list, TModulMem* mem) {
  if (list < 0 || list >= kInfoLists) return;
  mInfo[list].push_back(mem);
}

// Removes one entry per call. AddInfo does not filter duplicates, so a module added twice must be
// removed twice.
void TInstr::RemoveInfo(int list, TModulMem* mem) {
  if (list < 0 || list >= kInfoLists) return;
  auto& l = mInfo[list];
  if (auto it = std::find(l.begin(), l.end(), mem); it != l.end()) l.erase(it);
}

void TInstr::RefreshInfoList(const std::vector<TModulMem*>& list) {
  IInstrModuleAccess& access = GetInstrModuleAccess();
  // The loop runs over the live list, so refreshing a module must not add or remove entries in it.
  for (TModulMem* mem : list)
    if (TSModul* owner = access.GetOwner(mem)) access.RefreshInfoModule(owner);
}

// The index is not checked here, so it must be a valid list number.
void TInstr::RefreshInfo(int list) { RefreshInfoList(mInfo[list]); }
void TInstr::RefreshTuningInfo() { RefreshInfo(kTuningInfo); }
void TInstr::RefreshNoteRangeInfo() { RefreshInfo(kNoteRangeInfo); }
void TInstr::RefreshMidiChannelInfo() { RefreshInfo(kMidiChannelInfo); }
void TInstr::RefreshVoiceInfo() { RefreshInfo(kVoiceInfo); }

// The master modules are kept in the ensemble's own instrument.
void TInstr::RefreshMasterInfo() {
  // Without an ensemble, a root module or a root instrument, the instrument's own master list is
  // used.
  TInstr* root = this;
  if (mpEnsemble && mpEnsemble->GetRootModule())
    if (TInstr* r = GetInstrModuleAccess().GetInstr(mpEnsemble->GetRootModule())) root = r;
  RefreshInfoList(root->mInfo[kMasterInfo]);
}
