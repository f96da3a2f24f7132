// Thread priorities through the scheduler policy and per-thread nice values.
#include "platform/ThreadPriority.h"

#include "platform/DebugOutput.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

// Real-time priority asked for time-critical threads (of 1 to 99).
constexpr int kRealTimePriority = 70;

int niceOf(int priority) {
  if (priority >= 2) return -10;
  if (priority == 1) return -5;
  if (priority == 0) return 0;
  if (priority == -1) return 5;
  return 10;  // lowest and everything down to idle
}

void traceRefusal(const char* what, int error) {
  debugOutput(std::string("thread priority: ") + what + " refused (" + std::strerror(error) +
              "); the thread keeps its priority");
}

}  // namespace

int currentThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

bool setThreadPriority(pthread_t thread, int kernelThreadId, int priority) {
  sched_param param{};
  if (priority >= kPriorityTimeCritical) {
    param.sched_priority = kRealTimePriority;
    const int error = pthread_setschedparam(thread, SCHED_FIFO, &param);
    if (error != 0) {
      traceRefusal("real-time scheduling", error);
      return false;
    }
    return true;
  }
  // Leave a real-time or idle policy first, then set the nice value of the thread.
  int policy = SCHED_OTHER;
  if (pthread_getschedparam(thread, &policy, &param) == 0) {
    const int wanted = priority <= kPriorityIdle ? SCHED_IDLE : SCHED_OTHER;
    if (policy != wanted) {
      param.sched_priority = 0;
      const int error = pthread_setschedparam(thread, wanted, &param);
      if (error != 0) {
        traceRefusal(wanted == SCHED_IDLE ? "idle scheduling" : "normal scheduling", error);
        return false;
      }
    }
  }
  if (priority <= kPriorityIdle) return true;
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(kernelThreadId), niceOf(priority)) != 0) {
    traceRefusal("nice value", errno);
    return false;
  }
  return true;
}

}  // namespace platform
