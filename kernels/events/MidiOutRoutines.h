// The MIDI-out event handlers (Note 80, Pitchbend 81, Controller 82, Chan. AT 83, Poly AT 84,
// SelPolyAT 85, Prog. Ch. 86, Start/Stop 87, Clock 88, Song Position 89): an event becomes a MIDI
// message on up to three roads. The port message goes to the ensemble's MIDI output when the
// instrument's MIDI-out switch is on; the OSC message to the OSC targets of the instrument
// module's control parameter; the internal MIDI to the instruments connected internally to this
// one. Nothing is sent while the ensemble resends stored values. Note and Poly AT are entered
// into both routine tables, the others (modules that always run with one voice) into the
// single-voice table only. Cells and ids: kernels/bodies/ControlCells.h.
#pragma once

#include <cstdint>

#include "kernels/bodies/ControlCells.h"

namespace events {

constexpr int32_t kRoutineNoteGate = kernels::MidiOutModules::kNoteGate;          // Note G
constexpr int32_t kRoutinePolyPressure = kernels::MidiOutModules::kPolyPressure;  // Poly AT AT

// Message kinds of the port message (status = 0x80 | kind << 4 | channel), the internal MIDI
// and the OSC message.
constexpr int32_t kMidiKindNoteOn = 1;
constexpr int32_t kMidiKindPolyPressure = 2;
constexpr int32_t kMidiKindController = 3;
constexpr int32_t kMidiKindProgramChange = 4;
constexpr int32_t kMidiKindChannelPressure = 5;
constexpr int32_t kMidiKindPitchBend = 6;
constexpr int32_t kMidiKindClock = 8;
constexpr int32_t kMidiKindStart = 9;
constexpr int32_t kMidiKindStop = 10;
constexpr int32_t kMidiKindContinue = 11;
constexpr int32_t kMidiKindSongPosition = 12;

void RegisterMidiOutRoutines();

}  // namespace events
