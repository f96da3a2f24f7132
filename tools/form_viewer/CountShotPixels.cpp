// count_shot_pixels: counts the pixels of a screenshot (an xwd dump of a window alone) inside a
// rectangle that have one colour, and those that do not, for display tests that check what a
// window shows rather than compare it with a picture. Prints "N same M other".
//
//   count_shot_pixels SHOT.xwd LEFT TOP RIGHT BOTTOM RRGGBB
//
// Exit status 0; 1 when the screenshot cannot be read; 2 for bad arguments.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/window_probe/XwdImage.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: count_shot_pixels SHOT.xwd LEFT TOP RIGHT BOTTOM RRGGBB\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long colour = std::strtoul(argv[6], &end, 16);
  if (end == argv[6] || *end != 0 || colour > 0xFFFFFFul) {
    std::fprintf(stderr, "count_shot_pixels: bad colour %s\n", argv[6]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> dump{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  probe::XwdImage shot;
  if (!file || !probe::ReadXwd(dump, shot)) {
    std::fprintf(stderr, "count_shot_pixels: cannot read the screenshot %s\n", argv[1]);
    return 1;
  }
  const int left = std::max(0, std::atoi(argv[2])), top = std::max(0, std::atoi(argv[3]));
  const int right = std::min(shot.width, std::atoi(argv[4])), bottom = std::min(shot.height, std::atoi(argv[5]));
  long same = 0, other = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      (shot.pixels[static_cast<std::size_t>(y) * shot.width + x] == colour ? same : other) += 1;
  std::printf("%ld same %ld other\n", same, other);
  return 0;
}
