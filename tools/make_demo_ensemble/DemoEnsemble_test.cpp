#include "tools/make_demo_ensemble/DemoEnsemble.h"

#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/program/EnsemblePlayer.h"
#include "app/program/Render.h"
#include "app/shell/Startup.h"
#include "qb/FileName.h"
#include "qb/TempFolderTestSupport.h"
#include "engine/TAudioEngine.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "control/TCtrlParam.h"
#include "structure/TInstr.h"
#include "app/shell/SharedResources.h"
#include "structure/files/StructureFiles.h"

namespace {

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

TSModul* Named(TSModul* m, const std::string& name) {
  if (m->mName.ToStd() == name) return m;
  for (int32_t i = 0; i < m->mNumChildren; ++i)
    if (TSModul* found = Named(m->mppChild[i], name)) return found;
  return nullptr;
}

std::vector<float> RenderHeldNote(TEnsemble& ensemble) {
  std::vector<app::MidiNoteEvent> ev = {{0.0, true, 0, 57, 100}, {0.8, false, 0, 57, 0}};
  app::RenderResult r;
  std::string error;
  EXPECT_TRUE(app::RenderEnsemble(ensemble, ev, 0.2, r, error)) << error;
  return r.samples;
}

// The kept demo ensemble is what the tool saves, and the kept file sounds as the built one.
TEST(DemoEnsemble, TheKeptFileIsWhatTheToolMakesAndRendersAsBuilt) {
  app::StartProgram();
  auto built = std::make_unique<TEnsemble>(nullptr);
  app::BuildDemoEnsemble(*built);
  const VM::QB::testing::TempFolder folder;
  const std::string saved = folder / "demo-saved.ens";
  ASSERT_TRUE(SaveToFile(built->GetRootModule(), VM::QB::FileName(saved)));
  const std::string kept = QUORBEL_SOURCE_DIR "/resources/demo.ens";
  EXPECT_EQ(FileBytes(saved), FileBytes(kept))
      << "resources/demo.ens is stale: run make_demo_ensemble resources/demo.ens";
  auto loaded = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(loaded.get(), VM::QB::FileName(kept)));
  EXPECT_EQ(RenderHeldNote(*loaded), RenderHeldNote(*built));
}

// Channel 1 of the kept demo holding a note at 48 kHz; with `drop`, Volume is set to its lowest
// step as a fader drag sets it (through the module) after `drop` blocks of 64 frames.
std::vector<float> PlayWithVolumeDrop(int drop) {
  constexpr int kBlock = 64, kBlocks = 500;
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  EXPECT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(QUORBEL_SOURCE_DIR "/resources/demo.ens")));
  app::EnsemblePlayer player;
  std::string error;
  EXPECT_TRUE(player.Prepare(*ensemble, 48000, error)) << error;
  TSModul* volume = Named(ensemble->GetRootModule(), "Volume");
  EXPECT_NE(volume, nullptr);
  std::vector<float> out;
  if (player.GetEngine() == nullptr || volume == nullptr) return out;
  std::vector<float> buffer(2 * kBlock);
  for (int b = 0; b < kBlocks; ++b) {
    if (b == 2) player.NoteOn(57, 100, 0);
    if (drop > 0 && b == drop) volume->SetCtrlPosition(0, true, false);
    float* outs[2] = {buffer.data(), buffer.data() + kBlock};
    player.GetEngine()->ProcessBlock(nullptr, outs, 0, 2, kBlock);
    out.insert(out.end(), buffer.begin(), buffer.begin() + kBlock);
  }
  return out;
}

// The demo as a musician meets it: every fader named with its range divided into the steps
// meant (one Up is one step), standing at its value; snapshots can be stored (not protected)
// while the panels play (locked); the panels in the shared panel colour.
TEST(DemoEnsemble, FadersStepAsMeantAndTheDemoTakesSnapshots) {
  app::StartProgram();
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  ASSERT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(QUORBEL_SOURCE_DIR "/resources/demo.ens")));
  struct Fader {
    const char* name;
    float from, to;
    int32_t steps;
    float value;
  };
  const Fader faders[] = {
      {"Cutoff", 30.0f, 120.0f, 180, 72.0f}, {"Resonance", 0.0f, 0.95f, 95, 0.3f},
      {"Env Amount", 0.0f, 6000.0f, 120, 2500.0f}, {"Attack", 0.0f, 80.0f, 160, 20.0f},
      {"Decay", 0.0f, 80.0f, 160, 52.0f}, {"Sustain", 0.0f, 1.0f, 100, 0.6f},
      {"Release", 0.0f, 80.0f, 160, 40.0f}, {"Detune", 0.0f, 1.0f, 100, 0.02f},
      {"Volume", 0.0f, 1.0f, 100, 0.35f},
  };
  for (const Fader& f : faders) {
    SCOPED_TRACE(f.name);
    TSModul* m = Named(ensemble->GetRootModule(), f.name);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->mpCtrlParam, nullptr);
    EXPECT_FLOAT_EQ(m->GetCtrlFrom(), f.from);
    EXPECT_FLOAT_EQ(m->GetCtrlTo(), f.to);
    EXPECT_EQ(m->mpCtrlParam->GetStepCount(), f.steps);
    EXPECT_EQ(m->mpCtrlParam->mSteps, f.steps);
    EXPECT_NEAR(m->GetCtrlValue(), f.value, 1e-4);
  }
  EXPECT_FALSE(ensemble->IsProtected());
  EXPECT_NE(ensemble->GetPanelLock(), 0);
  TSModul* synth = Named(ensemble->GetRootModule(), "Demo Synth");
  ASSERT_NE(synth, nullptr);
  EXPECT_NE(synth->mpInstr->GetPanelLock(), 0);
  EXPECT_EQ(synth->mpInstr->GetColour(0), app::GetPanelColorSetting());
}

// Volume moves in steps; a drag from its value to the bottom reaches the sound through the
// smoothing stage: the gain (the played sound over the same sound left at its volume) falls at
// most 0.002 of its start a sample (20 a second from 0.35 is 0.0012), never in one jump, and is
// gone 40 ms after the drag.
TEST(DemoEnsemble, AVolumeDragFadesTheSoundWithoutAJump) {
  app::StartProgram();
  constexpr int kDrop = 200;
  const std::vector<float> held = PlayWithVolumeDrop(0);
  const std::vector<float> dropped = PlayWithVolumeDrop(kDrop);
  ASSERT_EQ(held.size(), dropped.size());
  ASSERT_GT(held.size(), static_cast<size_t>(kDrop * 64 + 4000));
  float loudest = 0.0f;
  for (float x : held) loudest = std::max(loudest, std::fabs(x));
  ASSERT_GT(loudest, 0.01f) << "the held note is silent";
  double last = 1.0, worst = 0.0;
  size_t lastAt = 0;
  for (size_t i = static_cast<size_t>(kDrop - 4) * 64; i < held.size(); ++i) {
    if (std::fabs(held[i]) < 0.2f * loudest) continue;
    const double gain = dropped[i] / held[i];
    if (lastAt != 0) worst = std::max(worst, std::fabs(gain - last) / static_cast<double>(i - lastAt));
    last = gain;
    lastAt = i;
    if (i > static_cast<size_t>(kDrop) * 64 + 1920) {
      EXPECT_LT(std::fabs(gain), 0.01) << "at frame " << i;
    }
  }
  EXPECT_LE(worst, 0.002) << "the gain jumps by " << worst << " of its start in a sample";
}

}  // namespace
