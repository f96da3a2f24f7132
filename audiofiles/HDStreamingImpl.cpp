// Disk streaming: the job queue on the GUI thread, the disk worker and the audio-side copies.
#include "audiofiles/HDStreamingImpl.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "audiofiles/AudioFileUtils.h"
#include "base/MessageError.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "qb/FileSystem.h"
#include "qb/FileTypes.h"
#include "qb/Thread.h"

namespace {

StreamBlockEndWait gBlockEndWait = nullptr;
// Blocks wait for the disk reader (a device without a clock).
std::atomic<bool> gDiskWaitInBlocks{false};

// The live streams, for offline renders (never touched by the audio thread).
std::mutex gLiveMutex;
std::vector<THDStreamingImpl*>& LiveStreams() {
  static std::vector<THDStreamingImpl*> streams;
  return streams;
}

enum JobKind : uint32_t { kBeginPlayback = 1, kStopPlayback = 2, kBeginRecording = 3, kStopRecording = 4, kReset = 5 };

void ShowOk(const std::string& text) {
  platform::MessageBoxRequest request;
  request.text = text;
  platform::showMessageBox(request);
}

}  // namespace

bool WaitForStreamBlockEnd(int32_t timeoutMs) { return gBlockEndWait == nullptr || gBlockEndWait(timeoutMs); }

StreamBlockEndWait SetStreamBlockEndWait(StreamBlockEndWait wait) {
  StreamBlockEndWait previous = gBlockEndWait;
  gBlockEndWait = wait;
  return previous;
}

THDStreamingImpl::THDStreamingImpl(THDStreaming& owner, bool withWorker) : mOwner(owner) {
  for (uint64_t i = 0; i < kJobSlots; ++i) mJobs[i].sequence.store(i, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    LiveStreams().push_back(this);
  }
  startTimer(&mTimer, platform::kTimerPeriodMs, 10);
  if (withWorker) mWorker = std::thread([this] { WorkerLoop(); });
}

THDStreamingImpl::~THDStreamingImpl() {
  {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    std::erase(LiveStreams(), this);
  }
  stopTimer(mTimer);
  mStopWorker.store(true, std::memory_order_release);
  WakeWorker();
  if (mWorker.joinable()) mWorker.join();
  // A recording still running is finished, so what was recorded is kept in a valid file.
  if (mOwner.GetState() == THDStreaming::kRecording) {
    mOwner.SetState(THDStreaming::kIdle);
    FinishRecording();
  }
  mpFile.Reset();
}

void THDStreamingImpl::WorkerLoop() {
  VM::QB::NameCallingThread("disk stream");
  for (;;) {
    mWake.acquire();
    // Cleared before the pass: what asks for work from here on posts again.
    mWakePending.exchange(false, std::memory_order_acq_rel);
    if (mStopWorker.load(std::memory_order_acquire)) return;
    ServiceDisk();
  }
}

void THDStreamingImpl::WakeWorker() {
  if (!mWakePending.exchange(true, std::memory_order_acq_rel)) mWake.release();
}

// ---- jobs ----

namespace {

// The job's file: WAV or AIFF by the extension, as the file objects and the writer need a type.
VM::QB::FileName JobFileName(const TStr& file) {
  VM::QB::FileName name;
  if (file.ToStd().empty()) return name;
  name = VM::QB::FileName(file.ToStd());
  if (name.type() == nullptr) name.setType(VM::QB::FindFileTypeByExtension(name.extension()));
  return name;
}

}  // namespace

void THDStreamingImpl::Enqueue(uint32_t kind, const TStr* file, std::initializer_list<int32_t> args, bool runNow) {
  auto fill = [&](Job& job) {
    job.kind = kind;
    job.prepared = file == nullptr;
    if (file != nullptr) job.fileName = JobFileName(*file);
    int i = 0;
    for (int32_t a : args) job.args[i++] = a;
    for (; i < 5; ++i) job.args[i] = 0;
  };
  if (runNow) {
    Job job;
    fill(job);
    RunJob(job);
    return;
  }
  // Counted before the slot is published, so the job is pending as soon as it can run.
  mJobsPending.fetch_add(1, std::memory_order_acq_rel);
  uint64_t pos = mJobEnqueue.load(std::memory_order_relaxed);
  JobCell* cell = nullptr;
  for (;;) {
    cell = &mJobs[pos % kJobSlots];
    const auto lap = static_cast<int64_t>(cell->sequence.load(std::memory_order_acquire) - pos);
    if (lap == 0) {
      if (mJobEnqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (lap < 0) {
      // The slot still holds the job of a lap before: the queue is full and the job is dropped.
      mJobsPending.fetch_sub(1, std::memory_order_acq_rel);
      return;
    } else {
      pos = mJobEnqueue.load(std::memory_order_relaxed);  // another producer took the slot
    }
  }
  fill(cell->job);
  cell->sequence.store(pos + 1, std::memory_order_release);
}

void THDStreamingImpl::StartPlayback(const TStr& file, int32_t channels, int32_t loop, bool runNow) {
  Enqueue(kBeginPlayback, &file, {channels, 0, 0, loop}, runNow);
}
void THDStreamingImpl::StartPreparedPlayback(const TStr&, int32_t channels, int32_t loop, bool runNow) {
  Enqueue(kBeginPlayback, nullptr, {channels, 0, 0, loop}, runNow);
}
void THDStreamingImpl::StopPlayback(bool runNow) {
  // At once it only asks the worker to rewind, so the audio thread may call it too.
  if (runNow) {
    if (mOwner.GetState() == THDStreaming::kPlaying) RequestRewind();
    return;
  }
  Enqueue(kStopPlayback, nullptr, {}, false);
}
void THDStreamingImpl::StartRecording(const TStr& file, int32_t bits, int32_t channels, int32_t rate, bool runNow) {
  Enqueue(kBeginRecording, &file, {bits, channels, rate}, runNow);
}
void THDStreamingImpl::StartPreparedRecording(const TStr&, int32_t bits, int32_t channels, int32_t rate, bool runNow) {
  Enqueue(kBeginRecording, nullptr, {bits, channels, rate}, runNow);
}
void THDStreamingImpl::PrepareFileName(const TStr& file) { mPreparedName = JobFileName(file); }
void THDStreamingImpl::StopRecording(bool runNow) { Enqueue(kStopRecording, nullptr, {}, runNow); }
void THDStreamingImpl::Reset(bool runNow) { Enqueue(kReset, nullptr, {}, runNow); }

bool THDStreamingImpl::onEvent(int id, void* data) {
  if (id != platform::kTimerEvent) return EventTarget::onEvent(id, data);
  // The worker found the recording's size limit or a damaged stream: finish here.
  if (mWriteFailed.load(std::memory_order_acquire) && mOwner.GetState() == THDStreaming::kRecording) {
    StopRecordingJob();  // says what was kept
    return true;
  }
  if (mLimitReached.load(std::memory_order_acquire) && mOwner.GetState() == THDStreaming::kRecording) {
    if (StopRecordingJob())
      ShowOk("The recording reached the largest size its file format can hold and was stopped.\n");
    return true;
  }
  if (mStreamFailed.load(std::memory_order_acquire) && mOwner.GetState() == THDStreaming::kPlaying) {
    ResetJob();
    return true;
  }
  RunNextJob();
  return true;
}

bool THDStreamingImpl::RunNextJob() {
  const uint64_t pos = mJobDequeue.load(std::memory_order_relaxed);
  JobCell& cell = mJobs[pos % kJobSlots];
  if (cell.sequence.load(std::memory_order_acquire) != pos + 1) return true;  // nothing queued
  const Job& job = cell.job;
  const bool done = RunJob(job);
  if (!done && (job.kind == kStopRecording || job.kind == kReset)) return true;  // left queued
  const bool known = job.kind >= kBeginPlayback && job.kind <= kReset;
  // The slot goes back to the producers a lap on; the job no longer counts once it has run.
  cell.sequence.store(pos + kJobSlots, std::memory_order_release);
  mJobDequeue.store(pos + 1, std::memory_order_release);
  mJobsPending.fetch_sub(1, std::memory_order_acq_rel);
  return known;
}

bool THDStreamingImpl::RunJob(const Job& job) {
  const VM::QB::FileName& name = job.prepared ? mPreparedName : job.fileName;
  switch (job.kind) {
    case kBeginPlayback: BeginPlaybackJob(name, job.args[0], job.args[3]); return true;
    case kStopPlayback:
      if (mOwner.GetState() == THDStreaming::kPlaying) RequestRewind();
      return true;
    case kBeginRecording: BeginRecordingJob(name, job.args[0], job.args[1], job.args[2]); return true;
    case kStopRecording: return StopRecordingJob();
    case kReset: return ResetJob();
    default: return false;
  }
}

bool THDStreamingImpl::QuiesceAudio(int32_t state) {
  mOwner.SetState(state);
  if (gBlockEndWait != nullptr && !gBlockEndWait(kBlockEndTimeoutMs)) {
    platform::debugOutput("Disk streaming: the audio block did not end; the job stays queued");
    return false;
  }
  return true;
}

void THDStreamingImpl::CloseFile() {
  std::lock_guard<std::mutex> lock(mDiskMutex);
  mpFile.Reset();
  mReadHead.store(mReadTail.load());
  mWriteHead.store(mWriteTail.load());
}

void THDStreamingImpl::BeginPlaybackJob(const VM::QB::FileName& name, int32_t channels, int32_t loop) {
  const int32_t state = mOwner.GetState();
  if (state == THDStreaming::kPlaying) return;
  if (state == THDStreaming::kRecording && !StopRecordingJob()) return;
  if (!QuiesceAudio(THDStreaming::kIdle)) return;
  CloseFile();
  std::lock_guard<std::mutex> lock(mDiskMutex);
  mBlockBytes = kReadBlockBytes;
  mTailValid = false;
  try {
    mpFile = OpenAudioFileForReading(name, 2 * mBlockBytes);
    const int32_t bps = mpFile->GetBytesPerSample();
    mFileChannels = mpFile->GetNumChannels();
    mFrameCount = mpFile->GetFrameCount();
    const int32_t b = GetFramesPerBlock();
    mpFile->SetStreamLoop(loop != 0);
    mFileLoop = loop != 0;
    mInMemory = mpFile->BeginStreamRead(b, mStartFrame) != 0;
    mDestChannels = channels == 1 ? 1 : 2;
    mConverter.select(mFileChannels, mpFile->IsInterleaved() != 0, mpFile->IsFloat() != 0, bps * 8, mDestChannels, false,
                      true, 32);
    if (mConverter.getKernel() == GetSampleKernel(0)) throw TMessageError(kMessageUnsupportedFormat, TStr::FromStd(name.path()));
    mReadStore.assign(static_cast<size_t>(kReadSlots) * 2 * b, 0.0f);
    for (int i = 0; i < kReadSlots; ++i) {
      mReadRing[i].data[0] = &mReadStore[static_cast<size_t>(i) * 2 * b];
      mReadRing[i].data[1] = mReadRing[i].data[0] + b;
    }
  } catch (const std::exception& e) {
    ShowOk("The file " + name.path() + " cannot be opened.\n" + std::string(e.what()));
    mpFile.Reset();
    mOwner.SetState(THDStreaming::kIdle);
    return;
  }
  mLoop.store(loop != 0, std::memory_order_relaxed);
  mPlayPosition = mStartFrame;
  mNextFrame = mStartFrame;
  mBlockFrames = mInMemory ? mFrameCount : 0;
  mReadOffset = mInMemory ? mStartFrame.load() : 0;
  mSkip = 0;
  mHaveSlot = false;
  mAwaitingStart = true;
  mReadHead.store(0);
  mReadTail.store(0);
  mRewindsDone = mRewindRequests.load();
  mSeenEpoch = mRewindsDone;
  mReadEnded.store(false);
  mStreamFailed.store(false);
  mLateBlocks.store(0);
  // The first blocks are read here, so playback starts sample-exact without the worker.
  if (!mInMemory) FillReadRing();
  mOwner.SetState(THDStreaming::kPlaying);
  WakeWorker();
}

void THDStreamingImpl::BeginRecordingJob(const VM::QB::FileName& name, int32_t bits, int32_t channels, int32_t rate) {
  if (mOwner.GetState() != THDStreaming::kIdle) return;
  CloseFile();
  const int32_t bps = (bits + 7) / 8;
  channels = channels == 1 ? 1 : 2;
  // Only a plain file is deleted first: through a link the recording replaces the file it
  // names, and a device node or a FIFO takes it in place.
  const std::optional<std::string> existing = VM::QB::ExistingNativePath(name.path());
  const bool plain = existing && platform::isRegularFile(*existing) && !platform::isSymlink(*existing);
  if (plain && !VM::QB::DeleteFile(name)) {
    ShowOk("The file " + name.path() +
           " cannot be used for recording: a file with the same name already exists and cannot be deleted (" +
           platform::lastErrorText() + ").\n");
    return;
  }
  std::lock_guard<std::mutex> lock(mDiskMutex);
  try {
    mBlockBytes = kWriteBlockBytes;
    const int32_t frames = mBlockBytes / std::max(1, bps) / channels;
    // Under its own name from the start, its header counting what reached it (DrainWriteRing).
    mpFile = OpenAudioFileForRecording(name, bits, channels, rate);
    mpWriteBlock = mpFile->BeginStreamWrite(frames);
    mWriteBlockFrames = frames;
    mFileChannels = channels;
    // The file writers' conversion: a sample played from a file is recorded as it was there.
    mConverter.selectForFile(channels, false, true, 32, channels, mpFile->IsInterleaved() != 0, mpFile->IsFloat() != 0,
                             bps * 8);
    if (mConverter.getKernel() == GetSampleKernel(0)) throw TMessageError(kMessageUnsupportedFormat, TStr::FromStd(name.path()));
    mWriteStore.assign(static_cast<size_t>(kWriteSlots) * 2 * frames, 0.0f);
    for (int i = 0; i < kWriteSlots; ++i) {
      mWriteRing[i].data[0] = &mWriteStore[static_cast<size_t>(i) * 2 * frames];
      mWriteRing[i].data[1] = mWriteRing[i].data[0] + frames;
    }
    // The largest data that keeps the RIFF and AIFF sizes (and our file offsets) in 31 bits,
    // with room for the header around it.
    const int64_t frameBytes = static_cast<int64_t>(bps) * channels;
    const int64_t room = (INT32_MAX - static_cast<int64_t>(mpFile->GetFile().tell()) - 65536) / frameBytes;
    mMaxRecordFrames = static_cast<int32_t>(std::min<int64_t>(room, INT32_MAX));
  } catch (const std::exception& e) {
    ShowOk("The file " + name.path() + " cannot be opened for writing.\n" + std::string(e.what()));
    mpFile.Reset();
    mOwner.SetState(THDStreaming::kIdle);
    return;
  }
  mWriteHead.store(0);
  mWriteTail.store(0);
  mWriteOffset = 0;
  mLimitReached.store(false);
  mWriteFailed.store(false);
  mDroppedFrames.store(0);
  mRecordRate = rate;
  mOwner.SetState(THDStreaming::kRecording);
}

bool THDStreamingImpl::StopRecordingJob() {
  if (!QuiesceAudio(THDStreaming::kIdle)) return false;
  FinishRecording();
  return true;
}

void THDStreamingImpl::FinishRecording() {
  std::string message;
  {
    std::lock_guard<std::mutex> lock(mDiskMutex);
    if (mpFile && mWriteBlockFrames > 0) {
      // The worker is held off by the lock: write what it has not, then the partial block.
      DrainWriteRing();
      if (mWriteOffset > 0 && !mLimitReached.load() && !mWriteFailed.load()) {
        Slot partial = mWriteRing[mWriteTail.load() % kWriteSlots];
        partial.frames = mWriteOffset;
        WriteSlot(partial);
      }
      const std::string path = mpFile->GetFile().fileName().path();
      // A write that failed (a full disk) keeps the frames that reached the file, under a header
      // that counts just them.
      const int kept = mWriteFailed.load() ? mpFile->KeepWrittenStreamFrames() : 0;
      mpFile->EndStreamWrite();
      const bool closed = mpFile->GetFile().Close();
      if (mWriteFailed.load()) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", mRecordRate > 0 ? static_cast<double>(std::max(kept, 0)) / mRecordRate : 0.0);
        message = "The recording to " + path + " was stopped: the file cannot be written any further (is the disk full?).\n" +
                  (kept >= 0 && closed ? "The " + std::string(seconds) + " s recorded until then are kept in it.\n"
                                       : "What was recorded cannot be kept: " + platform::lastErrorText() + "\n");
      }
    }
    mpFile.Reset();
    mpWriteBlock = nullptr;
    mWriteOffset = 0;
    mWriteBlockFrames = 0;
    mLimitReached.store(false);
    mWriteFailed.store(false);
  }
  if (!message.empty()) ShowOk(message);
}

bool THDStreamingImpl::ResetJob() {
  if (mOwner.GetState() == THDStreaming::kRecording) return StopRecordingJob();
  if (!QuiesceAudio(THDStreaming::kIdle)) return false;
  CloseFile();
  return true;
}

// ---- disk side ----

void THDStreamingImpl::ServiceDisk() {
  std::lock_guard<std::mutex> lock(mDiskMutex);
  if (!mpFile) return;
  const int32_t state = mOwner.GetState();
  if (state == THDStreaming::kPlaying) {
    FillReadRing();
  } else if (state == THDStreaming::kRecording) {
    DrainWriteRing();
  }
}

void THDStreamingImpl::FillReadRing() {
  // A loop switched on any thread reaches the file here, under the disk lock.
  const bool loop = mLoop.load(std::memory_order_relaxed);
  if (loop != mFileLoop) {
    mFileLoop = loop;
    mpFile->SetStreamLoop(loop);
  }
  const uint32_t requests = mRewindRequests.load(std::memory_order_acquire);
  if (requests != mRewindsDone) {
    mRewindsDone = requests;
    mpFile->RestartStreamRead(mStartFrame);
    mReadEnded.store(false, std::memory_order_relaxed);
  }
  if (mInMemory || mReadEnded.load(std::memory_order_relaxed)) return;
  const uint32_t epoch = mRewindsDone;
  while (mReadTail.load(std::memory_order_relaxed) - mReadHead.load(std::memory_order_acquire) < kReadSlots) {
    const uint32_t t = mReadTail.load(std::memory_order_relaxed);
    Slot& slot = mReadRing[t % kReadSlots];
    IAudioBuf* block = nullptr;
    const int shortBefore = mpFile->GetStreamShortReads();
    const int n = mpFile->ReadStreamBlock(&block);
    if (mpFile->GetStreamShortReads() != shortBefore) {
      // The file shrank under us: silence and a reset, never stale data.
      mStreamFailed.store(true, std::memory_order_release);
      return;
    }
    slot.epoch = epoch;
    slot.frames = n;
    slot.start = block != nullptr ? block->GetStartFrame() : 0;
    if (n > 0 && block != nullptr) {
      mpFile->DecodeStreamBlock(block, n, 0);
      mConverter.convert(block->GetChannelData(), 0, reinterpret_cast<void* const*>(slot.data), 0, n);
    } else {
      mReadEnded.store(true, std::memory_order_relaxed);
    }
    mReadTail.store(t + 1, std::memory_order_release);
    if (n <= 0) return;
  }
}

void THDStreamingImpl::DrainWriteRing() {
  bool wrote = false;
  while (mWriteHead.load(std::memory_order_relaxed) != mWriteTail.load(std::memory_order_acquire)) {
    const uint32_t h = mWriteHead.load(std::memory_order_relaxed);
    wrote = WriteSlot(mWriteRing[h % kWriteSlots]) || wrote;  // after a failed write the slots only go
    mWriteHead.store(h + 1, std::memory_order_release);
  }
  // With every block (well under a second of sound) the header counts what the file holds, so
  // a kill, a crash or a full disk leaves a file that every reader plays up to there.
  if (wrote && !mWriteFailed.load(std::memory_order_relaxed) && !mpFile->UpdateStreamHeader())
    mWriteFailed.store(true, std::memory_order_release);
}

bool THDStreamingImpl::WriteSlot(const Slot& slot) {
  if (mLimitReached.load(std::memory_order_relaxed) || mWriteFailed.load(std::memory_order_relaxed) || slot.frames <= 0)
    return false;
  const TStreamStatus* status = mpFile->GetStreamStatus();
  int32_t frames = slot.frames;
  if (static_cast<int64_t>(status->framesWritten) + frames >= mMaxRecordFrames) {
    frames = mMaxRecordFrames - status->framesWritten;
    mLimitReached.store(true, std::memory_order_release);
  }
  if (frames <= 0) return false;
  // Into the write block in the file's format, then to disk; the other block comes back.
  void* to[2] = {mpWriteBlock->GetChannelData()[0], mpWriteBlock->GetChannelData()[1]};
  mConverter.convert(reinterpret_cast<const void* const*>(slot.data), 0, to, 0, frames);
  mpFile->EncodeStreamBlock(mpWriteBlock, frames, 0);
  mpWriteBlock = mpFile->WriteStreamBlock(frames);
  if (mpFile->GetFile().failed()) {
    mWriteFailed.store(true, std::memory_order_release);
    return false;
  }
  return true;
}

// ---- audio side ----

void THDStreamingImpl::ClearDest(float* const* dest, int32_t from, int32_t count) const {
  if (count <= 0) return;
  for (int c = 0; c < 2; ++c)
    if (dest[c] != nullptr) std::memset(dest[c] + from, 0, sizeof(float) * static_cast<size_t>(count));
}

bool THDStreamingImpl::NextReadSlot() {
  const uint32_t first = mReadHead.load(std::memory_order_relaxed);
  uint32_t h = first;
  if (mHaveSlot) {
    mReadHead.store(++h, std::memory_order_release);
    mHaveSlot = false;
  }
  bool found = false;
  while (h != mReadTail.load(std::memory_order_acquire)) {
    const Slot& slot = mReadRing[h % kReadSlots];
    if (slot.epoch == mSeenEpoch) {
      mCurrent = slot;
      mHaveSlot = true;
      found = true;
      break;
    }
    mReadHead.store(++h, std::memory_order_release);  // a block from before a rewind
  }
  // A slot given back, or none ready before the end: the worker reads on.
  if (h != first || (!found && !mReadEnded.load(std::memory_order_acquire))) WakeWorker();
  return found;
}

bool THDStreamingImpl::WaitForReadSlot() {
  if (!gDiskWaitInBlocks.load(std::memory_order_acquire) || !mWorker.joinable()) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBlockEndTimeoutMs);
  while (std::chrono::steady_clock::now() < until && !mStreamFailed.load(std::memory_order_acquire)) {
    // Read to the end: nothing more comes until a rewind.
    const bool ended = mReadEnded.load(std::memory_order_acquire);
    if (NextReadSlot()) return true;
    if (ended) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

bool THDStreamingImpl::ReadBlock(int32_t frames, bool loop, float* const* dest) {
  const int32_t overlap = mOverlap.load(std::memory_order_relaxed);
  mEndedInBlock = false;
  if (mJobsPending.load(std::memory_order_acquire) != 0 || mOwner.GetState() != THDStreaming::kPlaying ||
      mStreamFailed.load(std::memory_order_acquire) || !mpFile) {
    ClearDest(dest, 0, overlap + frames);
    return false;
  }
  const uint32_t epoch = mRewindRequests.load(std::memory_order_acquire);
  if (epoch != mSeenEpoch) {  // a rewind asked for: start again at the start frame
    mSeenEpoch = epoch;
    mAwaitingStart = true;
    mTailValid = false;
    mSkip = 0;
    mPlayPosition = mNextFrame = mStartFrame;
    mBlockFrames = mInMemory ? mFrameCount : 0;
    mReadOffset = mInMemory ? mStartFrame.load() : 0;
  }
  int32_t write = 0, count = frames;
  bool positionSet = false;
  if (overlap > 0) {
    if (!mInMemory && mTailValid) {
      for (int c = 0; c < 2; ++c)
        if (dest[c] != nullptr) std::memcpy(dest[c], mTail.mppData[c], sizeof(float) * static_cast<size_t>(overlap));
      write = overlap;
    } else {
      count += overlap;
    }
  }
  IAudioFile* file = mpFile.Get();
  if (mInMemory) {
    if (mTailValid) {
      mReadOffset -= overlap;
      if (mReadOffset < 0) mReadOffset += mFrameCount;
    }
    mPlayPosition = mReadOffset;
  } else if (mHaveSlot && mBlockFrames > 0) {
    mPlayPosition = mCurrent.start + mReadOffset - (mTailValid ? overlap : 0);
    positionSet = true;
  }
  void* out[2] = {dest[0], dest[1]};
  while (count > 0) {
    int32_t available = mBlockFrames - mReadOffset;
    while (available <= 0) {
      if (mInMemory) {
        mBlockFrames = loop ? mFrameCount : 0;
      } else if (!NextReadSlot() && !WaitForReadSlot()) {
        mLateBlocks.fetch_add(1, std::memory_order_relaxed);
        if (mAwaitingStart) {
          // The first block after a start or rewind is not read yet: silence, and the stream
          // still starts at the start frame.
          ClearDest(dest, 0, overlap + frames);
          mPlayPosition = mStartFrame;
          return true;
        }
        // Not read in time: silence for the rest of the window. The next window starts where
        // this one ends, so the frames it missed are skipped when the data comes. While frames
        // missed before are still being skipped, the window lies that many frames past the
        // stream's point.
        const int32_t start = positionSet ? mPlayPosition + mSkip : mNextFrame + mSkip - (mTailValid ? overlap : 0);
        mPlayPosition = start;
        ClearDest(dest, write, count);
        mSkip = start + frames - mNextFrame;
        mBlockFrames = 0;
        mTailValid = false;
        if (mFrameCount > 0 && mPlayPosition >= mFrameCount) mPlayPosition -= mFrameCount;
        return true;
      } else {
        mBlockFrames = mCurrent.frames;
        mAwaitingStart = false;
        if (!positionSet && mBlockFrames > 0) {
          mPlayPosition = mCurrent.start - (mTailValid ? overlap : 0);
          positionSet = true;
        }
      }
      mReadOffset = 0;
      if (mBlockFrames <= 0) {
        ClearDest(dest, write, count);
        mEndedInBlock = true;
        return false;
      }
      available = mBlockFrames;
      if (mSkip > 0) {
        const int32_t d = std::min(mSkip, available);
        mSkip -= d;
        mReadOffset += d;
        available -= d;
        mNextFrame = mCurrent.start + mReadOffset;
        if (positionSet) mPlayPosition += d;
      }
    }
    if (count == 0) break;
    const int32_t n = std::min(count, available);
    if (mInMemory) {
      mConverter.convert(file->GetChannelData(), mReadOffset, out, write, n);
    } else {
      for (int c = 0; c < mDestChannels; ++c)
        std::memcpy(dest[c] + write, mCurrent.data[c] + mReadOffset, sizeof(float) * static_cast<size_t>(n));
    }
    mReadOffset += n;
    write += n;
    count -= n;
    mNextFrame = (mInMemory ? 0 : mCurrent.start) + mReadOffset;
  }
  if (overlap > 0) {
    if (!mInMemory)
      for (int c = 0; c < 2; ++c)
        if (dest[c] != nullptr) std::memcpy(mTail.mppData[c], dest[c] + write - overlap, sizeof(float) * static_cast<size_t>(overlap));
    mTailValid = true;
  }
  if (mFrameCount > 0 && mPlayPosition >= mFrameCount) mPlayPosition -= mFrameCount;
  return true;
}

void THDStreamingImpl::Record(int32_t frames, const float* const* source, int32_t offset, bool clamp) {
  if (mOwner.GetState() != THDStreaming::kRecording || mLimitReached.load(std::memory_order_acquire) ||
      mWriteFailed.load(std::memory_order_acquire))
    return;
  const int32_t perBlock = mWriteBlockFrames;
  while (frames > 0) {
    const uint32_t t = mWriteTail.load(std::memory_order_relaxed);
    if (t - mWriteHead.load(std::memory_order_acquire) >= kWriteSlots) {
      // The disk is behind: these frames are lost rather than the audio thread waiting.
      mDroppedFrames.fetch_add(frames, std::memory_order_relaxed);
      return;
    }
    Slot& slot = mWriteRing[t % kWriteSlots];
    const int32_t n = std::min(frames, perBlock - mWriteOffset);
    for (int c = 0; c < mFileChannels; ++c) {
      float* to = slot.data[c] + mWriteOffset;
      std::memcpy(to, source[c] + offset, sizeof(float) * static_cast<size_t>(n));
      if (clamp) ClipMultiChannelBuffer(&to, 1, n);
    }
    mWriteOffset += n;
    offset += n;
    frames -= n;
    if (mWriteOffset == perBlock) {
      slot.frames = perBlock;
      mWriteTail.store(t + 1, std::memory_order_release);
      mWriteOffset = 0;
      WakeWorker();
    }
  }
}

void THDStreamingImpl::WriteBlock(int32_t frames, const float* left, const float* right, int32_t firstFrame) {
  // The copy that goes to disk is clamped, never the caller's arrays (they are the output).
  const float* source[2] = {left, right != nullptr ? right : left};
  Record(frames, source, std::max(0, firstFrame), true);
}

void THDStreamingImpl::TransferBlock(int32_t frames, float* const* buffer, int32_t offset) {
  if (buffer == nullptr) return;
  const float* source[2] = {buffer[0], buffer[1] != nullptr ? buffer[1] : buffer[0]};
  Record(frames, source, offset, false);
}

// ---- queries ----

// Any thread: the worker hands the flag to the open file with its next pass.
void THDStreamingImpl::SetLoop(bool loop) {
  if (mLoop.exchange(loop, std::memory_order_relaxed) != loop) WakeWorker();
}

double THDStreamingImpl::GetFileSampleRate() const { return mpFile ? mpFile->GetSampleRate() : 44100.0; }

int32_t THDStreamingImpl::GetFileFrameCount() const { return mpFile ? mFrameCount : 0; }

int32_t THDStreamingImpl::GetFramesPerBlock() const {
  if (!mpFile) return 0;
  return mBlockBytes / std::max(1, mpFile->GetBytesPerSample()) / std::max(1, mpFile->GetNumChannels());
}

const TStreamStatus* THDStreamingImpl::GetStreamStatus() const {
  if (!mpFile) return nullptr;
  // The disk worker counts the frames it writes under the disk lock: the caller gets a copy.
  std::lock_guard<std::mutex> lock(mDiskMutex);
  mStatusCopy = *mpFile->GetStreamStatus();
  return &mStatusCopy;
}

int32_t THDStreamingImpl::GetReadyBlocks() const {
  return static_cast<int32_t>(mReadTail.load(std::memory_order_acquire) - mReadHead.load(std::memory_order_acquire));
}

int32_t THDStreamingImpl::GetPendingWriteBlocks() const {
  return static_cast<int32_t>(mWriteTail.load(std::memory_order_acquire) - mWriteHead.load(std::memory_order_acquire));
}

void InstallHDStreaming() {
  SetHDStreamingImplFactory([](THDStreaming& owner) -> std::unique_ptr<IHDStreamingImpl> {
    return std::make_unique<THDStreamingImpl>(owner, true);
  });
}

bool THDStreamingImpl::IsDiskAhead() const {
  if (!mWorker.joinable() || !mpFile) return true;
  const int32_t state = mOwner.GetState();
  if (state == THDStreaming::kRecording) return GetPendingWriteBlocks() < kWriteSlots / 2;
  if (state != THDStreaming::kPlaying || mInMemory) return true;
  return mReadEnded.load(std::memory_order_acquire) || mStreamFailed.load(std::memory_order_acquire) ||
         GetReadyBlocks() >= kReadSlots / 2;
}

void SetDiskWaitInBlocks(bool on) { gDiskWaitInBlocks.store(on, std::memory_order_release); }

void RunDiskStreamTimers() {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  for (THDStreamingImpl* stream : LiveStreams()) stream->onEvent(platform::kTimerEvent, nullptr);
}

void WaitForDiskStreams() {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  for (THDStreamingImpl* stream : LiveStreams()) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(THDStreamingImpl::kBlockEndTimeoutMs);
    while (!stream->IsDiskAhead() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
