// The granular player: scheduler, grain pool, grain start, kernels and Trig.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "engine/ZeroBlock.h"
#include "kernels/sample/GrainCloud.h"
#include "kernels/sample/SampleTestSupport.h"
#include "qb/Random.h"

namespace {

using namespace sample;
using sampletest::FakeZones;
using C = GrainCloudCells;
using G = CloudGrainSlot;

// A Rovaz Ezazo with every input unconnected; its event outputs logged.
struct CloudRig : sampletest::SamplerRig {
  CloudRig(TAudioFileMap* map, int32_t voices = 1, int32_t quality = 0, bool withProps = true)
      : SamplerRig(kTypeGrainCloud, voices, quality, map) {
    for (int32_t k = 0; k < mem->mNumIn; ++k) mem->mppIn[k] = ZeroLink();
    if (withProps) mod->mpGrainProps = CreateGrainProps(nullptr);
    lng = &f.Add(1, 1);
    gtr = &f.Add(1, 1);
    AddFanOut(mem, 0, &eventtest::LogRoutine, lng->m());
    AddFanOut(mem, 1, &eventtest::LogRoutine, gtr->m());
    Reinit();
  }
  void Reinit() {
    mod->InitSampleVoices(false);
    eventtest::CallLog().clear();
  }
  void Plug(int32_t k, float v) {
    mem->mppIn[k] = inputs[static_cast<size_t>(k)].data();
    SetIn(k, v);
  }
  void Trig(float v, int32_t voice = 0) { Event(kRoutineGrainCloudTrig, v, voice); }
  TGrainProps& Props() { return *mod->mpGrainProps; }
  int32_t Slot(int32_t slot, int32_t f, int32_t v = 0) const { return Int(C::SlotBase(slot) + f, v); }
  float SlotF(int32_t slot, int32_t f, int32_t v = 0) const { return Cell(C::SlotBase(slot) + f, v); }
  int32_t List(int32_t f, int32_t v = 0) const { return Int(C::kList + f, v); }
  // The ticks (from now on) at which grains start, over n ticks.
  std::vector<int32_t> StartTicks(int32_t n) {
    std::vector<int32_t> out;
    for (int32_t t = 0; t < n; ++t) {
      eventtest::CallLog().clear();
      Tick();
      for (const auto& c : eventtest::CallLog())
        if (c.mem == gtr->m() && c.bits == eventtest::BitsOf(1.0f) && (out.empty() || out.back() != t)) out.push_back(t);
    }
    return out;
  }
  // The active slots in time order.
  std::vector<int32_t> Active(int32_t v = 0) const {
    std::vector<int32_t> out;
    for (int32_t g = List(grain::kHead, v); g != List(grain::kFirstFree, v) && out.size() < 200; g = Slot(g, G::kNext, v))
      out.push_back(g);
    return out;
  }
  eventtest::Node* lng;
  eventtest::Node* gtr;
};

// The pool's invariants for one voice.
void ExpectSoundPool(const CloudRig& rig, int32_t v) {
  const int32_t head = rig.List(grain::kHead, v), ff = rig.List(grain::kFirstFree, v);
  std::vector<int32_t> chain;
  int32_t prev = grain::kNoSlot;
  for (int32_t g = head; g != grain::kNoSlot && chain.size() <= 200; g = rig.Slot(g, G::kNext, v)) {
    ASSERT_EQ(rig.Slot(g, G::kPrev, v), prev) << "slot " << g;
    chain.push_back(g);
    prev = g;
  }
  ASSERT_EQ(chain.size(), 192u);
  ASSERT_EQ(chain.back(), grain::kTerminal);
  ASSERT_EQ(std::set<int32_t>(chain.begin(), chain.end()).size(), 192u);
  const std::vector<int32_t> active = rig.Active(v);
  ASSERT_NE(ff, head);
  ASSERT_EQ(static_cast<int32_t>(active.size()), rig.List(grain::kCount, v));
  int32_t waiting = 0;
  for (size_t i = 0; i < active.size(); ++i) {
    if (i > 0) {
      ASSERT_LE(rig.Slot(active[i - 1], G::kEventTime, v), rig.Slot(active[i], G::kEventTime, v));
    }
    waiting += rig.Slot(active[i], G::kPending, v) == grain::kStepStart ? 1 : 0;
  }
  ASSERT_LE(waiting, 1);
  std::vector<int32_t> age;
  int32_t older = grain::kNoSlot;
  for (int32_t g = rig.List(grain::kOldest, v); g != grain::kNoSlot && age.size() <= 200; g = rig.Slot(g, G::kNewer, v)) {
    ASSERT_EQ(rig.Slot(g, G::kOlder, v), older);
    age.push_back(g);
    older = g;
  }
  ASSERT_EQ(rig.List(grain::kNewest, v), older);
  ASSERT_EQ(std::set<int32_t>(age.begin(), age.end()), std::set<int32_t>(active.begin(), active.end()));
}

float FramesPerMs() { return static_cast<float>(44100) * 0.001f; }
float Dc(int32_t) { return 1.0f; }

TEST(GrainCloud, GrainsStartWhereTheSchedulerSays) {
  ASSERT_TRUE(sampletest::kSampleKernelsInstalled);
  struct Case {
    bool zone;
    float dist;  // NaN: unconnected
    int32_t distance;
  } cases[] = {
      {true, NAN, 881},   // 20 ms: 882 frames, 881.99997 ticks
      {true, 20.0f, 881},
      {false, 20.0f, 882},  // without a zone a whole number of milliseconds
      {true, 0.0f, 1},
      {true, -5.0f, 1},
  };
  for (const Case& c : cases) {
    FakeZones zones;
    auto& s = zones.Add(44100, Dc);
    if (!c.zone) s.keyLow = 100;
    CloudRig rig(zones.Map());
    if (!std::isnan(c.dist)) rig.Plug(C::kInDist, c.dist);
    const std::vector<int32_t> starts = rig.StartTicks(3 * c.distance + 1);
    ASSERT_GE(starts.size(), 3u) << c.distance;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(starts[i], static_cast<int32_t>(i) * c.distance) << c.distance;
    EXPECT_EQ(rig.Int(C::kDistance), c.distance);
  }
}

TEST(GrainCloud, ThePoolHoldsItsOrdersThroughARandomisedRun) {
  FakeZones zones;
  zones.Add(2000, [](int32_t k) { return std::sin(k * 0.05f); });
  CloudRig rig(zones.Map(), 3, 2);
  RandomSetState(12345);
  uint32_t noise = 777;
  auto next = [&noise](float lo, float hi) {
    noise = noise * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(noise >> 8) / 16777216.0f;
  };
  for (int32_t k : {C::kInDist, C::kInDisJ, C::kInLen, C::kInLnJ, C::kInAtt, C::kInDec, C::kInPos, C::kInPsJ}) rig.Plug(k, 1.0f);
  for (int32_t tick = 0; tick < 30000; ++tick) {
    if (tick % 500 == 0) {
      rig.Props().maxGrains = static_cast<int32_t>(next(0.0f, 12.0f));
      rig.SetIn(C::kInDist, next(-1.0f, 3.0f));
      rig.SetIn(C::kInDisJ, next(0.0f, 2.0f));
      rig.SetIn(C::kInLen, next(-1.0f, 20.0f));
      rig.SetIn(C::kInLnJ, next(0.0f, 5.0f));
      rig.SetIn(C::kInAtt, next(-0.2f, 1.0f));
      rig.SetIn(C::kInDec, next(-0.2f, 1.0f));
      rig.SetIn(C::kInPos, next(-5.0f, 60.0f));
    }
    if (tick % 97 == 0) rig.Trig(next(-1.0f, 1.5f), tick % 3);
    rig.Tick();
    for (int32_t v = 0; v < 3; ++v) ASSERT_NO_FATAL_FAILURE(ExpectSoundPool(rig, v)) << "tick " << tick << " voice " << v;
    ASSERT_TRUE(std::isfinite(rig.Cell(C::kOutL, tick % 3)));
  }
}

// What a grain start draws, in order, for unconnected P, D/F, PJ, PsJ and a zone: DisJ, PJ, LnJ,
// PnJ. The model replays the draws.
TEST(GrainCloud, StartTicksFollowTheDrawnDistances) {
  FakeZones zones;
  zones.Add(44100, Dc);
  CloudRig rig(zones.Map());
  rig.Plug(C::kInDist, 10.0f);
  rig.Plug(C::kInDisJ, 4.0f);
  rig.Plug(C::kInLnJ, 3.0f);
  RandomSetState(4242);
  const std::vector<int32_t> starts = rig.StartTicks(20000);
  RandomSetState(4242);
  std::vector<int32_t> want{0};
  const double tf = static_cast<double>(1.0f / 44100.0f);
  while (want.back() < 20000) {
    const double j = RandomBipolar(4.0f);
    RandomBipolar(0.0f);
    RandomBipolar(3.0f);
    RandomBipolar(0.0f);
    const int32_t frames = static_cast<int32_t>(static_cast<double>(static_cast<float>(10.0 + j)) * FramesPerMs());
    const int32_t ticks = static_cast<int32_t>(static_cast<float>(frames) / (1000.0 * tf * FramesPerMs()));
    want.push_back(want.back() + std::max(ticks, 1));
  }
  want.pop_back();
  EXPECT_EQ(starts, want);
}

TEST(GrainCloud, TheGrainLimitForcesTheOldestIntoARelease) {
  FakeZones zones;
  zones.Add(44100, Dc);
  {
    // Maximum 1: the second grain releases the first, at most 64 ticks long, from its attack.
    CloudRig rig(zones.Map());
    rig.Props().maxGrains = 1;
    rig.Plug(C::kInDist, 5.0f);
    rig.Plug(C::kInAtt, 0.5f);
    rig.Plug(C::kInDec, 0.5f);
    const std::vector<int32_t> starts = rig.StartTicks(220);
    ASSERT_EQ(starts, (std::vector<int32_t>{0, 219}));
    const int32_t now = 219;
    EXPECT_EQ(rig.Slot(0, G::kMode), grain::kModeRelease);
    EXPECT_EQ(rig.Slot(0, G::kPending), grain::kStepEnd);
    EXPECT_EQ(rig.SlotF(0, G::kDecayLength), 64.0f);
    EXPECT_EQ(rig.Slot(0, G::kEventTime), now + 64);
    const float phase = 219.0f * rig.SlotF(0, G::kAttackIncrement);
    EXPECT_NEAR(rig.SlotF(0, G::kReleaseLevel), phase / 4095.0f, 2e-3);
    EXPECT_EQ(rig.Slot(1, G::kMode), grain::kModeAttack);
    EXPECT_EQ(rig.List(grain::kCount), 3);  // the releasing grain stays counted
  }
  {
    // Maximum 0: every grain is released as soon as it starts, from level 0, no longer than its
    // attack.
    CloudRig rig(zones.Map());
    rig.Props().maxGrains = 0;
    rig.Plug(C::kInLen, 1.0f);
    rig.Plug(C::kInAtt, 0.5f);
    rig.Plug(C::kInDec, 0.5f);
    rig.Tick();
    EXPECT_EQ(rig.Slot(0, G::kMode), grain::kModeRelease);
    EXPECT_EQ(rig.SlotF(0, G::kReleaseLevel), 0.0f);
    EXPECT_EQ(rig.Slot(0, G::kEventTime), static_cast<int32_t>(rig.SlotF(0, G::kAttackLength)));
    for (int32_t t = 0; t < 3000; ++t) {
      rig.Tick();
      ASSERT_LT(std::fabs(rig.Out()), 1e-6f) << t;
    }
  }
}

TEST(GrainCloud, TrigPullsTheWaitingGrainToTheNextTick) {
  FakeZones zones;
  auto& loud = zones.Add(44100, Dc);
  loud.velLow = 100;
  zones.Add(44100, [](int32_t) { return 0.5f; }).velHigh = 99;
  struct Case {
    float value;
    bool pulled;
    float velocity;
  } cases[] = {{0.0f, false, 0.0f}, {-1.0f, false, 0.0f}, {-5.0f, false, 0.0f}, {0.5f, true, 63.5f}, {2.0f, true, 254.0f}};
  // 254 is not clamped here: the map's lookup clamps the velocity to 127.
  for (const Case& c : cases) {
    CloudRig rig(zones.Map());
    rig.StartTicks(10);
    rig.Trig(c.value);
    const std::vector<int32_t> starts = rig.StartTicks(900);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts[0], c.pulled ? 0 : 871) << c.value;
    EXPECT_EQ(rig.Cell(C::kVelocity), c.velocity) << c.value;
  }
  // Velocity 127 picks the loud zone for the pulled grain, and the map editor follows it.
  CloudRig rig(zones.Map());
  rig.Trig(1.0f);
  rig.StartTicks(2);
  EXPECT_EQ(*rig.mem->PtrCell(C::kPlayer + player::kEntry), FakeZones::EntryOf(loud));
  EXPECT_EQ(zones.current, FakeZones::EntryOf(loud));
  // A module without a map ignores Trig.
  CloudRig none(nullptr);
  none.Trig(1.0f);
  EXPECT_EQ(none.Cell(C::kVelocity), 0.0f);
  EXPECT_EQ(none.Cell(C::kPull), 0.0f);
}

// One grain start under a table of inputs: the slot's direction, increment, segment and
// envelope.
TEST(GrainCloud, GrainStartEdgeCases) {
  FakeZones zones;
  auto& s = zones.Add(1000, Dc);
  s.info.fineTune = 0.0f;
  struct In {
    int32_t slot;
    float value;
  };
  struct Case {
    const char* name;
    std::vector<In> inputs;
    int32_t direction;
    double increment;
    int32_t start;
    float key;
  } cases[] = {
      {"defaults", {}, 1, 1.0, 0, 60.0f},
      {"D/F -1 plays back at the sample's rate", {{C::kInDF, -1.0f}, {C::kInPos, 10.0f}}, -1, -1.0, 441, 60.0f},
      {"P 72 forward", {{C::kInP, 72.0f}}, 1, 2.0, 0, 72.0f},
      {"P 72 with D/F 0 forward", {{C::kInP, 72.0f}, {C::kInDF, 0.0f}}, 1, 2.0, 0, 72.0f},
      {"P 72 and any negative D/F backwards", {{C::kInP, 72.0f}, {C::kInDF, -0.01f}, {C::kInPos, 10.0f}}, -1, -2.0, 441, 72.0f},
      {"D/F 2 doubles", {{C::kInDF, 2.0f}}, 1, 2.0, 0, 60.0f},
      {"D/F 0 holds", {{C::kInDF, 0.0f}}, 1, 0.0, 0, 60.0f},
      {"Sel picks the key", {{C::kInP, 72.0f}, {C::kInSel, 40.0f}}, 1, 2.0, 0, 40.0f},
      {"Pos beyond the sample", {{C::kInPos, 1e6f}}, 1, 1.0, 999, 60.0f},
      {"Pos below 0", {{C::kInPos, -3.0f}}, 1, 1.0, 0, 60.0f},
  };
  for (const Case& c : cases) {
    CloudRig rig(zones.Map());
    for (const In& in : c.inputs) rig.Plug(in.slot, in.value);
    rig.Tick();
    EXPECT_EQ(rig.Slot(0, player::kDirection), c.direction) << c.name;
    EXPECT_NEAR(rig.SlotF(0, player::kIncrement), c.increment, 1e-4) << c.name;
    EXPECT_EQ(rig.Slot(0, cursor::kSegmentStart), c.start) << c.name;
    EXPECT_EQ(rig.Slot(0, cursor::kSegmentLength), c.direction < 0 ? 1 - c.start : 1000 - c.start) << c.name;
    EXPECT_EQ(rig.Cell(C::kKey), c.key) << c.name;
  }
  struct Env {
    float att, dec, len;
    double attack, hold, decay;  // fractions of the length
    float length;                // ticks
  } envs[] = {
      {0.8f, 0.6f, 20.0f, 0.8 / 1.4, 0.0, 0.6 / 1.4, 882.0f},  // both shrink, no hold
      {0.2f, 0.2f, 20.0f, 0.2, 0.6, 0.2, 882.0f},
      {-1.0f, 0.5f, 20.0f, 0.0, 0.5, 0.5, 882.0f},
      {0.5f, 0.5f, 0.0f, 0.5, 0.0, 0.5, 1.0f},                 // Len 0: one tick
      {0.5f, 0.5f, -7.0f, 0.5, 0.0, 0.5, 1.0f},
  };
  for (const Env& e : envs) {
    CloudRig rig(zones.Map());
    rig.Plug(C::kInAtt, e.att);
    rig.Plug(C::kInDec, e.dec);
    rig.Plug(C::kInLen, e.len);
    rig.Tick();
    EXPECT_NEAR(rig.SlotF(0, G::kAttackLength), e.attack * e.length, 1e-3) << e.att << " " << e.dec << " " << e.len;
    EXPECT_NEAR(rig.SlotF(0, G::kHoldLength), e.hold * e.length, 1e-3) << e.att << " " << e.dec << " " << e.len;
    EXPECT_NEAR(rig.SlotF(0, G::kDecayLength), e.decay * e.length, 1e-3) << e.att << " " << e.dec << " " << e.len;
  }
}

TEST(GrainCloud, JittersAndTheirSettings) {
  FakeZones zones;
  zones.Add(44100, Dc);
  {
    // Pitch-jitter static with one active slot draws nothing and adds nothing.
    CloudRig rig(zones.Map());
    rig.Props().pitchJitterStatic = 1;
    rig.Plug(C::kInPJ, 5.0f);
    RandomSetState(99);
    rig.Tick();
    EXPECT_EQ(rig.Cell(C::kPlayer + player::kPitch), 60.0f);
    const uint32_t after = RandomState();
    RandomSetState(99);
    for (int i = 0; i < 3; ++i) RandomUnit();  // DisJ, LnJ, PnJ
    EXPECT_EQ(RandomState(), after);
  }
  {
    // Relative jitter: LnJ 0.5 draws lengths between 0.5 and 1.5 times Len.
    CloudRig rig(zones.Map());
    rig.Props().relativeJitter = 1;
    rig.Props().maxGrains = 100;
    rig.Plug(C::kInLen, 10.0f);
    rig.Plug(C::kInLnJ, 0.5f);
    rig.Plug(C::kInAtt, 0.0f);
    rig.Plug(C::kInDec, 1.0f);
    float lo = 1e9f, hi = 0.0f;
    for (int i = 0; i < 200; ++i) {
      rig.Tick();  // a grain start: the started grain is the waiting grain's older neighbour
      const float len = rig.SlotF(rig.Slot(rig.List(grain::kNewest), G::kOlder), G::kDecayLength);
      lo = std::min(lo, len);
      hi = std::max(hi, len);
      for (int t = 0; t < 880; ++t) rig.Tick();
    }
    EXPECT_GE(lo, 0.5f * 441.0f);
    EXPECT_LE(hi, 1.5f * 441.0f + 1.0f);
    EXPECT_LT(lo, 0.6f * 441.0f);
    EXPECT_GT(hi, 1.4f * 441.0f);
  }
}

TEST(GrainCloud, WithNothingToEvictNoGrainWaitsUntilTheLastOneEnds) {
  FakeZones zones;
  zones.Add(44100, Dc);
  CloudRig rig(zones.Map());
  rig.Props().maxGrains = 0;
  rig.Plug(C::kInDist, 1.0f);  // 43 ticks: the second grain starts while the first releases
  rig.Plug(C::kInAtt, 0.5f);
  rig.Plug(C::kInDec, 0.5f);
  ASSERT_EQ(rig.StartTicks(64), (std::vector<int32_t>{0, 43}));
  // Both release until tick 64 and nothing waits.
  EXPECT_EQ(rig.List(grain::kCount), 2);
  for (int32_t g : rig.Active()) EXPECT_EQ(rig.Slot(g, G::kMode), grain::kModeRelease);
  // The last one to end is not released: it starts again within the same tick.
  eventtest::CallLog().clear();
  rig.Tick();
  std::vector<float> gtr;
  for (const auto& c : eventtest::CallLog())
    if (c.mem == rig.gtr->m()) gtr.push_back(eventtest::FromBits(c.bits));
  EXPECT_EQ(gtr, (std::vector<float>{0.0f, 0.0f, 1.0f}));
  ASSERT_NO_FATAL_FAILURE(ExpectSoundPool(rig, 0));
}

TEST(GrainCloud, EqualEventTimesKeepTheirOrder) {
  FakeZones zones;
  zones.Add(44100, Dc);
  CloudRig rig(zones.Map());
  // Grains of one tick every 100 ms: the waiting grain is the only slot once each has ended.
  rig.Plug(C::kInDist, 100.0f);
  rig.Plug(C::kInLen, 0.0f);
  rig.Tick();
  rig.Tick();
  EXPECT_EQ(rig.List(grain::kCount), 1);
  // Two grains of equal event time keep their order; a re-sorted head goes before equal times.
  const CloudPool<true> pool = CloudPoolOf(Record<true>(rig.mem));
  const int32_t waiting = pool.Head();
  pool.TakeFree(pool.Time(waiting));
  const int32_t taken = pool.Head();
  EXPECT_NE(taken, waiting);
  EXPECT_EQ(rig.Active(), (std::vector<int32_t>{taken, waiting}));
}

TEST(GrainCloud, KernelOutputs) {
  {
    // The first sample of a grain with an attack of a tick or more is 0; below one tick the
    // first sample has the full level (0.75 of the level on each side at the centre).
    FakeZones zones;
    zones.Add(44100, Dc);
    for (float att : {0.2f, 0.001f}) {  // 176 ticks, 0.88 ticks
      CloudRig rig(zones.Map());
      rig.Plug(C::kInAtt, att);
      rig.Tick();
      const float want = att > 0.01f ? 0.0f : 0.75f * 0.70710677f;
      EXPECT_NEAR(rig.Out(), want, 1e-6) << att;
      EXPECT_EQ(rig.Cell(C::kOutL), rig.Cell(C::kOutR));
    }
  }
  {
    // Pan -0.5 weighs the one channel with the pan law on both sides; a stereo map reads its
    // second channel on R.
    FakeZones zones;
    auto& s = zones.Add(44100, [](int32_t) { return 1.0f; });
    std::vector<float> right(44104, -0.5f);
    s.info.channels = 2;
    s.info.data[1] = right.data();
    for (bool stereo : {false, true}) {
      zones.stereo = stereo;
      CloudRig rig(zones.Map());
      rig.Plug(C::kInPan, -0.5f);
      rig.Plug(C::kInAtt, 0.0f);
      rig.Plug(C::kInDec, 0.0f);
      rig.Tick();
      rig.Tick();
      const double a = 0.70710677;
      EXPECT_NEAR(rig.Cell(C::kOutL), (1.0 - 0.0625) * a, 1e-5) << stereo;
      EXPECT_NEAR(rig.Cell(C::kOutR), (1.0 - 0.5625) * a * (stereo ? -0.5 : 1.0), 1e-5) << stereo;
    }
  }
  {
    // A forward grain holds the last frame at the end of the sample; a reverse one frame 2.
    FakeZones zones;
    zones.Add(100, [](int32_t k) { return static_cast<float>(k); });
    for (float df : {1.0f, -1.0f}) {
      CloudRig rig(zones.Map());
      rig.Plug(C::kInDF, df);
      rig.Plug(C::kInPos, 0.5f);  // frame 22
      rig.Plug(C::kInLen, 1000.0f);
      rig.Plug(C::kInAtt, 0.0f);
      rig.Plug(C::kInDec, 0.0f);
      for (int t = 0; t < 300; ++t) rig.Tick();
      const double a = 0.75 * 0.70710677;
      EXPECT_NEAR(rig.Out(), (df > 0 ? 99.0 : 2.0) * a, 1e-3) << df;
    }
  }
}

TEST(GrainCloud, EventsGoOutInOrder) {
  FakeZones zones;
  zones.Add(44100, Dc);
  CloudRig rig(zones.Map());
  rig.Tick();
  // GTr 1.0 goes out before the grain's Lng.
  const auto& log = eventtest::CallLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].mem, rig.gtr->m());
  EXPECT_EQ(log[0].bits, eventtest::BitsOf(1.0f));
  EXPECT_EQ(log[1].mem, rig.lng->m());
  EXPECT_EQ(log[1].bits, eventtest::BitsOf(1000.0f));
  // Grains of one tick at one tick's distance start and end within each tick, in that order.
  rig.Plug(C::kInDist, 0.0f);
  rig.Plug(C::kInLen, 0.0f);
  for (int t = 0; t < 900; ++t) rig.Tick();
  eventtest::CallLog().clear();
  rig.Tick();
  std::vector<uint32_t> gtr;
  for (const auto& c : eventtest::CallLog())
    if (c.mem == rig.gtr->m()) gtr.push_back(c.bits);
  EXPECT_EQ(gtr, (std::vector<uint32_t>{eventtest::BitsOf(1.0f), eventtest::BitsOf(0.0f)}));
  EXPECT_EQ(rig.Cell(C::kGTr), 0.0f);
}

TEST(GrainCloud, WithoutAZoneTheGrainsRunSilently) {
  FakeZones zones;
  zones.Add(44100, Dc).keyLow = 100;
  CloudRig rig(zones.Map());
  bool sawAttack = false;
  for (int t = 0; t < 20000; ++t) {
    rig.Tick();
    sawAttack = sawAttack || rig.Slot(0, G::kMode) == grain::kModeAttack;
    ASSERT_LT(rig.Out(), 1e-9f) << t;
  }
  EXPECT_TRUE(sawAttack);
  // Only the held values remain, settled at the fixed point of their decay.
  EXPECT_NEAR(rig.Out(), 5e-10, 1e-11);
}

TEST(GrainCloud, ExtremeInputsSaturate) {
  FakeZones zones;
  zones.Add(500, [](int32_t k) { return std::cos(k * 0.1f); });
  const int32_t slots[] = {C::kInDist, C::kInLen, C::kInPos, C::kInPS, C::kInDisJ, C::kInLnJ, C::kInPsJ, C::kInPJ, C::kInPnJ,
                           C::kInP, C::kInDF, C::kInAtt, C::kInDec};
  for (int32_t slot : slots)
    for (float x : {NAN, 1e30f, -1e30f, INFINITY, -INFINITY}) {
      CloudRig rig(zones.Map(), 2, 2);
      rig.Props().positionJitterRel = slot == C::kInPsJ && x > 0 ? 1 : 0;
      rig.Plug(C::kInDist, 1.0f);
      rig.Plug(slot, x);
      for (int t = 0; t < 2000; ++t) {
        rig.Tick();
        ASSERT_TRUE(std::isfinite(rig.Out()) && std::isfinite(rig.Cell(C::kOutR))) << slot << " " << x << " " << t;
        for (int32_t g : rig.Active()) {
          const int64_t frame = static_cast<int64_t>(rig.Slot(g, cursor::kSegmentStart)) + rig.Slot(g, player::kPosition);
          ASSERT_GE(frame, 0) << slot << " " << x;
          ASSERT_LE(frame, 500) << slot << " " << x;
        }
      }
      ASSERT_NO_FATAL_FAILURE(ExpectSoundPool(rig, 1));
    }
}

TEST(GrainCloud, TheTickCounterIsRebasedBeforeItOverflows) {
  FakeZones zones;
  zones.Add(44100, Dc);
  CloudRig rig(zones.Map(), 2);
  for (int32_t v = 0; v < 2; ++v) rig.mem->SetCellValue(C::kNow, v, eventtest::FromBits(0x7FFFFF00u));
  const std::vector<int32_t> starts = rig.StartTicks(3000);
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 881, 1762, 2643}));
  EXPECT_EQ(rig.Int(C::kNow, 1), 3000);
  ASSERT_NO_FATAL_FAILURE(ExpectSoundPool(rig, 1));
}

TEST(GrainCloud, TrigFromAnotherThreadNeverBreaksTheChain) {
  FakeZones zones;
  zones.Add(44100, Dc);
  CloudRig rig(zones.Map(), 2);
  rig.Plug(C::kInDist, 0.5f);
  rig.Props().maxGrains = 8;
  std::atomic<bool> done{false};
  const EventRoutine trig = rig.RoutineOf(kRoutineGrainCloudTrig);
  std::thread gui([&] {
    for (uint32_t i = 0; !done.load(); ++i) trig(rig.mem, static_cast<int32_t>(i % 2), eventtest::BitsOf(0.25f + (i % 4) * 0.25f));
  });
  for (int t = 0; t < 50000; ++t) rig.Tick();
  done = true;
  gui.join();
  for (int32_t v = 0; v < 2; ++v) ASSERT_NO_FATAL_FAILURE(ExpectSoundPool(rig, v));
}

TEST(GrainCloud, KernelsByQualityMapKindAndVoices) {
  FakeZones zones;
  zones.Add(100, Dc);
  using K = void (*)(TModulMem*);
  const K poly[2][3] = {{&GrainCloudKernel<0, false, false>, &GrainCloudKernel<1, false, false>, &GrainCloudKernel<2, false, false>},
                        {&GrainCloudKernel<0, true, false>, &GrainCloudKernel<1, true, false>, &GrainCloudKernel<2, true, false>}};
  const K mono[2][3] = {{&GrainCloudKernel<0, false, true>, &GrainCloudKernel<1, false, true>, &GrainCloudKernel<2, false, true>},
                        {&GrainCloudKernel<0, true, true>, &GrainCloudKernel<1, true, true>, &GrainCloudKernel<2, true, true>}};
  for (bool stereo : {false, true})
    for (int32_t q = 0; q < 3; ++q) {
      zones.stereo = stereo;
      CloudRig rig(zones.Map(), 1, q);
      EXPECT_EQ(GetSampleModuleKernel(rig.mod.get()), poly[stereo][q]);
      EXPECT_EQ(GetSampleModuleKernelMono(rig.mod.get()), mono[stereo][q]);
    }
  CloudRig rig(zones.Map(), 1, 3);
  EXPECT_EQ(GetSampleModuleKernel(rig.mod.get()), nullptr);
  EXPECT_EQ(GetSampleModuleEventRoutine(kRoutineGrainCloudTrig), (&GrainCloudTrigHandler<false>));
  EXPECT_EQ(GetSampleModuleEventRoutineMono(kRoutineGrainCloudTrig), (&GrainCloudTrigHandler<true>));
  EXPECT_EQ(kGrainCloudPointerCells.back(), C::kLinkPositionJitterRel);
  EXPECT_EQ(C::kFields, 8882);
}

// Zones whose analysis moves every chunk to frames 100 to 150, when there is one.
struct AlignedZones : FakeZones {
  bool analysed = true;
  std::vector<std::pair<int32_t, float>> asked;
  bool AlignChunk(const TAudioFileMapEntry*, int32_t* start, float* length) override {
    asked.emplace_back(*start, *length);
    if (!analysed) return false;
    *start = 100;
    *length = 50.0f;
    return true;
  }
};

TEST(GrainCloud, PhaseAlignedGrainsTakeTheChunkOfTheAnalysis) {
  struct Case {
    bool analysed;
    float df;
    int32_t start;   // segment start
    float attack;    // 0.2 of the length
    int32_t askedStart;
  } cases[] = {
      {true, 1.0f, 100, 10.0f, 300},    // forward: the chunk from the start frame
      {true, -1.0f, 150, 10.0f, -582},  // reverse: the chunk that ends at the start frame
      {false, 1.0f, 300, 0.2f * 882.0f, 300},  // no analysis yet: unaligned
  };
  for (const Case& c : cases) {
    AlignedZones zones;
    zones.analysed = c.analysed;
    zones.Add(1000, Dc).info.phaseAlign = 1;
    CloudRig rig(zones.Map());
    rig.Plug(C::kInPos, 300.0f / FramesPerMs() + 0.01f);
    rig.Plug(C::kInDF, c.df);
    rig.Tick();
    EXPECT_EQ(rig.Slot(0, cursor::kSegmentStart), c.start) << c.df;
    EXPECT_NEAR(rig.SlotF(0, G::kAttackLength), c.attack, 1e-3) << c.df;
    ASSERT_EQ(zones.asked.size(), 1u);
    EXPECT_EQ(zones.asked[0].first, c.askedStart) << c.df;
    EXPECT_LE(zones.asked[0].second, 1000.0f);  // never beyond the sample
  }
}

TEST(GrainCloud, TheFirstGrainOfASlotTakesItsSegmentFromThePreviousZone) {
  FakeZones zones;
  auto& shortOne = zones.Add(10, Dc);
  shortOne.keyHigh = 30;
  zones.Add(1000, Dc).keyLow = 31;
  // Set up at key 0 (the 10-frame zone): the first grain at key 60 stops at frame 10.
  CloudRig rig(zones.Map());
  rig.Tick();
  EXPECT_EQ(rig.Slot(0, cursor::kSegmentLength), 10);
  EXPECT_EQ(rig.Slot(0, player::kFrameCount), 1000);
}

}  // namespace
