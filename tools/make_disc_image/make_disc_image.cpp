// Writes the disc images of the import's test set into a folder: make_disc_image OUTDIR.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/make_disc_image/DiscImage.h"

// Returns 2 for a wrong argument count and 1 at the first failure. Images already written then
// stay in OUTDIR, which must exist beforehand, since fopen creates no folders.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_disc_image OUTDIR\n");
    return 2;
  }
  try {
    for (const auto& [name, description] : discimage::TestImages()) {
      const std::string path = std::string(argv[1]) + "/" + name + ".img";
      const auto bytes = discimage::WriteImage(description);
      FILE* f = std::fopen(path.c_str(), "wb");
      // The result of fclose counts too, because buffered bytes may reach the disk only then.
      if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
          std::fclose(f) != 0) {
        std::fprintf(stderr, "make_disc_image: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_disc_image: %s\n", e.what());
    return 1;
  }
  return 0;
}
