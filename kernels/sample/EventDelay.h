// The Single Delay at event rate: events at In wait in a queue inside the voice's delay buffer
// and are sent at Out a number of sample ticks later; the kernel is the clock.
#pragma once

#include <cstdint>

#include "engine/TModulMem.h"
#include "kernels/sample/DelayLine.h"

namespace sample::eventdelay {

// Fields of a voice record.
enum Field : int32_t {
  kOut = 0,         // last value sent
  kOwner = 1,       // the module memory
  kVoiceIndex = 2,  // signed 32-bit
  kBuffer = 3,      // binding: buffer, begin, end, samples per millisecond
  kBegin = 4,
  kEnd = 5,
  kPerMs = 6,
  kTicks = 7,       // delay in ticks (signed 32-bit)
  kCounter = 8,     // tick counter (unsigned 32-bit)
  kCapacity = 9,    // queue entries (signed 32-bit)
  kRead = 10,       // oldest pending entry
  kWrite = 11,      // next entry to fill
  kBase = 12        // first entry
};
constexpr int32_t kFields = 13;
constexpr int32_t kDlyLink = 0;  // Dly, when it is an audio input

// Delay in ticks of `ms` milliseconds: the product truncated to a saturated 64-bit integer, of
// which the low 32 bits are kept.
int32_t TicksOf(double ms, float perMs);

// Set-up of one voice slot; keeps the queue and its counter while its pointers stay valid.
void InitEventDelayVoice(TModulMem* mem, int32_t voice, void* buffer, delayline::VoiceSpan span);

// Fills the event-mode slots of the kernel tables. At start-up.
void InstallEventDelayKernels();

}  // namespace sample::eventdelay
