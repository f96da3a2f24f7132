// Tests of THeap: limits, aligned blocks and the reports of its failures.
#include "base/THeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/MessageBox.h"

namespace {

class HeapTest : public ::testing::Test {
 protected:
  platform::RecordingMessageBoxSink sink;
  // Takes the address of `sink`, which must therefore be declared first and so is destroyed last.
  platform::ScopedMessageBoxSink scope{&sink};

  // Runs `f`, expects "THeap: Out of Memory" and the report `message` at `line`.
  template <class F>
  void ExpectOutOfMemory(F f, const std::string& message, int line) {
    // Reports from earlier calls are dropped, so the size check below counts only those of `f`.
    sink.shown.clear();
    try {
      f();
      ADD_FAILURE() << "no throw";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "THeap: Out of Memory");
    }
    // An ASSERT, because the next lines read element 0.
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].caption, "Assertion");
    EXPECT_EQ(sink.shown[0].text,
              message + "\nin File 'pc/base/basement' in Line " + std::to_string(line));
  }
};

TEST_F(HeapTest, Limits) {
  EXPECT_EQ(THeap().Maximum(), 2000000u);
  EXPECT_EQ(THeap::kInitialSize, 100000u);
  THeap heap(1000);
  EXPECT_EQ(heap.Maximum(), 1000u);
  void* a = heap.Alloc(600);
  EXPECT_EQ(heap.BytesInUse(), 600u);
  // 600 + 401 is one byte over the maximum. The refused request leaves the bytes in use unchanged,
  // so the 400 below still fits.
  ExpectOutOfMemory([&] { heap.Alloc(401); }, "THeap::Alloc Error: HeapAlloc returned NULL!",
                    196);
  void* b = heap.Alloc(400);  // exactly up to the maximum
  heap.Free(a);
  EXPECT_EQ(heap.BytesInUse(), 400u);
  void* c = heap.Alloc(600);
  heap.Free(b);
  heap.Free(c);
  EXPECT_EQ(heap.BytesInUse(), 0u);
  // Still the one report from the refused request: the frees have added none.
  EXPECT_TRUE(sink.shown.size() == 1u);

  // The maximum is a setting of the heap.
  heap.SetMaximum(THeap::kNoMaximum);
  // More than the default maximum of 2000000, so the request depends on the new setting.
  void* big = heap.Alloc(5000000);
  heap.Free(big);
  // With nothing in use this size passes the maximum check, and the PTRDIFF_MAX limit refuses it.
  ExpectOutOfMemory([&] { heap.Alloc(THeap::kNoMaximum); },
                    "THeap::Alloc Error: HeapAlloc returned NULL!", 196);
}

TEST_F(HeapTest, AlignedBlocks) {
  THeap heap;
  // The rows include an alignment that is not a power of two (3) and a size of 0, which still
  // takes 16 bytes for the alignment.
  const struct {
    std::size_t size, alignment;
  } cases[] = {{32, 16}, {1, 64}, {100, 4}, {7, 3}, {0, 16}, {32, 256}};
  for (const auto& c : cases) {
    void* p = heap.AllocAligned(c.size, c.alignment);
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    const auto block = reinterpret_cast<std::uintptr_t>(heap.AlignedBlockOf(p));
    EXPECT_EQ(address % c.alignment, 0u) << c.alignment;
    // A shift smaller than the alignment leaves room for the full size inside size + alignment
    // bytes.
    EXPECT_LT(address - block, c.alignment);
    EXPECT_EQ(heap.BytesInUse(), c.size + c.alignment);
    // Where the system places a block varies, so this check applies only when the address happens
    // to fit.
    if (block % c.alignment == 0) {
      EXPECT_EQ(address, block);  // already aligned: unchanged
    }
    heap.FreeAligned(p);
    EXPECT_EQ(heap.BytesInUse(), 0u);
  }
  // Alignment 0 counts as 1.
  void* p = heap.AllocAligned(10, 0);
  // Every address is a multiple of 1, so the pointer is the block itself; the bytes in use are 10
  // + 1.
  EXPECT_EQ(heap.AlignedBlockOf(p), p);
  EXPECT_EQ(heap.BytesInUse(), 11u);
  heap.FreeAligned(p);
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(HeapTest, AlignedBlocksFreedInEitherOrder) {
  // Records are kept newest first, so the two passes remove first the head of the list and then
  // its tail.
  for (bool newestFirst : {true, false}) {
    THeap heap;
    void* a = heap.AllocAligned(32, 16);
    void* b = heap.AllocAligned(32, 16);
    EXPECT_EQ(heap.AlignedBlockCount(), 2u);
    heap.FreeAligned(newestFirst ? b : a);
    heap.FreeAligned(newestFirst ? a : b);
    EXPECT_EQ(heap.AlignedBlockCount(), 0u);
    EXPECT_EQ(heap.BytesInUse(), 0u);
  }
  EXPECT_TRUE(sink.shown.empty());
}

TEST_F(HeapTest, AlignedOverTheMaximum) {
  THeap heap(100);
  // 90 bytes alone would fit into 100, but the block needs 90 + 16 = 106.
  ExpectOutOfMemory([&] { heap.AllocAligned(90, 16); },
                    "THeap::AllocAligned Error: HeapAlloc returned NULL!", 245);
  EXPECT_EQ(heap.AlignedBlockCount(), 0u);
  heap.SetMaximum(THeap::kNoMaximum);
  // The sum would wrap to 11 bytes and succeed, so the check before the addition has to refuse it.
  ExpectOutOfMemory([&] { heap.AllocAligned(THeap::kNoMaximum - 4, 16); },
                    "THeap::AllocAligned Error: HeapAlloc returned NULL!", 245);
  EXPECT_EQ(heap.BytesInUse(), 0u);
}

TEST_F(HeapTest, ForeignPointersAreReportedAndNotFreed) {
  THeap heap;
  THeap other;
  int local = 0;
  void* plain = heap.Alloc(16);
  void* aligned = heap.AllocAligned(16, 16);
  void* foreign = other.Alloc(16);

  heap.Free(foreign);
  heap.Free(&local);
  // Refused even if the pointer equals the start of its block, because the recorded kind differs.
  heap.Free(aligned);  // an aligned pointer is not a plain block
  // Unlike a failed allocation, a refused free only reports and does not throw.
  ASSERT_EQ(sink.shown.size(), 3u);
  EXPECT_EQ(sink.shown[0].text,
            "THeap::Free Error: HeapFree returned Zero, ErrorCode is 22\n"
            "in File 'pc/base/basement' in Line 227");

  sink.shown.clear();
  heap.FreeAligned(plain);  // a plain block is not an aligned pointer
  heap.FreeAligned(&local);
  ASSERT_EQ(sink.shown.size(), 2u);
  // Only the start and the end of the text are compared, since the printed address changes from
  // run to run.
  EXPECT_EQ(sink.shown[0].text.rfind("HeapFree Error: 22 0x", 0), 0u);
  EXPECT_NE(sink.shown[0].text.find("\nin File 'pc/base/basement' in Line 307"),
            std::string::npos);

  // Nothing was freed by the refused calls.
  EXPECT_EQ(heap.BytesInUse(), 16u + 32u);
  EXPECT_EQ(heap.AlignedBlockCount(), 1u);
  heap.FreeAligned(aligned);
  // The first call removed the record, so this one finds none and adds the third report. The null
  // calls below add nothing.
  heap.FreeAligned(aligned);  // twice: reported, nothing freed
  heap.Free(plain);
  heap.Free(nullptr);
  heap.FreeAligned(nullptr);
  EXPECT_EQ(heap.BytesInUse(), 0u);
  EXPECT_EQ(sink.shown.size(), 3u);
  // Still live in its own heap: the refused call searched only the blocks of `heap`.
  other.Free(foreign);
}

TEST_F(HeapTest, DestructorFreesWhatIsLeft) {
  // Run under the address sanitizer this shows no leak.
  THeap heap;
  heap.Alloc(100);
  heap.AllocAligned(100, 16);
  // 100 for the plain block and 100 + 16 for the aligned one; both are left for the destructor.
  EXPECT_EQ(heap.BytesInUse(), 216u);
}

}  // namespace
