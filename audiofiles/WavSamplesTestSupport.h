// Reading a written 16-bit WAV file back in tests (no audio-file objects involved).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace audiofiles_test {

// The samples of a 16-bit WAV file's data chunk, channels interleaved (none without one).
inline std::vector<int16_t> Samples16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s;
  const size_t at = b.find("data");
  if (at == std::string::npos) return s;
  for (size_t i = at + 8; i + 1 < b.size(); i += 2)
    s.push_back(static_cast<int16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8)));
  return s;
}

}  // namespace audiofiles_test
