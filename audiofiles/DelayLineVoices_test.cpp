// Single Delay and Diffuser Delay through the engine: delay times, qualities, the diffuser's
// all-pass response, bad delay times, and set-ups that keep a running delay.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audiofiles/DelayBuffer.h"
#include "audiofiles/ModuleBuffers.h"
#include "engine/EngineStructureTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/TModulMem.h"
#include "kernels/sample/EventDelay.h"
#include "kernels/sample/SampleSelection.h"
#include "structure/ModuleDefinition.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

using enginetest::AddAudio;
using enginetest::Connect;

constexpr int32_t kSingleDelay = 340;
constexpr int32_t kDiffuser = 342;
constexpr double kGuard = static_cast<double>(1e-12f);

// Audio In channel 0 -> delay In, optionally channel 1 -> delay Dly; delay Out -> Audio Out 0.
struct DelayChain {
  explicit DelayChain(int32_t type, float lengthMs = 10.0f, bool dlyAudio = false) {
    InstallModuleBuffers();
    sample::InstallSampleKernels();
    ain = AddAudio(f.root, kTypeAudioIn);
    delay = AddAudio(f.root, type);
    aout = AddAudio(f.root, kTypeAudioOut);
    delay->mLength = lengthMs;
    const int32_t in = type == kDiffuser ? 2 : 1;
    EXPECT_TRUE(Connect(ain, 0, delay, in));
    if (dlyAudio) {
      EXPECT_TRUE(delay->GetDefinition()->SetInPortMode(delay, true, 0));
      EXPECT_TRUE(Connect(ain, 1, delay, 0));
    }
    EXPECT_TRUE(Connect(delay, 0, aout, 0));
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.engine->UpdateAfterChange(f.root);
  }
  // Sends a value to an event input through the routine the module's definition gives.
  void Send(int32_t routineId, float v) {
    EventRoutine r = delay->GetDefinition()->GetEventRoutine(delay, 1, routineId);
    ASSERT_NE(r, nullptr);
    r(BuildMem(delay->mpMem), 0, std::bit_cast<uint32_t>(v));
  }
  std::vector<float> Render(const std::vector<float>& x, float dly = 0.0f) {
    std::vector<float> y(x.size(), -7.0f), d(x.size(), dly), spare(x.size());
    const float* ins[2] = {x.data(), d.data()};
    std::vector<float*> outs(kEngineChannels, spare.data());
    outs[0] = y.data();
    f.engine->ProcessBlock(ins, outs.data(), 2, kEngineChannels, static_cast<int>(x.size()));
    return y;
  }
  enginetest::EngineFixture f;
  TSModul* ain = nullptr;
  TSModul* delay = nullptr;
  TSModul* aout = nullptr;
};

std::vector<float> Signal(size_t n) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) * 0.5 + 0.01 * (i % 7));
  return x;
}

double SamplesPerMs() { return static_cast<double>(static_cast<float>(44100.0 * static_cast<double>(0.001f))); }

// The delay-line model: whole delay e, fraction t, quality q; x before the start and after the
// end is 0 (a delay of 0 reads one sample ahead, weighted by a fraction of 0).
std::vector<float> Model(const std::vector<float>& x, int64_t e, float t, int32_t q) {
  auto at = [&](int64_t i) {
    return i >= 0 && i < static_cast<int64_t>(x.size()) ? static_cast<double>(x[static_cast<size_t>(i)]) : 0.0;
  };
  std::vector<float> y(x.size());
  for (int64_t n = 0; n < static_cast<int64_t>(x.size()); ++n) {
    const double x0 = at(n - e), x1 = at(n - e - 1), xm1 = at(n - e + 1), x2 = at(n - e - 2);
    double v = x0;
    if (q == 1) v = x0 + (x1 - x0) * t;
    if (q == 2) {
      const double c1 = (x1 - xm1) * 0.5, c3 = ((x0 - x1) * 3.0 - xm1 + x2) * 0.5;
      double u = (xm1 - x0) + t * c3;
      u = u - c3 + c1;
      v = x0 + t * (c1 + t * u);
    }
    y[static_cast<size_t>(n)] = static_cast<float>(v + kGuard);
  }
  return y;
}

TEST(DelayLineTimeFactor, FloatMillisecondAtEachRate) {
  for (int32_t rate : {44100, 48000, 96000})
    for (int32_t type : {26, 340, 342, 343, 344})
      EXPECT_EQ(ComputeRateFactor(type, rate, 400), static_cast<float>(rate * static_cast<double>(0.001f))) << rate;
  EXPECT_EQ(ComputeRateFactor(340, 44100, 400), 44.1000023f);
  EXPECT_EQ(ComputeRateFactor(340, 48000, 400), 48.0000038f);
}

// 10 ms at 44100 Hz is 441.000023 samples: 441 whole samples and a fraction of about 0.000023,
// with Dly as an event input and as an audio input, at each quality.
TEST(SingleDelay, TenMillisecondsAtEachQualityMatchTheModel) {
  const double n = 10.0 * SamplesPerMs();
  const float t = static_cast<float>(n - 441.0);
  EXPECT_NEAR(t, 0.000023, 0.000002);
  const std::vector<float> x = Signal(1500);
  for (bool dlyAudio : {false, true})
    for (int32_t q : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "audio Dly " << dlyAudio << " quality " << q);
      DelayChain c(kSingleDelay, 1000.0f, dlyAudio);
      c.delay->SetQuality(q);
      if (!dlyAudio) c.Send(60, 10.0f);
      const std::vector<float> y = c.Render(x, 10.0f);
      const std::vector<float> want = Model(x, 441, t, q);
      for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], want[i]) << i;
    }
}

// Dly 0 passes the input of the same tick; beyond the buffer the delay is length - 1 samples;
// negative delays give none; NaN keeps the last delay.
TEST(SingleDelay, DelayTimesAtTheEdges) {
  struct Case {
    float first, second;
    int64_t samples;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {{0.0f, 0.0f, 0}, {5.0f, 1e30f, 440}, {5.0f, 11.0f, 440}, {5.0f, -3.0f, 0},
                        {5.0f, -1e30f, 0}, {2.0f, nan, 88}};
  const std::vector<float> x = Signal(1200);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.first << " then " << k.second);
    DelayChain c(kSingleDelay);  // 10 ms: 441 frames
    c.Send(60, k.first);
    c.Send(60, k.second);
    const std::vector<float> y = c.Render(x);
    const std::vector<float> want = Model(x, k.samples, 0.0f, 0);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], want[i]) << i;
  }
}

// Changing the quality while the delay runs keeps the buffer content and the write position:
// the output goes on as one stream.
TEST(SingleDelay, QualityChangeKeepsTheRunningDelay) {
  const std::vector<float> x = Signal(900);
  DelayChain c(kSingleDelay);
  c.Send(60, 5.0f);  // 220.5 samples: 220 whole
  const std::vector<float> first(x.begin(), x.begin() + 300), second(x.begin() + 300, x.end());
  std::vector<float> y = c.Render(first);
  c.delay->SetQuality(0);
  c.delay->SetQuality(2);
  c.delay->SetQuality(0);
  const std::vector<float> rest = c.Render(second);
  y.insert(y.end(), rest.begin(), rest.end());
  const std::vector<float> want = Model(x, 220, 0.0f, 0);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], want[i]) << i;
  // Sending the same time again after the pointers moved does not move them.
  c.Send(60, 5.0f);
  const std::vector<float> more = c.Render(std::vector<float>(10, 0.0f));
  EXPECT_EQ(more[0], static_cast<float>(x[900 - 220] + kGuard));
}

// With Dly 0 and Dffs 0.5 an impulse gives 0.5, 0.75, -0.375, 0.1875, ...
TEST(DiffuserDelay, OnePoleAllPassImpulseResponse) {
  for (int32_t q : {0, 1, 2}) {
    SCOPED_TRACE(q);
    DelayChain c(kDiffuser);
    c.delay->SetQuality(q);
    c.Send(60, 0.0f);
    c.Send(62, 0.5f);
    std::vector<float> x(6, 0.0f);
    x[0] = 1.0f;
    const std::vector<float> y = c.Render(x);
    const double want[] = {0.5, 0.75, -0.375, 0.1875, -0.09375, 0.046875};
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y[i], want[i], 1e-6) << i;
  }
}

// A longer diffuser delay: an impulse comes back after e + 1 samples, scaled by 1 - g^2.
TEST(DiffuserDelay, DelayIsOneMoreThanThePlacement) {
  DelayChain c(kDiffuser);
  c.Send(60, 1.0f);  // 44.1 samples: 44 whole, 45 with the diffuser's own sample
  c.Send(62, 2.0f);  // stored as 1
  c.Send(62, -7.0f); // stored as -1
  c.Send(62, 0.5f);
  std::vector<float> x(60, 0.0f);
  x[0] = 1.0f;
  const std::vector<float> y = c.Render(x);
  EXPECT_NEAR(y[0], 0.5, 1e-6);
  for (size_t i = 1; i < 45; ++i) EXPECT_NEAR(y[i], 0.0, 1e-9) << i;
  EXPECT_NEAR(y[45], 1.0 - 0.25, 1e-6);
}

// A diffusion outside -1 to 1 is clamped; NaN gives -1.
TEST(DiffuserDelay, DiffusionIsClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (auto [sent, kept] : std::vector<std::pair<float, float>>{{2.0f, 1.0f}, {-7.0f, -1.0f}, {nan, -1.0f}, {0.25f, 0.25f}}) {
    DelayChain c(kDiffuser);
    c.Send(60, 0.0f);
    c.Send(62, sent);
    std::vector<float> x(2, 0.0f);
    x[0] = 1.0f;
    const std::vector<float> y = c.Render(x);
    EXPECT_NEAR(y[0], kept, 1e-6) << sent;  // Out = g * In at the impulse
  }
}

// An event-rate Single Delay on its own; the engine runs its kernel once per tick.
struct EventDelay {
  explicit EventDelay(float lengthMs, bool dlyAudio = false) {
    InstallModuleBuffers();
    sample::InstallSampleKernels();
    delay = enginetest::AddModule(f.root, kSingleDelay, false);
    delay->mLength = lengthMs;
    if (dlyAudio) {
      TSModul* ain = AddAudio(f.root, kTypeAudioIn);
      EXPECT_TRUE(delay->GetDefinition()->SetInPortMode(delay, true, 0));
      EXPECT_TRUE(Connect(ain, 1, delay, 0));
      f.engine->SetAudioInModule(ain);
    }
    f.engine->UpdateAfterChange(f.root);
    TicksUntilOut(3);  // the 0 the rebuild sent to the unwired In leaves with Dly 0
  }
  void Send(int32_t routineId, float v) {
    EventRoutine r = delay->GetDefinition()->GetEventRoutine(delay, 1, routineId);
    ASSERT_NE(r, nullptr);
    r(BuildMem(delay->mpMem), 0, std::bit_cast<uint32_t>(v));
  }
  float Out() const { return static_cast<float*>(BuildMem(delay->mpMem)->mpOut)[0]; }
  // Runs ticks until Out changes; the number of ticks run (limit + 1 when it never does).
  int32_t TicksUntilOut(int32_t limit) {
    const float before = Out();
    float in[1] = {0.0f}, out[1] = {0.0f};
    const float* ins[2] = {in, &dly};
    std::vector<float*> outs(kEngineChannels, out);
    for (int32_t t = 1; t <= limit; ++t) {
      f.engine->ProcessBlock(ins, outs.data(), 2, kEngineChannels, 1);
      if (Out() != before) return t;
    }
    return limit + 1;
  }
  enginetest::EngineFixture f;
  TSModul* delay = nullptr;
  float dly = 0.0f;  // the Dly signal, when Dly is an audio input
};

// Dly 0 sends two ticks later, 1 ms (44 ticks) 46 ticks later, 10 ms 443 ticks later.
TEST(EventDelay, EventsComeOutDelayPlusTwoTicksLater) {
  for (auto [ms, ticks] : std::vector<std::pair<float, int32_t>>{{0.0f, 2}, {1.0f, 46}, {10.0f, 443}}) {
    EventDelay d(1000.0f);
    d.Send(60, ms);
    d.Send(61, 0.75f);
    EXPECT_EQ(d.TicksUntilOut(1000), ticks) << ms;
    EXPECT_EQ(d.Out(), 0.75f);
  }
}

// With Dly as an audio input the delay follows the signal tick by tick.
TEST(EventDelay, DelayFromTheDlySignal) {
  EventDelay d(1000.0f, true);
  d.dly = 1.0f;
  d.Send(61, 0.75f);
  EXPECT_EQ(d.TicksUntilOut(100), 46);
  EXPECT_EQ(d.Out(), 0.75f);
}

// Two events in one tick come out in the same later tick, the later one last.
TEST(EventDelay, EventsOfOneTickLeaveTogetherInOrder) {
  EventDelay d(1000.0f);
  d.Send(60, 1.0f);
  d.Send(61, 0.25f);
  d.Send(61, 0.5f);
  EXPECT_EQ(d.TicksUntilOut(100), 46);
  EXPECT_EQ(d.Out(), 0.5f);
}

// One entry (1 ms): a second event replaces the pending one and restarts the wait.
TEST(EventDelay, SingleEntryQueueKeepsTheNewest) {
  EventDelay d(1.0f);
  d.Send(60, 1.0f);
  d.Send(61, 0.25f);
  EXPECT_EQ(d.TicksUntilOut(20), 21);  // not yet
  d.Send(61, 0.5f);
  EXPECT_EQ(d.TicksUntilOut(100), 46);
  EXPECT_EQ(d.Out(), 0.5f);
}

// With 1000 entries at most 999 events wait: the 1000th is dropped.
TEST(EventDelay, FullQueueDropsTheNewest) {
  EventDelay d(1000.0f);
  d.Send(60, 1.0f);
  for (int32_t i = 1; i <= 1000; ++i) d.Send(61, static_cast<float>(i));
  EXPECT_EQ(d.TicksUntilOut(100), 46);
  EXPECT_EQ(d.Out(), 999.0f);
}

// Delay times: the product is saturated before its low 32 bits are kept; NaN gives 0.
TEST(EventDelay, TicksOfDelayTimes) {
  const float s = ComputeRateFactor(340, 44100, 400);
  EXPECT_EQ(sample::eventdelay::TicksOf(10.0, s), 441);
  EXPECT_EQ(sample::eventdelay::TicksOf(-1.0, s), -44);
  EXPECT_EQ(sample::eventdelay::TicksOf(std::nan(""), s), 0);
  EXPECT_EQ(sample::eventdelay::TicksOf(1e30, s), -1);  // INT64_MAX keeps all ones
  EXPECT_EQ(sample::eventdelay::TicksOf(-1e30, s), 0);  // INT64_MIN keeps zeros
  const auto wide = static_cast<int64_t>(100000000.0 * static_cast<double>(s));  // beyond int32
  EXPECT_EQ(sample::eventdelay::TicksOf(100000000.0, s), static_cast<int32_t>(static_cast<uint32_t>(wide)));
}

// A queue without storage (length 0) takes in nothing and sends nothing.
TEST(EventDelay, NoStorageDropsEvents) {
  EventDelay d(0.0f);
  d.Send(60, 0.0f);
  d.Send(61, 0.5f);
  EXPECT_EQ(d.TicksUntilOut(10), 11);
}

// Without a voice buffer (length 0) the Single Delay passes In through and the Diffuser Delay
// is a one-sample all-pass.
TEST(SingleDelay, NoBufferPassesTheInputThrough) {
  const std::vector<float> x = Signal(20);
  DelayChain c(kSingleDelay, 0.0f);
  c.Send(60, 5.0f);
  EXPECT_EQ(c.Render(x), Model(x, 0, 0.0f, 0));
  DelayChain a(kDiffuser, 0.0f);
  a.Send(62, 0.5f);
  // Bufferless one-voice delays share one cell: silence first lets what others left decay.
  std::vector<float> impulse(84, 0.0f);
  impulse[80] = 1.0f;
  const std::vector<float> y = a.Render(impulse);
  const double want[] = {0.5, 0.75, -0.375, 0.1875};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(y[80 + i], want[i], 1e-6) << i;
}

}  // namespace
