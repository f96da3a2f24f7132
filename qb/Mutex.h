// Locks of the general library: recursive critical sections and pooled mutexes.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace VM::QB {

// A recursive lock with an initialised flag; the block size of the mutex pool. Also used
// directly as a static lock. A thread may enter it again and must leave it as often.
class CriticalSection {
 public:
  // Initialises the lock; true on success.
  bool init();
  // Releases the lock when initialised.
  void release();
  void enter() { pthread_mutex_lock(&mSection); }
  void leave() { pthread_mutex_unlock(&mSection); }
  bool isInitialized() const { return mInitialized != 0; }

 private:
  pthread_mutex_t mSection;     // the recursive lock
  int32_t mInitialized = 0;     // 1 after init, 0 after release
};

// A lock that costs one pointer until created: a handle to a critical section of the
// library-wide mutex pool. Copies share the section; nothing is reference-counted.
class Mutex {
 public:
  Mutex() = default;
  // Takes a section from the pool (true at once when created); false when it cannot be
  // initialised. An exhausted pool throws the pool's out-of-memory exception.
  bool create();
  // Gives the section back to the pool; nothing when not created.
  void destroy();
  // Enter and leave; the mutex must have been created (else a fatal error).
  void lock();
  void unlock();
  bool isCreated() const { return mSection != nullptr; }

 private:
  CriticalSection* mSection = nullptr;  // pooled section, null until create
};

class CriticalSectionBlockPool;

// Start-up and shutdown of the mutex pool (by the library start-up and shutdown).
bool InitMutexPool();
void ExitMutexPool();
// The mutex pool itself (for inspection).
CriticalSectionBlockPool& MutexPool();

}  // namespace VM::QB
