// Tests of the handlers that write settings: the instrument and master settings, the rebuild
// settings, the random seed, the panel-control setters, the word stores and OSC Send, each
// reached through the registered one-voice table.
#include "kernels/events/ControlRoutines.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "kernels/events/EventHandlers.h"
#include "kernels/events/ParamConversionTestSupport.h"
#include "structure/CtrlModuleOps.h"
#include "structure/EnsembleServices.h"
#include "structure/ModuleAccessors.h"
#include "structure/TInstr.h"

using namespace events;
using kernels::ControlSetterInputs;
using kernels::InstrumentSettingInputs;
using kernels::WordStoreCells;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An engine that keeps the master level it is given.
struct LevelEngine : IAudioEngine {
  // The gain starts at 1 and the call count at 0. The count lets a test tell a level that was set
  // again from one that was dropped.
  float level = 0.0f, gain = 1.0f;
  int32_t sets = 0;
  float GetMasterLevel() const override { return level; }
  void SetMasterLevelValue(float d, float g) override {
    level = d;
    gain = g;
    ++sets;
  }
};
// Points to the engine made last by the hook that SetUp installs. The tests read it but don't
// delete it, and it is replaced whenever a fixture builds a new ensemble.
LevelEngine* gEngine = nullptr;

// Fixture with an ensemble, an instrument module and an instrument that is not the ensemble's own
// one, so that a test can tell which of the two a handler wrote. The members depend on each other:
// the instrument is built from its module and the ensemble, and the modules made by Module() point
// to the instrument.
struct Settings : paramtest::HandlerTest {
  // Fills the handler tables before the first test; Send and GetSingleVoiceEventRoutine depend on
  // them.
  static void SetUpTestSuite() { RegisterEventHandlers(); }
  void SetUp() override {
    paramtest::HandlerTest::SetUp();
    old = GetEnsembleHooks();
    // Starts from the current hooks, so that all but createEngine stay as they were. The hooks
    // must be in place before the ensemble is built, or gEngine would not be set.
    EnsembleHooks hooks = old;
    hooks.createEngine = [](TEnsemble*) -> IAudioEngine* { return gEngine = new LevelEngine; };
    SetEnsembleHooks(hooks);
    ensemble = std::make_unique<TEnsemble>(nullptr);
    instrModule = std::make_unique<TSModul>(ensemble.get(), nullptr, 0);
    instr = std::make_unique<TInstr>(instrModule.get(), ensemble.get());
  }
  void TearDown() override {
    // Modules go first because they hold raw pointers to the instrument, then the rest in reverse
    // order of construction. The old hooks come back after the ensemble that was built with the
    // test's hooks is gone.
    modules.clear();
    instr.reset();
    instrModule.reset();
    ensemble.reset();
    SetEnsembleHooks(old);
    paramtest::HandlerTest::TearDown();
  }
  // A one-voice module of the instrument.
  paramtest::TypedModule& Module(int32_t type, int32_t cells = 1) {
    auto& f = Make(type, cells, 1, 0);
    // The memory and the module each have their own instrument pointer. Tests that clear the
    // memory's pointer leave the module's in place.
    f.m()->mpInstr = instr.get();
    f.mod->mpInstr = instr.get();
    return f;
  }
  // The instrument of the ensemble's root module, which the Master handlers write; it is a
  // different object from instr.
  TInstr& Root() { return *ensemble->GetRootModule()->mpInstr; }
  EnsembleHooks old;
  std::unique_ptr<TSModul> instrModule;
  std::unique_ptr<TInstr> instr;
};

// The cases run in order on one instrument, so each setting keeps its last value. The checks at
// the end rely on this: receive channel 15 from the infinity, upper note 60 from 60.7.
TEST_F(Settings, InstrumentSettersTruncateAndClamp) {
  using I = InstrumentSettingInputs;
  struct Case {
    int32_t routine;
    float v;
    int32_t (*read)(const TInstr&);
    int32_t want;
  };
  // Channels arrive counted from 1 and are read back from 0: 3.9 is cut to 3 and reads as 2, 17 is
  // held at 16 and reads as 15, and 0 is raised to 1 and reads as 0.
  const auto receive = [](const TInstr& i) { return i.GetReceiveChannel(); };  // 0-based
  const auto send = [](const TInstr& i) { return i.GetSendChannel(); };
  const auto upper = [](const TInstr& i) { return i.GetUpperNote(); };
  const auto lower = [](const TInstr& i) { return i.GetLowerNote(); };
  const auto shift = [](const TInstr& i) { return i.GetNoteShift(); };
  const Case cases[] = {
      {I::kReceiveChannel, 0.0f, receive, 0},   {I::kReceiveChannel, 17.0f, receive, 15},
      {I::kReceiveChannel, 3.9f, receive, 2},   {I::kReceiveChannel, kNaN, receive, 0},
      {I::kReceiveChannel, kInf, receive, 15},  {I::kSendChannel, 17.0f, send, 15},
      {I::kSendChannel, 3.9f, send, 2},         {I::kSendChannel, -kInf, send, 0},
      {I::kUpperNote, 60.7f, upper, 60},        {I::kLowerNote, 12.2f, lower, 12},
      {I::kLowerNote, kNaN, lower, 0},          {I::kShift, -12.5f, shift, -12},
      {I::kShift, 7.0f, shift, 7},
  };
  auto& mod = Module(457);
  for (const Case& c : cases) {
    mod.Send(c.routine, c.v);
    EXPECT_EQ(c.read(*instr), c.want) << c.routine << " " << c.v;
  }
  // Tune and spread are kept as floats. Unlike the whole-number settings above, where NaN counts
  // as 0, a NaN tune leaves the old value standing.
  mod.Send(I::kTune, 12.0f);
  EXPECT_EQ(instr->GetTune(), 12.0f);
  EXPECT_EQ(instr->GetEffectiveTune(), 12.0f);
  mod.Send(I::kTune, kNaN);  // dropped
  EXPECT_EQ(instr->GetTune(), 12.0f);
  mod.Send(I::kSpread, 0.25f);
  EXPECT_EQ(instr->GetUnisonSpread(), 0.25f);
  // A memory without instrument changes nothing.
  mod.m()->mpInstr = nullptr;
  // 3, 9 and 100 all differ from the stored 12, 15 and 60, so any write that got through would
  // show.
  mod.Send(I::kTune, 3.0f);
  mod.Send(I::kReceiveChannel, 9.0f);
  mod.Send(I::kUpperNote, 100.0f);
  EXPECT_EQ(instr->GetTune(), 12.0f);
  EXPECT_EQ(instr->GetReceiveChannel(), 15);
  EXPECT_EQ(instr->GetUpperNote(), 60);
}

TEST_F(Settings, MasterTuneAndLevelActOnTheEnsemblesOwnInstrument) {
  using I = InstrumentSettingInputs;
  ASSERT_NE(gEngine, nullptr);
  // Made with Make and not Module(), so it is not tied to instr. The handlers reach the root
  // instrument through the owner module, which is why clearing mpMod further down stops them.
  auto& master = Make(454, 2, 1, 2);
  master.Send(I::kMasterTune, 0.5f);
  EXPECT_EQ(Root().GetTune(), 0.5f);
  EXPECT_EQ(instr->GetTune(), 0.0f);
  master.Send(I::kMasterLevel, -6.0f);
  EXPECT_EQ(gEngine->level, -6.0f);
  // The level is in decibels: -6 gives 10^(-0.3), about 0.501. The tolerance leaves room for an
  // approximate conversion, while 0 dB below must give exactly 1.
  EXPECT_NEAR(gEngine->gain, std::pow(10.0, -6.0 / 20.0), 1e-4);
  EXPECT_EQ(Root().GetMasterLevel(), -6.0f);
  master.Send(I::kMasterLevel, 0.0f);
  EXPECT_EQ(gEngine->gain, 1.0f);
  // Taken after the level has become 0, so that neither the repeated 0 nor the NaN may add a call.
  const int32_t sets = gEngine->sets;
  master.Send(I::kMasterLevel, 0.0f);  // unchanged
  master.Send(I::kMasterLevel, kNaN);  // dropped
  EXPECT_EQ(gEngine->sets, sets);
  // Without an owner module nothing happens.
  master.m()->mpMod = nullptr;
  master.Send(I::kMasterTune, -1.0f);
  master.Send(I::kMasterLevel, -20.0f);
  EXPECT_EQ(Root().GetTune(), 0.5f);
  EXPECT_EQ(gEngine->level, 0.0f);
}

TEST_F(Settings, RebuildSettingsStoreAndAskForARebuild) {
  using I = InstrumentSettingInputs;
  // Without an instrument there is nowhere to store the setting, and no rebuild may be asked for
  // either.
  auto& mod = Make(1, 1, 1, 0);  // no instrument
  mod.Send(I::kFirstRebuildSetting, 5.0f);
  EXPECT_EQ(ensemble->GetRebuildRequest(), 0);
  mod.m()->mpInstr = instr.get();
  mod.Send(I::kFirstRebuildSetting, 5.9f);
  EXPECT_EQ(instr->GetRebuildSetting(0), 5);
  EXPECT_EQ(ensemble->GetRebuildRequest(), 1);
  // Clears the request, so that the 1 seen next can only come from the four-voice module.
  ensemble->RequestRebuild(0);
  // The many-voice table has the same handler.
  auto& poly = Make(1, 1, 4, 0);
  poly.m()->mpInstr = instr.get();
  // Sent to voice 2, yet it lands in the instrument's one setting. -3.5 is cut toward zero to -3,
  // not rounded down to -4.
  poly.Send(I::kSecondRebuildSetting, -3.5f, 2);
  EXPECT_EQ(instr->GetRebuildSetting(1), -3);
  EXPECT_EQ(ensemble->GetRebuildRequest(), 1);
  mod.Send(I::kSecondRebuildSetting, kNaN);
  EXPECT_EQ(instr->GetRebuildSetting(1), 0);
}

// The shifts work on 32 bits. For 1 the seed has bits 0, 9 and 18 flipped in the constant; for -1,
// which is all ones, the shifted copies are 0xFFFFFE00 and 0xFFFC0000.
TEST_F(Settings, RandomSeedFromTheValue) {
  EXPECT_EQ(RandomSeedOf(0.0f), 0x5AA55AA5u);
  EXPECT_EQ(RandomSeedOf(1.0f), 0x5AA55AA5u ^ (1u | 1u << 9 | 1u << 18));
  EXPECT_EQ(RandomSeedOf(1.9f), RandomSeedOf(1.0f));
  EXPECT_EQ(RandomSeedOf(kNaN), 0x5AA55AA5u);
  EXPECT_EQ(RandomSeedOf(-1.0f), 0xFFFFFFFFu ^ 0xFFFFFE00u ^ 0xFFFC0000u ^ 0x5AA55AA5u);
  // Through the handler: the same seed gives the same draws.
  auto& mod = Module(462, 0);
  mod.Send(InstrumentSettingInputs::kRandomSeed, 7.0f);
  EXPECT_EQ(instr->GetRandomSeed(), RandomSeedOf(7.0f));
  // The two declarators are evaluated in order, so a is the first draw after seeding and b the
  // second.
  const float a = instr->NextRandom(), b = instr->NextRandom();
  mod.Send(InstrumentSettingInputs::kRandomSeed, 7.0f);
  EXPECT_EQ(instr->NextRandom(), a);
  EXPECT_EQ(instr->NextRandom(), b);
}

// ---------------------------------------------------------------- panel-control setters

struct ValuePath : ICtrlModuleOps {
  // One recorded call of the value path, with the arguments as the handler gave them.
  struct Call {
    TModulMem* mem;
    float p;
    int32_t flags;
    bool force;
  };
  std::vector<Call> calls;
  // The step count given for every module; StepsPosition multiplies it by the event value.
  int32_t steps = 127;
  void SetValueAndSend(TModulMem* mem, float p, int32_t flags, bool force) override {
    calls.push_back({mem, p, flags, force});
  }
  int32_t GetCtrlSteps(const TSModul*) const override { return steps; }
};

// Positions on a grid of quarters, the OSC sends.
struct Positions : ICtrlParamWords {
  float position = 0.0f;
  int32_t stores = 0;
  std::vector<std::vector<float>> osc;
  float GetPosition(const TCtrlParam*) const override { return position; }
  // For example 0.3 * 4 = 1.2, which rounds to 1 and gives 0.25.
  float QuantisePosition(const TCtrlParam*, float p) const override { return std::round(p * 4.0f) / 4.0f; }
  void StorePosition(TCtrlParam*, float p) override {
    position = p;
    ++stores;
  }
  void SendOscValues(TCtrlParam*, const float* values, int32_t count) override {
    // Copies the floats, because the handler passes a pointer into the module's cells and later
    // events overwrite those.
    osc.emplace_back(values, values + count);
  }
};

// Adds the two fakes that the panel-control handlers call. They are members of the fixture and
// installed by address, so TearDown takes them out before they are destroyed.
struct Setters : Settings {
  void SetUp() override {
    Settings::SetUp();
    SetCtrlModuleOps(&path);
    SetCtrlParamWords(&words);
  }
  void TearDown() override {
    SetCtrlParamWords(nullptr);
    SetCtrlModuleOps(nullptr);
    Settings::TearDown();
  }
  ValuePath path;
  Positions words;
  // Only its address is used, as a control parameter that is not null. The fakes ignore the
  // pointer and must not read through it.
  int paramObject = 0;
  TCtrlParam* Param() { return reinterpret_cast<TCtrlParam*>(&paramObject); }
};

// Comparisons with NaN are false, so it falls through to position 0 in all three handlers. Half of
// 127 steps is 63.5, cut to 63. An infinite whole position is held at 2^24 = 16777216, while an
// infinite steps position gives the step count.
TEST_F(Setters, ValuePathPositions) {
  using C = ControlSetterInputs;
  struct Case {
    int32_t routine;
    float v;
    float p;
  };
  const Case cases[] = {
      {C::kSwitchPosition, 0.99f, 0.0f},   {C::kSwitchPosition, 1.0f, 127.0f}, {C::kSwitchPosition, 100.0f, 127.0f},
      {C::kSwitchPosition, kNaN, 0.0f},    {C::kWholePosition, 5.8f, 5.0f},    {C::kWholePosition, 0.5f, 0.0f},
      {C::kWholePosition, kNaN, 0.0f},     {C::kWholePosition, kInf, 16777216.0f},
      {C::kStepsPosition, 0.5f, 63.0f},    {C::kStepsPosition, 1.0f, 127.0f},  {C::kStepsPosition, -0.1f, 0.0f},
      {C::kStepsPosition, kNaN, 0.0f},     {C::kStepsPosition, kInf, 127.0f},
  };
  auto& mod = Module(20);
  for (const Case& c : cases) {
    path.calls.clear();
    mod.Send(c.routine, c.v);
    ASSERT_EQ(path.calls.size(), 1u) << c.routine << " " << c.v;
    EXPECT_EQ(path.calls[0].mem, mod.m());
    EXPECT_EQ(path.calls[0].p, c.p) << c.routine << " " << c.v;
    // Written as a number, so that a change of kDispatchAll shows up here.
    EXPECT_EQ(path.calls[0].flags, 31);
    EXPECT_FALSE(path.calls[0].force);
  }
}

TEST_F(Setters, QuietPositionQuantisesExceptForSnapValue) {
  auto& fader = Module(20);
  fader.Send(ControlSetterInputs::kQuietPosition, 0.3f);  // no control parameter
  EXPECT_EQ(words.stores, 0);
  fader.mod->mpCtrlParam = Param();
  fader.Send(ControlSetterInputs::kQuietPosition, 0.3f);
  EXPECT_EQ(words.position, 0.25f);
  // The handler compares the raw event value with the position before it quantises. With 0.25
  // still stored, a second 0.3 would count as new, so the test sets 0.3 itself to reach the
  // unchanged case.
  words.position = 0.3f;
  fader.Send(ControlSetterInputs::kQuietPosition, 0.3f);  // equal to the position: nothing
  EXPECT_EQ(words.stores, 1);
  // Type 464 skips the grid: 0.6 stays 0.6 where the quantised position would be 0.5.
  auto& snap = Module(464, 2);
  snap.mod->mpCtrlParam = Param();
  snap.Send(ControlSetterInputs::kQuietPosition, 0.6f);
  EXPECT_EQ(words.position, 0.6f);
  snap.Send(ControlSetterInputs::kQuietPosition, kNaN);  // counts as 0
  EXPECT_EQ(words.position, 0.0f);
  EXPECT_TRUE(path.calls.empty());  // nothing is sent
}

TEST_F(Setters, WordStoresKeepTheBits) {
  auto& mod = Module(464, WordStoreCells::kWords);
  const uint32_t payload = 0x7FC01234u;  // a NaN with a payload
  for (int32_t k = WordStoreCells::kFirstStoredWord; k <= WordStoreCells::kLastStoredWord; ++k) {
    // Calls the routine directly with a bit pattern, because Send takes a float. Adding k gives
    // each word its own pattern, so a store into the wrong word would be noticed.
    const EventRoutine r = GetSingleVoiceEventRoutine(WordStoreCells::kRoutineWordBase + k);
    r(mod.m(), 0, payload + static_cast<uint32_t>(k));
  }
  for (int32_t k = 1; k <= 9; ++k) {
    EXPECT_EQ(std::bit_cast<uint32_t>(mod.Cell(WordStoreCells::Word(k))), payload + static_cast<uint32_t>(k)) << k;
  }
  EXPECT_EQ(mod.Cell(WordStoreCells::Word(0)), 0.0f);
  mod.Send(WordStoreCells::kRoutineSnapValue, 0.75f);
  EXPECT_EQ(mod.Cell(WordStoreCells::Word(1)), 0.75f);
  // A memory too small for the word is left alone.
  auto& small = Module(464, 2);
  small.Send(WordStoreCells::kRoutineWordBase + 9, 1.0f);
  small.Send(WordStoreCells::kRoutineWordBase + 1, 1.0f);
  EXPECT_EQ(small.Cell(WordStoreCells::Word(1)), 1.0f);
  EXPECT_TRUE(path.calls.empty() && words.osc.empty());
}

TEST_F(Setters, OscSendSendsEveryWordOnTheFirstInput) {
  // Three cells are three words, and the cell count is also the number of values sent.
  auto& mod = Module(13, 3);
  mod.Send(WordStoreCells::kRoutineWordBase + 1, 2.0f);
  mod.Send(WordStoreCells::kRoutineWordBase + 2, -1.5f);
  EXPECT_TRUE(words.osc.empty());
  mod.Send(kernels::OscSendCells::kRoutineFirstInput, 0.25f);  // no control parameter: stored only
  EXPECT_EQ(mod.Cell(kernels::OscSendCells::Word(0)), 0.25f);
  EXPECT_TRUE(words.osc.empty());
  mod.mod->mpCtrlParam = Param();
  // The new value is stored before sending, so the message starts with 0.5 and not the earlier
  // 0.25. The 0.25 event had no control parameter, so exactly one message is expected.
  mod.Send(kernels::OscSendCells::kRoutineFirstInput, 0.5f);
  EXPECT_EQ(words.osc, (std::vector<std::vector<float>>{{0.5f, 2.0f, -1.5f}}));
}

}  // namespace
