// A plain block of float samples, one array per channel, of a fixed number of frames: the
// hand-over block between per-sample engine code and disk streaming. Every channel array comes
// from one private heap that exists while at least one buffer exists.
#pragma once

#include <cstdint>

class TMultiChannelBuffer {
 public:
  // 1 <= numChannels <= numSlots <= 16 (clamped); the arrays are not cleared.
  TMultiChannelBuffer(int numChannels, int numSlots, int sampleRate, int numFrames);
  ~TMultiChannelBuffer();
  TMultiChannelBuffer(const TMultiChannelBuffer&) = delete;
  TMultiChannelBuffer& operator=(const TMultiChannelBuffer&) = delete;

  // Writes 0.0 into `count` frames (-1: all) of the channel from `offset` on; a channel without
  // an array is skipped. The caller keeps offset + count within the frames.
  void Clear(int channel, int count, int offset);

  // The number of live buffers (the channel heap exists while it is above 0).
  static int LiveCount();

  int32_t mNumFrames = 0;
  int32_t mNumChannels = 0;
  int32_t mSampleRate = 0;
  int32_t mNumSlots = 0;
  float** mppData = nullptr;

 private:
  void Release();
};
