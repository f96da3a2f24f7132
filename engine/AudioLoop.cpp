// AudioLoop: emits the x86-64 routine of one sample tick into pages it maps writable and then
// switches to read and execute; keeps the portable loop as its twin and fallback.
#include "engine/AudioLoop.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/FusedPasses.h"
#include "platform/DebugOutput.h"
#include "qb/SettingFunctions.h"

namespace {

constexpr std::size_t kPrologueSize = 5;   // endbr64, push rbx
constexpr std::size_t kEpilogueSize = 2;   // pop rbx, ret
// mov rdi, imm64 + mov rax, imm64 + call rax (a fused pair: 32, a chained pass of four: 52)
constexpr std::size_t kMaxEntrySize = 22;
constexpr uintptr_t kProbeStep = 64 * 1024;
constexpr int kMaxProbes = 4096;           // 256 MiB below the program's code

std::atomic<bool> gFallbackReported{false};

std::size_t PageSize() {
  const long p = sysconf(_SC_PAGESIZE);
  return p > 0 ? static_cast<std::size_t>(p) : 4096;
}

// An address inside the program's code: kernels mostly lie within reach of it.
void CodeAnchor() {}

// Maps readable and writable pages, first at 64 KiB steps below the program's code (so that
// near calls reach the kernels), then wherever the system puts them.
void* MapWritable(std::size_t size) {
  const uintptr_t anchor = reinterpret_cast<uintptr_t>(&CodeAnchor) & ~(kProbeStep - 1);
  const uintptr_t span = (size + kProbeStep - 1) & ~(kProbeStep - 1);
  for (int k = 1; k <= kMaxProbes; ++k) {
    const uintptr_t step = span + static_cast<uintptr_t>(k) * kProbeStep;
    if (anchor <= step + kProbeStep) break;
    void* hint = reinterpret_cast<void*>(anchor - step);
    void* p = mmap(hint, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != MAP_FAILED) return p;  // a kernel without the flag may place it elsewhere: still usable
    if (errno != EEXIST) break;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p != MAP_FAILED ? p : nullptr;
}

bool MakeExecutable(void* pages, std::size_t size) { return mprotect(pages, size, PROT_READ | PROT_EXEC) == 0; }

void Unmap(void* pages, std::size_t size) { munmap(pages, size); }

const AudioLoopPageOps kRealPageOps = {&MapWritable, &MakeExecutable, &Unmap};

void ReportFallback(const char* what) {
  if (gFallbackReported.exchange(true)) return;
  platform::debugOutput(std::string("Generated audio code unavailable (") + what + " failed: " + std::strerror(errno) +
                        "); the engine runs the portable loop");
}

std::atomic<bool> gTemplateReported{false};

void ReportTemplateLeftOut() {
  if (gTemplateReported.exchange(true)) return;
  platform::debugOutput("A kernel template is 32-bit code the per-tick routine cannot call: its entry is left out");
}

class Emitter {
 public:
  explicit Emitter(uint8_t* base) : mBase(base) {}
  void Bytes(std::initializer_list<uint8_t> b) {
    for (uint8_t x : b) mBase[mPos++] = x;
  }
  void U32(uint32_t v) {
    std::memcpy(mBase + mPos, &v, 4);
    mPos += 4;
  }
  void U64(uint64_t v) {
    std::memcpy(mBase + mPos, &v, 8);
    mPos += 8;
  }
  // Address of the byte after an instruction of `length` bytes starting here.
  uintptr_t NextAddress(std::size_t length) const { return reinterpret_cast<uintptr_t>(mBase + mPos + length); }
  std::size_t Size() const { return mPos; }

 private:
  uint8_t* mBase;
  std::size_t mPos = 0;
};

// The 32-bit displacement from `from` to `to`, when it reaches.
bool Displacement(uintptr_t from, uintptr_t to, int32_t* disp) {
  const int64_t d = static_cast<int64_t>(to - from);
  if (d < INT32_MIN || d > INT32_MAX) return false;
  *disp = static_cast<int32_t>(d);
  return true;
}

// A call of the routine: near when it lies within reach (and the form allows), else absolute.
void EmitCall(Emitter& e, uintptr_t routine, AudioLoop::CallForm form) {
  int32_t disp = 0;
  if (form == AudioLoop::CallForm::kAuto && Displacement(e.NextAddress(5), routine, &disp)) {
    e.Bytes({0xE8});  // call rel32
    e.U32(static_cast<uint32_t>(disp));
  } else {
    e.Bytes({0x48, 0xB8});  // mov rax, imm64
    e.U64(routine);
    e.Bytes({0xFF, 0xD0});  // call rax
  }
}

}  // namespace

const AudioLoopPageOps& AudioLoop::RealPageOps() { return kRealPageOps; }

void AudioLoop::ResetFallbackReport() { gFallbackReported.store(false); }

std::size_t AudioLoop::MaxCodeSize(int32_t n) {
  if (n <= 0) return 1;
  return kPrologueSize + kMaxEntrySize * static_cast<std::size_t>(n) + kEpilogueSize;
}

AudioLoop::Backend AudioLoop::ChooseBackend() {
  const char* env = std::getenv("QUORBEL_ENGINE_LOOP");
  if (env != nullptr && std::strcmp(env, "1") == 0) return Backend::kPortable;
  return ReadSettingInt("EngineCodeGen", 1) == 0 ? Backend::kPortable : Backend::kGenerated;
}

AudioLoop::AudioLoop(const ProcessEntry* entries, int32_t n) {
  Options o;
  o.backend = ChooseBackend();
  if (entries != nullptr) {
    mCalls.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; ++i)
      Keep(entries[i].kernel, entries[i].mem);
  }
  if (o.backend == Backend::kGenerated) Generate(o);
}

AudioLoop::AudioLoop(int32_t n, const Kernel* kernels, TModulMem* const* memories, const Options& options) {
  if (kernels != nullptr && memories != nullptr) {
    mCalls.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; ++i)
      Keep(kernels[i], memories[i]);
  }
  if (options.backend == Backend::kGenerated) Generate(options);
}

void AudioLoop::Keep(Kernel kernel, TModulMem* mem) {
  if (kernel == nullptr) return;
  if (GetKernelStackAdjust(kernel) != 0 || IsKernelTemplate(kernel)) {
    ReportTemplateLeftOut();
    return;
  }
  mCalls.push_back({kernel, mem});
}

AudioLoop::~AudioLoop() {
  if (mPages != nullptr) mOps->unmap(mPages, mMapSize);
}

void AudioLoop::Generate(const Options& options) {
  mOps = options.pages != nullptr ? options.pages : &kRealPageOps;
  const int32_t n = Size();
  const std::size_t page = PageSize();
  const std::size_t size = (MaxCodeSize(n) + page - 1) / page * page;
  void* pages = mOps->mapWritable(size);
  if (pages == nullptr) {
    ReportFallback("mapping");
    mOps = nullptr;
    return;
  }

  Emitter e(static_cast<uint8_t*>(pages));
  int32_t fusedCount = 0;
  int32_t chainedCount = 0;
  if (n == 0) {
    e.Bytes({0xC3});
  } else {
    e.Bytes({0xF3, 0x0F, 0x1E, 0xFA});  // endbr64
    e.Bytes({0x53});                    // push rbx
    const std::size_t count = mCalls.size();
    // The fused routine of the entries (i, i + 1), or null.
    const auto fusedAt = [this, count](std::size_t i) -> FusedKernel {
      if (i + 1 >= count) return nullptr;
      return FindFusedPass(mCalls[i].kernel, mCalls[i].mem, mCalls[i + 1].kernel, mCalls[i + 1].mem);
    };
    // mov rdi, rsi, rdx, rcx: the arguments of a kernel, a fused and a chained routine.
    static constexpr uint8_t kArgumentRegisters[] = {0xBF, 0xBE, 0xBA, 0xB9};
    for (std::size_t i = 0; i < count;) {
      uintptr_t routine = reinterpret_cast<uintptr_t>(mCalls[i].kernel);
      std::size_t entries = 1;
      if (const FusedKernel fused = fusedAt(i)) {
        routine = reinterpret_cast<uintptr_t>(fused);
        entries = 2;
        fusedCount += 1;
        const FusedKernel next = fusedAt(i + 2);
        const ChainedKernel chained =
            next != nullptr ? FindChainedPass(fused, mCalls[i].mem, next, mCalls[i + 2].mem) : nullptr;
        if (chained != nullptr) {
          routine = reinterpret_cast<uintptr_t>(chained);
          entries = 4;
          fusedCount += 1;
          chainedCount += 1;
        }
      }
      for (std::size_t k = 0; k < entries; ++k) {
        e.Bytes({0x48, kArgumentRegisters[k]});  // mov r64, imm64
        e.U64(reinterpret_cast<uintptr_t>(mCalls[i + k].mem));
      }
      EmitCall(e, routine, options.calls);
      i += entries;
    }
    e.Bytes({0x5B, 0xC3});  // pop rbx; ret
  }

  if (!mOps->makeExecutable(pages, size)) {
    ReportFallback("protecting");
    mOps->unmap(pages, size);
    mOps = nullptr;
    return;
  }
  mPages = pages;
  mMapSize = size;
  mCodeSize = e.Size();
  mFusedCount = fusedCount;
  mChainedCount = chainedCount;
  mCode = reinterpret_cast<void (*)()>(pages);
}
