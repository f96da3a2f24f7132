// Tests of the audio-file helpers against an audio file held in memory.
#include "audiofiles/AudioFileUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/MessageError.h"
#include "io/FileErrors.h"

namespace {

// A file held in memory: what was set, the order of the calls, and what it reads back.
struct MemoryFile {
  int32_t fields[8] = {};
  std::vector<std::string> calls;
  int32_t framesSaved = 0, channelsSaved = 0;
  bool failRead = false;
};

class MemoryAudioFile : public IAudioFile {
 public:
  explicit MemoryAudioFile(MemoryFile& f, int* alive) : f_(f), alive_(alive) { ++*alive_; }
  ~MemoryAudioFile() override { --*alive_; }
  void SetFileName(const VM::QB::FileName&) override { f_.calls.push_back("name"); }
  void OpenRead(const VM::QB::FileName&) override { f_.calls.push_back("read"); }
  void OpenWrite(const VM::QB::FileName&) override { f_.calls.push_back("write"); }
  void ReadHeader(int32_t flag) override {
    if (f_.failRead) throw std::runtime_error("The Audio-File doesn't contain any data.");
    f_.calls.push_back("header " + std::to_string(flag));
  }
  void SetHeaderField(int32_t field, int32_t v) override { f_.fields[field] = v; }
  int32_t GetFrameCount() const override { return f_.fields[1]; }
  int32_t GetLoopStart() const override { return f_.fields[5]; }
  int32_t GetLoopEnd() const override { return f_.fields[6]; }
  void SetBufferFormat(int32_t k, int32_t s, int32_t b, int32_t c, int32_t r, int32_t fr, int32_t l) override {
    f_.calls.push_back("format " + std::to_string(k) + " " + std::to_string(s) + " " + std::to_string(b) + " " +
                       std::to_string(c) + " " + std::to_string(r) + " " + std::to_string(fr) + " " +
                       std::to_string(l));
  }
  void Attach(intptr_t a) override { f_.calls.push_back("attach " + std::to_string(a)); }
  void BeginWriting() override { f_.calls.push_back("begin"); }
  void DisableProgress() override { f_.calls.push_back("quiet"); }
  void SaveFrames(const float* const* ch, int32_t n, int32_t frames, int32_t piece) override {
    for (int32_t c = 0; c < n; ++c)
      for (int32_t i = 0; i < frames; ++i) EXPECT_EQ(ch[c][i], 0.0f);
    f_.channelsSaved = n;
    f_.framesSaved += frames;
    f_.calls.push_back("save " + std::to_string(piece));
  }

 private:
  MemoryFile& f_;
  int* alive_;
};

class MemoryFiles : public IAudioFileFactory {
 public:
  MemoryFiles() : previous_(SetAudioFileFactory(this)) {}
  ~MemoryFiles() override { SetAudioFileFactory(previous_); }
  std::unique_ptr<IAudioFile> OpenByType(const VM::QB::FileName& name) override {
    if (name.path().find(".txt") != std::string::npos)
      throw std::runtime_error(name.path() + " is no WAV, AIFF or SD2 file!");
    if (giveNothing) return nullptr;
    return std::make_unique<MemoryAudioFile>(files[name.path()], &alive);
  }
  bool FileExists(const VM::QB::FileName& name) override { return files.count(name.path()) != 0; }
  std::map<std::string, MemoryFile> files;
  int alive = 0;
  bool giveNothing = false;  // OpenByType answers no object
  IAudioFileFactory* previous_;
};

TEST(AudioFileUtils, ReadingBringsTheLoopInsideTheFile) {
  MemoryFiles fs;
  struct Case { int start, end, wantStart, wantEnd; } cases[] = {
      {-5, 0, 0, 0}, {-5, 2000, 0, 1000}, {1001, 500, 0, 500}, {300, 200, 300, 1000}, {10, 990, 10, 990}};
  for (const Case& c : cases) {
    MemoryFile& f = fs.files["a.wav"];
    f.fields[1] = 1000;
    f.fields[5] = c.start;
    f.fields[6] = c.end;
    auto file = OpenAudioFileForReading("a.wav", 3);
    EXPECT_EQ(file->GetLoopStart(), c.wantStart) << c.start << " " << c.end;
    EXPECT_EQ(file->GetLoopEnd(), c.wantEnd) << c.start << " " << c.end;
  }
  EXPECT_EQ(fs.files["a.wav"].calls[2], "header 3");
}

TEST(AudioFileUtils, FailuresReachTheCallerAndReleaseTheObject) {
  MemoryFiles fs;
  fs.files["empty.wav"].failRead = true;
  EXPECT_THROW(OpenAudioFileForReading("empty.wav", 0), std::runtime_error);
  EXPECT_EQ(fs.alive, 0);
  try {
    OpenAudioFileForReading("notes.txt", 0);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "notes.txt is no WAV, AIFF or SD2 file!");
  }
  // Without a factory, or when it gives no object, the open fails with the stream's ids.
  const int32_t header[7] = {};
  for (bool noObject : {false, true}) {
    SetAudioFileFactory(noObject ? &fs : nullptr);
    fs.giveNothing = noObject;
    try {
      OpenAudioFileForReading("a.wav", 0);
      FAIL();
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), kMessageCannotOpenForReading);
      EXPECT_STREQ(e.what(), "Can not open file for reading !");
    }
    try {
      OpenAudioFileForWriting("b.wav", 0, 1, 16, 1, 44100, header, 0);
      FAIL();
    } catch (const TMessageError& e) {
      EXPECT_EQ(e.Id(), kMessageCannotOpenForWriting);
    }
  }
  SetAudioFileFactory(&fs);
  EXPECT_EQ(fs.alive, 0);
}

TEST(AudioFileUtils, WritingSetsFormatHeaderAndAttachment) {
  MemoryFiles fs;
  const int32_t header[7] = {1, 2, 3, 4, 5, 6, 7};
  auto file = OpenAudioFileForWriting("b.wav", 0, 1, 24, 2, 48000, header, 9);
  const MemoryFile& f = fs.files["b.wav"];
  EXPECT_EQ(f.calls, (std::vector<std::string>{"name", "write", "format 0 1 24 2 48000 262144 0", "attach 9", "begin"}));
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(f.fields[i], i);
}

TEST(AudioFileUtils, EmptyFileOnlyWhereNoneExists) {
  MemoryFiles fs;
  EXPECT_EQ(CreateEmptyAudioFile("new.wav", 2), 0);
  const MemoryFile& f = fs.files["new.wav"];
  const int32_t want[8] = {0, 1024, 0, 0, 1, 0, 1023, 60};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(f.fields[i], want[i]) << i;
  EXPECT_EQ(f.calls, (std::vector<std::string>{"name", "write", "format 0 1 16 2 44100 262144 0", "begin", "quiet",
                                               "save 1024"}));
  EXPECT_EQ(f.framesSaved, 1024);
  EXPECT_EQ(f.channelsSaved, 2);
  EXPECT_EQ(fs.alive, 0);  // released again
  fs.files["old.wav"].fields[1] = 77;
  EXPECT_EQ(CreateEmptyAudioFile("old.wav", 1), 0);
  EXPECT_TRUE(fs.files["old.wav"].calls.empty());
  EXPECT_EQ(fs.files["old.wav"].fields[1], 77);
}

TEST(AudioFileUtils, ClipTo16BitRange) {
  std::vector<float> a = {0.5f, -0.99f, 1.0f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), kClip16};
  std::vector<float> b = {3.0f, 3.0f};
  float* blocks[2] = {a.data(), b.data()};
  ClipMultiChannelBuffer(blocks, 1, static_cast<int32_t>(a.size()));
  EXPECT_EQ(a, (std::vector<float>{0.5f, -0.99f, kClip16, -kClip16, kClip16, 0.0f, kClip16}));
  EXPECT_EQ(kClip16, 0.999969482421875f);
  EXPECT_EQ(b[0], 3.0f);  // beyond the channel count
}

}  // namespace
