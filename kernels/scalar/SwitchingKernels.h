// Audio kernels of the switching and mixing families: Crossfade, Stereo Pan, Selector, Router
// M->1, Router 1->M, Distributor and Relay, one routine per law or mode, wrap, count and voice form.
//
// Every member has its count and settings built in; none reads a setting while it runs. Inputs
// are read through the input links, results are written only to the value cells of voices
// 0 .. mNumVoices - 1 (double arithmetic, one rounding per store; a pure move copies the 32
// bits). Audio thread, once per tick; no locks or allocation.
//
// Cells at audio rate: the named layouts of kernels/bodies/SwitchCells.h and PanCells.h.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

namespace scalar {

// Laws of Crossfade and Stereo Pan (the definitions' row: KernelTables::kLawLinear / kLawCurved).
enum class PanLaw : int32_t { kLinear = 0, kSine = 1 };
// Modes of Selector and Distributor as the mode field holds them (2 has no member).
enum class SwitchMode : int32_t { kLinear = 0, kSine = 1, kSwitch = 3 };

// Members by count (null outside the range); oneVoice picks the single-voice form.
Kernel CrossfadeKernelFor(PanLaw law, int32_t channels, bool oneVoice);   // channels 1..8
Kernel StereoPanKernelFor(PanLaw law, int32_t channels, bool oneVoice);   // channels 1..8
Kernel SelectorKernelFor(bool wrap, SwitchMode mode, int32_t signalInputs, bool oneVoice);  // 1..16
Kernel RouterManyOneKernelFor(bool wrap, int32_t signalInputs, bool oneVoice);  // 1..16
Kernel RouterOneManyKernelFor(bool wrap, int32_t outputs, bool oneVoice);       // 1..16
Kernel DistributorKernelFor(bool wrap, SwitchMode mode, int32_t outputs, bool oneVoice);  // 1..16
Kernel RelayKernelFor(int32_t inputPorts, bool oneVoice);                       // 2 or 3

// Fills the definitions' kernel tables (KernelTables) for these families, every law or mode,
// wrap, count and variant. Program start-up, GUI thread, before any process list is built.
void RegisterSwitchingKernels();

}  // namespace scalar
