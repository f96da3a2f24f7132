// The vector Adder, Multiplier, Mixer and Stereo Mixer: one member per input count, four voices
// per instruction. Unlike the scalar kernels (ascending order in double precision) these sum in
// single precision from the last inputs down, so the operand order below is part of the result.
//
// Every member fetches its input links and cell arrays once; the vector loop runs straight-line
// code over them. Each vector loads all its inputs before its first store, so an input wired to
// the module's own output reads the previous tick; the Stereo Mixer stores L before it loads
// the inputs again for R, which then sees the L just stored.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/TModulMem.h"
#include "kernels/bodies/MixerCells.h"
#include "kernels/bodies/PerInputCells.h"
#include "kernels/vector/FloatLanes.h"
#include "kernels/vector/VectorKernelTable.h"

namespace kernels::vector {
namespace {

constexpr int32_t kAdder = 110;
constexpr int32_t kMultiplier = 111;
constexpr int32_t kMixer = 156;
constexpr int32_t kStereoMixer = 157;

// a + b and a x b with the operands kept in this order: where both lanes are NaN the answer is
// a's payload, so the compiler must not commute them (it treats addps and mulps as commutative).
inline Float4 AddInOrder(Float4 a, Float4 b) {
  __asm__("addps %1, %0" : "+x"(a.v) : "x"(b.v));
  return a;
}
inline Float4 MulInOrder(Float4 a, Float4 b) {
  __asm__("mulps %1, %0" : "+x"(a.v) : "x"(b.v));
  return a;
}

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

template <int N>
struct Links {
  std::array<const float*, N> in;
  explicit Links(const TModulMem* m) {
    for (int k = 0; k < N; ++k) in[static_cast<std::size_t>(k)] = m->mppIn[k];
  }
  Float4 At(std::size_t k, int32_t lane) const { return Float4::Load(in[k] + lane); }
};

inline float* Cells(const TModulMem* m, int32_t k) { return static_cast<float* const*>(m->mpOut)[k]; }

// One input of the Adder and Multiplier: a copy of the bits by moves (no arithmetic, so NaN
// payloads, -0 and denormals pass unchanged under flush-to-zero as well).
struct Copy {
  const float* in;
  float* out;
  explicit Copy(const TModulMem* m) : in(m->mppIn[0]), out(Cells(m, PerInputCells::kOutput)) {}
  void Run(int32_t lane) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + lane),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + lane)));
  }
};

// acc = x(n-2) op x(n-1), then acc = acc op x(k) for k = n-3 down to 0.
template <int N, bool kProduct>
struct Fold {
  static_assert(N >= 2);
  Links<N> x;
  float* out;
  explicit Fold(const TModulMem* m) : x(m), out(Cells(m, PerInputCells::kOutput)) {}
  static Float4 Op(Float4 a, Float4 b) { return kProduct ? MulInOrder(a, b) : AddInOrder(a, b); }
  void Run(int32_t lane) const {
    Float4 acc = Op(x.At(N - 2, lane), x.At(N - 1, lane));
    Descending<N - 2>([&](auto k) { acc = Op(acc, x.At(decltype(k)::value, lane)); });
    acc.Store(out + lane);
  }
};

// s = p(c-1), then s = p(k) + s for k = c-2 down to 0, with p(k) = gain(k) x in(k).
template <int C>
struct Mix {
  Links<C> x;
  std::array<const float*, C> gain;
  float* out;
  explicit Mix(const TModulMem* m) : x(m), out(Cells(m, MixerCells::Output(C))) {
    for (int k = 0; k < C; ++k) gain[static_cast<std::size_t>(k)] = Cells(m, MixerCells::Gain(k));
  }
  Float4 P(std::size_t k, int32_t lane) const { return MulInOrder(Float4::Load(gain[k] + lane), x.At(k, lane)); }
  void Run(int32_t lane) const {
    Float4 s = P(C - 1, lane);
    Descending<C - 1>([&](auto k) { s = AddInOrder(P(decltype(k)::value, lane), s); });
    s.Store(out + lane);
  }
};

// One side: p(k) = in(k) x gain(k) (the input first), summed as the Mixer.
template <int C>
struct StereoMix {
  Links<C> x;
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
  Float4 Side(const std::array<const float*, C>& g, int32_t lane) const {
    Float4 s = MulInOrder(x.At(C - 1, lane), Float4::Load(g[C - 1] + lane));
    Descending<C - 1>([&](auto kc) {
      constexpr std::size_t k = decltype(kc)::value;
      s = AddInOrder(MulInOrder(x.At(k, lane), Float4::Load(g[k] + lane)), s);
    });
    return s;
  }
  void Run(int32_t lane) const {
    Side(left, lane).Store(outL + lane);
    Side(right, lane).Store(outR + lane);
  }
};

// The forms over a member: every vector (the first before the count is tested), exactly two
// vectors, and the direct form's plain loop.
template <class Member>
void Loop(TModulMem* m) {
  const Member b(m);
  const int32_t n = m->mNumVectors;
  int32_t i = 0;
  do {  // two vectors per pass: half the loop steps
    b.Run(i * kVectorLanes);
    if (++i >= n) break;
    b.Run(i * kVectorLanes);
  } while (++i < n);
}

template <class Member>
void Pair(TModulMem* m) {
  const Member b(m);
  b.Run(0);
  b.Run(kVectorLanes);
}

template <class Member>
void Direct(TModulMem* m) {
  const Member b(m);
  const int32_t n = m->mNumVectors;
  for (int32_t i = 0; i < n; ++i) b.Run(i * kVectorLanes);
}

template <class Member>
constexpr VectorForms kForms{&Loop<Member>, &Pair<Member>, &Direct<Member>};

template <int N>
void RegisterFolds() {
  SetVectorKernelByInputs(kAdder, N, kForms<Fold<N, false>>);
  SetVectorKernelByInputs(kMultiplier, N, kForms<Fold<N, true>>);
}

template <std::size_t... I>
void RegisterAll(std::index_sequence<I...>) {
  (RegisterFolds<static_cast<int>(I) + 2>(), ...);  // 2 .. 64 inputs
}

template <std::size_t... I>
void RegisterMixers(std::index_sequence<I...>) {
  (SetVectorKernelByInputs(kMixer, 2 * (static_cast<int>(I) + 1), kForms<Mix<static_cast<int>(I) + 1>>), ...);
}

template <std::size_t... I>
void RegisterStereoMixers(std::index_sequence<I...>) {
  (SetVectorKernelByInputs(kStereoMixer, 3 * (static_cast<int>(I) + 1),
                           kForms<StereoMix<static_cast<int>(I) + 1>>),
   ...);
}

}  // namespace

void RegisterMultiInputVectorKernels() {
  SetVectorKernelByInputs(kAdder, 1, kForms<Copy>);
  SetVectorKernelByInputs(kMultiplier, 1, kForms<Copy>);
  RegisterAll(std::make_index_sequence<PerInputCells::kMaxInputs - 1>());
  RegisterMixers(std::make_index_sequence<MixerCells::kMaxChannels>());
  RegisterStereoMixers(std::make_index_sequence<StereoMixerCells::kMaxChannels>());
}

}  // namespace kernels::vector
