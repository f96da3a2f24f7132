// The tape of a tape deck (Tapedeck 1-Ch and 2-Ch): in memory mode a 16-bit interleaved sample
// buffer that is loaded from and saved to an audio file; in disk mode the audio file itself,
// which the deck's disk stream plays and records, with only a short buffer in memory. The tape
// keeps its file name (an untitled one in the audio work folder until a file is loaded, saved
// or created), the recorded length, the mode and a modified mark. GUI thread only.
#pragma once

#include <atomic>

#include <cstdint>
#include <string>

#include "audiofiles/AudioBuf.h"
#include "base/Progress.h"
#include "base/TBase.h"
#include "base/TStr.h"
#include "qb/FileName.h"
#include "qb/RelaxedAtomic.h"

class TSModul;

// The progress display and the part of it an audio file's progress is attached to.
struct ProgressRange {
  IProgress* mpProgress = nullptr;
  int mFrom = 0;
  int mTo = 100;
};

class IRecordBuffer {
 public:
  virtual const VM::QB::FileName& GetFileName() const = 0;
  virtual void SetFileName(const VM::QB::FileName& file) = 0;
  virtual void ReloadIfNamed() = 0;
  virtual bool HasFileName() const = 0;
  virtual bool HasContent() const = 0;
  virtual void MarkModified() = 0;
  virtual bool IsModified() const = 0;
  // Failures are passed on; the tape keeps what it had.
  virtual void Load(const VM::QB::FileName& file) = 0;
  // Failures are shown; the name and the modified mark stay.
  virtual void Save(const VM::QB::FileName& file) = 0;
  virtual void SaveIfNamed() = 0;
  // False when the user refuses to drop the unsaved content.
  virtual bool SetDiskMode(bool on) = 0;
  virtual bool IsDiskMode() const = 0;
  virtual void NewUntitled() = 0;
  // False exactly when the recording file got the new name.
  virtual bool Rename(TStr name) = 0;
  // 0 when the file exists afterwards, -1 when the placeholder could not be written.
  virtual int CreateRecordingFile(const VM::QB::FileName& file) = 0;
  virtual void MakeUntitledName() = 0;
  virtual int GetRecordedFrames() const = 0;
  virtual void SetRecordedFrames(int frames) = 0;
  virtual int GetLengthMs() const = 0;
  virtual void SetLengthMs(int ms) = 0;
  virtual void SetSampleRate(int rate) = 0;
  virtual IAudioBuf* GetAudioBuf() const = 0;
  virtual void AdaptToSampleRate() = 0;
  virtual void RefreshModule() = 0;
  virtual ~IRecordBuffer() = default;
  virtual void WriteFile(const ProgressRange& range, const VM::QB::FileName& file, float rate) = 0;
  virtual void StopModule() = 0;
  virtual void ReadFile(const ProgressRange& range, const VM::QB::FileName& file) = 0;
  // An edited memory tape with its recorded length takes the place of the tape; the old one is
  // released once no block can read it, and the deck follows the new contents.
  virtual void PutEditedTape(IAudioBuf* tape, int recordedFrames) = 0;
};

class TRecordBuffer : public IRecordBuffer {
 public:
  // Longest tape (one hour).
  static constexpr int kMaxLengthMs = 3600000;
  // Guard frames on each side of the memory tape.
  static constexpr int kMargin = 19200;
  // Frames kept in memory after a file is read in disk mode.
  static constexpr int kDiskReadFrames = 96;

  TRecordBuffer(TSModul* module, int channels);
  ~TRecordBuffer() override;
  TRecordBuffer(const TRecordBuffer&) = delete;
  TRecordBuffer& operator=(const TRecordBuffer&) = delete;

  const VM::QB::FileName& GetFileName() const override { return mFileName; }
  void SetFileName(const VM::QB::FileName& file) override { mFileName = file; }
  void ReloadIfNamed() override;
  bool HasFileName() const override;
  bool HasContent() const override { return mRecordedFrames != 0; }
  void MarkModified() override { mModified = 1; }
  bool IsModified() const override { return mModified != 0; }
  void Load(const VM::QB::FileName& file) override;
  void Save(const VM::QB::FileName& file) override;
  void SaveIfNamed() override;
  bool SetDiskMode(bool on) override;
  bool IsDiskMode() const override { return mDiskMode != 0; }
  void NewUntitled() override;
  bool Rename(TStr name) override;
  int CreateRecordingFile(const VM::QB::FileName& file) override;
  void MakeUntitledName() override;
  int GetRecordedFrames() const override { return mRecordedFrames; }
  void SetRecordedFrames(int frames) override { mRecordedFrames = frames; }
  int GetLengthMs() const override;
  void SetLengthMs(int ms) override;
  void SetSampleRate(int rate) override;
  // The tape as published to the audio thread: a replaced tape is whole before a block sees it.
  IAudioBuf* GetAudioBuf() const override { return mTape.load(std::memory_order_acquire); }
  void AdaptToSampleRate() override;
  void RefreshModule() override;
  void WriteFile(const ProgressRange& range, const VM::QB::FileName& file, float rate) override;
  void StopModule() override;
  void ReadFile(const ProgressRange& range, const VM::QB::FileName& file) override;
  void PutEditedTape(IAudioBuf* tape, int recordedFrames) override;

  // Chooses the file after a file dialog: creates it in disk mode when missing, then loads it.
  // Failures are shown ("Couldn't load ...") and the tape keeps what it had.
  void OpenOrCreate(VM::QB::FileName& file);

 private:
  int EnsembleRate() const;
  // A new, empty memory tape of the tape's format and rate; the caller allocates it.
  EPtr<IAudioBuf> NewTape(int rate) const;
  // Puts a new memory tape in place; the old one is released once no block can read it.
  void ReplaceTape(EPtr<IAudioBuf> tape);

  TSModul* mpModule = nullptr;
  VM::QB::FileName mFileName;
  EPtr<IAudioBuf> mpAudioBuf;
  std::atomic<IAudioBuf*> mTape{nullptr};  // mpAudioBuf, stored (release) once it is set up
  // The tape kernels set it on the audio thread as a recording ends; the views read it.
  VM::QB::RelaxedAtomic<int32_t> mRecordedFrames = 0;
  int32_t mDiskMode = 0;
  int32_t mModified = 0;
  // The sample format of the file read last (16-bit integers before any): a save writes it
  // (the tape itself holds 16 bits), and a mono file's samples, twice in a stereo tape, go back
  // as one channel while both channels agree.
  int32_t mFileBits = 16;
  int32_t mFileIsFloat = 0;
  int32_t mFileChannels = 0;
};

// A new tape of 1 or 2 channels with the length in milliseconds; null when it cannot be made.
IRecordBuffer* CreateRecordBuffer(TSModul* module, int channels, int lengthMs);

// The audio work folder: the folder of the setting "AudioWorkDir", the program's folder when
// the setting is empty.
VM::QB::FileName AudioWorkFolder();
// Frames of ms milliseconds on a tape of the rate (single-precision 0.001, toward zero).
int64_t TapeFramesOfMs(int ms, int rate);
