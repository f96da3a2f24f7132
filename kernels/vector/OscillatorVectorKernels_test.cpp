// The vector sawtooth, triangle and parabola kernels: runs of many ticks with pitch and width
// events through the real handlers and sync edges in random lanes, against the body on one float
// lane (bit for bit, spare lanes included) and the scalar kernel (within rounding, tick by tick
// from the same state); the forms against each other; golden cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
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
using testing::SameBits;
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
    {183, "Sine", 1, 3, &LaneByLaneKernel<osc::Sine>, C::kRoutinePitchIncSine, -1, -1, -1, -1},
    {184, "SineFm", 2, 3, &LaneByLaneKernel<osc::SineFm>, C::kRoutinePitchHz, -1, 1, -1, -1},
    {185, "SineSync", 4, 4, &LaneByLaneKernel<osc::SineSync>, C::kRoutinePitchHz, -1, 1, 2, 3},
    {186, "MultiSine", 8, 7, &LaneByLaneKernel<osc::MultiSine>, C::kRoutinePitchIncSine, -1, -1,
     -1, -1},
    {187, "Pulse", 2, 5, &LaneByLaneKernel<osc::Pulse>, C::kRoutinePitchInc, -1, -1, -1, -1},
    {188, "PulseFm", 3, 5, &LaneByLaneKernel<osc::PulseFm>, C::kRoutinePitchHz, -1, 2, -1, -1},
    {189, "PulseSync", 5, 6, &LaneByLaneKernel<osc::PulseSync>, C::kRoutinePitchHz, -1, 2, 3, 4},
    {190, "PulseOneRamp", 4, 3, &LaneByLaneKernel<osc::PulseOneRamp>, C::kRoutinePitchHz, -1, 0,
     -1, -1},
    {191, "PulseTwoRamp", 5, 5, &LaneByLaneKernel<osc::PulseTwoRamp>, C::kRoutinePitchHz, -1, 0,
     -1, -1},
    {192, "BiPulse", 2, 4, &LaneByLaneKernel<osc::BiPulse>, C::kRoutinePitchInc, -1, -1, -1, -1},
    {204, "Noise", 1, 1, &LaneByLaneKernel<osc::Noise>, -1, -1, -1, -1, -1},
    {205, "Random", 1, 4, &LaneByLaneKernel<osc::Random>, C::kRoutinePitchHz, -1, -1, -1, -1},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// A memory of the type at the sample rate, with its kernel chosen as the engine chooses it.
struct Osc {
  Osc(const Row& row, int32_t voices)
      : vm(voices, row.inputs, row.cells), module(row.type, vm.mem(), row.inputs) {
    TModulMem* m = vm.mem();
    m->mRateFactor = ComputeRateFactor(row.type, kSampleRate, 1000);
    m->mNoiseState = kNoiseSeed;
    for (int32_t i = 0; i < kVectorLanes; ++i) m->mpRateFactor4[i] = m->mRateFactor;
    for (int32_t k = 0; k < row.cells; ++k)
      for (int32_t lane = 0; lane < vm.Lanes(); ++lane) vm.Out(k)[lane] = 0.0f;
  }
  void Send(int32_t routine, int32_t voice, float x) {
    if (routine < 0) return;  // Noise has no pitch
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
    float in[8] = {};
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

bool InfiniteInput(const Row& row, VectorMem& vm, int32_t v) {
  for (int32_t i = 0; i < row.inputs; ++i)
    if (std::isinf(vm.In(i)[v])) return true;
  return false;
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

void CheckRunsAsTheBodyLaneByLaneAndTheScalarKernel(const Row& row) {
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
          // The scalar Noise steps its register once per voice, the vector form once per lane.
          if (row.type == 204 && voices % kVectorLanes != 0) continue;
          // An infinite input times a level that rounds to 0 in one precision only: NaN or inf.
          if ((!std::isfinite(a) || !std::isfinite(b)) && InfiniteInput(row, sc.vm, v)) continue;
          ASSERT_LE(std::fabs(static_cast<double>(a) - b),
                    16 * std::ldexp(1.0, -24) * ErrorScale(row, before, sc.vm, v))
              << Where(row, voices, tick, k, v) << ": lane " << a << ", scalar " << b
              << State(before, sc.vm, row, v);
        }
      }
    }
  }
}

TEST_P(OscillatorVectorKernels, RunsAsTheBodyLaneByLaneAndTheScalarKernel) {
  const testing::LaneWidth four(false);
  CheckRunsAsTheBodyLaneByLaneAndTheScalarKernel(GetParam());
}

// The wide forms (two voice vectors per instruction) within the same bounds.
TEST_P(OscillatorVectorKernels, WideFormsRunsAsTheBodyLaneByLaneAndTheScalarKernel) {
  if (!VM::QB::HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  const testing::LaneWidth wide(true);
  CheckRunsAsTheBodyLaneByLaneAndTheScalarKernel(GetParam());
}

// Loop, two-vector (5 to 8 voices) and direct forms over the same run: the same bits in every
// cell and the same register word.
TEST_P(OscillatorVectorKernels, FormsAgreeBitForBit) {
  const Row& row = GetParam();
  const FlushToZero ftz;
  for (int32_t voices : {2, 3, 5, 7, 8, 9, 1024}) {
    std::mt19937 rng(static_cast<uint32_t>(row.type * 7 + voices));
    Osc a(row, voices), b(row, voices), d(row, voices);
    const Kernel loop = vector::SelectSseKernelAny(a.module.get());
    const Kernel direct = vector::SelectSseDirectKernel(a.module.get());
    const bool two = voices >= 5 && voices <= 8;
    const Kernel pair = two ? vector::SelectSseKernel5to8(a.module.get()) : loop;
    ASSERT_TRUE(loop && pair && direct) << row.name;
    for (int32_t v = 0; v < voices; ++v)
      for (Osc* o : {&a, &b, &d}) o->Send(row.pitchRoutine, v, static_cast<float>(5 * (v % 16)));
    const int32_t ticks = voices > 100 ? 100 : 2000;
    for (int32_t tick = 0; tick < ticks; ++tick) {
      DriveEvents(row, voices, rng, {&a, &b, &d});
      DriveInputs(row, tick, rng, {&a, &b, &d});
      loop(a.vm.mem());
      pair(b.vm.mem());
      direct(d.vm.mem());
    }
    const std::string at = std::string(row.name) + " voices " + std::to_string(voices);
    EXPECT_EQ(a.vm.mem()->mNoiseState, b.vm.mem()->mNoiseState) << at;
    EXPECT_EQ(a.vm.mem()->mNoiseState, d.vm.mem()->mNoiseState) << at;
    for (int32_t k = 0; k < row.cells; ++k)
      for (int32_t l = 0; l < a.vm.Lanes(); ++l) {
        ASSERT_TRUE(SameBits(a.vm.Out(k)[l], b.vm.Out(k)[l])) << at << " cell " << k << " lane " << l;
        ASSERT_TRUE(SameBits(a.vm.Out(k)[l], d.vm.Out(k)[l])) << at << " cell " << k << " lane " << l;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Types, OscillatorVectorKernels, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });
[[maybe_unused]] const bool kOscillatorsListed = kernels::testing::ListDifferentialRows(kRows);

// ---- golden cases ----

struct CellValue {
  int32_t k;
  float x;
};

// A case runs in lane 2 of a four-voice vector (the other lanes idle) and through the scalar
// kernel; both must end with the expected cells.
struct Golden {
  const char* what;
  int32_t row;  // index into kRows
  float rate;   // rate factor (0: the type's at 44.1 kHz)
  std::vector<CellValue> cells;
  std::vector<float> inputs;
  int32_t ticks;
  std::vector<CellValue> expect;
  float tolerance;  // 0: exact bits
};

constexpr int32_t kSaw = 0, kSawFm = 1, kSawPulse = 3, kBiSaw = 4, kTri = 5, kTriSync = 7,
                  kSymm = 8, kPar = 9, kParSync = 11, kPwm = 12,
                  kSine = 13, kSineSync = 15, kMultiSine = 16,
                  kPulse = 17, kPulseFm = 18, kBiPulse = 22;

const float kTiltOnce = -0.171f * 0.4f;

const Golden kGolden[] = {
    {"phase sum 1 wraps to -1", kSaw, 0, {{C::kFrequency, 0.5f}, {C::kPhase, 0.5f}}, {1}, 1,
     {{C::kPhase, -1.0f}}, 0},
    {"phase sum -1 wraps to +1", kSaw, 0, {{C::kFrequency, -0.5f}, {C::kPhase, -0.5f}}, {1}, 1,
     {{C::kPhase, 1.0f}}, 0},
    {"Saw FM |inc| >= 1 mutes after the tilt memory", kSawFm, 2.0f / 44100,
     {{C::kFrequency, 30000}, {C::kPhase, 0.5f}, {C::kTilt, 0.4f}}, {0, 1}, 1,
     {{C::kPhase, 0.0f}, {C::kOutput, kTiltOnce}, {C::kTilt, 0.0f}}, 0},
    {"Saw FM muted stays 0", kSawFm, 2.0f / 44100,
     {{C::kFrequency, 30000}, {C::kPhase, 0.5f}, {C::kTilt, 0.4f}}, {0, 1}, 2,
     {{C::kPhase, 0.0f}, {C::kOutput, 0.0f}}, 0},
    {"Bi-Saw at phase -1 gives 0", kBiSaw, 0, {{C::kFrequency, 0.5f}, {C::kPhase, 0.5f}}, {1, 0}, 1,
     {{C::kPhase, -1.0f}, {C::kOutput, 0.0f}}, 0},
    {"Saw Pulse with Slp 1 holds near 0.5", kSawPulse, 0, {{C::kFrequency, 0.01f}}, {1, 1}, 1000,
     {{C::kHoldLevel, 0.5f}}, 0.01f},
    {"Triangle silent until the first wrap", kTri, 0, {{C::kFrequency, 0.5f}}, {1}, 1,
     {{C::kOutput, 0.0f}}, 0},
    {"Triangle starts at -A", kTri, 0, {{C::kFrequency, 0.5f}}, {1}, 2, {{C::kOutput, -1.0f}}, 0},
    {"Triangle alternates polarity", kTri, 0, {{C::kFrequency, 0.5f}}, {1}, 6,
     {{C::kOutput, 1.0f}, {C::kDirection, -1.0f}}, 0},
    {"Parabol silent until the first wrap", kPar, 0, {{C::kFrequency, 0.5f}}, {1}, 1,
     {{C::kOutput, -0.0f}}, 0},
    {"Parabol peaks at -A after the first wrap", kPar, 0, {{C::kFrequency, 0.5f}}, {1}, 4,
     {{C::kOutput, -1.0f}}, 0},
    {"Parabol alternates polarity", kPar, 0, {{C::kFrequency, 0.5f}}, {1}, 8,
     {{C::kOutput, 1.0f}}, 0},
    {"Tri Sync with Ph <= -0.5 restarts at -2", kTriSync, 0, {{C::kPhase, 0.3f}, {C::kSyncWord, 0.5f}},
     {0, 1, 0.5f, -0.6f}, 1, {{C::kPhase, -2.0f}, {C::kOutput, -1.0f}}, 0},
    {"Tri Sync: Snc of 2^-126 never syncs", kTriSync, 0, {{C::kPhase, 0.3f}, {C::kSyncWord, 0.5f}},
     {0, 1, FLT_MIN, -0.6f}, 3, {{C::kPhase, 0.3f}, {C::kSyncWord, 0.5f}}, 0},
    {"Par Sync with Ph = 1 restarts at 2", kParSync, 0, {{C::kPhase, 0.3f}, {C::kSyncWord, 0.5f}},
     {0, 1, 0.5f, 1.0f}, 1, {{C::kPhase, 2.0f}, {C::kOutput, 0.0f}}, 0},
    {"Par Sync with Ph = -1 restarts at -2", kParSync, 0, {{C::kPhase, 0.3f}, {C::kSyncWord, 0.5f}},
     {0, 1, 0.5f, -1.0f}, 1, {{C::kPhase, -2.0f}}, 0},
    {"Tri/Par Symm W = 0 peaks at +A at -0.5", kSymm, 0,
     {{C::kFrequency, 0.25f}, {C::kPhase, -1.0f}, {C::kSymmetryA, -0.5f},
      {C::kSymmetryInverseA, -2.0f}, {C::kSymmetryInverseA1, 2.0f}},
     {1}, 2, {{C::kOutput, 1.0f}}, 0},
    {"Tri/Par Symm W = 0 peaks at -A at 0.5", kSymm, 0,
     {{C::kFrequency, 0.25f}, {C::kPhase, -1.0f}, {C::kSymmetryA, -0.5f},
      {C::kSymmetryInverseA, -2.0f}, {C::kSymmetryInverseA1, 2.0f}},
     {1}, 6, {{C::kOutput, -1.0f}}, 0},
    {"Tri/Par Symm does not wrap a phase of 1", kSymm, 0,
     {{C::kFrequency, 0.25f}, {C::kPhase, 0.75f}, {C::kSymmetryA, -0.5f},
      {C::kSymmetryInverseA, -2.0f}, {C::kSymmetryInverseA1, 2.0f}},
     {1}, 1, {{C::kPhase, 1.0f}, {C::kOutput, 0.0f}}, 0},
    {"Tri/Par Symm at symmetry +-1 reads 0", kSymm, 0,
     {{C::kFrequency, 0.25f}, {C::kPhase, 0.75f}, {C::kSymmetryA, -1.0f},
      {C::kSymmetryInverseA, -1.0f}, {C::kSymmetryInverseA1, kInf}},
     {1}, 1, {{C::kOutput, 0.0f}, {C::kParabolaOutput, 0.0f}}, 0},
    {"Par PWM W = 0 peaks at -0.75 A", kPwm, 0,
     {{C::kFrequency, 0.5f}, {C::kPhase, -1.0f}, {C::kPwmRightGain, -3.0f}, {C::kPwmLeftGain, 3.0f}},
     {1}, 1, {{C::kOutput, -0.75f}}, 0},
    {"Par PWM W = 0 peaks at +0.75 A", kPwm, 0,
     {{C::kFrequency, 0.5f}, {C::kPhase, -1.0f}, {C::kPwmRightGain, -3.0f}, {C::kPwmLeftGain, 3.0f}},
     {1}, 3, {{C::kOutput, 0.75f}}, 0},
    {"Sine at phase exactly 256 reads the last entry", kSine, 0,
     {{C::kFrequency, 64.0f}, {C::kPhase, 192.0f}}, {2}, 1,
     {{C::kPhase, 256.0f}, {C::kOutput, 3.5e-7f}}, 1e-8f},
    {"Sine at phase 64 gives A", kSine, 0, {{C::kFrequency, 64.0f}}, {0.5f}, 1,
     {{C::kOutput, 0.5f}}, 1e-6f},
    {"Sine at phase 192 gives -A", kSine, 0, {{C::kFrequency, 64.0f}, {C::kPhase, 128.0f}},
     {0.5f}, 1, {{C::kOutput, -0.5f}}, 1e-6f},
    {"Sine at increment 128 alternates half a period", kSine, 0, {{C::kFrequency, 128.0f}}, {1}, 3,
     {{C::kPhase, 128.0f}}, 0},
    {"Multi-Sine with only F1 = 1 sounding equals Sine", kMultiSine, 0,
     {{C::kFrequency, 64.0f}}, {0.5f, 1, 0, 0, 0, 0, 0, 0}, 1, {{C::kOutput, 0.5f}}, 1e-6f},
    {"Sine Sync with Ph = 0 at increment 0 restarts at 256", kSineSync, 0,
     {{C::kPhase, 30.0f}, {C::kSyncWord, 0.5f}}, {1, 0, 0.5f, 0}, 1, {{C::kPhase, 256.0f}}, 0},
    {"Sine Sync with Ph = 0.5 at increment 0 restarts at 64", kSineSync, 0,
     {{C::kPhase, 30.0f}, {C::kSyncWord, 0.5f}}, {1, 0, 0.5f, 0.5f}, 1,
     {{C::kPhase, 64.0f}, {C::kOutput, 1.0f}}, 1e-6f},
    {"Pulse with W = 1 gives 0", kPulse, 0, {{C::kFrequency, 0.01f}, {C::kPhase, 0.3f}}, {1, 1}, 5,
     {{C::kOutput, 0.0f}}, 1e-6f},
    {"Pulse with W = 0.98 sits near -0.02 A", kPulse, 0, {{C::kFrequency, 0.01f}, {C::kPhase, 0.3f}},
     {2, 0.98f}, 5, {{C::kOutput, -0.04f}}, 1e-4f},
    {"Pulse with W = 0 is a square at +A above the middle", kPulse, 0,
     {{C::kFrequency, 0.01f}, {C::kPhase, 0.3f}}, {1, 0}, 5, {{C::kOutput, 1.0f}}, 1e-4f},
    {"Pulse FM above half the rate is silent after one tick", kPulseFm, 2.0f / 44100,
     {{C::kFrequency, 30000}, {C::kPhase, 0.5f}, {C::kTilt, 0.4f}}, {1, 0, 0}, 2,
     {{C::kPhase, 0.0f}, {C::kOutput, 0.0f}}, 0},
    {"Bi-Pulse at phase 0 gives +A", kBiPulse, 0, {{C::kFrequency, 0.5f}, {C::kPhase, -0.5f}},
     {0.7f, 0}, 1, {{C::kPhase, 0.0f}, {C::kOutput, 0.7f}}, 0},
};

class OscillatorVectorGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(OscillatorVectorGolden, HoldsInTheVectorAndTheScalarForm) {
  const Golden& g = GetParam();
  const Row& row = kRows[g.row];
  const FlushToZero ftz;
  const VectorKernelsOn on;
  constexpr int32_t kLane = 2;
  Osc vec(row, 4), sc(row, 4);
  for (Osc* o : {&vec, &sc}) {
    if (g.rate != 0) {
      o->vm.mem()->mRateFactor = g.rate;
      for (int32_t i = 0; i < kVectorLanes; ++i) o->vm.mem()->mpRateFactor4[i] = g.rate;
    }
    for (const CellValue& c : g.cells) o->vm.Out(c.k)[kLane] = c.x;
    for (size_t i = 0; i < g.inputs.size(); ++i) o->vm.In(static_cast<int32_t>(i))[kLane] = g.inputs[i];
  }
  const Kernel vk = ChooseModuleKernel(vec.module.get());
  const Kernel sk = ScalarKernels::GetScalarKernel(row.type, 1);
  ASSERT_TRUE(vk && sk && vk != sk);
  for (int32_t t = 0; t < g.ticks; ++t) {
    vk(vec.vm.mem());
    sk(sc.vm.mem());
  }
  for (Osc* o : {&vec, &sc}) {
    const char* form = o == &vec ? "vector" : "scalar";
    for (const CellValue& e : g.expect) {
      const float x = o->vm.Out(e.k)[kLane];
      if (g.tolerance == 0)
        EXPECT_EQ(FloatBits(x), FloatBits(e.x)) << g.what << " (" << form << ") cell " << e.k << ": " << x;
      else
        EXPECT_NEAR(x, e.x, g.tolerance) << g.what << " (" << form << ") cell " << e.k;
    }
    for (int32_t l : {0, 1, 3}) EXPECT_EQ(o->vm.Out(C::kOutput)[l], 0.0f) << g.what << " idle lane " << l;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OscillatorVectorGolden, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                           return testing::CaseName(info.index, info.param.what);
                         });

TEST(OscillatorVector, ParPwmWidthHandlerClampsBeforeTheKernel) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  Osc o(kRows[kPwm], 4);
  o.Send(C::kRoutinePulseWidthPar, 1, 1.0f);
  o.Send(C::kRoutinePulseWidthPar, 3, -1.0f);
  EXPECT_EQ(o.vm.Out(C::kPulseWidth)[1], 0.999f);
  EXPECT_EQ(o.vm.Out(C::kPulseWidth)[3], -0.999f);
  for (int32_t l = 0; l < 4; ++l) o.vm.In(0)[l] = 1.0f;
  const Kernel k = ChooseModuleKernel(o.module.get());
  for (int32_t t = 0; t < 1000; ++t) {
    k(o.vm.mem());
    for (int32_t l = 0; l < 4; ++l) ASSERT_TRUE(std::isfinite(o.vm.Out(C::kOutput)[l])) << l;
  }
}

// Counts the wraps of a voice's phase (a drop of more than half the range).
struct WrapCounter {
  float prev = 0.0f;
  int32_t wraps = 0;
  void See(float p) {
    if (prev - p > 1.0f) ++wraps;
    prev = p;
  }
};

TEST(OscillatorVector, A440SawtoothHas440CyclesPerSecondAndSpareLanesStayIdle) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  for (int32_t row : {kSaw, kSawFm}) {
    for (int32_t voices : {2, 5, 13}) {
      Osc o(kRows[row], voices);
      const int32_t lanes = o.vm.Lanes();
      for (int32_t v = 0; v < voices; ++v) o.Send(kRows[row].pitchRoutine, v, 69.0f);
      for (int32_t l = 0; l < lanes; ++l) o.vm.In(kRows[row].inputs - 1)[l] = 1.0f;  // A
      const Kernel k = ChooseModuleKernel(o.module.get());
      ASSERT_NE(k, ScalarKernels::GetScalarKernel(kRows[row].type, 1));
      std::vector<WrapCounter> count(static_cast<size_t>(voices));
      for (int32_t t = 0; t < 10 * kSampleRate; ++t) {
        k(o.vm.mem());
        for (int32_t v = 0; v < voices; ++v) count[static_cast<size_t>(v)].See(o.vm.Out(C::kPhase)[v]);
      }
      for (int32_t v = 0; v < voices; ++v)
        EXPECT_NEAR(count[static_cast<size_t>(v)].wraps, 4400, 1) << kRows[row].name << " voices " << voices;
      for (int32_t l = voices; l < lanes; ++l) {
        EXPECT_EQ(FloatBits(o.vm.Out(C::kFrequency)[l]), 0u) << "spare lane " << l;
        EXPECT_EQ(FloatBits(o.vm.Out(C::kPhase)[l]), 0u) << "spare lane " << l;
        EXPECT_EQ(FloatBits(o.vm.Out(C::kOutput)[l]), 0u) << "spare lane " << l;
      }
    }
  }
}

// A module relaid out from four voices to five goes on with the same waveforms.
TEST(OscillatorVector, RelayoutFromFourToFiveVoicesGoesOn) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  for (const Row& row : kRows) {
    if (row.type == 204) continue;  // five voices step the Noise register eight times a tick
    std::mt19937 rng(static_cast<uint32_t>(row.type));
    Osc four(row, 4), keep(row, 4);
    for (int32_t v = 0; v < 4; ++v)
      for (Osc* o : {&four, &keep}) o->Send(row.pitchRoutine, v, static_cast<float>(7 * v));
    const Kernel k4 = ChooseModuleKernel(four.module.get());
    for (int32_t t = 0; t < 300; ++t) {
      DriveInputs(row, t, rng, {&four, &keep});
      k4(four.vm.mem());
      k4(keep.vm.mem());
    }
    Osc five(row, 5);
    CarryCells(four.vm.mem(), five.vm.mem(), row.type);
    const Kernel k5 = ChooseModuleKernel(five.module.get());
    ASSERT_NE(k5, nullptr);
    for (int32_t t = 300; t < 600; ++t) {
      DriveInputs(row, t, rng, {&keep, &five});
      k4(keep.vm.mem());
      k5(five.vm.mem());
      for (int32_t k = 0; k < row.cells; ++k)
        for (int32_t v = 0; v < 4; ++v)
          ASSERT_TRUE(SameBits(keep.vm.Out(k)[v], five.vm.Out(k)[v]))
              << row.name << " tick " << t << " cell " << k << " voice " << v;
    }
  }
}

// NaN or infinite F, Snc and Ph, increments of 0 and frequencies far beyond the sample rate, one
// kind per lane: the phase and the outputs never become infinite, the folded phases of Tri FM,
// Par FM and Par Sync come back into range within the tick, and the lanes follow the body.
TEST(OscillatorVector, BadInputsStayFiniteOrNaN) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  const float specials[] = {kNaN, kInf, -kInf, 1e6f, -1e6f, 0.0f, FLT_MIN, 1e30f};
  for (const Row& row : kRows) {
    if (row.cells <= C::kPhase) continue;  // Noise: no phase, no special input
    for (int32_t input : {row.fInput, row.sncInput, row.phInput, -1}) {
      Osc vec(row, 8), lane(row, 8);
      for (int32_t l = 0; l < 8; ++l) {
        for (Osc* o : {&vec, &lane}) {
          for (int32_t i = 0; i < row.inputs; ++i) o->vm.In(i)[l] = 1.0f;
          if (row.sncInput >= 0) o->vm.In(row.sncInput)[l] = l % 2 == 0 ? -0.5f : 0.5f;
          if (input >= 0) o->vm.In(input)[l] = specials[l];
          // increments of 0 in the odd lanes when no input is special
          if (input < 0 && l % 2 == 0) o->Send(row.pitchRoutine, l, 20.0f);
        }
      }
      const Kernel k = ChooseModuleKernel(vec.module.get());
      for (int32_t t = 0; t < 64; ++t) {
        if (row.sncInput >= 0)
          for (int32_t l = 0; l < 8; ++l)
            if (input != row.sncInput)
              for (Osc* o : {&vec, &lane}) o->vm.In(row.sncInput)[l] = -o->vm.In(row.sncInput)[l];
        k(vec.vm.mem());
        row.reference(lane.vm.mem());
        for (int32_t l = 0; l < 8; ++l) {
          for (int32_t c : {C::kPhase, C::kOutput}) {
            const float x = vec.vm.Out(c)[l];
            ASSERT_FALSE(std::isinf(x)) << row.name << " input " << input << " lane " << l << " cell " << c;
            ASSERT_TRUE(SameBits(x, lane.vm.Out(c)[l])) << row.name << " lane " << l << " cell " << c;
          }
          const float p = vec.vm.Out(C::kPhase)[l];
          const bool sine = row.type >= 183 && row.type <= 186;
          // A NaN frequency steps a sine phase by 128 without wrapping: the lookup reads 0 there.
          if (sine && input == row.fInput && std::isnan(specials[l])) continue;
          const float bound = (row.type == 176 || row.type == 180) ? 1.0f : (sine ? 256.0f : 2.0f);
          EXPECT_FALSE(std::fabs(p) > bound) << row.name << " lane " << l << " phase " << p;
        }
      }
    }
  }
}

// The wide forms wrap a ramp's phase sum in fewer instructions than the compare form the lanes
// run: the same bits at and past every edge of the wrap, for sums of either sign zero, exactly
// +-1 and +-2, beyond +-2, tiny and not finite, with and without flush-to-zero.
TEST(OscillatorVector, WideRampWrapKeepsTheBitsAtItsEdges) {
  if (!VM::QB::HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  const testing::LaneWidth wide(true);
  const VectorKernelsOn on;
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Sum {
    float phase, inc;
  };
  const Sum sums[] = {{0.0f, 0.0f},   {-0.0f, -0.0f}, {-0.0f, 0.0f},  {1.0f, 0.0f},  {-1.0f, 0.0f},
                      {0.5f, 0.5f},   {-0.5f, -0.5f}, {1.0f, 1.0f},   {-1.0f, -1.0f}, {0.75f, 1.5f},
                      {-1.0f, -1.5f}, {3.0f, 2.0f},   {-3.0f, -2.0f}, {tiny, 0.0f},   {-tiny, 0.0f},
                      {-tiny, -0.0f}, {0.999f, 0.001f}, {-0.999f, -0.001f}, {kNaN, 0.1f}, {0.2f, kNaN},
                      {kInf, 0.1f},   {-kInf, 0.1f},  {1e30f, -1e30f}, {0.3f, 1e-45f}};
  constexpr int32_t kVoices = 24;  // three pairs of voice vectors
  for (const bool flush : {true, false}) {
    std::optional<FlushToZero> ftz;
    if (flush) ftz.emplace();
    for (const Row& row : kRows) {
      if (row.cells <= C::kPhase) continue;  // Noise: no phase
      Osc vec(row, kVoices), lane(row, kVoices);
      for (int32_t l = 0; l < kVoices; ++l)
        for (Osc* o : {&vec, &lane}) {
          for (int32_t i = 0; i < row.inputs; ++i) o->vm.In(i)[l] = 1.0f;
          o->vm.Out(C::kPhase)[l] = sums[l].phase;
          o->vm.Out(C::kFrequency)[l] = sums[l].inc;
        }
      ChooseModuleKernel(vec.module.get())(vec.vm.mem());
      row.reference(lane.vm.mem());
      for (int32_t k = 0; k < row.cells; ++k)
        for (int32_t l = 0; l < kVoices; ++l)
          ASSERT_TRUE(SameBits(vec.vm.Out(k)[l], lane.vm.Out(k)[l]))
              << row.name << (flush ? " flushed" : "") << " phase " << sums[l].phase << " inc " << sums[l].inc
              << " cell " << k << ": " << vec.vm.Out(k)[l] << " vs " << lane.vm.Out(k)[l];
    }
  }
}

// ---- the shared register of Noise and Random ----

constexpr int32_t kNoise = 23, kRandom = 24;

// The register words after n Noise steps from the seed, and the bits they answer.
std::vector<float> NoiseSteps(int32_t n, uint32_t* state) {
  std::vector<float> bits;
  uint32_t s = kNoiseSeed;
  for (int32_t i = 0; i < n; ++i) bits.push_back(static_cast<float>(osc::NoiseStep(s)));
  *state = s;
  return bits;
}

TEST(OscillatorVector, NoiseTakesOneRegisterStepPerLaneInVectorAndLaneOrder) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  const Row& row = kRows[kNoise];
  ASSERT_EQ(row.type, 204);
  for (int32_t voices : {2, 5, 8, 1024}) {
    Osc x(row, voices), y(row, voices);
    for (Osc* o : {&x, &y})
      for (int32_t l = 0; l < o->vm.Lanes(); ++l) o->vm.In(0)[l] = 2.0f;
    const Kernel k = ChooseModuleKernel(x.module.get());
    ASSERT_NE(k, ScalarKernels::GetScalarKernel(204, 1));
    k(x.vm.mem());
    k(y.vm.mem());
    uint32_t state = 0;
    const std::vector<float> bits = NoiseSteps(x.vm.Lanes(), &state);
    EXPECT_EQ(x.vm.mem()->mNoiseState, state) << voices;
    for (int32_t l = 0; l < x.vm.Lanes(); ++l) {
      ASSERT_EQ(x.vm.Out(C::kNoiseOutput)[l], (bits[static_cast<size_t>(l)] - 0.5f) * 2.0f) << voices << " lane " << l;
      ASSERT_EQ(x.vm.Out(C::kNoiseOutput)[l], y.vm.Out(C::kNoiseOutput)[l]) << voices << " lane " << l;
    }
  }
}

// With the voices a multiple of four the vector Noise and every Random equal the scalar kernel.
TEST(OscillatorVector, NoiseAtWholeVectorsAndRandomEqualTheScalarKernel) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  for (int32_t r : {kNoise, kRandom}) {
    const Row& row = kRows[r];
    const std::vector<int32_t> counts = r == kNoise ? std::vector<int32_t>{4, 8, 128}
                                                    : std::vector<int32_t>{2, 3, 4, 5, 8, 9, 128};
    for (int32_t voices : counts) {
      std::mt19937 rng(static_cast<uint32_t>(voices));
      Osc vec(row, voices), sc(row, voices);
      for (int32_t v = 0; v < voices; ++v)
        for (Osc* o : {&vec, &sc}) o->Send(row.pitchRoutine, v, static_cast<float>(v % 60) + 60.0f);
      const Kernel vk = ChooseModuleKernel(vec.module.get());
      const Kernel sk = ScalarKernels::GetScalarKernel(row.type, 1);
      for (int32_t t = 0; t < 3000; ++t) {
        DriveInputs(row, t, rng, {&vec, &sc});
        vk(vec.vm.mem());
        sk(sc.vm.mem());
        ASSERT_EQ(vec.vm.mem()->mNoiseState, sc.vm.mem()->mNoiseState) << row.name << " voices " << voices;
        for (int32_t k = 0; k < row.cells; ++k)
          for (int32_t v = 0; v < voices; ++v)
            ASSERT_TRUE(SameBits(vec.vm.Out(k)[v], sc.vm.Out(k)[v]))
                << row.name << " voices " << voices << " tick " << t << " cell " << k << " voice " << v;
      }
    }
  }
}

// Random in lane 2 of four voices at rate factor 1: the level of a draw, when it draws.
TEST(OscillatorVector, RandomDrawsWhenThePhaseReachesOne) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  const Row& row = kRows[kRandom];
  ASSERT_EQ(row.type, 205);
  struct Case {
    const char* what;
    uint32_t state;
    float hz;
    int32_t ticks;
    float held;       // expected level
    int32_t draws;    // register steps taken
  };
  const Case cases[] = {
      {"a draw of 0x0000 is -1", 0u, 2.0f, 1, -1.0f, 1},
      {"a draw of 0xFFFF is 0.99999714", 0xFFFFFFFFu, 2.0f, 1, 0.99999714f, 1},
      {"an increment of 2 draws every tick", kNoiseSeed, 2.0f, 5, kNaN, 5},
      {"frequency 0 never draws", kNoiseSeed, 0.0f, 5, 0.0f, 0},
  };
  for (const Case& c : cases) {
    Osc vec(row, 4), sc(row, 4);
    for (Osc* o : {&vec, &sc}) {
      o->vm.mem()->mRateFactor = 1.0f;
      for (int32_t i = 0; i < kVectorLanes; ++i) o->vm.mem()->mpRateFactor4[i] = 1.0f;
      o->vm.mem()->mNoiseState = c.state;
      o->vm.Out(C::kFrequency)[2] = c.hz;
      for (int32_t l = 0; l < 4; ++l) o->vm.In(0)[l] = 1.0f;
    }
    const Kernel vk = ChooseModuleKernel(vec.module.get());
    const Kernel sk = ScalarKernels::GetScalarKernel(row.type, 1);
    for (int32_t t = 0; t < c.ticks; ++t) {
      vk(vec.vm.mem());
      sk(sc.vm.mem());
    }
    uint32_t s = c.state, last = 0;
    for (int32_t i = 0; i < c.draws; ++i) last = osc::RandomDraw(s);
    const float held = std::isnan(c.held) ? static_cast<float>(last) * 3.0518e-05f - 1.0f : c.held;
    for (Osc* o : {&vec, &sc}) {
      const char* form = o == &vec ? "vector" : "scalar";
      EXPECT_EQ(o->vm.mem()->mNoiseState, s) << c.what << " (" << form << ")";
      EXPECT_EQ(o->vm.Out(C::kRandomHeld)[2], held) << c.what << " (" << form << ")";
      EXPECT_EQ(o->vm.Out(C::kRandomOutput)[2], held) << c.what << " (" << form << ")";
      for (int32_t l : {0, 1, 3}) EXPECT_EQ(o->vm.Out(C::kRandomHeld)[l], 0.0f) << c.what << " lane " << l;
    }
  }
}

// ---- the sawtooth's band limit ----

// The sawtooth with its step correction worked out on every tick, as before the ticks far from
// an edge left it out: the bits the kernels keep and the band limit they are held to.
struct SawtoothCorrectedEveryTick {
  template <class V, class Io>
  static void Tick(Io& io) {
    const V inc = io.Get(C::kFrequency);
    io.Put(C::kPhase, osc::WrapRamp<V>(V(io.Get(C::kPhase)) + inc));
    const V y = osc::EdgeCorrect<V>(V(io.Get(C::kPhase)), osc::Recip<V>(Abs(inc)));
    io.Put(C::kOutput, osc::Tilt<V>(io, C::kTilt, y, V(io.In(0))));
  }
};

// The wrapped ramp without the correction: the aliasing the band limit takes away.
struct UncorrectedRamp {
  template <class V, class Io>
  static void Tick(Io& io) {
    io.Put(C::kPhase, osc::WrapRamp<V>(V(io.Get(C::kPhase)) + V(io.Get(C::kFrequency))));
    io.Put(C::kOutput, osc::Tilt<V>(io, C::kTilt, V(io.Get(C::kPhase)), V(io.In(0))));
  }
};

// Increments q / 2^r, q odd: q periods fill 2^(r+1) samples and every phase is exact, so the
// output repeats with that length. Over one repeat the partials fall on the DFT bins that are
// multiples of q; every other bin holds partials folded back below the Nyquist frequency.
struct Tone {
  int32_t q, r;
  float Increment() const { return std::ldexp(static_cast<float>(q), -r); }
  int32_t Length() const { return 2 << r; }
};
const Tone kTones[] = {{3, 5}, {5, 6}, {7, 5}, {11, 7}, {13, 6}, {45, 8}, {-7, 5}};  // 2067 .. 4823 Hz

// The energy of the folded partials over that of the partials, bins 1 .. L/2 of the last L
// samples of one voice's output.
double FoldedEnergy(const std::vector<float>& out, const Tone& tone) {
  const int32_t n = tone.Length();
  const size_t from = out.size() - static_cast<size_t>(n);
  double folded = 0.0, partials = 0.0;
  for (int32_t bin = 1; bin <= n / 2; ++bin) {
    double re = 0.0, im = 0.0;
    for (int32_t k = 0; k < n; ++k) {
      const double w = 2.0 * M_PI * bin * k / n;
      re += out[from + static_cast<size_t>(k)] * std::cos(w);
      im -= out[from + static_cast<size_t>(k)] * std::sin(w);
    }
    (bin % std::abs(tone.q) == 0 ? partials : folded) += re * re + im * im;
  }
  return folded / partials;
}

// The kernel a form runs on a memory: the scalar one, or the vector one the engine chooses
// (null: the reference itself).
using KernelOf = Kernel (*)(Osc& o);
Kernel ScalarForm(Osc&) { return ScalarKernels::GetScalarKernel(kRows[kSaw].type, 1); }
Kernel VectorForm(Osc& o) { return ChooseModuleKernel(o.module.get()); }

// Runs a form over the tones, one a voice, from phase 0: each voice's outputs, the cells after
// every tick checked against the reference kernel's bit for bit.
std::vector<std::vector<float>> RunTones(KernelOf form, Kernel reference) {
  constexpr int32_t kTicks = 1024;
  const int32_t voices = static_cast<int32_t>(std::size(kTones));
  Osc run(kRows[kSaw], voices), ref(kRows[kSaw], voices);
  const Kernel kernel = form != nullptr ? form(run) : reference;
  for (Osc* o : {&run, &ref}) {
    for (int32_t v = 0; v < voices; ++v) o->vm.Out(C::kFrequency)[v] = kTones[v].Increment();
    for (int32_t l = 0; l < o->vm.Lanes(); ++l) o->vm.In(0)[l] = 1.0f;
  }
  std::vector<std::vector<float>> out(static_cast<size_t>(voices));
  for (int32_t t = 0; t < kTicks && !::testing::Test::HasFailure(); ++t) {
    kernel(run.vm.mem());
    reference(ref.vm.mem());
    for (int32_t k = 0; k < kRows[kSaw].cells; ++k)
      for (int32_t l = 0; l < run.vm.Lanes(); ++l)
        EXPECT_TRUE(SameBits(run.vm.Out(k)[l], ref.vm.Out(k)[l])) << "tick " << t << " cell " << k << " lane " << l;
    for (int32_t v = 0; v < voices; ++v) out[static_cast<size_t>(v)].push_back(run.vm.Out(C::kOutput)[v]);
  }
  return out;
}

// The scalar kernel, the four-lane and the eight-lane vector kernels keep the bits of the
// correction worked out on every tick, on tones and on random increments and phases (near and
// far from the edges, in every lane), and so the energy they fold back below Nyquist: at most
// the reference's, and well under the uncorrected ramp's.
TEST(OscillatorVector, SawtoothKeepsItsBitsAndItsBandLimitWithTheCorrectionLeftOutFarFromTheEdges) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  const Kernel uncorrected = &LaneByLaneKernel<UncorrectedRamp>;
  const std::vector<std::vector<float>> plain = RunTones(nullptr, uncorrected);
  struct Form {
    const char* name;
    KernelOf kernel;
    Kernel reference;
    bool wide;
  };
  std::vector<Form> forms = {{"scalar", &ScalarForm, &PolyKernel<SawtoothCorrectedEveryTick>, false},
                             {"four lanes", &VectorForm, &LaneByLaneKernel<SawtoothCorrectedEveryTick>, false}};
  if (VM::QB::HasAvx2()) forms.push_back({"eight lanes", &VectorForm, &LaneByLaneKernel<SawtoothCorrectedEveryTick>, true});
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    const testing::LaneWidth width(f.wide);
    const std::vector<std::vector<float>> out = RunTones(f.kernel, f.reference);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::vector<std::vector<float>> held = RunTones(nullptr, f.reference);
    for (size_t v = 0; v < std::size(kTones); ++v) {
      const double figure = FoldedEnergy(out[v], kTones[v]);
      EXPECT_LE(figure, FoldedEnergy(held[v], kTones[v])) << "tone " << v;
      EXPECT_LT(figure, 0.25 * FoldedEnergy(plain[v], kTones[v])) << "tone " << v;
    }
    // Random increments (now and then 0, an edge's worth or NaN) and phases (now and then -0).
    std::mt19937 rng(170);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Osc run(kRows[kSaw], 13), ref(kRows[kSaw], 13);
    const Kernel kernel = f.kernel(run);
    ASSERT_NE(kernel, nullptr);
    for (int32_t t = 0; t < 4000; ++t) {
      for (int32_t l = 0; l < run.vm.Lanes(); ++l) {
        if (t % 500 != 0 && rng() % 300 != 0) continue;
        const uint32_t pick = rng() % 20;
        const float inc = pick == 0   ? 0.0f
                          : pick == 1 ? std::numeric_limits<float>::quiet_NaN()
                          : pick == 2 ? 1.0f
                                      : 0.4f * unit(rng) * unit(rng);
        const float phase = pick == 3 ? -0.0f : unit(rng);
        for (Osc* o : {&run, &ref}) {
          o->vm.Out(C::kFrequency)[l] = inc;
          o->vm.Out(C::kPhase)[l] = phase;
          o->vm.In(0)[l] = 0.5f;
        }
      }
      kernel(run.vm.mem());
      f.reference(ref.vm.mem());
      for (int32_t k = 0; k < kRows[kSaw].cells; ++k)
        for (int32_t l = 0; l < run.vm.Lanes(); ++l)
          ASSERT_TRUE(SameBits(run.vm.Out(k)[l], ref.vm.Out(k)[l]))
              << "tick " << t << " cell " << k << " lane " << l << ": " << run.vm.Out(k)[l] << " vs "
              << ref.vm.Out(k)[l];
    }
  }
}

}  // namespace
}  // namespace kernels
