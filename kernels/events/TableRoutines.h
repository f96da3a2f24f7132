// Routine ids of the table modules' event handlers (Event Table 421, and the view inputs that
// Event Table and Audio Table 208 share); RegisterTableRoutines enters them into both routine
// tables. The handlers reach the table, its parameters and the view records through the
// installed table access (structure/TableAccess.h).
//
// Cells and inputs: kernels::TableCells.
#pragma once

#include <cstdint>

#include "kernels/bodies/TableCells.h"

namespace events {

constexpr int32_t kRoutineTableRead = kernels::TableCells::kRoutineRead;
constexpr int32_t kRoutineTableWrite = kernels::TableCells::kRoutineWrite;
constexpr int32_t kRoutineTableXOffset = kernels::TableCells::kRoutineXOffset;
constexpr int32_t kRoutineTableXRange = kernels::TableCells::kRoutineXRange;
constexpr int32_t kRoutineTableYOffset = kernels::TableCells::kRoutineYOffset;
constexpr int32_t kRoutineTableYRange = kernels::TableCells::kRoutineYRange;

// Reading and writing positions: kernels/bodies/TableReading.h.
void RegisterTableRoutines();

}  // namespace events
