// The named cell layout of the table family: Audio Table (208) and Event Table (421), and the
// view inputs they share. The read handler and the kernels write the read value's cell; the
// positions come through the input links; the kernels find the table through a pointer cell.
#pragma once

#include <cstdint>

#include "structure/catalogue/TableRoutines.h"

namespace kernels {

struct TableCells {
  // Input links (both types); Audio Table also has the value to write and the write gate.
  static constexpr int32_t kReadXInput = 0;   // RX
  static constexpr int32_t kReadYInput = 1;   // RY
  static constexpr int32_t kWriteXInput = 2;  // WX
  static constexpr int32_t kWriteYInput = 3;  // WY
  static constexpr int32_t kWriteValueInput = 4;
  static constexpr int32_t kWriteGateInput = 5;
  // Cells and event outputs: DX (0), DY (1), Out (2, the last value read).
  static constexpr int32_t kSizeXOutput = 0;
  static constexpr int32_t kSizeYOutput = 1;
  static constexpr int32_t kReadValue = 2;
  // The pointer cell of the kernels' table data (the last of the 20 cells of both types).
  static constexpr int32_t kTableDataCell = 19;

  // Read: reads at (RX, RY), sends on kReadValue
  static constexpr int32_t kRoutineRead = routines::kTableRead;
  static constexpr int32_t kRoutineWrite = routines::kTableWrite;  // In: writes at (WX, WY)
  // View inputs (Event Table and Audio Table), no cells: the table view's records.
  static constexpr int32_t kRoutineXOffset = routines::kTableXOffset;  // XO
  static constexpr int32_t kRoutineXRange = routines::kTableXRange;  // XR
  static constexpr int32_t kRoutineYOffset = routines::kTableYOffset;  // YO
  static constexpr int32_t kRoutineYRange = routines::kTableYRange;  // YR
};

}  // namespace kernels
