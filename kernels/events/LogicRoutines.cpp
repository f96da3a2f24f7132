// Event handlers of the logic, comparison and voice-select modules.
#include "kernels/events/LogicRoutines.h"

#include <cmath>

#include "kernels/events/LogicRoutinesCommon.h"

namespace events {

namespace {

using routines::ModuleResending;
using routines::SendSlot;
using routines::StoreSend;
using kernels::CompareCells;
using kernels::LogicCells;
using kernels::VoiceSelectCells;

// Chosen at compile time, so each instance of Logic holds a single combination.
enum class Op { And, Or, Exor };

// Input `self` (LogicCells::kStateA or kStateB) of And/Or/Exor: store its state, write both
// outputs, send them.
template <Op op, int32_t self, bool One>
void Logic(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, LogicCells::kStateB)) return;
  const VoiceCells<One> s{m, voice};
  // Zero, negative values and NaN count as false; 0.5 counts as true.
  const bool a = ValueOf(bits) > 0.0f;
  s.PutInt(self, a ? 1 : 0);
  // The other input takes part with the state its own last event left. With A stored as 1, an
  // event of 0.5 at B makes And send 1 and then 0 on the inverted output.
  const bool b = s.Int(self == LogicCells::kStateA ? LogicCells::kStateB : LogicCells::kStateA) != 0;
  bool r = false;
  if constexpr (op == Op::And) r = a && b;
  if constexpr (op == Op::Or) r = a || b;
  if constexpr (op == Op::Exor) r = a != b;
  // Both cells are written before the first send, so a destination reached by that send already
  // finds the matching inverse in place.
  s[LogicCells::kOutput] = r ? 1.0f : 0.0f;
  s[LogicCells::kNot] = r ? 0.0f : 1.0f;
  SendSlot(s, LogicCells::kOutput, LogicCells::kOutput);
  SendSlot(s, LogicCells::kNot, LogicCells::kNot);
}

constexpr int32_t kA = LogicCells::kStateA;
constexpr int32_t kB = LogicCells::kStateB;

// These wrappers fix the operation and the input and leave the voice form as the one open
// parameter, which is the shape the registration macro takes.
template <bool One> void AndA(TModulMem* m, int32_t v, uint32_t x) { Logic<Op::And, kA, One>(m, v, x); }
template <bool One> void AndB(TModulMem* m, int32_t v, uint32_t x) { Logic<Op::And, kB, One>(m, v, x); }
template <bool One> void OrA(TModulMem* m, int32_t v, uint32_t x) { Logic<Op::Or, kA, One>(m, v, x); }
template <bool One> void OrB(TModulMem* m, int32_t v, uint32_t x) { Logic<Op::Or, kB, One>(m, v, x); }
template <bool One> void ExorA(TModulMem* m, int32_t v, uint32_t x) { Logic<Op::Exor, kA, One>(m, v, x); }
template <bool One> void ExorB(TModulMem* m, int32_t v, uint32_t x) { Logic<Op::Exor, kB, One>(m, v, x); }

// Each cell is written just before its own send.
template <bool One>
void Not(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, LogicCells::kNot)) return;
  const VoiceCells<One> s{m, voice};
  const bool in = ValueOf(bits) > 0.0f;
  // The first output is the negation and the second repeats the truth of the input: 0.5 sends 0
  // and then 1, while 0 or NaN sends 1 and then 0.
  StoreSend(s, LogicCells::kOutput, LogicCells::kOutput, in ? 0.0f : 1.0f);
  StoreSend(s, LogicCells::kNot, LogicCells::kNot, in ? 1.0f : 0.0f);
}

template <int32_t self, bool One>
void Compare(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, CompareCells::kLastB)) return;
  const VoiceCells<One> s{m, voice};
  s[self] = ValueOf(bits);
  // Decided once, before the sends, so the two outputs stay opposite even if the first send leads
  // back here and changes an operand. A NaN operand makes the test false and so counts as less or
  // equal.
  const bool greater = s[CompareCells::kLastA] > s[CompareCells::kLastB];
  StoreSend(s, CompareCells::kGreater, CompareCells::kGreater, greater ? 1.0f : 0.0f);
  StoreSend(s, CompareCells::kLessEqual, CompareCells::kLessEqual, greater ? 0.0f : 1.0f);
}

template <bool One> void CompareA(TModulMem* m, int32_t v, uint32_t x) {
  Compare<CompareCells::kLastA, One>(m, v, x);
}
template <bool One> void CompareB(TModulMem* m, int32_t v, uint32_t x) {
  Compare<CompareCells::kLastB, One>(m, v, x);
}

// An unordered pair counts as greater for input A and as less for input B.
template <int32_t self, bool One>
void CompareEqual(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, CompareCells::kEqualLastB)) return;
  const VoiceCells<One> s{m, voice};
  s[self] = ValueOf(bits);
  const float a = s[CompareCells::kEqualLastA];
  const float b = s[CompareCells::kEqualLastB];
  int cls;  // 1 greater, -1 less, 0 equal
  if (a > b) {
    cls = 1;
  } else if (a < b) {
    cls = -1;
  } else if (std::isnan(a) || std::isnan(b)) {
    // What decides is the input the event arrived at, not the one holding the NaN: with 1 stored
    // at B, a NaN arriving at A gives greater, and a fresh 1 arriving at B then gives less.
    cls = self == CompareCells::kEqualLastA ? 1 : -1;
  } else {
    cls = 0;
  }
  // All four outputs are sent on each event, changed or not. 3 against 3 sends 0, 0, 1, 0; 4
  // against 3 sends 1, 0, 0, 1.
  StoreSend(s, CompareCells::kGreater, CompareCells::kGreater, cls > 0 ? 1.0f : 0.0f);
  StoreSend(s, CompareCells::kLess, CompareCells::kLess, cls < 0 ? 1.0f : 0.0f);
  StoreSend(s, CompareCells::kEqual, CompareCells::kEqual, cls == 0 ? 1.0f : 0.0f);
  StoreSend(s, CompareCells::kNotEqual, CompareCells::kNotEqual, cls != 0 ? 1.0f : 0.0f);
}

template <bool One> void CompareEqualA(TModulMem* m, int32_t v, uint32_t x) {
  CompareEqual<CompareCells::kEqualLastA, One>(m, v, x);
}
template <bool One> void CompareEqualB(TModulMem* m, int32_t v, uint32_t x) {
  CompareEqual<CompareCells::kEqualLastB, One>(m, v, x);
}

// "At least as large" for the maximum, "at least as small" for the minimum.
template <bool Max>
inline bool AtLeast(float held, float x) {
  // Ties count as held, so a value equal to the current extreme causes no new send. A NaN on
  // either side compares false and holds nothing back.
  return Max ? held >= x : held <= x;
}

// The single output goes to every voice of each destination.
inline void SendOutput(TModulMem* m, float value) {
  // The bits are taken once, so all destinations receive the same value even if one of them
  // changes the output cell.
  const uint32_t b = Bits(value);
  FanOutEventAllVoices(m, 0, [b] { return b; });
}

// Stores a voice's new value and sends it unless a voice with an open gate already holds one at
// least as extreme. For the maximum, with open voices at 3 and 7, an arriving 5 is stored silently
// and a 9 goes out. The gate of the arriving voice is not asked when the value goes out.
template <bool Max, bool One>
void SelectIn(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = VoiceSelectCells;
  if (!VoiceCells<One>::Writable(m, voice, C::kValue)) return;
  const float x = ValueOf(bits);
  const int32_t n = One ? 1 : m->mNumVoices;
  // The scan comes before the store, so the voice takes part with its previous value: open at 5
  // and receiving 3, it stores 3 and the output stays as it was.
  for (int32_t i = 0; i < n; ++i) {
    const VoiceCells<One> o{m, i};
    if (o[C::kGate] != 0.0f && AtLeast<Max>(o[C::kValue], x)) {
      VoiceCells<One>{m, voice}[C::kValue] = x;
      return;
    }
  }
  VoiceCells<One>{m, voice}[C::kValue] = x;
  // The result is kept in voice 0, whichever voice brought it.
  VoiceCells<One>{m, 0}[C::kOutput] = x;
  SendOutput(m, x);
}

template <bool Max, bool One>
void SelectGate(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = VoiceSelectCells;
  if (!VoiceCells<One>::Writable(m, voice, C::kValue)) return;
  // Gate events are dropped, with no cell changed, while this holds; SelectIn has no such test and
  // goes on taking values.
  if (m->mpMod == nullptr || ModuleResending(m->mpMod)) return;
  const float x = ValueOf(bits);
  const int32_t n = One ? 1 : m->mNumVoices;
  const VoiceCells<One> s{m, voice};
  // Zero or NaN closes the gate; other values, negative ones included, open it, and the cell then
  // holds 1 rather than the received value.
  if (x == 0.0f || std::isnan(x)) {
    // Closed before the search, so this voice no longer competes.
    s[C::kGate] = 0.0f;
    int32_t first = 0;
    while (first < n && VoiceCells<One>{m, first}[C::kGate] == 0.0f) ++first;
    // With no gate left open the last output stands and nothing is sent.
    if (first == n) return;
    // Starting from the first open voice instead of a constant lets negative values win. For the
    // maximum with 4, 7 and 2 open, closing 7 sends 4, and closing 2 sends 7 again.
    float best = VoiceCells<One>{m, first}[C::kValue];
    for (int32_t i = first + 1; i < n; ++i) {
      const VoiceCells<One> o{m, i};
      if (o[C::kGate] != 0.0f && (Max ? o[C::kValue] > best : o[C::kValue] < best)) best = o[C::kValue];
    }
    VoiceCells<One>{m, 0}[C::kOutput] = best;
    SendOutput(m, best);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const VoiceCells<One> o{m, i};
    // A voice whose gate is already open meets its own value here, so opening it again sends
    // nothing unless that value is NaN.
    if (o[C::kGate] != 0.0f && AtLeast<Max>(o[C::kValue], s[C::kValue])) {
      s[C::kGate] = 1.0f;
      return;
    }
  }
  const float value = s[C::kValue];
  VoiceCells<One>{m, 0}[C::kOutput] = value;
  SendOutput(m, value);
  // Opened after the send, so an event that loops back during it still finds this gate closed.
  s[C::kGate] = 1.0f;
}

template <bool One> void SelectMaxIn(TModulMem* m, int32_t v, uint32_t x) { SelectIn<true, One>(m, v, x); }
template <bool One> void SelectMinIn(TModulMem* m, int32_t v, uint32_t x) { SelectIn<false, One>(m, v, x); }
template <bool One> void SelectMaxGate(TModulMem* m, int32_t v, uint32_t x) { SelectGate<true, One>(m, v, x); }
template <bool One> void SelectMinGate(TModulMem* m, int32_t v, uint32_t x) { SelectGate<false, One>(m, v, x); }

}  // namespace

// Enters each handler of this file under its routine id, then has the counting, exponential and
// shaping families register theirs, so one call covers them all.
void RegisterLogicRoutines() {
  EVENTS_REGISTER_BOTH(kRoutineAndA, AndA);
  EVENTS_REGISTER_BOTH(kRoutineAndB, AndB);
  EVENTS_REGISTER_BOTH(kRoutineOrA, OrA);
  EVENTS_REGISTER_BOTH(kRoutineOrB, OrB);
  EVENTS_REGISTER_BOTH(kRoutineExorA, ExorA);
  EVENTS_REGISTER_BOTH(kRoutineExorB, ExorB);
  EVENTS_REGISTER_BOTH(kRoutineNot, Not);
  EVENTS_REGISTER_BOTH(kRoutineCompareA, CompareA);
  EVENTS_REGISTER_BOTH(kRoutineCompareB, CompareB);
  EVENTS_REGISTER_BOTH(kRoutineCompareEqualA, CompareEqualA);
  EVENTS_REGISTER_BOTH(kRoutineCompareEqualB, CompareEqualB);
  EVENTS_REGISTER_BOTH(kRoutineSelectMaxIn, SelectMaxIn);
  EVENTS_REGISTER_BOTH(kRoutineSelectMaxGate, SelectMaxGate);
  EVENTS_REGISTER_BOTH(kRoutineSelectMinIn, SelectMinIn);
  EVENTS_REGISTER_BOTH(kRoutineSelectMinGate, SelectMinGate);
  RegisterCountingRoutines();
  RegisterExponentialRoutines();
  RegisterShapingRoutines();
}

}  // namespace events
