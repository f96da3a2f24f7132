// The vector filter, equaliser, differentiator and integrator kernels: runs with cutoff,
// resonance, boost and set events through the real handlers, against the body on one float lane
// (bit for bit, spare lanes included) and the scalar kernel (within rounding, tick by tick from
// the same state, and over long runs from zero); the forms against each other; golden cases in
// every form; bad inputs that must stay in their own lane; decaying tails under flush-to-zero.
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

#include "engine/EventRoutines.h"
#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "kernels/bodies/FilterBodies.h"
#include "kernels/bodies/OscillatorCells.h"
#include "kernels/events/FilterHandlers.h"
#include "kernels/events/ParamConversion.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/vector/VectorDrivers.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace kernels {
namespace {

using testing::FlushToZero;
using testing::LaneByLaneKernel;
using testing::SameBits;
using testing::VectorKernelsOn;
using testing::VectorMem;
using Module = testing::BareModule;

const bool kInstalled = (RegisterSingleTypeKernels(), vector::InstallVectorKernels(),
                         events::RegisterParameterHandlers(), true);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kSampleRate = 44100;
constexpr int32_t kNone = -1;

// One row per type: the body on one float lane, the routines of its P, Res and B (or Set)
// inputs, and whether input 1 is F.
struct Row {
  int32_t type;
  const char* name;
  Kernel reference;
  int32_t pitch, resonance, boost;
  bool fInput;
};

using namespace events;
const Row kRows[] = {
    {300, "OnePole", &LaneByLaneKernel<filt::OnePole>, kRoutineCutoff1Pole, kNone, kNone, false},
    {301, "OnePoleF", &LaneByLaneKernel<filt::OnePoleF>, OscillatorCells::kRoutinePitchHz, kNone, kNone, true},
    {302, "Allpass", &LaneByLaneKernel<filt::Allpass>, kRoutineCutoffAllpass, kNone, kNone, false},
    {303, "TwoPole", &LaneByLaneKernel<filt::SvfTable<filt::kSvf2>>, kRoutineCutoff2Pole,
     kRoutineResonance2Pole, kNone, false},
    {304, "TwoPoleF", &LaneByLaneKernel<filt::SvfFreq<filt::kSvf2>>, OscillatorCells::kRoutinePitchHz,
     kRoutineResonance2PoleFM, kNone, true},
    {305, "Notch", &LaneByLaneKernel<filt::SvfTable<filt::kSvfNotch>>, kRoutineCutoff2Pole,
     kRoutineResonance2Pole, kNone, false},
    {306, "NotchF", &LaneByLaneKernel<filt::SvfFreq<filt::kSvfNotch>>, OscillatorCells::kRoutinePitchHz,
     kRoutineResonance2PoleFM, kNone, true},
    {307, "FourPole", &LaneByLaneKernel<filt::SvfTable<filt::kSvf4Low>>, kRoutineCutoff2Pole,
     kRoutineResonance2Pole, kNone, false},
    {308, "FourPoleF", &LaneByLaneKernel<filt::SvfFreq<filt::kSvf4Low>>, OscillatorCells::kRoutinePitchHz,
     kRoutineResonance2PoleFM, kNone, true},
    {309, "FourPoleHp", &LaneByLaneKernel<filt::SvfTable<filt::kSvf4High>>, kRoutineCutoff2Pole,
     kRoutineResonance2Pole, kNone, false},
    {310, "FourPoleHpF", &LaneByLaneKernel<filt::SvfFreq<filt::kSvf4High>>, OscillatorCells::kRoutinePitchHz,
     kRoutineResonance2PoleFM, kNone, true},
    {314, "PeakEq", &LaneByLaneKernel<filt::PeakEq>, kRoutineCutoff2Pole, kRoutineResonance2Pole,
     kRoutineBoostPeak, false},
    {315, "PeakEqF", &LaneByLaneKernel<filt::PeakEqF>, OscillatorCells::kRoutinePitchHz,
     kRoutineResonance2PoleFM, kRoutineBoostPeak, true},
    {316, "HiShelf", &LaneByLaneKernel<filt::HiShelf<false>>, kRoutineCutoffShelf, kNone,
     kRoutineBoostHiShelf, false},
    {317, "HiShelfF", &LaneByLaneKernel<filt::HiShelf<true>>, OscillatorCells::kRoutinePitchHz, kNone,
     kRoutineBoostHiShelf, true},
    {318, "LoShelf", &LaneByLaneKernel<filt::LoShelf<false>>, kRoutineCutoffShelf, kNone,
     kRoutineBoostLoShelf, false},
    {319, "LoShelfF", &LaneByLaneKernel<filt::LoShelf<true>>, OscillatorCells::kRoutinePitchHz, kNone,
     kRoutineBoostLoShelf, true},
    {320, "Differentiator", &LaneByLaneKernel<filt::Differentiator>, kNone, kNone, kNone, false},
    {321, "Integrator", &LaneByLaneKernel<filt::Integrator>, kNone, kNone, kRoutineIntegratorSet,
     false},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const Row& RowOf(int32_t type) {
  for (const Row& r : kRows)
    if (r.type == type) return r;
  ADD_FAILURE() << "no row for " << type;
  return kRows[0];
}

// A module memory of the type with the catalogue's counts at 44.1 kHz, every cell 0.
struct Filter {
  Filter(int32_t type, int32_t voices)
      : inputs(GetModuleTypeDescriptor(type)->inputLinkCount),
        cells(GetModuleTypeDescriptor(type)->valueCellCount),
        vm(voices, inputs, cells),
        module(type, vm.mem(), inputs) {
    SetRate(ComputeRateFactor(type, kSampleRate, 1000));
    for (int32_t k = 0; k < cells; ++k)
      for (int32_t lane = 0; lane < vm.Lanes(); ++lane) vm.Out(k)[lane] = 0.0f;
  }
  void SetRate(float r) {
    vm.mem()->mRateFactor = r;
    for (int32_t i = 0; i < kVectorLanes; ++i) vm.mem()->mpRateFactor4[i] = r;
  }
  void Send(int32_t routine, int32_t voice, float x) {
    if (routine != kNone) GetPerVoiceEventRoutine(routine)(vm.mem(), voice, FloatBits(x));
  }
  float& Cell(int32_t k, int32_t lane) { return vm.Out(k)[lane]; }
  float& In(int32_t k, int32_t lane) { return vm.In(k)[lane]; }
  int32_t Lanes() { return vm.Lanes(); }
  const int32_t inputs;
  const int32_t cells;
  VectorMem vm;
  Module module;
};

// Random events to random real voices of every memory: a cutoff, a resonance, a boost or a set
// value, now and then outside the descriptor's range.
void DriveEvents(const Row& row, int32_t voices, std::mt19937& rng, std::vector<Filter*> fs) {
  const auto voice = [&] { return static_cast<int32_t>(rng() % static_cast<uint32_t>(voices)); };
  const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  if (row.pitch != kNone && rng() % 20 == 0) {
    const int32_t v = voice();
    const float p = rng() % 10 == 0 ? uniform(-40.0f, 160.0f) : uniform(20.0f, 120.0f);
    for (Filter* f : fs) f->Send(row.pitch, v, p);
  }
  if (row.resonance != kNone && rng() % 30 == 0) {
    const int32_t v = voice();
    const float r = uniform(-0.1f, 1.1f);
    for (Filter* f : fs) f->Send(row.resonance, v, r);
  }
  if (row.boost != kNone && rng() % 30 == 0) {
    const int32_t v = voice();
    const float b = row.type == 321 ? uniform(-1.0f, 1.0f) : uniform(-30.0f, 30.0f);
    for (Filter* f : fs) f->Send(row.boost, v, b);
  }
}

// Every lane's inputs for one tick: noise at In, a slowly changing F that now and then leaves
// the coefficient's range on either side and, rarely, a special value.
void DriveInputs(const Row& row, int32_t tick, std::mt19937& rng, std::vector<Filter*> fs) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int32_t lane = 0; lane < fs[0]->Lanes(); ++lane) {
    float in = unit(rng);
    float f = row.fInput ? fs[0]->In(1, lane) : 0.0f;
    if (row.fInput && (tick == 0 || rng() % 150 == 0))
      f = rng() % 4 == 0 ? 20000.0f * unit(rng) : 1000.0f * unit(rng) + 500.0f;
    if (rng() % 4000 == 0) {
      const float specials[] = {kNaN, kInf, -kInf, 0.0f, -0.0f, FLT_MIN, 1e-40f, 1e30f};
      const float s = specials[rng() % std::size(specials)];
      (row.fInput && rng() % 2 == 0 ? f : in) = s;
    }
    for (Filter* x : fs) {
      x->In(0, lane) = in;
      if (row.fInput) x->In(1, lane) = f;
    }
  }
}

// Every event input of every voice once, as the engine does when it sets the inputs up.
void SetUpVoices(const Row& row, int32_t voices, std::mt19937& rng, std::vector<Filter*> fs) {
  for (int32_t v = 0; v < voices; ++v) {
    const float p = std::uniform_real_distribution<float>(30.0f, 110.0f)(rng);
    const float r = std::uniform_real_distribution<float>(0.0f, 0.9f)(rng);
    const float b = row.type == 321 ? 0.0f : std::uniform_real_distribution<float>(-12.0f, 12.0f)(rng);
    for (Filter* f : fs) {
      f->Send(row.pitch, v, p);
      f->Send(row.resonance, v, r);
      f->Send(row.boost, v, b);
    }
  }
}

std::string Where(const Row& row, int32_t voices, int32_t tick, int32_t k, int32_t lane) {
  return std::string(row.name) + " voices " + std::to_string(voices) + " tick " +
         std::to_string(tick) + " cell " + std::to_string(k) + " lane " + std::to_string(lane);
}

// The size of a voice's products in a tick: its largest finite input or cell, squared (a
// coefficient times a state, a state times the rate), at least 1.
double ErrorScale(Filter& f, const std::vector<float>& before, int32_t v) {
  double x = 1.0;
  for (int32_t i = 0; i < f.inputs; ++i)
    if (std::isfinite(f.In(i, v))) x = std::max(x, std::fabs(static_cast<double>(f.In(i, v))));
  for (int32_t k = 0; k < f.cells; ++k) {
    const float c = before[static_cast<size_t>(k * f.Lanes() + v)];
    if (std::isfinite(c)) x = std::max(x, std::fabs(static_cast<double>(c)));
  }
  return x * x;
}

class FilterVectorKernels : public ::testing::TestWithParam<Row> {};

void CheckStepsAsTheBodyLaneByLaneAndTheScalarKernel(const Row& row) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  const Kernel scalar = ScalarKernels::GetScalarKernel(row.type, 1);
  ASSERT_NE(scalar, nullptr);
  for (int32_t voices : {2, 5, 13}) {
    std::mt19937 rng(static_cast<uint32_t>(row.type * 100 + voices));
    Filter vec(row.type, voices), lane(row.type, voices), sc(row.type, voices);
    const Kernel chosen = ChooseModuleKernel(vec.module.get());
    ASSERT_NE(chosen, nullptr) << row.name;
    ASSERT_NE(chosen, scalar) << row.name;
    SetUpVoices(row, voices, rng, {&vec, &lane});
    const int32_t lanes = vec.Lanes();
    for (int32_t tick = 0; tick < 4000; ++tick) {
      DriveEvents(row, voices, rng, {&vec, &lane});
      DriveInputs(row, tick, rng, {&vec, &lane, &sc});
      // The scalar kernel starts each tick from the lane reference's cells.
      std::vector<float> before(static_cast<size_t>(vec.cells * lanes));
      for (int32_t k = 0; k < vec.cells; ++k)
        for (int32_t l = 0; l < lanes; ++l)
          sc.Cell(k, l) = before[static_cast<size_t>(k * lanes + l)] = lane.Cell(k, l);
      chosen(vec.vm.mem());
      row.reference(lane.vm.mem());
      scalar(sc.vm.mem());
      for (int32_t k = 0; k < vec.cells; ++k) {
        for (int32_t l = 0; l < lanes; ++l)
          ASSERT_TRUE(SameBits(vec.Cell(k, l), lane.Cell(k, l)))
              << Where(row, voices, tick, k, l) << ": " << vec.Cell(k, l) << " vs " << lane.Cell(k, l);
        for (int32_t v = 0; v < voices; ++v) {
          const float a = lane.Cell(k, v);
          const float b = sc.Cell(k, v);
          if (SameBits(a, b) || a == b) continue;
          ASSERT_TRUE(std::isfinite(a) && std::isfinite(b)) << Where(row, voices, tick, k, v) << ": " << a << " vs " << b;
          ASSERT_LE(std::fabs(static_cast<double>(a) - b),
                    4 * std::ldexp(1.0, -24) * ErrorScale(sc, before, v) + FLT_MIN)
              << Where(row, voices, tick, k, v) << ": lane " << a << ", scalar " << b;
        }
      }
    }
  }
}

TEST_P(FilterVectorKernels, StepsAsTheBodyLaneByLaneAndTheScalarKernel) {
  const testing::LaneWidth four(false);
  CheckStepsAsTheBodyLaneByLaneAndTheScalarKernel(GetParam());
}

// The wide forms (two voice vectors per instruction) within the same bounds.
TEST_P(FilterVectorKernels, WideFormsStepsAsTheBodyLaneByLaneAndTheScalarKernel) {
  if (!VM::QB::HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  const testing::LaneWidth wide(true);
  CheckStepsAsTheBodyLaneByLaneAndTheScalarKernel(GetParam());
}

// Loop, two-vector (5 to 8 voices) and direct forms over the same run: the same bits in every
// cell of every lane.
TEST_P(FilterVectorKernels, FormsAgreeBitForBit) {
  const Row& row = GetParam();
  const FlushToZero ftz;
  for (int32_t voices : {2, 3, 5, 7, 8, 9, 1024}) {
    std::mt19937 rng(static_cast<uint32_t>(row.type * 7 + voices));
    Filter a(row.type, voices), b(row.type, voices), d(row.type, voices);
    const Kernel loop = vector::SelectSseKernelAny(a.module.get());
    const Kernel direct = vector::SelectSseDirectKernel(a.module.get());
    const bool two = voices >= 5 && voices <= 8;
    const Kernel pair = two ? vector::SelectSseKernel5to8(a.module.get()) : loop;
    ASSERT_TRUE(loop && pair && direct) << row.name;
    EXPECT_EQ(vector::SelectSseKernel2to4(a.module.get()), loop) << row.name;
    SetUpVoices(row, voices, rng, {&a, &b, &d});
    const int32_t ticks = voices > 100 ? 200 : 2000;
    for (int32_t tick = 0; tick < ticks; ++tick) {
      DriveEvents(row, voices, rng, {&a, &b, &d});
      DriveInputs(row, tick, rng, {&a, &b, &d});
      loop(a.vm.mem());
      pair(b.vm.mem());
      direct(d.vm.mem());
    }
    const std::string at = std::string(row.name) + " voices " + std::to_string(voices);
    for (int32_t k = 0; k < a.cells; ++k)
      for (int32_t l = 0; l < a.Lanes(); ++l) {
        ASSERT_TRUE(SameBits(a.Cell(k, l), b.Cell(k, l))) << at << " cell " << k << " lane " << l;
        ASSERT_TRUE(SameBits(a.Cell(k, l), d.Cell(k, l))) << at << " cell " << k << " lane " << l;
      }
  }
}

// A second of audio at settings that stay put: every voice's cells stay within 1e-5 of the RMS
// of the scalar kernel's, each run on its own from zero.
void CheckLongRunsStayWithTheScalarKernel(const Row& row) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  constexpr int32_t kVoices = 6;
  std::mt19937 rng(static_cast<uint32_t>(row.type));
  Filter vec(row.type, kVoices), sc(row.type, kVoices);
  SetUpVoices(row, kVoices, rng, {&vec, &sc});
  const Kernel vk = ChooseModuleKernel(vec.module.get());
  const Kernel sk = ScalarKernels::GetScalarKernel(row.type, 1);
  ASSERT_TRUE(vk && sk && vk != sk);
  std::vector<double> sum(static_cast<size_t>(vec.cells * kVoices)), worst(sum.size());
  for (int32_t t = 0; t < kSampleRate; ++t) {
    for (int32_t v = 0; v < kVoices; ++v) {
      const float x = static_cast<float>(0.5 * std::sin(0.001 * (v + 1) * t) + 0.3 * std::sin(0.37 * t));
      for (Filter* f : {&vec, &sc}) {
        f->In(0, v) = x;
        if (row.fInput) f->In(1, v) = 200.0f * static_cast<float>(v);
      }
    }
    vk(vec.vm.mem());
    sk(sc.vm.mem());
    for (int32_t k = 0; k < vec.cells; ++k)
      for (int32_t v = 0; v < kVoices; ++v) {
        const size_t i = static_cast<size_t>(k * kVoices + v);
        const double s = sc.Cell(k, v);
        sum[i] += s * s;
        worst[i] = std::max(worst[i], std::fabs(vec.Cell(k, v) - s));
      }
  }
  for (int32_t k = 0; k < vec.cells; ++k)
    for (int32_t v = 0; v < kVoices; ++v) {
      const size_t i = static_cast<size_t>(k * kVoices + v);
      const double rms = std::sqrt(sum[i] / kSampleRate);
      ASSERT_TRUE(std::isfinite(rms)) << row.name << " cell " << k << " voice " << v;
      EXPECT_LE(worst[i], 1e-5 * rms) << row.name << " cell " << k << " voice " << v;
    }
}

TEST_P(FilterVectorKernels, LongRunsStayWithTheScalarKernel) {
  const testing::LaneWidth four(false);
  CheckLongRunsStayWithTheScalarKernel(GetParam());
}

// The wide forms (two voice vectors per instruction) within the same bounds.
TEST_P(FilterVectorKernels, WideFormsLongRunsStayWithTheScalarKernel) {
  if (!VM::QB::HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  const testing::LaneWidth wide(true);
  CheckLongRunsStayWithTheScalarKernel(GetParam());
}

// After an impulse the states decay to exactly 0 or stay normal: the vector kernels hold no
// denormal under the block processing's flush-to-zero.
TEST_P(FilterVectorKernels, DecayingTailsHoldNoDenormals) {
  const Row& row = GetParam();
  if (row.type == 320 || row.type == 321) return;  // no decay: the state follows the input
  const FlushToZero ftz;
  const VectorKernelsOn on;
  std::mt19937 rng(static_cast<uint32_t>(row.type));
  Filter f(row.type, 5);
  SetUpVoices(row, 5, rng, {&f});
  const Kernel k = ChooseModuleKernel(f.module.get());
  for (int32_t l = 0; l < f.Lanes(); ++l) f.In(0, l) = 1.0f;
  k(f.vm.mem());
  for (int32_t l = 0; l < f.Lanes(); ++l) f.In(0, l) = 0.0f;
  for (int32_t t = 0; t < 200000; ++t) {
    k(f.vm.mem());
    if (t % 500 != 0) continue;
    for (int32_t c = 0; c < f.cells; ++c)
      for (int32_t l = 0; l < f.Lanes(); ++l) {
        const float x = f.Cell(c, l);
        ASSERT_TRUE(x == 0.0f || !(std::fabs(x) < FLT_MIN)) << row.name << " cell " << c << " lane " << l;
      }
  }
}

// NaN or infinite In and F, NaN coefficients and zero damping in single voices of a module of
// 1024 voices: every other voice runs exactly as it does without them, and the lanes follow the
// body.
TEST_P(FilterVectorKernels, BadInputsStayInTheirOwnVoice) {
  const Row& row = GetParam();
  const FlushToZero ftz;
  const VectorKernelsOn on;
  constexpr int32_t kVoices = 1024;
  std::mt19937 rng(static_cast<uint32_t>(row.type) * 3u);
  Filter bad(row.type, kVoices), clean(row.type, kVoices), lane(row.type, kVoices);
  SetUpVoices(row, kVoices, rng, {&bad, &clean, &lane});
  const Kernel k = ChooseModuleKernel(bad.module.get());
  ASSERT_EQ(k, vector::SelectSseKernelAny(bad.module.get()));
  // voice: what goes wrong there
  const int32_t nanIn = 1, infIn = 6, negInfIn = 11, nanCoeff = 12, nanF = 17, infF = 22,
                negInfF = 23, ringing = 1022;
  for (Filter* f : {&bad, &lane}) {
    f->Cell(0, nanCoeff) = kNaN;
    if (row.resonance != kNone) f->Send(row.resonance, ringing, 1.0f);
  }
  clean.Send(row.resonance, ringing, 1.0f);
  const std::vector<int32_t> hit = {nanIn, infIn, negInfIn, nanCoeff, nanF, infF, negInfF};
  for (int32_t t = 0; t < 300; ++t) {
    for (int32_t l = 0; l < kVoices; ++l) {
      const float x = t == 0 ? 1.0f : 0.3f * static_cast<float>(std::sin(0.05 * (t + l)));
      for (Filter* f : {&bad, &clean, &lane}) {
        f->In(0, l) = x;
        if (row.fInput) f->In(1, l) = 100.0f;
      }
    }
    for (Filter* f : {&bad, &lane}) {
      f->In(0, nanIn) = kNaN;
      f->In(0, infIn) = kInf;
      f->In(0, negInfIn) = -kInf;
      if (row.fInput) {
        f->In(1, nanF) = kNaN;
        f->In(1, infF) = kInf;
        f->In(1, negInfF) = -kInf;
      }
    }
    k(bad.vm.mem());
    k(clean.vm.mem());
    row.reference(lane.vm.mem());
  }
  for (int32_t c = 0; c < bad.cells; ++c)
    for (int32_t v = 0; v < kVoices; ++v) {
      ASSERT_TRUE(SameBits(bad.Cell(c, v), lane.Cell(c, v))) << row.name << " cell " << c << " voice " << v;
      if (std::find(hit.begin(), hit.end(), v) != hit.end()) continue;
      ASSERT_TRUE(SameBits(bad.Cell(c, v), clean.Cell(c, v))) << row.name << " cell " << c << " voice " << v;
      ASSERT_FALSE(std::isnan(bad.Cell(c, v))) << row.name << " cell " << c << " voice " << v;
    }
}

// A module relaid out from four voices to five goes on with the same states and coefficients:
// the two-vector kernel continues where the one-vector loop stopped.
TEST_P(FilterVectorKernels, RelayoutFromFourToFiveVoicesGoesOn) {
  const Row& row = GetParam();
  const FlushToZero ftz;
  const VectorKernelsOn on;
  std::mt19937 rng(static_cast<uint32_t>(row.type) * 11u);
  Filter four(row.type, 4), keep(row.type, 4);
  SetUpVoices(row, 4, rng, {&four, &keep});
  const Kernel k4 = ChooseModuleKernel(four.module.get());
  for (int32_t t = 0; t < 300; ++t) {
    DriveInputs(row, t, rng, {&four, &keep});
    k4(four.vm.mem());
    k4(keep.vm.mem());
  }
  Filter five(row.type, 5);
  CarryCells(four.vm.mem(), five.vm.mem(), row.type);
  const Kernel k5 = ChooseModuleKernel(five.module.get());
  ASSERT_EQ(k5, vector::SelectSseKernel5to8(five.module.get()));
  for (int32_t t = 300; t < 600; ++t) {
    DriveInputs(row, t, rng, {&keep, &five});
    k4(keep.vm.mem());
    k5(five.vm.mem());
    for (int32_t k = 0; k < keep.cells; ++k)
      for (int32_t v = 0; v < 4; ++v)
        ASSERT_TRUE(SameBits(keep.Cell(k, v), five.Cell(k, v)))
            << row.name << " tick " << t << " cell " << k << " voice " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, FilterVectorKernels, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });
[[maybe_unused]] const bool kFiltersListed = kernels::testing::ListDifferentialRows(kRows);

// ---- golden cases, in every form ----

// A form of the kernel: the engine's choice for 4, 8 and 13 voices (the 2-4-voice loop, the
// two-vector kernel, the general loop), the direct kernel, and the scalar kernel.
enum class Kind { kChosen, kDirect, kScalar };
struct Form {
  const char* name;
  int32_t voices;
  Kind kind;
};
const Form kForms[] = {{"Loop4", 4, Kind::kChosen},
                       {"Pair8", 8, Kind::kChosen},
                       {"Loop13", 13, Kind::kChosen},
                       {"Direct8", 8, Kind::kDirect},
                       {"Scalar4", 4, Kind::kScalar}};

void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

class FilterGolden : public ::testing::TestWithParam<Form> {
 protected:
  // A memory of the type in the form's voice count, and its kernel.
  struct Case : Filter {
    Case(int32_t type, const Form& form) : Filter(type, form.voices) {
      switch (form.kind) {
        case Kind::kChosen:
          kernel = ChooseModuleKernel(module.get());
          break;
        case Kind::kDirect:
          kernel = vector::SelectSseDirectKernel(module.get());
          break;
        case Kind::kScalar:
          kernel = ScalarKernels::GetScalarKernel(type, 1);
          break;
      }
      if (form.kind != Kind::kScalar) {
        EXPECT_NE(kernel, ScalarKernels::GetScalarKernel(type, 1));
      }
    }
    // The same value at input k of voices 0 to 3.
    void InAll(int32_t k, float x) {
      for (int32_t v = 0; v < 4; ++v) In(k, v) = x;
    }
    void Run(int32_t ticks = 1) {
      for (int32_t t = 0; t < ticks; ++t) kernel(vm.mem());
    }
    Kernel kernel = nullptr;
  };
  const FlushToZero ftz_;
  const VectorKernelsOn on_;
};

// A constant 1 into c = 0.99 (the cutoff handler's cap): HP 1 and LP 0.99, then HP 0.01 and
// LP 0.9999. A cutoff of exactly 0 clears LP, which then stays 0 with HP = In.
TEST_P(FilterGolden, OnePoleApproachesTheInput) {
  using C = OnePoleCells;
  Case f(300, GetParam());
  f.Send(kRoutineCutoff1Pole, 0, 120.0f);
  f.Cell(C::kLowPass, 1) = 0.5f;
  f.Send(kRoutineCutoff1Pole, 1, -1000.0f);
  EXPECT_EQ(f.Cell(C::kFrequency, 0), 0.99f);
  EXPECT_EQ(FloatBits(f.Cell(C::kFrequency, 1)), 0u);
  EXPECT_EQ(FloatBits(f.Cell(C::kLowPass, 1)), 0u);
  f.InAll(0, 1.0f);
  f.Run();
  EXPECT_EQ(f.Cell(C::kHighPass, 0), 1.0f);
  EXPECT_EQ(f.Cell(C::kLowPass, 0), 0.99f);
  f.Run();
  const float hp = 1.0f - 0.99f;
  EXPECT_EQ(f.Cell(C::kHighPass, 0), hp);
  EXPECT_EQ(f.Cell(C::kLowPass, 0), hp * 0.99f + 0.99f);
  EXPECT_NEAR(f.Cell(C::kLowPass, 0), 0.9999f, 1e-6f);
  for (int32_t t = 0; t < 3; ++t) {
    f.In(0, 1) = 0.25f * static_cast<float>(t + 1);
    f.Run();
    EXPECT_EQ(f.Cell(C::kHighPass, 1), f.In(0, 1));
    EXPECT_EQ(FloatBits(f.Cell(C::kLowPass, 1)), 0u);
  }
}

// c = (Hz + F) x rate per lane: 1.2 takes the input, exactly 0 keeps LP, below 0 clears it;
// the other lanes update as usual, and HP = In - old LP everywhere.
TEST_P(FilterGolden, OnePoleFGuardsEachLane) {
  using C = OnePoleCells;
  Case f(301, GetParam());
  const float k = f.vm.mem()->mRateFactor;
  const float hz = 1000.0f;
  const float fs[4] = {1.2f / k - hz, 0.0f, -hz, std::nextafter(-hz, -2000.0f)};
  for (int32_t v = 0; v < 4; ++v) {
    f.Cell(C::kFrequency, v) = hz;
    f.Cell(C::kLowPass, v) = 0.5f;
    f.In(0, v) = 0.3f;
    f.In(1, v) = fs[v];
  }
  EXPECT_NEAR((fs[0] + hz) * k, 1.2f, 1e-5f);
  f.Run();
  const float hp = 0.3f - 0.5f;
  for (int32_t v = 0; v < 4; ++v) EXPECT_EQ(f.Cell(C::kHighPass, v), hp) << v;
  EXPECT_EQ(f.Cell(C::kLowPass, 0), 0.3f);
  EXPECT_EQ(f.Cell(C::kLowPass, 1), hp * (hz * k) + 0.5f);
  EXPECT_EQ(f.Cell(C::kLowPass, 2), 0.5f);
  EXPECT_EQ(FloatBits(f.Cell(C::kLowPass, 3)), 0u);
}

// c = 1 delays the input by one tick; c = 0 with s = 0 inverts it.
TEST_P(FilterGolden, AllpassDelaysOrInverts) {
  using C = AllpassCells;
  Case f(302, GetParam());
  f.Cell(C::kCoefficient, 0) = 1.0f;
  const float xs[] = {1.0f, 0.5f, -0.25f, 0.75f, 0.0f, 0.0f};
  float prev = 0.0f;
  for (float x : xs) {
    f.In(0, 0) = x;
    f.In(0, 1) = x;
    f.Run();
    EXPECT_NEAR(f.Cell(C::kOutput, 0), prev, 1e-7f);
    EXPECT_EQ(FloatBits(f.Cell(C::kOutput, 1)), FloatBits(0.0f - x));
    EXPECT_EQ(FloatBits(f.Cell(C::kState, 1)), 0u);
    prev = x;
  }
}

// A constant 1 settles the 2-pole filter at LP 1, HP and BP 0, and the notch at N 1, BP 0 and
// LP at the damping in use.
TEST_P(FilterGolden, StateVariableFiltersSettleOnAConstant) {
  for (int32_t type : {303, 305}) {
    Case f(type, GetParam());
    for (int32_t v = 0; v < 4; ++v) {
      f.Send(kRoutineCutoff2Pole, v, 50.0f + 10.0f * static_cast<float>(v));
      f.Send(kRoutineResonance2Pole, v, 0.2f * static_cast<float>(v));
    }
    f.InAll(0, 1.0f);
    f.Run(20000);
    for (int32_t v = 0; v < 4; ++v) {
      const std::string at = std::to_string(type) + " voice " + std::to_string(v);
      EXPECT_NEAR(f.Cell(SvfCells::kBandPass, v), 0.0f, 1e-5f) << at;
      if (type == 303) {
        EXPECT_NEAR(f.Cell(SvfCells::kLowPass, v), 1.0f, 1e-5f) << at;
        EXPECT_NEAR(f.Cell(SvfCells::kHighPass, v), 0.0f, 1e-5f) << at;
      } else {
        EXPECT_NEAR(f.Cell(SvfCells::kGridSecondStage, v), 1.0f, 1e-5f) << at;
        EXPECT_NEAR(f.Cell(SvfCells::kLowPass, v), f.Cell(SvfCells::kDamping, v), 1e-4f) << at;
      }
    }
  }
}

// Res 0 and F 5000 at 44.1 kHz: f = (Hz + 5000) x 6.283 / 44100 passes the bound 0.7352 once P
// is above about 51.5. One tick of a unit step from zero leaves BP = f.
TEST_P(FilterGolden, TwoPoleFCapsTheCoefficient) {
  Case f(304, GetParam());
  const float pitches[4] = {51.0f, 52.0f, 100.0f, 30.0f};
  for (int32_t v = 0; v < 4; ++v) {
    f.Send(OscillatorCells::kRoutinePitchHz, v, pitches[v]);
    f.Send(kRoutineResonance2PoleFM, v, 0.0f);
  }
  EXPECT_EQ(f.Cell(SvfCells::kDamping, 0), 2.0f);
  EXPECT_EQ(f.Cell(SvfCells::kBound, 0), 0.7352f);
  f.InAll(0, 1.0f);
  f.InAll(1, 5000.0f);
  f.Run();
  const float k = f.vm.mem()->mRateFactor;
  for (int32_t v : {0, 3}) {
    const float c = (f.Cell(SvfCells::kFrequency, v) + 5000.0f) * k;
    EXPECT_LT(c, 0.7352f) << v;
    EXPECT_EQ(f.Cell(SvfCells::kBandPass, v), c) << v;
  }
  for (int32_t v : {1, 2}) EXPECT_EQ(f.Cell(SvfCells::kBandPass, v), 0.7352f) << v;
}

// The first stage of 307 is 303 bit for bit; the second stage takes this tick's LP2 (307) or
// HP2 (309), so an impulse reaches the 4-pole outputs in the same tick.
TEST_P(FilterGolden, FourPoleStagesChainInOneTick) {
  Case two(303, GetParam()), four(307, GetParam()), hp(309, GetParam());
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int32_t v = 0; v < 4; ++v)
    for (Case* c : {&two, &four, &hp}) {
      c->Send(kRoutineCutoff2Pole, v, 40.0f + 15.0f * static_cast<float>(v));
      c->Send(kRoutineResonance2Pole, v, 0.3f);
    }
  const float f0 = four.Cell(SvfCells::kFrequency, 0);
  four.InAll(0, 1.0f);
  hp.InAll(0, 1.0f);
  four.Run();
  hp.Run();
  constexpr int32_t s2 = SvfCells::kGridSecondStage;
  const float lp2 = f0 * f0;
  EXPECT_EQ(four.Cell(SvfCells::kLowPass, 0), lp2);
  EXPECT_EQ(four.Cell(s2, 0), lp2);                      // BP4: the stage's HP of LP2
  EXPECT_EQ(four.Cell(s2 + 2, 0), lp2 * f0 * f0);        // LP4
  EXPECT_EQ(hp.Cell(s2, 0), 1.0f);                       // HP4: the stage's HP of HP2 = 1
  EXPECT_EQ(hp.Cell(s2 + 1, 0), f0);                     // BH4
  EXPECT_EQ(hp.Cell(s2 + 2, 0), f0 * f0);                // BP4
  for (int32_t k = 1; k <= 3; ++k)  // the first stage back at 303's state
    for (int32_t v = 0; v < 4; ++v) four.Cell(k, v) = 0.0f;
  for (int32_t t = 0; t < 500; ++t) {
    for (int32_t v = 0; v < 4; ++v) two.In(0, v) = four.In(0, v) = unit(rng);
    two.Run();
    four.Run();
    for (int32_t k = 1; k <= 3; ++k)
      for (int32_t v = 0; v < 4; ++v)
        ASSERT_EQ(FloatBits(two.Cell(k, v)), FloatBits(four.Cell(k, v))) << "tick " << t << " cell " << k;
  }
}

// Zero damping (Res 1) rings on after an impulse.
TEST_P(FilterGolden, ZeroDampingRings) {
  Case f(303, GetParam());
  f.Send(kRoutineCutoff2Pole, 0, 60.0f);
  f.Send(kRoutineResonance2Pole, 0, 1.0f);
  EXPECT_EQ(f.Cell(SvfCells::kDamping, 0), 0.0f);
  f.In(0, 0) = 1.0f;
  f.Run();
  f.In(0, 0) = 0.0f;
  float first = 0.0f, last = 0.0f;
  for (int32_t t = 0; t < 20000; ++t) {
    f.Run();
    const float x = std::fabs(f.Cell(SvfCells::kBandPass, 0));
    (t < 1000 ? first : last) = std::max(t < 1000 ? first : last, x);
  }
  EXPECT_GT(first, 0.0f);
  EXPECT_GT(last, 0.9f * first);
  EXPECT_LT(last, 1.1f * first);
}

// B = 0 dB passes In unchanged bit for bit in every equaliser, whatever the finite state.
TEST_P(FilterGolden, EqualisersAtZeroDecibelsPassTheInput) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int32_t type : {314, 315, 316, 317, 318, 319}) {
    const Row& row = RowOf(type);
    Case f(type, GetParam());
    for (int32_t v = 0; v < 4; ++v) {
      f.Send(row.pitch, v, 40.0f + 20.0f * static_cast<float>(v));
      f.Send(row.resonance, v, 0.25f * static_cast<float>(v));
      f.Send(row.boost, v, 0.0f);
      if (row.fInput) f.In(1, v) = 300.0f * static_cast<float>(v) - 400.0f;
    }
    const int32_t out = type <= 315 ? (type == 314 ? PeakEqCells::kGridOutput : PeakEqCells::kFreqOutput)
                                    : (type <= 317 ? ShelfCells::kHiOutput : ShelfCells::kLoOutput);
    for (int32_t t = 0; t < 2000; ++t) {
      for (int32_t v = 0; v < 4; ++v) f.In(0, v) = unit(rng);
      f.Run();
      for (int32_t v = 0; v < 4; ++v)
        ASSERT_EQ(FloatBits(f.Cell(out, v)), FloatBits(f.In(0, v))) << type << " tick " << t << " voice " << v;
    }
  }
}

// B = +20 dB: a sine at the centre leaves the peak equaliser about ten times as loud.
TEST_P(FilterGolden, PeakEqBoostsTheCentreTenfold) {
  for (int32_t type : {314, 315}) {
    Case f(type, GetParam());
    const Row& row = RowOf(type);
    f.Send(row.pitch, 0, 69.0f);
    f.Send(row.resonance, 0, 0.5f);
    f.Send(row.boost, 0, 20.0f);
    const int32_t out = type == 314 ? PeakEqCells::kGridOutput : PeakEqCells::kFreqOutput;
    const double hz = events::PitchToHz(69.0);
    double in2 = 0.0, out2 = 0.0;
    for (int32_t t = 0; t < 3 * kSampleRate / 2; ++t) {
      const double x = 0.05 * std::sin(2.0 * M_PI * hz * t / kSampleRate);
      f.In(0, 0) = static_cast<float>(x);
      f.Run();
      if (t < kSampleRate / 2) continue;
      in2 += x * x;
      out2 += static_cast<double>(f.Cell(out, 0)) * f.Cell(out, 0);
    }
    EXPECT_NEAR(20.0 * std::log10(std::sqrt(out2 / in2)), 20.0, 1.0) << type;
  }
}

// The high shelf's coefficient never exceeds the cap 2a (0.2 at -20 dB); the low shelf's cap is
// 1.5 for boosts and 1.0 for cuts. One tick of a unit step from zero leaves LP = the
// coefficient: the handlers' corner, or the cap with the F input far up.
TEST_P(FilterGolden, ShelvesCapTheirCoefficient) {
  struct Shelf {
    int32_t type;
    float boost;
    float cap;
    int32_t lowPass;
  };
  const Shelf shelves[] = {{316, -20.0f, 0.2f, ShelfCells::kHiLowPass},
                           {317, -20.0f, 0.2f, ShelfCells::kHiLowPass},
                           {318, 6.0f, 1.5f, ShelfCells::kLoLowPass},
                           {318, -6.0f, 1.0f, ShelfCells::kLoLowPass},
                           {319, 6.0f, 1.5f, ShelfCells::kLoLowPass},
                           {319, -6.0f, 1.0f, ShelfCells::kLoLowPass}};
  for (const Shelf& s : shelves) {
    const std::string at = std::to_string(s.type) + " at " + std::to_string(s.boost) + " dB";
    const Row& row = RowOf(s.type);
    Case f(s.type, GetParam());
    for (int32_t v = 0; v < 4; ++v) {
      f.Send(row.pitch, v, 120.0f);
      f.Send(row.boost, v, s.boost);
    }
    const float cap = f.Cell(ShelfCells::kCap, 0);
    EXPECT_NEAR(cap, s.cap, 2e-4f) << at;
    const float corner = f.Cell(ShelfCells::kCorner, 0);
    EXPECT_LE(corner, cap) << at;
    if (s.type == 316) {
      EXPECT_EQ(corner, cap) << at;  // 8.4 kHz x kh is above 0.2
    }
    if (row.fInput) f.InAll(1, 20000.0f);
    f.InAll(0, 1.0f);
    f.Run();
    EXPECT_EQ(f.Cell(s.lowPass, 0), row.fInput ? cap : corner) << at;
  }
}

// A shelf lane whose summed cutoff is negative keeps its low-pass state, an infinite input
// included, and still forms Out: In + g (In - LP) high, In + g LP low.
TEST_P(FilterGolden, ShelvesWithNegativeCutoffKeepTheirState) {
  for (int32_t type : {317, 319}) {
    const Row& row = RowOf(type);
    Case f(type, GetParam());
    const bool hi = type == 317;
    const int32_t lp = hi ? ShelfCells::kHiLowPass : ShelfCells::kLoLowPass;
    const int32_t out = hi ? ShelfCells::kHiOutput : ShelfCells::kLoOutput;
    const float ins[4] = {0.5f, kInf, -kInf, 0.5f};
    for (int32_t v = 0; v < 4; ++v) {
      f.Send(row.pitch, v, 60.0f);
      f.Send(row.boost, v, 6.0f);
      f.Cell(lp, v) = 0.25f;
      f.In(0, v) = ins[v];
      f.In(1, v) = v == 3 ? 0.0f : -f.Cell(ShelfCells::kFrequency, v) - 1000.0f;
    }
    const float g = f.Cell(hi ? ShelfCells::kHiBoost : ShelfCells::kLoBoost, 0);
    f.Run(3);
    for (int32_t v = 0; v < 3; ++v) EXPECT_EQ(f.Cell(lp, v), 0.25f) << type << " voice " << v;
    EXPECT_NE(f.Cell(lp, 3), 0.25f) << type;
    EXPECT_EQ(f.Cell(out, 0), hi ? g * (0.5f - 0.25f) + 0.5f : g * 0.25f + 0.5f) << type;
    EXPECT_EQ(f.Cell(out, 1), kInf) << type;
    EXPECT_EQ(f.Cell(out, 2), -kInf) << type;
  }
}

// The Differentiator of a constant 0.5 at 44.1 kHz: 22.05 once, then 0. The Integrator of a
// constant 1 grows by 1000 / 44100 per tick; a Set of 0.25 for voice 2 sets that voice alone.
TEST_P(FilterGolden, DifferentiatorAndIntegratorCountMilliseconds) {
  Case d(320, GetParam());
  EXPECT_EQ(d.vm.mem()->mRateFactor, 44.1f);
  d.InAll(0, 0.5f);
  d.Run();
  EXPECT_NEAR(d.Cell(DifferentiatorCells::kOutput, 0), 22.05f, 1e-5f);
  d.Run();
  EXPECT_EQ(FloatBits(d.Cell(DifferentiatorCells::kOutput, 0)), 0u);
  EXPECT_EQ(d.Cell(DifferentiatorCells::kPreviousInput, 0), 0.5f);

  Case i(321, GetParam());
  const float k = 1000.0f / 44100.0f;
  EXPECT_EQ(i.vm.mem()->mRateFactor, k);
  i.InAll(0, 1.0f);
  float want = 0.0f;
  for (int32_t t = 0; t < 44; ++t) {
    i.Run();
    want = 1.0f * k + want;
    ASSERT_EQ(i.Cell(IntegratorCells::kOutput, 0), want) << t;
  }
  EXPECT_NEAR(want, 1.0f, 0.003f);
  i.Send(kRoutineIntegratorSet, 2, 0.25f);
  EXPECT_EQ(i.Cell(IntegratorCells::kOutput, 2), 0.25f);
  for (int32_t v : {0, 1, 3}) EXPECT_EQ(i.Cell(IntegratorCells::kOutput, v), want) << v;
  i.InAll(0, 0.0f);
  i.Run(5);
  EXPECT_EQ(i.Cell(IntegratorCells::kOutput, 2), 0.25f);
}

INSTANTIATE_TEST_SUITE_P(Forms, FilterGolden, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kernels
