// The value path: a new control position is quantised, written into the module's output and
// sent to the module's wired targets, internal connections, OSC targets, the host and the MIDI
// output. Runs on the GUI thread (panel, host, snapshot recall) and on the audio thread (MIDI
// remote, morph); takes no lock and allocates nothing except the OSC address and the Receive's
// selected-send text.
#pragma once

#include <cstdint>

struct TModulMem;
class TSModul;
class TOutPort;

// Moves the module's first control parameter to position p and sends it (CtrlDispatchFlags).
// An unchanged step does nothing unless force is set.
void SetValueAndSend(TModulMem* mem, float p, int32_t flags, bool force);
// The same for the second parameter of XY and Multi Picture (output cell 1).
void SetValueAndSendY(TModulMem* mem, float p, int32_t flags);

// Writes v into value cell k of voice 0.
void SetOutputCell(TModulMem* mem, int32_t k, float v);
// Fans v out on output k through the event fan-out (its loop guard and depth bound): every
// unmuted target's handler, once for each of its voices.
void SendEvent(TModulMem* mem, int32_t k, float v);
// A Start/Stop module's outputs for a transport state: 1 start, 2 continue, other stop.
void SendStartStop(TModulMem* mem, int32_t state);

// The fan-out table of output k of a module (TOutPort::GetFanOutIndex, the list the binding
// fills); k itself when the module has no such output.
int32_t FanOutTableOf(const TSModul* module, int32_t k);
// The fan-out table that output k of the memory sends on, or -1 when the memory has no owner,
// no fan-out tables or no such table.
int32_t SendTableOf(const TModulMem* mem, int32_t k);
