// The rules by which MIDI remote moves a panel control: relative (incremental) controllers and
// the panel soft takeover.
#pragma once

class TCtrlParam;

namespace midisrc {

// Relative controllers: the incoming value x (data / 127) is a step code applied to the
// control's current MIDI value c (65 / 63: c +/- 1, 66 / 62: +/- 3, 67 / 61: +/- 5, 64: 64
// itself, others c + 2m - 128); the result, within 0..127, as a position within 0..1.
float IncrementalPosition(const TCtrlParam& param, float x);

// Panel soft takeover with current position c, last remote value l and new value p: taken when
// the controller comes from below (l < c + 0.005) and p lies above c, or from above
// (l > c - 0.005) and p lies below c.
bool PanelSoftTakeover(float c, float l, float p);

}  // namespace midisrc
