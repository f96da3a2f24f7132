// The sample player every sample module embeds in its voice-state record: one sample of the
// module's map played with pitch, direction and loop; the shared pitch lookup, the silent
// sample data, the held-output decay and the sample readers.
//
// All operations work on one voice (Record<One>) and take the field the player begins at.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernels/events/ParamConversion.h"
#include "kernels/sample/SampleRecord.h"
#include "kernels/sample/SampleZones.h"

class TSModul;
struct TModulMem;

namespace sample {

// Fields of the player, counted from the field it begins at.
namespace player {
constexpr int32_t kMap = 0;            // ptr: the module's TAudioFileMap
constexpr int32_t kEntry = 1;          // ptr: the entry that plays, or null
constexpr int32_t kFrameCount = 2;     // i32
constexpr int32_t kFramesPerMs = 3;    // f32
constexpr int32_t kTimeFactor = 4;     // f32
constexpr int32_t kModule = 5;         // ptr: the owning TSModul
constexpr int32_t kOutL = 6;
constexpr int32_t kOutR = 7;
constexpr int32_t kHeldL = 8;
constexpr int32_t kHeldR = 9;
constexpr int32_t kPitch = 10;
constexpr int32_t kReverse = 11;       // i32
constexpr int32_t kFraction = 12;
constexpr int32_t kPosition = 13;      // i32
constexpr int32_t kSignedRate = 14;
constexpr int32_t kRateFactor = 15;
constexpr int32_t kPitchFreq = 16;
constexpr int32_t kIncrement = 17;
constexpr int32_t kDirection = 18;     // i32
constexpr int32_t kLoopOn = 19;        // i32
constexpr int32_t kPingPong = 20;      // i32
constexpr int32_t kOscMode = 21;       // i32
constexpr int32_t kLoopStart = 22;     // i32
constexpr int32_t kLoopEnd = 23;       // i32
constexpr int32_t kGate = 24;
constexpr int32_t kVelocity = 25;      // i32
constexpr int32_t kLoopInRelease = 26; // i32
constexpr int32_t kTimeFactorCopy = 27;
constexpr int32_t kFields = 28;
// Fields from here on differ between the player and the grain cursor.
constexpr int32_t kDataStart = 19;

// The kinds of the 28 fields, for a record description.
constexpr FieldKind Kind(int32_t f) {
  switch (f) {
    case kMap: case kEntry: case kModule: return FieldKind::kPtr;
    case kFrameCount: case kReverse: case kPosition: case kDirection: case kLoopOn: case kPingPong:
    case kOscMode: case kLoopStart: case kLoopEnd: case kVelocity: case kLoopInRelease:
      return FieldKind::kI32;
    default: return FieldKind::kF32;
  }
}
}  // namespace player

// Events are dropped while the memory has no owner or its ensemble recalls or rebuilds.
bool EventsDropped(const TModulMem* mem);

// Silent sample data of voices without an entry (read only while such a voice is rendered).
extern const float kSilentPoly[8];
extern const float kSilentMono[8];
template <bool One>
inline const float* Silence() { return One ? kSilentMono : kSilentPoly; }

// 2^(p / 12) between -240 and +240 semitones, the table's top value above, 0 below.
inline double PitchToRatio(float p) { return events::LevelTableLookup(static_cast<double>(p) * 5.0 + 1200.0, 0.0); }
// 8.1758 Hz x 2^(p / 12): the frequency of key p (key 69 at 440 Hz), 0 below the table.
constexpr float kKeyFrequencyOffset = 1381.881591796875f;
inline double PitchFrequency(float p) {
  return events::LevelTableLookup(static_cast<double>(p) * 5.0 + static_cast<double>(kKeyFrequencyOffset), 0.0);
}

// Held-output decay of one tick.
inline float DecayHeld(float held) {
  return static_cast<float>(static_cast<double>(held) * static_cast<double>(0.998f) + static_cast<double>(1e-12f));
}

// The sample readers of the three qualities: d at integer position i and fraction f.
template <int Quality>
inline double ReadSample(const float* d, int32_t i, float f) {
  if constexpr (Quality == 0) {
    return d[i];
  } else if constexpr (Quality == 1) {
    const double a = d[i];
    return a + static_cast<double>(f) * (static_cast<double>(d[i + 1]) - a);
  } else {
    const long double y0 = d[i], y1 = d[i + 1], y2 = d[i + 2], y3 = d[i + 3];
    const long double x = f;
    const long double c1 = 0.5L * (y2 - y0);
    const long double a = 3.0L * (y1 - y2) - y0 + y3;
    const long double b = 0.5L * a * x + y0 - y1 - 0.5L * a;
    return static_cast<double>(y1 + x * (c1 + x * (b + c1)));
  }
}

// Frame `first` of channel `channel` of the entry's data, or the silent buffer.
template <bool One>
const float* SampleDataPointer(const TAudioFileMapEntry* entry, int32_t channel, int32_t first);

template <bool One>
class SamplePlayer {
 public:
  SamplePlayer(const Record<One>& r, int32_t base) : r_(r), b_(base) {}

  float& F(int32_t f) const { return r_.F(b_ + f); }
  int32_t I(int32_t f) const { return r_.I(b_ + f); }
  void SetI(int32_t f, int32_t v) const { r_.SetI(b_ + f, v); }
  void*& P(int32_t f) const { return r_.P(b_ + f); }
  TAudioFileMapEntry* Entry() const { return static_cast<TAudioFileMapEntry*>(P(player::kEntry)); }
  TAudioFileMap* Map() const { return static_cast<TAudioFileMap*>(P(player::kMap)); }
  TSModul* Module() const { return static_cast<TSModul*>(P(player::kModule)); }

  void SetPitch(float p) const;
  void AttachModule(TSModul* module) const;
  void AttachLoopModule(TSModul* module) const;
  void SetEntry(TAudioFileMapEntry* entry, const ZoneInfo* info) const;
  void SetZone(TAudioFileMapEntry* entry, const ZoneInfo* info) const;
  void SetLoopZone(TAudioFileMapEntry* entry) const;
  // The entry of the player's map at (key, velocity), or null.
  TAudioFileMapEntry* ZoneEntry(int32_t key, int32_t velocity) const;
  void RefreshRate() const;
  void Stop(int32_t position) const;

  // Loop points from the LS and LL inputs (ms; null when the input is unconnected, then the
  // entry's own loop). With `wrap` the position is folded into the new loop. False when the voice
  // has no loop: the loop is off, or the length comes from the entry whose end is not above its
  // start (the window is then the whole sample and the position is left).
  bool SetUpLoop(const float* ls, const float* ll, bool wrap) const;
  // Starts the voice at frame `s` of the sample (forward, or backward from the loop end when the
  // entry plays reversed), inside the loop window.
  void StartAt(double s) const;
  // Moves the whole frames of `moved` (the fraction after the step was added) into the position,
  // then wraps, reflects or stops at the loop ends.
  void LoopStep(const float* ls, const float* ll, double moved) const;

  // The loop start and end frames for views: each -1 when it lies outside 0 .. frame count - 1,
  // both -1 while the frame count is 0 or less.
  void GetLoopMarkers(float* start, float* end) const;

 private:
  Record<One> r_;
  int32_t b_;
};

// The player of a voice record whose layout C keeps the player's fields from C::kPlayer.
template <class C, bool One>
SamplePlayer<One> PlayerOf(const Record<One>& r) {
  return SamplePlayer<One>(r, C::kPlayer);
}

// Whether voice `voice` of mem holds a usable record of layout C (a lane of the memory for the
// many-voice form).
template <class C, bool One>
bool UsableVoice(TModulMem* mem, int32_t voice) {
  if (!Record<One>::Usable(mem, C::kFields, C::kOwnerMem)) return false;
  if constexpr (!One) return voice >= 0 && voice < mem->Lanes();
  return true;
}

}  // namespace sample
