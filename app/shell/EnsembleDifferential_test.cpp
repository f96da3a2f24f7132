// The generated per-tick code against the portable loop on real ensembles: every ensemble file
// the source tree keeps (the demo among them) is played with MIDI notes and a controller through
// the engine's MIDI input, rebuilt twice while it sounds (once with a new voice count), between
// blocks and while audio runs, and must give the same float output, bit for bit, through both
// back-ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program/EnsemblePlayer.h"
#include "app/shell/Startup.h"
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

// The notes and controllers of block b.
void PlayBlock(app::EnsemblePlayer& player, int b) {
  switch (b) {
    case 2: player.NoteOn(57, 100, 5); break;
    case 30: player.NoteOn(64, 80, 17); break;
    case 60: player.Message(33, 0xB0, 1, 90); break;   // modulation wheel
    case 120: player.NoteOn(69, 127, 0); player.NoteOff(57, 63); break;
    case 200: player.Message(0, 0xE0, 0, 80); break;  // pitch bend
    case 400: player.NoteOff(64, 2); player.NoteOff(69, 40); break;
    case 420: player.NoteOn(60, 90, 9); break;
    case 560: player.NoteOff(60, 0); break;
    default: break;
  }
}

// The blocks before which the ensemble is rebuilt: a plain rebuild while notes sound, then one
// that lays the voices out anew.
constexpr int kRebuildAt[] = {150, 300};

void Rebuild(TAudioEngine& engine, TSModul* root, int which) {
  TSModul* ins = which == 1 ? FirstInstrument(root) : nullptr;
  if (ins != nullptr) ins->mpInstr->SetVoiceCounts(ins->mpInstr->GetVoiceCount() + 2, 1, 1);
  engine.UpdateAfterChange(root);
}

// Renders the file through one back-end. With `live` the blocks run on a second thread with
// audio marked running, so the rebuilds are staged and handed over at a block start. The set is
// acknowledged as its block starts, and the rebuild's settle (event state, the values sent again)
// then runs on the GUI thread while that block would tick: the audio thread takes the set in a
// block of no frames and holds still until the rebuild has returned, so every sample is ticked
// with the settled state and the render is the same every time.
Rendered Render(const std::string& path, bool portable, bool live) {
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
  auto checkLoop = [&] {
    const AudioLoop* loop = engine->GetAudioLoop();
    r.generated = r.generated && loop != nullptr && loop->IsGenerated() == !portable;
  };
  checkLoop();

  std::atomic<int> asked{0};  // rebuilds the audio thread asked for
  std::atomic<int> done{0};   // rebuilds the GUI thread finished
  auto blocks = [&] {
    std::vector<float> buffer(static_cast<size_t>(kChannels) * kBlock);
    for (int b = 0; b < kBlocks; ++b) {
      PlayBlock(player, b);
      int which = -1;
      for (int i = 0; i < 2; ++i)
        if (b == kRebuildAt[i]) which = i;
      if (which >= 0 && !live) {
        Rebuild(*engine, root, which);
        checkLoop();
      }
      float* outs[kChannels];
      for (int c = 0; c < kChannels; ++c) outs[c] = buffer.data() + static_cast<size_t>(c) * kBlock;
      if (which >= 0 && live) {
        asked.store(which + 1);
        while (!engine->GetPublisher().HasPending()) std::this_thread::yield();
        engine->ProcessBlock(nullptr, outs, 0, kChannels, 0);
        while (done.load() != which + 1) std::this_thread::yield();
      }
      engine->ProcessBlock(nullptr, outs, 0, kChannels, kBlock);
      for (float x : buffer) r.sound = r.sound || (x != 0.0f && x == x);
      r.out.insert(r.out.end(), buffer.begin(), buffer.end());
    }
  };
  if (live) {
    engine->SetAudioRunning(true);
    std::thread audio(blocks);
    for (int i = 0; i < 2; ++i) {
      while (asked.load() != i + 1) std::this_thread::yield();
      Rebuild(*engine, root, i);
      EXPECT_NE(engine->GetLastPublishPath(), PublishPath::kAtOnce);
      checkLoop();
      done.store(i + 1);
    }
    audio.join();
    engine->SetAudioRunning(false);
  } else {
    blocks();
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
  constexpr size_t kBlockFloats = static_cast<size_t>(kChannels) * kBlock;
  for (bool vector : {false, true}) {
    SetVectorKernelsEnabled(vector);
    for (const std::string& path : files) {
      for (bool live : {false, true}) {
        SCOPED_TRACE(testing::Message() << path << ", vector kernels " << vector
                                        << (live ? ", rebuilt while audio runs" : ", rebuilt between blocks"));
        const Rendered gen = Render(path, false, live);
        const Rendered loop = Render(path, true, live);
        EXPECT_TRUE(gen.generated);
        EXPECT_TRUE(loop.generated);
        EXPECT_TRUE(gen.sound) << "the ensemble renders silence";
        ASSERT_EQ(gen.out.size(), loop.out.size());
        for (size_t b = 0; b < gen.out.size(); b += kBlockFloats)
          ASSERT_EQ(std::memcmp(gen.out.data() + b, loop.out.data() + b, kBlockFloats * sizeof(float)), 0)
              << "block " << b / kBlockFloats;
      }
    }
  }
  ApplyOptimizationSetting();
}

}  // namespace
