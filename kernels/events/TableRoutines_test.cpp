// Tests of the table modules' event handlers over a stand-in table.
#include "kernels/events/TableRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/events/EventHandlers.h"
#include "kernels/events/ParamConversionTestSupport.h"
#include "structure/TableAccess.h"

using namespace events;
using paramtest::Log;

namespace {

constexpr int32_t kOut = kernels::TableCells::kReadValue;  // Out, the value read

// A table with its parameters and view records; the module's table and table-parameter
// pointers both point at it.
struct StandInTable {
  // Row-major sizes: cell (c, r) sits at values[c + r * dx]. After changing either size, call Fill
  // again, as values keeps its old length until then.
  int32_t dx = 4, dy = 4;
  std::vector<float> values;
  // Wide enough that the filled values, at most 330 in the 4 x 4 table, lie inside the limits.
  float minimum = -1000.0f, maximum = 1000.0f;
  float xScale = 1.0f, yScale = 1.0f;
  float firstUnits = 1.0f, secondUnits = 1.0f;
  bool busy = false;
  int32_t changed = 0;
  int32_t interpolation = 0;
  int32_t rangeMode = 0;
  bool hasView = true;
  TableViewRange horizontal, value;
  StandInTable() { Fill(); }
  // T(c, r) = 10 c + 100 r.
  void Fill() {
    // assign resizes as well as clears, so a call after dx or dy changed leaves a vector of
    // matching length.
    values.assign(static_cast<size_t>(dx) * dy, 0.0f);
    for (int32_t r = 0; r < dy; ++r)
      for (int32_t c = 0; c < dx; ++c) values[c + r * dx] = 10.0f * c + 100.0f * r;
  }
};

// The table and parameter pointers are cast back to the type they came from. Dropping const is
// allowed because the fixture's table is not itself a const object.
StandInTable* Of(const void* p) { return static_cast<StandInTable*>(const_cast<void*>(p)); }

// Holds no state: each call finds the table through the pointer it is given, so a test changes
// what the handlers see by setting fields of the fixture's table.
struct StandInAccess : ITableAccess {
  bool GetFields(TRealArray* table, TableFields& out) override {
    StandInTable* t = Of(table);
    // Refuses before filling anything; FindTable then fails and the handler returns without
    // sending or writing.
    if (t->busy) return false;
    out.values = t->values.data();
    out.dx = t->dx;
    out.dy = t->dy;
    out.minimum = t->minimum;
    out.maximum = t->maximum;
    out.xScale = t->xScale;
    out.yScale = t->yScale;
    return true;
  }
  // A count rather than a flag, so a test can tell one mark per write from several.
  void MarkChanged(TRealArray* table) override { ++Of(table)->changed; }
  float ScaleByFirstUnits(const TRealArray* table, float v) const override { return v * Of(table)->firstUnits; }
  float ScaleBySecondUnits(const TRealArray* table, float v) const override { return v * Of(table)->secondUnits; }
  int32_t GetInterpolation(const TArrayModParams* p) const override { return Of(p)->interpolation; }
  int32_t GetRangeMode(const TArrayModParams* p) const override { return Of(p)->rangeMode; }
  TableViewRange* GetHorizontalRange(TSModul* mod) override {
    StandInTable* t = Of(mod->mpTable);
    // Points into the table itself, so a handler's change to the record can be read back by the
    // test. Null makes FindView return an empty event.
    return t->hasView ? &t->horizontal : nullptr;
  }
  TableViewRange* GetValueRange(TSModul* mod) override {
    StandInTable* t = Of(mod->mpTable);
    return t->hasView ? &t->value : nullptr;
  }
};

struct Tables : paramtest::HandlerTest {
  static void SetUpTestSuite() { RegisterEventHandlers(); }
  void SetUp() override {
    paramtest::HandlerTest::SetUp();
    // The handlers reach the table through this global access, which points at a member of the
    // fixture.
    SetTableAccess(&access);
  }
  void TearDown() override {
    // Uninstalled before the fixture is destroyed, or the global access would be left pointing at
    // a dead object.
    SetTableAccess(nullptr);
    paramtest::HandlerTest::TearDown();
  }
  // An Event Table of `voices` voices with four audio inputs and a listener on output 2.
  paramtest::TypedModule& Module(int32_t voices = 4) {
    auto& f = Make(421, 3, voices, 3);
    CellCounts counts;
    counts.numIn = 4;
    counts.numOut = 3;
    counts.numFanOut = 3;
    AllocValueArrays(f.m(), counts, 1);
    // FindTable and FindView start from the memory's module; without this link every handler here
    // would return early.
    f.m()->mpMod = f.mod.get();
    // Four voices of input whatever `voices` is, so At may fill voices 0 to 3. The buffers must be
    // sized before their addresses go into mppIn, and a second call to Module in one test would
    // invalidate the first module's inputs.
    inputs.assign(4, std::vector<float>(4, 0.0f));
    for (int32_t i = 0; i < 4; ++i) f.m()->mppIn[i] = inputs[i].data();
    f.mod->mpTable = reinterpret_cast<TRealArray*>(&table);
    f.mod->mpArrayModParams = reinterpret_cast<TArrayModParams*>(&table);
    listener = &Make(1, 1, 2);
    AddFanOut(f.m(), 2, &paramtest::Record, listener->m());
    return f;
  }
  // Sets the position for voice v: first = 0 fills the inputs that a read uses, first = 2 those
  // that a write uses.
  void At(float x, float y, int32_t v, int32_t first = 0) {
    inputs[first][v] = x;
    inputs[first + 1][v] = y;
  }
  StandInTable table;
  StandInAccess access;
  std::vector<std::vector<float>> inputs;
  paramtest::TypedModule* listener = nullptr;
};

// FindTable treats range mode 0 as wrap and any other value as clamp.
constexpr int32_t kWrap = 0, kClamp = 1;

TEST_F(Tables, ReadByRangeAndInterpolationMode) {
  struct Case {
    int32_t range, interpolation;
    float x, y, expected;
  };
  // Interpolation mode 1 blends along X, 2 along Y, 3 along both. Wrapped mode 2 at (1, 3.5) takes
  // 310 from row 3 and 10 from row 0: 160. Clamped mode 1 at (2.5, 9) holds row 3 and blends 320
  // with 330: 325.
  const Case cases[] = {
      // Wrap, along X (row 0 holds 0, 10, 20, 30).
      {kWrap, 1, 1.5f, 0, 15},
      {kWrap, 1, 3.5f, 0, 15},  // between column 3 and column 0
      {kWrap, 1, -0.5f, 0, 15},
      {kWrap, 1, -1.0f, 0, 30},
      {kWrap, 1, 5.0f, 0, 10},
      {kWrap, 1, 2.0f, -0.5f, 320},  // the other axis steps: row 3
      // Wrap, no interpolation: one below the floor for negative whole numbers.
      {kWrap, 0, 0, -0.5f, 300},
      {kWrap, 0, 0, -1.0f, 200},
      {kWrap, 0, 6.7f, 1.2f, 120},
      // Wrap, along Y and both.
      {kWrap, 2, 1, 2.25f, 235},
      {kWrap, 2, 1, 3.5f, 160},
      {kWrap, 3, 1.5f, 0.5f, 65},
      {kWrap, 3, 1.0f, 0.5f, 60},
      {kWrap, 3, 3.5f, 3.5f, 165},  // all four neighbours wrap: 330, 300, 30, 0
      // Clamp.
      {kClamp, 1, -3, 0, 0},
      {kClamp, 1, 7.2f, 0, 30},
      {kClamp, 1, 2.5f, 9, 325},
      {kClamp, 0, -0.1f, 3.9f, 300},
      {kClamp, 0, 2.9f, 8, 320},
      {kClamp, 2, 0, 2.5f, 250},
      {kClamp, 3, 2.5f, 2.5f, 275},
      {kClamp, 3, 9, 9, 330},
      // An unknown mode reads the cell without interpolation.
      {kWrap, 7, 1.5f, 1.5f, 110},
  };
  auto& t = Module();
  for (const Case& c : cases) {
    table.rangeMode = c.range;
    table.interpolation = c.interpolation;
    At(c.x, c.y, 1);
    t.Send(kRoutineTableRead, 0.0f, 1);
    // Fatal, because the lines below index the first entry.
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_FLOAT_EQ(Log()[0].value, c.expected) << c.range << " " << c.interpolation << " " << c.x << "," << c.y;
    EXPECT_EQ(Log()[0].voice, 1);
    EXPECT_FLOAT_EQ(t.Cell(kOut, 1), c.expected);
    Log().clear();
  }
  // The reads were all for voice 1, so voice 0's cell keeps its initial value.
  EXPECT_EQ(t.Cell(kOut, 0), 0.0f);
}

TEST_F(Tables, PositionsOutsideEveryRangeStayInsideTheTable) {
  // A 3 x 2 table: no position may index past its six values.
  table.dx = 3;
  table.dy = 2;
  table.Fill();
  auto& t = Module();
  // Covers non-finite values, magnitudes beyond the int32_t range (3e9), one where floats no
  // longer hold fractions (16777217 rounds to 16777216) and a small negative fraction.
  const float positions[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 3e9f, -3e9f, 16777217.0f, -2.5f};
  for (int32_t range : {kWrap, kClamp}) {
    for (int32_t interpolation : {0, 1, 2, 3}) {
      table.rangeMode = range;
      table.interpolation = interpolation;
      for (float x : positions) {
        // First X alone is out of range, then both axes are.
        for (float y : {0.0f, x}) {
          At(x, y, 0);
          t.Send(kRoutineTableRead, 0.0f, 0);
          ASSERT_EQ(Log().size(), 1u);
          const float v = Log()[0].value;
          Log().clear();
          // The largest cell is T(2, 1) = 120 and blends lie between cells. A NaN result fails
          // too, since both comparisons are then false.
          EXPECT_TRUE(v >= 0.0f && v <= 120.0f) << range << " " << interpolation << " " << x << "," << y << " -> " << v;
        }
      }
    }
  }
  // A NaN position reads as position 0 in both range modes.
  table.interpolation = 3;
  for (int32_t range : {kWrap, kClamp}) {
    table.rangeMode = range;
    At(NAN, NAN, 0);
    t.Send(kRoutineTableRead, 0.0f, 0);
    EXPECT_EQ(Log().back().value, 0.0f);
  }
}

TEST_F(Tables, ReadScalesThePositionAndStoresAfterSending) {
  auto& t = Module();
  table.xScale = 2.0f;
  table.yScale = 0.5f;
  // Scaled to (1 * 2, 4 * 0.5) = (2, 2), where the table holds 220.
  At(1.0f, 4.0f, 2);
  // The destination sees slot 2 as it was before the read.
  static paramtest::TypedModule* source;
  // Static because the lambda below must convert to a plain function pointer and so cannot
  // capture.
  static float seen;
  source = &t;
  // A value found nowhere in the table, so the old content of the slot cannot be confused with a
  // read.
  t.Cell(kOut, 2) = -7.0f;
  AddFanOut(t.m(), kOut, [](TModulMem*, int32_t v, uint32_t) { seen = source->Cell(kOut, v); }, listener->m());
  // The 123 must have no effect: a read ignores the event's value.
  t.Send(kRoutineTableRead, 123.0f, 2);
  EXPECT_EQ(Log().back().value, 220.0f);  // column 2, row 2
  EXPECT_EQ(seen, -7.0f);
  EXPECT_EQ(t.Cell(kOut, 2), 220.0f);
}

TEST_F(Tables, OneVoiceReadSendsToEveryVoiceOfTheDestination) {
  auto& t = Module(1);
  table.interpolation = 1;
  At(0.5f, 1.0f, 0);
  // Voice 3 does not exist in this one-voice memory; the position comes from voice 0 and the
  // result goes to its cell. Halfway between 100 and 110 in row 1 is 105.
  t.Send(kRoutineTableRead, 0.0f, 3);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].voice, 0);
  EXPECT_EQ(Log()[1].voice, 1);
  EXPECT_EQ(Log()[1].value, 105.0f);
  EXPECT_EQ(t.Cell(kOut), 105.0f);
}

TEST_F(Tables, WriteLimitsTheValueAndPicksTheCellByRangeMode) {
  struct Case {
    int32_t range;
    float x, y, value;
    int32_t cell;
    float stored;
  };
  // Writes use the plain floor: -4.5 becomes -5, which wraps to column 3 of 4. So wrapped row -1
  // is written to row 3, whereas an uninterpolated read at -1 takes row 2. A NaN value is stored
  // as the maximum.
  const Case cases[] = {
      {kWrap, 1.7f, 2.2f, 0.5f, 1 + 2 * 4, 0.5f},
      {kWrap, 0, -1.0f, 0.25f, 3 * 4, 0.25f},  // the floor of -1 is -1: row 3
      {kWrap, -0.5f, 0, 0.25f, 3, 0.25f},
      {kWrap, -4.5f, 0, 0.25f, 3, 0.25f},
      {kWrap, 9, 5, 0.25f, 1 + 1 * 4, 0.25f},
      {kWrap, NAN, INFINITY, 0.25f, 0, 0.25f},
      {kClamp, -2, 9, 0.25f, 3 * 4, 0.25f},
      {kClamp, 3.9f, 1.5f, 0.25f, 3 + 1 * 4, 0.25f},
      {kClamp, NAN, 0, 0.25f, 0, 0.25f},
      // The value range of the table is 0 .. 1 here.
      {kWrap, 1, 1, 5.0f, 1 + 4, 1.0f},
      {kWrap, 1, 1, -5.0f, 1 + 4, 0.0f},
      {kWrap, 1, 1, NAN, 1 + 4, 1.0f},
  };
  auto& t = Module();
  table.minimum = 0.0f;
  table.maximum = 1.0f;
  int32_t changes = 0;
  for (const Case& c : cases) {
    table.rangeMode = c.range;
    // Restores the contents, so that the comparison with a fresh table below sees this case's
    // write alone.
    table.Fill();
    At(c.x, c.y, 3, 2);
    t.Send(kRoutineTableWrite, c.value, 3);
    EXPECT_EQ(table.values[c.cell], c.stored) << c.range << " " << c.x << "," << c.y;
    EXPECT_EQ(table.changed, ++changes);
    int32_t differing = 0;
    StandInTable fresh;
    for (size_t i = 0; i < table.values.size(); ++i) differing += table.values[i] != fresh.values[i];
    // Together with the check of the target cell, this shows that no other cell was touched.
    EXPECT_LE(differing, 1);
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(Tables, BusyOrMissingTablesAreLeftAlone) {
  auto& t = Module();
  At(1, 1, 0);
  At(1, 1, 0, 2);
  table.busy = true;
  t.Send(kRoutineTableRead, 0.0f, 0);
  t.Send(kRoutineTableWrite, 0.5f, 0);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(table.changed, 0);
  // Cell 5 is column 1, row 1, the position of the refused write.
  EXPECT_EQ(table.values[5], 110.0f);
  table.busy = false;
  t.mod->mpArrayModParams = nullptr;
  t.Send(kRoutineTableRead, 0.0f, 0);
  // The view handlers need the table but not its parameters, so they are tried once the table
  // pointer is gone.
  t.mod->mpTable = nullptr;
  t.Send(kRoutineTableRead, 0.0f, 0);
  t.Send(kRoutineTableWrite, 0.5f, 0);
  t.Send(kRoutineTableXOffset, 0.5f, 0);
  t.Send(kRoutineTableYRange, 0.5f, 0);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(table.horizontal.offset, 0.0f);
  EXPECT_EQ(table.value.span, 0.0f);
  t.mem->mpMod = nullptr;
  t.Send(kRoutineTableRead, 0.0f, 0);
  t.Send(kRoutineTableYOffset, 0.5f, 0);
  t.mem->mpMod = t.mod.get();
  // Without the table subsystem every table is unusable.
  t.mod->mpTable = reinterpret_cast<TRealArray*>(&table);
  // Both pointers are valid again, which leaves the removed access as the sole reason for the
  // handlers to do nothing.
  t.mod->mpArrayModParams = reinterpret_cast<TArrayModParams*>(&table);
  SetTableAccess(nullptr);
  t.Send(kRoutineTableRead, 0.0f, 0);
  t.Send(kRoutineTableWrite, 0.5f, 0);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(table.changed, 0);
}

TEST_F(Tables, ViewOffsetsStayWithinTheirLimits) {
  struct Case {
    int32_t routine;
    float x;
    int32_t keepInside;
    float offset;
  };
  // Both records: limits 0 .. 100, span 20, fraction 0.25: kept inside 5 .. 85.
  const Case cases[] = {
      {kRoutineTableXOffset, 50, 0, 100},  // first units scale by 2
      {kRoutineTableXOffset, -3, 0, 0},
      {kRoutineTableXOffset, 70, 0, 100},
      {kRoutineTableXOffset, 1, 1, 5},
      {kRoutineTableXOffset, 30, 1, 60},
      {kRoutineTableXOffset, 45, 1, 85},
      {kRoutineTableYOffset, 30, 0, 90},  // second units scale by 3
      {kRoutineTableYOffset, 1, 1, 5},
      {kRoutineTableYOffset, 50, 1, 85},
  };
  auto& t = Module();
  table.firstUnits = 2.0f;
  table.secondUnits = 3.0f;
  for (TableViewRange* r : {&table.horizontal, &table.value}) {
    r->lower = 0;
    r->upper = 100;
    r->span = 20;
    // Kept inside, the offset runs from 0 + 0.25 * 20 = 5 to 100 - 0.75 * 20 = 85. An X event of
    // 45 scales to 90 and ends at 85; a Y event of 1 scales to 3 and ends at 5.
    r->fraction = 0.25f;
  }
  for (const Case& c : cases) {
    TableViewRange& r = c.routine == kRoutineTableXOffset ? table.horizontal : table.value;
    TableViewRange& other = c.routine == kRoutineTableXOffset ? table.value : table.horizontal;
    r.keepInside = c.keepInside;
    // Outside the limits 0 to 100, so a handler that moved the wrong axis would change it visibly.
    other.offset = -1.0f;
    t.Send(c.routine, c.x, 2);
    EXPECT_EQ(r.offset, c.offset) << c.routine << " " << c.x << " " << c.keepInside;
    EXPECT_EQ(other.offset, -1.0f);
    EXPECT_EQ(r.span, 20.0f);
  }
  // A NaN offset is not stored.
  table.horizontal.offset = 60.0f;
  t.Send(kRoutineTableXOffset, NAN, 0);
  EXPECT_EQ(table.horizontal.offset, 60.0f);
  EXPECT_TRUE(Log().empty());
}

TEST_F(Tables, ValueRangeSpan) {
  struct Case {
    float x, span;
    int32_t flag;
  };
  // Span limits 0.5 .. 40, second units scale by 2.
  const Case cases[] = {
      {3, 6, 0}, {100, 40, 0}, {0.1f, 0.5f, 0}, {0, 0.5f, 1}, {-2, 0.5f, 1}, {NAN, 0.5f, 1},
  };
  auto& t = Module();
  table.secondUnits = 2.0f;
  table.value.minSpan = 0.5f;
  table.value.maxSpan = 40.0f;
  for (const Case& c : cases) {
    // Cleared for each case because the handler raises the flag but does not lower it.
    table.value.spanFlag = 0;
    t.Send(kRoutineTableYRange, c.x, 0);
    // An input of 100 scales to 200 and is cut to 40. An input of 0 first becomes -1, raising the
    // flag, and the lower limit then lifts it to 0.5.
    EXPECT_EQ(table.value.span, c.span) << c.x;
    EXPECT_EQ(table.value.spanFlag, c.flag) << c.x;
  }
  // Without a lower limit a non-positive span is stored as -1.
  table.value.minSpan = -10.0f;
  t.Send(kRoutineTableYRange, 0.0f, 0);
  EXPECT_EQ(table.value.span, -1.0f);
  EXPECT_EQ(table.horizontal.span, 0.0f);
  // No view records: nothing happens.
  table.hasView = false;
  t.Send(kRoutineTableYRange, 5.0f, 0);
  t.Send(kRoutineTableXOffset, 5.0f, 0);
  EXPECT_EQ(table.value.span, -1.0f);
}

}  // namespace

namespace {

TEST_F(Tables, HorizontalRangeSpan) {
  struct Case {
    float x, span;
  };
  // Span limits 1 .. 50, first units scale by 2; a NaN leaves the span as it was.
  const Case cases[] = {{3, 6}, {100, 50}, {0.1f, 1}, {-2, 1}, {12.5f, 25}, {NAN, 25}};
  auto& t = Module();
  table.firstUnits = 2.0f;
  table.horizontal.minSpan = 1.0f;
  table.horizontal.maxSpan = 50.0f;
  table.value.span = 7.0f;
  // The order of the cases matters: the NaN case expects the 25 that 12.5 * 2 left behind. Unlike
  // on the value axis, -2 is simply raised to the lower limit, with no flag.
  for (const Case& c : cases) {
    t.Send(kRoutineTableXRange, c.x, 0);
    EXPECT_EQ(table.horizontal.span, c.span) << c.x;
    EXPECT_EQ(table.horizontal.spanFlag, 0);
  }
  EXPECT_EQ(table.value.span, 7.0f);  // the value axis keeps its span
  // The view handlers ignore the voice, so one function serves both routine tables.
  EXPECT_EQ(GetPerVoiceEventRoutine(kRoutineTableXRange), GetSingleVoiceEventRoutine(kRoutineTableXRange));
  table.hasView = false;
  t.Send(kRoutineTableXRange, 5.0f, 0);
  // With a record present, the 5 would have scaled to a span of 10.
  EXPECT_EQ(table.horizontal.span, 25.0f);
  EXPECT_TRUE(Log().empty());
}

}  // namespace
