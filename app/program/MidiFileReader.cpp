// Standard MIDI file reading: header and track chunks, running status, tempo map, note and poly
// aftertouch events.
#include "app/program/MidiFileReader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/Files.h"

namespace app {
namespace {

// One event of a track before its time in seconds is known. A tempo change in one track also
// governs the notes of the others, so ReadTrack gathers the events of all tracks in ticks, and
// ReadMidiFile converts them once they are merged.
struct TickEvent {
  uint64_t tick;
  int32_t order;      // file order, keeps sorting stable across tracks
  int32_t kind;       // 0 note off, 1 note on, 2 tempo, 3 poly aftertouch
  int32_t channel, note, velocity;
  uint32_t tempo;     // microseconds per quarter note (kind 2)
};

// A cursor over one chunk of the file's bytes. The caller must pass pos <= end <= b.size(). pos_
// never moves past end_, and a failed Byte or Skip leaves it where it was.
class Reader {
 public:
  Reader(std::span<const uint8_t> b, size_t pos, size_t end) : b_(b), pos_(pos), end_(end) {}
  bool AtEnd() const { return pos_ >= end_; }
  bool Byte(uint8_t& v) {
    if (pos_ >= end_) return false;
    v = b_[pos_++];
    return true;
  }
  bool Skip(uint64_t n) {
    // Compared with what is left, because pos_ + n could wrap.
    if (n > end_ - pos_) return false;
    pos_ += static_cast<size_t>(n);
    return true;
  }
  // Variable-length quantity: at most four bytes (28 bits).
  bool Vlq(uint32_t& v) {
    // Each byte adds seven low bits, the highest first: 0x81 0x40 gives (1 << 7) | 0x40 = 192. A
    // fourth byte that still has its top bit set ends in failure.
    v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t c;
      if (!Byte(c)) return false;
      v = (v << 7) | (c & 0x7F);
      if ((c & 0x80) == 0) return true;
    }
    return false;
  }
  size_t Pos() const { return pos_; }

 private:
  std::span<const uint8_t> b_;
  size_t pos_, end_;
};

// Big-endian read without a bounds check: the caller makes sure that p + 3 is inside b.
uint32_t Be32(std::span<const uint8_t> b, size_t p) {
  return (uint32_t{b[p]} << 24) | (uint32_t{b[p + 1]} << 16) | (uint32_t{b[p + 2]} << 8) | b[p + 3];
}
uint32_t Be16(std::span<const uint8_t> b, size_t p) { return (uint32_t{b[p]} << 8) | b[p + 1]; }

bool Fail(std::string& error, const std::string& text) {
  error = "MIDI file: " + text;
  return false;
}

// Appends the track's events to out and succeeds only at an end-of-track event. Whatever follows
// that event in the chunk stays unread.
bool ReadTrack(Reader& r, int32_t track, std::vector<TickEvent>& out, std::string& error) {
  // Absolute time, the sum of the deltas; 64 bits because many 28-bit deltas can exceed 32.
  uint64_t tick = 0;
  uint8_t status = 0;
  const std::string where = " in track " + std::to_string(track + 1);
  while (!r.AtEnd()) {
    uint32_t delta;
    if (!r.Vlq(delta)) return Fail(error, "bad event time" + where);
    tick += delta;
    uint8_t c;
    if (!r.Byte(c)) return Fail(error, "event cut short" + where);
    if (c == 0xFF) {
      uint8_t type;
      uint32_t len;
      if (!r.Byte(type) || !r.Vlq(len)) return Fail(error, "meta event cut short" + where);
      if (type == 0x2F) return true;  // end of track
      if (type == 0x51 && len == 3) {
        uint8_t t0, t1, t2;
        // These two results need no check: if either read hits the end, the third one fails too.
        r.Byte(t0), r.Byte(t1);
        if (!r.Byte(t2)) return Fail(error, "tempo event cut short" + where);
        // Three bytes, highest first: 07 A1 20 gives 500000 microseconds, which is 120 bpm.
        const uint32_t tempo = (uint32_t{t0} << 16) | (uint32_t{t1} << 8) | t2;
        if (tempo == 0) return Fail(error, "tempo of zero" + where);
        out.push_back({tick, 0, 2, 0, 0, 0, tempo});
      } else if (!r.Skip(len)) {
        return Fail(error, "meta event longer than its track" + where);
      }
      continue;
    }
    if (c == 0xF0 || c == 0xF7) {
      uint32_t len;
      // Like a meta event, a system-exclusive event leaves the running status as it was.
      if (!r.Vlq(len) || !r.Skip(len)) return Fail(error, "system-exclusive event cut short" + where);
      continue;
    }
    uint8_t d1;
    // A clear top bit means running status: c is already the first data byte and the last channel
    // status applies again.
    if (c & 0x80) {
      if (c >= 0xF0) return Fail(error, "unknown event" + where);
      status = c;
      if (!r.Byte(d1)) return Fail(error, "event cut short" + where);
    } else {
      // Zero can stand for "none yet" because a stored status has its top bit set.
      if (status == 0) return Fail(error, "data byte without a status" + where);
      d1 = c;
    }
    const int32_t kind = status >> 4;
    uint8_t d2 = 0;
    // Program change (0xC) and channel aftertouch (0xD) carry one data byte. Reading a second
    // would swallow the next delta time.
    if (kind != 0xC && kind != 0xD && !r.Byte(d2)) return Fail(error, "event cut short" + where);
    if ((d1 | d2) & 0x80) return Fail(error, "data byte out of range" + where);
    // Other channel messages are read only to keep the position and the running status right.
    if (kind == 0x8 || kind == 0x9 || kind == 0xA) {
      if (out.size() >= kMaxMidiEvents) return Fail(error, "too many events");
      const bool on = kind == 0x9 && d2 > 0;
      out.push_back({tick, 0, kind == 0xA ? 3 : on ? 1 : 0, status & 0x0F, d1, d2, 0});
    }
  }
  return Fail(error, "track without an end" + where);
}

}  // namespace

// The header fields may be set even when this fails, but the events are filled in only after the
// last check.
bool ReadMidiFile(std::span<const uint8_t> b, MidiFile& file, std::string& error) {
  file = MidiFile{};
  if (b.size() > kMaxMidiFileBytes) return Fail(error, "file too large");
  // Eight bytes of chunk header and six of data, so the fixed reads up to offset 13 stay inside.
  if (b.size() < 14 || Be32(b, 0) != 0x4D546864 /* MThd */) return Fail(error, "no MThd header");
  const uint32_t headerLen = Be32(b, 4);
  if (headerLen < 6 || headerLen > b.size() - 8) return Fail(error, "bad header length");
  file.format = static_cast<int32_t>(Be16(b, 8));
  const uint32_t tracks = Be16(b, 10);
  const uint32_t division = Be16(b, 12);
  if (file.format > 1) return Fail(error, "format " + std::to_string(file.format) + " is not supported");
  if (tracks == 0 || tracks > kMaxMidiTracks) return Fail(error, "bad track count " + std::to_string(tracks));
  if (file.format == 0 && tracks != 1) return Fail(error, "format 0 with more than one track");
  if (division == 0 || (division & 0x8000)) return Fail(error, "time division not in ticks per quarter note");
  file.trackCount = static_cast<int32_t>(tracks);
  file.division = static_cast<int32_t>(division);

  std::vector<TickEvent> events;
  size_t pos = 8 + headerLen;
  int32_t found = 0;
  while (found < file.trackCount) {
    // pos never exceeds b.size(), so the subtraction cannot wrap.
    if (b.size() - pos < 8) return Fail(error, "track " + std::to_string(found + 1) + " missing");
    const uint32_t id = Be32(b, pos), len = Be32(b, pos + 4);
    pos += 8;
    if (len > b.size() - pos) return Fail(error, "chunk longer than the file");
    // Chunks of another type are stepped over and do not count as tracks.
    if (id == 0x4D54726B /* MTrk */) {
      Reader r(b, pos, pos + len);
      if (!ReadTrack(r, found, events, error)) return false;
      ++found;
    }
    // Moves by the chunk's stated length, wherever ReadTrack stopped.
    pos += len;
  }
  for (size_t i = 0; i < events.size(); ++i) events[i].order = static_cast<int32_t>(i);
  // Tempo before notes, offs before ons and ons before the pressure of their notes at the same
  // tick.
  auto rank = [](const TickEvent& e) { return e.kind == 2 ? 0 : e.kind == 0 ? 1 : e.kind == 1 ? 2 : 3; };
  // std::sort is not stable; order settles the remaining ties, so equal events keep their file
  // order, track by track.
  std::sort(events.begin(), events.end(), [&](const TickEvent& x, const TickEvent& y) {
    if (x.tick != y.tick) return x.tick < y.tick;
    if (rank(x) != rank(y)) return rank(x) < rank(y);
    return x.order < y.order;
  });
  double seconds = 0.0, secondsPerTick = 0.5 / division;  // 120 bpm until a tempo event
  uint64_t lastTick = 0;
  for (const TickEvent& e : events) {
    // The ticks since the last event pass at the tempo in force before this one. At division 96,
    // 192 ticks at 120 bpm take 1.0 s; after a change to 60 bpm, 96 more end at 2.0 s.
    seconds += static_cast<double>(e.tick - lastTick) * secondsPerTick;
    lastTick = e.tick;
    if (e.kind == 2) {
      secondsPerTick = e.tempo * 1e-6 / division;
      continue;
    }
    file.events.push_back({seconds, e.kind == 1, e.channel, e.note, e.velocity,
                           e.kind == 3 ? MidiNoteEvent::Kind::kPolyAftertouch : MidiNoteEvent::Kind::kNote});
  }
  return true;
}

bool ReadMidiFile(const std::string& path, MidiFile& file, std::string& error) {
  // Asked before the open: opening a FIFO would wait for a writer.
  if (!platform::entryExists(path)) return Fail(error, "cannot open " + path);
  // Folders, FIFOs and devices stop here, since the size taken below is that of a regular file.
  if (!platform::isRegularFile(path)) return Fail(error, path + " is not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open " + path);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return Fail(error, "cannot read " + path);
  if (static_cast<uint64_t>(size) > kMaxMidiFileBytes) return Fail(error, path + " is too large");
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  // Also catches a file that became shorter after its size was taken.
  if (!in) return Fail(error, "cannot read " + path);
  if (!ReadMidiFile(bytes, file, error)) {
    error += " (" + path + ")";
    return false;
  }
  return true;
}

}  // namespace app
