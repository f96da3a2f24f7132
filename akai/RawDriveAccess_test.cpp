/*
 * Tests the drive layer from single byte ranges up to loading a sample from an image file. Drives
 * held in memory log their block reads, which shows how ReadBytes splits a range, and a drive with
 * a chosen block size shows which sizes are refused. Other tests cover the pending error, failed
 * openings, the scanned drive and the signature test. The drive list tests work on real files in a
 * temporary folder, named through the settings and the environment variable, both of which are
 * cleared after each test.
 */
#include "akai/RawDriveAccess.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "akai/AkaiTestSupport.h"
#include "platform/DebugOutput.h"
#include "qb/Settings.h"

namespace akai {
namespace {

using testing::MemoryDriveAccess;
using testing::ReadLog;

// Since 2048 * 7 is a multiple of 256, i * 7 alone would repeat in every block. Adding the block
// number makes neighbouring blocks differ: byte 0 is 0, byte 2048 is 1. A read from the wrong
// block therefore shows.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 2048);
  return bytes;
}

TEST(RawDriveAccess, ByteRangesBecomeFewestBlockReads) {
  struct Case {
    uint32_t length;
    uint64_t offset;
    // The expected drive reads, each as first block and block count.
    ReadLog reads;
  };
  const std::vector<Case> cases = {
      {8192, 16384, {{8, 4}}},                  // aligned: one read of 4 blocks at block 8
      {100, 4100, {{2, 1}}},                    // inside one block: that block once
      {2048, 2048, {{1, 1}}},
      {3000, 1000, {{0, 1}, {1, 1}}},           // head and tail blocks through the bounce block
      {6000, 1000, {{0, 1}, {1, 2}, {3, 1}}},   // head, whole blocks, tail
      {34 * 2048, 0, {{0, 32}, {32, 2}}},       // at most 32 blocks a read
      {0, 5000, {}},
  };
  const auto bytes = Counting(100 * 2048);
  for (const Case& c : cases) {
    MemoryDriveAccess drive(bytes);
    // One guard byte on each side of the target shows a write outside the range, which matters
    // most where a part of the bounce block is copied.
    std::vector<uint8_t> out(c.length + 2, 0xEE);
    ASSERT_TRUE(drive.ReadBytes(out.data() + 1, c.length, c.offset)) << c.offset;
    EXPECT_EQ(drive.log, c.reads) << c.length << " at " << c.offset;
    EXPECT_TRUE(std::equal(out.begin() + 1, out.end() - 1, bytes.begin() + static_cast<long>(c.offset)));
    EXPECT_EQ(out.front(), 0xEE);
    EXPECT_EQ(out.back(), 0xEE);
  }
}

TEST(RawDriveAccess, ReadsOutsideTheMediumFail) {
  MemoryDriveAccess drive(Counting(10 * 2048 + 100));  // a partial last block
  uint8_t out[4096];
  // Block 9 is the last whole block.
  EXPECT_TRUE(drive.ReadBytes(out, 2048, 9 * 2048));
  // These 100 bytes exist in the image, but block 10 would have to be read whole.
  EXPECT_FALSE(drive.ReadBytes(out, 100, 10 * 2048));
  EXPECT_FALSE(drive.ReadBytes(out, 4096, 9 * 2048));
  // 2^50 / 2048 is block 2^39, more than a 32-bit address holds, so ReadBytes gives up before any
  // read.
  EXPECT_FALSE(drive.ReadBytes(out, 1, uint64_t{1} << 50));
  EXPECT_EQ(drive.MediumSize(), 10u * 2048);
}

// A drive that answers READ CAPACITY with the block size given.
class OddDriveAccess : public RawDriveAccess {
 public:
  // Adding and selecting the drive opens nothing. Open is first called by a later request, when
  // the override is in force and mBlockSize is set.
  explicit OddDriveAccess(uint32_t blockSize) : mBlockSize(blockSize) {
    AddDrive(RawDriveInfo{});
    SelectDrive(0);
  }

 protected:
  std::unique_ptr<IRawDrive> Open(const RawDriveInfo&) override {
    struct Drive : IRawDrive {
      uint32_t size;
      bool ReadCapacity(uint32_t& blockSize, uint64_t& blockCount) override {
        blockSize = size;
        blockCount = 100;
        return true;
      }
      // Fills the blocks with 0x5A whatever the address, so the tests can see that data arrived
      // but not from where.
      bool ReadBlocks(uint32_t, void* buffer, uint32_t count, uint32_t blockSize) override {
        std::memset(buffer, 0x5A, uint64_t{count} * blockSize);
        return true;
      }
    };
    auto d = std::make_unique<Drive>();
    d->size = mBlockSize;
    return d;
  }

 private:
  uint32_t mBlockSize;
};

TEST(RawDriveAccess, BlockSizesADeviceCannotHaveAreRefused) {
  // 255 and 65537 lie just outside the accepted range of 256 to 65536.
  for (uint32_t size : {0u, 255u, 65537u, 0x80000000u}) {
    OddDriveAccess drive(size);
    uint8_t out[16];
    EXPECT_EQ(drive.ReadCapacity(), 0u) << size;
    EXPECT_FALSE(drive.ReadBytes(out, 16, 0)) << size;
  }
  OddDriveAccess drive(2352);  // not a divisor of 8192: every range goes through the bounce block
  std::vector<uint8_t> out(8192);
  // Offset 16384 lies 2272 bytes into block 6, so 80 bytes come from there, 7056 from blocks 7 to
  // 9 and 1056 from block 10. The last byte checked below thus comes from the partial tail block.
  EXPECT_TRUE(drive.ReadBytes(out.data(), 8192, 16384));
  EXPECT_EQ(out.back(), 0x5A);
}

TEST(RawDriveAccess, WithoutACurrentDriveEveryRequestLeavesError8) {
  RawDriveAccess drive;
  uint8_t out[16];
  EXPECT_FALSE(drive.ReadBytes(out, 16, 0));
  EXPECT_EQ(drive.PendingError(), kPendingNoDrive);
  // Cleared between the requests, so that each one has to set the error itself.
  drive.ClearPendingError();
  EXPECT_FALSE(drive.ReadBlocks(0, out, 1));
  EXPECT_EQ(drive.PendingError(), kPendingNoDrive);
  drive.ClearPendingError();
  EXPECT_EQ(drive.ReadCapacity(), 0u);
  EXPECT_EQ(drive.PendingError(), kPendingNoDrive);
  EXPECT_FALSE(drive.HasAkaiSignature());
  EXPECT_EQ(drive.PendingError(), 0);  // the signature test clears it
  drive.SelectDrive(3);                // outside the list: none
  // The flag tells that a selection was made, even one that left no drive.
  EXPECT_TRUE(drive.IsDriveSelected());
  EXPECT_EQ(drive.CurrentDrive(), -1);
  EXPECT_EQ(drive.Quiet(), 1);
}

TEST(RawDriveAccess, ADriveThatCannotBeOpenedFailsItsReads) {
  RawDriveAccess drive;
  RawDriveInfo gone;
  gone.kind = DriveKind::image;
  gone.devicePath = "/no/such/image.img";
  drive.AddDrive(gone);
  RawDriveInfo node;
  // The kind stays at its default, scsi, so this path goes through the pass-through opening.
  node.devicePath = "/dev/no-such-sr9";
  drive.AddDrive(node);
  std::vector<std::string> traces;
  // The sink holds a reference to `traces`, so it is removed again before the vector goes out of
  // scope.
  platform::setDebugOutputSink([&](std::string_view t) { traces.emplace_back(t); });
  for (int i = 0; i < 2; ++i) {
    drive.SelectDrive(i);
    uint8_t out[16];
    EXPECT_EQ(drive.ReadCapacity(), 0u);
    EXPECT_FALSE(drive.ReadBytes(out, 16, 0));
    EXPECT_FALSE(drive.HasAkaiSignature());
    // A drive is selected, so error 8 does not arise; a failed opening is only traced.
    EXPECT_EQ(drive.PendingError(), 0);
  }
  platform::setDebugOutputSink({});
  ASSERT_FALSE(traces.empty());
  // Every request tries the opening again and traces it again, so the text is looked for anywhere
  // in the list. Its ending shows that the cause of the failure reached the trace.
  EXPECT_NE(std::find(traces.begin(), traces.end(),
                      "disc drive: cannot open /no/such/image.img: No such file or directory"),
            traces.end());
  EXPECT_NE(std::find(traces.begin(), traces.end(),
                      "disc drive: cannot open /dev/no-such-sr9: No such file or directory"),
            traces.end());
}

TEST(RawDriveAccess, SelectionAndTheScannedDrive) {
  RawDriveAccess drive;
  drive.AddDrive(RawDriveInfo{});
  drive.AddDrive(RawDriveInfo{});
  // Both indices start at -1 and so compare equal.
  EXPECT_FALSE(drive.DriveChanged());  // none selected, none scanned
  drive.SelectDrive(1);
  EXPECT_TRUE(drive.DriveChanged());
  drive.MarkScanned();
  EXPECT_FALSE(drive.DriveChanged());
  drive.SelectDrive(0);
  EXPECT_TRUE(drive.DriveChanged());
}

TEST(RawDriveAccess, TheSignatureTestToleratesFourBytes) {
  struct Case {
    const char* image;
    bool akai;
  };
  for (const Case& c : {Case{"good", true}, Case{"signature4", true}, Case{"signature5", false}}) {
    MemoryDriveAccess drive(testing::LoadDiscImage(c.image));
    EXPECT_EQ(drive.HasAkaiSignature(), c.akai) << c.image;
    // The 4096 bytes go as one read of two blocks.
    EXPECT_EQ(drive.log, (ReadLog{{0, 2}})) << c.image;
  }
}

class DriveListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("akai-drives-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    VM::QB::CreateSettings("AkaiDriveTest", "TEST");
  }
  void TearDown() override {
    // The values have to go before the settings are released, as gSettings is needed to delete
    // them. All eight are deleted, whichever the test has set.
    for (int i = 1; i <= 8; ++i)
      VM::QB::gSettings->deleteValue(("DiscImage" + std::to_string(i)).c_str(), VM::QB::kWriteUser);
    VM::QB::ReleaseSettings();
    ::unsetenv("QUORBEL_DISC_IMAGES");
    std::filesystem::remove_all(folder);
  }
  std::string File(const std::string& name, size_t size) {
    const std::string path = (folder / name).string();
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // its path is returned.
    std::ofstream(path, std::ios::binary) << std::string(size, '\0');
    return path;
  }
  std::filesystem::path folder;
};

TEST_F(DriveListTest, ImagesFromTheSettingsAndTheEnvironmentBecomeDrives) {
  const std::string a = File("a-rather-long-image-name.img", 8192 * 3);
  const std::string b = File("b.iso", 4096);
  VM::QB::gSettings->setString("DiscImage1", a, VM::QB::kWriteUser);
  VM::QB::gSettings->setString("DiscImage3", "/no/such/file.img", VM::QB::kWriteUser);
  ::setenv("QUORBEL_DISC_IMAGES", (b + "::" + a + ":" + folder.string()).c_str(), 1);
  // Settings come first, then the environment. Only the empty part between the two colons is
  // dropped; the missing file, the folder and the second naming of `a` are still there.
  EXPECT_EQ(ConfiguredDiscImages(),
            (std::vector<std::string>{a, "/no/such/file.img", b, a, folder.string()}));

  RawDriveAccess drive;
  ASSERT_TRUE(drive.EnumerateDrives());
  // The machine's own drives may be in the list too, so only the image drives are compared.
  std::vector<RawDriveInfo> images;
  for (const RawDriveInfo& d : drive.Drives())
    if (d.kind == DriveKind::image) images.push_back(d);
  // The missing file and the folder are passed over; the second naming of a is one drive.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].vendor, "IMAGE   ");
  EXPECT_EQ(images[0].product, "a-rather-long-im");
  EXPECT_EQ(images[0].deviceType, 5u);
  EXPECT_EQ(images[0].adapter, 255u);
  EXPECT_EQ(images[0].target, 255u);
  EXPECT_EQ(images[0].unit, 255u);
  EXPECT_EQ(images[0].letter, 0);
  EXPECT_EQ(images[0].devicePath, a);
  EXPECT_EQ(images[1].product, "b.iso");
  // Images are added after the real drives, so the two of this test are the last two entries and
  // `a` is the first of them.
  const int index = static_cast<int>(drive.Drives().size()) - 2;
  drive.SelectDrive(index);
  EXPECT_EQ(drive.ReadCapacity(), kImageBlockSize);
  EXPECT_EQ(drive.MediumSize(), 8192u * 3);
  // The file is long enough for the read and holds only zero bytes, so the answer comes from the
  // comparison.
  EXPECT_FALSE(drive.HasAkaiSignature());
  // The list is built once.
  const size_t count = drive.Drives().size();
  EXPECT_TRUE(drive.EnumerateDrives());
  EXPECT_EQ(drive.Drives().size(), count);
}

TEST_F(DriveListTest, AGeneratedImageFileReadsThroughTheImageDrive) {
  ::setenv("QUORBEL_DISC_IMAGES", testing::DiscImagePath("good").c_str(), 1);
  RawDriveAccess drive;
  drive.EnumerateDrives();
  ASSERT_FALSE(drive.Drives().empty());
  // The only configured image is the last entry, whatever real drives stand before it.
  EXPECT_EQ(drive.Drives().back().product, "good.img");
  drive.SelectDrive(static_cast<int>(drive.Drives().size()) - 1);
  EXPECT_TRUE(drive.HasAkaiSignature());
  std::vector<DiscPartition> parts;
  ASSERT_EQ(AkaiScanPartitions(drive, parts), kAkaiOk);
  ASSERT_EQ(parts.size(), 2u);
  BlockReader reader(drive);
  DiscSample s;
  // Runs the whole path on a real file: drive list, partition scan, directory and sample frames.
  EXPECT_EQ(AkaiLoadSample(reader, parts[1].volumes[0], "BASS-R", true, s), kAkaiOk);
  EXPECT_EQ(s.frameCount, 3000u);
}

}  // namespace
}  // namespace akai
