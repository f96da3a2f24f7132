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
#include "audiofiles/MidiFileControl.h"
#include "engine/TAudioEngine.h"
#include "platform/MessageBox.h"
#include "qb/FileTypes.h"
#include "structure/EnsembleServices.h"
#include "structure/TEnsemble.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void Be(Bytes& b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A track chunk; the end-of-track event follows a quarter note (96 ticks) after the last event.
Bytes Track(const Bytes& events, bool endOfTrack = true) {
  Bytes body = events;
  if (endOfTrack) body.insert(body.end(), {0x60, 0xFF, 0x2F, 0x00});
  Bytes b{'M', 'T', 'r', 'k'};
  Be(b, static_cast<uint32_t>(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes File(const std::vector<Bytes>& tracks, uint32_t division = 96, int32_t trackCount = -1) {
  Bytes b{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  Be(b, trackCount < 0 ? static_cast<uint32_t>(tracks.size()) : static_cast<uint32_t>(trackCount), 2);
  Be(b, division, 2);
  for (const Bytes& t : tracks) b.insert(b.end(), t.begin(), t.end());
  return b;
}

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
  std::vector<float> tempos;

 protected:
  void Send(uint8_t status, uint8_t data1, uint8_t data2) override { sent.push_back({status, data1, data2}); }
  void SetEngineTempo(float bpm) override { tempos.push_back(bpm); }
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

TEST_F(MidiFilePlayer, TempoChangesGiveWholeBpmAndAZeroTempoIsLeftOut) {
  // 500000 us at 0, 0 us (left out) at 96, 700000 us at 192.
  ASSERT_TRUE(Load(File({Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00,
                                0x60, 0xFF, 0x51, 0x03, 0x0A, 0xAE, 0x60})})));
  ASSERT_EQ(player_.GetTempos().size(), 2u);
  PlayTo(100.0f);
  EXPECT_EQ(player_.tempos, (std::vector<float>{120.0f, 85.0f}));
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

class MidiFileInEnsemble : public MidiFilePlayer {
 protected:
  void SetUp() override {
    MidiFilePlayer::SetUp();
    VM::QB::RegisterBuiltinFileTypes();
    InstallAudioEngine();
    saved_ = GetEnsembleHooks();
    EnsembleHooks hooks = saved_;
    hooks.createMidiFilePlayer = [](TEnsemble* e) -> TMFPlayer* { return gLastPlayer = new RecordingPlayer(e); };
    hooks.deleteMidiFilePlayer = [](TMFPlayer* p) { delete p; };
    SetEnsembleHooks(hooks);
    std::string pattern = (fs::temp_directory_path() / "mfplayerXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ensemble_ = std::make_unique<TEnsemble>(nullptr);
    control_ = std::make_unique<MidiFileControl>(ensemble_.get());
    engine_ = GetAudioEngine(ensemble_.get());
    ASSERT_NE(engine_, nullptr);
    hooks_.Attach(ensemble_->GetMidiFilePlayer(), nullptr);
    engine_->SetHooks(&hooks_);
  }
  void TearDown() override {
    engine_->SetHooks(nullptr);
    control_.reset();
    ensemble_.reset();
    SetEnsembleHooks(saved_);
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const Bytes& b) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
  }
  void Run(int frames) {
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    float* out[2] = {l.data(), r.data()};
    engine_->ProcessBlock(nullptr, out, 0, 2, frames);
  }
  RecordingPlayer& Player() { return *gLastPlayer; }

  EnsembleHooks saved_;
  std::string dir_;
  std::unique_ptr<TEnsemble> ensemble_;
  std::unique_ptr<MidiFileControl> control_;
  TAudioEngine* engine_ = nullptr;
  FilePlaybackHooks hooks_;
};

TEST_F(MidiFileInEnsemble, TickZeroEventsPlayAtTheNextSampleAfterALoadWithTheTransportStopped) {
  const Bytes song = File({Track({0x00, 0x90, 60, 100, 0x60, 0x90, 62, 100})});
  control_->ToggleMidiFilePlay();
  engine_->Stop();
  ASSERT_TRUE(control_->LoadMidiFile(Write("song.mid", song)));
  EXPECT_FALSE(engine_->IsRunning());
  Player().sent.clear();
  Run(64);
  EXPECT_EQ(Player().sent, (std::vector<Sent>{{0x90, 60, 100}}));
  // Once the transport runs, the next note follows a quarter note later (0.5 s at 120 BPM).
  engine_->Start(0);
  Run(22100);
  EXPECT_EQ(FromFile(Player().sent), (std::vector<Sent>{{0x90, 60, 100}, {0x90, 62, 100}}));
}

TEST_F(MidiFileInEnsemble, CommandsAreEnabledOnlyWhileAFileIsLoaded) {
  for (int32_t c : {1156, 1157, 1158}) EXPECT_FALSE(control_->GetCommandState(c).enabled) << c;
  EXPECT_FALSE(control_->HandleCommand(1157));
  ASSERT_TRUE(control_->LoadMidiFile(Write("a.mid", File({Track({0x00, 0x90, 60, 100})}))));
  EXPECT_TRUE(control_->HandleCommand(1157));
  EXPECT_TRUE(control_->GetCommandState(1157).checked);
  EXPECT_TRUE(control_->HandleCommand(1158));
  EXPECT_TRUE(control_->GetCommandState(1158).checked);
  EXPECT_TRUE(control_->HandleCommand(1156));
  EXPECT_TRUE(control_->GetCommandState(1156).checked);
  EXPECT_TRUE(engine_->IsRunning());
  // A failed load leaves the switch clear and the player empty.
  EXPECT_FALSE(control_->LoadMidiFile(Write("bad.mid", Bytes{'M', 'T', 'h', 'd', 0, 0})));
  EXPECT_EQ(control_->IsMidiFileLoaded(), 0);
  EXPECT_TRUE(Player().IsEmpty());
  EXPECT_FALSE(control_->GetCommandState(1156).enabled);
  EXPECT_FALSE(control_->LoadMidiFile(dir_ + "/missing.mid"));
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
  ASSERT_TRUE(control_->LoadMidiFile(Write("a.mid", File({Track({0x00, 0x90, 60, 100})}))));
  StuckHooks stuck;
  engine_->SetHooks(&stuck);
  std::thread audio([&] { Run(64); });
  while (!stuck.inside) std::this_thread::yield();
  const std::string b = Write("b.mid", File({Track({0x00, 0x90, 64, 100})}));
  EXPECT_FALSE(control_->LoadMidiFile(b));
  stuck.release = true;
  audio.join();
  EXPECT_EQ(LastMessage(), "The MIDI file " + b + " cannot be loaded: the audio processing does not respond.");
  EXPECT_EQ(control_->IsMidiFileLoaded(), 0);
  ASSERT_EQ(Player().GetEvents().size(), 1u);
  EXPECT_EQ(Player().GetEvents()[0].data1, 60);  // the tables were left alone
  engine_->SetHooks(&hooks_);
}

TEST_F(MidiFileInEnsemble, OpeningAnEnsembleLoadsTheMidiFileOfTheSameName) {
  ASSERT_TRUE(control_->LoadMidiFile(Write("x.mid", File({Track({0x00, 0x90, 60, 100})}))));
  control_->BeforeOpenEnsemble();
  control_->AfterOpenEnsemble(dir_ + "/song.ens");
  EXPECT_EQ(control_->IsMidiFileLoaded(), 0);  // no song.mid
  Write("song.mid", File({Track({0x00, 0x90, 64, 100})}));
  control_->BeforeOpenEnsemble();
  control_->AfterOpenEnsemble(dir_ + "/song.ens");
  EXPECT_EQ(control_->IsMidiFileLoaded(), 1);
  ASSERT_EQ(Player().GetEvents().size(), 1u);
  EXPECT_EQ(Player().GetEvents()[0].data1, 64);
}

}  // namespace
