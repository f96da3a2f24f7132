// The grain cursor the granular sample modules embed: one segment of a sample of the module's
// map, read from its own data pointers. Fields 0 to 18 are those of the sample player.
#pragma once

#include <cstdint>

#include "kernels/sample/SamplePlayer.h"

namespace sample {

namespace cursor {
constexpr int32_t kDataL = 19;          // ptr: first channel from the segment start
constexpr int32_t kDataR = 20;          // ptr: second channel (the first for one channel)
constexpr int32_t kGainL = 21;
constexpr int32_t kGainR = 22;
constexpr int32_t kFloatPosition = 23;  // from the segment start
constexpr int32_t kSegmentStart = 24;   // i32
constexpr int32_t kSegmentLength = 25;  // i32
constexpr int32_t kKey = 26;
constexpr int32_t kVelocity = 27;
constexpr int32_t kLoopFlag = 28;       // i32
constexpr int32_t kFields = 29;

constexpr FieldKind Kind(int32_t f) {
  if (f < player::kDataStart) return player::Kind(f);
  switch (f) {
    case kDataL: case kDataR: return FieldKind::kPtr;
    case kSegmentStart: case kSegmentLength: case kLoopFlag: return FieldKind::kI32;
    default: return FieldKind::kF32;
  }
}
}  // namespace cursor

// The data fields L and R of a record: channel 0, and channel 1 when the entry's sample has
// more, else channel 0; both from frame `first`; silence without entry.
template <bool One>
void SetSampleDataPointers(const Record<One>& r, int32_t fieldL, int32_t fieldR, const TAudioFileMapEntry* entry,
                           int32_t first);

// The three int32 grain fields that follow a cursor (event time, pending event, envelope mode):
// 0, 1 (start), 0 (silent).
template <bool One>
void ResetGrainEnvelope(const Record<One>& r, int32_t first);

template <bool One>
class GrainCursor {
 public:
  GrainCursor(const Record<One>& r, int32_t base) : r_(r), b_(base), player_(r, base) {}
  const SamplePlayer<One>& Player() const { return player_; }

  void Reset() const;
  void SetZone(TAudioFileMapEntry* entry) const;
  void Attach(TSModul* module) const;
  // Restart also resets the grain fields that follow the cursor.
  void Restart(TSModul* module) const;

 private:
  Record<One> r_;
  int32_t b_;
  SamplePlayer<One> player_;
};

}  // namespace sample
