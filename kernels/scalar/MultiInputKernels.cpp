// Adder, Multiplier, Mixer and Stereo Mixer kernels for every count and voice form, and their choice.
#include "kernels/scalar/MultiInputKernels.h"

#include <array>
#include <cstddef>
#include <utility>

#include "engine/FusedPasses.h"
#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "engine/TModulMem.h"
#include "kernels/bodies/AudioEventBodies.h"
#include "kernels/bodies/MixerCells.h"
#include "kernels/bodies/PerInputCells.h"
#include "kernels/bodies/VoiceCells.h"
#include "kernels/scalar/SwitchingKernels.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "structure/definitions/KernelTables.h"

namespace scalar {

namespace {

// Computes sums, products and gain-weighted mixes of a module's inputs, with a separate kernel
// compiled for each input count and voice form. The templates are expanded into constant tables,
// and the selector turns a type and its port count into a table entry. RegisterScalarKernels hands
// that selector to the engine and also pairs the two-input, one-voice sum and product with the
// voice combiner as fused passes. Kernels keep no state of their own: they read through the
// memory's input links and cells and write to its output cells.
constexpr int32_t kTypeVoiceCombiner = 442;

// Input links, fetched once per call: multi-voice links point at one float per voice, single-voice
// links at one float; either way input k of voice v is in[k][v] (v = 0 for one voice).
template <int K>
struct Inputs {
  std::array<const float*, K> in;
  explicit Inputs(const TModulMem* m) {
    for (int k = 0; k < K; ++k) in[static_cast<std::size_t>(k)] = m->mppIn[k];
  }
  // Widens to double, so the kernels accumulate in double precision and round to float once, at
  // the store.
  double operator()(int k, int32_t v) const { return in[static_cast<std::size_t>(k)][v]; }
};

// Runs body(v) for every voice of a multi-voice memory, or once for voice 0 of a single one.
template <bool kOne, class Body>
inline void ForVoices(const TModulMem* m, Body&& body) {
  // Decided at compile time, so the one-voice form has no loop and does not read mNumVoices.
  if constexpr (kOne) {
    body(0);
  } else {
    const int32_t n = m->mNumVoices;
    for (int32_t v = 0; v < n; ++v) body(v);
  }
}
// The cells of voice 0: At(k) is where the voices of cell k start.
template <bool kOne>
using CellsOf = kernels::VoiceCells<kOne>;

// Sums K inputs per voice in double. With inputs 1e8, 1 and -1e8 the result is 1, whereas a float
// sum would lose the 1 and give 0.
template <int K, bool kOne>
void Adder(TModulMem* m) {
  const Inputs<K> in(m);
  float* out = CellsOf<kOne>(m).At(kernels::PerInputCells::kOutput);
  ForVoices<kOne>(m, [&](int32_t v) {
    // Starting from input 0 leaves K - 1 additions, a count fixed at compile time that lets the
    // loop be unrolled.
    double s = in(0, v);
#pragma GCC unroll 64
    for (int k = 1; k < K; ++k) s += in(k, v);
    out[v] = static_cast<float>(s);
  });
}

// Multiplies K inputs per voice. The double product also survives intermediate values beyond float
// range: 1e30 * 1e30 * 1e-30 ends at about 1e30 instead of infinity.
template <int K, bool kOne>
void Mult(TModulMem* m) {
  const Inputs<K> in(m);
  float* out = CellsOf<kOne>(m).At(kernels::PerInputCells::kOutput);
  ForVoices<kOne>(m, [&](int32_t v) {
    double p = in(0, v);
#pragma GCC unroll 64
    for (int k = 1; k < K; ++k) p *= in(k, v);
    out[v] = static_cast<float>(p);
  });
}

// Weights M input links with M gains and sums them. The gains are not links but cells of the
// module, read per voice, so each voice can have its own level.
template <int M, bool kOne>
void Mixer(TModulMem* m) {
  const Inputs<M> in(m);
  const CellsOf<kOne> c(m);
  std::array<const float*, M> gain;
  for (int k = 0; k < M; ++k) gain[static_cast<std::size_t>(k)] = c.At(kernels::MixerCells::Gain(k));
  // The output cell's position depends on M, so a kernel instantiated for another channel count
  // would write to the wrong cell.
  float* out = c.At(kernels::MixerCells::Output(M));
  ForVoices<kOne>(m, [&](int32_t v) {
    double s = static_cast<double>(gain[0][v]) * in(0, v);
#pragma GCC unroll 32
    for (int k = 1; k < M; ++k) s += static_cast<double>(gain[static_cast<std::size_t>(k)][v]) * in(k, v);
    out[v] = static_cast<float>(s);
  });
}

// Like Mixer, but with two gain cells per channel and two sums. Inputs 1 and 0.5 with left gains
// 0.5 and 1 give a left output of 0.5 + 0.5 = 1.
template <int M, bool kOne>
void StereoMixer(TModulMem* m) {
  const Inputs<M> in(m);
  const CellsOf<kOne> c(m);
  std::array<const float*, M> left;
  std::array<const float*, M> right;
  for (int k = 0; k < M; ++k) {
    left[static_cast<std::size_t>(k)] = c.At(kernels::StereoMixerCells::LeftGain(k));
    right[static_cast<std::size_t>(k)] = c.At(kernels::StereoMixerCells::RightGain(k));
  }
  float* outL = c.At(kernels::StereoMixerCells::kLeftOutput);
  float* outR = c.At(kernels::StereoMixerCells::kRightOutput);
  ForVoices<kOne>(m, [&](int32_t v) {
    double l = static_cast<double>(left[0][v]) * in(0, v);
    double r = static_cast<double>(right[0][v]) * in(0, v);
#pragma GCC unroll 21
    for (int k = 1; k < M; ++k) {
      // Fetched once and used for both sides.
      const double x = in(k, v);
      l += static_cast<double>(left[static_cast<std::size_t>(k)][v]) * x;
      r += static_cast<double>(right[static_cast<std::size_t>(k)][v]) * x;
    }
    outL[v] = static_cast<float>(l);
    outR[v] = static_cast<float>(r);
  });
}

// Member tables: entry i serves count First + i.
struct AdderF { template <int K, bool kOne> static void Run(TModulMem* m) { Adder<K, kOne>(m); } };
// A function template cannot be passed as a template argument, so these structs carry the kernels
// into the shared table and Pick code.
struct MultF { template <int K, bool kOne> static void Run(TModulMem* m) { Mult<K, kOne>(m); } };
struct MixerF { template <int K, bool kOne> static void Run(TModulMem* m) { Mixer<K, kOne>(m); } };
struct StereoF { template <int K, bool kOne> static void Run(TModulMem* m) { StereoMixer<K, kOne>(m); } };

// The one-voice Adder or Multiplier of two inputs and the voice combiner after it as one routine
// (a fused pass, engine/FusedPasses.h): the kernel, then the combiner's copy of its input, the
// value just stored.
template <class F>
[[gnu::flatten]] void FusedOneVoiceCombine(TModulMem* a, TModulMem* b) {
  // The same instantiation that the tables hold for two inputs and one voice, so fused and
  // separate runs store the same value. It must come first, because the combiner reads that value.
  F::template Run<2, true>(a);
  kernels::a2e::CombineOneVoice(b);
}

// Expands the index sequence into function pointers: with First = 2, entry 0 is the kernel for
// count 2 and entry 3 the one for count 5.
template <class F, int First, bool kOne, std::size_t... I>
constexpr std::array<Kernel, sizeof...(I)> MakeMembers(std::index_sequence<I...>) {
  return {&F::template Run<First + static_cast<int>(I), kOne>...};
}
template <class F, int First, int Last, bool kOne>
constexpr auto kMembers = MakeMembers<F, First, kOne>(std::make_index_sequence<Last - First + 1>());

// Returns null for a count outside First to Last. The check must precede the subtraction, since a
// smaller count would wrap to a huge index.
template <class F, int First, int Last>
Kernel Pick(int32_t count, bool oneVoice) {
  if (count < First || count > Last) return nullptr;
  const auto i = static_cast<std::size_t>(count - First);
  return oneVoice ? kMembers<F, First, Last, true>[i] : kMembers<F, First, Last, false>[i];
}

}  // namespace

Kernel AdderKernelFor(int32_t inputs, bool oneVoice) { return Pick<AdderF, 2, kMaxSumInputs>(inputs, oneVoice); }
Kernel MultKernelFor(int32_t inputs, bool oneVoice) { return Pick<MultF, 2, kMaxSumInputs>(inputs, oneVoice); }
Kernel MixerKernelFor(int32_t channels, bool oneVoice) {
  return Pick<MixerF, 1, kMaxMixerChannels>(channels, oneVoice);
}
Kernel StereoMixerKernelFor(int32_t channels, bool oneVoice) {
  return Pick<StereoF, 1, kMaxStereoChannels>(channels, oneVoice);
}

// Turns a port count into a kernel, or null if the type or count does not fit. Any variant other
// than kOneVoice selects the many-voice form.
Kernel SelectMultiInputKernel(int32_t typeId, int32_t inputPorts, int32_t variant) {
  const bool one = variant == KernelTables::kOneVoice;
  switch (typeId) {
    case kTypeAdder:
    case kTypeMultiplier:
      // The tables start at two inputs; the sum or product of a single input is the input itself,
      // so a copy is enough.
      if (inputPorts == 1) return one ? &ScalarKernels::CopyKernelSingle : &ScalarKernels::CopyKernel;
      return typeId == kTypeAdder ? AdderKernelFor(inputPorts, one) : MultKernelFor(inputPorts, one);
    case kTypeMixer:
      // Each channel takes two ports, one audio and one gain: 8 ports give 4 channels, while 7
      // give null.
      return inputPorts > 0 && inputPorts % 2 == 0 ? MixerKernelFor(inputPorts / 2, one) : nullptr;
    case kTypeStereoMixer:
      // Three ports per channel here, so 6 ports give 2 channels.
      return inputPorts > 0 && inputPorts % 3 == 0 ? StereoMixerKernelFor(inputPorts / 3, one) : nullptr;
    default:
      return nullptr;
  }
}

void RegisterScalarKernels() {
  // Must run before the combiner lookup below, which reads the tables this call fills.
  kernels::RegisterSingleTypeKernels();
  GetKernelSelectors().multiInputKernel = &SelectMultiInputKernel;
  const Kernel combiner = ScalarKernels::GetScalarKernel(kTypeVoiceCombiner, KernelTables::kOneVoice);
  // The pair is identified by its kernel pointers. AdderKernelFor(2, true) yields the same pointer
  // the selector returns for such a module, so the two can be matched.
  SetFusedPass(AdderKernelFor(2, true), combiner, &FusedOneVoiceCombine<AdderF>);
  SetFusedPass(MultKernelFor(2, true), combiner, &FusedOneVoiceCombine<MultF>);
  RegisterSwitchingKernels();
}

}  // namespace scalar
