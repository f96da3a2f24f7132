// Which zones of a sampler program are imported, and the names they are imported under: the
// import filter by velocity, key range and stereo side, the stereo-name tests of the sampler's
// naming habit (a name ending in "-L" or "-R" at characters 10 and 11), and file-name cleaning.
#pragma once

#include <cstdint>

#include "akai/AkaiDisc.h"
#include "base/TBase.h"

namespace akai {

// Stereo sides of a sample name.
constexpr int kStereoNone = 0;
constexpr int kStereoLeft = 1;
constexpr int kStereoRight = 2;

// Name filters: every sample, left halves, right halves, mono samples, stereo halves; any other
// value accepts nothing.
constexpr int kNameFilterAll = 0;
constexpr int kNameFilterLeft = 1;
constexpr int kNameFilterRight = 2;
constexpr int kNameFilterMono = 3;
constexpr int kNameFilterStereo = 4;

class TSampleFilter : public TBase {
 public:
  // Stores the bounds (all inclusive) and traces them.
  TSampleFilter(int32_t minVel, int32_t maxVel, int32_t minKey, int32_t maxKey, int32_t nameFilter);

  bool AcceptsName(const ALZone& zone) const;
  // The name, then the zone's velocity range overlapping the filter's.
  bool AcceptsZone(const ALZone& zone) const;
  // Zone z exists, is accepted, and the keygroup's key range overlaps the filter's.
  bool AcceptsKeyGroupZone(const ALKeyGroup& keyGroup, int32_t z) const;

  int32_t minVel;
  int32_t maxVel;
  int32_t minKey;
  int32_t maxKey;
  int32_t nameFilter;
};

// The stereo side of a name: 12 or more characters with '-' at index 10 and 'L' or 'R' at
// index 11 (case-sensitive); else none.
int32_t AkaiStereoSide(const char* name);
// Both names have a stereo side and their first 10 characters are equal (the sides are not
// compared).
bool AkaiIsStereoPair(const char* a, const char* b);
// Replaces the characters a file name cannot hold (* / \ < > | ? : and the blank) by '_'.
void AkaiToFileName(char* name);

}  // namespace akai
