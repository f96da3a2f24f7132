// Tests of the block pool: chunk growth, release of emptied chunks, alignment, exhaustion.
#include "qb/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace VM::QB {
namespace {

// A heap pool whose heap can be told to refuse chunks.
class TestPool : public HeapBlockPool {
 public:
  ~TestPool() override { release(); }
  int chunksLeft = 1000;  // chunks the heap still grants
  int freed = 0;          // chunks given back

 protected:
  void* allocateChunk(size_t bytes) override {
    if (chunksLeft <= 0) return nullptr;
    --chunksLeft;
    return HeapBlockPool::allocateChunk(bytes);
  }
  void freeChunk(void* memory) override {
    ++freed;
    HeapBlockPool::freeChunk(memory);
  }
};

TEST(BlockPool, ChunksGrowByDoublingUpToTheLimit) {
  TestPool pool;
  ASSERT_TRUE(pool.init(28, 40, 20480, 0));
  const uint32_t header = sizeof(void*);
  EXPECT_EQ(pool.blockHeaderSize(), header);
  EXPECT_EQ(pool.stride(), (28 + header + alignof(void*) - 1) / alignof(void*) * alignof(void*));
  EXPECT_EQ(pool.limitPerChunk(), 20480 / (28 + header));
  EXPECT_EQ(pool.chunkCount(), 1u);
  EXPECT_EQ(pool.nextChunkCount(), 80u);
  std::vector<void*> blocks;
  for (int i = 0; i < 40; ++i) blocks.push_back(pool.allocate());
  EXPECT_EQ(pool.chunkCount(), 1u);
  blocks.push_back(pool.allocate());  // the 41st adds a chunk of 80
  EXPECT_EQ(pool.chunkCount(), 2u);
  EXPECT_EQ(pool.lastChunkBlocks(), 80u);
  // Then 160, 320, and the limit.
  std::vector<uint32_t> sizes;
  while (pool.chunkCount() < 6) {
    const size_t before = pool.chunkCount();
    blocks.push_back(pool.allocate());
    if (pool.chunkCount() > before) sizes.push_back(pool.lastChunkBlocks());
  }
  const uint32_t limit = pool.limitPerChunk();
  EXPECT_EQ(sizes, (std::vector<uint32_t>{160, std::min(320u, limit), limit, limit}));
  // Blocks do not overlap: each keeps what was written into it.
  for (size_t i = 0; i < blocks.size(); ++i) std::memset(blocks[i], static_cast<int>(i & 0xFF), 28);
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[27], i & 0xFF) << i;
  }
  for (void* b : blocks) pool.free(b);
  EXPECT_EQ(pool.chunkCount(), 1u);  // emptied chunks went back, the first stays
  EXPECT_EQ(pool.blocksInUse(), 0u);
  pool.release();
  EXPECT_EQ(pool.bytesHeld(), 0u);
  EXPECT_FALSE(pool.isInitialized());
}

TEST(BlockPool, EmptiedSecondChunkIsReleasedFirstIsKept) {
  TestPool pool;
  ASSERT_TRUE(pool.init(16, 4, 0, 0));
  std::vector<void*> first, second;
  for (int i = 0; i < 4; ++i) first.push_back(pool.allocate());
  for (int i = 0; i < 8; ++i) second.push_back(pool.allocate());
  ASSERT_EQ(pool.chunkCount(), 2u);
  const size_t held = pool.bytesHeld();
  for (void* b : second) pool.free(b);
  EXPECT_EQ(pool.chunkCount(), 1u);
  EXPECT_EQ(pool.freed, 1);
  EXPECT_LT(pool.bytesHeld(), held);
  EXPECT_EQ(pool.nextChunkCount(), 8u);  // the largest count so far
  for (void* b : first) pool.free(b);
  EXPECT_EQ(pool.chunkCount(), 1u);
  pool.free(nullptr);
  // A fresh chunk hands its blocks out from the highest address down.
  TestPool fresh;
  ASSERT_TRUE(fresh.init(16, 4, 0, 0));
  void* a = fresh.allocate();
  void* b = fresh.allocate();
  EXPECT_EQ(static_cast<char*>(a) - static_cast<char*>(b), static_cast<ptrdiff_t>(fresh.stride()));
}

TEST(BlockPool, AlignedBlocks) {
  TestPool pool;
  ASSERT_TRUE(pool.init(4096, 1, 8192, BlockPool::kAlign32));
  EXPECT_EQ(pool.limitPerChunk(), 1u);
  EXPECT_EQ(pool.stride() % 32, 0u);
  for (int i = 0; i < 5; ++i) {
    void* b = pool.allocate();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 32, 0u);
    std::memset(b, 0xAB, 4096);
  }
  EXPECT_EQ(pool.chunkCount(), 5u);  // one block per chunk
}

TEST(BlockPool, RefusedChunkThrowsBadAllocation) {
  TestPool pool;
  pool.chunksLeft = 0;
  ASSERT_TRUE(pool.init(8, 2, 0, 0));  // the first chunk fails: initialised and empty
  EXPECT_TRUE(pool.isInitialized());
  EXPECT_EQ(pool.chunkCount(), 0u);
  try {
    pool.allocate();
    FAIL() << "no exception";
  } catch (const std::bad_alloc& e) {
    EXPECT_STREQ(e.what(), "bad allocation");
  }
  pool.chunksLeft = 1;
  EXPECT_NE(pool.allocate(), nullptr);  // the next allocate tries again
  TestPool one;
  ASSERT_TRUE(one.init(8, 1, 0, BlockPool::kOneChunkOnly));
  one.allocate();
  EXPECT_THROW(one.allocate(), std::bad_alloc);
  TestPool never;  // not initialised: nothing to hand out
  EXPECT_THROW(never.allocate(), std::bad_alloc);
}

TEST(BlockPool, LockedVariantsStartAndStop) {
  CriticalSectionBlockPool pool;
  ASSERT_TRUE(pool.start(24, 8, 0, 0));
  EXPECT_TRUE(pool.mLock.isInitialized());
  pool.mLock.enter();
  void* b = pool.allocate();
  pool.free(b);
  pool.mLock.leave();
  pool.shutdown();
  EXPECT_FALSE(pool.mLock.isInitialized());
  EXPECT_FALSE(pool.isInitialized());
  MutexBlockPool table;
  EXPECT_FALSE(table.start(4096, 1, 8192, BlockPool::kAlign32));  // no mutex pool yet
  EXPECT_FALSE(table.isInitialized());
}

}  // namespace
}  // namespace VM::QB
