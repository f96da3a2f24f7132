// The analysis marks of a sample: one mark (a frame where one of the sample's pitch periods
// begins) per hop block of frames, then a final entry holding the frame count. The marks of a
// position and the mark-aligned chunk, shared by the analysis itself and the grain engines.
#pragma once

#include <atomic>
#include <cstdint>

namespace sample {

struct MarkTable {
  const int32_t* marks = nullptr;  // null: the sample has no analysis
  int32_t count = 0;               // entries, the final one included
  int32_t hop = 0;                 // frames per block
  bool Usable() const { return marks != nullptr && count > 0 && hop > 0; }
};

// Snaps p to the mark of its block: p <= 0 gives 0 (index 0), p at or past the last entry gives
// that entry. Answers the table index.
int32_t MarkOfPosition(const MarkTable& t, int32_t& p);

// Snaps the start p and the end trunc(p + g) to their marks; when both fall on one mark the end
// moves on to the next entry that differs. g becomes the distance, 5 when that is not above 0.
// Answers the index of the start's mark.
int32_t MarkAlignedChunk(const MarkTable& t, int32_t& p, float& g);

// Grain starts that found no marks and started unaligned (the audio thread never analyses).
void CountMissingMarks();
int64_t MissingMarks();

}  // namespace sample
