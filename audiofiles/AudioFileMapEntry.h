// One sample of a sample map: its key and velocity zone, tuning, loop and the shared buffer
// that holds its data, with what the sample kernels need per note precomputed.
#pragma once

#include <cstdint>

#include "base/Progress.h"
#include "qb/FileName.h"
#include "qb/RelaxedAtomic.h"

class TAudioFileMap;
class TAudioFileBuf;
class IAudioBuf;
class TInOut;

// What the sample-map editor keeps per entry while it drags zones: the entry's number in its
// map (written when the map rebuilds its zone table) and its zone and root key as they were
// when the drag began, then key low and high once more and the velocity limits.
struct TMapEntryEditRecord {
  int32_t mEntry = -1;
  int32_t mKeyLow = 0, mKeyHigh = 0, mVelLow = 0, mVelHigh = 0, mRootKey = 0;
  int32_t mKeyLow2 = 0, mKeyHigh2 = 0;
  int32_t mVelMin = 0, mVelMax = 127;
};

class TAudioFileMapEntry : public TProgressWorker {
 public:
  explicit TAudioFileMapEntry(TAudioFileMap* map);
  ~TAudioFileMapEntry() override;
  TAudioFileMapEntry(const TAudioFileMapEntry&) = delete;
  TAudioFileMapEntry& operator=(const TAudioFileMapEntry&) = delete;

  TAudioFileMap* GetMap() const { return mpMap; }
  TAudioFileBuf* GetBuffer() const { return mpBuffer; }
  // Sample rate of the buffer's data; 0 without one.
  int32_t GetSampleRate() const;

  void SetKeyLow(int32_t key) { mKeyLow = key; }
  void SetKeyHigh(int32_t key) { mKeyHigh = key; }
  void SetRootKey(int32_t key);
  void SetTune(int32_t semitones);
  void SetFine(float semitones);
  void SetGain(float db);
  void SetPan(float pan);
  void SetReverse(int32_t on);
  void SetLoopOn(int32_t on);
  void SetLoopAlternating(int32_t on);
  void SetLoopParam3(int32_t value);
  void SetPhaseAlign(int32_t on);
  void SetTempo(int32_t bpm);

  // Checks the loop against the data and re-initialises the owner's sample voices.
  void Update();
  void Recompute();
  // Binds the entry to the shared buffer of the file, loading it when needed.
  void SetSampleFile(const VM::QB::FileName& file);
  // Binds the entry to a buffer of the name filled from sample data in memory.
  void SetSampleData(const VM::QB::FileName& name, IAudioBuf* source);
  void SetLoop(int32_t start, int32_t length);
  void ReleaseBuffer();
  void ReloadSample();
  // Opens the sample in the external editor; false when nothing was started.
  bool OpenInSampleEditor();

  // One entry block of a map body: the sample's embedded record, then the "entr" chunk (from
  // version 316) or the older fields. Reading throws message 20003 on damaged data.
  void ReadEntry(TInOut& stream, int32_t version);
  void WriteEntry(TInOut& stream, bool embed);
  void ReadEntrChunk(TInOut& stream, int32_t version);

  void RecomputeStep();
  void RecomputeSliceCount();
  void CheckLoop();

  TAudioFileMap* mpMap = nullptr;
  TAudioFileBuf* mpBuffer = nullptr;
  // The zone (the players find entries through the published zone table).
  int32_t mKeyLow = 0;
  int32_t mKeyHigh = -1;
  int32_t mVelHigh = 127;
  int32_t mVelLow = 0;
  // How the entry plays: the map editor writes these on the GUI thread while the sample players
  // read them on the audio thread, so each is one relaxed atomic.
  VM::QB::RelaxedAtomic<int32_t> mRootKey = 60;
  VM::QB::RelaxedAtomic<int32_t> mTune = 0;
  VM::QB::RelaxedAtomic<float> mFine = 0.0f;
  VM::QB::RelaxedAtomic<float> mGain = 0.0f;
  VM::QB::RelaxedAtomic<float> mPan = 0.0f;
  VM::QB::RelaxedAtomic<int32_t> mReverse = 0;
  VM::QB::RelaxedAtomic<int32_t> mLoopOn = 0;
  VM::QB::RelaxedAtomic<int32_t> mLoopAlternating = 0;
  VM::QB::RelaxedAtomic<int32_t> mLoopParam3 = 1;
  VM::QB::RelaxedAtomic<int32_t> mPhaseAlign = 0;
  VM::QB::RelaxedAtomic<int32_t> mTempo = 85;
  uint8_t mCreatedBuffer = 0;
  VM::QB::RelaxedAtomic<int32_t> mSliceCount = 4;
  VM::QB::RelaxedAtomic<float> mStepPerHz = 0.0f;
  int32_t mIndex = -1;
  uint8_t mSelected = 0;
  // The sample-map editor's drag record.
  TMapEntryEditRecord mEditRecord;

  // ---- loop, markers and the waveform display's view
  // The loop (first frame, frame after it) and the start and end markers: the sample editor
  // writes them on the GUI thread while the sample players read them on the audio thread, so
  // each is one relaxed atomic; a player reads each once per use and checks them together.
  VM::QB::RelaxedAtomic<int32_t> mSampleStart = -1;
  VM::QB::RelaxedAtomic<int32_t> mSampleEnd = -1;
  VM::QB::RelaxedAtomic<int32_t> mLoopStart = 0;
  VM::QB::RelaxedAtomic<int32_t> mLoopEnd = 0;
  // How the waveform display last showed the sample (kept in memory only, not in map files):
  // the frame at its left edge, frames per pixel (below 1: fit the whole sample at the next
  // display), the amplitude zoom's position (0 to 1) and whether a stereo sample shows as two
  // rows.
  int32_t mDisplayStartFrame = 0;
  float mDisplayZoom = 0.0f;
  float mAmplitudePosition = 0.0f;
  uint8_t mTwoRows = 1;
};

// The largest slice doubling: a tempo or length read from a file cannot overflow the count.
constexpr int32_t kMaxSliceDoublings = 1 << 20;
