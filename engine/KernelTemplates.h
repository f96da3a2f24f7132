// Kernel templates: vector kernels in the byte form of 32-bit x86 code (an entry stub, a jump
// into a lighter body, the kernel, an end marker, the stub's epilogue), and the fix-up that
// patches a template in place so its body becomes the routine to call.
//
// Templates live in an arena of their own: each template on pages of its own, read and execute,
// with its begin, end and protection recorded. The fix-up and the stack-adjust scan read only
// arena memory: any other address (every compiled kernel) is given back unread, with no
// adjustment. The per-tick code of this program is x86-64 and calls System V functions, so the
// engine never calls a template; it leaves such an entry out of the tick (AudioLoop).
//
// Everything here runs on the thread that builds process lists, never on the audio thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "structure/EngineTypes.h"

// The protection changes the fix-up makes; tests replace them to count or refuse a change.
struct KernelTemplatePageOps {
  // Gives the pages [pages, pages + size) the protection prot (PROT_* bits); false on failure.
  bool (*protect)(void* pages, std::size_t size, int prot);
};

class KernelTemplateArena {
 public:
  // One template: where its bytes and its pages lie, and the protection its pages keep.
  struct Located {
    uint8_t* begin = nullptr;
    std::size_t length = 0;
    void* pages = nullptr;
    std::size_t mapSize = 0;
    int protection = 0;  // PROT_* bits
  };

  // The program's one arena.
  static KernelTemplateArena& Get();

  // Copies n template bytes onto pages of their own and makes them read and execute. The
  // template's address, or null when n is 0 or the pages cannot be mapped or protected.
  const uint8_t* Add(const uint8_t* bytes, std::size_t n);
  // The template that holds address a. False outside the arena.
  bool Locate(const void* a, Located* out) const;
  bool Contains(const void* a) const { return Locate(a, nullptr); }

  // The page operations of the fix-up (null: the real ones); returns the previous ones.
  const KernelTemplatePageOps* SetPageOps(const KernelTemplatePageOps* ops);
  const KernelTemplatePageOps& PageOps() const;

  KernelTemplateArena() = default;
  KernelTemplateArena(const KernelTemplateArena&) = delete;
  KernelTemplateArena& operator=(const KernelTemplateArena&) = delete;

 private:
  mutable std::mutex mLock;
  std::vector<Located> mTemplates;  // the templates, in the order added
  std::atomic<const KernelTemplatePageOps*> mOps{nullptr};
};

// The routine that goes into the process list for kernel k: the template body when k is a
// template of the recognised form (patched in place on first use), otherwise k unchanged. An
// address outside the arena is given back without being read. Never fails; a refused protection
// change gives k back unchanged and is reported once.
Kernel FixUpKernelTemplate(Kernel k);

// The frame size of the template stub that k enters (as stub or as body) modulo 16: the extra
// stack adjustment a 32-bit caller makes around the call. 0 for every address outside the arena
// and for any routine without a recognised frame.
int32_t GetKernelStackAdjust(Kernel k);

// Whether k lies in a kernel template, which the x86-64 per-tick code cannot call.
bool IsKernelTemplate(Kernel k);
