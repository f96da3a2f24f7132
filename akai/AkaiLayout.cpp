// The medium's partition table, volume lists and directories.
#include "akai/AkaiLayout.h"

#include <cstring>

#include "akai/RawDriveAccess.h"

namespace akai {

bool ReadAkaiBlock(RawDriveAccess& drive, uint32_t block, uint8_t* out) {
  return drive.ReadBytes(out, kAkaiBlockSize, uint64_t{block} * kAkaiBlockSize);
}

int AkaiScanPartitions(RawDriveAccess& drive, std::vector<DiscPartition>& partitions) {
  partitions.clear();
  uint8_t block[kAkaiBlockSize];
  if (!ReadAkaiBlock(drive, kPartitionTableBlock, block)) return kAkaiScanFailed;
  const uint8_t* table = block + kPartitionTableOffset;
  // The table holds 63 sizes; a larger count uses those.
  const int count = table[0] > kMaxPartitions ? kMaxPartitions : table[0];
  const int quiet = drive.Quiet();
  drive.SetQuiet(1);
  // The table gives sizes only, so each start is the sum of the sizes before it: sizes 40 and 30
  // put the partitions at blocks 0 and 40.
  uint16_t first = 0;
  uint8_t probe[kAkaiBlockSize];
  for (int i = 0; i < count; ++i) {
    const uint16_t size = ReadU16(table + 2 + 2 * i);
    if (ReadAkaiBlock(drive, first, probe)) {
      DiscPartition p;
      p.firstBlock = first;
      p.size = size;
      partitions.push_back(std::move(p));
    }
    // The size is added even when the probe failed, so an unreadable partition does not shift
    // those behind it. The sum wraps at 65536: after 0 + 65535, a size of 41 leads to block 40.
    first = static_cast<uint16_t>(first + size);
  }
  drive.SetQuiet(quiet);
  // The lists are read after the quiet flag is back at the caller's value, so only the probing
  // runs with it set.
  for (DiscPartition& p : partitions) AkaiReadVolumeList(drive, p);
  return kAkaiOk;
}

void AkaiReadVolumeList(RawDriveAccess& drive, DiscPartition& partition) {
  partition.volumes.clear();
  uint8_t block[kAkaiBlockSize];
  if (!ReadAkaiBlock(drive, partition.firstBlock, block)) return;
  for (int j = 0; j < kMaxVolumes; ++j) {
    const uint8_t* entry = block + kVolumeListOffset + 16 * j;
    if (ReadU16(entry + 12) == 0) break;
    DiscVolume v;
    std::memcpy(v.name, entry, kAkaiNameLength);
    if (!AkaiNameToAscii(v.name, kAkaiNameLength, true)) {
      // Names converted before the bad one are dropped too, unlike in AkaiReadDirectory, which
      // keeps the entries read so far.
      partition.volumes.clear();  // a bad name empties the whole list
      return;
    }
    v.directoryBlock = ReadU16(entry + 14);
    v.partitionStart = partition.firstBlock;
    partition.volumes.push_back(std::move(v));
  }
}

bool AkaiReadDirectory(RawDriveAccess& drive, DiscVolume& volume) {
  volume.entries.clear();
  uint8_t block[kAkaiBlockSize];
  if (!ReadAkaiBlock(drive, volume.partitionStart + volume.directoryBlock, block)) return false;
  for (int i = 0; i < kMaxDirectoryEntries; ++i) {
    const uint8_t* entry = block + 24 * i;
    if (ReadU16(entry + 22) == 0) break;
    uint8_t type = entry[16];
    int highBit = 0;
    if (!AkaiEntryType(type, highBit)) break;
    if (type != 'p' && type != 's') continue;
    DiscEntry e;
    std::memcpy(e.name, entry, kAkaiNameLength);
    if (!AkaiNameToAscii(e.name, kAkaiNameLength, true)) break;
    // The high bit of the type byte adds one: 0x70 gives kind 0 and 0xF0 kind 1 for programs, 0x73
    // gives kind 2 and 0xF3 kind 3 for samples.
    e.kind = (type == 'p' ? kKindProgram : kKindSample) + highBit;
    e.size = ReadU24(entry + 17);
    e.firstBlock = ReadU16(entry + 20);
    volume.entries.push_back(e);
  }
  return true;
}

const DiscEntry* AkaiFindEntry(const DiscVolume& volume, const char* name, bool program) {
  for (const DiscEntry& e : volume.entries) {
    if ((program ? IsProgramKind(e.kind) : IsSampleKind(e.kind)) && std::strcmp(e.name, name) == 0)
      return &e;
  }
  return nullptr;
}

bool AkaiNextProgramBlock(const DiscVolume& volume, uint16_t block, uint16_t& next) {
  uint16_t candidate = static_cast<uint16_t>(block + 1);
  bool begins = false;
  for (const DiscEntry& e : volume.entries) begins = begins || e.firstBlock == candidate;
  // Only a file that begins at the candidate diverts the chain. A block that merely lies inside a
  // file is accepted, since the program's own entry covers its following blocks.
  if (!begins) {
    next = candidate;
    return true;
  }
  // Jump past every file that covers the candidate; each jump passes one file, so a free block
  // is found within one jump per file, or there is none.
  for (size_t jumps = 0; jumps <= volume.entries.size(); ++jumps) {
    const DiscEntry* covering = nullptr;
    for (const DiscEntry& e : volume.entries) {
      // The 16-bit difference tests both ends at once. For a file at 10, candidate 9 gives 65535
      // and is outside; for a two-block file at 65535, candidate 0 gives 1 and is inside.
      const uint16_t into = static_cast<uint16_t>(candidate - e.firstBlock);
      if (into < AkaiFileBlocks(e.size)) {
        covering = &e;
        break;
      }
    }
    if (covering == nullptr) {
      next = candidate;
      return true;
    }
    candidate = static_cast<uint16_t>(covering->firstBlock + AkaiFileBlocks(covering->size));
  }
  return false;
}

}  // namespace akai
