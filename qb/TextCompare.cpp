// Text comparisons of the general library: plain byte order or without regard to letter case.
#include "qb/TextCompare.h"

#include <cctype>

namespace VM::QB {

int CompareStrings(const char* a, const char* b, bool caseSensitive) {
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(a != nullptr ? a : "");
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(b != nullptr ? b : "");
  for (;; ++pa, ++pb) {
    int ca = *pa;
    int cb = *pb;
    if (!caseSensitive) {
      ca = std::toupper(ca);
      cb = std::toupper(cb);
    }
    if (ca != cb || ca == 0) return ca - cb;
  }
}

int CompareTextNoCase(const char* a, const std::string& b) {
  return CompareStrings(a, b.c_str(), false);
}

int CompareStringsNoCase(const std::string& a, const std::string& b) {
  return CompareStrings(a.c_str(), b.c_str(), false);
}

}  // namespace VM::QB
