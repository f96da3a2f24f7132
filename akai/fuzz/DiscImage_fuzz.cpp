// Fuzz target: the disc reader over a whole image. Any bytes read as partitions, volumes,
// directories, programs and samples, or as the reader's error codes, inside the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "akai/fuzz/MemoryDisc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 20)) return 0;
  akai::testing::MemoryDriveAccess drive(std::vector<uint8_t>(data, data + size));
  akai::testing::WalkDisc(drive);
  return 0;
}
