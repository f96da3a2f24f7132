// Scope: capture, trigger rules, display limit and column read-out on a record bound to a trace
// of its own, through the kernel and handlers the selectors give.
#include "kernels/sample/Scope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "kernels/sample/SampleTestSupport.h"
#include "structure/TEnsemble.h"

namespace {

namespace sc = sample::scope;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kNone = sc::kNoValue;

// A Scope module with its memory laid out as the engine lays it out and a trace of `frames`
// samples (0: no trace buffer), at 44100 Hz or at `perMs` samples per millisecond.
struct ScopeRig {
  eventtest::EventFixture f;
  std::unique_ptr<TSModul> mod;
  TModulMem* mem = nullptr;
  std::vector<float> trace;
  float in = 0.0f;
  float* link = &in;

  explicit ScopeRig(int32_t frames = 1000, float perMs = ComputeRateFactor(sc::kTypeScope, 44100, 400)) : mod(new TSModul(f.ensemble.get(), nullptr, 0)), trace(static_cast<size_t>(frames)) {
    (void)sampletest::kSampleKernelsInstalled;
    mod->mType = sc::kTypeScope;
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(sc::kTypeScope);
    mem = CreateMemoryRecord(nullptr, 1);
    CellCounts counts;
    counts.numIn = d->inputLinkCount;
    counts.numOut = d->valueCellCount;
    counts.pointerCells = ::GetPointerCells(sc::kTypeScope, &counts.numPointerCells);
    EXPECT_TRUE(AllocValueArrays(mem, counts, 1));
    mem->mRateFactor = perMs;
    mem->mpMod = mod.get();
    mem->mppIn[0] = link;
    mod->mpMem = mem;
    Init();
  }
  ~ScopeRig() {
    mod->mpMem = nullptr;
    FreeModulMem(mem);
  }
  ScopeRig(const ScopeRig&) = delete;
  ScopeRig& operator=(const ScopeRig&) = delete;

  void Init() {
    sample::delayline::VoiceSpan span;
    if (!trace.empty()) span = {trace.data(), trace.data() + trace.size()};
    sc::ScopeInit(mem, mod.get(), nullptr, span);
  }
  void Send(int32_t routine, float v) {
    EventRoutine r = sample::GetSampleModuleEventRoutineMono(routine);
    ASSERT_NE(r, nullptr) << routine;
    r(mem, 0, eventtest::BitsOf(v));
  }
  // Runs n ticks; the input of tick k (from the first) is gen(k).
  template <typename Gen>
  void Run(int32_t n, Gen gen) {
    Kernel k = sample::GetSampleModuleKernelMono(mod.get());
    ASSERT_EQ(k, &sc::ScopeKernel);
    for (int32_t t = 0; t < n; ++t) {
      in = gen(t);
      k(mem);
    }
  }
  void Run(int32_t n) {
    Run(n, [](int32_t t) { return static_cast<float>(t); });
  }
  // Offset of pointer field k from the trace start; -1 for null.
  int64_t At(int32_t k) const {
    const auto* p = static_cast<const float*>(std::atomic_ref<void*>(mem->mppPtr[k]).load());
    return p == nullptr ? -1 : p - static_cast<const float*>(mem->mppPtr[sc::kTraceStart]);
  }
  std::vector<float> Columns(int32_t n) const {
    std::vector<float> c(static_cast<size_t>(n));
    float last = 0.0f;
    for (int32_t x = 0; x < n; ++x)
      c[static_cast<size_t>(x)] = sc::ScopeColumnReadout(mem, static_cast<float>(x), 1.0f / static_cast<float>(n), &last);
    return c;
  }
};

TEST(Scope, DisplayLimitFromPositionAndScale) {
  struct Case {
    float tp, ts;
    int32_t frames;
    int64_t limit;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 1000, 44},     // trunc(44.1)
      {10.0f, 10.0f, 1000, 882},  // 2 x 441.000023
      {10.0f, 10.0f, 500, 500},   // beyond the trace: its end
      {-5.0f, 1.0f, 1000, 0},     // before the trace: its start
      {kNaN, 1.0f, 1000, 0},      {1e30f, 1.0f, 1000, 1000}, {-1e30f, 1e30f, 1000, 0},
      {0.0f, 1.0f, 0, 0},         // no trace buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tp << " " << c.ts << " " << c.frames);
    ScopeRig rig(c.frames);
    EXPECT_EQ(rig.At(sc::kDisplayLimit), c.frames);  // the set-up: the trace end
    rig.Send(sc::kRoutineTimePos, c.tp);
    rig.Send(sc::kRoutineTimeScale, c.ts);
    EXPECT_EQ(rig.At(sc::kDisplayLimit), c.limit);
  }
}

TEST(Scope, CaptureBecomesReadyAtTheDisplayLimitAndStopsAtTheEnd) {
  ScopeRig rig(100);
  rig.Send(sc::kRoutineTimePos, 0.0f);
  rig.Send(sc::kRoutineTimeScale, 1.0f);
  rig.Run(5);  // idle: nothing is captured
  EXPECT_EQ(rig.trace[0], 0.0f);
  EXPECT_EQ(rig.At(sc::kWrite), -1);
  rig.Send(sc::kRoutineTrg, 1.0f);
  EXPECT_EQ(rig.At(sc::kWrite), 0);
  rig.Run(43);
  EXPECT_EQ(rig.At(sc::kReadyMarker), -1);
  rig.Run(1, [](int32_t) { return 43.0f; });
  EXPECT_EQ(rig.At(sc::kReadyMarker), 44);
  rig.Run(56, [](int32_t t) { return static_cast<float>(44 + t); });
  EXPECT_EQ(rig.At(sc::kReadyMarker), 100);
  EXPECT_EQ(rig.At(sc::kWrite), -1);
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(rig.trace[static_cast<size_t>(i)], static_cast<float>(i)) << i;
  rig.Run(3, [](int32_t) { return -9.0f; });  // ended: nothing more is written
  EXPECT_EQ(rig.trace[0], 0.0f);
}

TEST(Scope, TriggerRules) {
  ScopeRig rig(100);
  rig.Send(sc::kRoutineTimeScale, 1.0f);  // limit 44
  for (float v : {0.0f, -1.0f, kNaN}) {
    rig.Send(sc::kRoutineTrg, v);
    EXPECT_EQ(rig.At(sc::kWrite), -1) << v;
  }
  rig.Send(sc::kRoutineTrg, 0.5f);
  rig.Run(10);
  rig.Send(sc::kRoutineTrg, 1.0f);  // short of the limit: ignored
  EXPECT_EQ(rig.At(sc::kWrite), 10);
  rig.Run(40);
  rig.mod->mViewsChanged = 1;  // the view has not drawn yet
  rig.Send(sc::kRoutineTrg, 1.0f);
  EXPECT_EQ(rig.At(sc::kWrite), 50);
  rig.mod->mViewsChanged = 0;
  rig.f.ensemble->RaiseBulkUpdate();  // a recall drops the trigger, not position and scale
  rig.Send(sc::kRoutineTrg, 1.0f);
  EXPECT_EQ(rig.At(sc::kWrite), 50);
  rig.Send(sc::kRoutineTimeScale, 0.5f);
  EXPECT_EQ(rig.At(sc::kDisplayLimit), 22);
  rig.f.ensemble->LowerBulkUpdate();
  rig.Send(sc::kRoutineTrg, 1.0f);  // accepted: the ready trace is published
  EXPECT_EQ(rig.At(sc::kWrite), 0);
  EXPECT_EQ(rig.At(sc::kReadyMarker), -1);
  EXPECT_EQ(rig.At(sc::kPublishedMarker), 44);
  // Once the module is gone nothing is captured.
  rig.mem->mpMod = nullptr;
  rig.Run(3, [](int32_t) { return -9.0f; });
  EXPECT_EQ(rig.trace[0], 0.0f);
}

// One sample per column or fewer: column x shows trace sample trunc(x * a + TP), scaled by 1/YS
// and moved by YP; columns past the captured part and before the first trigger show nothing.
// One sample per millisecond keeps the column positions exact.
TEST(Scope, SingleSampleColumns) {
  struct Case {
    float ys, yp;
  };
  for (const Case& c : {Case{1.0f, 0.0f}, Case{2.0f, 0.5f}, Case{-1.0f, 0.0f}, Case{0.0f, 0.25f}}) {
    SCOPED_TRACE(testing::Message() << c.ys << " " << c.yp);
    ScopeRig rig(1000, 1.0f);
    rig.Send(sc::kRoutineTimeScale, 512.0f);  // limit 512
    rig.Send(sc::kRoutineYScale, c.ys);
    rig.Send(sc::kRoutineYPos, c.yp);
    EXPECT_EQ(rig.Columns(1024)[0], kNone);  // before the first trigger
    EXPECT_EQ(sc::ScopeYPosition(rig.mem), c.yp);
    rig.Send(sc::kRoutineTrg, 1.0f);
    rig.Run(512, [](int32_t t) { return std::sin(0.1f * static_cast<float>(t)); });
    const std::vector<float> col = rig.Columns(1024);  // half a sample per column
    const float inv = c.ys == 0.0f ? 0.0f : 1.0f / c.ys;
    for (int32_t x = 0; x < 1024; ++x)
      ASSERT_EQ(col[static_cast<size_t>(x)], inv * rig.trace[static_cast<size_t>(x / 2)] + c.yp) << x;
    rig.Send(sc::kRoutineTimePos, 64.0f);  // the last columns reach past the 512 captured
    const std::vector<float> later = rig.Columns(1024);
    EXPECT_EQ(later[0], inv * rig.trace[64] + c.yp);
    EXPECT_EQ(later[1023], kNone);
  }
}

// Several samples per column: each shows the minimum or the maximum of its samples, whichever
// lies farther from the previous column's value, so that a fast oscillation draws as a band.
TEST(Scope, ManySampleColumnsDrawABand) {
  ScopeRig rig(1000, 1.0f);
  rig.Send(sc::kRoutineTimeScale, 352.0f);
  rig.Send(sc::kRoutineYScale, 1.0f);
  rig.Send(sc::kRoutineTrg, 1.0f);
  rig.Run(352, [](int32_t t) { return t % 2 == 0 ? 0.75f : -0.5f; });
  const std::vector<float> col = rig.Columns(8);  // 44 samples each
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(col[static_cast<size_t>(x)], x % 2 == 0 ? 0.75f : -0.5f) << x;
  // A rising ramp: after a first minimum below 0 every column shows its maximum.
  ScopeRig ramp(1000, 1.0f);
  ramp.Send(sc::kRoutineTimeScale, 352.0f);
  ramp.Send(sc::kRoutineYScale, 1.0f);
  ramp.Send(sc::kRoutineTrg, 1.0f);
  ramp.Run(352, [](int32_t t) { return -1.0f + static_cast<float>(t) / 176.0f; });
  const std::vector<float> r = ramp.Columns(8);
  EXPECT_EQ(r[0], -1.0f);
  for (int32_t x = 1; x < 8; ++x) EXPECT_EQ(r[static_cast<size_t>(x)], ramp.trace[static_cast<size_t>(44 * x + 43)]) << x;
  ramp.Send(sc::kRoutineTimePos, 10.0f);
  EXPECT_EQ(ramp.Columns(8)[7], kNone) << "a column reaching past the capture";
}

// While a new capture runs short of its limit, the previous trace's marker bounds the columns.
TEST(Scope, PublishedMarkerBoundsTheColumnsOfANewCapture) {
  ScopeRig rig(1000, 1.0f);
  rig.Send(sc::kRoutineTimeScale, 44.0f);  // limit 44
  rig.Send(sc::kRoutineYScale, 1.0f);
  rig.Send(sc::kRoutineTrg, 1.0f);
  rig.Run(50, [](int32_t) { return 0.25f; });
  rig.Send(sc::kRoutineTrg, 1.0f);
  rig.Run(10, [](int32_t) { return -0.25f; });
  std::vector<float> col = rig.Columns(88);  // half a sample each
  EXPECT_EQ(col[0], -0.25f);   // overwritten by the new capture
  EXPECT_EQ(col[40], 0.25f);   // sample 20 of the previous trace
  EXPECT_EQ(col[87], 0.25f);   // sample 43, below the published marker 44
  rig.Send(sc::kRoutineTimePos, 1.0f);  // one sample on: the last column reaches past it
  EXPECT_EQ(rig.Columns(88)[87], kNone);
}

// Out-of-range positions and scales never read outside the trace (run under ASan).
TEST(Scope, BadPositionsAndScalesStayInsideTheTrace) {
  const float values[] = {kNaN, 1e30f, -1e30f, -3.0f, 0.0f, std::numeric_limits<float>::infinity()};
  for (float tp : values)
    for (float ts : values) {
      ScopeRig rig(100);
      rig.Send(sc::kRoutineTimePos, tp);
      rig.Send(sc::kRoutineTimeScale, ts);
      rig.Send(sc::kRoutineYScale, 1.0f);
      rig.Send(sc::kRoutineTrg, 1.0f);
      rig.Run(150, [](int32_t) { return 0.5f; });
      EXPECT_GE(rig.At(sc::kDisplayLimit), 0);
      EXPECT_LE(rig.At(sc::kDisplayLimit), 100);
      for (float v : rig.Columns(7)) EXPECT_TRUE(v == kNone || v == 0.5f) << tp << " " << ts << " " << v;
    }
  // A negative position shows nothing for the columns before the trigger.
  ScopeRig rig(100);
  rig.Send(sc::kRoutineTimePos, -0.5f);
  rig.Send(sc::kRoutineTimeScale, 1.0f);
  rig.Send(sc::kRoutineYScale, 1.0f);
  rig.Send(sc::kRoutineTrg, 1.0f);
  rig.Run(100, [](int32_t) { return 0.5f; });
  const std::vector<float> col = rig.Columns(44);
  EXPECT_EQ(col[0], kNone);
  EXPECT_EQ(col[43], 0.5f);
}

// Without a trace buffer the Scope captures into one dummy cell and shows nothing.
TEST(Scope, NoTraceBufferShowsNothing) {
  ScopeRig rig(0);
  rig.Send(sc::kRoutineTimeScale, 1.0f);
  rig.Send(sc::kRoutineTrg, 1.0f);
  rig.Run(3);
  EXPECT_EQ(rig.At(sc::kWrite), -1);
  for (float v : rig.Columns(5)) EXPECT_EQ(v, kNone);
}

// A set-up keeps TP, TS, YP and YS but leaves the Scope idle and the limit at the trace end.
TEST(Scope, SetUpKeepsTheSettingsAndShowsNothing) {
  ScopeRig rig(100);
  rig.Send(sc::kRoutineTimeScale, 1.0f);
  rig.Send(sc::kRoutineYPos, 0.5f);
  rig.Send(sc::kRoutineTrg, 1.0f);
  rig.Run(100);
  rig.Init();
  EXPECT_EQ(rig.At(sc::kDisplayLimit), 100);
  EXPECT_EQ(rig.At(sc::kReadyMarker), -1);
  EXPECT_EQ(rig.At(sc::kPublishedMarker), -1);
  EXPECT_EQ(sc::ScopeYPosition(rig.mem), 0.5f);
  EXPECT_EQ(rig.Columns(3)[0], kNone);
}

// Triggers, scales and read-outs from a second thread while the kernel captures (run under
// TSan): the markers and the write pointer always stay inside the trace.
TEST(Scope, HandlersAndReadOutFromAnotherThread) {
  ScopeRig rig(64);
  rig.Send(sc::kRoutineYScale, 1.0f);
  std::atomic<bool> stop{false};
  std::atomic<int32_t> badColumns{0};
  std::thread gui([&] {
    EventRoutine trg = sample::GetSampleModuleEventRoutineMono(sc::kRoutineTrg);
    EventRoutine ts = sample::GetSampleModuleEventRoutineMono(sc::kRoutineTimeScale);
    int32_t i = 0;
    while (!stop.load()) {
      ts(rig.mem, 0, eventtest::BitsOf(static_cast<float>(i % 3) * 0.5f));
      trg(rig.mem, 0, eventtest::BitsOf(1.0f));
      for (float v : rig.Columns(16))
        if (v != kNone && !(v >= 0.0f && v < 64.0f)) badColumns.fetch_add(1);
      ++i;
    }
  });
  Kernel k = sample::GetSampleModuleKernelMono(rig.mod.get());
  for (int32_t t = 0; t < 200000; ++t) {
    rig.in = static_cast<float>(t % 64);
    k(rig.mem);
    for (int32_t f : {sc::kWrite, sc::kReadyMarker, sc::kPublishedMarker}) ASSERT_LE(rig.At(f), 64) << t;
  }
  stop.store(true);
  gui.join();
  EXPECT_EQ(badColumns.load(), 0);
}

}  // namespace
