// Per-input sum, product and forward handlers, per-voice and single-voice, one routine per input.
#include <array>
#include <cstddef>
#include <utility>

#include "kernels/events/CellAccess.h"
#include "kernels/events/EventHandlers.h"
#include "engine/FanOut.h"

namespace events {

namespace {

using cells::At;
using cells::LoadBits;
using cells::StoreBits;

enum class Combine { kSum, kProduct };

// Cell 0 := cell 1 (its pattern), then combined with cells 2 .. count - 1 in ascending order
// in double precision and rounded once. `cell(j)` gives cell j of the voice.
template <Combine kOp, class CellOf>
inline void Recompute(int32_t count, CellOf&& cell) {
  StoreBits(cell(0), LoadBits(cell(1)));
  if (count <= 2) return;
  double acc = *cell(1);
  for (int32_t j = 2; j < count; ++j) {
    if constexpr (kOp == Combine::kSum) {
      acc += *cell(j);
    } else {
      acc *= *cell(j);
    }
  }
  *cell(0) = static_cast<float>(acc);
}

// Forward if changed passes a value only when it is ordered and differs from the output.
inline bool DiffersOrdered(float output, float x) { return output < x || output > x; }

// ---- per-voice set: cell k of voice v is At(m, k, v); results go to voice v of each destination

template <int K, Combine kOp>
void CombinePerVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!cells::PerVoiceWritable(m, voice, 1 + K)) return;
  StoreBits(At(m, 1 + K, voice), bits);
  Recompute<kOp>(m->mNumOut, [m, voice](int32_t j) { return At(m, j, voice); });
  FanOutEvent(m, 0, voice, [m, voice] { return LoadBits(At(m, 0, voice)); });
}

template <int K, bool kIfChanged>
void ForwardPerVoice(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!cells::PerVoiceWritable(m, voice, 1 + K)) return;
  if (kIfChanged && !DiffersOrdered(*At(m, 0, voice), FloatOf(bits))) return;
  StoreBits(At(m, 1 + K, voice), bits);
  StoreBits(At(m, 0, voice), bits);
  FanOutEvent(m, 0, voice, [bits] { return bits; });
}

// ---- single-voice set: one row of cells; results go to every voice of each destination

template <int K, Combine kOp>
void CombineSingle(TModulMem* m, int32_t, uint32_t bits) {
  if (!cells::RowWritable(m, 1 + K)) return;
  StoreBits(At(m, 1 + K), bits);
  Recompute<kOp>(m->mNumOut, [m](int32_t j) { return At(m, j); });
  FanOutEventAllVoices(m, 0, [m] { return LoadBits(At(m, 0)); });
}

template <int K, bool kIfChanged>
void ForwardSingle(TModulMem* m, int32_t, uint32_t bits) {
  if (!cells::RowWritable(m, 1 + K)) return;
  if (kIfChanged && !DiffersOrdered(*At(m, 0), FloatOf(bits))) return;
  StoreBits(At(m, 1 + K), bits);
  StoreBits(At(m, 0), bits);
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
