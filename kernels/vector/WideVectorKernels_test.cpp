// The wide forms (two voice vectors per instruction) against the four-lane forms of the same
// types: random states and inputs, every voice count shape (one vector, a pair, pairs and a last
// single vector), the same bits in every lane after every tick; and the types that run wide. Each
// family's test compares the wide forms with the scalar kernels too.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/FusedPasses.h"
#include "engine/KernelChoice.h"
#include "kernels/scalar/SingleTypeKernels.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"
#include "qb/Processor.h"

namespace kernels {
namespace {

using testing::FlushToZero;
using testing::SameBits;
using testing::VectorMem;
using Module = testing::BareModule;

// As many cells and inputs as any of these types has.
constexpr int32_t kCells = 88;  // the Stereo Mixer of 21 channels has 86
constexpr int32_t kInputs = 64;

const bool kInstalled = (RegisterSingleTypeKernels(), vector::InstallVectorKernels(), true);

struct Forms {
  Kernel loop = nullptr;
  Kernel pair = nullptr;
};

Forms FormsOf(int32_t type, bool wide, int32_t inputs = 1) {
  vector::RegisterVectorFamilies(wide);
  VectorMem vm(2, kInputs, kCells);
  Module m(type, vm.mem(), inputs);
  return {vector::SelectSseKernelAny(m.get()), vector::SelectSseKernel5to8(m.get())};
}

// The one-entry types (by input count and by voice count have their own kernels).
std::vector<int32_t> SingleVectorTypes() {
  std::vector<int32_t> types;
  for (int32_t t = 110; t <= 520; ++t)
    if (vector::IsVectorType(t) && t != 110 && t != 111 && t != 156 && t != 157 && t != 442 && t != 520)
      types.push_back(t);
  return types;
}

float RandomValue(std::mt19937& rng) {
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, FLT_MIN, 1e-40f, 1e30f, 1.0f,
                            -1.0f, 2.0f};
  if (rng() % 16 == 0) return specials[rng() % std::size(specials)];
  std::uniform_real_distribution<float> d(-2.5f, 2.5f);
  return rng() % 8 == 0 ? d(rng) * 300.0f : d(rng);
}

class WideVectorKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VM::QB::HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  }
  void TearDown() override { vector::RegisterVectorFamilies(VM::QB::HasAvx2()); }
};

TEST_F(WideVectorKernels, TheTypicalVoiceRunsWide) {
  for (int32_t type : {170, 187, 303, 272}) {
    const Forms four = FormsOf(type, false), wide = FormsOf(type, true);
    EXPECT_NE(four.loop, wide.loop) << type;
    EXPECT_NE(four.pair, wide.pair) << type;
  }
}

// Runs both forms over the same random states and inputs; the same bits after every tick.
void ExpectSameBits(int32_t type, int32_t inputs, const Forms& four, const Forms& wide,
                    std::initializer_list<int32_t> voiceCounts, int32_t ticks) {
  for (int32_t voices : voiceCounts) {
    std::mt19937 rng(static_cast<uint32_t>(type * 1000 + inputs * 50 + voices));
    VectorMem a(voices, kInputs, kCells), b(voices, kInputs, kCells);
    const int32_t lanes = a.Lanes();
    const float rate = 0.01f + 0.1f * static_cast<float>(rng() % 10);
    for (VectorMem* m : {&a, &b}) {
      m->mem()->mRateFactor = rate;
      for (int32_t i = 0; i < kVectorLanes; ++i) m->mem()->mpRateFactor4[i] = rate;
    }
    for (int32_t k = 0; k < kCells; ++k)
      for (int32_t l = 0; l < lanes; ++l) a.Out(k)[l] = b.Out(k)[l] = RandomValue(rng);
    const bool two = voices >= 5 && voices <= 8;
    for (int32_t tick = 0; tick < ticks; ++tick) {
      for (int32_t k = 0; k < kInputs; ++k)
        for (int32_t l = 0; l < lanes; ++l)
          if (tick == 0 || rng() % 4 == 0) a.In(k)[l] = b.In(k)[l] = RandomValue(rng);
      (two ? four.pair : four.loop)(a.mem());
      (two ? wide.pair : wide.loop)(b.mem());
      for (int32_t k = 0; k < kCells; ++k)
        for (int32_t l = 0; l < lanes; ++l)
          ASSERT_TRUE(SameBits(a.Out(k)[l], b.Out(k)[l]))
              << "type " << type << " inputs " << inputs << " voices " << voices << " tick " << tick << " cell "
              << k << " lane " << l << ": " << a.Out(k)[l] << " vs " << b.Out(k)[l];
    }
  }
}

// The one-entry types that run wide: the bodies that are lane arithmetic alone. A type that
// loses its wide form, or one that gains one, fails here.
std::set<int32_t> ExpectedWideTypes() {
  std::set<int32_t> types = {112, 113, 114, 115, 116, 122, 123, 124, 125, 134,  // math
                             263, 264, 265, 266, 269, 270, 271, 272,            // envelopes
                             345, 360, 419};                                    // shapers
  for (int32_t t = 170; t <= 182; ++t) types.insert(t);  // sawtooth, triangle, parabola
  for (int32_t t = 187; t <= 192; ++t) types.insert(t);  // pulses
  for (int32_t t = 300; t <= 310; ++t) types.insert(t);  // one-pole, allpass, state-variable
  for (int32_t t = 314; t <= 321; ++t) types.insert(t);  // equalisers, Differentiator, Integrator
  for (int32_t t = 362; t <= 374; ++t) types.insert(t);  // clippers, shapers, slew, peak, S&H
  return types;
}

TEST_F(WideVectorKernels, GiveTheBitsOfTheFourLaneForms) {
  FlushToZero ftz;
  std::set<int32_t> widened;
  for (int32_t type : SingleVectorTypes()) {
    const Forms four = FormsOf(type, false), wide = FormsOf(type, true);
    if (four.loop == wide.loop) continue;
    widened.insert(type);
    ExpectSameBits(type, 1, four, wide, {2, 4, 5, 8, 9, 12, 13, 37}, 64);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(widened, ExpectedWideTypes());
}

// Every input count of the Adder, Multiplier, Mixer and Stereo Mixer that has a wide form.
TEST_F(WideVectorKernels, MultiInputModulesGiveTheBitsOfTheFourLaneForms) {
  FlushToZero ftz;
  int32_t widened = 0;
  for (int32_t type : {110, 111, 156, 157}) {
    for (int32_t inputs = 1; inputs <= 64; ++inputs) {
      const Forms four = FormsOf(type, false, inputs), wide = FormsOf(type, true, inputs);
      if (four.loop == nullptr || four.loop == wide.loop) continue;
      ++widened;
      ExpectSameBits(type, inputs, four, wide, {3, 6, 9, 13}, 12);
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(widened, 63 + 63 + 32 + 21);
}

// Runs a fused pass on the memories a[0], b[0] and the two kernels it stands for on their copies
// a[1], b[1]: the same bits in every cell of both (any NaN for a NaN).
void ExpectThePassGivesTheTwoKernels(FusedKernel fused, Kernel first, Kernel second, VectorMem* a, VectorMem* b,
                                     int32_t tick) {
  fused(a[0].mem(), b[0].mem());
  first(a[1].mem());
  second(b[1].mem());
  ASSERT_EQ(a[0].OutBitsAnyNaN(), a[1].OutBitsAnyNaN()) << "tick " << tick;
  ASSERT_EQ(b[0].OutBitsAnyNaN(), b[1].OutBitsAnyNaN()) << "tick " << tick;
}

// The two-input Adder and every wide filter reading its output, as the generated code runs them
// (one fused pass) and as the two kernels one after the other: the same bits in every cell of
// both, over one vector, a pair, pairs and a last single vector; also when the filter's link has
// moved to another cell array since the pair was found.
TEST_F(WideVectorKernels, AMixFusedWithTheFilterAfterItGivesTheBitsOfTheTwoKernels) {
  FlushToZero ftz;
  int32_t filters = 0;
  for (int32_t type : ExpectedWideTypes()) {
    if (type < 300 || type > 321) continue;
    ++filters;
    const Forms adder = FormsOf(110, true, 2), filter = FormsOf(type, true);
    for (int32_t voices : {3, 6, 13, 37}) {
      for (bool parted : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "type " << type << " voices " << voices << (parted ? " parted" : ""));
        const bool two = voices >= 5 && voices <= 8;
        const Kernel first = two ? adder.pair : adder.loop, second = two ? filter.pair : filter.loop;
        std::mt19937 rng(static_cast<uint32_t>(type * 100 + voices));
        // [0]: fused, [1]: the two kernels.
        VectorMem mix[2] = {{voices, 2, 3}, {voices, 2, 3}};
        VectorMem f[2] = {{voices, kInputs, kCells}, {voices, kInputs, kCells}};
        const int32_t lanes = f[0].Lanes();
        for (int32_t k = 0; k < kCells; ++k)
          for (int32_t l = 0; l < lanes; ++l) f[0].Out(k)[l] = f[1].Out(k)[l] = RandomValue(rng);
        for (int i = 0; i < 2; ++i) f[i].mem()->mppIn[0] = mix[i].Out(0);
        const FusedKernel fused = FindFusedPass(first, mix[0].mem(), second, f[0].mem());
        ASSERT_NE(fused, nullptr);
        if (parted)
          for (int i = 0; i < 2; ++i) f[i].mem()->mppIn[0] = f[i].In(0);
        for (int32_t tick = 0; tick < 24; ++tick) {
          for (int32_t k = 0; k < kInputs; ++k)
            for (int32_t l = 0; l < lanes; ++l) {
              const float x = RandomValue(rng);
              f[0].In(k)[l] = f[1].In(k)[l] = x;
              if (k < 2) mix[0].In(k)[l] = mix[1].In(k)[l] = 0.5f * x;
            }
          ASSERT_NO_FATAL_FAILURE(ExpectThePassGivesTheTwoKernels(fused, first, second, mix, f, tick));
        }
      }
    }
  }
  EXPECT_EQ(filters, 19);
}

// The two-input Adder into every wide filter, then the two-input Adder or Multiplier reading the
// filter's cells into the voice combiner, as the generated code runs them (one chained pass of
// the two fused pairs) and as the four kernels one after the other: the same bits in every cell
// of all four and in the combiner's total, over one vector, a pair, pairs with and without a
// last single vector, whole and partly used last vectors; also when either pair has parted since
// the chain was found.
TEST_F(WideVectorKernels, AMixIntoAFilterChainedWithAGainIntoTheCombinerGivesTheBitsOfTheFourKernels) {
  FlushToZero ftz;
  enum class Parted { kNone, kFilter, kCombiner };
  int32_t filters = 0;
  for (int32_t type : ExpectedWideTypes()) {
    if (type < 300 || type > 321) continue;
    ++filters;
    const Forms adder = FormsOf(110, true, 2), filter = FormsOf(type, true);
    for (int32_t gainType : {110, 111}) {
      const Forms gain = FormsOf(gainType, true, 2);
      for (int32_t voices : {3, 5, 8, 12, 13, 36, 128}) {
        const vector::VectorForms* combiner = vector::GetVectorKernelByVoices(442, voices % 4 == 0);
        ASSERT_NE(combiner, nullptr);
        for (Parted parted : {Parted::kNone, Parted::kFilter, Parted::kCombiner}) {
          SCOPED_TRACE(::testing::Message() << "type " << type << " into " << gainType << " voices " << voices
                                            << " parted " << static_cast<int>(parted));
          const bool two = voices >= 5 && voices <= 8;
          const Kernel kernels[4] = {two ? adder.pair : adder.loop, two ? filter.pair : filter.loop,
                                     two ? gain.pair : gain.loop, two ? combiner->pair : combiner->loop};
          std::mt19937 rng(static_cast<uint32_t>(type * 1000 + gainType * 10 + voices));
          // [0]: chained, [1]: the four kernels; mix, filter, gain, combiner.
          VectorMem mix[2] = {{voices, 2, 3}, {voices, 2, 3}};
          VectorMem f[2] = {{voices, kInputs, kCells}, {voices, kInputs, kCells}};
          VectorMem g[2] = {{voices, 2, 3}, {voices, 2, 3}};
          VectorMem sum[2] = {{voices, 1, 1}, {voices, 1, 1}};
          VectorMem* const stages[4] = {mix, f, g, sum};
          for (VectorMem* m : stages)
            for (int32_t k = 0; k < m[0].mem()->mNumOut; ++k)
              for (int32_t l = 0; l < m[0].Lanes(); ++l) m[0].Out(k)[l] = m[1].Out(k)[l] = RandomValue(rng);
          for (int i = 0; i < 2; ++i) {
            f[i].mem()->mppIn[0] = mix[i].Out(0);
            g[i].mem()->mppIn[0] = f[i].Out(0);
            g[i].mem()->mppIn[1] = f[i].Out(2);
            sum[i].mem()->mppIn[0] = g[i].Out(0);
          }
          const FusedKernel intoFilter = FindFusedPass(kernels[0], mix[0].mem(), kernels[1], f[0].mem());
          const FusedKernel intoCombiner = FindFusedPass(kernels[2], g[0].mem(), kernels[3], sum[0].mem());
          const ChainedKernel chained = FindChainedPass(intoFilter, mix[0].mem(), intoCombiner, g[0].mem());
          ASSERT_NE(chained, nullptr);
          for (int i = 0; i < 2; ++i) {
            if (parted == Parted::kFilter) f[i].mem()->mppIn[0] = f[i].In(0);
            if (parted == Parted::kCombiner) sum[i].mem()->mppIn[0] = sum[i].In(0);
          }
          for (int32_t tick = 0; tick < 16; ++tick) {
            for (int32_t k = 0; k < kInputs; ++k)
              for (int32_t l = 0; l < f[0].Lanes(); ++l) {
                const float x = RandomValue(rng);
                f[0].In(k)[l] = f[1].In(k)[l] = x;
                if (k < 2) mix[0].In(k)[l] = mix[1].In(k)[l] = 0.5f * x;
                if (k == 0) sum[0].In(k)[l] = sum[1].In(k)[l] = -x;
              }
            chained(mix[0].mem(), f[0].mem(), g[0].mem(), sum[0].mem());
            for (int s = 0; s < 4; ++s) kernels[s](stages[s][1].mem());
            for (VectorMem* m : stages) ASSERT_EQ(m[0].OutBits(), m[1].OutBits()) << "tick " << tick;
          }
        }
      }
    }
  }
  EXPECT_EQ(filters, 19);
}

// Two neighbouring oscillators of one wide kind, as the generated code runs them (one pass) and
// as the two kernels one after the other: the same bits in every cell of both, with the second
// reading the first's output and the first the second's (a feedback wire); also for memories
// whose vector counts have come apart.
TEST_F(WideVectorKernels, TwoOscillatorsOfAKindInOnePassGiveTheBitsOfTheTwoKernels) {
  FlushToZero ftz;
  int32_t oscillators = 0;
  for (int32_t type : ExpectedWideTypes()) {
    if (type < 170 || type > 192) continue;
    ++oscillators;
    const Forms forms = FormsOf(type, true);
    for (int32_t voices : {3, 6, 13, 37}) {
      for (int32_t otherVoices : {voices, voices + 8}) {
        SCOPED_TRACE(::testing::Message() << "type " << type << " voices " << voices << " and " << otherVoices);
        const bool apart = otherVoices != voices;
        const bool two = voices >= 5 && voices <= 8;
        const Kernel kernel = two ? forms.pair : forms.loop;
        std::mt19937 rng(static_cast<uint32_t>(type * 100 + voices));
        // [0]: one pass, [1]: the two kernels.
        VectorMem a[2] = {{voices, kInputs, kCells}, {voices, kInputs, kCells}};
        VectorMem b[2] = {{otherVoices, kInputs, kCells}, {otherVoices, kInputs, kCells}};
        FusedKernel fused = FindFusedPass(kernel, a[0].mem(), kernel, b[0].mem());
        if (apart) {
          EXPECT_EQ(fused, nullptr) << "memories of other voices";
          // Found while the counts were equal, run after they came apart.
          VectorMem like(voices, kInputs, kCells);
          fused = FindFusedPass(kernel, a[0].mem(), kernel, like.mem());
        }
        ASSERT_NE(fused, nullptr);
        for (VectorMem* m : {a, b})
          for (int32_t k = 0; k < kCells; ++k)
            for (int32_t l = 0; l < m[0].Lanes(); ++l) m[0].Out(k)[l] = m[1].Out(k)[l] = RandomValue(rng);
        for (int i = 0; i < 2; ++i) {
          b[i].mem()->mppIn[0] = a[i].Out(2);
          if (!apart) a[i].mem()->mppIn[1] = b[i].Out(2);
        }
        for (int32_t tick = 0; tick < 24; ++tick) {
          for (VectorMem* m : {a, b})
            for (int32_t k = 0; k < kInputs; ++k)
              for (int32_t l = 0; l < m[0].Lanes(); ++l)
                if (tick == 0 || rng() % 4 == 0) m[0].In(k)[l] = m[1].In(k)[l] = RandomValue(rng);
          ASSERT_NO_FATAL_FAILURE(ExpectThePassGivesTheTwoKernels(fused, kernel, kernel, a, b, tick));
        }
      }
    }
  }
  EXPECT_EQ(oscillators, 19);
}

}  // namespace
}  // namespace kernels
