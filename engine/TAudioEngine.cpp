// TAudioEngine: time and transport, the structure passes, the process list and the block road.
#include "engine/TAudioEngine.h"

#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_set>

#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "engine/SharedTables.h"
#include "engine/Staging.h"
#include "engine/TAudioEngineBinding.h"
#include "engine/TModulMem.h"
#include "platform/DebugOutput.h"
#include "qb/SettingFunctions.h"
#include "qb/UnitLimit.h"
#include "structure/ModuleDefinition.h"
#include "structure/ModuleServices.h"
#include "structure/Port.h"
#include "structure/PortTypes.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

constexpr int32_t kTypeSwitch = 24;
constexpr int32_t kDefaultSampleRate = 44100;
// Clocks per beat-per-minute and second: 24 MIDI clocks per beat / 60 seconds.
constexpr double kClocksPerBpmSecond = 0.4;
// Rebuild passes one call may run when calls inside the rebuild ask for more.
constexpr int32_t kMaxRebuildPasses = 4;
constexpr uint8_t kStatusStart = 0xFA;
constexpr uint8_t kStatusContinue = 0xFB;
constexpr uint8_t kStatusStop = 0xFC;
constexpr uint8_t kStatusClock = 0xF8;
// The followed tempo: the weight of each new tick interval, and the range of tempos measured. An
// interval outside it is a gap in the clock or a doubled tick, not a tempo.
constexpr double kClockSmoothing = 0.1;
constexpr double kMinClockTempo = TAudioEngine::kMinTempo;
constexpr double kMaxClockTempo = TAudioEngine::kMaxTempo;
constexpr double kClocksPerBeat = 24.0;
// MIDI clocks one sample may cross (the most that are sent for it).
constexpr int32_t kMaxClocksPerSample = 4;
constexpr unsigned kFlushToZero = 0x8000;

IEngineHooks gNoHooks;

// Sets flush-to-zero for one block, and only that bit: denormals-are-zero and the rounding stay
// as they are. At the end the bit goes back to what the caller had, so the calling thread (a
// device callback, a plugin host) gets its control word back; the status flags raised in the
// block stay raised, as after any other float code.
class FlushToZeroScope {
 public:
  explicit FlushToZeroScope(bool on) : on_(on), saved_(_mm_getcsr() & kFlushToZero) {
    if (on_) _mm_setcsr(_mm_getcsr() | kFlushToZero);
  }
  ~FlushToZeroScope() {
    if (on_) _mm_setcsr((_mm_getcsr() & ~kFlushToZero) | saved_);
  }
  FlushToZeroScope(const FlushToZeroScope&) = delete;
  FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

 private:
  bool on_;        // vector kernels were on at block start
  unsigned saved_;  // the caller's flush-to-zero bit
};

int32_t SamplesPerTick(int32_t sampleRate, int32_t controlRate) {
  return std::max(1, sampleRate / std::max(1, controlRate));
}

bool HasDescriptor(const TSModul* m) { return GetModuleTypeDescriptor(m->mType) != nullptr; }

// Counts from the catalogue, then the definition's fan-out count and memory counts; then lays
// the arrays out. The memory's owner must be the module while the definition reads it.
bool LayOutMemory(TSModul* m, TModulMem* mem, ModuleDefinition* def, int32_t width) {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(m->mType);
  mem->mNumFanOut = std::clamp(d->eventOutputCount, 0, kMaxPortTableEntries);
  mem->mNumIn = std::max(d->inputLinkCount, 0);
  mem->mNumOut = std::max(d->valueCellCount, 0);
  if (def != nullptr) {
    if (const std::optional<int32_t> n = def->WantedFanOutCount(ShapeOf(*m)))
      mem->mNumFanOut = std::clamp(*n, 0, kMaxPortTableEntries);
    def->SetMemoryCounts(mem);
  }
  int32_t numPointers = 0;
  const int32_t* pointers = GetPointerCells(m->mType, &numPointers);
  return AllocValueArraysForCounts(mem, width, pointers, numPointers);
}

void ClearCells(TModulMem* mem) {
  const int32_t lanes = mem->Lanes();
  for (int32_t k = 0; k < mem->mNumOut; ++k)
    for (int32_t v = 0; v < lanes; ++v) mem->SetCellValue(k, v, 0.0f);
}

template <typename Fn>
void ForEachInput(TSModul* m, Fn&& fn) {
  for (int32_t i = 0; i < m->mNumInPorts; ++i)
    if (TInPort* in = m->mppInPort[i]) fn(in);
}

// Modules the binding pass works on: with memory, active, and not Switch or Receive.
bool IsBound(const TSModul* m) {
  return m->mpMem != nullptr && !m->IsInactive() && m->mType != kTypeSwitch && m->mType != kTypeReceive;
}

std::vector<TSModul*> CollectModules(TSModul* root) {
  std::vector<TSModul*> modules;
  if (root != nullptr) {
    root->Walk([&](TSModul* m) {
      modules.push_back(m);
      return true;
    });
  }
  return modules;
}

}  // namespace

// ---------------------------------------------------------------- construction

TAudioEngine::TAudioEngine(TEnsemble* ensemble) : mpEnsemble(ensemble), mpHooks(&gNoHooks) {
  SetRateWord(kDefaultControlRate, SamplesPerTick(kDefaultSampleRate, kDefaultControlRate));
  UpdateSampleRate();
  mBuild = std::make_unique<EngineImage>();
  PublishBuild(false);
  mLoad.ReadMaxUsageSetting();
  SetIgnoreOverload(ReadSettingInt(TStr("IgnoreOverload"), 0) != 0);
  if (EngineDecksFactory decks = GetEngineDecksFactory()) mpDecks = decks(*this);
}

TAudioEngine::~TAudioEngine() = default;

namespace {
EngineDecksFactory gDecksFactory = nullptr;
}  // namespace

void SetEngineDecksFactory(EngineDecksFactory factory) { gDecksFactory = factory; }
EngineDecksFactory GetEngineDecksFactory() { return gDecksFactory; }

void TAudioEngine::PlayerCommand(DeckCommand& record) {
  if (mpDecks) mpDecks->PlayerCommand(record);
}

void TAudioEngine::RecorderCommand(DeckCommand& record) {
  if (mpDecks) mpDecks->RecorderCommand(record);
}

void TAudioEngine::SetPlayerLoop(bool loop) {
  mPlayerStreamFlag = loop ? 1 : 0;
  if (mpDecks) mpDecks->SetPlayerLoop(loop);
}

void TAudioEngine::SetRecorderLoop(bool loop) {
  mRecorderStreamFlag = loop ? 1 : 0;
  if (mpDecks) mpDecks->SetRecorderLoop(loop);
}

int32_t TAudioEngine::GetRecorderStreamFlag() const {
  return mpDecks ? (mpDecks->GetRecorderLoop() ? 1 : 0) : mRecorderStreamFlag.load();
}

int32_t TAudioEngine::GetPlayerStreamFlag() const {
  return mpDecks ? (mpDecks->GetPlayerLoop() ? 1 : 0) : mPlayerStreamFlag.load();
}

void TAudioEngine::SetHooks(IEngineHooks* hooks) { mpHooks = hooks != nullptr ? hooks : &gNoHooks; }

TAudioEngine* GetAudioEngine(const TEnsemble* ensemble) {
  return ensemble != nullptr ? dynamic_cast<TAudioEngine*>(ensemble->GetEngine()) : nullptr;
}

void InstallAudioEngine() {
  InstallModuleMemoryService();
  InstallEngineBindingHost();
  // The modules' views find their graph routines in the engine's table.
  SetGraphRoutineLookup(&ScalarKernels::GetGraphRoutine);
  SetControlRateRoutineLookup(&ScalarKernels::ChooseControlRateRoutine);
  EnsembleHooks hooks = GetEnsembleHooks();
  hooks.createEngine = [](TEnsemble* ensemble) -> IAudioEngine* { return new TAudioEngine(ensemble); };
  hooks.masterTuneFactor = &MasterTuneFactor;
  SetEnsembleHooks(hooks);
}

// ---------------------------------------------------------------- time

void TAudioEngine::SetRateWord(int32_t rate, int32_t samplesPerTick) {
  const uint64_t word = (static_cast<uint64_t>(static_cast<uint32_t>(rate)) << 32) |
                        static_cast<uint32_t>(samplesPerTick);
  mRateWord.store(word, std::memory_order_release);
}

int32_t TAudioEngine::GetControlRate() const {
  return static_cast<int32_t>(mRateWord.load(std::memory_order_acquire) >> 32);
}

int32_t TAudioEngine::GetSamplesPerTick() const {
  return static_cast<int32_t>(mRateWord.load(std::memory_order_acquire) & 0xFFFFFFFFu);
}

void TAudioEngine::SetControlRate(int32_t rate) {
  if (rate < 1) rate = kDefaultControlRate;
  SetRateWord(rate, SamplesPerTick(mSampleRate, rate));
}

void TAudioEngine::UpdateSampleRate() {
  int32_t rate = mpEnsemble != nullptr ? mpEnsemble->GetSampleRate() : kDefaultSampleRate;
  if (rate <= 0) rate = kDefaultSampleRate;
  RebaseSongPosition();
  mSampleRate = rate;
  mSamplePeriod = 1.0 / rate;
  mSongStep.store(static_cast<double>(GetTempo()) * kClocksPerBpmSecond / rate, std::memory_order_relaxed);
  WakeFrameHooks();
  const int32_t control = GetControlRate();
  SetRateWord(control, SamplesPerTick(rate, control));
}

// ---------------------------------------------------------------- transport

void TAudioEngine::RebaseSongPosition() {
  const double position = GetSongPosition();
  mSongSamples.store(0, std::memory_order_relaxed);
  mSongBase.store(position, std::memory_order_relaxed);
}

double TAudioEngine::GetSongPosition() const {
  return mSongBase.load(std::memory_order_relaxed) +
         static_cast<double>(mSongSamples.load(std::memory_order_relaxed)) * mSongStep.load(std::memory_order_relaxed);
}

int32_t TAudioEngine::FramesUntilSongPosition(float clocks, int32_t limit) const {
  if (limit < 1) return 1;  // no frame left to ask for
  if (GetExternalSync()) return 1;
  const double base = mSongBase.load(std::memory_order_relaxed);
  const uint64_t samples = mSongSamples.load(std::memory_order_relaxed);
  const double step = mSongStep.load(std::memory_order_relaxed);
  // GetSongPosition after k more counts: the same expression, so the same float.
  auto reached = [&](int64_t k) {
    return clocks <= static_cast<float>(base + static_cast<double>(samples + static_cast<uint64_t>(k)) * step);
  };
  if (!IsRunning()) return reached(0) ? 1 : limit + 1;
  if (reached(1)) return 1;
  // The position does not fall while it steps (a step of 0 or less never reaches further).
  if (!(step > 0.0) || !reached(limit)) return limit + 1;
  int32_t below = 1, at = limit;  // reached(below) is false, reached(at) true
  while (at - below > 1) {
    const int32_t mid = below + (at - below) / 2;
    if (reached(mid)) at = mid;
    else below = mid;
  }
  return at;
}

void TAudioEngine::StepSongPosition() {
  const double before = GetSongPosition();
  mSongSamples.store(mSongSamples.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  const double after = GetSongPosition();
  mSongPositionValue = static_cast<float>(after);
  if (!GetSyncModeB()) return;
  const double crossed = std::floor(after) - std::floor(before);
  const int32_t clocks = crossed > 0.0 ? static_cast<int32_t>(std::min<double>(crossed, kMaxClocksPerSample)) : 0;
  for (int32_t c = 0; c < clocks; ++c) SendRealtime(kStatusClock);
}

void TAudioEngine::StoreSongPosition(double clocks) {
  mSongSamples.store(0, std::memory_order_relaxed);
  mSongBase.store(clocks, std::memory_order_relaxed);
  mSongPositionValue = static_cast<float>(clocks);
}

void TAudioEngine::FollowClockStep() {
  const double position = GetSongPosition();
  const double next = mClockNext.load(std::memory_order_relaxed);
  if (position >= next) return;
  StoreSongPosition(std::min(position + mSongStep.load(std::memory_order_relaxed), next));
}

void TAudioEngine::TakeClockReset() {
  if (!mClockReset.exchange(false, std::memory_order_acq_rel)) return;
  mHaveClockSample = false;
  mClockTempo = 0.0;
  mClockNext.store(GetSongPosition(), std::memory_order_relaxed);
}

void TAudioEngine::CountClockTick() {
  if (!IsRunning()) return;
  const double at = mClockNext.load(std::memory_order_relaxed);
  StoreSongPosition(at);
  mClockNext.store(at + 1.0, std::memory_order_relaxed);
}

void TAudioEngine::ExternalClockTick() {
  TakeClockReset();
  const uint64_t now = mRunningCounter;
  if (mHaveClockSample && now > mLastClockSample) {
    const double measured =
        60.0 * mSampleRate / (kClocksPerBeat * static_cast<double>(now - mLastClockSample));
    if (measured >= kMinClockTempo && measured <= kMaxClockTempo) {
      mClockTempo = mClockTempo > 0.0 ? mClockTempo + kClockSmoothing * (measured - mClockTempo) : measured;
      const float bpm = static_cast<float>(mClockTempo);
      if (bpm != GetTempo()) SetTempo(bpm);
    }
  }
  mLastClockSample = now;
  mHaveClockSample = true;
  CountClockTick();
}

void TAudioEngine::InternalClockTick() {
  TakeClockReset();
  CountClockTick();
}

void TAudioEngine::SendRealtime(uint8_t status) {
  if (mpEnsemble != nullptr) mpEnsemble->SendRealtime(-1, status);
}

bool TAudioEngine::IsOffAudioThread() const {
  return IsAudioRunning() && std::this_thread::get_id() != mAudioThread.load(std::memory_order_relaxed);
}

void TAudioEngine::QueueTransport(const TransportCommand& c) {
  if (mTransport.Push(c)) return;
  // Full: the audio thread has not taken the earlier commands. Act on them and on this one while
  // no block is in flight, in call order.
  std::lock_guard<std::mutex> lock(mPublisher.GetBridgeLock());
  DrainTransport();
  ApplyTransport(c);
}

void TAudioEngine::ApplyTransport(const TransportCommand& c) {
  switch (c.kind) {
    case TransportCommand::kStart: DoStart(c.arg); break;
    case TransportCommand::kStop: DoStop(); break;
    case TransportCommand::kSetPosition: DoSetSongPosition(c.value); break;
    case TransportCommand::kSetTempo: DoSetSongStep(static_cast<float>(c.value)); break;
  }
}

void TAudioEngine::DrainTransport() {
  TransportCommand c;
  while (mTransport.Pop(c)) ApplyTransport(c);
}

void TAudioEngine::SetAudioRunning(bool on) {
  // The next block names the audio thread again.
  mAudioThread.store(std::thread::id(), std::memory_order_relaxed);
  mPublisher.SetAudioRunning(on);
  if (on || mTransport.IsEmpty()) return;
  std::lock_guard<std::mutex> lock(mPublisher.GetBridgeLock());
  DrainTransport();
}

void TAudioEngine::SetSongPosition(double clocks) {
  if (!std::isfinite(clocks)) return;
  if (IsTransportQueued()) QueueTransport({TransportCommand::kSetPosition, 0, clocks});
  else DoSetSongPosition(clocks);
}

void TAudioEngine::DoSetSongPosition(double clocks) {
  StoreSongPosition(clocks);
  mClockNext.store(clocks, std::memory_order_relaxed);
  mAtSongStart.store(clocks == 0.0, std::memory_order_relaxed);
  mpHooks->PlayerSetPosition(clocks);
  // The frame the player's next step falls on moved.
  WakeFrameHooks();
}

void TAudioEngine::SetTempo(float bpm) {
  mTempo.store(bpm, std::memory_order_relaxed);
  if (IsTransportQueued()) QueueTransport({TransportCommand::kSetTempo, 0, bpm});
  else DoSetSongStep(bpm);
  mpHooks->TempoChanged(bpm);
}

void TAudioEngine::DoSetSongStep(float bpm) {
  RebaseSongPosition();
  mSongStep.store(static_cast<double>(bpm) * kClocksPerBpmSecond / mSampleRate, std::memory_order_relaxed);
  // The frame the player's next step falls on moved.
  WakeFrameHooks();
}

void TAudioEngine::SetExternalSync(bool on) {
  mFollowClock.store(on, std::memory_order_relaxed);
  if (!on) return;
  mSendClock.store(false, std::memory_order_relaxed);
  mClockReset.store(true, std::memory_order_release);
  SetSongPosition(0.0);
  mpHooks->TempoChanged(GetTempo());
}

void TAudioEngine::SetSyncModeB(bool on) {
  mSendClock.store(on, std::memory_order_relaxed);
  if (!on) return;
  mFollowClock.store(false, std::memory_order_relaxed);
  mClockReset.store(true, std::memory_order_release);
}

void TAudioEngine::Start(int32_t continueFlag) {
  if (IsTransportQueued()) QueueTransport({TransportCommand::kStart, continueFlag, 0.0});
  else DoStart(continueFlag);
}

void TAudioEngine::DoStart(int32_t continueFlag) {
  if (!IsRunning()) {
    mRunning.store(true, std::memory_order_relaxed);
    mStopped.store(false, std::memory_order_relaxed);
    mAtSongStart.store(false, std::memory_order_relaxed);
    if (GetSyncModeB()) SendRealtime(continueFlag != 0 ? kStatusContinue : kStatusStart);
    for (int32_t i = 0; i < mNumStartStop; ++i) mpHooks->SendStartStop(mStartStop[i], continueFlag != 0 ? 2 : 1);
  }
  mpHooks->PlayerStart();
  // The player and the recorder's clock start may have work from the next frame on.
  WakeFrameHooks();
}

void TAudioEngine::Stop() {
  if (IsTransportQueued()) QueueTransport({TransportCommand::kStop, 0, 0.0});
  else DoStop();
}

void TAudioEngine::DoStop() {
  if (IsRunning()) {
    mRunning.store(false, std::memory_order_relaxed);
    mStopped.store(true, std::memory_order_relaxed);
    for (int32_t i = 0; i < mNumStartStop; ++i) mpHooks->SendStartStop(mStartStop[i], 0);
    if (GetSyncModeB()) SendRealtime(kStatusStop);
    mpHooks->PlayerStop();
  }
  if (GetSongPosition() == 0.0) mAtSongStart.store(true, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- modules by role

void TAudioEngine::SetAudioInModule(TSModul* module) {
  if (mpEnsemble != nullptr) mpEnsemble->SetAudioInModule(module);
  RepublishRoles();
}

void TAudioEngine::SetAudioOutModule(TSModul* module) {
  if (mpEnsemble != nullptr) mpEnsemble->SetAudioOutModule(module);
  RepublishRoles();
}

void TAudioEngine::RepublishRoles() {
  RefreshRoleMemories();
  // Inside a rebuild the image built at its end carries the new roles.
  if (mRebuildDepth > 0) return;
  mBuild = std::make_unique<EngineImage>();
  mBuild->list = mImage->list;
  mBuild->loop = std::make_unique<AudioLoop>(mBuild->list.Entries(), mBuild->list.Size());
  mBuild->audioIn = mpAudioInMem;
  mBuild->audioOut = mpAudioOutMem;
  PublishBuild(false);
}

void TAudioEngine::RefreshRoleMemories() {
  TSModul* in = mpEnsemble != nullptr ? mpEnsemble->GetAudioInModule() : nullptr;
  TSModul* out = mpEnsemble != nullptr ? mpEnsemble->GetAudioOutModule() : nullptr;
  mpAudioInMem = in != nullptr ? in->mpMem : nullptr;
  mpAudioOutMem = out != nullptr ? out->mpMem : nullptr;
}

bool TAudioEngine::RegisterStartStopModule(TModulMem* mem) {
  if (mem == nullptr || mNumStartStop >= kMaxStartStopModules) return false;
  mStartStop[mNumStartStop++] = mem;
  return true;
}

// ---------------------------------------------------------------- structure passes

void TAudioEngine::UpdateAfterChange(TSModul* module) {
  if (mRebuildDepth > 0) {
    mRebuildMarked = true;
    return;
  }
  ++mRebuildDepth;
  if (mpEnsemble != nullptr) {
    mpEnsemble->RaiseBulkUpdate();
    mpEnsemble->SetFirstChangedModule(nullptr);
  }
  mStats = RebuildStats{};
  mRelaidOut.clear();
  // While audio runs, the passes stage what they write to live memories and the audio thread
  // applies it at a block start; with audio stopped they write at once under the bridge lock.
  std::unique_ptr<StagedChanges> stage;
  BridgeHold bridge;
  if (IsAudioRunning()) {
    stage = std::make_unique<StagedChanges>(this);
    mpStage = stage.get();
    SetOpenStage(mpStage);
  } else {
    bridge.Lock(mPublisher.GetBridgeLock());
  }
  // A pass covers the modules it inserts itself (Voice Spreaders); another pass runs only when
  // a call inside the rebuild asked for one.
  for (int32_t pass = 0; pass < kMaxRebuildPasses; ++pass) {
    mRebuildMarked = false;
    RunRebuild();
    if (mpEnsemble != nullptr) mpEnsemble->SetFirstChangedModule(nullptr);
    if (!mRebuildMarked) break;
  }
  // Memories released since the last rebuild: their held owners and the pairs aimed at them go
  // with this image, so a delete and its rebuild are one hand-over. The memories and their
  // modules are freed in the settle below.
  DropReleased(stage.get());
  SetOpenStage(nullptr);
  mpStage = nullptr;
  PublishBuild(bridge.IsHeld(), stage.get());
  bridge.Unlock();
  // Acknowledged: no block reads the old layouts and lists any more.
  const bool staged = stage != nullptr;
  if (stage) stage->Release();
  stage.reset();
  Settle(staged);
  if (mpEnsemble != nullptr) mpEnsemble->LowerBulkUpdate();
  --mRebuildDepth;
}

void TAudioEngine::UpdateModule(TSModul* module, int32_t flag) {
  // Inside a rebuild the list is built after the binding pass anyway; with flag 0 the next
  // rebuild picks the change up.
  if (mRebuildDepth > 0 || flag == 0) return;
  if (mpEnsemble == nullptr) return;
  BuildProcessList(CollectModules(mpEnsemble->GetRootModule()));
  PublishBuild(false);
}

void TAudioEngine::RunRebuild() {
  TSModul* root = mpEnsemble != nullptr ? mpEnsemble->GetRootModule() : nullptr;
  if (root == nullptr) return;
  std::vector<TSModul*> modules = CollectModules(root);
  std::vector<uint8_t> rebuilt(modules.size(), 0);
  mMovedCells.clear();
  MemoryPass(modules, rebuilt);

  // Voice Spreaders may be inserted here (never deleted: a spreader that is no longer needed is
  // made inactive), so the modules are collected again when the tree grew.
  for (TSModul* m : modules) {
    if (!IsBound(m) || (m->mType == kTypeAudioOut && m->IsDeviceOutput())) continue;
    for (int32_t k = 0; k < m->mNumOutPorts; ++k)
      if (TOutPort* out = m->mppOutPort[k]) out->UpdateVoiceSpreaders();
  }
  if (root->CountSubtree() != static_cast<int32_t>(modules.size())) {
    std::vector<TSModul*> fresh = CollectModules(root);
    std::vector<uint8_t> freshRebuilt(fresh.size(), 0);
    for (size_t i = 0; i < fresh.size(); ++i)
      for (size_t j = 0; j < modules.size(); ++j)
        if (fresh[i] == modules[j]) freshRebuilt[i] = rebuilt[j];
    modules.swap(fresh);
    rebuilt.swap(freshRebuilt);
    MemoryPass(modules, rebuilt);
  }

  // Rate factors as soon as the memories exist: the binding pass's zero sends to unwired inputs
  // compute coefficients from them (a filter's cutoff would otherwise come out 0).
  for (size_t i = 0; i < modules.size(); ++i)
    if (rebuilt[i] != 0) modules[i]->UpdateRateFactor();
  BindingPass(modules, rebuilt);
  DropStaleStartStop(modules);
  BuildProcessList(modules);
}

void TAudioEngine::DropStaleStartStop(const std::vector<TSModul*>& modules) {
  // A registered memory whose module left the tree is released after this rebuild: drop it, so
  // no transport call reaches freed memory.
  std::unordered_set<const TModulMem*> live;
  for (const TSModul* m : modules)
    if (m->mpMem != nullptr) live.insert(m->mpMem);
  int32_t w = 0;
  for (int32_t i = 0; i < mNumStartStop; ++i)
    if (live.count(mStartStop[i]) != 0) mStartStop[w++] = mStartStop[i];
  for (int32_t i = w; i < mNumStartStop; ++i) mStartStop[i] = nullptr;
  mNumStartStop = w;
}

void TAudioEngine::DropReleased(StagedChanges* stage) {
  if (mReleased.empty()) return;
  std::unordered_set<const TModulMem*> released;
  for (const Released& r : mReleased) {
    released.insert(r.mem);
    if (!r.ownerHeld) continue;
    if (stage != nullptr) stage->StageOwner(r.mem, nullptr);
    else r.mem->mpMod = nullptr;
  }
  mReleased.clear();
  TSModul* root = mpEnsemble != nullptr ? mpEnsemble->GetRootModule() : nullptr;
  if (root == nullptr) return;
  root->Walk([&released](TSModul* m) {
    if (m->mpMem != nullptr) StagedRemoveFanOutTargets(m->mpMem, released);
    return true;
  });
}

TAudioEngine::CellRange TAudioEngine::CellRangeOf(const TModulMem* mem) {
  if (mem == nullptr || mem->mpCellBlock == nullptr) return {};
  const auto begin = reinterpret_cast<uintptr_t>(mem->mpCellBlock);
  const std::size_t lane = mem->mNumVoices <= 1 ? sizeof(float) : static_cast<std::size_t>(mem->CellStride());
  return {begin, begin + static_cast<std::size_t>(mem->mNumOut) * lane};
}

void TAudioEngine::NoteMovedCells(const TModulMem* mem) {
  const CellRange r = CellRangeOf(mem);
  if (r.end > r.begin) mMovedCells.push_back(r);
}

bool TAudioEngine::InMovedCells(const float* link) const {
  const auto p = reinterpret_cast<uintptr_t>(link);
  for (const CellRange& r : mMovedCells)
    if (p >= r.begin && p < r.end) return true;
  return false;
}

bool TAudioEngine::MemoryPass(std::vector<TSModul*>& modules, std::vector<uint8_t>& rebuilt) {
  const int32_t width = GetVectorWidth();
  bool any = false;
  for (size_t i = 0; i < modules.size(); ++i) {
    TSModul* m = modules[i];
    if (!HasDescriptor(m)) continue;
    ModuleDefinition* def = m->GetDefinition();
    TModulMem* mem = m->mpMem;
    if (mem == nullptr) {
      mem = CreateModuleMemory(m);
      if (mem == nullptr || !LayOutMemory(m, mem, def, width)) {
        if (mem != nullptr) FreeModulMem(mem);
        m->mpMem = nullptr;
        ++mStats.failed;
        continue;
      }
      ++mStats.created;
      if (mpStage != nullptr) mpStage->MarkFresh(mem);
    } else {
      ExchangeParts parts;
      if (def != nullptr) {
        parts.fanOut = def->FanOutCountChanged(m);
        parts.links = def->InputLinkCountChanged(m);
        parts.cells = def->ValueCellCountChanged(m);
      }
      const int32_t voices = ModuleMemoryVoices(m);
      const TModulMem* build = BuildMem(mem);
      const bool voicesChanged = voices != build->mNumVoices;
      const bool widthChanged = voices > 1 && build->mWidth != width;
      if (!parts.fanOut && !parts.links && !parts.cells && !voicesChanged && !widthChanged) continue;
      TModulMem* payload = CreateMemoryRecord(mem->mpHeap, voices);
      if (payload == nullptr) {
        ++mStats.failed;
        continue;
      }
      payload->mpMod = m;
      payload->mpInstr = m->mpInstr;
      if (!LayOutMemory(m, payload, def, width)) {
        payload->mpMod = nullptr;
        FreeModulMem(payload);
        ++mStats.failed;
        continue;
      }
      payload->mpMod = nullptr;
      if (mpStage != nullptr) {
        // While audio runs the new layout waits in the payload, which has no owner until the
        // audio thread applies it, so events sent to it during binding go no further. The
        // carried values stay, so the sound goes on.
        NoteMovedCells(mem);
        NoteMovedCells(mem->mpPending);
        if (!mpStage->StageExchange(mem, payload, m->mType)) {
          ++mStats.failed;
          continue;
        }
      } else {
        parts.links = parts.links || payload->mNumIn != mem->mNumIn;
        parts.cells = parts.cells || payload->mNumOut != mem->mNumOut;
        parts.fanOut = parts.fanOut || payload->mNumFanOut != mem->mNumFanOut;
        const CellRange before = CellRangeOf(mem);
        ApplyExchange(mem, payload, m->mType, parts);
        if (reinterpret_cast<uintptr_t>(mem->mpCellBlock) != before.begin) mMovedCells.push_back(before);
        // With audio stopped a new voice count starts from 0.
        if (voicesChanged) ClearCells(mem);
        FreeModulMem(payload);
      }
      ++mStats.relaidOut;
      if (std::find(mRelaidOut.begin(), mRelaidOut.end(), m) == mRelaidOut.end()) mRelaidOut.push_back(m);
    }
    rebuilt[i] = 1;
    any = true;
    if (def != nullptr) {
      for (int32_t k = 0; k < m->mNumInPorts; ++k) def->AssignInPortRoutineId(m, k);
      for (int32_t k = 0; k < m->mNumOutPorts; ++k) def->AssignOutPortCell(m, k);
    }
    m->InitVoiceState();
    // Sample players set up every voice slot of the memory just laid out (the payload while it
    // is staged).
    if (m->IsSampleModule()) m->InitSampleVoices(false);
    // Delay-type modules size their sample memory by the voice count just laid out.
    m->CreateTypeMemory();
    m->InitDelayVoices(false);
    WriteStoredValue(m);
  }
  return any;
}

void TAudioEngine::BindingPass(const std::vector<TSModul*>& modules, const std::vector<uint8_t>& rebuilt) {
  // Inputs of rebuilt memories drop their old entries and bind anew.
  for (size_t i = 0; i < modules.size(); ++i) {
    if (rebuilt[i] == 0) continue;
    ForEachInput(modules[i], [](TInPort* in) {
      in->RemoveFromSourceFanOut();
      in->UnlinkSource();
      in->SetNeedsUpdate();
    });
  }
  std::unordered_set<const TSModul*> rebuiltSet;
  for (size_t i = 0; i < modules.size(); ++i)
    if (rebuilt[i] != 0) rebuiltSet.insert(modules[i]);
  for (TSModul* m : modules)
    if (IsBound(m)) ForEachInput(m, [](TInPort* in) { in->CacheRealSource(); });
  // A link into cells that move (a relaid-out source) is reset first, so an input that its new
  // binding leaves alone reads the zero block instead of freed cells.
  if (!mMovedCells.empty()) {
    IPortBindingHost& host = GetPortBindingHost();
    for (TSModul* m : modules) {
      if (!IsBound(m)) continue;
      ForEachInput(m, [&](TInPort* in) {
        const int32_t id = in->mRoutineId;
        if (IsEventState(in->mState) || id < 0 || id >= host.GetNumInputLinks(m->mpMem)) return;
        if (!InMovedCells(host.GetInputLink(m->mpMem, id))) return;
        host.SetInputLink(m->mpMem, id, kZeroArray);
        in->SetNeedsUpdate();
      });
    }
  }
  // Readers of a rebuilt memory bind anew: its cell arrays or fan-out lists may have moved.
  if (!rebuiltSet.empty()) {
    for (TSModul* m : modules) {
      if (!IsBound(m)) continue;
      ForEachInput(m, [&](TInPort* in) {
        if (in->mpRealSource != nullptr && rebuiltSet.count(in->mpRealSource->mpOwner) != 0) in->SetNeedsUpdate();
      });
    }
  }
  for (TSModul* m : modules) {
    if (!IsBound(m)) continue;
    ForEachInput(m, [](TInPort* in) {
      in->BindAudioInput();
      in->RefreshEventRoutine();
    });
    if (m->mType == kTypeAudioOut && m->IsDeviceOutput())
      ForEachInput(m, [](TInPort* in) { in->BindDeviceInput(); });
  }
}

void TAudioEngine::BuildProcessList(const std::vector<TSModul*>& modules) {
  mBuild = std::make_unique<EngineImage>();
  ProcessList& mList = mBuild->list;
  for (TSModul* m : modules) {
    if (m->mpMem == nullptr) continue;
    mList.AddModule(m);
    mList.AddControlRoutine(m);
  }
  mStats.entries = mList.Size();
  mStats.refused = mList.GetRefusedCount();
  if (mList.GetRefusedCount() > 0) {
    platform::debugOutput("Process list full (" + std::to_string(kMaxProcessEntries) + " entries): " +
                          std::to_string(mList.GetRefusedCount()) + " modules are not processed");
  }
  if (mList.GetRefusedControlCount() > 0) {
    platform::debugOutput("Control-rate list full (" + std::to_string(kMaxControlRoutines) + " routines): " +
                          std::to_string(mList.GetRefusedControlCount()) + " routines are not run");
  }
  RefreshRoleMemories();
  mBuild->loop = std::make_unique<AudioLoop>(mList.Entries(), mList.Size());
  mBuild->audioIn = mpAudioInMem;
  mBuild->audioOut = mpAudioOutMem;
}

void TAudioEngine::PublishBuild(bool held, StagedChanges* staged) {
  if (staged != nullptr && staged->IsEmpty()) staged = nullptr;
  if (!mBuild && staged == nullptr) return;
  ChangeSet cs;
  cs.staged = staged;
  cs.image = mBuild.get();
  if (held) {
    mPublisher.ApplyHeld(&cs);
    mLastPublish = PublishPath::kAtOnce;
  } else {
    mLastPublish = mPublisher.Publish(&cs);
  }
  // Applied and acknowledged: no block ticks the replaced image any more.
  if (mBuild) mImage = std::move(mBuild);
  mPublisher.CollectRetired();
}

void TAudioEngine::PublishLiveEdit(StagedChanges* staged) {
  if (staged == nullptr || staged->IsEmpty()) return;
  ChangeSet cs;
  cs.staged = staged;
  mPublisher.Publish(&cs);
  staged->Release();
}

// ---------------------------------------------------------------- block processing

void TAudioEngine::ProcessBlock(const float* const* in, float* const* out, int32_t nIn, int32_t nOut,
                                int32_t frames, bool clipToUnit) {
  mInBlock.store(1, std::memory_order_seq_cst);
  // The block's fan-outs mark their modules busy in the audio lane (restored after: an offline
  // render runs its blocks on the GUI thread).
  const uint8_t lane = tEventLane;
  tEventLane = kAudioEventLane;
  // The thread that processes the blocks owns the transport while audio runs.
  mAudioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  const auto started = std::chrono::steady_clock::now();
  mPublisher.NoteBlockPeriod(frames, mSampleRate);
  mPublisher.BeginBlock();
  const EngineImage* image = mPublisher.Current();
  if (frames < 0) frames = 0;
  if (in == nullptr) nIn = 0;
  if (out == nullptr) nOut = 0;
  mBlockFrames = frames;
  {
    const FlushToZeroScope flush(AreVectorKernelsEnabled());
    if (mMeasuring.load(std::memory_order_acquire)) {
      ProcessBlockMeasured(image, frames);
      for (int32_t k = 0; k < nOut; ++k)
        if (out[k] != nullptr) std::memset(out[k], 0, static_cast<size_t>(frames) * sizeof(float));
      mEntryLoads.CountBlock();
    } else {
      ProcessBlockFrames(image, in, out, nIn, nOut, frames, clipToUnit);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
      if (const int32_t compared = mLoad.AddBlock(took.count(), frames, mSampleRate); compared != 0)
        mpHooks->ReportOverload(compared > 0 && !GetIgnoreOverload());
    }
  }
  mPublisher.EndBlock();
  tEventLane = lane;
  mInBlock.store(0, std::memory_order_seq_cst);
}

void TAudioEngine::ProcessBlockFrames(const EngineImage* image, const float* const* in, float* const* out,
                                      int32_t nIn, int32_t nOut, int32_t frames, bool clipToUnit) {
  mpHooks->BeginBlock(*this, frames);
  // GUI-thread transport calls made since the last block act now, in call order.
  DrainTransport();

  const float* inCh[kEngineChannels] = {};
  float* outCh[kEngineChannels] = {};
  for (int32_t c = 0; c < kEngineChannels; ++c) {
    inCh[c] = c < nIn ? in[c] : nullptr;
    outCh[c] = c < nOut ? out[c] : nullptr;
  }
  const bool deckPlaying = mpHooks->IsDeckPlaying(*this);
  if (deckPlaying) {
    mInputLevels = BlockLevels{};
  } else {
    MeasureInputLevels(inCh, frames, &mInputLevels.leftMin, &mInputLevels.leftMax, &mInputLevels.rightMin,
                       &mInputLevels.rightMax);
  }

  // Per block: the song position's float and the clock sent or followed need every sample's
  // step; otherwise a step is one count and the float is refreshed after the block.
  const bool songEverySample = mSongValueRead.load(std::memory_order_relaxed) || GetSyncModeB() || GetExternalSync();
  mNextHookFrame.store(0, std::memory_order_relaxed);

  TModulMem* ain = image->audioIn;
  float* inCells = ain != nullptr && ain->mNumVoices == 1 ? static_cast<float*>(ain->mpOut) : nullptr;
  const int32_t numInCells = inCells != nullptr ? std::min(kEngineChannels, ain->mNumOut) : 0;
  const TModulMem* aout = image->audioOut;
  const int32_t numOutLinks = aout != nullptr && aout->mppIn != nullptr ? std::min(kEngineChannels, aout->mNumIn) : 0;
  const int32_t samplesPerTick = GetSamplesPerTick();
  // The device channels an Audio Out input feeds, in channel order, with the cell each reads
  // (links change only at block starts): each frame writes only these. The other channels
  // present are silent.
  float* linkedOut[kEngineChannels];
  const float* linkedCell[kEngineChannels];
  float* silentOut[kEngineChannels] = {};
  int32_t numLinked = 0;
  for (int32_t k = 0; k < kEngineChannels; ++k) {
    if (outCh[k] == nullptr) continue;
    if (k < numOutLinks) {
      linkedOut[numLinked] = outCh[k];
      linkedCell[numLinked++] = aout->mppIn[k];
    } else {
      silentOut[k] = outCh[k];
    }
  }

  // Only this loop reads the control tick's countdown: a local one stays in a register.
  int32_t countdown = mTickCountdown;
  // The generated per-tick routine, looked up once per block (null: the image's portable road).
  void (*const code)() = image->loop != nullptr ? image->loop->GetRoutine() : nullptr;
  // One loop per kind of block (Audio In cells fed or not, the stereo pair or another channel
  // count), so the frames test neither.
  auto frameLoop = [&](auto feedInput, auto stereo) {
    for (int32_t i = 0; i < frames; ++i) {
      if (i >= mNextHookFrame.load(std::memory_order_relaxed)) {
        // A wake during the call keeps the next frame.
        mNextHookFrame.store(kNoFrameWork, std::memory_order_relaxed);
        const int32_t next = mpHooks->Frame(*this, i);
        if (next < mNextHookFrame.load(std::memory_order_relaxed)) mNextHookFrame.store(next, std::memory_order_relaxed);
      }
      // Read per frame: a MIDI message of this frame may have started or stopped the transport.
      if (IsRunning()) {
        if (!songEverySample) mSongSamples.store(mSongSamples.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        else if (GetExternalSync()) FollowClockStep();
        else StepSongPosition();
      }
      if (--countdown <= 0) {
        countdown = samplesPerTick;
        image->list.ControlTick();
        if (mpEnsemble != nullptr) mpEnsemble->StepMorphs();
      }
      if constexpr (decltype(feedInput)::value) {
        for (int32_t c = 0; c < numInCells; ++c) inCells[c] = inCh[c] != nullptr ? inCh[c][i] : 0.0f;
        mpHooks->AddDeckInput(*this, inCells, numInCells);
      } else if (deckPlaying) {
        // Without an Audio In a playing deck is not heard, but its file still plays on to its end.
        float unheard[2] = {0.0f, 0.0f};
        mpHooks->AddDeckInput(*this, unheard, 2);
      }
      if (code != nullptr) code();
      else image->Tick();
      if constexpr (decltype(stereo)::value) {
        linkedOut[0][i] = *linkedCell[0];
        linkedOut[1][i] = *linkedCell[1];
      } else {
        for (int32_t j = 0; j < numLinked; ++j) linkedOut[j][i] = *linkedCell[j];
      }
      ++mRunningCounter;
    }
  };
  if (numInCells > 0) {
    if (numLinked == 2) frameLoop(std::true_type{}, std::true_type{});
    else frameLoop(std::true_type{}, std::false_type{});
  } else {
    if (numLinked == 2) frameLoop(std::false_type{}, std::true_type{});
    else frameLoop(std::false_type{}, std::false_type{});
  }
  mTickCountdown = countdown;
  for (float* silent : silentOut)
    if (silent != nullptr) std::memset(silent, 0, static_cast<size_t>(frames) * sizeof(float));

  if (!songEverySample) mSongPositionValue = static_cast<float>(GetSongPosition());
  mpHooks->EndBlock(*this, out, nOut, frames);
  for (int32_t k = kEngineChannels; k < nOut; ++k)
    if (out[k] != nullptr) std::memset(out[k], 0, static_cast<size_t>(frames) * sizeof(float));
  // Only the fed channels are scaled and measured: a silent one scales to 0 x gain, which moves
  // no peak (the hooks' block end may silence outputs, never fill them) and which the clip
  // leaves as it is.
  float* fedOut[kEngineChannels] = {};
  for (int32_t k = 0; k < kEngineChannels; ++k) fedOut[k] = silentOut[k] == nullptr ? outCh[k] : nullptr;
  ScaleAndMeasureOutputLevels(fedOut, frames, &mOutputLevels.leftMin, &mOutputLevels.leftMax,
                              &mOutputLevels.rightMin, &mOutputLevels.rightMax, mMasterGain, clipToUnit);
  // A gain that is not finite leaves a clipped output's silent channels silent.
  if (const float silence = clipToUnit ? VM::QB::ClipToUnitLimit(0.0f * mMasterGain) : 0.0f * mMasterGain;
      std::signbit(silence) || silence != 0.0f) {
    for (float* silent : silentOut)
      if (silent != nullptr) std::fill(silent, silent + frames, silence);
  }
  mLeftPeak = std::max(-mOutputLevels.leftMin, mOutputLevels.leftMax);
  mRightPeak = std::max(-mOutputLevels.rightMin, mOutputLevels.rightMax);
}

void TAudioEngine::ProcessBlockMeasured(const EngineImage* image, int32_t frames) {
  const ProcessEntry* e = image->list.Entries();
  const int32_t n = image->list.Size();
  int32_t timed = 0;
  for (int32_t i = 0; i < frames; ++i) {
    if (mRunningCounter % EntryLoads::kMeasureEvery == 0) {
      for (int32_t j = 0; j < n; ++j) {
        const uint64_t t0 = EntryLoads::ReadCounter();
        e[j].alternative(e[j].mem);
        mEntryLoads.AddCycles(j, EntryLoads::ReadCounter() - t0);
      }
      ++timed;
    } else {
      for (int32_t j = 0; j < n; ++j) e[j].alternative(e[j].mem);
    }
    ++mRunningCounter;
  }
  mEntryLoads.FoldBlock(n, timed, mSampleRate);
}

void TAudioEngine::SetLoadMeasurement(bool on) {
  // The tables change while no block is in flight.
  std::lock_guard<std::mutex> lock(mPublisher.GetBridgeLock());
  if (on) {
    mEntryLoads.Enable();
    mMeasuring.store(true, std::memory_order_release);
  } else {
    mMeasuring.store(false, std::memory_order_release);
    mEntryLoads.Disable();
  }
}

bool TAudioEngine::WaitForBlockEnd(int32_t timeoutMs) const {
  const auto started = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(std::max(0, timeoutMs));
  while (mInBlock.load(std::memory_order_seq_cst) != 0) {
    if (std::chrono::steady_clock::now() - started >= limit) {
      platform::debugOutput("Audio block did not end within " + std::to_string(timeoutMs) + " ms");
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}
