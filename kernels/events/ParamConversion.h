// Logarithmic control values (pitch, decibels, times) to linear quantities through the level table,
// and the slot access shared by the oscillator, filter, envelope, ramp and function handlers.
//
// The level table is the shared pitch table: E[i] = 2^((i - 1200) / 60), 40 octaves in steps of
// 20 cents, with its slopes. A conversion forms a table position p = a * x + b in double
// precision, rounds it (as a float, ties to even) to the nearest entry i and interpolates along
// the slope of entry i; positions past the top give the top entry, below 0 the caller's value.
// The shared tables must exist (RegisterParameterHandlers builds them).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/TModulMem.h"
#include "engine/SharedTables.h"

namespace events {

// Table positions per unit of each input scale, and the offsets (all 32-bit floats).
constexpr float kPitchSteps = 5.0f;               // per semitone
constexpr float kPitchOffset = 1381.88159f;       // 1200 + 60 log2(8.1757989): pitch 0
constexpr float kDecibelSteps = 9.96578407f;      // 3 log2(10) per decibel
constexpr float kDecibelOffset = 1200.0f;
constexpr float kRateSteps = -9.96578407f;        // a time of 10^(x/20) ms as a rate per second
constexpr float kRateOffset = 1797.94702f;
constexpr float kSecondsSteps = 9.96578407f;      // the same time as seconds
constexpr float kSecondsOffset = 602.052917f;
constexpr float kAllpassPitchShift = 34.0f;       // corner 34 semitones above the pitch

// Interpolated level-table value at position p; `below` for positions under entry 0 and for
// a NaN position, the top entry for positions past it (infinities included).
inline double LevelTableLookup(double p, double below) {
  const float pf = static_cast<float>(p);
  if (!(pf >= -0.5f)) {
    // -0.5 itself rounds to the even neighbour 0; everything lower (or NaN) is below the table.
    return below;
  }
  if (pf > 2399.5f) return SharedPitchTable.values[kPitchSlopeSize];
  const float fi = std::nearbyint(pf);  // default rounding: to nearest, ties to even
  const int32_t i = static_cast<int32_t>(fi);
  if (i > kPitchSlopeSize - 1) return SharedPitchTable.values[kPitchSlopeSize];
  return static_cast<double>(SharedPitchTable.values[i]) +
         (p - static_cast<double>(i)) * static_cast<double>(SharedPitchTable.slopes[i]);
}

inline double TablePosition(float a, double x, float b) {
  return static_cast<double>(a) * x + static_cast<double>(b);
}

// 440 * 2^((x - 69) / 12) Hz; 0 below the table.
inline double PitchToHz(double x) { return LevelTableLookup(TablePosition(kPitchSteps, x, kPitchOffset), 0.0); }
// The frequency 34 semitones above x.
inline double AllpassPitchToHz(double x) {
  return LevelTableLookup(TablePosition(kPitchSteps, x + kAllpassPitchShift, kPitchOffset), 0.0);
}
// 10^(x / 20).
inline double DecibelToGain(double x) {
  return LevelTableLookup(TablePosition(kDecibelSteps, x, kDecibelOffset), 0.0);
}
// 1000 * 10^(-x / 20) per second: the reciprocal of a time of 10^(x / 20) ms.
inline double TimeToRate(double x) { return LevelTableLookup(TablePosition(kRateSteps, x, kRateOffset), 0.0); }
// 0.001 * 10^(x / 20) seconds.
inline double TimeToSeconds(double x) {
  return LevelTableLookup(TablePosition(kSecondsSteps, x, kSecondsOffset), 0.0);
}

// ---- slot access in both memory layouts ----

// The slots of one voice: element v of every cell array (several voices) or the flat row (one
// voice, `One`). Integer slots hold a signed 32-bit integer in the cell's bits.
template <bool One>
struct VoiceSlots {
  TModulMem* m;
  int32_t v;
  float& operator[](int32_t k) const {
    if constexpr (One) {
      return static_cast<float*>(m->mpOut)[k];
    } else {
      return static_cast<float**>(m->mpOut)[k][v];
    }
  }
  double D(int32_t k) const { return static_cast<double>((*this)[k]); }
  void Put(int32_t k, double value) const { (*this)[k] = static_cast<float>(value); }
  int32_t Int(int32_t k) const { return std::bit_cast<int32_t>((*this)[k]); }
  void PutInt(int32_t k, int32_t value) const { (*this)[k] = std::bit_cast<float>(value); }
};

// Whether a handler may touch slots 0 to `highest` of the voice: the memory has cells, the
// voice exists (several voices) and the slot lies inside the memory.
template <bool One>
inline bool SlotsWritable(const TModulMem* m, int32_t voice, int32_t highest) {
  if (m == nullptr || m->mpOut == nullptr || highest >= m->mNumOut) return false;
  if constexpr (One) {
    return true;
  } else {
    return static_cast<uint32_t>(voice) < static_cast<uint32_t>(m->mNumVoices);
  }
}

inline float ValueOf(uint32_t bits) { return std::bit_cast<float>(bits); }

// Refreshes the value views of the memory's module, when it has one.
void RefreshViews(TModulMem* m);

// Enters handler template `fn` (instantiated for several voices and for one) under an id.
#define EVENTS_REGISTER_BOTH(id, fn) ::events::RegisterBoth(id, &fn<false>, &fn<true>)

// Enters one routine in both routine tables (per-voice and single-voice form).
void RegisterBoth(int32_t routineId, EventRoutine perVoice, EventRoutine singleVoice);

// Builds the shared tables if needed and enters every oscillator, filter, equaliser, envelope,
// ramp-envelope and function handler into both routine tables. Program start-up, GUI thread;
// calling it again changes nothing.
void RegisterParameterHandlers();

// The parts of RegisterParameterHandlers, one per handler file.
void RegisterOscillatorHandlers();
void RegisterFilterHandlers();
void RegisterEnvelopeHandlers();
void RegisterRampHandlers();
void RegisterFunctionHandlers();

}  // namespace events
