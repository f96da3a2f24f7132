// The vector sawtooth, triangle and parabola kernels: runs of many ticks with pitch and width
// events through the real handlers and sync edges in random lanes, against the body on one float
// lane (bit for bit, spare lanes included) and the scalar kernel (within rounding, tick by tick
// from the same state); the forms against each other; golden cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/EventRoutines.h"
#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "kernels/bodies/OscillatorBodies.h"
#include "kernels/events/ParamConversion.h"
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
using C = OscillatorCells;

const bool kInstalled = (RegisterSingleTypeKernels(), vector::InstallVectorKernels(),
                         events::RegisterParameterHandlers(), true);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kSampleRate = 44100;

// One row per type: its inputs and cells, the handlers that fill its cells and which inputs are
// frequency, sync and sync phase (-1: none).
struct Row {
  int32_t type;
  const char* name;
  int32_t inputs;
  int32_t cells;
  Kernel reference;
  int32_t pitchRoutine;
  int32_t widthRoutine;
  int32_t fInput, sncInput, phInput;
};

const Row kRows[] = {
    {170, "Sawtooth", 1, 4, &LaneByLaneKernel<osc::Sawtooth>, C::kRoutinePitchInc, -1, -1, -1, -1},
    {171, "SawFm", 2, 4, &LaneByLaneKernel<osc::SawFm>, C::kRoutinePitchHz, -1, 0, -1, -1},
    {172, "SawSync", 4, 5, &LaneByLaneKernel<osc::SawSync>, C::kRoutinePitchHz, -1, 0, 2, 3},
    {173, "SawPulse", 2, 5, &LaneByLaneKernel<osc::SawPulse>, C::kRoutinePitchInc, -1, -1, -1, -1},
    {174, "BiSaw", 2, 3, &LaneByLaneKernel<osc::BiSaw>, C::kRoutinePitchInc, -1, -1, -1, -1},
    {175, "Triangle", 1, 4, &LaneByLaneKernel<osc::TriangleT<false>>, C::kRoutinePitchIncTri, -1,
     -1, -1, -1},
    {176, "TriFm", 2, 4, &LaneByLaneKernel<osc::TriFmT<false>>, C::kRoutinePitchHz, -1, 0, -1, -1},
    {177, "TriSync", 4, 4, &LaneByLaneKernel<osc::TriSync>, C::kRoutinePitchHz, -1, 0, 2, 3},
    {178, "TriParSymm", 1, 8, &LaneByLaneKernel<osc::TriParSymm>, C::kRoutinePitchIncSymm,
     C::kRoutineSymmetry, -1, -1, -1},
    {179, "Parabol", 1, 4, &LaneByLaneKernel<osc::TriangleT<true>>, C::kRoutinePitchIncTri, -1, -1,
     -1, -1},
    {180, "ParFm", 2, 4, &LaneByLaneKernel<osc::TriFmT<true>>, C::kRoutinePitchHz, -1, 0, -1, -1},
    {181, "ParSync", 4, 4, &LaneByLaneKernel<osc::ParSync>, C::kRoutinePitchHz, -1, 0, 2, 3},
    {182, "ParPwm", 1, 8, &LaneByLaneKernel<osc::ParPwm>, C::kRoutinePitchInc,
     C::kRoutinePulseWidthPar, -1, -1, -1},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The same bits; any two NaNs count as equal (which NaN an operation passes on depends on the
// order of its operands).
bool SameBits(float a, float b) {
  return FloatBits(a) == FloatBits(b) || (std::isnan(a) && std::isnan(b));
}

// A memory of the type at the sample rate, with its kernel chosen as the engine chooses it.
struct Osc {
  Osc(const Row& row, int32_t voices)
      : vm(voices, row.inputs, row.cells), module(row.type, vm.mem(), row.inputs) {
    TModulMem* m = vm.mem();
    m->mRateFactor = ComputeRateFactor(row.type, kSampleRate, 1000);
    for (int32_t i = 0; i < kVectorLanes; ++i) m->mpRateFactor4[i] = m->mRateFactor;
    for (int32_t k = 0; k < row.cells; ++k)
      for (int32_t lane = 0; lane < vm.Lanes(); ++lane) vm.Out(k)[lane] = 0.0f;
  }
  void Send(int32_t routine, int32_t voice, float x) {
    GetPerVoiceEventRoutine(routine)(vm.mem(), voice, FloatBits(x));
  }
  VectorMem vm;
  Module module;
};

// Fills the inputs of every lane for one tick: steady amplitudes, a slow frequency offset, a sync
// signal whose edges fall in random lanes (now and then in several lanes of one vector) and,
// rarely, a special value.
void DriveInputs(const Row& row, int32_t tick, std::mt19937& rng, std::vector<Osc*> oscs) {
  const int32_t lanes = oscs[0]->vm.Lanes();
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const bool burst = rng() % 40 == 0;
  for (int32_t lane = 0; lane < lanes; ++lane) {
    float in[4] = {};
    for (int32_t i = 0; i < row.inputs; ++i) in[i] = oscs[0]->vm.In(i)[lane];
    if (tick == 0) {
      for (int32_t i = 0; i < row.inputs; ++i) in[i] = unit(rng);
      if (row.fInput >= 0) in[row.fInput] = 50.0f * unit(rng);
    }
    if (row.fInput >= 0 && rng() % 200 == 0) in[row.fInput] = 300.0f * unit(rng);
    if (row.sncInput >= 0 && (burst || rng() % 60 == 0)) in[row.sncInput] = -in[row.sncInput] + 0.1f * unit(rng);
    if (row.phInput >= 0 && rng() % 50 == 0) in[row.phInput] = 1.2f * unit(rng);
    if (rng() % 3000 == 0) {
      const float specials[] = {kNaN, kInf, -kInf, 0.0f, -0.0f, FLT_MIN, 1e30f};
      in[rng() % static_cast<uint32_t>(row.inputs)] = specials[rng() % std::size(specials)];
    }
    for (Osc* o : oscs)
      for (int32_t i = 0; i < row.inputs; ++i) o->vm.In(i)[lane] = in[i];
  }
}

// Random pitch and width events to random real voices of every memory.
void DriveEvents(const Row& row, int32_t voices, std::mt19937& rng, std::vector<Osc*> oscs) {
  if (rng() % 25 == 0) {
    const int32_t v = static_cast<int32_t>(rng() % static_cast<uint32_t>(voices));
    const float pitch = std::uniform_real_distribution<float>(-50.0f, 60.0f)(rng);
    for (Osc* o : oscs) o->Send(row.pitchRoutine, v, pitch);
  }
  if (row.widthRoutine >= 0 && rng() % 40 == 0) {
    const int32_t v = static_cast<int32_t>(rng() % static_cast<uint32_t>(voices));
    const float w = std::uniform_real_distribution<float>(-1.2f, 1.2f)(rng);
    for (Osc* o : oscs) o->Send(row.widthRoutine, v, w);
  }
}

std::string Where(const Row& row, int32_t voices, int32_t tick, int32_t k, int32_t lane) {
  return std::string(row.name) + " voices " + std::to_string(voices) + " tick " +
         std::to_string(tick) + " cell " + std::to_string(k) + " lane " + std::to_string(lane);
}

// The size of the products a tick forms for a voice: the largest input times the largest cell or
// the reciprocal of the increment (the step correction scales the phase's rounding by it).
double ErrorScale(const Row& row, const std::vector<float>& before, VectorMem& vm, int32_t v) {
  const auto cell = [&](int32_t k) { return static_cast<double>(before[static_cast<size_t>(k * vm.Lanes() + v)]); };
  double in = 1.0, state = 1.0;
  for (int32_t i = 0; i < row.inputs; ++i)
    if (std::isfinite(vm.In(i)[v])) in = std::max(in, std::fabs(static_cast<double>(vm.In(i)[v])));
  for (int32_t k = 0; k < row.cells; ++k)
    if (std::isfinite(cell(k))) state = std::max(state, std::fabs(cell(k)));
  double inc = cell(C::kFrequency);
  if (row.fInput >= 0) inc = (inc + vm.In(row.fInput)[v]) * vm.mem()->mRateFactor;
  if (std::isfinite(inc) && inc != 0.0) state = std::max(state, 1.0 / std::fabs(inc));
  return in * state;
}

// The cells before the tick and the inputs of a voice, for a failure message.
std::string State(const std::vector<float>& before, VectorMem& vm, const Row& row, int32_t v) {
  std::string s = " cells";
  for (int32_t k = 0; k < row.cells; ++k)
    s += " " + std::to_string(before[static_cast<size_t>(k * vm.Lanes() + v)]);
  s += " inputs";
  for (int32_t i = 0; i < row.inputs; ++i) s += " " + std::to_string(vm.In(i)[v]);
  return s;
}

class OscillatorVectorKernels : public ::testing::TestWithParam<Row> {};

TEST_P(OscillatorVectorKernels, RunsAsTheBodyLaneByLaneAndTheScalarKernel) {
  const Row& row = GetParam();
  const FlushToZero ftz;
  const VectorKernelsOn on;
  const Kernel scalar = ScalarKernels::GetScalarKernel(row.type, 1);
  ASSERT_NE(scalar, nullptr);
  for (int32_t voices : {2, 5, 13}) {
    std::mt19937 rng(static_cast<uint32_t>(row.type * 100 + voices));
    Osc vec(row, voices), lane(row, voices), sc(row, voices);
    const Kernel chosen = ChooseModuleKernel(vec.module.get());
    ASSERT_NE(chosen, nullptr) << row.name;
    ASSERT_NE(chosen, scalar) << row.name;
    for (int32_t v = 0; v < voices; ++v) {  // every voice sounds from the start
      const float pitch = std::uniform_real_distribution<float>(-40.0f, 40.0f)(rng);
      for (Osc* o : {&vec, &lane}) o->Send(row.pitchRoutine, v, pitch);
    }
    const int32_t lanes = vec.vm.Lanes();
    for (int32_t tick = 0; tick < 5000; ++tick) {
      DriveEvents(row, voices, rng, {&vec, &lane});
      DriveInputs(row, tick, rng, {&vec, &lane, &sc});
      // The scalar kernel starts each tick from the lane reference's state.
      std::vector<float> before(static_cast<size_t>(row.cells * lanes));
      for (int32_t k = 0; k < row.cells; ++k)
        for (int32_t l = 0; l < lanes; ++l)
          sc.vm.Out(k)[l] = before[static_cast<size_t>(k * lanes + l)] = lane.vm.Out(k)[l];
      chosen(vec.vm.mem());
      row.reference(lane.vm.mem());
      scalar(sc.vm.mem());
      for (int32_t k = 0; k < row.cells; ++k) {
        for (int32_t l = 0; l < lanes; ++l)
          ASSERT_TRUE(SameBits(vec.vm.Out(k)[l], lane.vm.Out(k)[l]))
              << Where(row, voices, tick, k, l) << ": " << vec.vm.Out(k)[l] << " vs "
              << lane.vm.Out(k)[l];
        for (int32_t v = 0; v < voices; ++v) {
          const float a = lane.vm.Out(k)[v];
          const float b = sc.vm.Out(k)[v];
          if (SameBits(a, b) || a == b) continue;
          ASSERT_LE(std::fabs(static_cast<double>(a) - b),
                    16 * std::ldexp(1.0, -24) * ErrorScale(row, before, sc.vm, v))
              << Where(row, voices, tick, k, v) << ": lane " << a << ", scalar " << b
              << State(before, sc.vm, row, v);
        }
      }
    }
  }
}

// Loop, two-vector and direct forms over the same run: the same bits in every cell.
TEST_P(OscillatorVectorKernels, FormsAgreeBitForBit) {
  const Row& row = GetParam();
  const FlushToZero ftz;
  std::mt19937 rng(static_cast<uint32_t>(row.type) * 7u);
  const int32_t voices = 7;
  Osc a(row, voices), b(row, voices), d(row, voices);
  const Kernel loop = vector::SelectSseKernelAny(a.module.get());
  const Kernel pair = vector::SelectSseKernel5to8(a.module.get());
  const Kernel direct = vector::SelectSseDirectKernel(a.module.get());
  ASSERT_TRUE(loop && pair && direct) << row.name;
  for (int32_t v = 0; v < voices; ++v)
    for (Osc* o : {&a, &b, &d}) o->Send(row.pitchRoutine, v, static_cast<float>(5 * v));
  for (int32_t tick = 0; tick < 2000; ++tick) {
    DriveEvents(row, voices, rng, {&a, &b, &d});
    DriveInputs(row, tick, rng, {&a, &b, &d});
    loop(a.vm.mem());
    pair(b.vm.mem());
    direct(d.vm.mem());
  }
  for (int32_t k = 0; k < row.cells; ++k)
    for (int32_t l = 0; l < a.vm.Lanes(); ++l) {
      EXPECT_TRUE(SameBits(a.vm.Out(k)[l], b.vm.Out(k)[l])) << row.name << " cell " << k << " lane " << l;
      EXPECT_TRUE(SameBits(a.vm.Out(k)[l], d.vm.Out(k)[l])) << row.name << " cell " << k << " lane " << l;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, OscillatorVectorKernels, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kernels
