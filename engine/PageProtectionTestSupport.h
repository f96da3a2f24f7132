// The protection of the mapping that holds an address, as /proc/self/maps shows it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace enginetest {

// The protection field ("r-xp") of the mapping that holds the address, empty when none does.
inline std::string MappingProtection(const void* p) {
  std::ifstream maps("/proc/self/maps");
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long lo = 0, hi = 0;
    char perms[8] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %7s", &lo, &hi, perms) == 3 && a >= lo && a < hi) return perms;
  }
  return "";
}

}  // namespace enginetest
