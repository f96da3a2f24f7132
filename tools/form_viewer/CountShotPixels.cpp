// count_shot_pixels: counts the pixels of a screenshot (an xwd dump of a window alone) inside a
// rectangle that have one colour, and those that do not, for display tests that check what a
// window shows rather than compare it with a picture. Prints "N same M other".
//
//   count_shot_pixels SHOT.xwd LEFT TOP RIGHT BOTTOM RRGGBB
//
// Exit status 0; 1 when the screenshot cannot be read; 2 for bad arguments.
#include <cstddef>
#include <cstdio>

#include "tools/window_probe/XwdImage.h"

int main(int argc, char** argv) {
  probe::ShotArea a;
  if (const int status = probe::ReadShotArea(argc, argv, "count_shot_pixels", a); status >= 0) return status;
  long same = 0, other = 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x)
      (a.shot.pixels[static_cast<std::size_t>(y) * a.shot.width + x] == a.colour ? same : other) += 1;
  std::printf("%ld same %ld other\n", same, other);
  return 0;
}
