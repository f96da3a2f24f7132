// AudioLoop: the code of one sample tick, every process-list entry's kernel in list order, as
// generated x86-64 machine code or as the portable loop over the same entries.
//
// The generated routine (System V, entered by an ordinary call):
//   F3 0F 1E FA          endbr64 (the routine is entered by an indirect call)
//   53                   push rbx: the stack is 16-byte aligned at every call below
//   per entry:
//     48 BF imm64        mov rdi, memory
//     E8 rel32           call kernel, when it lies within reach of a 32-bit displacement
//     or 48 B8 imm64     mov rax, kernel
//        FF D0           call rax
//   per fused pair of entries (FusedPasses.h), in place of the two:
//     48 BF imm64        mov rdi, the first entry's memory
//     48 BE imm64        mov rsi, the second entry's memory
//     E8 rel32 or 48 B8 imm64 FF D0   call the fused routine, as above
//   per two neighbouring fused pairs with a chained routine (FusedPasses.h), in place of the four:
//     48 BF, 48 BE, 48 BA, 48 B9 imm64   mov rdi, rsi, rdx, rcx: the four entries' memories
//     E8 rel32 or 48 B8 imm64 FF D0   call the chained routine, as above
//   5B C3                pop rbx; ret
// An empty list gives the single byte C3. Kernels are ordinary System V functions, so the routine
// saves nothing else and adjusts nothing; it never touches MXCSR or the x87 control word. The
// pages are mapped writable, filled, then switched to read and execute: never both at once.
// When mapping or protecting fails, the loop falls back to the portable back-end (reported once
// per process). The portable back-end calls every entry's kernel; the generated code makes the
// same calls with the same arguments in the same order, except that it runs each fused pair as
// one call of its fused routine, and two such pairs in a row with a chained routine as one call
// of that, which leaves every cell as the entries' kernels do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/KernelTemplates.h"
#include "engine/ProcessList.h"
#include "structure/EngineTypes.h"

struct TModulMem;

// The page handling the generator uses; tests replace it to fail or to observe a step.
struct AudioLoopPageOps {
  // Maps size bytes readable and writable (not executable), near the program's code where it
  // can; null on failure.
  void* (*mapWritable)(std::size_t size);
  // Switches the pages to read and execute (dropping write); false on failure.
  bool (*makeExecutable)(void* pages, std::size_t size);
  void (*unmap)(void* pages, std::size_t size);
};

class AudioLoop {
 public:
  enum class Backend : int32_t { kGenerated = 0, kPortable = 1 };
  // kAuto: a near call wherever the kernel lies within reach, an absolute call otherwise;
  // kAbsolute: an absolute call for every entry.
  enum class CallForm : int32_t { kAuto = 0, kAbsolute = 1 };
  struct Options {
    Backend backend = Backend::kGenerated;
    CallForm calls = CallForm::kAuto;
    const AudioLoopPageOps* pages = nullptr;  // null: the real page handling
  };

  // The main kernels and memories of the process-list entries; the back-end from ChooseBackend.
  AudioLoop(const ProcessEntry* entries, int32_t n);
  // n kernels with their memories (n < 0 counts as 0; entries without a kernel or with a kernel
  // template are skipped).
  AudioLoop(int32_t n, const Kernel* kernels, TModulMem* const* memories, const Options& options);
  ~AudioLoop();
  AudioLoop(const AudioLoop&) = delete;
  AudioLoop& operator=(const AudioLoop&) = delete;

  // One sample tick. Audio thread: no allocation, no lock.
  void Tick() const {
    if (mCode != nullptr) {
      mCode();
      return;
    }
    for (const Call& c : mCalls) c.kernel(c.mem);
  }

  bool IsGenerated() const { return mCode != nullptr; }
  // The generated routine (null for the portable back-end): what Tick calls, for a caller that
  // looks it up once per block.
  void (*GetRoutine() const)() { return mCode; }
  int32_t Size() const { return static_cast<int32_t>(mCalls.size()); }
  // Pairs of entries the generated code runs as one fused pass, those of its chained passes
  // included (0 for the portable back-end).
  int32_t GetFusedCount() const { return mFusedCount; }
  // Two fused pairs in a row the generated code runs as one chained pass (0 for the portable
  // back-end).
  int32_t GetChainedCount() const { return mChainedCount; }
  // The emitted bytes (null and 0 for the portable back-end).
  const uint8_t* GetCode() const { return reinterpret_cast<const uint8_t*>(mPages); }
  std::size_t GetCodeSize() const { return mCodeSize; }

  // The back-end the engine builds: portable when the environment variable QUORBEL_ENGINE_LOOP
  // is "1", else by the setting "EngineCodeGen" (1, the default, generated code; 0 the loop).
  static Backend ChooseBackend();
  // The frame size of a kernel template's stub modulo 16, 0 for every other routine. The entries
  // whose kernel answers non-zero, or lies in a template at all, are 32-bit code this routine
  // cannot call: both back-ends leave them out (reported once).
  static int32_t GetKernelStackAdjust(Kernel k) { return ::GetKernelStackAdjust(k); }
  // Most bytes the routine of n entries takes.
  static std::size_t MaxCodeSize(int32_t n);
  static const AudioLoopPageOps& RealPageOps();
  // Lets the next fallback be reported again (tests).
  static void ResetFallbackReport();

 private:
  struct Call {
    Kernel kernel;
    TModulMem* mem;
  };
  void Generate(const Options& options);
  void Keep(Kernel kernel, TModulMem* mem);

  std::vector<Call> mCalls;            // the entries, in list order (the portable back-end)
  void (*mCode)() = nullptr;           // the generated routine, null for the portable back-end
  void* mPages = nullptr;              // its pages
  std::size_t mMapSize = 0;            // bytes mapped
  std::size_t mCodeSize = 0;           // bytes emitted
  int32_t mFusedCount = 0;             // fused pairs in the generated code
  int32_t mChainedCount = 0;           // chained passes (two fused pairs each) in it
  const AudioLoopPageOps* mOps = nullptr;
};
