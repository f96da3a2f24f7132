// Tests of the table kernels: every interpolation mode and range mode at the table's edges, one-row
// tables, the position scales and the Audio Table's writes.
#include "kernels/scalar/TableKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernels/bodies/TableCells.h"
#include "kernels/scalar/KernelTestSupport.h"
#include "structure/TableAccess.h"

namespace {

using T = kernels::TableCells;
using kernels::testing::TestMem;
using ScalarKernels::GetTableKernel;

// A table of 4 columns and `rows` rows: T(c, r) = 10 c + 100 r.
struct Table {
  explicit Table(int32_t rows) : values(static_cast<size_t>(4 * rows)) {
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < 4; ++c) values[static_cast<size_t>(c + 4 * r)] = 10.0f * c + 100.0f * r;
    fields.values = values.data();
    fields.dx = 4;
    fields.dy = rows;
    fields.minimum = -1000.0f;
    fields.maximum = 1000.0f;
  }
  std::vector<float> values;
  TableFields fields;
};

// One read of a kernel at (x, y) for a voice count.
float Read(int32_t type, int32_t voices, int32_t mode, bool clamp, Table& table, float x, float y) {
  TestMem m(type, voices, -1, -1, -1, {ScalarKernels::kTableDataCell});
  *m.mem()->PtrCell(ScalarKernels::kTableDataCell, 0) = &table.fields;
  m.SetIn(T::kReadXInput, x);
  m.SetIn(T::kReadYInput, y);
  const Kernel k = GetTableKernel(type, voices > 1 ? 1 : 0, mode, clamp, table.fields.dy == 1);
  EXPECT_NE(k, nullptr);
  if (k == nullptr) return 0.0f;
  k(m.mem());
  return m.Cell(T::kReadValue, voices - 1);
}

TEST(TableKernels, EveryModeReadsTheEdgesAsTheHandlersDo) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float positions[6] = {-1.0f, 0.0f, 3.0f, 4.0f, 4.5f, nan};  // -1, 0, n-1, n, n+0.5, NaN
  struct Case {
    int32_t mode;
    bool clamp;
    bool alongY;  // positions along the rows of a 4-row table, else along the columns of one row
    float expected[6];
  };
  const Case cases[] = {
      // Wrapping: an interpolated axis runs from the last cell into the first; a stepped one
      // lands one cell lower for negative whole positions.
      {kTableInterpolateNone, false, false, {20, 0, 30, 0, 0, 0}},
      {kTableInterpolateX, false, false, {30, 0, 30, 0, 5, 0}},
      {kTableInterpolateY, false, false, {20, 0, 30, 0, 0, 0}},
      {kTableInterpolateXY, false, false, {30, 0, 30, 0, 5, 0}},
      {kTableInterpolateNone, false, true, {200, 0, 300, 0, 0, 0}},
      {kTableInterpolateX, false, true, {200, 0, 300, 0, 0, 0}},
      {kTableInterpolateY, false, true, {300, 0, 300, 0, 50, 0}},
      {kTableInterpolateXY, false, true, {300, 0, 300, 0, 50, 0}},
      // Clamping: the first and last cells beyond the edges, NaN at the first.
      {kTableInterpolateNone, true, false, {0, 0, 30, 30, 30, 0}},
      {kTableInterpolateX, true, false, {0, 0, 30, 30, 30, 0}},
      {kTableInterpolateXY, true, true, {0, 0, 300, 300, 300, 0}},
      {kTableInterpolateNone, true, true, {0, 0, 300, 300, 300, 0}},
  };
  for (const Case& c : cases) {
    Table table(c.alongY ? 4 : 1);
    for (int32_t type : {208, 421}) {
      for (int32_t voices : {1, 3}) {
        for (int32_t i = 0; i < 6; ++i) {
          const float x = c.alongY ? 0.0f : positions[i];
          // A one-row table reads row 0 whatever RY holds.
          const float y = c.alongY ? positions[i] : 7.5f;
          EXPECT_EQ(Read(type, voices, c.mode, c.clamp, table, x, y), c.expected[i])
              << "type " << type << " voices " << voices << " mode " << c.mode << " clamp " << c.clamp
              << (c.alongY ? " y " : " x ") << positions[i];
        }
      }
    }
  }
}

TEST(TableKernels, PositionsAreScaledIntoCellsAndTheAudioTableWritesLimitedValues) {
  Table table(2);
  table.fields.xScale = 4.0f;  // relative units: 0..1 spans the columns
  table.fields.yScale = 2.0f;
  table.fields.maximum = 50.0f;
  TestMem m(208, 2, -1, -1, -1, {ScalarKernels::kTableDataCell});
  *m.mem()->PtrCell(ScalarKernels::kTableDataCell, 0) = &table.fields;
  m.SetIn(T::kReadXInput, 0.375f, 0);  // column 1.5
  m.SetIn(T::kReadXInput, 0.5f, 1);    // column 2
  m.SetIn(T::kReadYInput, 0.5f);       // row 1
  m.SetIn(T::kWriteGateInput, 1.0f, 1);  // voice 1 writes, voice 0 does not
  m.SetIn(T::kWriteXInput, -0.25f, 1);   // column -1: the last column when wrapping
  m.SetIn(T::kWriteYInput, 0.0f, 1);
  m.SetIn(T::kWriteValueInput, 99.0f);
  GetTableKernel(208, 1, kTableInterpolateX, false, false)(m.mem());
  EXPECT_EQ(m.Cell(T::kReadValue, 0), 115.0f);
  EXPECT_EQ(m.Cell(T::kReadValue, 1), 120.0f);
  EXPECT_EQ(table.values[3], 50.0f) << "limited to the table's maximum";
  EXPECT_EQ(table.values[0], 0.0f);
  // The Event Table only reads.
  GetTableKernel(421, 1, kTableInterpolateX, false, false)(m.mem());
  EXPECT_EQ(table.values[7], 130.0f);
}

TEST(TableKernels, ChoiceAndTheMissingTable) {
  EXPECT_NE(GetTableKernel(208, 0, 0, false, false), GetTableKernel(208, 0, 1, false, false));
  EXPECT_NE(GetTableKernel(208, 0, 1, false, false), GetTableKernel(208, 0, 1, true, false));
  EXPECT_NE(GetTableKernel(421, 0, 1, false, false), GetTableKernel(421, 0, 1, false, true));
  EXPECT_NE(GetTableKernel(208, 0, 3, false, false), GetTableKernel(421, 0, 3, false, false));
  EXPECT_EQ(GetTableKernel(208, 0, 4, false, false), nullptr);
  EXPECT_EQ(GetTableKernel(208, 2, 0, false, false), nullptr);
  EXPECT_EQ(GetTableKernel(300, 0, 0, false, false), nullptr);
  // Without the table's fields the output keeps its value.
  TestMem m(208, 1, -1, -1, -1, {ScalarKernels::kTableDataCell});
  m.SetCell(T::kReadValue, 7.0f);
  GetTableKernel(208, 0, 1, false, false)(m.mem());
  EXPECT_EQ(m.Cell(T::kReadValue), 7.0f);
}

}  // namespace
