// The vector math kernels against their bodies on one float lane (bit for bit, spare lanes
// included) and against the scalar kernels (within the rounding of each operation), for every
// type and a spread of voice counts; the forms of one kernel against each other; golden values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "kernels/bodies/MathBodies.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/vector/VectorDrivers.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/TSModul.h"

namespace kernels {
namespace {

using testing::FlushToZero;
using testing::LaneByLaneKernel;
using testing::VectorMem;
using Module = testing::BareModule;
using testing::VectorKernelsOn;

const bool kInstalled = (RegisterSingleTypeKernels(), vector::InstallVectorKernels(), true);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const float kSpecials[] = {0.0f,    -0.0f,        kNaN,          -kNaN,  kInf,  -kInf,   1e-40f,
                           -1e-40f, FLT_MIN,      FLT_MAX,       -FLT_MAX, 2147483648.0f,
                           -2147483648.0f, 1.0f,  -1.0f,         0.5f,   2.5f,  -2.5f,   1e30f,
                           -1e9f,   65536.0f};

// One row per type: its inputs and outputs, the lane-by-lane reference, the operations that
// round on the way to each result, a floor of the largest operand, and input adjustments.
struct Row {
  int32_t type;
  const char* name;
  int32_t inputs;
  int32_t outputs;
  Kernel reference;
  int32_t operations;
  float range;  // random inputs lie in -range .. range
  float operandFloor;
  void (*adjust)(float* in, std::mt19937& rng);  // may make one lane's inputs special
  bool (*scalarDiffers)(const float* in);        // lanes where the vector rule is not the scalar one
};

// Exp: an index beyond the 32-bit integers truncates to -2^31 in the packed conversion (output
// 0), where the scalar kernel clamps it to the top of the table.
template <int kScaleBits, int kOffsetBits>
bool IndexBeyondIntegers(const float* in) {
  const float t = in[0] * std::bit_cast<float>(kScaleBits) + std::bit_cast<float>(kOffsetBits);
  return !(std::fabs(t) < 2147483648.0f);
}

// Quantize: steps of zero and ties of the signal, so the vectors mix both kinds of lane.
void QuantizeLanes(float* in, std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:
      in[1] = 0.0f;
      break;
    case 1:
      in[1] = 0.25f;
      in[2] = 0.0f;
      in[0] = 0.25f * (static_cast<float>(static_cast<int32_t>(rng() % 17) - 8) + 0.5f);
      break;
    default:
      break;
  }
}

const Row kRows[] = {
    {112, "Invert", 1, 1, &LaneByLaneKernel<math::Invert>, 0, 10.0f, 0.0f, nullptr, nullptr},
    {113, "Reciprocal", 1, 1, &LaneByLaneKernel<math::Reciprocal>, 1, 10.0f, 0.0f, nullptr, nullptr},
    {114, "Divide", 2, 1, &LaneByLaneKernel<math::Divide>, 1, 10.0f, 0.0f, nullptr, nullptr},
    {115, "Subtract", 2, 1, &LaneByLaneKernel<math::Subtract>, 1, 10.0f, 0.0f, nullptr, nullptr},
    {116, "MultAdd", 3, 1, &LaneByLaneKernel<math::MultAdd>, 2, 4.0f, 0.0f, nullptr, nullptr},
    {117, "PitchToFreq", 1, 1, &LaneByLaneKernel<math::PitchToFreq>, 5, 300.0f, 2400.0f, nullptr,
     &IndexBeyondIntegers<0x40A00000, 0x44ACBC36>},
    {118, "LevelToAmp", 1, 1, &LaneByLaneKernel<math::LevelToAmp>, 5, 150.0f, 2400.0f, nullptr,
     &IndexBeyondIntegers<0x411F73DA, 0x44960000>},
    {122, "Rectify", 1, 1, &LaneByLaneKernel<math::Rectify>, 0, 10.0f, 0.0f, nullptr, nullptr},
    {123, "RectifySign", 1, 2, &LaneByLaneKernel<math::RectifySign>, 0, 10.0f, 0.0f, nullptr, nullptr},
    {124, "Compare", 2, 2, &LaneByLaneKernel<math::Compare>, 0, 2.0f, 0.0f, nullptr, nullptr},
    {125, "CompareEqual", 2, 4, &LaneByLaneKernel<math::CompareEqual>, 0, 2.0f, 0.0f, nullptr,
     nullptr},
    {134, "Quantize", 3, 2, &LaneByLaneKernel<math::Quantize>, 5, 2.0f, 0.0f, &QuantizeLanes,
     nullptr},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const int32_t kVoiceCounts[] = {2, 3, 4, 5, 7, 8, 9, 13, 64, 1024};

float Draw(std::mt19937& rng, float range) {
  if (rng() % 6 == 0) return kSpecials[rng() % std::size(kSpecials)];
  return std::uniform_real_distribution<float>(-range, range)(rng);
}

// Equal within the rounding rules: both NaN, the same bits, or |a - b| at most `operations`
// roundings of the largest operand (results in the denormal range flush to zero).
bool WithinRounding(float a, float b, int32_t operations, float largest) {
  if (std::isnan(a) && std::isnan(b)) return true;
  if (FloatBits(a) == FloatBits(b)) return true;
  if (a == b) return true;
  return std::fabs(static_cast<double>(a) - b) <=
         operations * std::ldexp(1.0, -24) * largest + FLT_MIN;
}

// The same bits; any two NaNs count as equal, since the compiler may commute the operands of a
// sum or product, and which NaN an operation passes on depends on the order.
bool SameBits(uint32_t a, uint32_t b) {
  return a == b || (std::isnan(BitsFloat(a)) && std::isnan(BitsFloat(b)));
}

std::string Where(const Row& row, int32_t voices, int32_t k, int32_t lane, const float* in,
                  int32_t inputs) {
  std::string s = std::string(row.name) + " voices " + std::to_string(voices) + " cell " +
                  std::to_string(k) + " lane " + std::to_string(lane) + " inputs";
  for (int32_t i = 0; i < inputs; ++i) s += " " + std::to_string(in[i]);
  return s;
}

class MathVectorKernels : public ::testing::TestWithParam<Row> {};

void CheckEqualsTheBodyLaneByLaneAndTheScalarKernel(const Row& row) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  std::mt19937 rng(static_cast<uint32_t>(row.type));
  const Kernel scalar = ScalarKernels::GetScalarKernel(row.type, 1);
  ASSERT_NE(scalar, nullptr);
  for (int32_t voices : kVoiceCounts) {
    for (int32_t round = 0; round < 4; ++round) {
      VectorMem vm(voices, row.inputs, row.outputs);
      const int32_t lanes = vm.Lanes();
      ASSERT_EQ(lanes % 4, 0);
      std::vector<float> in(static_cast<size_t>(lanes * row.inputs));
      for (int32_t lane = 0; lane < lanes; ++lane) {
        float* li = &in[static_cast<size_t>(lane * row.inputs)];
        for (int32_t i = 0; i < row.inputs; ++i) li[i] = Draw(rng, row.range);
        if (row.adjust != nullptr) row.adjust(li, rng);
        for (int32_t i = 0; i < row.inputs; ++i) vm.In(i)[lane] = li[i];
      }
      Module module(row.type, vm.mem(), row.inputs);
      const Kernel chosen = ChooseModuleKernel(module.get());
      ASSERT_NE(chosen, nullptr) << row.name << " voices " << voices;
      ASSERT_NE(chosen, scalar) << row.name << " voices " << voices;

      vm.ClearOut();
      chosen(vm.mem());
      const std::vector<uint32_t> vec = vm.OutBits();
      vm.ClearOut();
      row.reference(vm.mem());
      const std::vector<uint32_t> ref = vm.OutBits();
      for (int32_t k = 0; k < row.outputs; ++k) {
        for (int32_t lane = 0; lane < lanes; ++lane) {
          const size_t at = static_cast<size_t>(k * lanes + lane);
          ASSERT_TRUE(SameBits(vec[at], ref[at]))
              << Where(row, voices, k, lane, &in[static_cast<size_t>(lane * row.inputs)], row.inputs);
        }
      }

      vm.ClearOut();
      scalar(vm.mem());
      for (int32_t k = 0; k < row.outputs; ++k) {
        for (int32_t v = 0; v < voices; ++v) {
          const float* li = &in[static_cast<size_t>(v * row.inputs)];
          if (row.scalarDiffers != nullptr && row.scalarDiffers(li)) continue;
          const float r = BitsFloat(ref[static_cast<size_t>(k * lanes + v)]);
          const float s = vm.Out(k)[v];
          float largest = std::max({row.operandFloor, std::fabs(r), std::fabs(s)});
          for (int32_t i = 0; i < row.inputs; ++i)
            if (std::isfinite(li[i])) largest = std::max(largest, std::fabs(li[i]));
          ASSERT_TRUE(WithinRounding(r, s, row.operations, largest))
              << Where(row, voices, k, v, li, row.inputs) << ": lane " << r << ", scalar " << s;
        }
      }
    }
  }
}

TEST_P(MathVectorKernels, EqualsTheBodyLaneByLaneAndTheScalarKernel) {
  const testing::LaneWidth four(false);
  CheckEqualsTheBodyLaneByLaneAndTheScalarKernel(GetParam());
}

// The wide forms (two voice vectors per instruction) within the same bounds.
TEST_P(MathVectorKernels, WideFormsEqualsTheBodyLaneByLaneAndTheScalarKernel) {
  if (!VM::QB::HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  const testing::LaneWidth wide(true);
  CheckEqualsTheBodyLaneByLaneAndTheScalarKernel(GetParam());
}

// Loop, two-vector and direct forms over the same inputs: the same bits on voices 0 to 7, and
// the direct form (the measured block) the same state as the loop on every lane.
TEST_P(MathVectorKernels, FormsAgreeBitForBit) {
  const Row& row = GetParam();
  const FlushToZero ftz;
  std::mt19937 rng(static_cast<uint32_t>(row.type) * 7u);
  for (int32_t voices : {5, 8, 13}) {
    VectorMem vm(voices, row.inputs, row.outputs);
    for (int32_t lane = 0; lane < vm.Lanes(); ++lane) {
      float li[3] = {};
      for (int32_t i = 0; i < row.inputs; ++i) li[i] = Draw(rng, row.range);
      if (row.adjust != nullptr) row.adjust(li, rng);
      for (int32_t i = 0; i < row.inputs; ++i) vm.In(i)[lane] = li[i];
    }
    Module module(row.type, vm.mem(), row.inputs);
    const Kernel loop = vector::SelectSseKernelAny(module.get());
    const Kernel pair = vector::SelectSseKernel5to8(module.get());
    const Kernel direct = vector::SelectSseDirectKernel(module.get());
    ASSERT_TRUE(loop && pair && direct) << row.name;
    vm.ClearOut();
    loop(vm.mem());
    const std::vector<uint32_t> a = vm.OutBits();
    vm.ClearOut();
    direct(vm.mem());
    const std::vector<uint32_t> d = vm.OutBits();
    for (size_t i = 0; i < a.size(); ++i)
      EXPECT_TRUE(SameBits(d[i], a[i])) << row.name << " voices " << voices << " at " << i;
    vm.ClearOut();
    pair(vm.mem());
    const std::vector<uint32_t> b = vm.OutBits();
    for (int32_t k = 0; k < row.outputs; ++k)
      for (int32_t v = 0; v < 8; ++v) {
        const size_t at = static_cast<size_t>(k * vm.Lanes() + v);
        EXPECT_TRUE(SameBits(b[at], a[at])) << row.name << " voices " << voices << " cell " << k << " voice " << v;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Types, MathVectorKernels, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });
[[maybe_unused]] const bool kMathListed = kernels::testing::ListDifferentialRows(kRows);

// One vector of four voices through the loop form of a type.
struct FourLanes {
  explicit FourLanes(int32_t type, int32_t inputs, int32_t outputs)
      : vm(4, inputs, outputs), module(type, vm.mem(), inputs) {}
  void Run() {
    const FlushToZero ftz;
    vector::SelectSseKernel2to4(module.get())(vm.mem());
  }
  VectorMem vm;
  Module module;
};

TEST(MathVectorGolden, ExponentialsReciprocalMultAddAndQuantize) {
  FourLanes pitch(117, 1, 1);
  const float p[4] = {69.0f, 0.0f, kNaN, 1e10f};
  for (int i = 0; i < 4; ++i) pitch.vm.In(0)[i] = p[i];
  pitch.Run();
  EXPECT_NEAR(pitch.vm.Out(0)[0], 440.00323f, 0.00002f);
  EXPECT_NEAR(pitch.vm.Out(0)[1], 8.175858f, 0.000001f);
  EXPECT_EQ(FloatBits(pitch.vm.Out(0)[2]), 0u);  // NaN: index -2^31, below the table
  EXPECT_EQ(FloatBits(pitch.vm.Out(0)[3]), 0u);  // beyond the integers: the same

  FourLanes level(118, 1, 1);
  const float l[4] = {0.0f, -20.0f, 10.0f, 200.0f};
  for (int i = 0; i < 4; ++i) level.vm.In(0)[i] = l[i];
  level.Run();
  EXPECT_EQ(level.vm.Out(0)[0], 1.0f);
  EXPECT_NEAR(level.vm.Out(0)[1], 0.10000144f, 0.0000001f);
  EXPECT_NEAR(level.vm.Out(0)[2], 3.1623251f, 0.000001f);
  EXPECT_EQ(level.vm.Out(0)[3], 1048576.75f);

  FourLanes recip(113, 1, 1);
  const float x[4] = {2.0f, 0.0f, -0.0f, 4.0f};
  for (int i = 0; i < 4; ++i) recip.vm.In(0)[i] = x[i];
  recip.Run();
  EXPECT_EQ(FloatBits(recip.vm.Out(0)[0]), FloatBits(0.5f));
  EXPECT_EQ(FloatBits(recip.vm.Out(0)[1]), 0u);
  EXPECT_EQ(FloatBits(recip.vm.Out(0)[2]), 0u);
  EXPECT_EQ(FloatBits(recip.vm.Out(0)[3]), FloatBits(0.25f));

  FourLanes madd(116, 3, 1);
  for (int i = 0; i < 4; ++i) {
    madd.vm.In(0)[i] = 1.000244140625f;
    madd.vm.In(1)[i] = 1.000244140625f;
    madd.vm.In(2)[i] = -1.0f;
  }
  madd.Run();
  EXPECT_EQ(madd.vm.Out(0)[0], 0.00048828125f);

  // A zero step in lane 1 leaves the tie of lane 0 rounding away from zero, as in the scalar
  // kernel; a vector without one rounds -2.5 to -3 too.
  FourLanes quant(134, 3, 2);
  const float in[4] = {0.625f, 0.3f, -0.625f, 0.3f};
  const float st[4] = {0.25f, 0.0f, 0.25f, 0.25f};
  for (int i = 0; i < 4; ++i) {
    quant.vm.In(0)[i] = in[i];
    quant.vm.In(1)[i] = st[i];
  }
  quant.Run();
  EXPECT_EQ(quant.vm.Out(0)[0], 0.75f);
  EXPECT_EQ(FloatBits(quant.vm.Out(0)[1]), FloatBits(0.3f));
  EXPECT_EQ(FloatBits(quant.vm.Out(1)[1]), 0u);
  EXPECT_EQ(quant.vm.Out(0)[2], -0.75f);
  EXPECT_EQ(quant.vm.Out(0)[3], 0.25f);
}

TEST(MathVectorGolden, NaNInOneLaneLeavesTheOthers) {
  FourLanes cmp(125, 2, 4);
  const float a[4] = {1.0f, kNaN, 2.0f, 1.0f};
  const float b[4] = {1.0f, 1.0f, 1.0f, 2.0f};
  for (int i = 0; i < 4; ++i) {
    cmp.vm.In(0)[i] = a[i];
    cmp.vm.In(1)[i] = b[i];
  }
  cmp.Run();
  // Cells ">", "<", "=", "!=" per lane.
  const float want[4][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const int32_t cells[4] = {CompareCells::kGreater, CompareCells::kLess, CompareCells::kEqual,
                            CompareCells::kNotEqual};
  for (int lane = 0; lane < 4; ++lane)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(cmp.vm.Out(cells[c])[lane], want[lane][c]) << "lane " << lane << " cell " << c;
}

}  // namespace
}  // namespace kernels
