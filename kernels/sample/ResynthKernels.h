// Resynth (223) and Pitch Former (224): a sample map re-synthesised from crossfaded grains. The
// shared voice-state record, voice and zone set-ups, the grain-cursor copy, the pan law, the gate
// handlers, the chunk engine of the Resynth, the grain engine of the Pitch Former and the 24
// kernels (type x map kind x quality x voice form, one body).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "kernels/sample/GrainCursor.h"
#include "kernels/sample/SamplePlayer.h"
#include "kernels/sample/SampleRecord.h"

class TSModul;
struct TModulMem;

namespace sample {

struct ResynthVoiceState {
  static constexpr int32_t kLng = 0;          // f32: length in ms last sent on Lng
  static constexpr int32_t kPos = 1;          // f32: traversal position in ms last sent on Pos
  static constexpr int32_t kOwnerMem = 8;     // ptr: the module's TModulMem
  static constexpr int32_t kVoice = 9;        // i32
  static constexpr int32_t kPlayer = 10;      // the SamplePlayer (traversal), fields 10 to 37
  static constexpr int32_t kOutL = kPlayer + player::kOutL;  // 16
  static constexpr int32_t kOutR = kPlayer + player::kOutR;  // 17
  static constexpr int32_t kCurrent = 38;     // GrainCursor of the grain fading in or playing
  static constexpr int32_t kPrevious = kCurrent + cursor::kFields;   // 67: the grain fading out
  static constexpr int32_t kZoneGain = kPrevious + cursor::kFields;  // 96
  static constexpr int32_t kFadePos = 97;
  static constexpr int32_t kFadeInc = 98;
  static constexpr int32_t kCounter = 99;     // i32: output samples to the next chunk; < 0 stopped
  static constexpr int32_t kCarry = 100;
  static constexpr int32_t kSelKey = 101;
  static constexpr int32_t kSelVelocity = 102;
  static constexpr int32_t kAnalysis = 103;   // i32: the entry's analysis flag
  static constexpr int32_t kFields = 104;
  // Value slots of the inputs.
  static constexpr int32_t kInA = 0;
  static constexpr int32_t kInSt = 2;
  static constexpr int32_t kInSel = 3;
  static constexpr int32_t kInLS = 4;
  static constexpr int32_t kInLL = 5;
  static constexpr int32_t kInP = 6;
  static constexpr int32_t kInSp = 7;
  static constexpr int32_t kInGr = 8;
  static constexpr int32_t kInSO = 9;
  static constexpr int32_t kInSm = 10;
  static constexpr int32_t kInPan = 11;
  static constexpr int32_t kInFS = 12;
};

// The fields of a record that begins with the Resynth fields (the Vizu Reze adds its own after
// them), once: the accessor's kinds and the side table's pointer cells.
template <std::size_t N>
constexpr std::array<RecordField, N> DescribeResynthFields() {
  using C = ResynthVoiceState;
  std::array<RecordField, N> f{};
  for (int32_t k = 0; k < static_cast<int32_t>(N); ++k) f[static_cast<size_t>(k)] = {k, FieldKind::kF32};
  f[C::kOwnerMem].kind = FieldKind::kPtr;
  f[C::kVoice].kind = FieldKind::kI32;
  for (int32_t k = 0; k < player::kFields; ++k) f[static_cast<size_t>(C::kPlayer + k)].kind = player::Kind(k);
  for (int32_t k = 0; k < cursor::kFields; ++k) {
    f[static_cast<size_t>(C::kCurrent + k)].kind = cursor::Kind(k);
    f[static_cast<size_t>(C::kPrevious + k)].kind = cursor::Kind(k);
  }
  f[C::kCounter].kind = FieldKind::kI32;
  f[C::kAnalysis].kind = FieldKind::kI32;
  return f;
}
constexpr std::array<RecordField, ResynthVoiceState::kFields> kResynthRecord =
    DescribeResynthFields<ResynthVoiceState::kFields>();
constexpr std::array<int32_t, CountPointerFields(kResynthRecord)> kResynthPointerCells =
    PointerFieldsOf<ResynthVoiceState::kFields, CountPointerFields(kResynthRecord)>(kResynthRecord);

constexpr int32_t kTypeResynth = 223;
constexpr int32_t kTypePitchFormer = 224;
constexpr int32_t kRoutineResynthGate = 133;
constexpr int32_t kRoutinePitchFormerGate = 134;

// Voice set-up of both types; the zone set-up (sends Lng) and the grain-cursor copy, shared
// with the Vizu Reze.
template <bool One>
void ResynthInitVoice(const Record<One>& r, TSModul* module);
template <bool One>
void ResynthSetZone(const Record<One>& r, TAudioFileMapEntry* entry);
// Every field of the cursor at `to` takes the value of the one at `from`, except its module.
template <bool One>
void CopyGrainCursor(const Record<One>& r, int32_t to, int32_t from);

// The voice set-up of the grain types: owner memory and voice, the player's module, the zone
// of the stored selection through `setZone`, and both grain cursors.
template <bool One>
void AttachGrainVoice(const Record<One>& r, TSModul* module, void (*setZone)(const Record<One>&, TAudioFileMapEntry*));

// Pan law: p = (pan + 1) / 2 in 0..1; gain L = (1 - p^2) a, gain R = (1 - (1 - p)^2) a.
void PanGains(double pan, double a, float* gainL, float* gainR);
// The linear gain of an entry gain in dB (10^(dB / 20) by the level table).
float ZoneGain(float db);

// x clamped to lo..hi; NaN gives lo.
double Clamped(double x, double lo, double hi);
// Sends the value on event output `output` for the record's voice (every voice of a destination
// from a one-voice memory).
template <bool One>
void SendVoiceEvent(const Record<One>& r, int32_t output, float value);
// The zone of the stored selection key and velocity, or null.
template <bool One>
TAudioFileMapEntry* SelectedEntry(const Record<One>& r);
// The selection of a slice, chunk or gate: Sel, else the value of P; the velocity 127 x the
// player's gate field when that is above 0.
template <bool One>
void Select(const Record<One>& r);
// Sets up the grain cursor at `base` from frame s of the selected zone: the selection, the
// segment from s, position 0 with the fraction, the pan law over the entry's pan and Pan with
// the amplitude, the loop flag, and forward reading at the cursor's rate factor.
template <bool One>
void SetUpGrain(const Record<One>& r, int32_t base, int32_t s, float fraction, double amplitude, int32_t loopFlag);

// The player's entry becomes its map's current entry, and the module's map editor hears of it.
template <bool One>
void ShowPlayingEntry(const SamplePlayer<One>& p);

// One grain cursor at `base` moved on by its increment. At the end of its segment a looping
// cursor continues from the first frame of its sample, any other holds its last frame.
template <bool One>
inline void AdvanceGrain(const Record<One>& r, int32_t base) {
  const float fp = r.F(base + cursor::kFloatPosition) + r.F(base + player::kIncrement);
  r.F(base + cursor::kFloatPosition) = fp;
  int32_t pos = SaturatingInt(fp);
  const float frac = std::isfinite(fp) && std::fabs(fp) < 2147483648.0f ? fp - static_cast<float>(pos) : 0.0f;
  r.F(base + player::kFraction) = frac;
  const int32_t length = r.I(base + cursor::kSegmentLength);
  if (pos >= length) {
    if (r.I(base + cursor::kLoopFlag) != 0) {
      const int32_t frames = r.I(base + player::kFrameCount);
      pos -= length;
      // A step longer than the whole sample still reads inside it.
      if (frames > 0 && pos >= frames) pos %= frames;
      r.F(base + cursor::kFloatPosition) = frac;
      r.SetI(base + cursor::kSegmentLength, frames);
      r.SetI(base + cursor::kSegmentStart, 0);
      SetSampleDataPointers(r, base + cursor::kDataL, base + cursor::kDataR,
                            r.template Ptr<const TAudioFileMapEntry>(base + player::kEntry), 0);
    } else {
      pos = length - 1;
      r.F(base + player::kIncrement) = 0.0f;
    }
  }
  r.SetI(base + player::kPosition, pos < 0 ? 0 : pos);
}

// The sample of the grain cursor at `base` by the reader of the quality, from data field `field`.
template <int Quality, bool One>
inline double ReadGrain(const Record<One>& r, int32_t base, int32_t field) {
  return ReadSample<Quality>(r.template Ptr<const float>(base + field), r.I(base + player::kPosition),
                             r.F(base + player::kFraction));
}

// The engines, run at a voice's chunk start.
template <bool One>
void ResynthStartChunk(const Record<One>& r);
template <bool One>
void PitchFormerStartGrain(const Record<One>& r);

// Gate handlers (routine ids 133 and 134), poly (One = false) and mono forms.
template <bool One>
void ResynthGateHandler(TModulMem* mem, int32_t voice, uint32_t bits);
template <bool One>
void PitchFormerGateHandler(TModulMem* mem, int32_t voice, uint32_t bits);

template <bool Pitch, bool Stereo, int Quality, bool One>
void ResynthKernel(TModulMem* mem);

// The re-synthesis position for views: -1 while the traversal's frame count is 0, else the
// current grain's segment start plus its position.
template <bool One>
float ResynthPosition(const Record<One>& r);

// Fills the Resynth and Pitch Former slots and registers their records' pointer cells.
void RegisterResynthFamily();

}  // namespace sample
