// Event handlers that count, accumulate, divide, hold and repeat events.
#include "kernels/events/CountingRoutines.h"

#include <cmath>

#include "kernels/events/LogicRoutinesCommon.h"

namespace events {

namespace {

using routines::InputOf;
using routines::ModuleResending;
using routines::SendSlot;
using routines::StoreSend;

using kernels::ClockOscCells;
using kernels::CountingCells;
using kernels::DividerCells;
using kernels::HoldCells;
using kernels::SmootherCells;

// The output port every handler here sends on.
constexpr int32_t kOutPort = 0;

// Passes on whatever arrives, 0 and negative values included. Three routine ids share this
// handler, so a change here affects all of them.
template <bool One>
void StoreAndSendIn(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, CountingCells::kOutput)) return;
  StoreSend(VoiceCells<One>{m, voice}, CountingCells::kOutput, kOutPort, ValueOf(bits));
}

// There is no test for positive values as in Count: a negative event lowers the sum, and a 0 sends
// the unchanged sum again.
template <bool One>
void Accumulate(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, CountingCells::kOutput)) return;
  const VoiceCells<One> s{m, voice};
  s[CountingCells::kOutput] = s[CountingCells::kOutput] + ValueOf(bits);
  SendSlot(s, kOutPort, CountingCells::kOutput);
}

// The size of the event does not matter: 0.3 and 2.0 both move the count by one step. The test is
// written as !(x > 0) and not x <= 0 so that NaN is turned away too.
template <int step, bool One>
void Count(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, CountingCells::kOutput) || !(ValueOf(bits) > 0.0f)) return;
  const VoiceCells<One> s{m, voice};
  s[CountingCells::kOutput] = s[CountingCells::kOutput] + static_cast<float>(step);
  SendSlot(s, kOutPort, CountingCells::kOutput);
}
template <bool One> void CounterUp(TModulMem* m, int32_t v, uint32_t x) { Count<1, One>(m, v, x); }
template <bool One> void CounterDown(TModulMem* m, int32_t v, uint32_t x) { Count<-1, One>(m, v, x); }

// Lets every Nth positive event through and drops the output to 0 in between. With N = 3 and width
// 0.5, counts 1 and 2 pass nothing and count 3 exceeds 2, so the event is sent and the count
// restarts. At the next event, count 1 exceeds 0.5 * 3 - 1 = 0.5 and a 0 is sent.
template <bool One>
void DividerIn(TModulMem* m, int32_t voice, uint32_t bits) {
  using D = DividerCells;
  const float x = ValueOf(bits);
  if (!VoiceCells<One>::Writable(m, voice, D::kCount) || !(x > 0.0f)) return;
  const VoiceCells<One> s{m, voice};
  s[D::kCount] = s[D::kCount] + 1.0f;
  const float n = InputOf(s, D::kDivisorInput);
  // A fractional N acts like its whole part: for 2.5 the limit is 1.5, which count 2 already
  // passes.
  if (s[D::kCount] > n - 1.0f) {
    StoreSend(s, D::kOutput, kOutPort, x);
    s[D::kCount] = 0.0f;
    return;
  }
  // The output is already low, so no second 0 is sent.
  if (s[D::kOutput] == 0.0f) return;
  if (s[D::kCount] > InputOf(s, D::kWidthInput) * n - 1.0f) StoreSend(s, D::kOutput, kOutPort, 0.0f);
}

// Does nothing while the module is resending its values, so that a resent reset value can't
// disturb the count. The 0 is sent only if the output was high. Adding 1 to 1e30 leaves the float
// unchanged, and DividerIn sets the count back to 0 once the next event has passed.
template <bool One>
void DividerReset(TModulMem* m, int32_t voice, uint32_t bits) {
  using D = DividerCells;
  if (!VoiceCells<One>::Writable(m, voice, D::kCount) || m->mpMod == nullptr || ModuleResending(m->mpMod)) return;
  if (!(ValueOf(bits) > 0.0f)) return;
  const VoiceCells<One> s{m, voice};
  if (s[D::kOutput] != 0.0f) StoreSend(s, D::kOutput, kOutPort, 0.0f);
  s[D::kCount] = 1.0e30f;  // the next positive event always passes
}

// The timer is cleared before the value goes out. A positive event during a hold clears it again
// and replaces the held value; other events leave both alone.
template <bool One>
void HoldTrigger(TModulMem* m, int32_t voice, uint32_t bits) {
  const float x = ValueOf(bits);
  if (!VoiceCells<One>::Writable(m, voice, HoldCells::kTimer) || !(x > 0.0f)) return;
  const VoiceCells<One> s{m, voice};
  s[HoldCells::kTimer] = 0.0f;
  StoreSend(s, HoldCells::kOutput, kOutPort, x);
}

// The event is only a trigger. Its value is ignored, so a 0 also sends the input's current value.
template <bool One>
void ValueIn(TModulMem* m, int32_t voice, uint32_t) {
  if (!VoiceCells<One>::Writable(m, voice, CountingCells::kOutput)) return;
  const VoiceCells<One> s{m, voice};
  StoreSend(s, CountingCells::kOutput, kOutPort, InputOf(s, CountingCells::kValueInput));
}

// The event value, then ⌊N⌋ further values each Inc apart (at most kMaxIterations).
template <bool One>
void Iteration(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = CountingCells;
  if (!VoiceCells<One>::Writable(m, voice, C::kOutput)) return;
  const VoiceCells<One> s{m, voice};
  // The running sum stays in the wider type and only the sent copy is narrowed, so repeated steps
  // don't pile up float rounding.
  long double x = ValueOf(bits);
  StoreSend(s, C::kOutput, kOutPort, static_cast<float>(x));
  const long double inc = InputOf(s, C::kIterationStep);
  long double n = InputOf(s, C::kIterationCount);
  // With N = 3.7 the loop runs at 3.7, 2.7 and 1.7 and stops at 0.7, giving three further values.
  // An infinite N does not shrink when 1 is subtracted, so there the bound on i ends the loop.
  for (int32_t i = 0; n >= 1.0L && i < kMaxIterations; ++i) {
    x += inc;
    StoreSend(s, C::kOutput, kOutPort, static_cast<float>(x));
    n -= 1.0L;
  }
}

// A negative frequency counts as its absolute value, and the increment is held at 1 or below. At
// 441 with a rate factor of 2 / 44100 it is 0.02. Nothing is sent.
template <bool One>
void ClockFreq(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, ClockOscCells::kIncrement)) return;
  const float inc = std::fabs(ValueOf(bits) * m->mRateFactor);
  VoiceCells<One>{m, voice}[ClockOscCells::kIncrement] = inc > 1.0f ? 1.0f : inc;
}

template <bool One>
void ClockSync(TModulMem* m, int32_t voice, uint32_t bits) {
  using C = ClockOscCells;
  if (!VoiceCells<One>::Writable(m, voice, C::kIncrement) || !(ValueOf(bits) > 0.0f)) return;
  const VoiceCells<One> s{m, voice};
  StoreSend(s, C::kOutput, kOutPort, InputOf(s, C::kAmplitudeInput));
  s[C::kPhase] = -1.0f;  // restart at the beginning of the cycle
}

// "S": the step per tick that brings the current value to the new target in To milliseconds
// (the rate factor is sample ticks per millisecond). A time of 0 reaches it at the next tick.
template <bool One>
void SmootherIn(TModulMem* m, int32_t voice, uint32_t bits) {
  using S = SmootherCells;
  if (!VoiceCells<One>::Writable(m, voice, S::kTarget)) return;
  const VoiceCells<One> s{m, voice};
  const double x = ValueOf(bits);
  // Stored before the module check, so a memory without a module still gets its target but keeps
  // its old step.
  s[S::kTarget] = ValueOf(bits);
  if (m->mpMod == nullptr) return;
  // For example, 10 ms at 44.1 ticks per millisecond is 441 ticks, so a distance of 0.8 gives a
  // step of about 0.0018. The sign of the step carries the direction.
  const double ticks = static_cast<double>(routines::ModuleCtrlRange(m->mpMod).to) * m->mRateFactor;
  const double distance = x - s.Get(S::kValue);
  s.Put(S::kStep, ticks == 0.0 ? distance : distance / ticks);
}

}  // namespace

void RegisterCountingRoutines() {
  EVENTS_REGISTER_BOTH(kRoutineStoreAndSend, StoreAndSendIn);
  EVENTS_REGISTER_BOTH(kRoutineCounterSet, StoreAndSendIn);
  EVENTS_REGISTER_BOTH(kRoutineBraceIn, StoreAndSendIn);
  EVENTS_REGISTER_BOTH(kRoutineAccumulate, Accumulate);
  EVENTS_REGISTER_BOTH(kRoutineCounterUp, CounterUp);
  EVENTS_REGISTER_BOTH(kRoutineCounterDown, CounterDown);
  EVENTS_REGISTER_BOTH(kRoutineDividerIn, DividerIn);
  EVENTS_REGISTER_BOTH(kRoutineDividerReset, DividerReset);
  EVENTS_REGISTER_BOTH(kRoutineHoldTrigger, HoldTrigger);
  EVENTS_REGISTER_BOTH(kRoutineValueIn, ValueIn);
  EVENTS_REGISTER_BOTH(kRoutineIteration, Iteration);
  EVENTS_REGISTER_BOTH(kRoutineClockFreq, ClockFreq);
  EVENTS_REGISTER_BOTH(kRoutineClockSync, ClockSync);
  EVENTS_REGISTER_BOTH(kRoutineSmootherIn, SmootherIn);
}

}  // namespace events
