// Test support of the disc import: the in-memory drive and walk, mutated images and the
// generated images.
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
#include "akai/fuzz/MemoryDisc.h"

namespace akai::testing {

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
