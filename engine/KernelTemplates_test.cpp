// Tests of kernel templates: the fix-up on hand-made templates compared byte by byte, its page
// protection, the stack-adjust scan, addresses outside the arena, and an engine whose selector
// hands out a template. The templates are 32-bit code: they are compared, never called.
#include "engine/KernelTemplates.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/AudioLoop.h"
#include "engine/EngineTestSupport.h"
#include "engine/KernelChoice.h"
#include "engine/PageProtectionTestSupport.h"
#include "platform/DebugOutput.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kMarker = {0xEB, 0x0C, 0x55, 0x8B, 0xEC, 0x81, 0xEC, 0x00, 0x03, 0x00, 0x00};
const Bytes kNops = {0x90, 0x90, 0x90};
const Bytes kKernelCode = {0x0F, 0x28, 0x01, 0x0F, 0x58, 0xC1, 0x0F, 0x29, 0x02};  // movaps; addps; movaps
const Bytes kEndJump = {0xEB, 0x14};
const Bytes kEndMarker = {0x8B, 0xE5, 0x5D, 0xC3, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                          0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
const Bytes kEpilogue = {0x8B, 0x5D, 0xFC, 0x8B, 0xE5, 0x5D, 0xC3};  // mov ebx,[ebp-4]; leave; ret

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// push ebp; mov ebp,esp; sub esp,N in the short or the long form.
Bytes Frame(uint32_t n, bool wide = false) {
  if (!wide) return {0x55, 0x8B, 0xEC, 0x83, 0xEC, static_cast<uint8_t>(n)};
  return {0x55, 0x8B, 0xEC, 0x81, 0xEC, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
          static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
}

// A whole template: the stub (frame and stub tail), the marker, the nops, the kernel code, then
// the jump, the end marker and the epilogue when withEnd.
Bytes Template(const Bytes& stub, bool withEnd = true) {
  Bytes t = stub + kMarker + kNops + kKernelCode;
  if (withEnd) t = t + kEndJump + kEndMarker + kEpilogue;
  return t;
}

std::string Protection(const void* p) { return enginetest::MappingProtection(p); }

Kernel AsKernel(const uint8_t* p) { return reinterpret_cast<Kernel>(const_cast<uint8_t*>(p)); }
const uint8_t* AsBytes(Kernel k) { return reinterpret_cast<const uint8_t*>(k); }

// Counts the fix-up's protection changes and refuses them on request.
struct PageCount {
  static inline int changes = 0;
  static inline bool refuse = false;
  static bool Protect(void* p, std::size_t size, int prot) {
    ++changes;
    return !refuse && mprotect(p, size, prot) == 0;
  }
  static constexpr KernelTemplatePageOps kOps = {&Protect};
  const KernelTemplatePageOps* previous;
  PageCount() : previous(KernelTemplateArena::Get().SetPageOps(&kOps)) {
    changes = 0;
    refuse = false;
  }
  ~PageCount() { KernelTemplateArena::Get().SetPageOps(previous); }
};

// A template in the arena, and its bytes as added.
struct Placed {
  Bytes original;
  const uint8_t* at = nullptr;
  explicit Placed(const Bytes& b) : original(b), at(KernelTemplateArena::Get().Add(b.data(), b.size())) {}
  Bytes Now() const { return Bytes(at, at + original.size()); }
  Kernel kernel() const { return AsKernel(at); }
};

// ---------------------------------------------------------------- the fix-up

TEST(KernelTemplateFixUp, PatchesTheRecognisedFormsAndLeavesTheOthers) {
  const Bytes saveEbx = {0x89, 0x5D, 0xFC};                        // mov [ebp-4],ebx
  const Bytes saveEbxWide = {0x89, 0x9D, 0xF0, 0xFE, 0xFF, 0xFF};  // mov [ebp-272],ebx
  struct Case {
    const char* name;
    Bytes stub;
    bool patched;
    Bytes handOver;  // the body header's last three bytes after the fix-up
  };
  const Case cases[] = {
      {"frameless", {0x55, 0x8B, 0xEC}, false, kNops},
      {"ends with sub esp,N", Frame(92), false, kNops},
      {"ends with a 32-bit displacement save", Frame(272, true) + saveEbxWide, false, kNops},
      {"ends with another instruction", Frame(64) + Bytes{0x90}, false, kNops},
      {"mov esi,ecx", Frame(92) + saveEbx + Bytes{0x8B, 0xF1}, true, {0x8B, 0xF1, 0x90}},
      {"mov eax,ecx after a long frame", Frame(300, true) + Bytes{0x8B, 0xC1}, true, {0x8B, 0xC1, 0x90}},
      {"ends with a register save", Frame(64) + saveEbx, true, kNops},
      {"mov [ebp-8],ecx", Frame(64) + saveEbx + Bytes{0x89, 0x4D, 0xF8}, true, {0x89, 0x4D, 0xF8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageCount count;
    const Placed t(Template(c.stub));
    ASSERT_NE(t.at, nullptr);
    const std::size_t marker = c.stub.size();
    const Kernel got = FixUpKernelTemplate(t.kernel());
    Bytes want = t.original;
    if (c.patched) {
      EXPECT_EQ(AsBytes(got), t.at + marker + 2);
      std::copy(c.handOver.begin(), c.handOver.end(), want.begin() + static_cast<long>(marker + 11));
      const std::size_t jump = marker + kMarker.size() + kNops.size() + kKernelCode.size();
      want[jump] = want[jump + 1] = 0x90;
      EXPECT_EQ(count.changes, 2);  // writable for the patch, then the previous protection
    } else {
      EXPECT_EQ(got, t.kernel());
      EXPECT_EQ(count.changes, 0);
    }
    EXPECT_EQ(t.Now(), want);
    EXPECT_EQ(Protection(t.at), "r-xp");

    // A second fix-up returns the same address and writes nothing.
    PageCount::changes = 0;
    EXPECT_EQ(FixUpKernelTemplate(t.kernel()), got);
    EXPECT_EQ(t.Now(), want);
    EXPECT_EQ(PageCount::changes, 0);
  }
}

TEST(KernelTemplateFixUp, MarkerSearchEndsAtOneHundredPositionsAndAtAnEndMarker) {
  const PageCount count;
  // Register saves push the marker to position 99 (found) and 100 (not found).
  auto stubWithMarkerAt = [](std::size_t at) {
    Bytes s = Frame(64);
    s.resize(at - 3, 0x90);
    return s + Bytes{0x89, 0x5D, 0xFC};
  };
  const Placed at99(Template(stubWithMarkerAt(99)));
  EXPECT_EQ(AsBytes(FixUpKernelTemplate(at99.kernel())), at99.at + 101);
  const Placed at100(Template(stubWithMarkerAt(100)));
  EXPECT_EQ(FixUpKernelTemplate(at100.kernel()), at100.kernel());
  EXPECT_EQ(at100.Now(), at100.original);

  // An end marker in the stub, before the template marker.
  const Placed endFirst(Template(Frame(64) + kEndMarker + Bytes{0x89, 0x5D, 0xFC}));
  EXPECT_EQ(FixUpKernelTemplate(endFirst.kernel()), endFirst.kernel());
  EXPECT_EQ(endFirst.Now(), endFirst.original);
}

TEST(KernelTemplateFixUp, StaysInsideItsTemplate) {
  const PageCount count;
  const Bytes stub = Frame(64) + Bytes{0x8B, 0xF1};
  // Without an end marker only the hand-over is copied; the rest of the page stays zero.
  const Placed open(Template(stub, false));
  EXPECT_EQ(AsBytes(FixUpKernelTemplate(open.kernel())), open.at + stub.size() + 2);
  Bytes want = open.original;
  want[stub.size() + 11] = 0x8B;
  want[stub.size() + 12] = 0xF1;
  EXPECT_EQ(open.Now(), want);
  const long page = sysconf(_SC_PAGESIZE);
  const Bytes rest(open.at + open.original.size(), open.at + page);
  EXPECT_EQ(rest, Bytes(rest.size(), 0));

  // An end marker cut off by the template's end is not an end marker.
  Bytes cut = Template(stub);
  cut.resize(cut.size() - kEpilogue.size() - 1);
  const Placed shortEnd(cut);
  FixUpKernelTemplate(shortEnd.kernel());
  const std::size_t jump = stub.size() + kMarker.size() + kNops.size() + kKernelCode.size();
  EXPECT_EQ(shortEnd.Now()[jump], 0xEB);

  // A body header cut short gives the template back unchanged.
  Bytes header = stub + kMarker + Bytes{0x90};
  const Placed shortHeader(header);
  EXPECT_EQ(FixUpKernelTemplate(shortHeader.kernel()), shortHeader.kernel());
  EXPECT_EQ(shortHeader.Now(), shortHeader.original);
}

TEST(KernelTemplateFixUp, RefusedProtectionChangeGivesTheTemplateBackReportedOnce) {
  const PageCount count;
  std::vector<std::string> reports;
  platform::setDebugOutputSink([&](std::string_view s) { reports.emplace_back(s); });
  PageCount::refuse = true;
  const Placed a(Template(Frame(64) + Bytes{0x8B, 0xF1}));
  const Placed b(Template(Frame(64) + Bytes{0x8B, 0xD9}));
  EXPECT_EQ(FixUpKernelTemplate(a.kernel()), a.kernel());
  EXPECT_EQ(FixUpKernelTemplate(b.kernel()), b.kernel());
  platform::setDebugOutputSink({});
  EXPECT_EQ(a.Now(), a.original);
  EXPECT_EQ(b.Now(), b.original);
  EXPECT_EQ(Protection(a.at), "r-xp");
  EXPECT_LE(reports.size(), 1u);  // once per process: an earlier test may have used the report
}

// ---------------------------------------------------------------- the stack adjustment

TEST(KernelTemplateStackAdjust, FrameSizeModuloSixteenFromTheStubAndFromTheBody) {
  struct Case {
    uint32_t frame;
    bool wide;
    int32_t adjust;  // the caller lowers the stack by 16 - adjust extra bytes (none for 0)
  };
  for (const Case& c : {Case{92, false, 12}, Case{64, false, 0}, Case{100, true, 4}, Case{8, false, 8}}) {
    SCOPED_TRACE(c.frame);
    const Bytes stub = Frame(c.frame, c.wide) + Bytes{0x89, 0x5D, 0xFC};
    const Placed t(Template(stub));
    EXPECT_EQ(GetKernelStackAdjust(t.kernel()), c.adjust);
    EXPECT_EQ(AudioLoop::GetKernelStackAdjust(t.kernel()), c.adjust);
    const Kernel body = FixUpKernelTemplate(t.kernel());
    ASSERT_NE(body, t.kernel());
    EXPECT_EQ(GetKernelStackAdjust(body), c.adjust);
  }
  // No frame, no marker, or an address inside the kernel code: no adjustment.
  const Placed frameless(Template({0x55, 0x8B, 0xEC}));
  EXPECT_EQ(GetKernelStackAdjust(frameless.kernel()), 0);
  const Bytes plain = Frame(92) + kKernelCode + kEndMarker;
  const Placed noMarker(plain);
  EXPECT_EQ(GetKernelStackAdjust(noMarker.kernel()), 0);
  const Placed t(Template(Frame(92) + Bytes{0x89, 0x5D, 0xFC}));
  EXPECT_EQ(GetKernelStackAdjust(AsKernel(t.at + 1)), 0);
}

// ---------------------------------------------------------------- outside the arena

TEST(KernelTemplateArena, AddressesOutsideAreGivenBackUnread) {
  // Template bytes in ordinary memory, and the first address of an unreadable page: reading
  // either would be a fault or a wrong answer.
  static const Bytes ordinary = Template(Frame(92) + Bytes{0x8B, 0xF1});
  const Kernel lookalike = AsKernel(ordinary.data());
  EXPECT_EQ(FixUpKernelTemplate(lookalike), lookalike);
  EXPECT_EQ(GetKernelStackAdjust(AsKernel(ordinary.data() + 17)), 0);
  EXPECT_FALSE(IsKernelTemplate(lookalike));

  const long page = sysconf(_SC_PAGESIZE);
  void* guard = mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(guard, MAP_FAILED);
  const Kernel unreadable = AsKernel(static_cast<const uint8_t*>(guard));
  EXPECT_EQ(FixUpKernelTemplate(unreadable), unreadable);
  EXPECT_EQ(GetKernelStackAdjust(unreadable), 0);
  munmap(guard, static_cast<std::size_t>(page));

  EXPECT_EQ(FixUpKernelTemplate(nullptr), nullptr);
  EXPECT_EQ(KernelTemplateArena::Get().Add(nullptr, 4), nullptr);
}

// ---------------------------------------------------------------- the engine leaves templates out

template <int N>
void Counted(TModulMem* m) {
  m->mNoiseState += N;
}

TEST(KernelTemplateEngine, AudioLoopLeavesTemplateEntriesOut) {
  const Placed plain(Template(Frame(64) + Bytes{0x89, 0x5D, 0xFC}));  // adjust 0, still a template
  const Placed framed(Template(Frame(92) + Bytes{0x89, 0x5D, 0xFC}));
  alignas(64) static uint8_t memBytes[4][256];
  TModulMem* mems[4];
  for (int i = 0; i < 4; ++i) {
    std::memset(memBytes[i], 0, sizeof memBytes[i]);
    mems[i] = reinterpret_cast<TModulMem*>(memBytes[i]);
  }
  const Kernel kernels[4] = {&Counted<1>, plain.kernel(), FixUpKernelTemplate(framed.kernel()), &Counted<2>};
  for (AudioLoop::Backend backend : {AudioLoop::Backend::kGenerated, AudioLoop::Backend::kPortable}) {
    AudioLoop::Options o;
    o.backend = backend;
    AudioLoop loop(4, kernels, mems, o);
    EXPECT_EQ(loop.Size(), 2);
    loop.Tick();
  }
}

Kernel gForced = nullptr;
Kernel Forced(TSModul*) { return gForced; }

TEST(KernelTemplateEngine, AnEngineWhoseSelectorHandsOutATemplateLeavesThatEntryOut) {
  using namespace enginetest;
  const Placed t(Template(Frame(92) + Bytes{0x8B, 0xF1}));
  gForced = t.kernel();
  GetKernelSelectors() = KernelSelectors{};
  GetKernelSelectors().sseKernelAny = &Forced;
  SetVectorKernelsEnabled(true);
  {
    EngineFixture f;
    TSModul* ins = AddInstrument(f.root, 3);
    TSModul* m = AddAudio(ins, 125);
    f.engine->UpdateAfterChange(f.root);
    // The chain fixed the template up: the entry holds its body, which the tick leaves out.
    EXPECT_EQ(GetModuleKernel(m), FixUpKernelTemplate(t.kernel()));
    EXPECT_NE(GetModuleKernel(m), t.kernel());
    const AudioLoop* loop = f.engine->GetAudioLoop();
    ASSERT_NE(loop, nullptr);
    const int32_t listed = f.engine->GetProcessList().Size();
    EXPECT_EQ(loop->Size(), listed - 1);
    loop->Tick();
  }
  SetVectorKernelsEnabled(false);
  GetKernelSelectors() = KernelSelectors{};
}

}  // namespace
