// The wide forms of the vector kernels: two voice vectors per instruction on processors with
// AVX2 and FMA. Cell k of voice vectors i and i + 1 are eight consecutive floats of cell array
// k, so a body runs on both at once unchanged; a last, single vector runs in the low half.
//
// This unit alone is compiled for AVX2 and FMA (see FloatLanes8.h). Its drivers inline
// everything they call, so every function compiled here is one of its own wide instantiations.
#include "kernels/vector/VectorKernelTable.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/FusedPasses.h"
#include "engine/TModulMem.h"
#include "kernels/bodies/AudioEventCells.h"
#include "kernels/bodies/MixerCells.h"
#include "kernels/bodies/PerInputCells.h"
#include "kernels/vector/CombinerSums.h"
#include "kernels/vector/FloatLanes8.h"
#include "kernels/vector/MultiInputMembers.h"
#include "kernels/vector/VectorBodyLists.h"

namespace kernels::vector {
namespace {

// Eight lanes at a float address (kLow: the low four only; the high half reads zeros and is never
// stored). Add and Mul keep their operands in order, as the four-lane ones of the multi-input
// members do.
template <bool kLow>
struct EightLanes {
  using V = Float8;
  static V Load(const float* p) { return kLow ? Float8::LoadLow(p) : Float8::Load(p); }
  static void Store(V x, float* p) {
    if constexpr (kLow) {
      x.StoreLow(p);
    } else {
      x.Store(p);
    }
  }
  static V Add(V a, V b) {
    __asm__("vaddps %1, %0, %0" : "+x"(a.v) : "xm"(b.v));
    return a;
  }
  static V Mul(V a, V b) {
    __asm__("vmulps %1, %0, %0" : "+x"(a.v) : "xm"(b.v));
    return a;
  }
};

// Two voice vectors of a many-voice memory (kLow: one, in the low half).
template <bool kLow>
class WideCells {
 public:
  explicit WideCells(TModulMem* m) : mem_(m) {}
  void SetVector(int32_t i) { offset_ = i * kVectorLanes; }

  Float8 Get(int32_t k) const { return Lanes::Load(static_cast<float**>(mem_->mpOut)[k] + offset_); }
  void Put(int32_t k, Float8 x) const { Lanes::Store(x, static_cast<float**>(mem_->mpOut)[k] + offset_); }
  // The block processing runs vector kernels with flush-to-zero set: a store needs no flush.
  void PutState(int32_t k, Float8 x) const { Put(k, x); }
  Int8 Bits(int32_t k) const { return BitsOf(Get(k)); }
  void PutBits(int32_t k, Int8 b) const { Put(k, FloatOfBits(b)); }
  Int8 Int(int32_t k) const { return Bits(k); }

  Float8 In(int32_t k) const { return Lanes::Load(mem_->mppIn[k] + offset_); }
  Int8 InBits(int32_t k) const { return BitsOf(In(k)); }
  Float8 Rate() const { return Float8::LoadTwice(mem_->mpRateFactor4); }

 private:
  using Lanes = EightLanes<kLow>;

  TModulMem* mem_;
  int32_t offset_ = 0;
};

// StillFused (FusedPasses.h) for the many-voice memories every wide routine runs on, whose cell
// array 0 is always the first of the memory's cell arrays.
inline bool WideStillFused(const TModulMem* first, const TModulMem* second) {
  return second->mppIn[0] == static_cast<float* const*>(first->mpOut)[0] && first->mNumVectors == second->mNumVectors;
}

// Every voice vector: pairs, then a last single one.
template <class Body>
[[gnu::flatten]] void WideLoopKernel(TModulMem* m) {
  const int32_t n = m->mNumVectors;
  WideCells<false> io(m);
  int32_t i = 0;
#pragma GCC unroll 4
  for (; i + 2 <= n; i += 2) {
    io.SetVector(i);
    Body::template Tick<Float8>(io);
  }
  if (i < n) {
    WideCells<true> last(m);
    last.SetVector(i);
    Body::template Tick<Float8>(last);
  }
}

// Exactly two voice vectors (5 to 8 voices): one pass.
template <class Body>
[[gnu::flatten]] void WidePairKernel(TModulMem* m) {
  WideCells<false> io(m);
  Body::template Tick<Float8>(io);
}

// Calls `enter.template operator()<Entry>()` for every entry of a list that runs wide.
template <class... Entries, class Enter>
void ForEachWideEntry(BodyList<Entries...>, Enter enter) {
  (
      [&] {
        if constexpr (Entries::kWide) enter.template operator()<Entries>();
      }(),
      ...);
}

template <class List>
void WidenBodies(List list) {
  ForEachWideEntry(list, []<class Entry>() {
    SetVectorLoopKernels(Entry::kType, &WideLoopKernel<typename Entry::Body>, &WidePairKernel<typename Entry::Body>);
  });
}

template <template <class> class Member>
[[gnu::flatten]] void WideMemberLoop(TModulMem* m) {
  const int32_t n = m->mNumVectors;
  const Member<EightLanes<false>> b(m);
  int32_t i = 0;
#pragma GCC unroll 4
  for (; i + 2 <= n; i += 2) b.Run(i * kVectorLanes);
  if (i < n) {
    const Member<EightLanes<true>> last(m);
    last.Run(i * kVectorLanes);
  }
}

template <template <class> class Member>
[[gnu::flatten]] void WideMemberPair(TModulMem* m) {
  const Member<EightLanes<false>> b(m);
  b.Run(0);
}

template <int N>
struct AdderOf {
  template <class L>
  using T = members::Fold<N, false, L>;
};
template <int N>
struct MultiplierOf {
  template <class L>
  using T = members::Fold<N, true, L>;
};
template <int C>
struct MixerOf {
  template <class L>
  using T = members::Mix<C, L>;
};
template <int C>
struct StereoMixerOf {
  template <class L>
  using T = members::StereoMix<C, L>;
};

template <class Of>
void WidenByInputs(int32_t type, int32_t inputs) {
  SetVectorLoopKernelsByInputs(type, inputs, &WideMemberLoop<Of::template T>, &WideMemberPair<Of::template T>);
}

template <std::size_t... I>
void WidenFolds(std::index_sequence<I...>) {  // 2 .. 64 inputs
  (WidenByInputs<AdderOf<static_cast<int>(I) + 2>>(110, static_cast<int>(I) + 2), ...);
  (WidenByInputs<MultiplierOf<static_cast<int>(I) + 2>>(111, static_cast<int>(I) + 2), ...);
}

// The wide Adder or Multiplier of two inputs and the voice combiner after it in one pass: the
// four-lane fused pass (MultiInputVectorKernels.cpp) over pairs of voice vectors, each half of a
// pair added to the lane sums in voice order. A pair parted since the code was generated runs
// the two passes one after the other.
template <template <class> class Member, bool kPair, bool kWhole>
[[gnu::flatten]] void WideFusedCombine(TModulMem* a, TModulMem* b) {
  float* total = members::Cells(b, VoiceCombinerCells::kOutput);
  if (!WideStillFused(a, b)) {
    kPair ? WideMemberPair<Member>(a) : WideMemberLoop<Member>(a);
    sums::Combine<kWhole>(b->mppIn[VoiceCombinerCells::kInput], kPair ? 2 : std::max(b->mNumVectors, 1),
                          b->mNumVoices, total);
    return;
  }
  using Two = EightLanes<false>;
  using One = EightLanes<true>;
  const Member<Two> m(a);
  float* out = members::Cells(a, PerInputCells::kOutput);
  const int32_t n = kPair ? 2 : a->mNumVectors;
  const int32_t summed = sums::SummedVectors<kWhole>(n);
  __m128 acc = _mm_setzero_ps();
  int32_t i = 0;
#pragma GCC unroll 4
  for (; i + 2 <= n; i += 2) {
    const Float8 x = m.Value(i * kVectorLanes);
    Two::Store(x, out + i * kVectorLanes);
    acc = sums::AddToSums(acc, _mm256_castps256_ps128(x.v));
    if (kWhole || i + 1 < summed) acc = sums::AddStoredToSums(acc, out + i * kVectorLanes + kVectorLanes);
  }
  if (!kPair && i < n) {
    const Member<One> last(a);
    const Float8 x = last.Value(i * kVectorLanes);
    One::Store(x, out + i * kVectorLanes);
    if constexpr (kWhole) acc = sums::AddToSums(acc, _mm256_castps256_ps128(x.v));
  }
  sums::StoreSums<kWhole>(acc, out, n, b->mNumVoices, total);
}

template <template <class> class Member>
void FuseWideWithCombiner() {
  const VectorForms* whole = GetVectorKernelByVoices(442, true);
  const VectorForms* partial = GetVectorKernelByVoices(442, false);
  if (whole == nullptr || partial == nullptr) return;
  SetFusedPass(&WideMemberLoop<Member>, whole->loop, &WideFusedCombine<Member, false, true>);
  SetFusedPass(&WideMemberLoop<Member>, partial->loop, &WideFusedCombine<Member, false, false>);
  SetFusedPass(&WideMemberPair<Member>, whole->pair, &WideFusedCombine<Member, true, true>);
  SetFusedPass(&WideMemberPair<Member>, partial->pair, &WideFusedCombine<Member, true, false>);
}

// The cells of a body whose first input is handed over in a register (the vector the entry
// before it has just stored there), the others read as WideCells reads them.
template <bool kLow>
class ForwardedCells : public WideCells<kLow> {
 public:
  using WideCells<kLow>::WideCells;
  void Forward(Float8 x) { forwarded_ = x; }
  Float8 In(int32_t k) const { return k == 0 ? forwarded_ : WideCells<kLow>::In(k); }

 private:
  Float8 forwarded_{};
};

// The wide two-input Adder and the wide filter after it that reads its output in one pass: each
// pair of voice vectors is added, stored and handed to the filter's arithmetic at once, so every
// cell gets the bits of the two kernels run one after the other (vector i of either entry reads
// and writes only vector i's lanes). A pair parted since the code was generated runs the two
// kernels one after the other.
template <template <class> class Member, class Body, bool kPair>
[[gnu::flatten]] void WideFusedIntoBody(TModulMem* a, TModulMem* b) {
  if (!WideStillFused(a, b)) {
    kPair ? WideMemberPair<Member>(a) : WideMemberLoop<Member>(a);
    kPair ? WidePairKernel<Body>(b) : WideLoopKernel<Body>(b);
    return;
  }
  using Two = EightLanes<false>;
  const Member<Two> m(a);
  float* out = members::Cells(a, PerInputCells::kOutput);
  const int32_t n = kPair ? 2 : a->mNumVectors;
  ForwardedCells<false> io(b);
  int32_t i = 0;
#pragma GCC unroll 4
  for (; i + 2 <= n; i += 2) {
    const Float8 x = m.Value(i * kVectorLanes);
    Two::Store(x, out + i * kVectorLanes);
    io.SetVector(i);
    io.Forward(x);
    Body::template Tick<Float8>(io);
  }
  if (!kPair && i < n) {
    using One = EightLanes<true>;
    const Member<One> last(a);
    const Float8 x = last.Value(i * kVectorLanes);
    One::Store(x, out + i * kVectorLanes);
    ForwardedCells<true> lastIo(b);
    lastIo.SetVector(i);
    lastIo.Forward(x);
    Body::template Tick<Float8>(lastIo);
  }
}

// Enters the fused pass of the two-input Adder before each wide filter (a mix into a filter).
template <class List>
void FuseAdderWithFilters(List list) {
  ForEachWideEntry(list, []<class Entry>() {
    using Body = typename Entry::Body;
    SetFusedPass(&WideMemberLoop<AdderOf<2>::T>, &WideLoopKernel<Body>, &WideFusedIntoBody<AdderOf<2>::T, Body, false>);
    SetFusedPass(&WideMemberPair<AdderOf<2>::T>, &WidePairKernel<Body>, &WideFusedIntoBody<AdderOf<2>::T, Body, true>);
  });
}

// The two fused passes one after the other, for pairs parted since the code was generated: out
// of line, so that the chained pass saves and loads nothing for them.
template <template <class> class Member, class Body, bool kPair, bool kWhole>
[[gnu::noinline]] void WideChainedApart(TModulMem* a, TModulMem* b, TModulMem* c, TModulMem* d) {
  WideFusedIntoBody<AdderOf<2>::T, Body, kPair>(a, b);
  WideFusedCombine<Member, kPair, kWhole>(c, d);
}

// The mix-into-filter pass (WideFusedIntoBody) and the Adder- or Multiplier-into-combiner pass
// after it (WideFusedCombine), four entries, in one pass over the voice vectors: for each
// pair of vectors the mix is stored and handed to the filter, then the second member's value
// (which may read the filter's cells just stored) is stored and added to the combiner's lane
// sums; the sums are stored after the pass. Each entry's vector i reads and writes only vector
// i's lanes and the total is stored last, so every cell gets the bits of the two passes run one
// after the other. Pairs parted, or memories come apart, since the code was generated run the
// two passes one after the other.
template <template <class> class Member, class Body, bool kPair, bool kWhole>
[[gnu::flatten]] void WideChainedCombine(TModulMem* a, TModulMem* b, TModulMem* c, TModulMem* d) {
  if (!WideStillFused(a, b) || !WideStillFused(c, d) || a->mNumVectors != c->mNumVectors)
    return WideChainedApart<Member, Body, kPair, kWhole>(a, b, c, d);
  using Two = EightLanes<false>;
  using One = EightLanes<true>;
  const AdderOf<2>::T<Two> mix(a);
  const Member<Two> m(c);
  float* const mixOut = members::Cells(a, PerInputCells::kOutput);
  float* const out = members::Cells(c, PerInputCells::kOutput);
  float* const total = members::Cells(d, VoiceCombinerCells::kOutput);
  const int32_t n = kPair ? 2 : a->mNumVectors;
  const int32_t summed = sums::SummedVectors<kWhole>(n);
  ForwardedCells<false> io(b);
  __m128 acc = _mm_setzero_ps();
  // Counted in pairs, sixteen a turn: up to 128 voices run straight through, with no turn count
  // to work out and no jump back.
  const int32_t pairs = n >> 1;
#pragma GCC unroll 16
  for (int32_t p = 0; p < pairs; ++p) {
    const int32_t i = 2 * p;
    const int32_t lane = i * kVectorLanes;
    const Float8 x = mix.Value(lane);
    Two::Store(x, mixOut + lane);
    io.SetVector(i);
    io.Forward(x);
    Body::template Tick<Float8>(io);
    const Float8 y = m.Value(lane);
    Two::Store(y, out + lane);
    acc = sums::AddToSums(acc, _mm256_castps256_ps128(y.v));
    if (kWhole || i + 1 < summed) acc = sums::AddStoredToSums(acc, out + lane + kVectorLanes);
  }
  if (!kPair && (n & 1) != 0) {
    const int32_t i = n - 1;
    const int32_t lane = i * kVectorLanes;
    const AdderOf<2>::T<One> lastMix(a);
    const Float8 x = lastMix.Value(lane);
    One::Store(x, mixOut + lane);
    ForwardedCells<true> lastIo(b);
    lastIo.SetVector(i);
    lastIo.Forward(x);
    Body::template Tick<Float8>(lastIo);
    const Member<One> last(c);
    const Float8 y = last.Value(lane);
    One::Store(y, out + lane);
    if constexpr (kWhole) acc = sums::AddToSums(acc, _mm256_castps256_ps128(y.v));
  }
  sums::StoreSums<kWhole>(acc, out, n, d->mNumVoices, total);
}

template <template <class> class Member, class Body, bool kPair, bool kWhole>
void ChainIntoCombiner() {
  SetChainedPass(&WideFusedIntoBody<AdderOf<2>::T, Body, kPair>, &WideFusedCombine<Member, kPair, kWhole>,
                 &WideChainedCombine<Member, Body, kPair, kWhole>);
}

// Both forms (loop, two vectors) of both passes, for whole and partly used last vectors.
template <template <class> class Member, class Body>
void ChainEveryForm() {
  ChainIntoCombiner<Member, Body, false, true>();
  ChainIntoCombiner<Member, Body, false, false>();
  ChainIntoCombiner<Member, Body, true, true>();
  ChainIntoCombiner<Member, Body, true, false>();
}

// Enters the chained passes of the mix into each wide filter followed by the two-input Adder or
// Multiplier into the voice combiner.
template <class List>
void ChainFiltersWithCombiner(List list) {
  ForEachWideEntry(list, []<class Entry>() {
    ChainEveryForm<AdderOf<2>::T, typename Entry::Body>();
    ChainEveryForm<MultiplierOf<2>::T, typename Entry::Body>();
  });
}

// Two neighbouring entries of one wide oscillator kind (two oscillators of a voice) in one pass
// over the voice vectors. A body reads and writes only its own vector's lanes, so running the
// second on each vector right after the first gives every cell the bits of the two kernels run
// one after the other, whichever reads the other's cells. Memories whose vectors have come apart
// since the code was generated run the two kernels one after the other.
template <class Body, bool kPair>
[[gnu::flatten]] void WideTwinBodies(TModulMem* a, TModulMem* b) {
  if (a->mNumVectors != b->mNumVectors) {
    kPair ? WidePairKernel<Body>(a) : WideLoopKernel<Body>(a);
    kPair ? WidePairKernel<Body>(b) : WideLoopKernel<Body>(b);
    return;
  }
  const int32_t n = kPair ? 2 : a->mNumVectors;
  WideCells<false> first(a), second(b);
  // Counted in pairs, sixteen a turn, as in the chained pass.
  const int32_t pairs = n >> 1;
#pragma GCC unroll 16
  for (int32_t p = 0; p < pairs; ++p) {
    first.SetVector(2 * p);
    Body::template Tick<Float8>(first);
    second.SetVector(2 * p);
    Body::template Tick<Float8>(second);
  }
  if (!kPair && (n & 1) != 0) {
    const int32_t i = n - 1;
    WideCells<true> lastFirst(a), lastSecond(b);
    lastFirst.SetVector(i);
    Body::template Tick<Float8>(lastFirst);
    lastSecond.SetVector(i);
    Body::template Tick<Float8>(lastSecond);
  }
}

template <class List>
void FuseTwinOscillators(List list) {
  ForEachWideEntry(list, []<class Entry>() {
    using Body = typename Entry::Body;
    SetFusedPass(&WideLoopKernel<Body>, &WideLoopKernel<Body>, &WideTwinBodies<Body, false>, false);
    SetFusedPass(&WidePairKernel<Body>, &WidePairKernel<Body>, &WideTwinBodies<Body, true>, false);
  });
}

template <std::size_t... I>
void WidenMixers(std::index_sequence<I...>) {
  (WidenByInputs<MixerOf<static_cast<int>(I) + 1>>(156, 2 * (static_cast<int>(I) + 1)), ...);
}

template <std::size_t... I>
void WidenStereoMixers(std::index_sequence<I...>) {
  (WidenByInputs<StereoMixerOf<static_cast<int>(I) + 1>>(157, 3 * (static_cast<int>(I) + 1)), ...);
}

}  // namespace

void RegisterWideVectorKernels() {
  WidenBodies(MathVectorBodies{});
  WidenBodies(OscillatorVectorBodies{});
  WidenBodies(EnvelopeVectorBodies{});
  WidenBodies(FilterVectorBodies{});
  WidenBodies(ShaperVectorBodies{});
  WidenFolds(std::make_index_sequence<PerInputCells::kMaxInputs - 1>());
  FuseWideWithCombiner<AdderOf<2>::T>();
  FuseWideWithCombiner<MultiplierOf<2>::T>();
  FuseAdderWithFilters(FilterVectorBodies{});
  ChainFiltersWithCombiner(FilterVectorBodies{});
  FuseTwinOscillators(OscillatorVectorBodies{});
  WidenMixers(std::make_index_sequence<MixerCells::kMaxChannels>());
  WidenStereoMixers(std::make_index_sequence<StereoMixerCells::kMaxChannels>());
}

}  // namespace kernels::vector
