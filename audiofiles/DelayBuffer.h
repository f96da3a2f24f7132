// The sample memory of one delay-type module (Single, Multi-Tap, Diffuser, Grain and Cloud
// Delay, Scope): one silent mono float buffer per voice, all of one length, at the ensemble's
// sample rate. The buffer only owns and sizes the memory; write positions and reads belong to
// the kernels, which take the voice buffers when the module's voices are re-initialised.
#pragma once

#include <cstdint>

#include "audiofiles/AudioBuf.h"
#include "base/TBase.h"
#include "qb/FileName.h"

class TSModul;

class IDelayBuffer : public virtual IBase {
 public:
  virtual int GetNumVoices() const = 0;
  // Re-creates the voice buffers for n voices (rounded up to whole vectors); a failure leaves
  // no voices and is passed on.
  virtual void SetNumVoices(int voices) = 0;
  virtual int GetLengthMs() const = 0;
  virtual int GetLength() const = 0;
  virtual void SetLengthMs(int ms) = 0;
  // A failure is shown and the old length and buffers stay.
  virtual void SetLength(int frames) = 0;
  // The buffer of a 0-based voice; null outside 0 .. GetNumVoices() - 1.
  virtual IAudioBuf* GetVoiceBuffer(int voice) const = 0;
  // Writes the selected voice as a 16-bit mono file; failures are shown. False when nothing
  // was written.
  virtual bool SaveToFile(const VM::QB::FileName& file) = 0;
  virtual int GetSelectedVoice() const = 0;  // 1-based; 0 while there are no voices
  virtual void SetSelectedVoice(int voice) = 0;
  // Re-creates the buffers for the ensemble's sample rate, keeping the length in milliseconds.
  virtual void AdaptToSampleRate() = 0;
};

class TDelayBuffer : public TBase, public virtual IDelayBuffer {
 public:
  static constexpr int kMaxVoices = 1024;
  // Guard frames before the first and after the last frame of each voice buffer.
  static constexpr int kMargin = 3;
  // Most float samples all voice buffers of one delay may hold together (1 GiB).
  static constexpr int64_t kMaxTotalSamples = int64_t{1} << 28;

  // Throws when the buffers cannot be made (TMessageError 20001 over the memory bound).
  TDelayBuffer(TSModul* module, int voices, int length, bool lengthInMs);
  ~TDelayBuffer() override;
  TDelayBuffer(const TDelayBuffer&) = delete;
  TDelayBuffer& operator=(const TDelayBuffer&) = delete;

  int GetNumVoices() const override { return mNumVoices; }
  void SetNumVoices(int voices) override;
  int GetLengthMs() const override;
  int GetLength() const override { return mLength; }
  void SetLengthMs(int ms) override;
  void SetLength(int frames) override;
  IAudioBuf* GetVoiceBuffer(int voice) const override;
  bool SaveToFile(const VM::QB::FileName& file) override;
  int GetSelectedVoice() const override { return mSelectedVoice; }
  void SetSelectedVoice(int voice) override;
  void AdaptToSampleRate() override;

  // Re-creates every voice buffer (silent); on failure the old ones are back and it throws.
  virtual void Reallocate();

  int GetSampleRate() const { return mSampleRate; }

  // Frames of ms milliseconds at rate (rounded up), and whole milliseconds of frames (toward
  // zero). The frames are answered in 64 bits, so a length past int32 is seen, not wrapped.
  static int64_t MsToFrames(int64_t ms, int rate);
  static int FramesToMs(int frames, int rate);
  // The voice count the buffer keeps for n: clamped to 0 .. 1024, and above 1 rounded up to
  // whole vectors while vector kernels are on.
  static int RoundVoices(int voices);

 private:
  int EnsembleRate() const;
  // Throws TMessageError 20001 when the voices and length would pass the memory bound.
  static void CheckBound(int voices, int64_t frames);
  void ReleaseBuffers(IAudioBuf** buffers, bool afterBlock);

  TSModul* mpModule = nullptr;
  int32_t mNumVoices = 0;
  int32_t mLength = 0;
  int32_t mSampleRate = 44100;
  IAudioBuf* mpVoiceBuf[kMaxVoices] = {};
  int32_t mSelectedVoice = 1;
};

// The delay-buffer factories; null when the object cannot be allocated. A failure to make the
// voice buffers is passed on.
IDelayBuffer* CreateDelayBuffer(TSModul* module, int voices, int lengthMs);
IDelayBuffer* CreateDelayBuffer(TSModul* module, int voices, int length, bool lengthInMs);
