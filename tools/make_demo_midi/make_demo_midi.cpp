// Writes the demo phrase as a format-1 MIDI file: a tempo track and a track of chords and melody.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Collects seven-bit groups low first, then emits them high first with the top bit set on all but
// the last: 480 becomes 0x83 0x60. Zero still gives one byte, and bits above the 28th are dropped.
void Vlq(Bytes& b, uint32_t v) {
  uint8_t tmp[4];
  int n = 0;
  do {
    tmp[n++] = v & 0x7F;
    v >>= 7;
  } while (v != 0 && n < 4);
  while (n-- > 0) b.push_back(static_cast<uint8_t>(tmp[n] | (n > 0 ? 0x80 : 0)));
}

// The length is written high byte first and counts only the body, not the eight bytes of id and
// length. `id` needs at least four characters.
void Chunk(Bytes& f, const char* id, const Bytes& body) {
  f.insert(f.end(), id, id + 4);
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<uint8_t>(n >> s));
  f.insert(f.end(), body.begin(), body.end());
}

struct Note { uint32_t start, length; uint8_t key, velocity; };

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_midi OUT.mid\n");
    return 2;
  }
  constexpr uint32_t kQ = 480;  // ticks per quarter note; 100 bpm, four bars of 4/4
  std::vector<Note> notes;
  const uint8_t chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};  // Am F C G
  // Each chord lasts 1920 - 60 = 1860 ticks, so a key shared with the next chord (60 in the first
  // two) is released before it is struck again.
  for (uint32_t bar = 0; bar < 4; ++bar)
    for (uint8_t k : chords[bar]) notes.push_back({bar * 4 * kQ, 4 * kQ - kQ / 8, k, 70});
  const uint8_t melody[] = {76, 74, 72, 74, 76, 76, 76, 0, 74, 74, 76, 79, 72, 71, 72, 0};
  // A 0 is a rest: no note is added, but its beat still passes.
  for (uint32_t i = 0; i < 16; ++i)
    if (melody[i] != 0) notes.push_back({i * kQ, kQ - kQ / 6, melody[i], 100});

  // Events sorted by time, note-offs first at equal times.
  struct Ev { uint32_t tick; uint8_t status, key, velocity; };
  std::vector<Ev> ev;
  for (const Note& n : notes) {
    ev.push_back({n.start, 0x90, n.key, n.velocity});
    ev.push_back({n.start + n.length, 0x80, n.key, 64});
  }
  // The delta times below are unsigned differences, so ticks must never decrease.
  std::stable_sort(ev.begin(), ev.end(), [](const Ev& a, const Ev& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.status < b.status;
  });
  Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xFF, 0x2F, 0x00};  // 600000 us
  Bytes track;
  uint32_t last = 0;
  for (const Ev& e : ev) {
    Vlq(track, e.tick - last);
    last = e.tick;
    track.insert(track.end(), {e.status, e.key, e.velocity});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes f;
  // Format 1, two tracks, then 480 as 0x01 0xE0; the track count must match the MTrk chunks that
  // follow.
  Chunk(f, "MThd", {0, 1, 0, 2, kQ >> 8, kQ & 0xFF});
  Chunk(f, "MTrk", tempo);
  Chunk(f, "MTrk", track);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  return out ? 0 : 1;
}
