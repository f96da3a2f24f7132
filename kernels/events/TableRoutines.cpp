// Event handlers of the table modules: reading and writing Event Table's table by event, and
// moving and sizing the visible part of a table view.
#include "kernels/events/TableRoutines.h"

#include <algorithm>
#include <cmath>

#include "kernels/events/LogicRoutinesCommon.h"
#include "structure/TableAccess.h"

namespace events {

namespace {

using routines::InputOf;
using routines::SendValue;
using kernels::TableCells;

// A whole number (trunc of a position) reduced into 0 .. n - 1; the remainder is exact in
// double precision, so no position is too large. NaN and infinities give 0.
int32_t Reduce(double whole, int32_t n) {
  if (!std::isfinite(whole)) return 0;
  double r = std::fmod(whole, static_cast<double>(n));
  if (r < 0.0) r += n;
  return static_cast<int32_t>(r);
}

struct Axis {
  int32_t index = 0;
  int32_t next = 0;  // the neighbour an interpolation blends towards
  float fraction = 0.0f;
};

Axis WrapInterpolated(float p, int32_t n) {
  Axis a;
  if (!std::isfinite(p)) {
    a.next = Reduce(1.0, n);
    return a;
  }
  const float i = std::trunc(p);
  if (p < 0.0f) {
    // (i mod n) + (n - 1): one below, so that the fraction runs up from the lower neighbour.
    a.index = Reduce(static_cast<double>(i) - 1.0, n);
    a.fraction = (p + 1.0f) - i;
  } else {
    a.index = Reduce(i, n);
    a.fraction = p - i;
  }
  a.next = a.index + 1 == n ? 0 : a.index + 1;
  return a;
}

int32_t WrapStepped(float p, int32_t n) {
  if (!std::isfinite(p)) return 0;
  return p < 0.0f ? Reduce(std::trunc(p - 1.0f), n) : Reduce(std::trunc(p), n);
}

Axis ClampInterpolated(float p, int32_t n) {
  const int32_t last = n - 1;
  const float lastF = static_cast<float>(last);
  float pc = p;
  if (!(p >= 0.0f)) pc = 0.0f;  // negative or NaN
  if (pc > lastF) pc = lastF;
  Axis a;
  a.index = static_cast<int32_t>(std::min(static_cast<double>(pc), static_cast<double>(last)));
  a.fraction = pc - static_cast<float>(a.index);
  a.next = std::min(a.index + 1, last);
  return a;
}

int32_t ClampStepped(float p, int32_t n) {
  const int32_t last = n - 1;
  if (!(p >= 0.0f)) return 0;  // negative or NaN
  if (p > static_cast<float>(last)) return last;
  return static_cast<int32_t>(std::min(static_cast<double>(p), static_cast<double>(last)));
}

Axis AxisOf(float p, int32_t n, bool interpolated, bool wrap) {
  if (interpolated) return wrap ? WrapInterpolated(p, n) : ClampInterpolated(p, n);
  Axis a;
  a.index = wrap ? WrapStepped(p, n) : ClampStepped(p, n);
  a.next = a.index;
  return a;
}

// Whether the fields describe a table that can be indexed.
bool Usable(const TableFields& t) { return t.values != nullptr && t.dx >= 1 && t.dy >= 1; }

// The table, its fields and its parameters of the memory's module; false when any is missing
// or the table is busy.
struct TableOfModule {
  TSModul* mod = nullptr;
  TableFields fields;
  int32_t interpolation = 0;
  bool wrap = true;
};
bool FindTable(TModulMem* m, TableOfModule& out) {
  TSModul* mod = m->mpMod;
  if (mod == nullptr || mod->mpTable == nullptr || mod->mpArrayModParams == nullptr) return false;
  ITableAccess& access = GetTableAccess();
  if (!access.GetFields(mod->mpTable, out.fields) || !Usable(out.fields)) return false;
  out.mod = mod;
  out.interpolation = access.GetInterpolation(mod->mpArrayModParams);
  out.wrap = access.GetRangeMode(mod->mpArrayModParams) == 0;
  return true;
}

// The event's value is not used: every event reads. The value is sent before it is stored.
template <bool One>
void TableRead(TModulMem* m, int32_t voice, uint32_t) {
  if (!VoiceCells<One>::Writable(m, voice, TableCells::kReadValue)) return;
  TableOfModule t;
  if (!FindTable(m, t)) return;
  const VoiceCells<One> s{m, voice};
  const float x = InputOf(s, TableCells::kReadXInput) * t.fields.xScale;
  const float y = InputOf(s, TableCells::kReadYInput) * t.fields.yScale;
  const float value = ReadTableValue(t.fields, x, y, t.interpolation, t.wrap);
  SendValue(s, TableCells::kReadValue, value);
  s[TableCells::kReadValue] = value;
}

template <bool One>
void TableWrite(TModulMem* m, int32_t voice, uint32_t bits) {
  if (m->mpOut == nullptr || (!One && static_cast<uint32_t>(voice) >= static_cast<uint32_t>(m->mNumVoices))) return;
  TableOfModule t;
  if (!FindTable(m, t)) return;
  float v = ValueOf(bits);
  if (std::isnan(v)) {
    v = t.fields.maximum;
  } else if (v < t.fields.minimum) {
    v = t.fields.minimum;
  } else if (v > t.fields.maximum) {
    v = t.fields.maximum;
  }
  const VoiceCells<One> s{m, voice};
  const float x = InputOf(s, TableCells::kWriteXInput) * t.fields.xScale;
  const float y = InputOf(s, TableCells::kWriteYInput) * t.fields.yScale;
  t.fields.values[TableWriteCell(t.fields, x, y, t.wrap)] = v;
  GetTableAccess().MarkChanged(t.mod->mpTable);
}

// Offset of one view axis, kept within the record's limits (and, with keep-inside, so that the
// visible span stays inside them). A NaN offset is not stored.
void MoveView(TableViewRange* r, float v) {
  if (std::isnan(v)) return;
  if (v < r->lower) v = r->lower;
  if (v > r->upper) v = r->upper;
  if (r->keepInside != 0) {
    const float low = r->lower + r->fraction * r->span;
    const float high = r->upper - (1.0f - r->fraction) * r->span;
    if (v < low) v = low;
    if (v > high) v = high;
  }
  if (v != r->offset) r->offset = v;
}

// The view record of one axis of the memory's module, with the event's value converted by that
// axis's unit record; null without a table or view records.
struct ViewEvent {
  TableViewRange* range = nullptr;
  float value = 0.0f;
};
ViewEvent FindView(TModulMem* m, bool horizontal, uint32_t bits) {
  TSModul* mod = m->mpMod;
  if (mod == nullptr || mod->mpTable == nullptr) return {};
  ITableAccess& access = GetTableAccess();
  ViewEvent e;
  e.range = horizontal ? access.GetHorizontalRange(mod) : access.GetValueRange(mod);
  if (e.range == nullptr) return {};
  e.value = horizontal ? access.ScaleByFirstUnits(mod->mpTable, ValueOf(bits))
                       : access.ScaleBySecondUnits(mod->mpTable, ValueOf(bits));
  return e;
}

// A span kept within the record's span limits, stored when it changed.
void SetSpan(TableViewRange* r, float v) {
  if (v < r->minSpan) v = r->minSpan;
  if (v > r->maxSpan) v = r->maxSpan;
  if (v != r->span) r->span = v;
}

void TableXOffset(TModulMem* m, int32_t, uint32_t bits) {
  if (const ViewEvent e = FindView(m, true, bits); e.range != nullptr) MoveView(e.range, e.value);
}

void TableYOffset(TModulMem* m, int32_t, uint32_t bits) {
  if (const ViewEvent e = FindView(m, false, bits); e.range != nullptr) MoveView(e.range, e.value);
}

// The visible span of the horizontal axis. A NaN span is not stored.
void TableXRange(TModulMem* m, int32_t, uint32_t bits) {
  const ViewEvent e = FindView(m, true, bits);
  if (e.range != nullptr && !std::isnan(e.value)) SetSpan(e.range, e.value);
}

// A span of 0 or less (or NaN) becomes -1.0 and raises the record's flag.
void TableYRange(TModulMem* m, int32_t, uint32_t bits) {
  const ViewEvent e = FindView(m, false, bits);
  if (e.range == nullptr) return;
  float v = e.value;
  if (!(v > 0.0f)) {
    v = -1.0f;
    if (e.range->spanFlag != 1) e.range->spanFlag = 1;
  }
  SetSpan(e.range, v);
}

}  // namespace

float NormalizeTablePosition(float p, int32_t n, bool interpolated, bool wrap) {
  if (n < 1 || !std::isfinite(p)) return 0.0f;
  const Axis a = AxisOf(p, n, interpolated, wrap);
  const float v = static_cast<float>(a.index) + a.fraction;
  // A wrapped position just below 0 can round up to n itself, which is position 0 again.
  return wrap && v >= static_cast<float>(n) ? 0.0f : v;
}

float ReadTableValue(const TableFields& t, float x, float y, int32_t interpolation, bool wrap) {
  const bool alongX = interpolation == kTableInterpolateX || interpolation == kTableInterpolateXY;
  const bool alongY = interpolation == kTableInterpolateY || interpolation == kTableInterpolateXY;
  const Axis ax = AxisOf(x, t.dx, alongX, wrap);
  const Axis ay = AxisOf(y, t.dy, alongY, wrap);
  const auto T = [&t](int32_t c, int32_t r) { return t.values[c + static_cast<int64_t>(r) * t.dx]; };
  const float a = T(ax.index, ay.index);
  switch (interpolation) {
    case kTableInterpolateX:
      return ax.fraction != 0.0f ? a + (T(ax.next, ay.index) - a) * ax.fraction : a;
    case kTableInterpolateY:
      return ay.fraction != 0.0f ? a + (T(ax.index, ay.next) - a) * ay.fraction : a;
    case kTableInterpolateXY: {
      float top = a;
      if (ax.fraction > 0.0f) top = top + (T(ax.next, ay.index) - top) * ax.fraction;
      if (ay.fraction == 0.0f) return top;
      float bottom = T(ax.index, ay.next);
      if (ax.fraction > 0.0f) bottom = bottom + (T(ax.next, ay.next) - bottom) * ax.fraction;
      return top + (bottom - top) * ay.fraction;
    }
    default:
      return a;
  }
}

int64_t TableWriteCell(const TableFields& t, float x, float y, bool wrap) {
  const auto index = [wrap](float p, int32_t n) -> int32_t {
    if (!wrap) return ClampStepped(p, n);
    if (!std::isfinite(p)) return 0;
    // The floor of p, apart from fractional parts below 10^-12.
    return p < 0.0f ? Reduce(std::trunc(static_cast<double>(p) - 0.999999999999), n) : Reduce(std::trunc(p), n);
  };
  return index(x, t.dx) + static_cast<int64_t>(index(y, t.dy)) * t.dx;
}

void RegisterTableRoutines() {
  EVENTS_REGISTER_BOTH(kRoutineTableRead, TableRead);
  EVENTS_REGISTER_BOTH(kRoutineTableWrite, TableWrite);
  RegisterBoth(kRoutineTableXOffset, &TableXOffset, &TableXOffset);
  RegisterBoth(kRoutineTableXRange, &TableXRange, &TableXRange);
  RegisterBoth(kRoutineTableYOffset, &TableYOffset, &TableYOffset);
  RegisterBoth(kRoutineTableYRange, &TableYRange, &TableYRange);
}

}  // namespace events
