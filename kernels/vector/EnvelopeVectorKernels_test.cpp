// The vector envelopes: runs of many ticks with trigger edges in random lanes, time events
// through the real handlers and note sequences through the real gate handler, every vector form
// against the body on one float lane (bit for bit, spare lanes and sent events included) and
// the scalar kernel (the trigger types bit for bit, the gate types within 1e-6 of the peak);
// bad values kept in their lane; golden cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "kernels/bodies/EnvelopeBodies.h"
#include "kernels/events/EnvelopeHandlers.h"
#include "kernels/events/ParamConversion.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/vector/VectorDrivers.h"
#include "kernels/vector/VectorEventTestSupport.h"

namespace kernels {
namespace {

using testing::FlushToZero;
using testing::LaneByLaneKernel;
using testing::SentEvent;
using testing::SideBySide;
using testing::TypedMem;
using testing::VectorKernelsOn;
using C = EnvelopeCells;

const bool kInstalled = (RegisterSingleTypeKernels(), vector::InstallVectorKernels(),
                         events::RegisterParameterHandlers(), true);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const int32_t kVoiceCounts[] = {2, 3, 4, 5, 7, 8, 9, 13, 1024};

// ---- trigger-driven types ----

struct TriggerRow {
  int32_t type;
  const char* name;
  int32_t cells;
  Kernel lane;
  std::vector<int32_t> timeRoutines;  // the handlers of its time inputs
  bool sends;
};

const TriggerRow kTriggerRows[] = {
    {262, "Hold", 6, &LaneByLaneKernel<env::HoldEnv>, {C::kRoutineHold}, true},
    {263, "HoldRelease", 7, &LaneByLaneKernel<env::HoldReleaseEnv>,
     {C::kRoutineHold, C::kRoutineRelease}, false},
    {264, "Decay", 4, &LaneByLaneKernel<env::DecayEnv>, {C::kRoutineDecay}, false},
    {269, "AttackDecay", 8, &LaneByLaneKernel<env::AttackDecayEnv>,
     {C::kRoutineAttack, C::kRoutineDecay}, false},
};

void PrintTo(const TriggerRow& row, std::ostream* os) { *os << row.name; }

// A time value for a routine: holds of 0 to about 140 ticks, decays and attacks from a jump in
// one tick (multiplier 0, step above 1) to about 50 ms; now and then NaN.
float TimeValue(int32_t routine, std::mt19937& rng) {
  if (rng() % 40 == 0) return kNaN;
  const float lo = routine == C::kRoutineHold ? -45.0f : -30.0f;
  const float hi = routine == C::kRoutineHold ? 10.0f : 34.0f;
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

class TriggerEnvelopes : public ::testing::TestWithParam<TriggerRow> {};

void CheckFormsLaneAndScalarRunAlike(const TriggerRow& row) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  std::mt19937 rng(static_cast<uint32_t>(row.type));
  const float triggers[] = {-1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, kNaN, -0.0f, 1e-30f};
  const float amplitudes[] = {0.8f, 1.0f, 0.25f, -0.5f, 0.0f, kNaN, kInf, 1e-40f};
  for (int32_t voices : kVoiceCounts) {
    SideBySide run({row.type, 2, row.cells, row.sends, row.lane}, voices);
    ASSERT_TRUE(run.Ready()) << row.name << " voices " << voices;
    const int32_t lanes = run.Lane().Lanes();
    const int32_t ticks = voices > 64 ? 300 : 3000;
    for (int32_t tick = 0; tick < ticks; ++tick) {
      const bool burst = rng() % 50 == 0;  // many lanes change in one tick
      for (int32_t lane = 0; lane < lanes; ++lane) {
        if (burst || rng() % 30 == 0) {
          const float t = triggers[rng() % std::size(triggers)];
          run.ForAll([&](TypedMem& m) { m.vm().In(0)[lane] = t; });
        }
        if (tick == 0 || rng() % 200 == 0) {
          const float a = rng() % 8 == 0 ? amplitudes[rng() % std::size(amplitudes)] : 0.8f;
          run.ForAll([&](TypedMem& m) { m.vm().In(1)[lane] = a; });
        }
      }
      if (tick == 0 || rng() % 100 == 0) {
        for (int32_t routine : row.timeRoutines) {
          for (int32_t v = 0; v < voices; ++v) {
            if (tick != 0 && rng() % 3 != 0) continue;
            const float x = TimeValue(routine, rng);
            run.ForAll([&](TypedMem& m) { m.Send(routine, v, x); });
          }
        }
      }
      run.Tick();
      ASSERT_TRUE(run.FormsEqualLane()) << row.name << " voices " << voices << " tick " << tick;
      std::vector<int32_t> cells;
      for (int32_t k = 0; k < row.cells; ++k) cells.push_back(k);
      ASSERT_TRUE(run.ScalarNear(cells, 0.0f)) << row.name << " voices " << voices << " tick " << tick;
    }
    if (row.sends) {
      EXPECT_GT(run.Lane().Sent().size(), 10u) << voices;
    }
  }
}

TEST_P(TriggerEnvelopes, FormsLaneAndScalarRunAlike) {
  const testing::LaneWidth four(false);
  CheckFormsLaneAndScalarRunAlike(GetParam());
}

// The wide forms (two voice vectors per instruction) within the same bounds.
TEST_P(TriggerEnvelopes, WideFormsFormsLaneAndScalarRunAlike) {
  if (!VM::QB::HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  const testing::LaneWidth wide(true);
  CheckFormsLaneAndScalarRunAlike(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Types, TriggerEnvelopes, ::testing::ValuesIn(kTriggerRows),
                         [](const auto& info) { return std::string(info.param.name); });
[[maybe_unused]] const bool kTriggerListed = kernels::testing::ListDifferentialRows(kTriggerRows);

// ---- gate-driven types ----

struct GateRow {
  int32_t type;
  const char* name;
  Kernel lane;
  std::vector<int32_t> timeRoutines;  // attack, decay, sustain, release as the type has them
};

const GateRow kGateRows[] = {
    {265, "DR", &LaneByLaneKernel<env::DrCurve>, {C::kRoutineNewDecay, C::kRoutineNewRelease}},
    {266, "DSR", &LaneByLaneKernel<env::DsrCurve>,
     {C::kRoutineNewDecay, C::kRoutineNewSustain, C::kRoutineNewRelease}},
    {270, "AR", &LaneByLaneKernel<env::AttackCurve<false>>,
     {C::kRoutineNewAttack, C::kRoutineNewRelease}},
    {271, "ADR", &LaneByLaneKernel<env::AttackCurve<false>>,
     {C::kRoutineNewAttack, C::kRoutineNewDecay, C::kRoutineNewRelease}},
    {272, "ADSR", &LaneByLaneKernel<env::AttackCurve<true>>,
     {C::kRoutineNewAttack, C::kRoutineNewDecay, C::kRoutineNewSustain, C::kRoutineNewRelease}},
};

void PrintTo(const GateRow& row, std::ostream* os) { *os << row.name; }

constexpr int32_t kGateCells = 14;

// Note sequences per voice: gates on (levels from 0.3 to 1, also while a note sounds) and off
// at random ticks, time and sustain changes between and during notes, times from a jump in one
// tick to about 300 ms.
class GateEnvelopes : public ::testing::TestWithParam<GateRow> {};

void CheckNoteSequencesRunAsTheLaneAndTheScalarKernel(const GateRow& row) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  std::mt19937 rng(static_cast<uint32_t>(row.type) * 3u);
  const float gates[] = {1.0f, 0.8f, 0.5f, 0.3f, 0.0f, 0.0f, 0.0f};
  for (int32_t voices : kVoiceCounts) {
    SideBySide run({row.type, 0, kGateCells, false, row.lane}, voices);
    ASSERT_TRUE(run.Ready()) << row.name << " voices " << voices;
    const int32_t ticks = voices > 64 ? 400 : 4000;
    for (int32_t tick = 0; tick < ticks; ++tick) {
      for (int32_t v = 0; v < voices; ++v) {
        for (int32_t routine : row.timeRoutines) {
          if (tick != 0 && rng() % 1500 != 0) continue;
          const float x = routine == C::kRoutineNewSustain
                              ? std::uniform_real_distribution<float>(0.0f, 1.0f)(rng)
                              : std::uniform_real_distribution<float>(-30.0f, 50.0f)(rng);
          run.ForAll([&](TypedMem& m) { m.Send(routine, v, x); });
        }
        if (rng() % 300 == 0) {
          const float g = gates[rng() % std::size(gates)];
          run.ForAll([&](TypedMem& m) { m.Send(C::kRoutineNewGate, v, g); });
        }
      }
      run.Tick();
      ASSERT_TRUE(run.FormsEqualLane()) << row.name << " voices " << voices << " tick " << tick;
      ASSERT_TRUE(run.ScalarNear({C::kOutput}, 1e-6f)) << row.name << " voices " << voices << " tick " << tick;
    }
  }
}

TEST_P(GateEnvelopes, NoteSequencesRunAsTheLaneAndTheScalarKernel) {
  const testing::LaneWidth four(false);
  CheckNoteSequencesRunAsTheLaneAndTheScalarKernel(GetParam());
}

// The wide forms (two voice vectors per instruction) within the same bounds.
TEST_P(GateEnvelopes, WideFormsNoteSequencesRunAsTheLaneAndTheScalarKernel) {
  if (!VM::QB::HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  const testing::LaneWidth wide(true);
  CheckNoteSequencesRunAsTheLaneAndTheScalarKernel(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Types, GateEnvelopes, ::testing::ValuesIn(kGateRows),
                         [](const auto& info) { return std::string(info.param.name); });
[[maybe_unused]] const bool kGateListed = kernels::testing::ListDifferentialRows(kGateRows);

// ---- bad values stay in their lane ----

// A run of a type with one lane spoiled against the same run clean: every other lane holds the
// same bits in every cell.
struct Spoil {
  const char* name;
  int32_t type;
  int32_t inputs;
  int32_t cells;
  int32_t input;  // -1: a cell
  int32_t cell;
  float value;
};

TEST(EnvelopeVector, BadValuesStayInTheirLane) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  const Spoil cases[] = {
      {"NaN A", 263, 2, 7, 1, 0, kNaN},          {"NaN Trig", 264, 2, 4, 0, 0, kNaN},
      {"NaN A", 262, 2, 6, 1, 0, kNaN},          {"NaN decay", 269, 2, 8, -1, 1, kNaN},
      {"NaN release", 263, 2, 7, -1, 2, kNaN},   {"NaN step", 269, 2, 8, -1, 3, kNaN},
      {"NaN multiplier", 272, 0, 14, -1, 12, kNaN}, {"NaN multiplier", 266, 0, 14, -1, 12, kNaN},
      {"NaN ramp", 271, 0, 14, -1, 10, kNaN},    {"NaN multiplier", 265, 0, 14, -1, 12, kNaN},
      {"infinite step", 270, 0, 14, -1, 7, kInf},
  };
  for (const Spoil& c : cases) {
    for (int32_t voices : {4, 7, 1024}) {
      TypedMem clean(c.type, voices, c.inputs, c.cells, false);
      TypedMem spoiled(c.type, voices, c.inputs, c.cells, false);
      const Kernel k = ChooseModuleKernel(clean.module());
      ASSERT_NE(k, ScalarKernels::GetScalarKernel(c.type, 1));
      for (TypedMem* m : {&clean, &spoiled}) {
        for (int32_t v = 0; v < voices; ++v) {
          if (c.inputs > 0) {
            m->Send(C::kRoutineDecay, v, 10.0f);
            m->Send(C::kRoutineRelease, v, 10.0f);
            m->Send(C::kRoutineAttack, v, 0.0f);
            m->Send(C::kRoutineHold, v, -10.0f);
          } else {
            m->Send(C::kRoutineNewAttack, v, 10.0f);
            m->Send(C::kRoutineNewDecay, v, 10.0f);
            m->Send(C::kRoutineNewSustain, v, 0.5f);
            m->Send(C::kRoutineNewGate, v, 0.9f);
          }
        }
        for (int32_t i = 0; i < c.inputs; ++i)
          for (int32_t lane = 0; lane < m->Lanes(); ++lane) m->vm().In(i)[lane] = 1.0f;
      }
      const int32_t bad = voices > 4 ? 5 : 1;
      if (c.input >= 0) spoiled.vm().In(c.input)[bad] = c.value;
      else spoiled.vm().Out(c.cell)[bad] = c.value;
      for (int32_t tick = 0; tick < 300; ++tick) {
        if (tick == 200) {
          for (TypedMem* m : {&clean, &spoiled}) {
            for (int32_t lane = 0; lane < m->Lanes() && c.inputs > 0; ++lane) m->vm().In(0)[lane] = 0.0f;
            for (int32_t v = 0; v < voices && c.inputs == 0; ++v) m->Send(C::kRoutineNewGate, v, 0.0f);
          }
        }
        k(clean.mem());
        k(spoiled.mem());
      }
      for (int32_t cell = 0; cell < c.cells; ++cell) {
        for (int32_t lane = 0; lane < clean.Lanes(); ++lane) {
          if (lane == bad) continue;
          ASSERT_EQ(FloatBits(clean.vm().Out(cell)[lane]), FloatBits(spoiled.vm().Out(cell)[lane]))
              << c.name << " type " << c.type << " voices " << voices << " cell " << cell << " lane " << lane;
        }
      }
    }
  }
}

// ---- golden cases ----

// A four-voice module of a type with its vector kernel, all voices fed alike.
struct Four {
  explicit Four(int32_t type, int32_t inputs, int32_t cells, bool sends = false, int32_t voices = 4)
      : m(type, voices, inputs, cells, sends), kernel(ChooseModuleKernel(m.module())) {
    EXPECT_NE(kernel, ScalarKernels::GetScalarKernel(type, 1));
  }
  void All(int32_t routine, float x) {
    for (int32_t v = 0; v < m.mem()->mNumVoices; ++v) m.Send(routine, v, x);
  }
  void In(int32_t k, float x) {
    for (int32_t lane = 0; lane < m.Lanes(); ++lane) m.vm().In(k)[lane] = x;
  }
  float Out(int32_t voice = 0) { return m.vm().Out(0)[voice]; }
  void Tick() { kernel(m.mem()); }
  TypedMem m;
  Kernel kernel;
};

TEST(EnvelopeVector, DecayOutputsExactlyAOnTheTriggerTick) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  Four e(264, 2, 4);
  e.All(C::kRoutineDecay, 20.0f);
  const float kd = e.m.vm().Out(DecayEnvCells::kDecay)[0];
  e.In(1, 0.7f);
  e.In(0, 1.0f);
  e.Tick();
  EXPECT_EQ(e.Out(), 0.7f);
  e.Tick();
  EXPECT_EQ(e.Out(), 0.7f * kd);
}

TEST(EnvelopeVector, HoldReleaseWithALengthOf44HoldsFor45Ticks) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  Four e(263, 2, 7);
  e.All(C::kRoutineHold, 0.0f);  // 1 ms: 44 ticks at 44100 Hz
  e.All(C::kRoutineRelease, 20.0f);
  ASSERT_EQ(e.m.vm().Out(C::kHoldLengthFloat)[0], 44.0f);
  const float kr = e.m.vm().Out(HoldReleaseEnvCells::kRelease)[0];
  e.In(1, 0.5f);
  e.In(0, 1.0f);
  for (int32_t t = 0; t < 45; ++t) {
    e.Tick();
    ASSERT_EQ(e.Out(), 0.5f) << t;
  }
  e.Tick();
  EXPECT_EQ(e.Out(), 0.5f * kr);
  e.Tick();
  EXPECT_EQ(e.Out(), 0.5f * (kr * kr));
}

TEST(EnvelopeVector, AttackDecayRetriggeredClimbsFromItsLevel) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  Four e(269, 2, 8);
  e.m.vm().Out(AttackDecayEnvCells::kAttackStep)[2] = 0.25f;
  e.m.vm().Out(AttackDecayEnvCells::kDecay)[2] = 0.5f;
  e.In(1, 1.0f);
  e.In(0, 1.0f);
  const float rise[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.5f, 0.25f};
  for (float x : rise) {
    e.Tick();
    ASSERT_EQ(e.Out(2), x);
  }
  e.In(0, 0.0f);
  e.Tick();  // 0.125
  e.In(0, 1.0f);
  e.Tick();
  EXPECT_EQ(e.Out(2), 0.375f);  // from 0.125, not from 0
  EXPECT_EQ(e.Out(1), 0.0f);    // a step of 0 leaves the other voices at 0
}

TEST(EnvelopeVector, AdsrRampsToThePeakThenDecaysTowardTheSustainLevel) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  Four e(272, 0, kGateCells);
  e.All(C::kRoutineNewAttack, 0.0f);  // 1 ms
  e.All(C::kRoutineNewDecay, 20.0f);  // 10 ms
  e.All(C::kRoutineNewSustain, 0.5f);
  e.All(C::kRoutineNewRelease, 20.0f);
  e.All(C::kRoutineNewGate, 1.0f);
  float last = 0.0f;
  int32_t t = 0;
  for (; t < 100 && e.Out() < 1.0f; ++t) {
    e.Tick();
    ASSERT_GT(e.Out(), last) << t;
    last = e.Out();
  }
  EXPECT_NEAR(t, 44, 1);
  EXPECT_EQ(e.Out(), 1.0f);
  for (int32_t i = 0; i < 10000; ++i) e.Tick();
  EXPECT_NEAR(e.Out(), 0.5f, 1e-6);
  EXPECT_GT(e.Out(), 0.5f - 1e-6f);
  // A lower gate while the output is at 0.6: no attack, a decay toward 0.6 x sustain.
  e.m.vm().Out(C::kOutput)[1] = 0.6f;
  e.m.Send(C::kRoutineNewGate, 1, 0.3f);
  e.Tick();
  EXPECT_LT(e.Out(1), 0.6f);
  for (int32_t i = 0; i < 10000; ++i) e.Tick();
  EXPECT_NEAR(e.Out(1), 0.3f, 1e-6);
  e.All(C::kRoutineNewGate, 0.0f);
  for (int32_t i = 0; i < 20000; ++i) e.Tick();
  EXPECT_LT(e.Out(), 1e-6f);
}

TEST(EnvelopeVector, SustainChangedDuringTheDecayMovesTheOutputSmoothly) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  Four e(272, 0, kGateCells);
  e.All(C::kRoutineNewAttack, 0.0f);
  e.All(C::kRoutineNewDecay, 40.0f);
  e.All(C::kRoutineNewSustain, 0.5f);
  e.All(C::kRoutineNewGate, 1.0f);
  for (int32_t i = 0; i < 200; ++i) e.Tick();
  const float before = e.Out();
  e.All(C::kRoutineNewSustain, 0.1f);
  e.Tick();
  EXPECT_NEAR(e.Out(), before, 1e-3);
  for (int32_t i = 0; i < 100000; ++i) e.Tick();
  EXPECT_NEAR(e.Out(), 0.1f, 1e-4);
}

TEST(EnvelopeVector, DsrJumpsToTheGateAndArHoldsIt) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  Four dsr(266, 0, kGateCells);
  dsr.All(C::kRoutineNewDecay, 20.0f);
  dsr.All(C::kRoutineNewSustain, 0.5f);
  dsr.All(C::kRoutineNewGate, 0.8f);
  EXPECT_EQ(dsr.Out(), 0.8f);
  dsr.Tick();
  EXPECT_LT(dsr.Out(), 0.8f);
  EXPECT_GT(dsr.Out(), 0.79f);
  for (int32_t i = 0; i < 10000; ++i) dsr.Tick();
  EXPECT_NEAR(dsr.Out(), 0.4f, 1e-6);

  Four ar(270, 0, kGateCells);
  ar.All(C::kRoutineNewAttack, 0.0f);
  ar.All(C::kRoutineNewRelease, 20.0f);
  ar.All(C::kRoutineNewGate, 0.8f);
  for (int32_t i = 0; i < 5000; ++i) ar.Tick();
  EXPECT_EQ(ar.Out(), 0.8f);
  ar.All(C::kRoutineNewGate, 0.0f);
  ar.Tick();
  EXPECT_LT(ar.Out(), 0.8f);
}

TEST(EnvelopeVector, MultiplierOfZeroJumpsToTheBaseInOneTick) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  Four e(272, 0, kGateCells);
  e.All(C::kRoutineNewAttack, -100.0f);  // step above 1: the ramp passes the peak at once
  e.All(C::kRoutineNewDecay, -100.0f);   // multiplier 0
  e.All(C::kRoutineNewRelease, -100.0f);
  e.All(C::kRoutineNewSustain, 0.25f);
  e.All(C::kRoutineNewGate, 1.0f);
  e.Tick();
  EXPECT_EQ(e.Out(), 1.0f);
  e.Tick();
  EXPECT_EQ(e.Out(), 0.25f);
  e.All(C::kRoutineNewGate, 0.0f);
  e.Tick();
  EXPECT_EQ(e.Out(), 0.0f);
}

// Eight voices triggered for one tick all start in it and end n ticks later, in voice order;
// a length of 0 never ends; a 5-voice module sends nothing for lanes 5 to 7.
TEST(EnvelopeVector, HoldStartsEveryTriggeredVoiceAndEndsAfterNTicks) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  Four e(262, 2, 6, true, 8);
  e.All(C::kRoutineHold, -20.0f);  // 0.1 ms: 4 ticks
  const int32_t n = static_cast<int32_t>(e.m.vm().Out(C::kHoldLengthFloat)[0]);
  ASSERT_EQ(n, 4);
  for (int32_t v = 0; v < 8; ++v) e.m.vm().In(1)[v] = 0.1f * static_cast<float>(v + 1);
  e.In(0, 1.0f);
  e.Tick();
  e.In(0, 0.0f);
  std::vector<SentEvent> want;
  for (int32_t v = 0; v < 8; ++v) want.push_back({v, FloatBits(0.1f * static_cast<float>(v + 1))});
  EXPECT_EQ(e.m.Sent(), want);
  for (int32_t t = 1; t < n; ++t) {
    e.Tick();
    ASSERT_EQ(e.Out(7), 0.8f) << t;
  }
  e.Tick();
  for (int32_t v = 0; v < 8; ++v) want.push_back({v, 0});
  EXPECT_EQ(e.m.Sent(), want);
  EXPECT_EQ(e.Out(7), 0.0f);

  Four forever(262, 2, 6, true, 5);
  forever.In(1, 0.5f);
  forever.In(0, 1.0f);  // spare lanes 5 to 7 trigger too
  for (int32_t t = 0; t < 1000; ++t) forever.Tick();
  ASSERT_EQ(forever.m.Sent().size(), 5u);
  for (int32_t v = 0; v < 5; ++v) EXPECT_EQ(forever.m.Sent()[static_cast<size_t>(v)].voice, v);
  EXPECT_EQ(forever.Out(4), 0.5f);
  EXPECT_EQ(forever.Out(6), 0.5f);  // the spare lane runs like a voice, silently
}

}  // namespace
}  // namespace kernels
