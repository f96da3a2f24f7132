// Tests of the meter, XY and Multi-Tap Delay kernels and the buffer view filler.
#include "kernels/scalar/DisplayKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kernels/bodies/DelayCells.h"
#include "kernels/scalar/DelayKernels.h"
#include "kernels/scalar/KernelTestSupport.h"
#include "kernels/scalar/SingleTypeKernels.h"

namespace {

using kernels::testing::TestMem;

// The meter keeps the larger of the new magnitude and the last value times the rate factor. From
// rest, -0.8 gives 0.8 at once; with 0.1 at the input the next tick compares 0.8 x 0.5 = 0.4 with
// 0.1 and shows 0.4.
TEST(Display, LevelMeterHoldsPeaksAndFallsByItsFactor) {
  TestMem m(31, 1);
  m.SetRate(0.5f);
  m.SetIn(0, -0.8f);
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(kernels::LevelMeterCells::kShown), 0.8f);
  m.SetIn(0, 0.1f);
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(kernels::LevelMeterCells::kShown), 0.4f);
  // Two more ticks halve 0.4 to 0.2 and 0.1; after that the decayed 0.05 loses to the input, so
  // the follower rests at 0.1 instead of falling to 0.
  m.Run(200);
  EXPECT_FLOAT_EQ(m.Cell(kernels::LevelMeterCells::kFollower), 0.1f);
}

TEST(Display, XYQueuesEveryVoicesPointsForTheView) {
  TestMem m(25, 2, -1, -1, -1, {kernels::XYCells::kQueue});
  // The cell stores a plain pointer, so the test owns the queue and must keep it alive until the
  // last tick.
  auto q = std::make_unique<ScalarKernels::XYPointQueue>();
  m.Tick();  // no queue yet: nothing happens
  *m.mem()->PtrCell(kernels::XYCells::kQueue, 0) = q.get();
  m.SetIn(0, 0.5f, 1);
  m.SetIn(3, -0.25f, 1);
  m.Tick();
  ScalarKernels::XYPoint p;
  ASSERT_TRUE(q->Pop(&p));
  EXPECT_EQ(p.voice, 0);
  ASSERT_TRUE(q->Pop(&p));
  EXPECT_EQ(p.voice, 1);
  EXPECT_EQ(p.x1, 0.5f);
  EXPECT_EQ(p.y2, -0.25f);
  // One tick pushes one point per voice, in voice order. An empty queue after two pops also shows
  // that the tick before the queue was installed left nothing behind.
  EXPECT_FALSE(q->Pop(&p));
}

TEST(Display, XYQueueDropsWhenFull) {
  auto q = std::make_unique<ScalarKernels::XYPointQueue>();
  // All 4096 slots can be filled, because head_ and tail_ count on freely and are masked only to
  // index the ring: full is a difference of 4096, empty a difference of 0.
  for (int i = 0; i < ScalarKernels::XYPointQueue::kCapacity; ++i) ASSERT_TRUE(q->Push({}));
  EXPECT_FALSE(q->Push({}));
  EXPECT_EQ(q->Dropped(), 1u);
}

// Column k of n reads -1, 0 and +1, then no value.
float RampReadout(const void*, int32_t k, int32_t) { return k < 3 ? static_cast<float>(k - 1) : ScalarKernels::kNoGraphValue; }

TEST(Display, BufferViewPointsScaleToHeightAndKeepNoValue) {
  float pts[4];
  // With height 101 the scale is (v + 1) x 100 x 0.5, so -1, 0 and +1 land on 0, 50 and 100.
  ScalarKernels::FillBufferViewPoints(&RampReadout, nullptr, pts, 4, 101);
  EXPECT_FLOAT_EQ(pts[0], 0.0f);
  EXPECT_FLOAT_EQ(pts[1], 50.0f);
  EXPECT_FLOAT_EQ(pts[2], 100.0f);
  EXPECT_EQ(pts[3], ScalarKernels::kNoGraphValue);
  // Without a readout every column becomes no value, which overwrites the 50 left in pts[1].
  ScalarKernels::FillBufferViewPoints(nullptr, nullptr, pts, 4, 101);
  EXPECT_EQ(pts[1], ScalarKernels::kNoGraphValue);
}

TEST(Delay, MultiTapReadsEachTapAtItsDelay) {
  TestMem m(341, 2, -1, -1, -1, {kernels::MultiTapCells::kRing});
  ScalarKernels::DelayRing* rings[2] = {ScalarKernels::CreateDelayRing(100),
                                        ScalarKernels::CreateDelayRing(100)};
  for (int v = 0; v < 2; ++v) *m.mem()->PtrCell(kernels::MultiTapCells::kRing, v) = rings[v];
  m.SetRate(1.0f);  // one sample per millisecond
  for (int k = 0; k < 8; ++k) m.SetIn(1 + k, static_cast<float>(k * 10));
  m.SetIn(1 + 7, 1e6f);  // beyond the ring: the longest delay
  // The input is its own tick number, so each tap's output names the tick it read. After the last
  // input, 199, a delay of 30 gives 169, and the longest delay in a 100-sample ring, 99, gives
  // 100.
  for (int i = 0; i < 200; ++i) {
    m.SetIn(0, static_cast<float>(i));
    m.Tick();
  }
  EXPECT_EQ(m.Cell(kernels::MultiTapCells::Tap(0), 1), 199.0f);
  EXPECT_EQ(m.Cell(kernels::MultiTapCells::Tap(3), 1), 169.0f);
  EXPECT_EQ(m.Cell(kernels::MultiTapCells::Tap(7), 0), 100.0f);
  for (auto* r : rings) ScalarKernels::FreeDelayRing(r);
  EXPECT_EQ(ScalarKernels::CreateDelayRing(0), nullptr);
  EXPECT_EQ(ScalarKernels::CreateDelayRing(ScalarKernels::kMaxDelayRingSamples + 1), nullptr);
}

}  // namespace

namespace {

TEST(PointerCells, TypesDeclareTheCellsTheirKernelsRead) {
  kernels::RegisterSingleTypePointerCells();
  // Starting at -1 makes the final 0 prove that the count is written even for a type without
  // pointer cells.
  int32_t n = -1;
  EXPECT_EQ(::GetPointerCells(25, &n)[0], kernels::XYCells::kQueue);
  EXPECT_EQ(::GetPointerCells(341, &n)[0], kernels::MultiTapCells::kRing);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(::GetPointerCells(300, &n), nullptr);
  EXPECT_EQ(n, 0);
}

}  // namespace
