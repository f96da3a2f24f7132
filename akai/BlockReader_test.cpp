#include "akai/BlockReader.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "akai/AkaiTestSupport.h"

namespace akai {
namespace {

using testing::LoadDiscImage;
using testing::MemoryDriveAccess;
using testing::ReadLog;
using testing::WalkDisc;

// The generated sample words: word w is (int16) (w * 131 + 7).
int16_t Word(uint32_t w) { return static_cast<int16_t>(static_cast<uint16_t>(w * 131 + 7)); }

class DiscFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(AkaiScanPartitions(drive, parts), kAkaiOk);
    ASSERT_EQ(parts.size(), 2u);
  }
  DiscVolume& Volume(size_t p, size_t v) { return parts[p].volumes[v]; }
  MemoryDriveAccess drive{LoadDiscImage("good")};
  std::vector<DiscPartition> parts;
  BlockReader reader{drive};
};

TEST_F(DiscFiles, ZonesArePackedWithTheirBlockPositionsBytes) {
  DiscProgram p;
  ASSERT_EQ(AkaiLoadProgram(reader, Volume(0, 0), "PIANO", p), kAkaiOk);
  EXPECT_STREQ(p.name, "PIANO");
  EXPECT_EQ(p.keyGroupCount, 3);
  ASSERT_EQ(p.keyGroups.size(), 3u);
  EXPECT_EQ(p.bytes[0], 15);   // program byte 15
  EXPECT_EQ(p.bytes[27], 3);   // byte 42: the keygroup count
  EXPECT_EQ(p.bytes[28], 0);
  EXPECT_EQ(p.bytes[29], 44);
  EXPECT_EQ(p.bytes[56], 71);
  const DiscKeyGroup& g = p.keyGroups[0];
  EXPECT_EQ(g.bytes[0], 36);   // low key
  EXPECT_EQ(g.bytes[1], 59);   // high key
  EXPECT_EQ(g.tailBytes[0], 0xA0);
  EXPECT_EQ(g.tailBytes[2], 0xA8);
  // Zones 0 and 2 name samples: they are stored at positions 0 and 1.
  ASSERT_EQ(g.zoneCount, 2);
  EXPECT_STREQ(g.zones[0].sampleName, "PIANO C3");
  EXPECT_STREQ(g.zones[1].sampleName, "PIANO E3");
  EXPECT_EQ(g.zones[1].rootKeyFlag, 3);
  EXPECT_EQ(g.zones[1].zoneByte, 0x42);
  EXPECT_EQ(g.zones[1].zoneValue, 1002);
  EXPECT_EQ(g.zones[1].lowVelocity, 64);
  EXPECT_EQ(g.zones[1].highVelocity, 95);
  EXPECT_EQ(g.zones[1].zoneBytes[0], 0x12);
  EXPECT_EQ(p.keyGroups[2].zoneCount, 1);
}

TEST_F(DiscFiles, KeygroupCountsAreCutToTheKeygroupsRead) {
  struct Case {
    const char* name;
    int count;
  };
  // STRINGS has 50 keygroups of 192 bytes over two blocks with another file's block between.
  for (const Case& c : {Case{"CUTKG", 2}, Case{"SHORTKG", 2}, Case{"STRINGS", 50}}) {
    DiscProgram p;
    ASSERT_EQ(AkaiLoadProgram(reader, Volume(0, 0), c.name, p), kAkaiOk) << c.name;
    EXPECT_EQ(p.keyGroupCount, c.count) << c.name;
    EXPECT_EQ(static_cast<int>(p.keyGroups.size()), c.count) << c.name;
    EXPECT_EQ(p.bytes[27], c.count) << c.name;
    for (int k = 0; k < static_cast<int>(p.keyGroups.size()); ++k) {
      if (std::string(c.name) == "STRINGS") {
        EXPECT_EQ(p.keyGroups[k].bytes[0], k);
      }
      EXPECT_STREQ(p.keyGroups[k].zones[0].sampleName, "BLOCKER");
    }
  }
}

TEST_F(DiscFiles, SamplesWithTheirKindsHeaderAndFrames) {
  struct Case {
    const char* name;
    uint32_t frames;
    uint32_t start;
  };
  // PIANO E3, a kind-2 sample after a kind-3 one, keeps the 150-byte header.
  for (const Case& c : {Case{"PIANO C3", 2000, 0}, Case{"PIANO E3", 5000, 0}, Case{"LOOPED", 3900, 100}}) {
    DiscSample s;
    ASSERT_EQ(AkaiLoadSample(reader, Volume(0, 0), c.name, true, s), kAkaiOk) << c.name;
    EXPECT_STREQ(s.name, c.name);
    EXPECT_EQ(s.frameCount, c.frames) << c.name;
    ASSERT_TRUE(s.frames);
    for (uint32_t k = 0; k < c.frames; ++k) ASSERT_EQ(s.frames[k], Word(c.start + k)) << c.name << " " << k;
  }
  DiscSample s;
  ASSERT_EQ(AkaiLoadSample(reader, Volume(0, 0), "LOOPED", false, s), kAkaiOk);
  EXPECT_FALSE(s.frames);
  EXPECT_EQ(s.rateFlag, 0);
  EXPECT_EQ(s.frequency, 22050);
  EXPECT_EQ(s.fineTune, 20);
  EXPECT_EQ(s.semitoneTune, 0xFE);
  EXPECT_EQ(s.loopMode, 1);
  EXPECT_EQ(s.loopCount, 2);
  // Loop point 1000 with start 100 ends at (960 + 1) - 100; loop point 100 is blank.
  EXPECT_EQ(s.loops[0].end, 861u);
  EXPECT_EQ(s.loops[0].length, 500u);
  EXPECT_EQ(s.loops[0].fineLength, 5);
  EXPECT_EQ(s.loops[0].time, 1);
  EXPECT_EQ(s.loops[1].end, 0u);
  EXPECT_EQ(s.loops[1].length, 0u);
  EXPECT_EQ(s.loops[1].time, 0);
}

TEST_F(DiscFiles, AHeaderAloneReadsOneBlockAndDataGoesInRunsOfSixBlocks) {
  DiscSample s;
  ASSERT_TRUE(AkaiReadDirectory(drive, Volume(0, 0)));
  drive.log.clear();
  ASSERT_EQ(AkaiLoadSample(reader, Volume(0, 0), "PIANO E3", false, s), kAkaiOk);
  EXPECT_EQ(drive.log, (ReadLog{{7 * 4, 4}}));
  EXPECT_EQ(s.frameCount, 5000u);
  // 14 blocks: 6, 6 and 2 of 8192 bytes, each one drive read of 2048-byte blocks.
  drive.log.clear();
  ASSERT_TRUE(reader.ReadRun(20, 14));
  EXPECT_EQ(drive.log, (ReadLog{{80, 24}, {104, 24}, {128, 8}}));
  EXPECT_EQ(reader.Size(), 14u * 8192);
  EXPECT_FALSE(reader.ReadRun(60, 11));  // one block past the medium: nothing is allocated
  EXPECT_EQ(reader.Size(), 0u);
}

TEST_F(DiscFiles, DamagedFilesGiveTheirCodes) {
  struct Case {
    size_t partition, volume;
    const char* name;
    bool program;
    int code;
  };
  const std::vector<Case> cases = {
      {0, 1, "ZEROKG", true, kAkaiProgramUnreadable},    // keygroup count 0
      {0, 1, "HUGEPROG", true, kAkaiProgramUnreadable},  // size 0xFFFFFF: past the medium
      {0, 0, "NOSUCH", true, kAkaiProgramUnreadable},
      {0, 0, "PIANO C3", true, kAkaiProgramUnreadable},  // a sample is no program
      {0, 1, "ZEROLEN", false, kAkaiSampleUnreadable},   // length field 0
      {0, 1, "BADMARK", false, kAkaiSampleUnreadable},   // end marker past the data
      {0, 1, "BACKWARD", false, kAkaiSampleUnreadable},  // end before start
      {0, 1, "FARSTART", false, kAkaiSampleUnreadable},  // markers far outside
      {0, 1, "HUGE", false, kAkaiSampleUnreadable},      // size 0xFFFFFF: past the medium
      {0, 1, "BADNAME", false, kAkaiNotFound},           // ended the directory
      {0, 0, "PIANO", false, kAkaiNotFound},
      {0, 2, "PIANO", false, kAkaiSampleUnreadable},     // an empty directory
      {0, 3, "PIANO", false, kAkaiSampleUnreadable},     // a directory beyond the image
      {0, 3, "PIANO", true, kAkaiProgramUnreadable},
      {1, 0, "BASS-L", false, kAkaiOk},
      {1, 0, "BASS", true, kAkaiOk},
  };
  for (const Case& c : cases) {
    for (bool data : {false, true}) {
      if (c.program && data) continue;
      DiscVolume& v = Volume(c.partition, c.volume);
      int code;
      if (c.program) {
        DiscProgram p;
        code = AkaiLoadProgram(reader, v, c.name, p);
      } else {
        DiscSample s;
        code = AkaiLoadSample(reader, v, c.name, data, s);
        if (code != kAkaiOk) {
          EXPECT_FALSE(s.frames) << c.name;
        }
      }
      EXPECT_EQ(code, c.code) << c.name << (data ? " with data" : "");
    }
  }
}

// Every truncation of the image: whatever is cut gives a code, nothing reads past the bytes.
TEST(DamagedDiscs, EveryTruncation) {
  const auto good = LoadDiscImage("good");
  ASSERT_EQ(good.size(), 70u * 8192);
  MemoryDriveAccess whole(good);
  const std::vector<int> full = WalkDisc(whole);
  std::vector<size_t> cuts;
  for (size_t cut = 0; cut < good.size(); cut += 2048) cuts.push_back(cut);
  for (size_t cut : {size_t{1}, size_t{135}, size_t{3 * 8192 + 100}, good.size() - 1}) cuts.push_back(cut);
  for (size_t cut : cuts) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(cut));
    MemoryDriveAccess drive(bytes);
    const std::vector<int> codes = WalkDisc(drive);
    if (cut < 3 * 8192) {
      EXPECT_EQ(codes, std::vector<int>{kAkaiScanFailed}) << cut;
    }
    for (int code : codes)
      EXPECT_TRUE(code == kAkaiOk || code == kAkaiNotFound || code == kAkaiScanFailed ||
                  code == kAkaiSampleUnreadable || code == kAkaiProgramUnreadable)
          << cut;
    EXPECT_LE(std::count(codes.begin(), codes.end(), kAkaiOk), std::count(full.begin(), full.end(), kAkaiOk)) << cut;
  }
}

// Random byte changes of the whole image (run under ASan by ./test asan).
TEST(DamagedDiscs, MutatedImages) {
  const auto good = LoadDiscImage("good");
  std::mt19937 random(89);
  for (int round = 0; round < 400; ++round) {
    const std::vector<uint8_t> bytes = testing::MutatedImage(good, random);
    MemoryDriveAccess drive(bytes);
    for (int code : WalkDisc(drive))
      ASSERT_TRUE(code == kAkaiOk || code == kAkaiNotFound || code == kAkaiScanFailed ||
                  code == kAkaiSampleUnreadable || code == kAkaiProgramUnreadable || code == kAkaiNoMemory)
          << round;
  }
}

}  // namespace
}  // namespace akai
