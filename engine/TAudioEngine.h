// TAudioEngine: one ensemble's processing engine: transport and time, the structure passes that
// build module memory and bindings, the process list, and the block processing.
//
// Reached through what others install:
// - MIDI, OSC and the MIDI file player: through the hooks (IEngineHooks) each face of the
//   program sets on the engine; the defaults do nothing.
// - the player and recorder decks: their state and commands behind IEngineDecks, made by the
//   factory the audio-file library installs (SetEngineDecksFactory); their block work through
//   the hooks.
// - delay buffers and tapes: made during the memory pass through the module buffer service
//   (IModuleBufferService) the audio-file library installs.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/AudioLoop.h"
#include "engine/BlockProcessing.h"
#include "engine/EngineDecks.h"
#include "engine/LoadMonitor.h"
#include "engine/ProcessList.h"
#include "engine/Publishing.h"
#include "engine/TAudioEngineTransport.h"
#include "qb/RelaxedAtomic.h"
#include "structure/EnsembleServices.h"

class StagedChanges;
class TEnsemble;
class TSModul;
struct TModulMem;

class TAudioEngine final : public IAudioEngine {
 public:
  static constexpr int32_t kDefaultControlRate = 400;
  static constexpr int32_t kMaxStartStopModules = 128;
  static constexpr float kDefaultTempo = 120.0f;
  // The tempos the engine follows (beats per minute): a clock interval or a received tempo
  // outside this range is not a tempo.
  static constexpr double kMinTempo = 30.0;
  static constexpr double kMaxTempo = 300.0;
  static bool IsTempoInRange(double bpm) { return std::isfinite(bpm) && bpm >= kMinTempo && bpm <= kMaxTempo; }

  // Made with the ensemble; there is no Audio In and no Audio Out module yet.
  explicit TAudioEngine(TEnsemble* ensemble);
  ~TAudioEngine() override;
  TAudioEngine(const TAudioEngine&) = delete;
  TAudioEngine& operator=(const TAudioEngine&) = delete;

  TEnsemble* GetEnsemble() const { return mpEnsemble; }

  // ---- time ----
  // Control ticks per second; a value below 1 gives 400. The rate and the samples per tick are
  // published together as one atomic word. GUI thread; the caller re-initialises the modules.
  int32_t GetControlRate() const override;
  void SetControlRate(int32_t rate) override;
  // Samples per control tick: max(1, trunc(sample rate / control rate)).
  int32_t GetSamplesPerTick() const;
  // Recomputes the sample period, the samples per tick and the song-position step from the
  // ensemble's sample rate (44100 when it is not positive).
  void UpdateSampleRate() override;
  int32_t GetSampleRate() const { return mSampleRate; }
  // Samples processed since the engine was made.
  uint64_t GetRunningCounter() const { return mRunningCounter; }
  // Frames of the block being processed (or of the last one).
  int32_t GetBlockFrames() const { return mBlockFrames; }

  // ---- transport ----
  // While audio runs, Start, Stop, SetSongPosition and the song-position step of SetTempo called
  // from any thread but the audio thread (the one that ran the last block) are queued and act at
  // the next block start, in call order; calls of the audio thread, and calls while audio is
  // stopped, act at once.
  float GetTempo() const override { return mTempo.load(std::memory_order_relaxed); }
  // The tempo is stored and the tempo-dependent modules are told at once.
  void SetTempo(float bpm) override;
  int32_t IsFollowingMidiClock() const override { return GetExternalSync() ? 1 : 0; }
  bool IsRunning() const override { return mRunning.load(std::memory_order_relaxed); }
  bool IsStopped() const { return mStopped.load(std::memory_order_relaxed); }
  bool IsAtSongStart() const { return mAtSongStart.load(std::memory_order_relaxed); }
  // Starts the transport (continueFlag 0 Start, else Continue); every call ends with the file
  // player's start.
  void Start(int32_t continueFlag) override;
  // Stops a running transport; a stop at position 0 marks the song start.
  void Stop() override;
  // The song position in MIDI clocks. It is kept as a base plus a count of samples at the
  // current step, so long runs do not drift; the float that inputs read is refreshed per sample.
  double GetSongPosition() const;
  // A position that is not finite is ignored (the transport keeps its position).
  void SetSongPosition(double clocks) override;
  // Audio thread, in a frame hook: the fewest frames from this one (1 .. limit) after which
  // GetSongPosition, read by the hooks of that frame, is at `clocks` or past it in float (the
  // comparison the MIDI file player makes); limit + 1 when it is not within `limit` frames.
  // While the transport runs each frame steps the position by one count; a stopped position
  // stays. Following an external clock the position may move at any frame: 1. A change of the
  // position or the tempo on the audio thread wakes the frame hooks, so the answer is taken
  // again.
  int32_t FramesUntilSongPosition(float clocks, int32_t limit) const;
  // Whether transport calls of this thread are queued now.
  bool IsTransportQueued() const { return IsOffAudioThread(); }
  // Audio runs and the calling thread is not the one that ran the last block: what this thread
  // writes to live memories must be staged or made under the bridge lock.
  bool IsOffAudioThread() const;
  // The address one-voice inputs read the song position from. Once it has been handed out the
  // float is refreshed at every sample; before, at the end of every block.
  const float* GetSongPositionAddress() const {
    mSongValueRead.store(true, std::memory_order_relaxed);
    return &mSongPositionValue;
  }
  // Flag A (follow external MIDI clock) and flag B (send MIDI clock) exclude each other:
  // switching one on switches the other off. Switching A on resets the song position and tells
  // the modules the tempo.
  bool GetExternalSync() const { return mFollowClock.load(std::memory_order_relaxed); }
  void SetExternalSync(bool on);
  bool GetSyncModeB() const { return mSendClock.load(std::memory_order_relaxed); }
  void SetSyncModeB(bool on);
  // One incoming MIDI clock while audio runs (audio thread, from the MIDI dispatch of a frame):
  // the tempo follows the ticks (60 x sample rate / (24 x samples between ticks), smoothed by 0.1
  // per tick, the first interval after a clock reset taken as it is; an interval outside 30 to
  // 300 BPM, a gap or a doubled tick, measures nothing) and, while the transport runs, the song position snaps to the tick count.
  // Between ticks it advances at the followed tempo, never past the next tick. The count starts
  // at the song position: the first tick after a start or a position change stands at it.
  void ExternalClockTick() override;
  // One incoming MIDI clock while audio does not run: the count advances by one tick (while the
  // transport runs) with no tempo measured.
  void InternalClockTick() override;

  // ---- tuning and level ----
  float GetMasterTune() const override { return mMasterTune; }
  void SetMasterTuneValue(float semitones) override { mMasterTune = semitones; }
  float GetMasterFactor() const override { return mMasterFactor; }
  void SetMasterFactor(float factor) override { mMasterFactor = factor; }
  // The master level in dB and the gain the output blocks are scaled by (0 dB and 1.0 at
  // start); the level's setter stores both.
  float GetMasterLevel() const override { return mMasterLevelDb; }
  void SetMasterLevelValue(float decibels, float gain) override {
    mMasterLevelDb = decibels;
    mMasterGain = gain;
  }
  float GetMasterGain() const { return mMasterGain; }
  void SetMasterGain(float gain) { mMasterGain = gain; }

  // ---- recorder and player settings (as the ensemble header stores them) ----
  int32_t GetRecorderLength() const override { return mRecorderLength; }
  void SetRecorderLength(int32_t beats) override { mRecorderLength = beats; }
  int32_t GetRecorderStartPosition() const override { return mRecorderStart; }
  void SetRecorderStartPosition(int32_t beats) override { mRecorderStart = beats; }
  int32_t GetRecorderStartMode() const override { return mRecorderStartMode; }
  void SetRecorderStartMode(int32_t mode) override { mRecorderStartMode = mode; }
  int32_t GetRecorderStopMode() const override { return mRecorderStopMode; }
  void SetRecorderStopMode(int32_t mode) override { mRecorderStopMode = mode; }
  int32_t GetPlayerRateFlag() const override { return mPlayerRateFlag; }
  void SetPlayerRateFlag(int32_t flag) override { mPlayerRateFlag = flag; }
  // The header's stream flags are the decks' loop flags.
  int32_t GetRecorderStreamFlag() const override;
  void SetRecorderStreamFlag(int32_t flag) override { SetRecorderLoop(flag != 0); }
  int32_t GetPlayerStreamFlag() const override;
  void SetPlayerStreamFlag(int32_t flag) override { SetPlayerLoop(flag != 0); }

  // ---- decks (GUI thread) ----
  // Without decks the commands do nothing and the loop flags are only stored.
  IEngineDecks* GetDecks() const { return mpDecks.get(); }
  void PlayerCommand(DeckCommand& record);
  void RecorderCommand(DeckCommand& record);
  void SetPlayerLoop(bool loop);
  void SetRecorderLoop(bool loop);
  void StartRecordingOnNote() override {
    if (mpDecks) mpDecks->StartRecordingOnNote();
    WakeFrameHooks();
  }
  void StopRecordingOnNote() override {
    if (mpDecks) mpDecks->StopRecordingOnNote();
    WakeFrameHooks();
  }

  // ---- modules the engine knows by role ----
  // Registers the Audio In (500) or Audio Out (501) module (null for none) and stores it in the
  // ensemble. The block processing reads their memories as of the last rebuild.
  void SetAudioInModule(TSModul* module) override;
  void SetAudioOutModule(TSModul* module) override;
  // Adds a "Start/Stop" memory (at most 128); false when full or null. A rebuild drops the
  // memories whose modules left the tree.
  bool RegisterStartStopModule(TModulMem* mem) override;
  int32_t GetStartStopCount() const { return mNumStartStop; }

  // ---- structure passes (GUI thread) ----
  // Memory pass, binding pass, rate factors and the process list. With audio stopped they are
  // applied at once under the bridge lock; while audio runs, new layouts, fan-out edits and link
  // writes of live memories are staged and applied with the new image at the next block start,
  // and the call returns once that happened. Inside a rebuild a further call only marks that
  // another pass is needed.
  void UpdateAfterChange(TSModul* module) override;
  // Asks the module's kernel again and adds, replaces or removes its entry. flag 1 applies the
  // new list at once; with 0, or inside a rebuild (which builds the list after binding), the
  // next list build picks the change up.
  void UpdateModule(TSModul* module, int32_t flag) override;
  bool IsRebuilding() const { return mRebuildDepth > 0; }
  // The current image's list and per-tick code (GUI thread).
  const ProcessList& GetProcessList() const { return mImage->list; }
  const AudioLoop* GetAudioLoop() const { return mImage->loop.get(); }

  // ---- publishing ----
  // The audio bridge holds the bridge lock around every ProcessBlock and tells the engine when
  // its stream runs; while it runs, rebuilt images are handed over at a block start.
  std::mutex& GetBridgeLock() { return mPublisher.GetBridgeLock(); }
  // Off: transport commands still queued act at once (under the bridge lock).
  void SetAudioRunning(bool on);
  bool IsAudioRunning() const override { return mPublisher.IsAudioRunning(); }
  EnginePublisher& GetPublisher() { return mPublisher; }
  // How the last image was applied.
  PublishPath GetLastPublishPath() const { return mLastPublish; }
  // GUI thread: hands a set of edits made outside a rebuild to the audio thread (or applies it
  // under the lock while audio is stopped) and frees what it held once it has been applied.
  void PublishLiveEdit(StagedChanges* staged);
  // GUI thread: a memory handed to the ensemble's release list. The next rebuild removes the
  // pairs aimed at it and, with ownerHeld, clears its owner, all with its image (staged while
  // audio runs, else under the bridge lock); its settle frees the memory.
  void NoteReleased(TModulMem* mem, bool ownerHeld) { mReleased.push_back({mem, ownerHeld}); }
  // GUI thread: frees ptr with deleter once no block can hold it any more (at the next settle).
  void RetireAfterBlock(void* ptr, void (*deleter)(void*)) { mPublisher.RetireAfterBlock(ptr, deleter); }
  // What the last rebuild did (for tests and traces).
  struct RebuildStats {
    int32_t created = 0;      // memories made for modules that had none
    int32_t relaidOut = 0;    // memories laid out anew (counts, voices or vector width)
    int32_t failed = 0;       // memories that could not be allocated
    int32_t entries = 0;      // process-list entries
    int32_t refused = 0;      // modules left out of the full process list
  };
  const RebuildStats& GetRebuildStats() const { return mStats; }

  // ---- block processing (audio thread) ----
  // Processes one block: nIn input and nOut output channel blocks of `frames` samples (null
  // blocks allowed). Audio In cells come from the inputs, Audio Out inputs go to the outputs;
  // outputs without an Audio Out channel are 0. Then the outputs are scaled by the master gain
  // and the meters are measured; with clipToUnit the measured samples are then clipped to the
  // unit limit in the same pass (the bridge's output clip, which it then leaves out).
  void ProcessBlock(const float* const* in, float* const* out, int32_t nIn, int32_t nOut, int32_t frames,
                    bool clipToUnit = false);
  bool IsInBlock() const { return mInBlock.load(std::memory_order_seq_cst) != 0; }
  // The frame hooks are called at frame 0 of a block and then at the frames they ask for; this
  // has them called from the next frame on (work raised mid-block by another road). From
  // another thread it acts by the next block at the latest.
  void WakeFrameHooks() { mNextHookFrame.store(0, std::memory_order_relaxed); }
  // GUI thread: waits, yielding, until no block is in flight (the deck hand-over: clear the
  // deck's flag first, then wait). Reports and answers false when a block has been in flight
  // for `timeoutMs` without ending.
  static constexpr int32_t kBlockWaitTimeoutMs = 1000;
  bool WaitForBlockEnd(int32_t timeoutMs = kBlockWaitTimeoutMs) const;
  // Meters of the last block: input and output peaks, and the left and right output peak.
  const BlockLevels& GetInputLevels() const { return mInputLevels; }
  const BlockLevels& GetOutputLevels() const { return mOutputLevels; }
  float GetLeftPeak() const { return mLeftPeak; }
  float GetRightPeak() const { return mRightPeak; }

  // The smoothed block load and the "MaxUsage" comparison (read from the settings when made).
  LoadMonitor& GetLoadMonitor() { return mLoad; }
  // While set, the overload comparison reports no excess (the root controller then clears its
  // overload flag and suspends nothing). Read from the setting "IgnoreOverload" (default 0) when
  // the engine is made.
  bool GetIgnoreOverload() const { return mIgnoreOverload.load(std::memory_order_relaxed) != 0; }
  void SetIgnoreOverload(bool on) { mIgnoreOverload.store(on ? 1 : 0, std::memory_order_relaxed); }

  // ---- per-entry load measurement ----
  // GUI thread. On: the 800-entry tables are allocated (once) and cleared, the measured block
  // count restarts, and every block runs ProcessBlockMeasured (silent) until it is switched off,
  // which clears the tables and the count.
  void SetLoadMeasurement(bool on);
  bool GetLoadMeasurement() const { return mMeasuring.load(std::memory_order_acquire); }
  const EntryLoads& GetEntryLoads() const { return mEntryLoads; }

  // The hooks of MIDI, OSC and the decks (null restores the defaults that do nothing).
  void SetHooks(IEngineHooks* hooks);
  IEngineHooks& GetHooks() const { return *mpHooks; }

 private:
  void RunRebuild();
  bool MemoryPass(std::vector<TSModul*>& modules, std::vector<uint8_t>& rebuilt);
  // Address ranges of cell blocks a relayout replaces in this pass; links into them are stale.
  struct CellRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
  };
  static CellRange CellRangeOf(const TModulMem* mem);
  void NoteMovedCells(const TModulMem* mem);
  bool InMovedCells(const float* link) const;
  void BindingPass(const std::vector<TSModul*>& modules, const std::vector<uint8_t>& rebuilt);
  // Builds the next image from the modules into mBuild (GUI thread).
  void BuildProcessList(const std::vector<TSModul*>& modules);
  // Hands mBuild over (held: the caller holds the bridge lock) and settles: the replaced image
  // and the retired objects are freed.
  void PublishBuild(bool held, StagedChanges* staged = nullptr);
  // After the new image is current: the release lists, the event state, the outputs of relaid-out
  // memories (staged: every event output's value) and the current values of the value-source
  // modules sent to their targets.
  void Settle(bool staged);
  // A new memory of a type with a stored output value takes it from the control parameter.
  void WriteStoredValue(TSModul* m);
  void DropStaleStartStop(const std::vector<TSModul*>& modules);
  // The released memories' held owners and the pairs aimed at them, into the open set (or at
  // once under the bridge lock when stage is null).
  void DropReleased(StagedChanges* stage);
  void RefreshRoleMemories();
  void RepublishRoles();
  void SetRateWord(int32_t rate, int32_t samplesPerTick);
  void RebaseSongPosition();
  // One sample of the running transport at the tempo; with flag B a MIDI clock at every whole
  // clock crossed.
  void StepSongPosition();
  // One sample of the running transport while following the clock.
  void FollowClockStep();
  void StoreSongPosition(double clocks);
  // The clock routines' common part: a clock reset asked for, then the count.
  void TakeClockReset();
  void CountClockTick();
  // A MIDI realtime byte through the ensemble's MIDI output, to every output port.
  void SendRealtime(uint8_t status);
  // The transport acting at once, and the queue in front of it.
  void DoStart(int32_t continueFlag);
  void DoStop();
  void DoSetSongPosition(double clocks);
  void DoSetSongStep(float bpm);
  void QueueTransport(const TransportCommand& c);
  void ApplyTransport(const TransportCommand& c);
  void DrainTransport();
  // The block of a measuring engine: every entry's alternative kernel, timed on one frame in ten;
  // the outputs are silent.
  void ProcessBlockMeasured(const EngineImage* image, int32_t frames);
  // The ordinary block road after the hand-over: hooks, transport queue, meters and the frames.
  void ProcessBlockFrames(const EngineImage* image, const float* const* in, float* const* out, int32_t nIn,
                          int32_t nOut, int32_t frames, bool clipToUnit);

  TEnsemble* mpEnsemble;                     // owning ensemble
  IEngineHooks* mpHooks;                     // never null

  // time
  int32_t mSampleRate = 44100;               // copy of the ensemble's rate
  double mSamplePeriod = 1.0 / 44100.0;      // seconds per sample
  std::atomic<uint64_t> mRateWord{0};        // control rate (high 32 bits), samples per tick (low)
  int32_t mTickCountdown = 1;                // samples until the next control tick
  uint64_t mRunningCounter = 0;              // samples processed
  VM::QB::RelaxedAtomic<int32_t> mBlockFrames = 0;  // frames of the current block (read by the GUI)
  std::atomic<int32_t> mNextHookFrame{0};    // the frame the frame hooks are called at next

  // transport (written by the thread that acts on the transport, read by any)
  std::atomic<bool> mRunning{false};         // clock and transport run
  std::atomic<bool> mStopped{true};          // set by Stop, cleared by Start
  std::atomic<bool> mAtSongStart{true};      // at position 0 after a stop or a reset
  std::atomic<bool> mFollowClock{false};     // flag A: follow external MIDI clock
  std::atomic<bool> mSendClock{false};       // flag B: send MIDI clock
  std::atomic<float> mTempo{kDefaultTempo};  // beats per minute
  std::atomic<double> mSongBase{0.0};        // clocks at the last rebase
  std::atomic<uint64_t> mSongSamples{0};     // samples advanced since the rebase
  std::atomic<double> mSongStep{0.0};        // clocks per sample: tempo x 0.4 / sample rate
  float mSongPositionValue = 0.0f;           // float mirror read through the handed-out address
  mutable std::atomic<bool> mSongValueRead{false};  // the mirror's address was handed out
  TransportQueue mTransport;                 // GUI-thread calls while audio runs
  std::atomic<std::thread::id> mAudioThread{};  // thread of the last block since audio started

  // clock following (the thread that runs the clock routines)
  std::atomic<bool> mClockReset{true};       // asked for by switching flag A or B on
  bool mHaveClockSample = false;             // a tick was counted since the reset
  uint64_t mLastClockSample = 0;             // running counter at that tick
  double mClockTempo = 0.0;                  // smoothed tempo of the ticks (0: none measured)
  std::atomic<double> mClockNext{0.0};       // the song position the next tick stands at

  // tuning and level
  float mMasterTune = 0.0f;                  // semitones
  float mMasterFactor = 1.0f;                // factor the kernels read
  float mMasterLevelDb = 0.0f;               // master level in dB
  float mMasterGain = 1.0f;                  // output gain

  // recorder and player settings: the settings dialogs write them while the blocks' MIDI
  // dispatch reads them (a note that starts the recording, the start mode)
  VM::QB::RelaxedAtomic<int32_t> mRecorderLength{0};
  VM::QB::RelaxedAtomic<int32_t> mRecorderStart{0};
  VM::QB::RelaxedAtomic<int32_t> mRecorderStartMode{1};
  VM::QB::RelaxedAtomic<int32_t> mRecorderStopMode{0};
  VM::QB::RelaxedAtomic<int32_t> mPlayerRateFlag{0};
  VM::QB::RelaxedAtomic<int32_t> mRecorderStreamFlag{0};
  VM::QB::RelaxedAtomic<int32_t> mPlayerStreamFlag{0};

  // modules by role
  TModulMem* mStartStop[kMaxStartStopModules] = {};
  int32_t mNumStartStop = 0;
  TModulMem* mpAudioInMem = nullptr;         // Audio In memory as of the last rebuild
  TModulMem* mpAudioOutMem = nullptr;        // Audio Out memory as of the last rebuild

  std::unique_ptr<IEngineDecks> mpDecks;     // Player and Recorder (null: none)

  // processing
  EnginePublisher mPublisher;                // hand-over to the audio thread
  std::unique_ptr<EngineImage> mImage;       // the current image (owned by the GUI side)
  std::unique_ptr<EngineImage> mBuild;       // the image being built (null: none)
  PublishPath mLastPublish = PublishPath::kAtOnce;
  LoadMonitor mLoad;                         // block load and overload comparison
  std::atomic<uint8_t> mIgnoreOverload{0};   // no excess is reported while set
  std::atomic<bool> mMeasuring{false};       // blocks run ProcessBlockMeasured
  EntryLoads mEntryLoads;                    // per-entry tables of the measured processing
  int32_t mRebuildDepth = 0;                 // open rebuilds
  bool mRebuildMarked = false;               // UpdateAfterChange inside a rebuild asked for another pass
  RebuildStats mStats;
  std::vector<TSModul*> mRelaidOut;          // modules whose memories this rebuild laid out again
  std::vector<CellRange> mMovedCells;        // cell blocks replaced by this pass's relayouts
  StagedChanges* mpStage = nullptr;          // the set the open rebuild stages into (audio running)
  struct Released {
    TModulMem* mem;
    bool ownerHeld;                          // its owner is cleared with the next image
  };
  std::vector<Released> mReleased;           // memories released since the last rebuild

  // meters
  std::atomic<int32_t> mInBlock{0};
  BlockLevels mInputLevels;
  BlockLevels mOutputLevels;
  // The block's output peaks, written by the audio thread and read by the toolbox's meters.
  VM::QB::RelaxedAtomic<float> mLeftPeak = 0.0f;
  VM::QB::RelaxedAtomic<float> mRightPeak = 0.0f;
};

// Installs the engine into the ensemble hooks (createEngine) and the engine's memory and
// binding services; the other hooks are kept. GUI thread, at start-up; idempotent.
void InstallAudioEngine();
// The ensemble's engine as a TAudioEngine (null without one).
TAudioEngine* GetAudioEngine(const TEnsemble* ensemble);
