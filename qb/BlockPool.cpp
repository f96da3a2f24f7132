// Block pools: chunk growth, free lists and the locked heap variants.
#include "qb/BlockPool.h"

#include <algorithm>

namespace VM::QB {
namespace {

constexpr uint32_t kAlignment = 32;      // alignment of blocks with kAlign32
constexpr uint32_t kAlignSpare = 32;     // extra chunk bytes to reach that alignment
constexpr int32_t kDefaultByteLimit = 0x10000000;

// The division drops the remainder, so the multiple need not be a power of two: 36 rounded to 8
// gives 43 / 8 = 5, times 8 is 40.
uint32_t roundUp(uint32_t value, uint32_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// The first word of a block has two meanings: in a free block it points to the next free block of
// the chunk, in a block handed out it points to the owning Chunk. The block header is at least one
// pointer wide, so the user's bytes stay clear of it.
void*& linkOf(void* block) { return *static_cast<void**>(block); }

}  // namespace

bool BlockPool::init(uint32_t blockSize, uint32_t firstChunkBlocks, int32_t byteLimitPerChunk,
                     uint32_t flags) {
  if (mInitialized) return true;
  const bool aligned = (flags & kAlign32) != 0;
  mFlags = flags;
  mBlockSize = blockSize;
  mBlockHeaderSize = aligned ? kAlignment : static_cast<uint32_t>(sizeof(void*));
  mChunkHeaderSize = aligned ? roundUp(sizeof(Chunk), kAlignment) : sizeof(Chunk);
  const uint32_t raw = std::max<uint32_t>(blockSize + mBlockHeaderSize, sizeof(void*));
  mStride = roundUp(raw, aligned ? kAlignment : static_cast<uint32_t>(alignof(void*)));
  const int32_t limit = byteLimitPerChunk < 1 ? kDefaultByteLimit : byteLimitPerChunk;
  mLimitPerChunk = std::max<uint32_t>(1, static_cast<uint32_t>(limit) / raw);
  // A chunk of no blocks could never serve an allocation.
  mNextChunkCount = std::max<uint32_t>(1, firstChunkBlocks);
  mLargestCount = mNextChunkCount;
  mBytesHeld = 0;
  // Must come before addChunk, which refuses to work on a pool that is not set up.
  mInitialized = true;
  addChunk();  // a failure here is tried again by the next allocate
  return true;
}

size_t BlockPool::chunkBytes(uint32_t blocks) const {
  const bool aligned = (mFlags & kAlign32) != 0;
  return static_cast<size_t>(blocks) * mStride + (aligned ? kAlignSpare : 0) + mChunkHeaderSize;
}

BlockPool::Chunk* BlockPool::addChunk() {
  if (!mInitialized) return nullptr;
  if ((mFlags & kOneChunkOnly) != 0 && mFirst != nullptr) return nullptr;
  const uint32_t n = mNextChunkCount;
  const size_t bytes = chunkBytes(n);
  void* memory = allocateChunk(bytes);
  if (memory == nullptr) return nullptr;
  Chunk* chunk = static_cast<Chunk*>(memory);
  *chunk = Chunk{mLast, nullptr, nullptr, nullptr, nullptr, 0, n};
  if (mLast != nullptr) mLast->next = chunk; else mFirst = chunk;
  mLast = chunk;
  appendFree(chunk);
  mBytesHeld += bytes;

  uintptr_t start = reinterpret_cast<uintptr_t>(memory) + mChunkHeaderSize;
  // Moves the start forward by at most 31 bytes, which the spare 32 cover. Header and stride are
  // multiples of 32 too, so each user address in the chunk is one as well.
  if ((mFlags & kAlign32) != 0) start = (start + kAlignment - 1) & ~uintptr_t{kAlignment - 1};
  // Each block points to the one before it; the last block is handed out first.
  void* previous = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    void* block = reinterpret_cast<void*>(start + static_cast<uintptr_t>(i) * mStride);
    linkOf(block) = previous;
    previous = block;
  }
  chunk->firstFree = previous;

  mLargestCount = std::max(mLargestCount, n);
  // Only a chunk at least as large as those before it doubles the next count. With a first count
  // of 40 and a limit of 568 the chunks hold 40, 80, 160, 320, 568 and 568 blocks.
  if (mLargestCount <= n) mNextChunkCount = std::min(mNextChunkCount * 2, mLimitPerChunk);
  return chunk;
}

void BlockPool::appendFree(Chunk* chunk) {
  chunk->nextFree = nullptr;
  chunk->prevFree = mLastFree;
  if (mLastFree != nullptr) mLastFree->nextFree = chunk; else mFirstFree = chunk;
  mLastFree = chunk;
}

void BlockPool::unlinkFree(Chunk* chunk) {
  if (chunk->prevFree != nullptr) chunk->prevFree->nextFree = chunk->nextFree;
  else mFirstFree = chunk->nextFree;
  if (chunk->nextFree != nullptr) chunk->nextFree->prevFree = chunk->prevFree;
  else mLastFree = chunk->prevFree;
  chunk->prevFree = chunk->nextFree = nullptr;
}

void* BlockPool::allocate(size_t) {
  // An empty free list means that every chunk is full or that there is none. After release
  // addChunk answers null, so allocate throws then too.
  if (mFirstFree == nullptr && addChunk() == nullptr) throw PoolOutOfMemory();
  Chunk* chunk = mFirstFree;
  void* block = chunk->firstFree;
  chunk->firstFree = linkOf(block);
  // The link had to be read first, since the owner now takes its place; free finds the chunk
  // through it.
  linkOf(block) = chunk;
  if (++chunk->inUse == chunk->count) unlinkFree(chunk);
  return static_cast<char*>(block) + mBlockHeaderSize;
}

void BlockPool::free(void* user) {
  if (user == nullptr) return;
  void* block = static_cast<char*>(user) - mBlockHeaderSize;
  Chunk* chunk = static_cast<Chunk*>(linkOf(block));
  // Read before the count drops: a full chunk is not on the free list and has to rejoin it, even
  // if it is released right after, because releaseChunk unlinks it from there. A chunk of one
  // block takes both steps in one call.
  const bool wasFull = chunk->inUse == chunk->count;
  linkOf(block) = chunk->firstFree;
  chunk->firstFree = block;
  if (wasFull) appendFree(chunk);
  if (--chunk->inUse == 0 && chunk != mFirst) releaseChunk(chunk);
}

void BlockPool::releaseChunk(Chunk* chunk) {
  mBytesHeld -= chunkBytes(chunk->count);
  // Takes back the doubling this chunk caused: after chunks of 4 and 8 the next count is 16, and
  // releasing the 8 sets it to 8 again.
  if (chunk->count >= mLargestCount) mNextChunkCount = mLargestCount;
  unlinkFree(chunk);
  if (chunk->prev != nullptr) chunk->prev->next = chunk->next; else mFirst = chunk->next;
  if (chunk->next != nullptr) chunk->next->prev = chunk->prev; else mLast = chunk->prev;
  freeChunk(chunk);
}

// Derived destructors call this themselves, since the overrides of freeChunk are gone by the time
// the base destructor runs.
void BlockPool::release() {
  if (!mInitialized) return;
  Chunk* chunk = mFirst;
  while (chunk != nullptr) {
    Chunk* next = chunk->next;
    freeChunk(chunk);
    chunk = next;
  }
  mFirst = mLast = mFirstFree = mLastFree = nullptr;
  mBytesHeld = 0;
  mInitialized = false;
}

size_t BlockPool::chunkCount() const {
  size_t n = 0;
  for (const Chunk* c = mFirst; c != nullptr; c = c->next) ++n;
  return n;
}

// Walks the list of all chunks, as full chunks are missing from the free one.
size_t BlockPool::blocksInUse() const {
  size_t n = 0;
  for (const Chunk* c = mFirst; c != nullptr; c = c->next) n += c->inUse;
  return n;
}

uint32_t BlockPool::lastChunkBlocks() const { return mLast != nullptr ? mLast->count : 0; }

// The nothrow form reports failure as null, which lets init succeed without a chunk and allocate
// throw PoolOutOfMemory.
void* HeapBlockPool::allocateChunk(size_t bytes) { return ::operator new(bytes, std::nothrow); }

void HeapBlockPool::freeChunk(void* memory) { ::operator delete(memory); }

bool CriticalSectionBlockPool::start(uint32_t blockSize, uint32_t firstChunkBlocks,
                                     int32_t byteLimitPerChunk, uint32_t flags) {
  if (!mLock.init()) return false;
  if (!init(blockSize, firstChunkBlocks, byteLimitPerChunk, flags)) {
    mLock.release();
    return false;
  }
  return true;
}

void CriticalSectionBlockPool::shutdown() {
  // release does not take the lock, so users must have stopped before this call.
  release();
  mLock.release();
}

bool MutexBlockPool::start(uint32_t blockSize, uint32_t firstChunkBlocks,
                           int32_t byteLimitPerChunk, uint32_t flags) {
  if (!mLock.create()) return false;
  if (!init(blockSize, firstChunkBlocks, byteLimitPerChunk, flags)) {
    mLock.destroy();
    return false;
  }
  return true;
}

void MutexBlockPool::shutdown() {
  release();
  mLock.destroy();
}

}  // namespace VM::QB
