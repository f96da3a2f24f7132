// Standard MIDI Files built byte by byte for tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace midifile_test {

using Bytes = std::vector<uint8_t>;

inline void Be(Bytes& b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A variable-length number.
inline Bytes Vlq(uint32_t v) {
  Bytes b{static_cast<uint8_t>(v & 0x7F)};
  for (v >>= 7; v != 0; v >>= 7) b.insert(b.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  return b;
}

// An event: its delta time and its bytes.
inline Bytes Event(uint32_t delta, const Bytes& bytes) {
  Bytes b = Vlq(delta);
  b.insert(b.end(), bytes.begin(), bytes.end());
  return b;
}

inline Bytes Cat(const std::vector<Bytes>& parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// A track chunk; with endOfTrack the end-of-track event follows a quarter note (96 ticks) after
// the last event.
inline Bytes Track(const Bytes& events, bool endOfTrack = true) {
  Bytes body = events;
  if (endOfTrack) body.insert(body.end(), {0x60, 0xFF, 0x2F, 0x00});
  Bytes b{'M', 'T', 'r', 'k'};
  Be(b, static_cast<uint32_t>(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// The header (the track count: that of the tracks unless given) and the tracks.
inline Bytes File(const std::vector<Bytes>& tracks, uint32_t division = 96, int32_t trackCount = -1,
                  uint32_t format = 1) {
  Bytes b{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  Be(b, format, 2);
  Be(b, trackCount < 0 ? static_cast<uint32_t>(tracks.size()) : static_cast<uint32_t>(trackCount), 2);
  Be(b, division, 2);
  for (const Bytes& t : tracks) b.insert(b.end(), t.begin(), t.end());
  return b;
}

inline std::string Write(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return path;
}

}  // namespace midifile_test
