// Routine ids of the table modules' event handlers (Event Table 421, and the view inputs that
// Event Table and Audio Table 208 share); RegisterTableRoutines enters them into both routine
// tables. The handlers reach the table, its parameters and the view records through the
// installed table access (structure/TableAccess.h).
//
// Event Table: audio inputs 0 "RX", 1 "RY" (read position), 2 "WX", 3 "WY" (write position);
// value slot 2 ("Out", event output 2) the last value read per voice.
#pragma once

#include <cstdint>

struct TableFields;

namespace events {

constexpr int32_t kRoutineTableRead = 146;     // R: read at (RX, RY) and send on output 2
constexpr int32_t kRoutineTableWrite = 147;    // In: write the value at (WX, WY)
constexpr int32_t kRoutineTableXOffset = 149;  // XO: horizontal offset of the view
constexpr int32_t kRoutineTableYOffset = 151;  // YO: offset of the value axis of the view
constexpr int32_t kRoutineTableYRange = 152;   // YR: visible span of the value axis

// The table's value at position (x, y), in table units after the position scales, by
// interpolation mode (0 none, 1 along X, 2 along Y, 3 both) and range mode (wrap around, or
// clamp to the edges). Every index stays inside the table; a NaN or infinite position reads
// as position 0 when wrapping. `t` must hold values and sizes of at least 1.
float ReadTableValue(const TableFields& t, float x, float y, int32_t interpolation, bool wrap);

// The cell (column + row × DX) that a write at (x, y) stores into, by range mode.
int64_t TableWriteCell(const TableFields& t, float x, float y, bool wrap);

void RegisterTableRoutines();

}  // namespace events
