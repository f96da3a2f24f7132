// The command line's file playback: a file played into Audio In through an In-to-Out ensemble
// is rendered as it is, a MIDI file plays through the file player, and files that cannot be
// played or recorded are refused with their reason.
#include "app/program/PlaybackFiles.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/program/Program.h"
#include "app/program/ProgramTestSupport.h"
#include "app/shell/Startup.h"
#include "platform/AlsaPcm.h"
#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/MidiFileTestSupport.h"
#include "audiofiles/WavSamplesTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "qb/FileName.h"
#include "structure/files/StructureFiles.h"

namespace {

namespace fs = std::filesystem;

using apptest::Outcome;
using apptest::Program;

void Put16(std::string& b, int v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, static_cast<int>(v & 0xFFFF));
  Put16(b, static_cast<int>(v >> 16));
}

// A 16-bit stereo WAV file at 44100 Hz.
std::string Wav(const std::vector<int16_t>& samples) {
  std::string b = "RIFF";
  Put32(b, static_cast<uint32_t>(36 + 2 * samples.size()));
  b += "WAVEfmt ";
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, 2);
  Put32(b, 44100);
  Put32(b, 44100 * 4);
  Put16(b, 4);
  Put16(b, 16);
  b += "data";
  Put32(b, static_cast<uint32_t>(2 * samples.size()));
  for (int16_t s : samples) Put16(b, s);
  return b;
}

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app::StartProgram());
    std::string pattern = (fs::temp_directory_path() / "quorbel-playback-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // An ensemble whose Audio In channels 0 and 1 go straight to Audio Out.
  std::string InToOut() {
    enginetest::EngineFixture f;
    TSModul* ain = enginetest::AddAudio(f.root, kTypeAudioIn);
    TSModul* aout = enginetest::AddAudio(f.root, kTypeAudioOut);
    EXPECT_TRUE(enginetest::Connect(ain, 0, aout, 0));
    EXPECT_TRUE(enginetest::Connect(ain, 1, aout, 1));
    const std::string path = dir_ + "through.ens";
    EXPECT_TRUE(SaveToFile(f.root, VM::QB::FileName(path)));
    return path;
  }
  std::string dir_;
};

TEST_F(Playback, AFilePlayedIntoAudioInIsRenderedAsItIs) {
  std::vector<int16_t> in;
  for (int i = 0; i < 900; ++i) {
    in.push_back(static_cast<int16_t>(i * 31 - 12000));
    in.push_back(static_cast<int16_t>(9000 - i * 17));
  }
  std::ofstream(dir_ + "in.wav", std::ios::binary) << Wav(in);
  const Outcome r = Program({InToOut(), "--play-file", dir_ + "in.wav", "--out", dir_ + "out.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("with " + dir_ + "in.wav at its Audio In"), std::string::npos) << r.out;
  const std::vector<int16_t> out = audiofiles_test::Samples16(dir_ + "out.wav");
  ASSERT_GE(out.size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]) << i;
  for (size_t i = in.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  // The render lasts the file plus the tail.
  EXPECT_EQ(out.size() / 2, static_cast<size_t>(std::ceil((900.0 / 44100 + 1.5) * 44100)));
}

// A file longer than the Player's read-ahead streams from disk to its end on a device that runs
// faster than real time: the file device's render and a live run through an ALSA file PCM
// both get every frame.
TEST_F(Playback, ALongFilePlaysToItsEndFasterThanRealTime) {
  std::vector<int16_t> in;
  const int frames = 3 * 44100;
  for (int i = 0; i < frames; ++i) {
    in.push_back(static_cast<int16_t>((i * 37) % 20000 - 10000));
    in.push_back(static_cast<int16_t>(9000 - (i * 13) % 18000));
  }
  std::ofstream(dir_ + "long.wav", std::ios::binary) << Wav(in);
  const std::string ensemble = InToOut();
  const Outcome render =
      apptest::RunExecutable(dir_, {ensemble, "--device", "File", "--play-file", dir_ + "long.wav", "--out", dir_ + "out.wav"});
  ASSERT_EQ(render.status, 0) << render.err;
  const std::vector<int16_t> out = audiofiles_test::Samples16(dir_ + "out.wav");
  ASSERT_GE(out.size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i]) << i;
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  const std::string raw = dir_ + "live.raw";
  const Outcome live = apptest::RunExecutable(dir_, {ensemble, "--alsa", "file:FILE=" + raw + ",FORMAT=raw", "--rate",
                                                     "44100", "--seconds", "5", "--play-file", dir_ + "long.wav"});
  ASSERT_EQ(live.status, 0) << live.err;
  std::ifstream file(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<int16_t> played(bytes.size() / 2);
  std::memcpy(played.data(), bytes.data(), played.size() * 2);
  size_t first = 0;
  while (first < played.size() && played[first] == 0) ++first;
  ASSERT_LE(first + in.size(), played.size());
  for (size_t i = 0; i < in.size(); ++i) ASSERT_LE(std::abs(played[first + i] - in[i]), 1) << i;
}

// A live run through an ALSA file PCM plays the file into Audio In and records what it plays:
// the recording and what the device gets (after its own silent periods) are the file within a
// 16-bit step.
TEST_F(Playback, ALiveRunPlaysAFileIntoAudioInAndRecordsIt) {
  if (!platform::AlsaIsAvailable()) GTEST_SKIP() << "built without the ALSA library";
  std::vector<int16_t> in;
  for (int i = 0; i < 900; ++i) {
    in.push_back(static_cast<int16_t>(i * 31 - 12000));
    in.push_back(static_cast<int16_t>(9000 - i * 17));
  }
  std::ofstream(dir_ + "in.wav", std::ios::binary) << Wav(in);
  const std::string raw = dir_ + "live.raw";
  // The executable itself, with a settings folder of its own: the ALSA PCM named on the command
  // line is listed only by a program started with it. (The folder's path has no spaces.)
  const std::string command = "QUORBEL_SETTINGS_DIR=" + dir_ + " " QUORBEL_PROGRAM " " + InToOut() +
                              " --alsa file:FILE=" + raw + ",FORMAT=raw --rate 44100 --seconds 1 --play-file " + dir_ +
                              "in.wav --record " + dir_ + "rec.wav >" + dir_ + "out.txt 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream log(dir_ + "out.txt");
  const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  const std::vector<int16_t> recorded = audiofiles_test::Samples16(dir_ + "rec.wav");
  ASSERT_GE(recorded.size(), in.size());
  // (The Recorder's float to 16-bit step may round a sample by one.)
  for (size_t i = 0; i < in.size(); ++i) ASSERT_LE(std::abs(recorded[i] - in[i]), 1) << i;
  for (size_t i = in.size(); i < recorded.size(); ++i) ASSERT_EQ(recorded[i], 0) << i;

  std::ifstream file(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<int16_t> played(bytes.size() / 2);
  std::memcpy(played.data(), bytes.data(), played.size() * 2);
  size_t first = 0;
  while (first < played.size() && played[first] == 0) ++first;
  ASSERT_LE(first + in.size(), played.size());
  for (size_t i = 0; i < in.size(); ++i) ASSERT_LE(std::abs(played[first + i] - in[i]), 1) << i;
}

// An AIFF file of 16-bit mono frames whose chunks are given: "COMM" (18 bytes), "SSND" (the
// sound chunk of `ssndSize`, holding 64 frames) or both, in the order given.
std::string DamagedAiff(const std::string& order, uint32_t ssndSize = 8 + 128) {
  audiofiles_test::Bytes f;
  f.big = true;
  uint8_t rate[10];
  DoubleToExtended(44100.0, rate);
  f.id("FORM").u32(0).id("AIFF");
  for (char c : order) {
    if (c == 'C') f.id("COMM").u32(18).u16(1).u32(64).u16(16).raw(std::string(reinterpret_cast<const char*>(rate), 10));
    if (c == 'S') f.id("SSND").u32(ssndSize).u32(0).u32(0).zeros(128);
  }
  f.at32(4, static_cast<uint32_t>(f.b.size() - 8));
  return f.b;
}

TEST_F(Playback, FilesThatCannotPlayOrRecordAreRefusedWithTheirReason) {
  std::ofstream(dir_ + "bad.wav", std::ios::binary) << "RIFF\x10\0\0\0WAVEfmt broken";
  std::ofstream(dir_ + "nocomm.aiff", std::ios::binary) << DamagedAiff("S");
  std::ofstream(dir_ + "short.aiff", std::ios::binary) << DamagedAiff("CS", 4);
  std::ofstream(dir_ + "bad.mid", std::ios::binary) << std::string("MThd\0\0\0\6\0\0\0\1\0\0", 14);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--play-file", dir_ + "bad.wav", "--out", dir_ + "o.wav"}, 1, dir_ + "bad.wav: the Player cannot play it: "},
      {{"--play-file", dir_ + "nocomm.aiff", "--out", dir_ + "o.wav"}, 1, "nocomm.aiff seems to be corrupt"},
      {{"--play-file", dir_ + "short.aiff", "--out", dir_ + "o.wav"}, 1, "short.aiff seems to be corrupt"},
      {{"--midi", dir_ + "bad.mid", "--out", dir_ + "o.wav"}, 1, "Not a Standard Midi File!"},
      {{"--device", "File", "--record", dir_ + "r.wav"}, 2, "--record records a live run; a render writes --out"},
      {{"--play-file", dir_ + "bad.wav", "--out", dir_ + "bad.wav"}, 2, "is the file to play being read"},
  };
  for (const Case& c : cases) {
    const Outcome r = Program(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ + "o.wav"));
  EXPECT_FALSE(fs::exists(dir_ + "r.wav"));
}

// A MIDI file renders through the file player on the transport: its notes sound, and the render
// lasts the file at its tempo plus the tail.
TEST_F(Playback, AMidiFileRendersThroughTheFilePlayer) {
  // 96 ticks a quarter at 60 BPM (1000000 us): a note of two quarters, the track ends at four.
  const std::string midi("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x15\0\xff\x51\x03\x0f\x42\x40\0\x90\x3c\x64\x81\x40\x80\x3c\0"
                         "\x81\x40\xff\x2f\0", 43);
  std::ofstream(dir_ + "tune.mid", std::ios::binary) << midi;
  // The File device by name: a JACK server that happens to run takes no part.
  const Outcome r = Program({"--device", "File", "--midi", dir_ + "tune.mid", "--out", dir_ + "tune.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int16_t> out = audiofiles_test::Samples16(dir_ + "tune.wav");
  EXPECT_EQ(out.size() / 2, static_cast<size_t>(std::ceil((4.0 + 1.5) * 44100)));
  int loud = 0;
  for (size_t i = 0; i < 2 * 44100 * 2; ++i) loud += std::abs(out[i]) > 100;
  EXPECT_GT(loud, 44100);
}

// Every MIDI file sounds for its notes, rendered by the program's executable: inside each span
// from a note on to its note off the level stays above -40 dB, and 0.5 s after the release has
// ended (the embedded ensemble's falls below -40 dB within 0.3 s) the output is silent until
// the next span. The render lasts the file at its tempo plus the 1.5 s tail. Channel 1 and the
// default tempo of 120 BPM unless a file sets its own.
TEST_F(Playback, EveryMidiFileSoundsForItsNotesThroughTheExecutable) {
  using namespace midifile_test;
  constexpr double kRelease = 0.3, kTail = 1.5;
  const Bytes end = {0xFF, 0x2F, 0x00};
  const Bytes tempo92 = {0xFF, 0x51, 0x03, 0x09, 0xF3, 0x8E};  // 652174 us a quarter
  struct Span {
    double start, end;
  };
  struct Case {
    const char* name;
    Bytes file;
    double seconds;  // the file's length
    std::vector<Span> spans;
  };
  const std::vector<Case> cases = {
      // 96 ticks a quarter: 384 ticks are 2 s.
      {"format 0, one note, the end of the track at the note off's tick",
       File({Track(Cat({Event(0, {0x90, 60, 100}), Event(384, {0x80, 60, 0}), Event(0, end)}), false)}, 96, -1, 0),
       2.0, {{0.0, 2.0}}},
      // 480 ticks a quarter at 92 BPM: the chord is held 1920 ticks, 2.609 s.
      {"format 1, a tempo track and a chord",
       File({Track(Cat({Event(0, tempo92), Event(0, end)}), false),
             Track(Cat({Event(0, {0x90, 57, 100}), Event(0, {60, 100}), Event(0, {64, 100}), Event(1920, {0x80, 57, 0}),
                        Event(0, {60, 0}), Event(0, {64, 0}), Event(0, end)}),
                   false)},
            480),
       240.0 / 92, {{0.0, 240.0 / 92}}},
      // Note offs as note ons of velocity 0, in running status across a text, a system-exclusive
      // and a marker event.
      {"running status across meta and system-exclusive events",
       File({Track(Cat({Event(0, {0x90, 60, 100}), Event(192, {0xFF, 0x01, 0x02, 'h', 'i'}),
                        Event(0, {0xF0, 0x02, 0x7E, 0xF7}), Event(0, {60, 0}), Event(384, {0xFF, 0x06, 0x01, 'x'}),
                        Event(0, {62, 100}), Event(192, {62, 0}), Event(0, end)}),
                   false)},
            96, -1, 0),
       4.0, {{0.0, 1.0}, {3.0, 4.0}}},
      // Notes that never end sound to the end of the file; the render stops after its tail.
      {"notes that never end",
       File({Track(Cat({Event(0, {0x90, 60, 100}), Event(0, {0x90, 64, 100}), Event(768, end)}), false)}, 96, -1, 0),
       4.0, {{0.0, 4.0}}},
      // 92 quarters at 92 BPM are 60 s (at 91 BPM the last note would start at 60 s).
      {"sixty seconds at 92 BPM",
       File({Track(Cat({Event(0, tempo92), Event(0, end)}), false),
             Track(Cat({Event(0, {0x90, 60, 100}), Event(480, {0x80, 60, 0}), Event(480 * 90, {0x90, 62, 100}),
                        Event(480, {0x80, 62, 0}), Event(0, end)}),
                   false)},
            480),
       60.0, {{0.0, 60.0 / 92}, {60.0 * 91 / 92, 60.0}}},
  };
  const double rate = 44100.0;
  for (const Case& c : cases) {
    const std::string midi = Write(dir_ + "case.mid", c.file), wav = dir_ + "case.wav";
    fs::remove(wav);
    const apptest::Outcome r =
        apptest::RunExecutable(dir_, {"--device", "File", "--midi", midi, "--out", wav}, "", 120.0);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    const std::vector<int16_t> out = audiofiles_test::Samples16(wav);
    const double seconds = static_cast<double>(out.size() / 2) / rate;
    EXPECT_NEAR(seconds, c.seconds + kTail, 0.01) << c.name;
    // The loudest sample of either channel from one time to another, in dB below full scale.
    auto peakDb = [&](double from, double to) {
      int peak = 0;
      const size_t last = std::min(out.size() / 2, static_cast<size_t>(to * rate));
      for (size_t i = static_cast<size_t>(from * rate); i < last; ++i)
        peak = std::max({peak, std::abs(int{out[2 * i]}), std::abs(int{out[2 * i + 1]})});
      return peak == 0 ? -200.0 : 20.0 * std::log10(peak / 32768.0);
    };
    for (size_t k = 0; k < c.spans.size(); ++k) {
      const Span& s = c.spans[k];
      for (double t = s.start + 0.02; t + 0.01 <= s.end; t += 0.01)
        ASSERT_GT(peakDb(t, t + 0.01), -40.0) << c.name << ": at " << t << " s";
      const double quietFrom = s.end + kRelease + 0.5;
      const double quietTo = k + 1 < c.spans.size() ? c.spans[k + 1].start : seconds;
      EXPECT_LT(peakDb(quietFrom, quietTo), -60.0) << c.name << ": from " << quietFrom << " s to " << quietTo << " s";
    }
  }
}

}  // namespace
