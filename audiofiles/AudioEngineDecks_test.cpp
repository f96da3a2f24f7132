// The Player and the Recorder of an engine: their commands with the messages they show, and the
// block processing that plays a file into Audio In and records the output.
#include "audiofiles/AudioEngineDecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/DeckControllers.h"
#include "audiofiles/FilePlaybackHooks.h"
#include "audiofiles/HDStreamingImpl.h"
#include "engine/EngineTestSupport.h"
#include "platform/MessageBox.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"

namespace fs = std::filesystem;
using audiofiles_test::Samples16;
using audiofiles_test::To16;
using audiofiles_test::Wav;
using audiofiles_test::WriteFile;
using enginetest::AddAudio;
using enginetest::Connect;
using enginetest::EngineFixture;

namespace {

constexpr uint32_t kPlay = kPlayerPlay, kPause = kPlayerPause, kStop = kPlayerStop, kChoose = kPlayerChooseFile,
                   kStatus = kPlayerUpdateStatus, kClose = kPlayerClose;
constexpr uint32_t kRecord = kRecorderRecord, kGo = kRecorderPauseGo, kRecStop = kRecorderStop,
                   kPlayBack = kRecorderPlayBack, kNewFile = kRecorderNewFile, kRecStatus = kRecorderUpdateStatus,
                   kRename = kRecorderRename;

// 16-bit stereo frames: left rises, right falls.
std::string Frames(int frames) {
  // The first frame is -9000 and 7000, the 900th is 24263 and -13677, so files of that size stay
  // within 16 bits. From frame index 1129 on the left value passes 32767 and wraps.
  audiofiles_test::Bytes d;
  for (int i = 0; i < frames; ++i) d.u16(static_cast<uint16_t>(i * 37 - 9000)).u16(static_cast<uint16_t>(7000 - i * 23));
  return d.b;
}


class Decks : public ::testing::Test {
 protected:
  // The factories are installed before the fixture makes its engine, because an engine gets its
  // decks from the factory when it is created. The cast then finds the deck object, which the
  // tests inspect directly.
  Decks() : sink_(&messages_) {
    VM::QB::RegisterBuiltinFileTypes();
    InstallAudioFileFactory();
    InstallHDStreaming();
    InstallEngineDecks();
    InstallRecordDeck();
    f_ = std::make_unique<EngineFixture>();
    std::string pattern = (fs::temp_directory_path() / "decksXXXXXX").string();
    // mkdtemp replaces the six X in place, which is why the pattern is a writable string and is
    // read back afterwards as the folder's name.
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
    decks_ = dynamic_cast<AudioEngineDecks*>(f_->engine->GetDecks());
    hooks_.Attach(nullptr, decks_);
    f_->engine->SetHooks(&hooks_);
  }
  ~Decks() override {
    // The hooks are detached while the engine still lives, and the engine goes before the folder
    // so that its streams are gone when their files are deleted. Left to member order, hooks_
    // would be destroyed ahead of f_.
    f_->engine->SetHooks(nullptr);
    f_.reset();
    fs::remove_all(dir_);
  }
  // Audio In channels 0 and 1 to Audio Out at 44100 Hz.
  void PassThrough() {
    TSModul* ain = AddAudio(f_->root, kTypeAudioIn);
    TSModul* aout = AddAudio(f_->root, kTypeAudioOut);
    ASSERT_TRUE(Connect(ain, 0, aout, 0));
    ASSERT_TRUE(Connect(ain, 1, aout, 1));
    f_->engine->SetAudioInModule(ain);
    f_->engine->SetAudioOutModule(aout);
    f_->ensemble->SetSampleRate(44100, true);
    f_->engine->UpdateAfterChange(f_->root);
  }
  std::string WavFile(const std::string& name, int frames) {
    WriteFile(dir_ + name, Wav(1, 2, 44100, 16, Frames(frames)).b);
    return dir_ + name;
  }
  // The record lives on between calls: a file given once stays in it for later commands, and the
  // tests read the command's answers from the same object.
  void Player(uint32_t command, const std::string& file = "") {
    player_.command = command;
    if (!file.empty()) player_.fileName = VM::QB::FileName(file);
    f_->engine->PlayerCommand(player_);
  }
  void Recorder(uint32_t command, const std::string& file = "") {
    recorder_.command = command;
    if (!file.empty()) recorder_.fileName = VM::QB::FileName(file);
    f_->engine->RecorderCommand(recorder_);
  }
  // Runs frames in blocks of 64; out holds the output (after the gain).
  void Run(int frames, std::vector<float>* left = nullptr, std::vector<float>* right = nullptr) {
    // The last block may be shorter: 100 frames run as 64 and 36. Block borders matter to the
    // tests that start or stop writing in the middle of a block.
    for (int done = 0; done < frames; done += 64) {
      const int n = std::min(64, frames - done);
      float l[64] = {}, r[64] = {};
      float* out[2] = {l, r};
      f_->engine->ProcessBlock(nullptr, out, 0, 2, n);
      if (left != nullptr) left->insert(left->end(), l, l + n);
      if (right != nullptr) right->insert(right->end(), r, r + n);
    }
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> t;
    for (const auto& r : messages_.shown) t.push_back(r.text);
    return t;
  }
  // An empty text stands for no message, so a case that expects silence can compare with "" like
  // the others.
  std::string Last() const { return messages_.shown.empty() ? "" : messages_.shown.back().text; }

  // Declared before sink_, which holds a pointer to it: the sink is then made later and destroyed
  // earlier.
  platform::RecordingMessageBoxSink messages_;
  platform::ScopedMessageBoxSink sink_;
  std::unique_ptr<EngineFixture> f_;
  AudioEngineDecks* decks_ = nullptr;
  FilePlaybackHooks hooks_;
  DeckCommand player_, recorder_;
  std::string dir_;
};

TEST_F(Decks, ThePlayerPlaysItsFileIntoAudioInAndTheRecorderWritesTheOutputBeforeTheGain) {
  ASSERT_NE(decks_, nullptr);
  PassThrough();
  const int frames = 900;  // held in memory by the stream
  const std::string file = WavFile("in.wav", frames);
  Player(kChoose, file);
  ASSERT_TRUE(decks_->IsPlayerFileOpen()) << Last();
  EXPECT_NEAR(player_.value3, frames / 44100.0, 1e-6);
  EXPECT_EQ(player_.value4, 44100);
  f_->engine->SetMasterGain(2.0f);
  f_->engine->SetRecorderStartMode(AudioEngineDecks::kStartManual);
  // Record arms, Go starts writing and Play starts the Player, all between blocks, so file and
  // recording both begin at the first frame that is run.
  Recorder(kRecord, dir_ + "out.wav");
  EXPECT_TRUE(decks_->IsRecorderArmed());
  Recorder(kGo);
  EXPECT_TRUE(decks_->IsRecorderWriting());
  Player(kPlay);
  EXPECT_EQ(player_.flag0, 1);
  std::vector<float> left, right;
  // The 200 frames beyond the file let the Player reach its end while the Recorder goes on
  // writing.
  Run(frames + 200, &left, &right);
  Recorder(kRecStop);
  EXPECT_FALSE(decks_->IsRecorderBusy());

  const std::vector<int16_t> in = Samples16(file), recorded = Samples16(dir_ + "out.wav");
  // 1100 frames in stereo make 2200 samples.
  ASSERT_EQ(recorded.size(), 2u * (frames + 200)) << fs::file_size(dir_ + "out.wav") << " " << Last();
  for (int i = 0; i < frames; ++i) {
    // The output carries the gain; the file holds it as it was before.
    ASSERT_EQ(left[i], 2.0f * in[2 * i] / 32768.0f) << i;
    // Exact comparison works because dividing a 16-bit value by 32768 and doubling it loses
    // nothing in a float. The first left sample, -9000, leaves as -0.54931640625 and is recorded
    // as -9000.
    ASSERT_EQ(right[i], 2.0f * in[2 * i + 1] / 32768.0f) << i;
    ASSERT_EQ(recorded[2 * i], To16(left[i] / 2.0f)) << i;
    ASSERT_EQ(recorded[2 * i + 1], To16(right[i] / 2.0f)) << i;
  }
  // Past its end the Player adds nothing, so samples 1800 to 2199 are silence.
  for (size_t i = 2 * frames; i < recorded.size(); ++i) ASSERT_EQ(recorded[i], 0) << i;

  // After its end the Player reports stopped at position 0.
  Player(kStatus);
  EXPECT_EQ(player_.flag0, 0);
  EXPECT_EQ(player_.flag3, 1);
  EXPECT_EQ(player_.value2, 0.0f);
  EXPECT_FALSE(decks_->IsPlayerPlaying());
  EXPECT_TRUE(decks_->IsPlayerFileOpen());
}

TEST_F(Decks, PauseKeepsThePositionAndStopRewinds) {
  PassThrough();
  Player(kChoose, WavFile("in.wav", 900));
  Player(kPlay);
  Run(256);
  Player(kPause);
  Player(kStatus);
  EXPECT_EQ(player_.flag1, 1);
  EXPECT_NEAR(player_.value2, 256 / 44100.0, 1e-6);
  // These frames run while the Player is paused and must not count: 256 before the pause and 64
  // after it give the 320 expected below.
  Run(64);
  Player(kPause);  // go on
  Run(64);
  Player(kStatus);
  EXPECT_NEAR(player_.value2, 320 / 44100.0, 1e-6);
  Player(kStop);
  Player(kStatus);
  EXPECT_EQ(player_.flag3, 1);
  EXPECT_EQ(player_.value2, 0.0f);
  // Stop kept the file open; Close lets go of it and reports a duration of 0.
  Player(kClose);
  EXPECT_FALSE(decks_->IsPlayerFileOpen());
  EXPECT_EQ(player_.value3, 0.0f);
}

TEST_F(Decks, ADamagedFileDoesNotOpenInThePlayer) {
  WriteFile(dir_ + "bad.wav", "RIFF\x10\0\0\0WAVEfmt junk");
  Player(kChoose, dir_ + "bad.wav");
  EXPECT_FALSE(decks_->IsPlayerFileOpen());
  EXPECT_FALSE(messages_.shown.empty());
  // With no open stream, Play returns at its state check and the playing flag stays off.
  Player(kPlay);
  EXPECT_FALSE(decks_->IsPlayerPlaying());
}

// The Recorder's commands that refuse, ask or name files, case by case.
TEST_F(Decks, RecorderCommandsRefuseWhatWouldLoseOrShareAFile) {
  // This file stays open in the Player through the whole table, so the cases that name it must
  // meet the in-use checks.
  const std::string used = WavFile("used.wav", 900);
  Player(kChoose, used);
  ASSERT_TRUE(decks_->IsPlayerFileOpen());
  // The first two names that New File would try are taken, which makes it end at number 2.
  WavFile("untitled Audiofile.wav", 10);
  WavFile("untitled Audiofile1.wav", 10);
  WavFile("keep.wav", 20);
  WavFile("other.wav", 30);

  struct Case {
    const char* what;
    uint32_t command;
    std::string file, newName;
    // The answers given to the questions a case raises; left empty where the command should end
    // without asking.
    std::vector<platform::MessageAnswer> answers;
    std::string message;  // the last message shown ("" none)
    std::string resultName;  // the record's file name afterwards ("" unchecked)
  };
  // The rows run in order over the same files. Those that name keep.wav are refused, cancelled or
  // change nothing on disk, so it is still there for the rename that follows the table.
  const std::vector<Case> cases = {
      {"record without a folder", kRecord, "nowhere/x.wav", "", {}, "Please select a Folder and a File where to record to.", ""},
      {"record into the Player's file", kRecord, used, "", {}, "The file cannot be recorded to because it is used in the Player.", ""},
      {"play back the Player's file", kPlayBack, used, "", {}, "The file cannot be played back because it is used in the Player.", ""},
      {"new file in no folder", kNewFile, "nowhere/x.wav", "", {}, "Error: Please choose a valid Directory!", ""},
      {"new names count up", kNewFile, dir_ + "keep.wav", "", {}, "", dir_ + "untitled Audiofile2.wav"},
      {"rename in letter case only", kRename, dir_ + "keep.wav", "KEEP", {}, "", dir_ + "keep.wav"},
      {"rename into a folder", kRename, dir_ + "keep.wav", "../x", {}, "The file cannot be renamed to \"../x\": a file name without a folder is needed.", ""},
      {"rename to ..", kRename, dir_ + "keep.wav", "..", {}, "The file cannot be renamed to \"..\": a file name without a folder is needed.", ""},
      {"rename the Player's file", kRename, used, "x", {}, "The file cannot be renamed because it is used by the Player.", ""},
      {"rename onto the Player's file", kRename, dir_ + "keep.wav", "used", {}, "The file cannot be renamed because a file with the new name is used by the Player.", ""},
      {"rename over a file, cancelled", kRename, dir_ + "keep.wav", "other", {platform::MessageAnswer::Cancel},
       "Overwrite already existing " + dir_ + "other.wav (will delete its contents)?", dir_ + "keep.wav"},
      {"rename a file not made yet", kRename, dir_ + "new.wav", "newer", {}, "", dir_ + "newer.wav"},
  };
  for (const Case& c : cases) {
    // Messages are cleared per case, so a text left by an earlier row cannot satisfy the
    // comparison or spoil an expected silence.
    messages_.shown.clear();
    messages_.answers = c.answers;
    recorder_.newName = c.newName;
    Recorder(c.command, c.file);
    EXPECT_EQ(Last(), c.message) << c.what;
    if (!c.resultName.empty()) {
      EXPECT_EQ(recorder_.fileName.path(), c.resultName) << c.what;
    }
    EXPECT_FALSE(decks_->IsRecorderBusy()) << c.what;
  }
  EXPECT_TRUE(fs::exists(dir_ + "keep.wav"));
  // The cancelled rename left the 30 stereo frames alone: 60 samples.
  EXPECT_EQ(Samples16(dir_ + "other.wav").size(), 60u);

  // Renaming over an existing file replaces it in one step.
  messages_.answers = {platform::MessageAnswer::Ok};
  recorder_.newName = "other";
  Recorder(kRename, dir_ + "keep.wav");
  EXPECT_EQ(recorder_.fileName.path(), dir_ + "other.wav");
  EXPECT_FALSE(fs::exists(dir_ + "keep.wav"));
  // The target now holds the 20 frames of keep.wav, 40 samples, in place of its own 60.
  EXPECT_EQ(Samples16(dir_ + "other.wav").size(), 40u);

  // While recording, renaming is refused.
  Recorder(kRecord, dir_ + "rec.wav");
  // An armed recording is already busy: Record opened the stream although nothing has been written
  // yet, and that is enough to refuse the rename.
  ASSERT_TRUE(decks_->IsRecorderBusy());
  recorder_.newName = "else";
  Recorder(kRename);
  EXPECT_EQ(Last(), "The File cannot be renamed because it is in use.");
  Recorder(kRecStop);
}

TEST_F(Decks, StoppingTheRecorderStopsASlavePlayer) {
  PassThrough();
  // The link works at both ends: Go in a manual start plays the open file from its beginning, and
  // Recorder Stop calls PlayerStop once the recording is closed.
  decks_->SetSlavePlayer(true);
  f_->engine->SetRecorderStartMode(AudioEngineDecks::kStartManual);
  Player(kChoose, WavFile("in.wav", 900));
  Recorder(kRecord, dir_ + "rec.wav");
  Recorder(kGo);
  EXPECT_TRUE(decks_->IsPlayerPlaying());  // started with the Recorder
  Run(128);
  Recorder(kRecStop);
  EXPECT_FALSE(decks_->IsPlayerPlaying());
  Player(kStatus);
  // The slave is stopped, not closed: flag3 reports an open file that neither plays nor pauses.
  EXPECT_EQ(player_.flag3, 1);
}

TEST_F(Decks, TheLoopLengthStopLeavesTheRecorderArmed) {
  PassThrough();
  f_->engine->SetRecorderStartMode(AudioEngineDecks::kStartManual);
  f_->engine->SetRecorderStopMode(AudioEngineDecks::kStopLoopLength);
  f_->engine->SetRecorderLength(1);  // one beat: 0.5 s at 120 BPM
  // The length is measured in song position, so the transport has to run for the beat to pass.
  f_->engine->Start(0);
  Recorder(kRecord, dir_ + "rec.wav");
  Recorder(kGo);
  // One beat is 22050 frames at 44100 Hz, so the Recorder must still be writing after 22000. The
  // next run crosses the limit 50 frames into its first block.
  Run(22000);
  EXPECT_TRUE(decks_->IsRecorderWriting());
  Run(200);
  EXPECT_FALSE(decks_->IsRecorderWriting());
  EXPECT_TRUE(decks_->IsRecorderArmed());
  Recorder(kRecStatus);
  EXPECT_EQ(recorder_.flag0, 1);
  EXPECT_EQ(recorder_.flag2, 1);
  Recorder(kRecStop);
  // Samples are halved to frames. Exactly 22050 shows that the stop cut the block at its frame: 50
  // of its 64 frames were written.
  const size_t written = Samples16(dir_ + "rec.wav").size() / 2;
  EXPECT_EQ(written, 22050u);  // up to the frame at which one beat has passed
}

TEST_F(Decks, TheTransportStartsWritingAfterTheOffsetAndItsStopEndsIt) {
  PassThrough();
  f_->engine->SetRecorderStartMode(AudioEngineDecks::kStartClock);
  f_->engine->SetRecorderStopMode(AudioEngineDecks::kStopClock);
  f_->engine->SetRecorderStartPosition(1);  // one beat after the start: 22050 frames at 120 BPM
  Recorder(kRecord, dir_ + "clock.wav");
  Recorder(kGo);
  // Without the transport these frames pass unrecorded, and they do not count towards the offset,
  // which is measured from the transport's start.
  Run(640);
  EXPECT_FALSE(decks_->IsRecorderWriting());  // waits for the transport
  f_->engine->Start(0);
  Run(22000);
  EXPECT_FALSE(decks_->IsRecorderWriting());
  // Writing begins at frame 22050 after the start, inside the first block of this run. The blocks
  // here add 50 frames to the file.
  Run(100);
  EXPECT_TRUE(decks_->IsRecorderWriting());
  Run(950);
  // The stop reaches the decks directly, so the flags have changed before another block runs.
  f_->engine->Stop();
  EXPECT_FALSE(decks_->IsRecorderWriting());
  EXPECT_TRUE(decks_->IsRecorderArmed());
  Recorder(kRecStop);
  // 50 frames up to 22100 and 950 more make 1000, or 2000 samples.
  EXPECT_EQ(Samples16(dir_ + "clock.wav").size(), 2u * (23050 - 22050));
}

TEST_F(Decks, NotesStartAndStopTheRecorderInTheNoteModes) {
  PassThrough();
  f_->engine->SetRecorderStartMode(AudioEngineDecks::kStartNoteOn);
  f_->engine->SetRecorderStopMode(AudioEngineDecks::kStopNoteOff);
  Recorder(kRecord, dir_ + "notes.wav");
  // No Pause/Go follows: in this mode Record alone arms the deck, and the note begins the writing.
  ASSERT_TRUE(decks_->IsRecorderArmed());
  Run(100);
  EXPECT_FALSE(decks_->IsRecorderWriting());
  // The request waits for the next block and is taken at its first frame, so that block is written
  // whole.
  f_->ensemble->DispatchMidi(0, 1, 0, 60, 100);  // note on, channel 1
  Run(64);
  EXPECT_TRUE(decks_->IsRecorderWriting());
  // Taken at frame 0 of the next block, which therefore adds nothing: 64 frames in all.
  f_->ensemble->DispatchMidi(0, 0, 0, 60, 0);  // note off
  Run(64);
  EXPECT_FALSE(decks_->IsRecorderWriting());
  EXPECT_TRUE(decks_->IsRecorderArmed());
  Recorder(kRecStop);
  EXPECT_EQ(Samples16(dir_ + "notes.wav").size(), 2u * 64);  // from the note on to the note off
}

TEST_F(Decks, TheRecorderPlaysItsFileBackAndEndsAtItsEnd) {
  PassThrough();
  const std::string file = WavFile("take.wav", 500);
  Recorder(kPlayBack, file);
  ASSERT_TRUE(decks_->IsRecorderPlaying()) << Last();
  std::vector<float> left;
  Run(640, &left);
  // Samples are interleaved, so left frame 10 is sample 20 of the file.
  EXPECT_EQ(left[10], Samples16(file)[20] / 32768.0f);
  // The end was marked during the run, but the flags change when the status command handles it.
  // The Recorder then closes its file, where the Player would keep it open.
  Recorder(kRecStatus);  // sees the end
  EXPECT_FALSE(decks_->IsRecorderPlaying());
  EXPECT_FALSE(decks_->IsRecorderBusy());
}

TEST_F(Decks, TheHeaderStreamFlagsAreTheLoopFlags) {
  // The engine's stream flags and the decks' loop flags are checked in both directions, and
  // setting one deck must leave the other as it was.
  f_->engine->SetRecorderStreamFlag(1);
  EXPECT_TRUE(decks_->GetRecorderLoop());
  EXPECT_FALSE(decks_->GetPlayerLoop());
  f_->engine->SetPlayerStreamFlag(1);
  EXPECT_TRUE(decks_->GetPlayerLoop());
  f_->engine->SetRecorderLoop(false);
  EXPECT_EQ(f_->engine->GetRecorderStreamFlag(), 0);
  EXPECT_EQ(f_->engine->GetPlayerStreamFlag(), 1);
}

// A block that does not end: the stop is reported and the stream is left as it is.
struct StuckHooks : ChainedEngineHooks {
  // Atomic because two threads share them: the audio thread reports that it is inside the block,
  // and the test thread lets it go on.
  std::atomic<bool> inside{false}, release{false};
  void BeginBlock(TAudioEngine& engine, int32_t frames) override {
    inside = true;
    while (!release) std::this_thread::yield();
  }
};

TEST_F(Decks, AStopWhileABlockHangsIsReportedAndLeavesTheStream) {
  PassThrough();
  Player(kChoose, WavFile("in.wav", 900));
  Player(kPlay);
  StuckHooks stuck;
  // Takes the place of the fixture's hooks; the fixture's destructor detaches whatever hooks are
  // set.
  f_->engine->SetHooks(&stuck);
  std::thread audio([&] {
    float l[64], r[64];
    float* out[2] = {l, r};
    f_->engine->ProcessBlock(nullptr, out, 0, 2, 64);
  });
  while (!stuck.inside) std::this_thread::yield();
  // Sent once the audio thread is known to be inside its block, so the wait for the block's end
  // has to give up. The block is released after that, which lets the thread be joined.
  Player(kStop);
  stuck.release = true;
  audio.join();
  EXPECT_EQ(Last(), "The audio processing does not respond: the Player was left as it is.");
  EXPECT_TRUE(decks_->IsPlayerFileOpen());
}

}  // namespace

namespace {

// The controllers over the same engine: the Player's folder list and the Recorder's file.
class DeckControllers : public Decks {
 protected:
  DeckControllers() {
    // The controllers read and store their folder and file name here. The base fixture has already
    // made the engine, and the settings are released before it goes.
    VM::QB::CreateSettings("DeckControllersTest", "DKCT");
  }
  ~DeckControllers() override { VM::QB::ReleaseSettings(); }
};

TEST_F(DeckControllers, ThePlayerListsAiffThenWavFilesAndAnEmptyFolderClosesIt) {
  WavFile("b.wav", 900);
  WriteFile(dir_ + "a.aif", audiofiles_test::Aiff(2, 10, 16, 44100, std::string(40, '\0')).b);
  WriteFile(dir_ + "notes.txt", "not audio");
  TPlayDeck deck(f_->ensemble.get());
  // The folder of this path fills the list, and its name picks the file to open.
  deck.SelectFileIn(VM::QB::FileName(dir_ + "B.WAV"));  // names match without regard to case
  // The text file is left out of the list.
  ASSERT_EQ(deck.GetFiles().size(), 2u);
  EXPECT_EQ(deck.GetFiles()[0].path(), dir_ + "a.aif");
  EXPECT_EQ(deck.GetFileNameText(), dir_ + "b.wav");
  EXPECT_TRUE(decks_->IsPlayerFileOpen());
  EXPECT_EQ(ReadSettingString(TStr("PlayDeckDirectory"), TStr()).ToStd(), dir_);
  EXPECT_EQ(ReadSettingString(TStr("PlayDeckLastFileName"), TStr()).ToStd(), "b.wav");
  EXPECT_EQ(TPlayDeck(f_->ensemble.get()).GetDirectory().path(), dir_);  // the next one starts there
  // A file chosen while the Player plays goes on playing.
  deck.Play();
  deck.SelectFile(0);
  // The command that opens a file clears the playing flag, so the flag being on here means that
  // playing was started again for the new file.
  EXPECT_TRUE(decks_->IsPlayerPlaying());
  EXPECT_EQ(deck.GetFileNameText(), dir_ + "a.aif");

  fs::create_directory(dir_ + "empty");
  // The named file does not exist, but its folder does: the list becomes empty and the file from
  // the old folder may not stay open.
  deck.SelectFileIn(VM::QB::FileName(dir_ + "empty/x.wav"));
  EXPECT_TRUE(deck.GetFiles().empty());
  EXPECT_FALSE(decks_->IsPlayerFileOpen());
  EXPECT_EQ(deck.GetFileNameText(), "");
}

TEST_F(DeckControllers, TheEnsemblesRecorderCountsUpNewNamesAndRecords) {
  auto* deck = dynamic_cast<TRecordDeck*>(f_->ensemble->GetRecordDeck());
  ASSERT_NE(deck, nullptr);
  EXPECT_EQ(deck->GetFileNameText(), "untitled Audiofile.wav");
  EXPECT_TRUE(deck->GetFileName().IsEmpty());  // no folder yet: none stored
  // Gives the deck a folder, which NewFile needs; first.wav itself is not created.
  deck->SetFile(VM::QB::FileName(dir_ + "first.wav"));
  deck->NewFile();
  EXPECT_EQ(deck->GetFileNameText(), dir_ + "untitled Audiofile.wav");
  f_->engine->SetRecorderStartMode(AudioEngineDecks::kStartManual);
  deck->Record();
  // Record has armed the deck, so Pause acts as Go and starts the writing.
  deck->Pause();
  EXPECT_TRUE(decks_->IsRecorderWriting());
  Run(128);
  deck->Update();
  // flag0 tells that a recording is writing or armed, flag5 that the stream is open.
  EXPECT_EQ(deck->GetStatus().flag0, 1);
  EXPECT_EQ(deck->GetStatus().flag5, 1);
  deck->Stop();
  // The recording made above now occupies the plain name, so the counter moves on to 1.
  deck->NewFile();
  EXPECT_EQ(deck->GetFileNameText(), dir_ + "untitled Audiofile1.wav");
  deck->Rename("take");
  EXPECT_EQ(deck->GetFileNameText(), dir_ + "take.wav");  // not made yet: only the name changes
  EXPECT_EQ(deck->GetFileName().ToStd(), dir_ + "take.wav");
}

}  // namespace
