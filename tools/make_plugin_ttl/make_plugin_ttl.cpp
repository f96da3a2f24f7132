// Writes the Turtle files of the instrument plugin's bundle:
//   make_plugin_ttl BUNDLE_FOLDER LIBRARY_NAME
#include <cstdio>
#include <fstream>
#include <string>

#include "plugin/PluginDescription.h"

namespace {

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the test flushes the buffer, so a failed open, write or flush shows in the
  // stream state that is reported and returned.
  out.close();
  if (!out) std::fprintf(stderr, "make_plugin_ttl: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_plugin_ttl BUNDLE_FOLDER LIBRARY_NAME\n");
    return 2;
  }
  const std::string folder = argv[1];
  // The && stops at the first failure, so quorbel.ttl is not written when the manifest could not
  // be.
  const bool ok = Write(folder + "/manifest.ttl", plugin::DescribeManifest(argv[2], "quorbel.ttl")) &&
                  Write(folder + "/quorbel.ttl", plugin::DescribePlugin());
  return ok ? 0 : 1;
}
