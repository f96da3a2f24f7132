// Grain Delay (343): the input is written into a ring in the voice's delay buffer and played
// back by two grain readers; at every grain start the current grain becomes the previous one,
// a new one starts at the delayed position and reads at the pitch ratio, and the two are
// cross-faded over the first part of the new grain. Dly reports the delay used at each start.
#pragma once

#include <array>
#include <cstdint>

#include "engine/TModulMem.h"
#include "kernels/sample/DelayLine.h"
#include "kernels/sample/SampleRecord.h"

namespace sample::graindelay {

// Fields of a grain reader, counted from the field it begins at.
namespace reader {
constexpr int32_t kBuffer = 0;    // ptr: binding (buffer, begin, end, samples per ms)
constexpr int32_t kBegin = 1;     // ptr
constexpr int32_t kEnd = 2;       // ptr
constexpr int32_t kPerMs = 3;
constexpr int32_t kBase = 4;      // ptr: frame 0 of the ring
constexpr int32_t kPosition = 5;  // i32: sample count on the scale of W
constexpr int32_t kFraction = 6;
constexpr int32_t kStep = 7;      // negative while reading backwards
constexpr int32_t kLink = 8;      // ptr: the voice's W
constexpr int32_t kGainL = 9;
constexpr int32_t kGainR = 10;
constexpr int32_t kFields = 11;
}  // namespace reader

struct GrainDelayCells {
  static constexpr int32_t kDly = 0;        // value of the Dly event output (ms)
  static constexpr int32_t kOwner = 8;      // ptr: the module memory
  static constexpr int32_t kVoice = 9;      // i32
  static constexpr int32_t kWriter = 10;    // the writer's binding (10 to 13); 14 to 23 unused
  static constexpr int32_t kRingData = kWriter + delayline::kBegin;  // 11: frame 0 of the ring
  static constexpr int32_t kL = 24;
  static constexpr int32_t kR = 25;
  static constexpr int32_t kCurrent = 28;   // reader of the grain being started or playing
  static constexpr int32_t kPrevious = 39;  // reader of the grain that fades out
  static constexpr int32_t kW = 50;         // i32: samples written, starting at m
  static constexpr int32_t kPhase = 51;
  static constexpr int32_t kIncrement = 52;
  static constexpr int32_t kPeriod = 53;
  static constexpr int32_t kPerMs = 54;
  static constexpr int32_t kRing = 55;      // i32: ring size m, frames - 1 (0 without buffer)
  static constexpr int32_t kFields = 56;
  // Input links.
  static constexpr int32_t kInIn = 0;
  static constexpr int32_t kInP = 1;
  static constexpr int32_t kInDly = 2;
  static constexpr int32_t kInGr = 3;
  static constexpr int32_t kInSm = 4;
  static constexpr int32_t kInPan = 5;
  static constexpr int32_t kInA = 6;
};

constexpr std::array<RecordField, GrainDelayCells::kFields> DescribeGrainDelayRecord() {
  using C = GrainDelayCells;
  std::array<RecordField, C::kFields> f{};
  for (int32_t k = 0; k < C::kFields; ++k) f[static_cast<size_t>(k)] = {k, FieldKind::kF32};
  auto kind = [&f](int32_t k, FieldKind kd) { f[static_cast<size_t>(k)].kind = kd; };
  kind(C::kOwner, FieldKind::kPtr);
  kind(C::kVoice, FieldKind::kI32);
  for (int32_t k : {delayline::kBuffer, delayline::kBegin, delayline::kEnd}) kind(C::kWriter + k, FieldKind::kPtr);
  for (int32_t b : {C::kCurrent, C::kPrevious}) {
    for (int32_t k : {reader::kBuffer, reader::kBegin, reader::kEnd, reader::kBase, reader::kLink})
      kind(b + k, FieldKind::kPtr);
    kind(b + reader::kPosition, FieldKind::kI32);
  }
  kind(C::kW, FieldKind::kI32);
  kind(C::kRing, FieldKind::kI32);
  return f;
}
constexpr std::array<RecordField, GrainDelayCells::kFields> kGrainDelayRecord = DescribeGrainDelayRecord();
constexpr std::array<int32_t, CountPointerFields(kGrainDelayRecord)> kGrainDelayPointerCells =
    PointerFieldsOf<GrainDelayCells::kFields, CountPointerFields(kGrainDelayRecord)>(kGrainDelayRecord);

constexpr int32_t kTypeGrainDelay = 343;

// W and the grain positions are signed 32-bit counts growing by one a tick. Once W reaches
// kRebaseAt all three move down together by a multiple of m, so every ring index stays the
// same; a position that would fall below 0 keeps its ring index inside [0, m).
constexpr int32_t kRebaseAt = 1 << 30;
void RebaseGrainCounters(int32_t& w, int32_t& current, int32_t& previous, int32_t m);
// The pieces of it: how far W moves down (0: it stays), and where a position moved with it lands.
int32_t RingRebaseShift(int32_t w, int32_t m);
int32_t RebasedRingCount(int32_t p, int32_t shift, int32_t m);

// The delay of a grain start from Dly (ms) at the samples per millisecond, in the scalar
// kernels' precision: d samples behind W, and the delay reported at Dly.
struct GrainDelayTime {
  int32_t samples;
  float reportedMs;
};
GrainDelayTime GrainDelayOf(float dlyMs, double perMs, int32_t m);

// Set-up of one voice slot: binds the writer and both readers to `span` of `buffer`, links the
// readers to the voice's W, copies the time factor and restarts W at m. Positions, fractions,
// steps, gains and the grain clock keep their values.
void InitGrainDelayVoice(TModulMem* mem, int32_t voice, void* buffer, delayline::VoiceSpan span);

template <int Quality, bool One>
void GrainDelayKernel(TModulMem* mem);

// Fills the Grain Delay slots and registers its record's pointer cells. At start-up.
void RegisterGrainDelayFamily();

}  // namespace sample::graindelay
