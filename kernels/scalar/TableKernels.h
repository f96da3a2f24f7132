// Kernels of the table modules Audio Table (208) and Event Table (421).
//
// The kernels read the table the module shares with its other client modules through the
// pointer cell kTableDataCell, which holds the table's TableFields (values, sizes, position
// scales). The kernel choice keeps the pointer up to date whenever it chooses a reading kernel;
// the table is suspended (the empty kernel runs) while its values array or sizes change. A null
// pointer (no table) leaves the outputs alone.
//
// Per voice: the read position is RX × X scale, RY × Y scale (in cells, row 0 for a one-row
// table), read by the module's interpolation mode and range mode (kernels/bodies/TableReading.h)
// into Out. The Audio Table also writes: while W is above 0, In (limited to the table's value
// range) goes to the cell at WX × X scale, WY × Y scale.
#pragma once

#include <cstdint>

#include "kernels/bodies/TableCells.h"
#include "structure/EngineTypes.h"

namespace ScalarKernels {

// Pointer cell of the table fields and output cell of the value read: kernels::TableCells.
constexpr int32_t kTableDataCell = kernels::TableCells::kTableDataCell;
constexpr int32_t kTableOutCell = kernels::TableCells::kReadValue;

// The kernel of a table type (208 or 421) for a variant (KernelTables::kOneVoice or
// kManyVoices), interpolation mode 0..3, clamp flag and one-row table; null for other types,
// variants or modes.
Kernel GetTableKernel(int32_t typeId, int32_t variant, int32_t interpolation, bool clamp, bool oneRow);
// The empty kernel of a suspended table module.
void EmptyKernel(TModulMem* m);

}  // namespace ScalarKernels
