// The process-wide minimal-standard random generator of the sample-based modules.
#pragma once

#include <cstdint>

// Seeds from the calendar time in seconds (modulo 2^31 - 1; 0 gives 1).
void RandomSeedFromTime();
// Seeds from the time when the generator was never seeded (state 0 or 1).
void RandomEnsureSeeded();
// One step; a value in [0, 1).
double RandomUnit();
// Two steps a and b; (a + b) / 2^32, triangular in [0, 1) with its peak at 0.5.
double RandomUnitTriangular();
// Uniform in [-range, range).
double RandomBipolar(float range);
// One of 2 * steps - 1 equally spaced values from -range to +range, the middle one the most
// likely; 0 without drawing for fewer than 2 steps.
double RandomBipolarStepped(float range, int steps);

// The generator's state (1 at program start), and setting it (a seed from outside).
uint32_t RandomState();
void RandomSetState(uint32_t state);
// The seed a calendar time gives.
uint32_t RandomSeedOfTime(int64_t seconds);
