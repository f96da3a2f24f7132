// The ensemble object: construction and teardown, timer, clearing, history, deferred release
// lists, channel tables, sample rate, clipboard, automation count and overload voice reduction.
#include "structure/TEnsemble.h"

#include <algorithm>
#include <cstring>

#include "base/MessageBox.h"
#include "base/THeap.h"
#include "io/TInOut.h"
#include "qb/SettingFunctions.h"
#include "structure/ICommandHistory.h"
#include "structure/ModuleServices.h"
#include "structure/TConnectionManager.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"

namespace {

constexpr uint32_t kMinusOneBits = 0xBF800000u;  // the float -1.0
constexpr unsigned kMemoryFileBlock = 1048576;    // initial size and growth of the memory stream
constexpr unsigned kMessageOverload = 20007;

// Sets 1000 by 800 first, so callers get usable numbers when no screenSize hook is installed.
void ScreenSize(int32_t* w, int32_t* h) {
  *w = 1000;
  *h = 800;
  if (auto fn = GetEnsembleHooks().screenSize) fn(w, h);
}

// The recall depth each thread has raised, per ensemble. A thread raises at most a few
// ensembles at once; beyond the slots a raise counts for every thread (the depth stays right,
// only wider).
struct RecallSlot {
  const TEnsemble* ensemble = nullptr;
  int32_t depth = 0;
};
constexpr int kRecallSlots = 4;
// Being thread_local, the slots need no lock, and a raise held here is invisible to other threads.
thread_local RecallSlot tRecall[kRecallSlots];

RecallSlot* FindRecallSlot(const TEnsemble* e) {
  for (RecallSlot& s : tRecall)
    if (s.ensemble == e) return &s;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Recall depth

void TEnsemble::RaiseBulkUpdate() {
  RecallSlot* s = FindRecallSlot(this);
  if (s == nullptr) s = FindRecallSlot(nullptr);
  if (s == nullptr) {
    mRecallDepth.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  s->ensemble = this;
  ++s->depth;
}

// Looks for the slot first and falls back to the shared counter, so nested raises still balance if
// the first went to the counter and a later one found a free slot. The slot is given back when its
// depth reaches 0.
void TEnsemble::LowerBulkUpdate() {
  RecallSlot* s = FindRecallSlot(this);
  if (s == nullptr) {
    mRecallDepth.fetch_sub(1, std::memory_order_acq_rel);
    return;
  }
  if (--s->depth <= 0) *s = RecallSlot{};
}

// Adds the shared depth to this thread's own. With a shared depth of 1 and a slot depth of 2 the
// raising thread reads 3, while a thread without a slot reads 1.
int32_t TEnsemble::GetRecallDepth() const {
  const RecallSlot* s = FindRecallSlot(this);
  return mRecallDepth.load(std::memory_order_acquire) + (s != nullptr ? s->depth : 0);
}

// ---------------------------------------------------------------------------------------------
// Construction and teardown

TEnsemble::TEnsemble(IEnsembleOwner* owner) : mpOwner(owner) {
  // Every hook is optional: a part whose hook is missing stays null, and the methods below test
  // for that before using it.
  const EnsembleHooks& hooks = GetEnsembleHooks();
  mpHistory = CreateCommandHistory(this);
  mpMemoryFile = std::make_unique<MemoryFile>();
  if (hooks.createOscPortManager) mpOscPortManager = hooks.createOscPortManager(this);
  mpConnections = std::make_unique<TConnectionManager>(this);
  // Module memory of a large polyphonic ensemble outgrows any fixed cap: the heap has none.
  mpHeap = new THeap(THeap::kNoMaximum);
  InitChannelTables();
  if (hooks.createEngine) mpEngine.reset(hooks.createEngine(this));
  if (mpEngine) {
    mpEngine->SetAudioInModule(nullptr);
    mpEngine->SetAudioOutModule(nullptr);
  }
  // The root receives this ensemble in its constructor, so the heap, the channel tables and the
  // engine are set up before it.
  mpRoot = new TSModul(this, nullptr, 1);
  mpRoot->SetupTopLevel();

  mQwertyChannel = ReadSettingInt("QWERTYMidi", 1);
  int32_t undoMax = ReadSettingInt("UndoMax", 20);
  // A stored limit below 1 is raised to 1, so a setting of 0 still leaves one step of undo.
  if (undoMax < 1) undoMax = 1;
  mpHistory->setLimit(undoMax);

  if (hooks.createRecordDeck) mpRecordDeck.reset(hooks.createRecordDeck(this));
  if (hooks.createPlayDeck) mpPlayDeck.reset(hooks.createPlayDeck(this));
  mMorphTime = 1.0f;
  if (hooks.createMidiFilePlayer) mpMidiFilePlayer = hooks.createMidiFilePlayer(this);
  mOutPorts.fill(-1);
  mHeaderTable.fill(kMinusOneBits);

  for (int i = 0; i < kLayouts; ++i) ResetMainWindowDefaults(i);
  for (int set = 0; set < kLayoutSets; ++set) {
    LayoutSet& ls = mLayoutSets[set];
    for (int i = 0; i < kLayouts; ++i) {
      ls.playerBox[i].SetName("PlayerBox");
      ls.recorderBox[i].SetName("RecorderBox");
      ls.ctrlBox[i].SetName("CtrlBox");
      ls.modPrpWnd[i].SetName("ModPrpWnd");
    }
    // The Reset functions for the browser, snapshot and tool windows write to the set named by
    // mCurrentSet, so it is moved along with the loop and put back to 0 afterwards. The main
    // window records belong to no set and are reset once, before the loop.
    mCurrentSet = set;
    for (int i = 0; i < kLayouts; ++i) {
      ResetBrowserDefaults(i);
      ResetSnapshotWindowDefaults(i);
      ResetToolWindowDefaults(i);
    }
    // Layout 0 starts with every tool window hidden.
    for (TToolWndProperty* t : {&ls.playerBox[0], &ls.recorderBox[0], &ls.ctrlBox[0], &ls.modPrpWnd[0]}) {
      t->SetVisible(0);
      // Hiding the window here is part of the defaults, so the modified mark is cleared after it
      // and the record starts out unchanged.
      t->ClearModified();
    }
  }
  // The working copies of the window records start as layout 0 of set 0, taken after the defaults
  // above are complete.
  const LayoutSet& first = mLayoutSets[0];
  mCurBrowser.Assign(first.browser[0], false);
  mCurSnapshot.Assign(first.snapshot[0], false);
  mCurPlayerBox.Assign(first.playerBox[0]);
  mCurRecorderBox.Assign(first.recorderBox[0]);
  mCurCtrlBox.Assign(first.ctrlBox[0]);
  mCurModPrpWnd.Assign(first.modPrpWnd[0]);
  mCurrentSet = 0;
  mPlayerFile = TStr();
  mRecorderFile = TStr();
  if (hooks.acquireDiscLibrary) hooks.acquireDiscLibrary();
  // A batch converter's ensemble lives on its worker thread: it takes no timer of the GUI
  // thread's list, which would tick it while the worker loads into it.
  if (mpOwner == nullptr || !mpOwner->IsBatchMode()) StartTimer(kTimerMs);
}

TEnsemble::~TEnsemble() {
  Teardown();
  // A raise left open must not pass to an ensemble made later at this address.
  if (RecallSlot* s = FindRecallSlot(this)) *s = RecallSlot{};
}

// Takes the ensemble apart in dependency order. The timer goes first so that no tick meets a
// half-removed structure, then Clear empties the tree while the engine and the connections still
// exist. Owned pointers are set to null as they are released, and hooks that are not installed are
// skipped.
void TEnsemble::Teardown() {
  const EnsembleHooks& hooks = GetEnsembleHooks();
  StopTimer();
  Clear();
  if (mAkaiImportState.device != nullptr && hooks.deleteDiscDevice) hooks.deleteDiscDevice(mAkaiImportState.device);
  mAkaiImportState = AkaiImportState{};
  if (hooks.releaseDiscLibrary) hooks.releaseDiscLibrary();
  if (mpOscPortManager != nullptr && hooks.deleteOscPortManager) hooks.deleteOscPortManager(mpOscPortManager);
  mpOscPortManager = nullptr;
  if (hooks.cleanupSockets) hooks.cleanupSockets();
  if (mpConnections) mpConnections->Clear();
  if (mpMemoryFile) mpMemoryFile->close();
  mpMemoryFile.reset();
  // A batch ensemble leaves the stored settings alone. This must come before the history is reset,
  // since the undo limit is read from it; 20 is written only if there is no history.
  if (mpOwner == nullptr || !mpOwner->IsBatchMode()) {
    WriteSettingInt("UndoMax", mpHistory ? mpHistory->getLimit() : 20);
    WriteSettingInt("QWERTYMidi", mQwertyChannel);
  }
  mpHistory.reset();
  mpConnections.reset();
  // The member is nulled before the deletion, so code reached from the root's destructor that
  // tests mpRoot finds no root instead of one partly destroyed.
  TSModul* root = mpRoot;
  mpRoot = nullptr;
  mpFirstChanged = nullptr;
  delete root;
  // The lists are worked off after the root is gone, so that records added by its deletion are
  // included, and before the engine and the heap are removed.
  ReleaseModuleMemoryReleases();
  ReleaseOwnerObjectReleases();
  ReleaseModuleMemoryFrees();
  mpPlayDeck.reset();
  mpRecordDeck.reset();
  mpEngine.reset();
  FreeChannelTables();
  delete mpHeap;
  mpHeap = nullptr;
  if (mpMidiFilePlayer != nullptr && hooks.deleteMidiFilePlayer) hooks.deleteMidiFilePlayer(mpMidiFilePlayer);
  mpMidiFilePlayer = nullptr;
  if (mpAudioClip != nullptr && hooks.releaseAudioBuffer) hooks.releaseAudioBuffer(mpAudioClip);
  mpAudioClip = nullptr;
  if (mpTableClip != nullptr && hooks.deleteTable) hooks.deleteTable(mpTableClip);
  mpTableClip = nullptr;
  // Tables still listed (the undo copy among them) go with the ensemble; the list is emptied
  // first so that no table looks for its siblings while they are deleted.
  std::vector<TRealArray*> tables;
  tables.swap(mTables);
  mpTableUndo = nullptr;
  mpTableUndoOwner = nullptr;
  for (TRealArray* table : tables)
    if (hooks.deleteTable) hooks.deleteTable(table);
}

// ---------------------------------------------------------------------------------------------
// Timer

void TEnsemble::StartTimer(int ms) {
  StopTimer();
  startTimer(&mTimer, ms, kTimerPriority);
}

void TEnsemble::StopTimer() {
  stopTimer(mTimer);
  mTimer = nullptr;
}

bool TEnsemble::onEvent(int id, void* data) {
  if (id == platform::kTimerEvent) {
    OnTimerTick();
    return true;
  }
  return platform::EventTarget::onEvent(id, data);
}

// Does the work that other code has only asked for. A rebuild comes first, so that the snapshot
// stores and view work after it meet an updated engine. Without a root the tick does nothing and
// the requests stay pending.
void TEnsemble::OnTimerTick() {
  if (mpRoot == nullptr) return;
  if (mRebuildRequest != 0) {
    if (mpEngine) mpEngine->UpdateAfterChange(mpRoot);
    mRebuildRequest = 0;
  }
  RunSnapshotStores();
  RunDeferredViewWork();
  // The exchange takes the module and clears the field in one step, so one report gives one
  // warning, and a module reported later by another thread is kept for the next tick.
  if (TSModul* loop = mpEventLoopModule.exchange(nullptr, std::memory_order_acq_rel)) ShowEventLoopWarning(loop);
  // Refreshes the MIDI and OSC dispatch asked for on their own threads.
  mMidi.RunPendingGuiWork();
  if (mpConnections) mpConnections->RunPendingGuiWork();
  // The deck is updated on every third tick: the counter goes 1, 2, 3, and at 3 it is over 2 and
  // returns to 0.
  if (++mTickCounter > 2) {
    mTickCounter = 0;
    if (mpRecordDeck) mpRecordDeck->Update();
  }
}

// ---------------------------------------------------------------------------------------------
// Snapshot stores asked for by Snapshot modules

bool TEnsemble::RequestSnapshotStore(TInstr& instr, int32_t bank, int32_t slot) {
  TSModul* module = instr.GetModule();
  if (module == nullptr) return false;
  return mSnapshotStores.Push(SnapshotStoreRequest{module, module->mId, bank, slot});
}

void TEnsemble::RunSnapshotStores() {
  SnapshotStoreRequest r;
  while (mSnapshotStores.Pop(r)) {
    // Without a root the request is still taken off the queue and dropped, so the loop ends.
    if (mpRoot == nullptr) continue;
    // Only an instrument still in the structure: the request's module may have been deleted.
    TInstr* instr = nullptr;
    mpRoot->Walk([&](TSModul* m) {
      // Only addresses are compared here, so the stored pointer is not followed while its module
      // may be gone. The id check then rejects a different module that was created at the same
      // address.
      if (m != r.module) return true;
      if (m->mId == r.moduleId) instr = m->mpInstr;
      return false;
    });
    if (instr != nullptr) instr->StoreSnapshotInBank(r.bank, r.slot);
  }
}

// ---------------------------------------------------------------------------------------------
// Structure and history

void TEnsemble::SetProtected(bool on) {
  mProtected = on ? 1 : 0;
  if (mpOwner == nullptr) return;
  if (mpRoot != nullptr) mpRoot->ApplyProtected(on);
  mpOwner->RefreshSnapshots();
  mpOwner->UpdateToolbox();
}

// Empties the structure but keeps the root, the engine and the history object, so the ensemble can
// be filled again. Audio is suspended and the connections are cleared before any module is
// deleted. With an engine present the release lists may stay filled on return, and Teardown works
// them off; only the memory frees are always run here.
void TEnsemble::Clear() {
  mClearing = 1;
  if (mpOwner) mpOwner->SuspendAudio();
  // The connections are cleared while the modules they may refer to still exist.
  if (mpConnections) mpConnections->Clear();
  // Stores still queued name instruments about to go.
  SnapshotStoreRequest dropped;
  while (mSnapshotStores.Pop(dropped)) continue;
  if (mpOwner) mpOwner->DetachWindows();
  if (mpRoot) {
    mpRoot->ResetViewData();
    MarkFirstChanged(mpRoot);
  }
  mpListen[0] = mpListen[1] = nullptr;
  mpAudioIn = mpAudioOut = nullptr;
  // The history is cleared before the children are deleted, so no undo step outlives the structure
  // it was recorded for.
  if (mpHistory) mpHistory->clear();
  if (mpRoot) {
    // Each deletion removes the first child; stop should a child refuse to go.
    while (mpRoot->mNumChildren > 0) {
      const int32_t before = mpRoot->mNumChildren;
      mpRoot->DeleteChild(mpRoot->mppChild[0], 1, 0);
      if (mpRoot->mNumChildren >= before) break;
    }
  }
  ReleaseModuleMemoryFrees();
  if (mpEngine) {
    mpEngine->SetAudioInModule(nullptr);
    mpEngine->SetAudioOutModule(nullptr);
    if (mpRoot) mpEngine->UpdateAfterChange(mpRoot);
  }
  if (mpRoot) {
    mpRoot->ScheduleRootRelease();
    if (mpOwner) mpOwner->DetachWindows();
    mpRoot->mId = 0;
  }
  if (!mpEngine) {
    // Without an engine nothing runs on the audio thread: release at once.
    ReleaseModuleMemoryReleases();
    ReleaseOwnerObjectReleases();
    ReleaseModuleMemoryFrees();
  }
  // The references into the emptied tree would dangle.
  mpOverloadCursor = nullptr;
  mpEventLoopModule.store(nullptr, std::memory_order_release);
  // Numbering restarts at 1, and the root itself was given id 0 above.
  mNextModuleId = 1;
  mLoadState = {0, 0};
  mClearing = 0;
}

// Drops the ensemble's references to a module that is going away. The first changed module falls
// back to the root and not to null, so the root stays marked as the place where changes begin.
void TEnsemble::ForgetModule(TSModul* module) {
  if (module == nullptr) return;
  if (mpOverloadCursor == module) mpOverloadCursor = nullptr;
  // The exchange writes the current value into its first argument when it fails, so a local copy
  // is passed. The field is cleared only if it still names this module; a different one reported
  // meanwhile is kept.
  TSModul* expected = module;
  mpEventLoopModule.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  if (mpFirstChanged == module) mpFirstChanged = mpRoot;
  if (mpAudioIn == module) mpAudioIn = nullptr;
  if (mpAudioOut == module) mpAudioOut = nullptr;
  mMidi.ForgetModule(module);
  if (mpConnections) mpConnections->ForgetModule(module);
}

// mUndoRunning is set around the history call, here and in Redo, so that code reached from it can
// tell a replayed command from a new edit. With nothing to undo it only beeps.
void TEnsemble::Undo() {
  if (!CanUndo()) {
    Beep();
    return;
  }
  mUndoRunning = 1;
  mpHistory->undo();
  mUndoRunning = 0;
}

void TEnsemble::Redo() {
  if (!CanRedo()) {
    Beep();
    return;
  }
  mUndoRunning = 1;
  mpHistory->redo();
  mUndoRunning = 0;
}

bool TEnsemble::CanUndo() const { return mpHistory && mpHistory->canUndo(); }
bool TEnsemble::CanRedo() const { return mpHistory && mpHistory->canRedo(); }

void TEnsemble::RunDeferredViewWork() {
  // The root is tested first, so a request made without one stays pending. The flag is cleared
  // before the walk, so work asked for during the walk is done on the next tick.
  if (mpRoot == nullptr || !mDeferredViewWork.exchange(false, std::memory_order_acq_rel)) return;
  mpRoot->Walk([](TSModul* m) {
    m->RunDeferredViewWork();
    return true;
  });
}

void TEnsemble::SetModified(bool modified) {
  // The title is refreshed only on a real change, so repeated calls with the same value cost
  // nothing. MarkSaved sets the flag directly and refreshes the title in any case.
  if (modified == mModified) return;
  mModified = modified;
  if (mpOwner) mpOwner->SetTitle();
}

void TEnsemble::NotifyChanged() {
  if (mpOwner) mpOwner->SetTitle();
}

void TEnsemble::MarkSaved() {
  if (mpHistory) mpHistory->markSaved();
  mModified = false;
  NotifyChanged();
}

// Closes the stream before opening it again, which starts it empty with a block of 1048576 bytes,
// and moves the read position back to 0. Returns false if the stream does not exist or cannot be
// opened.
bool TEnsemble::ResetMemoryFile() {
  if (!mpMemoryFile) return false;
  mpMemoryFile->close();
  const bool ok = mpMemoryFile->openOwned(3, kMemoryFileBlock, kMemoryFileBlock);
  mMemoryReadPos = 0;
  return ok;
}

void TEnsemble::CloseMemoryFile() {
  if (mpMemoryFile) mpMemoryFile->close();
}

// With advance false this only looks at the next id. After Clear, calls with false, true and false
// return 1, 1 and 2.
int32_t TEnsemble::TakeModuleId(bool advance) {
  const int32_t id = mNextModuleId;
  if (advance) ++mNextModuleId;
  return id;
}

// ---------------------------------------------------------------------------------------------
// Deferred work lists

void TEnsemble::AddModuleMemoryRelease(TSModul* module, TModulMem* mem) {
  mMemReleases.push_back(MemRelease{module, mem});
}

void TEnsemble::AddOwnerObjectRelease(std::function<void()> release) {
  if (release) mObjReleases.push_back(std::move(release));
}

void TEnsemble::AddModuleMemoryFree(TModulMem* mem, std::function<void()> then) {
  mMemFrees.push_back(MemFree{mem, std::move(then)});
}

// Swaps the list out before working on it, so a record added while memory is being freed goes into
// the new list and does not disturb the loop; it waits for the next call.
void TEnsemble::ReleaseModuleMemoryReleases() {
  std::vector<MemRelease> records;
  records.swap(mMemReleases);
  for (const MemRelease& r : records)
    if (r.mem) GetModuleMemoryService().FreeModuleMemory(r.mem);
}

void TEnsemble::ReleaseOwnerObjectReleases() {
  // A release may append further records (an instrument's objects): work until empty.
  while (!mObjReleases.empty()) {
    std::vector<std::function<void()>> records;
    records.swap(mObjReleases);
    for (auto& release : records) release();
  }
}

// Runs each record's follow-up after its memory is freed, in the order the records were added.
// Records added by a follow-up wait for the next call, unlike those in ReleaseOwnerObjectReleases.
void TEnsemble::ReleaseModuleMemoryFrees() {
  std::vector<MemFree> records;
  records.swap(mMemFrees);
  for (MemFree& r : records) {
    if (r.mem) GetModuleMemoryService().FreeModuleMemory(r.mem);
    if (r.then) r.then();
  }
}

// ---------------------------------------------------------------------------------------------
// Sample rate, small settings

void TEnsemble::SetSampleRate(int32_t rate, bool applyToEngine) {
  mSampleRate = rate;
  if (applyToEngine) ApplySampleRateToEngine();
  else if (mpOwner) mpOwner->SetDeviceSampleRate(rate);
  if (mpRoot && mpRoot->mpInstr && mpOwner) mpOwner->RefreshProperties(mpRoot);
}

// The engine takes the new rate first; then the modules adapt their control rate, buffers and
// voices to it, and the rebuild comes last.
void TEnsemble::ApplySampleRateToEngine() {
  if (mpEngine) mpEngine->UpdateSampleRate();
  if (mpRoot) {
    mpRoot->OnControlRateChangedAll();
    mpRoot->ResetBuffersAll();
    mpRoot->Walk([](TSModul* m) {
      m->InitVoices();
      return true;
    });
    // What the modules computed from their inputs at the old rate (an oscillator's step from its
    // pitch) is computed again: the rebuild's settling sends every source's value once more.
    if (mpEngine) mpEngine->UpdateAfterChange(mpRoot);
  }
}

// Keeps the time between 0.0001 and 1000 seconds, so 0 becomes 0.0001 and 5000 becomes 1000.
void TEnsemble::SetMorphTime(float seconds) {
  if (!(seconds >= 0.0001f)) seconds = 0.0001f;  // NaN too
  if (seconds > 1000.0f) seconds = 1000.0f;
  mMorphTime = seconds;
}

// Ports fill the array from the front and unused places hold -1. A full list refuses the port with
// false; a port already listed is added again.
bool TEnsemble::AddOutPort(int32_t port) {
  if (mNumOutPorts >= kMaxOutPorts) return false;
  mOutPorts[mNumOutPorts++] = port;
  return true;
}

// Null and entries already listed are ignored, so one RemoveSampleData is enough to undo several
// adds. The list does not delete its entries.
void TEnsemble::AddSampleData(ISampleDataEntry* entry) {
  if (entry && std::find(mSampleData.begin(), mSampleData.end(), entry) == mSampleData.end())
    mSampleData.push_back(entry);
}

void TEnsemble::RemoveSampleData(ISampleDataEntry* entry) {
  if (auto it = std::find(mSampleData.begin(), mSampleData.end(), entry); it != mSampleData.end())
    mSampleData.erase(it);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

void TEnsemble::SetTableClipboard(TRealArray* table) {
  const EnsembleHooks& hooks = GetEnsembleHooks();
  if (mpTableClip != nullptr && mpTableClip != table && hooks.deleteTable) hooks.deleteTable(mpTableClip);
  if (mpAudioClip != nullptr && hooks.releaseAudioBuffer) hooks.releaseAudioBuffer(mpAudioClip);
  mpAudioClip = nullptr;
  mpTableClip = table;
}

void TEnsemble::SetAudioClipboard(IAudioBuf* buffer) {
  const EnsembleHooks& hooks = GetEnsembleHooks();
  if (mpTableClip != nullptr && hooks.deleteTable) hooks.deleteTable(mpTableClip);
  mpTableClip = nullptr;
  if (mpAudioClip != nullptr && mpAudioClip != buffer && hooks.releaseAudioBuffer) hooks.releaseAudioBuffer(mpAudioClip);
  mpAudioClip = buffer;
}

// ---------------------------------------------------------------------------------------------
// Automation

int32_t TEnsemble::GetAutomationParameterCount() {
  if (mAutomationCount >= 0) return mAutomationCount;
  int32_t count = 0;
  for (const auto& [key, instr] : mAutomation)
    if (instr) count = std::max(count, instr->GetBaseAutomationId() + instr->GetMaxAutomationIds());
  mAutomationCount = count;
  return count;
}

int32_t TEnsemble::FindAutomationRange(const TInstr* instrument) const {
  for (size_t i = 0; i < mAutomation.size(); ++i)
    if (mAutomation[i].second == instrument) return static_cast<int32_t>(i);
  return -1;
}

// Gives the instrument its own base if that range is free, and otherwise the first id after the
// last entry. Null, the root instrument and instruments already listed are ignored.
void TEnsemble::AddAutomationRange(TInstr* instrument) {
  if (instrument == nullptr || instrument->IsRootInstrument() || FindAutomationRange(instrument) >= 0) return;
  const int32_t next = mAutomation.empty()
                           ? 0
                           : mAutomation.back().first + (mAutomation.back().second != nullptr
                                                             ? mAutomation.back().second->GetMaxAutomationIds()
                                                             : 0);
  const int32_t base = instrument->GetBaseAutomationId();
  const int32_t end = base + instrument->GetMaxAutomationIds();
  // Ranges are half open, so touching ones do not overlap. With 0 to 9 and 20 to 24 taken, 10 ids
  // at base 10 end at 20 and fit between them; at base 15 they would reach 25, so the instrument
  // is moved to base 25.
  const bool free = base >= 0 && std::none_of(mAutomation.begin(), mAutomation.end(), [&](const auto& e) {
    const int32_t count = e.second != nullptr ? e.second->GetMaxAutomationIds() : 0;
    return e.first < end && base < e.first + count;
  });
  if (free) {
    // Kept in base order, so that a range put back by an undo finds its old place.
    const auto at = std::find_if(mAutomation.begin(), mAutomation.end(), [base](const auto& e) { return e.first > base; });
    mAutomation.insert(at, {base, instrument});
  } else {
    instrument->SetBaseAutomationId(next);
    mAutomation.emplace_back(next, instrument);
  }
  InvalidateAutomationCount();
}

// Leaves the other ranges where they are, so the gap stays open for the instrument to return to.
// RemoveAutomationRange closes it instead.
void TEnsemble::ForgetAutomationRange(TInstr* instrument) {
  const int32_t at = FindAutomationRange(instrument);
  if (at < 0) return;
  mAutomation.erase(mAutomation.begin() + at);
  InvalidateAutomationCount();
}

// Lays the ranges after this instrument end to end again, for example when its id count has
// changed. If bases 0, 8 and 12 hold 8, 4 and 4 ids and the second grows to 6, the third moves to
// 14. With takeRequested the entry first adopts the base set in the instrument.
void TEnsemble::RepackAutomationRanges(TInstr* instrument, bool takeRequested) {
  const int32_t at = FindAutomationRange(instrument);
  if (at < 0) return;
  auto& entry = mAutomation[static_cast<size_t>(at)];
  if (takeRequested) entry.first = instrument->GetBaseAutomationId();
  int32_t k = entry.first + instrument->GetMaxAutomationIds();
  for (size_t i = static_cast<size_t>(at) + 1; i < mAutomation.size(); ++i) {
    auto& [base, instr] = mAutomation[i];
    base = k;
    // An entry without an instrument gets a base but takes up no ids, so the next entry receives
    // the same base.
    if (instr != nullptr) {
      instr->SetBaseAutomationId(k);
      k += instr->GetMaxAutomationIds();
    }
  }
  InvalidateAutomationCount();
}

// Later ranges move down by the removed count, so their distances to each other stay the same.
// With 8, 4 and 4 ids at 0, 8 and 12, removing the second moves the third to 8. The count is read
// from the instrument, so it must still be the one the ranges were laid out with.
void TEnsemble::RemoveAutomationRange(TInstr* instrument) {
  const int32_t at = FindAutomationRange(instrument);
  if (at < 0) return;
  const int32_t count = instrument->GetMaxAutomationIds();
  mAutomation.erase(mAutomation.begin() + at);
  for (size_t i = static_cast<size_t>(at); i < mAutomation.size(); ++i) {
    mAutomation[i].first -= count;
    if (mAutomation[i].second != nullptr) mAutomation[i].second->SetBaseAutomationId(mAutomation[i].first);
  }
  InvalidateAutomationCount();
}

void TEnsemble::SwapAutomationRanges(TInstr* a, TInstr* b) {
  int32_t p = -1, q = -1;
  for (size_t i = 0; i < mAutomation.size() && q < 0; ++i) {
    if (mAutomation[i].second != a && mAutomation[i].second != b) continue;
    (p < 0 ? p : q) = static_cast<int32_t>(i);
  }
  if (p < 0 || q < 0) return;
  auto& first = mAutomation[static_cast<size_t>(p)];
  auto& second = mAutomation[static_cast<size_t>(q)];
  // Both get the earlier base for the moment; the repack then places the second behind the first.
  // With a at 0 holding 8 ids, b at 8 holding 4 and a third at 12, b ends at 0, a at 4 and the
  // third stays at 12.
  second.first = first.first;
  std::swap(first.second, second.second);
  if (first.second != nullptr) first.second->SetBaseAutomationId(first.first);
  if (second.second != nullptr) second.second->SetBaseAutomationId(first.first);
  RepackAutomationRanges(first.second, false);
}

// ---------------------------------------------------------------------------------------------
// Overload

void TEnsemble::ReduceVoicesAfterOverload() {
  if (mpRoot == nullptr) return;
  TSModul* found = mpOverloadCursor ? mpRoot->FindMultiVoiceInstrument(mpOverloadCursor) : nullptr;
  if (found == nullptr) found = mpRoot->FindMultiVoiceInstrument(nullptr);
  mpOverloadCursor = found;
  const bool running = mpOwner != nullptr && mpOwner->IsAudioRunning();
  if (found != nullptr && found->mpInstr != nullptr) {
    if (running) mpOwner->SuspendAudio();
    MarkFirstChanged(mpRoot);
    // The voice-count setter rebuilds the engine itself.
    found->mpInstr->SetVoiceCounts(found->mpInstr->GetVoiceCount() - 1, -1, -1);
    if (mpOwner) mpOwner->ResumeAudio();
    return;
  }
  if (running) mpOwner->SuspendAudio();
  ShowMessage(TMessage(static_cast<int>(kMessageOverload)), kButtonsOk);
}

// ---------------------------------------------------------------------------------------------
// Channel tables

void TEnsemble::InitChannelTables() {
  for (int c = 0; c < 16; ++c) {
    mChannels[c] = std::make_unique<TInstr*[]>(kChannelSlots);
    std::fill(mChannels[c].get(), mChannels[c].get() + kChannelSlots, nullptr);
    mChannelCount[c] = 0;
  }
}

void TEnsemble::FreeChannelTables() {
  for (int c = 0; c < 16; ++c) {
    mChannels[c].reset();
    mChannelCount[c] = 0;
  }
}

// A channel outside 0 to 15, freed tables or a full list leave everything unchanged. Duplicates
// are not checked, so an instrument added twice needs two removals.
void TEnsemble::AddInstrToChannel(TInstr* instrument, int32_t channel) {
  if (channel < 0 || channel > 15 || !mChannels[channel]) return;
  int32_t& n = mChannelCount[channel];
  if (n >= kMaxInstrPerChannel) return;
  mChannels[channel][n++] = instrument;
}

void TEnsemble::RemoveInstrFromChannel(TInstr* instrument, int32_t channel) {
  if (channel < 0 || channel > 15 || !mChannels[channel]) return;
  int32_t& n = mChannelCount[channel];
  TInstr** list = mChannels[channel].get();
  for (int32_t i = 0; i < n; ++i) {
    if (list[i] != instrument) continue;
    // Later entries move down one place, which keeps their order and leaves no hole for
    // GetChannelInstr: A, B, C without B becomes A, C and a count of 2.
    for (int32_t k = i + 1; k < n; ++k) list[k - 1] = list[k];
    list[--n] = nullptr;
    return;
  }
}

int32_t TEnsemble::GetChannelCount(int32_t channel) const {
  return channel >= 0 && channel < 16 ? mChannelCount[channel] : 0;
}

// A bad channel, freed tables or an index at or past the count give null, so callers may ask
// without checking first.
TInstr* TEnsemble::GetChannelInstr(int32_t channel, int32_t i) const {
  if (channel < 0 || channel > 15 || !mChannels[channel] || i < 0 || i >= mChannelCount[channel]) return nullptr;
  return mChannels[channel][i];
}

// ---------------------------------------------------------------------------------------------
// Morphing (audio thread)

void TEnsemble::StepMorphs() {
  if (mpConnections) mpConnections->StepMorphs();
}

// ---------------------------------------------------------------------------------------------
// Default window records (layout i of the current set)

void TEnsemble::DefaultMainRecord(TWndProperty& r) {
  int32_t sw = 0, sh = 0;
  ScreenSize(&sw, &sh);
  // Leaves 100 pixels of the screen free, up to 1000 by 800: a 1920 by 1080 screen gives the full
  // size, the fallback screen of 1000 by 800 gives 900 by 700.
  r.Setup(0, TPoint{50, 50}, TRect{0, 0, std::min(1000, sw - 100), std::min(800, sh - 100)}, -1);
}

void TEnsemble::DefaultToolRecords(TToolWndProperty& ctrl, TToolWndProperty& recorder, TToolWndProperty& player,
                                   TToolWndProperty& modPrp) {
  ctrl.Setup(1, 50, 100, 1, 1, -2, -2);
  recorder.Setup(1, 100, 150, 1, 0, -2, -2);
  player.Setup(1, 150, 200, 1, 0, -2, -2);
  modPrp.Setup(1, 600, 200, 0, 0, -2, -2);
}

void TEnsemble::DefaultBrowserRecord(BrowserProperty& r) { r.Setup(0, 50, 50, 0, 0, 208, 415, -1); }

void TEnsemble::DefaultSnapshotRecord(SnapViewProperty& r) { r.Setup(0, 60, 60, 0, 0, 208, 415, -1); }

void TEnsemble::ResetMainWindowDefaults(int layout) {
  if (layout >= 0 && layout < kLayouts) DefaultMainRecord(mMainWindows[layout]);
}

// Writes to the current layout set, so mCurrentSet must name the wanted set first. A layout out of
// range is ignored.
void TEnsemble::ResetToolWindowDefaults(int layout) {
  if (layout < 0 || layout >= kLayouts) return;
  LayoutSet& ls = mLayoutSets[mCurrentSet];
  DefaultToolRecords(ls.ctrlBox[layout], ls.recorderBox[layout], ls.playerBox[layout], ls.modPrpWnd[layout]);
}

void TEnsemble::ResetBrowserDefaults(int layout) {
  if (layout >= 0 && layout < kLayouts) DefaultBrowserRecord(mLayoutSets[mCurrentSet].browser[layout]);
}

void TEnsemble::ResetSnapshotWindowDefaults(int layout) {
  if (layout >= 0 && layout < kLayouts) DefaultSnapshotRecord(mLayoutSets[mCurrentSet].snapshot[layout]);
}

void TEnsemble::SendRealtimeOsc(int32_t value) {
  // Without a port the value is dropped.
  if (IOscPort* port = EnsembleOscPort(this)) port->SendRealtime(value);
}
