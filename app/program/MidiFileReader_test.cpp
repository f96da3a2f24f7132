// Tests of the MIDI file reader: a small hand-made file, tempo changes and damaged files.
#include "app/program/MidiFileReader.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Header(int format, int tracks, int division) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), 0, static_cast<uint8_t>(tracks),
          static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
}
void Track(Bytes& f, const Bytes& body) {
  const uint32_t n = static_cast<uint32_t>(body.size());
  f.insert(f.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                     static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  f.insert(f.end(), body.begin(), body.end());
}

// Format 1, 96 ticks a quarter: track 1 sets 120 bpm then 60 bpm at tick 192; track 2 plays
// notes with running status and a note-on of velocity 0 as note-off.
Bytes TwoTrackFile() {
  Bytes f = Header(1, 2, 96);
  Track(f, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,    // 500000 us
            0x81, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // +192: 1000000 us
            0x00, 0xFF, 0x2F, 0x00});
  Track(f, {0x00, 0x91, 60, 100,      // on ch 1
            0x00, 64, 90,             // running status
            0x81, 0x40, 60, 0,        // +192 off (velocity 0)
            0x60, 0x81, 64, 40,       // +96 explicit off
            0x00, 0xFF, 0x2F, 0x00});
  return f;
}

TEST(MidiFileReader, NotesOnTheTempoMap) {
  app::MidiFile m;
  std::string error;
  ASSERT_TRUE(app::ReadMidiFile(TwoTrackFile(), m, error)) << error;
  EXPECT_EQ(m.format, 1);
  EXPECT_EQ(m.trackCount, 2);
  EXPECT_EQ(m.division, 96);
  ASSERT_EQ(m.events.size(), 4u);
  EXPECT_TRUE(m.events[0].on);
  EXPECT_EQ(m.events[0].channel, 1);
  EXPECT_EQ(m.events[0].note, 60);
  EXPECT_EQ(m.events[1].note, 64);
  EXPECT_EQ(m.events[1].velocity, 90);
  EXPECT_FALSE(m.events[2].on);
  EXPECT_DOUBLE_EQ(m.events[2].seconds, 1.0);   // two quarters at 120 bpm
  EXPECT_FALSE(m.events[3].on);
  EXPECT_DOUBLE_EQ(m.events[3].seconds, 2.0);   // one quarter at 60 bpm
}

// A data byte right after a system-exclusive or a meta event continues the status before it.
TEST(MidiFileReader, RunningStatusCarriesOverSysexAndMeta) {
  Bytes f = Header(0, 1, 96);
  Track(f, {0x00, 0x90, 60, 100,
            0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7,   // sysex
            0x00, 62, 101,                        // running status: note on
            0x00, 0xFF, 0x01, 0x01, 'x',          // text meta event
            0x00, 64, 102,                        // running status again
            0x00, 0xF7, 0x01, 0x00,               // escape sysex
            0x10, 60, 0,                          // note off by velocity 0
            0x00, 0xFF, 0x2F, 0x00});
  app::MidiFile m;
  std::string error;
  ASSERT_TRUE(app::ReadMidiFile(f, m, error)) << error;
  ASSERT_EQ(m.events.size(), 4u);
  const int32_t notes[] = {60, 62, 64, 60}, velocities[] = {100, 101, 102, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m.events[i].note, notes[i]) << i;
    EXPECT_EQ(m.events[i].velocity, velocities[i]) << i;
    EXPECT_EQ(m.events[i].on, i < 3) << i;
  }
}

// Poly aftertouch is kept with its note and pressure, after a note-on of the same tick, and
// with running status; channel aftertouch and controllers are passed over.
TEST(MidiFileReader, PolyAftertouchFollowsTheNoteItPresses) {
  Bytes f = Header(0, 1, 96);
  Track(f, {0x00, 0xA2, 60, 30,                    // pressure first in the file, same tick
            0x00, 0x92, 60, 100,
            0x00, 0xD2, 50,                        // channel aftertouch
            0x30, 0xA2, 60, 90,
            0x00, 61, 91,                          // running status: pressure of note 61
            0x00, 0xB2, 1, 64,                     // controller
            0x30, 0x82, 60, 0,
            0x00, 0xFF, 0x2F, 0x00});
  app::MidiFile m;
  std::string error;
  ASSERT_TRUE(app::ReadMidiFile(f, m, error)) << error;
  using Kind = app::MidiNoteEvent::Kind;
  struct Want {
    Kind kind;
    bool on;
    int32_t note, value;
    double seconds;
  } want[] = {{Kind::kNote, true, 60, 100, 0.0},       {Kind::kPolyAftertouch, false, 60, 30, 0.0},
              {Kind::kPolyAftertouch, false, 60, 90, 0.25}, {Kind::kPolyAftertouch, false, 61, 91, 0.25},
              {Kind::kNote, false, 60, 0, 0.5}};
  ASSERT_EQ(m.events.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.events[i].kind, want[i].kind);
    EXPECT_EQ(m.events[i].on, want[i].on);
    EXPECT_EQ(m.events[i].channel, 2);
    EXPECT_EQ(m.events[i].note, want[i].note);
    EXPECT_EQ(m.events[i].velocity, want[i].value);
    EXPECT_DOUBLE_EQ(m.events[i].seconds, want[i].seconds);
  }
}

TEST(MidiFileReader, DamagedFilesGiveClearErrors) {
  const Bytes good = TwoTrackFile();
  struct Case { const char* name; Bytes bytes; const char* message; };
  Bytes cut(good.begin(), good.end() - 6);
  Bytes badTrackCount = good; badTrackCount[11] = 5;
  Bytes format2 = good; format2[9] = 2;
  Bytes smpte = good; smpte[12] = 0xE7;
  Bytes longChunk = good; longChunk[14 + 4] = 0x7F;
  Bytes noEnd = Header(0, 1, 96); Track(noEnd, {0x00, 0x90, 60, 100});
  Bytes noStatus = Header(0, 1, 96); Track(noStatus, {0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00});
  Bytes longVlq = Header(0, 1, 96); Track(longVlq, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x2F, 0x00});
  Bytes longMeta = Header(0, 1, 96); Track(longMeta, {0x00, 0xFF, 0x01, 0x40, 'a', 0x00, 0xFF, 0x2F, 0x00});
  const Case cases[] = {
      {"empty", {}, "no MThd header"},
      {"not midi", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "no MThd header"},
      {"cut short", cut, "chunk longer than the file"},
      {"missing tracks", badTrackCount, "track 3 missing"},
      {"format 2", format2, "format 2 is not supported"},
      {"smpte division", smpte, "time division"},
      {"chunk too long", longChunk, "chunk longer than the file"},
      {"no end of track", noEnd, "track without an end"},
      {"no running status", noStatus, "data byte without a status"},
      {"vlq too long", longVlq, "bad event time"},
      {"meta too long", longMeta, "meta event longer than its track"},
  };
  for (const Case& c : cases) {
    app::MidiFile m;
    std::string error;
    EXPECT_FALSE(app::ReadMidiFile(c.bytes, m, error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

TEST(MidiFileReader, PathsThatAreNoFileAreNamed) {
  struct Case { std::string path, message; };
  const Case cases[] = {
      {"/nonexistent/x.mid", "cannot open /nonexistent/x.mid"},
      {"/tmp", "/tmp is not a file"},
      {"/dev/zero", "/dev/zero is not a file"},
  };
  for (const Case& c : cases) {
    app::MidiFile m;
    std::string error;
    EXPECT_FALSE(app::ReadMidiFile(c.path, m, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
