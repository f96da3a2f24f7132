// Reads whole files of the medium into one buffer, and loads samples and programs from them.
#pragma once

#include <cstdint>
#include <vector>

#include "akai/AkaiFormat.h"
#include "akai/AkaiLayout.h"

namespace akai {

class RawDriveAccess;

// Sample runs go to the drive in reads of at most 6 blocks (49152 bytes).
constexpr uint32_t kMaxBlocksPerRun = 6;

class BlockReader {
 public:
  explicit BlockReader(RawDriveAccess& drive) : mDrive(drive) {}

  // `count` consecutive blocks from `firstBlock` into a new zero-filled buffer. False when they
  // do not lie on the medium or a read fails.
  bool ReadRun(uint32_t firstBlock, uint32_t count);
  // A program file block by block from the entry's first block, passing over the blocks of the
  // other files of the volume.
  bool ReadProgramFile(const DiscVolume& volume, const DiscEntry& entry);

  const uint8_t* Data() const { return mBuffer.data(); }
  uint32_t Size() const { return static_cast<uint32_t>(mBuffer.size()); }
  void Free() { std::vector<uint8_t>().swap(mBuffer); }
  RawDriveAccess& Drive() { return mDrive; }
  // True when `count` blocks from `firstBlock` lie on the medium (the bound of every buffer).
  bool OnMedium(uint64_t firstBlock, uint64_t count);

 private:

  RawDriveAccess& mDrive;
  std::vector<uint8_t> mBuffer;
};

// Loads a sample of the volume by name: its header, or with `loadData` its frames too. The
// volume's directory is read when it has no entries. kAkaiOk, kAkaiNotFound,
// kAkaiSampleUnreadable or kAkaiNoMemory.
int AkaiLoadSample(BlockReader& reader, DiscVolume& volume, const char* name, bool loadData,
                   DiscSample& sample);
// Loads a program of the volume by name with its keygroups. kAkaiOk or kAkaiProgramUnreadable
// (also when there is none of that name).
int AkaiLoadProgram(BlockReader& reader, DiscVolume& volume, const char* name,
                    DiscProgram& program);

}  // namespace akai
