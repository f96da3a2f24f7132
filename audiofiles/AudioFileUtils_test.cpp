// Tests of the audio-file helpers over the program's WAV and AIFF objects.
#include "audiofiles/AudioFileUtils.h"

#include <gtest/gtest.h>

#include "audiofiles/AudioFileTestSupport.h"
#include "base/MessageError.h"
#include "qb/TempFolderTestSupport.h"

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/MessageError.h"
#include "io/FileErrors.h"

namespace {

using namespace audiofiles_test;

// The program's factory over a fresh folder.
class AudioFileUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    VM::QB::RegisterBuiltinFileTypes();
    // Setting null hands back the factory in force before the test; TearDown restores it, also
    // after a test that removes the factory itself.
    previous_ = SetAudioFileFactory(nullptr);
    InstallAudioFileFactory();
  }
  void TearDown() override { SetAudioFileFactory(previous_); }
  VM::QB::FileName Name(const std::string& file) { return Typed(dir / file); }
  VM::QB::testing::TempFolder dir;
  IAudioFileFactory* previous_ = nullptr;
};

// A 16-bit mono WAV of 1000 frames whose "smpl" loop runs from start to end (exclusive).
std::string LoopedWav(int start, int end) {
  Bytes smpl;
  // The 60 bytes are nine 32-bit fields (36) and one loop of six (24). The fourth field is the
  // root key 64 checked below, the eighth the loop count.
  smpl.id("smpl").u32(60).u32(0).u32(0).u32(0).u32(64).u32(0).u32(0).u32(0).u32(1).u32(0);
  // The chunk stores the last frame of the loop, hence end - 1; an end of 0 wraps to 0xFFFFFFFF
  // here and has to come back as 0.
  smpl.u32(0).u32(0).u32(static_cast<uint32_t>(start)).u32(static_cast<uint32_t>(end - 1)).u32(0).u32(0);
  // 2000 zero bytes are 1000 mono frames of 16 bits.
  return Wav(1, 1, 44100, 16, std::string(2000, '\0'), smpl.b).b;
}

TEST_F(AudioFileUtils, ReadingBringsTheLoopInsideTheFile) {
  // A start outside 0..1000 becomes 0; an end below the corrected start or above 1000 becomes
  // 1000. The first case keeps an end equal to its start, and the last is already valid.
  struct Case { int start, end, wantStart, wantEnd; } cases[] = {
      {-5, 0, 0, 0}, {-5, 2000, 0, 1000}, {1001, 500, 0, 500}, {300, 200, 300, 1000}, {10, 990, 10, 990}};
  for (const Case& c : cases) {
    WriteFile(dir / "a.wav", LoopedWav(c.start, c.end));
    EPtr<IAudioFile> file = OpenAudioFileForReading(Name("a.wav"), 3);
    EXPECT_EQ(file->GetLoopStart(), c.wantStart) << c.start << " " << c.end;
    EXPECT_EQ(file->GetLoopEnd(), c.wantEnd) << c.start << " " << c.end;
    EXPECT_EQ(file->GetRootKey(), 64);
    EXPECT_EQ(file->GetNumFrames(), 3);  // the transfer block
  }
}

TEST_F(AudioFileUtils, FailuresReachTheCallerAndReleaseTheObject) {
  // This WAV has a header but no sample data, so opening fails after the object was made; the live
  // count of 0 shows that it was released.
  WriteFile(dir / "empty.wav", Wav(1, 1, 44100, 16, "").b);
  EXPECT_THROW(OpenAudioFileForReading(Name("empty.wav"), 0), std::logic_error);
  EXPECT_EQ(TAudioBuf::LiveCount(), 0);
  WriteFile(dir / "notes.txt", "text");
  try {
    // Built without Name(), because Typed gives a name without a type the WAV type, which could
    // hide the refusal tested here.
    OpenAudioFileForReading(VM::QB::FileName(dir / "notes.txt"), 0);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "notes.txt is no WAV, AIFF or SD2 file!");
  }
  EXPECT_THROW(OpenAudioFileForReading(Name("missing.wav"), 0), TMessageError);
  EXPECT_EQ(TAudioBuf::LiveCount(), 0);
  // Without a factory the open fails with the stream's ids, for reading and for writing.
  SetAudioFileFactory(nullptr);
  // Zeros are enough: the missing factory throws before the values are used.
  const int32_t header[7] = {};
  try {
    OpenAudioFileForReading(Name("empty.wav"), 0);
    FAIL();
  } catch (const TMessageError& e) {
    EXPECT_EQ(e.Id(), kMessageCannotOpenForReading);
    EXPECT_STREQ(e.what(), "Can not open file for reading !");
  }
  try {
    OpenAudioFileForWriting(Name("b.wav"), 0, 1, 16, 1, 44100, header, nullptr);
    FAIL();
  } catch (const TMessageError& e) {
    EXPECT_EQ(e.Id(), kMessageCannotOpenForWriting);
  }
}

TEST_F(AudioFileUtils, WritingSetsFormatHeaderAndAnalysis) {
  EPtr<IAudioBuf> src(CreateAudioBuf(1, 0, 32, 2, 48000, 600, 0));
  EPtr<IAudioAnalysis> analysis(CreateAudioAnalysis(src.Get(), nullptr));
  const int32_t header[7] = {600, 1, 1, 1, 5, 500, 70};
  {
    // The inner scope ends the writer's life before the file is opened again for reading.
    EPtr<IAudioFile> file = OpenAudioFileForWriting(Name("b.aif"), 0, 1, 16, 2, 48000, header, analysis.Get());
    // This is the transfer block set by OpenForWriting, not the 600 frames of the file.
    EXPECT_EQ(file->GetNumFrames(), 262144);
    file->Save(src.Get(), -1);
  }
  EPtr<IAudioFile> back = OpenAudioFileForReading(Name("b.aif"), 0);
  EXPECT_EQ(back->GetFrameCount(), 600);
  EXPECT_EQ(back->GetSampleRate(), 48000);
  EXPECT_EQ(back->GetLoopOn(), 1);
  EXPECT_EQ(back->GetLoopAlternating(), 1);
  EXPECT_EQ(back->GetLoopStart(), 5);
  EXPECT_EQ(back->GetLoopEnd(), 500);
  EXPECT_EQ(back->GetRootKey(), 70);
  // The analysis attached for writing has to come back from the file itself, since the reader gets
  // none from the test.
  EXPECT_NE(back->GetAnalysis(), nullptr);
}

TEST_F(AudioFileUtils, EmptyFileOnlyWhereNoneExists) {
  EXPECT_EQ(CreateEmptyAudioFile(Name("new.wav"), 2), 0);
  EPtr<IAudioFile> file = OpenAudioFileForReading(Name("new.wav"), 1024);
  EXPECT_EQ(file->GetFrameCount(), 1024);
  EXPECT_EQ(file->GetNumChannels(), 2);
  EXPECT_EQ(file->GetLoopStart(), 0);
  EXPECT_EQ(file->GetLoopEnd(), 1023);
  EXPECT_EQ(file->GetRootKey(), 60);
  EXPECT_EQ(file->GetLoopOn(), 0);
  // 4096 bytes are 1024 frames of two 16-bit channels; the other 112 are what the file holds
  // besides the samples.
  EXPECT_EQ(ReadFile(dir / "new.wav").size(), 112u + 4096u);
  WriteFile(dir / "old.wav", "old");
  // The three bytes are no valid WAV, yet they count as an existing file: the answer is 0 and they
  // stay unchanged.
  EXPECT_EQ(CreateEmptyAudioFile(Name("old.wav"), 1), 0);
  EXPECT_EQ(ReadFile(dir / "old.wav"), "old");
  EXPECT_EQ(TAudioBuf::LiveCount(), 1);  // only the file opened above
}

TEST(AudioFileClip, ClipTo16BitRange) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> a = {0.5f, -0.99f, 1.0f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), kClip16, kInf, -kInf};
  std::vector<float> b = {3.0f, 3.0f};
  float* blocks[2] = {a.data(), b.data()};
  ClipMultiChannelBuffer(blocks, 1, static_cast<int32_t>(a.size()));
  // The limit is the same on both sides, so -1.0 ends at -kClip16 although 16 bits could hold
  // -32768. A NaN left in place would fail this comparison, as it equals nothing.
  EXPECT_EQ(a, (std::vector<float>{0.5f, -0.99f, kClip16, -kClip16, kClip16, 0.0f, kClip16, 0.0f, 0.0f}));
  // 32767 / 32768 needs 15 significant bits, so a float holds it exactly and the test can compare
  // for equality.
  EXPECT_EQ(kClip16, 0.999969482421875f);
  EXPECT_EQ(b[0], 3.0f);  // beyond the channel count
}

}  // namespace
