// MIDI remote of panel controls: the handler the instrument's controller, poly aftertouch and
// note tables call for a panel control whose remote is on.
#pragma once

#include <cstdint>

struct TModulMem;

namespace midisrc {

// (memory, controller or note number, value / 127, voice, unison index). Moves the control's
// first parameter when the number is its MIDI number, and the second parameter of an XY or
// Multi Picture when the number is the second MIDI number. Audio thread: allocates nothing and
// takes no lock; a Switch or Receive that moved asks its ensemble for a deferred rebuild.
void PanelRemoteHandler(TModulMem* mem, int32_t number, float value, int32_t voice, int32_t unison);

}  // namespace midisrc
