// The delay ensembles load and play through the program: every delay of delays.ens matches its
// model sample for sample, the notes of event-delay.ens sound 441 + 2 runs after they came in,
// and the grains of clouddelay.ens return the impulses at their delay, then read the frozen ring.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/program/MidiFileReader.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "engine/TModulMem.h"
#include "kernels/sample/CloudDelay.h"
#include "kernels/sample/DelayLine.h"
#include "kernels/sample/DelayModelTestSupport.h"
#include "kernels/sample/EventDelay.h"
#include "kernels/sample/GrainDelay.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"
#include "tools/make_sample_ensembles/DelayEnsembles.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"
#include "tools/make_sample_ensembles/SampleEnsemblesTestSupport.h"

namespace {

namespace fs = std::filesystem;

class DelayEnsembles : public app::test::SampleEnsemblesTest {
 protected:
  // Loads the file into `ensemble`, lets `change` edit it, and renders the phrase; L and R.
  void Render(TEnsemble& ensemble, const std::string& file, const std::function<void(TEnsemble&)>& change,
              std::vector<float>& left, std::vector<float>& right) {
    ASSERT_TRUE(LoadEnsembleFile(&ensemble, VM::QB::FileName(dir_ + "/" + file)));
    change(ensemble);
    app::MidiFile midi;
    std::string error;
    ASSERT_TRUE(app::ReadMidiFile(dir_ + "/sample.mid", midi, error)) << error;
    app::RenderResult result;
    ASSERT_TRUE(app::RenderEnsemble(ensemble, midi.events, 0.1, result, error)) << error;
    for (size_t i = 0; i + 1 < result.samples.size(); i += 2) {
      left.push_back(result.samples[i]);
      right.push_back(result.samples[i + 1]);
    }
  }
};

TSModul* Named(TEnsemble& e, const char* name) {
  TSModul* found = nullptr;
  e.GetRootModule()->Walk([&](TSModul* m) {
    if (m->mName == TStr(name)) found = m;
    return found == nullptr;
  });
  return found;
}

float Cell(TSModul* m, int32_t k) { return BuildMem(m->mpMem)->GetCellValue(k, 0); }
int32_t IntCell(TSModul* m, int32_t k) { return std::bit_cast<int32_t>(Cell(m, k)); }

TEST_F(DelayEnsembles, EveryDelayOfTheImpulseTrainMatchesItsModel) {
  namespace dl = sample::delayline;
  using G = sample::graindelay::GrainDelayCells;
  for (const char* name : {"Single Delay 0", "Single Delay 1", "Diffuser Delay", "Grain Delay"}) {
    SCOPED_TRACE(name);
    auto ensemble = std::make_unique<TEnsemble>(nullptr);
    std::vector<float> wet, dry;
    TSModul* delay = nullptr;
    ASSERT_NO_FATAL_FAILURE(Render(*ensemble, "delays.ens", [&](TEnsemble& e) {
      delay = Named(e, name);
      ASSERT_NE(delay, nullptr);
      ASSERT_TRUE(app::Wire(delay, 0, Named(e, "Wet"), 0));
    }, wet, dry));
    ASSERT_GT(dry.size(), 44100u);
    int impulses = 0;
    for (float v : dry) impulses += v > 0.25f ? 1 : 0;
    EXPECT_GT(impulses, 100);
    std::vector<float> want;
    if (delay->mType == 343) {
      EXPECT_EQ(Cell(delay, G::kDly), app::kGrainDelayMs);
      delaymodel::GrainModel model(IntCell(delay, G::kRing) + 1, Cell(delay, G::kPerMs), true);
      for (float x : dry) want.push_back(model.Tick(delaymodel::Inputs(x, 0.0f, app::kGrainDelayMs), 0).first);
    } else {
      const double n = static_cast<double>(Cell(delay, dl::kDelayMs)) * Cell(delay, dl::kPerMs);
      const auto e = static_cast<int64_t>(n);
      if (delay->mType == 340) {
        EXPECT_EQ(e, 441);
        want = delaymodel::DelayLineModel(dry, e, static_cast<float>(n - static_cast<double>(e)), delay->GetQuality());
      } else {
        EXPECT_EQ(e, 44);
        want = delaymodel::DiffuserModel(dry, e, Cell(delay, dl::kDiffusion));
      }
    }
    for (size_t i = 0; i < dry.size(); ++i) ASSERT_EQ(wet[i], want[i]) << "tick " << i;
  }
}

TEST_F(DelayEnsembles, DelayedGatesStartTheNotes441And2RunsAfterTheyCameIn) {
  auto first = [](const std::vector<float>& y) {
    for (size_t i = 0; i < y.size(); ++i)
      if (std::fabs(y[i]) > 1e-6f) return static_cast<long>(i);  // past the decay guard
    return -1L;
  };
  auto delayed = std::make_unique<TEnsemble>(nullptr);
  std::vector<float> l1, r1, l0, r0;
  TSModul* delay = nullptr;
  ASSERT_NO_FATAL_FAILURE(Render(*delayed, "event-delay.ens", [&](TEnsemble& e) { delay = Named(e, "Gate Delay"); }, l1, r1));
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(IntCell(delay, sample::eventdelay::kTicks), 441);
  // The same ensemble with the gate wired straight to the Sampler.
  auto direct = std::make_unique<TEnsemble>(nullptr);
  ASSERT_NO_FATAL_FAILURE(Render(*direct, "event-delay.ens", [&](TEnsemble& e) {
    TSModul* gate = nullptr;
    TSModul* sampler = nullptr;
    e.GetRootModule()->Walk([&](TSModul* m) {
      if (m->mType == 52) gate = m;
      if (m->mType == 220) sampler = m;
      return true;
    });
    ASSERT_TRUE(gate != nullptr && sampler != nullptr);
    ASSERT_TRUE(app::Wire(gate, 0, sampler, 1));
  }, l0, r0));
  ASSERT_GE(first(l0), 0);
  // The undelayed note sounds in the first run after it came in, the delayed one 441 + 2 runs
  // after it came in: 442 ticks later.
  EXPECT_EQ(first(l1) - first(l0), 441 + 2 - 1);
  EXPECT_EQ(l1, r1);
}

// Rectangular back-to-back grains at rate 1, d samples back: a model ring written until the
// freeze, one grain position that starts d behind W every grain distance and stops at W.
TEST_F(DelayEnsembles, CloudDelayGrainsReturnTheImpulsesThenReadTheFrozenRing) {
  using C = sample::clouddelay::CloudDelayCells;
  using G = sample::clouddelay::DelayGrain;
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  std::vector<float> wet, dry;
  TSModul* cloud = nullptr;
  ASSERT_NO_FATAL_FAILURE(Render(*ensemble, "clouddelay.ens", [&](TEnsemble& e) { cloud = Named(e, "Cloud Delay"); },
                                 wet, dry));
  ASSERT_NE(cloud, nullptr);
  const int32_t ring = IntCell(cloud, C::kRing);
  const double perMs = Cell(cloud, C::kPerMs);
  const auto d = static_cast<int32_t>(app::kCloudDelayMs * perMs);
  const auto distance = static_cast<int32_t>(app::kCloudGrainMs * perMs);
  EXPECT_EQ(ring, 44099);
  EXPECT_EQ(d, 441);
  EXPECT_EQ(IntCell(cloud, C::kDelay), d);
  EXPECT_EQ(IntCell(cloud, C::kNow), static_cast<int32_t>(dry.size()));
  EXPECT_EQ(IntCell(cloud, C::kFreeze), 1);
  const int32_t written = IntCell(cloud, C::kW) - ring;
  EXPECT_GT(written, static_cast<int32_t>(app::kCloudFreezeMs * perMs));
  EXPECT_LT(written, static_cast<int32_t>(dry.size()) - 2 * distance);
  // The frozen ring holds the last samples written before the freeze.
  const float* b = static_cast<const float*>(BuildMem(cloud->mpMem)->mppPtr[C::kBegin]);
  for (int32_t t = written - ring; t < written; ++t) ASSERT_EQ(b[t % ring], dry[static_cast<size_t>(t)]) << t;
  // Every grain has the same gain; record 0 played the first one.
  const float gain = Cell(cloud, C::GrainBase(0) + G::kGainL);
  EXPECT_GT(gain, 0.5f);

  std::vector<float> model(static_cast<size_t>(ring) + 4, 0.0f);
  int64_t w = ring, p = 0;
  int impulses = 0;
  for (size_t t = 0; t < dry.size(); ++t) {
    if (static_cast<int32_t>(t) < written) model[static_cast<size_t>(w++ % ring)] = dry[t];
    if (t % static_cast<size_t>(distance) == 0) p = std::max<int64_t>(w - d, 0);
    const float want = static_cast<float>(static_cast<double>(gain) * model[static_cast<size_t>(p % ring)]);
    ASSERT_EQ(wet[t], want) << "tick " << t;
    impulses += want > 0.25f ? 1 : 0;
    p = std::min(p + 1, w);
  }
  EXPECT_GT(impulses, 100);
}

}  // namespace
