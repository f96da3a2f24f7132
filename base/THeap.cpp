// THeap: tracked plain and aligned blocks; failures go through the assertion report.
#include "base/THeap.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/MessageBox.h"
#include "platform/DebugOutput.h"

namespace {
// Source identification of the heap's reports.
constexpr const char* kReportFile = "pc/base/basement";
}  // namespace

THeap::THeap() : THeap(kDefaultMaximum) {}

THeap::THeap(std::size_t maximum) : mMaximum(maximum) {}

// Aligned blocks are in mBlocks too, so this loop frees both kinds. The records in mAligned name
// the same blocks and must not be freed again.
THeap::~THeap() {
  for (auto& [block, info] : mBlocks) std::free(block);
  mBlocks.clear();
  mAligned.clear();
}

void* THeap::AllocBlock(std::size_t size, bool aligned) {
  std::lock_guard<std::mutex> lock(mMutex);
  // Subtracting avoids the overflow that mInUse + size could have, and the first test keeps the
  // subtraction from going below zero. With a maximum of 1000 and 600 in use, 401 is refused (600
  // > 599) and 400 fits.
  if (size > mMaximum || mInUse > mMaximum - size) return nullptr;
  // No object can be larger than this; the system would refuse it anyway.
  if (size > static_cast<std::size_t>(PTRDIFF_MAX)) return nullptr;
  // malloc(0) may return null, which would look like a failure; one byte gives a unique address,
  // while the block still counts as 0 bytes.
  void* block = std::malloc(size > 0 ? size : 1);
  if (!block) return nullptr;
  mBlocks.emplace(block, BlockInfo{size, aligned});
  mInUse += size;
  return block;
}

bool THeap::FreeBlock(void* block, bool aligned) {
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mBlocks.find(block);
  // An aligned pointer can equal the start of its block, so finding the address is not enough: the
  // kind must match as well.
  if (it == mBlocks.end() || it->second.aligned != aligned) return false;
  mInUse -= it->second.size;
  mBlocks.erase(it);
  std::free(block);
  return true;
}

void* THeap::Alloc(std::size_t size) {
  void* block = AllocBlock(size, false);
  if (!block) {
    // AllocBlock has released the mutex by now, so the heap is not locked while the report is
    // shown. The line number is a fixed part of the text and does not follow edits here.
    ReportAssertion("", "THeap::Alloc Error: HeapAlloc returned NULL!", kReportFile, 196);
    ThrowError("THeap: Out of Memory");
  }
  return block;
}

void THeap::Free(void* block) {
  if (!block) return;
  if (!FreeBlock(block, false)) {
    TStr message = TStr::Formatted("THeap::Free Error: HeapFree returned Zero, ErrorCode is %d",
                                   EINVAL);
    ReportAssertion("", message.CStr(), kReportFile, 227);
  }
}

void* THeap::AllocAligned(std::size_t size, std::size_t alignment) {
  if (alignment == 0) alignment = 1;
  // The test keeps size + alignment from wrapping to a small number that would then be granted.
  void* block = size <= kNoMaximum - alignment ? AllocBlock(size + alignment, true) : nullptr;
  if (!block) {
    ReportAssertion("", "THeap::AllocAligned Error: HeapAlloc returned NULL!", kReportFile, 245);
    ThrowError("THeap: Out of Memory");
  }
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t rest = address % alignment;
  // For a block at 1000 and alignment 16 the rest is 8, so the pointer moves to 1008. The move is
  // always less than the alignment, so the extra bytes cover it. The remainder also works for
  // alignments that are not powers of two.
  void* aligned = rest == 0 ? block : static_cast<char*>(block) + (alignment - rest);
  // Locked only now, because AllocBlock takes the same mutex, which is not recursive.
  std::lock_guard<std::mutex> lock(mMutex);
  mAligned.push_front(AlignedRecord{block, aligned});
  return aligned;
}

void THeap::FreeAligned(void* pointer) {
  if (!pointer) return;
  void* block = nullptr;
  {
    // The inner scope ends the lock before FreeBlock takes it again.
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = mAligned.begin(); it != mAligned.end(); ++it) {
      if (it->aligned == pointer) {
        block = it->block;
        mAligned.erase(it);
        break;
      }
    }
  }
  if (!block || !FreeBlock(block, true)) {
    TStr message = TStr::Formatted("HeapFree Error: %d %p", EINVAL, pointer);
    ReportAssertion("", message.CStr(), kReportFile, 307);
  }
}

std::size_t THeap::Maximum() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mMaximum;
}

void THeap::SetMaximum(std::size_t maximum) {
  std::lock_guard<std::mutex> lock(mMutex);
  mMaximum = maximum;
}

std::size_t THeap::BytesInUse() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mInUse;
}

std::size_t THeap::AlignedBlockCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mAligned.size();
}

const void* THeap::AlignedBlockOf(const void* pointer) const {
  std::lock_guard<std::mutex> lock(mMutex);
  for (const AlignedRecord& r : mAligned) {
    if (r.aligned == pointer) return r.block;
  }
  return nullptr;
}

void SleepMs(unsigned milliseconds) {
  (void)milliseconds;
  platform::sleepMs(10);
}
