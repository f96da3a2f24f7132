// The sample ensembles load and play through the program: the render of the Sampler ensemble
// matches a model of its three voices, and the program renders every ensemble to a WAV file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/program/MidiFileReader.h"
#include "app/program/ProgramTestSupport.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/WavSamplesTestSupport.h"
#include "engine/KernelChoice.h"
#include "engine/TModulMem.h"
#include "kernels/sample/GrainCloud.h"
#include "kernels/sample/AnalysisMarks.h"
#include "kernels/sample/BeatLoopKernels.h"
#include "kernels/sample/ResynthKernels.h"
#include "kernels/sample/SampleSelection.h"
#include "kernels/sample/SamplerKernels.h"
#include "kernels/sample/SamplerLoopKernels.h"
#include "kernels/sample/SamplePlayer.h"
#include "panel/CtrlViewData.h"
#include "structure/TSModul.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"
#include "tools/make_sample_ensembles/SampleEnsemblesTestSupport.h"

namespace {

namespace fs = std::filesystem;

class SampleEnsembles : public app::test::SampleEnsemblesTest {
 protected:
  // Loads the ensemble file of the folder and renders the phrase with a short tail.
  void LoadAndRender(TEnsemble& ensemble, const std::string& file, app::RenderResult& result) {
    ASSERT_TRUE(LoadEnsembleFile(&ensemble, VM::QB::FileName(dir_ + "/" + file)));
    app::MidiFile midi;
    std::string error;
    ASSERT_TRUE(app::ReadMidiFile(dir_ + "/sample.mid", midi, error)) << error;
    ASSERT_TRUE(app::RenderEnsemble(ensemble, midi.events, 0.1, result, error)) << error;
  }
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

// The three players of the sampler ensembles show their views on each panel one below the other,
// clear of each other's title and frames, not stacked a few pixels apart.
TEST_F(SampleEnsembles, TheThreePlayersViewsLieApart) {
  for (const char* file : {"sampler.ens", "sampler_fm.ens", "sampler-loop.ens"}) {
    SCOPED_TRACE(file);
    auto ensemble = std::make_unique<TEnsemble>(nullptr);
    ASSERT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(dir_ + "/" + file)));
    std::vector<TSModul*> players;
    ensemble->GetRootModule()->Walk([&players](TSModul* m) {
      if (m->mType == 220 || m->mType == 221 || m->mType == app::kSamplerLoopType) players.push_back(m);
      return true;
    });
    ASSERT_EQ(players.size(), 3u);
    for (int32_t panel : {1, 2}) {
      std::vector<TRect> rects;
      for (TSModul* m : players) {
        const CtrlViewData* d = ViewDataOf(m, panel);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->IsVisible());
        rects.push_back(d->GetRect());
      }
      std::sort(rects.begin(), rects.end(), [](const TRect& a, const TRect& b) { return a.mTop < b.mTop; });
      for (size_t i = 1; i < rects.size(); ++i) EXPECT_GE(rects[i].mTop - rects[i - 1].mBottom, 40) << panel;
    }
  }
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

// Through the program: while its gate is held (half a second) the first note repeats the loop of
// 4410 frames (about 4410 ticks at the root key; unlooped, the sine would be a sixth of a cycle
// off). Released, every voice plays on to the sample's end and stops: the render ends in silence,
// where a loop that also ran in release would sound for good.
TEST_F(SampleEnsembles, TheSamplerLoopHoldsItsLoopWhileTheGateIsHeld) {
  const std::string out = dir_ + "/sampler-loop.wav";
  const std::string cmd = std::string(QUORBEL_PROGRAM) + " '" + dir_ + "/sampler-loop.ens' --midi '" + dir_ +
                          "/sample.mid' --rate 44100 --out '" + out + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::vector<int16_t> samples = audiofiles_test::Samples16(out);
  const long frames = static_cast<long>(samples.size() / 2);
  ASSERT_GT(frames, 44100L * 11 / 4);
  auto at = [&samples](long frame) { return static_cast<double>(samples[static_cast<size_t>(2 * frame)]) / 32768.0; };
  double peak = 0;
  for (int16_t x : samples) peak = std::max(peak, std::fabs(static_cast<double>(x) / 32768.0));
  EXPECT_LT(peak, 0.9) << "the render stays below full scale";
  long start = -1;
  for (long i = 0; i < frames && start < 0; ++i)
    if (samples[static_cast<size_t>(2 * i)] != 0) start = i;
  ASSERT_GE(start, 0);
  const long loopEnd = app::kSampleLoopStart + app::kSampleLoopLength;
  double held = 0;
  for (long t = loopEnd + 100; t < 22000; t += 13) {
    const double now = at(start + t), before = at(start + t - app::kSampleLoopLength);
    ASSERT_NEAR(now, before, 0.005) << "tick " << t;
    held = std::max(held, std::fabs(now));
  }
  EXPECT_GT(held, 0.1) << "the held note sounds";
  for (long i = frames - 44100 / 4; i < frames; ++i) ASSERT_EQ(samples[static_cast<size_t>(2 * i)], 0) << "frame " << i;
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

// The granular player of a loaded ensemble.
TSModul* GrainCloudOf(TEnsemble& e) {
  TSModul* found = nullptr;
  e.GetRootModule()->Walk([&found](TSModul* m) {
    if (m->mType == app::kGrainCloudType) found = m;
    return true;
  });
  return found;
}

// The granular player's output at each tick of a grain of `length` ticks from its start: the
// DC sample under the attack and decay of the sharpness-0 tables, at the centre pan and the
// gain correction of one slot.
std::vector<double> GrainModel(float length, float att, float dec) {
  auto shape = [](int32_t i) { return i >= 4095 ? 1.0f : static_cast<float>(i * 0.0002442002442002442); };
  const float attack = static_cast<float>(att * static_cast<double>(length));
  const float decay = static_cast<float>(dec * static_cast<double>(length));
  const float gain = static_cast<float>(0.75 * 0.70710677f);
  std::vector<double> out;
  auto stage = [&](float stageLength, bool rising) {
    const float inc = static_cast<float>(4096.0 / (1.0 + stageLength));
    float phase = 0.0f;
    for (int32_t t = 0; t < static_cast<int32_t>(stageLength); ++t) {
      int32_t k = static_cast<int32_t>(phase);
      if (k < 4096) phase = static_cast<float>(static_cast<double>(phase) + inc);
      else k = 4095;
      const float e = rising ? shape(k) : shape(4095 - k);
      out.push_back(static_cast<float>(gain * e));
    }
  };
  stage(attack, true);
  stage(decay, false);
  return out;
}

TEST_F(SampleEnsembles, TheGrainCloudEnsembleRendersItsEnvelopes) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::RenderResult result;
  ASSERT_NO_FATAL_FAILURE(LoadAndRender(*ensemble, "rovaz.ens", result));
  TSModul* cloud = GrainCloudOf(*ensemble);
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(sample::GetSampleModuleKernelMono(cloud), (&sample::GrainCloudKernel<1, false, true>));
  long start = -1;
  for (size_t i = 0; i < result.samples.size() / 2 && start < 0; ++i)
    if (result.samples[2 * i] != 0.0f) start = static_cast<long>(i);
  ASSERT_GE(start, 0);
  // Len 10 ms is 441 frames; the zone's analysis (a mark every 5 ms block of the DC sample,
  // 220 frames) aligns the grain to 440 ticks. Grains every 881 ticks.
  const float* const* in = cloud->mpMem->mppIn;
  using C = sample::GrainCloudCells;
  EXPECT_NEAR(in[C::kInLen][0], app::kGrainCloudLenMs, 1e-5);
  EXPECT_EQ(cloud->mpMem->GetCellValue(C::SlotBase(0) + sample::CloudGrainSlot::kAttackLength), 220.0f);
  const std::vector<double> grain = GrainModel(440.0f, in[C::kInAtt][0], in[C::kInDec][0]);
  ASSERT_EQ(grain.size(), 440u);
  float held = 0.0f;
  const long ticks = static_cast<long>(result.samples.size() / 2) - start;
  ASSERT_GT(ticks, 40000);
  for (long t = 0; t < ticks; ++t) {
    held = static_cast<float>(static_cast<double>(held) * static_cast<double>(0.998f) + static_cast<double>(1e-12f));
    const long inGrain = t % 881;
    const double want = (inGrain < 440 ? grain[static_cast<size_t>(inGrain)] : 0.0) + held;
    ASSERT_NEAR(result.samples[2 * (start + t)], want, 1e-6) << "tick " << t;
    ASSERT_EQ(result.samples[2 * (start + t)], result.samples[2 * (start + t) + 1]);
  }
}

TEST_F(SampleEnsembles, TheGrainPropertiesTravelWithTheEnsemble) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(dir_ + "/rovaz.ens")));
  TSModul* cloud = GrainCloudOf(*ensemble);
  ASSERT_NE(cloud, nullptr);
  ASSERT_NE(cloud->mpGrainProps, nullptr);
  EXPECT_EQ(cloud->mpGrainProps->maxGrains, 32);
  TGrainProps& g = *cloud->mpGrainProps;
  g.attackSharpness = 20;
  g.maxGrains = 7;
  g.gainCorrection = 0;
  g.pitchJitterStatic = 1;
  g.relativeJitter = 1;
  ASSERT_TRUE(SaveToFile(ensemble->GetRootModule(), VM::QB::FileName(dir_ + "/again.ens")));
  auto again = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(again.get(), VM::QB::FileName(dir_ + "/again.ens")));
  TSModul* back = GrainCloudOf(*again);
  ASSERT_NE(back, nullptr);
  const TGrainProps& b = *back->mpGrainProps;
  EXPECT_EQ(b.attackSharpness, 20);
  EXPECT_EQ(b.maxGrains, 7);
  EXPECT_EQ(b.gainCorrection, 0);
  EXPECT_EQ(b.pitchJitterStatic, 1);
  EXPECT_EQ(b.relativeJitter, 1);
  EXPECT_EQ(b.lengthRelDistance, 0);
  EXPECT_EQ(back->mpSampleMap->GetNumEntries(), 1);
  // The tables keep the shape the record was created with.
  EXPECT_EQ(b.attackTable[2048], static_cast<float>(2048 * 0.0002442002442002442));
}

// One note of key 60 from 0 to `off` seconds.
std::vector<app::MidiNoteEvent> OneNote(double off) {
  app::MidiNoteEvent on;
  on.on = true;
  on.note = 60;
  on.velocity = 100;
  app::MidiNoteEvent release = on;
  release.on = false;
  release.velocity = 0;
  release.seconds = off;
  return {on, release};
}

TEST_F(SampleEnsembles, ThePitchFormerStartsAGrainEveryPeriodOnAMarkOfThePulses) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(dir_ + "/pitchformer.ens")));
  const int64_t missing = sample::MissingMarks();
  app::RenderResult result;
  std::string error;
  ASSERT_TRUE(app::RenderEnsemble(*ensemble, OneNote(0.4), 0.1, result, error)) << error;
  EXPECT_EQ(sample::MissingMarks(), missing) << "the map analysed the sample before it played";

  // Only a grain's first frame reads a pulse (a grain starts on a mark, and reads less than a
  // period of the sample): the output stands out exactly at the grain starts (the linear
  // reader's next fraction leaves a trace of 1e-7).
  std::vector<long> starts;
  for (size_t i = 0; i < result.samples.size() / 2; ++i)
    if (std::fabs(result.samples[2 * i]) > 1e-4f) starts.push_back(static_cast<long>(i));
  ASSERT_GT(starts.size(), 150u);
  const double q = 1.0 / (static_cast<double>(static_cast<float>(sample::PitchFrequency(app::kPitchFormerPitch))) *
                          static_cast<double>(1.0f / 44100.0f));
  EXPECT_NEAR(q, 100.22812, 2e-3);
  std::vector<long> gaps;
  for (size_t k = 1; k < 6; ++k) gaps.push_back(starts[k] - starts[k - 1]);
  EXPECT_EQ(gaps, (std::vector<long>{100, 100, 100, 100, 101}));
  float carry = 0.0f;
  for (size_t k = 1; k < 150; ++k) {
    const double sum = static_cast<double>(carry) + q;
    const long n = static_cast<long>(sum);
    carry = static_cast<float>(sum - n);
    ASSERT_EQ(starts[k] - starts[k - 1], n) << "grain " << k;
    EXPECT_EQ(result.samples[2 * starts[k]], result.samples[2 * starts[k] + 1]);
  }
}

TEST_F(SampleEnsembles, TheResynthTraversesItsSampleAtHalfSpeed) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(dir_ + "/resynth.ens")));
  app::RenderResult result;
  std::string error;
  ASSERT_TRUE(app::RenderEnsemble(*ensemble, OneNote(0.2), 2.5, result, error)) << error;
  const size_t n = result.samples.size() / 2;
  auto y = [&result](size_t i) { return static_cast<double>(result.samples[2 * i]); };
  long first = -1, stop = -1;
  for (size_t i = 0; i < n && first < 0; ++i)
    if (y(i) != 0.0) first = static_cast<long>(i);
  ASSERT_GE(first, 0);
  // The traversal's stop: from there on only the held outputs sound, falling by 0.998 a sample.
  for (size_t i = static_cast<size_t>(first); i + 60 < n && stop < 0; ++i) {
    bool decays = std::fabs(y(i)) > 1e-5;
    for (size_t j = i; j < i + 50 && decays; ++j) decays = std::fabs(y(j + 1) - 0.998 * y(j)) < 1e-6;
    if (decays) stop = static_cast<long>(i);
  }
  ASSERT_GE(stop, 0);
  // The release lets the traversal run on to the end: twice the sample's duration at Sp 0.5.
  // The stop is found at a chunk start: within a few periods of the sine (the chunks are aligned).
  EXPECT_NEAR(stop - first, app::kSampleFrames / app::kResynthSpeed, 700);
  // The last Pos sent is the end of the sample (ms).
  float pos = 0.0f;
  int resynths = 0;
  ensemble->GetRootModule()->Walk([&](TSModul* m) {
    if (m->mType == sample::kTypeResynth) {
      ++resynths;
      for (int32_t v = 0; v < m->mpMem->mNumVoices; ++v) pos = std::max(pos, m->mpMem->GetCellValue(sample::ResynthVoiceState::kPos, v));
    }
    return true;
  });
  EXPECT_EQ(resynths, 3);
  EXPECT_NEAR(pos, 1000.0f, 20.0f);
}

// The runs of equal output samples of a Vizu Reze render, as 16ths of the slices sample
// (slice k at SliceLevel(k) through the pan law's 0.75 and the ensemble's level), with the sample
// each run begins at; from the first sound on.
struct SliceRun {
  int sixteenth;
  long start;
};
std::vector<SliceRun> SliceRuns(const app::RenderResult& result, long end) {
  std::vector<SliceRun> runs;
  const double unit = 0.75 * app::kBeatLoopLevel * app::SliceLevel(1);
  for (long i = 0; i < end; ++i) {
    const float y = result.samples[2 * i];
    if (runs.empty() && y == 0.0f) continue;
    const int k = static_cast<int>(std::lround(y / unit));
    EXPECT_NEAR(y, k * unit, 1e-5) << "sample " << i;
    if (runs.empty() || runs.back().sixteenth != k) runs.push_back({k, i});
  }
  return runs;
}

TEST_F(SampleEnsembles, TheVizuRezePlaysItsSixteenthsOnTheClockAndFallsSilentWhenItStops) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(dir_ + "/vizureze.ens")));
  app::RenderResult result;
  std::string error;
  ASSERT_TRUE(app::RenderEnsemble(*ensemble, OneNote(2.5), 0.5, result, error)) << error;
  TSModul* vizu = nullptr;
  ensemble->GetRootModule()->Walk([&vizu](TSModul* m) {
    if (m->mType == sample::kTypeVizuReze) vizu = m;
    return true;
  });
  ASSERT_NE(vizu, nullptr);
  using C = sample::BeatLoopVoiceState;
  TModulMem* mem = vizu->mpMem;
  EXPECT_EQ(std::bit_cast<int32_t>(mem->GetCellValue(C::kNum16ths, 0)), 16) << "2000 ms at tempo limit 85";
  const long n = static_cast<long>(result.samples.size() / 2);
  const long tick = std::bit_cast<int32_t>(mem->GetCellValue(C::kTickSamples, 0));
  const long last = n - std::bit_cast<int32_t>(mem->GetCellValue(C::kSamplesSinceTick, 0));
  EXPECT_NEAR(tick, 918.75, 1.0);
  // Silent from the sample at which the count since the last clock tick exceeds two ticks.
  const long silent = last + 2 * tick;
  ASSERT_LT(silent, n);
  EXPECT_NE(result.samples[2 * (silent - 1)], 0.0f);
  for (long i = silent; i < n; ++i) ASSERT_EQ(result.samples[2 * i], 0.0f) << i;
  // Before, the 16ths in loop order (16th 0 is silent), each on its 16th-note tick.
  const std::vector<SliceRun> runs = SliceRuns(result, silent);
  ASSERT_GT(runs.size(), 16u);
  // The clock ticks fall on whole samples 918 or 919 apart, and each slice starts early by
  // three of the last tick's length: a change lies within a few samples of its tick.
  const double sixteenth = 6.0 * 44100.0 / app::kBeatLoopClockHz;
  for (size_t k = 0; k < runs.size(); ++k) {
    EXPECT_EQ(runs[k].sixteenth, static_cast<int>((1 + k) % 16)) << k;
    EXPECT_NEAR(runs[k].start, runs[0].start + k * sixteenth, 5.0) << k;
  }
}

TEST_F(SampleEnsembles, TheVizuRezePlaysTheWindowOfLsAndLl) {
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(dir_ + "/vizureze-window.ens")));
  app::RenderResult result;
  std::string error;
  ASSERT_TRUE(app::RenderEnsemble(*ensemble, OneNote(2.0), 0.0, result, error)) << error;
  const std::vector<SliceRun> runs = SliceRuns(result, 80000);
  // 16ths cycle through the window; the return to its start begins half a 16th early with the
  // material just before the window, which takes the second half of the window's last 16th. (The first slice
  // falls silent at the second tick: the first tick's length is measured from the start.)
  const double sixteenth = 6.0 * 44100.0 / app::kBeatLoopClockHz;
  std::vector<int> whole;
  for (size_t k = 0; k + 1 < runs.size(); ++k) {
    const double length = static_cast<double>(runs[k + 1].start - runs[k].start);
    if (runs[k].start < runs[0].start + sixteenth / 2) continue;
    if (runs[k].sixteenth == app::kBeatLoopWindowStart - 1) {
      EXPECT_NEAR(length, sixteenth / 2, 5.0) << k;
      continue;
    }
    whole.push_back(runs[k].sixteenth);
    const bool last = runs[k].sixteenth == app::kBeatLoopWindowStart + app::kBeatLoopWindowLength - 1;
    EXPECT_NEAR(length, last ? sixteenth / 2 : sixteenth, 5.0) << k;
  }
  ASSERT_GT(whole.size(), 5u);
  for (size_t k = 0; k < whole.size(); ++k)
    EXPECT_EQ(whole[k], app::kBeatLoopWindowStart + static_cast<int>((k + 1) % app::kBeatLoopWindowLength)) << k;
}

// An ensemble whose sample file (not kept in the ensemble) is gone still loads and renders (exit
// status 0), and the load's messages about the file reach standard error.
TEST_F(SampleEnsembles, AMissingSampleIsReportedAndTheRenderGoesOn) {
  const std::string wav = dir_ + "/ramp.wav", ens = dir_ + "/linked.ens";
  {
    TEnsemble ensemble(nullptr);
    TSModul* ins = app::BuildSampleEnsemble(ensemble, 220, wav);
    ASSERT_NE(ins, nullptr);
    for (int i = 0; i < ins->mNumChildren; ++i) ins->mppChild[i]->mFlags.Set(kFlagByte2, kFlag2BackupSoundfiles, false);
    ASSERT_TRUE(SaveToFile(ensemble.GetRootModule(), VM::QB::FileName(ens)));
  }
  ASSERT_TRUE(fs::remove(wav));
  const apptest::Outcome r =
      apptest::RunExecutable(dir_, {ens, "--midi", dir_ + "/sample.mid", "--out", dir_ + "/missing.wav"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(wav + " could not be found."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("referenced but not found."), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir_ + "/missing.wav"));
}

// The Player's ensemble passes the played file through: the sine on the left, the ramp on the
// right, and no warning that the Player is not heard.
TEST_F(SampleEnsembles, TheAudioInEnsembleRendersThePlayersFile) {
  const apptest::Outcome r = apptest::RunExecutable(
      dir_, {dir_ + "/audio-in.ens", "--play-file", dir_ + "/stereo.wav", "--out", dir_ + "/through.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("not heard"), std::string::npos) << r.err;
  const std::vector<int16_t> out = audiofiles_test::Samples16(dir_ + "/through.wav");
  ASSERT_GE(out.size(), 2u * app::kSampleFrames);
  for (long k = 0; k < app::kSampleFrames; k += 97) {
    const double sine = std::sin(2.0 * M_PI * 261.6255653 * k / 44100.0);
    ASSERT_NEAR(out[2 * k] / 32768.0, sine, 2e-4) << k;
    ASSERT_NEAR(out[2 * k + 1] / 32768.0, Ramp(k), 2e-4) << k;
  }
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
