// Tests of the generated per-tick code: encoding run for the empty, near and absolute cases, page
// protection, the fallback and the back-end choice.
#include "engine/AudioLoop.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/FusedPasses.h"
#include "engine/PageProtectionTestSupport.h"
#include "engine/TModulMem.h"
#include "platform/DebugOutput.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"

namespace {

// ---------------------------------------------------------------- helpers

// Kernels that log (memory, kernel) pairs in call order.
struct CallLog {
  std::vector<std::pair<const void*, int>> calls;
};
// Global because a kernel is a plain function that receives just its memory and has nowhere else
// to write. Tests clear it right before the ticks whose calls they check, so entries left by an
// earlier test do not count.
CallLog gLog;
void KernelA(TModulMem* m) { gLog.calls.emplace_back(m, 0); }
void KernelB(TModulMem* m) { gLog.calls.emplace_back(m, 1); }

std::string Protection(const void* p) { return enginetest::MappingProtection(p); }

// One decoded call of the routine.
struct DecodedCall {
  uintptr_t mem;
  uintptr_t kernel;
  bool absolute;
};

// Decodes the routine as the emitter lays it out; fails the test on any other byte.
std::vector<DecodedCall> Decode(const AudioLoop& loop) {
  // Reads the layout prologue, calls, epilogue. A call that loads two or four memories is not
  // understood here, so use it on lists without fused pairs. A mismatch is recorded with EXPECT
  // and decoding goes on, because ASSERT cannot be used in a function that returns a value.
  std::vector<DecodedCall> out;
  const uint8_t* c = loop.GetCode();
  const size_t n = loop.GetCodeSize();
  if (n == 1) {
    EXPECT_EQ(c[0], 0xC3);
    return out;
  }
  // endbr64, then push rbx. The push moves the stack by 8 bytes, which brings it back to a 16-byte
  // boundary before the first call.
  const uint8_t prologue[] = {0xF3, 0x0F, 0x1E, 0xFA, 0x53};
  EXPECT_EQ(std::memcmp(c, prologue, 5), 0);
  size_t i = 5;
  // Stops with two bytes left for the epilogue, pop rbx and ret. Four near calls take 5 + 4 * 15 +
  // 2 = 67 bytes, four absolute ones 5 + 4 * 22 + 2 = 95.
  while (i + 2 < n) {
    DecodedCall d{};
    // mov rdi, imm64: ten bytes, two of opcode and then the memory's address, which is the
    // kernel's first argument under System V.
    EXPECT_EQ(c[i], 0x48);
    EXPECT_EQ(c[i + 1], 0xBF);
    std::memcpy(&d.mem, c + i + 2, 8);
    i += 10;
    if (c[i] == 0xE8) {
      int32_t disp = 0;
      std::memcpy(&disp, c + i + 1, 4);
      // The displacement of a near call counts from the end of its five bytes, so i must move past
      // the call before the target is worked out.
      i += 5;
      d.kernel = reinterpret_cast<uintptr_t>(c + i) + static_cast<intptr_t>(disp);
    } else {
      // mov rax, imm64 (ten bytes) followed by call rax (two bytes), which reaches a kernel at
      // whatever distance.
      EXPECT_EQ(c[i], 0x48);
      EXPECT_EQ(c[i + 1], 0xB8);
      std::memcpy(&d.kernel, c + i + 2, 8);
      EXPECT_EQ(c[i + 10], 0xFF);
      EXPECT_EQ(c[i + 11], 0xD0);
      i += 12;
      d.absolute = true;
    }
    out.push_back(d);
  }
  EXPECT_EQ(i + 2, n);
  EXPECT_EQ(c[n - 2], 0x5B);
  EXPECT_EQ(c[n - 1], 0xC3);
  return out;
}

bool InReach(uintptr_t a, uintptr_t b) {
  // Subtracting unsigned and then converting gives a signed distance whichever address is higher.
  // Half the 32-bit range, about 1 GiB each way, leaves room for the fact that callers pass the
  // start of the routine while a displacement counts from the end of its own call.
  const int64_t d = static_cast<int64_t>(a - b);
  return d > INT32_MIN / 2 && d < INT32_MAX / 2;
}

// Hand-written kernels on a page of their own, mapped wherever the system puts it (normally far
// beyond a 32-bit displacement from the program's code): "add dword [rdi], 1" and "store rsp mod
// 16 at [rdi]". Mapped writable, filled, then made read and execute.
struct FarKernels {
  uint8_t* page = nullptr;
  Kernel increment = nullptr;
  Kernel stackProbe = nullptr;
  FarKernels() {
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    page = static_cast<uint8_t*>(p);
    const uint8_t code[] = {
        0xF3, 0x0F, 0x1E, 0xFA, 0x83, 0x07, 0x01, 0xC3,                    // endbr64; add dword [rdi],1; ret
        0xF3, 0x0F, 0x1E, 0xFA, 0x48, 0x89, 0xE0, 0x83, 0xE0, 0x0F, 0x89, 0x07, 0xC3  // mov rax,rsp; and eax,15; mov [rdi],eax; ret
    };
    // Has to come before mprotect, after which the page can no longer be written.
    std::memcpy(page, code, sizeof code);
    if (mprotect(page, 4096, PROT_READ | PROT_EXEC) != 0) {
      munmap(page, 4096);
      // Cleared so that the destructor does not unmap the page a second time. Both kernels stay
      // null, and a test must check page before it uses them.
      page = nullptr;
      return;
    }
    increment = reinterpret_cast<Kernel>(page);
    // The first kernel is 4 + 3 + 1 = 8 bytes long, so the second starts at offset 8. Changing the
    // bytes of the first moves this offset.
    stackProbe = reinterpret_cast<Kernel>(page + 8);
  }
  ~FarKernels() {
    if (page != nullptr) munmap(page, 4096);
  }
};

AudioLoop::Options Generated(AudioLoop::CallForm form = AudioLoop::CallForm::kAuto) {
  AudioLoop::Options o;
  o.calls = form;
  return o;
}

// Passes raw storage off as a module memory. This works because the logging kernels note the
// address without reading through it, and the hand-written ones touch just the 32 bits at its
// start.
TModulMem* Fake(void* p) { return static_cast<TModulMem*>(p); }

// ---------------------------------------------------------------- encoding, run

TEST(AudioLoopCode, EmptyListIsABareReturn) {
  AudioLoop loop(0, nullptr, nullptr, Generated());
  ASSERT_TRUE(loop.IsGenerated());
  ASSERT_EQ(loop.GetCodeSize(), 1u);
  EXPECT_EQ(loop.GetCode()[0], 0xC3);
  // There is nothing to log, so the check is that calling the one-byte routine comes back at all;
  // the portable loop below must likewise accept null arrays with a count of 0.
  loop.Tick();
  AudioLoop portable(0, nullptr, nullptr, AudioLoop::Options{AudioLoop::Backend::kPortable, {}, nullptr});
  EXPECT_FALSE(portable.IsGenerated());
  portable.Tick();
}

TEST(AudioLoopCode, NearAndAbsoluteCallsRunEveryEntryInOrderWithItsMemory) {
  alignas(64) static uint8_t mems[3][64];
  const Kernel kernels[] = {&KernelA, &KernelB, &KernelA, &KernelB};
  // The last entry takes the first memory again, with the other kernel, so a memory may occur more
  // than once in a list.
  TModulMem* memories[] = {Fake(mems[0]), Fake(mems[1]), Fake(mems[2]), Fake(mems[0])};
  for (AudioLoop::CallForm form : {AudioLoop::CallForm::kAuto, AudioLoop::CallForm::kAbsolute}) {
    SCOPED_TRACE(form == AudioLoop::CallForm::kAuto ? "near where in reach" : "absolute");
    AudioLoop loop(4, kernels, memories, Generated(form));
    ASSERT_TRUE(loop.IsGenerated());
    EXPECT_LE(loop.GetCodeSize(), AudioLoop::MaxCodeSize(4));
    const std::vector<DecodedCall> d = Decode(loop);
    ASSERT_EQ(d.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(d[i].mem, reinterpret_cast<uintptr_t>(memories[i]));
      EXPECT_EQ(d[i].kernel, reinterpret_cast<uintptr_t>(kernels[i]));
      // The pages are mapped near the program's code, so its kernels get near calls.
      const bool near = InReach(reinterpret_cast<uintptr_t>(loop.GetCode()), d[i].kernel);
      // Forced absolute calls are expected whatever the distance; otherwise the form must follow
      // from the distance alone.
      EXPECT_EQ(d[i].absolute, form == AudioLoop::CallForm::kAbsolute || !near) << i;
      if (form == AudioLoop::CallForm::kAuto) {
        EXPECT_TRUE(near) << "code mapped out of reach of the kernels";
      }
    }
    gLog.calls.clear();
    // Two ticks show that the routine can be entered again and starts over from its first entry.
    // Call 5 of the log, for example, must be memories[1] with kernel 1.
    loop.Tick();
    loop.Tick();
    ASSERT_EQ(gLog.calls.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(gLog.calls[i].first, memories[i % 4]);
      EXPECT_EQ(gLog.calls[i].second, static_cast<int>(i % 2));
    }
  }
}

// A producer and a consumer kernel of their own (no other test enters them as a pair), their
// fused routine and the chained routine of two such pairs, logging as KernelA and KernelB do
// (the fused routine as kernel 2 with both memories, the chained one as 3 with all four).
void Producer(TModulMem* m) { gLog.calls.emplace_back(m, 10); }
void Consumer(TModulMem* m) { gLog.calls.emplace_back(m, 11); }
// Logs once per memory, so one fused call leaves two log entries, both marked 2. That mark is what
// tells it from two separate calls, marked 10 and 11.
void ProducerThenConsumer(TModulMem* a, TModulMem* b) {
  gLog.calls.emplace_back(a, 2);
  gLog.calls.emplace_back(b, 2);
}
void TwoPairsChained(TModulMem* a, TModulMem* b, TModulMem* c, TModulMem* d) {
  for (TModulMem* m : {a, b, c, d}) gLog.calls.emplace_back(m, 3);
}

// Memories of one voice (or of two, in one vector): the consumer's input reads the producer's
// cell 0 when linked.
struct FusedPair {
  // The members point into the object itself (arrays and links to cells, mpOut to one of them), so
  // a copy would still refer to the source's cells. Build each pair in place and keep it there
  // while a loop uses it.
  float cells[2] = {};
  float* arrays[1] = {cells};
  float other = 0.0f;
  float* links[1] = {};
  TModulMem producer{};
  TModulMem consumer{};
  explicit FusedPair(bool linked, int32_t voices = 1) {
    // With one voice the output is the cell array itself; with more it is an array of pointers to
    // cell arrays.
    producer.mpOut = voices > 1 ? static_cast<void*>(arrays) : static_cast<void*>(cells);
    producer.mNumOut = 1;
    // The link decides whether the pair may fuse: it holds the address of the producer's cell 0,
    // or of a float that the producer does not own.
    links[0] = linked ? cells : &other;
    consumer.mppIn = links;
    consumer.mNumIn = 1;
    for (TModulMem* m : {&producer, &consumer}) {
      m->mNumVoices = voices;
      m->mNumVectors = voices > 1 ? 1 : 0;
    }
  }
};

// Two fused pairs in a row run as one chained call with the four memories where a chained
// routine is entered for them and their memories have the same voices and vectors.
TEST(AudioLoopCode, FusedPairsRunAsOneCallAndTwoInARowAsOneChainedCallWhileThePortableLoopKeepsEveryEntry) {
  // Registers the routines before a loop is built. The chained routine is keyed by two fused
  // routines, not by the four kernels.
  ASSERT_TRUE(SetFusedPass(&Producer, &Consumer, &ProducerThenConsumer));
  ASSERT_TRUE(SetChainedPass(&ProducerThenConsumer, &ProducerThenConsumer, &TwoPairsChained));
  FusedPair linked(true), parted(false), moreVoices(true), second(true), twoVoices(true, 2), otherVectors(true);
  // Changed on the consumer alone, so the two halves disagree and the pair must not fuse.
  moreVoices.consumer.mNumVoices = 2;
  // Changed on both halves, so the pair still fuses by itself but differs from linked, whose
  // vector count is 0, and the two must not chain.
  otherVectors.producer.mNumVectors = otherVectors.consumer.mNumVectors = 2;
  struct Case {
    const char* name;
    std::vector<Kernel> kernels;
    std::vector<TModulMem*> mems;
    // A pair that ends up in a chained call still counts here, so two chained pairs give 2 fused
    // and 1 chained.
    int fused;    // pairs fused
    int chained;  // two pairs chained
    std::vector<std::pair<const void*, int>> generated;
  };
  TModulMem* p = &linked.producer;
  TModulMem* c = &linked.consumer;
  TModulMem* p2 = &second.producer;
  TModulMem* c2 = &second.consumer;
  const std::vector<Kernel> twoPairs = {&Producer, &Consumer, &Producer, &Consumer};
  // Pairs are taken from the front: of three pairs in a row the first two chain and the third
  // stays a plain fused call. With KernelA ahead of them, seven entries then run as three calls,
  // yet still leave seven log entries.
  const Case cases[] = {
      {"the pair", {&Producer, &Consumer}, {p, c}, 1, 0, {{p, 2}, {c, 2}}},
      {"between other entries", {&KernelA, &Producer, &Consumer, &KernelB}, {c, p, c, p}, 1, 0,
       {{c, 0}, {p, 2}, {c, 2}, {p, 1}}},
      {"the other order", {&Consumer, &Producer}, {c, p}, 0, 0, {{c, 11}, {p, 10}}},
      {"a producer last", {&KernelA, &Producer}, {c, p}, 0, 0, {{c, 0}, {p, 10}}},
      {"the input reads another cell", {&Producer, &Consumer}, {&parted.producer, &parted.consumer}, 0, 0,
       {{&parted.producer, 10}, {&parted.consumer, 11}}},
      {"other voices", {&Producer, &Consumer}, {&moreVoices.producer, &moreVoices.consumer}, 0, 0,
       {{&moreVoices.producer, 10}, {&moreVoices.consumer, 11}}},
      {"two pairs chained", twoPairs, {p, c, p2, c2}, 2, 1, {{p, 3}, {c, 3}, {p2, 3}, {c2, 3}}},
      {"two pairs chained, a third fused", {&KernelA, &Producer, &Consumer, &Producer, &Consumer, &Producer, &Consumer},
       {c, p, c, p2, c2, p, c}, 3, 1, {{c, 0}, {p, 3}, {c, 3}, {p2, 3}, {c2, 3}, {p, 2}, {c, 2}}},
      {"an entry between the pairs", {&Producer, &Consumer, &KernelA, &Producer, &Consumer}, {p, c, c, p2, c2}, 2, 0,
       {{p, 2}, {c, 2}, {c, 0}, {p2, 2}, {c2, 2}}},
      {"the second pair parted", twoPairs, {p, c, &parted.producer, &parted.consumer}, 1, 0,
       {{p, 2}, {c, 2}, {&parted.producer, 10}, {&parted.consumer, 11}}},
      {"the second pair of other voices", twoPairs, {p, c, &twoVoices.producer, &twoVoices.consumer}, 2, 0,
       {{p, 2}, {c, 2}, {&twoVoices.producer, 2}, {&twoVoices.consumer, 2}}},
      {"the second pair of other vectors", twoPairs, {p, c, &otherVectors.producer, &otherVectors.consumer}, 2, 0,
       {{p, 2}, {c, 2}, {&otherVectors.producer, 2}, {&otherVectors.consumer, 2}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int32_t n = static_cast<int32_t>(k.kernels.size());
    for (AudioLoop::CallForm form : {AudioLoop::CallForm::kAuto, AudioLoop::CallForm::kAbsolute}) {
      AudioLoop loop(n, k.kernels.data(), k.mems.data(), Generated(form));
      ASSERT_TRUE(loop.IsGenerated());
      EXPECT_EQ(loop.GetFusedCount(), k.fused);
      EXPECT_EQ(loop.GetChainedCount(), k.chained);
      // The bound is computed from the entries in the list, not from the calls left after fusing,
      // and must hold for fused and chained calls too.
      EXPECT_LE(loop.GetCodeSize(), AudioLoop::MaxCodeSize(n));
      gLog.calls.clear();
      loop.Tick();
      EXPECT_EQ(gLog.calls, k.generated);
    }
    AudioLoop::Options portable;
    portable.backend = AudioLoop::Backend::kPortable;
    AudioLoop loop(n, k.kernels.data(), k.mems.data(), portable);
    EXPECT_EQ(loop.GetFusedCount(), 0);
    EXPECT_EQ(loop.GetChainedCount(), 0);
    gLog.calls.clear();
    loop.Tick();
    ASSERT_EQ(gLog.calls.size(), k.kernels.size());
    // Compares memories only, since the separate kernels log 10 and 11 where the generated code
    // logs 2 or 3. Together with the count this shows that no entry was dropped, doubled or moved.
    for (size_t i = 0; i < k.kernels.size(); ++i) EXPECT_EQ(gLog.calls[i].first, k.mems[i]);
  }
}

TEST(AudioLoopCode, FarKernelsGetAbsoluteCallsAndAnAlignedStack) {
  // Declared before the loops so that it is destroyed after them and its page stays mapped while
  // they can call into it.
  FarKernels far;
  ASSERT_NE(far.page, nullptr);
  uint32_t counter = 0;
  // The probe stores a value from 0 to 15, so 99 left in place would show that it never ran.
  uint32_t stackMod16 = 99;
  alignas(64) static uint8_t mem[64];
  const Kernel kernels[] = {&KernelA, far.increment, far.stackProbe, far.increment};
  TModulMem* memories[] = {Fake(mem), Fake(&counter), Fake(&stackMod16), Fake(&counter)};
  AudioLoop loop(4, kernels, memories, Generated());
  ASSERT_TRUE(loop.IsGenerated());
  const std::vector<DecodedCall> d = Decode(loop);
  ASSERT_EQ(d.size(), 4u);
  const uintptr_t code = reinterpret_cast<uintptr_t>(loop.GetCode());
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(d[i].absolute, !InReach(code, d[i].kernel)) << i;
  if (InReach(code, reinterpret_cast<uintptr_t>(far.page)))
    std::fprintf(stderr, "note: the far page landed within reach; absolute calls are forced below\n");
  gLog.calls.clear();
  loop.Tick();
  // The increment kernel is in the list twice, so each tick adds 2; the counter is not reset
  // before the forced loop, which takes it from 2 to 4.
  EXPECT_EQ(counter, 2u);
  EXPECT_EQ(stackMod16, 8u);  // System V: rsp + 8 is 16-byte aligned at a function's entry
  EXPECT_EQ(gLog.calls.size(), 1u);
  // The same through forced absolute calls.
  AudioLoop forced(4, kernels, memories, Generated(AudioLoop::CallForm::kAbsolute));
  stackMod16 = 99;
  forced.Tick();
  EXPECT_EQ(counter, 4u);
  EXPECT_EQ(stackMod16, 8u);
}

// ---------------------------------------------------------------- pages

struct PageWatch {
  // Static because the page operations are plain function pointers without a context argument.
  static inline std::string protectionWhileFilled;
  static inline int unmaps = 0;
  static inline bool failMap = false;
  static inline bool failProtect = false;
  static void* Map(std::size_t size) {
    return failMap ? nullptr : AudioLoop::RealPageOps().mapWritable(size);
  }
  static bool Protect(void* p, std::size_t size) {
    // Read before the real call changes the protection, so it shows what the pages allowed while
    // the code was being written.
    protectionWhileFilled = Protection(p);
    // A simulated failure skips the real call and leaves the pages mapped and writable, so the
    // loop still has to give them back through Unmap.
    return !failProtect && AudioLoop::RealPageOps().makeExecutable(p, size);
  }
  static void Unmap(void* p, std::size_t size) {
    ++unmaps;
    AudioLoop::RealPageOps().unmap(p, size);
  }
  static constexpr AudioLoopPageOps kOps = {&Map, &Protect, &Unmap};
  // Resets the shared state, so construct a PageWatch first and set the failure flags afterwards.
  PageWatch() {
    protectionWhileFilled.clear();
    unmaps = 0;
    failMap = failProtect = false;
  }
};

TEST(AudioLoopPages, NeverWritableAndExecutableAndUnmappedWhenRetired) {
  PageWatch w;
  AudioLoop::Options o = Generated();
  o.pages = &PageWatch::kOps;
  alignas(64) static uint8_t mem[64];
  std::vector<Kernel> kernels(800, &KernelA);
  std::vector<TModulMem*> memories(800, Fake(mem));
  // Kept outside the inner block so that the address can still be looked up after the loop is
  // gone. It must not be read through by then.
  const uint8_t* code = nullptr;
  {
    AudioLoop loop(800, kernels.data(), memories.data(), o);
    ASSERT_TRUE(loop.IsGenerated());
    code = loop.GetCode();
    EXPECT_EQ(PageWatch::protectionWhileFilled, "rw-p");
    EXPECT_EQ(Protection(code), "r-xp");
    // Even with near calls 800 entries need 5 + 800 * 15 + 2 = 12007 bytes, more than two 4 KiB
    // pages, so the last byte lies on another page than the first and is checked as well.
    EXPECT_EQ(Protection(code + loop.GetCodeSize() - 1), "r-xp");
    EXPECT_LE(loop.GetCodeSize(), 5u + 22u * 800u + 2u);
    gLog.calls.clear();
    loop.Tick();
    EXPECT_EQ(gLog.calls.size(), 800u);
  }
  EXPECT_EQ(PageWatch::unmaps, 1);
  EXPECT_EQ(Protection(code), "");
}

struct TraceRecorder {
  TraceRecorder() {
    // Copies each view into a string, since the text need not outlive the call. The sink holds
    // this, so the recorder must stay where it was built.
    platform::setDebugOutputSink([this](std::string_view s) { lines.emplace_back(s); });
  }
  // Removes the sink before lines is destroyed; later output would otherwise be appended to a dead
  // vector.
  ~TraceRecorder() { platform::setDebugOutputSink({}); }
  std::vector<std::string> lines;
};

TEST(AudioLoopPages, FailureToMapOrProtectFallsBackToTheLoopWithOneReport) {
  alignas(64) static uint8_t mems[2][64];
  const Kernel kernels[] = {&KernelB, &KernelA};
  TModulMem* memories[] = {Fake(mems[0]), Fake(mems[1])};
  // Re-arms the once-only report, which an earlier fallback in the same process may have used up.
  // The call at the end does the same for the tests that follow.
  AudioLoop::ResetFallbackReport();
  TraceRecorder trace;
  for (bool mapFails : {true, false}) {
    SCOPED_TRACE(mapFails ? "map fails" : "protect fails");
    PageWatch w;
    PageWatch::failMap = mapFails;
    PageWatch::failProtect = !mapFails;
    AudioLoop::Options o = Generated();
    o.pages = &PageWatch::kOps;
    {
      AudioLoop loop(2, kernels, memories, o);
      EXPECT_FALSE(loop.IsGenerated());
      EXPECT_EQ(loop.GetCode(), nullptr);
      EXPECT_EQ(PageWatch::unmaps, mapFails ? 0 : 1);  // the refused pages go at once
      gLog.calls.clear();
      loop.Tick();
      ASSERT_EQ(gLog.calls.size(), 2u);
      EXPECT_EQ(gLog.calls[0], std::make_pair(static_cast<const void*>(memories[0]), 1));
      EXPECT_EQ(gLog.calls[1], std::make_pair(static_cast<const void*>(memories[1]), 0));
    }
    // Unchanged after destruction: the loop that fell back must not unmap again pages it has
    // already given up.
    EXPECT_EQ(PageWatch::unmaps, mapFails ? 0 : 1);
  }
  // Checked after both rounds: two failures, one report.
  ASSERT_EQ(trace.lines.size(), 1u);
  EXPECT_NE(trace.lines[0].find("portable loop"), std::string::npos);
  AudioLoop::ResetFallbackReport();
}

// ---------------------------------------------------------------- back-end choice

class AudioLoopChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("QUORBEL_SETTINGS_DIR");
    saved_ = saved != nullptr ? saved : "";
    std::string pattern = (std::filesystem::temp_directory_path() / "audioloopXXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and pattern holds the final path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Set before the settings are created, so that the test works in its own directory and not in
    // the user's.
    setenv("QUORBEL_SETTINGS_DIR", dir_.c_str(), 1);
    VM::QB::CreateSettings("Quorbel", "QRBL");
    // A value inherited from the shell would otherwise decide the cases that expect the variable
    // to be unset.
    unsetenv("QUORBEL_ENGINE_LOOP");
  }
  void TearDown() override {
    VM::QB::ReleaseSettings();
    std::filesystem::remove_all(dir_);
    // An empty saved_ stands for a variable that was not set, so it is removed rather than set to
    // an empty string.
    if (saved_.empty()) unsetenv("QUORBEL_SETTINGS_DIR");
    else setenv("QUORBEL_SETTINGS_DIR", saved_.c_str(), 1);
    unsetenv("QUORBEL_ENGINE_LOOP");
  }
  std::string saved_, dir_;
};

TEST_F(AudioLoopChoice, SettingAndEnvironmentChooseTheBackend) {
  const ProcessEntry entries[] = {{&KernelA, &KernelA, nullptr}, {nullptr, nullptr, nullptr}, {&KernelB, nullptr, nullptr}};
  struct Case {
    int setting;       // -1: not stored
    const char* env;   // null: not set
    bool generated;
  };
  // Without a stored setting or a variable the code is generated. The variable at "1" forces the
  // portable loop even over a setting of 1, while "0" leaves the decision to the setting. The
  // first row must stay first, because a stored setting is not removed between rows.
  const Case cases[] = {{-1, nullptr, true}, {1, nullptr, true}, {0, nullptr, false},
                        {-1, "1", false},   {1, "1", false},    {0, "0", false}, {1, "0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "setting " << c.setting << " env " << (c.env ? c.env : "unset"));
    if (c.setting >= 0) WriteSettingInt("EngineCodeGen", c.setting);
    if (c.env != nullptr) setenv("QUORBEL_ENGINE_LOOP", c.env, 1);
    else unsetenv("QUORBEL_ENGINE_LOOP");
    // This constructor takes no options and looks up the setting and the variable itself, so both
    // must be in place before it runs.
    AudioLoop loop(entries, 3);
    EXPECT_EQ(loop.IsGenerated(), c.generated);
    EXPECT_EQ(loop.Size(), 2);  // the entry without a kernel is skipped
    gLog.calls.clear();
    loop.Tick();
    EXPECT_EQ(gLog.calls.size(), 2u);
  }
  EXPECT_EQ(AudioLoop::GetKernelStackAdjust(&KernelA), 0);
}

}  // namespace
