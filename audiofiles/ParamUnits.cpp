/*
 * Converts axis positions between samples or cells and a displayed unit, and turns them into text.
 * The setters keep the tick length in step with tempo, sample rate and ticks per beat, and
 * UnitFactor derives from these the divisor that the conversions share. Read fills the fields
 * without going through the setters, so the calculating methods carry their own guards against
 * zero and out-of-range values.
 */
#include "audiofiles/ParamUnits.h"

#include <cmath>
#include <limits>

#include "base/MessageBox.h"
#include "io/TInOut.h"

namespace {

// Truncation toward zero kept inside the int32 range (NaN gives 0), so that values read from
// files cannot overflow the conversion.
int32_t Truncate(double v) {
  if (std::isnan(v)) return 0;
  // One above the smallest int32, so that FormatValue can still subtract 1 from the result without
  // overflow.
  constexpr double kLow = std::numeric_limits<int32_t>::min() + 1.0;
  constexpr double kHigh = std::numeric_limits<int32_t>::max();
  if (v <= kLow) return static_cast<int32_t>(kLow);
  if (v >= kHigh) return static_cast<int32_t>(kHigh);
  return static_cast<int32_t>(v);
}

const char* const kNoteNameTexts[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// A value that rounds to zero at `decimals` places is zero: a position just left of the start
// shows "0.0", never "-0.0".
double UnsignedZero(double v, int decimals) { return std::fabs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v; }

}  // namespace

TStr NoteNameText(int32_t n) {
  int32_t r = n % 12;
  // The remainder of a negative number is negative in C++. For -1 it becomes 11, and (-1 - 11) /
  // 12 - 2 gives "B-3"; 60 gives 60 / 12 - 2, "C3".
  if (r < 0) r += 12;
  return TStr::Formatted("%s%d", kNoteNameTexts[r], (n - r) / 12 - 2);
}

bool TParamUnitsParams::SetUnits(int32_t units) {
  if (units == kMilliseconds && !(mSampleRate > 0.0f)) return false;
  if (units == kBarsBeatsTicks && !(mSamplesPerTick > 0.0f)) return false;
  mUnits = units;
  return true;
}

void TParamUnitsParams::UpdateTickLength(int32_t ticksPerBeat) {
  // Seconds per beat times the rate, shared among the ticks: 120 bpm at 48000 with 24 ticks gives
  // 0.5 * 48000 / 24 = 1000 samples.
  mSamplesPerTick = static_cast<float>(60.0 / mTempo * mSampleRate / ticksPerBeat);
}

bool TParamUnitsParams::SetTempo(float bpm) {
  // Written as a negation so that NaN also ends up at the minimum.
  if (!(bpm >= 0.001f)) bpm = 0.001f;
  const bool changed = bpm != mTempo;
  mTempo = bpm;
  if (mTicksPerBeat >= 1) UpdateTickLength(mTicksPerBeat);
  return changed;
}

bool TParamUnitsParams::SetSampleRate(float rate) {
  if (!(rate >= 1.0f)) rate = 1.0f;
  bool changed = rate != mSampleRate;
  mSampleRate = rate;
  // Setting the tempo to itself recalculates the tick length for the new rate. In the other units
  // the tick length waits for the next SetTempo or SetTicksPerBeat.
  if (mUnits == kBarsBeatsTicks) changed = SetTempo(mTempo) || changed;
  return changed;
}

void TParamUnitsParams::SetTicksPerBeat(int32_t ticks) {
  if (ticks < 1) ticks = 1;
  mTicksPerBeat = ticks;
  if (mTempo > 0.0f) UpdateTickLength(ticks);
}

float TParamUnitsParams::UnitFactor(bool inclusive) const {
  switch (mUnits) {
    case kPlain:
    case kNoteNames:
      return 1.0f;
    case kMilliseconds:
      return mSampleRate * 0.001f;
    case kBarsBeatsTicks:
      return mSamplesPerTick;
    case kRelative:
      if (!(mLength > 1.0f)) return 1.0f;
      // Inclusive makes the last position read 1.0: with length 5, position 4 gives 4 / 4,
      // otherwise 4 / 5 = 0.8.
      return inclusive ? mLength - 1.0f : mLength;
    default:
      return 1.0f;
  }
}

float TParamUnitsParams::GetUnitFactor(bool inclusive) {
  if ((mUnits < kPlain || mUnits > kNoteNames) && !mInvalidReported) {
    // Painting views ask many times a second: the report is made once.
    mInvalidReported = true;
    ShowMessageTextOk("Invalid X Units!");
  }
  return UnitFactor(inclusive);
}

float TParamUnitsParams::GetLengthInUnits(bool inclusive) {
  // Answered directly, since dividing by the inclusive factor would give 1.25 for a length of 5.
  if (mUnits == kRelative) return 1.0f;
  return mLength / GetUnitFactor(inclusive);
}

TStr TParamUnitsParams::FormatValue(float value, bool inclusive) {
  switch (mUnits) {
    case kBarsBeatsTicks: {
      // A tick length of 0 (only from a file) cannot divide: the value is shown as it is.
      if (mSamplesPerTick == 0.0f) return TStr::Formatted("%d", Truncate(value));
      const double t = static_cast<double>(value) / mSamplesPerTick;
      int32_t n = Truncate(t);
      // Truncation would put positions just left of the start into tick 0; -0.5 becomes -1
      // instead.
      if (t < 0.0) n -= 1;
      if (mTicksPerBeat < 1) return TStr::Formatted("%d", n);
      const int32_t beat = n / mTicksPerBeat, tick = n % mTicksPerBeat;
      // Bars and beats count from 1, ticks from 0. With 1000 samples per tick, 24 ticks and 4
      // beats, 123000 is tick 123, thus beat 5 and tick 3, shown as "2:2:3".
      if (mBeatsPerBar > 0) return TStr::Formatted("%d:%d:%d", beat / mBeatsPerBar + 1, beat % mBeatsPerBar + 1, tick);
      return TStr::Formatted("%d:%d", beat + 1, tick);
    }
    case kMilliseconds:
      return TStr::Formatted("%.1f ms", UnsignedZero(static_cast<double>(value) / (mSampleRate * 0.001), 1));
    case kNoteNames:
      return NoteNameText(Truncate(value));
    case kPlain:
      return TStr::Formatted("%d", Truncate(value));
    default:
      // Relative positions arrive here, and so do units outside 0..4, whose one-time report
      // GetUnitFactor makes.
      return TStr::Formatted("%.4f", UnsignedZero(static_cast<double>(value / GetUnitFactor(inclusive)), 4));
  }
}

// Nine values of four bytes make up kStoredSize. Read must take them in the same order, in which
// mSetting9 comes before mSetting7 and mSetting8.
void TParamUnitsParams::Write(TInOut& s) const {
  s.WriteInt32(mUnits);
  s.WriteFloatArray(&mSampleRate, 1);
  s.WriteFloatArray(&mTempo, 1);
  s.WriteFloatArray(&mSamplesPerTick, 1);
  s.WriteInt32(mTicksPerBeat).WriteInt32(mBeatsPerBar).WriteInt32(mSetting9);
  s.WriteFloatArray(&mSetting7, 1);
  s.WriteFloatArray(&mSetting8, 1);
}

int32_t TParamUnitsParams::Read(TInOut& s) {
  s.ReadInt32(mUnits);
  s.ReadFloatArray(&mSampleRate, 1);
  s.ReadFloatArray(&mTempo, 1);
  s.ReadFloatArray(&mSamplesPerTick, 1);
  s.ReadInt32(mTicksPerBeat).ReadInt32(mBeatsPerBar).ReadInt32(mSetting9);
  s.ReadFloatArray(&mSetting7, 1);
  s.ReadFloatArray(&mSetting8, 1);
  return kStoredSize;
}
