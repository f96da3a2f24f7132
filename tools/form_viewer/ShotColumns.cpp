// shot_columns: where one colour lies in each column of a rectangle of a screenshot (an xwd dump
// of a window alone), for display tests that check the shape a window draws, such as a graph's
// curve. Prints one line per column: "X LOW HIGH", the lowest and the highest row of the colour
// in the column counted from the rectangle's bottom row (0) up, or "X - -" without the colour.
//
//   shot_columns SHOT.xwd LEFT TOP RIGHT BOTTOM RRGGBB
//
// Exit status 0; 1 when the screenshot cannot be read; 2 for bad arguments.
#include <cstddef>
#include <cstdio>

#include "tools/window_probe/XwdImage.h"

int main(int argc, char** argv) {
  probe::ShotArea a;
  if (const int status = probe::ReadShotArea(argc, argv, "shot_columns", a); status >= 0) return status;
  for (int x = a.left; x < a.right; ++x) {
    int low = -1, high = -1;
    for (int y = a.bottom - 1; y >= a.top; --y) {
      if (a.shot.pixels[static_cast<std::size_t>(y) * a.shot.width + x] != a.colour) continue;
      const int row = a.bottom - 1 - y;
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
