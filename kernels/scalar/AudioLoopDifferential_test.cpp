// Bit-identity of the generated per-tick code with the portable loop, over structures of real
// kernels: the engine tests' small chains and long chains of representative module types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/AudioLoop.h"
#include "engine/AudioLoopTestSupport.h"
#include "kernels/scalar/SingleTypeKernels.h"

using namespace audioloopfixtures;

namespace {

// Every memory's cells of the ensemble, spare lanes included, in tree order.
std::vector<uint32_t> CellBits(TSModul* root) {
  std::vector<uint32_t> bits;
  root->Walk([&](TSModul* m) {
    TModulMem* mem = m->mpMem;
    // A module without memory or cells adds nothing to the list. Both renders build the same
    // structure and skip the same modules, so equal indices still mean the same cell.
    if (mem == nullptr || mem->mpOut == nullptr) return true;
    for (int32_t k = 0; k < mem->mNumOut; ++k) {
      for (int32_t lane = 0; lane < mem->Lanes(); ++lane) {
        const float v = mem->mNumVoices <= 1 ? mem->Cell(k) : mem->CellArray(k)[lane];
        uint32_t b = 0;
        // Bits are compared instead of floats: a NaN then equals the same NaN, and -0 differs from
        // 0.
        std::memcpy(&b, &v, 4);
        bits.push_back(b);
      }
    }
    return true;
  });
  return bits;
}

// What one render leaves for the comparison: the sound of each block, the final state of the
// cells, and which back end ran on how many entries.
struct Rendered {
  std::vector<std::vector<float>> blocks;  // output channels 0 to 3 of each block, concatenated
  std::vector<uint32_t> cells;
  bool generated = false;
  int32_t entries = 0;
};

using Builder = std::function<BlockDriver(EngineFixture&)>;

Rendered RenderWith(bool portable, const Builder& build, int blockSize, int totalFrames) {
  // The variable is in place before the structure is built and is removed straight after, so the
  // choice is made during the build and does not carry over to the next render.
  if (portable) setenv("QUORBEL_ENGINE_LOOP", "1", 1);
  else unsetenv("QUORBEL_ENGINE_LOOP");
  Rendered r;
  EngineFixture f;
  BlockDriver drive = build(f);
  unsetenv("QUORBEL_ENGINE_LOOP");
  const AudioLoop* loop = f.engine->GetAudioLoop();
  r.generated = loop != nullptr && loop->IsGenerated();
  r.entries = f.engine->GetProcessList().Size();
  // Both back ends get the same input because every render makes these calls with the same
  // arguments.
  const std::vector<float> l = Signal(totalFrames, 11);
  const std::vector<float> rr = Signal(totalFrames, 12);
  std::vector<float> out(4 * static_cast<size_t>(blockSize));
  for (int pos = 0; pos < totalFrames; pos += blockSize) {
    // The last block may be short: 6000 frames in blocks of 4096 leave 1904. The channels stay
    // blockSize apart in the buffer all the same.
    const int frames = std::min(blockSize, totalFrames - pos);
    if (drive) drive(pos);
    const float* ins[2] = {l.data() + pos, rr.data() + pos};
    float* outs[4];
    for (int c = 0; c < 4; ++c) outs[c] = out.data() + static_cast<size_t>(c) * blockSize;
    f.engine->ProcessBlock(ins, outs, 2, 4, frames);
    // The whole buffer is stored even after a short block. Frames that block did not write still
    // hold the block before it, which is compared as well.
    r.blocks.emplace_back(out.begin(), out.begin() + 4 * static_cast<size_t>(blockSize));
  }
  r.cells = CellBits(f.root);
  return r;
}

TEST(AudioLoopDifferential, FixtureStructuresRenderBitIdenticalThroughBothBackends) {
  kernels::RegisterSingleTypeKernels();
  struct Fixture {
    std::string name;
    Builder build;
    int minEntries;  // entries the structure must have
    bool audible;    // it reaches Audio Out (the voices of a poly instrument are compared in the cells)
  };
  std::vector<Fixture> fixtures = {
      {"mono chain", [](EngineFixture& f) { return BuildMonoChain(f); }, 3, true},
      {"instrument through terminals", [](EngineFixture& f) { return BuildInstrumentThroughTerminals(f); }, 3, true},
  };
  for (int v : {1, 4, 5})
    fixtures.push_back({"poly chain " + std::to_string(v), [v](EngineFixture& f) { return BuildPolyChain(f, v); }, 3, false});
  for (int v : {1, 4, 16})
    fixtures.push_back({"representative 200 x " + std::to_string(v),
                        [v](EngineFixture& f) { return BuildRepresentative(f, 200, v); }, 200, v == 1});
  fixtures.push_back({"representative 800 x 2", [](EngineFixture& f) { return BuildRepresentative(f, 800, 2); }, 800, false});

  for (bool vector : {false, true}) {
    SetVectorKernelsEnabled(vector);
    for (const Fixture& fx : fixtures) {
      for (int blockSize : {1, 64, 4096}) {
        SCOPED_TRACE(testing::Message() << fx.name << ", vector kernels " << vector << ", block " << blockSize);
        // Blocks of one frame cost a whole ProcessBlock call per frame, so they run for 300
        // frames; 6000 frames make 93 blocks of 64 and a last one of 48.
        const int total = blockSize == 1 ? 300 : 6000;
        const Rendered gen = RenderWith(false, fx.build, blockSize, total);
        const Rendered loop = RenderWith(true, fx.build, blockSize, total);
        // These two checks keep the test from comparing a back end with itself.
        ASSERT_TRUE(gen.generated);
        ASSERT_FALSE(loop.generated);
        ASSERT_GE(gen.entries, fx.minEntries);
        ASSERT_EQ(gen.entries, loop.entries);
        if (fx.audible) {
          bool sound = false;
          // The test x == x leaves out NaN, so an output of nothing but NaN does not count as
          // sound.
          for (const std::vector<float>& b : gen.blocks)
            for (float x : b) sound = sound || (x != 0.0f && x == x);
          EXPECT_TRUE(sound) << "the structure renders silence";
        }
        if (fx.minEntries >= 200) {  // the signal reaches the long chains: a share of the cells moved off 0
          size_t moved = 0;
          // The mask drops the sign bit, so that -0 counts as a cell still at 0.
          for (uint32_t b : gen.cells) moved += (b & 0x7FFFFFFFu) != 0 ? 1 : 0;
          // At least one cell in sixteen has to have moved: of 1600 cells, 100. Without this, two
          // chains that both stay at rest would pass as identical.
          EXPECT_GE(moved * 16, gen.cells.size()) << "the structure's cells stay at 0";
        }
        ASSERT_EQ(gen.blocks.size(), loop.blocks.size());
        for (size_t b = 0; b < gen.blocks.size(); ++b)
          ASSERT_EQ(std::memcmp(gen.blocks[b].data(), loop.blocks[b].data(), gen.blocks[b].size() * sizeof(float)), 0)
              << "block " << b;
        // The cells also show differences that never reach the output channels, as in the poly
        // structures that are not checked for sound.
        ASSERT_EQ(gen.cells, loop.cells);
      }
    }
  }
  // The switch outlives the test, so it is put back to off for whatever runs next.
  SetVectorKernelsEnabled(false);
}

}  // namespace
