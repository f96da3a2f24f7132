// The vector kernel choice through the engine's chain: the form by voice count, the types and
// input counts without a vector kernel, the voice-count rule of 442 and 520, staged voice changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "kernels/bodies/MathBodies.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/vector/VectorDrivers.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"
#include "qb/Processor.h"
#include "structure/TSModul.h"

namespace kernels::vector {
namespace {

using testing::VectorMem;

// Checks which kernel function is chosen for a module, by comparing function addresses; the tests
// themselves never call a kernel. This initialiser enters the scalar kernels and then the vector
// kernels before the tests run. Each case builds a Module of a type, voice count and input count,
// then asks the engine's choice or a selector directly. The vector table and the on/off switch are
// shared by all tests, so scope objects such as VectorKernelsOn and FourLaneForms change them and
// set them again on leaving.
const bool kInstalled = (RegisterSingleTypeKernels(), InstallVectorKernels(), true);

// A bare module of a type over its own memory of `voices` voices.
class Module {
 public:
  // The input count only sets the module's port count; the memory has three input arrays whatever
  // it is. A Module(156, 4, 64) is therefore fit for choosing a kernel, not for running it.
  Module(int32_t type, int32_t voices, int32_t inputs = 1)
      : vm_(voices, 3, 4), m_(type, vm_.mem(), inputs) {}
  TSModul* get() { return m_.get(); }
  TModulMem* mem() { return vm_.mem(); }

 private:
  // Declared before m_ so that the memory exists when the bare module takes its pointer, and
  // outlives that module.
  VectorMem vm_;
  testing::BareModule m_;
};

using testing::VectorKernelsOn;

// The four-lane forms in the table for the scope (the wide forms, where the processor runs them,
// are other functions of the same choice).
struct FourLaneForms {
  // Expected names the four-lane functions, so a table holding wide forms would fail the address
  // comparison although the choice was right.
  FourLaneForms() { RegisterVectorFamilies(false); }
  ~FourLaneForms() { RegisterVectorFamilies(VM::QB::HasAvx2()); }
};

enum class Form { kLoop, kPair, kScalar };

struct Case {
  int32_t type;
  int32_t voices;
  Form form;
};

// Knows two vector bodies only: 112 is Invert and every other type is taken as Quantize. A new
// loop or pair case for a type other than 112 or 134 needs its own branch here.
Kernel Expected(int32_t type, Form form) {
  switch (form) {
    case Form::kLoop:
      return type == 112 ? &VectorLoopKernel<math::Invert> : &VectorLoopKernel<math::Quantize>;
    case Form::kPair:
      return type == 112 ? &VectorPairKernel<math::Invert> : &VectorPairKernel<math::Quantize>;
    case Form::kScalar:
      return ScalarKernels::GetScalarKernel(type, 1);
  }
  return nullptr;
}

TEST(VectorKernelChoice, FormByVoiceCount) {
  const VectorKernelsOn on;
  const FourLaneForms four;
  // The voice counts sit on both sides of each limit: 4 is one vector and loops, 5 and 8 are two
  // vectors and take the pair form, 9 is three vectors and loops again. Types 119, 311, 361 and
  // 375 lie inside the table's range but in none of its lists, so they fall back to the scalar
  // kernel.
  const Case cases[] = {
      {112, 2, Form::kLoop},   {112, 3, Form::kLoop},   {112, 4, Form::kLoop},
      {112, 5, Form::kPair},   {112, 8, Form::kPair},   {112, 9, Form::kLoop},
      {112, 1024, Form::kLoop}, {134, 7, Form::kPair},  {134, 13, Form::kLoop},
      {119, 4, Form::kScalar}, {119, 8, Form::kScalar}, {375, 4, Form::kScalar},
      {311, 4, Form::kScalar}, {361, 6, Form::kScalar},
  };
  for (const Case& c : cases) {
    Module m(c.type, c.voices);
    EXPECT_EQ(ChooseModuleKernel(m.get()), Expected(c.type, c.form))
        << "type " << c.type << " voices " << c.voices;
  }
}

TEST(VectorKernelChoice, NoVectorKernelForOneVoiceOrWhenOff) {
  {
    // The inner block ends this scope, restoring the switch before the second half turns it off.
    const VectorKernelsOn on;
    Module one(112, 1);
    EXPECT_EQ(ChooseModuleKernel(one.get()), ScalarKernels::GetScalarKernel(112, 0));
  }
  const VectorKernelsOn off(false);
  Module four(112, 4);
  EXPECT_EQ(ChooseModuleKernel(four.get()), ScalarKernels::GetScalarKernel(112, 1));
  EXPECT_EQ(GetModuleAlternativeKernel(four.get()), GetModuleKernel(four.get()));
}

TEST(VectorKernelChoice, TypesWithoutAVectorKernel) {
  // 109 and 521 lie just outside the table's range; the others fall in gaps within it, where the
  // entry has no kind.
  for (int32_t type : {109, 119, 311, 361, 375, 521, 126, 400}) {
    Module m(type, 4);
    EXPECT_EQ(SelectSseKernel2to4(m.get()), nullptr) << type;
    EXPECT_EQ(SelectSseKernel5to8(m.get()), nullptr) << type;
    EXPECT_EQ(SelectSseKernelAny(m.get()), nullptr) << type;
    EXPECT_EQ(SelectSseDirectKernel(m.get()), nullptr) << type;
  }
  EXPECT_FALSE(IsVectorType(109));
  EXPECT_FALSE(IsVectorType(521));
  EXPECT_TRUE(IsVectorType(270));
  int32_t served = 0;
  // Starts below 110 and ends above 520, so both range checks are covered. The total is 85 single
  // types, 4 by input count and 2 by voice count.
  for (int32_t t = 100; t <= 530; ++t) served += IsVectorType(t) ? 1 : 0;
  EXPECT_EQ(served, 91);
}

// A refused setter returns before it writes, so the table needs no restoring here.
TEST(VectorKernelChoice, RegistrationRefusesWrongSlots) {
  const VectorForms f{&VectorLoopKernel<math::Invert>, nullptr, nullptr};
  EXPECT_FALSE(SetVectorKernel(119, f));
  EXPECT_FALSE(SetVectorKernel(110, f));  // by input count
  EXPECT_FALSE(SetVectorKernel(442, f));  // by voice count
  // 156 takes even counts only, 157 multiples of 3, and 110 stops at 64.
  EXPECT_FALSE(SetVectorKernelByInputs(156, 3, f));
  EXPECT_FALSE(SetVectorKernelByInputs(157, 4, f));
  EXPECT_FALSE(SetVectorKernelByInputs(110, 65, f));
  EXPECT_FALSE(SetVectorKernelByInputs(112, 2, f));
  EXPECT_FALSE(SetVectorKernelByVoices(112, f, f));
}

// Kernels that only mark which one ran.
void WholeLoop(TModulMem*) {}
// The bodies are empty because only the addresses matter, so these must remain separate functions.
void WholePair(TModulMem*) {}
void PartLoop(TModulMem*) {}
void PartPair(TModulMem*) {}
void InputLoop(TModulMem*) {}

TEST(VectorKernelChoice, VoiceCombinerByVoicesAndMixerByInputs) {
  const VectorKernelsOn on;
  ASSERT_TRUE(SetVectorKernelByVoices(442, {&WholeLoop, &WholePair, &WholeLoop},
                                      {&PartLoop, &PartPair, &PartLoop}));
  const struct {
    int32_t voices;
    Kernel want;
  } cases[] = {{2, &PartLoop}, {3, &PartLoop}, {4, &WholeLoop}, {5, &PartPair},
               {7, &PartPair}, {8, &WholePair}, {9, &PartLoop}, {12, &WholeLoop}};
  for (const auto& c : cases) {
    Module m(442, c.voices);
    EXPECT_EQ(ChooseModuleKernel(m.get()), c.want) << "voices " << c.voices;
  }
  ASSERT_TRUE(SetVectorKernelByInputs(156, 64, {&InputLoop, nullptr, nullptr}));
  {
    Module mixer(156, 4, 64);
    EXPECT_EQ(SelectSseKernel2to4(mixer.get()), &InputLoop);
    Module odd(156, 4, 3);
    EXPECT_EQ(SelectSseKernel2to4(odd.get()), nullptr);
  }
  // Back to the program's kernels.
  RegisterAudioEventVectorKernels();
  RegisterMultiInputVectorKernels();
}

TEST(VectorKernelChoice, StagedVoiceChangePicksTheNewCount) {
  const VectorKernelsOn on;
  const FourLaneForms four;
  Module m(112, 4);
  VectorMem staged(6, 3, 4);
  // The live memory still has 4 voices; the staged one has 6, which is two vectors, so the pair
  // form is expected.
  m.mem()->mpPending = staged.mem();
  EXPECT_EQ(ChooseModuleKernel(m.get()), &VectorPairKernel<math::Invert>);
  // Also drops the pointer before `staged` is destroyed, which happens ahead of m because it was
  // declared later.
  m.mem()->mpPending = nullptr;
  EXPECT_EQ(ChooseModuleKernel(m.get()), &VectorLoopKernel<math::Invert>);
}

// Every type of the vector tables has a row in a differential test against the scalar kernels,
// and every listed type is one the tables serve.
TEST(VectorKernelChoice, EveryVectorTypeHasADifferentialRow) {
  const std::set<int32_t>& listed = testing::DifferentialTypes();
  int32_t served = 0;
  // Scans well past the table's range, which is harmless because ids outside it are simply not
  // served.
  for (int32_t t = 0; t <= 1024; ++t) {
    if (!IsVectorType(t)) continue;
    ++served;
    EXPECT_EQ(listed.count(t), 1u) << "type " << t << " has no differential row";
  }
  EXPECT_EQ(served, 91);
  // The reverse check catches a row whose type has left the table.
  for (int32_t t : listed) EXPECT_TRUE(IsVectorType(t)) << "type " << t << " is listed but has no vector kernel";
}

TEST(VectorKernelChoice, MeasuredBlockTakesTheDirectForm) {
  const VectorKernelsOn on;
  Module m(115, 6);
  // Six voices would otherwise give the pair form. No FourLaneForms is needed, since the wide
  // registration leaves direct forms as they are.
  EXPECT_EQ(GetModuleAlternativeKernel(m.get()), &VectorDirectKernel<math::Subtract>);
}

}  // namespace
}  // namespace kernels::vector
