// The screenshots of the display tests: an xwd dump (ZPixmap, 24 or 32 bits per pixel) read into
// rows of 0xRRGGBB values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace probe {

struct XwdImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows top first
};

// False for a dump of another format or one cut short.
bool ReadXwd(const std::vector<std::uint8_t>& dump, XwdImage& out);
// Runs the command (an xwd call writing to standard output) and reads what it wrote.
bool RunXwd(const std::string& command, XwdImage& out);

}  // namespace probe
