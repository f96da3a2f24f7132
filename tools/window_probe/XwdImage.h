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

// The arguments "SHOT.xwd LEFT TOP RIGHT BOTTOM RRGGBB" of the tools that look at one colour in a
// rectangle of a screenshot: the screenshot read, the rectangle clamped to it.
struct ShotArea {
  XwdImage shot;
  int left = 0, top = 0, right = 0, bottom = 0;
  std::uint32_t colour = 0;
};
// Reads the arguments of the tool named `tool` into `out`; returns -1 when they are good, else the
// exit status (2 for bad arguments, 1 for a screenshot that cannot be read) after telling why on
// standard error.
int ReadShotArea(int argc, char** argv, const char* tool, ShotArea& out);

}  // namespace probe
