// Tests of the per-input sum, product and forward handlers, the mixer channel handlers and their tables.
#include "kernels/events/EventHandlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "engine/EventRoutines.h"
#include "kernels/events/EventTestSupport.h"
#include "kernels/scalar/MultiInputKernels.h"
#include "structure/ModuleDefinition.h"
#include "structure/PortTestSupport.h"
#include "engine/SharedTables.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

using namespace eventtest;

namespace {

using M = kernels::MixerCells;
using P = kernels::PerInputCells;
using S = kernels::StereoMixerCells;

// Exercises the per-input and mixer channel handlers on two levels. Most tests call a handler
// directly on nodes built by hand and read its cells, or read the calls that LogRoutine records
// from a wired sink; the last two build real modules and let the engine bind them. Registration
// must come first, as it builds the level table and fills the routine tables. The suites named by
// alias share this fixture, so registration runs again for each of them and has to tolerate
// repeated calls.
struct Registered : testing::Test {
  static void SetUpTestSuite() { events::RegisterEventHandlers(); }
};

// Both handler sets of a family, with the voice each test event goes to.
struct Form {
  // Selects the handler set, and must agree with the voice count: the single-voice set expects a
  // memory of one voice with a flat row of cells.
  bool oneVoice;
  int32_t voices;
  int32_t voice;
};
// The per-voice form uses voice 2 of 3, so a handler that ignored its voice argument and wrote to
// voice 0 would be caught.
const Form kForms[] = {{false, 3, 2}, {true, 1, 0}};

// ---------------------------------------------------------------- sum and product

using SumProduct = Registered;

TEST_F(SumProduct, RecomputesOverAllInputsInInputOrderAndPassesOn) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.oneVoice ? "single-voice" : "per-voice");
    EventFixture f;
    // Six cells: one output and one stored value for each of the five inputs.
    Node& add = f.Add(form.voices, 6);  // five inputs
    Node& mult = f.Add(form.voices, 6);
    Node& sink = f.Add(form.voices, 2);
    add.Wire(&LogRoutine, sink);
    // Chosen so that precision shows: in double the sum is 1e8 + 1 - 1e8 + 0.25 + 3 = 4.25. In
    // float 1e8 + 1 is 1e8 again, and the result would be 3.25.
    const float in[5] = {1e8f, 1.0f, -1e8f, 0.25f, 3.0f};
    // Input 3 is left for last, so its cell still holds 0 and forces the product to 0 until its
    // event arrives.
    for (int k : {0, 1, 2, 4}) {
      events::AddRoutine(k, form.oneVoice)(add.m(), form.voice, BitsOf(in[k]));
      events::MultRoutine(k, form.oneVoice)(mult.m(), form.voice, BitsOf(in[k]));
    }
    EXPECT_EQ(mult.Cell(P::kOutput, form.voice), 0.0f);  // input 3 has not received a value yet
    // Drops the calls made by the first four inputs, so that only the two events on input 3 are
    // counted below.
    CallLog().clear();
    events::AddRoutine(3, form.oneVoice)(add.m(), form.voice, BitsOf(in[3]));
    events::MultRoutine(3, form.oneVoice)(mult.m(), form.voice, BitsOf(in[3]));
    // Double precision: 1e8 + 1 survives, a float running sum would lose the 1.
    const float sum = static_cast<float>(((((double{in[0]} + in[1]) + in[2]) + in[3]) + in[4]));
    // The first factor is a double, which makes the whole chain double; the product is rounded to
    // float only once, at the end.
    const float product = static_cast<float>(double{in[0]} * in[1] * in[2] * in[3] * in[4]);
    EXPECT_EQ(add.Cell(P::kOutput, form.voice), sum);
    EXPECT_EQ(sum, 4.25f);
    EXPECT_EQ(BitsOf(mult.Cell(P::kOutput, form.voice)), BitsOf(product));
    for (int k = 0; k < 5; ++k) EXPECT_EQ(add.Cell(P::LastInput(k), form.voice), in[k]);

    // Passed on at every event, also when the result does not change.
    events::AddRoutine(3, form.oneVoice)(add.m(), form.voice, BitsOf(in[3]));
    // One call for each of the two events on input 3. The second repeats the same value and must
    // still be sent.
    ASSERT_EQ(CallLog().size(), 2u);
    EXPECT_EQ(CallLog()[0], (Call{sink.m(), form.voice, BitsOf(sum)}));
    EXPECT_EQ(CallLog()[1], CallLog()[0]);
    if (!form.oneVoice) {
      for (int32_t v = 0; v < form.voices; ++v)
        if (v != form.voice) {
          EXPECT_EQ(add.Cell(P::kOutput, v), 0.0f) << "only the event's voice changes";
        }
    }
  }
}

TEST_F(SumProduct, OneInputCopiesThePatternExactly) {
  for (const Form& form : kForms) {
    // Three patterns that arithmetic could alter: -0.0 becomes +0.0 when 0.0 is added, the second
    // is a signaling NaN that an operation would turn quiet, and the third is a NaN with payload
    // bits. With one input the bits have to be copied, not computed.
    for (uint32_t pattern : {0x80000000u, 0x7FA00001u, 0xFFC0BEEFu}) {
      EventFixture f;
      Node& add = f.Add(form.voices, 2);
      Node& mult = f.Add(form.voices, 2);
      events::AddRoutine(0, form.oneVoice)(add.m(), form.voice, pattern);
      events::MultRoutine(0, form.oneVoice)(mult.m(), form.voice, pattern);
      // Compared as bits, because a NaN is unequal to itself and -0.0 equals +0.0 as floats.
      EXPECT_EQ(BitsOf(add.Cell(P::kOutput, form.voice)), pattern);
      EXPECT_EQ(BitsOf(mult.Cell(P::kOutput, form.voice)), pattern);
    }
  }
}

TEST_F(SumProduct, InputBeyondTheCellsOrVoiceBeyondTheMemoryIsIgnored) {
  EventFixture f;
  Node& add = f.Add(2, 3);  // two inputs
  // Three cells hold the output and inputs 0 and 1, so input 2 has no cell. The next two calls use
  // voices just outside the range 0..1. Had one been accepted, an output would read 1.
  events::AddRoutine(2, false)(add.m(), 0, BitsOf(1.0f));
  events::AddRoutine(0, false)(add.m(), 2, BitsOf(1.0f));
  events::AddRoutine(0, false)(add.m(), -1, BitsOf(1.0f));
  Node& mono = f.Add(1, 3);
  events::AddRoutine(5, true)(mono.m(), 0, BitsOf(1.0f));
  for (int32_t v = 0; v < 2; ++v) EXPECT_EQ(add.Cell(P::kOutput, v), 0.0f);
  EXPECT_EQ(mono.Cell(P::kOutput), 0.0f);
}

// ---------------------------------------------------------------- forward

using Forward = Registered;

TEST_F(Forward, PlainForwardPassesEveryEventOfEveryInput) {
  for (const Form& form : kForms) {
    EventFixture f;
    Node& merger = f.Add(form.voices, 3);
    Node& sink = f.Add(form.voices, 2);
    merger.Wire(&LogRoutine, sink);
    const EventRoutine in0 = events::ForwardRoutine(0, form.oneVoice);
    const EventRoutine in1 = events::ForwardRoutine(1, form.oneVoice);
    // The output already holds 0.0, and this event must be sent all the same. That is the
    // difference from the ForwardIfChanged family.
    in0(merger.m(), form.voice, BitsOf(0.0f));
    in1(merger.m(), form.voice, BitsOf(2.0f));
    in1(merger.m(), form.voice, BitsOf(2.0f));
    in0(merger.m(), form.voice, 0x7FC00005u);
    std::vector<uint32_t> sent;
    // Kept as bits so that the NaN at the end can be compared too.
    for (const Call& c : CallLog()) sent.push_back(c.bits);
    EXPECT_EQ(sent, (std::vector<uint32_t>{BitsOf(0.0f), BitsOf(2.0f), BitsOf(2.0f), 0x7FC00005u}));
    EXPECT_EQ(BitsOf(merger.Cell(P::kOutput, form.voice)), 0x7FC00005u);
    EXPECT_EQ(merger.Cell(P::LastInput(1), form.voice), 2.0f);
  }
}

TEST_F(Forward, ForwardIfChangedDropsValuesEqualToTheOutputAndNaN) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.oneVoice ? "single-voice" : "per-voice");
    EventFixture f;
    Node& m = f.Add(form.voices, 3);
    Node& sink = f.Add(form.voices, 2);
    m.Wire(&LogRoutine, sink);
    const EventRoutine in0 = events::ForwardIfChangedRoutine(0, form.oneVoice);
    const EventRoutine in1 = events::ForwardIfChangedRoutine(1, form.oneVoice);
    struct Step {
      EventRoutine routine;
      float value;
      bool passed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Traced by output: 0 stays through both zeros, becomes 5, and drops the equal 5 from the
    // other input. The NaN is dropped as well, which a plain != test would let through. Then 6
    // passes, and the last 5 passes although input 0 last sent 5, because the output is now 6.
    const Step steps[] = {
        {in0, 0.0f, false},   // the output starts at 0.0
        {in0, -0.0f, false},  // equal to +0.0
        {in0, 5.0f, true},   {in1, 5.0f, false},  // compared with the output, not the input's cell
        {in1, nan, false},   {in1, 6.0f, true},  {in0, 5.0f, true},
    };
    size_t calls = 0;
    for (const Step& s : steps) {
      s.routine(m.m(), form.voice, BitsOf(s.value));
      if (s.passed) ++calls;
      EXPECT_EQ(CallLog().size(), calls) << s.value;
    }
    EXPECT_EQ(m.Cell(P::kOutput, form.voice), 5.0f);
    EXPECT_EQ(m.Cell(P::LastInput(1), form.voice), 6.0f);
  }
}

// ---------------------------------------------------------------- level table and mixers

TEST(LevelToGain, TableAndConversionValues) {
  // This test has no fixture, so it registers the handlers itself; LevelToGain needs the shared
  // table.
  events::RegisterEventHandlers();
  ASSERT_TRUE(SharedTablesReady());
  // 2^(-1200 c) with c the float nearest 1/60: just below 2^-20, as 2^(1200 c) is just above 2^20.
  EXPECT_EQ(SharedPitchTable.values[0], static_cast<float>(std::pow(2.0, -1200.0 * double{0.016666668f})));
  EXPECT_LT(SharedPitchTable.values[0], 0x1p-20f);
  // Entry 1200 is 0 dB and must be exactly 1, otherwise a mixer at its default level would change
  // the signal.
  EXPECT_EQ(SharedPitchTable.values[1200], 1.0f);
  EXPECT_EQ(SharedPitchTable.values[2400], 1048576.75f);

  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float db;
    float gain;
    float tolerance;
  };
  // One dB is about 9.966 table steps. So -120.5 dB lands near index -0.9, which rounds below the
  // table and gives 0, while 130 dB lies past entry 2400 and takes the last value. At 3e8 dB the
  // index is about 2.99e9, too large for 32 bits, and the gain is 0 rather than the maximum.
  const Case cases[] = {
      {0.0f, 1.0f, 0.0f},          {-6.0f, 0.50119f, 2e-5f},    {-60.0f, 0.0010000031f, 1e-9f},
      {-120.5f, 0.0f, 0.0f},       {130.0f, 1048576.75f, 0.0f}, {3e8f, 0.0f, 0.0f},
      {inf, 0.0f, 0.0f},           {-inf, 0.0f, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(events::LevelToGain(c.db), c.gain, c.tolerance) << c.db << " dB";

  // Between the steps the gain follows 10^(x/20) closely. Half a step below a table entry the
  // extrapolation along the next step's slope is off by about 3/8 h^2 (h = ln 2 / 60), 5e-5.
  for (float db = -100.0f; db <= 100.0f; db += 0.037f) {
    // The gain runs from 1e-5 to 1e5 over this range, so the error is checked as a ratio; an
    // absolute tolerance would say nothing at the low end.
    const double want = std::pow(10.0, db / 20.0);
    EXPECT_NEAR(events::LevelToGain(db) / want, 1.0, 6e-5) << db;
  }
  // Just below the lower end of the table the index rounds to 0 and extrapolates downwards.
  const float low = events::LevelToGain(-120.45f);
  // -120.45 dB gives an index of about -0.4, which still rounds to 0. The result is therefore a
  // little below the first entry but not yet cut to 0.
  EXPECT_GT(low, 0.0f);
  EXPECT_LT(low, SharedPitchTable.values[0]);
}

using MixerHandlers = Registered;

TEST_F(MixerHandlers, MixerLevelStoresTheGainOfItsChannelAndVoice) {
  for (const Form& form : kForms) {
    EventFixture f;
    Node& mixer = f.Add(form.voices, 4);  // three channels: gains 0..2, output 3
    Node& sink = f.Add(form.voices, 2);
    mixer.Wire(&LogRoutine, sink);
    events::MixerLevelRoutine(1, form.oneVoice)(mixer.m(), form.voice, BitsOf(0.0f));  // an unwired Lvl
    events::MixerLevelRoutine(2, form.oneVoice)(mixer.m(), form.voice, BitsOf(-60.0f));
    EXPECT_EQ(mixer.Cell(M::Gain(0), form.voice), 0.0f);
    EXPECT_EQ(mixer.Cell(M::Gain(1), form.voice), 1.0f);
    EXPECT_NEAR(mixer.Cell(M::Gain(2), form.voice), 0.0010000031f, 1e-9f);
    // The output cell follows directly after the gain of channel 2, so this catches a write one
    // cell too far.
    EXPECT_EQ(mixer.Cell(M::Output(3), form.voice), 0.0f);
    EXPECT_TRUE(CallLog().empty());  // the mixers have no event outputs
    if (!form.oneVoice) {
      EXPECT_EQ(mixer.Cell(M::Gain(1), 0), 0.0f);
    }
  }
}

TEST_F(MixerHandlers, StereoMixerSideGainsFromLevelAndLinearPan) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.oneVoice ? "single-voice" : "per-voice");
    EventFixture f;
    // Each channel takes four cells, and two more lie outside the channels: 4 * 3 + 2 = 14.
    Node& sm = f.Add(form.voices, 4 * 3 + 2);  // three channels; channel 2 uses cells 10..13
    const EventRoutine level = events::StereoMixerLevelRoutine(2, form.oneVoice);
    const EventRoutine pan = events::StereoMixerPanRoutine(2, form.oneVoice);
    const int32_t v = form.voice;
    pan(sm.m(), v, BitsOf(0.5f));  // before any level: both sides 0
    EXPECT_EQ(sm.Cell(S::LeftGain(2), v), 0.0f);
    EXPECT_EQ(sm.Cell(S::RightGain(2), v), 0.0f);
    struct Case {
      float p;
      float left;
      float right;
    };
    // Left is (1 - p) times the level and right is (1 + p) times the level. Pan is not limited to
    // -1..1: at p = 2 the left side turns negative, -1, and the right reaches 3.
    const Case cases[] = {{-1.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 1.5f}, {1.0f, 0.0f, 2.0f}, {2.0f, -1.0f, 3.0f}};
    level(sm.m(), v, BitsOf(0.0f));
    EXPECT_EQ(sm.Cell(S::Level(2), v), 1.0f);
    // Level and pan events each recompute both sides from the two stored values, so they may
    // arrive in either order.
    EXPECT_EQ(sm.Cell(S::LeftGain(2), v), 0.5f);  // the earlier pan 0.5 applies to the new level
    EXPECT_EQ(sm.Cell(S::RightGain(2), v), 1.5f);
    for (const Case& c : cases) {
      pan(sm.m(), v, BitsOf(c.p));
      EXPECT_EQ(sm.Cell(S::Pan(2), v), c.p);
      EXPECT_EQ(sm.Cell(S::LeftGain(2), v), c.left) << c.p;
      EXPECT_EQ(sm.Cell(S::RightGain(2), v), c.right) << c.p;
    }
    level(sm.m(), v, BitsOf(-6.0f));  // pan stays 2.0
    const float g = sm.Cell(S::Level(2), v);
    EXPECT_EQ(sm.Cell(S::LeftGain(2), v), static_cast<float>(-1.0 * g));
    EXPECT_EQ(sm.Cell(S::RightGain(2), v), static_cast<float>(3.0 * g));
    // Cells 0..9 belong to the other channels or to none, and an event for channel 2 must leave
    // them at 0.
    for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(sm.Cell(k, v), 0.0f) << "cell " << k;
  }
}

// ---------------------------------------------------------------- tables

TEST_F(Registered, BothHandlerSetsListEveryMemberOfTheFamilies) {
  struct Family {
    int32_t first;
    int32_t members;
    EventRoutine (*member)(int32_t, bool);
  };
  const Family families[] = {
      {P::kRoutineAddBase, 64, &events::AddRoutine},
      {P::kRoutineMultBase, 64, &events::MultRoutine},
      {P::kRoutineForwardIfChangedBase, 64, &events::ForwardIfChangedRoutine},
      {P::kRoutineForwardBase, 64, &events::ForwardRoutine},
      {M::kRoutineLevelBase, 32, &events::MixerLevelRoutine},
      {S::kRoutineLevelBase, 21, &events::StereoMixerLevelRoutine},
      {S::kRoutinePanBase, 21, &events::StereoMixerPanRoutine},
  };
  // The families must follow one another without gaps: four of 64 end at 10256, the 32 mixer
  // levels at 10288, and the two stereo families of 21 at 10309 and 10330.
  int32_t next = 10000;
  for (const Family& fam : families) {
    EXPECT_EQ(fam.first, next);
    for (int32_t i = 0; i < fam.members; ++i) {
      const int32_t id = fam.first + i;
      ASSERT_NE(fam.member(i, false), nullptr);
      EXPECT_NE(fam.member(i, false), fam.member(i, true)) << id;
      EXPECT_EQ(GetPerVoiceEventRoutine(id), fam.member(i, false)) << id;
      EXPECT_EQ(GetSingleVoiceEventRoutine(id), fam.member(i, true)) << id;
      // The voice count alone selects the set here: 4 gives the per-voice handler and 1 the
      // single-voice one.
      EXPECT_EQ(ResolveEventRoutine(nullptr, 4, id), fam.member(i, false)) << id;
      EXPECT_EQ(ResolveEventRoutine(nullptr, 1, id), fam.member(i, true)) << id;
    }
    // Asking a family for an index just past its end or below 0 gives null.
    EXPECT_EQ(fam.member(fam.members, false), nullptr);
    EXPECT_EQ(fam.member(-1, true), nullptr);
    next = fam.first + fam.members;
  }
  EXPECT_EQ(next, 10330);
  // An id without a handler resolves to DoNothing and not to null.
  EXPECT_EQ(GetPerVoiceEventRoutine(10330), &DoNothing);
  EXPECT_EQ(GetSingleVoiceEventRoutine(10330), &DoNothing);
}

// ---------------------------------------------------------------- through the engine

// Audio In -> "In" of a one-channel Mixer whose "Lvl" is unwired -> Audio Out: binding gives the
// level input 0 dB, so the kernel passes the input at unity gain.
TEST_F(Registered, MixerWithAnUnwiredLevelRunsAtUnityGain) {
  // The fixture registers only the event handlers; the kernels that process the audio need this
  // call of their own.
  scalar::RegisterScalarKernels();
  using namespace enginetest;
  EngineFixture f;
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  TSModul* mixer = AddAudio(f.root, scalar::kTypeMixer);
  TSModul* aout = AddAudio(f.root, kTypeAudioOut);
  ASSERT_EQ(mixer->mNumInPorts, 2);
  // Input 1 carries the audio. Input 0, the level, stays unconnected on purpose.
  ASSERT_TRUE(Connect(ain, 0, mixer, 1));
  ASSERT_TRUE(Connect(mixer, 0, aout, 0));
  f.engine->SetAudioInModule(ain);
  f.engine->SetAudioOutModule(aout);
  f.engine->UpdateAfterChange(f.root);
  ASSERT_NE(mixer->mpMem, nullptr);
  EXPECT_EQ(mixer->mpMem->GetCellValue(M::Gain(0)), 1.0f);

  std::vector<float> in = {0.25f, -0.5f, 0.75f};
  // Filled with -7, a value the mixer cannot produce from this input, so samples that were never
  // written do not pass for a result.
  std::vector<std::vector<float>> out(kEngineChannels, std::vector<float>(in.size(), -7.0f));
  const float* ins[1] = {in.data()};
  float* outs[kEngineChannels];
  for (int c = 0; c < kEngineChannels; ++c) outs[c] = out[static_cast<size_t>(c)].data();
  f.engine->ProcessBlock(ins, outs, 1, kEngineChannels, static_cast<int>(in.size()));
  for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[0][i], in[i]) << i;
}

// An event-rate module of the type with `inputs` inputs of its first catalogue entry.
TSModul* AddEventModule(TSModul* parent, int type, int inputs) {
  TSModul* m = new TSModul(parent->mpEnsemble, nullptr, 0);
  m->mType = type;
  // The type must have a catalogue entry, since the descriptor is used without a check. The module
  // definition further down is optional.
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(type);
  porttest::SetPorts(m, inputs, d->outPorts->count);
  // The ports must exist by now, so SetPorts comes first. Each input is set up from entry 0, which
  // suits types whose inputs are all alike.
  for (int i = 0; i < inputs; ++i) m->mppInPort[i]->InitFromDefinition(&d->inPorts->entries[0]);
  for (int i = 0; i < d->outPorts->count; ++i) m->mppOutPort[i]->InitFromDefinition(&d->outPorts->entries[i]);
  m->mSignalMode = kSignalEvent;
  if (ModuleDefinition* def = GetModuleDefinition(type)) def->SetSignalMode(m, false);
  parent->InsertChildModule(m);
  return m;
}

// In a four-voice instrument: Adder A (2 inputs) -> Event-Merger B and -> input 1 of Adder C.
// An event at A's input 0 reaches the same voice of B and C through the engine's binding.
TEST_F(Registered, EventRateAdderPassesItsSumToTheSameVoiceOfEveryConnectedInput) {
  using namespace enginetest;
  EngineFixture f;
  TSModul* instr = AddInstrument(f.root, 4);
  TSModul* a = AddEventModule(instr, 110, 2);
  TSModul* b = AddEventModule(instr, 417, 1);
  TSModul* c = AddEventModule(instr, 110, 2);
  ASSERT_TRUE(Connect(a, 0, b, 0));
  ASSERT_TRUE(Connect(a, 0, c, 1));
  f.engine->UpdateAfterChange(f.root);
  for (TSModul* m : {a, b, c}) {
    ASSERT_NE(m->mpMem, nullptr);
    ASSERT_EQ(m->mpMem->mNumVoices, 4);
  }
  // One output cell and two stored input values.
  ASSERT_EQ(a->mpMem->mNumOut, 3);
  const EventRoutine in0 = ResolveEventRoutine(a, 4, events::kAddRoutineBase);
  ASSERT_EQ(in0, events::AddRoutine(0, false));
  // Unconnected input 1 of A (and 0 of C) received 0.0 at binding: the sum is the new value.
  a->mpMem->CellArray(P::LastInput(1))[3] = 0.5f;
  // Voice 3 of A now adds 2.0 and the stored 0.5. B forwards the 2.5, and C adds it to the 0.0 at
  // its own input 0, so all three outputs agree.
  in0(a->mpMem, 3, BitsOf(2.0f));
  EXPECT_EQ(b->mpMem->CellArray(P::kOutput)[3], 2.5f);
  EXPECT_EQ(c->mpMem->CellArray(P::kOutput)[3], 2.5f);
  EXPECT_EQ(c->mpMem->CellArray(P::LastInput(1))[3], 2.5f);
  // The event belongs to voice 3 alone, so the other three voices of B must not have received
  // anything.
  for (int32_t v = 0; v < 3; ++v) EXPECT_EQ(b->mpMem->CellArray(P::kOutput)[v], 0.0f) << v;
}

}  // namespace
