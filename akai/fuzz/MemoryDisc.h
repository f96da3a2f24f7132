// A disc image held in memory behind the drive layer, and a walk that reads everything a medium
// holds: shared by the disc tests and the disc fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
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

}  // namespace akai::testing
