// Tests of the sample analysis: table size, marks of silence and of a periodic sound, the
// lookups, and the refusal of low rates.
#include "audiofiles/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/MessageError.h"

namespace {

// Checks the analysis on sounds whose marks can be worked out by hand. Source builds a mono float
// buffer, left silent for a period of 0 and otherwise filled with a sine; the tests pass such
// buffers to CreateAudioAnalysis and compare the marks, the lookups or the exception that comes
// back.
EPtr<IAudioBuf> Source(int frames, int rate, double period) {
  EPtr<IAudioBuf> b(CreateAudioBuf(1, 0, 32, 1, rate, frames, 0));
  if (period > 0)
    for (int i = 0; i < frames; ++i) b->SetSample(i, static_cast<float>(std::sin(2 * M_PI * i / period)), 0);
  return b;
}

TEST(AudioAnalysis, SilenceMarksEveryHop) {
  EPtr<IAudioBuf> src = Source(1000, 44100, 0);
  EPtr<IAudioAnalysis> a(CreateAudioAnalysis(src.Get(), nullptr));
  EXPECT_EQ(a->GetHop(), 220);
  ASSERT_EQ(a->GetNumFrames(), 6);
  // Six 4-byte entries plus the 24-byte record header.
  EXPECT_EQ(a->GetStreamSize(), 48);
  const int32_t want[] = {0, 220, 440, 660, 880, 1000};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a->GetMarks()[k], want[k]) << k;
  EPtr<IAudioBuf> even = Source(880, 44100, 0);
  EPtr<IAudioAnalysis> b(CreateAudioAnalysis(even.Get(), nullptr));
  // 880 frames are exactly four hops of 220, so only the closing entry is added.
  ASSERT_EQ(b->GetNumFrames(), 5);
  EXPECT_EQ(b->GetMarks()[4], 880);
}

TEST(AudioAnalysis, PeriodicSoundMarksItsPeriods) {
  EPtr<IAudioBuf> src = Source(44100 / 10, 44100, 400.0);  // 110.25 Hz
  EPtr<IAudioAnalysis> a(CreateAudioAnalysis(src.Get(), nullptr));
  // Successive marks lie about one period apart.
  int distinct = 0;
  for (int k = 1; k < a->GetNumFrames() - 4; ++k) {  // the last marks see the end
    const int32_t step = a->GetMarks()[k] - a->GetMarks()[k - 1];
    // Blocks without a mark of their own repeat the previous one.
    if (step == 0) continue;
    ++distinct;
    EXPECT_NEAR(step, 400, 8) << k;
  }
  EXPECT_GE(distinct, 8);
  int32_t p = 1000;
  float d = 10.0f;
  a->GetPeriod(p, d);
  EXPECT_NEAR(d, 400.0f, 8.0f);
}

TEST(AudioAnalysis, LookupsSnapToTheTable) {
  EPtr<IAudioBuf> src = Source(1000, 44100, 0);
  EPtr<IAudioAnalysis> a(CreateAudioAnalysis(src.Get(), nullptr));
  int32_t p = -7;
  EXPECT_EQ(a->FindMark(p), 0);
  EXPECT_EQ(p, 0);
  p = 5000;
  EXPECT_EQ(a->FindMark(p), 5);
  EXPECT_EQ(p, 1000);
  // 500 lies in block 500 / 220 = 2, whose mark is 440.
  p = 500;
  EXPECT_EQ(a->FindMark(p), 2);
  EXPECT_EQ(p, 440);
  p = 1000;
  float d = 3.0f;
  a->GetPeriod(p, d);
  EXPECT_EQ(d, 5.0f);  // at the end no period is left
}

TEST(AudioAnalysis, RefusesRatesBelow200HzAndIntegerSources) {
  // 199 * 0.005 truncates to a hop of 0, by which the frame count could not be divided.
  EPtr<IAudioBuf> slow = Source(100, 199, 0);
  EXPECT_THROW(EPtr<IAudioAnalysis>(CreateAudioAnalysis(slow.Get(), nullptr)), TMessageError);
  EPtr<IAudioBuf> ints(CreateAudioBuf(0, 0, 16, 1, 44100, 100, 0));
  EXPECT_THROW(EPtr<IAudioAnalysis>(CreateAudioAnalysis(ints.Get(), nullptr)), TMessageError);
}

}  // namespace
