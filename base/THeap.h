// THeap: a private heap of plain and aligned blocks, with a maximum it never grows beyond.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <unordered_map>

// A tracked allocator: it keeps every live block with its size and the bytes in use, refuses a
// request that would take the bytes in use beyond the maximum, and frees every remaining block
// when it is destroyed. A failed allocation shows the assertion report and then throws
// std::logic_error "THeap: Out of Memory". A pointer the heap did not hand out is reported and
// never freed. Used from the GUI thread (a mutex guards it all the same).
class THeap {
 public:
  static constexpr std::size_t kInitialSize = 100000;        // size a new heap starts with
  static constexpr std::size_t kDefaultMaximum = 2000000;    // maximum of THeap()
  static constexpr std::size_t kNoMaximum = static_cast<std::size_t>(-1);  // no limit

  // A heap with the default maximum of 2000000 bytes.
  THeap();
  // A heap with the given maximum in bytes (kNoMaximum for none).
  explicit THeap(std::size_t maximum);
  virtual ~THeap();
  THeap(const THeap&) = delete;
  THeap& operator=(const THeap&) = delete;

  // A block of at least `size` bytes (contents undefined).
  void* Alloc(std::size_t size);
  // Returns a block from Alloc to the heap; null does nothing.
  void Free(void* block);
  // A pointer aligned to `alignment` (0 counts as 1) inside a block of size + alignment bytes.
  void* AllocAligned(std::size_t size, std::size_t alignment);
  // Frees the block recorded for a pointer from AllocAligned; null does nothing.
  void FreeAligned(void* pointer);

  // The maximum in bytes; lowering it below the bytes in use only refuses further requests.
  std::size_t Maximum() const;
  void SetMaximum(std::size_t maximum);
  // Bytes of the live blocks (an aligned block counts size + alignment).
  std::size_t BytesInUse() const;
  // Number of live aligned blocks.
  std::size_t AlignedBlockCount() const;
  // The block that holds an aligned pointer, or null when the pointer is not one of ours.
  const void* AlignedBlockOf(const void* pointer) const;

 private:
  struct AlignedRecord {
    void* block;    // the block as allocated (the one to free)
    void* aligned;  // the pointer handed to the caller
  };

  struct BlockInfo {
    std::size_t size;  // bytes of the block
    bool aligned;      // the block holds an aligned pointer (freed only through FreeAligned)
  };

  // Allocates a tracked block; null when the maximum or the system refuses.
  void* AllocBlock(std::size_t size, bool aligned);
  // Frees a tracked block of the given kind; false when it is not one of ours.
  bool FreeBlock(void* block, bool aligned);

  mutable std::mutex mMutex;
  std::size_t mMaximum;                                // the heap never grows beyond this
  std::size_t mInUse = 0;                              // bytes of the live blocks
  std::unordered_map<void*, BlockInfo> mBlocks;        // live block -> its size and kind
  std::list<AlignedRecord> mAligned;                   // aligned blocks, newest first
};

// A short pause for the engine's waits on the audio thread: 10 ms whatever the argument.
void SleepMs(unsigned milliseconds);
