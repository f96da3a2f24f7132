// Routine ids of the MIDI-out handlers of Note (80) and Poly AT (84): a gate or pressure event
// of a voice becomes a note-on or a polyphonic key-pressure message for the note that the
// voice's pitch input "P" (audio input 0) gives through the control parameter's range From..To
// (mapped onto notes 0..127). RegisterMidiOutRoutines enters them into both routine tables.
//
// The message goes to the ensemble's MIDI output when the instrument's MIDI-out switch is on,
// and always to the OSC targets of the instrument's control parameter and to the instruments
// connected internally to this one. Nothing is sent while the ensemble resends stored values.
#pragma once

#include <cstdint>

namespace events {

constexpr int32_t kRoutineNoteGate = 125;       // Note G
constexpr int32_t kRoutinePolyPressure = 346;   // Poly AT AT

// Message kinds (status = 0x80 | kind << 4 | channel).
constexpr int32_t kMidiKindNoteOn = 1;
constexpr int32_t kMidiKindPolyPressure = 2;

void RegisterMidiOutRoutines();

}  // namespace events
