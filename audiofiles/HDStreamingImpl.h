// Disk streaming of one THDStreaming wrapper: file jobs queued by the GUI or the audio thread
// and run one per 40-ms timer tick, a worker thread that reads blocks ahead and writes recorded
// blocks behind, and the audio side, which only copies between memory blocks handed over
// through lock-free rings. The worker sleeps until something gives it work: a read block taken,
// a recorded block handed over, a rewind, a loop change or a started playback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "audiofiles/AudioFile.h"
#include "audiofiles/HDStreaming.h"
#include "audiofiles/MultiChannelBuffer.h"
#include "platform/TimerService.h"
#include "qb/FileName.h"
#include "xj/dsp/SampleConverter.h"

// Waits until the engine's running block, if any, has ended; false on a time-out. Installed at
// start-up; without one nothing runs blocks and the wait answers true.
using StreamBlockEndWait = bool (*)(int32_t timeoutMs);
StreamBlockEndWait SetStreamBlockEndWait(StreamBlockEndWait wait);
// The installed wait (true at once without one).
bool WaitForStreamBlockEnd(int32_t timeoutMs);

class THDStreamingImpl : public IHDStreamingImpl, public platform::EventTarget {
 public:
  static constexpr int kJobSlots = 20;
  static constexpr int kReadSlots = 8;   // read blocks the worker keeps ahead
  static constexpr int kWriteSlots = 4;  // recorded blocks waiting for the disk
  static constexpr int32_t kReadBlockBytes = 2064;
  static constexpr int32_t kWriteBlockBytes = 65496;
  static constexpr int32_t kBlockEndTimeoutMs = 1000;

  // withWorker false: nothing streams until ServiceDisk is called (for a caller that drives the
  // disk side itself).
  THDStreamingImpl(THDStreaming& owner, bool withWorker);
  ~THDStreamingImpl() override;

  void StartPlayback(const TStr& file, int32_t channels, int32_t loop, bool runNow) override;
  void StopPlayback(bool runNow) override;
  void StartRecording(const TStr& file, int32_t bits, int32_t channels, int32_t rate, bool runNow) override;
  void PrepareFileName(const TStr& file) override;
  void StartPreparedPlayback(const TStr& prepared, int32_t channels, int32_t loop, bool runNow) override;
  void StartPreparedRecording(const TStr& prepared, int32_t bits, int32_t channels, int32_t rate, bool runNow) override;
  void StopRecording(bool runNow) override;
  void Reset(bool runNow) override;
  bool ReadBlock(int32_t frames, bool loop, float* const* block) override;
  void WriteBlock(int32_t frames, const float* left, const float* right, int32_t firstFrame) override;
  void TransferBlock(int32_t frames, float* const* buffer, int32_t offset) override;
  void SetLoop(bool loop) override;
  void SetBlockOverlap(int32_t frames) override { mOverlap = frames < 0 ? 0 : (frames > 200 ? 200 : frames); }
  void SetStartPosition(int32_t frames) override { mStartFrame = frames < 0 ? 0 : frames; }
  // From a job's queuing until it has run.
  bool HasPendingJobs() const override { return mJobsPending.load(std::memory_order_acquire) > 0; }
  int32_t GetCurrentPosition() const override { return mPlayPosition; }
  bool EndedInBlock() const override { return mEndedInBlock; }
  IAudioFile* GetAudioFile() const override { return mpFile.Get(); }
  bool IsFileOpen() const override { return mpFile.Get() != nullptr; }
  double GetFileSampleRate() const override;
  int32_t GetFileFrameCount() const override;
  int32_t GetFramesPerBlock() const override;
  const TStreamStatus* GetStreamStatus() const override;

  bool onEvent(int id, void* data) override;
  // Runs the oldest job; false for an unknown kind.
  bool RunNextJob();
  // One pass of the disk side: rewinds on request, fills the read ring, writes full blocks.
  void ServiceDisk();
  // Read blocks handed over and still held by the audio side; windows that found none and gave silence.
  int32_t GetReadyBlocks() const;
  int32_t GetLateBlocks() const { return mLateBlocks.load(std::memory_order_relaxed); }
  // Recorded blocks waiting for the disk; recorded frames lost because the disk was behind.
  int32_t GetPendingWriteBlocks() const;
  int32_t GetDroppedFrames() const { return mDroppedFrames.load(std::memory_order_relaxed); }
  // Frames the recording may reach before it stops (the 32-bit size limit of the formats).
  void SetMaxRecordingFrames(int32_t frames) { mMaxRecordFrames = frames; }
  // GUI thread: true when the worker is well ahead of a streamed playback and behind a
  // recording by less than half its blocks (or nothing streams).
  bool IsDiskAhead() const;

 private:
  struct Job {
    uint32_t kind = 0;
    bool prepared = false;  // names the prepared file instead of fileName
    VM::QB::FileName fileName;
    int32_t args[5] = {};
  };
  // A job slot of the queue: its sequence says whose turn it is (a producer's when it equals the
  // queue position, the timer's when it is one more).
  struct JobCell {
    std::atomic<uint64_t> sequence{0};
    Job job;
  };
  struct Slot {
    int32_t start = 0;
    int32_t frames = 0;
    uint32_t epoch = 0;  // the rewinds asked for that the disk had done when it read the block
    float* data[2] = {nullptr, nullptr};
  };

  // Queues a job without a lock or an allocation (the name is copied only when one is given,
  // which only the GUI thread does); a full queue drops it. runNow runs it here instead.
  void Enqueue(uint32_t kind, const TStr* file, std::initializer_list<int32_t> args, bool runNow);
  bool RunJob(const Job& job);
  void BeginPlaybackJob(const VM::QB::FileName& name, int32_t channels, int32_t loop);
  void RequestRewind() {
    mRewindRequests.fetch_add(1, std::memory_order_acq_rel);
    WakeWorker();
  }
  // Any thread, the audio thread too: asks the worker for another pass without a lock (a post
  // of its semaphore, only when none is pending since its last pass began).
  void WakeWorker();
  void BeginRecordingJob(const VM::QB::FileName& name, int32_t bits, int32_t channels, int32_t rate);
  bool StopRecordingJob();
  // Writes what the rings and the current block hold, finishes the header, closes the file.
  void FinishRecording();
  bool ResetJob();
  // Stops the audio side and passes the engine's block end; false on a time-out.
  bool QuiesceAudio(int32_t state);
  void CloseFile();
  // Worker side, under mDiskMutex.
  void FillReadRing();
  bool WriteSlot(const Slot& slot);
  void DrainWriteRing();  // every recorded block handed over so far goes to disk
  // Audio side.
  bool NextReadSlot();
  // On a device without a clock: waits for the worker's next read block (true when it came).
  bool WaitForReadSlot();
  void ClearDest(float* const* dest, int32_t from, int32_t count) const;
  void Record(int32_t frames, const float* const* source, int32_t offset, bool clamp);
  void WorkerLoop();

  THDStreaming& mOwner;
  platform::TimerEntry* mTimer = nullptr;
  EPtr<IAudioFile> mpFile;
  SampleConverter mConverter;
  VM::QB::FileName mPreparedName;  // GUI thread
  JobCell mJobs[kJobSlots];
  std::atomic<uint64_t> mJobEnqueue{0};  // the next position producers claim
  std::atomic<uint64_t> mJobDequeue{0};  // the timer's next position
  std::atomic<int32_t> mJobsPending{0};
  std::atomic<int32_t> mStartFrame{0};  // set by the GUI, read by the worker and the audio side
  int32_t mBlockBytes = kReadBlockBytes;
  int32_t mDestChannels = 2;
  int32_t mFileChannels = 2;
  int32_t mFrameCount = 0;
  int32_t mMaxRecordFrames = 0;
  std::atomic<bool> mLoop{false};
  bool mFileLoop = false;  // the loop the open file streams with; under mDiskMutex
  bool mInMemory = false;

  // Audio side of playback.
  std::atomic<int32_t> mOverlap{0};
  int32_t mPlayPosition = 0;
  int32_t mReadOffset = 0;
  int32_t mBlockFrames = 0;
  int32_t mSkip = 0;
  int32_t mNextFrame = 0;
  bool mHaveSlot = false;
  bool mAwaitingStart = false;  // no block since the start or the last rewind
  bool mTailValid = false;
  bool mEndedInBlock = false;  // the last window ran past the end of a non-looped file
  uint32_t mSeenEpoch = 0;  // the rewinds asked for when the audio side last started again
  TMultiChannelBuffer mTail{2, 2, 44100, 200};  // the overlap frames of the last window
  Slot mCurrent;

  // The rings: the producer owns tail, the consumer head; counts only grow.
  std::vector<float> mReadStore, mWriteStore;
  Slot mReadRing[kReadSlots];
  Slot mWriteRing[kWriteSlots];
  std::atomic<uint32_t> mReadHead{0}, mReadTail{0};
  std::atomic<uint32_t> mWriteHead{0}, mWriteTail{0};
  // Rewinds asked for (any thread) and done by the disk side: a block read before the disk did
  // the last one asked for is never played, so a rewind takes effect with the next window.
  std::atomic<uint32_t> mRewindRequests{0};
  uint32_t mRewindsDone = 0;
  std::atomic<bool> mReadEnded{false};
  std::atomic<bool> mStreamFailed{false};
  std::atomic<bool> mLimitReached{false};
  // A block of the recording could not be written (a full disk): nothing more is recorded, and
  // the GUI side stops the recording, keeping what reached the file.
  std::atomic<bool> mWriteFailed{false};
  int32_t mRecordRate = 0;  // the recording's frames per second, for the messages
  std::atomic<int32_t> mLateBlocks{0};
  std::atomic<int32_t> mDroppedFrames{0};
  int32_t mWriteOffset = 0;  // frames recorded into the slot at the write tail
  int32_t mWriteBlockFrames = 0;
  IAudioBuf* mpWriteBlock = nullptr;  // the file's block that the worker fills next

  mutable std::mutex mDiskMutex;  // the file between the worker and the jobs; never the audio thread
  mutable TStreamStatus mStatusCopy;  // what GetStreamStatus last read, under the disk lock
  std::atomic<bool> mStopWorker{false};
  std::atomic<bool> mWakePending{false};  // a post of mWake since the worker's pass began
  std::binary_semaphore mWake{0};
  std::thread mWorker;
};

// Installs THDStreamingImpl (with its worker thread) as the factory of every THDStreaming.
void InstallHDStreaming();

// Offline renders run faster than the clock, so they step the disk streams with the rendered
// time instead (GUI thread): RunDiskStreamTimers does the timer work of every stream once (each
// 40 ms of rendered frames), WaitForDiskStreams lets every worker read ahead of the playback and
// write behind the recording, so a render neither gets silent windows nor drops frames.
void RunDiskStreamTimers();
void WaitForDiskStreams();

// A device without a clock of its own (ALSA's null or a file PCM) runs its blocks faster than
// real time: while this is on, a streamed playback's block waits (bounded) for the worker's next
// read block instead of playing silence. Off for a real-time device, whose audio thread never
// waits.
void SetDiskWaitInBlocks(bool on);
