// Worker threads of the general library and the thread service with its main-thread object.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace VM::QB {

// The priority levels of threads.
class ThreadDefinitions {
 public:
  enum Level : int {
    kLevelNormal = 0,
    kLevelHighest = 1,
    kLevelLowest = 2,
    kLevelTimeCritical = 3,
    kLevelTimeCriticalToo = 4,  // time critical as well
    kLevelIdle = 5,
  };
};

// The priority value of a level: 0 normal, 2 highest, -2 lowest, 15 time critical, -15 idle;
// 0 for unknown levels.
int ThreadPriorityValue(int level);

// The base of every worker thread: run() is the body, executed on the new thread. The object
// survives its body unless the subclass sets mAutoDelete; an owner waits for the exit and
// then closes the handle, after which the object can be started anew.
class Thread : public ThreadDefinitions {
 public:
  Thread() = default;
  // Closes the handle (a running thread is left to run).
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // The thread body.
  virtual void run() = 0;

  // Creates the thread suspended, sets its priority, then lets it run; false when the object
  // still holds a handle or the thread cannot be created. stackSize 0 = the default.
  bool start(int priority, uint32_t stackSize);
  // Waits without time-out until the body has returned; nothing without a handle.
  void waitForExit();
  // Drops the handle and the id (the thread is not stopped); answers 0.
  int closeHandle();
  // Applies a priority value to the running thread (best effort); nothing without a handle.
  void setPriority(int priority);
  bool hasNoHandle() const { return !mHasHandle; }
  // The handle, or null when there is none.
  const pthread_t* usableHandle() const { return mHasHandle ? &mHandle : nullptr; }
  // Sleeps the calling thread.
  static void sleep(uint32_t milliseconds);

  uint32_t stackSize() const { return mStackSize; }
  int priority() const { return mPriority; }
  // The kernel's id of the thread (0 without a handle).
  int threadId() const { return mThreadId; }

 protected:
  int32_t mAutoDelete = 0;  // non-zero: the object is deleted when run() returns

 private:
  friend int ThreadEntry(Thread* object);
  friend bool InitThreads();
  static void* startRoutine(void* packet);

  uint32_t mStackSize = 0;   // stack bytes, 0 = default
  int mPriority = 0;         // priority value given to start
  int mThreadId = 0;         // kernel thread id
  pthread_t mHandle{};       // valid while mHasHandle
  bool mHasHandle = false;   // a thread was started and its handle still open
  bool mJoinable = false;    // the handle can be waited for (not the main thread's)
  bool mJoined = false;      // waitForExit has collected the thread
};

// Names the calling thread as the system's tools show it (at most 15 characters are kept).
void NameCallingThread(const char* name);

// The start routine of every thread: runs the body, then deletes an auto-delete object.
// Answers -1 for a null object, else 0.
int ThreadEntry(Thread* object);

// Start-up of the thread service: creates the main-thread object for the calling thread;
// false when already started. ExitThreads deletes it again.
bool InitThreads();
void ExitThreads();
// The main-thread object (null when the service is not started).
Thread* MainThread();

}  // namespace VM::QB
