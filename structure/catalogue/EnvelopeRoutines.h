// Routine ids of the envelope family's event inputs that the catalogue's port tables name. The
// cell layouts of kernels/bodies/EnvelopeCells.h, which name the cells their handlers write, take
// these ids from here, so each number lives in one place.
#pragma once

#include <cstdint>

namespace routines {

// kernels::EnvelopeCells
constexpr int32_t kEnvelopeGateAHDSR = 63;
constexpr int32_t kEnvelopeGateBreakpoint = 64;
constexpr int32_t kEnvelopeHold = 66;
constexpr int32_t kEnvelopeAttack = 67;
constexpr int32_t kEnvelopeDecay = 68;
constexpr int32_t kEnvelopeDecay1 = 69;
constexpr int32_t kEnvelopeRelease = 70;
constexpr int32_t kEnvelopeSustain = 71;
constexpr int32_t kEnvelopeBreakpoint = 72;
constexpr int32_t kEnvelopeNewGate = 226;
constexpr int32_t kEnvelopeNewAttack = 227;
constexpr int32_t kEnvelopeNewDecay = 228;
constexpr int32_t kEnvelopeNewRelease = 229;
constexpr int32_t kEnvelopeNewSustain = 230;

// kernels::RampEnvelopeCells
constexpr int32_t kRampEnvelopeGate = 65;
constexpr int32_t kRampEnvelopeTimeFirst = 73;
constexpr int32_t kRampEnvelopeTimeRelease = 78;
constexpr int32_t kRampEnvelopeLevelFirst = 79;

// The time and the level input of ramp 1 .. 5.
constexpr int32_t RampEnvelopeTime(int32_t ramp) { return kRampEnvelopeTimeFirst + ramp - 1; }
constexpr int32_t RampEnvelopeLevel(int32_t ramp) { return kRampEnvelopeLevelFirst + ramp - 1; }

}  // namespace routines
