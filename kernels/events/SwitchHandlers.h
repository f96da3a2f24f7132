// Event routines of the switch modules: Selector, Distributor, Router M->1, Router 1->M, Relay
// and Router, for every law, wrap setting, count and voice mode (cells: kernels/bodies/SwitchCells.h).
//
// Every routine stores what arrives, works out its outputs, stores each output cell and then
// sends it: a one-voice module to every voice of each destination, a polyphonic one to the
// voice it was called for. The position rules are those of the audio kernels
// (kernels/scalar/SwitchLaws.h), so both rates select the same inputs. A selection cell that
// names no cell of the block (a rebuild carried it from a larger block) counts as 0.
// Runs on the thread that delivers the event; no lock, no allocation.
#pragma once

#include <cstdint>

#include "structure/EngineTypes.h"

namespace events {

// The pair update of a crossfading Distributor: Out[SelA] := In x GainA, sent on output SelA,
// then Out[SelB] := In x GainB, sent on output SelB (both products formed first).
void SendGainPairMono(TModulMem* m);
void SendGainPairVoice(TModulMem* m, int32_t voice);

// Enters every member into the slots of structure/definitions/KernelTables.h that the six
// definitions read. Program start-up, GUI thread.
void RegisterSwitchHandlers();

}  // namespace events
