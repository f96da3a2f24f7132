// The vector audio-to-event converters (every form against the body on one float lane and the
// scalar kernel, cells and sent events bit for bit), the voice combiner and spreader (the
// kernel by voice count, the forms against each other and the scalar kernels, spare lanes never
// read or written), and golden cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "kernels/bodies/AudioEventBodies.h"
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
using C = AudioEventCells;

// The comma expression runs the three registrations during static initialization, before a test
// body can ask GetScalarKernel or ChooseModuleKernel for a kernel.
const bool kInstalled = (RegisterSingleTypeKernels(), vector::InstallVectorKernels(),
                         events::RegisterParameterHandlers(), true);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// 4, 8 and 1024 fill their last vector and take the whole forms of the combiner and spreader; the
// others leave spare lanes. 5 to 8 is the range of the pair form, 9 and up needs three vectors or
// more.
const int32_t kVoiceCounts[] = {2, 3, 4, 5, 6, 7, 8, 9, 13, 1024};

// ---- the converters ----

struct Row {
  int32_t type;
  const char* name;
  Kernel lane;
  // A value listed twice is drawn twice as often: 0.0f comes up in 2 of 7 draws for Trig and Gate,
  // which gives more low levels to rise from.
  std::vector<float> controls;  // values the control input takes
};

const Row kRows[] = {
    {447, "Trig", &LaneByLaneKernel<a2e::TrigToEvent>, {-1.0f, 0.0f, 0.0f, 0.5f, 1.0f, kNaN, -0.0f}},
    {448, "Perm", &LaneByLaneKernel<a2e::PermToEvent>,
     {0.0f, -100.0f, 100.0f, 200.0f, 1000.0f, 22050.0f, 60000.0f, kNaN}},
    {449, "Gate", &LaneByLaneKernel<a2e::TrigToGate>, {-1.0f, 0.0f, 0.0f, 0.5f, 1.0f, kNaN, 1e-30f}},
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class AudioEventVector : public ::testing::TestWithParam<Row> {};

TEST_P(AudioEventVector, FormsLaneAndScalarRunAlike) {
  const Row& row = GetParam();
  const FlushToZero ftz;
  const VectorKernelsOn on;
  // Seeding with the type gives each converter its own sequence, the same on every run, so a
  // failing tick can be reproduced.
  std::mt19937 rng(static_cast<uint32_t>(row.type));
  // 1e-40f is subnormal, so it also covers flushing to zero; the two zeros differ only in their
  // sign bit.
  const float values[] = {0.25f, -1.0f, 0.0f, -0.0f, kNaN, kInf, 1e-40f, 0.75f};
  for (int32_t voices : kVoiceCounts) {
    SideBySide run({row.type, 2, 2, true, row.lane}, voices);
    ASSERT_TRUE(run.Ready()) << row.name << " voices " << voices;
    const int32_t lanes = run.Lane().Lanes();
    const int32_t ticks = voices > 64 ? 300 : 3000;
    for (int32_t tick = 0; tick < ticks; ++tick) {
      // Controls are mostly held. Each lane changes alone in about one tick of 40, and in about
      // one tick of 50 all lanes draw together, so both lone and simultaneous edges occur.
      const bool burst = rng() % 50 == 0;
      for (int32_t lane = 0; lane < lanes; ++lane) {
        if (tick == 0 || burst || rng() % 40 == 0) {
          const float c = row.controls[rng() % row.controls.size()];
          // Every memory gets the same draw, so a difference after the tick can only come from the
          // kernels.
          run.ForAll([&](TypedMem& m) { m.vm().In(C::kControlInput)[lane] = c; });
        }
        const float x = rng() % 10 == 0 ? values[rng() % std::size(values)]
                                        : std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
        run.ForAll([&](TypedMem& m) { m.vm().In(C::kValueInput)[lane] = x; });
      }
      run.Tick();
      // Comparing after each tick stops at the first divergence, before carried state can spread
      // it.
      ASSERT_TRUE(run.FormsEqualLane()) << row.name << " voices " << voices << " tick " << tick;
      ASSERT_TRUE(run.ScalarNear({C::kOutput, 1}, 0.0f)) << row.name << " voices " << voices << " tick " << tick;
    }
    // Equal but empty event logs would also pass the checks above, so the run must have sent a
    // fair number of events.
    EXPECT_GT(run.Lane().Sent().size(), 20u) << voices;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, AudioEventVector, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });
[[maybe_unused]] const bool kConvertersListed = kernels::testing::ListDifferentialRows(kRows);

// A module of a type with its vector kernel, every lane fed alike.
struct Converter {
  // The kernel is chosen once, here, so each test creates its VectorKernelsOn guard before the
  // Converter. The check keeps a fallback to the scalar kernel from passing unnoticed.
  Converter(int32_t type, int32_t voices)
      : m(type, voices, 2, 2, true), kernel(ChooseModuleKernel(m.module())) {
    EXPECT_NE(kernel, ScalarKernels::GetScalarKernel(type, 1));
  }
  void Tick(float control, float value) {
    for (int32_t lane = 0; lane < m.Lanes(); ++lane) {
      m.vm().In(C::kControlInput)[lane] = control;
      m.vm().In(C::kValueInput)[lane] = value;
    }
    kernel(m.mem());
  }
  // The values sent to voice 0, each with its tick.
  std::vector<std::pair<int32_t, float>> Voice0(const std::vector<int32_t>& ticks) {
    std::vector<std::pair<int32_t, float>> out;
    // ticks runs parallel to the sent events, entry i being the tick of event i, so it must be at
    // least as long as the log.
    for (size_t i = 0; i < m.Sent().size(); ++i)
      if (m.Sent()[i].voice == 0) out.emplace_back(ticks[i], BitsFloat(m.Sent()[i].bits));
    return out;
  }
  // m must stay declared before kernel: members are initialized in declaration order, and the
  // kernel is chosen from m's module.
  TypedMem m;
  Kernel kernel;
};

// Runs the controls and values tick by tick; answers (tick, value) of voice 0's events.
std::vector<std::pair<int32_t, float>> Play(Converter& c, const std::vector<float>& controls,
                                            const std::vector<float>& values) {
  std::vector<int32_t> tickOf;
  for (size_t t = 0; t < controls.size(); ++t) {
    c.Tick(controls[t], values[t]);
    // resize fills only the new entries, so earlier events keep their tick. With 4 voices firing
    // at ticks 2 and 5, the list grows to four 2s, then to four 2s and four 5s.
    tickOf.resize(c.m.Sent().size(), static_cast<int32_t>(t) + 1);
  }
  return c.Voice0(tickOf);
}

TEST(AudioEventVectorGolden, TrigSamplesAtEachRisingClock) {
  const VectorKernelsOn on;
  Converter c(447, 4);
  // The control rises from 0 at ticks 2 and 5. Tick 3 goes from 0.5 to 0.7 while already high and
  // sends nothing.
  const auto sent = Play(c, {0.0f, 0.5f, 0.7f, 0.0f, 0.2f}, {1, 2, 3, 4, 5});
  const std::vector<std::pair<int32_t, float>> want = {{2, 2.0f}, {5, 5.0f}};
  EXPECT_EQ(sent, want);
  EXPECT_EQ(c.m.Sent().size(), 8u);  // every voice, in voice order at each tick
  for (int32_t v = 0; v < 4; ++v) EXPECT_EQ(c.m.Sent()[static_cast<size_t>(v)].voice, v);
}

TEST(AudioEventVectorGolden, PermAt100HzFiresAtTick221ThenEvery441) {
  const VectorKernelsOn on;
  Converter c(448, 2);
  const std::vector<float> f(2000, 100.0f);
  std::vector<float> in(2000);
  // The input equals the tick number, so the value sent also shows which tick's sample was taken.
  for (size_t t = 0; t < in.size(); ++t) in[t] = static_cast<float>(t + 1);
  const auto sent = Play(c, f, in);
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[0], std::make_pair(221, 221.0f));
  // A spacing of 441 ticks at 100 Hz corresponds to 44100 ticks per second; the first event at 221
  // is half a period, 220.5, rounded up.
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i].first - sent[i - 1].first, 441) << i;
}

TEST(AudioEventVectorGolden, GateSendsTheAmplitudeAtTheRiseAndZeroAtTheFall) {
  const VectorKernelsOn on;
  Converter c(449, 3);
  // The value drops to 0.5 at tick 3 while the gate is open, and no event may follow from that;
  // only the edges at ticks 2, 4 and 6 send.
  const auto sent = Play(c, {0, 1, 1, 0, 0, 1}, {0.8f, 0.8f, 0.5f, 0.8f, 0.8f, 0.8f});
  const std::vector<std::pair<int32_t, float>> want = {{2, 0.8f}, {4, 0.0f}, {6, 0.8f}};
  EXPECT_EQ(sent, want);
  EXPECT_EQ(c.m.vm().Out(C::kOutput)[2], 0.8f);
  // A NaN state counts as an open gate: the next low trigger closes it.
  c.Tick(0.0f, 0.8f);
  c.m.vm().Out(C::kGateOpen)[1] = kNaN;
  const size_t before = c.m.Sent().size();
  c.Tick(0.0f, 0.8f);
  ASSERT_EQ(c.m.Sent().size(), before + 1);
  // Voice 1 with all bits clear, which is +0.0f.
  EXPECT_EQ(c.m.Sent().back(), (SentEvent{1, 0}));
  EXPECT_EQ(c.m.vm().Out(C::kGateOpen)[1], 0.0f);
}

TEST(AudioEventVectorGolden, FiveVoicesNeverSendForTheSpareLanes) {
  const VectorKernelsOn on;
  for (int32_t type : {447, 448, 449}) {
    Converter c(type, 5);
    // High for three ticks of every seven. For 448 the control is a frequency, hence the large
    // value.
    for (int32_t t = 0; t < 2000; ++t) c.Tick(t % 7 < 3 ? 20000.0f : 0.0f, 0.5f);
    ASSERT_FALSE(c.m.Sent().empty()) << type;
    for (const SentEvent& e : c.m.Sent()) ASSERT_LT(e.voice, 5) << type;
    // The spare lane runs like a voice, silently.
    EXPECT_EQ(c.m.vm().Out(C::kOutput)[7], c.m.vm().Out(C::kOutput)[4]) << type;
    EXPECT_EQ(c.m.vm().Out(1)[7], c.m.vm().Out(1)[4]) << type;
  }
}

// ---- combiner and spreader ----

struct Forms {
  Kernel loop, pair, direct;
};

// The pair form runs two vectors whatever the memory's count, so callers may run it only for 5 to
// 8 voices.
Forms FormsFor(TSModul* m) {
  return {vector::SelectSseKernel2to4(m), vector::SelectSseKernel5to8(m), vector::SelectSseDirectKernel(m)};
}

float* In(TypedMem& m) { return m.vm().In(0); }
float* Out(TypedMem& m) { return m.vm().Out(0); }

TEST(VoiceCombinerVector, GoldenSums) {
  const VectorKernelsOn on;
  struct Case {
    int32_t voices;
    float want;
  } cases[] = {{8, 36.0f}, {6, 21.0f}, {3, 6.0f}, {5, 15.0f}, {4, 10.0f}, {12, 78.0f}};
  for (const Case& c : cases) {
    TypedMem m(442, c.voices, 1, 1, false);
    // Voices hold 1, 2, 3 and so on, and spare lanes 100, so one stray lane shows at once. Six
    // voices give 10 from the full vector, then 5 and 6 one by one: 21.
    for (int32_t lane = 0; lane < m.Lanes(); ++lane)
      In(m)[lane] = lane < c.voices ? static_cast<float>(lane + 1) : 100.0f;
    const Kernel k = ChooseModuleKernel(m.module());
    ASSERT_NE(k, ScalarKernels::GetScalarKernel(442, 1));
    k(m.mem());
    EXPECT_EQ(Out(m)[0], c.want) << c.voices;
  }
  // Sums whose rounding shows the order: 1e8 + 1 and -1e8 + 1 round back to +-1e8. Across the
  // lanes only s0 + (s1 + (s2 + s3)) gives 0 (((s0 + s1) + s2) + s3 gives 1, (s0 + s2) + (s1 + s3)
  // gives 2); the vectors go into the lane sums in vector order, and the voices of a partly used
  // last vector are added to the total one by one in voice order.
  struct Ordered {
    std::vector<float> voices;
    float want;
  };
  // In the 12-voice case lane 0 cancels 1e8 before adding 1, giving 1; the reverse order would
  // lose the 1. With six voices the total 1 is lost in 1e8 before -1e8 arrives, giving 0; adding
  // the last two voices to each other first would give 1.
  for (const Ordered& c : {Ordered{{1e8f, 1.0f, -1e8f, 1.0f}, 0.0f},
                           Ordered{{1e8f, 0, 0, 0, -1e8f, 0, 0, 0, 1.0f, 0, 0, 0}, 1.0f},
                           Ordered{{1.0f, 0, 0, 0, 1e8f, -1e8f}, 0.0f},
                           Ordered{{0, 0, 0, 0, 1e8f, -1e8f, 1.0f}, 1.0f}}) {
    const auto voices = static_cast<int32_t>(c.voices.size());
    TypedMem m(442, voices, 1, 1, false);
    for (int32_t lane = 0; lane < m.Lanes(); ++lane) In(m)[lane] = lane < voices ? c.voices[lane] : 100.0f;
    ChooseModuleKernel(m.module())(m.mem());
    EXPECT_EQ(Out(m)[0], c.want) << voices << " voices";
  }
  // Whole vectors store the lane sums beside the total: (1+5) + ((2+6) + ((3+7) + (4+8))).
  TypedMem m(442, 8, 1, 1, false);
  for (int32_t v = 0; v < 8; ++v) In(m)[v] = static_cast<float>(v + 1);
  ChooseModuleKernel(m.module())(m.mem());
  EXPECT_EQ(Out(m)[1], 8.0f);
  EXPECT_EQ(Out(m)[2], 10.0f);
  EXPECT_EQ(Out(m)[3], 12.0f);
  // The second output vector is not written.
  EXPECT_EQ(Out(m)[4], 0.0f);
}

[[maybe_unused]] const bool kCombinerListed = kernels::testing::ListDifferentialTypes({442});

TEST(VoiceCombinerVector, FormsAgreeAndStayWithinRoundingOfTheScalarSum) {
  const FlushToZero ftz;
  const VectorKernelsOn on;
  std::mt19937 rng(442);
  for (int32_t voices : kVoiceCounts) {
    for (int32_t round = 0; round < 20; ++round) {
      TypedMem vec(442, voices, 1, 1, false);
      TypedMem scalar(442, voices, 1, 1, false);
      double magnitude = 0.0;
      for (int32_t lane = 0; lane < vec.Lanes(); ++lane) {
        // One spare lane taken into the sum would turn the total into NaN, which the isfinite
        // check catches.
        const float x = lane < voices ? std::uniform_real_distribution<float>(-1e3f, 1e3f)(rng) : kNaN;
        In(vec)[lane] = In(scalar)[lane] = x;
        if (lane < voices) magnitude += std::fabs(x);
      }
      const Forms f = FormsFor(vec.module());
      const Kernel chosen = ChooseModuleKernel(vec.module());
      ASSERT_EQ(chosen, voices >= 5 && voices <= 8 ? f.pair : f.loop) << voices;
      chosen(vec.mem());
      const float total = Out(vec)[0];
      ASSERT_TRUE(std::isfinite(total)) << "a spare lane was summed, voices " << voices;
      // Outside 5 to 8 voices the loop form stands in for the pair form, which would run the wrong
      // number of vectors.
      for (Kernel k : {f.loop, f.direct, voices > 4 && voices <= 8 ? f.pair : f.loop}) {
        // Clears the previous answer, so a form that writes nothing cannot pass on an old total.
        Out(vec)[0] = kNaN;
        k(vec.mem());
        ASSERT_EQ(FloatBits(Out(vec)[0]), FloatBits(total)) << voices;
      }
      ScalarKernels::GetScalarKernel(442, 1)(scalar.mem());
      // The scalar sum may add in another order, so bits can differ. 2^-24 is the relative
      // rounding of one float addition; the bound scales with the absolute values because the
      // total itself may cancel to nearly 0.
      EXPECT_LE(std::fabs(static_cast<double>(total) - Out(scalar)[0]),
                voices * std::ldexp(1.0, -24) * magnitude)
          << voices;
    }
  }
}

[[maybe_unused]] const bool kSpreaderListed = kernels::testing::ListDifferentialTypes({520});

TEST(VoiceSpreaderVector, FillsTheVoicesAndLeavesSpareLanes) {
  const VectorKernelsOn on;
  for (int32_t voices : kVoiceCounts) {
    TypedMem vec(520, voices, 1, 1, false);
    // -0.0f compares equal to 0.0f, so the check below looks at the bits, 0x80000000.
    In(vec)[0] = -0.0f;  // the bits are copied
    const Forms f = FormsFor(vec.module());
    std::vector<Kernel> forms = {ChooseModuleKernel(vec.module()), f.loop, f.direct};
    // With four voices or fewer the pair form would reach past the only vector, and with more than
    // eight it would leave voices unfilled.
    if (voices >= 5 && voices <= 8) forms.push_back(f.pair);
    for (Kernel k : forms) {
      ASSERT_NE(k, nullptr) << voices;
      // Refilled before each form, so neither voices filled by the previous form nor overwritten
      // spare lanes can go unseen.
      for (int32_t lane = 0; lane < vec.Lanes(); ++lane) Out(vec)[lane] = 100.0f;
      k(vec.mem());
      for (int32_t lane = 0; lane < vec.Lanes(); ++lane) {
        if (lane < voices) {
          ASSERT_EQ(FloatBits(Out(vec)[lane]), 0x80000000u) << voices << " lane " << lane;
        } else {
          ASSERT_EQ(Out(vec)[lane], 100.0f) << voices << " spare lane " << lane;
        }
      }
    }
    TypedMem scalar(520, voices, 1, 1, false);
    In(scalar)[0] = 0.5f;
    In(vec)[0] = 0.5f;
    ScalarKernels::GetScalarKernel(520, 1)(scalar.mem());
    ChooseModuleKernel(vec.module())(vec.mem());
    for (int32_t v = 0; v < voices; ++v) ASSERT_EQ(Out(vec)[v], Out(scalar)[v]) << voices;
  }
}

}  // namespace
}  // namespace kernels
