// X-input event routines of a one-channel Crossfade at event rate (per-voice handler set).
//
// Cells of a one-channel Crossfade at event rate: 0 the last position x, 1 the output, 2 the last
// value a of In0, 3 the last value b of In1. Each routine stores x unchanged in cell 0 of its
// voice, recomputes the output from the stored a and b and passes it on through the fan-out of
// output 0 to the same voice of each destination.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

namespace events {

// Linear law: out = a + (b - a) x, x not limited.
void CrossfadeXLinearPerVoice(TModulMem* m, int32_t voice, uint32_t bits);
// Curved law: out = g(xc) a + g(1 - xc) b, xc = x limited to 0 .. 1 (NaN counts as 1), g the
// crossfade curve 1 + (c1 + c2 u^2) u^2.
void CrossfadeXCurvedPerVoice(TModulMem* m, int32_t voice, uint32_t bits);

// Enters both routines as the one-channel X routines of the many-voice variant into the
// Crossfade definition's table. Program start-up, GUI thread.
void RegisterCrossfadeHandlers();

}  // namespace events
