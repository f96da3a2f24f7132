// Standard MIDI file reading (formats 0 and 1): note events on one time line through the tempo map.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace app {

// One note event in seconds from the start of the file.
struct MidiNoteEvent {
  enum class Kind { kNote, kPolyAftertouch };
  double seconds = 0.0;
  bool on = false;          // note-on with velocity > 0
  int32_t channel = 0;      // 0..15
  int32_t note = 0;         // 0..127
  int32_t velocity = 0;     // 0..127 (a note-on of velocity 0 is a note-off); the pressure of poly aftertouch
  Kind kind = Kind::kNote;
};

struct MidiFile {
  int32_t format = 0;
  int32_t trackCount = 0;
  int32_t division = 0;     // ticks per quarter note
  // Sorted by time; at equal times offs, then ons, then poly aftertouch.
  std::vector<MidiNoteEvent> events;
};

// Bounds of what is read: larger files are refused rather than read in part.
constexpr size_t kMaxMidiFileBytes = 16u << 20;
constexpr int32_t kMaxMidiTracks = 256;
constexpr size_t kMaxMidiEvents = 1u << 20;

// Reads a MIDI file from bytes. On failure returns false and sets error to a message that
// names what is wrong.
bool ReadMidiFile(std::span<const uint8_t> bytes, MidiFile& file, std::string& error);
bool ReadMidiFile(const std::string& path, MidiFile& file, std::string& error);

}  // namespace app
