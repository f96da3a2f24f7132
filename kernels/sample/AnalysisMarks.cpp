// Marks of a position and mark-aligned chunks.
#include "kernels/sample/AnalysisMarks.h"

#include "kernels/sample/SampleRecord.h"

namespace sample {

namespace {
std::atomic<int64_t> gMissingMarks{0};
}

int32_t MarkOfPosition(const MarkTable& t, int32_t& p) {
  if (p < 1 || !t.Usable()) {
    p = 0;
    return 0;
  }
  const int32_t last = t.count - 1;
  if (t.marks[last] <= p) {
    p = t.marks[last];
    return last;
  }
  int32_t i = p / t.hop;
  // The division can point past the table when the last mark lies beyond its blocks.
  if (i > last) i = last;
  p = t.marks[i];
  return i;
}

int32_t MarkAlignedChunk(const MarkTable& t, int32_t& p, float& g) {
  // The end is measured from the start as given, so it must be computed before MarkOfPosition
  // overwrites p.
  int32_t e = SaturatingInt(static_cast<double>(p) + static_cast<double>(g));
  const int32_t index = MarkOfPosition(t, p);
  const int32_t j = MarkOfPosition(t, e);
  // Both ends share one mark: with marks 0, 227, 447, 667 and hop 220, p 450 and g 10 both snap to
  // 447, so the end moves on to 667 and g becomes 220.
  if (e == p && t.Usable()) {
    const int32_t last = t.count - 1;
    int32_t k = j + 1 < last ? j + 1 : last;
    while (k < last && t.marks[k] == p) ++k;
    e = t.marks[k];
  }
  g = static_cast<float>(static_cast<int64_t>(e) - p);
  if (!(g > 0.0f)) g = 5.0f;
  return index;
}

void CountMissingMarks() { gMissingMarks.fetch_add(1, std::memory_order_relaxed); }
int64_t MissingMarks() { return gMissingMarks.load(std::memory_order_relaxed); }

}  // namespace sample
