// Tests of the event fan-out: destination order, skips, the loop guard and its report, the depth bound.
#include "engine/FanOut.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernels/events/EventHandlers.h"
#include "kernels/events/EventTestSupport.h"

using namespace eventtest;

namespace {

// ---- counting wrappers around the plain forward routine of input 0 (Event-Merger input 0)

struct Counted {
  static inline TModulMem* a = nullptr;
  static inline int runsA = 0;
  static inline int runsB = 0;
};
void ForwardCounted(TModulMem* m, int32_t v, uint32_t b) {
  ++(m == Counted::a ? Counted::runsA : Counted::runsB);
  events::ForwardRoutine(0, false)(m, v, b);
}

// A -> B -> A through forward routines; both per-voice with two voices.
struct Cycle : EventFixture {
  Node& a = Add(2, 2);
  Node& b = Add(2, 2);
  explicit Cycle(IEnsembleOwner* owner = nullptr) : EventFixture(owner) {
    Counted::a = a.m();
    Counted::runsA = Counted::runsB = 0;
    a.Wire(&ForwardCounted, b);
    b.Wire(&ForwardCounted, a);
  }
  TSModul* LoopModule() { return ensemble->GetEventLoopModule(); }
};

// ---------------------------------------------------------------- order and skips

TEST(EventFanOut, SameVoiceOfEveryDestinationInBindingOrder) {
  EventFixture f;
  Node& src = f.Add(4, 3);  // per-voice Adder with two inputs
  Node& d1 = f.Add(4, 2);
  Node& muted = f.Add(4, 2);
  Node& d2 = f.Add(4, 2);
  Node& ownerless = f.Add(4, 2);
  Node& d3 = f.Add(4, 2);
  muted.mod->SetMuted(true);
  ownerless.mem->mpMod = nullptr;
  for (Node* d : {&d3, &muted, &d1, &ownerless, &d2}) src.Wire(&LogRoutine, *d);

  src.Cell(1, 2) = 1.5f;
  events::AddRoutine(1, false)(src.m(), 2, BitsOf(2.0f));
  const std::vector<Call> want = {{d3.m(), 2, BitsOf(3.5f)}, {d1.m(), 2, BitsOf(3.5f)}, {d2.m(), 2, BitsOf(3.5f)}};
  EXPECT_EQ(CallLog(), want);
  for (Node* d : {&d1, &muted, &d2, &d3}) EXPECT_EQ(d->mod->mEventBusy[kGuiEventLane], 0);

  // Removing a connection keeps the order of the others.
  RemoveFanOut(src.m(), &LogRoutine, d1.m());
  CallLog().clear();
  events::AddRoutine(0, false)(src.m(), 0, BitsOf(1.0f));
  ASSERT_EQ(CallLog().size(), 2u);
  EXPECT_EQ(CallLog()[0].mem, d3.m());
  EXPECT_EQ(CallLog()[1].mem, d2.m());
}

// The first destination changes the sender's output through a cycle; the next one sees it.
struct Rewriter {
  static inline TModulMem* sender = nullptr;
};
void RewriteSenderOutput(TModulMem* m, int32_t v, uint32_t b) {
  LogRoutine(m, v, b);
  Rewriter::sender->CellArray(0)[v] = 42.0f;
}

TEST(EventFanOut, EachDestinationGetsTheOutputAtTheMomentOfItsCall) {
  EventFixture f;
  Node& src = f.Add(2, 2);
  Node& d1 = f.Add(2, 2);
  Node& d2 = f.Add(2, 2);
  Rewriter::sender = src.m();
  src.Wire(&RewriteSenderOutput, d1);
  src.Wire(&LogRoutine, d2);
  events::AddRoutine(0, false)(src.m(), 1, BitsOf(7.0f));
  ASSERT_EQ(CallLog().size(), 2u);
  EXPECT_EQ(CallLog()[0].bits, BitsOf(7.0f));
  EXPECT_EQ(CallLog()[1].bits, BitsOf(42.0f));
}

TEST(EventFanOut, SenderWithoutOwnerOrDestinationsOnlyStores) {
  EventFixture f;
  Node& src = f.Add(2, 2);
  Node& d = f.Add(2, 2);
  src.Wire(&LogRoutine, d);
  src.mem->mpMod = nullptr;
  events::AddRoutine(0, false)(src.m(), 1, BitsOf(3.0f));
  EXPECT_EQ(src.Cell(0, 1), 3.0f);
  EXPECT_TRUE(CallLog().empty());

  Node& lone = f.Add(2, 2);
  events::ForwardRoutine(0, false)(lone.m(), 0, BitsOf(4.0f));
  EXPECT_EQ(lone.Cell(0, 0), 4.0f);
}

TEST(EventFanOut, SingleVoiceSenderDrivesEveryVoiceOfEachDestination) {
  EventFixture f;
  Node& src = f.Add(1, 3);
  Node& poly = f.Add(8, 2);
  Node& mono = f.Add(1, 2);
  Node& empty = f.Add(2, 2);
  empty.mem->mNumVoices = 0;
  src.Wire(&LogRoutine, poly);
  src.Wire(&LogRoutine, empty);
  src.Wire(&LogRoutine, mono);
  src.Cell(2) = 0.5f;
  events::AddRoutine(0, true)(src.m(), 5, BitsOf(1.0f));  // the voice index plays no part
  std::vector<Call> want;
  for (int32_t v = 0; v < 8; ++v) want.push_back({poly.m(), v, BitsOf(1.5f)});
  want.push_back({mono.m(), 0, BitsOf(1.5f)});
  EXPECT_EQ(CallLog(), want);
}

// ---------------------------------------------------------------- loop guard

TEST(EventLoopGuard, CycleEnteredByAnUnmarkingCallerRunsTheFirstModuleTwice) {
  Cycle c;
  ForwardCounted(c.a.m(), 1, BitsOf(1.0f));
  EXPECT_EQ(Counted::runsA, 2);
  EXPECT_EQ(Counted::runsB, 1);
  EXPECT_EQ(c.LoopModule(), c.b.mod.get());
  EXPECT_EQ(c.b.mod->mEventLoopReported, 1);
  EXPECT_EQ(c.a.mod->mEventLoopReported, 0);
  EXPECT_EQ(c.a.mod->mEventBusy[kGuiEventLane], 0);
  EXPECT_EQ(c.b.mod->mEventBusy[kGuiEventLane], 0);
  EXPECT_EQ(events::tEventDepth, 0);
}

TEST(EventLoopGuard, CycleEnteredFromAGuardedSenderRecordsTheEntryModule) {
  Cycle c;
  Node& s = c.Add(2, 2);
  s.Wire(&ForwardCounted, c.a);
  events::ForwardRoutine(0, false)(s.m(), 0, BitsOf(1.0f));
  EXPECT_EQ(Counted::runsA, 1);
  EXPECT_EQ(Counted::runsB, 1);
  EXPECT_EQ(c.LoopModule(), c.a.mod.get());
}

TEST(EventLoopGuard, EachModuleIsRecordedOnceUntilTheEventStateIsReset) {
  Cycle c;
  Node& s = c.Add(2, 2);
  s.Wire(&ForwardCounted, c.a);
  ForwardCounted(c.a.m(), 0, BitsOf(1.0f));              // catches B
  events::ForwardRoutine(0, false)(s.m(), 0, BitsOf(2.0f));  // catches A before the timer ran
  EXPECT_EQ(c.LoopModule(), c.a.mod.get());               // only the later one is reported
  EXPECT_EQ(c.b.mod->mEventLoopReported, 1);

  c.ensemble->SetEventLoopModule(nullptr);  // the timer has reported it
  ForwardCounted(c.a.m(), 0, BitsOf(3.0f));
  events::ForwardRoutine(0, false)(s.m(), 0, BitsOf(4.0f));
  EXPECT_EQ(c.LoopModule(), nullptr);  // still cut, not recorded again

  c.b.mod->ResetEventState();  // what the rebuild does
  Counted::runsA = Counted::runsB = 0;
  ForwardCounted(c.a.m(), 0, BitsOf(5.0f));
  EXPECT_EQ(c.LoopModule(), c.b.mod.get());
  EXPECT_EQ(Counted::runsA, 2);
}

TEST(EventLoopGuard, MutedDestinationIsNeitherCalledNorMarked) {
  EventFixture f;
  Node& poly = f.Add(2, 2);
  Node& mono = f.Add(1, 2);
  Node& d = f.Add(2, 2);
  poly.Wire(&LogRoutine, d);
  mono.Wire(&LogRoutine, d);
  d.mod->SetMuted(true);
  for (uint8_t guard : {1, 0}) {
    poly.mod->mEventLoopsDisabled = mono.mod->mEventLoopsDisabled = guard;
    events::ForwardRoutine(0, false)(poly.m(), 0, BitsOf(1.0f));
    events::ForwardRoutine(0, true)(mono.m(), 0, BitsOf(1.0f));
    EXPECT_TRUE(CallLog().empty());
    EXPECT_EQ(d.mod->mEventBusy[kGuiEventLane], 0);
  }
  EXPECT_EQ(f.ensemble->GetEventLoopModule(), nullptr);
}

TEST(EventLoopGuard, UnguardedSenderEntersABusyDestination) {
  EventFixture f;
  Node& src = f.Add(2, 2);
  Node& d = f.Add(2, 2);
  src.Wire(&LogRoutine, d);
  d.mod->mEventBusy[kGuiEventLane] = 1;
  src.mod->mEventLoopsDisabled = 0;
  events::ForwardRoutine(0, false)(src.m(), 1, BitsOf(1.0f));
  EXPECT_EQ(CallLog().size(), 1u);
  src.mod->mEventLoopsDisabled = 1;
  events::ForwardRoutine(0, false)(src.m(), 1, BitsOf(2.0f));
  EXPECT_EQ(CallLog().size(), 1u);
  EXPECT_EQ(f.ensemble->GetEventLoopModule(), d.mod.get());
}

// A routine that holds its caller until the test lets it go.
struct Gate {
  static inline std::atomic<int> stage{0};
  static void Hold(TModulMem*, int32_t, uint32_t) {
    stage.store(1);
    while (stage.load() != 2) std::this_thread::yield();
  }
};

// The audio thread sits inside a destination's routine (its busy mark set) when the GUI thread
// sends to the same destination, as the values sent again after a rebuild do while a block
// runs: the GUI's send enters it and is no event loop; a send of the audio thread's own lane
// into it still is.
TEST(EventLoopGuard, TheOtherThreadsBusyMarkIsNoLoop) {
  EventFixture f;
  Node& audioSrc = f.Add(2, 2);
  Node& guiSrc = f.Add(2, 2);
  Node& d = f.Add(2, 2);
  Gate::stage = 0;
  audioSrc.Wire(&Gate::Hold, d);
  guiSrc.Wire(&LogRoutine, d);
  std::thread audio([&] {
    tEventLane = kAudioEventLane;
    events::ForwardRoutine(0, false)(audioSrc.m(), 0, BitsOf(1.0f));
  });
  while (Gate::stage.load() != 1) std::this_thread::yield();
  events::ForwardRoutine(0, false)(guiSrc.m(), 0, BitsOf(2.0f));
  const std::vector<Call> sent = CallLog();
  const TSModul* loopAfterGuiSend = f.ensemble->GetEventLoopModule();
  tEventLane = kAudioEventLane;
  events::ForwardRoutine(0, false)(guiSrc.m(), 0, BitsOf(3.0f));
  tEventLane = kGuiEventLane;
  Gate::stage = 2;
  audio.join();
  EXPECT_EQ(sent, (std::vector<Call>{{d.m(), 0, BitsOf(2.0f)}}));
  EXPECT_EQ(loopAfterGuiSend, nullptr);
  EXPECT_EQ(CallLog().size(), 1u);
  EXPECT_EQ(f.ensemble->GetEventLoopModule(), d.mod.get());
  EXPECT_EQ(d.mod->mEventBusy[kAudioEventLane], 0);
  EXPECT_EQ(d.mod->mEventBusy[kGuiEventLane], 0);
}

struct GuardingOwner : IEnsembleOwner {
  bool AreEventLoopsDisabled() const override { return true; }
};

TEST(EventLoopGuard, RootControllerSettingGuardsEveryModule) {
  GuardingOwner owner;
  Cycle c(&owner);
  c.a.mod->mEventLoopsDisabled = 0;
  c.b.mod->mEventLoopsDisabled = 0;
  ForwardCounted(c.a.m(), 0, BitsOf(1.0f));
  EXPECT_EQ(Counted::runsA, 2);
  EXPECT_EQ(Counted::runsB, 1);
  EXPECT_EQ(c.LoopModule(), c.b.mod.get());
}

// ---------------------------------------------------------------- depth bound

TEST(EventDepthBound, UnguardedCycleIsCutAtTheDepthLimitAndReportedOnce) {
  Cycle c;
  c.a.mod->mEventLoopsDisabled = 0;
  c.b.mod->mEventLoopsDisabled = 0;
  ForwardCounted(c.a.m(), 0, BitsOf(1.0f));
  EXPECT_EQ(Counted::runsA + Counted::runsB, events::kMaxEventDepth + 1);
  EXPECT_EQ(events::tEventDepth, 0);
  // The nested calls alternate B, A, ...; the (limit + 1)-th, which is cut, aims at B.
  EXPECT_EQ(c.LoopModule(), c.b.mod.get());
  c.ensemble->SetEventLoopModule(nullptr);
  ForwardCounted(c.a.m(), 0, BitsOf(2.0f));
  EXPECT_EQ(c.LoopModule(), nullptr);
}

TEST(EventDepthBound, LongChainBelowTheLimitIsPassedThrough) {
  EventFixture f;
  const int n = events::kMaxEventDepth;  // n calls nested below the first routine
  std::vector<Node*> chain;
  for (int i = 0; i <= n; ++i) chain.push_back(&f.Add(2, 2));
  for (int i = 0; i < n; ++i) chain[static_cast<size_t>(i)]->Wire(events::ForwardRoutine(0, false), *chain[static_cast<size_t>(i) + 1]);
  events::ForwardRoutine(0, false)(chain[0]->m(), 1, BitsOf(9.0f));
  EXPECT_EQ(chain.back()->Cell(0, 1), 9.0f);
  EXPECT_EQ(f.ensemble->GetEventLoopModule(), nullptr);

  Node& extra = f.Add(2, 2);  // one more is cut
  chain.back()->Wire(events::ForwardRoutine(0, false), extra);
  events::ForwardRoutine(0, false)(chain[0]->m(), 1, BitsOf(8.0f));
  EXPECT_EQ(extra.Cell(0, 1), 0.0f);
  EXPECT_EQ(f.ensemble->GetEventLoopModule(), extra.mod.get());
}

}  // namespace
