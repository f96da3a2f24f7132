// Tests of the table kernels: interpolated and stepped reads, clamping, wrapping and writes.
#include "kernels/scalar/TableKernels.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/bodies/TableCells.h"
#include "kernels/scalar/KernelTestSupport.h"

namespace {

using T = kernels::TableCells;
using kernels::testing::TestMem;
using ScalarKernels::TableKernelData;

struct TableFixture {
  std::vector<float> data{0, 1, 2, 3, 10, 11, 12, 13};  // 4 columns, 2 rows
  TableKernelData table{data.data(), 4, 2};
};

TEST(Tables, ReadTableInterpolatesSteppedClampsAndWraps) {
  TableFixture f;
  using ScalarKernels::ReadTable;
  EXPECT_FLOAT_EQ(ReadTable(f.table, 1.5, 0, 0, false), 1.5f);
  EXPECT_FLOAT_EQ(ReadTable(f.table, 1.5, 0.5, 0, false), 6.5f);
  EXPECT_FLOAT_EQ(ReadTable(f.table, 1.5, 0.5, 1, false), 6.0f);  // stepped columns
  EXPECT_FLOAT_EQ(ReadTable(f.table, 1.5, 0.5, 3, false), 1.0f);  // both stepped
  EXPECT_FLOAT_EQ(ReadTable(f.table, 3.5, 0, 0, false), 1.5f);    // wraps to column 0
  EXPECT_FLOAT_EQ(ReadTable(f.table, 3.5, 0, 0, true), 3.0f);     // clamped
  EXPECT_FLOAT_EQ(ReadTable(f.table, -1.0, 0, 0, false), 3.0f);
  EXPECT_FLOAT_EQ(ReadTable(f.table, -1.0, 0, 0, true), 0.0f);
  EXPECT_FLOAT_EQ(ReadTable(f.table, 1e30, 0, 0, false), 0.0f);   // beyond exactness: entry 0
}

TEST(Tables, AudioTableReadsAndWritesThroughItsDataCell) {
  TableFixture f;
  TestMem m(208, 2, -1, -1, -1, {ScalarKernels::kTableDataCell});
  for (int v = 0; v < 2; ++v) *m.mem()->PtrCell(ScalarKernels::kTableDataCell, v) = &f.table;
  m.SetIn(T::kReadXInput, 0.25f, 0);  // column 1
  m.SetIn(T::kReadXInput, 0.5f, 1);   // column 2
  m.SetIn(T::kReadYInput, 0.5f);      // row 1
  m.Tick();
  EXPECT_FLOAT_EQ(m.Cell(T::kReadValue, 0), 11.0f);
  EXPECT_FLOAT_EQ(m.Cell(T::kReadValue, 1), 12.0f);
  m.SetIn(T::kWriteGateInput, 1.0f, 1);   // voice 1 writes
  m.SetIn(T::kWriteXInput, 0.75f, 1);
  m.SetIn(T::kWriteYInput, 0.0f, 1);
  m.SetIn(T::kWriteValueInput, -5.0f, 1);
  m.Tick();
  EXPECT_FLOAT_EQ(f.data[3], -5.0f);
}

TEST(Tables, KernelChoiceByModeClampAndRows) {
  using ScalarKernels::GetTableKernel;
  EXPECT_NE(GetTableKernel(208, 0, 0, false, false), GetTableKernel(208, 0, 1, false, false));
  EXPECT_NE(GetTableKernel(421, 1, 3, true, true), nullptr);
  EXPECT_EQ(GetTableKernel(208, 0, 4, false, false), nullptr);
  EXPECT_EQ(GetTableKernel(300, 0, 0, false, false), nullptr);
  TableFixture f;
  TestMem m(421, 1, -1, -1, -1, {ScalarKernels::kTableDataCell});
  *m.mem()->PtrCell(ScalarKernels::kTableDataCell) = &f.table;
  m.SetIn(T::kReadXInput, 0.375f);  // column 1.5
  m.SetIn(T::kReadYInput, 0.5f);
  GetTableKernel(421, 0, 0, false, true)(m.mem());  // one row: the row input is not read
  EXPECT_FLOAT_EQ(m.Cell(T::kReadValue), 1.5f);
}

TEST(Tables, NoTableLeavesTheOutputAlone) {
  TestMem m(208, 1, -1, -1, -1, {ScalarKernels::kTableDataCell});
  m.SetCell(T::kReadValue, 7.0f);
  m.Tick();
  EXPECT_EQ(m.Cell(T::kReadValue), 7.0f);
}

}  // namespace
