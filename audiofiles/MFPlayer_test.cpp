// The MIDI file player on files built byte by byte: loading, stepping, held notes, looping,
// positioning, the switches of its control, and damaged files.
#include "audiofiles/MFPlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "audiofiles/FilePlaybackHooks.h"
#include "audiofiles/MidiFileTestSupport.h"
#include "control/TQuorbel.h"
#include "engine/TAudioEngine.h"
#include "platform/MessageBox.h"
#include "qb/FileTypes.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"

namespace fs = std::filesystem;

namespace {

using midifile_test::Bytes;
using midifile_test::File;
using midifile_test::Track;

struct Sent {
  uint8_t status, data1, data2;
  bool operator==(const Sent&) const = default;
};

// The messages sent from the file, without the note offs of the player's own notes-off.
std::vector<Sent> FromFile(const std::vector<Sent>& sent) {
  std::vector<Sent> out;
  for (const Sent& s : sent)
    if (s.status >= 0x80) out.push_back(s);
  return out;
}

// A player whose output is recorded; its switches are its own.
class RecordingPlayer : public TMFPlayer {
 public:
  explicit RecordingPlayer(TEnsemble* ensemble = nullptr) : TMFPlayer(ensemble) {}
  std::vector<Sent> sent;
  std::vector<float> sentAt;  // the song position of each message sent
  std::vector<uint64_t> sentSample;  // the sample count of `clock` at each message sent
  std::vector<float> tempos;
  float now = 0.0f;
  const TAudioEngine* clock = nullptr;
  bool passTempo = false;  // the tempos also reach the engine

 protected:
  void Send(uint8_t status, uint8_t data1, uint8_t data2) override {
    sent.push_back({status, data1, data2});
    sentAt.push_back(now);
    if (clock != nullptr) sentSample.push_back(clock->GetRunningCounter());
  }
  void SetEngineTempo(float bpm) override {
    tempos.push_back(bpm);
    if (passTempo) TMFPlayer::SetEngineTempo(bpm);
  }
};

class MidiFilePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = std::make_unique<platform::ScopedMessageBoxSink>(&messages_);
    switches_.loaded = 1;
    switches_.playing = 1;
    player_.SetSwitches(&switches_);
  }
  bool Load(const Bytes& b) { return player_.LoadBytes(b, "/songs/test.mid"); }
  // Steps as the block processing does, with the song position at `clocks`.
  void PlayTo(float clocks, int maxSteps = 10000) {
    for (int i = 0; i < maxSteps && player_.GetTime() <= clocks; ++i) player_.Step();
  }
  // Steps as the block processing does, once per sample tick of `perTick` clocks while the
  // time is due, from song position 0 to `clocks`.
  void PlayAlong(float clocks, float perTick = 0.25f) {
    for (float at = 0.0f; at <= clocks; at += perTick) {
      player_.now = at;
      if (player_.GetTime() <= at) player_.Step();
    }
  }
  std::string LastMessage() const { return messages_.shown.empty() ? "" : messages_.shown.back().text; }

  platform::RecordingMessageBoxSink messages_;
  std::unique_ptr<platform::ScopedMessageBoxSink> sink_;
  MidiFileSwitches switches_;
  RecordingPlayer player_;
};

TEST_F(MidiFilePlayer, RunningStatusContinuesAcrossMetaAndSystemExclusiveEvents) {
  // Note on, a text meta event, a running-status note, a sysex, another running-status note.
  ASSERT_TRUE(Load(File({Track({0x00, 0x91, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0x3E, 0x41, 0x00,
                                0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x40, 0x42})})));
  PlayTo(0.0f);
  EXPECT_EQ(FromFile(player_.sent), (std::vector<Sent>{{0x91, 0x3C, 0x40}, {0x91, 0x3E, 0x41}, {0x91, 0x40, 0x42}}));
  // Two-byte messages read one data byte, also under running status.
  ASSERT_TRUE(Load(File({Track({0x00, 0xC2, 0x05, 0x00, 0x07, 0x00, 0xB0, 0x07, 0x64})})));
  player_.Rewind();
  player_.SetPosition(0.0);
  player_.sent.clear();
  PlayTo(0.0f);
  EXPECT_EQ(FromFile(player_.sent), (std::vector<Sent>{{0xC2, 0x05, 0}, {0xC2, 0x07, 0}, {0xB0, 0x07, 0x64}}));
}

// The file ends only once the events of its end tick are out: a last note off that shares its
// tick with the end of the track ends its note then, and a note that never ends sounds to the
// end of the file. 96 ticks a quarter note (24 clocks), 384 ticks: 96 clocks.
TEST_F(MidiFilePlayer, NotesSoundUntilTheEndTickAndTheFileEndsAfterIt) {
  struct Case {
    const char* name;
    Bytes file;
    int32_t loop;
    std::vector<Sent> sent;
    std::vector<float> at;
  };
  const Bytes endWithNoteOff = File({Track({0x00, 0x90, 60, 100, 0x83, 0x00, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, false)});
  const std::vector<Case> cases = {
      {"the end of the track shares the note off's tick", endWithNoteOff, 0, {{0x90, 60, 100}, {0x80, 60, 0}}, {0, 96}},
      {"a note that never ends", File({Track({0x00, 0x90, 60, 100, 0x83, 0x00, 0xFF, 0x2F, 0x00}, false)}), 0,
       {{0x90, 60, 100}, {0x00, 60, 0}}, {0, 96}},
      {"a note off as a note on of velocity 0, in running status",
       File({Track({0x00, 0x90, 60, 100, 0x83, 0x00, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, false)}), 0,
       {{0x90, 60, 100}, {0x90, 60, 0}}, {0, 96}},
      // Format 1 at 480 ticks a quarter: a tempo track, and a chord held 1920 ticks (96 clocks).
      {"a chord after a tempo track",
       File({Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}, false),
             Track({0x00, 0x90, 57, 100, 0x00, 60, 100, 0x00, 64, 100, 0x8F, 0x00, 0x80, 57, 0, 0x00, 60, 0, 0x00, 64,
                    0, 0x00, 0xFF, 0x2F, 0x00},
                   false)},
            480),
       0,
       {{0x90, 57, 100}, {0x90, 60, 100}, {0x90, 64, 100}, {0x80, 57, 0}, {0x80, 60, 0}, {0x80, 64, 0}},
       {0, 0, 0, 96, 96, 96}},
      // Looping: each pass ends its note, the next starts a sample tick later.
      {"looping", endWithNoteOff, 1,
       {{0x90, 60, 100}, {0x80, 60, 0}, {0x90, 60, 100}, {0x80, 60, 0}, {0x90, 60, 100}},
       {0, 96, 96.25f, 192, 192.25f}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(c.file)) << c.name;
    player_.SetLoop(c.loop);
    player_.Rewind();
    player_.SetPosition(0.0);
    player_.sent.clear();
    player_.sentAt.clear();
    PlayAlong(200.0f);
    EXPECT_EQ(player_.sent, c.sent) << c.name;
    EXPECT_EQ(player_.sentAt, c.at) << c.name;
  }
}

// A file loaded after another ended starts at 0 without a transport reset.
TEST_F(MidiFilePlayer, ALoadStartsAtZeroAfterAnEarlierFileEnded) {
  ASSERT_TRUE(Load(File({Track({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})})));
  PlayTo(1000.0f);
  EXPECT_GT(player_.GetTime(), 1000.0f);
  ASSERT_TRUE(Load(File({Track({0x00, 0x90, 62, 100})})));
  EXPECT_EQ(player_.GetTime(), 0.0f);
  player_.sent.clear();
  PlayTo(0.0f);
  EXPECT_EQ(FromFile(player_.sent), (std::vector<Sent>{{0x90, 62, 100}}));
}

TEST_F(MidiFilePlayer, TempoChangesKeepTheirFractionAndAZeroTempoIsLeftOut) {
  // 500000 us at 0, 0 us (left out) at 96, 700000 us at 192, 652174 us at 288.
  ASSERT_TRUE(Load(File({Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00,
                                0x60, 0xFF, 0x51, 0x03, 0x0A, 0xAE, 0x60, 0x60, 0xFF, 0x51, 0x03, 0x09, 0xF3, 0x8E})})));
  ASSERT_EQ(player_.GetTempos().size(), 3u);
  PlayTo(100.0f);
  ASSERT_EQ(player_.tempos.size(), 3u);
  EXPECT_EQ(player_.tempos[0], 120.0f);
  EXPECT_NEAR(player_.tempos[1], 85.714286, 1e-4);
  EXPECT_NEAR(player_.tempos[2], 92.0, 1e-4);  // not 91
  // Ignoring the tempo sends none.
  player_.tempos.clear();
  player_.SetIgnoreTempo(1);
  player_.Rewind();
  player_.SetPosition(0.0);
  PlayTo(100.0f);
  EXPECT_TRUE(player_.tempos.empty());
}

TEST_F(MidiFilePlayer, HeldNotesEndWithVelocityZeroAndStopEndsOnlyTheHeldOnes) {
  // Notes 60 and 62 on at 0; 60 ends by a note on of velocity 0 at 96.
  ASSERT_TRUE(Load(File({Track({0x00, 0x90, 60, 100, 0x00, 0x90, 62, 100, 0x60, 0x90, 60, 0, 0x60, 0x80, 62, 0})})));
  PlayTo(24.0f);
  int held = 0;
  for (int i = 0; i < TMFPlayer::kHeldNotes; ++i) held += player_.GetHeldNotes()[i].velocity != 0;
  EXPECT_EQ(held, 1);
  player_.sent.clear();
  player_.Stop();
  EXPECT_EQ(player_.sent, (std::vector<Sent>{{0x00, 62, 0}}));
  player_.sent.clear();
  player_.Stop();
  EXPECT_TRUE(player_.sent.empty());
}

TEST_F(MidiFilePlayer, LoopingWrapsWhileTheTimeKeepsCounting) {
  // One note at 0 and its end at 96 (one quarter, 24 clocks); the track ends at 192.
  ASSERT_TRUE(Load(File({Track({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x60, 0xFF, 0x2F, 0x00}, false)})));
  EXPECT_EQ(player_.GetLength(), 192);
  player_.SetLoop(1);
  PlayTo(48.0f * 3 + 1.0f);
  int ons = 0;
  for (const Sent& s : player_.sent) ons += s.status == 0x90;
  EXPECT_EQ(ons, 4);  // passes starting at 0, 48, 96 and 144 clocks
  EXPECT_EQ(player_.GetLoopCount(), 3);
  EXPECT_FLOAT_EQ(player_.GetTime(), 48.0f * 3 + 24.0f);
  EXPECT_LT(player_.GetTick(), player_.GetLength());
  EXPECT_TRUE(player_.SetLoop(0));  // the count was running
  // Without loop the player stays at the end.
  player_.Rewind();
  player_.SetPosition(0.0);
  player_.sent.clear();
  PlayTo(1000.0f);
  EXPECT_EQ(player_.sent.size(), 2u);
  EXPECT_GT(player_.GetTime(), 1000.0f);
}

TEST_F(MidiFilePlayer, PositionsFollowSongPositionsAndSetTheLastTempoPassed) {
  // 96 ppq; tempos at 0 (120) and 96 (100); notes at 0, 192 and 288.
  ASSERT_TRUE(Load(File({Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 1, 1, 0x60, 0xFF, 0x51, 0x03,
                                0x09, 0x27, 0xC0, 0x60, 0x90, 2, 2, 0x60, 0x90, 3, 3})})));
  // A Song Position Pointer of 8 sixteenths is 48 MIDI clocks.
  player_.Reset();
  EXPECT_EQ(player_.SetPosition(6.0 * 8), 48.0);
  EXPECT_EQ(player_.GetTick(), 192);
  EXPECT_EQ(player_.tempos, (std::vector<float>{100.0f}));
  player_.Step();
  EXPECT_EQ(player_.sent, (std::vector<Sent>{{0x90, 2, 2}}));
  // With the loaded switch clear the position does not move.
  switches_.loaded = 0;
  player_.SetPosition(0.0);
  EXPECT_EQ(player_.GetTick(), 288);
}

TEST_F(MidiFilePlayer, NothingIsSentWhileEitherSwitchIsClear) {
  ASSERT_TRUE(Load(File({Track({0x00, 0x90, 60, 100})})));
  for (auto [loaded, playing] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{0, 0}}) {
    switches_.loaded = loaded;
    switches_.playing = playing;
    player_.Step();
    EXPECT_TRUE(player_.sent.empty()) << loaded << playing;
  }
}

TEST_F(MidiFilePlayer, TracksAreBoundByTheirChunksAndOtherChunksAreSkipped) {
  Bytes alien{'X', 'Y', 'Z', 'W', 0, 0, 0, 3, 1, 2, 3};
  Bytes unended = Track({0x00, 0x90, 61, 1}, false);  // the chunk ends without an end-of-track event
  Bytes file = File({alien, unended, Track({0x00, 0x90, 62, 2})}, 96, 2);
  ASSERT_TRUE(Load(file));
  EXPECT_EQ(player_.GetTrackCount(), 2);
  PlayTo(0.0f);
  EXPECT_EQ(FromFile(player_.sent), (std::vector<Sent>{{0x90, 61, 1}, {0x90, 62, 2}}));
}

// Damaged files: the message, and an empty player.
TEST_F(MidiFilePlayer, DamagedFilesGiveTheirMessageAndLeaveThePlayerEmpty) {
  const std::string read = "Error while reading midi file /songs/test.mid: ";
  Bytes cut = File({Track({0x00, 0x90, 60, 100})});
  cut.resize(cut.size() - 6);
  Bytes longEvent = File({Track({0x00, 0x90, 60}, false)});  // the chunk ends inside the event
  Bytes tooManyTracks = File({}, 96, kMaxMidiTracks + 1);
  Bytes huge(kMaxMidiFileBytes + 1, 0);
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6}, "Not a Standard Midi File!"},
      {Bytes{}, "Not a Standard Midi File!"},
      {File({Track({})}, 0), "Not a Standard Midi File!"},
      {File({Track({})}, 0xE728), "Not a Standard Midi File!"},  // SMPTE: 25 frames, 40 ticks
      {File({Track({0x00, 0x3C, 0x40})}), read + "a data byte has no running status"},
      {cut, read + "the data ends early"},
      {longEvent, read + "the data ends early"},
      {File({Track({0x00, 0x90, 60, 100})}, 96, 2), read + "the data ends early"},  // a track missing
      {File({Track({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100, 0xFF, 0xFF, 0xFF,
                    0x7F, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100})}),
       read + "an event time is out of range"},
      {tooManyTracks, "Not enough memory"},
      {huge, "Not enough memory"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(Load(File({Track({0x00, 0x90, 60, 100})})));
    messages_.shown.clear();
    EXPECT_FALSE(Load(cases[i].first)) << i;
    EXPECT_EQ(LastMessage(), cases[i].second) << i;
    EXPECT_TRUE(player_.IsEmpty()) << i;
    EXPECT_EQ(player_.GetLength(), 0) << i;
    player_.sent.clear();
    player_.Step();
    player_.SetPosition(24.0);
    EXPECT_TRUE(player_.sent.empty()) << i;
  }
}

TEST_F(MidiFilePlayer, TooManyEventsIsNotEnoughMemory) {
  Bytes events;
  for (size_t i = 0; i <= kMaxMidiEvents; ++i) events.insert(events.end(), {0x00, 60, 1});
  events.insert(events.begin(), {0x00, 0x90, 60, 1});
  EXPECT_FALSE(Load(File({Track(events)})));
  EXPECT_EQ(LastMessage(), "Not enough memory");
  EXPECT_TRUE(player_.IsEmpty());
}

// Random and cut files never crash the loader: each one loads or is refused with a message and
// an empty player.
TEST_F(MidiFilePlayer, RandomAndTruncatedFilesAreLoadedOrRefusedCleanly) {
  const Bytes good = File({Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}),
                           Track({0x10, 0xB0, 7, 100, 0x10, 0xE0, 0, 64})});
  std::mt19937 rng(60);
  for (int round = 0; round < 3000; ++round) {
    Bytes b = good;
    if (round < static_cast<int>(good.size())) {
      b.resize(static_cast<size_t>(round));
    } else {
      const int flips = 1 + static_cast<int>(rng() % 6);
      for (int f = 0; f < flips; ++f) b[rng() % b.size()] = static_cast<uint8_t>(rng());
    }
    messages_.shown.clear();
    const bool ok = Load(b);
    EXPECT_EQ(ok, messages_.shown.empty()) << round;
    if (ok) {
      PlayTo(200.0f);
    } else {
      EXPECT_TRUE(player_.IsEmpty()) << round;
    }
  }
}

// ---- through the control and the engine ----

RecordingPlayer* gLastPlayer = nullptr;

// The player of a root controller's ensemble, with the routines the program installs, stepped
// by the engine's block processing.
class MidiFileInEnsemble : public MidiFilePlayer {
 protected:
  void SetUp() override {
    MidiFilePlayer::SetUp();
    VM::QB::RegisterBuiltinFileTypes();
    InstallAudioEngine();
    saved_ = GetEnsembleHooks();
    InstallMidiFilePlayer();
    EnsembleHooks hooks = GetEnsembleHooks();
    hooks.createMidiFilePlayer = [](TEnsemble* e) -> TMFPlayer* { return gLastPlayer = new RecordingPlayer(e); };
    SetEnsembleHooks(hooks);
    std::string pattern = (fs::temp_directory_path() / "mfplayerXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(root_.CreateEnsemble());
    engine_ = GetAudioEngine(root_.GetEnsemble());
    ASSERT_NE(engine_, nullptr);
    hooks_.Attach(root_.GetEnsemble()->GetMidiFilePlayer(), nullptr);
    engine_->SetHooks(&hooks_);
  }
  void TearDown() override {
    engine_->SetHooks(nullptr);
    root_.Close();
    SetEnsembleHooks(saved_);
    SetMidiFileRoutines({});
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const Bytes& b) { return midifile_test::Write(dir_ + "/" + name, b); }
  bool LoadMidi(const std::string& path) { return root_.LoadMidiFile(VM::QB::FileName(path)); }
  int32_t Ask(int32_t id, int32_t mode) {
    int32_t result = -1;
    EXPECT_EQ(root_.HandleCommand(id, mode, &result), 1) << id;
    return result;
  }
  void Run(int frames) {
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    float* out[2] = {l.data(), r.data()};
    engine_->ProcessBlock(nullptr, out, 0, 2, frames);
  }
  RecordingPlayer& Player() { return *gLastPlayer; }

  EnsembleHooks saved_;
  std::string dir_;
  TQuorbel root_;
  TAudioEngine* engine_ = nullptr;
  FilePlaybackHooks hooks_;
};

TEST_F(MidiFileInEnsemble, TickZeroEventsPlayAtTheNextSampleAfterALoadWithTheTransportStopped) {
  const Bytes song = File({Track({0x00, 0x90, 60, 100, 0x60, 0x90, 62, 100})});
  root_.ToggleMidiFilePlay();
  engine_->Stop();
  ASSERT_TRUE(LoadMidi(Write("song.mid", song)));
  EXPECT_FALSE(engine_->IsRunning());
  Player().sent.clear();
  Run(64);
  EXPECT_EQ(Player().sent, (std::vector<Sent>{{0x90, 60, 100}}));
  // Once the transport runs, the next note follows a quarter note later (0.5 s at 120 BPM).
  engine_->Start(0);
  Run(22100);
  EXPECT_EQ(FromFile(Player().sent), (std::vector<Sent>{{0x90, 60, 100}, {0x90, 62, 100}}));
}

// The player steps at the frames the hooks ask for: a running file sends each message on the
// sample it did when every frame was looked at, also where the tempo changes inside a block
// (from the file or from a hook after the player) and where the file's ticks are shorter than a
// sample (one tick a sample, the player falling behind).
TEST_F(MidiFileInEnsemble, AFileSendsOnTheSamplesItWouldWithEveryFrameLookedAt) {
  auto tempo = [](uint32_t micros) {
    return Bytes{0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                 static_cast<uint8_t>(micros)};
  };
  using midifile_test::Cat;
  using midifile_test::Event;
  const struct {
    const char* what;
    Bytes song;
  } cases[] = {
      // Quarter clocks apart at 96 ticks a quarter: about 230 samples at 120 BPM, inside the blocks.
      {"notes a tick apart",
       File({Track({0x00, 0x90, 60, 100, 0x01, 0x90, 62, 100, 0x01, 0x90, 64, 100, 0x03, 0x80, 60, 0})})},
      {"tempo changes between the notes",
       File({Track(Cat({Event(0, {0x90, 60, 100}), Event(1, tempo(300000)), Event(2, {0x90, 62, 100}),
                        Event(0, tempo(731234)), Event(3, {0x80, 60, 0}), Event(1, tempo(250000)),
                        Event(5, {0x90, 64, 100}), Event(7, {0x80, 64, 0})}))})},
      // 30000 ticks a quarter at 300 BPM: a tick is 6.7 us, a sample 22.7 us.
      {"ticks shorter than a sample",
       File({Track(Cat({Event(0, tempo(200000)), Event(0, {0x90, 60, 100}), Event(1, {0x90, 61, 100}),
                        Event(1, {0x90, 62, 100}), Event(1, {0x90, 63, 100}), Event(1, {0x80, 60, 0}),
                        Event(4000, {0x80, 61, 0}), Event(1, {0x80, 62, 0})}))},
            30000)},
  };
  root_.ToggleMidiFilePlay();
  // Behind the player: changes the tempo at a sample inside a block (after the player has
  // looked at that frame) and counts the frames the hooks are called at; `every` asks for each
  // frame, as the hooks were once called.
  struct Behind : IEngineHooks {
    explicit Behind(bool every) : every(every) {}
    int32_t Frame(TAudioEngine& engine, int32_t frame) override {
      ++calls;
      const uint64_t now = engine.GetRunningCounter();
      if (now == tempoAt) engine.SetTempo(177.0f);
      if (every) return frame + 1;
      return now < tempoAt && tempoAt - now < static_cast<uint64_t>(engine.GetBlockFrames() - frame)
                 ? frame + static_cast<int32_t>(tempoAt - now)
                 : kNoFrameWork;
    }
    bool every;
    uint64_t tempoAt = 0;
    int32_t calls = 0;
  };
  for (const auto& c : cases) {
    const std::string path = Write("song.mid", c.song);
    auto play = [&](Behind& behind) {
      hooks_.SetNext(&behind);
      engine_->Stop();
      engine_->SetTempo(120.0f);
      EXPECT_TRUE(LoadMidi(path));
      engine_->SetSongPosition(0.0);
      Player().clock = engine_;
      Player().passTempo = true;
      Player().sentSample.clear();
      const uint64_t start = engine_->GetRunningCounter();
      behind.tempoAt = start + 1500;
      engine_->Start(0);
      for (int b = 0; b < 96; ++b) Run(b % 3 == 0 ? 37 : 64);
      hooks_.SetNext(nullptr);
      Player().passTempo = false;
      std::vector<uint64_t> at;
      for (uint64_t s : Player().sentSample) at.push_back(s - start);
      return at;
    };
    Behind counting(false), every(true);
    const std::vector<uint64_t> asked = play(counting);
    ASSERT_GE(asked.size(), 4u) << c.what;
    EXPECT_EQ(asked, play(every)) << c.what;
    // Block starts and the frames of the steps (each a frame with a message or a tempo, the
    // end of the file, a wake after a tempo), not the 5280 frames.
    EXPECT_LE(counting.calls, 96 + 3 * static_cast<int32_t>(asked.size()) + 6) << c.what;
  }
}

int32_t HeldCount(const TMFPlayer& p) {
  int32_t held = 0;
  for (int i = 0; i < TMFPlayer::kHeldNotes; ++i) held += p.GetHeldNotes()[i].velocity != 0;
  return held;
}

// Commands 1156-1158 through the execute event, each followed by a block: the switches, the
// player's loop and tempo flags, the transport and the notes the player holds and sends.
TEST_F(MidiFileInEnsemble, TheMidiFileCommandsActOnThePlayer) {
  constexpr int32_t kLoad = 0;  // load the file in place of a command
  struct Row {
    int32_t command;
    int32_t playing, loop, ignoreTempo;
    bool running;
    int32_t held;
    std::vector<Sent> sent;  // by the command and the block after it
  };
  const std::vector<Row> rows = {
      {1156, 0, 0, 0, false, 0, {}},  // nothing loaded: disabled, nothing happens
      {1157, 0, 0, 0, false, 0, {}},
      {1158, 0, 0, 0, false, 0, {}},
      {kLoad, 0, 0, 0, false, 0, {}},
      {1157, 0, 1, 0, false, 0, {}},
      {1157, 0, 0, 0, false, 0, {}},
      {1158, 0, 0, 1, false, 0, {}},
      {1156, 1, 0, 1, true, 1, {{0x90, 60, 100}}},  // plays from the song start
      {1156, 0, 0, 1, true, 0, {{0x00, 60, 0}}},    // stops: the held note ends, the transport runs on
      {1158, 0, 0, 0, true, 0, {}},
      {1156, 1, 0, 0, true, 1, {{0x90, 60, 100}}},  // from the start again
      {kLoad, 1, 0, 0, true, 1, {{0x00, 60, 0}, {0x90, 60, 100}}},  // a new load restarts the song
  };
  // Note 60 on at 0, off 8 quarters later.
  const std::string song = Write("song.mid", File({Track({0x00, 0x90, 60, 100, 0x86, 0x00, 0x80, 60, 0})}));
  bool loaded = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    Player().sent.clear();
    if (row.command == kLoad) {
      ASSERT_TRUE(LoadMidi(song)) << i;
      loaded = true;
    } else {
      EXPECT_TRUE(root_.HandleCommandEvent(TQuorbel::kEventExecute, row.command)) << i;
    }
    Run(64);
    EXPECT_EQ(root_.IsMidiFilePlaying(), row.playing) << i;
    EXPECT_EQ(Player().GetLoop(), row.loop) << i;
    EXPECT_EQ(Player().GetIgnoreTempo(), row.ignoreTempo) << i;
    EXPECT_EQ(engine_->IsRunning(), row.running) << i;
    EXPECT_EQ(HeldCount(Player()), row.held) << i;
    EXPECT_EQ(Player().sent, row.sent) << i;
    const int32_t checked[] = {row.playing, row.loop, row.ignoreTempo};
    for (int32_t id : {1156, 1157, 1158}) {
      EXPECT_EQ(Ask(id, 1), loaded ? 1 : 0) << i << " " << id;
      EXPECT_EQ(Ask(id, 2), checked[id - 1156]) << i << " " << id;
    }
  }
}

TEST_F(MidiFileInEnsemble, AFailedLoadLeavesTheCommandsDisabledAndThePlayerEmpty) {
  ASSERT_TRUE(LoadMidi(Write("a.mid", File({Track({0x00, 0x90, 60, 100})}))));
  EXPECT_EQ(Ask(1156, 1), 1);
  EXPECT_FALSE(LoadMidi(Write("bad.mid", Bytes{'M', 'T', 'h', 'd', 0, 0})));
  EXPECT_EQ(root_.IsMidiFileLoaded(), 0);
  EXPECT_TRUE(Player().IsEmpty());
  for (int32_t id : {1156, 1157, 1158}) EXPECT_EQ(Ask(id, 1), 0) << id;
  EXPECT_FALSE(LoadMidi(dir_ + "/missing.mid"));
  EXPECT_EQ(LastMessage(), "Error while reading midi file " + dir_ + "/missing.mid: the file does not exist");
}

// A block that does not end keeps the tables from being replaced: the load is refused.
struct StuckHooks : ChainedEngineHooks {
  std::atomic<bool> inside{false}, release{false};
  void BeginBlock(TAudioEngine& engine, int32_t frames) override {
    inside = true;
    while (!release) std::this_thread::yield();
  }
};

TEST_F(MidiFileInEnsemble, ALoadWaitsForTheBlockInFlightAndIsRefusedWhenItHangs) {
  ASSERT_TRUE(LoadMidi(Write("a.mid", File({Track({0x00, 0x90, 60, 100})}))));
  StuckHooks stuck;
  engine_->SetHooks(&stuck);
  std::thread audio([&] { Run(64); });
  while (!stuck.inside) std::this_thread::yield();
  const std::string b = Write("b.mid", File({Track({0x00, 0x90, 64, 100})}));
  EXPECT_FALSE(LoadMidi(b));
  stuck.release = true;
  audio.join();
  EXPECT_EQ(LastMessage(), "The MIDI file " + b + " cannot be loaded: the audio processing does not respond.");
  EXPECT_EQ(root_.IsMidiFileLoaded(), 0);
  ASSERT_EQ(Player().GetEvents().size(), 1u);
  EXPECT_EQ(Player().GetEvents()[0].data1, 60);  // the tables were left alone
  engine_->SetHooks(&hooks_);
}

TEST_F(MidiFileInEnsemble, OpeningAnEnsembleLoadsTheMidiFileOfTheSameName) {
  ASSERT_TRUE(LoadMidi(Write("x.mid", File({Track({0x00, 0x90, 60, 100})}))));
  const VM::QB::FileName ensemble(dir_ + "/song.ens");
  root_.ClearMidiFileLoaded();
  root_.LoadMidiFileBeside(ensemble);
  EXPECT_EQ(root_.IsMidiFileLoaded(), 0);  // no song.mid
  Write("song.mid", File({Track({0x00, 0x90, 64, 100})}));
  root_.ClearMidiFileLoaded();
  root_.LoadMidiFileBeside(ensemble);
  EXPECT_EQ(root_.IsMidiFileLoaded(), 1);
  ASSERT_EQ(Player().GetEvents().size(), 1u);
  EXPECT_EQ(Player().GetEvents()[0].data1, 64);
  // Only an ensemble file brings its MIDI file.
  root_.LoadMidiFileBeside(VM::QB::FileName(dir_ + "/song.ism"));
  EXPECT_EQ(root_.IsMidiFileLoaded(), 0);
}

}  // namespace
