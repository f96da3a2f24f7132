// Tapes: lengths, loading and saving, memory and disk mode, untitled names, the recording file,
// renaming, and the tape deck's part of an ensemble file.
#include "audiofiles/RecordBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "audiofiles/AudioFileTestSupport.h"
#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/MultiChannelBuffer.h"
#include "audiofiles/ModuleBuffers.h"
#include "audiofiles/TapeTestSupport.h"
#include "base/MessageError.h"
#include "platform/MessageBox.h"
#include "qb/FileSystem.h"
#include "qb/FileTypes.h"
#include "qb/Settings.h"
#include "qb/SettingFunctions.h"
#include "qb/TempFolderTestSupport.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"

namespace {

using platform::MessageAnswer;

class TapeTest : public tapetest::TapeFixture {
 protected:
  // A 16-bit mono WAV file of `frames` frames at the rate; sample i is i.
  std::string WriteWav(const std::string& name, int frames, uint32_t rate, uint16_t channels = 1) {
    std::string data;
    for (int i = 0; i < frames * channels; ++i) {
      data.push_back(static_cast<char>(i & 0xFF));
      data.push_back(static_cast<char>((i >> 8) & 0xFF));
    }
    return dir.write(name, audiofiles_test::Wav(1, channels, rate, 16, data).b);
  }
};

TEST_F(TapeTest, NewTapeIsAnEmptyUntitledStereoTapeInTheWorkFolder) {
  TSModul* deck = Deck();
  IRecordBuffer* tape = CreateRecordBuffer(deck, 2, 20000);
  ASSERT_NE(tape, nullptr);
  EXPECT_EQ(tape->GetAudioBuf()->GetNumFrames(), 20 * 44100);
  EXPECT_EQ(tape->GetAudioBuf()->GetNumChannels(), 2);
  EXPECT_EQ(tape->GetAudioBuf()->GetBitsPerSample(), 16);
  EXPECT_EQ(tape->GetAudioBuf()->IsInterleaved(), 1);
  EXPECT_FALSE(tape->HasContent());
  EXPECT_FALSE(tape->IsModified());
  EXPECT_FALSE(tape->IsDiskMode());
  EXPECT_EQ(tape->GetFileName().path(), dir / "untitled.wav");
  delete tape;
  // The deck's own tape: one channel for the 1-Ch deck, with its block buffers and stream.
  TSModul* mono = Deck(440);
  ASSERT_NE(mono->mpRecordBuffer, nullptr);
  EXPECT_EQ(mono->mpRecordBuffer->GetAudioBuf()->GetNumChannels(), 1);
  ASSERT_NE(mono->mpChannelBuffer[1], nullptr);
  EXPECT_EQ(mono->mpChannelBuffer[1]->mNumFrames, kTapedeckBlockFrames);
  EXPECT_NE(mono->mpStream, nullptr);
  EXPECT_NE(mono->mpFileName, nullptr);
  EXPECT_EQ(mono->mLength, 20.0f);
}

TEST_F(TapeTest, LengthsInMillisecondsAreBoundedToOneHour) {
  TRecordBuffer& tape = Tape(Deck(440));
  struct Case { int ms; int frames; };
  const Case cases[] = {{4000000, 3600 * 44100 + 7}, {20000, 20 * 44100}, {64, 2822}, {0, 0}, {-5, 0},
                        {INT32_MIN, 0}};
  for (const Case& c : cases) {
    tape.SetLengthMs(c.ms);
    EXPECT_EQ(tape.GetAudioBuf()->GetNumFrames(), c.frames) << c.ms;
  }
  tape.GetAudioBuf()->Allocate(44100);
  EXPECT_EQ(tape.GetLengthMs(), 1000);
  tape.GetAudioBuf()->Allocate(44099);
  EXPECT_EQ(tape.GetLengthMs(), 999);
  // A rate read from a file that would make the frames pass int32 keeps the old tape.
  tape.SetSampleRate(INT32_MAX);
  tape.SetLengthMs(3600000);
  EXPECT_EQ(tape.GetAudioBuf()->GetNumFrames(), 44099);
  tape.SetSampleRate(44100);
  // A shortened tape never holds more recorded frames than frames.
  tape.SetRecordedFrames(100000);
  tape.SetLengthMs(1000);
  EXPECT_EQ(tape.GetRecordedFrames(), 44100);
}

TEST_F(TapeTest, LoadingReadsTheWholeFileInMemoryAndOnlyItsLengthOnDisk) {
  const VM::QB::FileName file(WriteWav("take.wav", 1000, 22050));
  TRecordBuffer& tape = Tape(Deck(440));
  tape.MarkModified();
  tape.Load(file);
  EXPECT_EQ(tape.GetAudioBuf()->GetNumFrames(), 1000);
  EXPECT_EQ(tape.GetAudioBuf()->GetSampleRate(), 22050);
  EXPECT_EQ(tape.GetRecordedFrames(), 1000);
  EXPECT_FALSE(tape.IsModified());
  EXPECT_EQ(tape.GetFileName(), file);
  EXPECT_NEAR(tape.GetAudioBuf()->GetSample(999, 0), 999.0f / 32768.0f, 1e-6f);

  TRecordBuffer& disk = Tape(Deck(440));
  ASSERT_TRUE(disk.SetDiskMode(true));
  disk.Load(file);
  EXPECT_EQ(disk.GetAudioBuf()->GetNumFrames(), 96);
  EXPECT_EQ(disk.GetAudioBuf()->GetSampleRate(), 22050);
  EXPECT_EQ(disk.GetRecordedFrames(), 1000);
}

// A file cut short loads into the tape with the frames it holds, and the user is told.
TEST_F(TapeTest, AFileShorterThanItsHeaderLoadsWhatItHoldsAndSaysSo) {
  std::string bytes = audiofiles_test::ReadFile(WriteWav("cut.wav", 1000, 44100));
  bytes.replace(40, 4, audiofiles_test::Bytes().u32(3000).b);  // "data" promises 1500 frames
  const VM::QB::FileName file(dir.write("cut.wav", bytes));
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  TRecordBuffer& tape = Tape(Deck(440));
  tape.Load(file);
  EXPECT_EQ(tape.GetRecordedFrames(), 1000);
  EXPECT_NEAR(tape.GetAudioBuf()->GetSample(999, 0), 999.0f / 32768.0f, 1e-6f);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "cut.wav is shorter than its header says: 1000 of its 1500 frames were read.");
}

TEST_F(TapeTest, ADamagedFileIsReportedAndTheTapeKeepsWhatItHad) {
  TSModul* deck = Deck();
  TRecordBuffer& tape = Tape(deck);
  tape.Load(VM::QB::FileName(WriteWav("good.wav", 500, 44100, 2)));
  IAudioBuf* before = tape.GetAudioBuf();
  VM::QB::FileName bad(dir.write("bad.wav", "RIFF\x10\0\0\0WAVEjunkjunkjunk"));
  tape.OpenOrCreate(bad);
  EXPECT_EQ(LastText().rfind("Couldn't load " + dir / "bad.wav" + "!\n", 0), 0u) << LastText();
  EXPECT_EQ(tape.GetAudioBuf(), before);
  EXPECT_EQ(tape.GetRecordedFrames(), 500);
  EXPECT_EQ(tape.GetFileName().name(), "good");
  EXPECT_THROW(tape.Load(bad), std::exception);
  EXPECT_EQ(tape.GetRecordedFrames(), 500);
}

TEST_F(TapeTest, SavingWritesTheRecordedFramesAndReportsFailures) {
  TRecordBuffer& tape = Tape(Deck());
  const VM::QB::FileName out(dir / "out.wav");
  tape.Save(out);  // empty: nothing is written
  EXPECT_FALSE(VM::QB::FileExists(out));
  EXPECT_EQ(tape.GetFileName().name(), "untitled");

  tape.GetAudioBuf()->SetSample(10, 0.25f, -1);
  tape.SetRecordedFrames(300);
  tape.MarkModified();
  tape.Save(VM::QB::FileName(dir / "missing/out.wav"));
  EXPECT_EQ(LastText().rfind("Couldn't save audio data to file out.wav!\n", 0), 0u) << LastText();
  EXPECT_TRUE(tape.IsModified());
  EXPECT_EQ(tape.GetFileName().name(), "untitled");

  tape.Save(out);
  EXPECT_FALSE(tape.IsModified());
  EXPECT_EQ(tape.GetFileName(), out);
  EPtr<IAudioFile> in = OpenAudioFileForReading(WithAudioFileType(out), 0x40000);
  EXPECT_EQ(in->GetFrameCount(), 300);
  EXPECT_EQ(in->GetNumChannels(), 2);
  EXPECT_EQ(in->GetRootKey(), 60);
}

// Overwriting the file a tape was read from keeps the file's sample format and channels; the
// tape holds 16 bits, so 16-bit samples come back byte for byte and wider ones keep their
// upper 16 bits. A mono file in a stereo tape stays mono until the channels differ.
TEST_F(TapeTest, OverwritingTheTapesFileKeepsItsFormat) {
  struct Case {
    const char* name;
    uint16_t bits, channels;
  } cases[] = {{"s16.wav", 16, 2}, {"m16.wav", 16, 1}, {"s24.wav", 24, 2}, {"m24.aif", 24, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int frames = 700, bytes = c.bits / 8;
    const bool aiff = std::string(c.name).find(".aif") != std::string::npos;
    std::string data;
    for (int i = 0; i < frames * c.channels * bytes; ++i) data.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    const std::string path = dir.write(c.name, aiff ? audiofiles_test::Aiff(static_cast<int16_t>(c.channels), frames,
                                                                             static_cast<int16_t>(c.bits), 44100, data).b
                                                    : audiofiles_test::Wav(1, c.channels, 44100, c.bits, data).b);
    TRecordBuffer& tape = Tape(Deck());
    tape.Load(VM::QB::FileName(path));
    tape.MarkModified();
    tape.SaveIfNamed();
    EXPECT_FALSE(tape.IsModified());
    EPtr<IAudioFile> in = OpenAudioFileForReading(WithAudioFileType(VM::QB::FileName(path)), 0x40000);
    EXPECT_EQ(in->GetBitsPerSample(), c.bits);
    EXPECT_EQ(in->GetNumChannels(), c.channels);
    in.Reset();
    const std::string back = audiofiles_test::SampleDataBytes(audiofiles_test::ReadFile(path));
    ASSERT_EQ(back.size(), data.size());
    // The bytes the tape keeps: all of a 16-bit sample, the upper two of a 24-bit one.
    for (size_t i = 0; i < data.size(); ++i) {
      const size_t inSample = i % static_cast<size_t>(bytes);
      const bool kept = bytes == 2 || (aiff ? inSample < 2 : inSample > 0);
      if (kept) {
        ASSERT_EQ(back[i], data[i]) << "byte " << i;
      }
    }
    if (c.channels == 1) {
      // Something recorded on one channel makes the tape's file stereo.
      tape.GetAudioBuf()->SetSample(5, 0.5f, 1);
      tape.SaveIfNamed();
      EXPECT_EQ(OpenAudioFileForReading(WithAudioFileType(VM::QB::FileName(path)), 0x40000)->GetNumChannels(), 2);
    }
  }
}

TEST_F(TapeTest, DiskModeAsksBeforeDroppingUnsavedAudio) {
  TRecordBuffer& tape = Tape(Deck());
  tape.SetRecordedFrames(100);
  tape.MarkModified();
  sink.answers = {MessageAnswer::No};
  EXPECT_FALSE(tape.SetDiskMode(true));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(LastText(), "Changing the buffer will delete the audio data in the buffer!\nWould you like to continue?");
  EXPECT_FALSE(tape.IsDiskMode());
  EXPECT_TRUE(tape.IsModified());
  EXPECT_EQ(tape.GetRecordedFrames(), 100);

  // Not modified: no question; the recording file is created as a placeholder.
  TRecordBuffer& fresh = Tape(Deck());
  sink.shown.clear();
  EXPECT_TRUE(fresh.SetDiskMode(true));
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_TRUE(fresh.IsDiskMode());
  EXPECT_EQ(fresh.GetAudioBuf()->GetNumFrames(), 881);
  EXPECT_TRUE(VM::QB::FileExists(fresh.GetFileName()));

  // Back to memory: the file is loaded; a file that cannot be read gives one silent second.
  EXPECT_TRUE(fresh.SetDiskMode(false));
  EXPECT_EQ(fresh.GetRecordedFrames(), 1024);
  ASSERT_TRUE(fresh.SetDiskMode(true));
  fresh.SetFileName(VM::QB::FileName(dir / "gone.wav"));
  EXPECT_TRUE(fresh.SetDiskMode(false));
  EXPECT_EQ(fresh.GetRecordedFrames(), 24);
  EXPECT_EQ(fresh.GetAudioBuf()->GetNumFrames(), 44100);
}

TEST_F(TapeTest, UntitledNamesAndRecordingFiles) {
  dir.write("untitled.wav", "x");
  dir.write("untitled1.wav", "y");
  TRecordBuffer& tape = Tape(Deck());
  tape.NewUntitled();
  EXPECT_EQ(tape.GetFileName().path(), dir / "untitled2.wav");

  // A name whose folder is gone moves to the work folder.
  tape.SetFileName(VM::QB::FileName(dir / "gone/take.wav"));
  tape.MakeUntitledName();
  EXPECT_EQ(tape.GetFileName().path(), dir / "untitled2.wav");
  EXPECT_EQ(tape.CreateRecordingFile(VM::QB::FileName(dir / "gone/rec.wav")), 0);
  EXPECT_EQ(tape.GetFileName().path(), dir / "rec.wav");
  EXPECT_TRUE(VM::QB::FileExists(tape.GetFileName()));

  // An existing file is left alone; a placeholder that cannot be written answers -1.
  EXPECT_EQ(tape.CreateRecordingFile(VM::QB::FileName(dir / "untitled.wav")), 0);
  EXPECT_EQ(VM::QB::testing::TempFolder::read(dir / "untitled.wav"), "x");
  EXPECT_EQ(tape.CreateRecordingFile(VM::QB::FileName(dir / (std::string(254, 'n') + ".wav"))), -1);
}

TEST_F(TapeTest, RenamingTheRecordingFile) {
  TSModul* deck = Deck();
  TRecordBuffer& tape = Tape(deck);
  EXPECT_TRUE(tape.Rename(TStr("take")));  // memory mode: nothing happens
  EXPECT_EQ(tape.GetFileName().name(), "untitled");

  ASSERT_TRUE(tape.SetDiskMode(true));
  const std::string recorded = VM::QB::testing::TempFolder::read(dir / "untitled.wav");
  ASSERT_FALSE(recorded.empty());
  EXPECT_FALSE(tape.Rename(TStr("take")));
  EXPECT_EQ(tape.GetFileName().path(), dir / "take.wav");
  EXPECT_EQ(deck->mpFileName->GetAsFileName().path(), dir / "take.wav");
  EXPECT_FALSE(VM::QB::FileExists(VM::QB::FileName(dir / "untitled.wav")));

  // Onto an existing file: No keeps both files and the name; Yes replaces the other file.
  dir.write("old.wav", "old");
  sink.answers = {MessageAnswer::No};
  EXPECT_TRUE(tape.Rename(TStr("old")));
  EXPECT_EQ(LastText(), "The file old already exists. Do you want to delete the old file?");
  EXPECT_EQ(tape.GetFileName().name(), "take");
  EXPECT_EQ(VM::QB::testing::TempFolder::read(dir / "old.wav"), "old");
  sink.answers = {MessageAnswer::Yes};
  EXPECT_FALSE(tape.Rename(TStr("old")));
  EXPECT_EQ(tape.GetFileName().path(), dir / "old.wav");
  EXPECT_EQ(VM::QB::testing::TempFolder::read(dir / "old.wav"), recorded);

  // Names that would lead out of the folder are refused and nothing moves.
  dir.mkdir("sub");
  for (const char* name : {"../x", "sub/x", "sub\\x", ".", "..", ""}) {
    sink.shown.clear();
    EXPECT_TRUE(tape.Rename(TStr(name))) << name;
    EXPECT_EQ(LastText().rfind("Renaming failed!", 0), 0u) << name;
    EXPECT_EQ(tape.GetFileName().path(), dir / "old.wav") << name;
    EXPECT_TRUE(VM::QB::FileExists(tape.GetFileName())) << name;
  }
}

}  // namespace
