// Test support of the disc import: drives over bytes in memory, a read log, and a walk that
// reads everything a medium holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "akai/AkaiLayout.h"
#include "akai/BlockReader.h"
#include "akai/RawDriveAccess.h"

namespace akai::testing {

// Every drive read, as (block address, count).
using ReadLog = std::vector<std::pair<uint32_t, uint32_t>>;

// An image in memory with 2048-byte blocks; a partial last block cannot be read.
class MemoryDrive : public IRawDrive {
 public:
  MemoryDrive(std::shared_ptr<const std::vector<uint8_t>> bytes, ReadLog* log)
      : mBytes(std::move(bytes)), mLog(log) {}
  bool ReadCapacity(uint32_t& blockSize, uint64_t& blockCount) override {
    blockSize = kImageBlockSize;
    blockCount = mBytes->size() / kImageBlockSize;
    return true;
  }
  bool ReadBlocks(uint32_t address, void* buffer, uint32_t count, uint32_t blockSize) override {
    if (mLog != nullptr) mLog->emplace_back(address, count);
    const uint64_t end = (uint64_t{address} + count) * blockSize;
    if (count == 0 || end > mBytes->size() / blockSize * blockSize) return false;
    std::memcpy(buffer, mBytes->data() + uint64_t{address} * blockSize, uint64_t{count} * blockSize);
    return true;
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> mBytes;
  ReadLog* mLog;
};

// A drive layer whose one drive reads the bytes given, with a read log.
class MemoryDriveAccess : public RawDriveAccess {
 public:
  explicit MemoryDriveAccess(std::vector<uint8_t> bytes)
      : mBytes(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {
    RawDriveInfo d;
    d.kind = DriveKind::image;
    d.vendor = "MEMORY";
    AddDrive(d);
    SelectDrive(0);
  }
  ReadLog log;

 protected:
  std::unique_ptr<IRawDrive> Open(const RawDriveInfo&) override {
    return std::make_unique<MemoryDrive>(mBytes, &log);
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> mBytes;
};

// Reads every partition, volume, directory, program and sample (header and data) of the
// medium; answers each call's code in order.
inline std::vector<int> WalkDisc(RawDriveAccess& drive) {
  std::vector<int> codes;
  std::vector<DiscPartition> partitions;
  codes.push_back(AkaiScanPartitions(drive, partitions));
  BlockReader reader(drive);
  for (DiscPartition& p : partitions) {
    for (DiscVolume& v : p.volumes) {
      AkaiReadDirectory(drive, v);
      const std::vector<DiscEntry> entries = v.entries;
      for (const DiscEntry& e : entries) {
        if (IsProgramKind(e.kind)) {
          DiscProgram program;
          codes.push_back(AkaiLoadProgram(reader, v, e.name, program));
        } else {
          DiscSample sample;
          codes.push_back(AkaiLoadSample(reader, v, e.name, false, sample));
          codes.push_back(AkaiLoadSample(reader, v, e.name, true, sample));
        }
      }
    }
  }
  return codes;
}

// The image with 1 to 16 random bytes changed, mostly where the decoder reads: the first blocks
// of each partition.
inline std::vector<uint8_t> MutatedImage(const std::vector<uint8_t>& image, std::mt19937& random) {
  static const size_t hot[] = {0, 2 * 8192 + 0x500, 3 * 8192, 4 * 8192, 5 * 8192, 6 * 8192,
                               10 * 8192, 13 * 8192, 40 * 8192, 41 * 8192, 44 * 8192};
  std::vector<uint8_t> bytes = image;
  const int changes = 1 + static_cast<int>(random() % 16);
  for (int i = 0; i < changes; ++i) {
    const size_t base = hot[random() % std::size(hot)];
    const size_t at = std::min(bytes.size() - 1, base + random() % 600);
    bytes[at] = static_cast<uint8_t>(random());
  }
  return bytes;
}

#ifdef QUORBEL_DISC_IMAGE_DIR
// The images that make_disc_image wrote during the build.
inline std::string DiscImagePath(const std::string& name) {
  return std::string(QUORBEL_DISC_IMAGE_DIR) + "/" + name + ".img";
}

inline std::vector<uint8_t> LoadDiscImage(const std::string& name) {
  std::ifstream in(DiscImagePath(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

}  // namespace akai::testing
