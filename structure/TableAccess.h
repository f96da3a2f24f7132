// What the table modules' event handlers reach of a table module: its table, its table
// parameters and its view records. The audio-file library installs the implementation at
// start-up; without it (the default) every table answers "not usable" and the handlers do
// nothing.
#pragma once

#include <cstdint>

class TRealArray;
class TArrayModParams;
class TSModul;

// The fields of a table that a handler uses during one event.
struct TableFields {
  float* values = nullptr;  // dx × dy floats, row after row: column c of row r at c + r × dx
  int32_t dx = 0;           // width, at least 1
  int32_t dy = 0;           // height, at least 1
  float minimum = 0.0f;     // value range
  float maximum = 0.0f;
  float xScale = 1.0f;      // position scales
  float yScale = 1.0f;
};

// One range record of a table view (the horizontal axis or the value axis). The view lies
// between lower + fraction × span and upper − (1 − fraction) × span; the views redraw from it.
struct TableViewRange {
  float lower = 0.0f;
  float upper = 0.0f;
  float span = 0.0f;    // visible span
  float offset = 0.0f;  // current offset
  float fraction = 0.0f;
  int32_t keepInside = 0;
  float minSpan = 0.0f;  // limits of the visible span
  float maxSpan = 0.0f;
  // Value axis only:
  int32_t spanFlag = 0;  // set to 1 when a span of 0 or less was asked for
};

// Interpolation modes of the table parameters.
constexpr int32_t kTableInterpolateNone = 0;
constexpr int32_t kTableInterpolateX = 1;
constexpr int32_t kTableInterpolateY = 2;
constexpr int32_t kTableInterpolateXY = 3;

// The defaults answer "no table", "no view records" and leave values unscaled. Every member may
// run on the audio thread: no lock, no allocation.
class ITableAccess {
 public:
  virtual ~ITableAccess() = default;
  // Fills `out` and answers true when the table may be used (it exists and is not being loaded
  // or imported) and its sizes are at least 1 with values present.
  virtual bool GetFields(TRealArray* table, TableFields& out) { return false; }
  // GUI thread: the sizes, value range and position scales of a table (no values), also while
  // it is being replaced or resized; false without a table.
  virtual bool GetShape(const TRealArray* table, TableFields& out) const { return false; }
  // Sets the table's changed flag, which the table views poll.
  virtual void MarkChanged(TRealArray* table) {}
  // The value times the scale factor of the table's first (horizontal) or second (value) unit.
  virtual float ScaleByFirstUnits(const TRealArray* table, float value) const { return value; }
  virtual float ScaleBySecondUnits(const TRealArray* table, float value) const { return value; }
  // Interpolation mode (kTableInterpolate...) and range mode (0 wrap around, else clamp).
  virtual int32_t GetInterpolation(const TArrayModParams* params) const { return kTableInterpolateNone; }
  virtual int32_t GetRangeMode(const TArrayModParams* params) const { return 0; }
  // The module's view records; null when the module has no view parameters.
  virtual TableViewRange* GetHorizontalRange(TSModul* module) { return nullptr; }
  virtual TableViewRange* GetValueRange(TSModul* module) { return nullptr; }
};

// The installed table access; never null.
ITableAccess& GetTableAccess();
// Installs the implementation (null restores the default). At start-up.
void SetTableAccess(ITableAccess* access);
