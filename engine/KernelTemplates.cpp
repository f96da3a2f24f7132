// Kernel templates: the arena of template pages, the in-place fix-up and the stack-adjust scan.
#include "engine/KernelTemplates.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/DebugOutput.h"

namespace {

// The jump into the body and the start of the body header.
constexpr uint8_t kMarker[] = {0xEB, 0x0C, 0x55, 0x8B, 0xEC, 0x81, 0xEC, 0x00, 0x03, 0x00, 0x00};
// mov esp,ebp; pop ebp; ret and the signature that is never executed.
constexpr uint8_t kEndMarker[] = {0x8B, 0xE5, 0x5D, 0xC3, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                  0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
// push ebp; mov ebp,esp; sub esp,N with an 8-bit and with a 32-bit N.
constexpr uint8_t kFrame8[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC};
constexpr uint8_t kFrame32[] = {0x55, 0x8B, 0xEC, 0x81, 0xEC};

constexpr std::size_t kMarkerPositions = 100;   // positions the marker is sought at from the stub
constexpr std::size_t kBodyHeader = 12;         // body header bytes after the stub jump's two
constexpr std::size_t kHandOver = 11;           // the body header's three nops start here, from the marker
constexpr std::size_t kEndSearchFrom = 3;       // the end marker is sought from the marker + 3
constexpr std::size_t kStubNearest = 5;         // the stub prologue lies 5 to 44 bytes before a body
constexpr std::size_t kStubFarthest = 44;
constexpr std::size_t kBodyFromMarker = 2;

std::atomic<bool> gProtectReported{false};

std::size_t PageSize() {
  const long p = sysconf(_SC_PAGESIZE);
  return p > 0 ? static_cast<std::size_t>(p) : 4096;
}

bool RealProtect(void* pages, std::size_t size, int prot) { return mprotect(pages, size, prot) == 0; }

const KernelTemplatePageOps kRealOps = {&RealProtect};

void ReportProtectFailure(const char* what) {
  if (gProtectReported.exchange(true)) return;
  platform::debugOutput(std::string("Kernel template left as it is (") + what + " failed: " + std::strerror(errno) + ")");
}

// One template's bytes, read by offset so that no address outside it is ever formed.
class TemplateBytes {
 public:
  explicit TemplateBytes(const KernelTemplateArena::Located& t) : mBytes(t.begin), mLength(t.length) {}
  // Whether n bytes fit from offset at on.
  bool Has(std::size_t at, std::size_t n) const { return at <= mLength && n <= mLength - at; }
  template <std::size_t N>
  bool Matches(std::size_t at, const uint8_t (&pattern)[N]) const {
    return Has(at, N) && std::memcmp(mBytes + at, pattern, N) == 0;
  }
  uint8_t At(std::size_t at) const { return mBytes[at]; }
  const uint8_t* Ptr(std::size_t at) const { return mBytes + at; }
  std::size_t Length() const { return mLength; }

  // The frame size N of a stub prologue at offset at, when one stands there.
  bool FrameAt(std::size_t at, uint32_t* n) const {
    if (Matches(at, kFrame8) && Has(at, sizeof kFrame8 + 1)) {
      *n = At(at + sizeof kFrame8);
      return true;
    }
    if (Matches(at, kFrame32) && Has(at, sizeof kFrame32 + 4)) {
      std::memcpy(n, mBytes + at + sizeof kFrame32, 4);
      return true;
    }
    return false;
  }
  // The template marker within the 100 positions from offset at, stopping at an end marker.
  bool FindMarker(std::size_t at, bool stopAtEnd, std::size_t* found) const {
    for (std::size_t i = 0; i < kMarkerPositions && Has(at + i, sizeof kMarker); ++i) {
      if (Matches(at + i, kMarker)) {
        *found = at + i;
        return true;
      }
      if (stopAtEnd && Matches(at + i, kEndMarker)) return false;
    }
    return false;
  }

 private:
  const uint8_t* mBytes;
  std::size_t mLength;
};

bool IsTwoByteMove(uint8_t a, uint8_t b) {
  return a == 0x8B && (b == 0xC1 || b == 0xD1 || b == 0xD9 || b == 0xF1 || b == 0xF9);
}
bool IsRegisterSave(uint8_t a, uint8_t b) {
  return a == 0x89 && (b == 0x45 || b == 0x55 || b == 0x5D || b == 0x75 || b == 0x7D);
}

// Bytes to write at an offset of the template.
struct Patch {
  std::size_t at = 0;
  uint8_t bytes[3] = {};
  std::size_t n = 0;
};

// Switches a template's pages writable for the patch and gives them their recorded protection
// back on every path.
class WritableWindow {
 public:
  WritableWindow(const KernelTemplateArena::Located& t, const KernelTemplatePageOps& ops) : mT(t), mOps(ops) {
    mOpen = mOps.protect(mT.pages, mT.mapSize, PROT_READ | PROT_WRITE);
    if (!mOpen) ReportProtectFailure("making the template writable");
  }
  ~WritableWindow() {
    if (mOpen && !mOps.protect(mT.pages, mT.mapSize, mT.protection)) ReportProtectFailure("restoring its protection");
  }
  WritableWindow(const WritableWindow&) = delete;
  WritableWindow& operator=(const WritableWindow&) = delete;
  bool IsOpen() const { return mOpen; }

 private:
  const KernelTemplateArena::Located& mT;
  const KernelTemplatePageOps& mOps;
  bool mOpen = false;
};

Kernel AsKernel(const uint8_t* p) { return reinterpret_cast<Kernel>(const_cast<uint8_t*>(p)); }
const void* AsAddress(Kernel k) { return reinterpret_cast<const void*>(k); }

}  // namespace

KernelTemplateArena& KernelTemplateArena::Get() {
  static KernelTemplateArena arena;
  return arena;
}

const uint8_t* KernelTemplateArena::Add(const uint8_t* bytes, std::size_t n) {
  if (bytes == nullptr || n == 0) return nullptr;
  const std::size_t page = PageSize();
  const std::size_t size = (n + page - 1) / page * page;
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  std::memcpy(pages, bytes, n);
  const int protection = PROT_READ | PROT_EXEC;
  if (mprotect(pages, size, protection) != 0) {
    munmap(pages, size);
    return nullptr;
  }
  Located t;
  t.begin = static_cast<uint8_t*>(pages);
  t.length = n;
  t.pages = pages;
  t.mapSize = size;
  t.protection = protection;
  std::lock_guard<std::mutex> hold(mLock);
  mTemplates.push_back(t);
  return t.begin;
}

bool KernelTemplateArena::Locate(const void* a, Located* out) const {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a);
  std::lock_guard<std::mutex> hold(mLock);
  for (const Located& t : mTemplates) {
    const uintptr_t b = reinterpret_cast<uintptr_t>(t.begin);
    if (x >= b && x - b < t.length) {
      if (out != nullptr) *out = t;
      return true;
    }
  }
  return false;
}

const KernelTemplatePageOps* KernelTemplateArena::SetPageOps(const KernelTemplatePageOps* ops) {
  return mOps.exchange(ops);
}

const KernelTemplatePageOps& KernelTemplateArena::PageOps() const {
  const KernelTemplatePageOps* ops = mOps.load();
  return ops != nullptr ? *ops : kRealOps;
}

Kernel FixUpKernelTemplate(Kernel k) {
  KernelTemplateArena& arena = KernelTemplateArena::Get();
  KernelTemplateArena::Located t;
  if (k == nullptr || !arena.Locate(AsAddress(k), &t)) return k;
  const TemplateBytes bytes(t);
  const std::size_t a = static_cast<std::size_t>(reinterpret_cast<const uint8_t*>(AsAddress(k)) - t.begin);

  // Only a stub that reserves a frame leads to a body.
  if (!bytes.Matches(a, kFrame8) && !bytes.Matches(a, kFrame32)) return k;
  std::size_t m = 0;
  if (!bytes.FindMarker(a, true, &m)) return k;
  if (!bytes.Has(m, kBodyFromMarker + kBodyHeader)) return k;  // body header cut short

  // The stub's last instruction decides what the body's three nops receive.
  Patch handOver;
  handOver.at = m + kHandOver;
  if (m >= a + 2 && IsTwoByteMove(bytes.At(m - 2), bytes.At(m - 1))) {
    std::memcpy(handOver.bytes, bytes.Ptr(m - 2), 2);
    handOver.n = 2;
  } else if (m >= a + 3 && bytes.At(m - 3) == 0x89 && bytes.At(m - 2) == 0x4D) {
    std::memcpy(handOver.bytes, bytes.Ptr(m - 3), 3);
    handOver.n = 3;
  } else if (!(m >= a + 3 && IsRegisterSave(bytes.At(m - 3), bytes.At(m - 2)))) {
    return k;  // ends with sub esp,N, a 32-bit displacement save or anything else
  }

  // The jump over the end marker becomes two nops, so the body returns out of the end marker.
  Patch endJump;
  for (std::size_t e = m + kEndSearchFrom; bytes.Has(e, sizeof kEndMarker); ++e) {
    if (bytes.Matches(e, kEndMarker)) {
      endJump.at = e - 2;
      endJump.bytes[0] = endJump.bytes[1] = 0x90;
      endJump.n = 2;
      break;
    }
  }

  const Kernel body = AsKernel(t.begin + m + kBodyFromMarker);
  const Patch* patches[] = {&handOver, &endJump};
  bool stands = true;
  for (const Patch* p : patches)
    if (p->n > 0 && std::memcmp(bytes.Ptr(p->at), p->bytes, p->n) != 0) stands = false;
  if (stands) return body;  // already patched: nothing written, no protection touched

  WritableWindow window(t, arena.PageOps());
  if (!window.IsOpen()) return k;
  for (const Patch* p : patches)
    if (p->n > 0) std::memcpy(t.begin + p->at, p->bytes, p->n);
  return body;
}

int32_t GetKernelStackAdjust(Kernel k) {
  KernelTemplateArena::Located t;
  if (k == nullptr || !KernelTemplateArena::Get().Locate(AsAddress(k), &t)) return 0;
  const TemplateBytes bytes(t);
  const std::size_t a = static_cast<std::size_t>(reinterpret_cast<const uint8_t*>(AsAddress(k)) - t.begin);
  uint32_t n = 0;
  if (a >= kBodyFromMarker && bytes.Matches(a - kBodyFromMarker, kMarker)) {
    // A body: the stub prologue lies 5 to 44 bytes before it, nearest first.
    for (std::size_t back = kStubNearest; back <= kStubFarthest && back <= a; ++back)
      if (bytes.FrameAt(a - back, &n)) return static_cast<int32_t>(n & 15u);
    return 0;
  }
  // An entry stub: a marker within its first 100 bytes, and the frame read at the entry itself.
  std::size_t m = 0;
  if (bytes.FindMarker(a, false, &m) && bytes.FrameAt(a, &n)) return static_cast<int32_t>(n & 15u);
  return 0;
}

bool IsKernelTemplate(Kernel k) { return k != nullptr && KernelTemplateArena::Get().Contains(AsAddress(k)); }
