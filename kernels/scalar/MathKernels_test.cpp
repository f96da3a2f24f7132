// Tests of the scalar math and logic kernels: a table of inputs and expected outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/scalar/KernelTestSupport.h"

namespace {

using kernels::testing::TestMem;

struct MathCase {
  int type;
  std::vector<float> in;
  std::vector<std::pair<int, float>> out;  // (cell, value)
  float tol;
};

class MathTable : public ::testing::TestWithParam<MathCase> {};

TEST_P(MathTable, ComputesExpectedOutputs) {
  const MathCase& c = GetParam();
  for (int voices : {1, 5}) {
    TestMem m(c.type, voices, 3, 6);
    for (size_t k = 0; k < c.in.size(); ++k) m.SetIn(static_cast<int>(k), c.in[k]);
    m.Tick();
    for (auto [cell, value] : c.out) {
      const float got = m.Cell(cell, voices - 1);
      if (c.tol == 0) {
        EXPECT_EQ(got, value) << "type " << c.type << " cell " << cell;
      } else {
        EXPECT_NEAR(got, value, c.tol) << "type " << c.type << " cell " << cell;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, MathTable,
    ::testing::Values(
        MathCase{112, {2.5f}, {{0, -2.5f}}, 0}, MathCase{113, {4}, {{0, 0.25f}}, 0},
        MathCase{113, {0}, {{0, 0}}, 0}, MathCase{114, {1, 0}, {{0, 0}}, 0},
        MathCase{114, {3, 4}, {{0, 0.75f}}, 0}, MathCase{115, {3, 4}, {{0, -1}}, 0},
        MathCase{116, {2, 3, 1}, {{0, 7}}, 0},
        MathCase{117, {69}, {{0, 440.00323f}}, 1e-3f},
        MathCase{117, {0}, {{0, 8.1758f}}, 1e-3f},
        MathCase{117, {300}, {{0, 1048576.75f}}, 0},
        MathCase{117, {-300}, {{0, 0}}, 0}, MathCase{118, {0}, {{0, 1}}, 0},
        MathCase{118, {6.0206f}, {{0, 2}}, 1e-3f}, MathCase{118, {-200}, {{0, 0}}, 0},
        MathCase{119, {1}, {{0, 0}}, 1e-6f}, MathCase{119, {0}, {{0, -300}}, 0},
        MathCase{119, {0.1f}, {{0, -20}}, 1e-4f}, MathCase{120, {440}, {{0, 69}}, 1e-4f},
        MathCase{120, {-1}, {{0, -300}}, 0},
        MathCase{121, {7, 3}, {{0, 1}, {1, 2}}, 0},
        MathCase{121, {-7, 3}, {{0, 2}, {1, -3}}, 0},
        MathCase{121, {7, 0}, {{0, 0}, {1, 0}}, 0},
        MathCase{122, {-3}, {{0, 3}}, 0},
        MathCase{123, {-3}, {{0, 3}, {1, -1}}, 0}, MathCase{123, {2}, {{0, 2}, {1, 1}}, 0},
        MathCase{124, {2, 1}, {{0, 1}, {1, 0}}, 0}, MathCase{124, {1, 1}, {{0, 0}, {1, 1}}, 0},
        MathCase{125, {1, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 0}}, 0},
        MathCase{125, {0, 1}, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 0},
        MathCase{126, {2, 10}, {{0, 1024}}, 0}, MathCase{126, {0, -1}, {{0, 0}}, 0},
        MathCase{126, {0, 0}, {{0, 1}}, 0}, MathCase{126, {-8, 1.0f / 3}, {{0, 0}}, 0},
        MathCase{127, {9}, {{0, 3}}, 0}, MathCase{127, {-9}, {{0, 0}}, 0},
        MathCase{128, {4}, {{0, 0.5f}}, 0}, MathCase{128, {0}, {{0, 0}}, 0},
        MathCase{129, {0.25f}, {{0, 1}}, 1e-6f}, MathCase{129, {-0.25f}, {{0, -1}}, 1e-6f},
        MathCase{130, {0.125f}, {{0, 0.70710677f}, {1, 0.70710677f}}, 1e-5f},
        MathCase{130, {0}, {{0, 0}, {1, 1}}, 1e-6f},
        MathCase{131, {1}, {{0, 0.25f}}, 1e-7f}, MathCase{131, {2}, {{0, 0.25f}}, 0},
        MathCase{132, {-2}, {{0, 0.5f}}, 0}, MathCase{132, {0}, {{0, 0.25f}}, 1e-7f},
        MathCase{133, {1}, {{0, 0.125f}}, 1e-7f},
        MathCase{134, {0.375f, 0.25f, 0}, {{0, 0.5f}, {1, 0.125f}}, 0},
        MathCase{134, {-0.375f, 0.25f, 0}, {{0, -0.5f}, {1, -0.125f}}, 0},
        MathCase{134, {0.3f, 0, 0}, {{0, 0.3f}, {1, 0}}, 0},
        MathCase{134, {1.1f, 1, 0.5f}, {{0, 1.5f}}, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
