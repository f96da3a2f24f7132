// The members of the vector Adder, Multiplier, Mixer and Stereo Mixer, one per input count, over
// a lane policy L: its value type V, Load and Store of one vector's lanes at a float address, and
// Add and Mul that keep their operands in order. Unlike the scalar kernels (ascending order in
// double precision) these sum in single precision from the last inputs down, so the operand
// order below is part of the result.
//
// Every member fetches its input links and cell arrays once; Run(lane) computes the vector whose
// first lane is `lane`. Each vector loads all its inputs before its first store, so an input
// wired to the module's own output reads the previous tick; the Stereo Mixer stores L before it
// loads the inputs again for R, which then sees the L just stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/TModulMem.h"
#include "kernels/bodies/MixerCells.h"
#include "kernels/bodies/PerInputCells.h"

namespace kernels::vector::members {

template <std::size_t... I, class Fn>
inline void Unrolled(std::index_sequence<I...>, Fn&& fn) {
  (fn(std::integral_constant<std::size_t, I>()), ...);
}

// Calls fn(k) for k = N - 1 down to 0, expanded at compile time.
template <int N, class Fn>
inline void Descending(Fn&& fn) {
  Unrolled(std::make_index_sequence<static_cast<std::size_t>(N)>(), [&](auto i) {
    fn(std::integral_constant<std::size_t, static_cast<std::size_t>(N) - 1 - decltype(i)::value>());
  });
}

inline float* Cells(const TModulMem* m, int32_t k) {
  return static_cast<float* const*>(m->mpOut)[k];
}

template <int N, class L>
struct Links {
  std::array<const float*, N> in;
  explicit Links(const TModulMem* m) {
    for (int k = 0; k < N; ++k) in[static_cast<std::size_t>(k)] = m->mppIn[k];
  }
  typename L::V At(std::size_t k, int32_t lane) const { return L::Load(in[k] + lane); }
};

// acc = x(n-2) op x(n-1), then acc = acc op x(k) for k = n-3 down to 0.
template <int N, bool kProduct, class L>
struct Fold {
  static_assert(N >= 2);
  using V = typename L::V;
  Links<N, L> x;
  float* out;
  explicit Fold(const TModulMem* m) : x(m), out(Cells(m, PerInputCells::kOutput)) {}
  static V Op(V a, V b) { return kProduct ? L::Mul(a, b) : L::Add(a, b); }
  // The output vector whose first lane is `lane` (what Run stores).
  V Value(int32_t lane) const {
    V acc = Op(x.At(N - 2, lane), x.At(N - 1, lane));
    Descending<N - 2>([&](auto k) { acc = Op(acc, x.At(decltype(k)::value, lane)); });
    return acc;
  }
  void Run(int32_t lane) const { L::Store(Value(lane), out + lane); }
};

// s = p(c-1), then s = p(k) + s for k = c-2 down to 0, with p(k) = gain(k) x in(k).
template <int C, class L>
struct Mix {
  using V = typename L::V;
  Links<C, L> x;
  std::array<const float*, C> gain;
  float* out;
  explicit Mix(const TModulMem* m) : x(m), out(Cells(m, MixerCells::Output(C))) {
    for (int k = 0; k < C; ++k) gain[static_cast<std::size_t>(k)] = Cells(m, MixerCells::Gain(k));
  }
  V P(std::size_t k, int32_t lane) const { return L::Mul(L::Load(gain[k] + lane), x.At(k, lane)); }
  void Run(int32_t lane) const {
    V s = P(C - 1, lane);
    Descending<C - 1>([&](auto k) { s = L::Add(P(decltype(k)::value, lane), s); });
    L::Store(s, out + lane);
  }
};

// One side: p(k) = in(k) x gain(k) (the input first), summed as the Mixer.
template <int C, class L>
struct StereoMix {
  using V = typename L::V;
  Links<C, L> x;
  std::array<const float*, C> left;
  std::array<const float*, C> right;
  float* outL;
  float* outR;
  explicit StereoMix(const TModulMem* m)
      : x(m),
        outL(Cells(m, StereoMixerCells::kLeftOutput)),
        outR(Cells(m, StereoMixerCells::kRightOutput)) {
    for (int k = 0; k < C; ++k) {
      left[static_cast<std::size_t>(k)] = Cells(m, StereoMixerCells::LeftGain(k));
      right[static_cast<std::size_t>(k)] = Cells(m, StereoMixerCells::RightGain(k));
    }
  }
  V Side(const std::array<const float*, C>& g, int32_t lane) const {
    V s = L::Mul(x.At(C - 1, lane), L::Load(g[C - 1] + lane));
    Descending<C - 1>([&](auto kc) {
      constexpr std::size_t k = decltype(kc)::value;
      s = L::Add(L::Mul(x.At(k, lane), L::Load(g[k] + lane)), s);
    });
    return s;
  }
  void Run(int32_t lane) const {
    L::Store(Side(left, lane), outL + lane);
    L::Store(Side(right, lane), outR + lane);
  }
};

}  // namespace kernels::vector::members
