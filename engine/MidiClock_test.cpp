// MIDI clock through the engine's own MIDI input: following an incoming clock (tempo and song
// position), ticks without audio, the clock reset of the flag switches, and clock sending.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "engine/MidiInput.h"

using namespace enginetest;

namespace {

constexpr int kRate = 44100;
constexpr uint8_t kClock = 0xF8;
constexpr uint8_t kStart = 0xFA;
constexpr uint8_t kStop = 0xFC;

// Samples between two clocks at a tempo.
int ClockInterval(double bpm) { return static_cast<int>(std::lround(60.0 * kRate / (24.0 * bpm))); }

// An engine fed by a MIDI input while "audio runs" on this thread.
struct ClockedEngine {
  EngineFixture f;
  EngineMidiInput midi;
  int64_t now = 0;  // samples processed

  ClockedEngine() {
    f.engine->SetHooks(&midi);
    f.engine->SetExternalSync(true);
    f.engine->SetAudioRunning(true);
  }
  ~ClockedEngine() {
    f.engine->SetAudioRunning(false);
    f.engine->SetHooks(nullptr);
  }
  void Process(int frames) {
    f.engine->ProcessBlock(nullptr, nullptr, 0, 0, frames);
    now += frames;
  }
  // `count` clocks `interval` samples apart, the first at `first` samples from now, played in
  // blocks of 256; after each block the song position never runs past the next clock.
  void Clocks(int count, int interval, int first = 0) {
    const int64_t end = now + first + static_cast<int64_t>(count - 1) * interval + 1;
    int sent = 0;
    int64_t nextAt = now + first;
    while (now < end) {
      const int frames = static_cast<int>(std::min<int64_t>(256, end - now));
      while (sent < count && nextAt < now + frames) {
        midi.Add(static_cast<int32_t>(nextAt - now), 1, kClock, 0, 0);
        ++sent;
        nextAt += interval;
      }
      Process(frames);
    }
  }
};

TEST(MidiClock, FollowsTheTempoAndSnapsThePositionToTheTicks) {
  ClockedEngine c;
  TAudioEngine& e = *c.f.engine;
  c.midi.Add(0, 1, kStart, 0, 0);
  c.Process(64);
  ASSERT_TRUE(e.IsRunning());
  EXPECT_EQ(e.GetSongPosition(), 0.0);  // no tick yet: the position waits at the start

  const int interval = ClockInterval(125.0);
  c.Clocks(1, interval);  // the first tick stands at position 0 (plus its frame's step)
  EXPECT_LT(e.GetSongPosition(), 0.01);
  c.Process(interval / 2);  // half-way: about half a clock on at the tempo, never past 1
  const double half = e.GetSongPosition();
  EXPECT_GT(half, 0.0);
  EXPECT_LE(half, 1.0);
  c.Process(interval * 4);  // the clock is late: the position stops at the next tick
  EXPECT_EQ(e.GetSongPosition(), 1.0);

  // 96 more ticks at 125 BPM, the first right now: from 1 to 96. The long gap before them
  // measured no tempo; the first interval after it is the tempo.
  c.Clocks(96, interval);
  EXPECT_NEAR(e.GetSongPosition(), 96.0, 0.01);
  EXPECT_EQ(e.GetTempo(), 125.0f);

  c.midi.Add(0, 1, kStop, 0, 0);
  c.Process(16);
  EXPECT_FALSE(e.IsRunning());
  const double stoppedAt = e.GetSongPosition();
  c.Clocks(24, ClockInterval(100.0), ClockInterval(100.0));  // stopped: the tempo still follows, the position stays
  EXPECT_EQ(e.GetSongPosition(), stoppedAt);
  EXPECT_LT(e.GetTempo(), 110.0f);
}

TEST(MidiClock, SwitchingAFlagOnResetsTheTempoSmoothing) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "with a flag switched" : "without");
    ClockedEngine c;
    TAudioEngine& e = *c.f.engine;
    c.Clocks(48, ClockInterval(125.0));
    ASSERT_NEAR(e.GetTempo(), 125.0, 0.5);
    if (reset) {
      e.SetSyncModeB(true);
      e.SetExternalSync(true);
    }
    c.Clocks(2, ClockInterval(90.0), ClockInterval(90.0));
    // After a reset the first interval is the tempo; else it is smoothed into the old one.
    if (reset) EXPECT_NEAR(e.GetTempo(), 90.0, 0.05);
    else EXPECT_GT(e.GetTempo(), 115.0);
  }
}

TEST(MidiClock, TicksWithoutAudioAdvanceTheCountOnly) {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  e.SetExternalSync(true);
  f.ensemble->DispatchMidi(1, kMidiSystem, 0xA, 0, 0);  // start
  ASSERT_TRUE(e.IsRunning());
  const float tempo = e.GetTempo();
  for (int i = 0; i < 5; ++i) f.ensemble->DispatchMidi(1, kMidiSystem, 0x8, 0, 0);
  EXPECT_EQ(e.GetSongPosition(), 4.0);  // the first tick stands at 0
  EXPECT_EQ(e.GetTempo(), tempo);
  // Not following: a clock does nothing.
  e.SetExternalSync(false);
  f.ensemble->DispatchMidi(1, kMidiSystem, 0x8, 0, 0);
  EXPECT_EQ(e.GetSongPosition(), 4.0);
}

TEST(MidiClock, FlagBSendsAClockAtEveryWholeClockThroughTheEnsemblesOutput) {
  EngineFixture f;
  TAudioEngine& e = *f.engine;
  MidiOutRecorder out(*f.ensemble);
  e.SetTempo(120.0f);  // 48 clocks a second
  e.SetSyncModeB(true);
  e.ProcessBlock(nullptr, nullptr, 0, 0, 1000);  // stopped: no clock
  EXPECT_TRUE(out.status.empty());
  e.Start(0);
  for (int i = 0; i < kRate / 441; ++i) e.ProcessBlock(nullptr, nullptr, 0, 0, 441);
  e.Stop();
  ASSERT_FALSE(out.status.empty());
  EXPECT_EQ(out.status.front(), kStart);
  EXPECT_EQ(out.status.back(), kStop);
  EXPECT_NEAR(out.Count(kClock), 48, 1);
  EXPECT_EQ(out.Count(kClock), static_cast<int>(std::floor(e.GetSongPosition())));

  // Without flag B nothing is sent.
  out.status.clear();
  e.SetSyncModeB(false);
  e.Start(1);
  e.ProcessBlock(nullptr, nullptr, 0, 0, 4410);
  e.Stop();
  EXPECT_TRUE(out.status.empty());
}

}  // namespace
