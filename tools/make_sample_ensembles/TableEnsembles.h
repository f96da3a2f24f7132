// The table modules' ensemble: an Audio Table and an Event Table on a locked panel, for the
// display test that draws into and edits them.
#pragma once

class TEnsemble;
class TSModul;

namespace app {

// Places of the views on panel A of the instrument "Tables" (in its frame), and their bodies.
struct TablePlaces {
  static constexpr int kWaveX = 8, kWaveY = 24, kWaveWidth = 256, kWaveHeight = 64;
  static constexpr int kGridX = 8, kGridY = 140, kGridWidth = 256, kGridHeight = 128;
};

// One instrument "Tables": the Audio Table "Wave" with a table of 64 columns and one row (values
// -1 to 1, all 0) in style Line, and the Event Table "Grid" with a table of 16 columns and 8 rows
// (values 0 to 1, column c holding c / 16) in style 2D. Both tables are stored with their modules; both views start
// in Control mode. A Ramp Osc at kTableWaveHz (faders "Frequency" and "Phase span" beside the
// views) reads Wave once a period, into Audio Out 1 and 2. Returns the instrument.
TSModul* BuildTablesEnsemble(TEnsemble& ensemble);

// The wave table: a Ramp Osc at kTableWaveHz (amplitude 0.5, so one period runs -0.5 to 0.5)
// reads the Audio Table "Wave" of kTableWaveColumns columns and one row (X units relative, X
// interpolated, wrapping), holding one period of a sine of amplitude kTableWaveLevel; the read
// times the note's gate into Audio Out 1 and 2. One voice. Returns the instrument.
constexpr float kTableWaveHz = 441.0f;
constexpr int kTableWaveColumns = 64;
constexpr float kTableWaveLevel = 0.5f;
TSModul* BuildTableWaveEnsemble(TEnsemble& ensemble);

// The pitch steps: a Clock Osc at kTableStepHz counts a Counter up and then reads the Event
// Table "Steps" (stepped, wrapping) at the count; the table's kTableStepCount columns hold the
// pitches TableStepPitch(k), sent into the pitch of a Sine at level 0.5, into Audio Out 1 and 2.
// One voice. Returns the instrument.
constexpr float kTableStepHz = 8.0f;
constexpr int kTableStepCount = 4;
constexpr float TableStepPitch(int k) { return k == 0 ? 57.0f : (k == 1 ? 64.0f : (k == 2 ? 69.0f : 76.0f)); }
TSModul* BuildTableStepsEnsemble(TEnsemble& ensemble);

}  // namespace app
