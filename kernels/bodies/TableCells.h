// The named cell layout of the table family: Event Table (421) and the view inputs it shares
// with Audio Table (208). The read handler writes the read value's cell; the positions come
// through the input links.
#pragma once

#include <cstdint>

namespace kernels {

struct TableCells {
  // Input links of the Event Table.
  static constexpr int32_t kReadXInput = 0;   // RX
  static constexpr int32_t kReadYInput = 1;   // RY
  static constexpr int32_t kWriteXInput = 2;  // WX
  static constexpr int32_t kWriteYInput = 3;  // WY
  // Cells and event outputs: DX (0), DY (1), Out (2, the last value read).
  static constexpr int32_t kSizeXOutput = 0;
  static constexpr int32_t kSizeYOutput = 1;
  static constexpr int32_t kReadValue = 2;

  static constexpr int32_t kRoutineRead = 146;     // Read: reads at (RX, RY), sends on kReadValue
  static constexpr int32_t kRoutineWrite = 147;    // In: writes at (WX, WY)
  // View inputs (Event Table and Audio Table), no cells: the table view's records.
  static constexpr int32_t kRoutineXOffset = 149;  // XO
  static constexpr int32_t kRoutineXRange = 150;   // XR
  static constexpr int32_t kRoutineYOffset = 151;  // YO
  static constexpr int32_t kRoutineYRange = 152;   // YR
};

}  // namespace kernels
