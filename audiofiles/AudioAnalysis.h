// The sample analysis: a table of pitch-period marks, one entry per 5 ms hop block, found by a
// cross-correlation search over lags of 5 to 30 ms; kept in WAV and AIFF files as "Anal".
#pragma once

#include <cstdint>

#include "audiofiles/AudioBuf.h"
#include "kernels/sample/AnalysisMarks.h"

class IAudioAnalysis : public virtual IAudioBuf {
 public:
  // Computes the table from the float samples of the source's channel 0.
  virtual void Analyse(IAudioBuf* source) = 0;
  virtual int32_t GetHop() const = 0;
  virtual int32_t* GetMarks() = 0;
  // Snaps the position to the mark of its hop block; answers the entry index.
  virtual int32_t FindMark(int32_t& position) = 0;
  // Snaps the position and gives the period from there to the next mark; answers the index.
  virtual int32_t GetPeriod(int32_t& position, float& period) = 0;
};

class TAudioAnalysis : public TAudioBuf, public virtual IAudioAnalysis {
 public:
  TAudioAnalysis();
  void Analyse(IAudioBuf* source) override;
  int32_t GetHop() const override { return mSampleRate; }
  int32_t* GetMarks() override;
  int32_t FindMark(int32_t& position) override;
  int32_t GetPeriod(int32_t& position, float& period) override;

  // True when the table fits a source of sourceFrames frames: one 32-bit float channel, a hop
  // of at least one frame, ceil(N / W) + 1 ascending entries within 0 to N, the last N.
  bool FitsSource(int32_t sourceFrames) const;
};

// The marks as the grain engines read them (none without an analysis or while it is empty).
sample::MarkTable MarkTableOf(IAudioAnalysis* analysis);

// Hop and search span of a sample rate (5 ms and 30 ms in frames).
int32_t AnalysisHop(int32_t sampleRate);
int32_t AnalysisSpan(int32_t sampleRate);

IAudioAnalysis* CreateAudioAnalysis(IAudioBuf* source, IProgressWorker* parent);
IAudioAnalysis* CreateEmptyAudioAnalysis();
