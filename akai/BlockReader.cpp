// File reads of the medium and the loading of samples and programs.
#include "akai/BlockReader.h"

#include <algorithm>
#include <cstring>

#include "akai/RawDriveAccess.h"

namespace akai {

// Compares by subtraction because the sum of two large values could wrap. On a medium of 100
// blocks, 2 blocks from 98 fit and 3 do not; a partial block at the end does not count.
bool BlockReader::OnMedium(uint64_t firstBlock, uint64_t count) {
  const uint64_t medium = mDrive.MediumSize() / kAkaiBlockSize;
  return firstBlock <= medium && count <= medium - firstBlock;
}

// The range check comes before the allocation, so a false count cannot ask for more memory than
// the medium's size. A failed piece frees everything, leaving no partly filled buffer.
bool BlockReader::ReadRun(uint32_t firstBlock, uint32_t count) {
  Free();
  if (!OnMedium(firstBlock, count)) return false;
  mBuffer.assign(uint64_t{count} * kAkaiBlockSize, 0);
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(kMaxBlocksPerRun, count - done);
    if (!mDrive.ReadBytes(mBuffer.data() + uint64_t{done} * kAkaiBlockSize, n * kAkaiBlockSize,
                          (uint64_t{firstBlock} + done) * kAkaiBlockSize)) {
      Free();
      return false;
    }
    done += n;
  }
  return true;
}

// Follows the chain of blocks from the entry's first one, relative to the partition. A chain that
// ends before count blocks is a failure, and so is a count of zero.
bool BlockReader::ReadProgramFile(const DiscVolume& volume, const DiscEntry& entry) {
  Free();
  const uint32_t count = AkaiFileBlocks(entry.size);
  // Each block is read before the buffer grows, so no count from the medium allocates more
  // than the blocks that were read.
  uint8_t block[kAkaiBlockSize];
  uint16_t relative = entry.firstBlock;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0 && !AkaiNextProgramBlock(volume, relative, relative)) break;
    if (!ReadAkaiBlock(mDrive, volume.partitionStart + relative, block)) {
      Free();
      return false;
    }
    mBuffer.insert(mBuffer.end(), block, block + kAkaiBlockSize);
    if (i + 1 == count) return true;
  }
  Free();
  return false;
}

namespace {

// An empty entry list means not read yet, so a volume whose directory yields nothing is read again
// on each load and fails.
bool EnsureDirectory(RawDriveAccess& drive, DiscVolume& volume) {
  if (volume.entries.empty()) AkaiReadDirectory(drive, volume);
  return !volume.entries.empty();
}

}  // namespace

int AkaiLoadSample(BlockReader& reader, DiscVolume& volume, const char* name, bool loadData,
                   DiscSample& sample) {
  if (!EnsureDirectory(reader.Drive(), volume)) return kAkaiSampleUnreadable;
  const DiscEntry* entry = AkaiFindEntry(volume, name, false);
  if (entry == nullptr) return kAkaiNotFound;
  const uint32_t header = AkaiKindSize(entry->kind);
  const uint32_t first = volume.partitionStart + entry->firstBlock;
  const uint32_t blocks = AkaiFileBlocks(entry->size);
  // The whole file must lie on the medium, even when only its header is read.
  if (entry->size < header || !reader.OnMedium(first, blocks) ||
      !reader.ReadRun(first, loadData ? blocks : 1))
    return kAkaiSampleUnreadable;
  // Drops the frames of an earlier load, so they cannot pass for this sample's after a header-only
  // or failed load.
  sample.frames.reset();
  if (ReadU32(reader.Data() + 26) == 0) {
    reader.Free();
    return kAkaiSampleUnreadable;
  }
  // The smaller size keeps the unused rest of the last block out of the parse.
  const int parsed = AkaiParseSample(sample, reader.Data(), std::min(reader.Size(), entry->size),
                                     header, loadData, entry->size);
  reader.Free();
  if (parsed == kSampleNoMemory) return kAkaiNoMemory;
  return parsed == kSampleParsed ? kAkaiOk : kAkaiSampleUnreadable;
}

int AkaiLoadProgram(BlockReader& reader, DiscVolume& volume, const char* name,
                    DiscProgram& program) {
  if (!EnsureDirectory(reader.Drive(), volume)) return kAkaiProgramUnreadable;
  const DiscEntry* entry = AkaiFindEntry(volume, name, true);
  // A missing program and an unreadable one give the same code, unlike in AkaiLoadSample.
  if (entry == nullptr || !reader.ReadProgramFile(volume, *entry)) return kAkaiProgramUnreadable;
  program.keyGroups.clear();
  program.keyGroupCount = 0;
  const uint32_t count = std::min(reader.Size(), entry->size);
  // The length test must stand first, as it guards the read of byte 42.
  const bool parsed = count > 42 && reader.Data()[42] != 0 &&
                      AkaiParseProgram(program, reader.Data(), count, AkaiKindSize(entry->kind));
  reader.Free();
  return parsed ? kAkaiOk : kAkaiProgramUnreadable;
}

}  // namespace akai
