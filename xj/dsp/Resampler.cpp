// The ratio kernels: one template over the ratio's group rule and the family, and the table of
// ratios.
#include "xj/dsp/Resampler.h"

namespace {

// Four-point (Catmull-Rom) interpolation between y1 and y2 with the stored, rounded weights.
struct Weights {
  float w0, w1, w2, w3;
};
// The name gives the distance from y1 towards y2. The weights are rounded, so their sum can miss 1
// slightly: these add up to 1.0001, a gain error the callers must tolerate.
constexpr Weights kQuarter = {-0.0703f, 0.8672f, 0.2266f, -0.0234f};
constexpr Weights kThird = {-0.0741f, 0.7778f, 0.3333f, -0.037f};
constexpr Weights kHalf = {-0.0625f, 0.5625f, 0.5625f, -0.0625f};
// A point two thirds of the way from y1 is one third from y2, so the same weights serve in reverse
// order.
constexpr Weights kTwoThirds = {kThird.w3, kThird.w2, kThird.w1, kThird.w0};
constexpr Weights kThreeQuarters = {kQuarter.w3, kQuarter.w2, kQuarter.w1, kQuarter.w0};

inline float C(const Weights& w, float y0, float y1, float y2, float y3) {
  return w.w0 * y0 + w.w1 * y1 + w.w2 * y2 + w.w3 * y3;
}

// Group rules: kA inputs x give kB outputs y; h holds the last kDepth inputs before the group,
// h[0] the most recent.
struct R11 {
  static constexpr int kA = 1, kB = 1, kDepth = 0;
  static void Group(const float* x, const float*, float* y) { y[0] = x[0]; }
};
struct R21 {
  static constexpr int kA = 2, kB = 1, kDepth = 1;
  // Centred on x[0], with weights that sum to 1. From a silent history a constant 1 first gives
  // 0.5 + 0.25 = 0.75, then 1.
  static void Group(const float* x, const float* h, float* y) { y[0] = 0.5f * x[0] + 0.25f * (h[0] + x[1]); }
};
struct R31 {
  static constexpr int kA = 3, kB = 1, kDepth = 1;
  static void Group(const float* x, const float* h, float* y) {
    y[0] = 0.3333f * (x[0] + x[1] + 0.5f * (h[0] + x[2]));
  }
};
struct R41 {
  static constexpr int kA = 4, kB = 1, kDepth = 3;
  static void Group(const float* x, const float* h, float* y) {
    // Seven inputs centred on x[0]: 0.25 + 2 × (0.20775 + 0.125 + 0.04225) = 1, so a constant
    // keeps its level.
    y[0] = 0.25f * x[0] + 0.20775f * (h[0] + x[1]) + 0.125f * (h[1] + x[2]) + 0.04225f * (h[2] + x[3]);
  }
};
struct R32 {
  static constexpr int kA = 3, kB = 2, kDepth = 1;
  static void Group(const float* x, const float* h, float* y) {
    y[0] = 0.5f * (h[0] + x[0]);
    y[1] = 0.6667f * (0.25f * x[0] + x[1] + 0.25f * x[2]);
  }
};
struct R43 {
  static constexpr int kA = 4, kB = 3, kDepth = 3;
  static void Group(const float* x, const float* h, float* y) {
    // Counting x[0] as position 0 and h[0] as -1, the outputs lie at -5/3, -1/3 and 1, an even
    // step of 4/3. The next group begins at 4 - 5/3 = 7/3, so the step also holds across groups.
    // x[2] and x[3] matter only later, as history.
    y[0] = C(kThird, h[2], h[1], h[0], x[0]);
    y[1] = C(kTwoThirds, h[1], h[0], x[0], x[1]);
    y[2] = x[1];
  }
};
// Halfway between the two inputs before the current one, then the input before it: a ramp comes
// out as a ramp at twice the rate, one and a half inputs late.
struct R12 {
  static constexpr int kA = 1, kB = 2, kDepth = 3;
  static void Group(const float* x, const float* h, float* y) {
    y[0] = C(kHalf, h[2], h[1], h[0], x[0]);
    y[1] = h[0];
  }
};
struct R13 {
  static constexpr int kA = 1, kB = 3, kDepth = 1;
  static void Group(const float* x, const float* h, float* y) {
    y[0] = 0.25f * x[0] + 0.75f * h[0];
    y[1] = 0.5f * (h[0] + x[0]);
    y[2] = 0.75f * x[0] + 0.25f * h[0];
  }
};
struct R14 {
  static constexpr int kA = 1, kB = 4, kDepth = 1;
  static void Group(const float* x, const float* h, float* y) {
    y[0] = 0.101f * x[0] + 0.899f * h[0];
    y[1] = 0.3388f * x[0] + 0.6612f * h[0];
    y[2] = 0.6612f * x[0] + 0.3388f * h[0];
    y[3] = 0.899f * x[0] + 0.101f * h[0];
  }
};
struct R23 {
  static constexpr int kA = 2, kB = 3, kDepth = 1;
  static void Group(const float* x, const float* h, float* y) {
    y[0] = 0.5f * (h[0] + x[0]);
    y[1] = 0.75f * x[0] + 0.25f * x[1];
    y[2] = 0.25f * x[0] + 0.75f * x[1];
  }
};
struct R34 {
  static constexpr int kA = 3, kB = 4, kDepth = 3;
  static void Group(const float* x, const float* h, float* y) {
    // With x[0] at position 0 the outputs lie at -1.75, -1, -0.25 and 0.5, a step of 3/4; the next
    // group continues at 3 - 1.75 = 1.25.
    y[0] = C(kQuarter, h[2], h[1], h[0], x[0]);
    y[1] = h[0];
    y[2] = C(kThreeQuarters, h[1], h[0], x[0], x[1]);
    y[3] = C(kHalf, h[0], x[0], x[1], x[2]);
  }
};

// Moves n inputs into the history, the last one most recent.
template <int kDepth>
inline void Push(float* h, const float* x, int32_t n) {
  for (int32_t j = 0; j < n; ++j) {
    // Runs from the oldest entry down, so each value is copied before it is overwritten. Entries
    // from kDepth on are not touched.
    for (int k = kDepth - 1; k > 0; --k) h[k] = h[k - 1];
    if constexpr (kDepth > 0) h[0] = x[j];
  }
}

template <class R, bool kReplace>
void RatioKernel(const float* input, float* output, int32_t count, ResamplerChannelState* state) {
  float* h = state->mValues;
  int32_t i = 0;
  for (; count - i >= R::kA; i += R::kA, output += R::kB) {
    float y[R::kB];
    R::Group(input + i, h, y);
    for (int k = 0; k < R::kB; ++k) {
      if constexpr (kReplace) output[k] = y[k];
      else output[k] += y[k];
    }
    // Must follow Group, which expects h to hold only inputs from before the group.
    Push<R::kDepth>(h, input + i, R::kA);
  }
  // Fewer than kA inputs are left here. With 2:1 and a count of 3, one output is written and the
  // third input becomes h[0].
  Push<R::kDepth>(h, input + i, count - i);
}

struct RatioEntry {
  int32_t a, b;
  ResamplerKernel replacing, mixing;
};
template <class R>
constexpr RatioEntry Entry() {
  // The pair comes from the rule itself, so a table entry cannot disagree with its kernels.
  return {R::kA, R::kB, &RatioKernel<R, true>, &RatioKernel<R, false>};
}
constexpr RatioEntry kRatios[] = {Entry<R11>(), Entry<R21>(), Entry<R31>(), Entry<R41>(),
                                  Entry<R32>(), Entry<R43>(), Entry<R12>(), Entry<R13>(),
                                  Entry<R14>(), Entry<R23>(), Entry<R34>()};

}  // namespace

ResamplerKernel GetResamplerKernel(int32_t a, int32_t b, bool replace) {
  for (const RatioEntry& e : kRatios)
    if (e.a == a && e.b == b) return replace ? e.replacing : e.mixing;
  return nullptr;
}

// The null lasts only until setRatio(1, 1, false) below finds its table entry. Later calls replace
// the kernel only with a non-null one, so process can call it unchecked.
Resampler::Resampler(int32_t channels) : mpKernel(nullptr), mNumChannels(channels < 0 ? 0 : channels) {
  mppChannelState.reserve(static_cast<size_t>(mNumChannels));
  for (int32_t c = 0; c < mNumChannels; ++c) mppChannelState.push_back(std::make_unique<ResamplerChannelState>());
  setRatio(1, 1, false);
}

Resampler::~Resampler() = default;

// The answer does not tell whether a kernel was installed: 5:1 answers 5 and 2:4 answers 0, yet
// both keep the old one. The histories are kept too, so after a change of ratio the new kernel
// starts from the old inputs unless reset is called.
int32_t Resampler::setRatio(int32_t a, int32_t b, bool replace) {
  if (b < 1) return 0;
  const int32_t q = a / b;
  if (a % b == 0) {
    a = q;
    b = 1;
  }
  if (const ResamplerKernel kernel = GetResamplerKernel(a, b, replace)) mpKernel = kernel;
  return q;
}

void Resampler::reset() {
  // Overwrites each state in place, so pointers handed out by getChannelState stay valid.
  for (const auto& state : mppChannelState) *state = ResamplerChannelState{};
}

ResamplerChannelState* Resampler::getChannelState(int32_t channel) const {
  return channel >= 0 && channel < mNumChannels ? mppChannelState[static_cast<size_t>(channel)].get() : nullptr;
}

// Const covers the converter's own members only; the channel's history still changes, so blocks of
// one channel must be passed in order.
void Resampler::process(int32_t channel, const float* input, float* output, int32_t count) const {
  if (ResamplerChannelState* state = getChannelState(channel)) mpKernel(input, output, count, state);
}
