// shot_columns: where one colour lies in each column of a rectangle of a screenshot (an xwd dump
// of a window alone), for display tests that check the shape a window draws, such as a graph's
// curve. Prints one line per column: "X LOW HIGH", the lowest and the highest row of the colour
// in the column counted from the rectangle's bottom row (0) up, or "X - -" without the colour.
//
//   shot_columns SHOT.xwd LEFT TOP RIGHT BOTTOM RRGGBB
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
    std::fprintf(stderr, "usage: shot_columns SHOT.xwd LEFT TOP RIGHT BOTTOM RRGGBB\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long colour = std::strtoul(argv[6], &end, 16);
  if (end == argv[6] || *end != 0 || colour > 0xFFFFFFul) {
    std::fprintf(stderr, "shot_columns: bad colour %s\n", argv[6]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> dump{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  probe::XwdImage shot;
  if (!file || !probe::ReadXwd(dump, shot)) {
    std::fprintf(stderr, "shot_columns: cannot read the screenshot %s\n", argv[1]);
    return 1;
  }
  const int left = std::max(0, std::atoi(argv[2])), top = std::max(0, std::atoi(argv[3]));
  const int right = std::min(shot.width, std::atoi(argv[4])), bottom = std::min(shot.height, std::atoi(argv[5]));
  for (int x = left; x < right; ++x) {
    int low = -1, high = -1;
    for (int y = bottom - 1; y >= top; --y) {
      if (shot.pixels[static_cast<std::size_t>(y) * shot.width + x] != colour) continue;
      const int row = bottom - 1 - y;
      if (low < 0) low = row;
      high = row;
    }
    if (low < 0)
      std::printf("%d - -\n", x);
    else
      std::printf("%d %d %d\n", x, low, high);
  }
  return 0;
}
