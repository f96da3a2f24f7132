// Event handlers of the table modules: reading and writing Event Table's table by event, and
// moving and sizing the visible part of a table view.
#include "kernels/events/TableRoutines.h"

#include <algorithm>
#include <cmath>

#include "kernels/bodies/TableReading.h"
#include "kernels/events/LogicRoutinesCommon.h"
#include "structure/TableAccess.h"

namespace events {

namespace {

using routines::InputOf;
using routines::SendValue;
using kernels::TableCells;
using kernels::ReadTableValue;
using kernels::TableWriteCell;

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
  const float v = kernels::LimitTableValue(t.fields, ValueOf(bits));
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

void RegisterTableRoutines() {
  EVENTS_REGISTER_BOTH(kRoutineTableRead, TableRead);
  EVENTS_REGISTER_BOTH(kRoutineTableWrite, TableWrite);
  RegisterBoth(kRoutineTableXOffset, &TableXOffset, &TableXOffset);
  RegisterBoth(kRoutineTableXRange, &TableXRange, &TableXRange);
  RegisterBoth(kRoutineTableYOffset, &TableYOffset, &TableYOffset);
  RegisterBoth(kRoutineTableYRange, &TableYRange, &TableYRange);
}

}  // namespace events
