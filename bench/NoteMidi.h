// Standard MIDI Files of format 0 at 96 ticks a quarter (120 BPM) for the render benchmarks: a
// row of notes to play through the demo ensemble, and held notes.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

inline void PutBigEndian32(std::string& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<char>((v >> shift) & 0xFF));
}

inline void PutDelta(std::string& b, uint32_t v) {
  char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<char>(v & 0x7F);
  while ((v >>= 7) != 0) bytes[n++] = static_cast<char>(0x80 | (v & 0x7F));
  while (n > 0) b.push_back(bytes[--n]);
}

// A format-0 file at 96 ticks a quarter of the one track's events, its end-of-track event added.
inline std::string OneTrackFile(std::string track) {
  track += {'\xff', '\x2f', '\x00'};
  std::string file = "MThd";
  PutBigEndian32(file, 6);
  file += std::string("\0\0\0\1\0\x60", 6);
  file += "MTrk";
  PutBigEndian32(file, static_cast<uint32_t>(track.size()));
  return file + track;
}

// `count` notes climbing the octave from middle C, each `length` ticks long and starting `gap`
// ticks after the previous one ended; the track ends `tail` ticks after the last.
inline std::string NoteMidi(uint32_t count, uint32_t length, uint32_t gap, uint32_t tail) {
  std::string track;
  for (uint32_t n = 0; n < count; ++n) {
    PutDelta(track, n == 0 ? 0 : gap);
    track += {'\x90', static_cast<char>(60 + (n % 12)), '\x64'};
    PutDelta(track, length);
    track += {'\x80', static_cast<char>(60 + (n % 12)), '\x00'};
  }
  PutDelta(track, tail);
  return OneTrackFile(track);
}

// Held notes: `voices` note-ons at tick 0 (the keys 24 + v % 96 at the velocities 64 + v % 64,
// the notes the road benchmark hands to its render), their note-offs at `ticks`, where the
// track ends.
inline std::string HeldNotesMidi(uint32_t voices, uint32_t ticks) {
  std::string track;
  for (int on = 1; on >= 0; --on) {
    for (uint32_t v = 0; v < voices; ++v) {
      PutDelta(track, !on && v == 0 ? ticks : 0);
      track += {on ? '\x90' : '\x80', static_cast<char>(24 + v % 96), on ? static_cast<char>(64 + v % 64) : '\x00'};
    }
  }
  PutDelta(track, voices == 0 ? ticks : 0);
  return OneTrackFile(track);
}

}  // namespace bench
