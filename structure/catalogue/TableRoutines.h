// Routine ids of the table family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/TableCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::TableCells
constexpr int32_t kTableRead = 146;
constexpr int32_t kTableWrite = 147;
constexpr int32_t kTableXOffset = 149;
constexpr int32_t kTableXRange = 150;
constexpr int32_t kTableYOffset = 151;
constexpr int32_t kTableYRange = 152;

}  // namespace routines
