// Fixed-ratio sample-rate converters for the ratios of the sample-rate factor menu (1/4 ... 4/1):
// one kernel and one history record per channel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Six floats of input history. The ratio kernels keep the last inputs here, most recent first
// (the deepest need three); entries a kernel does not need stay as they are.
struct ResamplerChannelState {
  float mValues[6] = {};
};

// kernel(input, output, input count, channel state): one channel; for a ratio a:b every group of
// a inputs gives b outputs, so count / a × b samples are written (stored by the replacing
// family, added by the mixing family). A trailing partial group gives no output: its inputs go
// into the history and the next call starts a new group at its first input.
using ResamplerKernel = void (*)(const float* input, float* output, int32_t count, ResamplerChannelState* state);

// The kernel of a ratio a:b of the table (1:1, 2:1, 3:1, 4:1, 3:2, 4:3, 1:2, 1:3, 1:4, 2:3,
// 3:4) in the replacing or the mixing family; null for any other pair.
ResamplerKernel GetResamplerKernel(int32_t a, int32_t b, bool replace);

class Resampler {
 public:
  // One state per channel (negative counts as 0), all zero, and the 1:1 mixing kernel.
  explicit Resampler(int32_t channels);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Installs the kernel of a:b (b >= 1; reduced to q:1 only when b divides a, so 4:2 is 2:1 and
  // 2:4 matches nothing). A pair outside the table, or b < 1, keeps the installed kernel.
  // Answers a / b (0 for b < 1).
  int32_t setRatio(int32_t a, int32_t b, bool replace);
  // Sets every value of every channel state to zero.
  void reset();

  ResamplerKernel getKernel() const { return mpKernel; }
  int32_t getNumChannels() const { return mNumChannels; }
  // The channel's history; null outside 0 to channels - 1.
  ResamplerChannelState* getChannelState(int32_t channel) const;
  // One channel's block through the installed kernel; nothing for a channel outside the range.
  void process(int32_t channel, const float* input, float* output, int32_t count) const;

 private:
  ResamplerKernel mpKernel;
  std::vector<std::unique_ptr<ResamplerChannelState>> mppChannelState;
  int32_t mNumChannels;
};
