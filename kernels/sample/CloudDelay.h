// Cloud Delay (344): every voice writes its input into a ring in its delay buffer and keeps
// starting grains that read the ring some time back, pitch-shifted, enveloped and panned. Each
// started grain schedules the next one a distance later; Trig pulls the waiting grain forward
// (or, at -1 and below, holds grains back) and Frz freezes the ring.
#pragma once

#include <array>
#include <cstdint>

#include "kernels/sample/DelayLine.h"
#include "kernels/sample/GrainPool.h"
#include "kernels/sample/SampleRecord.h"

class TSModul;
struct TModulMem;

namespace sample::clouddelay {

// One grain record: a reader bound to the voice's ring, its gains, envelope and links.
struct DelayGrain {
  static constexpr int32_t kBuffer = 0;     // ptr: binding (buffer, begin, end, samples per ms)
  static constexpr int32_t kBegin = 1;      // ptr
  static constexpr int32_t kEnd = 2;        // ptr
  static constexpr int32_t kPerMs = 3;
  static constexpr int32_t kBase = 4;       // ptr: frame 0 of the ring
  static constexpr int32_t kPosition = 5;   // i32, on the scale of W
  static constexpr int32_t kFraction = 6;
  static constexpr int32_t kRate = 7;       // samples per tick, negative backwards
  static constexpr int32_t kLink = 8;       // ptr: the voice's W
  static constexpr int32_t kGainL = 9;
  static constexpr int32_t kGainR = 10;
  static constexpr int32_t kDirection = 11; // i32: +1 or -1
  static constexpr int32_t kAttackIncrement = 12;
  static constexpr int32_t kDecayIncrement = 13;
  static constexpr int32_t kPhase = 14;     // envelope phase, 0 up to 4096
  static constexpr int32_t kAttackLength = 15;
  static constexpr int32_t kHoldLength = 16;
  static constexpr int32_t kDecayLength = 17;
  static constexpr int32_t kSlide = 18;     // added to the rate every tick
  static constexpr int32_t kCurrentL = 19;
  static constexpr int32_t kCurrentR = 20;
  static constexpr int32_t kReleaseLevel = 21;
  static constexpr int32_t kEventTime = 22; // i32
  static constexpr int32_t kPending = 23;   // i32
  static constexpr int32_t kMode = 24;      // i32
  static constexpr int32_t kNext = 25;      // i32 record links
  static constexpr int32_t kPrev = 26;
  static constexpr int32_t kNewer = 27;
  static constexpr int32_t kOlder = 28;
  static constexpr int32_t kFields = 29;
};

struct CloudDelayCells {
  static constexpr int32_t kDly = 0;         // ms, event output 0
  static constexpr int32_t kGTr = 1;         // event output 1
  static constexpr int32_t kPull = 2;        // atomic: a Trig asks to start the waiting grain now
  static constexpr int32_t kStarved = 3;     // i32: a start found no free record to schedule
  static constexpr int32_t kOwnerMem = 8;    // ptr
  static constexpr int32_t kVoice = 9;       // i32
  static constexpr int32_t kL = 10;
  static constexpr int32_t kR = 11;
  static constexpr int32_t kBinding = 14;    // 14 to 17: buffer, begin, end (ptrs), samples per ms
  static constexpr int32_t kBegin = kBinding + DelayGrain::kBegin;
  static constexpr int32_t kList = 18;       // grain-list header
  static constexpr int32_t kGrains = kList + grain::kHeaderFields;  // 23
  static constexpr int32_t kNow = 5592;      // i32
  static constexpr int32_t kNextEvent = 5593;  // i32
  static constexpr int32_t kLinkMaxGrains = 5594;
  static constexpr int32_t kLinkGainCorrection = 5595;
  static constexpr int32_t kLinkPitchJitterStatic = 5596;
  static constexpr int32_t kAttackTable = 5597;
  static constexpr int32_t kDecayTable = 5598;
  static constexpr int32_t kLinkLengthRelDistance = 5599;
  static constexpr int32_t kLinkRelativeJitter = 5600;
  static constexpr int32_t kLinkPositionJitterRel = 5601;
  static constexpr int32_t kDistance = 5602;   // i32 ticks, at least 1
  static constexpr int32_t kSignedLength = 5603;  // i32 ticks
  static constexpr int32_t kDelay = 5604;      // i32 samples
  static constexpr int32_t kPerMs = 5605;
  static constexpr int32_t kRing = 5606;       // i32: ring length L
  static constexpr int32_t kW = 5607;          // i32: samples written
  static constexpr int32_t kFreeze = 5608;     // i32, atomic
  static constexpr int32_t kSuppress = 5609;   // i32, atomic
  static constexpr int32_t kOwner = 5610;      // ptr: the module memory, for the view refresh
  static constexpr int32_t kFields = 5611;
  // Input links.
  static constexpr int32_t kInP = 0;
  static constexpr int32_t kInDF = 1;
  static constexpr int32_t kInPJ = 2;
  static constexpr int32_t kInPS = 3;
  static constexpr int32_t kInDly = 4;
  static constexpr int32_t kInDlJ = 5;
  static constexpr int32_t kInLen = 6;
  static constexpr int32_t kInLnJ = 7;
  static constexpr int32_t kInAtt = 8;
  static constexpr int32_t kInDec = 9;
  static constexpr int32_t kInDist = 10;
  static constexpr int32_t kInDisJ = 11;
  static constexpr int32_t kInPan = 12;
  static constexpr int32_t kInPnJ = 13;
  static constexpr int32_t kInA = 14;
  static constexpr int32_t kInIn = 15;

  static constexpr int32_t GrainBase(int32_t i) { return kGrains + i * DelayGrain::kFields; }
};
static_assert(CloudDelayCells::GrainBase(grain::kSlots) == 5591);

// Pointer cells: the owner, the voice's binding, each record's binding, read address and W link,
// the property links and tables, the owner again.
constexpr int32_t kCloudDelayPointerCount = 1 + 3 + grain::kSlots * 5 + 8 + 1;
constexpr std::array<int32_t, kCloudDelayPointerCount> DescribeCloudDelayPointers() {
  using C = CloudDelayCells;
  using G = DelayGrain;
  std::array<int32_t, kCloudDelayPointerCount> p{};
  std::size_t n = 0;
  p[n++] = C::kOwnerMem;
  for (int32_t f : {G::kBuffer, G::kBegin, G::kEnd}) p[n++] = C::kBinding + f;
  for (int32_t i = 0; i < grain::kSlots; ++i)
    for (int32_t f : {G::kBuffer, G::kBegin, G::kEnd, G::kBase, G::kLink}) p[n++] = C::GrainBase(i) + f;
  for (int32_t k = C::kLinkMaxGrains; k <= C::kLinkPositionJitterRel; ++k) p[n++] = k;
  p[n++] = C::kOwner;
  return p;
}
constexpr std::array<int32_t, kCloudDelayPointerCount> kCloudDelayPointerCells = DescribeCloudDelayPointers();

constexpr int32_t kTypeCloudDelay = 344;
constexpr int32_t kRoutineTrig = 154;
constexpr int32_t kRoutineFreeze = 155;
// Next event time of a voice while it is set up: no event is due.
constexpr int32_t kSetUpGuard = 0x3FFFFFFF;
// The tick counter and W are rebased before they get here.
constexpr int32_t kRebaseAt = 1 << 30;
// What the read-outs answer without a ring.
constexpr float kNoValue = 3.4028235e38f;

template <bool One>
using DelayGrainPool = GrainPool<DelayGrain, One>;
template <bool One>
DelayGrainPool<One> DelayGrainPoolOf(const Record<One>& r) {
  return DelayGrainPool<One>(r, CloudDelayCells::kList, CloudDelayCells::kGrains);
}

// Voice set-up: binds voice slot `voice` of mem to `span` of `buffer`, discards every grain and
// restarts the ring at slot 0 (the samples stay); one grain waits to start at the next tick.
// The freeze and suppress flags keep their values.
void InitCloudDelayVoice(TModulMem* mem, TSModul* module, int32_t voice, void* buffer, delayline::VoiceSpan span);

// Grain start and scheduling of the next grain (audio thread, from the kernels).
template <bool One>
double CloudDelayStartGrain(const Record<One>& r, int32_t grain);
template <bool One>
void CloudDelayScheduleNext(const Record<One>& r);

template <int Quality, bool One>
void CloudDelayKernel(TModulMem* mem);
// Trig and Frz; any thread.
template <bool One>
void CloudDelayTrigHandler(TModulMem* mem, int32_t voice, uint32_t bits);
template <bool One>
void CloudDelayFreezeHandler(TModulMem* mem, int32_t voice, uint32_t bits);

// A sample of a voice's ring for its buffer view: position x from 0 (the oldest sample) toward 1
// (the newest), n points; kNoValue for n <= 0 or a voice without a ring. GUI thread.
float CloudDelayBufferReadout(const TModulMem* mem, float x, int32_t n, int32_t voice);
// The last grain's signed length and delay, each over the ring length; kNoValue without a ring.
float CloudDelayLengthRatio(const TModulMem* mem, int32_t voice);
float CloudDelayDelayRatio(const TModulMem* mem, int32_t voice);
// The buffer view of voice `voice`: one point per column through the buffer view filler.
void CloudDelayGraph(TModulMem* mem, int32_t voice, float* curve, int32_t width, int32_t height);

// Fills the Cloud Delay slots of the kernel and handler tables and its pointer cells. At start-up.
void RegisterCloudDelayFamily();

}  // namespace sample::clouddelay
