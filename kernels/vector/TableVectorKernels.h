// The vector kernels of the table modules (Audio Table 208, Event Table 421): four voices a
// step over the scalar kernels' cells, lane by lane through the same single-precision reads and
// writes, so every lane gives the bits of the scalar kernel for that voice.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

namespace kernels::vector {

// The kernel for a table type, interpolation mode 0..3, clamp flag, one-row table and voice
// count: one voice vector for 2 to 4 voices, two for 5 to 8, every vector for more; null for
// one voice, other types or modes.
Kernel GetTableVectorKernel(int32_t typeId, int32_t interpolation, bool clamp, bool oneRow, int32_t voices);

}  // namespace kernels::vector
