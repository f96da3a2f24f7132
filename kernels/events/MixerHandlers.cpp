// Mixer and Stereo Mixer channel handlers: level in decibels to gain, linear pan law; no outputs.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <utility>

#include "kernels/events/CellAccess.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/events/FanOut.h"
#include "engine/SharedTables.h"

namespace events {

// Turns level and pan events into channel gains stored in module memory, and hands out the handler
// for a given channel. A caller gets a function pointer from one of the three Routine functions at
// the end, chosen by channel and by whether there is a single voice; that handler checks that its
// cells are writable, converts the value and stores it. The stereo level and pan handlers share
// four cells per channel. Each stores its own input and recomputes both side gains from the
// other's stored value, so the events may arrive in either order.
float LevelToGain(float decibels) {
  // 60 table steps per octave: K = 60 / (20 log10 2), as a float.
  constexpr float kStepsPerDecibel = 9.965784f;
  // 0 dB lands on step 1200, -6.02 dB on step 1140 and about -120.4 dB on step 0. The double keeps
  // the fraction that the interpolation below needs.
  const double t = static_cast<double>(decibels) * static_cast<double>(kStepsPerDecibel) + 1200.0;
  // Nearest integer, ties to even, of t as a float; NaN, infinities and values outside 32 bits
  // give the most negative integer (the conversion's "indefinite" answer), hence gain 0.
  const int32_t i = _mm_cvtss_si32(_mm_set_ss(static_cast<float>(t)));
  // The values need one entry more than the slopes: the last one is the ceiling for steps at or
  // past the end, where there is no slope to read.
  if (i >= kPitchSlopeSize) return SharedPitchTable.values[kPitchSlopeSize];
  // Levels below about -120.46 dB round to a negative step and end here, before the cast to an
  // unsigned index.
  if (i < 0) return 0.0f;
  const auto at = static_cast<std::size_t>(i);
  // The step is the nearest one, not the one below, so the fraction can be negative: t = 1139.7
  // reads step 1140 and goes back 0.3 of its slope.
  return static_cast<float>(static_cast<double>(SharedPitchTable.values[at]) +
                            (t - static_cast<double>(i)) * static_cast<double>(SharedPitchTable.slopes[at]));
}

namespace {

using cells::At;
using cells::LoadBits;
using cells::StoreBits;

// Left and right gain of a stereo channel from its level gain g and pan position p.
inline void StoreSideGains(float* left, float* right, float g, float p) {
  // With g = 0.8 and p = 0.5 the left side gets 0.4 and the right 1.2; p = 0 gives g on both
  // sides.
  const double gd = g;
  const double pd = p;
  *left = static_cast<float>((1.0 - pd) * gd);
  *right = static_cast<float>((1.0 + pd) * gd);
}

// ---- per-voice set

template <int C>
void MixerLevelPerVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!cells::PerVoiceWritable(m, voice, C)) return;
  *At(m, C, voice) = LevelToGain(FloatOf(bits));
}

template <int C>
void StereoLevelPerVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  // Channel C uses cells 2 + 4C to 5 + 4C for left gain, right gain, pan and level gain, so
  // channel 1 has 6 to 9. The test of the highest cell stands for all four.
  if (!cells::PerVoiceWritable(m, voice, 5 + 4 * C)) return;
  const float g = LevelToGain(FloatOf(bits));
  *At(m, 5 + 4 * C, voice) = g;
  // The pan is read back from its cell, as the last pan event left it.
  StoreSideGains(At(m, 2 + 4 * C, voice), At(m, 3 + 4 * C, voice), g, *At(m, 4 + 4 * C, voice));
}

template <int C>
void StereoPanPerVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!cells::PerVoiceWritable(m, voice, 5 + 4 * C)) return;
  StoreBits(At(m, 4 + 4 * C, voice), bits);
  // The stored level gain is already converted, so a pan event needs no table lookup.
  StoreSideGains(At(m, 2 + 4 * C, voice), At(m, 3 + 4 * C, voice), *At(m, 5 + 4 * C, voice), FloatOf(bits));
}

// ---- single-voice set: the same cells in the flat row

template <int C>
void MixerLevelSingle(TModulMem* m, int32_t, uint32_t bits) {
  // The voice argument is unused; it is there so that both sets fit the EventRoutine signature.
  if (!cells::RowWritable(m, C)) return;
  *At(m, C) = LevelToGain(FloatOf(bits));
}

template <int C>
void StereoLevelSingle(TModulMem* m, int32_t, uint32_t bits) {
  if (!cells::RowWritable(m, 5 + 4 * C)) return;
  const float g = LevelToGain(FloatOf(bits));
  *At(m, 5 + 4 * C) = g;
  StoreSideGains(At(m, 2 + 4 * C), At(m, 3 + 4 * C), g, *At(m, 4 + 4 * C));
}

template <int C>
void StereoPanSingle(TModulMem* m, int32_t, uint32_t bits) {
  if (!cells::RowWritable(m, 5 + 4 * C)) return;
  StoreBits(At(m, 4 + 4 * C), bits);
  StoreSideGains(At(m, 2 + 4 * C), At(m, 3 + 4 * C), *At(m, 5 + 4 * C), FloatOf(bits));
}

// A function template cannot be a template argument itself, so these structs wrap the handlers as
// types that MakeMembers accepts.
struct MixerPoly { template <int C> static void Run(TModulMem* m, int32_t v, uint32_t b) { MixerLevelPerVoice<C>(m, v, b); } };
struct MixerMono { template <int C> static void Run(TModulMem* m, int32_t v, uint32_t b) { MixerLevelSingle<C>(m, v, b); } };
struct LevelPoly { template <int C> static void Run(TModulMem* m, int32_t v, uint32_t b) { StereoLevelPerVoice<C>(m, v, b); } };
struct LevelMono { template <int C> static void Run(TModulMem* m, int32_t v, uint32_t b) { StereoLevelSingle<C>(m, v, b); } };
struct PanPoly { template <int C> static void Run(TModulMem* m, int32_t v, uint32_t b) { StereoPanPerVoice<C>(m, v, b); } };
struct PanMono { template <int C> static void Run(TModulMem* m, int32_t v, uint32_t b) { StereoPanSingle<C>(m, v, b); } };

// Entry i of the array is Run<i>, so an index sequence of 3 gives Run<0>, Run<1> and Run<2>. The
// channel becomes a compile-time constant in the cell numbers.
template <class Family, std::size_t... I>
constexpr std::array<EventRoutine, sizeof...(I)> MakeMembers(std::index_sequence<I...>) {
  return {&Family::template Run<static_cast<int>(I)>...};
}
template <class Family, int N>
constexpr auto kMembers = MakeMembers<Family>(std::make_index_sequence<N>());

// Both arrays have the same N, so one range check covers them. A channel outside 0 to N - 1 gives
// null, which the caller has to test for.
template <std::size_t N>
EventRoutine Pick(const std::array<EventRoutine, N>& poly, const std::array<EventRoutine, N>& mono, int32_t channel,
                  bool oneVoice) {
  if (channel < 0 || static_cast<std::size_t>(channel) >= N) return nullptr;
  return (oneVoice ? mono : poly)[static_cast<std::size_t>(channel)];
}

}  // namespace

EventRoutine MixerLevelRoutine(int32_t channel, bool oneVoice) {
  return Pick(kMembers<MixerPoly, kMixerChannels>, kMembers<MixerMono, kMixerChannels>, channel, oneVoice);
}
EventRoutine StereoMixerLevelRoutine(int32_t channel, bool oneVoice) {
  return Pick(kMembers<LevelPoly, kStereoMixerChannels>, kMembers<LevelMono, kStereoMixerChannels>, channel, oneVoice);
}
EventRoutine StereoMixerPanRoutine(int32_t channel, bool oneVoice) {
  return Pick(kMembers<PanPoly, kStereoMixerChannels>, kMembers<PanMono, kStereoMixerChannels>, channel, oneVoice);
}

}  // namespace events
