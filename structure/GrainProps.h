// Grain properties of the granular types 225 and 344: the settings every grain start reads
// through links, and the attack and decay shape tables of the envelopes.
#pragma once

#include <cstdint>

class THeap;
class TInOut;

// Entries of each shape table.
constexpr int32_t kGrainShapeSize = 4096;

struct TGrainProps {
  int32_t attackSharpness = 0;    // -50..50
  int32_t decaySharpness = 0;     // -50..50
  int32_t maxGrains = 32;         // OVERLAP
  int32_t gainCorrection = 1;     // switch
  int32_t pitchJitterStatic = 0;  // switch
  float* attackTable = nullptr;   // kGrainShapeSize floats, rising from 0 to 1
  float* decayTable = nullptr;    // kGrainShapeSize floats, falling from 1 to 0
  int32_t lengthRelDistance = 0;  // length relative to distance
  int32_t relativeJitter = 0;     // relative jitter
  int32_t positionJitterRel = 0;  // position jitter relative to length
  THeap* heap = nullptr;          // where the tables came from (null: the global heap)
};

// A record with the default settings and tables from the heap (null: the global heap).
TGrainProps* CreateGrainProps(THeap* heap);
void DeleteGrainProps(TGrainProps* props);
// Back to the default settings, the tables refilled for them (the record is created anew).
void ResetGrainProps(TGrainProps& props);
// Fills both tables from the sharpness values the record holds.
void FillGrainShapeTables(TGrainProps& props);
// Value i of a rising shape of sharpness s (i = 0 .. 4094; the table's last entry is 1).
double GrainShapeValue(int32_t sharpness, int32_t i);

// The record in a module record: five int32 (sharpnesses, maximum grains, gain correction,
// pitch-jitter static), then from file version 313 the three flags.
constexpr int32_t kGrainFlagsFileVersion = 313;
void WriteGrainProps(TInOut& stream, const TGrainProps& props);
// Reads into the record only when the whole part is sound; throws message 20003 otherwise,
// leaving the record as it was.
void ReadGrainProps(TInOut& stream, TGrainProps& props, int32_t fileVersion);
