// Grain Delay through the engine against a grain model: defaults, pitch, delay, cross-fade,
// pan, bad inputs, voices without a ring, and counters past the 32-bit range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "audiofiles/ModuleBuffers.h"
#include "engine/EngineStructureTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/TModulMem.h"
#include "kernels/sample/DelayModelTestSupport.h"
#include "kernels/sample/GrainDelay.h"
#include "kernels/sample/SamplePlayer.h"
#include "kernels/sample/SampleSelection.h"
#include "structure/TSModul.h"

namespace {

using enginetest::AddAudio;
using enginetest::Connect;
using C = sample::graindelay::GrainDelayCells;
using delaymodel::GrainModel;
using delaymodel::Inputs;

constexpr int32_t kGrainDelay = 343;
// Input ports of the module (catalogue order) and the Audio In channel that feeds each.
enum Port { kP = 0, kDly = 1, kGr = 2, kSm = 3, kPan = 4, kA = 5, kIn = 6, kPorts = 7 };

double SamplesPerMs() { return static_cast<double>(static_cast<float>(44100.0 * static_cast<double>(0.001f))); }

// Audio In channel k feeds port k where wired; L and R go to Audio Out 0 and 1.
struct GrainChain {
  GrainChain(const Inputs& wiring, float lengthMs = 1000.0f) {
    InstallModuleBuffers();
    sample::InstallSampleKernels();
    ain = AddAudio(f.root, kTypeAudioIn);
    delay = AddAudio(f.root, kGrainDelay);
    TSModul* aout = AddAudio(f.root, kTypeAudioOut);
    delay->mLength = lengthMs;
    const bool w[kPorts] = {true, true, wiring.gr.has_value(), wiring.sm.has_value(), wiring.pan.has_value(),
                            wiring.a.has_value(), true};
    std::copy(w, w + kPorts, wired);
    for (int k = 0; k < kPorts; ++k)
      if (wired[k]) {
        EXPECT_TRUE(Connect(ain, k, delay, k));
      }
    EXPECT_TRUE(Connect(delay, 0, aout, 0));
    EXPECT_TRUE(Connect(delay, 1, aout, 1));
    f.engine->SetAudioInModule(ain);
    f.engine->SetAudioOutModule(aout);
    f.engine->UpdateAfterChange(f.root);
  }
  TModulMem* Mem() const { return BuildMem(delay->mpMem); }
  float Cell(int32_t k) const { return static_cast<float*>(Mem()->mpOut)[k]; }
  int32_t IntCell(int32_t k) const { return std::bit_cast<int32_t>(Cell(k)); }
  void SetIntCell(int32_t k, int32_t v) const { static_cast<float*>(Mem()->mpOut)[k] = std::bit_cast<float>(v); }
  // Runs the inputs `x(t)` for n ticks, one block each; L and R of every tick.
  template <class X>
  std::vector<std::pair<float, float>> Run(int n, X&& x) {
    std::vector<std::pair<float, float>> y;
    std::vector<float> ch(kEngineChannels, 0.0f), out(kEngineChannels, 0.0f);
    std::vector<const float*> ins(kEngineChannels);
    std::vector<float*> outs(kEngineChannels);
    for (int k = 0; k < kEngineChannels; ++k) {
      ins[static_cast<size_t>(k)] = &ch[static_cast<size_t>(k)];
      outs[static_cast<size_t>(k)] = &out[static_cast<size_t>(k)];
    }
    for (int t = 0; t < n; ++t) {
      const Inputs v = x(t);
      const float vals[kPorts] = {v.p, v.dly, v.gr.value_or(0), v.sm.value_or(0), v.pan.value_or(0), v.a.value_or(0), v.in};
      for (int k = 0; k < kPorts; ++k) ch[static_cast<size_t>(k)] = vals[k];
      f.engine->ProcessBlock(ins.data(), outs.data(), kEngineChannels, kEngineChannels, 1);
      y.emplace_back(out[0], out[1]);
    }
    return y;
  }
  enginetest::EngineFixture f;
  TSModul* ain = nullptr;
  TSModul* delay = nullptr;
  bool wired[kPorts] = {};
};

float Signal(int t) { return static_cast<float>(std::sin(0.05 * t) * 0.6 + 0.2 * std::sin(0.71 * t)); }

// Each case runs the module and the model side by side at every quality.
TEST(GrainDelay, MatchesTheGrainModel) {
  struct Case {
    const char* name;
    Inputs x;
  };
  const Case cases[] = {
      {"defaults, no delay", {}},
      {"octave up", {0, 12.0f, 0.0f}},
      {"octave up, delayed", {0, 12.0f, 5.0f}},
      {"down, delayed, panned, whole cross-fade", {0, -7.0f, 20.0f, std::nullopt, 1.0f, 0.3f}},
      {"hard switch, short grains", {0, 3.0f, 2.0f, 2.0f, 0.0f, -0.5f, 0.5f}},
      {"shortest grains", {0, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 2.0f}},
      {"beyond the buffer", {0, 0.0f, 1500.0f}},
      {"frozen", {0, -300.0f, 3.0f}},
  };
  for (const Case& c : cases)
    for (int q : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << c.name << " quality " << q);
      GrainChain chain(c.x, 50.0f);
      chain.delay->SetQuality(q);
      GrainModel model(2205, SamplesPerMs(), true);
      auto input = [&](int t) {
        Inputs v = c.x;
        v.in = Signal(t);
        return v;
      };
      const auto y = chain.Run(5000, input);
      for (int t = 0; t < 5000; ++t) {
        const auto want = model.Tick(input(t), q);
        ASSERT_EQ(y[static_cast<size_t>(t)].first, want.first) << t;
        ASSERT_EQ(y[static_cast<size_t>(t)].second, want.second) << t;
      }
      EXPECT_EQ(chain.Cell(C::kDly), model.reported);
      EXPECT_GT(model.starts, 1);
    }
}

// Sm and Gr unwired at 44100 Hz: G = 882.0000458, period 5, a grain every 882 ticks; Pan 0
// gives 0.75 on both sides, Pan -1 and 1 one side only; Dly 1500 reports 999.
TEST(GrainDelay, DefaultsGainsAndReportedDelay) {
  GrainChain c(Inputs{0, 0, 1500.0f, std::nullopt, std::nullopt, 0.0f, std::nullopt});
  c.Run(882 * 3 + 1, [&](int t) {
    return Inputs{0, 0, 1500.0f, std::nullopt, std::nullopt, t < 1764 ? 0.0f : t < 2646 ? -1.0f : 1.0f};
  });
  EXPECT_EQ(c.Cell(C::kPeriod), 5.0f);
  EXPECT_NEAR(20.0 * SamplesPerMs(), 882.0000458, 1e-7);  // the many-voice product
  const double g = static_cast<double>(20.0f * static_cast<float>(SamplesPerMs()));  // one voice
  EXPECT_EQ(c.Cell(C::kIncrement), static_cast<float>((1.0 / g) * 5.0));
  EXPECT_EQ(c.Cell(C::kDly), 999.0f);
  EXPECT_EQ(c.Cell(C::kCurrent + sample::graindelay::reader::kGainL), 0.0f);  // Pan 1 at the fourth start
  EXPECT_EQ(c.Cell(C::kCurrent + sample::graindelay::reader::kGainR), 1.0f);
  EXPECT_EQ(c.Cell(C::kPrevious + sample::graindelay::reader::kGainL), 1.0f);  // Pan -1
  EXPECT_EQ(c.Cell(C::kPrevious + sample::graindelay::reader::kGainR), 0.0f);
  // Grain starts: the phase drops at ticks 0, 882, 1764 and 2646 (d = 44098 samples).
  GrainChain d(Inputs{});
  std::vector<int> at;
  float phase = 0.0f;
  for (int t = 0; t < 2700; ++t) {
    d.Run(1, [](int) { return Inputs{}; });
    if (d.Cell(C::kPhase) < phase || t == 0) at.push_back(t);
    phase = d.Cell(C::kPhase);
    if (t == 0) {
      EXPECT_EQ(d.Cell(C::kCurrent + sample::graindelay::reader::kGainL), 0.75f);
      EXPECT_EQ(d.Cell(C::kCurrent + sample::graindelay::reader::kGainR), 0.75f);
    }
  }
  EXPECT_EQ(at, (std::vector<int>{0, 882, 1764, 2646}));
}

// NaN, huge and negative values at every input read nothing outside the voice buffer (the
// sanitizer run shows it) and leave the outputs finite while A is finite.
TEST(GrainDelay, BadInputsStayInsideTheBuffer) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float bad : {nan, 1e30f, -1e30f, -5.0f})
    for (int port : {kP, kDly, kGr, kSm, kPan, kA})
      for (int q : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "port " << port << " value " << bad << " quality " << q);
        Inputs w{0, 0, 0, 1.0f, 1.0f, 1.0f, 1.0f};
        GrainChain c(w, 20.0f);
        c.delay->SetQuality(q);
        const auto y = c.Run(1500, [&](int t) {
          Inputs v{Signal(t), 0.0f, 5.0f, 3.0f, 0.3f, 0.2f, 1.0f};
          float* slot[] = {&v.p, &v.dly, &*v.gr, &*v.sm, &*v.pan, &*v.a};
          *slot[port] = bad;
          return v;
        });
        if (port == kA) continue;
        for (const auto& s : y) ASSERT_TRUE(std::isfinite(s.first) && std::isfinite(s.second));
        EXPECT_GE(c.IntCell(C::kCurrent + sample::graindelay::reader::kPosition), 0);
        EXPECT_LE(c.IntCell(C::kCurrent + sample::graindelay::reader::kPosition), c.IntCell(C::kW));
      }
}

// Without a ring (length 0) the module is silent and sends no Dly.
TEST(GrainDelay, NoRingIsSilent) {
  GrainChain c(Inputs{}, 0.0f);
  EXPECT_EQ(c.IntCell(C::kRing), 0);
  const auto y = c.Run(100, [](int t) { return Inputs{Signal(t) + 1.0f, 12.0f, 3.0f}; });
  for (const auto& s : y) ASSERT_EQ(s, (std::pair<float, float>{0.0f, 0.0f}));
  EXPECT_EQ(c.Cell(C::kDly), 0.0f);
}

// Near the end of the 32-bit range the write counter and both grains move down together by a
// multiple of the ring: the output goes on as the 64-bit model has it.
TEST(GrainDelay, CountersPastTheRebaseKeepTheSound) {
  const Inputs x{0, 5.0f, 10.0f, 4.0f, 0.5f};
  GrainChain c(x, 50.0f);
  GrainModel model(2205, SamplesPerMs(), true);
  auto input = [&](int t) {
    Inputs v = x;
    v.in = Signal(t);
    return v;
  };
  const auto warm = c.Run(3000, input);
  for (int t = 0; t < 3000; ++t) model.Tick(input(t), 0);
  // Move both to just below the rebase point by the same multiple of m.
  const int32_t m = c.IntCell(C::kRing);
  const int64_t shift = (int64_t{sample::graindelay::kRebaseAt} - 50 - c.IntCell(C::kW)) / m * m;
  for (int32_t k : {C::kW, C::kCurrent + sample::graindelay::reader::kPosition,
                    C::kPrevious + sample::graindelay::reader::kPosition})
    c.SetIntCell(k, static_cast<int32_t>(c.IntCell(k) + shift));
  model.w += shift;
  model.cur.pos += shift;
  model.prev.pos += shift;
  const auto y = c.Run(3000, [&](int t) { return input(t + 3000); });
  for (int t = 0; t < 3000; ++t) {
    const auto want = model.Tick(input(t + 3000), 0);
    ASSERT_EQ(y[static_cast<size_t>(t)].first, want.first) << t;
  }
  EXPECT_LT(c.IntCell(C::kW), 4 * m);
}

TEST(GrainDelay, RebaseKeepsRingIndices) {
  struct Case {
    int32_t w, current, previous, m;
  };
  const Case cases[] = {{sample::graindelay::kRebaseAt, sample::graindelay::kRebaseAt - 10, 3, 1000},
                        {2147483000, 2147482000, 2147480000, 44099},
                        {sample::graindelay::kRebaseAt, 0, 5, 1}};
  for (const Case& k : cases) {
    int32_t w = k.w, a = k.current, b = k.previous;
    sample::graindelay::RebaseGrainCounters(w, a, b, k.m);
    EXPECT_LT(w, 2 * k.m);
    EXPECT_GE(w, k.m);
    EXPECT_EQ(w % k.m, k.w % k.m);
    EXPECT_EQ(a % k.m, k.current % k.m);
    EXPECT_EQ(b % k.m, k.previous % k.m);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    EXPECT_LE(a, w);
  }
}

}  // namespace

namespace {

// Three voices inside an instrument, each with its own In, P and Dly from the per-voice cells of
// event-rate Adders the test writes before every tick; against the many-voice model.
TEST(GrainDelay, ManyVoiceKernelsMatchTheModelVoiceByVoice) {
  InstallModuleBuffers();
  sample::InstallSampleKernels();
  for (int q : {0, 1, 2}) {
    SCOPED_TRACE(q);
    enginetest::EngineFixture f;
    TSModul* ins = enginetest::AddInstrument(f.root, 3);
    TSModul* delay = enginetest::AddModule(ins, kGrainDelay, true);
    delay->mLength = 30.0f;
    std::vector<TSModul*> src;
    for (int port : {kIn, kP, kDly}) {
      src.push_back(enginetest::AddModule(ins, 110, false, 2));
      EXPECT_TRUE(Connect(src.back(), 0, delay, port));
    }
    TSModul* out = enginetest::AddAudioTerminal(ins, kTypeOut);
    EXPECT_TRUE(Connect(delay, 0, out, 0));
    f.engine->UpdateAfterChange(f.root);
    delay->SetQuality(q);
    const int32_t frames = static_cast<int32_t>(std::ceil(30.0 * 44100.0 / 1000.0));
    std::vector<GrainModel> model(3, GrainModel(frames, SamplesPerMs(), false));
    float dummy[1] = {0.0f};
    const float* in1[1] = {dummy};
    std::vector<float*> outs(kEngineChannels, dummy);
    for (int t = 0; t < 4000; ++t) {
      std::vector<Inputs> x;
      for (int32_t v = 0; v < 3; ++v) {
        x.emplace_back(Signal(t + 100 * v), 4.0f * static_cast<float>(v) - 3.0f, 3.0f * static_cast<float>(v));
        BuildMem(src[0]->mpMem)->SetCellValue(0, v, x.back().in);
        BuildMem(src[1]->mpMem)->SetCellValue(0, v, x.back().p);
        BuildMem(src[2]->mpMem)->SetCellValue(0, v, x.back().dly);
      }
      f.engine->ProcessBlock(in1, outs.data(), 1, kEngineChannels, 1);
      for (int32_t v = 0; v < 3; ++v) {
        const auto want = model[static_cast<size_t>(v)].Tick(x[static_cast<size_t>(v)], q);
        ASSERT_EQ(BuildMem(delay->mpMem)->GetCellValue(C::kL, v), want.first) << "voice " << v << " tick " << t;
        ASSERT_EQ(BuildMem(delay->mpMem)->GetCellValue(C::kR, v), want.second) << "voice " << v << " tick " << t;
      }
    }
    for (int32_t v = 0; v < 3; ++v)
      EXPECT_EQ(BuildMem(delay->mpMem)->GetCellValue(C::kDly, v), model[static_cast<size_t>(v)].reported);
  }
}

}  // namespace
