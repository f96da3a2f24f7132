// Kernels of the table modules Audio Table (208) and Event Table (421).
//
// The kernels read the table the module shares with its other client modules through the
// pointer cell kTableDataCell, which holds a TableKernelData that the table's owner keeps up
// to date (null: no table; the kernel then leaves its outputs alone).
#pragma once

#include <cstdint>

#include "kernels/bodies/TableCells.h"
#include "structure/EngineTypes.h"

namespace ScalarKernels {

// What a table kernel needs of a table: row after row of columns floats.
struct TableKernelData {
  float* data = nullptr;  // columns x rows floats, row after row
  int32_t columns = 0;
  int32_t rows = 0;
};

// Pointer cell of the table data and output cell of the value read: kernels::TableCells.
constexpr int32_t kTableDataCell = kernels::TableCells::kTableDataCell;
constexpr int32_t kTableOutCell = kernels::TableCells::kReadValue;

// Index-mode bits: stepped columns (positions truncated to whole columns) and stepped rows.
constexpr int32_t kIndexSteppedColumns = 1;
constexpr int32_t kIndexSteppedRows = 2;

// The kernel of a table type (208 or 421) for a variant, index mode 0..3, clamp flag and
// one-row table; null for other types or modes.
Kernel GetTableKernel(int32_t typeId, int32_t variant, int32_t indexMode, bool clamp, bool oneRow);
// The empty kernel of a suspended table module.
void EmptyKernel(TModulMem* m);

// Reads the table at the fractional column x and row y (in table units), interpolated on the
// axes the index mode does not step; positions are clamped or wrapped as the flag says.
float ReadTable(const TableKernelData& t, double x, double y, int32_t indexMode, bool clamp);

}  // namespace ScalarKernels
