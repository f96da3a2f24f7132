// Single Delay at event rate: the queue of pending events, its kernels and handlers.
#include "kernels/sample/EventDelay.h"

#include <bit>
#include <cmath>

#include "engine/FanOut.h"
#include "kernels/sample/SampleRecord.h"
#include "structure/definitions/KernelTables.h"

namespace sample::eventdelay {

namespace {

// Where voices without a buffer point (their capacity is 0).
float gNoQueuePoly[2] = {};
// Two floats make one queue entry: the stamp, then the value.
float gNoQueueMono[2] = {};

template <bool One>
float* Ptr(const Record<One>& r, int32_t k) {
  return r.template Ptr<float>(k);
}

// The stamp is the counter's bit pattern kept in a float cell. Converting by value would lose
// exactness above 2^24.
uint32_t Stamp(const float* e) { return std::bit_cast<uint32_t>(e[0]); }

// Whether an event stamped at counter value `stamp` is due at counter c with a delay of d ticks:
// the ticks gone by since, modulo 2^32, exceed d, so the counter may wrap in between. A negative
// delay is due at once.
bool Due(uint32_t stamp, uint32_t c, int32_t d) { return d < 0 || c - stamp > static_cast<uint32_t>(d); }

// The entry after e, in ring order.
template <bool One>
float* Next(const Record<One>& r, float* e) {
  float* const base = Ptr(r, kBase);
  // The last entry starts at base + 2 * (capacity - 1). With capacity 4 that is base + 6, so the
  // entry after it is base again.
  return e + 2 > base + 2 * (r.I(kCapacity) - 1) ? base : e + 2;
}

template <bool One>
float* Previous(const Record<One>& r, float* e) {
  float* const base = Ptr(r, kBase);
  return e == base ? base + 2 * (r.I(kCapacity) - 1) : e - 2;
}

template <bool One>
void Send(const Record<One>& r, float v) {
  r.F(kOut) = v;
  events::SendEventBits(r.Mem(), 0, r.Voice(), std::bit_cast<uint32_t>(v));
}

template <bool DlyAudio, bool One>
void Tick(const Record<One>& r) {
  const int32_t capacity = r.I(kCapacity);
  uint32_t counter = std::bit_cast<uint32_t>(r.F(kCounter));
  // The delay is looked up at each test and not stored with the event, so a new delay time also
  // applies to events already waiting.
  auto ticks = [&] {
    if constexpr (DlyAudio) return TicksOf(r.InFloat(kDlyLink), r.F(kPerMs));
    return r.I(kTicks);
  };
  // A single entry cannot tell full from empty by comparing pointers, so e[0] serves as a pending
  // flag and the counter starts from 0 with each event. With a delay of 2 the counter passes 0, 1
  // and 2, and the event leaves on the fourth tick, as it would from the longer queue.
  if (capacity == 1) {
    float* e = Ptr(r, kBase);
    if (Stamp(e) == 0) return;
    const int32_t d = ticks();
    if (d < 0 || counter > static_cast<uint32_t>(d)) {
      // Cleared before the send, so an event that arrives during it is not wiped afterwards.
      e[0] = std::bit_cast<float>(uint32_t{0});
      Send(r, e[1]);
    } else {
      r.F(kCounter) = std::bit_cast<float>(counter + 1);
    }
    return;
  }
  // Sends all due events in one tick, oldest first, and stops at the first that is not due. With
  // capacity 0 both pointers rest on the same cell, so nothing is read.
  while (Ptr(r, kRead) != Ptr(r, kWrite) && Due(Stamp(Ptr(r, kRead)), counter, ticks())) {
    float* e = Ptr(r, kRead);
    // The entry is released before its value goes out, so the queue is already consistent if the
    // send leads to new input.
    r.P(kRead) = Next(r, e);
    Send(r, e[1]);
  }
  r.F(kCounter) = std::bit_cast<float>(counter + 1);
}

template <bool DlyAudio, bool One>
void EventDelayKernel(TModulMem* mem) {
  if constexpr (One) {
    Tick<DlyAudio, true>(Record<true>(mem));
  } else {
    Record<false> r(mem, 0);
    for (int32_t v = 0; v < mem->mNumVoices; ++v) {
      r.SetVoice(v);
      Tick<DlyAudio, false>(r);
    }
  }
}

// SetUpVoice stores a base with or without storage, so a null base means the voice is not set up
// yet.
template <bool One>
bool Ready(TModulMem* mem, int32_t voice) {
  return Record<One>::Writable(mem, voice, kBase) && Record<One>::Usable(mem, kFields, kOwner) &&
         Record<One>(mem, voice).P(kBase) != nullptr;
}

template <bool One>
void EventDelayTimeHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!Ready<One>(mem, voice)) return;
  const Record<One> r(mem, voice);
  r.SetI(kTicks, TicksOf(std::bit_cast<float>(bits), r.F(kPerMs)));
}

template <bool One>
void EventDelayInputHandler(TModulMem* mem, int32_t voice, uint32_t bits) {
  if (!Ready<One>(mem, voice)) return;
  const Record<One> r(mem, voice);
  const int32_t capacity = r.I(kCapacity);
  if (capacity <= 0) return;  // no storage: the event is dropped
  const float v = std::bit_cast<float>(bits);
  // A new event replaces one still waiting and restarts the delay.
  if (capacity == 1) {
    float* e = Ptr(r, kBase);
    e[1] = v;
    r.F(kCounter) = std::bit_cast<float>(uint32_t{0});
    e[0] = std::bit_cast<float>(uint32_t{1});
    return;
  }
  float* e = Ptr(r, kWrite);
  e[0] = r.F(kCounter);
  e[1] = v;
  float* next = Next(r, e);
  // Equal pointers mean empty, so the write pointer may not catch up with the read pointer. When
  // full it stays where it is and the event just written is not queued: a capacity of 4 holds at
  // most 3 waiting events.
  if (next == Ptr(r, kRead)) next = Previous(r, next);
  r.P(kWrite) = next;
}

template <bool One>
void SetUpVoice(const Record<One>& r, TModulMem* mem, int32_t voice, void* buffer, delayline::VoiceSpan span) {
  r.P(kOwner) = mem;
  r.SetI(kVoiceIndex, voice);
  r.P(kBuffer) = buffer;
  r.F(kPerMs) = static_cast<float>(r.Rate());
  const int64_t floats = span.begin != nullptr ? span.end - span.begin : 0;
  // Fewer than two floats cannot hold an entry, and capacity 0 makes the input handler drop
  // events.
  if (floats < 2) {
    float* cell = One ? gNoQueueMono : gNoQueuePoly;
    for (int32_t k : {kBegin, kEnd, kRead, kWrite, kBase}) r.P(k) = cell;
    r.SetI(kCapacity, 0);
    return;
  }
  r.P(kBegin) = span.begin;
  r.P(kEnd) = span.end;
  const int32_t capacity = static_cast<int32_t>(floats / 2);
  // A pointer counts as valid only on an entry of this queue.
  auto valid = [&](int32_t k) {
    const float* p = Ptr(r, k);
    return p >= span.begin && p < span.begin + 2 * capacity && (p - span.begin) % 2 == 0;
  };
  bool moved = false;
  // Another capacity moves the point where the ring wraps, so the old order no longer holds. Both
  // pointers then return to the start, which empties the queue.
  if (!valid(kWrite) || r.I(kCapacity) != capacity) {
    r.P(kWrite) = span.begin;
    moved = true;
  }
  if (!valid(kRead) || moved) {
    r.P(kRead) = span.begin;
    moved = true;
  }
  r.P(kBase) = span.begin;
  r.SetI(kCapacity, capacity);
  // Waiting events are stamped relative to the counter, so it is left running when the pointers
  // are kept.
  if (moved) r.F(kCounter) = std::bit_cast<float>(uint32_t{0});
}

}  // namespace

// Cuts the product to whole ticks and keeps the low 32 bits. 10 ms at 48 samples per millisecond
// gives 480, and so does a product of 4294967776; 3000000000 turns negative, which Due takes as
// due at once. NaN gives 0. The range tests come first because an out-of-range cast from double is
// undefined.
int32_t TicksOf(double ms, float perMs) {
  const double n = ms * static_cast<double>(perMs);
  int64_t t = 0;
  if (n >= 9223372036854775807.0) t = INT64_MAX;
  else if (n <= -9223372036854775808.0) t = INT64_MIN;
  else if (n == n) t = static_cast<int64_t>(n);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t)));
}

void InitEventDelayVoice(TModulMem* mem, int32_t voice, void* buffer, delayline::VoiceSpan span) {
  if (mem == nullptr || mem->mpOut == nullptr || mem->mNumOut < kFields || mem->mppPtr == nullptr) return;
  // A one-voice memory is set up as voice 0 whatever index is passed.
  if (mem->mNumVoices <= 1) {
    SetUpVoice(Record<true>(mem), mem, 0, buffer, span);
  } else if (mem->mppPtr[kOwner] != nullptr && voice >= 0 && voice < mem->Lanes()) {
    SetUpVoice(Record<false>(mem, voice), mem, voice, buffer, span);
  }
}

// The first argument tells whether Dly is an event input, so true pairs with DlyAudio = false.
// Those kernels use the tick count stored by the time handler, the others convert the Dly input as
// they run.
void InstallEventDelayKernels() {
  using KernelTables::kManyVoices;
  using KernelTables::kOneVoice;
  *KernelTables::SingleDelayEventModeKernel(true, kManyVoices) = &EventDelayKernel<false, false>;
  *KernelTables::SingleDelayEventModeKernel(true, kOneVoice) = &EventDelayKernel<false, true>;
  *KernelTables::SingleDelayEventModeKernel(false, kManyVoices) = &EventDelayKernel<true, false>;
  *KernelTables::SingleDelayEventModeKernel(false, kOneVoice) = &EventDelayKernel<true, true>;
  *KernelTables::SingleDelayEventTimeRoutine(kManyVoices) = &EventDelayTimeHandler<false>;
  *KernelTables::SingleDelayEventTimeRoutine(kOneVoice) = &EventDelayTimeHandler<true>;
  *KernelTables::SingleDelayEventInputRoutine(kManyVoices) = &EventDelayInputHandler<false>;
  *KernelTables::SingleDelayEventInputRoutine(kOneVoice) = &EventDelayInputHandler<true>;
}

}  // namespace sample::eventdelay
