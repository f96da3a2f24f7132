// Recursive critical sections and the pool of sections behind every Mutex.
#include "qb/Mutex.h"

#include "qb/BlockPool.h"
#include "qb/Diagnostics.h"

#include <new>

namespace VM::QB {
namespace {

// Hands out recursive pthread mutexes from one block pool and takes them back. A create is refused
// until InitMutexPool has started the pool. The pool's own lock is held just around allocate and
// free; lock and unlock go straight to the handle's section without touching the pool.
constexpr char kMutexSource[] = "qb/Mutex";

// The mutex pool: its first chunk holds 40 sections, a chunk at most 20480 bytes.
CriticalSectionBlockPool gMutexPool;

}  // namespace

bool CriticalSection::init() {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  const bool ok = pthread_mutex_init(&mSection, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  mInitialized = ok ? 1 : 0;
  return ok;
}

void CriticalSection::release() {
  if (mInitialized != 0) pthread_mutex_destroy(&mSection);
  mInitialized = 0;
}

bool InitMutexPool() {
  return gMutexPool.start(static_cast<uint32_t>(sizeof(CriticalSection)), 40, 20480, 0);
}

void ExitMutexPool() { gMutexPool.shutdown(); }

CriticalSectionBlockPool& MutexPool() { return gMutexPool; }

bool Mutex::create() {
  if (mSection != nullptr) return true;
  if (!gMutexPool.mLock.isInitialized()) return false;  // pool not started
  gMutexPool.mLock.enter();
  void* block = nullptr;
  try {
    block = gMutexPool.allocate(sizeof(CriticalSection));
  } catch (...) {
    // A pool left locked here would block other threads in their next create or destroy, so the
    // lock is dropped before the exception goes on.
    gMutexPool.mLock.leave();
    throw;
  }
  gMutexPool.mLock.leave();
  auto* section = new (block) CriticalSection();
  if (!section->init()) {
    // No release is needed: a failed init leaves the flag at 0, so just the memory goes back.
    gMutexPool.mLock.enter();
    gMutexPool.free(block);
    gMutexPool.mLock.leave();
    return false;
  }
  mSection = section;
  return true;
}

void Mutex::destroy() {
  if (mSection == nullptr) return;
  // The pthread mutex is torn down while its block still belongs to this handle; after free the
  // pool may hand the block out again.
  mSection->release();
  gMutexPool.mLock.enter();
  gMutexPool.free(mSection);
  gMutexPool.mLock.leave();
  mSection = nullptr;
}

void Mutex::lock() {
  if (mSection == nullptr) FatalError(kMutexSource, __LINE__);
  mSection->enter();
}

void Mutex::unlock() {
  if (mSection == nullptr) FatalError(kMutexSource, __LINE__);
  mSection->leave();
}

}  // namespace VM::QB
