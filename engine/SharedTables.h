// Lookup tables shared by the processing routines: sine, powers of two for pitch and level, a
// zero block for unconnected inputs and two curve tables. Built once at start-up, read-only
// afterwards (the audio thread reads them without locks).
#pragma once

#include <cstdint>

// A table of values with the slope to the next entry beside each one.
struct SharedTable {
  float* values = nullptr;
  float* slopes = nullptr;
};

constexpr int kSineTableSize = 257;        // one period in 256 steps, plus the wrap entry
constexpr int kPitchTableSize = 2401;      // 2^((i - 1200) / 60)
constexpr int kPitchSlopeSize = 2400;
constexpr int kPitchTableCentre = 1200;    // entry that is exactly 1
constexpr int kZeroBlockFloats = 1024;     // one 4096-byte block
constexpr int kZeroBlockAlignment = 32;
constexpr int kCurveRows = 11;
constexpr int kCurveColumns = 11;

extern SharedTable SharedSineTable;
extern SharedTable SharedPitchTable;
extern float* SharedZeroBlock;             // 1024 zeros, 32-byte aligned
extern float* SharedCurveTableA;           // 11 x 11, row = curve, column = point
extern float* SharedCurveTableB;

// Builds every table; a second call while they exist does nothing. GUI thread, before any
// ensemble is built.
void InitSharedTables();
// Frees them (the pointers become null). GUI thread, after the last ensemble is gone.
void FreeSharedTables();
// Whether the tables exist.
bool SharedTablesReady();
// The master tuning factor for a tune in semitones, interpolated in the pitch table; false
// while the tables are not built.
bool MasterTuneFactor(float semitones, float* factor);
