// Tests of threads, pooled mutexes and the counter helpers.
#include "qb/Thread.h"

#include "qb/BlockPool.h"
#include "qb/Init.h"
#include "qb/Mutex.h"
#include "qb/Timing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace VM::QB {
namespace {

// Starts the whole library before each fixture test and ends it afterwards, so threads and pooled
// mutexes have their services. The thread tests follow one order: start, waitForExit, closeHandle,
// and only then a new start. Results pass from a thread body to the test through atomics, or
// through a plain counter guarded by the mutex under test. Tests written with plain TEST run
// without the library, and one of the mutex tests depends on that.
class LibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Init(kLibraryVersion, kLibraryBuild)); }
  void TearDown() override { Exit(); }
};

using ThreadTest = LibraryFixture;
using MutexTest = LibraryFixture;

TEST(ThreadPriority, ValuesOfLevels) {
  // Indexed by level: 3 and 4 both mean time critical, and from 6 on the levels are unknown and
  // give 0.
  const int expected[] = {0, 2, -2, 15, 15, -15, 0, 0, 0, 0};
  for (int level = 0; level < 10; ++level) {
    EXPECT_EQ(ThreadPriorityValue(level), expected[level]) << level;
  }
  EXPECT_EQ(ThreadPriorityValue(-1), 0);
}

// Its body stays alive until release is set, so the test can examine a thread that is surely still
// running.
class GatedThread : public Thread {
 public:
  void run() override {
    // Records the value passed to start, which is stored before the thread is created, not what
    // the system granted.
    ranAt.store(priority());
    while (!release.load()) Thread::sleep(1);
    runs.fetch_add(1);
  }
  std::atomic<bool> release{false};
  std::atomic<int> runs{0};
  // No level maps to -99, so a body that never ran cannot pass for one that did.
  std::atomic<int> ranAt{-99};
};

TEST_F(ThreadTest, StartWaitCloseAndStartAgain) {
  GatedThread t;
  EXPECT_TRUE(t.hasNoHandle());
  EXPECT_EQ(t.usableHandle(), nullptr);
  ASSERT_TRUE(t.start(ThreadPriorityValue(ThreadDefinitions::kLevelLowest), 256 * 1024));
  EXPECT_FALSE(t.hasNoHandle());
  EXPECT_NE(t.threadId(), 0);
  EXPECT_FALSE(t.start(0, 0));  // still holds a handle: nothing started
  t.release = true;
  // Joins the thread, so the counters below are final.
  t.waitForExit();
  EXPECT_EQ(t.runs.load(), 1);
  EXPECT_EQ(t.ranAt.load(), -2);
  EXPECT_FALSE(t.hasNoHandle());  // the body has returned, the handle stays
  t.waitForExit();                // waiting again returns at once
  EXPECT_EQ(t.closeHandle(), 0);
  EXPECT_TRUE(t.hasNoHandle());
  EXPECT_EQ(t.threadId(), 0);
  t.release = true;
  // Possible only after closeHandle; a joined thread still counts as holding its handle.
  ASSERT_TRUE(t.start(ThreadPriorityValue(ThreadDefinitions::kLevelTimeCritical), 0));
  t.waitForExit();  // time critical may be refused here; the thread still runs
  t.closeHandle();
  EXPECT_EQ(t.runs.load(), 2);
}

class SelfDeletingThread : public Thread {
 public:
  // The flag is set before start, because the body may finish at any moment after that.
  explicit SelfDeletingThread(std::atomic<int>& deleted) : mDeleted(deleted) { mAutoDelete = 1; }
  ~SelfDeletingThread() override { mDeleted.fetch_add(1); }
  void run() override {}

 private:
  std::atomic<int>& mDeleted;
};

TEST_F(ThreadTest, AutoDeleteObjectGoesWithItsBody) {
  std::atomic<int> deleted{0};
  // Each object belongs to its own thread once started and may be gone when start returns, so no
  // pointer is kept.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE((new SelfDeletingThread(deleted))->start(0, 0));
  // There is no object left to wait for, so the counter is polled, for about two seconds at least
  // before giving up.
  for (int i = 0; i < 2000 && deleted.load() < 8; ++i) Thread::sleep(1);
  EXPECT_EQ(deleted.load(), 8);
  EXPECT_EQ(ThreadEntry(nullptr), -1);
}

TEST_F(ThreadTest, ThreadServiceStartsOnce) {
  EXPECT_FALSE(InitThreads());  // started by Init
  ASSERT_NE(MainThread(), nullptr);
  // This object holds a handle without ever having been started.
  EXPECT_FALSE(MainThread()->hasNoHandle());
}

TEST_F(MutexTest, CreateTakesOneBlockAndDestroyGivesItBack) {
  const size_t before = MutexPool().blocksInUse();
  Mutex m;
  EXPECT_FALSE(m.isCreated());
  ASSERT_TRUE(m.create());
  // A second create succeeds without taking another block, hence before + 1 and not before + 2.
  ASSERT_TRUE(m.create());
  EXPECT_EQ(MutexPool().blocksInUse(), before + 1);
  m.lock();
  m.lock();  // recursive
  m.unlock();
  m.unlock();
  m.destroy();
  EXPECT_FALSE(m.isCreated());
  EXPECT_EQ(MutexPool().blocksInUse(), before);
  m.destroy();  // nothing
}

class CountingThread : public Thread {
 public:
  CountingThread(Mutex& m, long& counter, int rounds) : mMutex(m), mCounter(counter), mRounds(rounds) {}
  void run() override {
    for (int i = 0; i < mRounds; ++i) {
      // A lock made and dropped under contention, as owners do in their start-ups.
      if (i % 100 == 0) {
        // With 20000 rounds this happens 200 times in each thread, so the pool itself is used by
        // several threads at once.
        Mutex own;
        own.create();
        own.destroy();
      }
      mMutex.lock();
      // Other threads get in only after the second unlock.
      mMutex.lock();
      // Reading and storing are separate steps, so two threads inside together would lose a count.
      const long v = mCounter;
      mCounter = v + 1;
      mMutex.unlock();
      mMutex.unlock();
    }
  }

 private:
  Mutex& mMutex;
  long& mCounter;
  int mRounds;
};

TEST_F(MutexTest, PooledMutexSerialisesThreads) {
  Mutex m;
  ASSERT_TRUE(m.create());
  long counter = 0;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  // Held by pointer because a Thread cannot be copied and its running body uses the object's
  // address.
  std::vector<std::unique_ptr<CountingThread>> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(std::make_unique<CountingThread>(m, counter, kRounds));
    ASSERT_TRUE(threads.back()->start(0, 0));
  }
  for (auto& t : threads) {
    // Needed before the objects go: the destructor only detaches a running thread, which would
    // then use a deleted object.
    t->waitForExit();
    t->closeHandle();
  }
  // 8 * 20000 = 160000; a smaller number means lost updates.
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  m.destroy();
}

TEST(MutexDeathTest, LockingAMutexNeverCreatedIsFatal) {
  // This style runs the test program anew for the child instead of only forking, which suits a
  // process that has had threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Mutex m;
  EXPECT_EXIT(m.lock(), ::testing::ExitedWithCode(1), "Error qb/Mutex:");
}

TEST(Mutex, CreateBeforeThePoolFails) {
  Mutex m;
  // No fixture here, so the pool does not exist, and create must report that instead of failing
  // later in lock.
  EXPECT_FALSE(m.create());
  EXPECT_FALSE(m.isCreated());
}

TEST(Timing, CountersAcrossThe32BitWrap) {
  const int64_t earlier = 0x00000001FFFFFFF0LL;
  // The low words are 0xFFFFFFF0 and 0x10; their unsigned difference is 0x20 = 32 despite the
  // wrap.
  EXPECT_EQ(CounterTicksBetween(earlier, earlier + 32), 32u);
  EXPECT_EQ(CounterTicksBetween64(earlier, earlier + 32), 32);
  EXPECT_EQ(CounterTicksBetween(0, 0x100000005LL), 5u);  // only the low 32 bits
  EXPECT_EQ(CounterTicksBetween64(0, 0x100000005LL), 0x100000005LL);
  EXPECT_EQ(PerformanceFrequency(), 10000000u);
  PerformanceTimer timer;
  EXPECT_EQ(timer.startReading(), 0);
  const int64_t a = timer.start();
  const int64_t b = timer.stop();
  // Equal readings are allowed, since both can fall into the same tick.
  EXPECT_LE(a, b);
  EXPECT_EQ(timer.stopReading(), b);
  EXPECT_LE(b, PerformanceCounter());
}

}  // namespace
}  // namespace VM::QB
