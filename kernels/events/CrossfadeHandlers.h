// Event routines of Stereo Pan (159) and Crossfade (158): for each law, channel count or input
// and voice form, a routine that stores the arriving value in its slot and recomputes and sends
// the channels it affects (slots: kernels/bodies/PanCells.h).
//
// "Pan" or "X" recomputes all N channels; an input of channel k recomputes channels 1 to k, in
// channel order, L before R. Every recomputed channel is sent, changed or not: a one-voice module
// to every voice of each destination, a polyphonic one to the voice it was called for. The pan
// gains and the sine-law crossfade gains are formed once per call; the linear crossfade reads X
// again for every channel. Runs on the thread that delivers the event; no lock, no allocation.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

namespace events {

// The routine of input `input` (0 is "Pan" / "X") of a module with `channels` channels, for the
// law row (KernelTables::kLawLinear / kLawCurved) and voice form; null outside the ranges.
EventRoutine StereoPanRoutine(int32_t law, int32_t input, int32_t channels, bool oneVoice);
EventRoutine CrossfadeRoutine(int32_t law, int32_t input, int32_t channels, bool oneVoice);

// Enters every member into the Stereo Pan and Crossfade slots of
// structure/definitions/KernelTables.h. Program start-up, GUI thread.
void RegisterCrossfadeHandlers();

}  // namespace events
