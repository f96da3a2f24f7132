// The grain cursor's operations, in both memory forms.
#include "kernels/sample/GrainCursor.h"

namespace sample {

using namespace cursor;

template <bool One>
void SetSampleDataPointers(const Record<One>& r, int32_t fieldL, int32_t fieldR, const TAudioFileMapEntry* entry,
                           int32_t first) {
  r.P(fieldL) = const_cast<float*>(SampleDataPointer<One>(entry, 0, first));
  r.P(fieldR) = const_cast<float*>(SampleDataPointer<One>(entry, 1, first));
}

template <bool One>
void ResetGrainEnvelope(const Record<One>& r, int32_t first) {
  r.SetI(first, 0);
  r.SetI(first + 1, 1);
  r.SetI(first + 2, 0);
}

// Key, velocity and loop flag stay as they are, so a following Attach can still look up the zone
// by them.
template <bool One>
void GrainCursor<One>::Reset() const {
  SetSampleDataPointers(r_, b_ + kDataL, b_ + kDataR, nullptr, 0);
  r_.SetI(b_ + kSegmentStart, 0);
  player_.SetI(player::kPosition, 0);
  r_.F(b_ + kFloatPosition) = 0.0f;
  r_.SetI(b_ + kSegmentLength, 1);
  player_.F(player::kFraction) = 0.0f;
  player_.F(player::kIncrement) = 0.0f;
  r_.F(b_ + kGainR) = 0.0f;
  r_.F(b_ + kGainL) = 0.0f;
}

// Without a described zone, the cursor falls back to silence and a one-frame segment, and the
// stored segment start is left alone.
template <bool One>
void GrainCursor<One>::SetZone(TAudioFileMapEntry* entry) const {
  ZoneInfo info;
  const bool has = entry != nullptr && GetSampleZones().Describe(entry, &info);
  player_.SetZone(has ? entry : nullptr, has ? &info : nullptr);
  if (!has) {
    r_.SetI(b_ + kSegmentLength, 1);
    SetSampleDataPointers(r_, b_ + kDataL, b_ + kDataR, nullptr, 0);
    player_.SetI(player::kPosition, 0);
    return;
  }
  // Summed in 64 bits, as two int32 fields could overflow. With 100 frames, start 90 and length 20
  // end at 110, so the segment becomes the whole sample; start 30 ends at 50 and stays.
  const int64_t end = static_cast<int64_t>(r_.I(b_ + kSegmentStart)) + r_.I(b_ + kSegmentLength);
  if (end > player_.I(player::kFrameCount)) {
    player_.SetI(player::kPosition, 0);
    r_.SetI(b_ + kSegmentStart, 0);
    r_.F(b_ + kFloatPosition) = 0.0f;
    r_.SetI(b_ + kSegmentLength, player_.I(player::kFrameCount));
  }
  // Comes last because the range check above may have moved the segment start.
  SetSampleDataPointers(r_, b_ + kDataL, b_ + kDataR, entry, r_.I(b_ + kSegmentStart));
}

// The start is zeroed first, since SetZone derives the data pointers from it. The segment length
// is kept unless the zone is missing or too short for it.
template <bool One>
void GrainCursor<One>::Attach(TSModul* module) const {
  r_.SetI(b_ + kSegmentStart, 0);
  player_.AttachModule(module);
  SetZone(player_.ZoneEntry(SaturatingInt(r_.F(b_ + kKey)), SaturatingInt(r_.F(b_ + kVelocity))));
}

// Reset must come before Attach: it silences the data pointers, which Attach then sets from the
// zone it finds.
template <bool One>
void GrainCursor<One>::Restart(TSModul* module) const {
  player_.SetI(player::kPosition, 0);
  player_.F(player::kFraction) = 0.0f;
  player_.F(player::kIncrement) = 0.0f;
  ResetGrainEnvelope(r_, b_ + kFields);
  Reset();
  Attach(module);
}

template class GrainCursor<true>;
template class GrainCursor<false>;
template void SetSampleDataPointers<true>(const Record<true>&, int32_t, int32_t, const TAudioFileMapEntry*, int32_t);
template void SetSampleDataPointers<false>(const Record<false>&, int32_t, int32_t, const TAudioFileMapEntry*, int32_t);
template void ResetGrainEnvelope<true>(const Record<true>&, int32_t);
template void ResetGrainEnvelope<false>(const Record<false>&, int32_t);

}  // namespace sample
