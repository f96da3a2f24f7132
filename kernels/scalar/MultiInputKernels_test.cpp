// Tests of the Adder, Multiplier, Mixer and Stereo Mixer kernels and of their choice by count.
#include "kernels/scalar/MultiInputKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "engine/KernelChoice.h"
#include "engine/ScalarKernels.h"
#include "engine/ModuleMemoryTestSupport.h"
#include "engine/TModulMem.h"
#include "kernels/bodies/PerInputCells.h"
#include "structure/definitions/KernelTables.h"

namespace {

using A = kernels::PerInputCells;  // the audio-rate Adder and Multiplier write its output cell
using M = kernels::MixerCells;
using S = kernels::StereoMixerCells;


using KernelTables::kManyVoices;
using KernelTables::kOneVoice;

// Copies the bits out with memcpy, so checks can tell -0.0 from 0.0 and compare NaN payloads,
// which == on floats cannot do.
uint32_t BitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
// The reverse of BitsOf, used to feed a kernel a chosen NaN payload or signed zero.
float FromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

using memtest::MemDeleter;

// A memory with `numIn` input links and `numOut` cells; connect() gives input k its own values,
// one per voice; unconnected inputs keep the zero block.
struct KernelMem {
  std::unique_ptr<TModulMem, MemDeleter> mem;
  // Owns the values the input links point into, one inner vector per input, so it has to live as
  // long as a kernel runs on mem.
  std::vector<std::vector<float>> sources;

  // numOut counts the value cells of the memory, not just its outputs: a Mixer needs channels + 1.
  // A width above 1 rounds the lanes up to whole vectors, so 6 voices at width 4 take 8 lanes.
  KernelMem(int32_t voices, int32_t numIn, int32_t numOut, int32_t width = 1)
      : mem(CreateMemoryRecord(nullptr, voices)), sources(static_cast<size_t>(numIn)) {
    CellCounts counts;
    counts.numIn = numIn;
    counts.numOut = numOut;
    // A fatal ASSERT cannot be used in a constructor, so a failed allocation is recorded here and
    // the test goes on.
    EXPECT_TRUE(AllocValueArrays(mem.get(), counts, width));
  }
  bool OneVoice() const { return mem->mNumVoices == 1; }
  // Moves the values in and then points the link at the new buffer, so a second call for the same
  // k replaces the earlier source. perVoice must hold a value for each voice the kernel reads.
  void Connect(int32_t k, std::vector<float> perVoice) {
    sources[static_cast<size_t>(k)] = std::move(perVoice);
    mem->mppIn[k] = sources[static_cast<size_t>(k)].data();
  }
  // A one-voice memory is reached through mem->Cell(k) and v is ignored; with more voices v
  // indexes the cell's array. The reference serves both for setting gains and for reading outputs.
  float& Cell(int32_t k, int32_t v) { return OneVoice() ? mem->Cell(k) : mem->CellArray(k)[v]; }
  // The kernel form must match the memory: callers pass the one-voice form exactly when the memory
  // has one voice. The ASSERT leaves only Run on a null kernel, so the caller's later checks still
  // execute.
  void Run(Kernel kernel) {
    ASSERT_NE(kernel, nullptr);
    kernel(mem.get());
  }
};

// ---------------------------------------------------------------- Adder and Multiplier

float SumOf(const std::vector<float>& in) {
  // Starts from the first input, so the vector must not be empty. Seeding with 0.0 would lose a
  // sign: -0.0 + -0.0 is -0.0, but 0.0 + -0.0 is 0.0. Because results are compared by bits, the
  // order of the additions and the single rounding at the return are part of the expectation.
  double s = in[0];
  for (size_t k = 1; k < in.size(); ++k) s += in[k];
  return static_cast<float>(s);
}
float ProductOf(const std::vector<float>& in) {
  // Same scheme as SumOf: double partial products in input order, one rounding at the end, at
  // least one input.
  double p = in[0];
  for (size_t k = 1; k < in.size(); ++k) p *= in[k];
  return static_cast<float>(p);
}

// Gives the inputs of each voice their own values and compares every output with SumOf or
// ProductOf bit for bit. The counts include both ends of the range, 2 and 64, and each count runs
// in the one-voice and the many-voice form.
TEST(AdderMultKernels, EveryVoiceGetsSumAndProductOfItsOwnInputs) {
  const int32_t counts[] = {2, 3, 6, 7, 13, 64};
  const int32_t voiceCounts[] = {1, 3};
  for (int32_t type : {scalar::kTypeAdder, scalar::kTypeMultiplier}) {
    for (int32_t k : counts) {
      for (int32_t voices : voiceCounts) {
        SCOPED_TRACE(testing::Message() << "type " << type << ", " << k << " inputs, " << voices << " voices");
        KernelMem m(voices, k, 1);
        std::vector<std::vector<float>> perVoice(static_cast<size_t>(voices));
        for (int32_t i = 0; i < k; ++i) {
          std::vector<float> values;
          // For input 1 and voice 1 the value below is 1 + 0.01 * ((7 + 3) % 11) - 0.05 = 1.05.
          for (int32_t v = 0; v < voices; ++v) {
            // Distinct per input and voice, near 1 so that 64-term products stay finite.
            const float x = 1.0f + 0.01f * static_cast<float>((i * 7 + v * 3) % 11) - 0.05f * static_cast<float>(v);
            values.push_back(x);
            // The same value is kept twice: values lists one input over the voices, as Connect
            // wants it, and perVoice lists one voice over the inputs, as SumOf and ProductOf want
            // it.
            perVoice[static_cast<size_t>(v)].push_back(x);
          }
          m.Connect(i, values);
        }
        const bool one = voices == 1;
        m.Run(scalar::SelectMultiInputKernel(type, k, one ? kOneVoice : kManyVoices));
        for (int32_t v = 0; v < voices; ++v) {
          const std::vector<float>& in = perVoice[static_cast<size_t>(v)];
          const float want = type == scalar::kTypeAdder ? SumOf(in) : ProductOf(in);
          EXPECT_EQ(BitsOf(m.Cell(A::kOutput, v)), BitsOf(want)) << "voice " << v;
        }
      }
    }
  }
}

// Runs the largest members on known values: 64 ones add up to 64 and multiply to 1. The Multiplier
// runs on the same memory after the Adder, so its 1.0 also shows that the old 64.0 is overwritten
// and not used.
TEST(AdderMultKernels, SixtyFourOnesAndUnconnectedInputs) {
  for (int32_t voices : {1, 4}) {
    const Kernel add = scalar::AdderKernelFor(64, voices == 1);
    const Kernel mult = scalar::MultKernelFor(64, voices == 1);
    KernelMem m(voices, 64, 1);
    for (int32_t i = 0; i < 64; ++i) m.Connect(i, std::vector<float>(static_cast<size_t>(voices), 1.0f));
    m.Run(add);
    for (int32_t v = 0; v < voices; ++v) EXPECT_EQ(m.Cell(A::kOutput, v), 64.0f);
    m.Run(mult);
    for (int32_t v = 0; v < voices; ++v) EXPECT_EQ(m.Cell(A::kOutput, v), 1.0f);

    // Nothing connected: every input reads 0.0 from the zero block.
    KernelMem open(voices, 64, 1);
    // A leftover that the kernel must replace although every input is zero. The comparison with
    // the bits 0u below also rejects -0.0.
    open.Cell(A::kOutput, 0) = 5.0f;
    open.Run(add);
    for (int32_t v = 0; v < voices; ++v) EXPECT_EQ(BitsOf(open.Cell(A::kOutput, v)), 0u);
  }
}

// Register-precision cases: intermediate results beyond the float range, denormal results,
// signed zeros and NaN from unconnected inputs.
struct NumericCase {
  const char* name;
  // Goes straight to SelectMultiInputKernel: 110 is kTypeAdder, 111 is kTypeMultiplier.
  int32_t type;
  std::vector<float> in;  // NaN marks an unconnected input
  // A NaN here accepts any NaN as the result; every other value is compared by bits.
  float want;
};

// Shows that only the store rounds to float. 3e38 + 3e38 = 6e38 exceeds the largest float, about
// 3.4e38, but fits a double, so adding -3e38 comes back to 3e38. Without the third input the 6e38
// reaches the store and becomes infinity. A float partial sum would already be infinite in the
// first case.
TEST(AdderMultKernels, IntermediatesStayInDoublePrecision) {
  const float inf = std::numeric_limits<float>::infinity();
  // A marker, not an input value: the loop below skips Connect for it, so the kernel reads 0.0
  // there.
  const float open = std::numeric_limits<float>::quiet_NaN();
  // The denormal product, 1e-40, lies between the smallest denormal float, about 1.4e-45, and the
  // smallest normal one, about 1.2e-38; 1e-60 is below both and rounds to 0. With an unconnected
  // input, -0.0 + 0.0 gives 0.0, -2 * 0.0 gives -0.0, and infinity * 0.0 gives NaN.
  const std::vector<NumericCase> cases = {
      {"sum beyond float range and back", 110, {3e38f, 3e38f, -3e38f}, 3e38f},
      {"sum overflows at the store", 110, {3e38f, 3e38f}, inf},
      {"product beyond float range and back", 111, {1e30f, 1e30f, 1e-30f}, static_cast<float>(1e30 * 1e30 * 1e-30)},
      {"denormal product", 111, {1e-20f, 1e-20f}, static_cast<float>(1e-20 * 1e-20)},
      {"product below every denormal", 111, {1e-30f, 1e-30f}, 0.0f},
      {"minus zero plus unconnected", 110, {-0.0f, open}, 0.0f},
      {"negative times unconnected", 111, {-2.0f, open}, -0.0f},
      {"infinity times unconnected", 111, {inf, open}, std::numeric_limits<float>::quiet_NaN()},
  };
  for (const NumericCase& c : cases) {
    for (int32_t voices : {1, 2}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << voices << " voices");
      const int32_t k = static_cast<int32_t>(c.in.size());
      KernelMem m(voices, k, 1);
      for (int32_t i = 0; i < k; ++i)
        if (!std::isnan(c.in[static_cast<size_t>(i)]))
          m.Connect(i, std::vector<float>(static_cast<size_t>(voices), c.in[static_cast<size_t>(i)]));
      m.Run(scalar::SelectMultiInputKernel(c.type, k, voices == 1 ? kOneVoice : kManyVoices));
      for (int32_t v = 0; v < voices; ++v) {
        // NaN compares unequal to itself and its sign and payload are not fixed by the
        // multiplication, so only its being a NaN is checked.
        if (std::isnan(c.want)) {
          EXPECT_TRUE(std::isnan(m.Cell(A::kOutput, v)));
        } else {
          EXPECT_EQ(BitsOf(m.Cell(A::kOutput, v)), BitsOf(c.want));
        }
      }
    }
  }
  EXPECT_GT(static_cast<float>(1e-20 * 1e-20), 0.0f);  // the denormal case is not a flush to zero
}

// With one input the choice falls on the copy kernels, which must not do arithmetic: adding 0.0 to
// the first pattern, -0.0, would turn it into 0.0. The other two are a quiet NaN with payload bits
// and minus infinity.
TEST(AdderMultKernels, OneInputCopiesThePatternUnchanged) {
  for (uint32_t pattern : {0x80000000u, 0x7FC01234u, 0xFF800000u}) {
    for (int32_t voices : {1, 3}) {
      KernelMem m(voices, 1, 1);
      m.Connect(0, std::vector<float>(static_cast<size_t>(voices), FromBits(pattern)));
      m.Run(scalar::SelectMultiInputKernel(scalar::kTypeAdder, 1, voices == 1 ? kOneVoice : kManyVoices));
      for (int32_t v = 0; v < voices; ++v) EXPECT_EQ(BitsOf(m.Cell(A::kOutput, v)), pattern);
    }
  }
}

// Lanes 6 and 7 belong to no voice. The inputs hold values there too, so a kernel that ran over
// all 8 lanes would store 7 and 8; instead the planted -9.0 and the initial 0.0 must survive.
TEST(AdderMultKernels, SpareLanesOfTheVectorWidthStayUntouched) {
  KernelMem m(6, 2, 1, /*width=*/4);  // 2 vectors: lanes 6 and 7 are spare
  ASSERT_EQ(m.mem->Lanes(), 8);
  m.Connect(0, std::vector<float>(8, 1.0f));
  m.Connect(1, {0, 1, 2, 3, 4, 5, 6, 7});
  m.mem->CellArray(A::kOutput)[6] = -9.0f;
  m.Run(scalar::AdderKernelFor(2, false));
  for (int32_t v = 0; v < 6; ++v) EXPECT_EQ(m.Cell(A::kOutput, v), 1.0f + static_cast<float>(v));
  EXPECT_EQ(m.mem->CellArray(A::kOutput)[6], -9.0f);
  EXPECT_EQ(m.mem->CellArray(A::kOutput)[7], 0.0f);
}

// ---------------------------------------------------------------- choice by count

TEST(MultiInputKernelChoice, MembersByTypeAndInputPortCount) {
  // ports counts input ports, not channels; has tells whether both voice variants must yield a
  // kernel.
  struct Case {
    int32_t type;
    int32_t ports;
    bool has;
  };
  // A Mixer channel takes two ports, so 64 ports are 32 channels and 66 would be a 33rd. A Stereo
  // Mixer channel takes three: 63 ports are 21 channels, 66 would be 22, and counts such as 4 and
  // 5 do not divide. Types 112 and 154 are outside the family and yield null.
  const Case cases[] = {
      {110, 0, false}, {110, 1, true},  {110, 2, true},  {110, 64, true}, {110, 65, false},
      {111, 1, true},  {111, 33, true}, {111, 65, false}, {156, 0, false}, {156, 2, true},
      {156, 3, false}, {156, 64, true}, {156, 66, false}, {157, 2, false}, {157, 3, true},
      {157, 4, false}, {157, 5, false}, {157, 63, true}, {157, 64, false}, {157, 66, false},
      {112, 2, false}, {154, 3, false},
  };
  for (const Case& c : cases) {
    for (int32_t variant : {kOneVoice, kManyVoices}) {
      const Kernel k = scalar::SelectMultiInputKernel(c.type, c.ports, variant);
      EXPECT_EQ(k != nullptr, c.has) << "type " << c.type << ", " << c.ports << " ports, variant " << variant;
    }
  }
  // Adder and Multiplier share the engine's copy kernels at one port, since the sum and the
  // product of a single input are that input.
  EXPECT_EQ(scalar::SelectMultiInputKernel(110, 1, kManyVoices), &ScalarKernels::CopyKernel);
  EXPECT_EQ(scalar::SelectMultiInputKernel(111, 1, kOneVoice), &ScalarKernels::CopyKernelSingle);
  // One member per count and voice form.
  EXPECT_NE(scalar::AdderKernelFor(5, true), scalar::AdderKernelFor(5, false));
  EXPECT_NE(scalar::AdderKernelFor(5, false), scalar::AdderKernelFor(6, false));
  EXPECT_NE(scalar::AdderKernelFor(5, false), scalar::MultKernelFor(5, false));
  // The selector counts ports, the KernelFor functions count channels: 8 / 2 = 4 for the Mixer and
  // 9 / 3 = 3 for the Stereo Mixer.
  EXPECT_EQ(scalar::SelectMultiInputKernel(156, 8, kManyVoices), scalar::MixerKernelFor(4, false));
  EXPECT_EQ(scalar::SelectMultiInputKernel(157, 9, kOneVoice), scalar::StereoMixerKernelFor(3, true));
}

// ---------------------------------------------------------------- Mixer

TEST(MixerKernels, WeightedSumPerVoiceWithTheStoredGains) {
  // Channel counts 1 and 32 are the ends of the Mixer's range. The expected value is built per
  // voice in channel order, beside the cells and inputs it is made of.
  for (int32_t channels : {1, 2, 5, 32}) {
    for (int32_t voices : {1, 3}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << voices << " voices");
      // One gain cell per channel plus one output cell.
      KernelMem m(voices, channels, channels + 1);
      std::vector<double> want(static_cast<size_t>(voices), 0.0);
      for (int32_t c = 0; c < channels; ++c) {
        std::vector<float> in;
        for (int32_t v = 0; v < voices; ++v) {
          const float x = 0.5f + 0.125f * static_cast<float>((c + 2 * v) % 5);
          // For channel 3 and voice 1, x is 0.5 + 0.125 * (5 % 5) = 0.5 and g is 0.3 + 0.01 =
          // 0.31, which adds about 0.155 to that voice.
          const float g = 0.1f * static_cast<float>(c % 7) + 0.01f * static_cast<float>(v);
          in.push_back(x);
          m.Cell(M::Gain(c), v) = g;
          // Widening g first makes the product itself double. A float product would be rounded
          // once more and could change the last bit of the expected value.
          want[static_cast<size_t>(v)] += static_cast<double>(g) * x;
        }
        m.Connect(c, in);
      }
      m.Run(scalar::MixerKernelFor(channels, voices == 1));
      for (int32_t v = 0; v < voices; ++v)
        EXPECT_EQ(BitsOf(m.Cell(M::Output(channels), v)), BitsOf(static_cast<float>(want[static_cast<size_t>(v)])));
    }
  }
}

// Small two-channel mixes whose results are known without a reference loop. Cells keep their
// values between runs, so the second mix has to set both gains again.
TEST(MixerKernels, GainsAndUnconnectedInputs) {
  for (int32_t voices : {1, 2}) {
    const bool one = voices == 1;
    // Gain 1 on channel 0 and 0 on channel 1: the output is channel 0 exactly.
    KernelMem m(voices, 2, 3);
    m.Connect(0, std::vector<float>(static_cast<size_t>(voices), 0.3f));
    m.Connect(1, std::vector<float>(static_cast<size_t>(voices), 7.0f));
    // Gain(1) is left alone and relies on fresh cells being 0.0, which removes the 7.0 of channel
    // 1.
    for (int32_t v = 0; v < voices; ++v) m.Cell(M::Gain(0), v) = 1.0f;
    m.Run(scalar::MixerKernelFor(2, one));
    for (int32_t v = 0; v < voices; ++v) EXPECT_EQ(m.Cell(M::Output(2), v), 0.3f);
    // Gains 0.5 and 0.25 with inputs 1 and -2 cancel.
    for (int32_t v = 0; v < voices; ++v) {
      m.Cell(M::Gain(1), v) = 0.25f;
      m.Cell(M::Gain(0), v) = 0.5f;
    }
    m.Connect(0, std::vector<float>(static_cast<size_t>(voices), 1.0f));
    m.Connect(1, std::vector<float>(static_cast<size_t>(voices), -2.0f));
    m.Run(scalar::MixerKernelFor(2, one));
    for (int32_t v = 0; v < voices; ++v) EXPECT_EQ(m.Cell(M::Output(2), v), 0.0f);
    // An unconnected input adds nothing whatever its gain; fresh gains (0.0) pass nothing.
    KernelMem open(voices, 2, 3);
    // Channel 1 has a signal but a gain of 0.0, channel 0 a gain of 3.0 but no signal: 3 * 0 + 0 *
    // 4 = 0.
    open.Connect(1, std::vector<float>(static_cast<size_t>(voices), 4.0f));
    for (int32_t v = 0; v < voices; ++v) open.Cell(M::Gain(0), v) = 3.0f;
    open.Run(scalar::MixerKernelFor(2, one));
    for (int32_t v = 0; v < voices; ++v) EXPECT_EQ(open.Cell(M::Output(2), v), 0.0f);
  }
}

// ---------------------------------------------------------------- Stereo Mixer

TEST(StereoMixerKernels, LeftAndRightSumsOfTheSideGains) {
  // The two sides are summed separately from one shared input per channel; 1 and 21 are the ends
  // of the channel range.
  for (int32_t channels : {1, 2, 21}) {
    for (int32_t voices : {1, 2}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << voices << " voices");
      // Left gain, right gain, pan and level for each channel, plus the two outputs: 86 cells for
      // 21 channels.
      KernelMem m(voices, channels, 4 * channels + 2);
      std::vector<double> wantL(static_cast<size_t>(voices), 0.0);
      std::vector<double> wantR(static_cast<size_t>(voices), 0.0);
      for (int32_t c = 0; c < channels; ++c) {
        std::vector<float> in;
        for (int32_t v = 0; v < voices; ++v) {
          const float x = 1.0f - 0.25f * static_cast<float>((c + v) % 3);
          const float l = 0.2f * static_cast<float>(c % 4) + 0.1f * static_cast<float>(v);
          // Keeps the two gains apart so that swapped sides would show: channel 1 of voice 0 has
          // 0.2 on the left and 1.3 on the right.
          const float r = 1.5f - l;
          in.push_back(x);
          m.Cell(S::LeftGain(c), v) = l;
          m.Cell(S::RightGain(c), v) = r;
          m.Cell(S::Pan(c), v) = 100.0f;  // pan and level cells are not read by the kernel
          m.Cell(S::Level(c), v) = 100.0f;
          wantL[static_cast<size_t>(v)] += static_cast<double>(l) * x;
          wantR[static_cast<size_t>(v)] += static_cast<double>(r) * x;
        }
        m.Connect(c, in);
      }
      m.Run(scalar::StereoMixerKernelFor(channels, voices == 1));
      for (int32_t v = 0; v < voices; ++v) {
        // Both outputs sit at fixed cells, unlike the Mixer's, whose place depends on the channel
        // count.
        EXPECT_EQ(BitsOf(m.Cell(S::kLeftOutput, v)), BitsOf(static_cast<float>(wantL[static_cast<size_t>(v)])));
        EXPECT_EQ(BitsOf(m.Cell(S::kRightOutput, v)), BitsOf(static_cast<float>(wantR[static_cast<size_t>(v)])));
      }
    }
  }
}

// With both gains at 1, each side is 1 * 0 = 0. The 9.0 left in one output shows that a zero sum
// is still stored.
TEST(StereoMixerKernels, UnconnectedInputReachesNeitherSide) {
  KernelMem m(2, 1, 6);
  for (int32_t v = 0; v < 2; ++v) m.Cell(S::LeftGain(0), v) = m.Cell(S::RightGain(0), v) = 1.0f;
  m.Cell(S::kLeftOutput, 0) = 9.0f;
  m.Run(scalar::StereoMixerKernelFor(1, false));
  for (int32_t v = 0; v < 2; ++v) {
    EXPECT_EQ(m.Cell(S::kLeftOutput, v), 0.0f);
    EXPECT_EQ(m.Cell(S::kRightOutput, v), 0.0f);
  }
}

// ---------------------------------------------------------------- through the engine

// Audio In -> inputs 0 and 2 of a three-input Adder (input 1 unconnected) -> Audio Out.
TEST(MultiInputKernelsInEngine, AudioRateAdderRunsItsMemberEveryTick) {
  // Registration has to come before the engine builds its process list, or the list would be made
  // without these kernels.
  scalar::RegisterScalarKernels();
  ASSERT_EQ(GetKernelSelectors().multiInputKernel, &scalar::SelectMultiInputKernel);
  using namespace enginetest;
  EngineFixture f;
  TSModul* ain = AddAudio(f.root, kTypeAudioIn);
  // Three input ports, of which two get wires: the member is chosen by ports, so the check below
  // expects the one for 3.
  TSModul* add = AddAudio(f.root, scalar::kTypeAdder, 3);
  TSModul* aout = AddAudio(f.root, kTypeAudioOut);
  ASSERT_TRUE(Connect(ain, 0, add, 0));
  ASSERT_TRUE(Connect(ain, 0, add, 2));
  ASSERT_TRUE(Connect(add, 0, aout, 0));
  f.engine->SetAudioInModule(ain);
  f.engine->SetAudioOutModule(aout);
  // Called once the modules, the wires and both audio ends are set; the checks that follow look at
  // the memory and the kernel choice it leaves.
  f.engine->UpdateAfterChange(f.root);
  ASSERT_NE(add->mpMem, nullptr);
  EXPECT_EQ(SelectScalarKernelSingle(add), scalar::AdderKernelFor(3, true));

  std::vector<float> in = {0.25f, -0.5f, 0.125f, 1.0f};
  // The -7.0 fill would remain visible in any sample the engine did not write.
  std::vector<std::vector<float>> out(kEngineChannels, std::vector<float>(in.size(), -7.0f));
  const float* ins[1] = {in.data()};
  float* outs[kEngineChannels];
  for (int c = 0; c < kEngineChannels; ++c) outs[c] = out[static_cast<size_t>(c)].data();
  f.engine->ProcessBlock(ins, outs, 1, kEngineChannels, static_cast<int>(in.size()));
  // Inputs 0 and 2 carry the same sample and input 1 reads 0, so x + 0 + x = 2x: 0.25 gives 0.5.
  // Equal indices on both sides also demand that the path adds no delay.
  for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[0][i], 2.0f * in[i]) << i;
}

}  // namespace
