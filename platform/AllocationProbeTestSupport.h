// Counts what one thread asks of the heap and of the lock waits while a probe scope is open on
// it: malloc, calloc, realloc, the aligned allocations, free, and pthread_mutex_lock (a try-lock
// never waits and is not counted). The C library's functions are replaced for the whole test
// program, so calls from a shared library it loads (the instrument plugin under lilv) count too.
//
// Exactly one test file of a test program defines the replacements:
//   #define QUORBEL_ALLOCATION_PROBE_DEFINE
//   #include "platform/AllocationProbeTestSupport.h"
// Under AddressSanitizer or ThreadSanitizer, whose run-times replace the same functions, nothing
// is replaced and Available() is false.
#pragma once

#include <cstdint>

namespace probe {

struct Counts {
  uint64_t allocations = 0;
  uint64_t frees = 0;
  uint64_t locks = 0;
  bool operator==(const Counts&) const = default;
};

// Whether the replacements are in this program.
bool Available();

// Counts the calling thread's calls from construction to destruction.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  Counts Taken() const;
};

}  // namespace probe

#ifdef QUORBEL_ALLOCATION_PROBE_DEFINE

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORBEL_ALLOCATION_PROBE_ACTIVE 0
#else
#define QUORBEL_ALLOCATION_PROBE_ACTIVE 1
#endif

namespace probe {
namespace detail {

// Plain words: the replacements may run before any constructor of the program.
inline thread_local bool tArmed = false;
inline thread_local uint64_t tAllocations = 0, tFrees = 0, tLocks = 0;

}  // namespace detail

bool Available() { return QUORBEL_ALLOCATION_PROBE_ACTIVE != 0; }

Scope::Scope() {
  detail::tAllocations = detail::tFrees = detail::tLocks = 0;
  detail::tArmed = true;
}

Scope::~Scope() { detail::tArmed = false; }

Counts Scope::Taken() const { return Counts{detail::tAllocations, detail::tFrees, detail::tLocks}; }

}  // namespace probe

#if QUORBEL_ALLOCATION_PROBE_ACTIVE

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
  if (probe::detail::tArmed) ++probe::detail::tAllocations;
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (probe::detail::tArmed) ++probe::detail::tAllocations;
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  if (probe::detail::tArmed) {
    ++probe::detail::tAllocations;
    if (p != nullptr) ++probe::detail::tFrees;
  }
  return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
  if (probe::detail::tArmed) ++probe::detail::tAllocations;
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

void free(void* p) {
  if (p != nullptr && probe::detail::tArmed) ++probe::detail::tFrees;
  __libc_free(p);
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static std::atomic<Lock> next{nullptr};
  Lock lock = next.load(std::memory_order_acquire);
  if (lock == nullptr) {
    lock = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    next.store(lock, std::memory_order_release);
  }
  if (probe::detail::tArmed) ++probe::detail::tLocks;
  return lock(mutex);
}
}

#endif  // QUORBEL_ALLOCATION_PROBE_ACTIVE
#endif  // QUORBEL_ALLOCATION_PROBE_DEFINE
