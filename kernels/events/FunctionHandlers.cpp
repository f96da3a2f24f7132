// Event handlers of the arithmetic and function modules: compute for one voice, store, send.
#include "kernels/events/FunctionHandlers.h"

#include <cmath>

#include "engine/FanOut.h"
#include "kernels/events/ParamConversion.h"
#include "engine/SharedTables.h"

namespace events {

namespace {

// Stores `value` in slot k of the voice and sends exactly that value on `port` (held for the
// whole send: a destination that feeds back into the slot does not change what others get).
// The single-voice form sends to every voice of each destination.
template <bool One>
inline void StoreAndSend(const VoiceCells<One>& s, int32_t k, int32_t port, float value) {
  // The slot is written before the send, so whatever the send triggers already reads the new
  // value. An event that comes back may overwrite the slot, which is why the send works from the
  // local bits.
  s[k] = value;
  const uint32_t bits = Bits(value);
  if constexpr (One) {
    FanOutEventAllVoices(s.Mem(), port, [bits] { return bits; });
  } else {
    FanOutEvent(s.Mem(), port, s.Voice(), [bits] { return bits; });
  }
}

// Narrows once to float and forwards, so the slot and the receivers get the same rounded number
// from a double computation.
template <bool One>
inline void StoreAndSend(const VoiceCells<One>& s, int32_t k, int32_t port, double value) {
  StoreAndSend(s, k, port, static_cast<float>(value));
}

using kernels::MathCells;
using kernels::ModuloCells;
using kernels::OrderCells;
using kernels::RectifySignCells;
using kernels::SineCosineCells;
using kernels::TwoOperandCells;

// Factor from radians to turns, the unit in which one sine period is 1: a quarter circle becomes
// about 0.25.
constexpr double kTurnsPerRadian = 0.15915493667125702;

template <bool One>
void Negate(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  const double r = -static_cast<double>(ValueOf(bits));
  StoreAndSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, r);
}

// Zero, of either sign, gives 0 instead of an infinity.
template <bool One>
void Reciprocal(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  const double x = ValueOf(bits);
  StoreAndSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, x == 0.0 ? 0.0 : 1.0 / x);
}

// The quotient uses the y kept from the last DivY event. The new x is stored after the send, so a
// DivY event that returns while the send is running still divides the former x.
template <bool One>
void DivX(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, TwoOperandCells::kLastY)) return;
  const VoiceCells<One> s{m, voice};
  const double x = ValueOf(bits);
  const double y = s.Get(TwoOperandCells::kLastY);
  StoreAndSend(s, TwoOperandCells::kResult, 0, y == 0.0 ? 0.0 : x / y);
  s[TwoOperandCells::kLastX] = ValueOf(bits);
}

template <bool One>
void DivY(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, TwoOperandCells::kLastY)) return;
  const VoiceCells<One> s{m, voice};
  const double y = ValueOf(bits);
  // A zero divisor sends 0, but it is stored below all the same, so later x events also give 0
  // until another y arrives.
  StoreAndSend(s, TwoOperandCells::kResult, 0, y == 0.0 ? 0.0 : s.Get(TwoOperandCells::kLastX) / y);
  s[TwoOperandCells::kLastY] = ValueOf(bits);
}

// Remainder (port 1 "Mod") first, then the quotient rounded toward minus infinity (port 0 "Div").
template <bool One>
inline void ModuloSend(const VoiceCells<One>& s, double a, double b) {
  // These zeros are the outcome for b = 0. Otherwise the remainder takes the sign of b: -7 and 3
  // give floor(-2.33) = -3 and -7 + 9 = 2, while 7 and -3 give -3 and -2.
  double q = 0.0;
  double r = 0.0;
  if (b != 0.0) {
    q = std::floor(a / b);
    r = a - b * q;
  }
  // Both results are computed before the first send, so an event that returns while the remainder
  // goes out does not alter the quotient sent after it.
  StoreAndSend(s, ModuloCells::kRemainder, ModuloCells::kRemainderPort, r);
  StoreAndSend(s, ModuloCells::kQuotient, ModuloCells::kQuotientPort, q);
}

template <bool One>
void ModuloA(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, ModuloCells::kLastB)) return;
  const VoiceCells<One> s{m, voice};
  // Unlike in the division handlers, the operand is stored before the sends, so a ModuloB event
  // triggered by them already works with the new a.
  s[ModuloCells::kLastA] = ValueOf(bits);
  ModuloSend(s, ValueOf(bits), s.Get(ModuloCells::kLastB));
}

template <bool One>
void ModuloB(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, ModuloCells::kLastB)) return;
  const VoiceCells<One> s{m, voice};
  s[ModuloCells::kLastB] = ValueOf(bits);
  ModuloSend(s, s.Get(ModuloCells::kLastA), ValueOf(bits));
}

template <bool One>
void Rectify(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  StoreAndSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, std::fabs(ValueOf(bits)));
}

// Splits the input into two factors whose product is the input again: -0.5 sends magnitude 0.5,
// then sign -1. Zero has sign 1, so the sign output takes no third value. NaN fails the comparison
// and is sent with sign -1.
template <bool One>
void RectifySign(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, RectifySignCells::kSign)) return;
  const VoiceCells<One> s{m, voice};
  const float x = ValueOf(bits);
  const bool positive = x >= 0.0f;  // -0 counts as positive
  StoreAndSend(s, RectifySignCells::kMagnitude, RectifySignCells::kMagnitudePort,
               positive ? x : -x);
  StoreAndSend(s, RectifySignCells::kSign, RectifySignCells::kSignPort, positive ? 1.0f : -1.0f);
}

template <bool One>
void SquareRoot(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  const double x = ValueOf(bits);
  // Zero and negative inputs give 0, so a negative input does not put the NaN of std::sqrt on the
  // output.
  StoreAndSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, x <= 0.0 ? 0.0 : std::sqrt(x));
}

template <bool One>
void InvSquareRoot(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  const double x = ValueOf(bits);
  // The test covers zero as well as negatives, so there is no division by zero; 0.25 gives 1 / 0.5
  // = 2.
  const double r = x <= 0.0 ? 0.0 : 1.0 / std::sqrt(x);
  StoreAndSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, r);
}

// Table position of one period per unit: entry f mod 256 and the fraction a. Infinite and NaN
// inputs have no position: entry 0, fraction 0.
struct SinePosition {
  int32_t entry = 0;  // f mod 256, 0..255
  double fraction = 0.0;
  double floor = 0.0;
};
// Splits the position into a table entry and the remaining fraction. For x = -0.3, t = -76.8, the
// floor is -77 and the fraction 0.2; -77 + 256 gives entry 179, the same place as x = 0.7.
inline SinePosition SineAt(float x) {
  SinePosition p;
  const double t = 256.0 * static_cast<double>(x);
  // Finite floats cannot overflow here in double. For an infinite t the fmod below would return
  // NaN, which has no valid conversion to an integer.
  if (!std::isfinite(t)) return p;
  p.floor = std::floor(t);
  p.fraction = t - p.floor;
  // The reduction is done in double before the cast because the floor of a large input does not
  // fit in 32 bits: x = 1e9 gives 2.56e11.
  double e = std::fmod(p.floor, 256.0);  // exact; negative for negative floors
  if (e < 0.0) e += 256.0;
  p.entry = static_cast<int32_t>(e);
  return p;
}
// The slope belonging to the entry supplies the step toward the next one, so entry + 1 is not read
// and entry 255 needs no wrap. The entry must lie in 0..255.
inline double SineValue(int32_t entry, double fraction) {
  return static_cast<double>(SharedSineTable.values[entry]) +
         fraction * static_cast<double>(SharedSineTable.slopes[entry]);
}

template <bool One>
void Sine(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  const SinePosition p = SineAt(ValueOf(bits));
  StoreAndSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, SineValue(p.entry, p.fraction));
}

template <bool One>
void SineCosine(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, SineCosineCells::kCosine)) return;
  const VoiceCells<One> s{m, voice};
  const SinePosition p = SineAt(ValueOf(bits));
  // The cell index doubles as the port number here, so renumbering these cells would also redirect
  // the outputs.
  StoreAndSend(s, SineCosineCells::kSine, SineCosineCells::kSine, SineValue(p.entry, p.fraction));
  // 64 entries are a quarter of the 256-entry period, which turns the sine into a cosine. The mask
  // wraps the sum: entry 200 becomes 264 and then 8. The fraction is unchanged by a whole-entry
  // shift.
  StoreAndSend(s, SineCosineCells::kCosine, SineCosineCells::kCosine,
               SineValue((p.entry + 64) & 255, p.fraction));
}

template <bool One>
void ArcSin(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  const double x = ValueOf(bits);
  // Outside -1..1 std::asin would return NaN, so the input is held at the nearer end of the range,
  // a quarter turn either way.
  const double r = x > 1.0 ? 0.25 : (x < -1.0 ? -0.25 : std::asin(x) * kTurnsPerRadian);
  StoreAndSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, r);
}

template <bool One>
void ArcCos(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  const double x = ValueOf(bits);
  // Held at the ends like ArcSin, but the result runs from 0.5 turns at -1 down to 0 at 1, with
  // about 0.25 at an input of 0.
  const double r = x > 1.0 ? 0.0 : (x < -1.0 ? 0.5 : std::acos(x) * kTurnsPerRadian);
  StoreAndSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, r);
}

template <bool One>
void ArcTan(TModulMem* m, int32_t voice, uint32_t bits) {
  if (!VoiceCells<One>::Writable(m, voice, MathCells::kOutput)) return;
  // The arc tangent is defined for every input, so no limits are needed: 1 gives about 0.125, and
  // infinities give about a quarter turn with their sign.
  const double r = std::atan(static_cast<double>(ValueOf(bits))) * kTurnsPerRadian;
  StoreAndSend(VoiceCells<One>{m, voice}, MathCells::kOutput, 0, r);
}

// Three copies in turn; everything port 0 triggers completes before the next cell is written.
template <bool One>
void Order(TModulMem* m, int32_t voice, uint32_t bits) {
  // Checks the last output cell before the loop starts, so a failed check sends nothing on the
  // earlier ports either.
  if (!VoiceCells<One>::Writable(m, voice, OrderCells::Output(OrderCells::kOutputs - 1))) return;
  const VoiceCells<One> s{m, voice};
  // Taken once from the event and kept in a local, so the later ports send the same number even if
  // the first send leads to another event at this module.
  const float x = ValueOf(bits);
  for (int32_t k = 0; k < OrderCells::kOutputs; ++k) {
    StoreAndSend(s, OrderCells::Output(k), k, x);
  }
}

}  // namespace

// The handlers above are local to this source file, so each needs its line here to be reachable by
// its routine id.
void RegisterFunctionHandlers() {
  EVENTS_REGISTER_BOTH(kRoutineNegate, Negate);
  EVENTS_REGISTER_BOTH(kRoutineReciprocal, Reciprocal);
  EVENTS_REGISTER_BOTH(kRoutineDivX, DivX);
  EVENTS_REGISTER_BOTH(kRoutineDivY, DivY);
  EVENTS_REGISTER_BOTH(kRoutineModuloA, ModuloA);
  EVENTS_REGISTER_BOTH(kRoutineModuloB, ModuloB);
  EVENTS_REGISTER_BOTH(kRoutineRectify, Rectify);
  EVENTS_REGISTER_BOTH(kRoutineRectifySign, RectifySign);
  EVENTS_REGISTER_BOTH(kRoutineSquareRoot, SquareRoot);
  EVENTS_REGISTER_BOTH(kRoutineInvSquareRoot, InvSquareRoot);
  EVENTS_REGISTER_BOTH(kRoutineSine, Sine);
  EVENTS_REGISTER_BOTH(kRoutineSineCosine, SineCosine);
  EVENTS_REGISTER_BOTH(kRoutineArcSin, ArcSin);
  EVENTS_REGISTER_BOTH(kRoutineArcCos, ArcCos);
  EVENTS_REGISTER_BOTH(kRoutineArcTan, ArcTan);
  EVENTS_REGISTER_BOTH(kRoutineOrder, Order);
}

}  // namespace events
