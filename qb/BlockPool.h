// Pools of equal-sized blocks served from large chunks with an intrusive free list per chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "qb/Mutex.h"

namespace VM::QB {

// The exception of an exhausted pool: the standard out-of-memory type, text "bad allocation".
class PoolOutOfMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "bad allocation"; }
};

// Blocks of one size from chunks that grow by doubling up to a limit. An emptied chunk goes
// back at once, except the first chunk of the pool. The pool does not lock: its users hold
// the lock of the locked variants around every allocate and free.
class BlockPool {
 public:
  // Flags of init.
  static constexpr uint32_t kOneChunkOnly = 1;  // never more than one chunk
  static constexpr uint32_t kAlign32 = 4;       // user addresses are multiples of 32

  BlockPool() = default;
  virtual ~BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // Sets the pool up and adds the first chunk (a failure there is left to the next
  // allocate); true at once when already set up. byteLimitPerChunk below 1 means 0x10000000.
  bool init(uint32_t blockSize, uint32_t firstChunkBlocks, int32_t byteLimitPerChunk,
            uint32_t flags);
  // A block of the pool's block size (the argument is not used); throws PoolOutOfMemory
  // when no chunk can be added.
  void* allocate(size_t size = 0);
  // Gives a block back; null does nothing.
  void free(void* block);
  // Frees every chunk; blocks still handed out become invalid.
  void release();

  bool isInitialized() const { return mInitialized; }
  uint32_t blockSize() const { return mBlockSize; }
  uint32_t stride() const { return mStride; }
  uint32_t nextChunkCount() const { return mNextChunkCount; }
  uint32_t largestCount() const { return mLargestCount; }
  uint32_t limitPerChunk() const { return mLimitPerChunk; }
  size_t bytesHeld() const { return mBytesHeld; }
  uint32_t chunkHeaderSize() const { return mChunkHeaderSize; }
  uint32_t blockHeaderSize() const { return mBlockHeaderSize; }
  size_t chunkCount() const;
  size_t blocksInUse() const;
  // Blocks of the last chunk of the list of all chunks (0 without chunks).
  uint32_t lastChunkBlocks() const;

 protected:
  // Memory for a chunk, or null.
  virtual void* allocateChunk(size_t bytes) = 0;
  virtual void freeChunk(void* memory) = 0;

 private:
  struct Chunk {
    Chunk* prev;        // list of all chunks
    Chunk* next;
    Chunk* prevFree;    // list of chunks with a free block
    Chunk* nextFree;
    void* firstFree;    // first free block
    uint32_t inUse;     // blocks handed out
    uint32_t count;     // blocks of the chunk
  };

  Chunk* addChunk();
  size_t chunkBytes(uint32_t blocks) const;
  void unlinkFree(Chunk* chunk);
  void appendFree(Chunk* chunk);
  void releaseChunk(Chunk* chunk);

  uint32_t mBlockSize = 0;        // bytes the users ask for
  uint32_t mStride = 0;           // block size plus header, rounded up
  uint32_t mNextChunkCount = 0;   // blocks of the next chunk
  uint32_t mLargestCount = 0;     // largest block count a chunk has had
  uint32_t mLimitPerChunk = 0;    // most blocks per chunk
  size_t mBytesHeld = 0;          // sum of chunk sizes
  uint32_t mChunkHeaderSize = 0;  // bytes before the first block (before alignment)
  uint32_t mBlockHeaderSize = 0;  // bytes before the user's bytes
  uint32_t mFlags = 0;            // kOneChunkOnly, kAlign32
  bool mInitialized = false;      // between init and release
  Chunk* mFirst = nullptr;        // list of all chunks
  Chunk* mLast = nullptr;
  Chunk* mFirstFree = nullptr;    // list of chunks with a free block
  Chunk* mLastFree = nullptr;
};

// Chunks from the general heap.
class HeapBlockPool : public BlockPool {
 public:
  ~HeapBlockPool() override { release(); }

 protected:
  void* allocateChunk(size_t bytes) override;
  void freeChunk(void* memory) override;
};

// A heap pool whose users lock with a critical section.
class CriticalSectionBlockPool : public HeapBlockPool {
 public:
  // Initialises the lock, then the pool; false (lock released again) when either fails.
  bool start(uint32_t blockSize, uint32_t firstChunkBlocks, int32_t byteLimitPerChunk,
             uint32_t flags);
  // Releases the pool, then the lock.
  void shutdown();

  CriticalSection mLock;  // held by the users around allocate and free
};

// A heap pool whose users lock with a pooled mutex (the mutex pool must be started).
class MutexBlockPool : public HeapBlockPool {
 public:
  bool start(uint32_t blockSize, uint32_t firstChunkBlocks, int32_t byteLimitPerChunk,
             uint32_t flags);
  void shutdown();

  Mutex mLock;  // held by the users around allocate and free
};

}  // namespace VM::QB
