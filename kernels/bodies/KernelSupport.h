// Building blocks of the single-type kernels: voice access, value operations and the drivers
// that turn one per-voice body into a one-voice and a many-voice kernel.
//
// A kernel body is a struct with a static member template
//   template <class V, class Io> static void Tick(Io& io);
// V is the value type of the arithmetic and Io gives access to one voice's cells and inputs
// (or, for a vector form, to one voice vector's). The scalar forms use V = double: cells and
// inputs are read as floats, the arithmetic runs in double precision and every store rounds
// once to float. A vector form plugs in a four-lane type and an Io over voice vectors
// (kernels/vector/); the operations below (Select, Abs, Min, Max, comparisons, integer views)
// are the overload set it extends. V = float runs a body on one single-precision lane, the
// reference each vector lane is tested against.
#pragma once

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/FanOut.h"
#include "engine/TModulMem.h"
#include "kernels/bodies/VoiceCells.h"
#include "structure/EngineTypes.h"

namespace kernels {

// ---- value operations (scalar overloads; a lane type adds its own) ----

using Mask = bool;

inline double Select(Mask m, double a, double b) { return m ? a : b; }
inline double Abs(double x) { return std::fabs(x); }
// Minimum and maximum with the packed-instruction rule: when the operands are equal or one is
// NaN, the second operand is the answer.
inline double Min(double a, double b) { return a < b ? a : b; }
inline double Max(double a, double b) { return a > b ? a : b; }
inline bool SignBit(double x) { return std::signbit(x); }
inline double FlipSign(double x) { return -x; }
inline double WithSignOf(double magnitude, double signSource) {
  return std::copysign(magnitude, signSource);
}
// WithSignOf for a magnitude whose sign bit is clear (a lane type sets the bit without
// clearing it first).
inline double OrSignOf(double magnitude, double signSource) { return std::copysign(magnitude, signSource); }
inline bool Any(Mask m) { return m; }
// Bit patterns chosen per lane (cells that hold integers or values copied unchanged).
inline uint32_t Select(Mask m, uint32_t a, uint32_t b) { return m ? a : b; }
// Lane-ordered fix-up: fn(0) when the mask holds (a scalar value is one lane).
template <class Fn>
void ForMarkedLanes(Mask m, Fn&& fn) {
  if (m) fn(0);
}
// Whether the mask holds in a lane, and the value of a lane, for a fix-up (unconverted: a
// float-double-float round trip flushes a denormal under flush-to-zero unless optimised away).
inline bool IsMarked(Mask m, int) { return m; }
inline double LaneValue(double x, int) { return x; }
// A value as a float cell would hold it (the vector forms compute in single precision already).
inline double Round(double x) { return static_cast<float>(x); }
// The integer nearest x toward zero, as a value; -2^31 for NaN and values beyond the 32-bit
// integers (the packed truncating conversion's answer).
inline double TruncValue(double x) {
  return x > -2147483648.0 && x < 2147483648.0 ? std::trunc(x) : -2147483648.0;
}

// The same operations on one single-precision lane: the reference a four-lane type is checked
// against, lane by lane.
inline float Select(Mask m, float a, float b) { return m ? a : b; }
inline float Abs(float x) { return std::fabs(x); }
inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }
inline bool SignBit(float x) { return std::signbit(x); }
inline float FlipSign(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) ^ 0x80000000u); }
inline float WithSignOf(float magnitude, float signSource) {
  return std::copysign(magnitude, signSource);
}
inline float OrSignOf(float magnitude, float signSource) { return std::copysign(magnitude, signSource); }
inline float Round(float x) { return x; }
inline float LaneValue(float x, int) { return x; }
// Integer views: truncation toward zero (-2^31 for NaN and out of range), saturation to the
// 16-bit range, and back to a float.
inline int32_t TruncInt(float x) {
  return x > -2147483648.0f && x < 2147483648.0f ? static_cast<int32_t>(x) : INT32_MIN;
}
inline int32_t SaturateInt16(int32_t i) { return i < -32768 ? -32768 : (i > 32767 ? 32767 : i); }
inline float IntToFloat(int32_t i) { return static_cast<float>(i); }
inline float TruncValue(float x) { return IntToFloat(TruncInt(x)); }
// A table read per lane: fn(index, fraction).
inline float GatherLanes(int32_t i, float f, float (*fn)(int32_t, float)) { return fn(i, f); }

// ---- masks and words of one voice (a lane type has its own) ----

// A state value as PutState stores it and a later Get reads it back: flushed to zero below
// the smallest normal float (a float lane and a lane type store it as it is).
inline double Stored(double x) { return Flushed(x); }
inline float Stored(float x) { return x; }

// The lane mask type of V (bool for one voice).
template <class V>
using MaskOf = decltype(V(0.0) > V(0.0));

// b and not a.
inline bool AndNot(bool a, bool b) { return !a && b; }
// Words of cells that hold integers in their bits: the zero test (Select chooses words).
inline bool IsZeroWord(uint32_t x) { return x == 0; }
// The word x as the lane type V carries words: one for a voice, one per lane for a lane type.
template <class V>
inline auto WordOf(uint32_t x) {
  if constexpr (std::is_floating_point_v<V>) {
    return x;
  } else {
    return V::Word(x);
  }
}

// ---- voice access ----

// A body's Io is a VoiceCells view (VoiceCells.h): MonoCells for a one-voice memory, PolyCells
// for one voice of a many-voice memory.

// ---- events sent from kernels ----

// Sends value x for a voice on event output k through the guarded fan-out: a one-voice memory
// reaches every voice of each destination; muted destinations are skipped. Does nothing when
// the memory has no owner (a staged payload) or k has no list.
inline void SendEvent(TModulMem* m, int32_t k, int32_t voice, float x) {
  events::SendEventBits(m, k, voice, FloatBits(x));
}

// Sends cell `cell` of every marked voice on event output k, in voice order, for the voices
// below the memory's voice count only (a spare lane of a voice vector sends nothing).
template <class Io, class M>
inline void SendMarkedVoices(const Io& io, M marked, int32_t k, int32_t cell) {
  if (!Any(marked)) return;
  ForMarkedLanes(marked, [&](int lane) {
    const int32_t voice = io.Voice() + lane;
    if (voice < io.Mem()->mNumVoices) SendEvent(io.Mem(), k, voice, io.At(cell)[lane]);
  });
}

// ---- edges ----

// Rising edges of input `in`: the lanes whose input is above 0 (a NaN is not) while their flag
// word is 0. The flag becomes 1 at an edge, stays while the input stays above 0 and becomes 0
// where it is not.
template <class V, class Io>
inline MaskOf<V> RisingEdge(Io& io, int32_t in, int32_t flagCell) {
  const MaskOf<V> positive = V(io.In(in)) > V(0.0);
  const auto flag = io.Bits(flagCell);
  const MaskOf<V> idle = IsZeroWord(flag);
  const MaskOf<V> edge = positive & idle;
  io.PutBits(flagCell, Select(positive, Select(idle, WordOf<V>(1), flag), WordOf<V>(0)));
  return edge;
}

// ---- drivers ----

// The value type of a body's scalar forms: double, or the body's own `Scalar` type. A body whose
// every sum, difference and product of floats is rounded to float as it is made names float:
// the double result of such an operation rounded to float is the single-precision result (53
// bits hold twice 24 and 2 more), so single precision gives the same bits with fewer conversions.
template <class Body, class = void>
struct ScalarValueT {
  using type = double;
};
template <class Body>
struct ScalarValueT<Body, std::void_t<typename Body::Scalar>> {
  using type = typename Body::Scalar;
};
template <class Body>
using ScalarValueOf = typename ScalarValueT<Body>::type;

// The one-voice kernel of a body.
template <class Body>
void MonoKernel(TModulMem* m) {
  MonoCells io(m);
  Body::template Tick<ScalarValueOf<Body>>(io);
}

// The many-voice kernel of a body: every voice 0 .. mNumVoices - 1, none of the spare lanes.
template <class Body>
void PolyKernel(TModulMem* m) {
  PolyCells io(m);
  const int32_t n = m->mNumVoices;
  for (int32_t v = 0; v < n; ++v) {
    io.SetVoice(v);
    Body::template Tick<ScalarValueOf<Body>>(io);
  }
}

}  // namespace kernels
