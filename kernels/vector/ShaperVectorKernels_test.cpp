// The vector "T", shaper, clipper, slew, peak, hold, divider and timer kernels: runs of many ticks
// with random inputs over the descriptor ranges, special values, and clock edges and zero
// crossings in random lanes (several in one vector), against the body on one float lane (bit for
// bit, spare lanes included) and the scalar kernel (tick by tick from the same state); the forms
// against each other; golden cases in every form; the handlers of Peak Detect. and Timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/CoreKernels.h"
#include "engine/EventRoutines.h"
#include "engine/KernelChoice.h"
#include "kernels/bodies/ShaperBodies.h"
#include "kernels/events/EventHandlers.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/vector/VectorDrivers.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/TSModul.h"

namespace kernels {
namespace {

using testing::FlushToZero;
using testing::LaneByLaneKernel;
using testing::VectorKernelsOn;
using testing::VectorMem;
using Module = testing::BareModule;

const bool kInstalled = (RegisterSingleTypeKernels(), vector::InstallVectorKernels(),
                         events::RegisterEventHandlers(), true);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kSampleRate = 44100;
constexpr int32_t kUnitDelay = 345;
constexpr int32_t kTimer = 419;

// How an input moves from tick to tick.
enum class Drive : uint8_t {
  kRandom,    // a fresh draw every tick
  kClock,     // holds its value, changing sign now and then in random lanes
  kCrossing,  // holds its sign, crossing zero often in random lanes
};

struct Input {
  float lo, hi;  // the descriptor range; draws spread half the span beyond both ends
  Drive drive;
};

// One row per type: its inputs, cells, the lane reference, and the cells that hold integers.
struct Row {
  int32_t type;
  const char* name;
  int32_t cells;
  Kernel reference;
  std::vector<Input> inputs;
  int32_t integerCell;  // -1: none
};

const Input kIn{-1.0f, 1.0f, Drive::kRandom};

const Row kRows[] = {
    {345, "T", 2, &LaneByLaneKernel<shape::UnitDelay>, {kIn}, -1},
    {360, "Saturator", 1, &LaneByLaneKernel<shape::Saturator>, {{-5.0f, 5.0f, Drive::kRandom}}, -1},
    {362, "Clipper", 1, &LaneByLaneKernel<shape::Clipper>, {kIn, {0, 2, Drive::kRandom}, {-2, 0, Drive::kRandom}}, -1},
    {363, "ModClipper", 1, &LaneByLaneKernel<shape::ModClipper>, {kIn, kIn}, -1},
    {364, "Mirror1", 1, &LaneByLaneKernel<shape::Mirror1>, {kIn, {0, 1, Drive::kRandom}}, -1},
    {365, "Mirror2", 1, &LaneByLaneKernel<shape::Mirror2>, {kIn, {0, 1, Drive::kRandom}, {-1, 0, Drive::kRandom}}, -1},
    {366, "Chopper", 1, &LaneByLaneKernel<shape::Chopper>, {kIn, kIn, {-2, 2, Drive::kRandom}}, -1},
    {367, "Shaper1Bp", 1, &LaneByLaneKernel<shape::Shaper1>, {kIn, {0, 1, Drive::kRandom}, {-1, 4, Drive::kRandom}}, -1},
    {368, "Shaper2Bp", 1, &LaneByLaneKernel<shape::Shaper2>,
     {kIn, {0, 1, Drive::kRandom}, {-1, 4, Drive::kRandom}, {-1, 0, Drive::kRandom}, {-1, 4, Drive::kRandom}}, -1},
    {369, "Shaper3Bp", 1, &LaneByLaneKernel<shape::Shaper3>,
     {kIn, {0, 1, Drive::kRandom}, {-1, 4, Drive::kRandom}, {-1, 0, Drive::kRandom}, {-1, 4, Drive::kRandom},
      {0.25f, 4, Drive::kRandom}, {0.25f, 4, Drive::kRandom}}, -1},
    {370, "ParabolShp", 1, &LaneByLaneKernel<shape::ParabolShaper>, {kIn, {0, 2, Drive::kRandom}, {0, 2, Drive::kRandom}}, -1},
    {371, "CubicShp", 1, &LaneByLaneKernel<shape::CubicShaper>,
     {kIn, {0, 2, Drive::kRandom}, {0, 2, Drive::kRandom}, {0, 2, Drive::kRandom}}, -1},
    {372, "SlewLimiter", 1, &LaneByLaneKernel<shape::SlewLimiter>, {kIn, {-500, 2000, Drive::kRandom}, {-500, 2000, Drive::kRandom}}, -1},
    {373, "PeakDetect", 2, &LaneByLaneKernel<shape::PeakDetect>, {kIn}, -1},
    {374, "SampleHold", 2, &LaneByLaneKernel<shape::SampleHold>, {{-1, 1, Drive::kClock}, kIn}, -1},
    {376, "FreqDivider", 5, &LaneByLaneKernel<shape::FreqDivider>,
     {{-1, 1, Drive::kCrossing}, {1, 32, Drive::kClock}, {1, 32, Drive::kClock}, {0, 1, Drive::kRandom}}, -1},
    {419, "Timer", 3, &LaneByLaneKernel<shape::Timer>, {}, TimerCells::kCount},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

int32_t Inputs(const Row& row) { return static_cast<int32_t>(row.inputs.size()); }

const float kSpecials[] = {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 1e-40f, -1e-40f, FLT_MIN, FLT_MAX, 1e30f};

// Whether two runs agree on a cell: an integer cell bit for bit; a float cell with the same bits,
// any two NaNs counting as equal (which NaN an operation passes on depends on the order of its
// operands), and, against the scalar kernels, which store state through a flush of denormals to
// zero, a denormal the vector form passed through unchanged as that zero.
bool Agree(float a, float b, bool integer, bool flushed) {
  if (FloatBits(a) == FloatBits(b)) return true;
  if (integer) return false;
  return (std::isnan(a) && std::isnan(b)) || (flushed && std::fabs(a) < FLT_MIN && std::fabs(b) < FLT_MIN);
}

// A memory of the type at 44.1 kHz with every cell 0, its module, and the start state of the
// cells the handlers own.
struct Mem {
  Mem(const Row& row, int32_t voices)
      : vm(voices, Inputs(row), row.cells), module(row.type, vm.mem(), Inputs(row)) {
    TModulMem* m = vm.mem();
    m->mRateFactor = ComputeRateFactor(row.type, kSampleRate, 1000);
    for (int32_t i = 0; i < kVectorLanes; ++i) m->mpRateFactor4[i] = m->mRateFactor;
    for (int32_t k = 0; k < row.cells; ++k)
      for (int32_t lane = 0; lane < vm.Lanes(); ++lane) vm.Out(k)[lane] = 0.0f;
  }
  // The kernel's tick, and for "T" the engine's copy entry after it.
  void Run(Kernel k) {
    k(vm.mem());
    if (module.get()->mType == kUnitDelay) CoreKernels::UnitDelayInputCopyFor(vm.mem())(vm.mem());
  }
  VectorMem vm;
  Module module;
};

// The start state of cells no kernel writes or that may start anywhere: decay multipliers of
// Peak Detect. between 0 and 1, and timer counts near the wrap and at float patterns that are
// subnormal, infinite or NaN.
void StartState(const Row& row, std::mt19937& rng, std::vector<Mem*> mems) {
  const int32_t lanes = mems[0]->vm.Lanes();
  for (int32_t lane = 0; lane < lanes; ++lane) {
    if (row.type == 373) {
      const float d = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
      for (Mem* m : mems) m->vm.Out(PeakDetectCells::kDecay)[lane] = d;
    }
    if (row.type == kTimer) {
      const uint32_t patterns[] = {0u, 1u, 0x7F7FFFFFu, 0x7F800000u, 0x7FC00000u, 0xFFFFFFFFu - static_cast<uint32_t>(rng() % 300)};
      const uint32_t c = patterns[rng() % std::size(patterns)];
      for (Mem* m : mems) m->vm.Out(TimerCells::kCount)[lane] = BitsFloat(c);
    }
  }
}

float Draw(std::mt19937& rng, const Input& in) {
  if (rng() % 20 == 0) return kSpecials[rng() % std::size(kSpecials)];
  const float span = in.hi - in.lo;
  return std::uniform_real_distribution<float>(in.lo - 0.5f * span, in.hi + 0.5f * span)(rng);
}

// Fills every lane's inputs for one tick. Clocks flip now and then, crossings often; in a burst
// tick many lanes flip at once.
void DriveInputs(const Row& row, int32_t tick, std::mt19937& rng, std::vector<Mem*> mems) {
  const int32_t lanes = mems[0]->vm.Lanes();
  const bool burst = rng() % 16 == 0;
  for (int32_t lane = 0; lane < lanes; ++lane) {
    for (int32_t i = 0; i < Inputs(row); ++i) {
      const Input& in = row.inputs[static_cast<size_t>(i)];
      float x = mems[0]->vm.In(i)[lane];
      switch (in.drive) {
        case Drive::kRandom:
          x = Draw(rng, in);
          break;
        case Drive::kClock:
          if (tick == 0 || rng() % 50 == 0) x = Draw(rng, in);
          if (burst || rng() % 8 == 0) x = -x;
          break;
        case Drive::kCrossing:
          if (tick == 0 || rng() % 50 == 0) x = Draw(rng, in);
          if (burst || rng() % 3 == 0) x = -x;
          if (rng() % 40 == 0) x = 0.0f;
          break;
      }
      for (Mem* m : mems) m->vm.In(i)[lane] = x;
    }
  }
}

std::string Where(const Row& row, int32_t voices, int32_t tick, int32_t k, int32_t lane, VectorMem& vm) {
  std::string s = std::string(row.name) + " voices " + std::to_string(voices) + " tick " +
                  std::to_string(tick) + " cell " + std::to_string(k) + " lane " + std::to_string(lane) +
                  " inputs";
  for (int32_t i = 0; i < vm.mem()->mNumIn; ++i) s += " " + std::to_string(vm.In(i)[lane]);
  return s;
}

class ShaperVectorKernels : public ::testing::TestWithParam<Row> {};

void CheckRunsAsTheBodyLaneByLaneAndTheScalarKernel(const Row& row) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  for (int32_t voices : {2, 3, 5, 13, 64}) {
    std::mt19937 rng(static_cast<uint32_t>(row.type * 100 + voices));
    Mem vec(row, voices), lane(row, voices), sc(row, voices);
    const Kernel chosen = ChooseModuleKernel(vec.module.get());
    const Kernel scalar = SelectScalarKernel(vec.module.get());
    ASSERT_NE(chosen, nullptr) << row.name;
    ASSERT_NE(scalar, nullptr) << row.name;
    ASSERT_NE(chosen, scalar) << row.name;
    StartState(row, rng, {&vec, &lane});
    const int32_t lanes = vec.vm.Lanes();
    for (int32_t tick = 0; tick < 600; ++tick) {
      DriveInputs(row, tick, rng, {&vec, &lane, &sc});
      // The scalar kernel starts each tick from the lane reference's state.
      for (int32_t k = 0; k < row.cells; ++k)
        for (int32_t l = 0; l < lanes; ++l) sc.vm.Out(k)[l] = lane.vm.Out(k)[l];
      vec.Run(chosen);
      lane.Run(row.reference);
      sc.Run(scalar);
      for (int32_t k = 0; k < row.cells; ++k) {
        const bool integer = k == row.integerCell;
        for (int32_t l = 0; l < lanes; ++l)
          ASSERT_TRUE(Agree(vec.vm.Out(k)[l], lane.vm.Out(k)[l], integer, false))
              << Where(row, voices, tick, k, l, vec.vm) << ": " << vec.vm.Out(k)[l] << " vs " << lane.vm.Out(k)[l];
        for (int32_t v = 0; v < voices; ++v)
          ASSERT_TRUE(Agree(lane.vm.Out(k)[v], sc.vm.Out(k)[v], integer, true))
              << Where(row, voices, tick, k, v, sc.vm) << ": lane " << lane.vm.Out(k)[v] << ", scalar "
              << sc.vm.Out(k)[v];
      }
    }
  }
}

TEST_P(ShaperVectorKernels, RunsAsTheBodyLaneByLaneAndTheScalarKernel) {
  const testing::LaneWidth four(false);
  CheckRunsAsTheBodyLaneByLaneAndTheScalarKernel(GetParam());
}

// The wide forms (two voice vectors per instruction) within the same bounds.
TEST_P(ShaperVectorKernels, WideFormsRunsAsTheBodyLaneByLaneAndTheScalarKernel) {
  if (!VM::QB::HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  const testing::LaneWidth wide(true);
  CheckRunsAsTheBodyLaneByLaneAndTheScalarKernel(GetParam());
}

// Loop, two-vector (5 to 8 voices) and direct forms over the same run: the same bits in every
// cell, spare lanes included.
TEST_P(ShaperVectorKernels, FormsAgreeBitForBit) {
  const Row& row = GetParam();
  const FlushToZero ftz;
  for (int32_t voices : {2, 4, 5, 7, 8, 9, 1024}) {
    std::mt19937 rng(static_cast<uint32_t>(row.type * 7 + voices));
    Mem a(row, voices), b(row, voices), d(row, voices);
    const Kernel loop = vector::SelectSseKernelAny(a.module.get());
    const Kernel direct = vector::SelectSseDirectKernel(a.module.get());
    const bool two = voices >= 5 && voices <= 8;
    const Kernel pair = two ? vector::SelectSseKernel5to8(a.module.get()) : vector::SelectSseKernel2to4(a.module.get());
    ASSERT_TRUE(loop && pair && direct) << row.name;
    StartState(row, rng, {&a, &b, &d});
    const int32_t ticks = voices > 100 ? 50 : 1000;
    for (int32_t tick = 0; tick < ticks; ++tick) {
      DriveInputs(row, tick, rng, {&a, &b, &d});
      a.Run(loop);
      b.Run(pair);
      d.Run(direct);
    }
    const std::string at = std::string(row.name) + " voices " + std::to_string(voices);
    for (int32_t k = 0; k < row.cells; ++k)
      for (int32_t l = 0; l < a.vm.Lanes(); ++l) {
        ASSERT_EQ(FloatBits(a.vm.Out(k)[l]), FloatBits(b.vm.Out(k)[l])) << at << " cell " << k << " lane " << l;
        ASSERT_EQ(FloatBits(a.vm.Out(k)[l]), FloatBits(d.vm.Out(k)[l])) << at << " cell " << k << " lane " << l;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Types, ShaperVectorKernels, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });
[[maybe_unused]] const bool kShapersListed = kernels::testing::ListDifferentialRows(kRows);

// ---- golden cases ----

// Each form of a type's kernel by name: the vector forms by voice count and the scalar kernel.
struct Form {
  const char* name;
  int32_t voices;
  Kernel (*select)(TSModul*);
};

Kernel Scalar(TSModul* m) { return SelectScalarKernel(m); }

const Form kForms[] = {
    {"2-4 voices", 4, &vector::SelectSseKernel2to4}, {"two vectors", 8, &vector::SelectSseKernel5to8},
    {"any count", 13, &vector::SelectSseKernelAny},  {"direct", 13, &vector::SelectSseDirectKernel},
    {"scalar", 5, &Scalar},
};

const Row& RowOf(int32_t type) {
  for (const Row& r : kRows)
    if (r.type == type) return r;
  return kRows[0];
}

struct Step {
  std::vector<float> in;
  float out;
};

struct CellValue {
  int32_t k;
  float x;
};

// Every voice gets the same inputs each tick; after each tick the output cell of every voice
// holds the expected bits.
struct Golden {
  const char* what;
  int32_t type;
  int32_t outCell;
  std::vector<Step> steps;
  std::vector<CellValue> start = {};
};

// The alternating input of Freq. Divider from -1 at tick 0, with C+ = C- = c and A = a.
std::vector<Step> Divider(float c, float a, std::vector<float> out) {
  std::vector<Step> s;
  for (size_t t = 0; t < out.size(); ++t) s.push_back({{t % 2 == 0 ? -1.0f : 1.0f, c, c, a}, out[t]});
  return s;
}

const Golden kGolden[] = {
    {"Saturator curve, limit and the sign of zero", 360, 0,
     {{{0.5f}, 0.46875f}, {{-0.5f}, -0.46875f}, {{2.0f}, 1.5f}, {{3.9f}, 1.99875f}, {{4.1f}, 2.0f},
      {{100.0f}, 2.0f}, {{-5.0f}, -2.0f}, {{0.0f}, -0.0f}, {{-0.0f}, -0.0f}, {{kInf}, 2.0f}, {{-kInf}, -2.0f}}},
    {"Clipper tests Max first", 362, 0,
     {{{0.75f, 0.5f, 1.0f}, 0.5f}, {{0.2f, 0.5f, 1.0f}, 1.0f}, {{0.9f, 1.0f, -1.0f}, 0.9f},
      {{2.0f, 1.0f, -1.0f}, 1.0f}, {{-3.0f, 1.0f, -1.0f}, -1.0f}, {{5.0f, kNaN, -1.0f}, 5.0f}}},
    {"Clipper with Max and Min unwired gives 0", 362, 0,
     {{{0.7f, 0, 0}, 0.0f}, {{-0.3f, 0, 0}, 0.0f}, {{0.0f, 0, 0}, 0.0f}, {{1e30f, 0, 0}, 0.0f}}},
    {"Mod. Clipper inverts for a non-positive M", 363, 0,
     {{{-0.5f, 0.3f}, -0.3f}, {{-0.5f, -0.8f}, 0.5f}, {{-0.5f, 0.8f}, -0.5f}, {{0.5f, 0.8f}, 0.5f},
      {{0.5f, -0.9f}, -0.5f}, {{0.5f, 0.2f}, 0.2f}, {{kNaN, 0.3f}, 0.3f}}},
    {"Mirror 1 reflects once", 364, 0,
     {{{0.75f, 0.5f}, 0.25f}, {{2.0f, 0.5f}, -1.0f}, {{0.5f, 0.5f}, 0.5f}, {{-3.0f, 0.5f}, -3.0f},
      {{0.7f, kNaN}, 0.7f}}},
    {"Mirror 2: the upper test wins", 365, 0,
     {{{2.0f, 0.5f, -0.5f}, -1.0f}, {{1.5f, 1.0f, -1.0f}, 0.5f}, {{-1.25f, 1.0f, -1.0f}, -0.75f},
      {{0.75f, 0.5f, 1.0f}, 0.25f}}},
    {"Chopper multiplies where M > 0", 366, 0,
     {{{0.5f, 0.7f, 0.0f}, 0.0f}, {{-0.5f, 0.7f, 0.0f}, 0.7f}, {{0.0f, 0.7f, 2.0f}, 0.7f},
      {{1.0f, 0.25f, 2.0f}, 0.5f}}},
    {"Shaper 1 BP slopes 0, 1 and -1", 367, 0,
     {{{0.8f, 0.5f, 0.0f}, 0.5f}, {{0.8f, 0.5f, 1.0f}, 0.8f}, {{0.8f, 0.5f, -1.0f}, (0.8f - 0.5f) * -1.0f + 0.5f},
      {{0.3f, 0.5f, -1.0f}, 0.3f}, {{0.8f, kNaN, -1.0f}, 0.8f}, {{kInf, 0.5f, 0.0f}, -kNaN}}},  // inf times 0: the default NaN
    {"Shaper 2 BP shapes the upper stage's result again", 368, 0,
     {{{0.9f, 0.5f, -4.0f, -0.5f, 0.5f}, ((0.9f - 0.5f) * -4.0f + 0.5f + 0.5f) * 0.5f - 0.5f},
      {{-0.9f, 0.5f, -4.0f, -0.5f, 0.5f}, (-0.9f + 0.5f) * 0.5f - 0.5f},
      {{0.9f, 0.5f, -4.0f, kNaN, 0.5f}, (0.9f - 0.5f) * -4.0f + 0.5f}}},
    {"Shaper 3 BP slopes the two signs", 369, 0,
     {{{0.25f, 1.0f, 1.0f, -1.0f, 1.0f, 2.0f, 0.5f}, 0.5f}, {{-0.25f, 1.0f, 1.0f, -1.0f, 1.0f, 2.0f, 0.5f}, -0.125f}}},
    {"Parabol Shp", 370, 0,
     {{{0.5f, 1.0f, 1.0f}, 0.75f}, {{-0.5f, 1.0f, 1.0f}, -0.25f}, {{-1.0f, 1.0f, 1.0f}, -0.0f}}},
    {"Cubic Shp nests x (((Cub x) + Par) x + Lin)", 371, 0,
     {{{0.5f, 1.0f, 1.0f, 1.0f}, 0.875f}, {{3.0f, 1e-8f, -1.0f, 1.0f / 3.0f},
                                          3.0f * ((((1.0f / 3.0f) * 3.0f) + -1.0f) * 3.0f + 1e-8f)}}},
    {"Peak Detect. with factor 0.5", 373, 0,
     {{{1.0f}, 1.0f}, {{0.0f}, 0.5f}, {{0.0f}, 0.25f}, {{0.3f}, 0.3f}, {{-2.0f}, 2.0f}},
     {{PeakDetectCells::kDecay, 0.5f}}},
    {"Peak Detect. releases by the factor per tick", 373, 0,
     {{{0.2f}, 0.2f}, {{-0.8f}, 0.8f}, {{0.1f}, 0.4f}, {{0.0f}, 0.2f}, {{0.3f}, 0.3f}, {{kNaN}, 0.15f}},
     {{PeakDetectCells::kDecay, 0.5f}}},
    {"Sample & H. takes In at each rising clock", 374, SampleHoldCells::kOutput,
     {{{-1, 10}, 0}, {{1, 20}, 20}, {{1, 30}, 20}, {{-1, 40}, 20}, {{1, 50}, 50}}},
    {"Sample & H.: 0 is not positive", 374, SampleHoldCells::kOutput,
     {{{0, 1}, 0}, {{0, 2}, 0}, {{0.1f, 3}, 3}, {{-1, 4}, 3}, {{0, 5}, 3}, {{-0.0f, 6}, 3}, {{1, 7}, 7}}},
    {"Sample & H.: a NaN clock is no edge on either side", 374, SampleHoldCells::kOutput,
     {{{kNaN, 1}, 0}, {{1, 2}, 0}, {{-1, 3}, 0}, {{1, 4}, 4}, {{1, -0.0f}, 4}, {{-1, 5}, 4}, {{1, -0.0f}, -0.0f}}},
    {"Freq. Divider with C+ = C- = 2 halves the crossings", 376, FreqDividerCells::kOutput,
     Divider(2.0f, 1.0f, {0, 0, 0, 0, 1, 1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1})},
    {"Freq. Divider with C+ = C- = 1 and A = 0.5", 376, FreqDividerCells::kOutput,
     Divider(1.0f, 0.5f, {0, 0, 0, 0.5f, 0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f})},
    {"Freq. Divider with NaN limits never switches", 376, FreqDividerCells::kOutput,
     Divider(kNaN, 1.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    {"T delays by one tick", 345, UnitDelayCells::kOutput,
     {{{1.0f}, 0.0f}, {{2.0f}, 1.0f}, {{3.0f}, 2.0f}, {{-0.0f}, 3.0f}, {{kNaN}, -0.0f}, {{1e-40f}, kNaN}, {{0.0f}, 1e-40f}}},
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.what; }

class ShaperVectorGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(ShaperVectorGolden, HoldsInEveryForm) {
  const Golden& g = GetParam();
  const Row& row = RowOf(g.type);
  ASSERT_EQ(row.type, g.type);
  const FlushToZero ftz;
  for (const Form& f : kForms) {
    Mem m(row, f.voices);
    for (const CellValue& c : g.start)
      for (int32_t l = 0; l < m.vm.Lanes(); ++l) m.vm.Out(c.k)[l] = c.x;
    const Kernel k = f.select(m.module.get());
    ASSERT_NE(k, nullptr) << f.name;
    for (size_t t = 0; t < g.steps.size(); ++t) {
      const Step& s = g.steps[t];
      for (size_t i = 0; i < s.in.size(); ++i)
        for (int32_t l = 0; l < m.vm.Lanes(); ++l) m.vm.In(static_cast<int32_t>(i))[l] = s.in[i];
      m.Run(k);
      for (int32_t v = 0; v < f.voices; ++v)
        ASSERT_EQ(FloatBits(m.vm.Out(g.outCell)[v]), FloatBits(s.out))
            << g.what << " (" << f.name << ") tick " << t << " voice " << v << ": " << m.vm.Out(g.outCell)[v];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaperVectorGolden, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                           return testing::CaseName(info.index, info.param.what);
                         });

// At 44.1 kHz with Up = 441 the output rises by 441 / 44100 (rounded) per tick from 0 and reaches
// the input 1 at tick 101; Up = 0 and Up < 0 hold it at 0, in its own lanes only.
TEST(ShaperVector, SlewLimiterRisesAtItsRateAndHoldsAtZeroRate) {
  const FlushToZero ftz;
  const Row& row = RowOf(372);
  for (const Form& f : kForms) {
    Mem m(row, f.voices);
    const float up[4] = {441.0f, 0.0f, -441.0f, 441.0f};
    for (int32_t l = 0; l < m.vm.Lanes(); ++l) {
      m.vm.In(0)[l] = 1.0f;
      m.vm.In(1)[l] = up[l % 4];
      m.vm.In(2)[l] = 400.0f;
    }
    const Kernel k = f.select(m.module.get());
    const float step = 441.0f * m.vm.mem()->mRateFactor;
    float y = 0.0f;
    for (int32_t t = 1; t <= 120; ++t) {
      m.Run(k);
      y = t < 101 ? y + step : 1.0f;
      for (int32_t v = 0; v < f.voices; ++v) {
        const float want = up[v % 4] > 0 ? y : 0.0f;
        ASSERT_EQ(FloatBits(m.vm.Out(0)[v]), FloatBits(want)) << f.name << " tick " << t << " voice " << v;
      }
    }
  }
}

// Handler 68 leaves the decay multiplier in cell 1 for each voice; the kernel releases by it.
TEST(ShaperVector, PeakDetectReleasesByTheHandlersFactor) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  const Row& row = RowOf(373);
  Mem m(row, 6);
  const EventRoutine rel = GetPerVoiceEventRoutine(PeakDetectCells::kRoutineRelease);
  ASSERT_NE(rel, nullptr);
  const float release[6] = {0.0f, 20.0f, 60.0f, 80.0f, -40.0f, 200.0f};
  const float factor[6] = {0.97732437f, 0.99773252f, 0.99997735f, 0.99999774f, 0.0f, 1.0f};
  for (int32_t v = 0; v < 6; ++v) rel(m.vm.mem(), v, FloatBits(release[v]));
  for (int32_t v = 0; v < 6; ++v) {
    EXPECT_NEAR(m.vm.Out(PeakDetectCells::kDecay)[v], factor[v], 1e-7f) << v;
    m.vm.In(0)[v] = -1.0f;
  }
  const Kernel k = ChooseModuleKernel(m.module.get());
  ASSERT_EQ(k, vector::SelectSseKernel5to8(m.module.get()));
  m.Run(k);
  for (int32_t v = 0; v < 6; ++v) m.vm.In(0)[v] = 0.0f;
  m.Run(k);
  m.Run(k);
  for (int32_t v = 0; v < 6; ++v) {
    const float d = m.vm.Out(PeakDetectCells::kDecay)[v];
    EXPECT_EQ(m.vm.Out(0)[v], (1.0f * d) * d) << v;
  }
}

// The count advances by integer adds: 44100 ticks count 44100 in every lane, spare lanes
// included; the handler turns a voice's count into T and F and restarts only that voice.
TEST(ShaperVector, TimerCountsTicksAsIntegersForItsHandler) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  const Row& row = RowOf(kTimer);
  for (const Form& f : kForms) {
    if (std::string(f.name) == "scalar") continue;
    Mem m(row, f.voices);
    const Kernel k = f.select(m.module.get());
    for (int32_t t = 0; t < kSampleRate; ++t) m.Run(k);
    for (int32_t l = 0; l < m.vm.Lanes(); ++l)
      ASSERT_EQ(FloatBits(m.vm.Out(TimerCells::kCount)[l]), 44100u) << f.name << " lane " << l;
    const EventRoutine in = GetPerVoiceEventRoutine(EventShaperCells::kRoutineTimer);
    ASSERT_NE(in, nullptr);
    in(m.vm.mem(), 1, FloatBits(1.0f));
    EXPECT_EQ(static_cast<double>(m.vm.Out(EventShaperCells::kTimeMs)[1]), 1000.0000610351562) << f.name;
    EXPECT_EQ(m.vm.Out(EventShaperCells::kFrequency)[1], 0.99999994f) << f.name;
    EXPECT_EQ(FloatBits(m.vm.Out(TimerCells::kCount)[1]), 0u) << f.name;
    EXPECT_EQ(FloatBits(m.vm.Out(TimerCells::kCount)[0]), 44100u) << f.name;
    m.Run(k);
    EXPECT_EQ(FloatBits(m.vm.Out(TimerCells::kCount)[1]), 1u) << f.name;
  }
}

// Bit patterns that are floats of every kind advance as integers: subnormal (flush-to-zero does
// not touch them), infinite, NaN, and the wrap from 0xFFFFFFFF to 0.
TEST(ShaperVector, TimerCountKeepsItsBitPatternsAndWraps) {
  const FlushToZero ftz;
  const Row& row = RowOf(kTimer);
  const uint32_t start[8] = {0xFFFFFFFFu, 1u, 0x007FFFFFu, 0x7F7FFFFFu, 0x7FBFFFFFu, 0x7FC00000u, 0xFF7FFFFFu, 0u};
  for (const Form& f : kForms) {
    Mem m(row, f.voices);
    const int32_t n = std::min(8, f.voices);
    for (int32_t l = 0; l < n; ++l) m.vm.Out(TimerCells::kCount)[l] = BitsFloat(start[l]);
    m.Run(f.select(m.module.get()));
    for (int32_t l = 0; l < n; ++l)
      EXPECT_EQ(FloatBits(m.vm.Out(TimerCells::kCount)[l]), start[l] + 1u) << f.name << " lane " << l;
  }
}

// "T" with its copy entry: the output of tick n is the input of tick n - 1 for the real voices;
// the spare lanes of the output stay 0 whatever the spare input lanes hold.
TEST(ShaperVector, UnitDelaySpareLanesStayZero) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  const Row& row = RowOf(kUnitDelay);
  for (int32_t voices : {2, 5, 13}) {
    Mem m(row, voices);
    const Kernel k = ChooseModuleKernel(m.module.get());
    ASSERT_NE(k, SelectScalarKernel(m.module.get()));
    for (int32_t t = 0; t < 4; ++t) {
      for (int32_t l = 0; l < m.vm.Lanes(); ++l) m.vm.In(0)[l] = static_cast<float>(10 * t + l + 1);
      m.Run(k);
      for (int32_t l = 0; l < m.vm.Lanes(); ++l) {
        const float want = l < voices && t > 0 ? static_cast<float>(10 * (t - 1) + l + 1) : 0.0f;
        ASSERT_EQ(FloatBits(m.vm.Out(UnitDelayCells::kOutput)[l]), FloatBits(want)) << voices << " tick " << t << " lane " << l;
      }
    }
  }
}

}  // namespace
}  // namespace kernels
