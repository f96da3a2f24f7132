// The table modules' ensemble: an Audio Table and an Event Table on a locked panel, for the
// display test that draws into and edits them.
#pragma once

class TEnsemble;
class TSModul;

namespace app {

// Places of the views on panel A of the instrument "Tables" (in its frame), and their bodies.
struct TablePlaces {
  static constexpr int kWaveX = 8, kWaveY = 24, kWaveWidth = 256, kWaveHeight = 64;
  static constexpr int kGridX = 8, kGridY = 130, kGridWidth = 256, kGridHeight = 128;
};

// One instrument "Tables": the Audio Table "Wave" with a table of 64 columns and one row (values
// -1 to 1, all 0) in style Line, and the Event Table "Grid" with a table of 16 columns and 8 rows
// (values 0 to 1, column c holding c / 16) in style 2D. Both tables are stored with their modules; both views start
// in Control mode. Returns the instrument.
TSModul* BuildTablesEnsemble(TEnsemble& ensemble);

}  // namespace app
