// The medium's tree: the partition table, the partitions' volume lists and the volumes'
// directories, and where a file's blocks lie.
#pragma once

#include <cstdint>
#include <vector>

#include "akai/AkaiFormat.h"

namespace akai {

class RawDriveAccess;

// Result codes of the disc reads, as the disc library reports them.
constexpr int kAkaiOk = 0;
constexpr int kAkaiNotFound = 6;          // no sample or program of that name
constexpr int kAkaiNoDrive = 8;
constexpr int kAkaiScanFailed = 9;        // the partitions cannot be scanned
constexpr int kAkaiSampleUnreadable = 13;
constexpr int kAkaiProgramUnreadable = 14;
constexpr int kAkaiNoMemory = 15;

// Partition table: block 2 at byte 0x500, a count and up to 63 sizes.
constexpr uint32_t kPartitionTableBlock = 2;
constexpr uint32_t kPartitionTableOffset = 0x500;
constexpr int kMaxPartitions = 63;
// Volume list: up to 128 entries of 16 bytes from byte 202 of the partition's first block.
constexpr uint32_t kVolumeListOffset = 202;
constexpr int kMaxVolumes = 128;
// Directory: up to 341 entries of 24 bytes from byte 0 of its block.
constexpr int kMaxDirectoryEntries = 341;

struct DiscEntry {
  char name[kAkaiNameLength + 1] = {};
  int kind = 0;
  uint32_t size = 0;            // bytes
  uint16_t firstBlock = 0;      // relative to the partition's first block
};

struct DiscVolume {
  char name[kAkaiNameLength + 1] = {};
  uint16_t directoryBlock = 0;  // relative to the partition's first block
  uint32_t partitionStart = 0;
  std::vector<DiscEntry> entries;  // empty until the directory is read
};

struct DiscPartition {
  uint16_t firstBlock = 0;
  uint16_t size = 0;
  std::vector<DiscVolume> volumes;
};

// The blocks a file of `size` bytes covers.
inline uint32_t AkaiFileBlocks(uint32_t size) { return (size + kAkaiBlockSize - 1) / kAkaiBlockSize; }

// Reads one 8192-byte block of the medium; the reader's scratch buffer for single blocks.
bool ReadAkaiBlock(RawDriveAccess& drive, uint32_t block, uint8_t* out);

// Reads the partition table and every listed partition's volume list. kAkaiScanFailed only when
// block 2 cannot be read. Partitions whose first block cannot be read are left out (probed with
// the quiet flag set, its value restored after).
int AkaiScanPartitions(RawDriveAccess& drive, std::vector<DiscPartition>& partitions);
// Reads the volume list of a partition (empty when a name fails or the block is unreadable).
void AkaiReadVolumeList(RawDriveAccess& drive, DiscPartition& partition);
// Reads a volume's directory into its entries: programs and samples only. False when the block
// cannot be read (the volume then has no entries).
bool AkaiReadDirectory(RawDriveAccess& drive, DiscVolume& volume);
// The first program (or sample) entry of that name, or null.
const DiscEntry* AkaiFindEntry(const DiscVolume& volume, const char* name, bool program);
// The block that follows `block` in a program file: the next one, or, when a file of the
// directory begins there, the first block from there that lies in no file (all relative to the
// partition, modulo 65536). False when no such block exists.
bool AkaiNextProgramBlock(const DiscVolume& volume, uint16_t block, uint16_t& next);

}  // namespace akai
