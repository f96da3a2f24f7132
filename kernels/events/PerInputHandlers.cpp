// Per-input sum, product and forward handlers, per-voice and single-voice, one routine per input.
#include <array>
#include <cstddef>
#include <utility>

#include "kernels/bodies/VoiceCells.h"
#include "kernels/events/EventHandlers.h"
#include "engine/FanOut.h"

namespace events {

namespace {

using kernels::MonoCells;
using kernels::PolyCells;

enum class Combine { kSum, kProduct };

// Cell 0 := cell 1 (its pattern), then combined with cells 2 .. count - 1 in ascending order
// in double precision and rounded once.
template <Combine kOp, bool One>
inline void Recompute(int32_t count, const kernels::VoiceCells<One>& c) {
  c.PutBits(0, c.Bits(1));
  if (count <= 2) return;
  double acc = c[1];
  for (int32_t j = 2; j < count; ++j) {
    if constexpr (kOp == Combine::kSum) {
      acc += c[j];
    } else {
      acc *= c[j];
    }
  }
  c[0] = static_cast<float>(acc);
}

// Forward if changed passes a value only when it is ordered and differs from the output.
inline bool DiffersOrdered(float output, float x) { return output < x || output > x; }

// ---- per-voice set: cell k of voice v; results go to voice v of each destination

template <int K, Combine kOp>
void CombinePerVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!PolyCells::Writable(m, voice, 1 + K)) return;
  const PolyCells c(m, voice);
  c.PutBits(1 + K, bits);
  Recompute<kOp>(m->mNumOut, c);
  FanOutEvent(m, 0, voice, [c] { return c.Bits(0); });
}

template <int K, bool kIfChanged>
void ForwardPerVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!PolyCells::Writable(m, voice, 1 + K)) return;
  const PolyCells c(m, voice);
  if (kIfChanged && !DiffersOrdered(c[0], FloatOf(bits))) return;
  c.PutBits(1 + K, bits);
  c.PutBits(0, bits);
  FanOutEvent(m, 0, voice, [bits] { return bits; });
}

// ---- single-voice set: one row of cells; results go to every voice of each destination

template <int K, Combine kOp>
void CombineSingle(TModulMem* m, int32_t, uint32_t bits) {
  if (!MonoCells::Writable(m, 0, 1 + K)) return;
  const MonoCells c(m);
  c.PutBits(1 + K, bits);
  Recompute<kOp>(m->mNumOut, c);
  FanOutEventAllVoices(m, 0, [c] { return c.Bits(0); });
}

template <int K, bool kIfChanged>
void ForwardSingle(TModulMem* m, int32_t, uint32_t bits) {
  if (!MonoCells::Writable(m, 0, 1 + K)) return;
  const MonoCells c(m);
  if (kIfChanged && !DiffersOrdered(c[0], FloatOf(bits))) return;
  c.PutBits(1 + K, bits);
  c.PutBits(0, bits);
  FanOutEventAllVoices(m, 0, [bits] { return bits; });
}

// One table per family and handler set, member k serving input k.
struct AddPoly { template <int K> static void Run(TModulMem* m, int32_t v, uint32_t b) { CombinePerVoice<K, Combine::kSum>(m, v, b); } };
struct MultPoly { template <int K> static void Run(TModulMem* m, int32_t v, uint32_t b) { CombinePerVoice<K, Combine::kProduct>(m, v, b); } };
struct ChangedPoly { template <int K> static void Run(TModulMem* m, int32_t v, uint32_t b) { ForwardPerVoice<K, true>(m, v, b); } };
struct ForwardPoly { template <int K> static void Run(TModulMem* m, int32_t v, uint32_t b) { ForwardPerVoice<K, false>(m, v, b); } };
struct AddMono { template <int K> static void Run(TModulMem* m, int32_t v, uint32_t b) { CombineSingle<K, Combine::kSum>(m, v, b); } };
struct MultMono { template <int K> static void Run(TModulMem* m, int32_t v, uint32_t b) { CombineSingle<K, Combine::kProduct>(m, v, b); } };
struct ChangedMono { template <int K> static void Run(TModulMem* m, int32_t v, uint32_t b) { ForwardSingle<K, true>(m, v, b); } };
struct ForwardMono { template <int K> static void Run(TModulMem* m, int32_t v, uint32_t b) { ForwardSingle<K, false>(m, v, b); } };

using Members = std::array<EventRoutine, kPerInputMembers>;

template <class Family, std::size_t... I>
constexpr Members MakeMembers(std::index_sequence<I...>) {
  return Members{&Family::template Run<static_cast<int>(I)>...};
}
template <class Family>
constexpr Members kMembers = MakeMembers<Family>(std::make_index_sequence<kPerInputMembers>());

EventRoutine Pick(const Members& poly, const Members& mono, int32_t input, bool oneVoice) {
  if (input < 0 || input >= kPerInputMembers) return nullptr;
  return (oneVoice ? mono : poly)[static_cast<std::size_t>(input)];
}

}  // namespace

EventRoutine AddRoutine(int32_t input, bool oneVoice) {
  return Pick(kMembers<AddPoly>, kMembers<AddMono>, input, oneVoice);
}
EventRoutine MultRoutine(int32_t input, bool oneVoice) {
  return Pick(kMembers<MultPoly>, kMembers<MultMono>, input, oneVoice);
}
EventRoutine ForwardIfChangedRoutine(int32_t input, bool oneVoice) {
  return Pick(kMembers<ChangedPoly>, kMembers<ChangedMono>, input, oneVoice);
}
EventRoutine ForwardRoutine(int32_t input, bool oneVoice) {
  return Pick(kMembers<ForwardPoly>, kMembers<ForwardMono>, input, oneVoice);
}

}  // namespace events
