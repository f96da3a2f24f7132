// Threads started behind a gate so their priority is set before the body runs.
#include "qb/Thread.h"

#include "platform/DebugOutput.h"
#include "platform/ThreadPriority.h"

#include <condition_variable>
#include <limits.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace VM::QB {
namespace {

// The hand-over between start() and the new thread: the thread reports its id, then waits
// until start() has set its priority. Shared, so neither side outlives it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int threadId = 0;    // set by the new thread
  bool ready = false;  // the new thread has reported its id
  bool go = false;     // start() lets the body run
};

struct StartPacket {
  Thread* object;
  std::shared_ptr<Gate> gate;
};

// The main-thread object: a handle to the thread that started the service.
class MainThreadObject : public Thread {
 public:
  void run() override {}
};

bool gThreadsStarted = false;
Thread* gMainThread = nullptr;

}  // namespace

int ThreadPriorityValue(int level) {
  switch (level) {
    case ThreadDefinitions::kLevelHighest: return platform::kPriorityHighest;
    case ThreadDefinitions::kLevelLowest: return platform::kPriorityLowest;
    case ThreadDefinitions::kLevelTimeCritical:
    case ThreadDefinitions::kLevelTimeCriticalToo: return platform::kPriorityTimeCritical;
    case ThreadDefinitions::kLevelIdle: return platform::kPriorityIdle;
    default: return platform::kPriorityNormal;
  }
}

Thread::~Thread() { closeHandle(); }

void* Thread::startRoutine(void* argument) {
  std::unique_ptr<StartPacket> packet(static_cast<StartPacket*>(argument));
  {
    std::unique_lock<std::mutex> lock(packet->gate->mutex);
    packet->gate->threadId = platform::currentThreadId();
    packet->gate->ready = true;
    packet->gate->changed.notify_all();
    packet->gate->changed.wait(lock, [&] { return packet->gate->go; });
  }
  Thread* object = packet->object;
  packet.reset();
  ThreadEntry(object);
  return nullptr;
}

bool Thread::start(int priority, uint32_t stackSize) {
  if (mHasHandle) return false;
  mPriority = priority;
  mStackSize = stackSize;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  if (stackSize != 0) {
    const long page = sysconf(_SC_PAGESIZE);
    size_t bytes = stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize;
    if (page > 0) bytes = (bytes + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, bytes);
  }
  auto gate = std::make_shared<Gate>();
  auto* packet = new StartPacket{this, gate};
  pthread_t handle;
  const int error = pthread_create(&handle, &attr, &Thread::startRoutine, packet);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    delete packet;
    return false;
  }
  mHandle = handle;
  mHasHandle = true;
  mJoinable = true;
  mJoined = false;
  std::unique_lock<std::mutex> lock(gate->mutex);
  gate->changed.wait(lock, [&] { return gate->ready; });
  mThreadId = gate->threadId;
  setPriority(priority);
  // From here on the body may run and, with auto-delete, delete this object: touch nothing
  // of it after letting it go.
  gate->go = true;
  gate->changed.notify_all();
  return true;
}

int ThreadEntry(Thread* object) {
  if (object == nullptr) return -1;
  object->run();
  if (object->mAutoDelete != 0) {
    object->closeHandle();
    delete object;
  }
  return 0;
}

void Thread::waitForExit() {
  if (!mHasHandle || !mJoinable || mJoined) return;
  if (pthread_equal(mHandle, pthread_self())) return;  // waiting for oneself never ends
  pthread_join(mHandle, nullptr);
  mJoined = true;
}

int Thread::closeHandle() {
  if (mHasHandle) {
    if (mJoinable && !mJoined) pthread_detach(mHandle);
    mHasHandle = false;
    mJoinable = false;
    mJoined = false;
    mThreadId = 0;
  }
  return 0;
}

void Thread::setPriority(int priority) {
  if (!mHasHandle || mJoined) return;
  platform::setThreadPriority(mHandle, mThreadId, priority);
}

void NameCallingThread(const char* name) {
  char kept[16] = {};
  for (size_t i = 0; i + 1 < sizeof kept && name[i] != '\0'; ++i) kept[i] = name[i];
  pthread_setname_np(pthread_self(), kept);
}

void Thread::sleep(uint32_t milliseconds) { platform::sleepMs(milliseconds); }

bool InitThreads() {
  if (gThreadsStarted) return false;
  if (gMainThread == nullptr) {
    auto* main = new MainThreadObject();
    main->mHandle = pthread_self();
    main->mThreadId = platform::currentThreadId();
    main->mHasHandle = true;
    main->mJoinable = false;
    gMainThread = main;
  }
  gThreadsStarted = true;
  return true;
}

void ExitThreads() {
  delete gMainThread;
  gMainThread = nullptr;
  gThreadsStarted = false;
}

Thread* MainThread() { return gMainThread; }

}  // namespace VM::QB
