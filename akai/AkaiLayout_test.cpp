#include "akai/AkaiLayout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "akai/AkaiTestSupport.h"
#include "akai/BlockReader.h"

namespace akai {
namespace {

using testing::LoadDiscImage;
using testing::MemoryDriveAccess;

struct Listed {
  std::string name;
  int kind;
  uint32_t size;
  uint16_t firstBlock;
  bool operator==(const Listed&) const = default;
};
std::vector<Listed> Listing(const DiscVolume& v) {
  std::vector<Listed> out;
  for (const DiscEntry& e : v.entries) out.push_back({e.name, e.kind, e.size, e.firstBlock});
  return out;
}
std::vector<std::string> VolumeNames(const DiscPartition& p) {
  std::vector<std::string> out;
  for (const DiscVolume& v : p.volumes) out.push_back(v.name);
  return out;
}

TEST(AkaiLayout, PartitionsAndVolumesOfTheGoodImage) {
  MemoryDriveAccess drive(LoadDiscImage("good"));
  drive.SetQuiet(0);
  std::vector<DiscPartition> parts;
  ASSERT_EQ(AkaiScanPartitions(drive, parts), kAkaiOk);
  EXPECT_EQ(drive.Quiet(), 0);  // restored after the probing
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].firstBlock, 0);
  EXPECT_EQ(parts[0].size, 40);
  EXPECT_EQ(parts[1].firstBlock, 40);
  EXPECT_EQ(parts[1].size, 30);
  EXPECT_EQ(VolumeNames(parts[0]), (std::vector<std::string>{"VOL A", "DAMAGED", "EMPTY", "FARAWAY"}));
  EXPECT_EQ(VolumeNames(parts[1]), (std::vector<std::string>{"SECOND"}));
  EXPECT_EQ(parts[1].volumes[0].partitionStart, 40u);
  EXPECT_EQ(parts[1].volumes[0].directoryBlock, 1);
}

TEST(AkaiLayout, DamagedPartitionTables) {
  struct Case {
    const char* image;
    std::vector<uint16_t> firstBlocks;
    std::vector<size_t> volumeCounts;
  };
  const std::vector<Case> cases = {
      {"count255", {0, 40}, {4, 1}},   // 63 sizes used; the zero sizes put the rest beyond the image
      {"wrapsizes", {0, 40}, {4, 1}},  // 0 + 65535 is beyond the image, + 41 wraps to block 40
      {"badvolumename", {0, 40}, {4, 0}},  // a bad volume name empties that list
  };
  for (const Case& c : cases) {
    MemoryDriveAccess drive(LoadDiscImage(c.image));
    std::vector<DiscPartition> parts;
    ASSERT_EQ(AkaiScanPartitions(drive, parts), kAkaiOk) << c.image;
    std::vector<uint16_t> firsts;
    std::vector<size_t> counts;
    for (const DiscPartition& p : parts) {
      firsts.push_back(p.firstBlock);
      counts.push_back(p.volumes.size());
    }
    EXPECT_EQ(firsts, c.firstBlocks) << c.image;
    EXPECT_EQ(counts, c.volumeCounts) << c.image;
  }
  auto bytes = LoadDiscImage("good");
  bytes.resize(2 * 8192 + 4096);  // block 2 cut
  MemoryDriveAccess drive(bytes);
  std::vector<DiscPartition> parts;
  EXPECT_EQ(AkaiScanPartitions(drive, parts), kAkaiScanFailed);
  EXPECT_TRUE(parts.empty());
}

TEST(AkaiLayout, DirectoriesKeepProgramsAndSamplesUpToTheirEnd) {
  MemoryDriveAccess drive(LoadDiscImage("good"));
  std::vector<DiscPartition> parts;
  ASSERT_EQ(AkaiScanPartitions(drive, parts), kAkaiOk);
  auto& vols = parts[0].volumes;
  ASSERT_TRUE(AkaiReadDirectory(drive, vols[0]));
  // 0xF3 is a kind-3 sample, 0xF0 a kind-1 program, 'd' is not listed, 'z' ends the directory.
  EXPECT_EQ(Listing(vols[0]), (std::vector<Listed>{
                                  {"PIANO", 0, 600, 5},
                                  {"PIANO C3", 3, 4180, 6},
                                  {"PIANO E3", 2, 10150, 7},
                                  {"STRINGS", 1, 51 * 192, 10},
                                  {"BLOCKER", 2, 350, 11},
                                  {"LOOPED", 2, 8150, 13},
                                  {"CUTKG", 0, 600, 14},
                                  {"SHORTKG", 0, 450, 15},
                              }));
  ASSERT_TRUE(AkaiReadDirectory(drive, vols[1]));
  std::vector<std::string> names;
  for (const DiscEntry& e : vols[1].entries) names.push_back(e.name);
  // A bad file name ends the directory; the entries before it stay.
  EXPECT_EQ(names, (std::vector<std::string>{"ZEROKG", "ZEROLEN", "BADMARK", "BACKWARD", "FARSTART",
                                             "HUGE", "HUGEPROG", "BLOCKER"}));
  EXPECT_EQ(vols[1].entries[5].size, 0xFFFFFFu);
  EXPECT_TRUE(AkaiReadDirectory(drive, vols[2]));   // a first in-use mark of 0: empty
  EXPECT_TRUE(vols[2].entries.empty());
  EXPECT_FALSE(AkaiReadDirectory(drive, vols[3]));  // beyond the image
  EXPECT_TRUE(vols[3].entries.empty());
}

TEST(AkaiLayout, AProgramPassesOverTheBlocksOfOtherFiles) {
  DiscVolume v;
  auto entry = [](uint16_t first, uint32_t size) {
    DiscEntry e;
    e.firstBlock = first;
    e.size = size;
    return e;
  };
  v.entries = {entry(10, 3 * 8192), entry(11, 8192), entry(14, 2 * 8192), entry(65535, 2 * 8192)};
  struct Case {
    uint16_t block;
    bool found;
    uint16_t next;
  };
  const std::vector<Case> cases = {
      {10, true, 12},  // 11 begins a file: on to the first block no file covers
      {12, true, 13},
      {13, true, 16},  // 14 begins a file covering 14 and 15
      {65534, true, 1},  // wraps: 65535 and 0 are covered
      {20, true, 21},
  };
  v.entries[0].size = 2 * 8192;  // the program covers 10 and 11
  for (const Case& c : cases) {
    uint16_t next = 0;
    EXPECT_EQ(AkaiNextProgramBlock(v, c.block, next), c.found) << c.block;
    EXPECT_EQ(next, c.next) << c.block;
  }
  // Files over every block: there is no next one.
  DiscVolume full;
  for (uint32_t b = 0; b < 65536; b += 2048) full.entries.push_back(entry(static_cast<uint16_t>(b), 2048 * 8192));
  uint16_t next = 0;
  EXPECT_FALSE(AkaiNextProgramBlock(full, 2047, next));
}

}  // namespace
}  // namespace akai
