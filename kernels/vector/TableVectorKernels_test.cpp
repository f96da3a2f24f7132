// The table vector kernels give, lane by lane, the bits of the scalar kernels: reads in every
// interpolation and range mode, one-row tables, and the Audio Table's writes in voice order.
#include "kernels/vector/TableVectorKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/TModulMem.h"
#include "kernels/bodies/TableCells.h"
#include "kernels/scalar/TableKernels.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/TableAccess.h"

namespace {

using C = kernels::TableCells;

// A memory of the table layout at a vector width, its inputs and its own copy of the table.
struct TableRig {
  // The scalar memory is built with width 1 and the vector memory with width 4. The table is
  // copied, so writes through one rig never show in the other.
  TableRig(int32_t voices, int32_t width, const std::vector<float>& values, int32_t rows) : table(values) {
    const int32_t pointers[] = {C::kTableDataCell};
    CellCounts counts;
    counts.numIn = 10;
    counts.numOut = 20;
    counts.pointerCells = pointers;
    counts.numPointerCells = 1;
    mem = CreateMemoryRecord(nullptr, voices);
    AllocValueArrays(mem, counts, width);
    // The buffers are far longer than the voice count because spare lanes are read too: 13 voices
    // take four vectors, which load 16 values. Unset places stay 0, which also keeps their write
    // gates shut.
    inputs.assign(10, std::vector<float>(1024, 0.0f));
    // The memory keeps raw pointers into these buffers, so a test may change their elements but
    // must not resize them.
    for (int32_t k = 0; k < 10; ++k) mem->mppIn[k] = inputs[static_cast<size_t>(k)].data();
    fields.values = table.data();
    // The size must be a multiple of the row count: 15 values in 3 rows give 5 columns.
    fields.dx = static_cast<int32_t>(values.size()) / rows;
    fields.dy = rows;
    // These limits are narrower than the -1 to 1 range the test draws its write values from, so
    // some of them lie outside on either side.
    fields.minimum = -0.5f;
    fields.maximum = 0.75f;
    // Positions of -2.5 to 2.5 become -17.5 to 17.5 in x over 5 columns, and -3.75 to 3.75 in y
    // over 3 rows, so both ends of the table are passed.
    fields.xScale = 7.0f;
    fields.yScale = 1.5f;
    *mem->PtrCell(C::kTableDataCell, 0) = &fields;
  }
  ~TableRig() { FreeModulMem(mem); }
  // A copy would share the memory record, which both destructors would then free, and its fields
  // would still point into the other rig's table.
  TableRig(const TableRig&) = delete;
  TableRig& operator=(const TableRig&) = delete;

  std::vector<float> table;
  TableFields fields;
  TModulMem* mem = nullptr;
  std::vector<std::vector<float>> inputs;
};

TEST(TableVectorKernels, EveryLaneMatchesTheScalarKernelBitForBit) {
  const kernels::testing::FlushToZero ftz;
  // The fixed seed repeats the same draws on each run, so a failing case can be reproduced.
  std::mt19937 rng(146);
  std::uniform_real_distribution<float> position(-2.5f, 2.5f);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int32_t rows : {1, 3}) {
    std::vector<float> values(static_cast<size_t>(5 * rows));
    for (float& v : values) v = value(rng);
    for (int32_t type : {208, 421}) {
      for (int32_t mode = 0; mode < 4; ++mode) {
        for (bool clamp : {false, true}) {
          // The counts sit at the edges of the three forms: 2 to 4 run one vector, 5 and 8 two, 9
          // and 13 the loop. Of these only 4 and 8 fill their last vector.
          for (int32_t voices : {2, 3, 4, 5, 8, 9, 13}) {
            TableRig scalar(voices, 1, values, rows), vector(voices, 4, values, rows);
            // Only the first six inputs are driven; the other four stay 0.
            for (int32_t k = 0; k < 6; ++k) {
              for (int32_t v = 0; v < voices; ++v) {
                float x = k == C::kWriteGateInput ? value(rng) : (k == C::kWriteValueInput ? value(rng) : position(rng));
                // Puts a NaN read position in the second lane of the first vector, between
                // ordinary neighbours.
                if (v == 1 && k == C::kReadXInput) x = nan;
                scalar.inputs[static_cast<size_t>(k)][static_cast<size_t>(v)] = x;
                vector.inputs[static_cast<size_t>(k)][static_cast<size_t>(v)] = x;
              }
            }
            // Two voices write into one cell: the later voice's value stays in both forms.
            for (auto* rig : {&scalar, &vector}) {
              rig->inputs[C::kWriteGateInput][0] = rig->inputs[C::kWriteGateInput][voices - 1] = 1.0f;
              // Both voices land on the same scaled position, 0.1 * 7 = 0.7 in x and 0 in y.
              rig->inputs[C::kWriteXInput][0] = rig->inputs[C::kWriteXInput][voices - 1] = 0.1f;
              rig->inputs[C::kWriteYInput][0] = rig->inputs[C::kWriteYInput][voices - 1] = 0.0f;
            }
            const Kernel k = kernels::vector::GetTableVectorKernel(type, mode, clamp, rows == 1, voices);
            ASSERT_NE(k, nullptr);
            ScalarKernels::GetTableKernel(type, 1, mode, clamp, rows == 1)(scalar.mem);
            k(vector.mem);
            for (int32_t v = 0; v < voices; ++v)
              ASSERT_TRUE(kernels::testing::SameBits(scalar.mem->CellArray(C::kReadValue)[v],
                                                     vector.mem->CellArray(C::kReadValue)[v]))
                  << "type " << type << " mode " << mode << " clamp " << clamp << " rows " << rows << " voices "
                  << voices << " voice " << v;
            // The whole table is compared, so a write to a wrong cell shows as well as a wrong
            // value.
            for (size_t i = 0; i < values.size(); ++i)
              ASSERT_EQ(kernels::FloatBits(scalar.table[i]), kernels::FloatBits(vector.table[i])) << "cell " << i << " voices " << voices;
          }
        }
      }
    }
  }
}

TEST(TableVectorKernels, FormsByVoiceCount) {
  using kernels::vector::GetTableVectorKernel;
  EXPECT_EQ(GetTableVectorKernel(208, 1, false, true, 1), nullptr);
  // Mode 4 is the first past the valid range 0 to 3.
  EXPECT_EQ(GetTableVectorKernel(208, 4, false, true, 4), nullptr);
  EXPECT_EQ(GetTableVectorKernel(300, 1, false, true, 4), nullptr);
  // Equal pointers mean the same kernel instance, so the tests pin the switch points at 4 to 5 and
  // 8 to 9 voices.
  EXPECT_EQ(GetTableVectorKernel(208, 1, false, true, 2), GetTableVectorKernel(208, 1, false, true, 4));
  EXPECT_NE(GetTableVectorKernel(208, 1, false, true, 4), GetTableVectorKernel(208, 1, false, true, 5));
  EXPECT_EQ(GetTableVectorKernel(208, 1, false, true, 5), GetTableVectorKernel(208, 1, false, true, 8));
  EXPECT_NE(GetTableVectorKernel(208, 1, false, true, 8), GetTableVectorKernel(208, 1, false, true, 9));
}

}  // namespace
