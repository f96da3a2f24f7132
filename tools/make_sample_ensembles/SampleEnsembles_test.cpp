// The sample ensembles load and play through the program: the render of the Sampler ensemble
// matches a model of its three voices, and the program renders every ensemble to a WAV file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/MidiFileReader.h"
#include "app/Render.h"
#include "app/Startup.h"
#include "audiofiles/AudioFileMap.h"
#include "engine/KernelChoice.h"
#include "engine/TModulMem.h"
#include "kernels/sample/SampleSelection.h"
#include "kernels/sample/SamplerKernels.h"
#include "kernels/sample/SamplerLoopKernels.h"
#include "kernels/sample/SamplePlayer.h"
#include "structure/TSModul.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"

namespace {

namespace fs = std::filesystem;

class SampleEnsembles : public ::testing::Test {
 protected:
  void SetUp() override {
    app::StartProgram();
    std::string pattern = (fs::temp_directory_path() / "sampleensXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::string error;
    ASSERT_TRUE(app::WriteSampleEnsembles(dir_, error)) << error;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Loads the ensemble file of the folder and renders the phrase with a short tail.
  void LoadAndRender(TEnsemble& ensemble, const std::string& file, app::RenderResult& result) {
    ASSERT_TRUE(LoadEnsembleFile(&ensemble, VM::QB::FileName(dir_ + "/" + file)));
    app::MidiFile midi;
    std::string error;
    ASSERT_TRUE(app::ReadMidiFile(dir_ + "/sample.mid", midi, error)) << error;
    ASSERT_TRUE(app::RenderEnsemble(ensemble, midi.events, 0.1, result, error)) << error;
  }
  std::string dir_;
};

// Ramp frame k of the generated sample.
float Ramp(long k) { return static_cast<float>(k % 441) / 441.0f * 2.0f - 1.0f; }

// One voice at the root key, quality q, from its trigger on: the sample read at the position
// the table rate gives (integer stepping as the player does it).
double ModelAt(int q, long tick, double inc) {
  float frac = 0.0f;
  long pos = 0;
  for (long t = 0; t < tick; ++t) {
    frac = static_cast<float>(frac + static_cast<float>(inc));
    const long n = static_cast<long>(frac);
    pos += n;
    frac = static_cast<float>(frac - n);
  }
  const double y0 = Ramp(pos), y1 = Ramp(pos + 1), y2 = Ramp(pos + 2), y3 = Ramp(pos + 3);
  if (q == 0) return y0;
  if (q == 1) return y0 + frac * (y1 - y0);
  const double c1 = 0.5 * (y2 - y0), c2 = y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3, c3 = 0.5 * (3 * (y1 - y2) - y0 + y3);
  return y1 + frac * c1 + frac * frac * c2 + frac * frac * frac * c3;
}

TEST_F(SampleEnsembles, TheSamplerEnsembleRendersItsThreeQualities) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::RenderResult result;
  ASSERT_NO_FATAL_FAILURE(LoadAndRender(*ensemble, "sampler.ens", result));
  ASSERT_GT(result.samples.size(), 44100u);
  // The first note sounds from the first tick on: the three qualities summed.
  long start = -1;
  for (size_t i = 0; i < result.samples.size() / 2 && start < 0; ++i)
    if (result.samples[2 * i] != 0.0f) start = static_cast<long>(i);
  ASSERT_GE(start, 0);
  const double inc = 0.99999154;
  for (long t = 0; t < 2000; t += 7) {
    const double want = ModelAt(0, t, inc) + ModelAt(1, t, inc) + ModelAt(2, t, inc);
    // The program's output clips at full scale.
    ASSERT_NEAR(result.samples[2 * (start + t)], std::clamp(want, -1.0, 1.0), 2e-4) << "tick " << t;
    EXPECT_EQ(result.samples[2 * (start + t)], result.samples[2 * (start + t) + 1]);
  }
}

// The Sampler modules of a loaded sample ensemble.
std::vector<TSModul*> Samplers(TEnsemble& e) {
  std::vector<TSModul*> out;
  e.GetRootModule()->Walk([&out](TSModul* m) {
    if (m->mType == 220 || m->mType == 221) out.push_back(m);
    return true;
  });
  return out;
}

TEST_F(SampleEnsembles, DeletedSamplesAreLetGoByEveryVoice) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::RenderResult result;
  ASSERT_NO_FATAL_FAILURE(LoadAndRender(*ensemble, "sampler.ens", result));
  const std::vector<TSModul*> samplers = Samplers(*ensemble);
  ASSERT_EQ(samplers.size(), 3u);
  for (TSModul* s : samplers) {
    TModulMem* mem = s->mpMem;
    ASSERT_NE(mem, nullptr);
    ASSERT_EQ(mem->mNumVoices, app::kSampleVoices);
    EXPECT_NE(*mem->PtrCell(11, 0), nullptr) << "a voice holds the entry";
    s->mpSampleMap->DeleteEntries(false);
    for (int32_t v = 0; v < mem->mNumVoices; ++v) {
      EXPECT_EQ(*mem->PtrCell(11, v), nullptr) << v;
      EXPECT_EQ(*mem->PtrCell(38, v), sample::kSilentPoly) << v;
    }
    EXPECT_EQ(s->mpDisplayedEntry.load(), nullptr);
  }
}

TEST_F(SampleEnsembles, PendingSamplesTakeTheModuleOutWithItsOutputsAtZero) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::RenderResult result;
  ASSERT_NO_FATAL_FAILURE(LoadAndRender(*ensemble, "sampler.ens", result));
  TSModul* s = Samplers(*ensemble)[1];
  ASSERT_NE(GetModuleKernel(s), nullptr);
  ASSERT_NE(s->mpMem->GetCellValue(16, 0), 0.0f);
  s->SetQuality(3);
  EXPECT_EQ(GetModuleKernel(s), nullptr);
  for (int32_t v = 0; v < s->mpMem->mNumVoices; ++v)
    for (int32_t k = 16; k <= 19; ++k) EXPECT_EQ(s->mpMem->GetCellValue(k, v), 0.0f) << k << " " << v;
  s->SetQuality(1);
  EXPECT_EQ(GetModuleKernel(s), (&sample::SamplerKernel<false, 1, false>));
}

TEST_F(SampleEnsembles, TheLookupEnsembleReadsTheSampleWhereTheSawtoothPoints) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::RenderResult result;
  ASSERT_NO_FATAL_FAILURE(LoadAndRender(*ensemble, "lookup.ens", result));
  ASSERT_GT(result.samples.size(), 44100u);
  // At quality 0 every output is a frame of the ramp: frame 0 (-1) while the sawtooth is below
  // 0, else frame k of the sweep. The sweep reaches many frames across the ramp's cycles.
  std::set<long> frames;
  long sounding = 0;
  for (size_t i = 0; i < result.samples.size() / 2; ++i) {
    const float y = result.samples[2 * i];
    EXPECT_EQ(y, result.samples[2 * i + 1]);
    if (y == 0.0f) continue;
    ++sounding;
    const double k = (static_cast<double>(y) + 1.0) / 2.0 * 441.0;
    ASSERT_NEAR(k, std::round(k), 1e-3) << "tick " << i << " value " << y;
    ASSERT_EQ(Ramp(std::lround(k)), y) << "tick " << i;
    frames.insert(std::lround(k));
  }
  EXPECT_GT(sounding, 20000);
  EXPECT_GT(frames.size(), 100u);
}

TEST_F(SampleEnsembles, TheMultiplexEnsembleStepsThroughItsInputsInOrder) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::RenderResult result;
  ASSERT_NO_FATAL_FAILURE(LoadAndRender(*ensemble, "multiplex.ens", result));
  ASSERT_GT(result.samples.size(), 44100u);
  // A staircase: after the first clock every sample is one of the step values, and every change
  // goes to the next step, wrapping after the last.
  std::vector<float> runs;
  for (size_t i = 0; i < result.samples.size() / 2; ++i) {
    const float y = result.samples[2 * i];
    if (runs.empty() && y == 0.0f) continue;
    if (runs.empty() || runs.back() != y) runs.push_back(y);
  }
  ASSERT_GT(runs.size(), 2u * app::kMultiplexSteps);
  int step = -1;
  for (int k = 0; k < app::kMultiplexSteps; ++k)
    if (runs[0] == app::MultiplexStepValue(k)) step = k;
  ASSERT_GE(step, 0) << runs[0];
  for (float y : runs) {
    ASSERT_EQ(y, app::MultiplexStepValue(step));
    step = (step + 1) % app::kMultiplexSteps;
  }
}

TEST_F(SampleEnsembles, TheSamplerLoopHoldsItsLoopWhileTheGateIsHeld) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::RenderResult result;
  ASSERT_NO_FATAL_FAILURE(LoadAndRender(*ensemble, "sampler-loop.ens", result));
  long start = -1;
  for (size_t i = 0; i < result.samples.size() / 2 && start < 0; ++i)
    if (result.samples[2 * i] != 0.0f) start = static_cast<long>(i);
  ASSERT_GE(start, 0);
  // Past the loop end the first note repeats the loop of 4410 frames (about 4410 ticks at the
  // root key) until it is released at half a second; unlooped, the sine would be a sixth of a
  // cycle off.
  const long loopEnd = app::kSampleLoopStart + app::kSampleLoopLength;
  int compared = 0;
  for (long t = loopEnd + 100; t < 22000; t += 13) {
    const float now = result.samples[2 * (start + t)], before = result.samples[2 * (start + t - app::kSampleLoopLength)];
    if (std::fabs(now) > 0.9f || std::fabs(before) > 0.9f) continue;
    ASSERT_NEAR(now, before, 0.02) << "tick " << t;
    ++compared;
  }
  EXPECT_GT(compared, 200);
}

TEST_F(SampleEnsembles, TheStereoSamplerLoopPlaysItsFirstChannelOnL) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::RenderResult stereo;
  ASSERT_NO_FATAL_FAILURE(LoadAndRender(*ensemble, "sampler-loop-stereo.ens", stereo));
  int loops = 0;
  ensemble->GetRootModule()->Walk([&loops](TSModul* m) {
    if (m->mType == 222) {
      ++loops;
      EXPECT_TRUE(m->mpSampleMap != nullptr && sample::GetSampleZones().HasMultiChannelEntries(m->mpSampleMap));
    }
    return true;
  });
  EXPECT_EQ(loops, 3);
  // L of the stereo sample is the sine: the ensemble's output is that of the one-channel sine.
  auto mono = std::make_unique<TEnsemble>(nullptr);
  app::RenderResult sine;
  ASSERT_NO_FATAL_FAILURE(LoadAndRender(*mono, "sampler-loop.ens", sine));
  ASSERT_EQ(stereo.samples.size(), sine.samples.size());
  for (size_t i = 0; i < 44100; ++i) ASSERT_EQ(stereo.samples[i], sine.samples[i]) << i;
}

TEST_F(SampleEnsembles, TheSamplerLoopTakesTheFKernelsOnceFHasASource) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(dir_ + "/sampler-loop.ens")));
  TSModul* loop = nullptr;
  TSModul* level = nullptr;
  ensemble->GetRootModule()->Walk([&](TSModul* m) {
    if (m->mType == 222 && m->GetQuality() == 1) loop = m;
    if (m->mType == 20) level = m;  // the Level fader
    return true;
  });
  ASSERT_NE(loop, nullptr);
  ASSERT_NE(level, nullptr);
  const Kernel plain = &sample::SamplerLoopKernel<false, false, 1, false>;
  const Kernel withF = &sample::SamplerLoopKernel<false, true, 1, false>;
  const Kernel withFMono = &sample::SamplerLoopKernel<false, true, 1, true>;
  EXPECT_EQ(sample::GetSampleModuleKernel(loop), plain);
  ASSERT_TRUE(app::Wire(level, 0, loop, 3));
  EXPECT_EQ(sample::GetSampleModuleKernel(loop), withF);
  EXPECT_EQ(sample::GetSampleModuleKernelMono(loop), withFMono);
}

// The Scope of the rendered ensemble shows the sine its kernel captured: its view's columns fit
// a sine of amplitude 1 at the frequency the ensemble plays at the end.
TEST_F(SampleEnsembles, TheScopeViewShowsTheSine) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::RenderResult result;
  ASSERT_NO_FATAL_FAILURE(LoadAndRender(*ensemble, "scope.ens", result));
  TSModul* scope = nullptr;
  ensemble->GetRootModule()->Walk([&scope](TSModul* m) {
    if (m->mType == 26) scope = m;
    return true;
  });
  ASSERT_NE(scope, nullptr);
  // The played frequency, from the zero crossings of the last 0.2 s of the output.
  const size_t frames = result.samples.size() / 2, tail = 8820;
  ASSERT_GT(frames, tail);
  int crossings = 0;
  for (size_t i = frames - tail + 1; i < frames; ++i)
    crossings += (result.samples[2 * (i - 1)] < 0.0f) != (result.samples[2 * i] < 0.0f) ? 1 : 0;
  const double hz = crossings / 2.0 / 0.2;
  ASSERT_GT(hz, 50.0);
  // The view: n columns of a = 441 / n samples; column k around sample k * a.
  GraphRoutine graph = scope->GetGraphRoutine();
  ASSERT_NE(graph, nullptr);
  constexpr int32_t kColumns = 200, kHeight = 201;
  std::vector<float> pts(kColumns);
  graph(scope->mpMem, pts.data(), kColumns, kHeight);
  std::vector<double> v(kColumns);
  for (int32_t k = 0; k < kColumns; ++k) {
    ASSERT_NE(pts[k], 3.4028235e38f) << "column " << k;
    v[k] = pts[k] / (kHeight - 1) * 2.0 - 1.0;
  }
  const double perColumn = 44.1 * app::kScopeTimeScaleMs / kColumns;
  const double w = 2.0 * M_PI * hz / 44100.0 * perColumn;
  // A column shows the minimum or maximum of its samples: within a column's slope of the sine.
  double best = 1e9;
  for (int p = 0; p < 720; ++p) {
    const double phase = p * M_PI / 360.0;
    double worst = 0.0;
    for (int32_t k = 0; k < kColumns; ++k) worst = std::max(worst, std::fabs(v[k] - std::sin(w * k + phase)));
    best = std::min(best, worst);
  }
  EXPECT_LT(best, w + 0.02) << hz << " Hz";
  EXPECT_GT(*std::max_element(v.begin(), v.end()), 0.95);
  EXPECT_LT(*std::min_element(v.begin(), v.end()), -0.95);
}

TEST_F(SampleEnsembles, TheProgramRendersEveryEnsemble) {
  for (const app::SampleEnsembleKind& k : app::SampleEnsembleKinds()) {
    const std::string out = dir_ + "/" + k.file + ".wav";
    const std::string cmd = std::string(QUORBEL_PROGRAM) + " '" + dir_ + "/" + k.file + "' --midi '" + dir_ +
                            "/sample.mid' --float --out '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ASSERT_TRUE(fs::exists(out)) << out;
    EXPECT_GT(fs::file_size(out), 44100u * 8u) << out;
  }
}

}  // namespace
