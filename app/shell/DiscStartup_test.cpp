// The disc library is installed with the program: an ensemble creates it, the last ensemble's
// teardown releases it, and its drive layer lists the disc images named in the settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "akai/AkaiDisc.h"
#include "app/shell/Startup.h"
#include "qb/Settings.h"
#include "structure/TEnsemble.h"

namespace {

TEST(DiscStartup, AnEnsembleHoldsTheDiscLibraryAndItsDriveLayerReadsConfiguredImages) {
  ASSERT_TRUE(app::StartProgram());
  // An image of 4096 bytes with the sampler signature.
  const std::string path = ::testing::TempDir() + "disc-startup-" + std::to_string(::getpid()) + ".img";
  std::vector<uint8_t> bytes(4096, 0);
  for (int i = 0; i < 64; ++i) {
    const uint16_t w = static_cast<uint16_t>(9999 + 3333 * i);
    bytes[8 + 2 * i] = static_cast<uint8_t>(w);
    bytes[9 + 2 * i] = static_cast<uint8_t>(w >> 8);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  VM::QB::gSettings->setString("DiscImage1", path, VM::QB::kWriteUser);

  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  ASSERT_NE(akai::ALLibrary(), nullptr);
  int count = 0;
  ASSERT_EQ(akai::ALGetDriveCount(count), akai::kALOk);
  ASSERT_GT(count, 0);
  akai::ALDriveInfo info{};
  ASSERT_EQ(akai::ALGetDriveInfo(count - 1, info), akai::kALOk);
  EXPECT_STREQ(info.vendor, "IMAGE   ");
  ASSERT_EQ(akai::ALSelectDrive(count - 1), akai::kALOk);
  EXPECT_TRUE(akai::ALIsAkaiDisc());
  // The image holds no partition table.
  EXPECT_EQ(akai::ALGetPartitionCount(count), akai::kALScanFailed);

  // An ensemble made before the last one goes (the window run does so) keeps the library and
  // its drives.
  auto next = std::make_unique<TEnsemble>(nullptr);
  ensemble.reset();
  ASSERT_NE(akai::ALLibrary(), nullptr);
  int again = 0;
  ASSERT_EQ(akai::ALGetDriveCount(again), akai::kALOk);
  EXPECT_GT(again, 0);
  next.reset();
  VM::QB::gSettings->deleteValue("DiscImage1", VM::QB::kWriteUser);
  std::remove(path.c_str());
}

}  // namespace
