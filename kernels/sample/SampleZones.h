// What the sample voices read of a module's sample map and its entries. The audio-file subsystem
// owns maps and entries and installs the implementation at start-up; without it every lookup
// finds nothing and the voices stay silent.
#pragma once

#include <cstdint>

#include "kernels/sample/AnalysisMarks.h"

class TAudioFileMap;
class TAudioFileMapEntry;

namespace sample {

// The playing properties of one map entry, read when a voice takes the entry.
struct ZoneInfo {
  int32_t frames = 1;          // frames of the sample
  int32_t channels = 0;        // channels of the sample
  int32_t sampleRate = 0;      // the sample's own rate
  float lengthMs = 0.0f;       // duration of the sample
  float rateFactor = 0.0f;     // frames per tick per Hz of pitch frequency
  int32_t reverse = 0;
  int32_t loopOn = 0;
  int32_t pingPong = 0;
  int32_t loopInRelease = 0;
  int32_t loopStart = 0;       // first frame of the loop
  int32_t loopEnd = 0;         // frame after the loop
  const float* data[2] = {nullptr, nullptr};  // frame 0 of channels 0 and 1 (the first again for one channel)
  float gainDb = 0.0f;         // the entry's gain
  float pan = 0.0f;            // the entry's pan, -1 to 1
  int32_t rootKey = 60;
  float fineTune = 0.0f;       // semitones
  int32_t phaseAlign = 0;      // the entry's analysis flag: chunks follow the marks
  MarkTable marks;             // the sample's analysis, when it has one
  int32_t sixteenths = 16;     // the sample's length in 16th notes, as the map estimated it
};

class ISampleZones {
 public:
  virtual ~ISampleZones() = default;
  // The entry that plays at key and velocity, or null. Audio thread; no lock, no allocation.
  virtual TAudioFileMapEntry* GetZoneEntry(TAudioFileMap* map, int32_t key, int32_t velocity) { return nullptr; }
  // False when the entry has no float data to play (info is then left as it was).
  virtual bool Describe(const TAudioFileMapEntry* entry, ZoneInfo* info) { return false; }
  virtual bool HasMultiChannelEntries(const TAudioFileMap* map) { return false; }
  // The mark-aligned chunk of the entry's analysis: start and length (frames) move to the marks
  // around them. False, leaving both, when the entry has no analysis yet (none is computed here).
  virtual bool AlignChunk(const TAudioFileMapEntry* entry, int32_t* start, float* length) { return false; }
  // The map's current entry (what its editor shows); one atomic store.
  virtual void SetCurrentEntry(TAudioFileMap* map, TAudioFileMapEntry* entry) {}
};

ISampleZones& GetSampleZones();
// Null restores the default, which finds nothing.
void SetSampleZones(ISampleZones* zones);

}  // namespace sample
