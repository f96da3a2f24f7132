// Routine ids of the table modules' event handlers (Event Table 421, and the view inputs that
// Event Table and Audio Table 208 share); RegisterTableRoutines enters them into both routine
// tables. The handlers reach the table, its parameters and the view records through the
// installed table access (structure/TableAccess.h).
//
// Cells and inputs: kernels::TableCells.
#pragma once

#include <cstdint>

#include "kernels/bodies/TableCells.h"

struct TableFields;

namespace events {

constexpr int32_t kRoutineTableRead = kernels::TableCells::kRoutineRead;
constexpr int32_t kRoutineTableWrite = kernels::TableCells::kRoutineWrite;
constexpr int32_t kRoutineTableXOffset = kernels::TableCells::kRoutineXOffset;
constexpr int32_t kRoutineTableXRange = kernels::TableCells::kRoutineXRange;
constexpr int32_t kRoutineTableYOffset = kernels::TableCells::kRoutineYOffset;
constexpr int32_t kRoutineTableYRange = kernels::TableCells::kRoutineYRange;

// The table's value at position (x, y), in table units after the position scales, by
// interpolation mode (0 none, 1 along X, 2 along Y, 3 both) and range mode (wrap around, or
// clamp to the edges). Every index stays inside the table; a NaN or infinite position reads
// as position 0 when wrapping. `t` must hold values and sizes of at least 1.
float ReadTableValue(const TableFields& t, float x, float y, int32_t interpolation, bool wrap);

// A position on an axis of n cells mapped into the table as a read by that mode sees it:
// clamped to [0, n - 1] or wrapped into [0, n), and truncated unless interpolated. NaN and
// infinite positions give 0.
float NormalizeTablePosition(float p, int32_t n, bool interpolated, bool wrap);

// The cell (column + row × DX) that a write at (x, y) stores into, by range mode.
int64_t TableWriteCell(const TableFields& t, float x, float y, bool wrap);

void RegisterTableRoutines();

}  // namespace events
