// Hard-disk streaming wrapper: forwards the file jobs to the streaming implementation and
// reads the stream at fractional positions through a small interpolation block buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/TStr.h"

class IAudioFile;
class THDStreaming;
struct TStreamStatus;

// The streaming implementation of the audio-file code: a queue of at most 20 file jobs run by
// the application timer (or at once with runNow), block reads and writes on the audio thread.
// It sets the wrapper's state (THDStreaming::SetState) as its jobs run.
class IHDStreamingImpl {
 public:
  virtual ~IHDStreamingImpl() = default;
  virtual void StartPlayback(const TStr& file, int32_t first, int32_t second, bool runNow) = 0;
  virtual void StopPlayback(bool runNow) = 0;  // acts only while playing
  virtual void StartRecording(const TStr& file, int32_t first, int32_t second, int32_t third, bool runNow) = 0;
  // The file of the prepared jobs, named on the GUI thread before they are queued. A prepared
  // job only refers to it, so queuing one copies no name (the wrapper passes its own copy).
  virtual void PrepareFileName(const TStr&) {}
  virtual void StartPreparedPlayback(const TStr& prepared, int32_t channels, int32_t loop, bool runNow) {
    StartPlayback(prepared, channels, loop, runNow);
  }
  virtual void StartPreparedRecording(const TStr& prepared, int32_t bits, int32_t channels, int32_t rate, bool runNow) {
    StartRecording(prepared, bits, channels, rate, runNow);
  }
  virtual void StopRecording(bool runNow) = 0;
  virtual void Reset(bool runNow) = 0;
  // Reads the next block of `frames` frames into the two channel blocks (behind the overlap
  // frames); false when the file cannot be read or a non-looped file ends inside the block.
  virtual bool ReadBlock(int32_t frames, bool loop, float* const* block) = 0;
  // True after a ReadBlock that answered false only because a non-looped file ended inside the
  // block: the block holds the file's last frames followed by zeros, from GetCurrentPosition.
  virtual bool EndedInBlock() const { return false; }
  virtual void WriteBlock(int32_t frames, const float* left, const float* right, int32_t firstFrame) = 0;
  virtual void TransferBlock(int32_t frames, float* const* buffer, int32_t offset) = 0;
  virtual void SetLoop(bool loop) = 0;
  virtual void SetBlockOverlap(int32_t frames) = 0;
  virtual void SetStartPosition(int32_t frames) = 0;
  virtual bool HasPendingJobs() const = 0;
  // The stream position: the first frame of the last block read.
  virtual int32_t GetCurrentPosition() const = 0;
  virtual IAudioFile* GetAudioFile() const = 0;   // none when no file is open
  virtual bool IsFileOpen() const = 0;
  virtual double GetFileSampleRate() const = 0;
  virtual int32_t GetFileFrameCount() const = 0;
  // Frames per stream block of the open file (0 without one) and its stream status record.
  virtual int32_t GetFramesPerBlock() const { return 0; }
  virtual const TStreamStatus* GetStreamStatus() const { return nullptr; }
};

// Creates the implementation for a wrapper (installed by the audio-file code). Without one the
// wrapper never plays.
using HDStreamingImplFactory = std::unique_ptr<IHDStreamingImpl> (*)(THDStreaming& wrapper);
HDStreamingImplFactory SetHDStreamingImplFactory(HDStreamingImplFactory factory);  // answers the previous

class THDStreaming {
 public:
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kPlaying = 1;
  static constexpr int32_t kRecording = 2;
  static constexpr int32_t kBlockLength = 192;
  static constexpr int32_t kBufferFrames = kBlockLength + 1;  // one overlap frame

  THDStreaming();
  ~THDStreaming();
  THDStreaming(const THDStreaming&) = delete;
  THDStreaming& operator=(const THDStreaming&) = delete;

  // Audio thread, per sample and channel: 1 when a sample was produced.
  int32_t ReadBlock(float* out, double* position, int32_t channel);

  // GUI thread (jobs queue unless runNow).
  void StartPlayback(const TStr& file, int32_t first, int32_t second, bool runNow);
  void StartRecording(const TStr& file, int32_t first, int32_t second, int32_t third, bool runNow);
  // GUI thread: names the file of the prepared jobs below.
  void PrepareFileName(const TStr& file);
  // Queued, these take no lock and allocate nothing, so the audio thread may call them too;
  // runNow only on the GUI thread.
  void StartPreparedPlayback(int32_t channels, int32_t loop, bool runNow);
  void StartPreparedRecording(int32_t bits, int32_t channels, int32_t rate, bool runNow);
  void StopPlayback(bool runNow);
  void StopRecording(bool runNow);
  void Reset(bool runNow);
  // Audio thread.
  void WriteBlock(int32_t frames, const float* left, const float* right, int32_t firstFrame);
  void TransferBlock(int32_t frames, float* const* buffer, int32_t offset);

  void SetLoop(bool loop);
  void EnableBlockOverlap(bool loop);
  void SetStartPosition(int32_t frames);
  bool HasPendingJobs() const;
  double GetSampleRate() const;
  int32_t GetFrameCount() const;
  double GetDurationMs() const;
  int32_t GetStreamPosition() const;
  IAudioFile* GetAudioFile() const;
  int32_t GetFramesPerBlock() const { return mpImpl ? mpImpl->GetFramesPerBlock() : 0; }
  const TStreamStatus* GetStreamStatus() const { return mpImpl ? mpImpl->GetStreamStatus() : nullptr; }

  int32_t GetState() const { return mState.load(std::memory_order_acquire); }
  void SetState(int32_t state) { mState.store(state, std::memory_order_release); }
  int32_t GetBlockStart() const { return mBlockStart.load(std::memory_order_acquire); }
  IHDStreamingImpl* GetImpl() const { return mpImpl.get(); }

 private:
  void ForceRefill();

  std::atomic<int32_t> mState{kIdle};
  std::unique_ptr<IHDStreamingImpl> mpImpl;
  TStr mPreparedName;
  float mSamples[2][kBufferFrames] = {};
  float* mChannels[2] = {mSamples[0], mSamples[1]};
  // Written by the audio thread while reading and by the GUI thread on start and stop.
  std::atomic<int32_t> mBlockStart{0};
  std::atomic<bool> mLoop{false};
  std::atomic<bool> mRefill{false};
  std::atomic<bool> mFinalBlock{false};  // the block holds the end of a non-looped file
};
