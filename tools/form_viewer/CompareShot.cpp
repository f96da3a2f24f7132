// compare_shot: compares a screenshot of a window (an xwd dump of the window alone) with a TGA
// picture of its client area, or with an earlier screenshot of it (a second .xwd file), RGB pixel
// for pixel (only the rectangle LEFT, TOP to RIGHT, BOTTOM when one is given, for windows with
// live displays beside it). Exit status 0 when they match, 1 otherwise.
//
//   compare_shot SHOT.xwd PICTURE.tga|EARLIER.xwd [LEFT TOP RIGHT BOTTOM]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/window_probe/XwdImage.h"
#include "platform/Picture.h"
#include "platform/PictureStream.h"

namespace {

bool ReadFile(const char* path, std::vector<std::uint8_t>& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 7) {
    std::fprintf(stderr, "usage: compare_shot SHOT.xwd PICTURE.tga [LEFT TOP RIGHT BOTTOM]\n");
    return 2;
  }
  std::vector<std::uint8_t> dump, tga;
  probe::XwdImage shot;
  if (!ReadFile(argv[1], dump) || !probe::ReadXwd(dump, shot)) {
    std::fprintf(stderr, "cannot read the screenshot %s\n", argv[1]);
    return 1;
  }
  VM::WKA::Picture picture;
  if (!ReadFile(argv[2], tga)) {
    std::fprintf(stderr, "cannot read the picture %s\n", argv[2]);
    return 1;
  }
  const std::string second = argv[2];
  if (second.size() > 4 && second.compare(second.size() - 4, 4, ".xwd") == 0) {
    probe::XwdImage earlier;
    if (!probe::ReadXwd(tga, earlier) || !picture.setSize(earlier.width, earlier.height, false)) {
      std::fprintf(stderr, "cannot read the screenshot %s\n", argv[2]);
      return 1;
    }
    std::copy(earlier.pixels.begin(), earlier.pixels.end(), picture.pixels());
  } else {
    VM::WKA::BytePictureStream in{std::span<const std::uint8_t>(tga)};
    if (!picture.readTGA(in, false)) {
      std::fprintf(stderr, "cannot read the picture %s\n", argv[2]);
      return 1;
    }
  }
  if (shot.width != picture.width() || shot.height != picture.height()) {
    std::fprintf(stderr, "the screenshot is %d x %d, the picture %d x %d\n", shot.width, shot.height,
                 picture.width(), picture.height());
    return 1;
  }
  int left = 0, top = 0, right = shot.width, bottom = shot.height;
  if (argc == 7) {
    left = std::max(0, std::atoi(argv[3]));
    top = std::max(0, std::atoi(argv[4]));
    right = std::min(shot.width, std::atoi(argv[5]));
    bottom = std::min(shot.height, std::atoi(argv[6]));
  }
  int wrong = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const std::uint32_t want = picture.pixels()[static_cast<std::size_t>(y) * picture.width() + x] & 0xFFFFFFu;
      const std::uint32_t got = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
      if (want != got && wrong++ < 5) std::fprintf(stderr, "pixel (%d, %d): %06X on screen, %06X headless\n", x, y, got, want);
    }
  }
  std::printf("%d of %d pixels differ\n", wrong, std::max(0, right - left) * std::max(0, bottom - top));
  return wrong == 0 ? 0 : 1;
}
