// The import filter and the sample-name rules.
#include "akai/SampleFilter.h"

#include <cstdio>
#include <cstring>

#include "platform/DebugOutput.h"

namespace akai {

// The five numbers take at most 11 characters each, so the text stays within 150 characters and
// fits the 200-byte buffer.
TSampleFilter::TSampleFilter(int32_t minVel_, int32_t maxVel_, int32_t minKey_, int32_t maxKey_,
                             int32_t nameFilter_)
    : minVel(minVel_), maxVel(maxVel_), minKey(minKey_), maxKey(maxKey_), nameFilter(nameFilter_) {
  char trace[200];
  std::snprintf(trace, sizeof trace,
                "\nSample Filter Info:\n minVel     = %d\n maxVel     = %d\n minKey     = %d\n"
                " maxKey     = %d\n nameFilter = %d",
                minVel, maxVel, minKey, maxKey, nameFilter);
  platform::debugOutput(trace);
}

bool TSampleFilter::AcceptsName(const ALZone& zone) const {
  // A name may fill the whole field with no terminator, so the copy has one extra zero byte;
  // AkaiStereoSide runs strlen on it.
  char name[sizeof zone.sampleName + 1] = {};
  std::memcpy(name, zone.sampleName, sizeof zone.sampleName);
  const int32_t side = AkaiStereoSide(name);
  switch (nameFilter) {
    case kNameFilterAll: return true;
    case kNameFilterLeft: return side == kStereoLeft;
    case kNameFilterRight: return side == kStereoRight;
    case kNameFilterMono: return side == kStereoNone;
    case kNameFilterStereo: return side != kStereoNone;
    default: return false;
  }
}

bool TSampleFilter::AcceptsZone(const ALZone& zone) const {
  return AcceptsName(zone) && minVel <= zone.highVelocity && zone.lowVelocity <= maxVel;
}

bool TSampleFilter::AcceptsKeyGroupZone(const ALKeyGroup& keyGroup, int32_t z) const {
  // The sign is tested before the cast, which would turn -1 into a huge index. The fixed limit of
  // 4 holds whatever zoneCount says.
  if (z < 0 || static_cast<uint32_t>(z) >= keyGroup.zoneCount || z >= 4) return false;
  if (!AcceptsZone(keyGroup.zones[z])) return false;
  return minKey <= keyGroup.highKey && keyGroup.lowKey <= maxKey;
}

int32_t AkaiStereoSide(const char* name) {
  // The length is tested first, so indexes 10 and 11 are read only when they exist: "BASS-L" has 6
  // characters and stops here.
  if (std::strlen(name) < 12 || name[10] != '-') return kStereoNone;
  if (name[11] == 'L') return kStereoLeft;
  if (name[11] == 'R') return kStereoRight;
  return kStereoNone;
}

bool AkaiIsStereoPair(const char* a, const char* b) {
  // Both side tests must come before memcmp: a name with a side has at least 12 characters, so
  // comparing 10 bytes stays inside both strings.
  return AkaiStereoSide(a) != kStereoNone && AkaiStereoSide(b) != kStereoNone &&
         std::memcmp(a, b, 10) == 0;
}

void AkaiToFileName(char* name) {
  for (char* c = name; *c != 0; ++c) {
    // strchr would also match the terminating zero, but the loop ends before passing it. The
    // length never changes, so the buffer needs no spare room.
    if (std::strchr("*/\\<>|?: ", *c) != nullptr) *c = '_';
  }
}

}  // namespace akai
