// Tests of the scalar math and logic kernels: a table of inputs and expected outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/bodies/MathCells.h"
#include "kernels/scalar/KernelTestSupport.h"

namespace {

using kernels::testing::TestMem;

// The output cells, from the family's layouts.
constexpr int kOut = kernels::MathCells::kOutput;
constexpr int kMod = kernels::ModuloCells::kRemainder;
constexpr int kDiv = kernels::ModuloCells::kQuotient;
constexpr int kMagnitude = kernels::RectifySignCells::kMagnitude;
constexpr int kSign = kernels::RectifySignCells::kSign;
constexpr int kGreater = kernels::CompareCells::kGreater;
constexpr int kLessEqual = kernels::CompareCells::kLessEqual;
constexpr int kLess = kernels::CompareCells::kLess;
constexpr int kEqual = kernels::CompareCells::kEqual;
constexpr int kNotEqual = kernels::CompareCells::kNotEqual;
constexpr int kSine = kernels::SineCosineCells::kSine;
constexpr int kCosine = kernels::SineCosineCells::kCosine;
constexpr int kError = kernels::QuantizeCells::kError;

// One row of the table: in[k] is the value for input link k, and out names the cells to check,
// since kernels such as Modulo or Compare write several results. Inputs a row leaves out stay at
// 0, and cells it leaves out are not checked.
struct MathCase {
  int type;
  std::vector<float> in;
  std::vector<std::pair<int, float>> out;  // (cell, value)
  // Largest allowed absolute error; 0 asks for exact equality, which suits rows whose result is a
  // clamp, a fallback or exactly representable.
  float tol;
};

class MathTable : public ::testing::TestWithParam<MathCase> {};

// Each row runs twice, with one voice and with five, because Tick picks the one-voice or the
// many-voice kernel by the voice count and both must give the same answers.
TEST_P(MathTable, ComputesExpectedOutputs) {
  const MathCase& c = GetParam();
  for (int voices : {1, 5}) {
    // Three inputs and six value cells are given explicitly instead of the catalogue's counts, so
    // one fixed layout serves all rows; a row with a fourth input would have it silently dropped
    // by SetIn.
    TestMem m(c.type, voices, 3, 6);
    // Without a voice argument SetIn writes the value for all voices, so the expected output is
    // the same in each.
    for (size_t k = 0; k < c.in.size(); ++k) m.SetIn(static_cast<int>(k), c.in[k]);
    m.Tick();
    for (auto [cell, value] : c.out) {
      // Reads the last voice, 0 or 4, so a many-voice kernel that stops early or handles just
      // voice 0 fails the row.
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
        MathCase{112, {2.5f}, {{kOut, -2.5f}}, 0}, MathCase{113, {4}, {{kOut, 0.25f}}, 0},
        MathCase{113, {0}, {{kOut, 0}}, 0}, MathCase{114, {1, 0}, {{kOut, 0}}, 0},
        MathCase{114, {3, 4}, {{kOut, 0.75f}}, 0}, MathCase{115, {3, 4}, {{kOut, -1}}, 0},
        MathCase{116, {2, 3, 1}, {{kOut, 7}}, 0},
        MathCase{117, {69}, {{kOut, 440.00323f}}, 1e-3f},
        MathCase{117, {0}, {{kOut, 8.1758f}}, 1e-3f},
        MathCase{117, {300}, {{kOut, 1048576.75f}}, 0},
        MathCase{117, {-300}, {{kOut, 0}}, 0}, MathCase{118, {0}, {{kOut, 1}}, 0},
        MathCase{118, {6.0206f}, {{kOut, 2}}, 1e-3f}, MathCase{118, {-200}, {{kOut, 0}}, 0},
        MathCase{119, {1}, {{kOut, 0}}, 1e-6f}, MathCase{119, {0}, {{kOut, -300}}, 0},
        MathCase{119, {0.1f}, {{kOut, -20}}, 1e-4f}, MathCase{120, {440}, {{kOut, 69}}, 1e-4f},
        MathCase{120, {-1}, {{kOut, -300}}, 0},
        MathCase{121, {7, 3}, {{kMod, 1}, {kDiv, 2}}, 0},
        MathCase{121, {-7, 3}, {{kMod, 2}, {kDiv, -3}}, 0},
        MathCase{121, {7, 0}, {{kMod, 0}, {kDiv, 0}}, 0},
        MathCase{122, {-3}, {{kOut, 3}}, 0},
        MathCase{123, {-3}, {{kMagnitude, 3}, {kSign, -1}}, 0},
        MathCase{123, {2}, {{kMagnitude, 2}, {kSign, 1}}, 0},
        MathCase{124, {2, 1}, {{kGreater, 1}, {kLessEqual, 0}}, 0},
        MathCase{124, {1, 1}, {{kGreater, 0}, {kLessEqual, 1}}, 0},
        MathCase{125, {1, 1}, {{kGreater, 0}, {kLess, 0}, {kEqual, 1}, {kNotEqual, 0}}, 0},
        MathCase{125, {0, 1}, {{kGreater, 0}, {kLess, 1}, {kEqual, 0}, {kNotEqual, 1}}, 0},
        MathCase{126, {2, 10}, {{kOut, 1024}}, 0}, MathCase{126, {0, -1}, {{kOut, 0}}, 0},
        MathCase{126, {0, 0}, {{kOut, 1}}, 0}, MathCase{126, {-8, 1.0f / 3}, {{kOut, 0}}, 0},
        MathCase{127, {9}, {{kOut, 3}}, 0}, MathCase{127, {-9}, {{kOut, 0}}, 0},
        MathCase{128, {4}, {{kOut, 0.5f}}, 0}, MathCase{128, {0}, {{kOut, 0}}, 0},
        MathCase{129, {0.25f}, {{kOut, 1}}, 1e-6f}, MathCase{129, {-0.25f}, {{kOut, -1}}, 1e-6f},
        MathCase{130, {0.125f}, {{kSine, 0.70710677f}, {kCosine, 0.70710677f}}, 1e-5f},
        MathCase{130, {0}, {{kSine, 0}, {kCosine, 1}}, 1e-6f},
        MathCase{131, {1}, {{kOut, 0.25f}}, 1e-7f}, MathCase{131, {2}, {{kOut, 0.25f}}, 0},
        MathCase{132, {-2}, {{kOut, 0.5f}}, 0}, MathCase{132, {0}, {{kOut, 0.25f}}, 1e-7f},
        MathCase{133, {1}, {{kOut, 0.125f}}, 1e-7f},
        MathCase{134, {0.375f, 0.25f, 0}, {{kOut, 0.5f}, {kError, 0.125f}}, 0},
        MathCase{134, {-0.375f, 0.25f, 0}, {{kOut, -0.5f}, {kError, -0.125f}}, 0},
        MathCase{134, {0.3f, 0, 0}, {{kOut, 0.3f}, {kError, 0}}, 0},
        MathCase{134, {1.1f, 1, 0.5f}, {{kOut, 1.5f}}, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
