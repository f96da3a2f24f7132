// Rovaz Ezazo (225): a granular player of the module's sample map. Every voice keeps starting
// short grains of the zone's sample from its set-up on; each started grain schedules the next
// one a distance later, and Trig pulls the waiting grain forward.
#pragma once

#include <array>
#include <cstdint>

#include "kernels/sample/GrainCursor.h"
#include "kernels/sample/GrainPool.h"
#include "kernels/sample/SampleRecord.h"

class TSModul;
struct TModulMem;
struct TGrainProps;

namespace sample {

// One grain slot: a grain cursor, its envelope and its links in the two orders.
struct CloudGrainSlot {
  static constexpr int32_t kEventTime = cursor::kFields;  // i32, on the voice's tick counter
  static constexpr int32_t kPending = 30;                 // i32: the step due at the event time
  static constexpr int32_t kMode = 31;                    // i32: envelope mode
  static constexpr int32_t kAttackIncrement = 32;
  static constexpr int32_t kDecayIncrement = 33;
  static constexpr int32_t kPhase = 34;                   // envelope phase, 0 up to 4096
  static constexpr int32_t kAttackLength = 35;            // ticks
  static constexpr int32_t kHoldLength = 36;
  static constexpr int32_t kDecayLength = 37;
  static constexpr int32_t kSlide = 38;                   // added to the increment every tick
  static constexpr int32_t kCurrentL = 39;
  static constexpr int32_t kCurrentR = 40;
  static constexpr int32_t kReleaseLevel = 41;
  static constexpr int32_t kNext = 42;                    // i32 slot links
  static constexpr int32_t kPrev = 43;
  static constexpr int32_t kNewer = 44;
  static constexpr int32_t kOlder = 45;
  static constexpr int32_t kFields = 46;
};

struct GrainCloudCells {
  static constexpr int32_t kLng = 0;            // length of the zone's sample in ms, event output 0
  static constexpr int32_t kGTr = 1;            // 1 from a grain's start, 0 from its end, event output 1
  static constexpr int32_t kPull = 2;           // atomic: a Trig asks to start the waiting grain now
  static constexpr int32_t kOwnerMem = 8;       // ptr
  static constexpr int32_t kVoice = 9;          // i32
  static constexpr int32_t kPlayer = 10;        // zone holder: the first 19 fields of a player
  static constexpr int32_t kOutL = kPlayer + player::kOutL;  // 16
  static constexpr int32_t kOutR = kPlayer + player::kOutR;  // 17
  static constexpr int32_t kList = 29;          // grain-list header
  static constexpr int32_t kSlots = kList + grain::kHeaderFields;  // 34
  static constexpr int32_t kZoneGain = kSlots + grain::kSlots * CloudGrainSlot::kFields;  // 8866
  static constexpr int32_t kKey = 8867;
  static constexpr int32_t kVelocity = 8868;    // atomic: written by Trig
  static constexpr int32_t kNow = 8869;         // i32 tick counter
  static constexpr int32_t kNextEvent = 8870;   // i32: event time of the head
  static constexpr int32_t kPhaseAlign = 8871;  // i32
  static constexpr int32_t kEditorRequest = 8872;  // atomic: written by Trig
  // Links into the module's grain properties (read at every use) and its two tables.
  static constexpr int32_t kLinkMaxGrains = 8873;
  static constexpr int32_t kLinkGainCorrection = 8874;
  static constexpr int32_t kLinkPitchJitterStatic = 8875;
  static constexpr int32_t kAttackTable = 8876;
  static constexpr int32_t kDecayTable = 8877;
  static constexpr int32_t kLinkLengthRelDistance = 8878;
  static constexpr int32_t kLinkRelativeJitter = 8879;
  static constexpr int32_t kLinkPositionJitterRel = 8880;
  static constexpr int32_t kDistance = 8881;    // i32 ticks, at least 1
  static constexpr int32_t kFields = 8882;
  // Input links.
  static constexpr int32_t kInP = 0;
  static constexpr int32_t kInDF = 1;
  static constexpr int32_t kInPJ = 2;
  static constexpr int32_t kInPS = 3;
  static constexpr int32_t kInSel = 4;
  static constexpr int32_t kInPos = 5;
  static constexpr int32_t kInPsJ = 6;
  static constexpr int32_t kInDist = 7;
  static constexpr int32_t kInDisJ = 8;
  static constexpr int32_t kInLen = 9;
  static constexpr int32_t kInLnJ = 10;
  static constexpr int32_t kInAtt = 11;
  static constexpr int32_t kInDec = 12;
  static constexpr int32_t kInPan = 13;
  static constexpr int32_t kInPnJ = 14;
  static constexpr int32_t kInA = 15;

  static constexpr int32_t SlotBase(int32_t i) { return kSlots + i * CloudGrainSlot::kFields; }
};

// The pointer cells of the record: owner, the holder's map, entry and module, each slot's map,
// entry, module and data pointers, the links and the tables.
constexpr int32_t kGrainCloudPointerCount = 1 + 3 + grain::kSlots * 5 + 8;
constexpr std::array<int32_t, kGrainCloudPointerCount> DescribeGrainCloudPointers() {
  using C = GrainCloudCells;
  std::array<int32_t, kGrainCloudPointerCount> p{};
  std::size_t n = 0;
  p[n++] = C::kOwnerMem;
  for (int32_t f : {player::kMap, player::kEntry, player::kModule}) p[n++] = C::kPlayer + f;
  for (int32_t i = 0; i < grain::kSlots; ++i)
    for (int32_t f : {player::kMap, player::kEntry, player::kModule, cursor::kDataL, cursor::kDataR})
      p[n++] = C::SlotBase(i) + f;
  for (int32_t k = C::kLinkMaxGrains; k <= C::kLinkPositionJitterRel; ++k) p[n++] = k;
  return p;
}
constexpr std::array<int32_t, kGrainCloudPointerCount> kGrainCloudPointerCells = DescribeGrainCloudPointers();

constexpr int32_t kTypeGrainCloud = 225;
constexpr int32_t kRoutineGrainCloudTrig = 148;
// The tick counter is rebased before it gets here.
constexpr int32_t kGrainCloudRebaseAt = 1 << 30;

template <bool One>
using CloudPool = GrainPool<CloudGrainSlot, One>;
template <bool One>
CloudPool<One> CloudPoolOf(const Record<One>& r) {
  return CloudPool<One>(r, GrainCloudCells::kList, GrainCloudCells::kSlots);
}

// Unit conversions on the zone holder.
template <bool One>
double MsToFrames(const Record<One>& r, float ms);
template <bool One>
double FramesToTicks(const Record<One>& r, float frames);
template <bool One>
double TicksToFrames(const Record<One>& r, float ticks);
double RatioToSemitones(float x);
// The module's grain properties; a shared default record for a module without any.
TGrainProps& GrainPropsOf(TSModul* module);

// Gain correction for `count` active slots (1/sqrt(count), 1/sqrt(2) up to 2).
float GrainGainCorrection(int32_t count);

template <bool One>
void GrainCloudInitVoice(const Record<One>& r, TSModul* module);
template <bool One>
void GrainCloudSetZone(const Record<One>& r, TAudioFileMapEntry* entry);
template <bool One>
void GrainCloudScheduleNext(const Record<One>& r);
template <bool One>
void GrainCloudStartGrain(const Record<One>& r, int32_t slot);
template <bool One>
void GrainCloudTrigHandler(TModulMem* mem, int32_t voice, uint32_t bits);
template <int Quality, bool Stereo, bool One>
void GrainCloudKernel(TModulMem* mem);

// Fills the type's slots and registers its record's pointer cells.
void RegisterGrainCloudFamily();

}  // namespace sample
