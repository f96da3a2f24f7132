// Vizu Reze voices driven by clock events through the installed handlers and kernels: the 16th
// positions and counts they send, slice starts and their timing, the loop window, the silence
// after the clock stops, zone switches and inputs far outside their ranges.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "engine/FanOut.h"
#include "engine/ZeroBlock.h"
#include "kernels/sample/AnalysisMarks.h"
#include "kernels/sample/BeatLoopKernels.h"
#include "kernels/sample/SampleTestSupport.h"

namespace {

using sampletest::FakeSample;
using sampletest::FakeZones;
using sampletest::SamplerRig;
using namespace sample;
using C = BeatLoopVoiceState;

constexpr int32_t kP = C::kPlayer;
constexpr int32_t kA = C::kCurrent;
constexpr int32_t kB = C::kPrevious;
constexpr int32_t kPer16th = 600;  // frames of a 16th note of the test loops
constexpr int32_t kTick = 100;     // samples between clock ticks: a 16th of 600 frames at pitch 60

// A loop of `n` 16ths; 16th k holds the level k / 16.
FakeSample& Steps(FakeZones& zones, int32_t n = 16) {
  FakeSample& s = zones.Add(n * kPer16th, [](int32_t k) { return static_cast<float>(k / kPer16th) / 16.0f; });
  s.info.sixteenths = n;
  return s;
}

// A rig whose Sel, LS, LL and Sm start unconnected and whose P is 60, so that a test links just
// the inputs it studies.
struct BeatRig : SamplerRig {
  BeatRig(int32_t voices, int32_t quality, TAudioFileMap* map) : SamplerRig(kTypeVizuReze, voices, quality, map) {
    for (int32_t k : {C::kInSel, C::kInLS, C::kInLL, C::kInSm}) Unlink(k);
    Link(C::kInP, 60.0f);
    mod->InitSampleVoices(false);
    // A tick's length of samples before the first clock event, which measures it.
    for (int32_t t = 0; t < kTick; ++t) Tick();
  }
  // The zero link is what the voice code takes for an unconnected input, so the default of the
  // slot applies and not the value 0: LL then spans the whole sample.
  void Unlink(int32_t k) { mem->mppIn[k] = ZeroLink(); }
  void Link(int32_t k, float x) {
    mem->mppIn[k] = inputs[static_cast<size_t>(k)].data();
    SetIn(k, x);
  }
  void Clock(float v = 1.0f, int32_t voice = 0) { Event(kRoutineBeatLoopClock, v, voice); }
  void Reset(float v = 1.0f) { Event(kRoutineBeatLoopReset, v); }
  // One clock tick followed by `samples` kernel runs.
  void Beat(int32_t samples = kTick) {
    Clock();
    for (int32_t t = 0; t < samples; ++t) Tick();
  }
  int32_t I(int32_t k, int32_t v = 0) const { return Int(k, v); }
  float L(int32_t v = 0) const { return Cell(C::kOutL, v); }
  float R(int32_t v = 0) const { return Cell(C::kOutR, v); }
  int32_t SegStart(int32_t base = kA) const { return I(base + cursor::kSegmentStart); }
};

// Destinations logging the events of the outputs 0 to 3.
struct Outputs {
  // One listener for each output, told apart in the common call log by its memory block.
  eventtest::Node* node[4];
  explicit Outputs(BeatRig& rig) {
    for (int32_t k = 0; k < 4; ++k) {
      node[k] = &rig.f.Add(1, 1);
      AddFanOut(rig.mem, k, &eventtest::LogRoutine, node[k]->m());
    }
    // The log may still hold events of an earlier rig, so this is created before the first clock
    // event of the test.
    eventtest::CallLog().clear();
  }
  std::vector<float> Of(int32_t k) const {
    std::vector<float> out;
    for (const eventtest::Call& c : eventtest::CallLog())
      if (c.mem == node[k]->m()) out.push_back(eventtest::FromBits(c.bits));
    return out;
  }
};

TEST(BeatLoopClock, PositionsCountsAndSliceStarts) {
  FakeZones zones;
  Steps(zones);
  BeatRig rig(1, 0, zones.Map());
  Outputs out(rig);
  std::vector<int32_t> sliceTicks;
  // Eighteen 16ths of six ticks give 19 slice starts: tick 0, then 3, 9 and so on up to 105.
  for (int32_t t = 0; t < 6 * 18; ++t) {
    const size_t sent = out.Of(2).size();
    rig.Beat();
    if (out.Of(2).size() != sent) sliceTicks.push_back(t);  // every slice start sends P16
  }
  const std::vector<float> p16 = out.Of(2);
  ASSERT_GE(p16.size(), 18u);
  std::vector<float> want{0};
  for (int32_t k = 1; k <= 16; ++k) want.push_back(static_cast<float>(k));
  // 16 is sent before the fold takes the position back to 0, so the next one sent is 1 and the
  // wrap shows no 0.
  want.push_back(1.0f);
  EXPECT_EQ(std::vector<float>(p16.begin(), p16.begin() + 18), want) << "0, 1 .. 15, 16 at the wrap, then 1";
  const std::vector<float> ct16 = out.Of(3);
  ASSERT_GE(ct16.size(), 3u);
  EXPECT_EQ(std::vector<float>(ct16.begin(), ct16.begin() + 3), (std::vector<float>{0, 1, 2}));
  ASSERT_GE(sliceTicks.size(), 4u);
  EXPECT_EQ(std::vector<int32_t>(sliceTicks.begin(), sliceTicks.begin() + 4), (std::vector<int32_t>{0, 3, 9, 15}));
  // Len and L16 go out at every slice.
  EXPECT_EQ(out.Of(0).size(), p16.size());
  // 9600 frames at 44.1 frames per millisecond, about 217.7 ms.
  EXPECT_FLOAT_EQ(out.Of(0).back(), 16.0f * kPer16th / 44.1f);
  EXPECT_EQ(out.Of(1).back(), 16.0f);
}

// Follows the sound through the three-tick lead. With an increment of 1 the slice of 16th 1 starts
// at frame 300, plays the rest of 16th 0 for 300 samples and reaches frame 600 on the boundary.
TEST(BeatLoopClock, SlicesStartEarlySoThatEach16thSoundsOnItsBoundaryTick) {
  FakeZones zones;
  Steps(zones);
  BeatRig rig(1, 0, zones.Map());
  // Sm 0 is raised to the lower bound of 0.00001, so the crossfade is over in one sample and the
  // level comes from the new slice alone.
  rig.Link(C::kInSm, 0.0f);
  rig.Beat();  // tick 0: the restart
  for (int32_t sixteenth = 1; sixteenth < 12; ++sixteenth) {
    rig.Beat();
    rig.Beat();
    rig.Clock();  // tick 6k - 3: the slice of 16th k starts three ticks early
    const double inc = rig.Cell(kP + player::kIncrement);
    EXPECT_EQ(rig.SegStart(), static_cast<int32_t>(sixteenth * kPer16th - 3.0 * kTick * inc)) << sixteenth;
    // Ticks 6k - 2 and 6k - 1 start nothing; each comes after a full interval, so that the
    // measured tick stays 100.
    for (int32_t t = 0; t < 2; ++t) {
      for (int32_t j = 0; j < kTick; ++j) rig.Tick();
      rig.Clock();
    }
    for (int32_t j = 0; j < kTick; ++j) rig.Tick();
    EXPECT_NEAR(rig.L(), 0.75 * (sixteenth - 1) / 16.0, 1e-6) << "the previous 16th's material until the boundary";
    rig.Clock();  // tick 6k, the boundary
    rig.Tick();
    EXPECT_NEAR(rig.L(), 0.75 * sixteenth / 16.0, 1e-6) << "16th " << sixteenth << " from its boundary tick on";
    // One sample has already run since the boundary, so 99 more complete the interval.
    for (int32_t j = 1; j < kTick; ++j) rig.Tick();
  }
}

// The slices are the 16ths heard at the boundaries, p16 the positions sent. They differ at the
// wrap, where the position goes out before it is folded: a loop of 16ths 4 to 7 sends 8 and plays
// 4. LL 0 repeats one 16th, and values far out of range meet the same bounds.
TEST(BeatLoopWindow, LoopStartAndLength) {
  struct Case {
    float ls, ll;  // NaN: unconnected
    std::vector<int32_t> slices, p16;
    int32_t loopStart, loopEnd;
  } const cases[] = {
      {4, 4, {4, 5, 6, 7, 4, 5}, {4, 5, 6, 7, 8, 5}, 4 * kPer16th, 8 * kPer16th},
      {14, 4, {12, 13, 14, 15, 12}, {12, 13, 14, 15, 16}, 12 * kPer16th, 16 * kPer16th},
      {3, 0, {3, 3, 3}, {3, 4, 4}, 3 * kPer16th, 4 * kPer16th},
      {NAN, NAN, {0, 1, 2}, {0, 1, 2}, 0, 16 * kPer16th},
      {-1e30f, 1e30f, {0, 1, 2}, {0, 1, 2}, 0, 16 * kPer16th},
      {1e30f, 2, {14, 15, 14}, {14, 15, 16}, 14 * kPer16th, 16 * kPer16th},
  };
  for (const Case& c : cases) {
    FakeZones zones;
    Steps(zones);
    BeatRig rig(1, 0, zones.Map());
    rig.Link(C::kInSm, 0.0f);
    // NaN in the table leaves the slot unconnected; it is not sent as an input.
    if (!std::isnan(c.ls)) rig.Link(C::kInLS, c.ls);
    if (!std::isnan(c.ll)) rig.Link(C::kInLL, c.ll);
    Outputs out(rig);
    std::vector<int32_t> slices;
    for (int32_t t = 0; t < 6 * static_cast<int32_t>(c.slices.size()); ++t) {
      rig.Beat();
      // The level at the slice's boundary tick names the 16th it plays.
      if (t % 6 == 0) slices.push_back(static_cast<int32_t>(std::lround(rig.L() / 0.75 * 16.0)));
    }
    EXPECT_EQ(slices, c.slices) << c.ls << " " << c.ll;
    const std::vector<float> p16 = out.Of(2);
    std::vector<int32_t> got;
    // Slices start three ticks ahead, so one more position than boundaries has been sent; the
    // comparison stops at the expected length.
    for (size_t k = 0; k < c.p16.size() && k < p16.size(); ++k) got.push_back(static_cast<int32_t>(p16[k]));
    EXPECT_EQ(got, c.p16) << c.ls << " " << c.ll;
    EXPECT_EQ(rig.I(kP + player::kLoopStart), c.loopStart);
    EXPECT_EQ(rig.I(kP + player::kLoopEnd), c.loopEnd);
  }
}

TEST(BeatLoopClock, TheVoiceFallsSilentOnceTheClockStops) {
  FakeZones zones;
  Steps(zones);
  BeatRig rig(1, 0, zones.Map());
  rig.Link(C::kInSm, 0.0f);
  // Stops the clock on tick 20, in 16th 3: 16th 0 holds level 0 and could not be told from
  // silence.
  for (int32_t t = 0; t < 20; ++t) rig.Beat();
  rig.Clock();
  // The crossfade has ended; the voice sounds while mSamplesSinceTick <= 2 x mTickSamples.
  for (int32_t t = 1; t <= 2 * kTick; ++t) {
    rig.Tick();
    ASSERT_NE(rig.L(), 0.0f) << t;
  }
  // Sample 201 is the first one beyond twice the interval of 100.
  rig.Tick();
  EXPECT_EQ(rig.L(), 0.0f);
  EXPECT_EQ(rig.R(), 0.0f);
  for (int32_t t = 0; t < 500; ++t) rig.Tick();
  EXPECT_EQ(rig.L(), 0.0f);
}

TEST(BeatLoopSlices, CrossfadeWeightsAndWrapAtTheSampleEnd) {
  FakeZones zones;
  Steps(zones);
  BeatRig rig(1, 0, zones.Map());
  rig.Link(C::kInSm, 0.5f);
  for (int32_t t = 0; t < 9; ++t) rig.Beat();
  rig.Clock();  // tick 9: a slice starts, the crossfade runs over 3 x 100 x 0.5 samples
  const float s = rig.Cell(C::kFadeInc);
  EXPECT_FLOAT_EQ(s, static_cast<float>(1.0 / 150.0));
  // The integer division by 600 picks the step and the second division gives its level. The
  // previous slice is taken one frame further on because RenderVoice advances a cursor before it
  // reads.
  const double a = rig.SegStart() / kPer16th / 16.0, b = (rig.SegStart(kB) + rig.I(kB + player::kPosition) + 1) / kPer16th / 16.0;
  rig.Tick();
  EXPECT_NEAR(rig.L(), 0.75 * (a * s + b * (1.0 - s)), 1e-6);
  // A slice that passes the end of the sample continues at its first frame.
  BeatRig end(1, 1, zones.Map());
  for (int32_t t = 0; t < 4; ++t) end.Beat();
  // SO 15.9 puts the restart slice near frame 9540, about 60 frames before the end, so the 100
  // samples of the beat run past it.
  end.SetIn(C::kInSO, 15.9f);
  end.Reset();
  end.Beat();
  EXPECT_EQ(end.SegStart(), 0);
  EXPECT_EQ(end.I(kA + cursor::kSegmentLength), 16 * kPer16th);
  EXPECT_LT(end.I(kA + player::kPosition), kPer16th);
}

TEST(BeatLoopSlices, SelectionVelocityAndNotify) {
  FakeZones zones;
  FakeSample& low = Steps(zones);
  low.velHigh = 63;
  FakeSample& high = Steps(zones, 8);
  BeatRig rig(1, 0, zones.Map());
  rig.Unlink(C::kInP);
  // The reset stores the gate and arms the restart; the zone is chosen on the clock tick inside
  // Beat.
  rig.Reset(0.5f);
  rig.Beat();
  EXPECT_EQ(rig.Cell(C::kSelKey), 0.0f) << "Sel and P unconnected: key 0";
  EXPECT_EQ(rig.Cell(kP + player::kPitch), 60.0f);
  EXPECT_EQ(rig.Cell(C::kSelVelocity), 63.5f);
  EXPECT_EQ(zones.current, FakeZones::EntryOf(low));
  rig.Reset(1.0f);
  rig.Beat();
  EXPECT_EQ(zones.current, FakeZones::EntryOf(high));
  EXPECT_EQ(rig.I(C::kNum16ths), 8);
}

TEST(BeatLoopBadInput, NoZoneRecallAndRun) {
  {
    FakeZones zones;
    // An empty map: the slices stay silent, no length events go out, and the 16th count takes its
    // fallback of 16.
    BeatRig rig(1, 2, zones.Map());
    Outputs out(rig);
    for (int32_t t = 0; t < 30; ++t) rig.Beat();
    EXPECT_EQ(rig.L(), 0.0f);
    EXPECT_TRUE(out.Of(0).empty());
    EXPECT_TRUE(out.Of(1).empty());
    EXPECT_EQ(rig.I(C::kNum16ths), 16);
  }
  FakeZones zones;
  Steps(zones);
  BeatRig rig(1, 0, zones.Map());
  for (int32_t t = 0; t < 10; ++t) rig.Beat();
  // From here events are dropped, which the handlers treat differently: clock and reset do
  // nothing, clock position still stores its count, and run acts in full.
  rig.f.ensemble->RaiseBulkUpdate();
  rig.Clock();
  rig.Reset();
  rig.Event(kRoutineBeatLoopClockPosition, 3.0f);
  EXPECT_EQ(rig.I(C::kNotifyPending), 0) << "reset dropped";
  EXPECT_EQ(rig.I(C::kTickCount), 3) << "the position is taken before the guard";
  rig.Event(kRoutineBeatLoopRun, 1.0f);
  EXPECT_EQ(rig.I(C::kTickCount), 0) << "run events are not dropped";
  rig.Event(kRoutineBeatLoopRun, 0.0f);
  EXPECT_EQ(rig.I(kA + cursor::kSegmentLength), 1) << "a stop resets the slices";
  rig.f.ensemble->LowerBulkUpdate();
  // Position 9 stores the count and takes the tick: 9 is three past a boundary, so a slice starts
  // and the count ends at 10.
  rig.Event(kRoutineBeatLoopClockPosition, 9.0f);
  EXPECT_EQ(rig.I(C::kTickCount), 10);
  EXPECT_GT(rig.SegStart(), 0) << "tick 9 starts a slice";
}

// Switches between samples of different lengths, with and without analysis, never read outside
// either sample; the unbounded inputs keep every read inside too.
TEST(BeatLoopBadInput, ZoneSwitchesAndUnboundedInputsStayInsideTheSamples) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const int32_t slots[] = {C::kInSt, C::kInLS, C::kInLL, C::kInSO, C::kInP, C::kInSm};
  const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 0.0f, 7.0f};
  for (bool analysis : {false, true})
    for (int32_t slot : slots)
      for (float x : values) {
        FakeZones zones;
        FakeSample& longer = Steps(zones, 16);
        longer.keyHigh = 59;
        FakeSample& shorter = Steps(zones, 2);
        shorter.keyLow = 60;
        std::vector<int32_t> m1, m2;
        // A mark every 220 frames, with the last entry cut to the frame count: entry 44 would be
        // 9680 and becomes 9600.
        for (int32_t k = 0; k <= 16 * kPer16th / 220 + 1; ++k) m1.push_back(std::min(k * 220, 16 * kPer16th));
        for (int32_t k = 0; k <= 2 * kPer16th / 220 + 1; ++k) m2.push_back(std::min(k * 220, 2 * kPer16th));
        longer.info.marks = {m1.data(), static_cast<int32_t>(m1.size()), 220};
        shorter.info.marks = {m2.data(), static_cast<int32_t>(m2.size()), 220};
        longer.info.phaseAlign = shorter.info.phaseAlign = analysis ? 1 : 0;
        zones.stereo = slot == C::kInSO;
        BeatRig rig(1, 2, zones.Map());
        rig.Link(C::kInSel, 40.0f);
        rig.Link(slot, x);
        for (int32_t t = 0; t < 200; ++t) {
          // Moves from 9600 frames to 1200, so a place reached in the long sample may not exist in
          // the short one; tick 100 moves back.
          if (t == 50 || t == 150) rig.SetIn(C::kInSel, 80.0f);
          if (t == 100) rig.SetIn(C::kInSel, 40.0f);
          if (t % 40 == 20) rig.Reset();
          rig.Clock();
          for (int32_t s = 0; s < 37; ++s) {
            rig.Tick();
            for (int32_t base : {kA, kB}) {
              // Each cursor is held to its own frame count, because during a crossfade the two may
              // read different samples.
              const int32_t frames = rig.I(base + player::kFrameCount);
              const int32_t at = rig.I(base + cursor::kSegmentStart) + rig.I(base + player::kPosition);
              ASSERT_GE(at, 0) << analysis << " slot " << slot << " x " << x << " t " << t;
              ASSERT_LT(at, std::max(frames, 1)) << analysis << " slot " << slot << " x " << x << " t " << t;
            }
            if (slot != C::kInSm && slot != C::kInP) {
              ASSERT_TRUE(std::isfinite(rig.L()));
            }
          }
          ASSERT_LE(rig.I(kP + player::kLoopStart), rig.I(kP + player::kLoopEnd));
        }
      }
}

TEST(BeatLoopSlices, TheAnalysisKeepsTheDistanceFromTheMark) {
  FakeZones zones;
  FakeSample& s = Steps(zones);
  std::vector<int32_t> marks;
  // The offset of 7 keeps the marks off the block starts, so a slice aligned to its block instead
  // of its mark would fail.
  for (int32_t k = 0; k <= 16 * kPer16th / 220 + 1; ++k) marks.push_back(std::min(k * 220 + 7, 16 * kPer16th));
  marks[0] = 0;
  s.info.marks = {marks.data(), static_cast<int32_t>(marks.size()), 220};
  s.info.phaseAlign = 1;
  BeatRig rig(1, 0, zones.Map());
  for (int32_t t = 0; t < 3; ++t) rig.Beat();
  const int32_t old = rig.SegStart() + rig.I(kA + player::kPosition);
  rig.Clock();  // tick 3
  const int32_t unaligned = static_cast<int32_t>(kPer16th - 3.0 * kTick * rig.Cell(kP + player::kIncrement));
  // With an increment of 1 the unaligned start is 300, whose block has the mark 227; the distance
  // of the old frame from its own mark is added to that.
  EXPECT_EQ(rig.SegStart(), marks[unaligned / 220] + (old - marks[old / 220]));
  // Without marks the slice starts unaligned and the miss is counted.
  FakeZones plain;
  FakeSample& p = Steps(plain);
  p.info.phaseAlign = 1;
  BeatRig other(1, 0, plain.Map());
  for (int32_t t = 0; t < 3; ++t) other.Beat();
  // Read after the three beats, since the restart slice has already counted a miss, and compared
  // as a difference because the counter is shared by the whole process.
  const int64_t before = MissingMarks();
  other.Clock();
  EXPECT_EQ(other.SegStart(), unaligned);
  EXPECT_EQ(MissingMarks(), before + 1);
}

struct Member {
  bool stereo;
  int32_t quality;
  Kernel one, many;
};
template <bool S, int Q>
Member MemberOf() {
  return {S, Q, &BeatLoopKernel<S, Q, true>, &BeatLoopKernel<S, Q, false>};
}

// Clocks voice 2 of three and compares it with a single voice; voice 0 gets no clock and must stay
// silent. The right channel is a quarter of the left, so a stereo kernel that read the left twice
// would fail, while a mono map must answer the same on both sides.
TEST(BeatLoopKernels, EveryMemberIsSelectedAndBothVoiceFormsAgree) {
  const Member members[] = {MemberOf<false, 0>(), MemberOf<false, 1>(), MemberOf<false, 2>(),
                            MemberOf<true, 0>(),  MemberOf<true, 1>(),  MemberOf<true, 2>()};
  for (const Member& k : members) {
    FakeZones zones;
    FakeSample& s = zones.Add(16 * kPer16th, [](int32_t j) { return static_cast<float>(std::sin(j * 0.05)); });
    s.info.sixteenths = 16;
    std::vector<float> right(s.frames.size());
    for (size_t j = 0; j < right.size(); ++j) right[j] = 0.25f * s.frames[j];
    s.info.channels = 2;
    s.info.data[1] = right.data();
    zones.stereo = k.stereo;
    BeatRig one(1, k.quality, zones.Map());
    BeatRig many(3, k.quality, zones.Map());
    EXPECT_EQ(one.KernelOf(), k.one);
    EXPECT_EQ(many.KernelOf(), k.many);
    for (int32_t t = 0; t < 40; ++t) {
      one.Clock();
      many.Clock(1.0f, 2);
      for (int32_t j = 0; j < kTick; ++j) {
        one.Tick();
        many.Tick();
        ASSERT_NEAR(one.L(), many.L(2), 1e-6) << k.stereo << k.quality;
        if (k.stereo) {
          ASSERT_NEAR(one.R(), 0.25f * one.L(), 1e-5);
        } else {
          ASSERT_EQ(one.R(), one.L());
        }
        ASSERT_EQ(many.L(0), 0.0f);
      }
    }
  }
}

}  // namespace
