// The vector Adder, Multiplier, Mixer and Stereo Mixer: one member per input count, four voices
// per instruction (the members and their operand order: MultiInputMembers.h); and the fused
// passes of the two-input Adder and Multiplier with the voice combiner after them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/FusedPasses.h"
#include "engine/TModulMem.h"
#include "kernels/bodies/AudioEventCells.h"
#include "kernels/bodies/MixerCells.h"
#include "kernels/bodies/PerInputCells.h"
#include "kernels/vector/CombinerSums.h"
#include "kernels/vector/FloatLanes.h"
#include "kernels/vector/MultiInputMembers.h"
#include "kernels/vector/VectorKernelTable.h"

namespace kernels::vector {
namespace {

constexpr int32_t kAdder = 110;
constexpr int32_t kMultiplier = 111;
constexpr int32_t kMixer = 156;
constexpr int32_t kStereoMixer = 157;
constexpr int32_t kCombiner = 442;

// Four lanes. a + b and a x b keep their operands in this order: where both lanes are NaN the
// answer is a's payload, so the compiler must not commute them (it treats addps and mulps as
// commutative).
struct FourLanes {
  using V = Float4;
  static V Load(const float* p) { return Float4::Load(p); }
  static void Store(V x, float* p) { x.Store(p); }
  static V Add(V a, V b) {
    __asm__("addps %1, %0" : "+x"(a.v) : "x"(b.v));
    return a;
  }
  static V Mul(V a, V b) {
    __asm__("mulps %1, %0" : "+x"(a.v) : "x"(b.v));
    return a;
  }
};

template <int N, bool kProduct>
using Fold = members::Fold<N, kProduct, FourLanes>;
template <int C>
using Mix = members::Mix<C, FourLanes>;
template <int C>
using StereoMix = members::StereoMix<C, FourLanes>;

// One input of the Adder and Multiplier: a copy of the bits by moves (no arithmetic, so NaN
// payloads, -0 and denormals pass unchanged under flush-to-zero as well).
struct Copy {
  const float* in;
  float* out;
  explicit Copy(const TModulMem* m)
      : in(m->mppIn[0]), out(members::Cells(m, PerInputCells::kOutput)) {}
  void Run(int32_t lane) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + lane),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + lane)));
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

// The Adder or Multiplier of two inputs and the voice combiner after it in one pass over the
// voice vectors (Loop or exactly two, as both kernels' forms): each vector stored as the member
// stores it and added to the combiner's lane sums; the partly used last vector (kWhole false)
// stored only, its voices then added one by one from the cells. A pair parted since the code was
// generated runs the two passes one after the other.
template <class Member, bool kPair, bool kWhole>
void FusedCombine(TModulMem* a, TModulMem* b) {
  float* total = members::Cells(b, VoiceCombinerCells::kOutput);
  if (!StillFused(a, b)) {
    kPair ? Pair<Member>(a) : Loop<Member>(a);
    sums::Combine<kWhole>(b->mppIn[VoiceCombinerCells::kInput], kPair ? 2 : std::max(b->mNumVectors, 1),
                          b->mNumVoices, total);
    return;
  }
  const Member m(a);
  float* out = members::Cells(a, PerInputCells::kOutput);
  const int32_t n = kPair ? 2 : std::max(a->mNumVectors, 1);
  const int32_t summed = sums::SummedVectors<kWhole>(n);
  __m128 acc = _mm_setzero_ps();
  for (int32_t i = 0; i < summed; ++i) {
    const Float4 x = m.Value(i * kVectorLanes);
    FourLanes::Store(x, out + i * kVectorLanes);
    acc = sums::AddToSums(acc, x.v);
  }
  if constexpr (!kWhole) m.Run(summed * kVectorLanes);
  sums::StoreSums<kWhole>(acc, out, n, b->mNumVoices, total);
}

// Enters the fused passes of one member for the combiner's forms.
template <class Member>
void FuseWithCombiner(int32_t type) {
  const VectorForms* forms = GetVectorKernelByInputs(type, 2);
  const VectorForms* whole = GetVectorKernelByVoices(kCombiner, true);
  const VectorForms* partial = GetVectorKernelByVoices(kCombiner, false);
  if (forms == nullptr || whole == nullptr || partial == nullptr) return;
  SetFusedPass(forms->loop, whole->loop, &FusedCombine<Member, false, true>);
  SetFusedPass(forms->loop, partial->loop, &FusedCombine<Member, false, false>);
  SetFusedPass(forms->pair, whole->pair, &FusedCombine<Member, true, true>);
  SetFusedPass(forms->pair, partial->pair, &FusedCombine<Member, true, false>);
}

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

void RegisterFusedVectorPasses() {
  FuseWithCombiner<Fold<2, false>>(kAdder);
  FuseWithCombiner<Fold<2, true>>(kMultiplier);
}

}  // namespace kernels::vector
