// Building blocks of the single-type kernels: voice access, value operations and the drivers
// that turn one per-voice body into a one-voice and a many-voice kernel.
//
// A kernel body is a struct with a static member template
//   template <class V, class Io> static void Tick(Io& io);
// V is the value type of the arithmetic and Io gives access to one voice's cells and inputs
// (or, for a vector form, to one voice vector's). The scalar forms use V = double: cells and
// inputs are read as floats, the arithmetic runs in double precision and every store rounds
// once to float. A vector form plugs in a four-lane type and an Io over voice vectors; the
// operations below (Select, Abs, Min, Max, comparisons) are the overload set it extends.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/TModulMem.h"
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
inline bool Any(Mask m) { return m; }
// A value as a float cell would hold it (the vector forms compute in single precision already).
inline double Round(double x) { return static_cast<float>(x); }

// The float to store for a state value: results below the smallest normal float become zero of
// the same sign, so that a decaying state never runs on denormal operands (the vector forms get
// the same from the flush-to-zero mode of the block processing).
inline float Flushed(double x) {
  float f = static_cast<float>(x);
  uint32_t b = std::bit_cast<uint32_t>(f);
  if ((b & 0x7F800000u) == 0) b &= 0x80000000u;
  return std::bit_cast<float>(b);
}

// Bits of a float cell, for cells that hold integers.
inline uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }
inline float BitsFloat(uint32_t b) { return std::bit_cast<float>(b); }

// ---- voice access ----

// One voice of a one-voice memory: the cells are a flat float array, every link one float.
class MonoIo {
 public:
  explicit MonoIo(TModulMem* m)
      : mem_(m), cells_(static_cast<float*>(m->mpOut)), in_(m->mppIn) {}
  double Get(int32_t k) const { return cells_[k]; }
  void Put(int32_t k, double x) { cells_[k] = static_cast<float>(x); }
  void PutState(int32_t k, double x) { cells_[k] = Flushed(x); }
  float& Ref(int32_t k) { return cells_[k]; }
  uint32_t Bits(int32_t k) const { return FloatBits(cells_[k]); }
  void PutBits(int32_t k, uint32_t b) { cells_[k] = BitsFloat(b); }
  int32_t Int(int32_t k) const { return static_cast<int32_t>(Bits(k)); }
  void PutInt(int32_t k, int32_t v) { PutBits(k, static_cast<uint32_t>(v)); }
  double In(int32_t k) const { return in_[k][0]; }
  float InFloat(int32_t k) const { return in_[k][0]; }
  double Rate() const { return mem_->mRateFactor; }
  int32_t Voice() const { return 0; }
  TModulMem* Mem() const { return mem_; }

 private:
  TModulMem* mem_;
  float* cells_;
  float** in_;
};

// One voice of a many-voice memory: cell k of voice v is element v of cell array k, and the
// link of input k points at the source's per-voice array.
class PolyIo {
 public:
  explicit PolyIo(TModulMem* m)
      : mem_(m), arrays_(static_cast<float**>(m->mpOut)), in_(m->mppIn) {}
  void SetVoice(int32_t v) { voice_ = v; }
  double Get(int32_t k) const { return arrays_[k][voice_]; }
  void Put(int32_t k, double x) { arrays_[k][voice_] = static_cast<float>(x); }
  void PutState(int32_t k, double x) { arrays_[k][voice_] = Flushed(x); }
  float& Ref(int32_t k) { return arrays_[k][voice_]; }
  uint32_t Bits(int32_t k) const { return FloatBits(arrays_[k][voice_]); }
  void PutBits(int32_t k, uint32_t b) { arrays_[k][voice_] = BitsFloat(b); }
  int32_t Int(int32_t k) const { return static_cast<int32_t>(Bits(k)); }
  void PutInt(int32_t k, int32_t v) { PutBits(k, static_cast<uint32_t>(v)); }
  double In(int32_t k) const { return in_[k][voice_]; }
  float InFloat(int32_t k) const { return in_[k][voice_]; }
  double Rate() const { return mem_->mRateFactor; }
  int32_t Voice() const { return voice_; }
  TModulMem* Mem() const { return mem_; }

 private:
  TModulMem* mem_;
  float** arrays_;
  float** in_;
  int32_t voice_ = 0;
};

// ---- events sent from kernels ----

// Sends value x for a voice to every destination of event output k, in binding order. Does
// nothing when the memory has no owner (a staged payload) or k has no list.
inline void SendEvent(TModulMem* m, int32_t k, int32_t voice, float x) {
  if (m->mpMod == nullptr || k < 0 || k >= m->mNumFanOut || m->mpNumDest == nullptr) return;
  const uint32_t bits = FloatBits(x);
  const int32_t n = m->mpNumDest[k];
  EventRoutine* handlers = m->mppHandler[k];
  TModulMem** dests = m->mppDest[k];
  for (int32_t i = 0; i < n; ++i) handlers[i](dests[i], voice, bits);
}

// ---- drivers ----

// The one-voice kernel of a body.
template <class Body>
void MonoKernel(TModulMem* m) {
  MonoIo io(m);
  Body::template Tick<double>(io);
}

// The many-voice kernel of a body: every voice 0 .. mNumVoices - 1, none of the spare lanes.
template <class Body>
void PolyKernel(TModulMem* m) {
  PolyIo io(m);
  const int32_t n = m->mNumVoices;
  for (int32_t v = 0; v < n; ++v) {
    io.SetVoice(v);
    Body::template Tick<double>(io);
  }
}

}  // namespace kernels
