// Axis units: tick lengths, unit factors, the text forms, the stored words and their place in
// table files.
#include "audiofiles/ParamUnits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audiofiles/RealArray.h"
#include "io/TInOut.h"
#include "platform/MessageBox.h"
#include "structure/TEnsemble.h"

namespace {

// Checks the axis-unit object: how the tick length follows from tempo, rate and ticks per beat,
// when a unit is refused, how values become text, and how the nine stored words are laid out. Bars
// builds the object that several cases start from, while Bits and Words turn floats and file bytes
// into raw 32-bit words that compare exactly. States the setters refuse are brought in by reading
// hand-made words from a memory file. Where a message box may appear, a recording sink takes it so
// that it can be counted.
uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}

// Copies with memcpy, so `from` need not be aligned for a 32-bit read. The range is not checked:
// from + count * 4 must lie within the bytes.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  std::vector<uint32_t> out(count);
  std::memcpy(out.data(), bytes.data() + from, count * 4);
  return out;
}

// The unit is set last because SetUnits refuses bars while the tick length is 0. A beatsPerBar of
// 0 gives the form without bars.
TParamUnitsParams Bars(int32_t beatsPerBar) {
  TParamUnitsParams u;
  u.SetSampleRate(44100.0f);
  u.SetTempo(120.0f);
  u.SetTicksPerBeat(24);
  u.SetBeatsPerBar(beatsPerBar);
  EXPECT_TRUE(u.SetUnits(TParamUnitsParams::kBarsBeatsTicks));
  return u;
}

TEST(ParamUnits, TickLengthFollowsTempoRateAndTicks) {
  TParamUnitsParams u;
  EXPECT_FALSE(u.SetTempo(120.0f));  // unchanged, yet the tick length is recomputed
  // A beat at 120 lasts 0.5 s, and the default rate is 48, so a tick is 0.5 / 24 * 48, about 1
  // sample. The division is inexact in floats, hence the tolerant comparison.
  EXPECT_FLOAT_EQ(u.GetSamplesPerTick(), 0.5f / 24 * 48.0f);
  // 0.5 s * 44100 / 24 = 918.75, which a float holds exactly.
  EXPECT_EQ(Bars(4).GetSamplesPerTick(), 918.75f);
  // A tempo, rate or tick count of 0 is raised to a small minimum, which keeps the tick length
  // finite.
  EXPECT_TRUE(u.SetTempo(0.0f));
  EXPECT_EQ(u.GetTempo(), 0.001f);
  EXPECT_TRUE(u.SetSampleRate(0.0f));
  EXPECT_EQ(u.GetSampleRate(), 1.0f);
  u.SetTicksPerBeat(0);
  EXPECT_EQ(u.GetTicksPerBeat(), 1);
  // In bars a new rate applies the tempo again.
  TParamUnitsParams bars = Bars(4);
  bars.SetSampleRate(22050.0f);
  EXPECT_EQ(bars.GetSamplesPerTick(), 459.375f);
}

TEST(ParamUnits, UnitsNeedTheirRateOrTickLength) {
  TParamUnitsParams u;
  u.SetTempo(120.0f);
  EXPECT_TRUE(u.SetUnits(TParamUnitsParams::kMilliseconds));
  // Only a file can give a rate of 0 or a tick length of 0.
  std::vector<int32_t> words = {0, 0, 0, 0, 24, 4, 0, 0, 0};
  MemoryFile in;
  // Nine words of 4 bytes: unit, rate, tempo, tick length, ticks per beat, beats per bar, then the
  // three settings.
  in.openBuffer(1, words.data(), 36);
  EXPECT_EQ(u.Read(in), 36);
  EXPECT_FALSE(u.SetUnits(TParamUnitsParams::kMilliseconds));
  EXPECT_FALSE(u.SetUnits(TParamUnitsParams::kBarsBeatsTicks));
  EXPECT_EQ(u.GetUnits(), 0);
  // A number that names no unit is accepted here; it is reported when a factor or a text is asked
  // for.
  EXPECT_TRUE(u.SetUnits(7));
}

TEST(ParamUnits, FormatsEachUnit) {
  struct Case {
    const char* name;
    TParamUnitsParams units;
    float value;
    bool inclusive;
    const char* text;
  };
  TParamUnitsParams ms;
  // 48 samples make a millisecond: 4800 gives 100.0, -1 gives -0.02 and loses its sign in
  // rounding, and -2.5 gives -0.05, shown as -0.1.
  ms.SetSampleRate(48000.0f);
  ms.SetUnits(TParamUnitsParams::kMilliseconds);
  TParamUnitsParams notes;
  notes.SetUnits(TParamUnitsParams::kNoteNames);
  TParamUnitsParams relative;
  relative.SetUnits(TParamUnitsParams::kRelative);
  // Inclusive division is by length - 1, so 50 / 100 and 50.5 / 101 both give 0.5.
  relative.SetLength(101.0f);
  TParamUnitsParams plain;
  // 44100 samples are 48 ticks, or two beats of 24. Bars and beats count from 1 and ticks from 0,
  // which gives 1:3:0.
  const Case cases[] = {
      {"bars", Bars(4), 44100.0f, false, "1:3:0"},
      {"beats without bars", Bars(0), 44100.0f, false, "3:0"},
      {"before the start", Bars(4), -1.0f, false, "1:1:-1"},
      {"milliseconds", ms, 4800.0f, false, "100.0 ms"},
      {"a sample before the start is zero milliseconds", ms, -1.0f, false, "0.0 ms"},
      {"rounding away from zero stays negative", ms, -2.5f, false, "-0.1 ms"},
      {"note", notes, 61.7f, false, "C#3"},
      {"note below zero", notes, -1.0f, false, "B-3"},
      {"note 60", notes, 60.0f, false, "C3"},
      {"note 0", notes, 0.0f, false, "C-2"},
      {"relative inclusive", relative, 50.0f, true, "0.5000"},
      {"relative", relative, 50.5f, false, "0.5000"},
      {"relative just below zero", relative, -0.001f, false, "0.0000"},
      {"plain truncates", plain, -3.9f, false, "-3"},
  };
  for (Case c : cases) EXPECT_EQ(c.units.FormatValue(c.value, c.inclusive).ToStd(), c.text) << c.name;
}

TEST(ParamUnits, FactorsAndLengths) {
  TParamUnitsParams relative;
  relative.SetUnits(TParamUnitsParams::kRelative);
  relative.SetLength(101.0f);
  EXPECT_EQ(relative.GetUnitFactor(true), 100.0f);
  EXPECT_EQ(relative.GetUnitFactor(false), 101.0f);
  EXPECT_EQ(relative.GetLengthInUnits(true), 1.0f);
  // With a length of 1 the inclusive factor would be 0; it is 1 instead, so it can be divided by.
  relative.SetLength(1.0f);
  EXPECT_EQ(relative.GetUnitFactor(true), 1.0f);
  TParamUnitsParams bars = Bars(4);
  bars.SetLength(44100.0f);
  EXPECT_EQ(bars.GetLengthInUnits(false), 48.0f);
  EXPECT_EQ(bars.ToUnits(918.75f * 3, false), 3.0f);
  EXPECT_EQ(bars.FromUnits(2.0f, false), 1837.5f);
}

TEST(ParamUnits, BrokenStoredUnitsAreReportedOnceAndNeverDivideByZero) {
  // Declared before the scope, so that the sink outlives the object holding its address.
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scope(&sink);
  TParamUnitsParams u;
  u.SetUnits(9);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(u.GetUnitFactor(false), 1.0f);
    EXPECT_EQ(u.FormatValue(2.5f, false).ToStd(), "2.5000");
  }
  // ASSERT stops the case here, since the next line indexes the first box.
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Invalid X Units!");
  // Bars read with a tick length of 0 show the value as a number.
  std::vector<int32_t> words = {3, 0, 0, 0, 24, 4, 0, 0, 0};
  MemoryFile in;
  in.openBuffer(1, words.data(), 36);
  TParamUnitsParams zero;
  zero.Read(in);
  EXPECT_EQ(zero.FormatValue(1234.9f, false).ToStd(), "1234");
  EXPECT_EQ(sink.shown.size(), 1u);
}

// The stored words in their order, and two records of a table file read back through the
// table's own reader.
TEST(ParamUnits, StoredWordsInTheirOrderAlsoInTableFiles) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scope(&sink);
  // Declared before the tables because each table's destructor takes itself out of the ensemble's
  // list.
  TEnsemble ensemble(nullptr);
  TRealArray table(&ensemble);
  ASSERT_EQ(table.Resize(4, 2), 0);
  TParamUnitsParams& x = table.mXUnits;
  x.SetSampleRate(44100.0f);
  x.SetTempo(90.0f);
  x.SetTicksPerBeat(96);
  x.SetBeatsPerBar(3);
  ASSERT_TRUE(x.SetUnits(TParamUnitsParams::kBarsBeatsTicks));
  // Values unlike the defaults and each other, so that two swapped words would show.
  x.mSetting7 = 2.5f;
  x.mSetting8 = -1.0f;
  x.mSetting9 = 77;
  MemoryFile out;
  out.openOwned(2, 256, 256);
  table.WriteTableFile(out);
  std::vector<uint8_t> bytes(out.data(), out.data() + out.usedSize());
  // 13 header words, then the horizontal record, then the vertical one (defaults).
  const std::vector<uint32_t> xWords = {3, Bits(44100.0f), Bits(90.0f), Bits(x.GetSamplesPerTick()), 96, 3, 77,
                                        Bits(2.5f), Bits(-1.0f)};
  const std::vector<uint32_t> yWords = {0, Bits(48.0f), Bits(120.0f), Bits(1.0f), 24, 4, 0, Bits(1.0f), Bits(1.0f)};
  // The header takes 13 * 4 = 52 bytes and a unit record 36, so the second record starts at 88.
  EXPECT_EQ(Words(bytes, 52, 9), xWords);
  EXPECT_EQ(Words(bytes, 88, 9), yWords);
  TRealArray back(&ensemble);
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  ASSERT_TRUE(back.ReadTableFile(in));
  const TParamUnitsParams& bx = back.mXUnits;
  EXPECT_EQ(bx.GetUnits(), 3);
  EXPECT_EQ(bx.GetTempo(), 90.0f);
  EXPECT_EQ(bx.GetSamplesPerTick(), x.GetSamplesPerTick());
  EXPECT_EQ(bx.GetBeatsPerBar(), 3);
  EXPECT_EQ(bx.mSetting9, 77);
  EXPECT_EQ(bx.mSetting8, -1.0f);
  EXPECT_EQ(bx.GetLength(), 4.0f);  // not stored: the table's width
  EXPECT_EQ(back.mYUnits.GetLength(), 2.0f);
  EXPECT_TRUE(sink.shown.empty());
}

}  // namespace
