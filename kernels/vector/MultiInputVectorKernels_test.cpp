// The vector Adder, Multiplier, Mixer and Stereo Mixer through the engine's kernel choice: every
// input count and a spread of voice counts against a float model of their summation order (bit
// for bit, spare lanes included) and against the scalar kernels (within the rounding of each
// step); the forms against each other; golden values; inputs wired to the module's own output;
// the two-input Adder and Multiplier fused with the voice combiner after them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/FusedPasses.h"
#include "engine/KernelChoice.h"
#include "engine/ZeroBlock.h"
#include "kernels/bodies/KernelSupport.h"
#include "kernels/bodies/MixerCells.h"
#include "kernels/scalar/MultiInputKernels.h"
#include "kernels/vector/VectorKernelTable.h"
#include "kernels/vector/VectorTestSupport.h"

namespace kernels {
namespace {

using testing::FlushToZero;
using testing::VectorKernelsOn;
using testing::VectorMem;
using Module = testing::BareModule;

const bool kInstalled = (scalar::RegisterScalarKernels(), vector::InstallVectorKernels(), true);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Type : int32_t { kAdder = 110, kMultiplier = 111, kMixer = 156, kStereo = 157 };

const char* NameOf(Type t) {
  switch (t) {
    case Type::kAdder: return "Adder";
    case Type::kMultiplier: return "Multiplier";
    case Type::kMixer: return "Mixer";
    case Type::kStereo: return "StereoMixer";
  }
  return "";
}

// Signal inputs, input ports and value cells of a type with `count` signals (channels).
int32_t PortsOf(Type t, int32_t count) {
  return t == Type::kMixer ? 2 * count : t == Type::kStereo ? 3 * count : count;
}
int32_t CellsOf(Type t, int32_t count) {
  return t == Type::kMixer ? count + 1 : t == Type::kStereo ? 4 * count + 2 : 1;
}
int32_t MaxCount(Type t) {
  return t == Type::kMixer ? MixerCells::kMaxChannels
                           : t == Type::kStereo ? StereoMixerCells::kMaxChannels : 64;
}

// A module of a type over its own memory, with the gain cells of its type.
struct Fixture {
  Fixture(Type t, int32_t count, int32_t voices)
      : type(t), n(count), vm(voices, PortsOf(t, count), CellsOf(t, count)),
        module(static_cast<int32_t>(t), vm.mem(), PortsOf(t, count)) {}
  float* Gain(int32_t k, bool right = false) {
    if (type == Type::kMixer) return vm.Out(MixerCells::Gain(k));
    return vm.Out(right ? StereoMixerCells::RightGain(k) : StereoMixerCells::LeftGain(k));
  }
  // The outputs the kernel writes: cell 0, the Mixer's cell n, the Stereo Mixer's 0 and 1.
  std::vector<int32_t> Outputs() const {
    if (type == Type::kMixer) return {MixerCells::Output(n)};
    if (type == Type::kStereo) return {StereoMixerCells::kLeftOutput, StereoMixerCells::kRightOutput};
    return {0};
  }
  void ClearOutputs() {
    for (int32_t k : Outputs())
      for (int32_t lane = 0; lane < vm.Lanes(); ++lane) vm.Out(k)[lane] = BitsFloat(0x7FC00001u);
  }
  std::vector<uint32_t> OutputBits() {
    std::vector<uint32_t> bits;
    for (int32_t k : Outputs())
      for (int32_t lane = 0; lane < vm.Lanes(); ++lane) bits.push_back(FloatBits(vm.Out(k)[lane]));
    return bits;
  }
  Type type;
  int32_t n;
  VectorMem vm;
  Module module;
};

// The float model of the summation order, one lane: outputs in Fixture::Outputs() order.
std::vector<float> Model(Fixture& f, int32_t lane) {
  auto x = [&](int32_t k) { return f.vm.In(k)[lane]; };
  const int32_t n = f.n;
  switch (f.type) {
    case Type::kAdder:
    case Type::kMultiplier: {
      if (n == 1) return {x(0)};
      const bool mult = f.type == Type::kMultiplier;
      float acc = mult ? x(n - 2) * x(n - 1) : x(n - 2) + x(n - 1);
      for (int32_t k = n - 3; k >= 0; --k) acc = mult ? acc * x(k) : acc + x(k);
      return {acc};
    }
    case Type::kMixer: {
      float s = f.Gain(n - 1)[lane] * x(n - 1);
      for (int32_t k = n - 2; k >= 0; --k) s = f.Gain(k)[lane] * x(k) + s;
      return {s};
    }
    case Type::kStereo: {
      std::vector<float> out;
      for (bool right : {false, true}) {
        float s = x(n - 1) * f.Gain(n - 1, right)[lane];
        for (int32_t k = n - 2; k >= 0; --k) s = x(k) * f.Gain(k, right)[lane] + s;
        out.push_back(s);
      }
      return out;
    }
  }
  return {};
}

// Any two NaNs count as equal: the compiler may commute the operands of a sum or product.
bool SameBits(uint32_t a, uint32_t b) {
  return a == b || (std::isnan(BitsFloat(a)) && std::isnan(BitsFloat(b)));
}

const float kSpecials[] = {0.0f, -0.0f, kNaN, -kNaN, kInf, -kInf, 1e-40f, -1e-40f, FLT_MIN, FLT_MAX,
                           1e30f, -1e30f, 1e-30f};

// Fills every lane's inputs and gains; marks the lanes where a special value went in.
std::vector<bool> Fill(Fixture& f, std::mt19937& rng) {
  std::vector<bool> special(static_cast<size_t>(f.vm.Lanes()), false);
  const bool mult = f.type == Type::kMultiplier;
  auto draw = [&](size_t lane) {
    if (rng() % 16 == 0) {
      special[lane] = true;
      return kSpecials[rng() % std::size(kSpecials)];
    }
    // Products stay near 1 so no finite lane overflows or flushes.
    const float mag = mult ? std::uniform_real_distribution<float>(0.6f, 1.6f)(rng)
                           : std::uniform_real_distribution<float>(0.0f, 100.0f)(rng);
    return rng() % 2 ? mag : -mag;
  };
  for (int32_t lane = 0; lane < f.vm.Lanes(); ++lane) {
    const auto l = static_cast<size_t>(lane);
    for (int32_t k = 0; k < f.n; ++k) f.vm.In(k)[lane] = draw(l);
    if (f.type == Type::kMixer || f.type == Type::kStereo)
      for (int32_t k = 0; k < f.n; ++k) {
        f.Gain(k)[lane] = std::uniform_real_distribution<float>(0.0f, 2.0f)(rng);
        if (f.type == Type::kStereo)
          f.Gain(k, true)[lane] = std::uniform_real_distribution<float>(0.0f, 2.0f)(rng);
      }
  }
  return special;
}

// The bound on the scalar kernel's distance: n roundings of the sum of the terms' magnitudes
// (for the product, n roundings of the product).
double Bound(Fixture& f, int32_t lane, int32_t side, double scalarValue) {
  const double ulp = std::ldexp(1.0, -24) * f.n;
  if (f.type == Type::kMultiplier) return ulp * std::fabs(scalarValue) + FLT_MIN;
  double sum = 0;
  for (int32_t k = 0; k < f.n; ++k) {
    double term = std::fabs(f.vm.In(k)[lane]);
    if (f.type != Type::kAdder) term *= std::fabs(f.Gain(k, side == 1)[lane]);
    sum += term;
  }
  return ulp * sum + FLT_MIN;
}

const Type kTypes[] = {Type::kAdder, Type::kMultiplier, Type::kMixer, Type::kStereo};
const int32_t kVoiceCounts[] = {2, 3, 4, 5, 8, 9, 1024};

class MultiInputVectorKernels : public ::testing::TestWithParam<Type> {
 protected:
  // Other tests may empty a slot to try the table; every case starts from the installed set.
  void SetUp() override { vector::RegisterMultiInputVectorKernels(); }
};

void CheckEveryCountEqualsTheModelAndTheScalarKernel(const Type type) {
  const FlushToZero ftz;
  std::mt19937 rng(static_cast<uint32_t>(type));
  for (int32_t count = 1; count <= MaxCount(type); ++count) {
    for (int32_t voices : kVoiceCounts) {
      Fixture f(type, count, voices);
      const std::vector<bool> special = Fill(f, rng);
      const std::string where = std::string(NameOf(type)) + " count " + std::to_string(count) +
                                " voices " + std::to_string(voices);
      Kernel scalarKernel = nullptr;
      {
        const VectorKernelsOn off(false);
        scalarKernel = ChooseModuleKernel(f.module.get());
      }
      const VectorKernelsOn on;
      const Kernel chosen = ChooseModuleKernel(f.module.get());
      ASSERT_NE(chosen, nullptr) << where;
      ASSERT_NE(chosen, scalarKernel) << where;

      f.ClearOutputs();
      chosen(f.vm.mem());
      const std::vector<uint32_t> vec = f.OutputBits();
      const int32_t lanes = f.vm.Lanes();
      for (int32_t lane = 0; lane < lanes; ++lane) {
        const std::vector<float> model = Model(f, lane);
        for (size_t side = 0; side < model.size(); ++side)
          ASSERT_TRUE(SameBits(vec[side * static_cast<size_t>(lanes) + static_cast<size_t>(lane)],
                               FloatBits(model[side])))
              << where << " lane " << lane << " side " << side;
      }

      // Alternative (direct) form: the same bits on every lane.
      const Kernel direct = GetModuleAlternativeKernel(f.module.get());
      ASSERT_NE(direct, nullptr) << where;
      f.ClearOutputs();
      direct(f.vm.mem());
      const std::vector<uint32_t> d = f.OutputBits();
      for (size_t i = 0; i < d.size(); ++i) ASSERT_TRUE(SameBits(d[i], vec[i])) << where << " direct at " << i;

      ASSERT_NE(scalarKernel, nullptr) << where;
      f.ClearOutputs();
      scalarKernel(f.vm.mem());
      const std::vector<uint32_t> s = f.OutputBits();
      for (int32_t v = 0; v < voices; ++v) {
        if (special[static_cast<size_t>(v)]) continue;  // the golden cases check those lanes
        for (size_t side = 0; side < f.Outputs().size(); ++side) {
          const size_t at = side * static_cast<size_t>(lanes) + static_cast<size_t>(v);
          const double a = BitsFloat(vec[at]);
          const double b = BitsFloat(s[at]);
          ASSERT_LE(std::fabs(a - b), Bound(f, v, static_cast<int32_t>(side), b))
              << where << " voice " << v << " vector " << a << " scalar " << b;
        }
      }
    }
  }
}

TEST_P(MultiInputVectorKernels, EveryCountEqualsTheModelAndTheScalarKernel) {
  const testing::LaneWidth four(false);
  CheckEveryCountEqualsTheModelAndTheScalarKernel(GetParam());
}

// The wide forms (two voice vectors per instruction) within the same bounds.
TEST_P(MultiInputVectorKernels, WideFormsEveryCountEqualsTheModelAndTheScalarKernel) {
  if (!VM::QB::HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  const testing::LaneWidth wide(true);
  CheckEveryCountEqualsTheModelAndTheScalarKernel(GetParam());
}

// The loop, two-vector and direct forms on the same inputs; a module relaid from 4 to 5 voices
// keeps each of the first four voices' outputs.
TEST_P(MultiInputVectorKernels, FormsAndVoiceCountsAgreeBitForBit) {
  const Type type = GetParam();
  const FlushToZero ftz;
  std::mt19937 rng(static_cast<uint32_t>(type) * 3u);
  for (int32_t count : {1, 2, 3, 7, MaxCount(type)}) {
    Fixture f(type, count, 8);
    Fill(f, rng);
    const Kernel loop = vector::SelectSseKernelAny(f.module.get());
    const Kernel pair = vector::SelectSseKernel5to8(f.module.get());
    const Kernel direct = vector::SelectSseDirectKernel(f.module.get());
    ASSERT_TRUE(loop && pair && direct) << NameOf(type) << " " << count;
    std::vector<std::vector<uint32_t>> results;
    for (Kernel k : {loop, pair, direct}) {
      f.ClearOutputs();
      k(f.vm.mem());
      results.push_back(f.OutputBits());
    }
    for (size_t i = 0; i < results[0].size(); ++i) {
      EXPECT_TRUE(SameBits(results[1][i], results[0][i])) << NameOf(type) << " " << count << " pair at " << i;
      EXPECT_TRUE(SameBits(results[2][i], results[0][i])) << NameOf(type) << " " << count << " direct at " << i;
    }

    // The same inputs in a memory of 4 and one of 5 voices.
    Fixture four(type, count, 4);
    Fixture five(type, count, 5);
    for (Fixture* g : {&four, &five}) {
      for (int32_t lane = 0; lane < 4; ++lane) {
        for (int32_t k = 0; k < count; ++k) g->vm.In(k)[lane] = f.vm.In(k)[lane];
        if (type == Type::kMixer || type == Type::kStereo)
          for (int32_t k = 0; k < count; ++k) {
            g->Gain(k)[lane] = f.Gain(k)[lane];
            if (type == Type::kStereo) g->Gain(k, true)[lane] = f.Gain(k, true)[lane];
          }
      }
      const VectorKernelsOn on;
      ChooseModuleKernel(g->module.get())(g->vm.mem());
    }
    for (int32_t k : f.Outputs())
      for (int32_t v = 0; v < 4; ++v)
        EXPECT_EQ(FloatBits(five.vm.Out(k)[v]), FloatBits(four.vm.Out(k)[v]))
            << NameOf(type) << " " << count << " cell " << k << " voice " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, MultiInputVectorKernels, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<Type>& info) { return std::string(NameOf(info.param)); });
[[maybe_unused]] const bool kMultiInputListed = [] {
  for (Type t : kTypes) kernels::testing::ListDifferentialTypes({static_cast<int32_t>(t)});
  return true;
}();

// A golden case: the same inputs (and gains) in every lane, run in each voice class through the
// chosen kernel and the direct one; `check` sees every voice's outputs.
template <class Setup, class Check>
void Golden(Type type, int32_t count, Setup&& setup, Check&& check) {
  vector::RegisterMultiInputVectorKernels();
  for (int32_t voices : {4, 5, 9}) {
    Fixture f(type, count, voices);
    for (int32_t lane = 0; lane < f.vm.Lanes(); ++lane) setup(f, lane);
    const VectorKernelsOn on;
    for (Kernel k : {ChooseModuleKernel(f.module.get()), GetModuleAlternativeKernel(f.module.get())}) {
      ASSERT_NE(k, nullptr);
      const FlushToZero ftz;
      f.ClearOutputs();
      k(f.vm.mem());
      for (int32_t v = 0; v < voices; ++v) check(f, v);
    }
  }
}

template <size_t N>
auto Inputs(const float (&x)[N]) {
  return [&x](Fixture& f, int32_t lane) {
    for (size_t k = 0; k < N; ++k) f.vm.In(static_cast<int32_t>(k))[lane] = x[k];
  };
}

TEST(MultiInputVectorGolden, AdderAndMultiplier) {
  struct Case {
    Type type;
    std::vector<float> in;
    float want;
  };
  const std::vector<Case> cases = {
      {Type::kAdder, {1.0f, 1e8f, -1e8f}, 1.0f},
      {Type::kAdder, {1e8f, 1, 1, 1, 1, 1, 1, 1, 1}, 1e8f + 8.0f},
      {Type::kAdder, {1.0f, 16777216.0f, -16777216.0f}, 1.0f},
      {Type::kMultiplier, {0.1f, 0.2f, 1.3f}, static_cast<float>(0.025999998673796654)},
      {Type::kMultiplier, {1e-30f, 1e30f, 1e30f}, kInf},
      {Type::kMultiplier, {1e30f, 1e30f, 1e-30f}, 1e30f},
      {Type::kAdder, {-0.0f, 0.0f}, 0.0f},  // a lone -0 of two inputs gives +0
      {Type::kAdder, {1.5f * FLT_MIN, -FLT_MIN}, 0.0f},  // the denormal result flushes to +0
  };
  for (const Case& c : cases) {
    const auto n = static_cast<int32_t>(c.in.size());
    Golden(
        c.type, n,
        [&](Fixture& f, int32_t lane) {
          for (int32_t k = 0; k < n; ++k) f.vm.In(k)[lane] = c.in[static_cast<size_t>(k)];
        },
        [&](Fixture& f, int32_t v) {
          EXPECT_EQ(FloatBits(f.vm.Out(0)[v]), FloatBits(c.want)) << NameOf(c.type) << " " << c.in[0] << " voice " << v;
        });
  }
}

TEST(MultiInputVectorGolden, OneInputCopiesTheBits) {
  for (Type type : {Type::kAdder, Type::kMultiplier}) {
    for (uint32_t bits : {0x80000000u, 0x7FC12345u, 0xFFA00001u, 0x00000001u, 0x807FFFFFu}) {
      Golden(
          type, 1, [&](Fixture& f, int32_t lane) { f.vm.In(0)[lane] = BitsFloat(bits); },
          [&](Fixture& f, int32_t v) {
            EXPECT_EQ(FloatBits(f.vm.Out(0)[v]), bits) << NameOf(type) << " voice " << v;
          });
    }
  }
}

TEST(MultiInputVectorGolden, MixerAndStereoMixer) {
  Golden(
      Type::kMixer, 3,
      [](Fixture& f, int32_t lane) {
        const float x[3] = {1e8f, -1e8f, 1.0f};
        for (int32_t k = 0; k < 3; ++k) {
          f.vm.In(k)[lane] = x[k];
          f.Gain(k)[lane] = 1.0f;
        }
      },
      [](Fixture& f, int32_t v) { EXPECT_EQ(f.vm.Out(MixerCells::Output(3))[v], 0.0f) << v; });
  Golden(
      Type::kMixer, 3,
      [](Fixture& f, int32_t lane) {
        const float x[3] = {1.0f, std::ldexp(1.0f, -24), std::ldexp(1.0f, -24)};
        for (int32_t k = 0; k < 3; ++k) {
          f.vm.In(k)[lane] = x[k];
          f.Gain(k)[lane] = 1.0f;
        }
      },
      [](Fixture& f, int32_t v) {
        EXPECT_EQ(f.vm.Out(MixerCells::Output(3))[v], 1.0f + std::ldexp(1.0f, -23)) << v;
      });
  Golden(
      Type::kStereo, 3,
      [](Fixture& f, int32_t lane) {
        const float x[3] = {1.0f, 1e8f, -1e8f};
        for (int32_t k = 0; k < 3; ++k) {
          f.vm.In(k)[lane] = x[k];
          f.Gain(k)[lane] = 1.0f;
          f.Gain(k, true)[lane] = 0.5f;
        }
      },
      [](Fixture& f, int32_t v) { EXPECT_EQ(f.vm.Out(StereoMixerCells::kLeftOutput)[v], 1.0f) << v; });
}

// Where every operand is a NaN the payload that comes out names the operand order: the first
// operand of each step wins.
TEST(MultiInputVectorGolden, NaNPayloadsFollowTheOperandOrder) {
  const float a = BitsFloat(0x7FC00011u);
  const float b = BitsFloat(0x7FC00022u);
  const float c = BitsFloat(0xFFC00033u);
  const float d = BitsFloat(0x7FC00044u);
  struct Case {
    Type type;
    int32_t count;
    uint32_t want;
  };
  // Adder/Multiplier (a, b, c): (b op c) op a gives b. Mixer, gains (a, c), inputs (b, d):
  // a.b + c.d gives a. Stereo Mixer, inputs (b, d), gains (a, c): b.a + d.c gives b.
  for (const Case& k : {Case{Type::kAdder, 3, 0x7FC00022u}, Case{Type::kMultiplier, 3, 0x7FC00022u},
                        Case{Type::kAdder, 2, 0x7FC00011u}, Case{Type::kMixer, 2, 0x7FC00011u},
                        Case{Type::kStereo, 2, 0x7FC00022u}}) {
    Golden(
        k.type, k.count,
        [&](Fixture& f, int32_t lane) {
          if (k.type == Type::kAdder || k.type == Type::kMultiplier) {
            const float x[3] = {a, b, c};
            for (int32_t i = 0; i < k.count; ++i) f.vm.In(i)[lane] = x[i];
            return;
          }
          f.vm.In(0)[lane] = b;
          f.vm.In(1)[lane] = d;
          f.Gain(0)[lane] = a;
          f.Gain(1)[lane] = c;
        },
        [&](Fixture& f, int32_t v) {
          EXPECT_EQ(FloatBits(f.vm.Out(f.Outputs()[0])[v]), k.want) << NameOf(k.type) << " " << k.count << " voice " << v;
        });
  }
}

// 1024 voices with every input unconnected read the 256 vectors of the zero block and no more
// (the sanitizer builds check the bound).
TEST(MultiInputVectorGolden, UnconnectedInputsOfAThousandVoicesReadTheZeroBlock) {
  vector::RegisterMultiInputVectorKernels();
  const VectorKernelsOn on;
  const FlushToZero ftz;
  for (Type type : kTypes) {
    Fixture f(type, MaxCount(type), kZeroArraySize);
    ASSERT_EQ(f.vm.Lanes(), kZeroArraySize);
    for (int32_t k = 0; k < f.module.get()->mNumInPorts; ++k) f.vm.mem()->mppIn[k] = ZeroLink();
    if (type == Type::kMixer || type == Type::kStereo)
      for (int32_t k = 0; k < f.n; ++k)
        for (int32_t lane = 0; lane < kZeroArraySize; ++lane) f.Gain(k)[lane] = 1.0f;
    for (Kernel kernel : {ChooseModuleKernel(f.module.get()), GetModuleAlternativeKernel(f.module.get())}) {
      f.ClearOutputs();
      kernel(f.vm.mem());
      for (uint32_t bits : f.OutputBits()) ASSERT_EQ(bits, 0u) << NameOf(type);
    }
  }
}

// An input wired to the module's own output 0: each vector reads before it stores; the Stereo
// Mixer's R sees the L just stored.
TEST(MultiInputVectorGolden, InputWiredToTheOwnOutput) {
  vector::RegisterMultiInputVectorKernels();
  const VectorKernelsOn on;
  const FlushToZero ftz;
  for (int32_t voices : {4, 8, 12}) {
    Fixture add(Type::kAdder, 2, voices);
    for (int32_t lane = 0; lane < add.vm.Lanes(); ++lane) {
      add.vm.Out(0)[lane] = 10.0f;
      add.vm.In(1)[lane] = static_cast<float>(lane);
    }
    add.vm.mem()->mppIn[0] = add.vm.Out(0);
    ChooseModuleKernel(add.module.get())(add.vm.mem());
    for (int32_t v = 0; v < voices; ++v) EXPECT_EQ(add.vm.Out(0)[v], 10.0f + static_cast<float>(v));

    Fixture st(Type::kStereo, 1, voices);
    for (int32_t lane = 0; lane < st.vm.Lanes(); ++lane) {
      st.vm.Out(StereoMixerCells::kLeftOutput)[lane] = 3.0f;
      st.Gain(0)[lane] = 2.0f;
      st.Gain(0, true)[lane] = 0.5f;
    }
    st.vm.mem()->mppIn[0] = st.vm.Out(StereoMixerCells::kLeftOutput);
    ChooseModuleKernel(st.module.get())(st.vm.mem());
    for (int32_t v = 0; v < voices; ++v) {
      EXPECT_EQ(st.vm.Out(StereoMixerCells::kLeftOutput)[v], 6.0f);
      EXPECT_EQ(st.vm.Out(StereoMixerCells::kRightOutput)[v], 3.0f);
    }
  }
}

// The two-input Adder and Multiplier and the voice combiner reading their output, as the
// generated code runs them (one fused pass) and as the two kernels one after the other: the same
// bits in every cell, spare lanes included, on the four-lane and the wide forms and over the
// loop and two-vector forms, whole and partly used last vectors; also when the combiner's link
// has moved to another cell array since the pair was found.
TEST(MultiInputVectorFused, FusedWithTheVoiceCombinerGivesTheBitsOfTheTwoKernels) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  std::mt19937 rng(442);
  for (bool wide : {false, true}) {
    if (wide && !VM::QB::HasAvx2()) continue;
    const testing::LaneWidth width(wide);
    for (Type type : {Type::kAdder, Type::kMultiplier}) {
      for (int32_t voices : {2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 16, 17, 128}) {
        for (bool parted : {false, true}) {
          SCOPED_TRACE(::testing::Message() << NameOf(type) << " voices " << voices << (wide ? " wide" : " four lanes")
                                          << (parted ? " parted" : ""));
          // [0]: fused, [1]: the two kernels.
          Fixture a[2] = {{type, 2, voices}, {type, 2, voices}};
          VectorMem b[2] = {{voices, 1, 1}, {voices, 1, 1}};
          Fill(a[0], rng);
          for (int32_t k = 0; k < 2; ++k)
            for (int32_t lane = 0; lane < a[0].vm.Lanes(); ++lane) a[1].vm.In(k)[lane] = a[0].vm.In(k)[lane];
          for (int32_t lane = 0; lane < a[0].vm.Lanes(); ++lane)
            b[0].In(0)[lane] = b[1].In(0)[lane] = lane < voices ? static_cast<float>(lane) - 3.5f : kNaN;
          Module combiner[2] = {{442, b[0].mem(), 1}, {442, b[1].mem(), 1}};
          for (int i = 0; i < 2; ++i) {
            a[i].ClearOutputs();
            b[i].ClearOut();
            b[i].mem()->mppIn[0] = a[i].vm.Out(0);
          }
          const Kernel first = ChooseModuleKernel(a[0].module.get());
          const Kernel second = ChooseModuleKernel(combiner[0].get());
          const FusedKernel fused = FindFusedPass(first, a[0].vm.mem(), second, b[0].mem());
          ASSERT_NE(fused, nullptr);
          if (parted)
            for (int i = 0; i < 2; ++i) b[i].mem()->mppIn[0] = b[i].In(0);
          fused(a[0].vm.mem(), b[0].mem());
          first(a[1].vm.mem());
          second(b[1].mem());
          EXPECT_EQ(a[0].OutputBits(), a[1].OutputBits());
          EXPECT_EQ(b[0].OutBits(), b[1].OutBits());
        }
      }
    }
  }
}

// Counts without a member: the scalar chain answers (or nothing, as for the scalar kernels).
TEST(MultiInputVectorKernelChoice, UnservedCountsFallToTheScalarChain) {
  vector::RegisterMultiInputVectorKernels();
  struct Case {
    Type type;
    int32_t ports;
  };
  for (const Case& c : {Case{Type::kAdder, 65}, Case{Type::kMultiplier, 65}, Case{Type::kAdder, 0},
                        Case{Type::kMixer, 3}, Case{Type::kMixer, 5}, Case{Type::kStereo, 4},
                        Case{Type::kStereo, 5}, Case{Type::kStereo, 66}}) {
    VectorMem vm(4, 0, 1);
    Module m(static_cast<int32_t>(c.type), vm.mem(), c.ports);
    EXPECT_EQ(vector::SelectSseKernelAny(m.get()), nullptr) << NameOf(c.type) << " " << c.ports;
    EXPECT_EQ(vector::SelectSseDirectKernel(m.get()), nullptr) << NameOf(c.type) << " " << c.ports;
    const VectorKernelsOn on;
    Kernel scalarKernel = nullptr;
    {
      const VectorKernelsOn off(false);
      scalarKernel = ChooseModuleKernel(m.get());
    }
    EXPECT_EQ(ChooseModuleKernel(m.get()), scalarKernel) << NameOf(c.type) << " " << c.ports;
  }
}

}  // namespace
}  // namespace kernels
