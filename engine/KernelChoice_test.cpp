// Tests of kernel choice: the chains with sentinel selectors, the scalar tables and the rules.
#include "engine/KernelChoice.h"

#include <gtest/gtest.h>

#include "engine/CoreKernels.h"
#include "engine/EngineTestSupport.h"
#include "engine/KernelRegistry.h"
#include "engine/ScalarKernels.h"

using namespace enginetest;

namespace {

// Distinct bodies, so no two sentinels share an address.
template <int N>
void Sentinel(TModulMem* m) {
  // The tests compare only the addresses; the stored N is what makes the bodies differ.
  m->mNoiseState = N;
}
template <int N>
Kernel Answer(TSModul*) {
  return &Sentinel<N>;
}
template <int N>
Kernel MultiAnswer(int32_t, int32_t, int32_t) {
  // Ignores its arguments, so a test learns that the hook was asked, not what it was asked for.
  return &Sentinel<N>;
}
// An installed selector with no answer, which the chain must treat like an empty slot.
Kernel Nothing(TSModul*) { return nullptr; }

// The bit position is the sentinel number: kT58 is bit 4 and installs Answer<4>. kAll, 0x1FE, sets
// bits 1 to 8; bit 0 stays free because an expected 0 means the scalar kernel.
enum Sel : uint32_t {
  kSampleMono = 1u << 1,
  kSample = 1u << 2,
  kT24 = 1u << 3,
  kT58 = 1u << 4,
  kTAny = 1u << 5,
  kK24 = 1u << 6,
  kK58 = 1u << 7,
  kKAny = 1u << 8,
  kAll = 0x1FEu,
};

void Install(uint32_t mask) {
  KernelSelectors& s = GetKernelSelectors();
  // Empties every slot first, also the table, direct and multi-input ones that no mask bit covers.
  // Slots set by hand must therefore be set after Install.
  s = KernelSelectors{};
  if (mask & kSampleMono) s.sampleKernelMono = &Answer<1>;
  if (mask & kSample) s.sampleKernel = &Answer<2>;
  if (mask & kT24) s.sseTemplate2to4 = &Answer<3>;
  if (mask & kT58) s.sseTemplate5to8 = &Answer<4>;
  if (mask & kTAny) s.sseTemplateAny = &Answer<5>;
  if (mask & kK24) s.sseKernel2to4 = &Answer<6>;
  if (mask & kK58) s.sseKernel5to8 = &Answer<7>;
  if (mask & kKAny) s.sseKernelAny = &Answer<8>;
}

// A template argument must be a constant, so the switch maps the run-time number to its instance.
Kernel SentinelOf(int n) {
  switch (n) {
    case 1: return &Sentinel<1>;
    case 2: return &Sentinel<2>;
    case 3: return &Sentinel<3>;
    case 4: return &Sentinel<4>;
    case 5: return &Sentinel<5>;
    case 6: return &Sentinel<6>;
    case 7: return &Sentinel<7>;
    case 8: return &Sentinel<8>;
    default: return nullptr;
  }
}

class KernelChoiceTest : public ::testing::Test {
 protected:
  // The selectors and the vector switch outlive the fixture, so without this reset one test's
  // sentinels would answer in the next.
  void TearDown() override {
    GetKernelSelectors() = KernelSelectors{};
    SetVectorKernelsEnabled(false);
  }
  // A module of the type in an instrument of `voices` voices, with its memory built.
  TSModul* Build(int type, int voices, bool vector, int inputs = -1) {
    // Set before the update so that it runs with the setting under test, which then stays in force
    // for the lookups after Build.
    SetVectorKernelsEnabled(vector);
    TSModul* ins = AddInstrument(f.root, voices);
    TSModul* m = AddAudio(ins, type, inputs);
    f.engine->UpdateAfterChange(f.root);
    return m;
  }
  EngineFixture f;
};

struct ChainCase {
  const char* name;
  int voices;
  bool vector;
  uint32_t selectors;
  int expect;  // sentinel number, 0 for the engine's scalar "T" kernel
};

// Each row shows which source wins once others are missing or out of range. For 4 voices without
// kT24, the 5 to 8 template is installed but passed over, so sseTemplateAny answers with 5.
TEST_F(KernelChoiceTest, ChainOrderByVoicesAndVectorSwitch) {
  const ChainCase cases[] = {
      {"one voice: sample selector first", 1, true, kAll, 1},
      {"one voice never asks vector selectors", 1, true, kAll & ~kSampleMono, 0},
      {"4 voices: template 2-4 first", 4, true, kAll, 3},
      {"4 voices: 5-8 template out of range", 4, true, kAll & ~kT24, 5},
      {"4 voices: type kernels after templates", 4, true, kK24 | kK58 | kKAny | kSample, 6},
      {"4 voices: any-count type kernel", 4, true, kK58 | kKAny | kSample, 8},
      {"5 voices: template 5-8", 5, true, kAll, 4},
      {"5 voices: 2-4 selectors out of range", 5, true, kT24 | kK24 | kSample, 2},
      {"5 voices: all null gives scalar", 5, true, 0, 0},
      {"8 voices: type kernel 5-8", 8, true, kK58, 7},
      {"16 voices: only ranged selectors", 16, true, kT24 | kT58 | kK24 | kK58, 0},
      {"vector off: sample selector", 4, false, kAll & ~kSampleMono, 2},
      {"vector off: scalar", 4, false, kAll & ~kSample & ~kSampleMono, 0},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    // SelectScalar names this type's kernels directly, so the fallback has a known address without
    // any table entry.
    TSModul* m = Build(CoreKernels::kTypeUnitDelay, c.voices, c.vector);
    ASSERT_NE(m->mpMem, nullptr);
    Install(c.selectors);
    const Kernel scalar = c.voices == 1 ? &CoreKernels::UnitDelayKernelSingle : &CoreKernels::UnitDelayKernel;
    EXPECT_EQ(GetModuleKernel(m), c.expect == 0 ? scalar : SentinelOf(c.expect));
  }
}

// Takes the direct selectors away one at a time to show the order: sseDirectDelay, sseDirect, then
// the main kernel. The first is silenced by a null answer and the second by an empty slot, so both
// ways of giving no answer are covered.
TEST_F(KernelChoiceTest, AlternativeKernel) {
  TSModul* poly = Build(CoreKernels::kTypeUnitDelay, 4, true);
  Install(kT24);
  GetKernelSelectors().sseDirectDelay = &Answer<9>;
  GetKernelSelectors().sseDirect = &Answer<10>;
  EXPECT_EQ(GetModuleAlternativeKernel(poly), &Sentinel<9>);
  GetKernelSelectors().sseDirectDelay = &Nothing;
  EXPECT_EQ(GetModuleAlternativeKernel(poly), &Sentinel<10>);
  GetKernelSelectors().sseDirect = nullptr;
  EXPECT_EQ(GetModuleAlternativeKernel(poly), &Sentinel<3>);  // the main kernel
  // One voice: the main kernel, whatever the direct selectors say.
  TSModul* mono = Build(CoreKernels::kTypeUnitDelay, 1, true);
  // Answers again, so the scalar result for one voice shows that it was not asked.
  GetKernelSelectors().sseDirectDelay = &Answer<9>;
  EXPECT_EQ(GetModuleAlternativeKernel(mono), &CoreKernels::UnitDelayKernelSingle);
}

TEST_F(KernelChoiceTest, LadderTakesItsScalarKernelBeforeAnySelector) {
  TSModul* m = Build(312, 4, true);
  ASSERT_NE(m->mpMem, nullptr);
  Install(kAll);
  // The engine's table slot of the type, filled through the registry as the kernels do.
  kernels::GetKernelRegistry().SetKernel(312, &Sentinel<20>, &Sentinel<21>);
  // Rules out only the template selector's sentinel, because GetModuleKernel asks the definition
  // before the ladder table.
  EXPECT_NE(GetModuleKernel(m), &Sentinel<3>);
  // With 4 voices the poly slot counts, the last argument of SetKernel, hence 21 and not 20.
  EXPECT_EQ(ChooseModuleKernel(m), &Sentinel<21>);
  EXPECT_EQ(GetModuleAlternativeKernel(m), &Sentinel<21>);
  // TearDown does not reach the registry, so the slot is emptied here.
  kernels::GetKernelRegistry().SetKernel(312, nullptr, nullptr);
}

TEST_F(KernelChoiceTest, TableTypesAskOnlyTheTableSelector) {
  TSModul* m = Build(421, 1, false);
  ASSERT_NE(m->mpMem, nullptr);
  // kAll leaves tableKernel empty, so the null below shows that the eight filled slots are not
  // asked for this type.
  Install(kAll);
  EXPECT_EQ(GetModuleKernel(m), nullptr);  // no table selector: no kernel, no fallback
  GetKernelSelectors().tableKernel = &Answer<11>;
  EXPECT_EQ(GetModuleKernel(m), &Sentinel<11>);
}

struct InputCountCase {
  int type;
  int inputs;
  bool hook;  // true: the multi-input hook's kernel; false: null
};

// The hook answers for any count, so a null means SelectScalar refused the count itself: 4 inputs
// suit type 156 but are no multiple of 3 for 157.
TEST_F(KernelChoiceTest, MultiInputTypesByInputCount) {
  GetKernelSelectors().multiInputKernel = &MultiAnswer<12>;
  const InputCountCase cases[] = {
      {156, 2, true}, {156, 3, false}, {156, 4, true}, {157, 3, true},
      {157, 4, false}, {157, 6, true}, {110, 2, true}, {111, 3, true},
  };
  for (const InputCountCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " inputs " << c.inputs);
    TSModul* m = Build(c.type, 1, false, c.inputs);
    ASSERT_NE(m->mpMem, nullptr);
    ASSERT_NE(m->mpMem->mpOut, nullptr);
    EXPECT_EQ(SelectScalarKernelSingle(m), c.hook ? &Sentinel<12> : nullptr);
  }
}

TEST_F(KernelChoiceTest, OneInputAdderAndMultiplierCopy) {
  for (int type : {110, 111}) {
    TSModul* mono = Build(type, 1, false, 1);
    TSModul* poly = Build(type, 3, false, 1);
    EXPECT_EQ(GetModuleKernel(mono), &CoreKernels::CopyKernelSingle);
    EXPECT_EQ(GetModuleKernel(poly), &CoreKernels::CopyKernel);
    // The multi-input hook is not asked for one input.
    GetKernelSelectors().multiInputKernel = &MultiAnswer<12>;
    EXPECT_EQ(SelectScalarKernel(poly), &CoreKernels::CopyKernel);
    // Emptied so that the second type is also built and looked up without the hook.
    GetKernelSelectors().multiInputKernel = nullptr;
  }
}

TEST_F(KernelChoiceTest, AdaptiveDefinitionOutOfAudioModeHasNoKernel) {
  TSModul* m = Build(110, 1, false, 1);
  ASSERT_NE(GetModuleKernel(m), nullptr);
  // Changes the mode alone, with no update after it, so memory and cells stay as built and the
  // nulls below come from the mode.
  m->mSignalMode = kSignalEvent;
  EXPECT_EQ(GetModuleKernel(m), nullptr);
  EXPECT_EQ(SelectScalarKernelSingle(m), nullptr);
  EXPECT_EQ(GetModuleAlternativeKernel(m), nullptr);
}

TEST_F(KernelChoiceTest, NoMemoryOrNoCellsOrNoTableEntryGivesNull) {
  TSModul* in = Build(kTypeAudioIn, 1, false);
  EXPECT_EQ(GetModuleKernel(in), nullptr);  // cells, but no kernel of its own
  TSModul* bare = new TSModul(f.ensemble.get(), nullptr, 0);
  // A type that has a scalar kernel, so the null comes from the missing memory and not from the
  // type.
  bare->mType = CoreKernels::kTypeUnitDelay;
  EXPECT_EQ(GetModuleKernel(bare), nullptr);  // no memory
  EXPECT_EQ(GetModuleAlternativeKernel(bare), nullptr);
  delete bare;
  EXPECT_EQ(GetModuleKernel(nullptr), nullptr);
}

}  // namespace
