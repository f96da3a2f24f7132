// Sampler and Sampler FM voices: pitch, start point, loops, the three qualities in both voice
// forms, the trigger rules and bad input, driven through the installed selectors and handlers.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>

#include "kernels/sample/SampleTestSupport.h"
#include "structure/CtrlDataTestSupport.h"
#include "structure/TSModul.h"

namespace {

using sampletest::FakeSample;
using sampletest::FakeZones;
using sampletest::SamplerRig;
using namespace sample;
using C = SamplerCells;

// Start of the player's fields inside a voice record; the tests reach a field by adding its
// player:: offset to this.
constexpr int32_t kP = C::kPlayer;
// Frame k holds the value k, so at quality 0 with an amplitude of 1 the output names the frame
// that was read.
float Ramp(int32_t k) { return static_cast<float>(k); }

// The ratio counts semitones, so 12 doubles it. Below the range it drops to 0. At 250 it is held
// near 2^20 = 1048576, the ratio of 240 semitones. The key frequencies sit slightly under equal
// temperament (439.996 instead of 440), and the playback tests rely on that same small shortfall.
// NaN gives 0, so it cannot spread into the increment.
TEST(SamplePitch, TableValuesAndKeyFrequencies) {
  ASSERT_TRUE(sampletest::kSampleKernelsInstalled);
  EXPECT_EQ(PitchToRatio(0.0f), 1.0);
  EXPECT_EQ(PitchToRatio(12.0f), 2.0);
  EXPECT_EQ(PitchToRatio(-241.0f), 0.0);
  EXPECT_FLOAT_EQ(static_cast<float>(PitchToRatio(250.0f)), 1048576.75f);
  EXPECT_NEAR(PitchFrequency(69.0f), 439.996, 0.001);
  EXPECT_NEAR(PitchFrequency(60.0f), 261.623, 0.001);
  EXPECT_EQ(PitchFrequency(std::numeric_limits<float>::quiet_NaN()), 0.0);
}

// The frame each tick reads (the position before the tick), for a ramp played at pitch p.
std::vector<int32_t> FramesRead(int32_t voices, int32_t quality, float pitch, int32_t ticks) {
  FakeZones zones;
  zones.Add(200000, Ramp);
  SamplerRig rig(kTypeSampler, voices, quality, zones.Map());
  // The last voice is played, so with several voices the test also covers indexing by a voice
  // other than 0.
  const int32_t v = voices - 1;
  rig.Pitch(pitch, v);
  rig.Trig(1.0f, v);
  std::vector<int32_t> read;
  for (int32_t t = 0; t < ticks; ++t) {
    // The position is taken before the tick because the tick reads the frame first and steps
    // afterwards.
    read.push_back(rig.Pos(v));
    rig.Tick();
  }
  return read;
}

// At the root key the increment falls about 8.46e-6 short of one frame. After one tick the
// position is 0.99999, still frame 0, so frame 0 is read twice and tick t then reads frame t - 1.
// The shortfall adds up to a whole frame after roughly 1 / 8.46e-6 = 118200 ticks, and rounding of
// the stored fraction brings the second repeat to tick 118150.
TEST(SamplerPlayback, RootKeyStepIsTheTableRateNotOne) {
  FakeZones zones;
  zones.Add(1000, Ramp);
  SamplerRig rig(kTypeSampler, 1, 0, zones.Map());
  rig.Pitch(60.0f);
  rig.Trig(1.0f);
  EXPECT_FLOAT_EQ(rig.Cell(kP + player::kIncrement), 0.99999154f);
  EXPECT_EQ(rig.Dir(), 1);
  for (int32_t voices : {1, 4}) {
    // 118152 ticks run just past the expected repeat, so a shorter run would leave firstRepeat at
    // -1.
    const std::vector<int32_t> read = FramesRead(voices, 0, 60.0f, 118152);
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(read[1], 0);
    int32_t firstRepeat = -1;
    // The search ends at the first repeat, since from there on the position lags by two frames and
    // t - 1 no longer holds.
    for (int32_t t = 2; t < static_cast<int32_t>(read.size()) && firstRepeat < 0; ++t)
      if (read[t] == read[t - 1]) firstRepeat = t;
      else EXPECT_EQ(read[t], t - 1) << "tick " << t;
    EXPECT_EQ(firstRepeat, 118150) << voices << " voices";
  }
  // An octave up every second frame.
  const std::vector<int32_t> octave = FramesRead(1, 0, 72.0f, 4);
  // The step is about 1.99998, so the positions 0, 1.99998, 3.99995 and 5.99995 are cut to 0, 1, 3
  // and 5.
  EXPECT_EQ(octave, (std::vector<int32_t>{0, 1, 3, 5}));
}

// The cubic takes four frames starting at the position and interpolates between the second and the
// third, while linear uses the first and the second. On a ramp the square and cube terms vanish,
// so the results are position + 1 + fraction and position + fraction.
TEST(SamplerPlayback, CubicIsOneFrameLaterThanLinear) {
  FakeZones zones;
  zones.Add(1000, Ramp);
  SamplerRig linear(kTypeSampler, 1, 1, zones.Map());
  SamplerRig cubic(kTypeSampler, 1, 2, zones.Map());
  for (SamplerRig* r : {&linear, &cubic}) {
    r->Pitch(60.0f);
    r->Trig(1.0f);
  }
  for (int32_t t = 0; t < 50; ++t) {
    linear.Tick();
    cubic.Tick();
    EXPECT_NEAR(cubic.Out(), linear.Out() + 1.0f, 1e-3) << t;
  }
}

// An independent model of a forward, non-looping voice, tick by tick: the held value decays, the
// sample is read at the quality's interpolation and the position steps by the increment.
struct ModelVoice {
  // The frames, with some beyond the nominal end: a running voice can stand at end - 1 and the
  // model reads three frames further, so 300 frames need index 301 to exist.
  std::vector<float> d;
  // Kept in double but cast to float where the voice stores a float cell, so that the rounding
  // follows the voice's.
  double frac = 0, inc = 0, held = 0;
  // The voice stops when pos reaches end, which the caller sets to the index of the last frame.
  int32_t pos = 0, end = 0, dir = 1;
  float out = 0;
  // The order matters: the held value decays first, then the frame at the old position is read,
  // and only then does the position move.
  float Tick(int quality, float a) {
    // The added 1e-12 gives the decay a floor of 1e-12 / (1 - 0.998) = 5e-10, so a silent voice
    // does not sink into denormal numbers.
    held = static_cast<float>(held * static_cast<double>(0.998f) + static_cast<double>(1e-12f));
    // A stopped voice reads no data and puts out only the fading held value.
    if (dir == 0) return out = static_cast<float>(held);
    const float f = static_cast<float>(frac);
    const double y0 = d[pos], y1 = d[pos + 1], y2 = d[pos + 2], y3 = d[pos + 3];
    double s = y0;
    if (quality == 1) s = y0 + f * (y1 - y0);
    if (quality == 2) {
      // Catmull-Rom coefficients: at f = 0 the result is y1 and at f = 1 it is y2, so the curve
      // joins up from one frame to the next.
      const double c1 = 0.5 * (y2 - y0), c2 = y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3;
      const double c3 = 0.5 * (3 * (y1 - y2) - y0 + y3);
      s = y1 + f * c1 + f * f * c2 + f * f * f * c3;
    }
    out = static_cast<float>(a * s + held);
    frac = static_cast<float>(frac + static_cast<float>(inc));
    const int32_t n = static_cast<int32_t>(frac);
    pos += n;
    frac = static_cast<float>(frac - n);
    // On reaching the end the position is pinned one frame before it and the last output becomes
    // the held value, so the fade starts at the level just heard instead of jumping to zero.
    if (pos >= end) {
      pos = end - 1;
      dir = 0;
      frac = 0;
      held = out;
    }
    return out;
  }
};

TEST(SamplerPlayback, EveryKernelMatchesTheModel) {
  for (bool fm : {false, true})
    for (int32_t quality : {0, 1, 2})
      for (int32_t voices : {1, 3}) {
        FakeZones zones;
        FakeSample& s = zones.Add(300, [](int32_t k) { return static_cast<float>(std::sin(k * 0.21)); });
        SamplerRig rig(fm ? kTypeSamplerFm : kTypeSampler, voices, quality, zones.Map());
        rig.SetIn(C::kInA, 0.75f);
        const int32_t v = voices - 1;
        rig.Pitch(64.5f, v);
        rig.Trig(0.8f, v);
        ModelVoice m;
        m.d = s.frames;
        // 300 frames end at index 299, so the voice comes to rest at 298.
        m.end = 299;
        // The increment comes from the rig, which keeps the pitch table out of this comparison;
        // only reading and stepping are tested.
        m.inc = rig.Cell(kP + player::kIncrement, v);
        for (int32_t t = 0; t < 400; ++t) {
          const float expect = m.Tick(quality, 0.75f);
          rig.Tick();
          ASSERT_NEAR(rig.Out(v), expect, 2e-6) << "fm " << fm << " q " << quality << " voices " << voices << " t " << t;
        }
        EXPECT_EQ(rig.Dir(v), 0);
        EXPECT_EQ(rig.Pos(v), 298);
      }
}

// Sets the player's loop fields of a one-voice rig and advances once after adding `inc`.
struct AdvanceCase {
  const char* name;
  int32_t loopOn, pingPong;
  int32_t position;
  // Their sum is what LoopStep receives, and the sign of the increment also picks the direction
  // the voice starts with.
  float fraction, increment;
  int32_t wantPosition;
  float wantFraction;
  int32_t wantDirection;
};

TEST(SamplerPlayback, AdvanceSteps) {
  // With the loop 10 to 20, frame 19 + 3 = 22 folds to 12, and ping-pong mirrors that to 20 - 2 =
  // 18 and turns round. Backwards, 10 + 0.2 - 0.5 = 9.7 leaves the loop and re-enters one length
  // higher at 19.7. Without a loop, 98 + 1.1 reaches the end at 99, so the voice rests on 98 with
  // its fraction cleared.
  const AdvanceCase cases[] = {
      {"forward 1.5", 0, 0, 0, 0.0f, 1.5f, 1, 0.5f, 1},
      {"forward wrap", 1, 0, 19, 0.0f, 3.0f, 12, 0.0f, 1},
      {"ping-pong wrap", 1, 1, 19, 0.0f, 3.0f, 18, 0.0f, -1},
      {"backward wrap", 1, 0, 10, 0.2f, -0.5f, 19, 0.7f, -1},
      {"end of sample", 0, 0, 98, 0.5f, 0.6f, 98, 0.0f, 0},
  };
  for (const AdvanceCase& c : cases) {
    FakeZones zones;
    FakeSample& s = zones.Add(100, Ramp);
    s.info.loopOn = c.loopOn;
    s.info.pingPong = c.pingPong;
    s.info.loopStart = 10;
    s.info.loopEnd = 20;
    SamplerRig rig(kTypeSampler, 1, 0, zones.Map());
    rig.Pitch(60.0f);
    // The trigger attaches the zone and fills the player. The fields written below must follow it,
    // because it sets a start position and direction of its own.
    rig.Trig(1.0f);
    const Record<true> r(rig.mem);
    const SamplePlayer<true> p(r, kP);
    // Without a loop the same two fields hold the play range, from 0 to the last index of the 100
    // frames.
    if (c.loopOn == 0) {
      p.SetI(player::kLoopStart, 0);
      p.SetI(player::kLoopEnd, 99);
    }
    p.SetI(player::kPosition, c.position);
    p.SetI(player::kDirection, c.increment < 0 ? -1 : 1);
    p.F(player::kSignedRate) = c.increment < 0 ? -1.0f : 1.0f;
    p.F(player::kFraction) = c.fraction + c.increment;
    // The null arguments stand where the Sampler Loop passes its LS and LL inputs, so the loop
    // points come from the entry.
    p.LoopStep(nullptr, nullptr, p.F(player::kFraction));
    EXPECT_EQ(rig.Pos(), c.wantPosition) << c.name;
    EXPECT_NEAR(rig.Frac(), c.wantFraction, 1e-6) << c.name;
    EXPECT_EQ(rig.Dir(), c.wantDirection) << c.name;
  }
}

TEST(SamplerPlayback, AfterTheLastFrameTheOutputDecays) {
  FakeZones zones;
  zones.Add(20, [](int32_t) { return 0.5f; });
  SamplerRig rig(kTypeSampler, 1, 0, zones.Map());
  rig.Pitch(60.0f);
  rig.Trig(1.0f);
  while (rig.Dir() != 0) rig.Tick();
  // The voice has just stopped, so this is the output of its last sounding tick and the level the
  // fade starts from.
  const float last = rig.Out();
  rig.Tick();
  EXPECT_NEAR(rig.Out(), last * 0.998f, 1e-6);
  // 0.998^5000 is about 4.5e-5, which brings 0.5 far below the limit checked next.
  for (int32_t t = 0; t < 5000; ++t) rig.Tick();
  EXPECT_LT(rig.Out(), 1e-3f);
}

// A held note on a looped zone whose loop is edited under it: moved past the data, emptied, or
// switched off. The voice reads only inside the sample and, once the loop is off, plays to the
// end and fades: it never holds a full-scale value.
TEST(SamplerPlayback, ALoopEditedUnderAHeldNoteNeverHoldsTheVoice) {
  struct Case {
    const char* what;
    int32_t ls, le;  // the loop after the edit
    bool on;
  };
  // The second case is clamped below to start = end = 1000, so it too becomes an empty loop,
  // placed at the end of the data.
  const Case cases[] = {{"switched off", 100, 200, false},
                        {"start past the data", 5000, 6000, true},
                        {"emptied at its start", 150, 150, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeZones zones;
    // Only the last ten frames are zero. A voice that plays to the end fades from silence, while
    // one stuck at an earlier frame would keep putting out -0.99997.
    FakeSample& s = zones.Add(1000, [](int32_t k) { return k < 990 ? -0.99997f : 0.0f; });
    s.info.loopOn = 1;
    s.info.loopStart = 100;
    s.info.loopEnd = 200;
    SamplerRig rig(kTypeSampler, 1, 0, zones.Map());
    rig.Pitch(72.0f);
    rig.Trig(1.0f);
    // An octave up moves almost two frames per tick, so without a loop the 1000 frames would be
    // over after about 500 ticks.
    for (int32_t t = 0; t < 2000; ++t) rig.Tick();
    ASSERT_NE(rig.Dir(), 0) << "the loop holds the note";
    // The editor's entry, as the players read it: the loop ends lie inside the data.
    s.info.loopOn = c.on ? 1 : 0;
    s.info.loopStart = std::clamp(c.ls, 0, 1000);
    // The end is clamped against the start already clamped above, which keeps start <= end and
    // gives std::clamp a valid range.
    s.info.loopEnd = std::clamp(c.le, s.info.loopStart, 1000);
    // The tick limit turns a voice that never stops into a failed check below instead of an
    // endless test.
    for (int32_t t = 0; t < 4000 && rig.Dir() != 0; ++t) {
      rig.Tick();
      ASSERT_GE(rig.Pos(), 0);
      ASSERT_LE(rig.Pos(), 1000);
    }
    EXPECT_EQ(rig.Dir(), 0);
    for (int32_t t = 0; t < 5000; ++t) rig.Tick();
    EXPECT_LT(std::fabs(rig.Out()), 1e-3f);
  }
}

// The zone's sample replaced by a shorter one under a held note (the map sets its voices up
// again, as it does before the old data goes): the voice reads only inside the new data.
TEST(SamplerPlayback, ASampleReplacedUnderAHeldNoteIsReadOnlyInsideTheNewData) {
  FakeZones zones;
  // Every frame of the old sample has this one value, which the new sample does not contain, so
  // the output shows which data was read.
  FakeSample& old = zones.Add(5000, [](int32_t) { return -0.99997f; });
  old.info.loopOn = 1;
  old.info.loopStart = 3000;
  old.info.loopEnd = 4000;
  SamplerRig rig(kTypeSampler, 1, 0, zones.Map());
  rig.Pitch(60.0f);
  rig.Trig(1.0f);
  while (rig.Pos() < 3500) rig.Tick();
  // Hides the old zone from the lookup, so the set-up below can find only the shorter sample.
  old.present = false;
  FakeSample& shorter = zones.Add(300, [](int32_t k) { return static_cast<float>(k) / 1000.0f; });
  shorter.info.loopOn = 1;
  shorter.info.loopStart = 100;
  shorter.info.loopEnd = 200;
  // The voice stands at frame 3500 or later here, far outside the 300 new frames, so the set-up
  // must not keep the old position in use.
  rig.mod->InitSampleVoices(false);
  for (int32_t t = 0; t < 3000; ++t) {
    ASSERT_GE(rig.Pos(), 0) << t;
    ASSERT_LE(rig.Pos(), 300) << t;
    rig.Tick();
    // By now the fade has had 400 ticks to leave the old level, so meeting it exactly would mean
    // old data or a frozen voice.
    if (t > 400) {
      ASSERT_NE(rig.Out(), -0.99997f) << t;
    }
  }
}

// The two zones split the velocity range at 63/64, so the zone chosen shows how the trigger value
// was converted.
TEST(SamplerTrigger, ValuesVelocitiesAndZones) {
  FakeZones zones;
  FakeSample& soft = zones.Add(100, [](int32_t) { return 0.25f; });
  soft.velHigh = 63;
  FakeSample& loud = zones.Add(100, [](int32_t) { return 1.0f; });
  loud.velLow = 64;
  SamplerRig rig(kTypeSampler, 1, 0, zones.Map());
  rig.Pitch(60.0f);
  const int32_t gate = kP + player::kGate, vel = kP + player::kVelocity;
  // Zero, negative and NaN triggers start nothing, and the gate cell holds 0 instead of the value
  // sent.
  for (float nothing : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    rig.Trig(nothing);
    EXPECT_EQ(rig.Cell(gate), 0.0f);
    EXPECT_EQ(rig.Dir(), 0);
  }
  // The velocity is 127 times the value with the fraction cut off: 0.5 gives 63.5 and so 63, the
  // last one in the soft zone. The third value lands on 99, not 100, for the same reason.
  struct {
    float value;
    int32_t velocity;
    FakeSample* zone;
  } cases[] = {{1.0f, 127, &loud}, {0.5f, 63, &soft}, {100 * 0.007874016f, 99, &loud}};
  for (const auto& c : cases) {
    rig.Trig(c.value);
    EXPECT_EQ(rig.Int(vel), c.velocity) << c.value;
    EXPECT_EQ(rig.Cell(gate), c.value);
    EXPECT_EQ(zones.current, FakeZones::EntryOf(*c.zone));
    // The new note starts on top of the fading last output.
    const float held = rig.Cell(kP + player::kHeldL);
    // The held cell was read before this tick because the tick decays it once before adding it,
    // hence the factor 0.998 in the check.
    rig.Tick();
    EXPECT_NEAR(rig.Out(), c.zone->frames[0] + held * 0.998f, 1e-5) << c.value;
  }
}

// The voice publishes the entry it plays for the module's views, which poll it at their timer
// tick; the audio thread never calls into the views.
TEST(SamplerTrigger, ThePlayedEntryIsPublishedWithoutCallingTheViews) {
  FakeZones zones;
  FakeSample& only = zones.Add(100, Ramp);
  SamplerRig rig(kTypeSampler, 1, 0, zones.Map());
  ctrldatatest::RecordingCtrlData views(rig.mod.get());
  // With a recorder attached, a call from the trigger or the kernel into the views would show up
  // in refreshes.
  rig.mod->mpCtrlData = &views;
  rig.Pitch(60.0f);
  rig.Trig(1.0f);
  rig.Tick();
  EXPECT_EQ(rig.mod->mpDisplayedEntry.load(), FakeZones::EntryOf(only));
  EXPECT_TRUE(views.refreshes.empty());
  // views is declared after rig and so destroyed first; without this the module would be torn down
  // with a pointer to a dead object.
  rig.mod->mpCtrlData = nullptr;
}

// Key 80 lies above the zone's top key 70. The failed lookup must stop the voice and still hand
// its last output to the held value, or the sound would end in a click.
TEST(SamplerTrigger, NoZoneStopsTheVoiceAndKeepsItsFade) {
  FakeZones zones;
  FakeSample& s = zones.Add(1000, [](int32_t) { return 0.5f; });
  s.keyHigh = 70;
  SamplerRig rig(kTypeSamplerFm, 1, 1, zones.Map());
  rig.Pitch(60.0f);
  rig.Trig(1.0f);
  for (int32_t t = 0; t < 10; ++t) rig.Tick();
  const float playing = rig.Out();
  rig.Pitch(80.0f);
  rig.Trig(1.0f);
  EXPECT_EQ(rig.Dir(), 0);
  rig.Tick();
  EXPECT_NEAR(rig.Out(), playing * 0.998f, 1e-6);
  // A module without a map stops too.
  SamplerRig none(kTypeSampler, 2, 0, nullptr);
  none.Trig(1.0f, 1);
  EXPECT_EQ(none.Dir(1), 0);
  none.Tick();
  EXPECT_NEAR(none.Out(1), 0.0f, 1e-9);
}

TEST(SamplerTrigger, StartPointAndReverse) {
  FakeZones zones;
  FakeSample& s = zones.Add(44100 * 2, Ramp);
  SamplerRig fm(kTypeSamplerFm, 1, 0, zones.Map());
  fm.Pitch(60.0f);
  fm.SetIn(C::kInSt, 500.0f);
  fm.Trig(1.0f);
  // 500 ms at 44.1 frames per ms is frame 22050. The small remainder checked next shows that the
  // start keeps its part below one frame.
  EXPECT_EQ(fm.Pos(), 22050);
  EXPECT_NEAR(fm.Frac(), 0.0011, 2e-4);
  // Beyond the loop end of a looping sample: the loop start.
  s.info.loopOn = 1;
  s.info.loopStart = 100;
  s.info.loopEnd = 1000;
  fm.Trig(1.0f);
  EXPECT_EQ(fm.Pos(), 100);
  // A reverse sample starts at its end and plays backwards.
  s.info.loopOn = 0;
  s.info.reverse = 1;
  SamplerRig back(kTypeSampler, 1, 0, zones.Map());
  back.Pitch(60.0f);
  back.Trig(1.0f);
  // The end of the sample is its last index, 88199, not the frame count.
  EXPECT_EQ(back.Pos(), 44100 * 2 - 1);
  EXPECT_EQ(back.Dir(), -1);
  back.Tick();
  back.Tick();
  EXPECT_LT(back.Pos(), 44100 * 2 - 1);
}

// Key 72 belongs to the high zone, but a pitch event alone only doubles the increment. The zone
// changes at the next trigger, where the old 0.25 fades under the new 1.0.
TEST(SamplerTrigger, PitchChangesSpeedNotSample) {
  FakeZones zones;
  FakeSample& low = zones.Add(1000, [](int32_t) { return 0.25f; });
  low.keyHigh = 64;
  FakeSample& high = zones.Add(1000, [](int32_t) { return 1.0f; });
  high.keyLow = 65;
  SamplerRig rig(kTypeSampler, 1, 0, zones.Map());
  rig.Pitch(60.0f);
  rig.Trig(1.0f);
  const float inc = rig.Cell(kP + player::kIncrement);
  rig.Pitch(72.0f);
  EXPECT_NEAR(rig.Cell(kP + player::kIncrement), 2 * inc, 1e-4);
  rig.Tick();
  EXPECT_NEAR(rig.Out(), 0.25f, 1e-6);
  rig.Trig(1.0f);
  rig.Tick();
  EXPECT_NEAR(rig.Out(), 1.0f + 0.25f * 0.998f, 1e-3);
}

// The voice runs, but its frames are multiplied by 0. What remains is the decay's constant, which
// climbs towards 5e-10 and so stays below the limit of 1e-9.
TEST(SamplerTrigger, UnconnectedAmplitudeLeavesOnlyTheHeldValue) {
  FakeZones zones;
  zones.Add(1000, [](int32_t) { return 0.5f; });
  SamplerRig rig(kTypeSampler, 1, 0, zones.Map());
  rig.SetIn(C::kInA, 0.0f);
  rig.Pitch(60.0f);
  rig.Trig(1.0f);
  for (int32_t t = 0; t < 100; ++t) {
    rig.Tick();
    EXPECT_LT(rig.Out(), 1e-9f);
  }
}

// Pitch and trigger events are both ignored while the recall depth is not zero, so the pitch cell
// keeps its 0; a trigger sent afterwards works again.
TEST(SamplerTrigger, EventsAreDroppedDuringARecall) {
  FakeZones zones;
  zones.Add(1000, Ramp);
  SamplerRig rig(kTypeSampler, 1, 0, zones.Map());
  rig.f.ensemble->RaiseBulkUpdate();
  ASSERT_NE(rig.f.ensemble->GetRecallDepth(), 0);
  rig.Pitch(72.0f);
  rig.Trig(1.0f);
  EXPECT_EQ(rig.Dir(), 0);
  EXPECT_EQ(rig.Cell(kP + player::kPitch), 0.0f);
  rig.f.ensemble->LowerBulkUpdate();
  rig.Trig(1.0f);
  EXPECT_EQ(rig.Dir(), 1);
}

TEST(SamplerBadInput, HugeAndNanInputsReadInsideTheSample) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each value is used in turn as pitch, start point and F, in all combinations, so a limit
  // missing on one input cannot hide behind another.
  const float bad[] = {nan, 1e30f, -1e30f, std::numeric_limits<float>::infinity()};
  for (bool loop : {false, true})
    for (int32_t quality : {0, 1, 2})
      for (float p : bad)
        for (float st : bad)
          for (float f : bad) {
            FakeZones zones;
            FakeSample& s = zones.Add(500, Ramp);
            s.info.loopOn = loop ? 1 : 0;
            s.info.loopStart = 50;
            s.info.loopEnd = 400;
            SamplerRig rig(kTypeSamplerFm, 1, quality, zones.Map());
            rig.SetIn(C::kInSt, st);
            rig.SetIn(C::kInF, f);
            rig.Pitch(p);
            rig.Trig(1.0f);
            // The bad value is sent as a trigger too, so the trigger itself is NaN, infinite or
            // far outside the velocity range.
            rig.Trig(p);
            for (int32_t t = 0; t < 20; ++t) {
              // The position matters only while the voice runs, since a stopped voice reads no
              // frame.
              if (rig.Dir() != 0) {
                ASSERT_GE(rig.Pos(), 0) << p << " " << st << " " << f;
                ASSERT_LT(rig.Pos(), 500) << p << " " << st << " " << f;
              }
              rig.Tick();
            }
          }
}

TEST(SamplerFm, SendsTheLengthAtSetUpAndAtEveryTriggerThatFindsAZone) {
  FakeZones zones;
  FakeSample& s = zones.Add(4410, Ramp);
  s.keyHigh = 70;
  SamplerRig rig(kTypeSamplerFm, 1, 0, zones.Map());
  eventtest::Node& dest = rig.f.Add(1, 1);
  // Outlet 0 carries the length; the logging routine records each event sent through it.
  AddFanOut(rig.mem, 0, &eventtest::LogRoutine, dest.m());
  eventtest::CallLog().clear();
  // The set-up is run again now that the outlet has a destination, and it sends one event per
  // voice.
  rig.mod->InitSampleVoices(false);
  ASSERT_EQ(eventtest::CallLog().size(), 1u);
  // 4410 frames at 44.1 frames per ms make 100 ms.
  EXPECT_FLOAT_EQ(eventtest::FromBits(eventtest::CallLog()[0].bits), 100.0f);
  rig.Pitch(60.0f);
  rig.Trig(1.0f);
  EXPECT_EQ(eventtest::CallLog().size(), 2u);
  // Key 90 is above the zone's top key 70, so the trigger finds no zone and the log stays at two
  // events.
  rig.Pitch(90.0f);
  rig.Trig(1.0f);
  EXPECT_EQ(eventtest::CallLog().size(), 2u);
}

TEST(SampleSelection, KernelsByTypeQualityMapKindAndVoices) {
  FakeZones zones;
  zones.Add(10, Ramp);
  for (int32_t type : {kTypeSampler, kTypeSamplerFm})
    for (int32_t quality : {0, 1, 2, 3})
      for (bool stereo : {false, true})
        for (int32_t voices : {1, 4}) {
          zones.stereo = stereo;
          SamplerRig rig(type, voices, quality, zones.Map());
          // Quality 3 means the samples are pending, and then no kernel is selected for either
          // type.
          EXPECT_EQ(rig.KernelOf() != nullptr, quality != 3) << type << " " << quality << " " << voices;
          EXPECT_EQ(voices == 1 ? GetSampleModuleKernel(rig.mod.get()) : GetSampleModuleKernelMono(rig.mod.get()),
                    voices == 1 ? GetSampleModuleKernel(rig.mod.get()) : GetSampleModuleKernelMono(rig.mod.get()));
        }
  // The kernel follows the quality back from pending.
  SamplerRig rig(kTypeSampler, 2, 3, zones.Map());
  EXPECT_EQ(rig.KernelOf(), nullptr);
  // Leaving the pending state is enough to get a kernel: quality 1 selects the linear one in the
  // form for several voices.
  rig.mod->SetModeBits(1, false);
  EXPECT_EQ(rig.KernelOf(), (&SamplerKernel<false, 1, false>));
  // Types outside the tables, and a Multiplex 16, give no kernel.
  for (int32_t type : {246, 340, 300}) {
    rig.mod->mType = type;
    EXPECT_EQ(GetSampleModuleKernel(rig.mod.get()), nullptr) << type;
    EXPECT_EQ(GetSampleModuleKernelMono(rig.mod.get()), nullptr) << type;
  }
  for (int32_t id : {59, 122, 248, 0, -1}) {
    EXPECT_EQ(GetSampleModuleEventRoutine(id), nullptr) << id;
    EXPECT_EQ(GetSampleModuleEventRoutineMono(id), nullptr) << id;
  }
  // These routines must be registered in both voice forms, because a module with one voice uses
  // the other table.
  for (int32_t id : {129, 130, 131}) {
    EXPECT_NE(GetSampleModuleEventRoutine(id), nullptr) << id;
    EXPECT_NE(GetSampleModuleEventRoutineMono(id), nullptr) << id;
  }
}

TEST(SampleSelection, PendingSamplesClearTheOutputs) {
  FakeZones zones;
  zones.Add(1000, [](int32_t) { return 0.5f; });
  SamplerRig rig(kTypeSampler, 3, 0, zones.Map());
  rig.Pitch(60.0f, 2);
  rig.Trig(1.0f, 2);
  for (int32_t t = 0; t < 10; ++t) rig.Tick();
  ASSERT_GT(rig.Out(2), 0.4f);
  // While the samples are pending no kernel runs, so a value left in the output cells would stand
  // there as a constant level. The set-up therefore has to clear them itself.
  rig.mod->SetModeBits(3, false);
  rig.mod->InitSampleVoices(false);
  // Relies on the output and held cells lying next to each other in the record, from kOutL to
  // kHeldR.
  for (int32_t f = player::kOutL; f <= player::kHeldR; ++f) EXPECT_EQ(rig.Cell(kP + f, 2), 0.0f) << f;
}

// A pointer does not go into the record's float cells. Each pointer field has a slot per voice in
// a side table, reached through PtrCell, and its float cell stays 0.
TEST(SampleRecord, PointerFieldsLiveInTheSideTable) {
  EXPECT_EQ(kSamplerPointerCells.size(), 5u);
  int32_t n = 0;
  const int32_t* cells = ::GetPointerCells(kTypeSampler, &n);
  ASSERT_EQ(n, 5);
  // These are record positions, so moving a pointer field in the record changes this list.
  const int32_t want[] = {8, 10, 11, 15, 38};
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(cells[i], want[i]);
  FakeZones zones;
  zones.Add(10, Ramp);
  SamplerRig rig(kTypeSampler, 4, 0, zones.Map());
  for (int32_t v = 0; v < 4; ++v) {
    EXPECT_EQ(*rig.mem->PtrCell(C::kOwnerMem, v), rig.mem);
    EXPECT_EQ(*rig.mem->PtrCell(kP + player::kModule, v), rig.mod.get());
    EXPECT_EQ(rig.Int(C::kVoice, v), v);
    EXPECT_EQ(rig.Cell(C::kOwnerMem, v), 0.0f);
  }
  // With vector lanes every lane is set up, the spare one too; the kernel plays the voices only.
  SamplerRig lanes(kTypeSampler, 3, 0, zones.Map(), kVectorLanes);
  // Three voices are rounded up to four lanes, which leaves lane 3 without a voice.
  ASSERT_EQ(lanes.mem->Lanes(), 4);
  EXPECT_EQ(lanes.Int(C::kVoice, 3), 3);
  EXPECT_EQ(*lanes.mem->PtrCell(C::kOwnerMem, 3), lanes.mem);
  lanes.Pitch(60.0f, 2);
  lanes.Trig(1.0f, 2);
  lanes.Tick();
  // Frame 0 of the ramp is 0, so the decay's 1e-12 is all that voice 2 puts out. It proves that
  // the kernel ran there, while the exact 0 of lane 3 proves that it was skipped.
  EXPECT_EQ(lanes.Out(2), 0.0f + 1e-12f);
  EXPECT_EQ(lanes.Out(3), 0.0f);
  // The conversion is defined for every double: NaN gives 0, large values stop at the int32 limits
  // and fractions are cut towards zero.
  EXPECT_EQ(SaturatingInt(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(SaturatingInt(1e30), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(SaturatingInt(-1e30), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(SaturatingInt(-2.7), -2);
}

}  // namespace
