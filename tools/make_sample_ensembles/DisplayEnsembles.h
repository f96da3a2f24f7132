// The display controls' ensemble: lamps in every colour scheme, an RGB lamp, a plain and a level
// meter, an envelope's graph, a Scope and an XY field feeding a meter, all fed by constant
// values (faders kept off the panel) so that the panel stands still while the ensemble plays.
#pragma once

class TEnsemble;
class TSModul;

namespace app {

// Places of the views on panel A of the instrument "Displays" (in its frame).
struct DisplayPlaces {
  static constexpr int kLampX = 8, kLampY = 24, kLampPitch = 48;  // five schemes, then the RGB lamp
  static constexpr int kMeterX = 8, kMeterY = 56;                 // "Mtr" of the XY's X, then "Lvl"
  static constexpr int kLevelX = 40;
  static constexpr int kGraphX = 72, kGraphY = 56;                // the envelope's graph
  static constexpr int kScopeX = 72, kScopeY = 124;               // the Scope's graph
  static constexpr int kXYX = 296, kXYY = 24;                     // the XY field
};

// The XY's positions at the start (X, Y, both 0..1).
constexpr float kDisplaysXYStart = 0.2f;

// One instrument "Displays" of one voice: lamps "Lamp 0" to "Lamp 4" in the five colour
// schemes lit by the fader "One" at 1 and "RGB" by faders at 0.5, 0 and 1 (all kept off the
// panel); the meter "Mtr" of 10 segments fed by the XY's X output and the level meter "Lvl" of
// 10 segments (-60 to 0 dB) fed by "One"; the ADSR "Env" with its graph shown; the Scope
// "Scope" of "One"; the XY "XY" of object type 2 (a bar) with fade time 50, its inputs X1, Y1,
// X2, Y2 at 0.25, 0.75, 0.5 and 0.5 from faders kept off the panel, both positions at
// kDisplaysXYStart.
// Returns the instrument.
TSModul* BuildDisplaysEnsemble(TEnsemble& ensemble);

}  // namespace app
