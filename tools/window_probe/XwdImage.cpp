// Reading the xwd dumps of the display tests.
#include "tools/window_probe/XwdImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace probe {
namespace {

// Turns an xwd dump, taken from a pipe or a file, into plain RGB rows. The header fields are read
// as big-endian whatever the order of the pixel bytes, which the header names separately. ReadXwd
// checks format and sizes before it touches the image, and both RunXwd and ReadShotArea hand it a
// complete dump held in memory.
std::uint32_t Big32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

bool ReadXwd(const std::vector<std::uint8_t>& d, XwdImage& image) {
  if (d.size() < 100) return false;
  const std::uint32_t headerSize = Big32(&d[0]);
  const std::uint32_t format = Big32(&d[8]);
  const std::uint32_t width = Big32(&d[16]);
  const std::uint32_t height = Big32(&d[20]);
  const std::uint32_t byteOrder = Big32(&d[28]);
  const std::uint32_t bitsPerPixel = Big32(&d[44]);
  const std::uint32_t bytesPerLine = Big32(&d[48]);
  const std::uint32_t colours = Big32(&d[76]);
  // The limits keep later sums in range: 16384 pixels of 4 bytes make 65536 per line. A line may
  // be longer than its pixels, never shorter.
  if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 ||
      width > 16384 || height > 16384 || colours > 65536 || bytesPerLine < width * (bitsPerPixel / 8)) {
    return false;
  }
  // The pixels follow the header and a colour table of 12 bytes per entry: a 108-byte header with
  // 256 colours puts them at 3180.
  const std::size_t start = std::size_t{headerSize} + std::size_t{colours} * 12u;
  if (d.size() < start + static_cast<std::size_t>(bytesPerLine) * height) return false;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  const int bytes = static_cast<int>(bitsPerPixel / 8);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = &d[start + static_cast<std::size_t>(y) * bytesPerLine];
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* px = row + x * bytes;
      std::uint32_t v = 0;
      if (byteOrder == 0) {  // LSB first
        // Bytes 30 20 10 00 (hex) give 0x102030.
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | px[i];
      } else {
        for (int i = 0; i < bytes; ++i) v = (v << 8) | px[i];
      }
      image.pixels[static_cast<std::size_t>(y) * width + x] = v & 0xFFFFFFu;
    }
  }
  return true;
}

bool RunXwd(const std::string& command, XwdImage& image) {
  std::vector<std::uint8_t> dump;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) dump.insert(dump.end(), buffer, buffer + n);
  pclose(pipe);
  return ReadXwd(dump, image);
}

int ReadShotArea(int argc, char** argv, const char* tool, ShotArea& out) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s SHOT.xwd LEFT TOP RIGHT BOTTOM RRGGBB\n", tool);
    return 2;
  }
  char* end = nullptr;
  const unsigned long colour = std::strtoul(argv[6], &end, 16);
  // Refuses an argument without digits, with anything after them, or above 24 bits: FF8000 passes,
  // FF80zz and 1000000 do not.
  if (end == argv[6] || *end != 0 || colour > 0xFFFFFFul) {
    std::fprintf(stderr, "%s: bad colour %s\n", tool, argv[6]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> dump{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The buffer iterators leave the stream's state alone, so !file means that the file did not
  // open.
  if (!file || !ReadXwd(dump, out.shot)) {
    std::fprintf(stderr, "%s: cannot read the screenshot %s\n", tool, argv[1]);
    return 1;
  }
  out.colour = static_cast<std::uint32_t>(colour);
  out.left = std::max(0, std::atoi(argv[2]));
  out.top = std::max(0, std::atoi(argv[3]));
  // On a shot 1024 wide, 2000 becomes 1024. The rectangle can end up empty, with left not below
  // right.
  out.right = std::min(out.shot.width, std::atoi(argv[4]));
  out.bottom = std::min(out.shot.height, std::atoi(argv[5]));
  return -1;
}

}  // namespace probe
