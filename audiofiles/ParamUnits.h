// The unit of a horizontal axis (of a table or a waveform view) and its text form: plain
// numbers, relative positions, milliseconds, bars:beats:ticks or note names. Tables store two of
// these records in table files; the waveform views one in their view parameters.
#pragma once

#include <cstdint>

#include "base/TStr.h"

class TInOut;

// The name of MIDI note n with its octave ("C3" for 60); negative notes count down from C-2.
TStr NoteNameText(int32_t n);

class TParamUnitsParams {
 public:
  enum Units : int32_t {
    kPlain = 0,
    kRelative = 1,
    kMilliseconds = 2,
    kBarsBeatsTicks = 3,
    kNoteNames = 4,
  };
  // Bytes of the stored form.
  static constexpr int32_t kStoredSize = 36;

  TParamUnitsParams() = default;
  virtual ~TParamUnitsParams() = default;
  TParamUnitsParams(const TParamUnitsParams&) = default;
  TParamUnitsParams& operator=(const TParamUnitsParams&) = default;

  // Milliseconds need a positive sample rate and bars a positive tick length; false (nothing
  // changed) otherwise. Values outside 0..4 are taken as given.
  bool SetUnits(int32_t units);
  // At least 0.001 bpm; true when the tempo changed. The tick length follows it.
  bool SetTempo(float bpm);
  // At least 1.0; true when the rate (or, in bars, the tick length's tempo) changed.
  bool SetSampleRate(float rate);
  // At least 1; the tick length follows it.
  void SetTicksPerBeat(int32_t ticks);
  void SetBeatsPerBar(int32_t beats) { mBeatsPerBar = beats; }
  // The length relative positions are measured against (not stored).
  void SetLength(float length) { mLength = length; }

  int32_t GetUnits() const { return mUnits; }
  float GetSampleRate() const { return mSampleRate; }
  float GetTempo() const { return mTempo; }
  float GetSamplesPerTick() const { return mSamplesPerTick; }
  int32_t GetTicksPerBeat() const { return mTicksPerBeat; }
  int32_t GetBeatsPerBar() const { return mBeatsPerBar; }
  float GetLength() const { return mLength; }

  // Axis positions (samples, cells) in one displayed unit; 1.0 for units outside 0..4, which
  // are reported once per record ("Invalid X Units!") and then used silently.
  float GetUnitFactor(bool inclusive);
  // The same factor without any report: safe on the audio thread.
  float UnitFactor(bool inclusive) const;
  float ToUnits(float value, bool inclusive) { return value / GetUnitFactor(inclusive); }
  float FromUnits(float value, bool inclusive) { return GetUnitFactor(inclusive) * value; }
  float GetLengthInUnits(bool inclusive);
  // The position in the record's units: "bars:beats:ticks", "12.5 ms", "C#3", "%d" or "%.4f".
  TStr FormatValue(float value, bool inclusive);

  void Write(TInOut& stream) const;
  // Takes the values as stored; answers the bytes consumed (kStoredSize).
  int32_t Read(TInOut& stream);

  // The settings the tables give a meaning to; stored and copied only here.
  float mSetting7 = 1.0f;
  float mSetting8 = 1.0f;
  int32_t mSetting9 = 0;

 private:
  void UpdateTickLength(int32_t ticksPerBeat);

  int32_t mUnits = kPlain;
  float mSampleRate = 48.0f;
  float mTempo = 120.0f;
  float mSamplesPerTick = 1.0f;
  int32_t mTicksPerBeat = 24;
  int32_t mBeatsPerBar = 4;
  float mLength = 1.0f;
  bool mInvalidReported = false;  // "Invalid X Units!" was shown for this record
};
