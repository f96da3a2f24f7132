// The generated per-tick code against the portable loop on real ensembles: every ensemble file
// the source tree keeps (the demo among them) is played with MIDI notes and a controller through
// the engine's MIDI input, rebuilt twice while it sounds (once with a new voice count), and must
// give the same float output, bit for bit, through both back-ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/EnsemblePlayer.h"
#include "app/Startup.h"
#include "engine/TAudioEngine.h"
#include "engine/TModulMem.h"
#include "qb/FileName.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kBlock = 64;
constexpr int kBlocks = 700;  // about a second
constexpr int kChannels = 4;

// The ensemble files the tree keeps: resources/ and every testdata/ folder.
std::vector<std::string> KeptEnsembles() {
  std::vector<std::string> files;
  const fs::path root(QUORBEL_SOURCE_DIR);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (rel.rfind("build", 0) == 0 || rel.rfind(".git", 0) == 0) continue;
    const std::string folder = e.path().parent_path().filename().string();
    if (e.is_regular_file() && e.path().extension() == ".ens" && (folder == "resources" || folder == "testdata"))
      files.push_back(e.path().string());
  }
  return files;
}

// The first instrument below the root, depth first.
TSModul* FirstInstrument(TSModul* m) {
  for (int i = 0; i < m->mNumChildren; ++i) {
    TSModul* c = m->mppChild[i];
    if (c->mType == kTypeInstrument && c->mpInstr != nullptr) return c;
    if (TSModul* found = FirstInstrument(c)) return found;
  }
  return nullptr;
}

struct Rendered {
  std::vector<float> out;     // channels 0 to 3 of every block
  bool generated = true;      // every image's loop was of the asked back-end
  bool sound = false;
};

Rendered Render(const std::string& path, bool portable) {
  Rendered r;
  // The back-end is chosen whenever an image is built: keep the choice for the whole render.
  if (portable) setenv("QUORBEL_ENGINE_LOOP", "1", 1);
  else unsetenv("QUORBEL_ENGINE_LOOP");
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  EXPECT_TRUE(LoadEnsembleFile(ensemble.get(), VM::QB::FileName(path)));
  app::EnsemblePlayer player;
  std::string error;
  EXPECT_TRUE(player.Prepare(*ensemble, kRate, error)) << error;
  TAudioEngine* engine = player.GetEngine();
  if (engine == nullptr) return r;
  TSModul* root = ensemble->GetRootModule();
  TSModul* ins = FirstInstrument(root);

  std::vector<float> buffer(static_cast<size_t>(kChannels) * kBlock);
  for (int b = 0; b < kBlocks; ++b) {
    switch (b) {
      case 2: player.NoteOn(57, 100, 5); break;
      case 30: player.NoteOn(64, 80, 17); break;
      case 60: player.Message(33, 0xB0, 1, 90); break;           // modulation wheel
      case 120: player.NoteOn(69, 127, 0); player.NoteOff(57, 63); break;
      case 200: player.Message(0, 0xE0, 0, 80); break;          // pitch bend
      case 400: player.NoteOff(64, 2); player.NoteOff(69, 40); break;
      case 420: player.NoteOn(60, 90, 9); break;
      case 560: player.NoteOff(60, 0); break;
      default: break;
    }
    if (b == 150) engine->UpdateAfterChange(root);  // a rebuild while notes sound
    if (b == 300 && ins != nullptr) {               // and one that lays the voices out anew
      ins->mpInstr->SetVoiceCounts(ins->mpInstr->GetVoiceCount() + 2, 1, 1);
      engine->UpdateAfterChange(root);
    }
    const AudioLoop* loop = engine->GetAudioLoop();
    r.generated = r.generated && loop != nullptr && loop->IsGenerated() == !portable;
    float* outs[kChannels];
    for (int c = 0; c < kChannels; ++c) outs[c] = buffer.data() + static_cast<size_t>(c) * kBlock;
    engine->ProcessBlock(nullptr, outs, 0, kChannels, kBlock);
    for (float x : buffer) r.sound = r.sound || (x != 0.0f && x == x);
    r.out.insert(r.out.end(), buffer.begin(), buffer.end());
  }
  unsetenv("QUORBEL_ENGINE_LOOP");
  return r;
}

TEST(EnsembleDifferential, KeptEnsemblesRenderBitIdenticalThroughBothBackends) {
  app::StartProgram();
  const std::vector<std::string> files = KeptEnsembles();
  ASSERT_FALSE(files.empty());
  bool demo = false;
  for (const std::string& f : files) demo = demo || fs::path(f).filename() == "demo.ens";
  EXPECT_TRUE(demo) << "the demo ensemble is among the kept ones";
  for (bool vector : {false, true}) {
    SetVectorKernelsEnabled(vector);
    for (const std::string& path : files) {
      SCOPED_TRACE(testing::Message() << path << ", vector kernels " << vector);
      const Rendered gen = Render(path, false);
      const Rendered loop = Render(path, true);
      EXPECT_TRUE(gen.generated);
      EXPECT_TRUE(loop.generated);
      EXPECT_TRUE(gen.sound) << "the ensemble renders silence";
      ASSERT_EQ(gen.out.size(), loop.out.size());
      for (size_t b = 0; b < gen.out.size(); b += static_cast<size_t>(kChannels) * kBlock)
        ASSERT_EQ(std::memcmp(gen.out.data() + b, loop.out.data() + b, static_cast<size_t>(kChannels) * kBlock * 4), 0)
            << "block " << b / (kChannels * kBlock);
    }
  }
  ApplyOptimizationSetting();
}

}  // namespace
