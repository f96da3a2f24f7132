// Cloud Delay through the engine: grain scheduling, start positions and delays, envelopes, the
// grain limit, Trig and Frz (also from a second thread), rings without samples, counters past
// the rebase, bad inputs and the buffer read-out.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audiofiles/DelayBuffer.h"
#include "audiofiles/ModuleBuffers.h"
#include "engine/EngineStructureTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/EventRoutines.h"
#include "engine/ScalarKernels.h"
#include "engine/SharedTables.h"
#include "engine/TModulMem.h"
#include "kernels/sample/CloudDelay.h"
#include "kernels/sample/SamplePlayer.h"
#include "kernels/sample/SampleSelection.h"
#include "structure/GrainProps.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

using enginetest::AddAudio;
using enginetest::Connect;
using C = sample::clouddelay::CloudDelayCells;
using G = sample::clouddelay::DelayGrain;
namespace grain = sample::grain;

constexpr int32_t kCloudDelay = 344;
// Input ports (catalogue order).
enum Port {
  kTrig = 0, kFrz, kP, kDF, kPJ, kPS, kDly, kDlJ, kLen, kLnJ, kAtt, kDec, kDist, kDisJ, kPan, kPnJ, kA, kIn
};

float PerMs() { return static_cast<float>(44100 * 0.001f); }

// A Cloud Delay whose wired ports are fed by Audio In channels; L and R go to Audio Out 0 and 1.
struct CloudChain {
  explicit CloudChain(std::vector<int> ports, float lengthMs = 1000.0f) : wired(std::move(ports)) {
    InstallModuleBuffers();
    sample::InstallSampleKernels();
    ain = AddAudio(f.root, kTypeAudioIn);
    delay = AddAudio(f.root, kCloudDelay);
    TSModul* aout = AddAudio(f.root, kTypeAudioOut);
    delay->mLength = lengthMs;
    for (size_t c = 0; c < wired.size(); ++c) EXPECT_TRUE(Connect(ain, static_cast<int>(c), delay, wired[c]));
    EXPECT_TRUE(Connect(delay, 0, aout, 0));
    EXPECT_TRUE(Connect(delay, 1, aout, 1));
    // The module's own grain properties, as the program creates them, without gain correction.
    if (delay->mpGrainProps == nullptr) delay->mpGrainProps = CreateGrainProps(nullptr);
    delay->mpGrainProps->gainCorrection = 0;
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.engine->UpdateAfterChange(f.root);
  }
  TModulMem* Mem() const { return BuildMem(delay->mpMem); }
  float Cell(int32_t k) const { return Mem()->GetCellValue(k, 0); }
  int32_t Int(int32_t k) const { return std::bit_cast<int32_t>(Cell(k)); }
  void SetInt(int32_t k, int32_t v) const { Mem()->SetCellValue(k, 0, std::bit_cast<float>(v)); }
  int32_t Grain(int32_t g, int32_t k) const { return Int(C::GrainBase(g) + k); }
  float GrainF(int32_t g, int32_t k) const { return Cell(C::GrainBase(g) + k); }
  const float* Ring() const { return static_cast<const float*>(Mem()->mppPtr[C::kBegin]); }
  TGrainProps& Props() const { return *delay->mpGrainProps; }
  void Send(int32_t routine, float v) const {
    EventRoutine r = ResolveEventRoutine(delay, 1, routine);
    ASSERT_NE(r, nullptr);
    r(Mem(), 0, std::bit_cast<uint32_t>(v));
  }
  // The record that starts in the coming tick, or -1.
  int32_t DueStart() const {
    if (Int(C::kNow) < Int(C::kNextEvent) && Cell(C::kPull) == 0.0f) return -1;
    for (int32_t g = Int(C::kList + grain::kHead); g != Int(C::kList + grain::kFirstFree); g = Grain(g, G::kNext))
      if (Grain(g, G::kPending) == grain::kStepStart && (Grain(g, G::kEventTime) <= Int(C::kNow) || Cell(C::kPull) != 0.0f))
        return g;
    return -1;
  }
  // One tick with port values x (by wired order); L and R.
  std::pair<float, float> Tick(const std::vector<float>& x) {
    for (size_t c = 0; c < x.size(); ++c) ch[c] = x[c];
    std::vector<const float*> ins(kEngineChannels);
    std::vector<float*> outs(kEngineChannels);
    for (int k = 0; k < kEngineChannels; ++k) {
      ins[static_cast<size_t>(k)] = &ch[static_cast<size_t>(k)];
      outs[static_cast<size_t>(k)] = &out[static_cast<size_t>(k)];
    }
    f.engine->ProcessBlock(ins.data(), outs.data(), kEngineChannels, kEngineChannels, 1);
    return {out[0], out[1]};
  }
  // Ticks at which grains start over n ticks (with suppression none sounds, and none counts).
  std::vector<int32_t> Starts(int32_t n, const std::function<std::vector<float>(int32_t)>& x) {
    std::vector<int32_t> s;
    for (int32_t t = 0; t < n; ++t) {
      const int32_t due = DueStart();
      Tick(x(t));
      if (due >= 0 && (Grain(due, G::kMode) != grain::kModeSilent || Grain(due, G::kPending) != grain::kStepStart))
        s.push_back(t);
    }
    return s;
  }
  enginetest::EngineFixture f;
  TSModul* ain = nullptr;
  TSModul* delay = nullptr;
  std::vector<int> wired;
  std::vector<float> ch = std::vector<float>(kEngineChannels, 0.0f);
  std::vector<float> out = std::vector<float>(kEngineChannels, 0.0f);
};

std::function<std::vector<float>(int32_t)> Const(std::vector<float> x) {
  return [x](int32_t) { return x; };
}

TEST(CloudDelay, GrainsStartADistanceApart) {
  struct Case {
    float dist;  // NaN: unwired
    int32_t distance;
  } cases[] = {{NAN, 882}, {20.0f, 882}, {1.0f, 44}, {0.0f, 1}, {-5.0f, 1}, {NAN, 882}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dist);
    CloudChain chain(std::isnan(c.dist) ? std::vector<int>{kIn} : std::vector<int>{kIn, kDist});
    const auto starts = chain.Starts(3 * c.distance + 1, Const({0.5f, c.dist}));
    ASSERT_GE(starts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(starts[i], static_cast<int32_t>(i) * c.distance);
    EXPECT_EQ(chain.Int(C::kDistance), c.distance);
  }
}

// Jitter-free rectangular grains at rate 1 over a ramp: the output is the input d - 1 samples
// back (the cubic read one sample later), and Dly reports the delay in milliseconds.
TEST(CloudDelay, GrainsReadTheRingTheirDelayBack) {
  struct Case {
    float dly;
    int32_t d;
  } cases[] = {{0.023f, 1}, {1.0f, 44}, {10.0f, 441}, {1000.0f, 44098}, {5000.0f, 44098}, {-3.0f, 0}};
  for (int q : {0, 1, 2})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "quality " << q << " Dly " << c.dly);
      CloudChain chain({kIn, kDly, kAtt, kDec, kLen, kDist});
      chain.delay->SetQuality(q);
      ASSERT_EQ(chain.Int(C::kRing), 44099);
      auto in = [](int32_t t) { return static_cast<float>(t % 50000 + 1); };
      const int32_t n = 44098 + 3000;
      for (int32_t t = 0; t < n; ++t) {
        const auto y = chain.Tick({in(t), c.dly, 0.0f, 0.0f, 100.0f, 100.0f});
        const int32_t lag = c.d - 1 - (q == 2 ? 1 : 0);
        // The cubic read takes its neighbours without wrapping: skip the tick whose first point
        // is the ring's last slot, and the delays whose read starts before the delayed sample.
        const bool cubicEdge = q == 2 && (c.d < 2 || (t - lag - 1) % 44099 == 44098);
        const float want = t - lag >= 0 && c.d > 0 && !cubicEdge ? 0.75f * in(t - lag) : -1.0f;
        if (c.d == 0 && q < 2 && t >= 1 && t % 4410 != 0) {
          // d = 0: the first tick reads the oldest slot, the next ones the sample just written.
          ASSERT_EQ(y.first, 0.75f * in(t)) << t;
        } else if (want >= 0.0f && t > 44098) {
          ASSERT_EQ(y.first, want) << t;
          ASSERT_EQ(y.second, want) << t;
        }
      }
      EXPECT_EQ(chain.Int(C::kDelay), c.d);
      EXPECT_EQ(chain.Cell(C::kDly), c.d == 0 ? 0.0f : static_cast<float>(c.d / static_cast<double>(PerMs())));
      EXPECT_EQ(sample::clouddelay::CloudDelayDelayRatio(chain.Mem(), 0), static_cast<float>(c.d) / 44099.0f);
      EXPECT_EQ(sample::clouddelay::CloudDelayLengthRatio(chain.Mem(), 0), 4410.0f / 44099.0f);
    }
}

// Where a grain starts on the scale of W (after its first tick's step), by pitch and direction.
TEST(CloudDelay, StartPositionsByPitchAndDirection) {
  struct Case {
    const char* name;
    float p, df, dly, len;
    bool wireP;
  } cases[] = {
      {"rate 1", 0.0f, 1.0f, 10.0f, 10.0f, true},
      {"octave up, moved back", 12.0f, 1.0f, 5.0f, 10.0f, true},
      {"octave up, not moved", 12.0f, 1.0f, 100.0f, 10.0f, true},
      {"octave down, stays", -12.0f, 1.0f, 1.0f, 100.0f, true},
      {"backward at rate 1", 0.0f, -1.0f, 10.0f, 10.0f, false},
      {"backward octave up, moved", 12.0f, -1.0f, 990.0f, 10.0f, true},
      {"backward octave up, not moved", 12.0f, -1.0f, 10.0f, 10.0f, true},
      {"D/F 0: rate 0", 0.0f, 0.0f, 10.0f, 10.0f, false},
  };
  InitSharedTables();  // the pitch table of the model's rate
  const double spms = PerMs(), ring = 44099;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The start relative to W, then one step at the grain's rate.
    const double d = std::trunc(c.dly * spms), lambda = c.len * spms;
    const double r = c.wireP ? sample::PitchToRatio(c.p) : c.df == 0.0f ? 0.0 : 1.0;
    const bool back = c.df < 0.0f;
    double x = back ? ring - d : -d;
    if (r > 1.0 && !back && lambda * r + x > 0.0) x -= lambda * r + x;
    if (r > 1.0 && back && x - r * lambda <= 0.0) x += 1.0 - (x - r * lambda);
    const auto rate = static_cast<float>(back ? -r : r);
    const auto n = static_cast<int32_t>(rate);
    const int32_t want = static_cast<int32_t>(std::floor(x)) + (back ? n + 1 : rate > 0.0f ? n : 0);
    if (std::string(c.name).find("moved") != std::string::npos) {
      EXPECT_EQ(std::string(c.name).find("not") == std::string::npos, x != (back ? ring - d : -d));
    }

    std::vector<int> ports = {kIn, kDF, kDly, kLen};
    std::vector<float> in = {0.0f, c.df, c.dly, c.len};
    if (c.wireP) {
      ports.push_back(kP);
      in.push_back(c.p);
    }
    CloudChain chain(ports);
    for (int32_t t = 0; t < 50000; ++t) chain.Tick(in);  // the ring is full
    const int32_t start = chain.Int(C::kNextEvent);
    ASSERT_GT(start, chain.Int(C::kNow));
    while (chain.Int(C::kNow) <= start) chain.Tick(in);
    // The grain that started is the newest but one in the age order (the newest waits).
    const int32_t g = chain.Grain(chain.Int(C::kList + grain::kNewest), G::kOlder);
    ASSERT_NE(g, grain::kNoSlot);
    EXPECT_EQ(chain.Grain(g, G::kPosition) - chain.Int(C::kW), want);
    EXPECT_EQ(chain.Grain(g, G::kDirection), back ? -1 : 1);
    EXPECT_EQ(chain.GrainF(g, G::kRate), rate);
  }
}

TEST(CloudDelay, EnvelopeSharesAndGrainLimit) {
  {
    CloudChain chain({kIn, kAtt, kDec, kLen});
    chain.Tick({1.0f, 0.75f, 0.75f, 10.0f});
    const int32_t g = chain.Grain(chain.Int(C::kList + grain::kNewest), G::kOlder);
    EXPECT_FLOAT_EQ(chain.GrainF(g, G::kAttackLength), 220.5f);
    EXPECT_EQ(chain.GrainF(g, G::kDecayLength), chain.GrainF(g, G::kAttackLength));
    EXPECT_NEAR(chain.GrainF(g, G::kHoldLength), 0.0f, 1e-3f);
  }
  {
    // Maximum grains 0: every grain releases itself from level 0.
    CloudChain chain({kIn, kLen, kDist});
    chain.Props().maxGrains = 0;
    float peak = 0.0f;
    for (int32_t t = 0; t < 5000; ++t) peak = std::max(peak, std::fabs(chain.Tick({1.0f, 30.0f, 5.0f}).first));
    EXPECT_EQ(peak, 0.0f);
  }
  {
    // Maximum grains 1 with grains longer than their distance: the earlier one is released
    // within 64 ticks; at most two records sound.
    CloudChain chain({kIn, kLen, kDist});
    chain.Props().maxGrains = 1;
    for (int32_t t = 0; t < 3000; ++t) {
      chain.Tick({1.0f, 30.0f, 5.0f});
      int32_t playing = 0;
      for (int32_t g = chain.Int(C::kList + grain::kHead); g != chain.Int(C::kList + grain::kFirstFree);
           g = chain.Grain(g, G::kNext)) {
        const int32_t mode = chain.Grain(g, G::kMode);
        playing += mode != grain::kModeSilent && mode != grain::kModeRelease ? 1 : 0;
        if (mode == grain::kModeRelease) {
          ASSERT_LE(chain.Grain(g, G::kEventTime) - chain.Int(C::kNow), 64);
        }
      }
      ASSERT_LE(playing, 1) << t;
      ASSERT_LE(chain.Int(C::kList + grain::kCount), 3) << t;
    }
  }
}

TEST(CloudDelay, TrigPullsForwardAndHoldsBack) {
  CloudChain chain({kIn, kDist});
  const auto x = Const({1.0f, 500.0f});
  EXPECT_EQ(chain.Starts(10, x), std::vector<int32_t>{0});
  chain.Send(sample::clouddelay::kRoutineTrig, 1.0f);
  EXPECT_EQ(chain.Starts(3, x), std::vector<int32_t>{0});  // at once, then 500 ms later
  EXPECT_EQ(chain.Grain(chain.Int(C::kList + grain::kNewest), G::kEventTime), chain.Int(C::kNow) - 3 + 22050);

  chain.Send(sample::clouddelay::kRoutineTrig, -1.0f);
  chain.Send(sample::clouddelay::kRoutineTrig, 1.0f);  // Trig above -1 clears it again
  chain.Send(sample::clouddelay::kRoutineTrig, -1.0f);
  const float dly = chain.Cell(C::kDly);
  EXPECT_TRUE(chain.Starts(60000, x).empty());
  EXPECT_EQ(chain.Cell(C::kDly), dly);
  EXPECT_EQ(chain.Cell(C::kGTr), 0.0f);  // the grains that sounded ended
  chain.Send(sample::clouddelay::kRoutineTrig, -0.5f);
  EXPECT_EQ(chain.Int(C::kSuppress), 0);
  EXPECT_EQ(chain.Cell(C::kPull), 0.0f);  // no grain pulled
  EXPECT_FALSE(chain.Starts(40000, x).empty());
}

TEST(CloudDelay, FreezeKeepsTheRingAndResumesAtTheNextSlot) {
  CloudChain chain({kIn}, 10.0f);
  const int32_t ring = chain.Int(C::kRing);
  for (int32_t t = 0; t < 700; ++t) chain.Tick({static_cast<float>(t)});
  chain.Send(sample::clouddelay::kRoutineFreeze, 1.0f);
  const std::vector<float> before(chain.Ring(), chain.Ring() + ring + 1);
  const int32_t w = chain.Int(C::kW);
  float peak = 0.0f;
  for (int32_t t = 0; t < 2000; ++t) peak = std::max(peak, chain.Tick({-5.0f}).first);
  EXPECT_EQ(std::vector<float>(chain.Ring(), chain.Ring() + ring + 1), before);
  EXPECT_EQ(chain.Int(C::kW), w);
  EXPECT_GT(peak, 0.0f);  // the grains go on reading it
  chain.Send(sample::clouddelay::kRoutineFreeze, 0.0f);
  chain.Tick({-5.0f});
  EXPECT_EQ(chain.Ring()[w % ring], -5.0f);
  EXPECT_EQ(chain.Int(C::kW), w + 1);
}

TEST(CloudDelay, EventsAreDroppedDuringARecall) {
  CloudChain chain({kIn});
  chain.f.ensemble->RaiseBulkUpdate();
  ASSERT_NE(chain.f.ensemble->GetRecallDepth(), 0);
  chain.Send(sample::clouddelay::kRoutineFreeze, 1.0f);
  chain.Send(sample::clouddelay::kRoutineTrig, -1.0f);
  EXPECT_EQ(chain.Int(C::kFreeze), 0);
  EXPECT_EQ(chain.Int(C::kSuppress), 0);
  chain.f.ensemble->LowerBulkUpdate();
  chain.Send(sample::clouddelay::kRoutineFreeze, 1.0f);
  EXPECT_EQ(chain.Int(C::kFreeze), 1);
}

TEST(CloudDelay, ARingOfLengthZeroIsSilent) {
  CloudChain chain({kIn}, 0.0f);
  EXPECT_EQ(chain.Int(C::kRing), 0);
  for (int32_t t = 0; t < 100; ++t) {
    const auto y = chain.Tick({1.0f});
    ASSERT_EQ(y.first, 0.0f);
    ASSERT_EQ(y.second, 0.0f);
  }
  EXPECT_EQ(sample::clouddelay::CloudDelayBufferReadout(chain.Mem(), 0.5f, 10, 0), sample::clouddelay::kNoValue);
  EXPECT_EQ(sample::clouddelay::CloudDelayDelayRatio(chain.Mem(), 0), sample::clouddelay::kNoValue);
  EXPECT_EQ(sample::clouddelay::CloudDelayLengthRatio(chain.Mem(), 0), sample::clouddelay::kNoValue);
}

// Counters moved just below the rebase keep the delayed sound going through it.
TEST(CloudDelay, CountersPastTheRebaseKeepTheSound) {
  CloudChain chain({kIn, kDly, kAtt, kDec, kLen, kDist}, 100.0f);
  auto in = [](int32_t t) { return static_cast<float>(t % 1000 + 1); };
  const std::vector<float> fixed = {10.0f, 0.0f, 0.0f, 100.0f, 100.0f};
  auto x = [&](int32_t t) {
    std::vector<float> v = {in(t)};
    v.insert(v.end(), fixed.begin(), fixed.end());
    return v;
  };
  int32_t t = 0;
  for (; t < 5000; ++t) chain.Tick(x(t));
  const int32_t ring = chain.Int(C::kRing);
  // Move W, the positions, now and the event times up by the same amounts.
  const int32_t wShift = (sample::clouddelay::kRebaseAt / ring - 1) * ring - 2 * ring;
  const int32_t tShift = sample::clouddelay::kRebaseAt - chain.Int(C::kNow) - 3;
  chain.SetInt(C::kW, chain.Int(C::kW) + wShift);
  for (int32_t g = chain.Int(C::kList + grain::kHead); g != chain.Int(C::kList + grain::kFirstFree);
       g = chain.Grain(g, G::kNext)) {
    chain.SetInt(C::GrainBase(g) + G::kPosition, chain.Grain(g, G::kPosition) + wShift);
    chain.SetInt(C::GrainBase(g) + G::kEventTime, chain.Grain(g, G::kEventTime) + tShift);
  }
  chain.SetInt(C::kNow, chain.Int(C::kNow) + tShift);
  chain.SetInt(C::kNextEvent, chain.Int(C::kNextEvent) + tShift);
  for (; t < 5000 + 3 * ring; ++t) {
    const auto y = chain.Tick(x(t));
    ASSERT_EQ(y.first, 0.75f * in(t - 440)) << t;
  }
  EXPECT_LT(chain.Int(C::kW), sample::clouddelay::kRebaseAt);
  EXPECT_LT(chain.Int(C::kNow), sample::clouddelay::kRebaseAt);
}

// NaN and +-1e30 at the time and pitch inputs keep every read inside the ring (ASan).
TEST(CloudDelay, BadInputsStayInsideTheRing) {
  for (int port : {kDly, kLen, kDist, kP, kDF, kPS, kDlJ, kAtt})
    for (float v : {NAN, 1e30f, -1e30f, INFINITY}) {
      SCOPED_TRACE(testing::Message() << "port " << port << " value " << v);
      CloudChain chain({kIn, port}, 20.0f);
      chain.delay->SetQuality(2);
      for (int32_t t = 0; t < 3000; ++t) {
        const auto y = chain.Tick({0.5f, v});
        ASSERT_TRUE(std::isfinite(y.first) && std::isfinite(y.second)) << t;
      }
      const int32_t ring = chain.Int(C::kRing);
      for (int32_t g = chain.Int(C::kList + grain::kHead); g != chain.Int(C::kList + grain::kFirstFree);
           g = chain.Grain(g, G::kNext))
        ASSERT_GE(chain.Grain(g, G::kPosition), 0);
      EXPECT_GE(chain.Int(C::kDelay), 0);
      EXPECT_LT(chain.Int(C::kDelay), ring);
    }
}

TEST(CloudDelay, BufferReadoutRunsFromOldestToNewest) {
  CloudChain chain({kIn}, 1.0f);  // 45 frames: a ring of 44
  const int32_t ring = chain.Int(C::kRing);
  ASSERT_EQ(ring, 44);
  for (int32_t t = 0; t < 100; ++t) chain.Tick({static_cast<float>(t)});
  using sample::clouddelay::CloudDelayBufferReadout;
  const TModulMem* mem = chain.Mem();
  EXPECT_EQ(CloudDelayBufferReadout(mem, 0.0f, ring, 0), 56.0f);  // the oldest of the last 44
  EXPECT_EQ(CloudDelayBufferReadout(mem, 0.99f, ring, 0), 99.0f);
  // Buckets of 11 samples show their first sample; more points than samples use buckets of 1.
  const float bucket = CloudDelayBufferReadout(mem, 0.3f, 4, 0);
  const int32_t slot = (static_cast<int32_t>(0.3f * 44) + 100) % 44 / 11 * 11;
  EXPECT_EQ(bucket, chain.Ring()[slot]);
  EXPECT_EQ(CloudDelayBufferReadout(mem, 0.5f, 1000, 0), chain.Ring()[(22 + 100) % 44]);
  EXPECT_EQ(CloudDelayBufferReadout(mem, 0.5f, 0, 0), sample::clouddelay::kNoValue);
  EXPECT_EQ(CloudDelayBufferReadout(mem, NAN, 10, 0), chain.Ring()[100 % 44 / 4 * 4]);
  // The view draws through the buffer view filler.
  GraphRoutine graph = chain.delay->GetGraphRoutine();
  ASSERT_NE(graph, nullptr);
  std::vector<float> pts(44);
  graph(chain.Mem(), pts.data(), 44, 3);
  EXPECT_EQ(pts[0], static_cast<float>((56.0 + 1.0) * 2 * 0.5));
}

// Trig and Frz from a second thread while the audio runs (TSan).
TEST(CloudDelay, TrigAndFreezeFromAnotherThread) {
  CloudChain chain({kIn, kDist}, 50.0f);
  std::atomic<bool> done{false};
  EventRoutine trig = ResolveEventRoutine(chain.delay, 1, sample::clouddelay::kRoutineTrig);
  EventRoutine frz = ResolveEventRoutine(chain.delay, 1, sample::clouddelay::kRoutineFreeze);
  TModulMem* mem = chain.Mem();
  std::thread gui([&] {
    for (int32_t k = 0; !done.load(); ++k) {
      trig(mem, 0, std::bit_cast<uint32_t>(k % 3 == 0 ? -1.0f : 1.0f));
      frz(mem, 0, std::bit_cast<uint32_t>(k % 2 == 0 ? 1.0f : 0.0f));
      (void)sample::clouddelay::CloudDelayBufferReadout(mem, static_cast<float>(k % 100) / 100.0f, 100, 0);
    }
  });
  for (int32_t t = 0; t < 20000; ++t) {
    const auto y = chain.Tick({std::sin(t * 0.01f), 1.0f});
    ASSERT_TRUE(std::isfinite(y.first));
  }
  done = true;
  gui.join();
  EXPECT_LE(chain.Int(C::kList + grain::kCount), grain::kTerminal);
}

// With every record in use a start schedules nothing; the first record released takes the
// waiting grain's place again, so the cloud goes on.
TEST(CloudDelay, AFullPoolWaitsForARecord) {
  CloudChain chain({kIn, kDist, kLen});
  chain.Props().maxGrains = 1000;
  const auto x = Const({1.0f, 0.0f, 10.0f});
  const auto first = chain.Starts(441, x);
  EXPECT_EQ(chain.Int(C::kList + grain::kCount), grain::kTerminal);
  EXPECT_EQ(chain.Int(C::kStarved), 1);
  EXPECT_LT(first.size(), 441u);
  // As the first grains end, each released record starts the next grain at once: the pool
  // stays full instead of running dry.
  for (int32_t t = 0; t < 2000; ++t) {
    chain.Tick(x(t));
    ASSERT_EQ(chain.Int(C::kList + grain::kCount), grain::kTerminal) << t;
  }
}

// A set-up while grains sound: one grain waits for the next tick, the ring keeps its samples
// and restarts at slot 0.
TEST(CloudDelay, ASetUpRestartsTheVoiceAndKeepsTheRing) {
  CloudChain chain({kIn, kDist}, 10.0f);
  for (int32_t t = 0; t < 1000; ++t) chain.Tick({static_cast<float>(t), 1.0f});
  ASSERT_GT(chain.Int(C::kList + grain::kCount), 2);
  const int32_t ring = chain.Int(C::kRing);
  const std::vector<float> before(chain.Ring(), chain.Ring() + ring);
  chain.delay->SetQuality(1);
  EXPECT_EQ(chain.Int(C::kList + grain::kCount), 1);
  EXPECT_EQ(chain.Int(C::kNow), 0);
  EXPECT_EQ(chain.Int(C::kW), ring);
  EXPECT_EQ(std::vector<float>(chain.Ring(), chain.Ring() + ring), before);
  EXPECT_EQ(chain.Starts(1, Const({5.0f, 1.0f})), std::vector<int32_t>{0});
  EXPECT_EQ(chain.Ring()[0], 5.0f);
}

// Voices of a poly module each write and read their own ring with their own inputs.
TEST(CloudDelay, EveryVoiceHasItsOwnRing) {
  InstallModuleBuffers();
  sample::InstallSampleKernels();
  enginetest::EngineFixture f;
  TSModul* ins = enginetest::AddInstrument(f.root, 3);
  TSModul* cloud = enginetest::AddModule(ins, kCloudDelay, true);
  cloud->mLength = 30.0f;
  cloud->mpGrainProps = CreateGrainProps(nullptr);
  cloud->mpGrainProps->gainCorrection = 0;
  std::vector<TSModul*> src;
  for (int port : {kIn, kDly, kAtt, kDec, kLen, kDist}) {
    src.push_back(enginetest::AddModule(ins, 110, false, 2));
    EXPECT_TRUE(Connect(src.back(), 0, cloud, port));
  }
  TSModul* out = enginetest::AddAudioTerminal(ins, kTypeOut);
  EXPECT_TRUE(Connect(cloud, 0, out, 0));
  f.engine->UpdateAfterChange(f.root);
  TModulMem* mem = BuildMem(cloud->mpMem);
  ASSERT_EQ(mem->mNumVoices, 3);
  float dummy[1] = {0.0f};
  const float* in1[1] = {dummy};
  std::vector<float*> outs(kEngineChannels, dummy);
  for (int32_t t = 0; t < 3000; ++t) {
    for (int32_t v = 0; v < 3; ++v) {
      BuildMem(src[0]->mpMem)->SetCellValue(0, v, static_cast<float>(v + 1));
      BuildMem(src[1]->mpMem)->SetCellValue(0, v, 2.0f * static_cast<float>(v + 1));
      BuildMem(src[2]->mpMem)->SetCellValue(0, v, 0.0f);
      BuildMem(src[3]->mpMem)->SetCellValue(0, v, 0.0f);
      BuildMem(src[4]->mpMem)->SetCellValue(0, v, 20.0f);
      BuildMem(src[5]->mpMem)->SetCellValue(0, v, 20.0f);
    }
    f.engine->ProcessBlock(in1, outs.data(), 1, kEngineChannels, 1);
  }
  for (int32_t v = 0; v < 3; ++v) {
    SCOPED_TRACE(v);
    const auto d = static_cast<int32_t>(2.0 * (v + 1) * PerMs());
    EXPECT_EQ(std::bit_cast<int32_t>(mem->GetCellValue(C::kDelay, v)), d);
    EXPECT_EQ(mem->GetCellValue(C::kDly, v), static_cast<float>(d / static_cast<double>(PerMs())));
    EXPECT_EQ(mem->GetCellValue(C::kL, v), 0.75f * static_cast<float>(v + 1));
    EXPECT_EQ(sample::clouddelay::CloudDelayBufferReadout(mem, 0.5f, 10, v), static_cast<float>(v + 1));
  }
}

}  // namespace
