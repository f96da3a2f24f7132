// Sample buffers: frames of one or two channels, stored as 1- to 4-byte integers or 32-bit
// floats, interleaved or one array per channel, with optional guard frames at both ends.
#pragma once

#include <cstdint>

#include "base/Progress.h"
#include "base/TBase.h"

class TInOut;

class IAudioBuf : public virtual IBase, public virtual IProgressWorker {
 public:
  // Stores the format, frees the sample memory and allocates zeroed memory for numFrames.
  virtual void SetFormat(int isFloat, int interleaved, int bitsPerSample, int numChannels, int sampleRate,
                         int numFrames, int margin) = 0;
  virtual int GetNumFrames() const = 0;
  virtual int GetNumChannels() const = 0;
  virtual int GetSampleRate() const = 0;
  virtual int IsInterleaved() const = 0;
  virtual int GetBitsPerSample() const = 0;
  virtual int GetBytesPerSample() const = 0;
  virtual int IsFloat() const = 0;
  virtual float GetLengthMs() const = 0;
  virtual int GetMargin() const = 0;
  virtual int GetStartFrame() const = 0;
  virtual void SetStartFrame(int frame) = 0;
  virtual void SetSampleRate(int rate) = 0;
  // New, uninitialised sample memory for n frames; 0 keeps everything; below 0 throws.
  virtual void Allocate(int numFrames) = 0;
  virtual void SetNumChannels(int numChannels) = 0;
  // Address of a sample; no range check.
  virtual void* GetSamplePtr(int frame, int channel) = 0;
  virtual const void* GetSamplePtr(int frame, int channel) const = 0;
  // The data-pointer pair: interleaved, the first is the single array.
  virtual void** GetChannelData() = 0;
  virtual void* const* GetChannelData() const = 0;
  virtual void* GetEndPtr(int channel) = 0;
  // The sample at the position wrapped into the frames; channel -1 is the mean of the channels.
  virtual float GetSampleWrapped(int position, int channel) const = 0;
  virtual float GetSample(int frame, int channel) const = 0;
  // Stores the converted value (channel -1: every channel); frames outside the margins are ignored.
  virtual void SetSample(int frame, float value, int channel) = 0;
  virtual void Clear() = 0;
  virtual void FillMargins() = 0;
  // The buffer record: six int32 (frames, channels, rate, interleaved, bits, float), then the
  // samples of each channel. Reading refuses a record it cannot hold with TMessageError 20090.
  virtual TInOut& ReadFromStream(TInOut& in, int unused) = 0;
  virtual TInOut& WriteToStream(TInOut& out) = 0;
  virtual int GetDataSize() const = 0;
  virtual int GetStreamSize() const = 0;
};

class THeap;

class TAudioBuf : public TBase, public TProgressWorker, public virtual IAudioBuf {
 public:
  TAudioBuf();
  TAudioBuf(int isFloat, int interleaved, int bitsPerSample, int numChannels, int sampleRate, int numFrames,
            int margin);
  ~TAudioBuf() override;
  TAudioBuf(const TAudioBuf&) = delete;
  TAudioBuf& operator=(const TAudioBuf&) = delete;

  void SetFormat(int isFloat, int interleaved, int bitsPerSample, int numChannels, int sampleRate, int numFrames,
                 int margin) override;
  int GetNumFrames() const override { return mNumFrames; }
  int GetNumChannels() const override { return mNumChannels; }
  int GetSampleRate() const override { return mSampleRate; }
  int IsInterleaved() const override { return mInterleaved; }
  int GetBitsPerSample() const override { return mBitsPerSample; }
  int GetBytesPerSample() const override { return (mBitsPerSample + 7) / 8; }
  int IsFloat() const override { return mIsFloat; }
  float GetLengthMs() const override;
  int GetMargin() const override { return mMargin; }
  int GetStartFrame() const override { return mBlockStart; }
  void SetStartFrame(int frame) override { mBlockStart = frame; }
  void SetSampleRate(int rate) override { mSampleRate = rate; }
  void Allocate(int numFrames) override;
  void SetNumChannels(int numChannels) override;
  void* GetSamplePtr(int frame, int channel) override;
  const void* GetSamplePtr(int frame, int channel) const override;
  void** GetChannelData() override { return mpData; }
  void* const* GetChannelData() const override { return mpData; }
  void* GetEndPtr(int channel) override { return GetSamplePtr(mNumFrames, channel); }
  float GetSampleWrapped(int position, int channel) const override;
  float GetSample(int frame, int channel) const override;
  void SetSample(int frame, float value, int channel) override;
  void Clear() override;
  void FillMargins() override;
  TInOut& ReadFromStream(TInOut& in, int unused) override;
  TInOut& WriteToStream(TInOut& out) override;
  int GetDataSize() const override;
  int GetStreamSize() const override { return GetDataSize() + 24; }

  virtual int FramesWithMargins(int n) const { return n + 2 * mMargin; }
  virtual int GetAllocatedFrames() const { return mNumFrames + 2 * mMargin; }
  virtual void InitData();
  void FreeData();

  // The number of live buffers (the sample heap exists while it is above 0).
  static int LiveCount();

 protected:
  int mNumFrames = 0;
  int mNumChannels = 2;
  int mSampleRate = 44100;
  int mInterleaved = 0;
  int mBitsPerSample = 32;
  int mIsFloat = 1;
  int mMargin = 0;
  int mBlockStart = 0;
  float mScale = 1.0f;
  void* mpData[2] = {nullptr, nullptr};

 private:
  static void* AllocSamples(std::size_t bytes);
  static void FreeSamples(void* block);
};

IAudioBuf* CreateAudioBuf(int isFloat, int interleaved, int bitsPerSample, int numChannels, int sampleRate,
                          int numFrames, int margin);
IAudioBuf* CreateAudioBuf();
IAudioBuf* AsAudioBuf(IBase* object);
