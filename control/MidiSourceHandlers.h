// The handlers of the MIDI source modules: they turn a note, controller, aftertouch, pitch bend
// or program change from an instrument's MIDI tables into event values, write them into the
// module's output and send them to its targets. Also the value mappings of MIDI data through a
// module's control parameter.
//
// They run on the audio thread (MIDI dispatch) or on the thread that sends internal MIDI; they
// allocate nothing and take no lock.
#pragma once

#include <cstdint>

class TCtrlParam;
struct TModulMem;

namespace midisrc {

// A normalised MIDI value (data byte / 127) through the parameter's range: mFrom up to
// mMidiLow / 127, mTo from mSteps / 127 on, linear in between. A null parameter maps 0..1 to
// itself.
float MidiToValue(const TCtrlParam* param, float x);
// An integer data byte through the range: mFrom up to mMidiLow, mTo from mSteps on.
float MidiIntToValue(const TCtrlParam* param, int32_t n);
// A position through the range, quantised (TCtrlParam::MidiPositionToValue).
float MidiPositionToValue(const TCtrlParam* param, float p);

// The offset factor of unison index u: (u + 1) / 2 for odd u, -u / 2 for even u.
float UnisonFactor(int32_t u);

// Poly style: output 0 of the voice, sent to that voice of every target (a memory of one voice
// uses mono style). Mono style: the output of every voice of the memory, sent to every voice of
// every target.
void WritePoly(TModulMem* mem, int32_t voice, float value);
void WriteMono(TModulMem* mem, float value);

// Note-on and note-off table handlers: (memory, note, value, voice, unison index). A value
// above 0 is a note on (velocity / 127); 0 or below a note off (minus the release velocity).
void NotePitchHandler(TModulMem* mem, int32_t note, float value, int32_t voice, int32_t unison);
void SpreadHandler(TModulMem* mem, int32_t note, float value, int32_t voice, int32_t unison);
void OnVelocityHandler(TModulMem* mem, int32_t note, float value, int32_t voice, int32_t unison);
void OffVelocityHandler(TModulMem* mem, int32_t note, float value, int32_t voice, int32_t unison);
void GateHandler(TModulMem* mem, int32_t note, float value, int32_t voice, int32_t unison);
void SingleTriggerGateHandler(TModulMem* mem, int32_t note, float value, int32_t voice, int32_t unison);
void SelectedGateHandler(TModulMem* mem, int32_t note, float value, int32_t voice, int32_t unison);
// Poly aftertouch table: (memory, note, value, voice or -1).
void PolyAftertouchHandler(TModulMem* mem, int32_t note, float value, int32_t voice, int32_t unison);
// Controller table (Controller) and poly aftertouch table (SelPolyAT): (memory, number, value).
void ControllerHandler(TModulMem* mem, int32_t number, float value, int32_t voice, int32_t unison);
// The list handlers.
void PitchBendHandler(TModulMem* mem, int32_t lsb, float high);
void ChannelAftertouchHandler(TModulMem* mem, int32_t pressure);
void ProgramChangeHandler(TModulMem* mem, int32_t program);

// Installs these handlers into the instrument's MIDI tables (TInstr). Once, at program start,
// before an ensemble is built.
void RegisterMidiSourceHandlers();

}  // namespace midisrc
