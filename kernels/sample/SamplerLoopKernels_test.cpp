// Sampler Loop voices: loop points from the sample and from LS/LL, release to the end, ping-pong,
// oscillator mode, the map kinds, the 24 kernels and bad input, driven through the installed
// selectors and handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/ZeroBlock.h"
#include "kernels/sample/SampleTestSupport.h"
#include "kernels/sample/SamplerLoopKernels.h"
#include "structure/ModuleFlags.h"

namespace {

using sampletest::FakeSample;
using sampletest::FakeZones;
using sampletest::SamplerRig;
using namespace sample;
using C = SamplerLoopVoiceState;

// Start of the player's fields in the Sampler Loop record, to which the player:: offsets are
// added.
constexpr int32_t kP = C::kPlayer;
// Makes the output readable as a frame number in the tests below.
float Ramp(int32_t k) { return static_cast<float>(k); }

// A rig with Sel, LS, LL and F unconnected, so the entry's own loop and the last P apply until a
// test calls Link.
struct LoopRig : SamplerRig {
  LoopRig(int32_t voices, int32_t quality, TAudioFileMap* map, bool osc = false)
      : SamplerRig(kTypeSamplerLoop, voices, quality, map) {
    for (int32_t k : {C::kInSel, C::kInLS, C::kInLL, C::kInF}) Unlink(k);
    if (osc) mod->mFlags.Set(kFlagByte2, kFlag2OscillatorMode, true);
    // The voices are set up again because the links and the oscillator flag were changed after the
    // base class had built them.
    mod->InitSampleVoices(false);
  }
  // An input pointing at the shared zero block counts as not connected, which is different from a
  // connected input that carries 0.
  void Unlink(int32_t k) { mem->mppIn[k] = ZeroLink(); }
  void Link(int32_t k, float x) {
    mem->mppIn[k] = inputs[static_cast<size_t>(k)].data();
    SetIn(k, x);
  }
  void Gate(float g, int32_t v = 0) { Event(kRoutineSamplerLoopGate, g, v); }
  int32_t LS(int32_t v = 0) const { return Int(kP + player::kLoopStart, v); }
  int32_t LE(int32_t v = 0) const { return Int(kP + player::kLoopEnd, v); }
  float OutR(int32_t v = 0) const { return Cell(C::kOutR, v); }
};

// The returned entry can be edited afterwards, also while a voice plays it.
FakeSample& LoopedRamp(FakeZones& zones, int32_t n, int32_t ls, int32_t le, bool inRelease = true) {
  FakeSample& s = zones.Add(n, Ramp);
  s.info.loopOn = 1;
  s.info.loopStart = ls;
  s.info.loopEnd = le;
  s.info.loopInRelease = inRelease ? 1 : 0;
  return s;
}

// The reference voice of a forward sustain loop at quality 0: f32 fraction, whole frames moved
// into the position, a wrap folds the position into [ls, ls + ll).
struct LoopModel {
  double frac = 0;
  int64_t pos = 0, ls = 0, ll = 0;
  float inc = 0;
  // The argument picks between the two voice forms, which differ only in whether the sum is
  // rounded to float before its whole frames are taken.
  void Step(bool unrounded) {
    const double sum = frac + static_cast<double>(inc);
    const double moved = unrounded ? sum : static_cast<float>(sum);
    const int64_t n = static_cast<int64_t>(moved);
    pos += n;
    frac = static_cast<float>(moved - n);
    if (pos >= ls + ll) {
      // The remainder is counted from a multiple of ll, not from ls, so it can fall short of ls by
      // less than one length. With ls 130 and ll 100, position 305 gives 5 + 100 = 105, and adding
      // 100 puts it at 205, inside 130 to 230.
      pos = pos % ll + (ls / ll) * ll;
      if (pos < ls) pos += ll;
    }
  }
};

TEST(SamplerLoopWrap, PositionsFollowTheModelAcrossEveryWrap) {
  for (int32_t voices : {1, 3}) {
    FakeZones zones;
    LoopedRamp(zones, 2000, 1000, 1100);
    LoopRig rig(voices, 0, zones.Map());
    const int32_t v = voices - 1;
    rig.Pitch(60.0f, v);
    rig.Gate(1.0f, v);
    ASSERT_FLOAT_EQ(rig.Cell(kP + player::kIncrement, v), 0.99999154f);
    // The model takes the rig's increment, so that only the stepping and wrapping are compared.
    LoopModel m{0, 0, 1000, 100, rig.Cell(kP + player::kIncrement, v)};
    int32_t wraps = 0;
    for (int32_t t = 0; t < 5000; ++t) {
      ASSERT_EQ(rig.Pos(v), m.pos) << voices << " voices, tick " << t;
      rig.Tick();
      ASSERT_NEAR(rig.Out(v), static_cast<float>(m.pos), 1e-3) << t;
      const int64_t before = m.pos;
      // The model steps after the comparison, because the rig's output belongs to the position
      // before its tick.
      m.Step(voices == 1);
      wraps += m.pos < before ? 1 : 0;
    }
    // The loop end is first reached near tick 1100 and then about every 100 ticks, which makes
    // roughly 39 wraps in 5000 ticks.
    EXPECT_GE(wraps, 38);
    EXPECT_EQ(rig.Dir(v), 1);
  }
}

TEST(SamplerLoopWrap, ALoopChangeDuringPlayActsAtTheNextWrap) {
  FakeZones zones;
  LoopedRamp(zones, 2000, 1000, 1100);
  LoopRig rig(1, 0, zones.Map());
  // The input is in ms. The extra 0.01 ms is 0.44 of a frame, so cutting to whole frames gives
  // 1000 even if the division was rounded down.
  rig.Link(C::kInLS, 1000.0f / 44.1f + 0.01f);
  rig.Link(C::kInLL, 100.0f / 44.1f + 0.01f);
  rig.Pitch(60.0f);
  rig.Gate(1.0f);
  ASSERT_EQ(rig.LS(), 1000);
  ASSERT_EQ(rig.LE(), 1100);
  while (rig.Pos() < 1050) rig.Tick();
  rig.SetIn(C::kInLS, 500.0f / 44.1f + 0.01f);
  rig.SetIn(C::kInLL, 50.0f / 44.1f + 0.01f);
  int32_t last = rig.Pos();
  // Runs until the player takes over the new start; up to then the old end must stay in force,
  // although the inputs have already changed.
  while (rig.LS() == 1000) {
    ASSERT_EQ(rig.LE(), 1100) << "the loop holds until the position reaches its end";
    last = rig.Pos();
    rig.Tick();
  }
  EXPECT_EQ(last, 1099);
  EXPECT_EQ(rig.LS(), 500);
  EXPECT_EQ(rig.LE(), 550);
  // The position that reached the old end is folded with the new loop's length: 1100 % 50 + 500 =
  // 500.
  EXPECT_EQ(rig.Pos(), 1100 % 50 + 500);
}

TEST(SamplerLoopEdges, StartReleaseEmptyLoopAndPingPong) {
  FakeZones zones;
  {
    // Release without loop-in-release: past the old loop end to N - 2, then stop.
    LoopedRamp(zones, 3000, 100, 200, false);
    LoopRig rig(1, 0, zones.Map());
    rig.Pitch(60.0f);
    rig.Gate(1.0f);
    for (int32_t t = 0; t < 500; ++t) rig.Tick();
    // 500 ticks would have carried the voice to about frame 500 without the loop.
    EXPECT_LT(rig.Pos(), 200);
    rig.Gate(0.0f);
    int32_t furthest = 0;
    for (int32_t t = 0; t < 4000 && rig.Dir() != 0; ++t) {
      rig.Tick();
      if (rig.Dir() != 0) furthest = std::max(furthest, rig.Pos());
    }
    EXPECT_EQ(rig.Dir(), 0);
    // 3000 frames end at index 2999, and a voice reaching it rests one frame earlier.
    EXPECT_EQ(rig.Pos(), 2998);
    EXPECT_EQ(furthest, 2998);
  }
  {
    // With loop-in-release the loop keeps running after the gate falls.
    FakeZones z;
    LoopedRamp(z, 3000, 100, 200, true);
    LoopRig rig(1, 0, z.Map());
    rig.Pitch(60.0f);
    rig.Gate(1.0f);
    // The gate falls before the loop is even reached, so the loop must still catch the voice later
    // on.
    rig.Gate(0.0f);
    for (int32_t t = 0; t < 3000; ++t) rig.Tick();
    EXPECT_EQ(rig.Dir(), 1);
    EXPECT_LT(rig.Pos(), 200);
  }
  {
    // LL 0 connected: every step returns to LS.
    FakeZones z;
    LoopedRamp(z, 3000, 100, 200);
    LoopRig rig(1, 0, z.Map());
    rig.Link(C::kInLS, 300.0f / 44.1f + 0.01f);
    rig.Link(C::kInLL, 0.0f);
    // An octave up makes each step almost two frames, so the position would visibly move if the
    // empty loop did not pull it back.
    rig.Pitch(72.0f);
    rig.Gate(1.0f);
    while (rig.Pos() < 300) rig.Tick();
    for (int32_t t = 0; t < 50; ++t) {
      rig.Tick();
      EXPECT_EQ(rig.Pos(), 300) << t;
    }
  }
  {
    // St beyond the loop end starts at the loop start; a reverse start at 0 starts at the end.
    FakeZones z;
    FakeSample& s = LoopedRamp(z, 3000, 100, 200);
    LoopRig fwd(1, 0, z.Map());
    // The St value stands for 1000 frames, well past the loop end at 200.
    fwd.SetIn(C::kInSt, 1000.0f / 44.1f);
    fwd.Pitch(60.0f);
    fwd.Gate(1.0f);
    EXPECT_EQ(fwd.Pos(), 100);
    // The entry is changed only after fwd has been checked; rev then starts a voice of its own on
    // the reversed sample.
    s.info.reverse = 1;
    LoopRig rev(1, 0, z.Map());
    rev.Pitch(60.0f);
    rev.Gate(1.0f);
    EXPECT_EQ(rev.Pos(), 200);
    EXPECT_EQ(rev.Dir(), -1);
  }
  {
    // Ping-pong: reflected at both ends, direction flips, the position stays in the loop.
    FakeZones z;
    FakeSample& s = LoopedRamp(z, 3000, 100, 200);
    s.info.pingPong = 1;
    LoopRig rig(1, 0, z.Map());
    rig.Pitch(60.0f);
    rig.Gate(1.0f);
    int32_t flips = 0, dir = 1;
    for (int32_t t = 0; t < 2000; ++t) {
      const int32_t before = rig.Pos();
      rig.Tick();
      // The voice starts at frame 0 and needs about 100 ticks to enter the loop, so the range is
      // checked only after that run-in.
      if (t > 200) {
        ASSERT_GE(rig.Pos(), 100) << t;
        ASSERT_LE(rig.Pos(), 200) << t;
      }
      if (rig.Dir() != dir) {
        ++flips;
        dir = rig.Dir();
        // The position is folded into the loop first, then reflected.
        auto fold = [](int32_t p) { return p % 100 + 100 + (p % 100 < 0 ? 100 : 0); };
        // At the top, 199 steps to 200, which folds to 100 and is mirrored to 200 - 0 = 200. At
        // the bottom, 100 steps to 99, which folds to 199 and is mirrored to 300 - 199 = 101.
        if (dir < 0) EXPECT_EQ(rig.Pos(), 200 - (fold(before + 1) - 100)) << t;
        else EXPECT_EQ(rig.Pos(), 100 + 200 - fold(before - 1)) << t;
      }
    }
    // One pass through the loop takes about 100 ticks, so 2000 ticks bring a turn roughly every
    // 100 after the run-in.
    EXPECT_GE(flips, 18);
  }
}

// The editor may leave the entry's loop empty (a loop just drawn) or empty it while a voice plays:
// the voice then runs through to the sample's end and stops, instead of holding one frame.
TEST(SamplerLoopEdges, AnEmptyEntryLoopPlaysAsNoLoop) {
  struct Case {
    int32_t ls, le;        // the entry's loop at the start
    int32_t emptyAt;       // position at which the loop becomes (emptyAt, emptyAt); -1 never
  };
  for (const Case c : {Case{500, 500, -1}, Case{700, 300, -1}, Case{100, 200, 150}}) {
    FakeZones zones;
    // std::max turns the pair 700, 300 into the empty loop 700, 700.
    FakeSample& s = LoopedRamp(zones, 3000, c.ls, std::max(c.ls, c.le));
    LoopRig rig(1, 0, zones.Map());
    rig.Pitch(60.0f);
    rig.Gate(1.0f);
    bool emptied = false;
    int32_t furthest = 0;
    for (int32_t t = 0; t < 4000 && rig.Dir() != 0; ++t) {
      if (!emptied && c.emptyAt >= 0 && rig.Pos() >= c.emptyAt) {
        // Both ends move to one frame while the voice stands inside the old loop. From here on
        // there is no loop to return to.
        s.info.loopStart = s.info.loopEnd = c.emptyAt;
        emptied = true;
      }
      rig.Tick();
      if (rig.Dir() != 0) furthest = std::max(furthest, rig.Pos());
    }
    EXPECT_EQ(rig.Dir(), 0) << c.ls << " " << c.le;
    // The same resting place as for a sample without a loop, so none of the cases may stop at its
    // loop point.
    EXPECT_EQ(rig.Pos(), 2998) << c.ls << " " << c.le;
    EXPECT_EQ(furthest, 2998) << c.ls << " " << c.le;
  }
}

// In oscillator mode LL sets how many frames make one cycle, and the increment is scaled so that
// the loop repeats at the pitch's frequency. Here 100 ms is 4410 frames, so key 69 needs a step of
// about 44 frames per tick.
TEST(SamplerLoopOscillator, LoopIsOneCycleAtThePitch) {
  FakeZones zones;
  LoopedRamp(zones, 44100, 5000, 6000);
  LoopRig rig(1, 0, zones.Map(), true);
  rig.Link(C::kInLS, 250.0f);
  rig.Link(C::kInLL, 100.0f);
  rig.Pitch(69.0f);
  rig.Gate(1.0f);
  EXPECT_EQ(rig.LE() - rig.LS(), 4410);
  // LS asks for 250 ms, frame 11025, which is no multiple of 4410; the start is moved to one.
  EXPECT_EQ(rig.LS() % 4410, 0);
  // Frames per second divided by frames per cycle gives the cycles per second.
  const double perSecond = rig.Cell(kP + player::kIncrement) * 44100.0 / 4410.0;
  EXPECT_NEAR(perSecond, 439.996, 0.001);
}

TEST(SamplerLoopMaps, MonoAndStereoMaps) {
  // The right channel needs four more frames behind the 1000, because interpolation reads past the
  // position. Its values are the negated ramp, so a mixed-up channel shows at once.
  std::vector<float> right(1004, 0.0f);
  for (int32_t k = 0; k < 1000; ++k) right[static_cast<size_t>(k)] = -static_cast<float>(k);
  for (bool stereoMap : {false, true})
    for (bool stereoSample : {false, true}) {
      FakeZones zones;
      FakeSample& s = LoopedRamp(zones, 1000, 100, 900);
      if (stereoSample) {
        s.info.channels = 2;
        s.info.data[1] = right.data();
      }
      zones.stereo = stereoMap;
      LoopRig rig(1, 1, zones.Map());
      rig.Pitch(61.0f);
      rig.Gate(1.0f);
      for (int32_t t = 0; t < 300; ++t) {
        rig.Tick();
        // A separate right output needs both a stereo map and a stereo sample. In the other three
        // combinations the right output must be an exact copy of the left.
        if (stereoMap && stereoSample) ASSERT_NEAR(rig.OutR(), -rig.Out(), 1e-3) << t;
        else ASSERT_EQ(rig.OutR(), rig.Out()) << stereoMap << stereoSample << t;
        // Holds on the first tick too, where the frame is 0, because the decay adds its small
        // positive constant.
        ASSERT_GT(rig.Out(), 0.0f);
      }
    }
}

struct KernelPair {
  bool stereo, fm;
  int32_t quality;
  Kernel one, many;
};
// Turns the template arguments into run-time values, so that one loop can go through all the
// kernel pairs.
template <bool S, bool F, int Q>
KernelPair PairOf() {
  return {S, F, Q, &SamplerLoopKernel<S, F, Q, true>, &SamplerLoopKernel<S, F, Q, false>};
}

TEST(SamplerLoopKernels, EveryKernelAndBothVoiceFormsAgree) {
  const KernelPair pairs[] = {
      PairOf<false, false, 0>(), PairOf<false, false, 1>(), PairOf<false, false, 2>(),
      PairOf<true, false, 0>(),  PairOf<true, false, 1>(),  PairOf<true, false, 2>(),
      PairOf<false, true, 0>(),  PairOf<false, true, 1>(),  PairOf<false, true, 2>(),
      PairOf<true, true, 0>(),   PairOf<true, true, 1>(),   PairOf<true, true, 2>(),
  };
  for (const KernelPair& k : pairs) {
    std::vector<float> right(604, 0.0f);
    FakeZones zones;
    FakeSample& s = zones.Add(600, [](int32_t j) { return static_cast<float>(std::sin(j * 0.13)); });
    // The right channel is a quarter of the left, including the four frames past the end, so the
    // right output can be checked against the left one.
    for (int32_t j = 0; j < 604; ++j) right[static_cast<size_t>(j)] = 0.25f * s.frames[static_cast<size_t>(j)];
    s.info.data[1] = right.data();
    s.info.loopOn = 1;
    s.info.loopStart = 200;
    s.info.loopEnd = 450;
    zones.stereo = k.stereo;
    LoopRig one(1, k.quality, zones.Map());
    LoopRig many(3, k.quality, zones.Map());
    LoopRig plain(1, k.quality, zones.Map());
    // The selection without a source on F, map kind and quality from the module.
    if (!k.fm) {
      EXPECT_EQ(GetSampleModuleKernelMono(plain.mod.get()), k.one);
      EXPECT_EQ(GetSampleModuleKernel(many.mod.get()), k.many);
    }
    for (LoopRig* r : {&one, &many, &plain}) {
      // F lowers the frequency of key 66 from about 370 to 330, which makes the F kernels run some
      // 11 percent slower.
      r->Link(C::kInF, -40.0f);
      r->SetIn(C::kInA, 0.5f);
    }
    one.Pitch(66.0f);
    one.Gate(0.9f);
    many.Pitch(66.0f, 2);
    many.Gate(0.9f, 2);
    plain.Pitch(66.0f);
    plain.Gate(0.9f);
    // Linking the value slot does not make the module select an F kernel, so plain ignores F and
    // serves as the reference for whether F had an effect.
    Kernel plainKernel = GetSampleModuleKernelMono(plain.mod.get());
    int32_t differs = 0;
    // Several wraps; far enough that the one-voice form's whole frames from the unrounded sum
    // have not yet moved it a frame away from the other form.
    for (int32_t t = 0; t < 2000; ++t) {
      k.one(one.mem);
      k.many(many.mem);
      plainKernel(plain.mem);
      ASSERT_NEAR(one.Out(), many.Out(2), 1e-5) << k.stereo << k.fm << k.quality << " t " << t;
      ASSERT_NEAR(one.OutR(), many.OutR(2), 1e-5);
      if (k.stereo) ASSERT_NEAR(one.OutR(), 0.25f * one.Out(), 1e-3);
      else ASSERT_EQ(one.OutR(), one.Out());
      ASSERT_GE(one.Pos(), 0);
      ASSERT_LE(one.Pos(), 450);
      differs += one.Out() != plain.Out() ? 1 : 0;
    }
    // Without F the two voices run alike, so few outputs may differ. With F they drift apart, and
    // more than 500 of the 2000 outputs must differ.
    EXPECT_EQ(differs > 500, k.fm) << "F moves the pitch only in the F kernels";
    EXPECT_EQ(one.Dir(), 1);
  }
}

TEST(SamplerLoopKernels, OneVoiceFormTakesWholeFramesFromTheUnroundedSum) {
  FakeZones zones;
  LoopedRamp(zones, 1000, 100, 900);
  LoopRig one(1, 0, zones.Map());
  LoopRig many(2, 0, zones.Map());
  for (LoopRig* r : {&one, &many}) {
    r->Pitch(60.0f);
    r->Gate(1.0f);
    // Written after the pitch and the gate, which set these two cells themselves.
    r->mem->SetCellValue(kP + player::kFraction, 0, 0.5f);
    r->mem->SetCellValue(kP + player::kIncrement, 0, 0.49999998f);  // 0.5f + this rounds to 1.0f
    r->Tick();
  }
  EXPECT_EQ(one.Pos(), 0);
  EXPECT_EQ(many.Pos(), 1);
}

TEST(SamplerLoopGate, SelectionVelocityAndTheLengthEvent) {
  FakeZones zones;
  FakeSample& low = LoopedRamp(zones, 4410, 100, 900, false);
  low.keyHigh = 64;
  low.velHigh = 63;
  FakeSample& high = LoopedRamp(zones, 8820, 100, 900, false);
  // At key 60 and velocity 63 both zones match, so the first one added is the one expected. At
  // velocity 127 only this one is left.
  high.velLow = 0;
  LoopRig rig(1, 0, zones.Map());
  eventtest::Node& dest = rig.f.Add(1, 1);
  AddFanOut(rig.mem, 0, &eventtest::LogRoutine, dest.m());
  eventtest::CallLog().clear();
  // Sel unconnected: the last P selects; a gate of 0.5 is velocity 63.
  rig.Pitch(60.0f);
  rig.Gate(0.5f);
  EXPECT_EQ(rig.Cell(C::kSelVelocity), 63.0f);
  EXPECT_EQ(zones.current, FakeZones::EntryOf(low));
  ASSERT_EQ(eventtest::CallLog().size(), 1u);
  // 4410 frames at 44.1 frames per ms are 100 ms; the other zone's 8820 frames give 200 further
  // down.
  EXPECT_FLOAT_EQ(eventtest::FromBits(eventtest::CallLog()[0].bits), 100.0f);
  // The same key and velocity keep the entry and send nothing, but restart at St.
  for (int32_t t = 0; t < 50; ++t) rig.Tick();
  rig.Gate(0.5f);
  EXPECT_EQ(eventtest::CallLog().size(), 1u);
  EXPECT_EQ(rig.Pos(), 0);
  // A gate of 1.0 is velocity 127: the other zone, and its length.
  rig.Gate(1.0f);
  EXPECT_EQ(rig.Cell(C::kSelVelocity), 127.0f);
  EXPECT_EQ(zones.current, FakeZones::EntryOf(high));
  ASSERT_EQ(eventtest::CallLog().size(), 2u);
  EXPECT_FLOAT_EQ(eventtest::FromBits(eventtest::CallLog()[1].bits), 200.0f);
  // Sel connected: P only sets the pitch.
  rig.Link(C::kInSel, 60.0f);
  rig.Pitch(100.0f);
  rig.Gate(0.25f);
  EXPECT_EQ(rig.Cell(C::kSelKey), 60.0f);
  EXPECT_EQ(zones.current, FakeZones::EntryOf(low));
}

TEST(SamplerLoopBadInput, NoZoneStopsAndDecays) {
  FakeZones zones;
  FakeSample& s = LoopedRamp(zones, 1000, 100, 900);
  s.keyHigh = 70;
  LoopRig rig(1, 0, zones.Map());
  rig.Pitch(60.0f);
  rig.Gate(1.0f);
  for (int32_t t = 0; t < 50; ++t) rig.Tick();
  ASSERT_GT(rig.Out(), 10.0f);
  // Key 90 is above the zone's top key 70, so the gate finds no entry.
  rig.Pitch(90.0f);
  rig.Gate(0.7f);
  EXPECT_EQ(rig.Dir(), 0);
  for (int32_t t = 0; t < 30000; ++t) rig.Tick();
  // After 30000 ticks nothing is left of the old output. What remains is the level at which the
  // added 1e-12 balances the decay, 1e-12 / 0.002 = 5e-10.
  EXPECT_NEAR(rig.Out(), 5e-10, 1e-12);
}

TEST(SamplerLoopBadInput, GatesAreDroppedDuringARecall) {
  FakeZones zones;
  LoopedRamp(zones, 1000, 100, 900, false);
  LoopRig rig(1, 0, zones.Map());
  rig.f.ensemble->RaiseBulkUpdate();
  rig.Gate(1.0f);
  EXPECT_EQ(rig.Dir(), 0);
  rig.f.ensemble->LowerBulkUpdate();
  rig.Gate(1.0f);
  EXPECT_EQ(rig.Dir(), 1);
}

// Combines unusable LS, LL and St values with an entry loop that ends before it starts, in both
// directions and with ping-pong. Whatever comes in, the position must stay between 0 and the frame
// count, and the loop start must not pass the loop end.
TEST(SamplerLoopBadInput, NoLoopInputMakesAReadOutsideTheSample) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The value 3.0 is a marker: it leaves the input unconnected, so the entry's own reversed loop
  // is used.
  const float values[] = {nan, -1e30f, -5.0f, 0.0f, 3.0f, 5000.0f, 1e30f};
  for (int32_t quality : {0, 2})
    for (bool reverse : {false, true})
      for (bool pingPong : {false, true})
        for (float ls : values)
          for (float ll : values)
            for (float st : {nan, -1e30f, 0.0f, 20.0f, 1e30f}) {
              FakeZones zones;
              FakeSample& s = LoopedRamp(zones, 1000, 700, 300);  // an entry loop that ends before it starts
              s.info.reverse = reverse;
              s.info.pingPong = pingPong;
              LoopRig rig(1, quality, zones.Map());
              if (!(ls == 3.0f)) rig.Link(C::kInLS, ls);
              if (!(ll == 3.0f)) rig.Link(C::kInLL, ll);
              rig.SetIn(C::kInSt, st);
              // Key 80 is 20 semitones above the root, about 3.2 frames per tick, so wraps are
              // overshot by more than one frame.
              rig.Pitch(80.0f);
              rig.Gate(1.0f);
              for (int32_t t = 0; t < 400; ++t) {
                if (rig.Dir() != 0) {
                  ASSERT_GE(rig.Pos(), 0) << ls << " " << ll << " " << st;
                  ASSERT_LE(rig.Pos(), 1000) << ls << " " << ll << " " << st;
                  ASSERT_LE(rig.LS(), rig.LE());
                }
                rig.Tick();
                // The gate falls halfway through, so the release is checked with the same bad loop
                // points as the sustain.
                if (t == 200) rig.Gate(0.0f);
              }
            }
}

}  // namespace
