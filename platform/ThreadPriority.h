// Thread scheduling priorities on the scale of the program's priority values.
#pragma once

#include <pthread.h>

namespace platform {

// Priority values as the program passes them: -15 idle, -2 lowest, -1 below normal, 0 normal,
// 1 above normal, 2 highest, 15 time critical. Values in between go to the nearest level below
// (toward normal).
constexpr int kPriorityIdle = -15;
constexpr int kPriorityLowest = -2;
constexpr int kPriorityNormal = 0;
constexpr int kPriorityHighest = 2;
constexpr int kPriorityTimeCritical = 15;

// The kernel's id of the calling thread.
int currentThreadId();

// Applies a priority value to a thread, given by its pthread handle and its kernel id:
// time critical asks for SCHED_FIFO, idle for SCHED_IDLE, the others set the thread's nice
// value. Best effort: when the system refuses (no privilege), writes one trace line and answers
// false; the thread keeps running at the priority it had.
bool setThreadPriority(pthread_t thread, int kernelThreadId, int priority);

}  // namespace platform
