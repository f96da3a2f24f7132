// Routine ids of the pitch inputs that the catalogue's port tables name. The handlers behind
// them write a module's frequency cell; the kernels' cell layouts take these ids from here, so
// the number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

constexpr int32_t kPitchHz = 34;        // frequency in Hz, scaled by the kernel
constexpr int32_t kPitchInc = 35;       // phase increment, held at 1
constexpr int32_t kPitchIncSymm = 36;   // phase increment, then the symmetry coefficients
constexpr int32_t kPitchIncTri = 37;    // phase increment, held at 1.99
constexpr int32_t kPitchIncSine = 38;   // phase increment of the 256-step sine table

}  // namespace routines
