// Handlers that write a setting instead of passing values on: the instrument and ensemble
// settings (Tuning, Note Range, Midi Channel, Master, the two rebuild settings, Set Random), the
// inputs that set the module's panel control through the value path or quietly, the word stores
// and OSC Send. None sends on the module's own outputs. The Snapshot module's handlers drive
// its instrument's snapshots (SnapshotRoutines.cpp). Ids and cells:
// kernels/bodies/ControlCells.h. RegisterEventHandlers calls both registrations.
#pragma once

#include <cstdint>

#include "kernels/bodies/ControlCells.h"

namespace events {

// The whole number of an event's value toward zero, for settings that take one: NaN counts as 0
// and values beyond the 32-bit range give its ends.
int32_t TruncatedSetting(float v);

// The seed word of Set Random for a value: s = trunc(v), (s << 9) ^ s ^ (s << 18) ^ 0x5AA55AA5.
uint32_t RandomSeedOf(float v);

// Instrument and ensemble settings; also installs the master level's gain conversion.
void RegisterInstrumentSettingRoutines();
// Panel-control setters, word stores and OSC Send (after the oscillator handlers, whose Geiger
// Rnd store the word-4 store shares).
void RegisterControlSetterRoutines();
// The Snapshot module's handlers, in the one-voice table only.
void RegisterSnapshotRoutines();

}  // namespace events
