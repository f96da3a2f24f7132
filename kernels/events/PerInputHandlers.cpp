// Per-input sum, product and forward handlers, per-voice and single-voice, one routine per input.
#include <array>
#include <cstddef>
#include <utility>

#include "kernels/bodies/PerInputCells.h"
#include "kernels/bodies/VoiceCells.h"
#include "kernels/events/EventHandlers.h"
#include "engine/FanOut.h"

namespace events {

namespace {

using kernels::MonoCells;
using kernels::PolyCells;
using Cells = kernels::PerInputCells;

constexpr int32_t kOutPort = 0;  // the one event output

enum class Combine { kSum, kProduct };

// The output := the first input's value (its pattern), then combined with the further inputs'
// values in ascending order in double precision and rounded once. `count` is the cell count.
template <Combine kOp, bool One>
inline void Recompute(int32_t count, const kernels::VoiceCells<One>& c) {
  c.PutBits(Cells::kOutput, c.Bits(Cells::LastInput(0)));
  if (count <= Cells::LastInput(1)) return;
  double acc = c[Cells::LastInput(0)];
  for (int32_t j = Cells::LastInput(1); j < count; ++j) {
    if constexpr (kOp == Combine::kSum) {
      acc += c[j];
    } else {
      acc *= c[j];
    }
  }
  c[Cells::kOutput] = static_cast<float>(acc);
}

// Forward if changed passes a value only when it is ordered and differs from the output.
inline bool DiffersOrdered(float output, float x) { return output < x || output > x; }

// ---- per-voice set: cell k of voice v; results go to voice v of each destination

template <int K, Combine kOp>
void CombinePerVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!PolyCells::Writable(m, voice, Cells::LastInput(K))) return;
  const PolyCells c(m, voice);
  c.PutBits(Cells::LastInput(K), bits);
  Recompute<kOp>(m->mNumOut, c);
  FanOutEvent(m, kOutPort, voice, [c] { return c.Bits(Cells::kOutput); });
}

template <int K, bool kIfChanged>
void ForwardPerVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!PolyCells::Writable(m, voice, Cells::LastInput(K))) return;
  const PolyCells c(m, voice);
  if (kIfChanged && !DiffersOrdered(c[Cells::kOutput], FloatOf(bits))) return;
  c.PutBits(Cells::LastInput(K), bits);
  c.PutBits(Cells::kOutput, bits);
  FanOutEvent(m, kOutPort, voice, [bits] { return bits; });
}

// ---- single-voice set: one row of cells; results go to every voice of each destination

template <int K, Combine kOp>
void CombineSingle(TModulMem* m, int32_t, uint32_t bits) {
  if (!MonoCells::Writable(m, 0, Cells::LastInput(K))) return;
  const MonoCells c(m);
  c.PutBits(Cells::LastInput(K), bits);
  Recompute<kOp>(m->mNumOut, c);
  FanOutEventAllVoices(m, kOutPort, [c] { return c.Bits(Cells::kOutput); });
}

template <int K, bool kIfChanged>
void ForwardSingle(TModulMem* m, int32_t, uint32_t bits) {
  if (!MonoCells::Writable(m, 0, Cells::LastInput(K))) return;
  const MonoCells c(m);
  if (kIfChanged && !DiffersOrdered(c[Cells::kOutput], FloatOf(bits))) return;
  c.PutBits(Cells::LastInput(K), bits);
  c.PutBits(Cells::kOutput, bits);
  FanOutEventAllVoices(m, kOutPort, [bits] { return bits; });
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
